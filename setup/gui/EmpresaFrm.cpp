#include "EmpresaFrm.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Controles.h"
#include "CreaEmpresa.h"
#include "Dialogos.h"
#include "EliminaEmpresa.h"
#include "Errores.h"
#include "FicheralCatalogosFrm.h"
#include "FicheralLocalFrm.h"
#include "Formato.h"
#include "LimiteBytes.h"
#include "Log.h"
#include "SeriesFoliosFrm.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "SucursalesFrm.h"
#include "Texto.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "UtileriasGui.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Constantes;

const std::array<int, TEmpresaFrm::SECCIONES> TEmpresaFrm::ALTOS = {135, 225, 248, 224, 216, 240, 392};

namespace {

constexpr int kAncho = 644;
constexpr int kMargen = 40;

struct Permiso {
    const char *nombre;
    const char *titulo;
    const QString &imagen;
};
const Permiso kPermisos[Permisos::NUMERO] = {
    {"CkBridgeTxt", "Bridge Txt", IMG_BRIDGE_TXT},       {"CkReportes", "Reportes", IMG_REPORTES},
    {"CkProductos", "Productos", IMG_PRODUCTOSERVICIOS}, {"CkNomina", "Nomina", IMG_NOMINA},
    {"CkFacturacion", "Facturación", IMG_FACTURACION},   {"CkClientes", "Clientes", IMG_CLIENTES},
    {"CkRespaldos", "Respaldos", IMG_RESPALDO},          {"CkPermisos", "Permisos", IMG_CANDADO_LOGGIN},
};

QString colorDe(const QString &clave, const QColor &porDefecto)
{
    return TStyleFrm::instancia().color(clave, porDefecto).name();
}

QLabel *etiqueta(const QString &texto, QWidget *padre, int puntos, bool negrita, const QString &claveColor)
{
    auto *l = Controles::etiqueta(texto, padre);
    QFont f = l->font();
    f.setPixelSize(puntos);
    f.setBold(negrita);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(colorDe(claveColor, QColor(0x3C, 0x3C, 0x3C))));
    return l;
}

QLineEdit *campo(const QString &prompt, int maximo, QWidget *padre, const char *nombre, bool soloLectura = false)
{
    auto *e = Controles::campo(prompt, maximo, padre, QString::fromUtf8(nombre));
    e->setToolTip(prompt);
    e->setReadOnly(soloLectura);
    e->setFixedHeight(24);
    return e;
}

QPushButton *boton(const QString &texto, QWidget *padre, const char *nombre)
{
    auto *b = botonMarca(texto, padre, nombre, QSize(100, 26));
    b->setFixedHeight(26);
    return b;
}

using Controles::separador;

QComboBox *lista(QWidget *padre, const char *nombre, const QString &prompt)
{
    auto *c = new QComboBox(padre);
    c->setObjectName(QString::fromUtf8(nombre));
    c->setToolTip(prompt);
    c->setFixedHeight(24);
    c->setFocusPolicy(Qt::ClickFocus);
    return c;
}

QTableWidget *rejilla(QWidget *padre, const char *nombre, int columnas)
{
    auto *g = new QTableWidget(0, columnas, padre);
    g->setObjectName(QString::fromUtf8(nombre));
    g->setAlternatingRowColors(true);
    g->setShowGrid(true);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(24);
    g->horizontalHeader()->setVisible(true);
    return g;
}

