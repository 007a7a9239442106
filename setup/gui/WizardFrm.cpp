#include "WizardFrm.h"

#include "AltaEmpresa.h"
#include "Banner.h"
#include "ConexionSesion.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "Controles.h"
#include "Dialogos.h"
#include "DireccionesFrm.h"
#include "FicheralCatalogosFrm.h"
#include "FicheralLocalFrm.h"
#include "Formato.h"
#include "Ingreso.h"
#include "LimiteBytes.h"
#include "Log.h"
#include "RestauraRespaldo.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "TelefonoBean.h"
#include "Usuario.h"
#include "UtileriasGui.h"
#include "VerificaUpdate.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Constantes;

namespace {

const QSize kTamanoBoton(120, 32);

constexpr int kMaxTelefonos = 4;
constexpr int kAltoFilaTelefono = 34;

QLabel *etiqueta(const QString &texto, QWidget *padre, const char *nombre = nullptr)
{
    auto *l = Controles::etiqueta(texto, padre, QString::fromUtf8(nombre));
    l->setWordWrap(true);
    return l;
}

QLabel *titulo(const QString &texto, QWidget *padre, int puntos, const QString &claveColor)
{
    auto *l = etiqueta(texto, padre);
    QFont f = l->font();
    f.setPixelSize(puntos);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(
        QStringLiteral("color:%1;").arg(TStyleFrm::instancia().color(claveColor, QColor(0x3C, 0x3C, 0x3C)).name()));
    return l;
}

QLabel *nota(const QString &texto, QWidget *padre)
{
    auto *l = etiqueta(texto, padre);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;")
                         .arg(TStyleFrm::instancia().color(RS_COLORTEXTO, QColor(0x60, 0x60, 0x60)).name()));
    return l;
}

// A box that fills a column of the company database: its limit is the
// column's, counted in bytes as stored.
struct Columna {
    int bytes;
};
Columna columna(const Esquema::Columna &c)
{
    return {c.longitud};
}

QLineEdit *campo(const QString &prompt, int maximo, QWidget *padre, const char *nombre)
{
    auto *e = Controles::campo(prompt, maximo, padre, QString::fromUtf8(nombre));
    e->setMinimumHeight(28);
    return e;
}

QLineEdit *campo(const QString &prompt, Columna c, QWidget *padre, const char *nombre)
{
    QLineEdit *e = campo(prompt, 0, padre, nombre);
    limitaBytes(e, c.bytes);
    return e;
}

QLabel *enlace(const QString &texto, QWidget *padre, const char *nombre)
{
    auto *l = etiqueta(texto, padre, nombre);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(
        QStringLiteral("color:%1;").arg(TStyleFrm::instancia().color(RS_TEXTOAZUL, QColor(0x26, 0xAB, 0xE3)).name()));
    return l;
}

QWidget *pagina(QWidget *padre, const char *nombre)
{
    auto *w = new QWidget(padre);
    w->setObjectName(QString::fromUtf8(nombre));
    return w;
}

using Controles::separador;

} // namespace

TWizardFrm::TWizardFrm(TFicheralLocalFrm *registro, TConfiguracionFicheralFrm *configuracion, QWidget *parent)
    : QWidget(parent, Qt::Window), m_registro(registro), m_configuracion(configuracion)
{
    setObjectName(QStringLiteral("WizardFrm"));
    setWindowTitle(QStringLiteral("Wizard de Configuración"));
    resize(1100, 677);
    setAutoFillBackground(true);
    QPalette fondo = palette();
    fondo.setColor(QPalette::Window, TStyleFrm::instancia().color(RS_FONDO, QColor(0xEB, 0xEB, 0xEB)));
    setPalette(fondo);

    m_paginas = new QStackedWidget(this);
    m_paginas->setObjectName(QStringLiteral("TabControl"));
    m_paginas->addWidget(creaPaginaPerfil());
    m_paginaEmpresa = creaPaginaEmpresa();
    m_paginas->addWidget(m_paginaEmpresa);
    m_paginas->addWidget(creaPaginaLoggin());
    m_paginas->addWidget(creaPaginaRecupera());

    auto *izquierda = new QWidget(this);
    izquierda->setObjectName(QStringLiteral("RcIzquierda"));
    izquierda->setFixedWidth(188);
    izquierda->setStyleSheet(QStringLiteral("#RcIzquierda{background:#ffffff;}"));

    auto *cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(0);
    cuerpo->addWidget(izquierda);
    cuerpo->addWidget(m_paginas, 1);
    cuerpo->addWidget(creaColumnaDerecha());

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(creaBanner());
    raiz->addLayout(cuerpo, 1);

    setTabOrder(EdCorreoElectronico, EdContrasena);
    setTabOrder(EdContrasena, EdRepetirContrasena);
    setTabOrder(EdRepetirContrasena, EdNombre);
    setTabOrder(EdNombre, EdApellidoPaterno);
    setTabOrder(EdApellidoPaterno, EdApellidoMaterno);
    setTabOrder(EdApellidoMaterno, EdNombreEmpresa);
    setTabOrder(EdNombreEmpresa, EdCSD);
    setTabOrder(EdCSD, EdKey);
    setTabOrder(EdKey, EdCSDPass);
    setTabOrder(EdCSDPass, EdRFC);
    setTabOrder(EdRFC, EdRazon);
    setTabOrder(EdRazon, CmbRegimen);

    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
    textosBienvenida();
}

TWizardFrm::~TWizardFrm() = default;

QWidget *TWizardFrm::creaBanner()
{
    auto *banner = new TBanner(Sistema::claveMarca, this);
    auto *logo = new QLabel(banner);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    cargaImagen(IMG_LOGO, logo, Sistema::exePath);
    auto *fila = new QHBoxLayout(banner);
    fila->setContentsMargins(12, 1, 12, 1);
    fila->addWidget(logo);
    fila->addStretch();
    return banner;
}

