// Mail over SMTP through libcurl: the password-recovery mail and the rest.
#include "Correo.h"

#include "Constantes.h"
#include "Errores.h"
#include "Formato.h"
#include "Log.h"
#include "Settings.h"
#include "Signer.h"

#include <QDateTime>
#include <QRandomGenerator>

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

// Length of the character at `i`: a pair of UTF-16 units outside the basic plane.
qsizetype largoCaracter(const QString &texto, qsizetype i)
{
    return texto.at(i).isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
}

// Header text as UTF-8 encoded words, each within the 75 characters RFC 2047
// allows and holding whole characters; `separador` goes between them. A word
// breaks before a blank where it can: readers that keep the blank between
// encoded words (Python's address parser does) still show every word whole.
QByteArray encabezado(const QString &texto, const QByteArray &separador = "\r\n ")
{
    constexpr qsizetype kBytesPorPalabra = 45; // 60 in base64, 72 with "=?UTF-8?B?" and "?="
    QList<QByteArray> palabras{QByteArray()};
    for (qsizetype i = 0; i < texto.size();) {
        qsizetype fin = i + largoCaracter(texto, i);
        while (fin < texto.size() && !texto.at(fin).isSpace())
            fin += largoCaracter(texto, fin);
        const QByteArray pieza = texto.mid(i, fin - i).toUtf8();
        if (palabras.last().size() + pieza.size() <= kBytesPorPalabra) {
            palabras.last() += pieza;
        } else if (pieza.size() <= kBytesPorPalabra) {
            palabras.append(pieza);
        } else {
            for (qsizetype j = i; j < fin; j += largoCaracter(texto, j)) {
                const QByteArray caracter = texto.mid(j, largoCaracter(texto, j)).toUtf8();
                if (palabras.last().size() + caracter.size() > kBytesPorPalabra)
                    palabras.append(QByteArray());
                palabras.last() += caracter;
            }
        }
        i = fin;
    }
    QByteArray r;
    for (const QByteArray &p : palabras)
        r += (r.isEmpty() ? QByteArray() : separador) + "=?UTF-8?B?" + p.toBase64() + "?=";
    return r;
}

// The address inside "Name <address>", or the text itself.
QString soloDireccion(const QString &texto)
{
    const qsizetype abre = texto.indexOf(QLatin1Char('<'));
    const qsizetype cierra = texto.indexOf(QLatin1Char('>'), abre);
    return (abre >= 0 && cierra > abre ? texto.mid(abre + 1, cierra - abre - 1) : texto).trimmed();
}

QByteArray direccion(const QString &texto)
{
    return "<" + soloDireccion(texto).toUtf8() + ">";
}

