#include "RelayPrueba.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

void TRelayPrueba::responde(const QByteArray &orden, const QByteArray &respuesta)
{
    m_respuestas.append({orden, respuesta});
}

quint16 TRelayPrueba::puerto()
{
    m_listo.acquire();
    m_listo.release();
    return m_puerto;
}

QList<QByteArray> TRelayPrueba::mensajes() const
{
    const QMutexLocker l(&m_candado);
    return m_mensajes;
}

QList<QByteArray> TRelayPrueba::datos() const
{
    const QMutexLocker l(&m_candado);
    return m_datos;
}

QList<QByteArray> TRelayPrueba::comandos() const
{
    const QMutexLocker l(&m_candado);
    return m_comandos;
}

int TRelayPrueba::conexiones() const
{
    const QMutexLocker l(&m_candado);
    return m_conexiones;
}

void TRelayPrueba::run()
{
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    m_puerto = servidor.serverPort();
    m_listo.release();
    while (!isInterruptionRequested()) {
        if (!servidor.waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> cliente(servidor.nextPendingConnection());
        {
            const QMutexLocker l(&m_candado);
            ++m_conexiones;
        }
        atiende(*cliente);
    }
}

void TRelayPrueba::atiende(QTcpSocket &c)
{
    const auto responde = [&c](const QByteArray &linea) {
        c.write(linea + "\r\n");
        c.waitForBytesWritten(2000);
    };
    // The answer set for this command, if any; false when the connection is to end.
    const auto propia = [&](const QByteArray &linea, bool &atendida) {
        for (const auto &[orden, respuesta] : std::as_const(m_respuestas)) {
            if (!linea.startsWith(orden))
                continue;
            atendida = true;
            if (respuesta.isEmpty() || respuesta.startsWith("421")) {
                if (!respuesta.isEmpty())
                    responde(respuesta);
                c.disconnectFromHost();
                return false;
            }
            responde(respuesta);
            return true;
        }
        return true;
    };
    responde("220 prueba ESMTP");
    bool datos = false;
    bool credencial = false;
    QByteArray cuerpo;
    QByteArray entero;
    while (c.state() == QAbstractSocket::ConnectedState) {
        if (!c.canReadLine() && !c.waitForReadyRead(5000))
            return;
        while (c.canReadLine()) {
            QByteArray linea = c.readLine();
            linea.chop(linea.endsWith("\r\n") ? 2 : 1);
            if (datos) {
                if (linea == ".") {
                    datos = false;
                    {
                        const QMutexLocker l(&m_candado);
                        m_mensajes.append(cuerpo);
                        m_datos.append(entero);
                    }
                    cuerpo.clear();
                    entero.clear();
                    bool atendida = false;
                    if (!propia(linea, atendida))
                        return;
                    if (!atendida)
                        responde("250 guardado");
                } else {
                    cuerpo += linea + "\n";
                    entero += (linea.startsWith('.') ? linea.mid(1) : linea) + "\r\n";
                }
                continue;
            }
            {
                const QMutexLocker l(&m_candado);
                m_comandos.append(linea);
            }
            bool atendida = false;
            if (!propia(linea, atendida))
                return;
            if (atendida)
                continue;
            if (credencial) {
                credencial = false;
                responde("235 aceptado");
            } else if (linea.startsWith("EHLO")) {
                responde("250-prueba");
                responde("250 AUTH PLAIN LOGIN");
            } else if (linea.startsWith("AUTH PLAIN")) {
                if (linea.size() > 10) {
                    responde("235 aceptado");
                } else {
                    credencial = true;
                    responde("334 ");
                }
            } else if (linea == "DATA") {
                datos = true;
                responde("354 adelante");
            } else if (linea == "QUIT") {
                responde("221 adios");
                return;
            } else {
                responde("250 bien");
            }
        }
    }
}
