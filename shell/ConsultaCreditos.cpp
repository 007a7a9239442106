/*
 * Looks up a chosen series on a worker thread. run() calls consulta(), which finds the branch and
 * the series through the copied connection, makes the series the default of its type inside a
 * transaction, and then asks the stamping service for credits. An exception from the lookup is
 * logged and an empty Resultado is sent instead. run() closes the connection before emitting
 * consultada, and the finished signal schedules the object's deletion.
 */
#include "ConsultaCreditos.h"

#include "Constantes.h"
#include "Formato.h"
#include "Log.h"
#include "Negocio.h"
#include "Settings.h"
#include "Ws.h"

using namespace Constantes;

TConsultaCreditos::TConsultaCreditos(const TConexionSesion &conexion, int idNegocio, const QString &rfc,
                                     const QString &sucursal, const QString &serie, QObject *parent)
    : QThread(parent), m_conexion(conexion), m_idNegocio(idNegocio), m_rfc(rfc), m_sucursal(sucursal), m_serie(serie)
{
    // The registration lets Resultado travel by value through a queued connection to the window's
    // thread.
    qRegisterMetaType<TConsultaCreditos::Resultado>();
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TConsultaCreditos::run()
{
    Resultado r;
    try {
        // An exception leaves r as constructed: haySerie is false, so the receiver empties the
        // three values.
        r = consulta();
    } catch (const std::exception &e) {
        Log(Formato::conDetalle(QStringLiteral("No se pudo consultar la serie elegida ni sus créditos."),
                                QString::fromUtf8(e.what())),
            3, TSettings::carpeta());
    }
    // The connection is closed before the signal, so the receiver never reacts while this thread
    // still uses it.
    m_conexion.cierra();
    emit consultada(r);
}

TConsultaCreditos::Resultado TConsultaCreditos::consulta()
{
    Resultado r;
    const auto sucursal = TSucursal::getByNombreAndNegocio(m_sucursal, m_idNegocio, m_conexion);
    // A missing branch or series gives haySerie false rather than an error.
    if (!sucursal)
        return r;
    std::unique_ptr<TSerie> serie = TSerie::getByNombreAndNombreSucursal(m_serie, m_sucursal, m_conexion, m_idNegocio);
    if (!serie)
        return r;

    // The chosen series becomes the default of its type, the previous default
    // losing its mark in the same transaction.
    const QString tipo = serie->getTipodecomprobante();
    // When the type has no default yet, nothing is marked and the series is used as loaded.
    if (const auto anterior = TSerie::getDefaultBySucursalAndTipoObj(*sucursal, tipo, m_conexion)) {
        TTransaccion transaccion(m_conexion);
        TSerie quitada = *anterior;
        quitada.setIsdefault(0);
        std::unique_ptr<TSerie> marcada;
        if (TSerie::saveOrUpdate(quitada, m_conexion)) {
            // When the chosen series already was the default, the copy just unmarked is reused, so
            // the second save starts from the freshly saved record rather than the state loaded
            // earlier.
            TSerie nueva = quitada.getIdserie() == serie->getIdserie() ? quitada : *serie;
            nueva.setIsdefault(1);
            marcada = TSerie::saveOrUpdate(nueva, m_conexion);
        }
        // If a save or the commit fails, the failure is only logged and the series as loaded still
        // gives the folio.
        if (marcada && transaccion.commit())
            serie = std::move(marcada);
        else
            Log(QStringLiteral("No se pudo marcar la serie %1 como predeterminada: %2")
                    .arg(m_serie, m_conexion.ultimoError()),
                3, TSettings::carpeta());
    }

    r.haySerie = true;
    r.folio = QString::number(serie->getNofolioactual());
    const auto licencia = serie->getLicenciaSerie();
    // A series without a license gives an empty paquete, which is still sent to the service.
    r.paquete = licencia ? licencia->getRfc() : QString();
    // The service is asked here, off the window's thread: the window goes on
    // while it answers.
    try {
        const QStringList respuesta = TWs::instancia().obtieneTimbres(m_rfc, r.paquete);
        // value() gives an empty string for a missing entry, so a short answer counts as not
        // successful.
        if (respuesta.value(WS_INDICE_ESTATUS_LLAMADA) == WS_ESTATUS_EXITO) {
            r.hayCreditos = true;
            r.creditos = respuesta.value(WS_INDICE_CREDITOS);
        } else {
            // The service answered no: its own words, when it gave any.
            const QString error = respuesta.value(1).trimmed();
            r.motivo = error.isEmpty() ? AVISO_SIN_SERVICIO_TIMBRADO : error;
        }
    } catch (const std::exception &e) {
        r.motivo = AVISO_SIN_SERVICIO_TIMBRADO;
        Log(Formato::conDetalle(QStringLiteral("No se pudieron consultar los créditos de la serie %1.").arg(m_serie),
                                QString::fromUtf8(e.what())),
            3, TSettings::carpeta());
    }
    return r;
}