QWidget *TWizardFrm::creaColumnaDerecha()
{
    auto *columna = new QWidget(this);
    columna->setObjectName(QStringLiteral("RcDerecha"));
    columna->setFixedWidth(188);
    columna->setStyleSheet(QStringLiteral("#RcDerecha{background:#ffffff;}"));
    auto *v = new QVBoxLayout(columna);
    v->setContentsMargins(12, 16, 12, 16);
    v->setSpacing(12);

    const auto accion = [&](const QString &imagen, const QString &texto, const char *nombreImagen,
                            const char *nombreTexto, void (TWizardFrm::*metodo)()) {
        auto *fila = new QHBoxLayout;
        auto *icono = new QLabel(columna);
        icono->setObjectName(QString::fromUtf8(nombreImagen));
        icono->setFixedSize(36, 36);
        icono->setCursor(Qt::PointingHandCursor);
        cargaImagen(imagen, icono, Sistema::exePath);
        auto *liga = enlace(texto, columna, nombreTexto);
        alClic(icono, [this, metodo] { (this->*metodo)(); });
        alClic(liga, [this, metodo] { (this->*metodo)(); });
        fila->addWidget(icono);
        fila->addWidget(liga, 1);
        v->addLayout(fila);
    };
    accion(QStringLiteral("ABRIRCONF"), QStringLiteral("Restaurar desde un respaldo"), "ImgRestaurarRespaldo",
           "TxRestaurarRespaldo", &TWizardFrm::restauraRespaldo);
    accion(QStringLiteral("ABRIRXML"), QStringLiteral("Restaurar desde archivos XML"), "ImgRestaurarXML",
           "TxRestaurarXML", &TWizardFrm::restauraXML);
    v->addStretch();

    // Shown only once a check finds a published version other than ours.
    auto *filaActualizacion = new QHBoxLayout;
    ImgUpdate = new QLabel(columna);
    ImgUpdate->setObjectName(QStringLiteral("ImgUpdate"));
    ImgUpdate->setFixedSize(36, 36);
    ImgUpdate->setScaledContents(true);
    ImgUpdate->setCursor(Qt::PointingHandCursor);
    cargaImagen(IMG_UPDATE, ImgUpdate, Sistema::exePath);
    ImgUpdate->hide();
    TxUpdate = enlace(QStringLiteral("Actualización disponible"), columna, "TxUpdate");
    TxUpdate->hide();
    alClic(ImgUpdate, [this] { TxUpdateClick(); });
    alClic(TxUpdate, [this] { TxUpdateClick(); });
    filaActualizacion->addWidget(ImgUpdate);
    filaActualizacion->addWidget(TxUpdate, 1);
    v->addLayout(filaActualizacion);
    return columna;
}

void TWizardFrm::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    if (evento->spontaneous())
        return; // shown again after being minimised: not a new showing
    if (paginaActual() == PaginaLoggin)
        limpiaContrasenas();
    // A new check on every showing; each sets the indicators from its own answer.
    auto *verificacion = new TVerificaUpdate(TVerificaUpdate::versionPropia(), Sistema::exePath, this);
    connect(verificacion, &TVerificaUpdate::visibilidad, this, [this](bool mostrar) {
        ImgUpdate->setVisible(mostrar);
        TxUpdate->setVisible(mostrar);
        emit actualizacionDisponible(mostrar);
    });
    connect(verificacion, &QThread::finished, verificacion, &QObject::deleteLater);
    verificacion->start();
}

void TWizardFrm::TxUpdateClick()
{
    if (!confirma(MSG_ACTUALIZA_CONFIRMA))
        return;
    // The Updater runs on its own; without it Tabulo still ends.
    const QString updater = Sistema::exePath + UPDATER_EXE;
    if (!QProcess::startDetached(updater, {}, Sistema::exePath)) {
        Log(QStringLiteral("Actualización: no se pudo iniciar ") + updater, 3, Sistema::exePath);
        muestraMensaje(ERR_ACTUALIZA_INICIO.arg(updater), MSG_ERROR);
    }
    nextStep = false;
    close();
}

bool TWizardFrm::eventFilter(QObject *objeto, QEvent *evento)
{
    if (evento->type() == QEvent::FocusIn) {
        // Entering a marked field removes its mark.
        if (objeto == EdCorreoElectronico || objeto == EdNombreEmpresa || objeto == EdCSD || objeto == EdKey
            || objeto == EdCSDPass || objeto == CmbRegimen)
            TStyleFrm::marcaError(static_cast<QWidget *>(objeto), false);
    }
    if (evento->type() == QEvent::FocusOut && objeto == EdNombreEmpresa)
        TStyleFrm::marcaError(EdNombreEmpresa, EdNombreEmpresa->text().isEmpty());
    if (objeto == CmbRegimen && evento->type() == QEvent::KeyPress)
        return true; // chosen with the mouse only
    return QWidget::eventFilter(objeto, evento);
}

