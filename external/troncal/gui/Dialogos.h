#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

// The one place where the program asks the user something modal. The real
// service shows Qt dialogs; tests and the screenshot tool install
// TDialogosGrabados, which answers in advance and records what was shown.
class TDialogos
{
public:
    virtual ~TDialogos();

    virtual void mensaje(const QString &texto, QWidget *padre = nullptr);
    // With `cancelarPorDefecto`, Enter answers Cancel: for what cannot be undone.
    virtual bool confirma(const QString &texto, QWidget *padre = nullptr, bool cancelarPorDefecto = false);
    // A password typed (masked) after `texto`; nothing when the user cancels,
    // which is the default button.
    virtual std::optional<QString> pideContrasena(const QString &texto, QWidget *padre = nullptr);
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
    bool confirma(const QString &texto, QWidget *padre = nullptr, bool cancelarPorDefecto = false) override;
    std::optional<QString> pideContrasena(const QString &texto, QWidget *padre = nullptr) override;
    QString abreArchivo(const QString &titulo, const QString &filtro, QWidget *padre = nullptr) override;
    QString guardaArchivo(const QString &titulo, const QString &filtro, QWidget *padre = nullptr) override;
    QString abreCarpeta(const QString &titulo, QWidget *padre = nullptr) override;

    // Answers given in advance, used in order; with none left a confirmation
    // is refused and a dialog is cancelled.
    void siguienteConfirmacion(bool respuesta) { m_confirmaciones.append(respuesta); }
    void siguienteArchivo(const QString &ruta) { m_archivos.append(ruta); }
    // Nothing: cancelled.
    void siguienteContrasena(const std::optional<QString> &contrasena) { m_contrasenas.append(contrasena); }

    QStringList mensajes;       // texts of every message box, in order
    QStringList confirmaciones; // texts of every question, in order
    QStringList filtros;        // filters of every file dialog, in order
    QStringList peticiones;     // texts of every password prompt, in order
    // Confirmations asked with Cancel as their default, in order.
    QStringList confirmacionesCancelables;

private:
    QList<bool> m_confirmaciones;
    QStringList m_archivos;
    QList<std::optional<QString>> m_contrasenas;
};

// Installs a TDialogosGrabados and hands it back for the caller to drive.
TDialogosGrabados &instalaDialogosGrabados();
