#pragma once
#include "Factura.h"
#include "Importes.h"

#include <QByteArray>
#include <QString>

// What a document carries besides the invoice and its amounts.
struct TDatosComprobante {
    QString folio;         // optional
    QString fecha;         // "yyyy-MM-ddTHH:mm:ss", the clock time of the place of issue
    QString noCertificado; // 20 digits
    QString certificado;   // the certificate's DER in base64
    QString sello;         // empty before sealing
};

// The CFDI 4.0 of an invoice, UTF-8, in the order of cfdv40.xsd, with the
// amounts as computed: document values with the currency's decimals, line
// values with the document's line decimals, rates with six. The same values
// always give the same bytes.
QByteArray escribeCfdi40(const TFactura &factura, const TImportesCfdi &importes, const TDatosComprobante &datos);
