#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QUrl;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TAnfitrion;
class TCartaManifiestoFrm;
class TEmpresaFrm;
class TElementoMenuModulo;
class TElementoModulo;
class TEmpresaBean;
class TFicheralLocalFrm;
class TMenuModulo;
class TPaqueteBean;
class TPerfilFrm;
class TRectangulo;
class TSucursal;
class TTexto;
class TWizardFrm;

// The window the user works in after logging in: the banner, the left panel
// (company, user, branch, series and the modules' menu) and the main and
// side areas where one panel at a time is shown.
class TMainFrm : public QWidget
{
    Q_OBJECT
public:
    // Waits for the login's thread that finishes what was left "por timbrar"
    // or cancelling (it talks to the stamping service meanwhile).
    void esperaRecuperacion();
    TMainFrm(TFicheralLocalFrm &registro, TWizardFrm &wizard, QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Session start and branch start; run each time the window is shown
    // after a login.
    void inicializa();

    void InicializaSeries(const TSucursal &sucursal, const QString &tipo);
    // Refreshes the folio, package and credits of the chosen series.
    void actualizaSeries();
    void limpiaVentanaPrincipalYSubmenu();

    // ── Plug-in modules ──
    void cargaPlugins();
    // Permission code of a module name (CODIGO_…), 0 for any other name.
    static quint8 codigoPermiso(const QString &modulo);

    // Closing returns to the wizard (logout) instead of ending the program.
    bool isWizard = false;

    // Opens a web page in the user's browser; tests replace it.
    std::function<bool(const QUrl &)> abreDireccion;

    // Read by tests and the screenshot tool.
    QWidget *ventanaActiva() const;
    QWidget *ventanaMenuLateralActiva() const;
    const QList<TEmpresaBean *> &empresas() const { return lEmpresas; }
    QWidget *popupNegocios() const;
    TPerfilFrm &perfil() { return *m_perfil; }
    TCartaManifiestoFrm &cartaManifiesto() { return *m_carta; }
    TEmpresaFrm &empresa() { return *m_empresa; }

signals:
    // "Cerrar Sesión" was confirmed: the wizard takes over.
    void cerrarSesion();
    // The user closed the main window: the program ends.
    void cerrada();
    // The folio, package and credits of the latest series query are shown.
    void creditosMostrados();

protected:
    void showEvent(QShowEvent *evento) override;
    void closeEvent(QCloseEvent *evento) override;

private:
    QWidget *creaPanelIzquierdo();
    QWidget *creaBloqueEmpresa();
    QWidget *creaBloqueUsuario();
    QWidget *creaFilaSucursal();
    QWidget *creaBloqueSeries();
    QWidget *creaAreaPrincipal();
    void creaPopupNegocios();
    QFrame *separador(const char *nombre);

    void inicializaSesion();
    // Name and logo of the session company.
    void muestraEmpresa();
    void saleAlWizard();
    void inicializaSucursal();
    // Documents left "por timbrar" are finished on a thread of their own at
    // login; the session is not closed or changed under it.
    void recuperaPorTimbrar();
    void verificaCartaManifiesto();

    void TxEditarClick(QObject *emisor);
    void TxListaNegociosClick();
    void TxNuevaEmpresaClick();
    void TxSucursalLeftClick();
    void TxSucursalRightClick();
    void mueveSucursal(int paso);
    void TxUserClick();
    void TxUserEmailClick();
    // "COMPRAR": the stamping provider's purchase page, when there is one.
    void TxComprarClick();
    static QUrl direccionCompra();
    void CmbSeriesChange();
    void TxVentanaPrincipalClick();
    void cambiaEmpresa(QObject *emisor);
    void limpiaVentanas();
    void liberaEmpresas();
    void muestraPanel(QWidget *panel, int altura);
    void fondoPrincipal(bool gradiente);

    // Plug-in host.
    void creaMenuModulo(const QList<QObject *> &menu, TPaqueteBean &paquete);
    void conectaElemento(TElementoMenuModulo &elemento, TTexto *leyenda);
    void elementoMenuClick(QObject *emisor);
    void expandeMenuClick(QObject *emisor);
    // Every group collapsed, as at its creation.
    void cierraGrupos();
    // Runs a module's code: whatever it throws is logged and shown naming the
    // module. False when it threw.
    bool llamaModulo(const QString &modulo, const std::function<void()> &llamada);

    TFicheralLocalFrm &m_registro;
    TWizardFrm &m_wizard;
    std::unique_ptr<TPerfilFrm> m_perfil; // their panels are shown in the main area
    std::unique_ptr<TCartaManifiestoFrm> m_carta;
    std::unique_ptr<TEmpresaFrm> m_empresa;

    // Banner.
    TRectangulo *RcBanner;
    QLabel *ImgLogo;
    TTexto *TxUser;
    QLabel *ImgUpdate;

    // Left panel.
    TRectangulo *PnlMenu;
    TTexto *TxNombreEmpresa;
    TTexto *TxListaNegocios;
    TTexto *ImgLogoEmpresa;
    TTexto *TxEditar;
    QLabel *ImgKey;
    QLabel *ImgCSD;
    QLabel *ImgPermisosUsuario;
    TTexto *ImgLogoUsuario;
    TTexto *TxUserEmail;
    TTexto *TxSucursalLeft;
    QLabel *TxSucursal;
    TTexto *TxSucursalRight;
    QComboBox *CmbSeries;
    QLabel *TxFolio;
    QLabel *TxPaquete;
    QLabel *TxCreditos;
    // Why the credits shown could not be refreshed; hidden while they could.
    QLabel *TxCreditosAviso;
    QWidget *m_bloqueSeries;
    void muestraAvisoCreditos(const QString &motivo);
    QLabel *TxComprar;
    QScrollArea *SbMenuPrincipal;
    QVBoxLayout *m_menuPrincipal;

    // Main and side areas.
    TRectangulo *RcFondoPrincipal;
    QScrollArea *SBPrincipal;
    TAnfitrion *TxVentanaPrincipal;
    QScrollArea *SBMenuLateral;
    TAnfitrion *TxMenuLateral;

    // Company popup.
    QFrame *PPNegocios;
    QWidget *TxListado;
    QLabel *m_sinEmpresas;

    QList<TEmpresaBean *> lEmpresas;

    // Loaded packages by name, menu groups by caption, plug-in windows by key.
    QHash<QString, TPaqueteBean *> lBpl;
    std::vector<std::unique_ptr<TPaqueteBean>> m_paquetes;
    std::vector<std::unique_ptr<TMenuModulo>> m_grupos;
    QHash<QString, TMenuModulo *> dElementosExpandibles;
    QHash<QString, TElementoModulo *> dVentanas;
    std::vector<std::unique_ptr<QObject>> m_ventanasModulo; // instances of the plug-ins' window classes
    QList<QObject *> menuElementos;

    bool m_cerrandoSesion = false;
    // The credit query under way, and whether the series changed meanwhile.
    QPointer<class TConsultaCreditos> m_consulta;
    QPointer<QThread> m_recuperacion;
    bool m_consultaPendiente = false;
};
