#pragma once
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

namespace Soporte {

// Folder of the staged program (executables, Resources.so).
QString carpetaPrograma();
// A file below the test data folder.
QString datos(const QString &relativa);
// A broken test package.
QString paquetePrueba(const QString &nombre);

// A scratch program folder: the real Resources.so linked in, settings and
// log written here. Lives as long as the object.
class ProgramaTemporal
{
public:
    ProgramaTemporal();
    QString ruta() const; // ends with "/"
    QString archivo(const QString &relativa) const;
    bool valido() const { return m_dir.isValid(); }
    // Replaces Resources.so by another library (or removes it when empty).
    void usaPaquete(const QString &origen);

private:
    QTemporaryDir m_dir;
};

// The bytes of a file; empty when it cannot be read.
QByteArray leeArchivo(const QString &ruta);

// Settings that keep tests fast: fewer digest iterations.
void ajustesRapidos(const QString &carpeta);

// A connection (not yet open) to a company database file with the embedded
// engine and the administrator account of the settings.
QSqlDatabase baseEmpresa(const QString &archivo, const QString &nombreConexion);

// How a command run by a test ended.
struct Corrida {
    int codigo = -1;     // the exit code; -1 when it did not start or finish, -2 when it crashed
    bool muerto = false; // ended by a signal
    QString salida;
    QString errores;
};
// Runs `programa` with `entorno`, writes `teclado` to its standard input and
// closes it, and waits (four minutes at most, then kills it).
Corrida corre(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno,
              const QByteArray &teclado = {}, const QString &carpetaTrabajo = QString());
// The environment of the tests with `variables` ("NOMBRE=valor") set and
// `quitar` removed.
QProcessEnvironment entorno(const QStringList &variables, const QStringList &quitar = {});
// The exit code and both outputs, for a failure message.
QString describe(const Corrida &c);

} // namespace Soporte
