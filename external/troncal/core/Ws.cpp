#include "Ws.h"

#include "Errores.h"
#include "Log.h"
#include "Paquete.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

namespace {
const QString kPaquete = QStringLiteral("WsKMB.so");
// The package's class without a window, so that the programs without
// windows reach the service; its window class serves a package without it.
const QString kServicio = QStringLiteral("TWsServicio");
const QString kClase = QStringLiteral("TWsFrm");
} // namespace

TWs &TWs::instancia()
{
    static TWs ws;
    return ws;
}

TWs::TWs() = default;

TWs::~TWs()
{
    // The instance's code lives in the package.
    m_cliente.reset();
    m_paquete.reset();
}

void TWs::usaPaquete(const QString &ruta)
{
    const QMutexLocker l(&m_candado);
    m_cliente.reset();
    m_paquete.reset();
    m_ruta = ruta;
}

bool TWs::prepara()
{
    const QMutexLocker l(&m_candado);
    if (m_cliente)
        return true;
    const QString ruta = m_ruta.isEmpty() ? QDir(TSettings::carpeta()).filePath(kPaquete) : m_ruta;
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        Log(QStringLiteral("El cliente del servicio de timbrado se prepara en el hilo de las ventanas."), 3,
            TSettings::carpeta());
        return false;
    }
    try {
        auto paquete = std::make_unique<TPaquete>(ruta);
        if (!paquete->carga())
            throw TError(paquete->error());
        std::unique_ptr<QObject> cliente = creaObjetoRegistrado(kServicio, kClase);
        if (!cliente)
            throw TError(QStringLiteral("el paquete no tiene la clase ") + kServicio);
        m_paquete = std::move(paquete);
        m_cliente = std::move(cliente);
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("No se pudo cargar el cliente del servicio de timbrado %1: %2")
                .arg(ruta, QString::fromUtf8(e.what())),
            3, TSettings::carpeta());
        return false;
    }
}

QObject *TWs::cliente()
{
    const QMutexLocker l(&m_candado);
    return m_cliente.get();
}

QVariant TWs::llama(const char *metodo, const QVariantList &argumentos)
{
    QObject *c = cliente();
    if (!c)
        throw TError(QStringLiteral("El cliente del servicio de timbrado no está disponible."));
    const QMetaMethod m = buscaMetodo(c, QString::fromLatin1(metodo), int(argumentos.size()));
    if (!m.isValid())
        throw TError(QStringLiteral("El cliente del servicio de timbrado no ofrece %1.").arg(QLatin1String(metodo)));
    bool hecho = false;
    const QVariant r = invocaMetodo(c, m, argumentos, &hecho);
    if (!hecho)
        throw TError(QStringLiteral("No se pudo llamar %1 del servicio de timbrado.").arg(QLatin1String(metodo)));
    return r;
}

QStringList TWs::obtieneSeries(const QString &rfc)
{
    return llama("obtieneSeries", {rfc}).toStringList();
}

QStringList TWs::obtieneTimbres(const QString &rfc, const QString &serie)
{
    return llama("obtieneTimbres", {rfc, serie}).toStringList();
}

bool TWs::ValidarFirmaCarta(const QString &rfc)
{
    return llama("validarFirmaCarta", {rfc}).toBool();
}
