#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// The one place where the program asks the user something modal. The real
// service shows Qt dialogs; tests and the screenshot tool install
// TDialogosGrabados, which answers in advance and records what was shown.
class TDialogos
{
public:
    virtual ~TDialogos();

    virtual void mensaje(const QString &texto, QWidget *padre = nullptr);
    virtual bool confirma(const QString &texto, QWidget *padre = nullptr);
    // Empty text when the user cancels.
    virtual QString abreArchivo(const QString &titulo, const QString &filtro, QWidget *padre = nullptr);
    virtual QString guardaArchivo(const QString &titulo, const QString &filtro, QWidget *padre = nullptr);
    virtual QString abreCarpeta(const QString &titulo, QWidget *padre = nullptr);

    static TDialogos &actual();
    // Installs another service (the previous one is destroyed).
    static void instala(std::unique_ptr<TDialogos> servicio);
};

class TDialogosGrabados : public TDialogos
{
public:
    void mensaje(const QString &texto, QWidget *padre = nullptr) override;
    bool confirma(const QString &texto, QWidget *padre = nullptr) override;
    QString abreArchivo(const QString &titulo, const QString &filtro, QWidget *padre = nullptr) override;
    QString guardaArchivo(const QString &titulo, const QString &filtro, QWidget *padre = nullptr) override;
    QString abreCarpeta(const QString &titulo, QWidget *padre = nullptr) override;

    // Answers given in advance, used in order; with none left a confirmation
    // is refused and a dialog is cancelled.
    void siguienteConfirmacion(bool respuesta) { m_confirmaciones.append(respuesta); }
    void siguienteArchivo(const QString &ruta) { m_archivos.append(ruta); }

    QStringList mensajes;       // texts of every message box, in order
    QStringList confirmaciones; // texts of every question, in order
    QStringList filtros;        // filters of every file dialog, in order

private:
    QList<bool> m_confirmaciones;
    QStringList m_archivos;
};

// Installs a TDialogosGrabados and hands it back for the caller to drive.
TDialogosGrabados &instalaDialogosGrabados();
