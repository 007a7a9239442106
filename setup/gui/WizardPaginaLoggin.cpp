/*
 * Builds the login page: a scrolling list of company rows with radio buttons, a bold label with
 * the chosen RFC, the e-mail and password boxes, a forgot-password link and "Ingresar". The button
 * only emits ingresar. The owner then calls ingresa(), which checks the entry, waits out the login
 * brake's delay for that e-mail while counting it down, runs Ingreso::ingresa with the registry
 * and shows each message it returns. The chosen company is kept only as TxSeleccion's text. The
 * button group writes it and muestraEmpresas clears it, and the recovery page reads it through
 * empresaSeleccionada.
 */
#include "WizardPaginaLoggin.h"

#include "Constantes.h"
#include "Controles.h"
#include "Formato.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "WizardComun.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Constantes;
using namespace WizardComun;

TWizardPaginaLoggin::TWizardPaginaLoggin(TFicheralLocalFrm &registro, QWidget *parent)
    : QWidget(parent), m_registro(registro)
{
    setObjectName(QStringLiteral("TabLoggin"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(10);
    m_titulo = titulo(QString(), this, 22, RS_TEXTOTITULO);
    m_titulo->setObjectName(QStringLiteral("TxBienvenidaLoggin"));
    v->addWidget(m_titulo);
    v->addWidget(titulo(QStringLiteral("Por favor selecciona una empresa"), this, 15, RS_TEXTOSECCION));

    m_listaEmpresas = new QScrollArea(this);
    m_listaEmpresas->setObjectName(QStringLiteral("ScEmpresas"));
    m_listaEmpresas->setWidgetResizable(true);
    m_listaEmpresas->setFrameShape(QFrame::NoFrame);
    m_contenidoEmpresas = new QWidget(m_listaEmpresas);
    auto *filas = new QVBoxLayout(m_contenidoEmpresas);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(0);
    // The stretch stays last so that the rows, inserted before it, pack at the top of the list.
    filas->addStretch();
    m_listaEmpresas->setWidget(m_contenidoEmpresas);
    m_grupoEmpresas = new QButtonGroup(this);
    m_grupoEmpresas->setObjectName(RB_GRUPO_EMPRESA);
    // The label gets the radio's object name, which is the plain RFC, not its text, where an "&"
    // is doubled.
    connect(m_grupoEmpresas, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { TxSeleccion->setText(b->objectName()); });
    v->addWidget(m_listaEmpresas);

    auto *seleccion = new QHBoxLayout;
    QLabel *leyendaSeleccion = etiqueta(QStringLiteral("Empresa Seleccionada:"), this);
    leyendaSeleccion->setWordWrap(false);
    seleccion->addWidget(leyendaSeleccion);
    TxSeleccion = etiqueta(QString(), this, "TxSeleccion");
    QFont negrita = TxSeleccion->font();
    negrita.setBold(true);
    TxSeleccion->setFont(negrita);
    seleccion->addWidget(TxSeleccion, 1);
    v->addLayout(seleccion);
    v->addWidget(Controles::separador(this));

    auto *candado = new QLabel(this);
    candado->setObjectName(QStringLiteral("ImgCandado"));
    cargaImagen(IMG_CANDADO_LOGGIN, candado, Sistema::exePath);
    auto *acceso = new QHBoxLayout;
    acceso->addWidget(candado, 0, Qt::AlignTop);
    auto *campos = new QVBoxLayout;
    campos->addWidget(etiqueta(QStringLiteral("Por favor ingresa tu usuario y contraseña"), this));
    EdCorreoElectronicoLoggin = campo(QStringLiteral("Correo Electrónico"), 100, this, "EdCorreoElectronicoLoggin");
    instalaFiltroCorreo(EdCorreoElectronicoLoggin);
    EdPasswordLoggin = campo(QStringLiteral("Contraseña"), 100, this, "EdPasswordLoggin");
    EdPasswordLoggin->setEchoMode(QLineEdit::Password);
    campos->addWidget(EdCorreoElectronicoLoggin);
    campos->addWidget(EdPasswordLoggin);
    QLabel *olvide = enlace(QStringLiteral("Olvidé mi contraseña"), this, "TxOlvidarContraseña");
    alClic(olvide, [this] { emit olvideContrasena(); });
    campos->addWidget(olvide);
    TxEsperaIngreso = etiqueta(QString(), this, "TxEsperaIngreso");
    TxEsperaIngreso->hide();
    campos->addWidget(TxEsperaIngreso);
    acceso->addLayout(campos, 1);
    v->addLayout(acceso);
    v->addStretch();
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    BtIngresar = botonMarca(QStringLiteral("Ingresar"), this, "BtIngresar", kTamanoBoton);
    connect(BtIngresar, &QPushButton::clicked, this, &TWizardPaginaLoggin::ingresar);
    botones->addWidget(BtIngresar);
    v->addLayout(botones);
}

void TWizardPaginaLoggin::ponTextos(const QString &bienvenida)
{
    m_titulo->setText(bienvenida);
}

void TWizardPaginaLoggin::muestraEmpresas(const QStringList &empresas)
{
    // Deleting a row also deletes its radio and label as child widgets, and a deleted button
    // leaves its QButtonGroup. The list and the shown selection are then empty, so a selection
    // from the old rows cannot survive.
    for (const auto &[nombre, fila] : std::as_const(listaEmpresas))
        delete fila;
    listaEmpresas.clear();
    TxSeleccion->clear();
    if (empresas.isEmpty())
        return;
    // Each row is 30 px and at most three are shown without scrolling: 2 companies give 60 px, 5
    // give 90 px and the rest scroll.
    m_listaEmpresas->setFixedHeight(30 * int(qMin<qsizetype>(empresas.size(), 3)));
    auto *filas = static_cast<QVBoxLayout *>(m_contenidoEmpresas->layout());
    for (const QString &empresa : empresas) {
        // For "ABC123|Mi Empresa" the RFC is "ABC123" and the name is "Mi Empresa". Without a "|",
        // barra is -1, left(-1) returns the whole string as the RFC, and the name stays empty.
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
        // Inserting at count() - 1 puts each row after the previous ones and before the trailing
        // stretch, so rows keep the order of the list.
        filas->insertWidget(filas->count() - 1, fila);
        listaEmpresas.append({fila->objectName(), fila});
    }
}

QString TWizardPaginaLoggin::empresaSeleccionada() const
{
    return TxSeleccion->text();
}

QString TWizardPaginaLoggin::correo() const
{
    return EdCorreoElectronicoLoggin->text();
}

void TWizardPaginaLoggin::limpiaContrasena()
{
    EdPasswordLoggin->clear();
}

void TWizardPaginaLoggin::quitaMarcas()
{
    for (QLineEdit *e : {EdCorreoElectronicoLoggin, EdPasswordLoggin})
        TStyleFrm::marcaError(e, false);
}

bool TWizardPaginaLoggin::compruebaEntrada()
{
    // Only the company and the e-mail are required. An empty password goes on to the login as it
    // is.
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

std::optional<Ingreso::TResultado> TWizardPaginaLoggin::ingresa()
{
    // While esperaIngreso's nested loop runs, a second call returns nothing rather than starting
    // another wait or attempt.
    if (m_esperandoIngreso || !compruebaEntrada())
        return std::nullopt;
    // The brake gives the milliseconds still to wait for this e-mail. A wait that ends with the
    // page or window gone cancels the attempt.
    if (!esperaIngreso(Ingreso::TFrenoIngreso::instancia().espera(EdCorreoElectronicoLoggin->text())))
        return std::nullopt;
    // The password exactly as typed: a trailing blank is part of it.
    Ingreso::TResultado r = Ingreso::ingresa(TxSeleccion->text(), EdCorreoElectronicoLoggin->text(),
                                             EdPasswordLoggin->text(), m_registro);
    for (const QString &mensaje : std::as_const(r.mensajes))
        muestraMensaje(mensaje, MSG_ERROR);
    return r;
}

bool TWizardPaginaLoggin::esperaIngreso(qint64 ms)
{
    // No delay: the attempt goes on at once, with no countdown shown.
    if (ms <= 0)
        return true;
    // The window keeps painting and counts down; the attempt goes on after.
    QWidget *ventana = window();
    m_esperandoIngreso = true;
    BtIngresar->setEnabled(false);
    QElapsedTimer reloj;
    reloj.start();
    QEventLoop bucle;
    QTimer tic;
    // Quits the loop when the time is up or the window is hidden. Otherwise it shows the remaining
    // time rounded up to whole seconds: 1500 ms left show 2 seconds, 1000 ms show 1, and 1 ms
    // shows 1.
    const auto muestra = [&] {
        const qint64 resta = ms - reloj.elapsed();
        if (resta <= 0 || !ventana->isVisible()) {
            bucle.quit();
            return;
        }
        TxEsperaIngreso->setText(MSG_ESPERA_INGRESO.arg(
            Formato::cantidad((resta + 999) / 1000, QStringLiteral("segundo"), QStringLiteral("segundos"))));
    };
    connect(&tic, &QTimer::timeout, this, muestra);
    TxEsperaIngreso->show();
    // The first display comes at once, not after the first 100 ms tick.
    muestra();
    // A 100 ms tick keeps the seconds current and notices a closed window within a tenth of a
    // second.
    tic.start(100);
    // A quit() issued before exec() does not stop a later exec(). The loop is therefore skipped
    // when the first display already found the time up or the window hidden.
    if (reloj.elapsed() < ms && ventana->isVisible())
        bucle.exec();
    tic.stop();
    TxEsperaIngreso->hide();
    TxEsperaIngreso->clear();
    BtIngresar->setEnabled(true);
    m_esperandoIngreso = false;
    // Visible only while the window is shown and this page is the current one.
    return isVisible();
}
