#pragma once
#include "Cfdv32.h"
#include "ContextoImportacion.h"
#include "Direccion.h"
#include "Nomina.h"
#include "Nomina11.h"
#include "Nomina12.h"

#include <memory>

// Stores a stamped CFDI 3.2 document in the company database of ctx.conn:
// client, header, concepts and lines, parts, customs data, units, taxes, local
// taxes and donation data. Every write goes through ctx.conn; no transaction
// is opened here (the import wraps each file in one). A failed write raises
// TError, a value that does not convert raises EConvertError.
namespace MapeoCfdi32 {

// The client of the receptor: the company's client with that RFC, unchanged,
// or a new one with fiscal data, person and address.
std::unique_ptr<TCliente> procesaReceptor(const Cfdv32::Comprobante &doc, TNegocio &negocio, TContextoImportacion &ctx);
// A stored address, or nullptr for an absent element. Without postal code the
// address has no country, locality, municipality or state.
std::unique_ptr<TDireccion> creaDireccion(const Cfdv32::Ubicacion &ubicacion, TContextoImportacion &ctx);
// The company's record of a postal code, stored from the SAT catalogue when
// missing; the record as built when that fails.
std::unique_ptr<TCodigopostal> obtieneCodigoPostal(const QString &cp, TContextoImportacion &ctx);
// What creaDireccion stores, not yet stored, with the postal code's record
// built from the SAT catalogue (for a company database still to be written).
std::unique_ptr<TDireccion> direccionDe(const Cfdv32::Ubicacion &ubicacion);
// A postal code's record as the SAT catalogue gives it (only the code when the
// catalogue does not hold it), not stored.
std::unique_ptr<TCodigopostal> codigoPostalDelCatalogo(const QString &cp);

// The stored header, with lines, parts, customs data and taxes stored too.
std::unique_ptr<TComprobante> creaComprobante(const Cfdv32::Comprobante &doc, TNegocio &negocio, const QString &uuid,
                                              const TCliente &cliente, TContextoImportacion &ctx);
QString obtieneTipo(const Cfdv32::Comprobante &doc);
QString obtieneCategoria(const Cfdv32::Comprobante &doc);
// Not stored by itself: it is stored with the header.
std::unique_ptr<TDonataria> creaDonataria(const Cfdv32::Comprobante &doc);
void procesaConceptos(const Cfdv32::Comprobante &doc, TNegocio &negocio, const TComprobante &comprobante,
                      TContextoImportacion &ctx);
// The unit of that name, through the cache of the company's database; nullptr
// for an empty name.
std::shared_ptr<TUnidadmedida> obtieneUnidad(const QString &nombre, TContextoImportacion &ctx);
void procesaImpuestos(const Cfdv32::Comprobante &doc, TNegocio &negocio, const TComprobante &comprobante,
                      TContextoImportacion &ctx);
void procesaImpuestosLocales(const Cfdv32::Comprobante &doc, TNegocio &negocio, const TComprobante &comprobante,
                             TContextoImportacion &ctx);
void creaDesglose(const TImpuesto &impuesto, const TComprobante &comprobante, const QString &importe,
                  TContextoImportacion &ctx);

// Elements of Complemento (matched by namespace, whatever their prefix).
bool tieneNomina(const Cfdv32::Comprobante &doc);
bool tieneDonatarias(const Cfdv32::Comprobante &doc);

} // namespace MapeoCfdi32
