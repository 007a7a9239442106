#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

// The stamping service's calls, found by name at run time, without a window:
// what the program's facade calls (TWs), so that the programs without windows
// reach the service. Each call makes its own proxy and transport and keeps
// nothing, so the methods may be called from any thread. A list's entries 0
// to 2 are the service's status code, error text and detail; the payload
// follows only when the operation succeeded. A transport failure, an HTTP
// error, a redirect, a SOAP fault, an answer over the size limit or one that
// cannot be read (not XML, nested too deep) and the time limit raise TError;
// its text never carries the account's password or the keys sent.
class TWsServicio : public QObject
{
    Q_OBJECT
public:
    explicit TWsServicio(QObject *parent = nullptr);

    // The service account of the settings (timbrado/usuario, timbrado/password).
    static QString USUARIO_NVO();
    static QString PASS_NVO();

    Q_INVOKABLE QStringList obtieneSeries(const QString &rfc);
    Q_INVOKABLE QStringList obtieneTimbres(const QString &rfc, const QString &serie);
    Q_INVOKABLE QStringList consumeTimbre(const QString &rfc, const QString &serie, const QString &cfd);
    Q_INVOKABLE QStringList generaPFX(const QString &rfc, const QString &cert, const QString &key,
                                      const QString &passCert);
    Q_INVOKABLE bool validarFirmaCarta(const QString &rfc);
    Q_INVOKABLE QStringList confirmaComprobante(const QString &rfc, const QString &serie, const QString &uuid);
    Q_INVOKABLE QStringList cancelaCFDI(const QString &rfc, const QString &serie, const QString &uuid,
                                        const QString &passPfx, const QString &pfx);
    Q_INVOKABLE QStringList obtieneXMLPendientes(const QString &rfc, const QString &serie);
};

// Carrier of the same calls as a window class, found by name at run time;
// never shown. It answers through TWsServicio.
class TWsFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TWsFrm(QWidget *parent = nullptr);

    static QString USUARIO_NVO() { return TWsServicio::USUARIO_NVO(); }
    static QString PASS_NVO() { return TWsServicio::PASS_NVO(); }

    Q_INVOKABLE QStringList obtieneSeries(const QString &rfc) { return m_servicio.obtieneSeries(rfc); }
    Q_INVOKABLE QStringList obtieneTimbres(const QString &rfc, const QString &serie)
    {
        return m_servicio.obtieneTimbres(rfc, serie);
    }
    Q_INVOKABLE QStringList consumeTimbre(const QString &rfc, const QString &serie, const QString &cfd)
    {
        return m_servicio.consumeTimbre(rfc, serie, cfd);
    }
    Q_INVOKABLE QStringList generaPFX(const QString &rfc, const QString &cert, const QString &key,
                                      const QString &passCert)
    {
        return m_servicio.generaPFX(rfc, cert, key, passCert);
    }
    Q_INVOKABLE bool validarFirmaCarta(const QString &rfc) { return m_servicio.validarFirmaCarta(rfc); }
    Q_INVOKABLE QStringList confirmaComprobante(const QString &rfc, const QString &serie, const QString &uuid)
    {
        return m_servicio.confirmaComprobante(rfc, serie, uuid);
    }
    Q_INVOKABLE QStringList cancelaCFDI(const QString &rfc, const QString &serie, const QString &uuid,
                                        const QString &passPfx, const QString &pfx)
    {
        return m_servicio.cancelaCFDI(rfc, serie, uuid, passPfx, pfx);
    }
    Q_INVOKABLE QStringList obtieneXMLPendientes(const QString &rfc, const QString &serie)
    {
        return m_servicio.obtieneXMLPendientes(rfc, serie);
    }

private:
    TWsServicio m_servicio;
};
