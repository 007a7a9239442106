/*
 * Gives each object and each thread its own Qt SQL connection to one database file through the
 * QIBASE driver, named from a per-object serial and the thread's address. Thread-local maps, keyed
 * by that name, hold the transaction flag and the statements prepared inside a transaction. A
 * mutex-guarded map remembers which names each worker thread opened, so that thread's finished
 * signal closes them. Savepoints and prepared statements need inicia first. confirma and deshace
 * drop the cached statements before ending the transaction. TTransaccion ties inicia to a scope
 * and undoes the transaction unless commit ran.
 */
#include "ConexionSesion.h"
#include "Errores.h"
#include "Log.h"
#include "Settings.h"
#include "Sistema.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <atomic>

namespace {

// Atomic because objects may be built on any thread. Every constructed or copied object takes the
// next number, so no two objects share a connection name, even on one thread.
std::atomic<quint64> g_serie{0};

// Connections opened per thread, closed when that thread finishes.
QMutex g_mutex;
// Keyed by thread pointer and guarded by g_mutex. It lists only the names still open, because
// cierra removes what it closes.
QHash<QThread *, QSet<QString>> g_porHilo;
// Only inicia stores a value, and it stores 1. confirma, deshace and cierra remove the entry, so a
// missing entry means no transaction.
thread_local QHash<QString, int> t_profundidad; // open transaction per connection name
// Statements prepared in the open transaction, per connection name and text.
thread_local QHash<QString, QHash<QString, std::shared_ptr<QSqlQuery>>> t_sentencias;

// Runs on the thread that owns the name: directly from cierra, or from the finished hook, which is
// a direct connection. Because of that, the thread_local statement cache it clears is the right
// one.
void quitaConexion(const QString &nombre)
{
    t_sentencias.remove(nombre);
    {
        // The handle lives in its own scope so it is destroyed before removeDatabase. Qt reports a
        // connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::database(nombre, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
}

void registraEnHilo(const QString &nombre)
{
    QThread *hilo = QThread::currentThread();
    QMutexLocker l(&g_mutex);
    const bool nuevo = !g_porHilo.contains(hilo);
    g_porHilo[hilo].insert(nombre);
    // `nuevo` makes the hook connect once per thread. No hook is set for the application's main
    // thread, or when there is no QCoreApplication, so those connections close only through
    // cierra.
    if (nuevo && QCoreApplication::instance() && hilo != QCoreApplication::instance()->thread()) {
        // finished is emitted from the ending thread itself, where its
        // connections may still be closed.
        QObject::connect(
            hilo, &QThread::finished, hilo,
            [hilo] {
                QSet<QString> nombres;
                {
                    QMutexLocker l2(&g_mutex);
                    // The set is taken under the lock and closed outside it, which keeps database
                    // work out of the mutex.
                    nombres = g_porHilo.take(hilo);
                }
                for (const QString &n : std::as_const(nombres))
                    quitaConexion(n);
            },
            Qt::DirectConnection);
    }
}

} // namespace

TConexionSesion::TConexionSesion() : m_serie(++g_serie) {}

// Copies the connection settings but not m_ultimoError. The copy takes a fresh serial, so it opens
// its own connections and never sees the original's transaction.
TConexionSesion::TConexionSesion(const TConexionSesion &o)
    : m_provider(o.m_provider), m_username(o.m_username), m_password(o.m_password), m_server(o.m_server),
      m_database(o.m_database), m_puerto(o.m_puerto), m_idConexion(o.m_idConexion), m_serie(++g_serie)
{}

// Closes the calling thread's current connection first, since the new settings may name another
// database. The serial stays this object's own.
TConexionSesion &TConexionSesion::operator=(const TConexionSesion &o)
{
    if (this != &o) {
        cierra();
        m_provider = o.m_provider;
        m_username = o.m_username;
        m_password = o.m_password;
        m_server = o.m_server;
        m_database = o.m_database;
        m_puerto = o.m_puerto;
        m_idConexion = o.m_idConexion;
    }
    return *this;
}

TConexionSesion::~TConexionSesion()
{
    // Connections of other threads are left to their thread's end.
    cierra();
}

// Only the calling thread's connection is closed. The next baseDatos call opens the new file.
void TConexionSesion::setDatabase(const QString &v)
{
    if (v != m_database)
        cierra();
    m_database = v;
}

// Depends on the calling thread. For example, serial 3 on a thread at address 0x7f10 gives
// "ficheral-3-7f10".
QString TConexionSesion::nombreConexion() const
{
    return QStringLiteral("ficheral-%1-%2")
        .arg(m_serie)
        .arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
}

// Reuses this thread's named connection and reopens it if it was closed. On failure it logs and
// still returns the unopened handle, so callers must test isOpen. Provider, server, port and
// connection id are not used here.
QSqlDatabase TConexionSesion::baseDatos()
{
    const QString nombre = nombreConexion();
    if (QSqlDatabase::contains(nombre)) {
        QSqlDatabase db = QSqlDatabase::database(nombre, false);
        if (db.isOpen())
            return db;
        if (db.open())
            return db;
        registraError(QStringLiteral("abrir ") + m_database, db.lastError().text());
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nombre);
    // Registered before opening, so even a connection that failed to open is removed when its
    // thread ends.
    registraEnHilo(nombre);
    // Embedded engine: a path without host opens the file in-process.
    db.setDatabaseName(m_database);
    db.setUserName(m_username.isEmpty() ? TSettings::texto(Ajuste::DbUsuarioAdmin) : m_username);
    db.setPassword(m_password.isEmpty() ? TSettings::texto(Ajuste::DbPasswordAdmin) : m_password);
    // HighPrecision makes the driver hand numeric values over as text instead of double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open())
        registraError(QStringLiteral("abrir ") + m_database, db.lastError().text());
    return db;
}

// Opens the connection when needed, so it can create and log a failed connection as a side effect.
bool TConexionSesion::abierta()
{
    return baseDatos().isOpen();
}

void TConexionSesion::cierra()
{
    const QString nombre = nombreConexion();
    // The transaction state is cleared even when no connection exists. No commit is issued for an
    // open transaction.
    t_profundidad.remove(nombre);
    t_sentencias.remove(nombre);
    if (!QSqlDatabase::contains(nombre))
        return;
    quitaConexion(nombre);
    QMutexLocker l(&g_mutex);
    auto it = g_porHilo.find(QThread::currentThread());
    if (it != g_porHilo.end())
        it->remove(nombre);
}

// Transactions do not nest: a second inicia fails and logs instead of deepening the count.
bool TConexionSesion::inicia()
{
    QSqlDatabase db = baseDatos();
    if (!db.isOpen())
        return false;
    if (enTransaccion()) {
        registraError(QStringLiteral("iniciar transacción"), QStringLiteral("ya hay una transacción abierta"));
        return false;
    }
    if (!db.transaction()) {
        registraError(QStringLiteral("iniciar transacción"), db.lastError().text());
        return false;
    }
    t_profundidad[nombreConexion()] = 1;
    return true;
}

// Statements and state are dropped before the commit because the cached statements belong to this
// transaction. If the commit fails, a rollback is tried, and either way enTransaccion is false
// afterwards.
bool TConexionSesion::confirma()
{
    if (!enTransaccion())
        return false;
    QSqlDatabase db = baseDatos();
    t_profundidad.remove(nombreConexion());
    t_sentencias.remove(nombreConexion());
    if (!db.commit()) {
        registraError(QStringLiteral("confirmar transacción"), db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

// Like confirma: state and cached statements are dropped even when the rollback fails.
bool TConexionSesion::deshace()
{
    if (!enTransaccion())
        return false;
    QSqlDatabase db = baseDatos();
    t_profundidad.remove(nombreConexion());
    t_sentencias.remove(nombreConexion());
    if (!db.rollback()) {
        registraError(QStringLiteral("deshacer transacción"), db.lastError().text());
        return false;
    }
    return true;
}

// Per thread: a transaction begun on one thread is not seen from another.
bool TConexionSesion::enTransaccion() const
{
    return t_profundidad.value(nombreConexion()) > 0;
}

namespace {

// Goes through prepara, so within one transaction a savepoint statement is prepared once and
// reused.
bool ejecutaEnTransaccion(TConexionSesion &c, const QString &sql, const QString &operacion)
{
    if (!c.enTransaccion()) {
        c.registraError(operacion, QStringLiteral("no hay una transacción abierta"));
        return false;
    }
    QString error;
    const auto q = c.prepara(sql, error);
    if (!q || !q->exec()) {
        c.registraError(operacion, q ? q->lastError().text() : error);
        return false;
    }
    return true;
}

} // namespace

// All three savepoint methods use the one name DOCUMENTO, so only one document mark is addressed
// at a time.
bool TConexionSesion::marca()
{
    return ejecutaEnTransaccion(*this, QStringLiteral("SAVEPOINT DOCUMENTO"), QStringLiteral("marcar el documento"));
}

bool TConexionSesion::vuelveAMarca()
{
    return ejecutaEnTransaccion(*this, QStringLiteral("ROLLBACK TO SAVEPOINT DOCUMENTO"),
                                QStringLiteral("deshacer el documento"));
}

bool TConexionSesion::liberaMarca()
{
    return ejecutaEnTransaccion(*this, QStringLiteral("RELEASE SAVEPOINT DOCUMENTO ONLY"),
                                QStringLiteral("liberar el documento"));
}

// When the connection cannot open, `error` takes the text baseDatos already logged. Inside a
// transaction the cache is looked up by exact SQL text, and the same QSqlQuery object is handed
// back for the same text.
std::shared_ptr<QSqlQuery> TConexionSesion::prepara(const QString &sql, QString &error)
{
    QSqlDatabase db = baseDatos();
    if (!db.isOpen()) {
        error = ultimoError();
        return nullptr;
    }
    const bool guardar = enTransaccion();
    if (guardar) {
        const auto &porTexto = t_sentencias[nombreConexion()];
        if (const auto it = porTexto.constFind(sql); it != porTexto.cend())
            return *it;
    }
    auto q = std::make_shared<QSqlQuery>(db);
    // Results are read once, forward, with next(), which is how callers in Entidad.cpp read them.
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q->prepare(sql)) {
        error = q->lastError().text();
        return nullptr;
    }
    if (guardar)
        t_sentencias[nombreConexion()].insert(sql, q);
    return q;
}

// Values bind by position in list order. For example, mensaje "No se pudo leer: %1" becomes the
// thrown text with the driver's reason in place of %1.
std::shared_ptr<QSqlQuery> TConexionSesion::ejecuta(const QString &sql, const QVariantList &valores,
                                                    const QString &mensaje)
{
    QString error;
    auto q = prepara(sql, error);
    if (!q)
        throw TError(mensaje.arg(error));
    for (const QVariant &v : valores)
        q->addBindValue(v);
    if (!q->exec()) {
        registraError(QStringLiteral("ejecución"), q->lastError().text());
        throw TError(mensaje.arg(q->lastError().text()));
    }
    return q;
}

void TConexionSesion::registraError(const QString &operacion, const QString &detalle)
{
    // Only the operation, the file and the engine's text: never the credentials.
    m_ultimoError = operacion + QStringLiteral(": ") + detalle;
    Log(QStringLiteral("Ficheral: ") + m_ultimoError, 3, Sistema::exePath);
}

// m_activa is true only when inicia succeeded. Inside an already open transaction inicia fails, so
// this guard leaves the outer transaction untouched.
TTransaccion::TTransaccion(TConexionSesion &conexion) : m_conexion(conexion), m_activa(conexion.inicia()) {}

TTransaccion::~TTransaccion()
{
    if (m_activa)
        m_conexion.deshace();
}

bool TTransaccion::commit()
{
    if (!m_activa)
        return false;
    // Cleared before confirma, so a failed commit is not undone a second time by the destructor;
    // confirma has already tried the rollback.
    m_activa = false;
    return m_conexion.confirma();
}

void TTransaccion::rollback()
{
    if (m_activa) {
        m_activa = false;
        m_conexion.deshace();
    }
}
