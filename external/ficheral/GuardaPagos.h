#pragma once
#include "Pago.h"

class QDomElement;
struct TCacheGuardado;
namespace Nomina12 {
class Nomina;
}

// What the saver stores of payment receipts and of the other payments of a
// payroll receipt. Each raises TError on a failed write and EConvertError on a
// value that does not convert, so that the caller's transaction rolls the
// whole document back.
namespace Guardado {

// One PAGO row per payment of the payment complements (1.0 or 2.0) of the
// document whose root is `raiz` (a CFDI 3.3 or 4.0 Comprobante), and one
// DOCUMENTORELACIONADO row per paid document, linked to the company's
// document with that UUID when it is already stored.
// With `cache`, the lookups and the paid documents left unlinked go through it.
void guardaPagos(const QDomElement &raiz, const TComprobante &comprobante, TConexionSesion &c,
                 TCacheGuardado *cache = nullptr);
// Links the paid documents stored earlier that name `comprobante`'s UUID.
// With `cache`, the statement runs only when such a paid document exists.
void enlazaPagosPendientes(const TComprobante &comprobante, TConexionSesion &c, TCacheGuardado *cache = nullptr);
// One OTROPAGO row per other payment of the receipt, in document order.
void guardaOtrosPagos(const Nomina12::Nomina &nomina, const TNominacomprobante &recibo, int auditor,
                      TConexionSesion &c);

} // namespace Guardado
