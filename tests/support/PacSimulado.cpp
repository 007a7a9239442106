#include "PacSimulado.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace Soporte {

PacSimulado::PacSimulado() = default;

PacSimulado::~PacSimulado()
{
    if (m_proceso.state() != QProcess::NotRunning) {
        m_proceso.terminate();
        m_proceso.waitForFinished();
    }
}

QJsonObject PacSimulado::estado() const
{
    QFile f(m_dir.filePath(QStringLiteral("estado.json")));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

bool PacSimulado::inicia(const QJsonObject &estado)
{
    // Whole or not at all: the server may read it at any moment.
    QSaveFile f(m_dir.filePath(QStringLiteral("estado.json")));
    if (!m_dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(estado).toJson()) < 0 || !f.commit())
        return false;
    if (m_proceso.state() != QProcess::NotRunning)
        return true; // the server reads its state on every call
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        qWarning("node is not installed: tools/setup.sh installs it");
        return false;
    }
    m_proceso.start(node, {QStringLiteral(TABULO_SOURCE_DIR "/tools/fake-pac/server.js"), QStringLiteral("--state"),
                           f.fileName(), QStringLiteral("--port"), QStringLiteral("0")});
    // Once listening it prints a line per service: "… escuchando en <address>".
    const auto direccionDe = [](const QByteArray &salida, const QByteArray &servicio) {
        for (const QByteArray &linea : salida.split('\n'))
            if (linea.startsWith(servicio) && linea.contains(" en http://"))
                return QString::fromUtf8(linea.mid(linea.indexOf("http://")).trimmed());
        return QString();
    };
    QByteArray salida;
    QElapsedTimer t;
    t.start();
    while (direccionDe(salida, "consulta SAT").isEmpty() && t.elapsed() < 30000
           && m_proceso.state() != QProcess::NotRunning) {
        m_proceso.waitForReadyRead(200);
        salida += m_proceso.readAllStandardOutput();
    }
    m_direccion = direccionDe(salida, "fake-pac");
    m_direccionConsultaSat = direccionDe(salida, "consulta SAT");
    if (m_direccion.isEmpty() || m_direccionConsultaSat.isEmpty()) {
        qWarning("the stand-in PAC did not start (tools/setup.sh installs its modules): %s",
                 (salida + m_proceso.readAllStandardError()).constData());
        m_proceso.kill();
        m_proceso.waitForFinished();
        return false;
    }
    return true;
}

} // namespace Soporte