QPixmap imagenRecurso(const QString &nombre)
{
    static QHash<QString, QPixmap> cache;
    if (!cache.contains(nombre)) {
        QLabel l;
        cargaImagen(nombre, &l, Sistema::exePath);
        cache.insert(nombre, l.pixmap().scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return cache.value(nombre);
}

QByteArray bytesDe(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modificador()
{
    return Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1;
}

QString rfcEmpresa()
{
    return Sistema::Negocio && Sistema::Negocio->getDatosfiscales() ? Sistema::Negocio->getDatosfiscales()->getRfc()
                                                                    : QString();
}

void muestraDireccion(const TDireccion *d, const std::array<QLineEdit *, 10> &cajas)
{
    for (QLineEdit *e : cajas)
        e->clear();
    if (!d)
        return;
    cajas[0]->setText(d->getCalle());
    cajas[1]->setText(d->getNoexterior());
    cajas[2]->setText(d->getNointerior());
    cajas[3]->setText(d->getColonia());
    if (const auto cp = d->getCodigopostal())
        cajas[4]->setText(cp->getCp());
    cajas[5]->setText(d->getReferencia());
    cajas[6]->setText(d->getLocalidad());
    cajas[7]->setText(d->getMunicipio());
    cajas[8]->setText(d->getEstado());
    cajas[9]->setText(d->getPais());
}

// The ten read-only address boxes in rows of three.
std::array<QLineEdit *, 10> cajasDireccion(QWidget *padre, QGridLayout *g, int fila, const char *prefijo)
{
    static const std::pair<const char *, const char *> kCajas[10] = {{"Calle", "Calle"},
                                                                     {"NoExterior", "No. Exterior"},
                                                                     {"NoInterior", "No. Interior"},
                                                                     {"Colonia", "Colonia"},
                                                                     {"CodigoPostal", "Código Postal"},
                                                                     {"Referencia", "Referencia"},
                                                                     {"Localidad", "Localidad"},
                                                                     {"Municipio", "Municipio"},
                                                                     {"Estado", "Estado"},
                                                                     {"Pais", "País"}};
    std::array<QLineEdit *, 10> r{};
    for (int i = 0; i < 10; ++i) {
        const QByteArray nombre = QByteArray(prefijo) + kCajas[i].first;
        const int maximo = i == 1 || i == 2 ? 100 : i == 4 ? 5 : 255;
        r[i] = campo(QString::fromUtf8(kCajas[i].second), maximo, padre, nombre.constData(), true);
        g->addWidget(r[i], fila + i / 3, i % 3);
    }
    return r;
}

} // namespace

TEmpresaFrm::TEmpresaFrm(TFicheralLocalFrm &registro, QWidget *parent) : QWidget(parent), m_registro(registro)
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
    const auto agrega = [&](Seccion s, const char *nombre, const char *titulo, const QString &texto,
                            void (TEmpresaFrm::*crea)(QWidget *)) {
        QWidget *contenido = nullptr;
        v->addWidget(creaSeccion(s, nombre, titulo, texto, contenido));
        (this->*crea)(contenido);
    };
    agrega(Nombre, "TxNombreNegocio", "TxNombreNegocioTitulo", QStringLiteral("Configura tu Cuenta de Negocio"),
           &TEmpresaFrm::creaNombre);
    agrega(CSD, "TxCSD", "TxTopCSDTiuloLeyenda", QStringLiteral("Ingresa tu CSD para facturar electrónicamente"),
           &TEmpresaFrm::creaCSD);
    agrega(DatosFiscales, "TxDatosFiscales", "TxTopDatosFiscalesTituloLeyenda",
           QStringLiteral("Información Fiscal (Matriz)"), &TEmpresaFrm::creaDatosFiscales);
    agrega(Logo, "TxLogoNegocio", "TxTopLogoNegocioTituloLeyenda", QStringLiteral("Imagen del Negocio"),
           &TEmpresaFrm::creaLogo);
    agrega(SeriesFolios, "TxSeriesFolios", "TxTopSeriesFoliosTituloLeyenda", QStringLiteral("Series y folios"),
           &TEmpresaFrm::creaSeriesFolios);
    agrega(Sucursales, "TxSucursales", "TxTopSucursalesTituloLeyenda", QStringLiteral("Sucursales"),
           &TEmpresaFrm::creaSucursales);
    agrega(Usuarios, "TxUsuarios", "TxUsuariosTituloLeyenda", QStringLiteral("Administra tus Usuarios"),
           &TEmpresaFrm::creaUsuarios);
    v->addStretch(1);

    m_sucursalesFrm = std::make_unique<TSucursalesFrm>();
    m_seriesFoliosFrm = std::make_unique<TSeriesFoliosFrm>();
    cierraTodas();
}

TEmpresaFrm::~TEmpresaFrm() = default;

// ── Frame ──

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

QWidget *TEmpresaFrm::creaSeccion(Seccion s, const char *nombre, const char *nombreTitulo, const QString &titulo,
                                  QWidget *&contenido)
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
    b->addWidget(separador(barra));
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
    contenido = new QWidget(caja);
    contenido->setObjectName(QString::fromUtf8(nombre) + QStringLiteral("Contenido"));
    v->addWidget(contenido, 1);
    m_cajas[s] = caja;
    m_contenidos[s] = contenido;
    return caja;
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
            recargaSeries();
        if (s == Usuarios) {
            reiniciaEditor(false);
            recargaUsuarios();
        }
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

bool TEmpresaFrm::eventFilter(QObject *objeto, QEvent *evento)
{
    if (evento->type() == QEvent::KeyPress && (objeto == CmbRegimen || objeto == CmbSucursales))
        return true; // chosen with the mouse only
    return QWidget::eventFilter(objeto, evento);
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
    TNegocio &negocio = *Sistema::Negocio;
    TConexionSesion &c = *Sistema::Conexion;
    EdNombreNegocio->setText(negocio.getNombre());
    muestraCertificadoGuardado();
    const auto fiscales = negocio.getDatosfiscales();
    EdRFC->setText(fiscales ? fiscales->getRfc() : QString());
    EdRazon->setText(fiscales ? fiscales->getRazon() : QString());
    muestraDireccionMatriz();
    if (negocio.getRegimenes().empty())
        for (auto &r : TRegimennegocio::getRegimenesByNegocio(negocio, c))
            negocio.getRegimenes().push_back(std::shared_ptr<TRegimen>(std::move(r)));
    TFicheralCatalogosFrm::inicializaRegimenFiscal(CmbRegimen, EdRFC->text().trimmed());
    if (!negocio.getRegimenes().empty() && negocio.getRegimenes().front())
        CmbRegimen->setCurrentIndex(CmbRegimen->findText(negocio.getRegimenes().front()->getDescripcion()));
    else
        CmbRegimen->setCurrentIndex(-1);
    const QByteArray logo = negocio.getLogonegocio();
    QPixmap imagen;
    if (!logo.isEmpty() && imagen.loadFromData(logo))
        ImgLogoNegocio->setPixmap(imagen);
    else
        cargaImagen(IMG_EMPRESA_DEFAULT, ImgLogoNegocio, Sistema::exePath);
    nombreArchivo.clear();
    reiniciaSucursales();
    aplicaPermisos();
    cierraTodas();
    emit alturaCambiada(getHeight());
}

void TEmpresaFrm::aplicaPermisos()
{
    // Who may not change the company reads it: the boxes take no typing and
    // every change is refused with the reason.
    const bool administra = Sistema::administraEmpresa();
    for (QLineEdit *e : {EdNombreNegocio, EdCSDPass})
        e->setReadOnly(!administra);
    for (QLineEdit *e : {EdCSD, EdKey})
        for (QAction *a : e->actions())
            a->setEnabled(administra);
    CmbRegimen->setEnabled(administra);
}

bool TEmpresaFrm::administra()
{
    if (Sistema::administraEmpresa())
        return true;
    muestraMensaje(ERROR_PERMISOS, MSG_ERROR);
    return false;
}

void TEmpresaFrm::inicializaLogoNegocio()
{
    cierraTodas();
    alterna(Logo);
}

// ── Name ──

void TEmpresaFrm::creaNombre(QWidget *c)
{
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(0, 4, 0, 8);
    EdNombreNegocio = campo(QStringLiteral("Nombre del Negocio"), 300, c, "EdNombreNegocio");
    limitaBytes(EdNombreNegocio, Esquema::NEGOCIO_COLUMNAS[Esquema::NEGOCIO_NOMBRE].longitud);
    v->addWidget(EdNombreNegocio);
    auto *guardar = boton(QStringLiteral("Guardar"), c, "BtGuardar");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaFrm::BtGuardarClick);
    v->addWidget(guardar, 0, Qt::AlignRight);
    v->addStretch(1);
}

