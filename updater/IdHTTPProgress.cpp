/*
 * Downloads one URL into a file inside a local event loop, writing each chunk from readyRead
 * straight into a temporary ".part" file. Lambdas share the transfer's state: empieza reads the
 * status and announced length once, cabe bounds growth, and corta records a reason and aborts.
 * After the loop, one chain of checks picks the first failure for errorString. On success the part
 * file is renamed into place and reopened read-only.
 */
#include "IdHTTPProgress.h"

#include "Constantes.h"
#include "Formato.h"
#include "ListaVersiones.h"
#include "Privado.h"
#include "Settings.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace Constantes;

namespace {

constexpr qint64 kMiB = 1 << 20;

// Free bytes for a file in `carpeta`; the largest number when unknown.
qint64 libre(const QString &carpeta)
{
    const QStorageInfo disco(carpeta);
    return disco.isValid() ? disco.bytesAvailable() : std::numeric_limits<qint64>::max();
}

QString sinEspacio(const QString &carpeta, qint64 necesarios)
{
    return ERR_ACTUALIZA_ESPACIO.arg(carpeta, QString::number((necesarios + kMiB - 1) / kMiB),
                                     QString::number(qMax<qint64>(0, libre(carpeta)) / kMiB));
}

// A file of the download that could not be written, with the system's reason.
QString sinEscribir(const QString &archivo, const QString &detalle)
{
    return Formato::conDetalle(QStringLiteral("no se pudo escribir %1").arg(archivo), detalle);
}

} // namespace

TIdHTTPProgress::TIdHTTPProgress(QObject *parent)
    : QObject(parent), TamanoMaximo(qMax(1, TSettings::entero(Ajuste::ActualizacionTamanoMaximoMiB)) * kMiB)
{}

TIdHTTPProgress::~TIdHTTPProgress() = default;

void TIdHTTPProgress::setProgress(int valor)
{
    FProgress = valor;
    emit OnChange();
}

int TIdHTTPProgress::porcentaje(qint64 recibidos, qint64 total)
{
    if (total <= 0 || recibidos <= 0)
        return 0;
    // Whole numbers only: no rounding error near the halves.
    const qint64 por100 = recibidos * 100;
    // With whole-number arithmetic, 1 of 8 gives por100 100, cociente 12 and resto 4. Since 4×2
    // equals 8 and 12 is even, the result stays 12. 3 of 8 gives 37 with resto 4, and because 37
    // is odd it rounds up to 38.
    qint64 cociente = por100 / total;
    const qint64 resto = por100 % total;
    if (resto * 2 > total || (resto * 2 == total && cociente % 2 == 1))
        ++cociente;
    return int(cociente);
}

