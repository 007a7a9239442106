#pragma once
#include <QLockFile>
#include <QString>

// The lock of a program folder, Tabulo.lock: Tabulo and tabulo-import hold it
// for their whole run, the Updater while it downloads and replaces files. It
// lives here, below the shell, because the replacement needs it too.
//
// A lock is held while its holder lives: QLockFile keeps an flock(2) on the
// file from before it writes its contents until it unlocks. A lock file that
// no process holds that way is left over and taken over, whatever process
// number, program or host it names (a number reused after a reboot, or a
// renamed machine, must not block the folder for good).
class TCandadoPrograma
{
public:
    // Tries once, without waiting, to take the lock of `carpeta`.
    explicit TCandadoPrograma(const QString &carpeta);
    TCandadoPrograma(const TCandadoPrograma &) = delete;
    TCandadoPrograma &operator=(const TCandadoPrograma &) = delete;

    bool tomado() const { return m_tomado; }
    // The program folder, absolute and without a trailing separator.
    const QString &carpeta() const { return m_carpeta; }

    static QString nombreArchivo() { return QStringLiteral("Tabulo.lock"); }

private:
    QString m_carpeta;
    QLockFile m_candado;
    bool m_tomado = false;
};
