#pragma once
#include <QString>

// The company connection handed to every entity call: what is needed to open
// the company database. Built from a decoded connection string.
class TConexionSesion
{
public:
    QString getProvider() const { return m_provider; }
    void setProvider(const QString &v) { m_provider = v; }
    QString getUsername() const { return m_username; }
    void setUsername(const QString &v) { m_username = v; }
    QString getPassword() const { return m_password; }
    void setPassword(const QString &v) { m_password = v; }
    QString getServer() const { return m_server; }
    void setServer(const QString &v) { m_server = v; }
    QString getDatabase() const { return m_database; }
    void setDatabase(const QString &v) { m_database = v; }
    QString getPuerto() const { return m_puerto; }
    void setPuerto(const QString &v) { m_puerto = v; }
    QString getIdConexion() const { return m_idConexion; }
    void setIdConexion(const QString &v) { m_idConexion = v; }

private:
    QString m_provider;
    QString m_username;
    QString m_password;
    QString m_server;
    QString m_database;
    QString m_puerto;
    QString m_idConexion;
};
