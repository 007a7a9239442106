#pragma once
#include <QString>
#include <QThread>

// One download-and-extract pass of an update, on its own thread: fetches the
// signature and the archive of the offered version into Update/ of the
// program folder (where both stay after a success; an archive refused for
// what it is goes with its signature) and unpacks it over the program folder.
// The pass holds the program folder's lock from start to end, and is refused
// while Tabulo or an import holds it. The window learns the progress and the
// outcome through the signals (queued to its thread).
class TUpdateHilo : public QThread
{
    Q_OBJECT
public:
    // `version`: the offered version; `UpdatePathStr`: the base address of
    // the update files, which the archive name completes.
    TUpdateHilo(const QString &version, const QString &UpdatePathStr, const QString &sistema,
                const QString &carpetaPrograma, QObject *parent = nullptr);
    ~TUpdateHilo() override;

    // System code + "Update-ESC." + version + ".zip"; empty when the code
    // is not three letters or the version not four numbers, since both name
    // a file.
    static QString nombreArchivo(const QString &sistema, const QString &version);

signals:
    void progreso(int porcentaje);
    // Once per pass: "Proceso finalizado." after a success, otherwise why it failed.
    void terminado(bool exito, const QString &mensaje);

protected:
    void run() override;

private:
    void inicio();

    // Set once here, read on the worker thread only.
    const QString m_version; // as offered
    const QString m_archivo; // its archive's name, empty for a version that names no file
    QString UpdatePathStr;
    QString m_programa;
};