void TEmpresaFrm::BtGuardarClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !administra())
        return;
    if (EdNombreNegocio->text().isEmpty()) {
        muestraMensaje(ERR_NOMBRE_NEGOCIO_VACIO, MSG_ERROR);
        return;
    }
    std::unique_ptr<TNegocio> guardado;
    try {
        guardado = ConfiguraEmpresa::guardaNombre(*Sistema::Negocio, EdNombreNegocio->text(), modificador(),
                                                  *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    Sistema::Negocio = std::move(guardado);
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
    emit empresaCambiada();
}

// ── Seal certificate ──

void TEmpresaFrm::creaCSD(QWidget *c)
{
    auto *g = new QGridLayout(c);
    g->setContentsMargins(0, 4, 0, 8);
    g->setHorizontalSpacing(16);
    const auto archivo = [&](const QString &prompt, const char *nombre, const char *buscar, const char *limpiar) {
        QLineEdit *e = campo(prompt, 0, c, nombre, true);
        QAction *borra = e->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                      QLineEdit::TrailingPosition);
        borra->setObjectName(QString::fromUtf8(limpiar));
        borra->setToolTip(QStringLiteral("Limpiar"));
        connect(borra, &QAction::triggered, e, &QLineEdit::clear);
        QAction *busca = e->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        busca->setObjectName(QString::fromUtf8(buscar));
        busca->setToolTip(QStringLiteral("Buscar archivo"));
        return std::pair{e, busca};
    };
    auto [csd, buscaCsd] = archivo(QStringLiteral("Certificado"), "EdCSD", "SearchEditButton2", "ClearEditButton2");
    auto [key, buscaKey] = archivo(QStringLiteral("Llave Privada"), "EdKey", "SearchEditButton1", "ClearEditButton1");
    EdCSD = csd;
    EdKey = key;
    connect(buscaCsd, &QAction::triggered, this, &TEmpresaFrm::SearchEditButton2Click);
    connect(buscaKey, &QAction::triggered, this, &TEmpresaFrm::SearchEditButton1Click);
    EdCSDPass = campo(QStringLiteral("Password"), 150, c, "EdCSDPass");
    EdCSDPass->setEchoMode(QLineEdit::Password);
    agregaVerPassword(EdCSDPass);
    g->addWidget(EdCSD, 0, 0);
    g->addWidget(EdKey, 0, 1);
    g->addWidget(EdCSDPass, 1, 0);
    auto *limpiar = boton(QStringLiteral("Limpiar Campos"), c, "BtLimpiarCampos");
    connect(limpiar, &QPushButton::clicked, this, &TEmpresaFrm::BtLimpiarCamposClick);
    g->addWidget(limpiar, 1, 1, Qt::AlignLeft);
    TxCaducidadCSD = new QLabel(c);
    TxCaducidadCSD->setObjectName(QStringLiteral("TxCaducidadCSD"));
    QFont negrita = TxCaducidadCSD->font();
    negrita.setBold(true);
    TxCaducidadCSD->setFont(negrita);
    TxNoSerieCSDLeyenda = new QLabel(c);
    TxNoSerieCSDLeyenda->setObjectName(QStringLiteral("TxNoSerieCSDLeyenda"));
    TxNoSerieCSD = new QLabel(c);
    TxNoSerieCSD->setObjectName(QStringLiteral("TxNoSerieCSD"));
    TxNoSerieCSD->setFont(negrita);
    auto *serie = new QHBoxLayout;
    serie->addWidget(TxNoSerieCSDLeyenda);
    serie->addWidget(TxNoSerieCSD, 1);
    g->addWidget(TxCaducidadCSD, 2, 0);
    g->addLayout(serie, 2, 1);
    auto *guardar = boton(QStringLiteral("Guardar"), c, "BtGuardarCSD");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaFrm::BtGuardarCSDClick);
    g->addWidget(guardar, 3, 1, Qt::AlignRight);
    g->setRowStretch(4, 1);
}

void TEmpresaFrm::SearchEditButton1Click()
{
    if (!administra())
        return;
    const QString ruta = TDialogos::actual().abreArchivo(QStringLiteral("Llave Privada"),
                                                         QStringLiteral("Llave privada (*.key)"), TxFondo);
    if (!ruta.isEmpty())
        EdKey->setText(ruta);
}

