/*
 * Builds and drives the start window. The constructor creates the four pages, stacks them in
 * `Pagina` order, connects their signals to the handlers here, and lays out the banner, two side
 * columns and the page stack. Page changes go through `seleccionaPagina`, which empties passwords
 * whenever the login page comes up. `nextStep` is reset before each attempt and set only on
 * success, and `closeEvent` reports it through `cerrado`. `isNuevaNegocio` selects how
 * `creaEmpresa` behaves: on first run it creates the company and opens a session for it, and with
 * a session already open it adds a company to that session.
 */
#include "WizardFrm.h"

#include "AltaEmpresa.h"
#include "Banner.h"
#include "ConexionSesion.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Dialogos.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "Log.h"
#include "RestauraRespaldo.h"
#include "Settings.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "VerificaUpdate.h"
#include "WizardComun.h"
#include "WizardPaginaEmpresa.h"
#include "WizardPaginaLoggin.h"
#include "WizardPaginaPerfil.h"
#include "WizardPaginaRecupera.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Constantes;

// The frame does not own `registro` and `configuracion`, and both must outlive it. `registro` is
// dereferenced right away for the pages, so it must not be null.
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

    m_perfil = new TWizardPaginaPerfil(this);
    m_empresa = new TWizardPaginaEmpresa(this);
    m_loggin = new TWizardPaginaLoggin(*m_registro, this);
    // The recovery page keeps a reference to the login page, so the login page has to be created
    // first.
    m_recupera = new TWizardPaginaRecupera(*m_registro, *m_loggin, this);
    connect(m_perfil, &TWizardPaginaPerfil::siguiente, this, &TWizardFrm::BtSiguienteClick);
    connect(m_empresa, &TWizardPaginaEmpresa::anterior, this, [this] { seleccionaPagina(PaginaPerfil); });
    connect(m_empresa, &TWizardPaginaEmpresa::finalizar, this, &TWizardFrm::BtFinalizarClick);
    connect(m_loggin, &TWizardPaginaLoggin::ingresar, this, &TWizardFrm::BtIngresarClick);
    connect(m_loggin, &TWizardPaginaLoggin::olvideContrasena, this, &TWizardFrm::TxOlvidarContrasenaClick);
    connect(m_recupera, &TWizardPaginaRecupera::terminada, this, [this] { seleccionaPagina(PaginaLoggin); });

    // `seleccionaPagina` and `paginaActual` cast directly between the stack index and `Pagina`, so
    // the pages must be added in enum order (profile 0, company 1, login 2, recovery 3).
    m_paginas = new QStackedWidget(this);
    m_paginas->setObjectName(QStringLiteral("TabControl"));
    m_paginas->addWidget(m_perfil);
    m_paginas->addWidget(m_empresa);
    m_paginas->addWidget(m_loggin);
    m_paginas->addWidget(m_recupera);

    // The blank left column has the same fixed 188 pixels as the right column, so the pages stay
    // centred.
    auto *izquierda = new QWidget(this);
    izquierda->setObjectName(QStringLiteral("RcIzquierda"));
    izquierda->setFixedWidth(188);
    izquierda->setStyleSheet(QStringLiteral("#RcIzquierda{background:#ffffff;}"));

    auto *cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(0);
    cuerpo->addWidget(izquierda);
    // Only the page stack has a stretch factor, so it alone takes extra width when the window
    // grows.
    cuerpo->addWidget(m_paginas, 1);
    cuerpo->addWidget(creaColumnaDerecha());

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(creaBanner());
    raiz->addLayout(cuerpo, 1);

    // The first two pages are one form: the profile's boxes, then the company's.
    const QList<QWidget *> foco = m_perfil->ordenDeFoco() + m_empresa->ordenDeFoco();
    // Each box is chained to the one before it, so a list of three boxes a, b, c gives a→b and
    // b→c. An empty or one-item list sets no order.
    for (qsizetype i = 1; i < foco.size(); ++i)
        setTabOrder(foco.at(i - 1), foco.at(i));

    // `screen()` can be null, and then the window keeps its default position. Centring uses the
    // 1100×677 size set above.
    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
    // The pages start with no title text, so the welcome texts are filled in once they all exist.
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

    // The lambda captures `columna` and `v` by reference, which is safe only because it runs
    // inside this function. The click handlers capture `this` and `metodo` by value because they
    // outlive it.
    const auto accion = [&](const QString &imagen, const QString &texto, const char *nombreImagen,
                            const char *nombreTexto, void (TWizardFrm::*metodo)()) {
        auto *fila = new QHBoxLayout;
        auto *icono = new QLabel(columna);
        icono->setObjectName(QString::fromUtf8(nombreImagen));
        icono->setFixedSize(36, 36);
        icono->setCursor(Qt::PointingHandCursor);
        cargaImagen(imagen, icono, Sistema::exePath);
        auto *liga = WizardComun::enlace(texto, columna, nombreTexto);
        // The icon and its text run the same method, so either one can be clicked.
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
    // The update icon and text are kept as members because every later showing sets their
    // visibility again.
    ImgUpdate = new QLabel(columna);
    ImgUpdate->setObjectName(QStringLiteral("ImgUpdate"));
    ImgUpdate->setFixedSize(36, 36);
    ImgUpdate->setScaledContents(true);
    ImgUpdate->setCursor(Qt::PointingHandCursor);
    cargaImagen(IMG_UPDATE, ImgUpdate, Sistema::exePath);
    ImgUpdate->hide();
    TxUpdate = WizardComun::enlace(QStringLiteral("Actualización disponible"), columna, "TxUpdate");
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
    // A new showing that lands on the login page starts with empty password boxes.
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
    // If the user declines, nothing changes and the wizard stays open.
    if (!confirma(MSG_ACTUALIZA_CONFIRMA))
        return;
    // The Updater runs on its own; without it Tabulo still ends.
    const QString updater = Sistema::exePath + UPDATER_EXE;
    // The updater is started detached, so it keeps running after this process exits. If it cannot
    // start, the failure is logged at level 3 and reported, but the wizard still closes.
    if (!QProcess::startDetached(updater, {}, Sistema::exePath)) {
        Log(QStringLiteral("Actualización: no se pudo iniciar ") + updater, 3, Sistema::exePath);
        muestraMensaje(ERR_ACTUALIZA_INICIO.arg(updater), MSG_ERROR);
    }
    // A false `nextStep` makes the close emit `cerrado(false)`, so the program ends instead of
    // opening the main window.
    nextStep = false;
    close();
}

