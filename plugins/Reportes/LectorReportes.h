#pragma once
#include "ConexionSesion.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The reports' reads on a thread of their own, one after another, with that
// thread's connection to the company database: the window keeps painting
// while the count or the totals of a large company are worked out. Each
// answer comes back on the window's thread; an answer that arrives after
// the window is gone is dropped with it.
class TLectorReportes : public QObject
{
    Q_OBJECT
public:
    TLectorReportes();
    // Waits for the read under way; those still queued are dropped.
    ~TLectorReportes() override;

    // The company database read from now on (a copy of the session's).
    void usa(const TConexionSesion &conexion);
    // Reads still to answer.
    int pendientes() const { return m_pendientes; }

    // `trabajo` on the reading thread; then, on this object's thread,
    // `listo` with its result or `falla` with the reason it failed.
    template <class R>
    void pide(std::function<R(TConexionSesion &)> trabajo, std::function<void(const R &)> listo,
              std::function<void(const QString &)> falla)
    {
        ++m_pendientes;
        enHilo([this, trabajo = std::move(trabajo), listo = std::move(listo), falla = std::move(falla)] {
            std::optional<R> r;
            QString error;
            try {
                r = trabajo(*m_conexion);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            QMetaObject::invokeMethod(
                this,
                [this, r = std::move(r), error, listo, falla] {
                    --m_pendientes;
                    if (r)
                        listo(*r);
                    else
                        falla(error);
                },
                Qt::QueuedConnection);
        });
    }

private:
    void enHilo(std::function<void()> f);

    QThread m_hilo;
    QObject *m_contexto; // lives on m_hilo
    // Used on m_hilo only; its connection there closes when the thread ends.
    std::unique_ptr<TConexionSesion> m_conexion;
    int m_pendientes = 0;
};
