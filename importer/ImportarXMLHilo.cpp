/*
 * Counting and import threads that share one walk rule. cuenta tallies a folder's files through
 * RecorridoXML before recursing into each subfolder, so the total equals what the import takes.
 * TConteoArchivos runs that count and emits each running total; TImportarXMLHilo builds the engine
 * on the constructing thread, relays its per-file callback as avance and walks the folder in run.
 */
#include "ImportarXMLHilo.h"

#include "ImportacionXML.h"
#include "Log.h"
#include "RecorridoXML.h"
#include "Sistema.h"

namespace {

void cuenta(const QString &directorio, int &contador, const std::function<void(int)> &alContar)
{
    Log(QStringLiteral("Archivos encontrados: %1 - ").arg(contador) + directorio, 1, Sistema::exePath);
    // Only the number of files is used; each one is still announced on its own, so the callback
    // sees 1, 2, 3 and so on.
    for (qsizetype i = 0, n = RecorridoXML::archivos(directorio).size(); i < n; ++i) {
        ++contador;
        if (alContar)
            alContar(contador);
    }
    Log(QStringLiteral("Archivos encontrados: %1").arg(contador), 1, Sistema::exePath);
    for (const QString &sub : RecorridoXML::subcarpetas(directorio)) {
        Log(QStringLiteral("Directorio a analizar: ") + sub, 1, Sistema::exePath);
        cuenta(sub, contador, alContar);
    }
}

} // namespace

TConteoArchivos::TConteoArchivos(const QString &extension, const QString &directorio, QObject *parent)
    : QThread(parent), m_extension(extension), m_directorio(RecorridoXML::conDelimitador(directorio))
{}

int TConteoArchivos::cuentaArchivosXML(const QString &directorio, const std::function<void(int)> &alContar)
{
    int contador = 0;
    cuenta(RecorridoXML::conDelimitador(directorio), contador, alContar);
    return contador;
}

void TConteoArchivos::run()
{
    m_contador = cuentaArchivosXML(m_directorio, [this](int n) {
        m_contador = n;
        emit conteo(n);
    });
}

TImportarXMLHilo::TImportarXMLHilo(const QString &directorio, const QString &email, const QString &password,
                                   TFicheralLocalFrm &registro, QObject *parent)
    : QThread(parent), m_directorio(RecorridoXML::conDelimitador(directorio)),
      m_motor(std::make_unique<TImportacionXML>(email, password, registro))
{
    // Runs on the worker thread, just before each file's import.
    m_motor->alTomarArchivo = [this](int contador) { emit avance(contador); };
}

TImportarXMLHilo::~TImportarXMLHilo()
{
    // Blocks until run() returns, because destroying a QThread that is still running is an error.
    wait();
}

void TImportarXMLHilo::run()
{
    // Without the catalogue nothing is walked; the thread still finishes normally.
    if (m_motor->catalogoAbierto())
        m_motor->procesaDirectorio(m_directorio);
    else
        Log(QStringLiteral("No se pudo abrir el catálogo CFDCAT.DB; no se importó nada"), 3, Sistema::exePath);
}
