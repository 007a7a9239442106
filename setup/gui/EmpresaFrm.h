#pragma once
#include "Negocio.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class TEmpresaSeccionCertificado;
class TEmpresaSeccionFiscal;
class TEmpresaSeccionLogo;
class TEmpresaSeccionNombre;
class TEmpresaSeccionSeries;
class TEmpresaSeccionSucursales;
class TEmpresaSeccionUsuarios;
class TFicheralLocalFrm;
class TSeriesFoliosFrm;
class TSucursalesFrm;

// "Configuración Empresa": the open company's name, seal certificate,
// régimen, logo, series, branches and users, and deleting the company. The
// window is never shown; the main window borrows its panel TxFondo and
// follows its height. This class is the frame: the title block, the
// sections opened one at a time, and what opening the view does; each
// section is a class of its own (EmpresaSeccion*.h).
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

private:
    QWidget *creaTop();
    // A closed section: its title bar above the content that `crea` makes.
    template <class T, class Crea>
    T *creaSeccion(Seccion s, const char *nombre, const char *nombreTitulo, const QString &titulo, Crea crea);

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

    void ImgBoteBasuraClick();
    void ejecuta(QWidget *dialogo);

    TFicheralLocalFrm &m_registro;
    std::array<QWidget *, SECCIONES> m_cajas{};
    std::array<QWidget *, SECCIONES> m_contenidos{};

    std::unique_ptr<TSucursalesFrm> m_sucursalesFrm;
    std::unique_ptr<TSeriesFoliosFrm> m_seriesFoliosFrm;

    TEmpresaSeccionNombre *m_nombre = nullptr;
    TEmpresaSeccionCertificado *m_certificado = nullptr;
    TEmpresaSeccionFiscal *m_fiscal = nullptr;
    TEmpresaSeccionLogo *m_logo = nullptr;
    TEmpresaSeccionSeries *m_series = nullptr;
    TEmpresaSeccionSucursales *m_sucursales = nullptr;
    TEmpresaSeccionUsuarios *m_usuarios = nullptr;
};
