#pragma once
#include <QJsonObject>
#include <QObject>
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

// The helpers of the tests that drive windows are in SoporteVentanas.h; a
// company with an open session is in EmpresaConSesion.h.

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

// The standard output of a tool run to its end (two minutes at most); the
// text "<<falló>>", with its errors as a warning, when it does not end well.
QByteArray herramienta(const QString &programa, const QStringList &argumentos);
// The QR of a PDF's first page, as zbarimg reads it from a 150 dpi picture
// that pdftoppm draws in `carpeta` (poppler-utils, zbar-tools).
QString qrPagina1(const QString &pdf, const QString &carpeta);
// A mail message as a mail reader sees it, read by Python's standard parser:
// "defectos" (every defect it noted), "encabezados", "nombreRemitente",
// "remitente", "para", "asunto", "fecha" (a date it could read), "cuerpo"
// (the plain text) and "adjuntos" (each with "nombre", "tipo" and "datos" in
// base64); an "error" key when it could not read the message.
QJsonObject leeCorreo(const QByteArray &mensaje);

// Files larger than `bytes` cannot be written while it lives: a full disk, as
// far as the writer can tell (EFBIG instead of ENOSPC).
class LimiteArchivos
{
public:
    explicit LimiteArchivos(quint64 bytes);
    ~LimiteArchivos();
    LimiteArchivos(const LimiteArchivos &) = delete;
    LimiteArchivos &operator=(const LimiteArchivos &) = delete;

private:
    quint64 m_antes = 0, m_maximo = 0;
    void (*m_senal)(int) = nullptr;
};

} // namespace Soporte
