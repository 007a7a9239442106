#pragma once
// The amounts of a CFDI 4.0 as Anexo 20 computes them and as the PACs check
// them. Line values keep six decimals (exact products rounded half up at the
// sixth); the document's values are rounded half up to the currency's
// decimals (c_Moneda), and every document value is built from the line values
// as they are written, so the sums a PAC redoes come out the same:
//   line Importe = Cantidad × ValorUnitario
//   tax Base = Importe − Descuento (unless given); tax Importe = Base × TasaOCuota
//   summary per Impuesto/TipoFactor/TasaOCuota: rounded sum of the line Base
//   and Importe; retentions per Impuesto: rounded sum of the line Importe
//   TotalImpuestosTrasladados/Retenidos: sum of the rounded summary amounts
//   SubTotal, Descuento: rounded sums of the lines
//   Total = SubTotal − Descuento + TotalImpuestosTrasladados − TotalImpuestosRetenidos
#include "Decimal.h"
#include "Factura.h"

#include <QList>
#include <QString>

#include <optional>

struct TImpuestoCalculado {
    QString impuesto;
    QString tipoFactor;
    std::optional<TDecimal> tasaOCuota; // none for Exento
    TDecimal base;
    std::optional<TDecimal> importe; // none for Exento
};

struct TConceptoCalculado {
    TDecimal importe;
    TDecimal descuento;
    QList<TImpuestoCalculado> traslados;
    QList<TImpuestoCalculado> retenciones;
};

// One line of the document's Impuestos/Traslados.
struct TTrasladoResumen {
    QString impuesto;
    QString tipoFactor;
    std::optional<TDecimal> tasaOCuota;
    TDecimal base;
    std::optional<TDecimal> importe;
};

// One line of the document's Impuestos/Retenciones.
struct TRetencionResumen {
    QString impuesto;
    TDecimal importe;
};

struct TImportesCfdi {
    // Decimals of the document's amounts (c_Moneda) and of the line amounts:
    // the fewest, from the currency's up to six, that write every line value
    // exactly.
    int decimalesMoneda = 2;
    int decimalesConceptos = 2;
    QList<TConceptoCalculado> conceptos;
    TDecimal subTotal;
    TDecimal descuento; // written only when some line has one
    bool conDescuento = false;
    QList<TTrasladoResumen> traslados;
    QList<TRetencionResumen> retenciones;
    std::optional<TDecimal> totalImpuestosTrasladados; // none when only Exento lines
    std::optional<TDecimal> totalImpuestosRetenidos;
    TDecimal total;
};

// The amounts of the invoice with the currency's decimals. Raises TError
// when a product leaves the range the computation keeps (far beyond any
// amount the SAT admits).
TImportesCfdi calculaImportes(const TFactura &factura, int decimalesMoneda);
