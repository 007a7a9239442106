#pragma once
// One invoice written as a JSON file, read into the engine's values. The file
// names its fields after the CFDI 4.0 attributes in lowerCamelCase
// ("usoCFDI", "valorUnitario"); amounts are texts, read exactly. Only the
// file's shape is checked here: the engine (TMotorCfdi40::revisa) checks the
// invoice itself.
#include "Factura.h"

#include <QByteArray>
#include <QString>

// The invoice of one file and the branch whose series it names (empty: the
// company's only branch holding that series).
struct TFacturaJson {
    TFactura factura;
    QString sucursal;
};

namespace FacturaJson {

// The invoice in `json`. The issuer is not in the file (the company gives
// it), nor is the place of issue unless the file names one (the series'
// branch gives it). Raises ECfdiRechazado with every problem found at once:
// each TRechazo's `campo` is the JSON path ("receptor.usoCFDI",
// "conceptos[2].traslados[1].tasaOCuota"; elements counted from 1, as the
// engine counts them; "" for the whole file) and its message names it.
TFacturaJson lee(const QByteArray &json);

} // namespace FacturaJson
