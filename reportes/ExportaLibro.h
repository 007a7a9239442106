#pragma once
// Spreadsheets (xlsx) of the reports, written with libxlsxwriter row by row
// in its constant-memory mode: an export of a million rows holds one row at a
// time. The file appears whole at its path or not at all (written beside it
// and renamed). Amounts are numbers with two decimals and thousands
// separators, dates are dates.
#include "Totales.h"

#include <functional>

namespace Reportes {

// `avance(hechos, total)` after each page of rows; returning false cancels
// the export (no file is left). Returns false when cancelled. Raises TError
// when the file cannot be written, and as in Documentos.h.
bool exportaDocumentos(TConexionSesion &c, int idNegocio, const TFiltro &filtro, Orden orden, bool descendente,
                       const QString &ruta, const std::function<bool(int hechos, int total)> &avance = {});
// The totals as they are shown: one row per group and the general row.
void exportaTotales(const TTotales &totales, Agrupacion agrupacion, const QString &ruta);

} // namespace Reportes