QWidget *TWizardFrm::creaPaginaPerfil()
{
    QWidget *p = pagina(this, "TabPerfil");
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(8);

    m_titulos << titulo(QString(), p, 22, RS_TEXTOTITULO);
    m_titulos.last()->setObjectName(QStringLiteral("TxBienvenidaPerfil"));
    v->addWidget(m_titulos.last());
    v->addWidget(titulo(QStringLiteral("Paso 1 de 2"), p, 14, RS_TEXTOSECCION));
    v->addWidget(titulo(QStringLiteral("Edita tu Perfil"), p, 17, RS_TEXTOTITULO));
    m_leyendaUsoExclusivo = nota(QString(), p);
    m_leyendaUsoExclusivo->setObjectName(QStringLiteral("TxLeyendaUsoExclusivo"));
    v->addWidget(m_leyendaUsoExclusivo);
    v->addWidget(separador(p));

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(6);
    EdCorreoElectronico = campo(QStringLiteral("Correo Electrónico"),
                                columna(Esquema::USUARIO_COLUMNAS[Esquema::USUARIO_EMAIL]), p, "EdCorreoElectronico");
    instalaFiltroCorreo(EdCorreoElectronico);
    EdCorreoElectronico->installEventFilter(this);
    g->addWidget(EdCorreoElectronico, 0, 0, 1, 2);
    g->addWidget(nota(QStringLiteral("Tu correo electrónico será tu \"Usuario\" para ingresar al sistema"), p), 1, 0, 1,
                 2);
    EdContrasena = campo(QStringLiteral("Contraseña"), 100, p, "EdContrasena");
    EdContrasena->setEchoMode(QLineEdit::Password);
    EdRepetirContrasena = campo(QStringLiteral("Repetir Contraseña"), 100, p, "EdRepetirContrasena");
    EdRepetirContrasena->setEchoMode(QLineEdit::Password);
    g->addWidget(EdContrasena, 2, 0);
    g->addWidget(EdRepetirContrasena, 2, 1);
    g->addWidget(nota(QStringLiteral("Para utilizar el sistema sin contraseña, deja los campos en blanco."), p), 3, 0,
                 1, 2);
    EdNombre = campo(QStringLiteral("Nombre"), columna(Esquema::PERSONA_COLUMNAS[Esquema::PERSONA_NOMBRE]), p,
                     "EdNombre");
    g->addWidget(EdNombre, 4, 0, 1, 2);
    EdApellidoPaterno = campo(QStringLiteral("Apellido Paterno"),
                              columna(Esquema::PERSONA_COLUMNAS[Esquema::PERSONA_APELLIDOPATERNO]), p,
                              "EdApellidoPaterno");
    EdApellidoMaterno = campo(QStringLiteral("Apellido Materno"),
                              columna(Esquema::PERSONA_COLUMNAS[Esquema::PERSONA_APELLIDOMATERNO]), p,
                              "EdApellidoMaterno");
    g->addWidget(EdApellidoPaterno, 5, 0);
    g->addWidget(EdApellidoMaterno, 5, 1);
    v->addLayout(g);
    v->addWidget(nota(QStringLiteral("Este será el usuario titular del sistema."), p));

    m_contenedorTelefonos = new QWidget(p);
    m_contenedorTelefonos->setObjectName(QStringLiteral("RcTelefonos"));
    m_areaTelefonos = new QVBoxLayout(m_contenedorTelefonos);
    m_areaTelefonos->setContentsMargins(0, 0, 0, 0);
    m_areaTelefonos->setSpacing(0);
    m_contenedorTelefonos->setFixedHeight(0);
    v->addWidget(m_contenedorTelefonos);

    auto *filaAgregar = new QHBoxLayout;
    auto *icono = new QLabel(p);
    cargaImagen(IMG_TELEFONO, icono, Sistema::exePath);
    TxAgregarTelefono = enlace(QStringLiteral("Agregar Teléfono"), p, "TxAgregarTelefono");
    alClic(TxAgregarTelefono, [this] { agregaTelefono(); });
    filaAgregar->addWidget(icono);
    filaAgregar->addWidget(TxAgregarTelefono, 1);
    v->addLayout(filaAgregar);
    v->addStretch();

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *siguiente = botonMarca(QStringLiteral("Siguiente"), p, "BtSiguiente", kTamanoBoton);
    connect(siguiente, &QPushButton::clicked, this, &TWizardFrm::BtSiguienteClick);
    botones->addWidget(siguiente);
    v->addLayout(botones);
    return p;
}

QWidget *TWizardFrm::creaPaginaEmpresa()
{
    QWidget *p = pagina(this, "TabEmpresa");
    auto *scroll = new QScrollArea(p);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *contenido = new QWidget(scroll);
    contenido->setObjectName(QStringLiteral("RcEmpresa"));
    scroll->setWidget(contenido);
    auto *exterior = new QVBoxLayout(p);
    exterior->setContentsMargins(0, 0, 0, 0);

    auto *v = new QVBoxLayout(contenido);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(8);
    m_titulos << titulo(QString(), contenido, 22, RS_TEXTOTITULO);
    m_titulos.last()->setObjectName(QStringLiteral("TxBienvenidaEmpresa"));
    v->addWidget(m_titulos.last());
    v->addWidget(titulo(QStringLiteral("Paso 2 de 2"), contenido, 14, RS_TEXTOSECCION));
    v->addWidget(
        nota(QStringLiteral("Este sistema de escritorio se conectará con nuestros servidores de timbrado en línea "
                            "para que tus comprobantes fiscales digitales sean válidos ante el SAT (Esquema CFDI "
                            "Versión 3.2)"),
             contenido));
    m_leyendaPac = nota(QString(), contenido);
    m_leyendaPac->setObjectName(QStringLiteral("TxLeyendaPac"));
    v->addWidget(m_leyendaPac);
    v->addWidget(separador(contenido));

    v->addWidget(titulo(QStringLiteral("1. Nombre del Negocio"), contenido, 15, RS_TEXTOSECCION));
    EdNombreEmpresa = campo(QStringLiteral("Nombre de la Empresa"),
                            columna(Esquema::NEGOCIO_COLUMNAS[Esquema::NEGOCIO_NOMBRE]), contenido, "EdNombreEmpresa");
    EdNombreEmpresa->installEventFilter(this);
    v->addWidget(EdNombreEmpresa);
    v->addWidget(nota(QStringLiteral("Coloca el nombre de la Empresa."), contenido));

    v->addWidget(titulo(QStringLiteral("2. Configura el Certificado de Sello Digital (CSD) del Emisor"), contenido, 15,
                        RS_TEXTOSECCION));
    v->addWidget(
        nota(QStringLiteral("El sistema lo puedes usar para fines fiscales por lo que es necesario configurarlo con "
                            "un CSD (Certificado de Sello Digital)"),
             contenido));
    const auto archivo = [&](const QString &prompt, const char *nombre, const char *buscar, const char *limpiar) {
        QLineEdit *e = campo(prompt, 0, contenido, nombre);
        e->setReadOnly(true);
        e->installEventFilter(this);
        QAction *borra = e->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                      QLineEdit::TrailingPosition);
        borra->setObjectName(QString::fromUtf8(limpiar));
        borra->setToolTip(QStringLiteral("Limpiar"));
        QAction *busca = e->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        busca->setObjectName(QString::fromUtf8(buscar));
        busca->setToolTip(QStringLiteral("Buscar archivo"));
        return std::pair{e, std::pair{busca, borra}};
    };
    auto [csd, accionesCsd] = archivo(QStringLiteral("Certificado"), "EdCSD", "SearchEditButton2", "ClearEditButton2");
    auto [key, accionesKey] = archivo(QStringLiteral("Llave Privada"), "EdKey", "SearchEditButton1",
                                      "ClearEditButton1");
    EdCSD = csd;
    EdKey = key;
    connect(accionesCsd.first, &QAction::triggered, this, &TWizardFrm::SearchEditButton2Click);
    connect(accionesCsd.second, &QAction::triggered, this, &TWizardFrm::limpiaCertificado);
    connect(accionesKey.first, &QAction::triggered, this, &TWizardFrm::SearchEditButton1Click);
    connect(accionesKey.second, &QAction::triggered, EdKey, &QLineEdit::clear);
    EdCSDPass = campo(QStringLiteral("Password"), 0, contenido, "EdCSDPass");
    EdCSDPass->setEchoMode(QLineEdit::Password);
    EdCSDPass->installEventFilter(this);
    agregaVerPassword(EdCSDPass);

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(16);
    g->addWidget(EdCSD, 0, 0);
    g->addWidget(EdKey, 0, 1);
    g->addWidget(EdCSDPass, 1, 0);
    auto *limpiar = botonMarca(QStringLiteral("Limpiar Campos"), contenido, "BtLimpiarCampos", kTamanoBoton);
    connect(limpiar, &QPushButton::clicked, this, &TWizardFrm::BtLimpiarCamposClick);
    g->addWidget(limpiar, 1, 1, Qt::AlignLeft);
    TxCaducidadCSD = etiqueta(QString(), contenido, "TxCaducidadCSD");
    QFont negrita = TxCaducidadCSD->font();
    negrita.setBold(true);
    TxCaducidadCSD->setFont(negrita);
    TxNoSerieCSDLeyenda = etiqueta(QString(), contenido, "TxNoSerieCSDLeyenda");
    TxNoSerieCSD = etiqueta(QString(), contenido, "TxNoSerieCSD");
    TxNoSerieCSD->setFont(negrita);
    auto *serie = new QHBoxLayout;
    serie->setSpacing(6);
    TxNoSerieCSDLeyenda->setWordWrap(false);
    serie->addWidget(TxNoSerieCSDLeyenda);
    serie->addWidget(TxNoSerieCSD, 1);
    g->addWidget(TxCaducidadCSD, 2, 0);
    g->addLayout(serie, 2, 1);
    v->addLayout(g);

    v->addWidget(titulo(QStringLiteral("3. Escribe tus datos fiscales (Matriz)"), contenido, 15, RS_TEXTOSECCION));
    auto *fiscal = new QGridLayout;
    fiscal->setHorizontalSpacing(16);
    EdRFC = campo(QStringLiteral("RFC"), 13, contenido, "EdRFC");
    EdRFC->setReadOnly(true);
    EdRazon = campo(QStringLiteral("Razón Social"),
                    columna(Esquema::DATOSFISCALES_COLUMNAS[Esquema::DATOSFISCALES_RAZON]), contenido, "EdRazon");
    EdRazon->setReadOnly(true);
    fiscal->addWidget(EdRFC, 0, 0);
    fiscal->addWidget(EdRazon, 0, 1);
    v->addLayout(fiscal);
    m_areaDireccion = new QWidget(contenido);
    m_areaDireccion->setObjectName(QStringLiteral("RcDireccion"));
    auto *areaDireccion = new QVBoxLayout(m_areaDireccion);
    areaDireccion->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_areaDireccion);
    CmbRegimen = new QComboBox(contenido);
    CmbRegimen->setObjectName(QStringLiteral("CmbRegimen"));
    CmbRegimen->setMinimumHeight(28);
    CmbRegimen->setToolTip(QStringLiteral("Régimen Fiscal"));
    CmbRegimen->installEventFilter(this);
    CmbRegimen->setFocusPolicy(Qt::ClickFocus);
    v->addWidget(CmbRegimen);
    v->addStretch();

    auto *botones = new QHBoxLayout;
    BtAnterior = botonMarca(QStringLiteral("Anterior"), contenido, "BtAnterior", kTamanoBoton);
    connect(BtAnterior, &QPushButton::clicked, this, [this] { seleccionaPagina(PaginaPerfil); });
    auto *finalizar = botonMarca(QStringLiteral("Finalizar"), contenido, "BtFinalizar", kTamanoBoton);
    connect(finalizar, &QPushButton::clicked, this, &TWizardFrm::BtFinalizarClick);
    botones->addWidget(BtAnterior);
    botones->addStretch();
    botones->addWidget(finalizar);
    v->addLayout(botones);
    exterior->addWidget(scroll);
    return p;
}

