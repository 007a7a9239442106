#include "EmpresaFrm.h"

#include "Constantes.h"
#include "Controles.h"
#include "EmpresaControles.h"
#include "EmpresaEliminacion.h"
#include "EmpresaSeccionCertificado.h"
#include "EmpresaSeccionFiscal.h"
#include "EmpresaSeccionLogo.h"
#include "EmpresaSeccionNombre.h"
#include "EmpresaSeccionSeries.h"
#include "EmpresaSeccionSucursales.h"
#include "EmpresaSeccionUsuarios.h"
#include "SeriesFoliosFrm.h"
#include "Sistema.h"
#include "SucursalesFrm.h"
#include "Texto.h"
#include "UtileriasGui.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Constantes;
using namespace EmpresaControles;

const std::array<int, TEmpresaFrm::SECCIONES> TEmpresaFrm::ALTOS = {135, 225, 248, 224, 216, 240, 392};

namespace {

constexpr int kAncho = 644;
constexpr int kMargen = 40;

} // namespace

TEmpresaFrm::TEmpresaFrm(TFicheralLocalFrm &registro, QWidget *parent)
    : QWidget(parent), m_registro(registro), m_sucursalesFrm(std::make_unique<TSucursalesFrm>()),
      m_seriesFoliosFrm(std::make_unique<TSeriesFoliosFrm>())
{
    setObjectName(QStringLiteral("EmpresaFrm"));
    setWindowTitle(QStringLiteral("Configuración Empresa"));
    TxFondo = new QWidget(this);
    TxFondo->setObjectName(QStringLiteral("TxFondo"));
    TxFondo->setFixedWidth(kAncho);

    auto *v = new QVBoxLayout(TxFondo);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(creaTop());
    const auto ejecutor = [this](QWidget *dialogo) { ejecuta(dialogo); };
    m_nombre = creaSeccion<TEmpresaSeccionNombre>(Nombre, "TxNombreNegocio", "TxNombreNegocioTitulo",
                                                  QStringLiteral("Configura tu Cuenta de Negocio"),
                                                  [](QWidget *caja) { return new TEmpresaSeccionNombre(caja); });
    m_certificado = creaSeccion<TEmpresaSeccionCertificado>(
        CSD, "TxCSD", "TxTopCSDTiuloLeyenda", QStringLiteral("Ingresa tu CSD para facturar electrónicamente"),
        [](QWidget *caja) { return new TEmpresaSeccionCertificado(caja); });
    m_fiscal = creaSeccion<TEmpresaSeccionFiscal>(DatosFiscales, "TxDatosFiscales", "TxTopDatosFiscalesTituloLeyenda",
                                                  QStringLiteral("Información Fiscal (Matriz)"),
                                                  [](QWidget *caja) { return new TEmpresaSeccionFiscal(caja); });
    m_logo = creaSeccion<TEmpresaSeccionLogo>(Logo, "TxLogoNegocio", "TxTopLogoNegocioTituloLeyenda",
                                              QStringLiteral("Imagen del Negocio"),
                                              [](QWidget *caja) { return new TEmpresaSeccionLogo(caja); });
    m_series = creaSeccion<TEmpresaSeccionSeries>(
        SeriesFolios, "TxSeriesFolios", "TxTopSeriesFoliosTituloLeyenda", QStringLiteral("Series y folios"),
        [&](QWidget *caja) { return new TEmpresaSeccionSeries(A, *m_seriesFoliosFrm, ejecutor, caja); });
    m_sucursales = creaSeccion<TEmpresaSeccionSucursales>(
        Sucursales, "TxSucursales", "TxTopSucursalesTituloLeyenda", QStringLiteral("Sucursales"),
        [&](QWidget *caja) { return new TEmpresaSeccionSucursales(*m_sucursalesFrm, ejecutor, caja); });
    m_usuarios = creaSeccion<TEmpresaSeccionUsuarios>(
        Usuarios, "TxUsuarios", "TxUsuariosTituloLeyenda", QStringLiteral("Administra tus Usuarios"),
        [this](QWidget *caja) { return new TEmpresaSeccionUsuarios(B, caja); });
    for (QWidget *caja : m_cajas)
        v->addWidget(caja);
    v->addStretch(1);

    connect(m_nombre, &TEmpresaSeccionNombre::empresaCambiada, this, &TEmpresaFrm::empresaCambiada);
    connect(m_logo, &TEmpresaSeccionLogo::empresaCambiada, this, &TEmpresaFrm::empresaCambiada);
    connect(m_certificado, &TEmpresaSeccionCertificado::camposLimpiados, m_fiscal,
            &TEmpresaSeccionFiscal::limpiaRfcRazon);
    connect(m_series, &TEmpresaSeccionSeries::seriesCambiadas, this, &TEmpresaFrm::seriesCambiadas);
    connect(m_sucursales, &TEmpresaSeccionSucursales::sucursalEditada, m_fiscal,
            &TEmpresaSeccionFiscal::muestraDireccionMatriz);
    connect(m_sucursales, &TEmpresaSeccionSucursales::sucursalesCambiadas, this, &TEmpresaFrm::sucursalesCambiadas);
    cierraTodas();
}

