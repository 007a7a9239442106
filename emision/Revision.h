#pragma once
#include "CatalogosCfdi40.h"
#include "Factura.h"
#include "Importes.h"

#include <QDate>
#include <QList>

#include <optional>

// The checks an invoice passes before it is built and sealed: forms of the
// RFCs and keys, every key against the SAT catalogues in force on the
// document's date, and the rules between fields that PACs apply (régimen and
// use for the kind of person, use for the receiver's régimen, the general
// public's global information, PPD with 99, tax object and taxes, rates of
// c_TasaOCuota). Every refusal found is returned, each naming its field; an
// empty list means the invoice may be issued. `importes` receives the
// amounts when they could be computed.
QList<TRechazo> revisaFactura(const TFactura &factura, const TCatalogosCfdi40 &catalogos, const QDate &fecha,
                              std::optional<TImportesCfdi> *importes = nullptr);

// The field's name for the user: "Concepto[2]/Traslado[1]/@TasaOCuota" reads
// "Concepto 2, Traslado 1, TasaOCuota".
QString nombreCampo(const QString &campo);
// A refusal of that field with that reason (a Constantes::ERR_CFDI_… text).
TRechazo rechazo(const QString &campo, const QString &razon);