QWidget *TWizardFrm::creaPaginaLoggin()
{
    QWidget *p = pagina(this, "TabLoggin");
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(10);
    m_titulos << titulo(QString(), p, 22, RS_TEXTOTITULO);
    m_titulos.last()->setObjectName(QStringLiteral("TxBienvenidaLoggin"));
    v->addWidget(m_titulos.last());
    v->addWidget(titulo(QStringLiteral("Por favor selecciona una empresa"), p, 15, RS_TEXTOSECCION));

    m_listaEmpresas = new QScrollArea(p);
    m_listaEmpresas->setObjectName(QStringLiteral("ScEmpresas"));
    m_listaEmpresas->setWidgetResizable(true);
    m_listaEmpresas->setFrameShape(QFrame::NoFrame);
    m_contenidoEmpresas = new QWidget(m_listaEmpresas);
    auto *filas = new QVBoxLayout(m_contenidoEmpresas);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(0);
    filas->addStretch();
    m_listaEmpresas->setWidget(m_contenidoEmpresas);
    m_grupoEmpresas = new QButtonGroup(this);
    m_grupoEmpresas->setObjectName(RB_GRUPO_EMPRESA);
    connect(m_grupoEmpresas, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { TxSeleccion->setText(b->objectName()); });
    v->addWidget(m_listaEmpresas);

    auto *seleccion = new QHBoxLayout;
    QLabel *leyendaSeleccion = etiqueta(QStringLiteral("Empresa Seleccionada:"), p);
    leyendaSeleccion->setWordWrap(false);
    seleccion->addWidget(leyendaSeleccion);
    TxSeleccion = etiqueta(QString(), p, "TxSeleccion");
    QFont negrita = TxSeleccion->font();
    negrita.setBold(true);
    TxSeleccion->setFont(negrita);
    seleccion->addWidget(TxSeleccion, 1);
    v->addLayout(seleccion);
    v->addWidget(separador(p));

    auto *candado = new QLabel(p);
    candado->setObjectName(QStringLiteral("ImgCandado"));
    cargaImagen(IMG_CANDADO_LOGGIN, candado, Sistema::exePath);
    auto *acceso = new QHBoxLayout;
    acceso->addWidget(candado, 0, Qt::AlignTop);
    auto *campos = new QVBoxLayout;
    campos->addWidget(etiqueta(QStringLiteral("Por favor ingresa tu usuario y contraseña"), p));
    EdCorreoElectronicoLoggin = campo(QStringLiteral("Correo Electrónico"), 100, p, "EdCorreoElectronicoLoggin");
    instalaFiltroCorreo(EdCorreoElectronicoLoggin);
    EdPasswordLoggin = campo(QStringLiteral("Contraseña"), 100, p, "EdPasswordLoggin");
    EdPasswordLoggin->setEchoMode(QLineEdit::Password);
    campos->addWidget(EdCorreoElectronicoLoggin);
    campos->addWidget(EdPasswordLoggin);
    QLabel *olvide = enlace(QStringLiteral("Olvidé mi contraseña"), p, "TxOlvidarContraseña");
    alClic(olvide, [this] { TxOlvidarContrasenaClick(); });
    campos->addWidget(olvide);
    TxEsperaIngreso = etiqueta(QString(), p, "TxEsperaIngreso");
    TxEsperaIngreso->hide();
    campos->addWidget(TxEsperaIngreso);
    acceso->addLayout(campos, 1);
    v->addLayout(acceso);
    v->addStretch();
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    QPushButton *ingresar = botonMarca(QStringLiteral("Ingresar"), p, "BtIngresar", kTamanoBoton);
    connect(ingresar, &QPushButton::clicked, this, &TWizardFrm::BtIngresarClick);
    botones->addWidget(ingresar);
    v->addLayout(botones);
    return p;
}

