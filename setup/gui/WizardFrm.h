#pragma once
#include "CreaEmpresa.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TConexionSesion;
class TConfiguracionFicheralFrm;
class TFicheralLocalFrm;
class TTelefonoBean;

// The start window: the owner's profile and the first company (first run),
// the company list and login, password recovery, and restoring companies
// from a backup or from XML files.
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
    QWidget *paginaEmpresa() const { return m_paginaEmpresa; }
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
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QWidget *creaBanner();
    QWidget *creaColumnaDerecha();
    QWidget *creaPaginaPerfil();
    QWidget *creaPaginaEmpresa();
    QWidget *creaPaginaLoggin();
    QWidget *creaPaginaRecupera();

    void textosBienvenida();
    void limpiaTelefonos();
    void agregaTelefono();
    void eliminaTelefono(const QString &nombreImagen);
    void BtSiguienteClick();
    void BtFinalizarClick();
    bool validaEmpresa();
    void validaCodigoPostal(QStringList &mensajes);
    void preparaDireccion();
    void llenaRegimen();

    // Company creation.
    void creaEmpresa();
    TDatosEmpresaNueva datosCapturados() const;
    TParametrosConexion parametrosConexion(const QString &rfc) const;
    static QByteArray logoPorDefecto();

    // Seal certificate intake.
    void SearchEditButton1Click(); // key file
    void SearchEditButton2Click(); // certificate file
    void limpiaCertificado();
    void BtLimpiarCamposClick();

    void restauraRespaldo();
    void restauraXML();

    // Login and password recovery.
    bool compruebaEntrada();
    void BtIngresarClick();
    void TxOlvidarContrasenaClick();
    void BtEnviaClaveClick();
    void BtIngresarRecuperacionClick();
    void BtGuardarClick();

    TFicheralLocalFrm *m_registro;
    TConfiguracionFicheralFrm *m_configuracion;

    // Phone rows in order: container name → row.
    QList<QPair<QString, TTelefonoBean *>> lTelefono;
    int cTelefonos = 0;
    QList<QPair<QString, QWidget *>> listaEmpresas;

    QStackedWidget *m_paginas = nullptr;
    QWidget *m_paginaEmpresa = nullptr;
    QList<QLabel *> m_titulos;
    QLabel *m_leyendaUsoExclusivo = nullptr;
    QLabel *m_leyendaPac = nullptr;

    // Profile page.
    QLineEdit *EdCorreoElectronico = nullptr;
    QLineEdit *EdContrasena = nullptr;
    QLineEdit *EdRepetirContrasena = nullptr;
    QLineEdit *EdNombre = nullptr;
    QLineEdit *EdApellidoPaterno = nullptr;
    QLineEdit *EdApellidoMaterno = nullptr;
    QVBoxLayout *m_areaTelefonos = nullptr;
    QWidget *m_contenedorTelefonos = nullptr;
    QLabel *TxAgregarTelefono = nullptr;

    // Company page.
    QLineEdit *EdNombreEmpresa = nullptr;
    QLineEdit *EdCSD = nullptr;
    QLineEdit *EdKey = nullptr;
    QLineEdit *EdCSDPass = nullptr;
    QLabel *TxCaducidadCSD = nullptr;
    QLabel *TxNoSerieCSDLeyenda = nullptr;
    QLabel *TxNoSerieCSD = nullptr;
    QLineEdit *EdRFC = nullptr;
    QLineEdit *EdRazon = nullptr;
    QComboBox *CmbRegimen = nullptr;
    QWidget *m_areaDireccion = nullptr;
    QPushButton *BtAnterior = nullptr;

    // Login page.
    QScrollArea *m_listaEmpresas = nullptr;
    QWidget *m_contenidoEmpresas = nullptr;
    QButtonGroup *m_grupoEmpresas = nullptr;
    QLabel *TxSeleccion = nullptr;
    QLineEdit *EdCorreoElectronicoLoggin = nullptr;
    QLineEdit *EdPasswordLoggin = nullptr;

    // Recovery page.
    QLabel *TxRecuperaEmail = nullptr;
    QLineEdit *EdClaveRecuperacion = nullptr;
    QLineEdit *EdRecuperaPass = nullptr;
    QLineEdit *EdRecuperaPassRepite = nullptr;
    // Empties the login password and the recovery boxes.
    void limpiaContrasenas();
    // Waits `ms` before a login attempt, counting down on the login page;
    // false when the attempt no longer applies (window closed, page left).
    bool esperaIngreso(qint64 ms);
    QLabel *TxEsperaIngreso = nullptr;
    bool m_esperandoIngreso = false;

    // Update indicators and the update request.
    void TxUpdateClick();
    QLabel *ImgUpdate = nullptr;
    QLabel *TxUpdate = nullptr;
};