bool TIdHTTPProgress::DownloadFile(const QUrl &aFileUrl, const QString &aDestinationFile)
{
    setProgress(0);
    FBytesToTransfer = 0;
    m_error.clear();
    // Closes the file kept open by a previous successful download before a new one is prepared.
    freeStream();

    const QString carpeta = QFileInfo(aDestinationFile).absolutePath();
    if (!Privado::creaCarpeta(carpeta)) {
        m_error = QStringLiteral("no se pudo crear la carpeta ") + carpeta;
        return false;
    }
    // Written under a temporary name and put in place whole: a cut transfer
    // never leaves a partial file under the archive's name, nor removes an
    // earlier one.
    LDestStream = std::make_unique<QFile>(aDestinationFile + QStringLiteral(".part"));
    if (!LDestStream->open(QIODevice::ReadWrite | QIODevice::Truncate, Privado::kArchivo)
        || !LDestStream->setPermissions(Privado::kArchivo)) {
        m_error = sinEscribir(LDestStream->fileName(), LDestStream->errorString());
        LDestStream.reset();
        return false;
    }

    QNetworkAccessManager red;
    // Connects directly and ignores any system or application proxy.
    red.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest peticion(aFileUrl);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    peticion.setTransferTimeout(30000);
    const std::unique_ptr<QNetworkReply> respuesta(red.get(peticion));
    // Small buffer: the body goes to the file as it arrives.
    respuesta->setReadBufferSize(1 << 16);

    bool empezada = false;
    qint64 recibidos = 0;
    bool escrituraFallida = false;
    QString motivo; // why the transfer was cut here
    const auto estadoBueno = [&] {
        const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return estado >= 200 && estado < 300;
    };
    const auto corta = [&](const QString &porque) {
        motivo = porque;
        respuesta->abort();
    };
    const auto empieza = [&] {
        if (empezada || !estadoBueno())
            return;
        empezada = true;
        const QVariant largo = respuesta->header(QNetworkRequest::ContentLengthHeader);
        // A missing or negative Content-Length leaves 0, meaning unknown, so only TamanoMaximo
        // bounds the body.
        FBytesToTransfer = largo.isValid() ? qMax<qint64>(0, largo.toLongLong()) : 0;
        // Refused before any byte of the body is written.
        if (FBytesToTransfer > TamanoMaximo)
            corta(ERR_DESCARGA_MAXIMO.arg(TamanoMaximo / kMiB));
        else if (FBytesToTransfer > libre(carpeta))
            corta(sinEspacio(carpeta, FBytesToTransfer));
    };
    // What the body may still grow to.
    const auto cabe = [&](qint64 mas) {
        // With an announced size of 1000, 900 bytes already received and a chunk of 200, the total
        // of 1100 exceeds the announcement and the transfer is cut.
        if (FBytesToTransfer != 0 && recibidos + mas > FBytesToTransfer)
            corta(ERR_DESCARGA_ANUNCIADO.arg(FBytesToTransfer));
        else if (recibidos + mas > TamanoMaximo)
            corta(ERR_DESCARGA_MAXIMO.arg(TamanoMaximo / kMiB));
        // True only while no reason to cut has been recorded, including one recorded earlier by
        // empieza.
        return motivo.isEmpty();
    };
    QEventLoop ciclo;
    connect(respuesta.get(), &QNetworkReply::metaDataChanged, &ciclo, empieza);
    connect(respuesta.get(), &QNetworkReply::readyRead, &ciclo, [&] {
        empieza();
        // A non-2xx body, or anything arriving after a cut, is drained so the reply can reach
        // finished, but it never touches the file.
        if (!empezada || !motivo.isEmpty()) {
            respuesta->readAll(); // the body of a redirect or an error page
            return;
        }
        const QByteArray trozo = respuesta->readAll();
        if (!cabe(trozo.size()))
            return;
        if (LDestStream->write(trozo) != trozo.size()) {
            escrituraFallida = true;
            // The write is blamed on lack of room only when free space is below the chunk.
            // Otherwise the file's own error string is reported later.
            if (libre(carpeta) < trozo.size())
                motivo = sinEspacio(carpeta, trozo.size());
            respuesta->abort();
            return;
        }
        // Progress by what reached the file (Qt's own progress signal is throttled).
        recibidos += trozo.size();
        if (FBytesToTransfer != 0)
            setProgress(porcentaje(recibidos, FBytesToTransfer));
    });
    connect(respuesta.get(), &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
    QTimer vigia;
    if (cancelado) {
        connect(&vigia, &QTimer::timeout, &ciclo, [&] {
            if (cancelado())
                respuesta->abort();
        });
        vigia.start(100);
    }
    // The loop is entered only if the reply is still running, so it does not wait for a finished
    // signal that has already passed.
    if (!respuesta->isFinished())
        ciclo.exec();
    // Bytes still buffered when finished arrives are written here under the same bounds, so the
    // tail of the body is not lost.
    if (empezada && motivo.isEmpty() && !escrituraFallida && respuesta->bytesAvailable() > 0) {
        const QByteArray resto = respuesta->readAll();
        escrituraFallida = cabe(resto.size()) && LDestStream->write(resto) != resto.size();
        recibidos += resto.size();
        if (!escrituraFallida && FBytesToTransfer != 0)
            setProgress(porcentaje(recibidos, FBytesToTransfer));
    }

    bool exito = false;
    // A recorded reason comes first, because the abort it caused would otherwise show up only as a
    // generic network error.
    if (!motivo.isEmpty())
        m_error = motivo;
    else if (escrituraFallida)
        m_error = sinEscribir(LDestStream->fileName(), LDestStream->errorString());
    else if (respuesta->error() != QNetworkReply::NoError)
        m_error = ListaVersiones::motivoDeRed(*respuesta);
    else if (!empezada)
        m_error = QStringLiteral("el servidor no entregó el archivo");
    else if (FBytesToTransfer != 0 && recibidos != FBytesToTransfer)
        m_error = QStringLiteral("se recibieron %1 de %2 bytes").arg(recibidos).arg(FBytesToTransfer);
    else if (!LDestStream->flush())
        m_error = sinEscribir(LDestStream->fileName(), LDestStream->errorString());
    else {
        LDestStream->close();
        // The part file sits beside the target, so the rename replaces any earlier file in one
        // step.
        if (std::rename(QFile::encodeName(LDestStream->fileName()).constData(),
                        QFile::encodeName(aDestinationFile).constData())
            != 0)
            m_error = sinEscribir(aDestinationFile, QString::fromLocal8Bit(std::strerror(errno)));
        else {
            LDestStream->setFileName(aDestinationFile);
            // Reopened read-only, so the caller reads the finished file through LDestStream until
            // freeStream.
            exito = LDestStream->open(QIODevice::ReadOnly);
            if (!exito)
                m_error = sinEscribir(aDestinationFile, LDestStream->errorString());
        }
    }

    if (!exito) {
        LDestStream->close();
        // Only the part file is removed. A file already under the final name stays as it was.
        QFile::remove(aDestinationFile + QStringLiteral(".part"));
        LDestStream.reset();
        FBytesToTransfer = 0;
        return false;
    }
    // When OnWorkEnd is set, it runs instead of the reset, so FBytesToTransfer and Progress keep
    // their values.
    if (OnWorkEnd) {
        OnWorkEnd();
    } else {
        FBytesToTransfer = 0;
        setProgress(100);
    }
    return true;
}

void TIdHTTPProgress::freeStream()
{
    LDestStream.reset();
}
