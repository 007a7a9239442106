/*
 * Fetches the published version list and turns it into lines. `descarga` checks the address with
 * `direccionPermitida`, runs a local event loop until the reply ends, enforces the size cap and
 * hands the bytes to `lineas`, or returns a reason from `motivoDeRed`. Callers then pick the
 * newest block with `bloqueMasReciente` and read its version with `versionDeLinea` and `recorta`.
 */
#include "ListaVersiones.h"

#include "Constantes.h"
#include "Formato.h"
#include "Settings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace ListaVersiones {

QStringList lineas(const QByteArray &contenido)
{
    QString texto = QString::fromUtf8(contenido);
    // The mark is dropped after decoding, so the first line compares equal to the same text
    // without one.
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    // CR LF must be replaced before a lone CR, or "a\r\nb" would become "a\n\nb" with an empty
    // line in between.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lista = texto.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another.
    if (!lista.isEmpty() && lista.last().isEmpty())
        lista.removeLast();
    return lista;
}

QStringList bloqueMasReciente(const QStringList &lineas)
{
    QStringList bloque;
    // Walks back from the end, collecting lines until one without '-'. For ["1 1.0","- a","2
    // 1.1","- b","- c"] this gives ["2 1.1","- b","- c"].
    for (qsizetype i = lineas.size() - 1; i >= 0; --i) {
        const QString &linea = lineas.at(i);
        if (linea.isEmpty())
            continue;
        bloque.prepend(linea);
        if (!linea.contains(QLatin1Char('-')))
            return bloque;
    }
    return {}; // notes only: no version line
}

QString versionDeLinea(const QString &linea)
{
    const qsizetype espacio = linea.indexOf(QLatin1Char(' '));
    return espacio < 0 ? linea : linea.mid(espacio + 1);
}

QString recorta(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    // Anything at or below 0x20 counts as a blank: space, tab, CR, LF and the other control
    // characters.
    while (inicio < fin && texto.at(inicio).unicode() <= 0x20)
        ++inicio;
    while (fin > inicio && texto.at(fin - 1).unicode() <= 0x20)
        --fin;
    return texto.mid(inicio, fin - inicio);
}

bool direccionPermitida(const QUrl &direccion)
{
    if (!direccion.isValid() || direccion.host().isEmpty())
        return false;
    const QString esquema = direccion.scheme().toLower();
    return esquema == QLatin1String("https")
           || (esquema == QLatin1String("http") && TSettings::valor(Ajuste::ActualizacionPermiteHttp).toBool());
}

QString motivoDeRed(const QNetworkReply &respuesta)
{
    using namespace Constantes;
    const QNetworkReply::NetworkError error = respuesta.error();
    const int estado = respuesta.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString motivo;
    // An HTTP status of 400 or more, a content error or a server error becomes the HTTP message,
    // with the status when the reply has one. Protocol errors become a bad answer, and everything
    // else is a connection failure.
    if (estado >= 400 || (error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError)
        || error >= QNetworkReply::InternalServerError)
        motivo = estado > 0 ? ERR_RED_HTTP.arg(estado) : ERR_RED_RESPUESTA;
    else if (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure)
        motivo = ERR_RED_RESPUESTA;
    else
        motivo = ERR_RED_CONEXION;
    return Formato::conDetalle(motivo, respuesta.errorString());
}

Resultado descarga(const QUrl &direccion, const std::function<bool()> &cancelado)
{
    Resultado r;
    if (!direccionPermitida(direccion)) {
        r.error = QStringLiteral("la dirección no es válida o no usa HTTPS: ") + direccion.toDisplayString();
        return r;
    }
    QNetworkAccessManager red;
    // The request goes direct, ignoring any system proxy.
    red.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest peticion(direccion);
    peticion.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    peticion.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    peticion.setTransferTimeout(30000);
    // Declared after `red`, so the reply is deleted before its manager when `descarga` returns.
    const std::unique_ptr<QNetworkReply> respuesta(red.get(peticion));
    QByteArray contenido;
    bool excedido = false;
    QEventLoop ciclo;
    // Data is appended as it arrives, so the cap is checked during the download. Past 1048576
    // bytes the reply is aborted.
    QObject::connect(respuesta.get(), &QNetworkReply::readyRead, &ciclo, [&] {
        contenido += respuesta->readAll();
        if (contenido.size() > kTamanoMaximo) {
            excedido = true;
            respuesta->abort();
        }
    });
    QObject::connect(respuesta.get(), &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
    QTimer vigia;
    if (cancelado) {
        // The timer polls `cancelado` every 100 ms. An abort ends the reply, and its `finished`
        // signal quits the loop.
        QObject::connect(&vigia, &QTimer::timeout, &ciclo, [&] {
            if (cancelado())
                respuesta->abort();
        });
        vigia.start(100);
    }
    // If the reply has already finished, its `finished` signal will not come again, so waiting for
    // it would never return.
    if (!respuesta->isFinished())
        ciclo.exec();
    // Picks up bytes that arrived after the last `readyRead`.
    contenido += respuesta->readAll();
    // Checked before the reply's error, since the abort also leaves an error that would otherwise
    // be reported as a network reason.
    if (excedido) {
        r.error = QStringLiteral("la lista excede %1 bytes").arg(kTamanoMaximo);
        return r;
    }
    if (respuesta->error() != QNetworkReply::NoError) {
        r.error = motivoDeRed(*respuesta);
        return r;
    }
    r.exito = true;
    r.lineas = lineas(contenido);
    return r;
}

} // namespace ListaVersiones
