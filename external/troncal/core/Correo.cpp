// The password-recovery mail: SMTP through libcurl.
#include "Formato.h"
#include "Log.h"
#include "Settings.h"
#include "Signer.h"

#include <QDateTime>
#include <QLocale>

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace {

struct Lectura {
    QByteArray datos;
    qsizetype posicion = 0;
};

size_t leeMensaje(char *destino, size_t tamano, size_t cuantos, void *usuario)
{
    auto *l = static_cast<Lectura *>(usuario);
    const qsizetype quedan = l->datos.size() - l->posicion;
    const qsizetype n = qMin(quedan, qsizetype(tamano * cuantos));
    if (n <= 0)
        return 0;
    std::memcpy(destino, l->datos.constData() + l->posicion, size_t(n));
    l->posicion += n;
    return size_t(n);
}

QByteArray base64EnLineas(const QByteArray &datos)
{
    const QByteArray b = datos.toBase64();
    QByteArray r;
    for (qsizetype i = 0; i < b.size(); i += 76)
        r += b.mid(i, 76) + "\r\n";
    return r;
}

// Header text outside ASCII goes as an encoded word.
QByteArray encabezado(const QString &texto)
{
    return "=?UTF-8?B?" + texto.toUtf8().toBase64() + "?=";
}

// The address inside "Name <address>", or the text itself.
QByteArray direccion(const QString &texto)
{
    const qsizetype abre = texto.indexOf(QLatin1Char('<'));
    const qsizetype cierra = texto.indexOf(QLatin1Char('>'), abre);
    const QString d = abre >= 0 && cierra > abre ? texto.mid(abre + 1, cierra - abre - 1) : texto;
    return "<" + d.trimmed().toUtf8() + ">";
}

struct CurlLibre {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListaLibre {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

} // namespace

bool TSigner::sendPassMail(const QString &servidor, const QString &destinatario, const QString &cuenta,
                           const QString &credencial, const QString &remitente, const QString &html,
                           bool exigeTls) const
{
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniciado)
        return false;
    std::unique_ptr<CURL, CurlLibre> curl(curl_easy_init());
    if (!curl)
        return false;

    Lectura mensaje;
    const QString fecha = QLocale::c().toString(QDateTime::currentDateTime(),
                                                QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
                          + QDateTime::currentDateTime().toString(QStringLiteral("t")).remove(QLatin1Char(':'));
    mensaje.datos = "Date: " + fecha.toUtf8() + "\r\nFrom: " + remitente.toUtf8() + "\r\nTo: " + destinatario.toUtf8()
                    + "\r\nSubject: " + encabezado(QStringLiteral("Recuperación de contraseña"))
                    + "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=UTF-8\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n"
                    + base64EnLineas(html.toUtf8());

    const QByteArray url = "smtp://" + servidor.toUtf8() + ":"
                           + QByteArray::number(TSettings::entero(Ajuste::SmtpPuerto));
    const QByteArray de = direccion(remitente);
    const QByteArray usuario = cuenta.toUtf8();
    const QByteArray clave = credencial.toUtf8();
    std::unique_ptr<curl_slist, ListaLibre> para(curl_slist_append(nullptr, direccion(destinatario).constData()));

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // STARTTLS when the relay offers it; required when asked.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(exigeTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!usuario.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, clave.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, de.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, para.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, leeMensaje);
    curl_easy_setopt(c, CURLOPT_READDATA, &mensaje);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode r = curl_easy_perform(c);
    if (r != CURLE_OK) {
        // The transport's reason only: never the account's credential.
        Log(Formato::conDetalle(
                QStringLiteral("No se pudo enviar el correo de recuperación por el servidor de correo %1.")
                    .arg(servidor),
                QString::fromUtf8(curl_easy_strerror(r))),
            3, TSettings::carpeta());
        return false;
    }
    return true;
}