void TEmpresaFrm::SearchEditButton2Click()
{
    if (!administra())
        return;
    const auto info = eligeCertificadoCSD(EdCSD, TxFondo);
    if (info.isEmpty())
        return;
    if (info.value(CERT_RFC) != rfcEmpresa()) {
        EdCSD->clear();
        muestraMensaje(ERR_CSD_DIFERENTE_RFC, MSG_ERROR);
        return;
    }
    TxCaducidadCSD->setText(CN_CADUCIDAD + Formato::fecha(QDate::fromString(info.value(CERT_VALIDTOSTR), Qt::ISODate)));
    TxNoSerieCSDLeyenda->setText(CN_NO_SERIE);
    TxNoSerieCSD->setText(info.value(CERT_SERIALNUMBER).trimmed());
}

void TEmpresaFrm::muestraCertificadoGuardado()
{
    for (QLineEdit *e : {EdCSD, EdKey, EdCSDPass})
        e->clear();
    for (QLabel *l : {TxCaducidadCSD, TxNoSerieCSDLeyenda, TxNoSerieCSD})
        l->clear();
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto certificado = TCertificado::getByNegocio(*Sistema::Negocio, *Sistema::Conexion);
    if (!certificado || certificado->getNumcertificado().isEmpty())
        return;
    TxNoSerieCSDLeyenda->setText(CN_NO_SERIE);
    TxNoSerieCSD->setText(certificado->getNumcertificado());
    TxCaducidadCSD->setText(CN_CADUCIDAD + Formato::fecha(certificado->getFechacerexpiracion()));
}

void TEmpresaFrm::BtLimpiarCamposClick()
{
    EdRFC->clear();
    EdRazon->clear();
    muestraCertificadoGuardado();
}

