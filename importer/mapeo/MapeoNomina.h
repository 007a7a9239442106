#pragma once
#include "Cfdv33.h"
#include "MapeoCfdi32.h"

// Payroll complements 1.1 and 1.2 of version 3.2 documents, and the 1.2
// complement of version 3.3 documents for the entity package's saver.
namespace MapeoNomina {

// The last nomina12:Nomina of the document's Complemento, bound where it is;
// a null handle (existe() false) when there is none.
Nomina12::Nomina obtieneNomina12(const Cfdv33::Comprobante &doc);
Nomina12::Nomina obtieneNomina12(const Cfdv32::Comprobante &doc);

// Stores the complements of a stored 3.2 document: each 1.1 as it comes, then
// the last 1.2 through TSaveComprobante::guardarNomina.
void procesaNomina(const TComprobante &comprobante, const TNegocio &negocio, const Cfdv32::Comprobante &doc,
                   TContextoImportacion &ctx);
std::unique_ptr<TNominacomprobante> creaNominacomprobante(const Nomina11::Nomina &nomina,
                                                          const TComprobante &comprobante, const TNegocio &negocio,
                                                          TContextoImportacion &ctx);
std::unique_ptr<TEmpleado> creaEmpleado(const Nomina11::Nomina &nomina, const TComprobante &comprobante,
                                        const TNegocio &negocio, TContextoImportacion &ctx);
void creaPercepciones(const TNominacomprobante &recibo, const Nomina11::Nomina &nomina, TContextoImportacion &ctx);
void creaDeducciones(const TNominacomprobante &recibo, const Nomina11::Nomina &nomina, TContextoImportacion &ctx);

} // namespace MapeoNomina
