#pragma once
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class TFicheralLocalFrm;
class TImportacionXML;

// Counts the XML files below a folder on its own thread, with the walk rule
// of the import; `conteo` carries the running total after each counted file.
class TConteoArchivos : public QThread
{
    Q_OBJECT
public:
    TConteoArchivos(const QString &extension, const QString &directorio, QObject *parent = nullptr);

    int contador() const { return m_contador; }
    // The count itself, on the calling thread; `alContar` after each file.
    static int cuentaArchivosXML(const QString &directorio, const std::function<void(int)> &alContar = {});

signals:
    void conteo(int contador);

protected:
    void run() override;

private:
    QString m_extension;
    QString m_directorio;
    int m_contador = 0;
};

// The import worker: walks the folder once with the import engine on its
// own thread. `avance` carries the number of files taken, before each file
// is imported.
class TImportarXMLHilo : public QThread
{
    Q_OBJECT
public:
    // Built on the thread that owns the session and the registry (see
    // TImportacionXML): the engine lives there.
    TImportarXMLHilo(const QString &directorio, const QString &email, const QString &password,
                     TFicheralLocalFrm &registro, QObject *parent = nullptr);
    ~TImportarXMLHilo() override;

    TImportacionXML &motor() { return *m_motor; }

signals:
    void avance(int contador);

protected:
    void run() override;

private:
    QString m_directorio;
    std::unique_ptr<TImportacionXML> m_motor;
};
