#pragma once
#include <QLockFile>
#include <QString>

// One process at a time works on a program folder: the embedded engine does
// not share a company database between processes, so a second Tabulo or
// tabulo-import on the same folder would fail every write. Held from start to
// end; a lock left by a process that died is taken over.
class TBloqueoPrograma
{
public:
    // Tries to take the lock of the program folder `carpeta`.
    explicit TBloqueoPrograma(const QString &carpeta);
    bool tomado() const { return m_tomado; }
    // What the user is told when it is held by another process.
    static QString mensajeOcupado();

private:
    QLockFile m_candado;
    bool m_tomado = false;
};