TEmpresaFrm::~TEmpresaFrm() = default;

QWidget *TEmpresaFrm::creaTop()
{
    auto *top = new QWidget(TxFondo);
    top->setObjectName(QStringLiteral("TxTop"));
    top->setFixedHeight(ALTO_TOP);
    auto *v = new QVBoxLayout(top);
    v->setContentsMargins(kMargen, 16, kMargen, 8);
    v->setSpacing(6);
    auto *cabeza = new QHBoxLayout;
    auto *lapiz = new QLabel(top);
    lapiz->setObjectName(QStringLiteral("ImgLapiz"));
    cargaImagen(IMG_LAPIZ, lapiz, Sistema::exePath);
    cabeza->addWidget(lapiz);
    auto *titulo = etiqueta(QStringLiteral("Configura tu Cuenta de Negocio"), top, 17, true, RS_TEXTOTITULO);
    titulo->setObjectName(QStringLiteral("TxTitulo"));
    cabeza->addWidget(titulo, 1);
    auto *bote = new QLabel(top);
    bote->setObjectName(QStringLiteral("ImgBoteBasura"));
    bote->setToolTip(QStringLiteral("Eliminar empresa"));
    bote->setCursor(Qt::PointingHandCursor);
    cargaImagen(IMG_BOTE, bote, Sistema::exePath);
    alClic(bote, [this] { ImgBoteBasuraClick(); });
    cabeza->addWidget(bote);
    v->addLayout(cabeza);
    auto *leyenda = etiqueta(QStringLiteral("Edita la información de tu Negocio y Sucursal."), top, 12, false,
                             RS_COLORTEXTO);
    leyenda->setObjectName(QStringLiteral("TxLeyenda"));
    v->addWidget(leyenda);
    v->addStretch(1);
    return top;
}

