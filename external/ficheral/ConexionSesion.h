#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

// The company connection handed to every entity call: what is needed to open
// the company database. Built from a decoded connection string.
//
// A Qt SQL connection belongs to the thread that opened it, so every thread
// that uses this object gets its own connection to the same database file.
class TConexionSesion
{
public:
    TConexionSesion();
    TConexionSesion(const TConexionSesion &otra);
    TConexionSesion &operator=(const TConexionSesion &otra);
    ~TConexionSesion();

    QString getProvider() const { return m_provider; }
    void setProvider(const QString &v) { m_provider = v; }
    QString getUsername() const { return m_username; }
    void setUsername(const QString &v) { m_username = v; }
    QString getPassword() const { return m_password; }
    void setPassword(const QString &v) { m_password = v; }
    QString getServer() const { return m_server; }
    void setServer(const QString &v) { m_server = v; }
    QString getDatabase() const { return m_database; }
    void setDatabase(const QString &v);
    QString getPuerto() const { return m_puerto; }
    void setPuerto(const QString &v) { m_puerto = v; }
    QString getIdConexion() const { return m_idConexion; }
    void setIdConexion(const QString &v) { m_idConexion = v; }

    // The open connection of the calling thread (opened on first use). Invalid
    // and logged when the database cannot be opened.
    QSqlDatabase baseDatos();
    bool abierta();
    // Closes the connections of this object that belong to the calling thread
    // (the other threads close theirs when they finish).
    void cierra();
    // Name of the calling thread's connection.
    QString nombreConexion() const;

    // Transactions on the calling thread's connection. Without one, every
    // statement commits on its own.
    bool inicia();
    bool confirma();
    bool deshace();
    bool enTransaccion() const;
    // A savepoint inside the open transaction, the way back to it, and its
    // release: one document of a batch is undone without the others.
    bool marca();
    bool vuelveAMarca();
    bool liberaMarca();

    // `sql` prepared on the calling thread's connection (forward only, exact
    // decimals). Inside a transaction the prepared statement is kept until the
    // transaction ends: the driver ties it to the transaction it was prepared in.
    // Null (and `error` set) when it cannot be prepared.
    std::shared_ptr<QSqlQuery> prepara(const QString &sql, QString &error);
    // `sql` prepared, bound to `valores` in order and run; raises TError with
    // `mensaje` (its %1 the database's reason) when it cannot be.
    std::shared_ptr<QSqlQuery> ejecuta(const QString &sql, const QVariantList &valores, const QString &mensaje);

    // Last database error text seen through this object (no secrets in it).
    QString ultimoError() const { return m_ultimoError; }
    void registraError(const QString &operacion, const QString &detalle);

private:
    QString m_provider;
    QString m_username;
    QString m_password;
    QString m_server;
    QString m_database;
    QString m_puerto;
    QString m_idConexion;
    quint64 m_serie;
    QString m_ultimoError;
};

// Rolls the transaction back unless it was committed.
class TTransaccion
{
public:
    explicit TTransaccion(TConexionSesion &conexion);
    ~TTransaccion();
    TTransaccion(const TTransaccion &) = delete;
    TTransaccion &operator=(const TTransaccion &) = delete;

    bool activa() const { return m_activa; }
    bool commit();
    void rollback();

private:
    TConexionSesion &m_conexion;
    bool m_activa;
};
