#pragma once
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlQuery;

// The registry of the companies set up on this computer (an SQLite file).
// Every operation opens the file, runs its statement and closes it again, so
// the file is never held open between operations. UI thread only.
class TFicheralLocalFrm : public QObject
{
    Q_OBJECT
public:
    explicit TFicheralLocalFrm(QObject *parent = nullptr);
    ~TFicheralLocalFrm() override;

    // Path of the registry file below the program folder.
    static QString rutaRegistro();

    void InitConexion();

    int getNumeroEmpresas();
    // "RFC|nombre" per active company.
    QStringList getEmpresas();
    // "RFC|nombre|stringConexion" per active company with a connection row.
    QStringList getEmpresasDetalle();
    // rfc, nombre, stringConexion of the last row with that RFC (any status).
    QStringList getEmpresaDetalle(const QString &rfc);
    QString getStringConexionByRfc(const QString &rfc);
    // datos: e-mail, name, RFC, engine, user, password, server, database, port.
    // False (and logged) when the company and its connection row were not
    // both stored.
    bool usuarioLogginInsert(const QStringList &datos);
    // False (and logged) when the registry could not be written.
    bool deshabilitaEstatusEmpresa(const QString &rfc);
    // Undoes a deactivation whose company records could not be committed.
    bool habilitaEstatusEmpresa(const QString &rfc);
    // Removes the active rows of that RFC (deactivated ones stay): only for a
    // company whose creation never finished (see CreaEmpresa::limpiaInconclusas).
    bool eliminaEmpresa(const QString &rfc);

private:
    bool abre();
    void cierra();
    void registraError(const QString &operacion, const QSqlQuery &query);
    bool cambiaEstatusEmpresa(const QString &rfc, int estatus, const QString &operacion);

    QString m_nombreConexion;
    QSqlDatabase m_conexion;
};
