#pragma once
#include <QLibrary>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

// A run-time package: a shared library loaded by path whose classes register
// themselves by name. Every failure is logged with its reason; nothing here
// shows anything to the user.
class TPaquete
{
public:
    explicit TPaquete(const QString &ruta);
    ~TPaquete(); // unloads when loaded

    bool carga();
    void descarga();
    bool cargado() const { return m_cargado; }
    QString ruta() const { return m_lib.fileName(); }
    QString error() const { return m_error; }

private:
    QLibrary m_lib;
    bool m_cargado = false;
    QString m_error;
};

// Creates an instance of a registered class; it must be a window (a QWidget),
// otherwise EInvalidCast is raised and the instance is destroyed. nullptr
// when no class has that name.
std::unique_ptr<QObject> creaVentanaRegistrada(const QString &clase);

// Creates an instance of a package's class without a window, `clase`, which
// any program may use. A package that lacks it is served by its window class
// `ventana` (creaVentanaRegistrada), but only in a process whose application
// object makes widgets; elsewhere, as when neither is registered, nullptr.
std::unique_ptr<QObject> creaObjetoRegistrado(const QString &clase, const QString &ventana);

// The invokable method of `objeto` with that name and number of arguments.
QMetaMethod buscaMetodo(const QObject *objeto, const QString &metodo, int argumentos = -1);

// Calls a method found by name with the given arguments (converted to the
// method's parameter types) and returns its result. An exception raised by
// the method reaches the caller. `ok` tells whether the call took place.
QVariant invocaMetodo(QObject *objeto, const QMetaMethod &metodo, const QVariantList &argumentos = {},
                      bool *ok = nullptr);
