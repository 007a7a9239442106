#pragma once
#include "Negocio.h"
#include "Permisos.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class TFicheralLocalFrm;
class TSeriesFoliosFrm;
class TSucursalesFrm;
class TTexto;

// "Configuración Empresa": the open company's name, seal certificate,
// régimen, logo, series, branches and users, and deleting the company. The
// window is never shown; the main window borrows its panel TxFondo and
// follows its height.
class TEmpresaFrm : public QWidget
{
    Q_OBJECT
public:
    TEmpresaFrm(TFicheralLocalFrm &registro, QWidget *parent = nullptr);
    ~TEmpresaFrm() override;

    QWidget *TxFondo; // the panel

    // Fills the whole view from the session company, all sections closed.
    void inicializa();
    // All sections closed but the logo's.
    void inicializaLogoNegocio();
    // Title block + the seven sections + 30; the panel takes that height.
    int getHeight() const;

    // Sections in the order shown.
    enum Seccion { Nombre, CSD, DatosFiscales, Logo, SeriesFolios, Sucursales, Usuarios };
    static constexpr int SECCIONES = 7;
    static constexpr int ALTO_TOP = 113;
    static constexpr int ALTO_CERRADA = 50;
    static const std::array<int, SECCIONES> ALTOS;
    bool abierta(Seccion s) const;

    // The dialogs, for the main window's screenshots and the tests.
    TSucursalesFrm *sucursalesFrm() const { return m_sucursalesFrm.get(); }
    TSeriesFoliosFrm *seriesFoliosFrm() const { return m_seriesFoliosFrm.get(); }
    // Runs a dialog modally; tests replace it to drive the dialog headless.
    std::function<void(QWidget *dialogo)> ejecutaDialogo;

    // The grids' values: series (A) and users (B), indexed by column then row.
    TMatriz A;
    TMatriz B;

signals:
    void alturaCambiada(int altura);
    void empresaCambiada();
    void seriesCambiadas();
    void sucursalesCambiadas();
    void empresaEliminada();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    // Boxes read-only for who may not change the company.
    void aplicaPermisos();
    // Whether the session user may change the company; when not, says so.
    bool administra();
    QWidget *creaTop();
    QWidget *creaSeccion(Seccion s, const char *nombre, const char *nombreTitulo, const QString &titulo,
                         QWidget *&contenido);
    void creaNombre(QWidget *c);
    void creaCSD(QWidget *c);
    void creaDatosFiscales(QWidget *c);
    void creaLogo(QWidget *c);
    void creaSeriesFolios(QWidget *c);
    void creaSucursales(QWidget *c);
    void creaUsuarios(QWidget *c);

    // Accordion.
    void alterna(Seccion s);
    void cierraTodas();
    void TxNombreNegocioTituloClick() { alterna(Nombre); }
    void TxTopCSDTiuloLeyendaClick() { alterna(CSD); }
    void TxTopDatosFiscalesTituloLeyendaClick() { alterna(DatosFiscales); }
    void TxTopLogoNegocioTituloLeyendaClick() { alterna(Logo); }
    void TxTopSeriesFoliosTituloLeyendaClick() { alterna(SeriesFolios); }
    void TxTopSucursalesTituloLeyendaClick() { alterna(Sucursales); }
    void TxUsuariosTituloLeyendaClick() { alterna(Usuarios); }

    // Name, régimen, logo.
    void BtGuardarClick();
    void BtGuardarIFClick();
    void BtPerfilClick();
    void BtGuardarNegocioClick();
    void muestraDireccionMatriz();

    // Seal certificate.
    void SearchEditButton1Click();
    void SearchEditButton2Click();
    void BtLimpiarCamposClick();
    void BtGuardarCSDClick();
    void muestraCertificadoGuardado();

    // Deleting the company.
    void ImgBoteBasuraClick();

    // Series.
    void recargaSeries();
    void BtAgregarSerieClick();

    // Branches.
    void reiniciaSucursales();
    void sucursalElegida();
    void BtAgregarSucursalClick();
    void BtEditarSucursalClick();

    // Users.
    void recargaUsuarios();
    void filaUsuarioElegida(int fila);
    void reiniciaEditor(bool habilitado);
    void BtAgregarUsuarioClick();
    void BtEditarUsuarioClick();
    void BtGuardarUsuarioClick();
    void BtCancelarClick();
    Permisos::Banderas banderas() const;
    bool guardaUsuarioNuevo();
    bool actualizaPermisos();

    void ejecuta(QWidget *dialogo);

    TFicheralLocalFrm &m_registro;
    std::array<QWidget *, SECCIONES> m_cajas{};
    std::array<QWidget *, SECCIONES> m_contenidos{};
    QString nombreArchivo;

    // Name.
    QLineEdit *EdNombreNegocio = nullptr;
    // Seal certificate.
    QLineEdit *EdCSD = nullptr;
    QLineEdit *EdKey = nullptr;
    QLineEdit *EdCSDPass = nullptr;
    QLabel *TxCaducidadCSD = nullptr;
    QLabel *TxNoSerieCSDLeyenda = nullptr;
    QLabel *TxNoSerieCSD = nullptr;
    // Fiscal data.
    QLineEdit *EdRFC = nullptr;
    QLineEdit *EdRazon = nullptr;
    QLineEdit *EdCalle = nullptr;
    QLineEdit *EdNoExterior = nullptr;
    QLineEdit *EdNoInterior = nullptr;
    QLineEdit *EdColonia = nullptr;
    QLineEdit *EdCodigoPostal = nullptr;
    QLineEdit *EdReferencia = nullptr;
    QLineEdit *EdLocalidad = nullptr;
    QLineEdit *EdMunicipio = nullptr;
    QLineEdit *EdEstado = nullptr;
    QLineEdit *EdPais = nullptr;
    QComboBox *CmbRegimen = nullptr;
    // Logo.
    QLabel *ImgLogoNegocio = nullptr;
    // Series.
    QTableWidget *GrSeriesFolios = nullptr;
    // Branches.
    QComboBox *CmbSucursales = nullptr;
    QPushButton *BtEditarSucursal = nullptr;
    QLineEdit *EdSucNombre = nullptr;
    QLineEdit *EdSucCalle = nullptr;
    QLineEdit *EdSucNoExterior = nullptr;
    QLineEdit *EdSucNoInterior = nullptr;
    QLineEdit *EdSucColonia = nullptr;
    QLineEdit *EdSucCodigoPostal = nullptr;
    QLineEdit *EdSucReferencia = nullptr;
    QLineEdit *EdSucLocalidad = nullptr;
    QLineEdit *EdSucMunicipio = nullptr;
    QLineEdit *EdSucEstado = nullptr;
    QLineEdit *EdSucPais = nullptr;
    // Users.
    QTableWidget *GrPermisos = nullptr;
    QPushButton *BtEditarUsuario = nullptr;
    QWidget *m_editor = nullptr;
    QLineEdit *EdUsrEmail = nullptr;
    QLineEdit *EdUsrNombre = nullptr;
    QLineEdit *EdUsrApellidoPaterno = nullptr;
    QLineEdit *EdUsrApellidoMaterno = nullptr;
    QLineEdit *EdUsrPassword = nullptr;
    QLineEdit *EdUsrRepitePassword = nullptr;
    std::array<QCheckBox *, Permisos::NUMERO> m_permisos{};
    QPushButton *BtGuardarUsuario = nullptr;

    std::unique_ptr<TSucursalesFrm> m_sucursalesFrm;
    std::unique_ptr<TSeriesFoliosFrm> m_seriesFoliosFrm;
};
