/*
 * Keeps the list of companies set up on this computer in an SQLite registry under the program
 * folder, reached through one named Qt connection per object. The constructor registers the
 * connection and InitConexion points it at the file. Each public query then calls abre, runs its
 * statement, and calls cierra even after a failure. Writes that touch both tables run in a
 * transaction and roll back when any step fails. Errors go to the log through registraError and
 * reach callers only as empty results, zero or false.
 */
#include "FicheralLocalFrm.h"

#include "Constantes.h"
#include "Log.h"
#include "Signer.h"
#include "Sistema.h"
#include "Utilerias.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

using namespace Constantes;

namespace {
// The registry's own SQL driver name; DB_SQLITE names the provider kind.
const QString kDriver = QStringLiteral("QSQLITE");
} // namespace

// Named after the object: a module linking this library holds a copy of it,
// and a name counted per copy would replace the program's connection.
TFicheralLocalFrm::TFicheralLocalFrm(QObject *parent)
    : QObject(parent), m_nombreConexion(QStringLiteral("registro-%1").arg(quintptr(this), 0, 16))
{
    // addDatabase with a name already in use replaces that connection, which is why the name
    // carries the object's address.
    m_conexion = QSqlDatabase::addDatabase(kDriver, m_nombreConexion);
    InitConexion();
}

TFicheralLocalFrm::~TFicheralLocalFrm()
{
    // The member handle is dropped first, because removeDatabase leaves a connection that a live
    // QSqlDatabase still refers to.
    cierra();
    m_conexion = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_nombreConexion);
}

QString TFicheralLocalFrm::rutaRegistro()
{
    // DB_PATH may or may not end with a slash; one is added only when it is missing.
    QString carpeta = Sistema::exePath + DB_PATH;
    if (!carpeta.endsWith(QLatin1Char('/')))
        carpeta += QLatin1Char('/');
    return carpeta + RS_USRDB + QStringLiteral(".db");
}

void TFicheralLocalFrm::InitConexion()
{
    // Closed first, since a new database name and new options take effect only at the next open.
    cierra();
    m_conexion.setUserName(QString());
    m_conexion.setPassword(QString());
    // Opened as an URI with mode=rw: a missing registry must not be created
    // empty here, or start-up would never write the real template over it.
    m_conexion.setDatabaseName(QUrl::fromLocalFile(rutaRegistro()).toString() + QStringLiteral("?mode=rw"));
    // Without this option the driver would treat the "file:" URI and its "?mode=rw" as a plain
    // file name.
    m_conexion.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
}

bool TFicheralLocalFrm::abre()
{
    // A connection that is already open is reused. A failed open is logged with the driver's text,
    // and the caller then skips its statement.
    if (!m_conexion.isOpen() && !m_conexion.open()) {
        Log(QStringLiteral("TFicheralLocalFrm: ") + m_conexion.lastError().text(), 3, Sistema::exePath);
        return false;
    }
    return true;
}

void TFicheralLocalFrm::cierra()
{
    if (m_conexion.isOpen())
        m_conexion.close();
}

void TFicheralLocalFrm::registraError(const QString &operacion, const QSqlQuery &query)
{
    Log(operacion + QStringLiteral(": EDatabaseError error raised, with message : ") + query.lastError().text(), 1,
        Sistema::exePath);
}

int TFicheralLocalFrm::getNumeroEmpresas()
{
    int numero = 0;
    if (abre()) {
        QSqlQuery q(m_conexion);
        // The rows are counted by stepping through them. A failed query gives 0.
        if (q.exec(QStringLiteral("SELECT * FROM NegocioLoggin WHERE estatus=0;"))) {
            while (q.next())
                ++numero;
        } else {
            registraError(QStringLiteral("getNumeroEmpresas"), q);
            numero = 0;
        }
    }
    cierra();
    return numero;
}

QStringList TFicheralLocalFrm::getEmpresas()
{
    QStringList empresas;
    if (abre()) {
        QSqlQuery q(m_conexion);
        if (q.exec(QStringLiteral("SELECT * FROM NegocioLoggin WHERE estatus=0;"))) {
            while (q.next())
                empresas.append(q.value(QStringLiteral("rfc")).toString() + QLatin1Char('|')
                                + q.value(QStringLiteral("nombre")).toString());
        } else {
            registraError(QStringLiteral("getEmpresas"), q);
        }
    }
    cierra();
    return empresas;
}

QStringList TFicheralLocalFrm::getEmpresasDetalle()
{
    QStringList empresas;
    if (abre()) {
        QSqlQuery q(m_conexion);
        // The join leaves out any active company without a connection row.
        if (q.exec(
                QStringLiteral("SELECT nl.RFC, nl.NOMBRE, co.STRINGCONEXION FROM NegocioLoggin AS nl, Conexion AS co "
                               "WHERE nl.estatus = 0 AND nl.idNegocioLoggin = co.idNegocioLogginFk;"))) {
            while (q.next())
                empresas.append(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                                + q.value(2).toString());
        } else {
            registraError(QStringLiteral("getEmpresasDetalle"), q);
        }
    }
    cierra();
    return empresas;
}

