/*
 * Runs one update pass on a worker thread. `inicio` checks the archive name and address, takes the
 * program folder lock, reads the installed options and prepares Update/. It then undoes any
 * earlier interrupted pass, downloads the signature and then the archive, and extracts it. Each
 * return path emits `terminado` once, and `progreso` follows the archive download.
 */
#include "UpdateHilo.h"

#include "CandadoPrograma.h"
#include "Constantes.h"
#include "Errores.h"
#include "ExtraeActualizacion.h"
#include "IdHTTPProgress.h"
#include "ListaVersiones.h"
#include "Log.h"
#include "Privado.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Constantes;

TUpdateHilo::TUpdateHilo(const QString &version, const QString &UpdatePathStr, const QString &sistema,
                         const QString &carpetaPrograma, QObject *parent)
    : QThread(parent), m_version(version), m_archivo(nombreArchivo(sistema, version)), UpdatePathStr(UpdatePathStr),
      m_programa(QDir(carpetaPrograma).absolutePath())
{}

TUpdateHilo::~TUpdateHilo()
{
    // Interruption is what `cancelado` polls, so a running download is aborted before `wait`
    // blocks.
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
    // Plain concatenation: the base address must already end where the file name begins.
    const QUrl direccion(UpdatePathStr + m_archivo);
    if (!ListaVersiones::direccionPermitida(direccion)) {
        emit terminado(false, ERR_ACTUALIZA_DIRECCION.arg(direccion.toDisplayString()));
        return;
    }
    const QString carpetaLog = m_programa + QLatin1Char('/');
    // Logs the reason at level 3 before reporting it.
    const auto falla = [&](const QString &mensaje) {
        Log(QStringLiteral("Actualización: ") + mensaje, 3, carpetaLog);
        emit terminado(false, mensaje);
    };

    // Held for the whole pass: Update/ is this pass's, and no Tabulo or
    // import runs over files being replaced.
    const TCandadoPrograma candado(m_programa);
    // When the lock is held elsewhere, the pass ends before Update/ is touched.
    if (!candado.tomado()) {
        falla(ERR_ACTUALIZA_EN_USO);
        return;
    }
    ExtraeActualizacion::Opciones opciones;
    try {
        opciones = ExtraeActualizacion::instaladas();
    } catch (const TError &e) {
        falla(e.mensaje());
        return;
    }
    const QString update = m_programa + QLatin1Char('/') + UPDATE_PATH;
    // Permissions are set even when the folder already existed.
    if (!Privado::creaCarpeta(update) || !QFile::setPermissions(update, Privado::kCarpeta)) {
        falla(ERR_ACTUALIZA_ESCRITURA.arg(update));
        return;
    }
    // A pass cut short before: its replacement undone, its partial files gone.
    const Reemplazo::Resultado previo = Reemplazo::recupera(candado);
    // A journal that could not be undone stops this pass, and stays for the next start.
    if (!previo.completo) {
        emit terminado(false, previo.mensaje);
        return;
    }
    const QString destino = update + QLatin1Char('/') + m_archivo;
    const QString firma = destino + QStringLiteral(".sig");
    const auto descarta = [&] {
        QFile::remove(destino);
        QFile::remove(firma);
    };

    TIdHTTPProgress http;
    // Lets the destructor's interruption request cancel a download.
    http.cancelado = [this] { return isInterruptionRequested(); };
    // The worker ends with its own message, not with 100 %.
    http.OnWorkEnd = [] {};
    // The signature first: without it the archive is not worth fetching.
    http.TamanoMaximo = 1024;
    if (!http.DownloadFile(QUrl(UpdatePathStr + m_archivo + QStringLiteral(".sig")), firma)) {
        descarta();
        falla(ERR_ACTUALIZA_SIN_FIRMA.arg(http.errorString()));
        return;
    }
    http.freeStream();

    // The client lives on this thread: a direct call, then queued to the window.
    connect(&http, &TIdHTTPProgress::OnChange, &http, [this, &http] { emit progreso(http.Progress()); });
    // The archive's limit comes from the installed options.
    http.TamanoMaximo = qint64(opciones.tamanoMaximo);
    if (!http.DownloadFile(direccion, destino)) {
        descarta();
        falla(ERR_ACTUALIZA_DESCARGA.arg(http.errorString()));
        return;
    }
    http.freeStream();
    try {
        ExtraeActualizacion::extrae(candado, destino, opciones);
    } catch (const ExtraeActualizacion::ERechazada &e) {
        // Refused for what it is: nothing of it is kept.
        descarta();
        emit terminado(false, e.mensaje());
        return;
    } catch (const TError &e) {
        // Any other failure leaves the downloaded archive and signature in Update/.
        emit terminado(false, e.mensaje());
        return;
    }
    emit terminado(true, MSG_ACTUALIZA_FINALIZADO);
}
