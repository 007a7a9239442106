#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkReply;

// The published version list: version lines (no "-", the number after the
// first space) and note lines (at least one "-") describing the version line
// above them; oldest first, empty lines ignored.
namespace ListaVersiones {

// The list's lines, split at CR LF, LF or CR; a leading byte-order mark is dropped.
QStringList lineas(const QByteArray &contenido);

// The newest version's block: its version line followed by its note lines,
// in file order. Empty when the list holds no version line.
QStringList bloqueMasReciente(const QStringList &lineas);

// The version named by a version line: what follows its first space, or the
// whole line when it has none.
QString versionDeLinea(const QString &linea);

// The text without leading and trailing blanks and control characters.
QString recorta(const QString &texto);

// Addresses allowed for update files: HTTPS, or plain HTTP when the settings
// allow it (a local stand-in).
bool direccionPermitida(const QUrl &direccion);

// Why a request failed, for a user: what went wrong in words (no connection,
// an HTTP error, an answer that is not one), then Qt's own text as the
// technical detail.
QString motivoDeRed(const QNetworkReply &respuesta);

struct Resultado {
    bool exito = false;
    QStringList lineas;
    QString error; // a reason a user can read
};

// Fetches the list into memory (the request gives up after 30 s without
// data; TLS is verified) and splits it. `cancelado`, asked every tenth of a
// second, ends the request early.
Resultado descarga(const QUrl &direccion, const std::function<bool()> &cancelado = {});

// Largest version list accepted.
inline constexpr qint64 kTamanoMaximo = 1 << 20;

} // namespace ListaVersiones