QStringList TFicheralLocalFrm::getEmpresaDetalle(const QString &rfc)
{
    QStringList detalle;
    if (abre()) {
        QSqlQuery q(m_conexion);
        // There is no estatus filter here, so deactivated companies are found too. When several
        // rows share the RFC, the loop keeps the last.
        q.prepare(QStringLiteral("SELECT Neg.*, Con.* FROM NegocioLoggin AS Neg, Conexion AS Con "
                                 "WHERE rfc=:rfc AND Neg.idNegocioLoggin = Con.idNegocioLogginFk;"));
        // The RFC is bound, not spliced into the text, so quotes in it cannot change the
        // statement.
        q.bindValue(QStringLiteral(":rfc"), rfc);
        if (q.exec()) {
            while (q.next())
                detalle = {q.value(QStringLiteral("rfc")).toString(), q.value(QStringLiteral("nombre")).toString(),
                           q.value(QStringLiteral("stringConexion")).toString()};
        } else {
            registraError(QStringLiteral("getEmpresaDetalle"), q);
        }
    }
    cierra();
    return detalle;
}

QString TFicheralLocalFrm::getStringConexionByRfc(const QString &rfc)
{
    QString conexion;
    if (abre()) {
        QSqlQuery q(m_conexion);
        q.prepare(QStringLiteral("SELECT Con.stringConexion FROM NegocioLoggin AS Neg, Conexion AS Con "
                                 "WHERE Neg.rfc=:rfc AND Neg.idNegocioLoggin = Con.idNegocioLogginFk;"));
        q.bindValue(QStringLiteral(":rfc"), rfc);
        if (q.exec()) {
            // The last matching row wins; no row gives an empty string.
            while (q.next())
                conexion = q.value(0).toString();
        } else {
            registraError(QStringLiteral("getStringConexionByRfc"), q);
        }
    }
    cierra();
    return conexion;
}

bool TFicheralLocalFrm::usuarioLogginInsert(const QStringList &datos)
{
    bool guardado = false;
    // Both rows or neither: a company without its connection row is no use.
    if (abre() && m_conexion.transaction()) {
        QSqlQuery q(m_conexion);
        q.prepare(QStringLiteral("INSERT INTO NegocioLoggin (nombre, rfc, estatus) VALUES (:nombre, :rfc, :estatus)"));
        q.bindValue(QStringLiteral(":nombre"), datos.value(1));
        q.bindValue(QStringLiteral(":rfc"), datos.value(2));
        // Estatus 0 is the value the listing queries select, so the new company is listed at once.
        q.bindValue(QStringLiteral(":estatus"), 0);
        if (q.exec()) {
            // The new id is read before finish(), and finish() releases the first statement before
            // the second runs on the same connection.
            const QVariant id = q.lastInsertId();
            q.finish();
            // The whole datos list is encoded by codificaConexion and encrypted by Signer; only
            // the encrypted text is stored.
            const QString cifrada = Signer().crypt(codificaConexion(datos));
            QSqlQuery c(m_conexion);
            c.prepare(QStringLiteral("INSERT INTO Conexion (stringConexion, idNegocioLogginFk) "
                                     "VALUES (:stringConexion, :idNegocioLogginFk)"));
            c.bindValue(QStringLiteral(":stringConexion"), cifrada);
            c.bindValue(QStringLiteral(":idNegocioLogginFk"), id);
            guardado = c.exec();
            if (!guardado)
                registraError(QStringLiteral("usuarioLogginInsert"), c);
        } else {
            registraError(QStringLiteral("usuarioLogginInsert"), q);
        }
        // A failed commit also ends in rollback.
        guardado = guardado && m_conexion.commit();
        if (!guardado)
            m_conexion.rollback();
    }
    cierra();
    return guardado;
}

bool TFicheralLocalFrm::eliminaEmpresa(const QString &rfc)
{
    bool eliminada = false;
    if (abre() && m_conexion.transaction()) {
        QSqlQuery c(m_conexion);
        // The connection rows go first, because the subquery finds them through the company rows
        // they point to.
        c.prepare(QStringLiteral("DELETE FROM Conexion WHERE idNegocioLogginFk IN "
                                 "(SELECT idNegocioLoggin FROM NegocioLoggin WHERE rfc = :rfc AND estatus = 0)"));
        c.bindValue(QStringLiteral(":rfc"), rfc);
        QSqlQuery q(m_conexion);
        q.prepare(QStringLiteral("DELETE FROM NegocioLoggin WHERE rfc = :rfc AND estatus = 0"));
        q.bindValue(QStringLiteral(":rfc"), rfc);
        // Short-circuit: a failed first delete skips the second delete and the commit.
        eliminada = c.exec() && q.exec() && m_conexion.commit();
        if (!eliminada) {
            // The first statement's error is logged when it has one, otherwise the second's.
            registraError(QStringLiteral("eliminaEmpresa"), c.lastError().isValid() ? c : q);
            m_conexion.rollback();
        }
    }
    cierra();
    return eliminada;
}

bool TFicheralLocalFrm::deshabilitaEstatusEmpresa(const QString &rfc)
{
    return cambiaEstatusEmpresa(rfc, 1, QStringLiteral("deshabilitaEstatusEmpresa"));
}

bool TFicheralLocalFrm::habilitaEstatusEmpresa(const QString &rfc)
{
    return cambiaEstatusEmpresa(rfc, 0, QStringLiteral("habilitaEstatusEmpresa"));
}

bool TFicheralLocalFrm::cambiaEstatusEmpresa(const QString &rfc, int estatus, const QString &operacion)
{
    bool hecho = false;
    if (abre()) {
        QSqlQuery q(m_conexion);
        // Every row with that RFC takes the new status, whatever its current one.
        q.prepare(QStringLiteral("UPDATE NegocioLoggin SET Estatus = :estatus WHERE rfc=:rfc;"));
        q.bindValue(QStringLiteral(":estatus"), estatus);
        q.bindValue(QStringLiteral(":rfc"), rfc);
        hecho = q.exec();
        if (!hecho)
            registraError(operacion, q);
    }
    cierra();
    return hecho;
}