void TEmpresaFrm::BtGuardarCSDClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !administra())
        return;
    const QString certificado = EdCSD->text().trimmed();
    const QString llave = EdKey->text().trimmed();
    if (!validaCertificado(certificado, llave, EdCSDPass->text().trimmed())) {
        TStyleFrm::marcaError(EdKey, false);
        TStyleFrm::marcaError(EdCSDPass, false);
        if (EdKey->text().isEmpty()) {
            muestraMensaje(ERR_LLAVE_PRIVADA_REQUERIDO, MSG_ERROR);
            TStyleFrm::marcaError(EdKey, true);
        } else if (EdCSDPass->text().isEmpty()) {
            muestraMensaje(ERR_PASS_CERTIFICADO_REQUERIDO, MSG_ERROR);
            TStyleFrm::marcaError(EdCSDPass, true);
        }
        return;
    }
    TCertificado nuevo;
    try {
        nuevo = CreaEmpresa::certificadoSello(certificado, llave, EdCSDPass->text());
    } catch (const std::exception &e) {
        muestraMensaje(QStringLiteral("No se pudo guardar el certificado: ") + QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    try {
        ConfiguraEmpresa::guardaCertificado(nuevo, *Sistema::Negocio, modificador(), *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
}

// ── Fiscal data ──

void TEmpresaFrm::creaDatosFiscales(QWidget *c)
{
    auto *g = new QGridLayout(c);
    g->setContentsMargins(0, 4, 0, 8);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(4);
    EdRFC = campo(QStringLiteral("RFC"), 13, c, "EdRFC", true);
    EdRazon = campo(QStringLiteral("Razón Social"), 255, c, "EdRazon", true);
    g->addWidget(EdRFC, 0, 0);
    g->addWidget(EdRazon, 0, 1, 1, 2);
    const auto cajas = cajasDireccion(c, g, 1, "Ed");
    EdCalle = cajas[0];
    EdNoExterior = cajas[1];
    EdNoInterior = cajas[2];
    EdColonia = cajas[3];
    EdCodigoPostal = cajas[4];
    EdReferencia = cajas[5];
    EdLocalidad = cajas[6];
    EdMunicipio = cajas[7];
    EdEstado = cajas[8];
    EdPais = cajas[9];
    CmbRegimen = lista(c, "CmbRegimen", REGIMEN_FISCAL);
    CmbRegimen->installEventFilter(this);
    g->addWidget(CmbRegimen, 5, 0, 1, 2);
    auto *guardar = boton(QStringLiteral("Guardar"), c, "BtGuardarIF");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaFrm::BtGuardarIFClick);
    g->addWidget(guardar, 5, 2, Qt::AlignRight);
    g->setRowStretch(6, 1);
}

void TEmpresaFrm::muestraDireccionMatriz()
{
    const std::array<QLineEdit *, 10> cajas{EdCalle,      EdNoExterior, EdNoInterior, EdColonia, EdCodigoPostal,
                                            EdReferencia, EdLocalidad,  EdMunicipio,  EdEstado,  EdPais};
    std::unique_ptr<TSucursal> matriz;
    if (Sistema::Negocio && Sistema::Conexion) {
        auto matrices = TSucursal::getByTipoAndNegocio(TSucursal::TIPO_MATRIZ, *Sistema::Negocio, *Sistema::Conexion);
        if (!matrices.empty())
            matriz = std::move(matrices.front());
    }
    muestraDireccion(matriz ? matriz->getDireccion().get() : nullptr, cajas);
}

void TEmpresaFrm::BtGuardarIFClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !administra())
        return;
    if (CmbRegimen->currentIndex() < 1) {
        muestraMensaje(ERR_REGIMEN, MSG_ERROR);
        return;
    }
    std::shared_ptr<TRegimen> elegido;
    try {
        elegido = ConfiguraEmpresa::guardaRegimen(*Sistema::Negocio, CmbRegimen->currentText(), modificador(),
                                                  *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    if (elegido) {
        Sistema::Negocio->getRegimenes().clear();
        Sistema::Negocio->getRegimenes().push_back(elegido);
    }
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
}

// ── Logo ──

void TEmpresaFrm::creaLogo(QWidget *c)
{
    auto *g = new QGridLayout(c);
    g->setContentsMargins(0, 4, 0, 8);
    ImgLogoNegocio = new QLabel(c);
    ImgLogoNegocio->setObjectName(QStringLiteral("ImgLogoNegocio"));
    ImgLogoNegocio->setFixedSize(170, 85);
    ImgLogoNegocio->setScaledContents(true);
    g->addWidget(ImgLogoNegocio, 0, 0, 3, 1);
    g->addWidget(etiqueta(QStringLiteral("Tamaño en pixeles preferido 170x80"), c, 11, false, RS_COLORTEXTO), 0, 1);
    g->addWidget(etiqueta(QStringLiteral("Tamaño máximo"), c, 11, false, RS_COLORTEXTO), 1, 1);
    auto *elegir = boton(QStringLiteral("Imagen de Negocio"), c, "BtPerfil");
    connect(elegir, &QPushButton::clicked, this, &TEmpresaFrm::BtPerfilClick);
    auto *guardar = boton(QStringLiteral("Guardar"), c, "BtGuardarNegocio");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaFrm::BtGuardarNegocioClick);
    auto *botones = new QHBoxLayout;
    botones->addWidget(elegir);
    botones->addWidget(guardar);
    botones->addStretch();
    g->addLayout(botones, 3, 0, 1, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(4, 1);
}

void TEmpresaFrm::BtPerfilClick()
{
    if (!administra())
        return;
    const QString ruta = TDialogos::actual().abreArchivo(
        QStringLiteral("Imagen de Negocio"), QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif)"), TxFondo);
    if (ruta.isEmpty())
        return;
    nombreArchivo = ruta;
    QPixmap imagen;
    if (imagen.load(ruta))
        ImgLogoNegocio->setPixmap(imagen);
}

void TEmpresaFrm::BtGuardarNegocioClick()
{
    if (nombreArchivo.isEmpty() || !QFileInfo(nombreArchivo).isFile() || !Sistema::Negocio || !Sistema::Conexion)
        return;
    const QByteArray bytes = bytesDe(nombreArchivo);
    // What cannot be shown as a logo is not stored as one.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        muestraMensaje(QStringLiteral("No se pudo leer la imagen ") + nombreArchivo, MSG_ERROR);
        return;
    }
    if (!administra())
        return;
    std::unique_ptr<TNegocio> guardado;
    try {
        guardado = ConfiguraEmpresa::guardaLogo(*Sistema::Negocio, bytes, modificador(), *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    Sistema::Negocio = std::move(guardado);
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
    nombreArchivo.clear();
    emit empresaCambiada();
}

// ── Deleting the company ──

void TEmpresaFrm::ImgBoteBasuraClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !Sistema::Usuario || !Sistema::UsuarioNegocio || !administra())
        return;
    // What cannot be undone is not done by a stray Enter: Cancel is the default.
    if (!TDialogos::actual().confirma(CONFIRMA_ELIMINAR_EMPRESA, TxFondo, true))
        return;
    const std::optional<QString> password = TDialogos::actual().pideContrasena(MSG_CONTRASENA_ELIMINAR, TxFondo);
    if (!password)
        return;
    try {
        EliminaEmpresa::autoriza(*Sistema::Usuario, *password, *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    const QString rfc = rfcEmpresa();
    // Nothing is deactivated unless the copy of the company is on disk.
    try {
        EliminaEmpresa::escribeArchivo(Sistema::exePath, rfc, TSettings::texto(Ajuste::EmpresaBorradaPassword));
    } catch (const std::exception &e) {
        Log(QStringLiteral("Archivo de la empresa eliminada ") + rfc + QStringLiteral(": ")
                + QString::fromUtf8(e.what()),
            3, Sistema::exePath);
        muestraMensaje(ERR_ARCHIVO_ELIMINACION + QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    try {
        EliminaEmpresa::desactiva(*Sistema::Negocio, *Sistema::Usuario, *Sistema::UsuarioNegocio, *password,
                                  *Sistema::Conexion, m_registro);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Eliminar la empresa ") + rfc + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3,
            Sistema::exePath);
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    emit empresaEliminada();
}

// ── Series and folios ──

void TEmpresaFrm::creaSeriesFolios(QWidget *c)
{
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->addWidget(etiqueta(QStringLiteral("Series y Folios"), c, 12, true, RS_COLORTEXTO));
    fila->addStretch();
    auto *agregar = boton(QStringLiteral("+ Agregar"), c, "BtAgregarSerie");
    connect(agregar, &QPushButton::clicked, this, &TEmpresaFrm::BtAgregarSerieClick);
    fila->addWidget(agregar);
    v->addLayout(fila);
    GrSeriesFolios = rejilla(c, "GrSeriesFolios", 5);
    GrSeriesFolios->setHorizontalHeaderLabels({GRID_SUCURSAL, GRID_PAQUETE, GRID_SERIE, GRID_TIPO, GRID_FOLIO_ACTUAL});
    GrSeriesFolios->setColumnWidth(0, 150);
    for (int i = 1; i < 5; ++i)
        GrSeriesFolios->setColumnWidth(i, 86);
    v->addWidget(GrSeriesFolios, 1);
}

void TEmpresaFrm::recargaSeries()
{
    GrSeriesFolios->setRowCount(0);
    A = TMatriz(5);
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    TSerie::inicializaSeriesFolios(A, *Sistema::Negocio, *Sistema::Conexion);
    const int filas = int(A[0].size());
    GrSeriesFolios->setRowCount(filas);
    for (int col = 0; col < 5; ++col)
        for (int fila = 0; fila < filas; ++fila)
            GrSeriesFolios->setItem(fila, col, new QTableWidgetItem(A[col][fila].toString()));
}

void TEmpresaFrm::BtAgregarSerieClick()
{
    if (!administra())
        return;
    m_seriesFoliosFrm->inicializa();
    ejecuta(m_seriesFoliosFrm.get());
    recargaSeries();
    emit seriesCambiadas();
}

// ── Branches ──

void TEmpresaFrm::creaSucursales(QWidget *c)
{
    auto *g = new QGridLayout(c);
    g->setContentsMargins(0, 0, 0, 8);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(4);
    CmbSucursales = lista(c, "CmbSucursales", QStringLiteral("Sucursales"));
    CmbSucursales->setPlaceholderText(QStringLiteral("Sucursales"));
    CmbSucursales->installEventFilter(this);
    connect(CmbSucursales, &QComboBox::activated, this, [this] { sucursalElegida(); });
    g->addWidget(CmbSucursales, 0, 0);
    auto *agregar = boton(QStringLiteral("+ Agregar"), c, "BtAgregarSucursal");
    connect(agregar, &QPushButton::clicked, this, &TEmpresaFrm::BtAgregarSucursalClick);
    BtEditarSucursal = boton(QStringLiteral("Editar"), c, "BtEditarSucursal");
    connect(BtEditarSucursal, &QPushButton::clicked, this, &TEmpresaFrm::BtEditarSucursalClick);
    auto *botones = new QHBoxLayout;
    botones->addWidget(agregar);
    botones->addWidget(BtEditarSucursal);
    g->addLayout(botones, 0, 1, 1, 2);
    EdSucNombre = campo(QStringLiteral("Nombre de la Sucursal"), 255, c, "EdSucNombre", true);
    g->addWidget(EdSucNombre, 1, 0, 1, 3);
    const auto cajas = cajasDireccion(c, g, 2, "EdSuc");
    EdSucCalle = cajas[0];
    EdSucNoExterior = cajas[1];
    EdSucNoInterior = cajas[2];
    EdSucColonia = cajas[3];
    EdSucCodigoPostal = cajas[4];
    EdSucReferencia = cajas[5];
    EdSucLocalidad = cajas[6];
    EdSucMunicipio = cajas[7];
    EdSucEstado = cajas[8];
    EdSucPais = cajas[9];
    g->setRowStretch(6, 1);
}

void TEmpresaFrm::reiniciaSucursales()
{
    EdSucNombre->clear();
    muestraDireccion(nullptr, {EdSucCalle, EdSucNoExterior, EdSucNoInterior, EdSucColonia, EdSucCodigoPostal,
                               EdSucReferencia, EdSucLocalidad, EdSucMunicipio, EdSucEstado, EdSucPais});
    CmbSucursales->clear();
    if (Sistema::Negocio && Sistema::Conexion)
        for (const auto &s : TSucursal::getArrayByNegocio(*Sistema::Negocio, *Sistema::Conexion))
            CmbSucursales->addItem(s->getNombre());
    CmbSucursales->setCurrentIndex(-1);
}

void TEmpresaFrm::sucursalElegida()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto s = TSucursal::getByNombreAndNegocio(CmbSucursales->currentText(), *Sistema::Negocio,
                                                    *Sistema::Conexion);
    if (!s)
        return;
    EdSucNombre->setText(s->getNombre());
    muestraDireccion(s->getDireccion().get(),
                     {EdSucCalle, EdSucNoExterior, EdSucNoInterior, EdSucColonia, EdSucCodigoPostal, EdSucReferencia,
                      EdSucLocalidad, EdSucMunicipio, EdSucEstado, EdSucPais});
}

void TEmpresaFrm::BtAgregarSucursalClick()
{
    if (!administra())
        return;
    m_sucursalesFrm->inicializaAgregar();
    ejecuta(m_sucursalesFrm.get());
    reiniciaSucursales();
    emit sucursalesCambiadas();
}

void TEmpresaFrm::BtEditarSucursalClick()
{
    if (!administra())
        return;
    if (CmbSucursales->currentText().isEmpty()) {
        muestraMensaje(ERR_SELECCIONA_SUCURSAL, MSG_WARNING);
        return;
    }
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto s = TSucursal::getByNombreAndNegocio(CmbSucursales->currentText(), *Sistema::Negocio,
                                                    *Sistema::Conexion);
    if (!s)
        return;
    m_sucursalesFrm->inicializaEditar(*s);
    ejecuta(m_sucursalesFrm.get());
    reiniciaSucursales();
    muestraDireccionMatriz();
    emit sucursalesCambiadas();
}

// ── Users and permissions ──

void TEmpresaFrm::creaUsuarios(QWidget *c)
{
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(0, 0, 0, 6);
    v->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->addStretch();
    auto *agregar = boton(QStringLiteral("+ Agregar"), c, "BtAgregarUsuario");
    connect(agregar, &QPushButton::clicked, this, &TEmpresaFrm::BtAgregarUsuarioClick);
    BtEditarUsuario = boton(QStringLiteral("Editar"), c, "BtEditarUsuario");
    BtEditarUsuario->setEnabled(false);
    connect(BtEditarUsuario, &QPushButton::clicked, this, &TEmpresaFrm::BtEditarUsuarioClick);
    fila->addWidget(agregar);
    fila->addWidget(BtEditarUsuario);
    v->addLayout(fila);

    GrPermisos = rejilla(c, "GrPermisos", 1 + Permisos::NUMERO);
    QStringList cabeceras{QStringLiteral("Usuario")};
    for (int i = 0; i < Permisos::NUMERO; ++i)
        cabeceras << QString();
    GrPermisos->setHorizontalHeaderLabels(cabeceras);
    GrPermisos->setColumnWidth(0, 295);
    for (int i = 1; i <= Permisos::NUMERO; ++i)
        GrPermisos->setColumnWidth(i, 25);
    GrPermisos->setIconSize(QSize(20, 20));
    GrPermisos->setFixedHeight(110);
    connect(GrPermisos, &QTableWidget::cellPressed, this, [this](int f, int) { filaUsuarioElegida(f); });
    v->addWidget(GrPermisos);

    m_editor = new QWidget(c);
    m_editor->setObjectName(QStringLiteral("RcEditorUsuario"));
    auto *g = new QGridLayout(m_editor);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    using namespace Esquema;
    EdUsrEmail = campo(QStringLiteral("EMail"), USUARIO_COLUMNAS[USUARIO_EMAIL].longitud, m_editor, "EdUsrEmail");
    instalaFiltroCorreo(EdUsrEmail);
    limitaBytes(EdUsrEmail, USUARIO_COLUMNAS[USUARIO_EMAIL].longitud);
    EdUsrNombre = campo(QStringLiteral("Nombre"), 0, m_editor, "EdUsrNombre");
    limitaBytes(EdUsrNombre, PERSONA_COLUMNAS[PERSONA_NOMBRE].longitud);
    EdUsrApellidoPaterno = campo(QStringLiteral("Apellido Paterno"), 0, m_editor, "EdUsrApellidoPaterno");
    limitaBytes(EdUsrApellidoPaterno, PERSONA_COLUMNAS[PERSONA_APELLIDOPATERNO].longitud);
    EdUsrApellidoMaterno = campo(QStringLiteral("Apellido Materno"), 0, m_editor, "EdUsrApellidoMaterno");
    limitaBytes(EdUsrApellidoMaterno, PERSONA_COLUMNAS[PERSONA_APELLIDOMATERNO].longitud);
    EdUsrPassword = campo(QStringLiteral("Password"), 100, m_editor, "EdUsrPassword");
    EdUsrPassword->setEchoMode(QLineEdit::Password);
    EdUsrRepitePassword = campo(QStringLiteral("Repite Password"), 100, m_editor, "EdUsrRepitePassword");
    EdUsrRepitePassword->setEchoMode(QLineEdit::Password);
    g->addWidget(EdUsrEmail, 0, 0, 1, 4);
    g->addWidget(EdUsrNombre, 1, 0, 1, 2);
    g->addWidget(EdUsrApellidoPaterno, 1, 2);
    g->addWidget(EdUsrApellidoMaterno, 1, 3);
    g->addWidget(EdUsrPassword, 2, 0, 1, 2);
    g->addWidget(EdUsrRepitePassword, 2, 2, 1, 2);
    for (int i = 0; i < Permisos::NUMERO; ++i) {
        auto *ck = new QCheckBox(QString::fromUtf8(kPermisos[i].titulo), m_editor);
        ck->setObjectName(QString::fromUtf8(kPermisos[i].nombre));
        ck->setIcon(QIcon(imagenRecurso(kPermisos[i].imagen)));
        m_permisos[i] = ck;
        g->addWidget(ck, 3 + i / 4, i % 4);
    }
    BtGuardarUsuario = boton(CONCEPTO_GUARDAR, m_editor, "BtGuardarUsuario");
    connect(BtGuardarUsuario, &QPushButton::clicked, this, &TEmpresaFrm::BtGuardarUsuarioClick);
    auto *cancelar = boton(QStringLiteral("Cancelar"), m_editor, "BtCancelar");
    connect(cancelar, &QPushButton::clicked, this, &TEmpresaFrm::BtCancelarClick);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BtGuardarUsuario);
    botones->addWidget(cancelar);
    g->addLayout(botones, 5, 0, 1, 4);
    v->addWidget(m_editor);
    v->addStretch(1);
    m_editor->setEnabled(false);
}

void TEmpresaFrm::recargaUsuarios()
{
    GrPermisos->setRowCount(0);
    B = TMatriz(1 + Permisos::NUMERO);
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const QStringList usuarios = TUsuario::getUsuariosAndPermisos(Sistema::Negocio->getIdnegocio(), *Sistema::Conexion);
    for (const QString &u : usuarios) {
        const qsizetype barra = u.indexOf(QLatin1Char('|'));
        B[0] << (barra < 0 ? u : u.left(barra));
        const auto banderas = Permisos::leeCifrada(barra < 0 ? QString() : u.mid(barra + 1));
        for (int i = 0; i < Permisos::NUMERO; ++i)
            B[i + 1] << (banderas[i] ? kPermisos[i].imagen : QString());
    }
    const int filas = int(B[0].size());
    GrPermisos->setRowCount(filas);
    for (int fila = 0; fila < filas; ++fila) {
        GrPermisos->setItem(fila, 0, new QTableWidgetItem(B[0][fila].toString()));
        for (int i = 1; i <= Permisos::NUMERO; ++i) {
            auto *celda = new QTableWidgetItem;
            const QString imagen = B[i][fila].toString();
            if (!imagen.isEmpty())
                celda->setIcon(QIcon(imagenRecurso(imagen)));
            GrPermisos->setItem(fila, i, celda);
        }
    }
}

void TEmpresaFrm::filaUsuarioElegida(int fila)
{
    if (fila < 0 || fila >= B[0].size() || !Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto usuario = TUsuario::getInfoByEmail(B[0][fila].toString(), *Sistema::Conexion);
    if (!usuario)
        return;
    EdUsrEmail->setText(usuario->getEmail());
    const auto persona = usuario->getPersona();
    EdUsrNombre->setText(persona ? persona->getNombre() : QString());
    EdUsrApellidoPaterno->setText(persona ? persona->getApellidopaterno() : QString());
    EdUsrApellidoMaterno->setText(persona ? persona->getApellidomaterno() : QString());
    const auto enlace = TUsuarionegocio::getByUsuarioAndNegocio(*usuario, *Sistema::Negocio, *Sistema::Conexion);
    const auto banderas = Permisos::leeCifrada(enlace ? enlace->getNivelpermiso() : QString());
    for (int i = 0; i < Permisos::NUMERO; ++i)
        m_permisos[i]->setChecked(banderas[i]);
    BtEditarUsuario->setEnabled(true);
}

void TEmpresaFrm::reiniciaEditor(bool habilitado)
{
    for (QLineEdit *e :
         {EdUsrEmail, EdUsrNombre, EdUsrApellidoPaterno, EdUsrApellidoMaterno, EdUsrPassword, EdUsrRepitePassword})
        e->clear();
    EdUsrEmail->setReadOnly(false);
    // The first six follow; "Respaldos" and "Permisos" keep their marks.
    for (int i = 0; i < 6; ++i)
        m_permisos[i]->setChecked(habilitado);
    BtEditarUsuario->setEnabled(false);
    m_editor->setEnabled(habilitado);
}

void TEmpresaFrm::BtAgregarUsuarioClick()
{
    // Whoever adds an account chooses its rights: only a user who holds the
    // permissions right may do it.
    if (!Sistema::getPermiso(CODIGO_PERMISOS)) {
        muestraMensaje(ERROR_PERMISOS, MSG_ERROR);
        return;
    }
    reiniciaEditor(true);
    BtGuardarUsuario->setText(CONCEPTO_GUARDAR);
}

void TEmpresaFrm::BtEditarUsuarioClick()
{
    if (!Sistema::getPermiso(CODIGO_PERMISOS)) {
        muestraMensaje(ERROR_PERMISOS, MSG_ERROR);
        return;
    }
    if (Sistema::Usuario && EdUsrEmail->text() == Sistema::Usuario->getEmail()) {
        muestraMensaje(ERR_EDICION_PERMISOS, MSG_ERROR);
        return;
    }
    BtGuardarUsuario->setText(ACTUALIZAR);
    // The update goes to the user chosen, not to whatever is typed afterwards.
    EdUsrEmail->setReadOnly(true);
    m_editor->setEnabled(true);
}

Permisos::Banderas TEmpresaFrm::banderas() const
{
    Permisos::Banderas r{};
    for (int i = 0; i < Permisos::NUMERO; ++i)
        r[i] = m_permisos[i]->isChecked();
    return r;
}

void TEmpresaFrm::BtGuardarUsuarioClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    // A refused or failed save keeps what was typed, to correct it.
    if (!(BtGuardarUsuario->text() == ACTUALIZAR ? actualizaPermisos() : guardaUsuarioNuevo()))
        return;
    reiniciaEditor(false);
    recargaUsuarios();
}

bool TEmpresaFrm::actualizaPermisos()
{
    try {
        ConfiguraEmpresa::actualizaPermisos(EdUsrEmail->text(), *Sistema::Negocio,
                                            Signer().crypt(Permisos::cadena(rfcEmpresa(), banderas())), modificador(),
                                            *Sistema::Conexion);
    } catch (const TError &e) {
        muestraMensaje(e.mensaje(), MSG_ERROR);
        return false;
    }
    muestraMensaje(MSG_USUARIO_ACTUALIZADO_EXITO, MSG_INFORMATION);
    return true;
}

bool TEmpresaFrm::guardaUsuarioNuevo()
{
    const QString email = EdUsrEmail->text().trimmed();
    QString error;
    if (email.isEmpty())
        error = QString(CAMPO_REQUERIDO).replace(CAMPO, EdUsrEmail->placeholderText());
    else if (!validaCorreo(email))
        error = ERR_MAIL_NO_VALIDO;
    else if (EdUsrPassword->text().isEmpty())
        error = QString(CAMPO_REQUERIDO).replace(CAMPO, EdUsrPassword->placeholderText());
    else if (EdUsrPassword->text() != EdUsrRepitePassword->text())
        error = ERR_CONTRASENA;
    if (!error.isEmpty()) {
        muestraMensaje(MENSAJE_ERROR + SALTO + error, MSG_ERROR);
        return false;
    }
    ConfiguraEmpresa::TUsuarioNuevo datos;
    datos.email = email;
    datos.password = EdUsrPassword->text();
    datos.nombre = EdUsrNombre->text();
    datos.apellidoPaterno = EdUsrApellidoPaterno->text();
    datos.apellidoMaterno = EdUsrApellidoMaterno->text();
    try {
        ConfiguraEmpresa::agregaUsuario(datos, *Sistema::Negocio,
                                        Signer().crypt(Permisos::cadena(rfcEmpresa(), banderas())), modificador(),
                                        *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(MENSAJE_ERROR + SALTO + QString::fromUtf8(e.what()), MSG_ERROR);
        return false;
    }
    muestraMensaje(MSG_USUARIO_GUARDADO_EXITO, MSG_INFORMATION);
    return true;
}

void TEmpresaFrm::BtCancelarClick()
{
    reiniciaEditor(false);
}
