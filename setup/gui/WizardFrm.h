#pragma once
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class TConexionSesion;
class TConfiguracionFicheralFrm;
class TFicheralLocalFrm;
class TWizardPaginaEmpresa;
class TWizardPaginaLoggin;
class TWizardPaginaPerfil;
class TWizardPaginaRecupera;
struct TDatosEmpresaNueva;
struct TParametrosConexion;

// The start window: the owner's profile and the first company (first run),
// the company list and login, password recovery, and restoring companies
// from a backup or from XML files. The frame holds the banner, the side
// columns and the pages, moves between them and creates the company; each
// page is a class of its own (WizardPagina*).
class TWizardFrm : public QWidget
{
    Q_OBJECT
public:
    enum Pagina { PaginaPerfil, PaginaEmpresa, PaginaLoggin, PaginaRecupera };

    TWizardFrm(TFicheralLocalFrm *registro, TConfiguracionFicheralFrm *configuracion, QWidget *parent = nullptr);
    ~TWizardFrm() override;

    void seleccionaPagina(Pagina pagina);
    Pagina paginaActual() const;

    void initNuevaEmpresa();
    void initNueva();
    void initEmpresas();
    // The company page, which the main window borrows to add a company.
    QWidget *paginaEmpresa() const;
    void inhabilitaEmpresa(const QString &rfc);
    // The rule every caller applies when it returns to the wizard.
    void regresa();
    static bool evaluaConexion(std::unique_ptr<TConexionSesion> &conexion, const QString &almacenado);

    bool nextStep = false;
    bool isNuevaNegocio = false;

    // Opens the XML import dialog; set by the program once the dialog exists.
    std::function<void()> abreImportacionXML;

signals:
    // A further company was created from the main window.
    void empresaAgregada();
    // The wizard was closed: with nextStep the main window follows,
    // otherwise the program ends.
    void cerrado(bool nextStep);
    // Answer of an update check: whether the update indicators show (the
    // wizard's own, and the main window's banner picture).
    void actualizacionDisponible(bool mostrar);

protected:
    void closeEvent(QCloseEvent *evento) override;
    void showEvent(QShowEvent *evento) override;

private:
    QWidget *creaBanner();
    QWidget *creaColumnaDerecha();

    void textosBienvenida();
    // Empties the login password and the recovery boxes.
    void limpiaContrasenas();
    void BtSiguienteClick();
    void BtFinalizarClick();

    // Company creation.
    void creaEmpresa();
    TDatosEmpresaNueva datosCapturados() const;
    TParametrosConexion parametrosConexion(const QString &rfc) const;

    void restauraRespaldo();
    void restauraXML();

    // Login and the way into password recovery.
    void BtIngresarClick();
    void TxOlvidarContrasenaClick();

    // Update indicators and the update request.
    void TxUpdateClick();

    TFicheralLocalFrm *m_registro;
    TConfiguracionFicheralFrm *m_configuracion;

    QStackedWidget *m_paginas = nullptr;
    TWizardPaginaPerfil *m_perfil = nullptr;
    TWizardPaginaEmpresa *m_empresa = nullptr;
    TWizardPaginaLoggin *m_loggin = nullptr;
    TWizardPaginaRecupera *m_recupera = nullptr;
    QLabel *ImgUpdate = nullptr;
    QLabel *TxUpdate = nullptr;
};
