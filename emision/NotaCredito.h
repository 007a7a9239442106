#pragma once
// Credit notes (CFDI of type E) of the company's stamped invoices, and the
// limit every credit note meets: it never credits more than what is left of
// the invoices it relates with TipoRelacion 01 (saldoFactura()).
//
// A note is built from the invoice's stored XML: its receiver, currency,
// form of payment (editable afterwards; 17, a set-off, for an invoice still
// to be paid), the invoice related with 01, MetodoPago PUE and the branch's
// series of type E. Its lines are either chosen lines of the invoice with
// the quantities returned, or one line of an amount (a discount or bonus)
// with the invoice's VAT.
#include "Decimal.h"
#include "Factura.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TCatalogosCfdi40;
class TConexionSesion;

// A line of the invoice given back: its place (1 the first) and the quantity.
struct TDevolucion {
    int concepto = 0;
    TDecimal cantidad;
};

namespace NotaCredito {

// The SAT's keys of the amount line.
inline const QString kClaveDescuento = QStringLiteral("84111506");
inline const QString kUnidadDescuento = QStringLiteral("ACT");
inline const QString kDescripcionDescuento = QStringLiteral("Descuento o bonificación");

// The series of type E of the branch named `sucursal` (empty: every branch
// of the company), its default first. Raises TError (ERR_NOTA_SIN_SERIE)
// when there is none, or when the database cannot be read.
QStringList seriesEgreso(const QString &sucursal, TConexionSesion &c);
// The UUIDs (upper case) a stored document relates with type 01.
QSet<QString> relacionados01(const QByteArray &xml);

// The credit note of the session company's invoice `uuid` (stamped, in
// force, of type I) giving back `lineas`, each at most the quantity
// invoiced; every one of its lines when `lineas` is empty. The discount of
// a line goes back in proportion. Raises TError naming the reason: no such
// invoice, not an invoice, a line it lacks or a quantity beyond it, no
// series of type E in the branch.
TFactura devolucion(const QString &uuid, const QList<TDevolucion> &lineas, const QString &sucursal,
                    const TCatalogosCfdi40 &catalogos, TConexionSesion &c);

// The credit note of `importe` (before taxes) over the invoice `uuid`: one
// line 84111506 / ACT "Descuento o bonificación" with the invoice's VAT (the
// rate of its largest base; not subject when it carries none). An amount of
// zero leaves the line's value for the user to type. Raises TError as
// devolucion() does.
TFactura descuento(const QString &uuid, const TDecimal &importe, const QString &sucursal,
                   const TCatalogosCfdi40 &catalogos, TConexionSesion &c);

// Why a document of type E of `total` cannot be issued: for each relation 01
// its invoices must be the company's invoices in force, in the note's
// currency, and the total no more than what is left of them together (their
// balance, less the notes on them still "por timbrar" but the document
// `corregido`, the note itself when it is being corrected). Each refusal
// names the related UUID's field. None for any other document.
QList<TRechazo> revisaLimite(const TFactura &nota, const TDecimal &total, TConexionSesion &c, int corregido = 0);
// The same, raising ECfdiRechazado with the refusals.
void exigeLimite(const TFactura &nota, const TDecimal &total, TConexionSesion &c, int corregido = 0);

} // namespace NotaCredito