// ── Pages ──

QWidget *TWizardFrm::paginaEmpresa() const
{
    return m_empresa;
}

void TWizardFrm::seleccionaPagina(Pagina p)
{
    // No password outlives its page: whoever comes to the login page next
    // types his own.
    if (p == PaginaLoggin)
        limpiaContrasenas();
    // This cast relies on the stack order matching the enum.
    m_paginas->setCurrentIndex(int(p));
}

void TWizardFrm::limpiaContrasenas()
{
    m_loggin->limpiaContrasena();
    m_recupera->limpiaContrasenas();
}

TWizardFrm::Pagina TWizardFrm::paginaActual() const
{
    // The reverse cast is valid only while the four pages sit at indices 0–3 in enum order.
    return Pagina(m_paginas->currentIndex());
}

void TWizardFrm::textosBienvenida()
{
    // `replace` changes the string in place, so it works on a copy of the constant. Every
    // occurrence of `MARCA_SUST` becomes the brand.
    const QString bienvenida = QString(MENSAJE_BIENVENIDA).replace(MARCA_SUST, Sistema::marca);
    m_perfil->ponTextos(bienvenida);
    m_empresa->ponTextos(bienvenida);
    m_loggin->ponTextos(bienvenida);
    m_recupera->ponTextos(bienvenida);
}

void TWizardFrm::initNuevaEmpresa()
{
    // This is the first-run path. It clears the profile, resets the company page through
    // `initNueva`, then sets `isNuevaNegocio` back to false and shows Anterior so the user can
    // return to the profile. `creaEmpresa` will then open a session for the new company.
    textosBienvenida();
    m_perfil->limpia();
    initNueva();
    isNuevaNegocio = false;
    m_empresa->setAnteriorVisible(true);
}

void TWizardFrm::initNueva()
{
    // This path is for adding a company while a session is open. Anterior is hidden because the
    // profile page is not part of this flow, and `isNuevaNegocio` true sends `creaEmpresa` down
    // the adding branch.
    m_empresa->limpia();
    nextStep = false;
    isNuevaNegocio = true;
    m_empresa->setAnteriorVisible(false);
}

void TWizardFrm::initEmpresas()
{
    textosBienvenida();
    // The login page gets the list even when it is empty. With no companies at all, the wizard
    // switches to the profile page and starts the first-run flow.
    const QStringList empresas = m_registro->getEmpresas();
    m_loggin->muestraEmpresas(empresas);
    if (empresas.isEmpty()) {
        seleccionaPagina(PaginaPerfil);
        initNuevaEmpresa();
    }
}

void TWizardFrm::inhabilitaEmpresa(const QString &rfc)
{
    // After the company's status is disabled, the list is reloaded so the login page shows the
    // change. If the reloaded list is empty, the first-run flow starts.
    m_registro->deshabilitaEstatusEmpresa(rfc);
    initEmpresas();
}

void TWizardFrm::regresa()
{
    nextStep = false;
    // With fewer than one registered company the wizard goes to the first-run profile page,
    // otherwise to the login page with a fresh list.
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
    // The `::` prefix calls the free function of the same name. Without it, the call would resolve
    // to this static member and recurse.
    return ::evaluaConexion(conexion, almacenado);
}

void TWizardFrm::closeEvent(QCloseEvent *evento)
{
    // The event is never ignored, so the window always closes, and `cerrado` follows on every
    // close.
    QWidget::closeEvent(evento);
    emit cerrado(nextStep);
}

