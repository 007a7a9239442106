#pragma once
#include <QObject>
#include <QString>
#include <functional>

// Process-wide registry of classes by name. A run-time package fills it from
// its static initialisation when it is loaded and empties it when unloaded.
class TClassRegistry
{
public:
    using Fabrica = std::function<QObject *()>;

    // Returns a token for elimina(). When two loaded packages register the
    // same name, the later one is found until it leaves again.
    static int registra(const QString &nombre, Fabrica fabrica);
    static void elimina(const QString &nombre, int token);
    static bool existe(const QString &nombre);
    // A new instance without owner, or nullptr when no class has that name.
    static QObject *crea(const QString &nombre);
};

// Registers a class for as long as the object lives; a package declares one
// static TRegistroClase per class.
class TRegistroClase
{
public:
    TRegistroClase(const QString &nombre, TClassRegistry::Fabrica fabrica);
    ~TRegistroClase();
    TRegistroClase(const TRegistroClase &) = delete;
    TRegistroClase &operator=(const TRegistroClase &) = delete;

private:
    QString m_nombre;
    int m_token;
};