QWidget *TWizardFrm::creaPaginaRecupera()
{
    QWidget *p = pagina(this, "TabRecupera");
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(10);
    m_titulos << titulo(QString(), p, 22, RS_TEXTOTITULO);
    m_titulos.last()->setObjectName(QStringLiteral("TxBienvenidaRecupera"));
    v->addWidget(m_titulos.last());
    v->addWidget(titulo(QStringLiteral("Recupera tu Contraseña"), p, 15, RS_TEXTOSECCION));
    auto *usuario = new QHBoxLayout;
    usuario->addWidget(etiqueta(QStringLiteral("Usuario:"), p));
    TxRecuperaEmail = etiqueta(QString(), p, "TxRecuperaEmail");
    usuario->addWidget(TxRecuperaEmail, 1);
    v->addLayout(usuario);
    v->addWidget(etiqueta(QStringLiteral("Ingresa tu Clave de Recuperación de Contraseña"), p));
    EdClaveRecuperacion = campo(QStringLiteral("Clave de Recuperación de Contraseña"), 0, p, "EdClaveRecuperacion");
    v->addWidget(EdClaveRecuperacion);
    v->addWidget(etiqueta(QStringLiteral("Ingresa tu Contraseña"), p));
    EdRecuperaPass = campo(QStringLiteral("Contraseña"), 100, p, "EdRecuperaPass");
    EdRecuperaPass->setEchoMode(QLineEdit::Password);
    EdRecuperaPassRepite = campo(QStringLiteral("Repite Contraseña"), 100, p, "EdRecuperaPassRepite");
    EdRecuperaPassRepite->setEchoMode(QLineEdit::Password);
    v->addWidget(EdRecuperaPass);
    v->addWidget(EdRecuperaPassRepite);
    v->addStretch();
    auto *botones = new QHBoxLayout;
    QPushButton *enviar = botonMarca(QStringLiteral("Enviar Clave"), p, "BtEnviarClave", kTamanoBoton);
    connect(enviar, &QPushButton::clicked, this, &TWizardFrm::BtEnviaClaveClick);
    botones->addWidget(enviar);
    QPushButton *ingresar = botonMarca(QStringLiteral("Ingresar"), p, "BtIngresarRecupera", kTamanoBoton);
    connect(ingresar, &QPushButton::clicked, this, &TWizardFrm::BtIngresarRecuperacionClick);
    botones->addWidget(ingresar);
    botones->addStretch();
    QPushButton *guardar = botonMarca(QStringLiteral("Guardar"), p, "BtGuardar", kTamanoBoton);
    connect(guardar, &QPushButton::clicked, this, &TWizardFrm::BtGuardarClick);
    botones->addWidget(guardar);
    auto *cancelar = botonMarca(QStringLiteral("Cancelar"), p, "BtCancelar", kTamanoBoton);
    connect(cancelar, &QPushButton::clicked, this, [this] { seleccionaPagina(PaginaLoggin); });
    botones->addWidget(cancelar);
    v->addLayout(botones);
    return p;
}

void TWizardFrm::seleccionaPagina(Pagina p)
{
    // No password outlives its page: whoever comes to the login page next
    // types his own.
    if (p == PaginaLoggin)
        limpiaContrasenas();
    m_paginas->setCurrentIndex(int(p));
}

void TWizardFrm::limpiaContrasenas()
{
    for (QLineEdit *e : {EdPasswordLoggin, EdClaveRecuperacion, EdRecuperaPass, EdRecuperaPassRepite})
        e->clear();
}

TWizardFrm::Pagina TWizardFrm::paginaActual() const
{
    return Pagina(m_paginas->currentIndex());
}

void TWizardFrm::textosBienvenida()
{
    const QString bienvenida = QString(MENSAJE_BIENVENIDA).replace(MARCA_SUST, Sistema::marca);
    for (QLabel *t : std::as_const(m_titulos))
        t->setText(bienvenida);
    m_leyendaUsoExclusivo->setText(
        QStringLiteral("Esta información es para uso exclusivo de [marca].").replace(MARCA_SUST, Sistema::marca));
    m_leyendaPac->setText(QStringLiteral("[marca] No. de certificación PAC [numeroPAC]")
                              .replace(MARCA_SUST, Sistema::marca)
                              .replace(NUMERO_PAC, Sistema::numeroAutorizacionPac));
}

void TWizardFrm::initNuevaEmpresa()
{
    textosBienvenida();
    for (QLineEdit *e :
         {EdCorreoElectronico, EdContrasena, EdRepetirContrasena, EdNombre, EdApellidoPaterno, EdApellidoMaterno})
        e->clear();
    limpiaTelefonos();
    initNueva();
    isNuevaNegocio = false;
    BtAnterior->setVisible(true);
}

void TWizardFrm::initNueva()
{
    for (QLineEdit *e : {EdNombreEmpresa, EdCSD, EdKey, EdCSDPass, EdRFC, EdRazon})
        e->clear();
    for (QLabel *l : {TxCaducidadCSD, TxNoSerieCSDLeyenda, TxNoSerieCSD})
        l->clear();
    CmbRegimen->clear();
    nextStep = false;
    preparaDireccion();
    llenaRegimen();
    isNuevaNegocio = true;
    BtAnterior->setVisible(false);
}

