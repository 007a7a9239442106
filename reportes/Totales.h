#pragma once
// Totals of the filtered documents per month or per client, in one SQL
// aggregation per kind of figure: subtotal, discount, each tax transferred
// and withheld, total and count. Amounts in pesos: a document in another
// currency counts at its own exchange rate, rounded to cents per document.
// A credit note counts against them (negative): the figures are net. Rights
// and errors as in Documentos.h.
#include "Documentos.h"

#include <QMap>

namespace Reportes {

enum class Agrupacion { Mes, Cliente };

struct TTotal {
    QString clave;    // "2026-03" or the receiver's RFC
    QString etiqueta; // "marzo 2026" or the receiver's name
    TDecimal subtotal, descuento, total;
    QMap<QString, TDecimal> trasladados, retenidos; // by tax ("IVA", "ISR", "IEPS", local ones by name)
    int documentos = 0;
};

struct TTotales {
    QList<TTotal> grupos;                                 // by month ascending, or by client by total descending
    TTotal general;                                       // of all of them
    QStringList impuestosTrasladados, impuestosRetenidos; // every tax name met, sorted
};

TTotales totales(TConexionSesion &c, int idNegocio, const TFiltro &filtro, Agrupacion agrupacion);

} // namespace Reportes
