#pragma once
#include <QIODevice>

// Read-only stream over bytes that a package holds in its own mapped image.
// Nothing is copied until the caller reads; the stream keeps the package
// loaded for as long as it lives, so the host may unload its own reference.
class TResourceStream : public QIODevice
{
    Q_OBJECT
public:
    TResourceStream(const char *datos, qint64 tamano, QObject *parent = nullptr);
    ~TResourceStream() override;
    TResourceStream(const TResourceStream &) = delete;
    TResourceStream &operator=(const TResourceStream &) = delete;

    // Holds a reference to the package at `ruta` until the stream is freed.
    void retienePaquete(const QString &ruta);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_tamano; }
    const char *datos() const { return m_datos; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const char *m_datos;
    qint64 m_tamano;
    void *m_paquete = nullptr; // dlopen handle
};

// Writes a whole stream to a file, replacing it. A resource stream is written
// in one call straight from the mapped bytes.
bool guardaStream(QIODevice *stream, const QString &archivo);
