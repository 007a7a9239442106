/*
 * Orders a stretch of the walk by issuer from a cheap read of each file's head. rfcDelEmisor
 * streams the XML only until it meets the Emisor directly under a Comprobante root, or about a
 * mebibyte has been read. agrupa calls it once per file and groups stably, so each issuer's files
 * keep their walk order.
 */
#include "OrdenPorEmisor.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <vector>

namespace OrdenPorEmisor {

namespace {
// The Emisor comes after the root's attributes (seal and certificate, a few
// KiB) and the related documents; a head this long that has none is not
// worth reading further just to choose an order.
constexpr qint64 kLimiteCabeza = 1 << 20;
} // namespace

QString rfcDelEmisor(const QString &ruta)
{
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader lector(&archivo);
    int profundidad = 0;
    // The limit is checked against how far the file has been read, not against where the parser
    // stands.
    while (!lector.atEnd() && archivo.pos() <= kLimiteCabeza) {
        switch (lector.readNext()) {
        case QXmlStreamReader::StartElement:
            ++profundidad;
            // name() is the local name, so a prefixed root such as cfdi:Comprobante passes; any
            // other root means no issuer.
            if (profundidad == 1 && lector.name() != QLatin1String("Comprobante"))
                return {};
            if (profundidad == 2 && lector.name() == QLatin1String("Emisor")) {
                const QXmlStreamAttributes a = lector.attributes();
                // "Rfc" wins when present; with neither attribute the value is empty, and the file
                // joins the unreadable group.
                const QStringView rfc = a.hasAttribute(QLatin1String("Rfc")) ? a.value(QLatin1String("Rfc"))
                                                                             : a.value(QLatin1String("rfc"));
                return rfc.trimmed().toString().toUpper();
            }
            break;
        case QXmlStreamReader::EndElement: --profundidad; break;
        default: break;
        }
    }
    return {};
}

QStringList agrupa(const QStringList &archivos)
{
    QHash<QString, int> grupoDe;
    std::vector<std::vector<qsizetype>> grupos;
    for (qsizetype i = 0; i < archivos.size(); ++i) {
        const QString rfc = rfcDelEmisor(archivos.at(i));
        auto it = grupoDe.constFind(rfc);
        if (it == grupoDe.cend()) {
            // Group numbers follow first appearance. For example, RFCs A, B, A, empty give groups
            // A[0,2], B[1] and empty[3], so the output is A, A, B, empty.
            it = grupoDe.insert(rfc, int(grupos.size()));
            grupos.emplace_back();
        }
        grupos[size_t(*it)].push_back(i);
    }
    QStringList r;
    r.reserve(archivos.size());
    for (const auto &g : grupos)
        for (const qsizetype i : g)
            r.append(archivos.at(i));
    return r;
}

} // namespace OrdenPorEmisor
