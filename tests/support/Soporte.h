#pragma once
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

} // namespace Soporte
