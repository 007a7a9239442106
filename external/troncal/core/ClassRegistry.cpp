/*
 * Keeps, under one mutex, a map from class name to a list of factories, each tagged with its own
 * token. Registering appends, removal drops only the entry with that token, and creation uses the
 * newest entry. TRegistroClase ties one registration to an object's lifetime.
 */
#include "ClassRegistry.h"

#include <QHash>
#include <QList>
#include <QMutex>

namespace {
struct Entrada {
    int token;
    TClassRegistry::Fabrica fabrica;
};
struct Registro {
    QMutex candado;
    QHash<QString, QList<Entrada>> clases;
    // Tokens start at 1 and grow with every registration, so removing one package's entry never
    // removes another's under the same name.
    int siguiente = 0;
};
Registro &registro()
{
    // Built on first use, so packages that register from their static initialisation do not depend
    // on this file's initialisation order.
    static Registro r;
    return r;
}
// A name given by a package may be a literal in the package's own memory,
// which goes when the package is unloaded: the registry keeps its own copy.
QString copiaPropia(const QString &texto)
{
    return QString(texto.constData(), texto.size());
}
} // namespace

int TClassRegistry::registra(const QString &nombre, Fabrica fabrica)
{
    auto &r = registro();
    const QMutexLocker lock(&r.candado);
    const int token = ++r.siguiente;
    r.clases[copiaPropia(nombre)].append({token, std::move(fabrica)});
    return token;
}

void TClassRegistry::elimina(const QString &nombre, int token)
{
    auto &r = registro();
    const QMutexLocker lock(&r.candado);
    auto it = r.clases.find(nombre);
    if (it == r.clases.end())
        return;
    it->removeIf([token](const Entrada &e) { return e.token == token; });
    // Dropping the emptied list lets existe() report false once the last registration of a name
    // leaves.
    if (it->isEmpty())
        r.clases.erase(it);
}

bool TClassRegistry::existe(const QString &nombre)
{
    auto &r = registro();
    const QMutexLocker lock(&r.candado);
    return r.clases.contains(nombre);
}

QObject *TClassRegistry::crea(const QString &nombre)
{
    // The factory is copied under the lock and called after it is released, so a factory that
    // itself uses the registry does not block on the non-recursive mutex.
    Fabrica f;
    {
        auto &r = registro();
        const QMutexLocker lock(&r.candado);
        const auto it = r.clases.constFind(nombre);
        if (it != r.clases.cend() && !it->isEmpty())
            f = it->last().fabrica;
    }
    return f ? f() : nullptr;
}

TRegistroClase::TRegistroClase(const QString &nombre, TClassRegistry::Fabrica fabrica)
    : m_nombre(nombre), m_token(TClassRegistry::registra(nombre, std::move(fabrica)))
{}

TRegistroClase::~TRegistroClase()
{
    TClassRegistry::elimina(m_nombre, m_token);
}
