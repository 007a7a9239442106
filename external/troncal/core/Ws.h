#pragma once
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <memory>

class TPaquete;

// The stamping service as the program's windows ask it: the service client
// package (WsKMB.so in the program folder), found and called by name.
// Created on first use; the first use must be on the main thread (loading a
// package changes the class registry). Its calls may then be made from any
// thread: each one opens and closes its own connection. The package's class
// used has no window, so programs without windows use it too.
class TWs
{
public:
    static TWs &instancia();
    ~TWs();

    // Loads the package and creates its class; false, with the reason logged,
    // when it cannot.
    bool prepara();

    // The text lists of the package (status code, message, detail, payload).
    // A failure to reach the service raises TError with its reason.
    QStringList obtieneSeries(const QString &rfc);
    QStringList obtieneTimbres(const QString &rfc, const QString &serie);
    bool ValidarFirmaCarta(const QString &rfc);

    // Points the facade at another package file (tests); unloads the current one.
    void usaPaquete(const QString &ruta);

private:
    TWs();
    QObject *cliente();
    QVariant llama(const char *metodo, const QVariantList &argumentos);

    QMutex m_candado;
    QString m_ruta;
    std::unique_ptr<TPaquete> m_paquete;
    std::unique_ptr<QObject> m_cliente;
};
