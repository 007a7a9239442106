#pragma once
#include <QString>
#include <QThread>

// One update check on its own thread: fetches the published version list and
// compares its newest version with the installed one as exact text. The
// answer says whether the update indicators are to be shown; a check that
// fails (no network, HTTP error, no version line) gives no answer, so the
// indicators stay as they are.
class TVerificaUpdate : public QThread
{
    Q_OBJECT
public:
    // `versionInstalada`: the running program's version (empty when it has
    // none); `carpetaPrograma`: where the Update folder is made.
    TVerificaUpdate(const QString &versionInstalada, const QString &carpetaPrograma, QObject *parent = nullptr);
    ~TVerificaUpdate() override;

    // The version embedded in the running executable.
    static QString versionPropia();

signals:
    void visibilidad(bool mostrar);

protected:
    void run() override;

private:
    QString m_instalada;
    QString m_programa;
};
