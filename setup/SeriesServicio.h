#pragma once
#include <QString>
#include <QStringList>

#include <memory>

class TConexionSesion;
class TNegocio;
class TSerie;

// The company's series as the stamping service lists them for its RFC.
namespace SeriesServicio {

// What "Actualizar" of the series dialog does: asks the service
// (obtieneSeries) for the company's RFC and stores each text the company has
// no package record (TLicenciaserie) for yet, all in one transaction; texts
// the service no longer lists keep their records. Returns the texts in the
// service's order. Needs the session user to administer the company. Raises
// TError, with nothing stored: ERROR_PERMISOS; ERR_SERIES_REGISTRADAS when
// the service answers another status, followed by SALTO and the reason when
// it cannot be reached; the reason of a write that failed.
QStringList actualiza(const TNegocio &negocio, int modificador, TConexionSesion &conexion);

// A series of a branch, as the series dialog's "Guardar" takes it.
struct TSerieNueva {
    QString sucursal;     // the branch's name
    QString serie;        // the text the stamping service gave (its package)
    QString tipo;         // voucher type: "I", "E", "T", "N", "P"
    QString folioInicial; // the first folio it issues
};

// Stores the series: the first of its type in the branch becomes the
// default. Needs the session user to administer the company. Raises TError,
// with nothing stored: ERROR_PERMISOS; ERR_ELEGIR_SUCURSAL (no such branch),
// ERR_ELEGIR_SERIE, ERR_ELEGIR_TIPO, ERR_ELEGIR_FOLIO_INICIAL,
// ERR_FOLIO_INICIAL_NO_VALIDO, ERR_SERIE_EXISTENTE; a failed write.
std::unique_ptr<TSerie> agrega(const TSerieNueva &nueva, const TNegocio &negocio, int modificador,
                               TConexionSesion &conexion);

} // namespace SeriesServicio
