#include "LectorReportes.h"

TLectorReportes::TLectorReportes() : m_contexto(new QObject), m_conexion(std::make_unique<TConexionSesion>())
{
    m_hilo.setObjectName(QStringLiteral("LectorReportes"));
    m_contexto->moveToThread(&m_hilo);
    connect(&m_hilo, &QThread::finished, m_contexto, &QObject::deleteLater);
    m_hilo.start();
}

TLectorReportes::~TLectorReportes()
{
    m_hilo.quit();
    m_hilo.wait();
}

void TLectorReportes::usa(const TConexionSesion &conexion)
{
    // Copied here, assigned there: the assignment closes the thread's
    // connection to the former database on the thread that opened it.
    auto copia = std::make_shared<TConexionSesion>(conexion);
    enHilo([this, copia] {
        if (copia->getDatabase() != m_conexion->getDatabase() || copia->getServer() != m_conexion->getServer()
            || copia->getUsername() != m_conexion->getUsername())
            *m_conexion = *copia;
    });
}

void TLectorReportes::enHilo(std::function<void()> f)
{
    QMetaObject::invokeMethod(m_contexto, std::move(f), Qt::QueuedConnection);
}
