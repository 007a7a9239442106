#pragma once
// The company's stored documents as the reports read them: every document the
// import brought and every one issued here (invoices, credit notes, payroll,
// payment receipts), filtered and paged in SQL by keyset (the last row's
// sort value and key), so a page costs the same at the millionth row as at
// the first. Amounts are read as stored, in the document's currency. A
// document's date is the one the company keeps for it (FECHACREACION): when
// it was stamped, or when it was issued while it is not stamped yet.
//
// Every function works for the session user in company `idNegocio`: without
// the reports right (CODIGO_REPORTES) it raises TError(ERROR_PERMISOS); a
// database that cannot be read raises TError with the reason.
#include "Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class TConexionSesion;

namespace Reportes {

enum class Clase { Todas, Facturas, NotasCredito, Traslados, Nomina, Pagos };
enum class Situacion { Todas, Vigentes, Canceladas, PorTimbrar };
enum class Orden { Fecha, Serie, Folio, Receptor, Total, Tipo };

struct TFiltro {
    QDate desde, hasta; // the document's date, both days included; a null date leaves that end open
    QString cliente;    // part of the receiver's RFC or name, any letter case; empty: all
    Clase clase = Clase::Todas;
    QString serie; // exact; empty: all
    Situacion situacion = Situacion::Vigentes;
    std::optional<TDecimal> totalMinimo, totalMaximo; // the document's total, both included
};

// The last answer of the SAT's status service kept for a document.
struct TEstadoGuardado {
    QString estado;             // "Vigente", "Cancelado", "No Encontrado"
    QString esCancelable;       // "Cancelable sin aceptación" …
    QString estatusCancelacion; // "En proceso" … or empty
    QString validacionEfos;     // "200" …
    QDateTime fecha;            // when it was asked
    bool vacio() const { return !fecha.isValid(); }
};

struct TDocumento {
    int id = 0;
    QDateTime fecha; // stamped (or issued, while not stamped)
    QString tipo;    // TipoDeComprobante as stored: "I", "E", "P", "N", "T" or the 3.2 words
    QString categoria;
    QString version; // "3.2", "3.3", "4.0"
    QString serie, folio, uuid;
    QString rfcReceptor, nombreReceptor;
    TDecimal subtotal, descuento, total;
    QString moneda;
    int estatus = 0; // TComprobante::ESTADO_FACTURA_…
    TEstadoGuardado sat;
};

// Where a page ends: the next page starts after it.
struct TMarca {
    QVariant valor; // the sort column's value of the last row
    int id = 0;     // its key
    bool valida() const { return id > 0; }
};

struct TPaginaDocumentos {
    QList<TDocumento> filas;
    bool hayMas = false;
    TMarca ultima; // of the last row; invalid when the page is empty
};

// Up to `cuantos` documents after `despues` (the first page with an invalid
// mark), in `orden` (newest, highest or last first when `descendente`), ties
// by key in the same direction.
TPaginaDocumentos documentos(TConexionSesion &c, int idNegocio, const TFiltro &filtro, Orden orden, bool descendente,
                             const TMarca &despues, int cuantos);
// How many documents the filter takes.
int cuenta(TConexionSesion &c, int idNegocio, const TFiltro &filtro);

// The document's stored XML, the bytes as they arrived. TError when it is not
// the company's or has none.
QByteArray xmlOriginal(TConexionSesion &c, int idNegocio, int id);
// A PDF of the document to open: the one stored with it when its file is
// still there; otherwise, for a stamped 4.0 document, one printed into
// `carpeta` (marked CANCELADO when it is). TError when there is neither.
// The printing needs a QGuiApplication.
QString pdf(TConexionSesion &c, int idNegocio, int id, const QString &carpeta);
// The XML written at `ruta`, whole or not at all.
void guardaXml(TConexionSesion &c, int idNegocio, int id, const QString &ruta);

// Adds the indexes the reports read by to a company database made before
// them (once; quick when they are there). False, with the reason logged, when
// the engine refuses (the table in use elsewhere): the reports then work
// without them, slower on a long history.
bool preparaBase(TConexionSesion &c, int idNegocio);

// Readable names, for lists and exports.
QString nombreClase(const QString &tipo, const QString &categoria);
QString nombreEstatus(int estatus);

} // namespace Reportes