void TWizardFrm::initEmpresas()
{
    textosBienvenida();
    for (const auto &[nombre, fila] : std::as_const(listaEmpresas))
        delete fila;
    listaEmpresas.clear();
    TxSeleccion->clear();

    const QStringList empresas = m_registro->getEmpresas();
    if (empresas.isEmpty()) {
        seleccionaPagina(PaginaPerfil);
        initNuevaEmpresa();
        return;
    }
    m_listaEmpresas->setFixedHeight(30 * int(qMin<qsizetype>(empresas.size(), 3)));
    auto *filas = static_cast<QVBoxLayout *>(m_contenidoEmpresas->layout());
    for (const QString &empresa : empresas) {
        const qsizetype barra = empresa.indexOf(QLatin1Char('|'));
        const QString rfc = empresa.left(barra);
        auto *fila = new QWidget(m_contenidoEmpresas);
        fila->setObjectName(REC_CONTENEDOR + rfc);
        // An RFC may hold "&": it names nothing in a style sheet, and a
        // button shows it doubled so that it is not taken for a shortcut.
        QPalette blanco = fila->palette();
        blanco.setColor(QPalette::Window, Qt::white);
        fila->setPalette(blanco);
        fila->setAutoFillBackground(true);
        fila->setFixedHeight(30);
        auto *radio = new QRadioButton(QString(rfc).replace(QLatin1Char('&'), QStringLiteral("&&")), fila);
        radio->setObjectName(rfc);
        m_grupoEmpresas->addButton(radio);
        auto *nombre = etiqueta(barra < 0 ? QString() : empresa.mid(barra + 1), fila);
        auto *h = new QHBoxLayout(fila);
        h->setContentsMargins(8, 0, 8, 0);
        h->addWidget(radio);
        h->addWidget(nombre, 1);
        h->addSpacing(8);
        filas->insertWidget(filas->count() - 1, fila);
        listaEmpresas.append({fila->objectName(), fila});
    }
}

void TWizardFrm::inhabilitaEmpresa(const QString &rfc)
{
    m_registro->deshabilitaEstatusEmpresa(rfc);
    initEmpresas();
}

void TWizardFrm::regresa()
{
    nextStep = false;
    if (m_registro->getNumeroEmpresas() < 1) {
        seleccionaPagina(PaginaPerfil);
        initNuevaEmpresa();
    } else {
        seleccionaPagina(PaginaLoggin);
        initEmpresas();
    }
}

bool TWizardFrm::evaluaConexion(std::unique_ptr<TConexionSesion> &conexion, const QString &almacenado)
{
    return ::evaluaConexion(conexion, almacenado);
}

void TWizardFrm::closeEvent(QCloseEvent *evento)
{
    QWidget::closeEvent(evento);
    emit cerrado(nextStep);
}

// ── Phone rows ──

void TWizardFrm::limpiaTelefonos()
{
    for (const auto &[nombre, fila] : std::as_const(lTelefono))
        delete fila;
    lTelefono.clear();
    cTelefonos = 0;
    m_contenedorTelefonos->setFixedHeight(0);
    TxAgregarTelefono->setEnabled(true);
}

void TWizardFrm::agregaTelefono()
{
    if (lTelefono.size() >= kMaxTelefonos)
        return;
    ++cTelefonos;
    auto *fila = new TTelefonoBean(cTelefonos, m_contenedorTelefonos);
    limitaBytes(fila->numero(), Esquema::TELEFONO_COLUMNAS[Esquema::TELEFONO_NUMERO].longitud);
    limitaBytes(fila->extension(), Esquema::TELEFONO_COLUMNAS[Esquema::TELEFONO_EXTENCION].longitud);
    cargaImagen(IMG_DELETE, fila->imagenBorrar(), Sistema::exePath);
    connect(fila, &TTelefonoBean::borrarClick, this, &TWizardFrm::eliminaTelefono);
    lTelefono.append({fila->objectName(), fila});
    m_areaTelefonos->addWidget(fila);
    m_contenedorTelefonos->setFixedHeight(kAltoFilaTelefono * int(lTelefono.size()));
    TxAgregarTelefono->setEnabled(lTelefono.size() < kMaxTelefonos);
}

void TWizardFrm::eliminaTelefono(const QString &nombreImagen)
{
    const QString contenedor = nombreImagen.mid(1);
    for (qsizetype i = 0; i < lTelefono.size(); ++i) {
        if (lTelefono.at(i).first != contenedor)
            continue;
        TTelefonoBean *fila = lTelefono.takeAt(i).second;
        m_areaTelefonos->removeWidget(fila);
        fila->deleteLater();
        m_contenedorTelefonos->setFixedHeight(kAltoFilaTelefono * int(lTelefono.size()));
        TxAgregarTelefono->setEnabled(true);
        return;
    }
}

// ── Navigation and validation ──

void TWizardFrm::BtSiguienteClick()
{
    for (QWidget *w : {static_cast<QWidget *>(EdCorreoElectronico), static_cast<QWidget *>(EdContrasena),
                       static_cast<QWidget *>(EdRepetirContrasena), static_cast<QWidget *>(EdCorreoElectronicoLoggin),
                       static_cast<QWidget *>(EdPasswordLoggin)})
        TStyleFrm::marcaError(w, false);
    QString errorCorreo;
    if (AltaEmpresa::correoTitular(EdCorreoElectronico->text(), errorCorreo).isEmpty()) {
        TStyleFrm::marcaError(EdCorreoElectronico, true);
        muestraMensaje(errorCorreo, MSG_ERROR);
        return;
    }
    if (EdContrasena->text() != EdRepetirContrasena->text()) {
        TStyleFrm::marcaError(EdContrasena, true);
        TStyleFrm::marcaError(EdRepetirContrasena, true);
        muestraMensaje(ERR_CONTRASENA, MSG_ERROR);
        return;
    }
    seleccionaPagina(PaginaEmpresa);
}

