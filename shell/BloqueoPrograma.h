#pragma once
#include "CandadoPrograma.h"

#include <QString>

// One process at a time works on a program folder: the embedded engine does
// not share a company database between processes, so a second Tabulo or
// tabulo-import on the same folder would fail every write, and the Updater
// must not replace files under a running program. Held from start to end; a
// lock that no living process holds is taken over (TCandadoPrograma).
//
// Taking it also checks the folder is whole: an update that a kill cut short
// is undone first (every replaced file put back, every added one removed). A
// folder left half replaced that cannot be undone is not run.
class TBloqueoPrograma
{
public:
    // Tries to take the lock of the program folder `carpeta`.
    explicit TBloqueoPrograma(const QString &carpeta);
    // The lock is held and the folder whole: the program may run.
    bool tomado() const { return m_tomado; }
    // Why not, for the user.
    QString mensaje() const { return m_mensaje; }
    // What the user is told when it is held by another process.
    static QString mensajeOcupado();

private:
    TCandadoPrograma m_candado;
    bool m_tomado = false;
    QString m_mensaje;
};
