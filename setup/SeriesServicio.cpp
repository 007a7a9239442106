/*
 * Two administrator-only operations on a company's series. actualiza asks the stamping service for
 * the RFC's series outside any transaction, then inside one creates each missing TLicenciaserie
 * through guardaRegistro, whose TError escapes before commit. agrega checks a new branch series,
 * makes it default when its type has none there, and stores it through
 * ConfiguraEmpresa::guardaSerie.
 */
#include "SeriesServicio.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Errores.h"
#include "GuardaRegistro.h"
#include "Log.h"
#include "Negocio.h"
#include "Sistema.h"
#include "Ws.h"

#include <QDateTime>

#include <limits>

using namespace Constantes;

namespace SeriesServicio {

QStringList actualiza(const TNegocio &negocio, int modificador, TConexionSesion &c)
{
    // Checked before the service is called, so a user without the right never reaches it.
    ConfiguraEmpresa::exigeAdministrador();
    // Without fiscal data the RFC is empty and is sent to the service as is.
    const QString rfc = negocio.getDatosfiscales() ? negocio.getDatosfiscales()->getRfc() : QString();
    QStringList respuesta;
    try {
        TWs::instancia().prepara(); // the call says why when it could not be prepared
        respuesta = TWs::instancia().obtieneSeries(rfc);
    } catch (const std::exception &e) {
        Log(QStringLiteral("obtieneSeries: ") + QString::fromUtf8(e.what()), 3, Sistema::exePath);
        throw TError(ERR_SERIES_REGISTRADAS + SALTO + QString::fromUtf8(e.what()));
    }
    // value() yields an empty string for a too-short answer, which counts as a failed status.
    if (respuesta.value(WS_INDICE_ESTATUS_LLAMADA) != WS_ESTATUS_EXITO) {
        Log(QStringLiteral("obtieneSeries de %1: %2").arg(rfc, respuesta.mid(0, 3).join(QStringLiteral(" | "))), 3,
            Sistema::exePath);
        throw TError(ERR_SERIES_REGISTRADAS);
    }
    // The service is not held inside the transaction: asked first, stored after.
    QStringList series;
    TTransaccion transaccion(c);
    if (!transaccion.activa())
        throw TError(QStringLiteral("No se pudo iniciar la transacción: ") + c.ultimoError());
    // The first three fields are the call's header, logged above on failure; series texts start at
    // index 3.
    for (qsizetype i = 3; i < respuesta.size(); ++i) {
        const QString texto = respuesta.at(i);
        std::shared_ptr<TLicenciaserie> paquete = TLicenciaserie::getBySerieAndNegocio(texto, negocio, c);
        if (!paquete) {
            TLicenciaserie nuevo;
            nuevo.setRfc(texto);
            nuevo.setNegocio(negocio);
            nuevo.setUltimamodificacionpor(modificador);
            nuevo.setFechamodificacion(QDateTime::currentDateTime());
            // The UTF-8 buffer lives until guardaRegistro returns, since only its pointer is
            // passed.
            const QByteArray que = (QStringLiteral("la serie ") + texto).toUtf8();
            paquete = guardaRegistro(nuevo, c, que.constData());
        }
        // The series text is kept in the record's rfc field, as setRfc(texto) stores it.
        series.append(paquete->getRfc());
    }
    if (!transaccion.commit())
        throw TError(QStringLiteral("No se pudieron guardar las series: ") + c.ultimoError());
    return series;
}

std::unique_ptr<TSerie> agrega(const TSerieNueva &nueva, const TNegocio &negocio, int modificador, TConexionSesion &c)
{
    ConfiguraEmpresa::exigeAdministrador();
    const auto sucursal = TSucursal::getByNombreAndNegocio(nueva.sucursal, negocio, c);
    if (!sucursal)
        throw TError(ERR_ELEGIR_SUCURSAL);
    const QString texto = nueva.serie.trimmed();
    if (texto.isEmpty())
        throw TError(ERR_ELEGIR_SERIE);
    static const QStringList tipos{QStringLiteral("I"), QStringLiteral("E"), QStringLiteral("T"), QStringLiteral("N"),
                                   QStringLiteral("P")};
    if (!tipos.contains(nueva.tipo))
        throw TError(ERR_ELEGIR_TIPO);
    const QString folio = nueva.folioInicial.trimmed();
    if (folio.isEmpty())
        throw TError(ERR_ELEGIR_FOLIO_INICIAL);
    // The column holds a 32-bit number: a longer folio would not be stored.
    bool numero = false;
    const qlonglong valor = folio.toLongLong(&numero);
    // Example: "12" passes; "0", "2147483648" and "12a" fail, the last because toLongLong rejects
    // it.
    if (!numero || valor < 1 || valor > std::numeric_limits<int>::max())
        throw TError(ERR_FOLIO_INICIAL_NO_VALIDO);
    if (TSerie::getBySerieAndSucursal(texto, *sucursal, c))
        throw TError(ERR_SERIE_EXISTENTE);
    TSerie serie;
    serie.setSerie(texto);
    serie.setTipodecomprobante(nueva.tipo);
    serie.setNofolioactual(int(valor));
    // isdefault is 1 only when the branch has no default series of this type yet.
    serie.setIsdefault(TSerie::getSerieDefaultBySucursalAndTipo(*sucursal, nueva.tipo, c) ? 0 : 1);
    serie.setStatus(0);
    serie.setRfc(negocio.getDatosfiscales() ? negocio.getDatosfiscales()->getRfc() : QString());
    if (auto paquete = TLicenciaserie::getBySerieAndNegocio(texto, negocio, c))
        serie.setLicenciaSerie(std::shared_ptr<TLicenciaserie>(std::move(paquete)));
    serie.setSucursal(*sucursal);
    ConfiguraEmpresa::guardaSerie(serie, modificador, c);
    // Read back after storing so the caller gets the stored row; null when it cannot be found.
    return TSerie::getBySerieAndSucursal(texto, *sucursal, c);
}

} // namespace SeriesServicio
