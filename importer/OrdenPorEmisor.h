#pragma once
#include <QString>
#include <QStringList>

// The order in which the import takes the files of a stretch of the walk:
// grouped by issuer, so that each company is opened once per stretch instead
// of once per file when the issuers of a folder are mixed. Only the order
// changes: within one issuer the files keep the order of the walk, and every
// file is still read and judged whole by the import itself.
namespace OrdenPorEmisor {

// The issuer's RFC as the document's head states it (the "Rfc" or "rfc" of
// the Emisor element directly under the root), trimmed and in upper case;
// empty when the head cannot be read. Reads no further than that element.
QString rfcDelEmisor(const QString &ruta);

// `archivos` grouped by issuer, the groups in the order their first file
// appears; files whose issuer cannot be read form one group of their own.
QStringList agrupa(const QStringList &archivos);

} // namespace OrdenPorEmisor