bool TWizardFrm::validaEmpresa()
{
    QStringList mensajes;
    const auto requerido = [&](QWidget *campo, const QString &prompt, const QString &plantilla) {
        TStyleFrm::marcaError(campo, true);
        mensajes << QString(plantilla).replace(CAMPO, prompt);
    };
    // Blanks alone are no name: it is stored trimmed.
    if (EdNombreEmpresa->text().trimmed().isEmpty())
        requerido(EdNombreEmpresa, EdNombreEmpresa->placeholderText(), CAMPO_REQUERIDO);
    if (EdCSD->text().isEmpty())
        requerido(EdCSD, EdCSD->placeholderText(), CAMPO_REQUERIDO);
    if (EdKey->text().isEmpty())
        requerido(EdKey, EdKey->placeholderText(), CAMPO_REQUERIDO);
    if (EdCSDPass->text().isEmpty())
        requerido(EdCSDPass, EdCSDPass->placeholderText(), CAMPO_REQUERIDO);
    validaCodigoPostal(mensajes);
    if (CmbRegimen->currentIndex() < 1)
        requerido(CmbRegimen, CmbRegimen->itemText(0), CAMPO_REQUERIDO);
    if (!mensajes.isEmpty()) {
        muestraMensaje(MENSAJE_ERROR + mensajes.join(SALTO), MSG_ERROR);
        return false;
    }
    if (!validaCertificado(EdCSD->text().trimmed(), EdKey->text().trimmed(), EdCSDPass->text().trimmed())) {
        if (EdKey->text().isEmpty()) {
            TStyleFrm::marcaError(EdKey, true);
            muestraMensaje(ERR_LLAVE_PRIVADA_REQUERIDO, MSG_ERROR);
        } else if (EdCSDPass->text().isEmpty()) {
            TStyleFrm::marcaError(EdCSDPass, true);
            muestraMensaje(ERR_PASS_CERTIFICADO_REQUERIDO, MSG_ERROR);
        }
        return false;
    }
    return true;
}

void TWizardFrm::BtFinalizarClick()
{
    if (!validaEmpresa())
        return;
    creaEmpresa();
}

// ── Seal certificate intake ──

void TWizardFrm::SearchEditButton1Click()
{
    TStyleFrm::marcaError(EdKey, false);
    const QString ruta = TDialogos::actual().abreArchivo(QStringLiteral("Llave Privada"),
                                                         QStringLiteral("Llave privada (*.key)"), this);
    if (!ruta.isEmpty())
        EdKey->setText(ruta);
}

void TWizardFrm::SearchEditButton2Click()
{
    TStyleFrm::marcaError(EdCSD, false);
    const auto info = eligeCertificadoCSD(EdCSD, this);
    if (info.isEmpty())
        return;
    TxCaducidadCSD->setText(CN_CADUCIDAD + Formato::fecha(QDate::fromString(info.value(CERT_VALIDTOSTR), Qt::ISODate)));
    TxNoSerieCSDLeyenda->setText(CN_NO_SERIE);
    TxNoSerieCSD->setText(info.value(CERT_SERIALNUMBER).trimmed());
    EdRFC->setText(info.value(CERT_RFC));
    EdRazon->setText(info.value(CERT_OID_41).trimmed());
    llenaRegimen();
}

void TWizardFrm::limpiaCertificado()
{
    for (QLineEdit *e : {EdCSD, EdKey, EdCSDPass})
        e->clear();
    for (QLabel *l : {TxCaducidadCSD, TxNoSerieCSDLeyenda, TxNoSerieCSD})
        l->clear();
}

void TWizardFrm::BtLimpiarCamposClick()
{
    limpiaCertificado();
    EdRFC->clear();
    EdRazon->clear();
    llenaRegimen();
}

// ── Restoring ──

void TWizardFrm::restauraRespaldo()
{
    const QString archivo = TDialogos::actual().abreArchivo(QStringLiteral("Restaurar desde un respaldo"),
                                                            QStringLiteral("Respaldo (*.tolvak33)"), this);
    if (archivo.isEmpty())
        return;
    const QString rfc = RestauraRespaldo::rfcDeRespaldo(archivo);
    if (rfc.isEmpty()) {
        Log(QStringLiteral("Respaldo sin empresa reconocible: ") + archivo, 3, Sistema::exePath);
        muestraMensaje(ERR_RESPALDO_NO_VALIDO, MSG_ERROR);
        return;
    }
    try {
        RestauraRespaldo::restaura(archivo, rfc, TSettings::texto(Ajuste::RespaldoPassword), parametrosConexion(rfc),
                                   *m_registro);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Respaldo ") + rfc + QStringLiteral(" no restaurado: ") + QString::fromUtf8(e.what()), 3,
            Sistema::exePath);
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    initEmpresas();
    seleccionaPagina(PaginaLoggin);
}

void TWizardFrm::restauraXML()
{
    if (abreImportacionXML)
        abreImportacionXML();
    regresa();
}

// ── Login and password recovery ──

bool TWizardFrm::compruebaEntrada()
{
    if (TxSeleccion->text().isEmpty()) {
        muestraMensaje(ERR_SELECCION_EMPRESA, MSG_ERROR);
        return false;
    }
    if (EdCorreoElectronicoLoggin->text().isEmpty()) {
        muestraMensaje(ERR_SELECCION_CORREO_ELECTRONICO, MSG_ERROR);
        return false;
    }
    return true;
}

void TWizardFrm::BtIngresarClick()
{
    nextStep = false;
    if (m_esperandoIngreso || !compruebaEntrada())
        return;
    if (!esperaIngreso(Ingreso::TFrenoIngreso::instancia().espera(EdCorreoElectronicoLoggin->text())))
        return;
    // The password exactly as typed: a trailing blank is part of it.
    Ingreso::TResultado r = Ingreso::ingresa(TxSeleccion->text(), EdCorreoElectronicoLoggin->text(),
                                             EdPasswordLoggin->text(), *m_registro);
    for (const QString &mensaje : std::as_const(r.mensajes))
        muestraMensaje(mensaje, MSG_ERROR);
    if (r.desactivada)
        initEmpresas();
    if (!r.exito())
        return;
    Ingreso::abreSesion(std::move(r));
    nextStep = true;
    close();
}

bool TWizardFrm::esperaIngreso(qint64 ms)
{
    if (ms <= 0)
        return true;
    // The window keeps painting and counts down; the attempt goes on after.
    m_esperandoIngreso = true;
    QPushButton *ingresar = findChild<QPushButton *>(QStringLiteral("BtIngresar"));
    ingresar->setEnabled(false);
    QElapsedTimer reloj;
    reloj.start();
    QEventLoop bucle;
    QTimer tic;
    const auto muestra = [&] {
        const qint64 resta = ms - reloj.elapsed();
        if (resta <= 0 || !isVisible()) {
            bucle.quit();
            return;
        }
        TxEsperaIngreso->setText(MSG_ESPERA_INGRESO.arg(
            Formato::cantidad((resta + 999) / 1000, QStringLiteral("segundo"), QStringLiteral("segundos"))));
    };
    connect(&tic, &QTimer::timeout, this, muestra);
    TxEsperaIngreso->show();
    muestra();
    tic.start(100);
    if (reloj.elapsed() < ms && isVisible())
        bucle.exec();
    tic.stop();
    TxEsperaIngreso->hide();
    TxEsperaIngreso->clear();
    ingresar->setEnabled(true);
    m_esperandoIngreso = false;
    return isVisible() && paginaActual() == PaginaLoggin;
}

