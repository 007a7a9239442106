#include "UpdateHilo.h"

#include "Constantes.h"
#include "Errores.h"
#include "ExtraeActualizacion.h"
#include "IdHTTPProgress.h"
#include "ListaVersiones.h"
#include "Log.h"
#include "Settings.h"

#include <QDir>
#include <QRegularExpression>

using namespace Constantes;

TUpdateHilo::TUpdateHilo(const QString &version, const QString &UpdatePathStr, const QString &sistema,
                         const QString &carpetaPrograma, QObject *parent)
    : QThread(parent), m_version(version), m_archivo(nombreArchivo(sistema, version)), UpdatePathStr(UpdatePathStr),
      m_programa(QDir(carpetaPrograma).absolutePath())
{}

TUpdateHilo::~TUpdateHilo()
{
    requestInterruption();
    wait();
}

QString TUpdateHilo::nombreArchivo(const QString &sistema, const QString &version)
{
    static const QRegularExpression codigo(QStringLiteral("^[A-Za-z]{3}$"));
    static const QRegularExpression numeros(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){3}$"));
    if (!codigo.match(sistema).hasMatch() || !numeros.match(version).hasMatch())
        return {};
    return sistema + QStringLiteral("Update-ESC.") + version + QStringLiteral(".zip");
}

void TUpdateHilo::run()
{
    inicio();
}

void TUpdateHilo::inicio()
{
    if (m_archivo.isEmpty()) {
        emit terminado(false, ERR_ACTUALIZA_VERSION.arg(m_version));
        return;
    }
    const QUrl direccion(UpdatePathStr + m_archivo);
    if (!ListaVersiones::direccionPermitida(direccion)) {
        emit terminado(false, ERR_ACTUALIZA_DIRECCION.arg(direccion.toDisplayString()));
        return;
    }
    const QString destino = m_programa + QLatin1Char('/') + UPDATE_PATH + QLatin1Char('/') + m_archivo;

    TIdHTTPProgress http;
    http.cancelado = [this] { return isInterruptionRequested(); };
    // The client lives on this thread: a direct call, then queued to the window.
    connect(&http, &TIdHTTPProgress::OnChange, &http, [this, &http] { emit progreso(http.Progress()); });
    // The worker ends with its own message, not with 100 %.
    http.OnWorkEnd = [] {};
    if (!http.DownloadFile(direccion, destino)) {
        Log(QStringLiteral("Actualización: descarga fallida de ") + direccion.toDisplayString() + QStringLiteral(": ")
                + http.errorString(),
            3, m_programa + QLatin1Char('/'));
        emit terminado(false, ERR_ACTUALIZA_DESCARGA.arg(http.errorString()));
        return;
    }
    http.freeStream();
    try {
        ExtraeActualizacion::extrae(destino, TSettings::texto(Ajuste::UpdatePassword), m_programa);
    } catch (const TError &e) {
        emit terminado(false, e.mensaje());
        return;
    }
    emit terminado(true, MSG_ACTUALIZA_FINALIZADO);
}
