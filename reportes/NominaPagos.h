#pragma once
// Payroll receipts by employee and period, payment receipts with the
// invoices they pay, and the PPD invoices still owed. Rights and errors as in
// Documentos.h; paged by keyset like the documents.
#include "Documentos.h"

namespace Reportes {

struct TFiltroPeriodo {
    QDate desde, hasta; // payment date (payroll) or the receipt's date (payments); null: open
    QString persona;    // part of the receiver's RFC or name (payroll: or the employee's CURP or number); empty: all
    Situacion situacion = Situacion::Vigentes;
};

struct TReciboNomina {
    int id = 0; // the document's key
    QString empleado, rfc, numEmpleado;
    QDate fechaPago, inicio, fin;
    QString serie, folio, uuid;
    TDecimal percepciones, deducciones, otrosPagos, total;
    int estatus = 0;
};
struct TPaginaNomina {
    QList<TReciboNomina> filas;
    bool hayMas = false;
    TMarca ultima;
};
// Newest payment date first.
TPaginaNomina recibosNomina(TConexionSesion &c, int idNegocio, const TFiltroPeriodo &filtro, const TMarca &despues,
                            int cuantos);

// One invoice paid by one payment of a receipt.
struct TPagoAplicado {
    int id = 0; // the DOCUMENTORELACIONADO row
    int idRecibo = 0;
    QString serieRecibo, folioRecibo, uuidRecibo, rfcReceptor;
    QDate fechaPago;
    QString moneda;
    TDecimal monto; // of the whole payment
    QString uuidFactura, serieFactura, folioFactura;
    int parcialidad = 0;
    TDecimal saldoAnterior, pagado, insoluto; // as the receipt says
    std::optional<TDecimal> saldoActual;      // what is left of the invoice now; none when it is not here
};
struct TPaginaPagos {
    QList<TPagoAplicado> filas;
    bool hayMas = false;
    TMarca ultima;
};
// Newest receipt first.
TPaginaPagos pagosAplicados(TConexionSesion &c, int idNegocio, const TFiltroPeriodo &filtro, const TMarca &despues,
                            int cuantos);

struct TFacturaPendiente {
    int id = 0;
    QDateTime fecha;
    QString serie, folio, uuid, rfcReceptor, nombreReceptor, moneda;
    TDecimal total, pagado, acreditado, saldo;
    int parcialidades = 0;
};
struct TPaginaPendientes {
    QList<TFacturaPendiente> filas;
    bool hayMas = false;
    TMarca ultima;
};
// Stamped PPD invoices in force with something left to pay, oldest first.
TPaginaPendientes facturasPendientes(TConexionSesion &c, int idNegocio, const TFiltroPeriodo &filtro,
                                     const TMarca &despues, int cuantos);

} // namespace Reportes