void TWizardFrm::TxOlvidarContrasenaClick()
{
    if (!compruebaEntrada())
        return;
    TxRecuperaEmail->setText(EdCorreoElectronicoLoggin->text().trimmed());
    EdClaveRecuperacion->clear();
    EdRecuperaPass->clear();
    EdRecuperaPassRepite->clear();
    findChild<QPushButton *>(QStringLiteral("BtGuardar"))->setEnabled(false);
    seleccionaPagina(PaginaRecupera);
}

void TWizardFrm::BtEnviaClaveClick()
{
    // The window waits for the relay. A key that did not leave is said, or the
    // user would wait for a mail that never comes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = Ingreso::enviaClave(TxSeleccion->text(), TxRecuperaEmail->text().trimmed(), *m_registro);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        muestraMensaje(error, MSG_ERROR);
}

void TWizardFrm::BtIngresarRecuperacionClick()
{
    if (!Ingreso::claveValida(TxSeleccion->text(), TxRecuperaEmail->text(), EdClaveRecuperacion->text(), *m_registro)) {
        muestraMensaje(ERR_CLAVE_RECUPERACION, MSG_ERROR);
        return;
    }
    findChild<QPushButton *>(QStringLiteral("BtGuardar"))->setEnabled(true);
}

void TWizardFrm::BtGuardarClick()
{
    QString mensaje;
    const bool guardado = Ingreso::guardaPassword(TxSeleccion->text(), TxRecuperaEmail->text().trimmed(),
                                                  EdClaveRecuperacion->text(), EdRecuperaPass->text(),
                                                  EdRecuperaPassRepite->text(), *m_registro, mensaje);
    muestraMensaje(mensaje, guardado ? MSG_INFORMATION : MSG_ERROR);
    if (guardado)
        seleccionaPagina(PaginaLoggin);
}

// ── Address panel and régimen ──

void TWizardFrm::preparaDireccion()
{
    TDireccionesFrm *direccion = TDireccionesFrm::compartido();
    direccion->inicializaDireccion(true);
    direccion->insertaEn(m_areaDireccion);
}

void TWizardFrm::llenaRegimen()
{
    TFicheralCatalogosFrm::inicializaRegimenFiscal(CmbRegimen, EdRFC->text().trimmed());
}

void TWizardFrm::validaCodigoPostal(QStringList &mensajes)
{
    QComboBox *cp = TDireccionesFrm::compartido()->cmbCodigoPostal();
    const QString placeholder = cp->itemText(0);
    if (cp->currentIndex() < 1 && cp->currentText() == TDireccionesFrm::textoSinCodigoPostal()) {
        TStyleFrm::marcaError(cp, true);
        mensajes << QString(CAMPO_REQUERIDO).replace(CAMPO, placeholder);
    } else if (cp->currentText().size() < 5) {
        TStyleFrm::marcaError(cp, true);
        mensajes << QString(CAMPO_NO_VALIDO).replace(CAMPO, placeholder);
    }
}

// ── Company creation ──

TDatosEmpresaNueva TWizardFrm::datosCapturados() const
{
    TDatosEmpresaNueva d;
    d.email = EdCorreoElectronico->text();
    d.password = EdContrasena->text();
    d.nombre = EdNombre->text();
    d.apellidoPaterno = EdApellidoPaterno->text();
    d.apellidoMaterno = EdApellidoMaterno->text();
    for (const auto &[nombre, fila] : lTelefono)
        d.telefonos.append({fila->numero()->text(), fila->extension()->text(), fila->tipo()->currentIndex()});
    d.nombreEmpresa = EdNombreEmpresa->text();
    d.certificado = EdCSD->text().trimmed();
    d.llave = EdKey->text().trimmed();
    d.passwordLlave = EdCSDPass->text();
    d.rfc = EdRFC->text();
    d.razon = EdRazon->text();
    d.regimen = CmbRegimen->currentIndex() > 0 ? CmbRegimen->currentText() : QString();
    d.domicilio = CreaEmpresa::direccionCapturada(TDireccionesFrm::compartido()->direccion());
    d.logo = logoPorDefecto();
    return d;
}

QByteArray TWizardFrm::logoPorDefecto()
{
    return AltaEmpresa::logoPorDefecto();
}

TParametrosConexion TWizardFrm::parametrosConexion(const QString &rfc) const
{
    return {m_configuracion->getMotorFicheral(), m_configuracion->getUsuario(),     m_configuracion->getPassword(),
            m_configuracion->getServidor(),      m_configuracion->getFicheral(rfc), m_configuracion->getPuerto()};
}

void TWizardFrm::creaEmpresa()
{
    const TDatosEmpresaNueva datos = datosCapturados();
    const QString rfc = datos.rfc.trimmed();
    nextStep = false;
    if (!isNuevaNegocio) {
        try {
            TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos, nullptr, parametrosConexion(rfc), *m_registro);
            Sistema::Conexion = std::move(creada.conexion);
            Sistema::initNuevoNegocio(*creada.enlace);
        } catch (const std::exception &e) {
            muestraMensaje(ERR_CREAR_EMPRESA + QString::fromUtf8(e.what()), MSG_ERROR);
            return;
        }
        nextStep = true;
        close();
        return;
    }

    if (!m_registro->getEmpresaDetalle(rfc).isEmpty()) {
        muestraMensaje(QStringLiteral("Ya existe la empresa"), MSG_WARNING);
        return;
    }
    if (!Sistema::Usuario) {
        muestraMensaje(ERR_CREAR_EMPRESA + QStringLiteral("no hay una sesión abierta."), MSG_ERROR);
        return;
    }
    // The user stays in the company open now: the session is not touched.
    try {
        CreaEmpresa::creaEmpresa(datos, Sistema::Usuario.get(), parametrosConexion(rfc), *m_registro);
    } catch (const std::exception &e) {
        muestraMensaje(ERR_CREAR_EMPRESA + QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    nextStep = true;
    muestraMensaje(EMPRESA_EXITO, MSG_INFORMATION);
    emit empresaAgregada();
}
