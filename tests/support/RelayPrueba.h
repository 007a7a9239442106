#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSemaphore>
#include <QThread>

class QTcpSocket;

// An SMTP relay on loopback, on a thread of its own (the mail is sent from the
// test's thread and waits for the answers). It offers AUTH, no STARTTLS, and
// keeps every command and message it is given.
class TRelayPrueba : public QThread
{
public:
    // Before start(): a command that begins with `orden` ("RCPT", "AUTH", or
    // "." for the end of the message) gets `respuesta` instead of the usual
    // answer; an empty one closes the connection without a word, and a 421
    // closes it after the answer.
    void responde(const QByteArray &orden, const QByteArray &respuesta);

    quint16 puerto();
    // Each message with its lines joined by "\n", as received.
    QList<QByteArray> mensajes() const;
    // Each message whole, as the client meant it: CRLF line ends, the dots
    // SMTP doubles at the start of a line undone.
    QList<QByteArray> datos() const;
    QList<QByteArray> comandos() const;
    int conexiones() const;

protected:
    void run() override;

private:
    void atiende(QTcpSocket &c);

    QSemaphore m_listo;
    quint16 m_puerto = 0;
    QList<QPair<QByteArray, QByteArray>> m_respuestas;
    mutable QMutex m_candado;
    QList<QByteArray> m_mensajes;
    QList<QByteArray> m_datos;
    QList<QByteArray> m_comandos;
    int m_conexiones = 0;
};
