#pragma once
#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// An HTTP client that writes a download straight into a file (the body never
// sits whole in memory) and reports its progress as a whole percentage.
// Redirects are followed (never from HTTPS down to HTTP), TLS certificates are
// verified, and a transfer gives up after 30 s without data. It works on the
// thread that calls DownloadFile, which it blocks until the transfer ends.
class TIdHTTPProgress : public QObject
{
    Q_OBJECT
public:
    explicit TIdHTTPProgress(QObject *parent = nullptr);
    ~TIdHTTPProgress() override;

    int Progress() const { return FProgress; }
    // Every assignment notifies OnChange, also when the value stays.
    void setProgress(int valor);
    // Expected size of the running transfer; 0 when not announced or idle.
    qint64 BytesToTransfer() const { return FBytesToTransfer; }

    // Downloads `aFileUrl` into `aDestinationFile`: its folders are made when
    // missing (owner-only); the body goes to "<file>.part" (0600) and
    // replaces the file once whole (as long as announced), which then stays
    // open until freeStream.
    // False on any failure (connection, HTTP status, a short or too long
    // body, no room, writing), with the reason in errorString(); the partial
    // file is removed and an earlier file of that name stays as it was.
    bool DownloadFile(const QUrl &aFileUrl, const QString &aDestinationFile);
    void freeStream();
    QString errorString() const { return m_error; }

    // Replaces the step run when a transfer ends well (BytesToTransfer back
    // to 0 and Progress to 100).
    std::function<void()> OnWorkEnd;
    // Asked every tenth of a second during a transfer; true aborts it.
    std::function<bool()> cancelado;
    // Largest body accepted, in bytes (by default actualizacion/tamanoMaximoMiB):
    // an announced size above it, or above the free space of the target's
    // folder, fails the transfer before its body; a body that grows past it,
    // or past the size announced, fails it as it arrives.
    qint64 TamanoMaximo = 0;

    // received ÷ total × 100, rounded to the nearest whole number, halves to even.
    static int porcentaje(qint64 recibidos, qint64 total);

signals:
    void OnChange();

private:
    int FProgress = 0;
    qint64 FBytesToTransfer = 0;
    std::unique_ptr<QFile> LDestStream;
    QString m_error;
};
