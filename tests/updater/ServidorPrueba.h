#pragma once
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A small HTTP server on loopback: fixed answers by path, sent whole or in
// pieces with pauses between them, or a body without end; it records the
// paths asked for and counts the body bytes it sent.
class ServidorPrueba : public QObject
{
public:
    struct Respuesta {
        int estado = 200;
        QByteArray cuerpo;
        bool conLongitud = true; // without it the body ends when the connection closes
        QList<int> trozos;       // sizes sent one by one, 150 ms apart
        QByteArray ubicacion;    // Location of a redirect
        qint64 longitud = -1;    // Content-Length sent instead of the body's own
        bool sinFin = false;     // a body that never ends, sent as fast as it is taken
    };

    ServidorPrueba()
    {
        m_servidor.listen(QHostAddress::LocalHost);
        connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                ++conexiones;
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray &leido = m_leido[s];
                    leido += s->readAll();
                    const qsizetype fin = leido.indexOf("\r\n\r\n");
                    if (fin < 0)
                        return;
                    const QByteArray ruta = leido.left(leido.indexOf("\r\n")).split(' ').value(1);
                    m_leido.remove(s);
                    peticiones.append(ruta);
                    responde(s, rutas.value(ruta, Respuesta{404, "no existe", true, {}, {}}));
                });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_servidor.serverPort()); }
    quint16 puerto() const { return m_servidor.serverPort(); }

    QHash<QByteArray, Respuesta> rutas;
    QList<QByteArray> peticiones;
    int conexiones = 0;
    qint64 enviados = 0;

private:
    void responde(QTcpSocket *s, const Respuesta &r)
    {
        QByteArray cabecera = "HTTP/1.1 " + QByteArray::number(r.estado) + " X\r\nConnection: close\r\n";
        if (r.conLongitud)
            cabecera += "Content-Length: " + QByteArray::number(r.longitud >= 0 ? r.longitud : r.cuerpo.size())
                        + "\r\n";
        if (!r.ubicacion.isEmpty())
            cabecera += "Location: " + r.ubicacion + "\r\n";
        s->write(cabecera + "Content-Type: application/octet-stream\r\n\r\n");
        if (r.sinFin) {
            // Kept a little ahead of what the client takes, until it hangs up.
            const auto llena = [this, s] {
                while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < (1 << 20)) {
                    s->write(QByteArray(1 << 16, 'x'));
                    enviados += 1 << 16;
                }
            };
            connect(s, &QTcpSocket::bytesWritten, s, llena);
            llena();
            return;
        }
        QList<QByteArray> partes;
        qsizetype desde = 0;
        for (int n : r.trozos) {
            partes.append(r.cuerpo.mid(desde, n));
            desde += n;
        }
        if (desde < r.cuerpo.size())
            partes.append(r.cuerpo.mid(desde));
        enviaPartes(s, partes);
    }

    void enviaPartes(QTcpSocket *s, QList<QByteArray> partes)
    {
        if (partes.isEmpty()) {
            s->disconnectFromHost();
            return;
        }
        enviados += s->write(partes.takeFirst());
        s->flush();
        QTimer::singleShot(150, s, [this, s, partes] { enviaPartes(s, partes); });
    }

    QTcpServer m_servidor;
    QHash<QTcpSocket *, QByteArray> m_leido;
};