// ── Navigation ──

void TWizardFrm::BtSiguienteClick()
{
    // Old marks are cleared on both the profile and login pages first. The wizard moves on only if
    // the profile validates, and otherwise stays with the marks `valida` set.
    m_perfil->quitaMarcas();
    m_loggin->quitaMarcas();
    if (m_perfil->valida())
        seleccionaPagina(PaginaEmpresa);
}

void TWizardFrm::BtFinalizarClick()
{
    // `valida` shows its own messages, so an invalid page just returns without creating anything.
    if (!m_empresa->valida())
        return;
    creaEmpresa();
}

// ── Restoring ──

void TWizardFrm::restauraRespaldo()
{
    // An empty file name means the dialog was cancelled.
    const QString archivo = TDialogos::actual().abreArchivo(QStringLiteral("Restaurar desde un respaldo"),
                                                            QStringLiteral("Respaldo (*.tolvak33)"), this);
    if (archivo.isEmpty())
        return;
    // The RFC is read from the backup itself. An empty result means no company was recognised, and
    // the wizard logs it, reports it and stops.
    const QString rfc = RestauraRespaldo::rfcDeRespaldo(archivo);
    if (rfc.isEmpty()) {
        Log(QStringLiteral("Respaldo sin empresa reconocible: ") + archivo, 3, Sistema::exePath);
        muestraMensaje(ERR_RESPALDO_NO_VALIDO, MSG_ERROR);
        return;
    }
    try {
        // The restore uses the stored backup password and the connection parameters for that RFC.
        // Any `std::exception` is logged, shown to the user, and leaves the wizard on its current
        // page.
        RestauraRespaldo::restaura(archivo, rfc, TSettings::texto(Ajuste::RespaldoPassword), parametrosConexion(rfc),
                                   *m_registro);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Respaldo ") + rfc + QStringLiteral(" no restaurado: ") + QString::fromUtf8(e.what()), 3,
            Sistema::exePath);
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    // After a successful restore the list is reloaded, and then the login page is selected, which
    // also empties its passwords.
    initEmpresas();
    seleccionaPagina(PaginaLoggin);
}

void TWizardFrm::restauraXML()
{
    // The callback may be unset. Either way, `regresa` then picks the profile or login page from
    // the company count.
    if (abreImportacionXML)
        abreImportacionXML();
    regresa();
}

// ── Login ──

void TWizardFrm::BtIngresarClick()
{
    // Resetting `nextStep` keeps a failed attempt from leaving an earlier true behind. An empty
    // optional ends the attempt with no further action.
    nextStep = false;
    std::optional<Ingreso::TResultado> r = m_loggin->ingresa();
    if (!r)
        return;
    // A deactivated company reloads the list even when the login fails. Only on success is the
    // result moved into the session and the window closed with `nextStep` true.
    if (r->desactivada)
        initEmpresas();
    if (!r->exito())
        return;
    Ingreso::abreSesion(std::move(*r));
    nextStep = true;
    close();
}

void TWizardFrm::TxOlvidarContrasenaClick()
{
    // Recovery starts only if the login entry passes its check, and the e-mail is passed on
    // trimmed.
    if (!m_loggin->compruebaEntrada())
        return;
    m_recupera->inicia(m_loggin->correo().trimmed());
    seleccionaPagina(PaginaRecupera);
}

// ── Company creation ──

TDatosEmpresaNueva TWizardFrm::datosCapturados() const
{
    // The profile page and then the company page write into the same struct, and the logo is
    // always the default one.
    TDatosEmpresaNueva d;
    m_perfil->llenaDatos(d);
    m_empresa->llenaDatos(d);
    d.logo = AltaEmpresa::logoPorDefecto();
    return d;
}

TParametrosConexion TWizardFrm::parametrosConexion(const QString &rfc) const
{
    // The braced values must stay in the field order of `TParametrosConexion`. Only the database
    // name depends on `rfc`.
    return {m_configuracion->getMotorFicheral(), m_configuracion->getUsuario(),     m_configuracion->getPassword(),
            m_configuracion->getServidor(),      m_configuracion->getFicheral(rfc), m_configuracion->getPuerto()};
}

void TWizardFrm::creaEmpresa()
{
    const TDatosEmpresaNueva datos = datosCapturados();
    // The trimmed RFC is used for the duplicate lookup and the connection, while `datos.rfc` keeps
    // the text as captured.
    const QString rfc = datos.rfc.trimmed();
    nextStep = false;
    // In the first-run branch no user is passed. The new company's connection becomes
    // `Sistema::Conexion`, the business is initialised from its link, and the window closes with
    // `nextStep` true. On an exception the message is shown and the wizard stays, with `nextStep`
    // false.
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

    // In the adding branch, a non-empty detail for the RFC means the company is already
    // registered.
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
    // The window stays open here. The main window learns of the new company through
    // `empresaAgregada`.
    nextStep = true;
    muestraMensaje(EMPRESA_EXITO, MSG_INFORMATION);
    emit empresaAgregada();
}