bool esAsciiVisible(const QString &texto)
{
    for (const QChar c : texto)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// A line break or another control character in a header or an SMTP command
// would start a header or a command of its own.
bool tieneControl(const QString &texto)
{
    for (const QChar c : texto)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

QByteArray entreComillas(const QString &texto)
{
    QByteArray r = texto.toUtf8();
    r.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + r + '"';
}

// An attachment's name as the parameter `nombre` (name of Content-Type,
// filename of Content-Disposition): quoted when it is short visible ASCII,
// otherwise RFC 2231 (UTF-8, percent-encoded, in continuations that never
// split a character). Control characters are dropped: no file name has them.
QByteArray parametroNombre(const QByteArray &parametro, const QString &nombre)
{
    QString limpio;
    for (const QChar c : nombre)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            limpio += c;
    if (esAsciiVisible(limpio) && limpio.size() <= 60)
        return "; " + parametro + "=" + entreComillas(limpio);
    static const QByteArray libres = "!#$&+-.^_`|~";
    QList<QByteArray> trozos{"UTF-8''"};
    for (qsizetype i = 0; i < limpio.size(); i += largoCaracter(limpio, i)) {
        QByteArray codigo;
        for (const char b : limpio.mid(i, largoCaracter(limpio, i)).toUtf8()) {
            const bool libre = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
                               || libres.contains(b);
            codigo += libre ? QByteArray(1, b) : "%" + QByteArray(1, b).toHex().toUpper();
        }
        if (trozos.last().size() + codigo.size() > 60)
            trozos.append(QByteArray());
        trozos.last() += codigo;
    }
    if (trozos.size() == 1)
        return ";\r\n " + parametro + "*=" + trozos.first();
    QByteArray r;
    for (qsizetype i = 0; i < trozos.size(); ++i)
        r += ";\r\n " + parametro + "*" + QByteArray::number(i) + "*=" + trozos.at(i);
    return r;
}

QByteArray cuerpoEnLineas(const TMensajeCorreo &m)
{
    QString texto = m.cuerpo;
    // Text goes in its canonical form, CRLF line ends (RFC 2046).
    if (m.tipoCuerpo == QLatin1String("text/plain"))
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return base64EnLineas(texto.toUtf8());
}

QByteArray aleatorio(int bytes)
{
    QByteArray r(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(r.data()), bytes / 4);
    return r.toHex();
}

struct CurlLibre {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListaLibre {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// The relay's answers as libcurl hands their lines to the debug function;
// only what the relay says is read (the commands sent, with the credential,
// are not).
struct Respuestas {
    QList<QByteArray> lineas; // of the answer being read
    QByteArray rechazo;       // the last answer that refused (4xx, 5xx)
};

int respuestaServidor(CURL *, curl_infotype tipo, char *datos, size_t tamano, void *usuario)
{
    if (tipo != CURLINFO_HEADER_IN)
        return 0;
    auto *r = static_cast<Respuestas *>(usuario);
    const QByteArray linea = QByteArray(datos, qsizetype(tamano)).trimmed();
    r->lineas.append(linea);
    // An answer of several lines ("550-…", then "550 …") is kept whole; the
    // "221" to the QUIT that follows a refusal does not replace it.
    if (linea.size() > 3 && linea.at(3) == '-')
        return 0;
    if (linea.startsWith('4') || linea.startsWith('5'))
        r->rechazo = r->lineas.join(' ');
    r->lineas.clear();
    return 0;
}

// Sends the message; the reason when it did not leave, a null text when it did.
QString transmite(const TMensajeCorreo &m, const QString &servidor, const QString &cuenta, const QString &credencial,
                  bool exigeTls)
{
    using namespace Constantes;
    if (m.destinatarios.isEmpty())
        return ERR_CORREO_SIN_DESTINATARIO;
    const QStringList direcciones = QStringList(m.destinatarios) << m.remitente;
    for (const QString &d : direcciones)
        if (tieneControl(d) || soloDireccion(d).isEmpty())
            return ERR_CORREO_DIRECCION.arg(d.simplified());

    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlLibre> curl(iniciado ? curl_easy_init() : nullptr);
    if (!curl)
        return ERR_CORREO_LIBCURL;

    Lectura mensaje;
    mensaje.datos = Correo::compone(m);

    const QByteArray url = "smtp://" + servidor.toUtf8() + ":"
                           + QByteArray::number(TSettings::entero(Ajuste::SmtpPuerto));
    const QByteArray de = direccion(m.remitente);
    const QByteArray usuario = cuenta.toUtf8();
    const QByteArray clave = credencial.toUtf8();
    std::unique_ptr<curl_slist, ListaLibre> para;
    for (const QString &d : m.destinatarios)
        para.reset(curl_slist_append(para.release(), direccion(d).constData()));
    char error[CURL_ERROR_SIZE] = {};
    Respuestas respuesta;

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
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, respuestaServidor);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &respuesta);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    const CURLcode r = curl_easy_perform(c);
    if (r == CURLE_OK)
        return QString();

    QString detalle = QString::fromUtf8(error[0] ? error : curl_easy_strerror(r)).trimmed();
    if (!respuesta.rechazo.isEmpty())
        detalle = CORREO_RESPUESTA_SERVIDOR.arg(detalle, QString::fromUtf8(respuesta.rechazo).simplified());
    // Never the credential, whatever a relay or a library chose to repeat.
    if (!credencial.isEmpty())
        detalle.replace(credencial, QStringLiteral("********"));
    return detalle.isEmpty() ? ERR_CORREO_LIBCURL : detalle;
}

} // namespace

QByteArray Correo::compone(const TMensajeCorreo &m)
{
    const QString remitente = soloDireccion(m.remitente);
    const QString nombre = m.nombreRemitente.simplified();
    const QByteArray de = nombre.isEmpty() ? m.remitente.toUtf8()
                                           : encabezado(nombre) + " <" + remitente.toUtf8() + ">";
    const qsizetype arroba = remitente.lastIndexOf(QLatin1Char('@'));
    const QByteArray dominio = arroba >= 0 ? remitente.mid(arroba + 1).toUtf8() : QByteArray("localhost");

    QByteArray r = "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\nMessage-ID: <"
                   + aleatorio(16) + "@" + dominio + ">" + "\r\nFrom: " + de
                   + "\r\nTo: " + m.destinatarios.join(QStringLiteral(",\r\n ")).toUtf8()
                   + "\r\nSubject: " + encabezado(m.asunto) + "\r\nMIME-Version: 1.0\r\n";
    const QByteArray tipoCuerpo = "Content-Type: " + m.tipoCuerpo.toUtf8()
                                  + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    if (m.adjuntos.isEmpty())
        return r + tipoCuerpo + cuerpoEnLineas(m);

    // "=_" cannot occur in base64 text nor in an encoded word, so the
    // boundary never meets the content.
    const QByteArray limite = "=_Tabulo_" + aleatorio(16);
    r += "Content-Type: multipart/mixed; boundary=\"" + limite + "\"\r\n\r\n";
    r += "--" + limite + "\r\n" + tipoCuerpo + cuerpoEnLineas(m);
    for (const TAdjuntoCorreo &a : m.adjuntos) {
        const QByteArray tipo = a.tipo.isEmpty() || !esAsciiVisible(a.tipo) ? QByteArray("application/octet-stream")
                                                                            : a.tipo.toUtf8();
        r += "--" + limite + "\r\nContent-Type: " + tipo + parametroNombre("name", a.nombre)
             + "\r\nContent-Disposition: attachment" + parametroNombre("filename", a.nombre)
             + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64EnLineas(a.datos);
    }
    return r + "--" + limite + "--\r\n";
}

void Correo::envia(const TMensajeCorreo &mensaje, const QString &servidor, const QString &cuenta,
                   const QString &credencial, bool exigeTls)
{
    const QString detalle = transmite(mensaje, servidor, cuenta, credencial, exigeTls);
    if (!detalle.isNull())
        throw TError(Formato::conDetalle(Constantes::ERR_CORREO_ENVIO.arg(servidor), detalle));
}

bool TSigner::sendPassMail(const QString &servidor, const QString &destinatario, const QString &cuenta,
                           const QString &credencial, const QString &remitente, const QString &html,
                           bool exigeTls) const
{
    TMensajeCorreo m;
    m.remitente = remitente;
    m.destinatarios = QStringList{destinatario};
    m.asunto = QStringLiteral("Recuperación de contraseña");
    m.cuerpo = html;
    m.tipoCuerpo = QStringLiteral("text/html");
    const QString detalle = transmite(m, servidor, cuenta, credencial, exigeTls);
    if (!detalle.isNull()) {
        // The transport's reason only: never the account's credential.
        Log(Formato::conDetalle(
                QStringLiteral("No se pudo enviar el correo de recuperación por el servidor de correo %1.")
                    .arg(servidor),
                detalle),
            3, TSettings::carpeta());
        return false;
    }
    return true;
}