template <class T, class Crea>
T *TEmpresaFrm::creaSeccion(Seccion s, const char *nombre, const char *nombreTitulo, const QString &titulo, Crea crea)
{
    auto *caja = new QWidget(TxFondo);
    caja->setObjectName(QString::fromUtf8(nombre));
    auto *v = new QVBoxLayout(caja);
    v->setContentsMargins(kMargen, 0, kMargen, 0);
    v->setSpacing(0);
    auto *barra = new QWidget(caja);
    barra->setFixedHeight(ALTO_CERRADA);
    auto *b = new QVBoxLayout(barra);
    b->setContentsMargins(0, 8, 0, 8);
    b->addWidget(Controles::separador(barra));
    auto *texto = new TTexto(titulo, barra);
    texto->setObjectName(QString::fromUtf8(nombreTitulo));
    texto->setCursor(Qt::PointingHandCursor);
    QFont f = texto->font();
    f.setPixelSize(15);
    f.setBold(true);
    texto->setFont(f);
    texto->setStyleSheet(QStringLiteral("color:%1;").arg(colorDe(RS_TEXTOSECCION, QColor(0x26, 0xAB, 0xE3))));
    b->addWidget(texto);
    v->addWidget(barra);
    static void (TEmpresaFrm::*const manejadores[SECCIONES])() = {
        &TEmpresaFrm::TxNombreNegocioTituloClick,           &TEmpresaFrm::TxTopCSDTiuloLeyendaClick,
        &TEmpresaFrm::TxTopDatosFiscalesTituloLeyendaClick, &TEmpresaFrm::TxTopLogoNegocioTituloLeyendaClick,
        &TEmpresaFrm::TxTopSeriesFoliosTituloLeyendaClick,  &TEmpresaFrm::TxTopSucursalesTituloLeyendaClick,
        &TEmpresaFrm::TxUsuariosTituloLeyendaClick};
    connect(texto, &TTexto::clic, this, [this, s] { (this->*manejadores[s])(); });
    T *contenido = crea(caja);
    contenido->setObjectName(QString::fromUtf8(nombre) + QStringLiteral("Contenido"));
    v->addWidget(contenido, 1);
    m_cajas[s] = caja;
    m_contenidos[s] = contenido;
    return contenido;
}

bool TEmpresaFrm::abierta(Seccion s) const
{
    return m_cajas[s]->height() != ALTO_CERRADA && m_cajas[s]->minimumHeight() != ALTO_CERRADA;
}

void TEmpresaFrm::cierraTodas()
{
    for (int i = 0; i < SECCIONES; ++i) {
        m_cajas[i]->setFixedHeight(ALTO_CERRADA);
        m_contenidos[i]->hide();
    }
}

void TEmpresaFrm::alterna(Seccion s)
{
    if (abierta(s)) {
        m_cajas[s]->setFixedHeight(ALTO_CERRADA);
        m_contenidos[s]->hide();
    } else {
        cierraTodas();
        m_cajas[s]->setFixedHeight(ALTOS[s]);
        m_contenidos[s]->show();
        if (s == SeriesFolios)
            m_series->recarga();
        if (s == Usuarios)
            m_usuarios->abre();
    }
    emit alturaCambiada(getHeight());
}

int TEmpresaFrm::getHeight() const
{
    int alto = ALTO_TOP + 30;
    for (const QWidget *caja : m_cajas)
        alto += caja->minimumHeight();
    TxFondo->setFixedHeight(alto);
    return alto;
}

void TEmpresaFrm::ejecuta(QWidget *dialogo)
{
    if (ejecutaDialogo) {
        ejecutaDialogo(dialogo);
        return;
    }
    if (QWidget *ventana = TxFondo->window(); ventana && ventana != this)
        dialogo->move(ventana->geometry().center() - dialogo->rect().center());
    static_cast<QDialog *>(dialogo)->exec();
}

void TEmpresaFrm::inicializa()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    m_nombre->inicializa();
    m_certificado->muestraCertificadoGuardado();
    m_fiscal->inicializa();
    m_logo->inicializa();
    m_sucursales->reinicia();
    // Who may not change the company reads it: the boxes take no typing and
    // every change is refused with the reason.
    const bool administra = Sistema::administraEmpresa();
    m_nombre->aplicaPermisos(administra);
    m_certificado->aplicaPermisos(administra);
    m_fiscal->aplicaPermisos(administra);
    cierraTodas();
    emit alturaCambiada(getHeight());
}

void TEmpresaFrm::inicializaLogoNegocio()
{
    cierraTodas();
    alterna(Logo);
}

void TEmpresaFrm::ImgBoteBasuraClick()
{
    if (EmpresaEliminacion::elimina(m_registro, TxFondo))
        emit empresaEliminada();
}
