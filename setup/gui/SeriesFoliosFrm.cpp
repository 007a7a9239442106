#include "SeriesFoliosFrm.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Negocio.h"
#include "SeriesServicio.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <limits>

using namespace Constantes;

const QStringList TSeriesFoliosFrm::TIPOS = {QStringLiteral("I - Ingreso"), QStringLiteral("E - Egreso"),
                                             QStringLiteral("T - Traslado"), QStringLiteral("N - Nómina"),
                                             QStringLiteral("P - Pagos")};

namespace {

QComboBox *lista(QWidget *padre, const char *nombre)
{
    auto *c = new QComboBox(padre);
    c->setObjectName(QString::fromUtf8(nombre));
    c->setMinimumHeight(28);
    c->setFocusPolicy(Qt::ClickFocus);
    return c;
}

} // namespace

TSeriesFoliosFrm::TSeriesFoliosFrm(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("SeriesFoliosFrm"));
    setWindowTitle(QStringLiteral("Configuración de series y folios"));
    setModal(true);
    resize(420, 260);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(tituloDialogo(QStringLiteral("Ingresa la serie y el folio"), this));

    auto *g = new QGridLayout;
    CmbPaquete = lista(this, "CmbPaquete");
    auto *actualizar = botonMarca(QStringLiteral("Actualizar"), this, "BtActualizar");
    connect(actualizar, &QPushButton::clicked, this, &TSeriesFoliosFrm::BtActualizarClick);
    CmbTipo = lista(this, "CmbTipo");
    CmbTipo->addItems(TIPOS);
    CmbSucursal = lista(this, "CmbSucursal");
    EdFolioInicial = new QLineEdit(this);
    EdFolioInicial->setObjectName(QStringLiteral("EdFolioInicial"));
    EdFolioInicial->setMaxLength(20);
    // The folio is kept as a number: only digits reach it.
    EdFolioInicial->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d*\\s*")), EdFolioInicial));
    g->addWidget(new QLabel(QStringLiteral("Serie:"), this), 0, 0);
    g->addWidget(CmbPaquete, 0, 1);
    g->addWidget(actualizar, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Tipo:"), this), 1, 0);
    g->addWidget(CmbTipo, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Sucursal:"), this), 2, 0);
    g->addWidget(CmbSucursal, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Folio Inicial:"), this), 3, 0);
    g->addWidget(EdFolioInicial, 3, 1, 1, 2);
    v->addLayout(g);
    v->addStretch();

    for (QComboBox *c : {CmbPaquete, CmbTipo, CmbSucursal})
        c->installEventFilter(this);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *guardar = botonMarca(QStringLiteral("Guardar"), this, "BtGuardar");
    connect(guardar, &QPushButton::clicked, this, &TSeriesFoliosFrm::BtGuardarClick);
    auto *cancelar = botonMarca(QStringLiteral("Cancelar"), this, "BtCancelar");
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    botones->addWidget(guardar);
    botones->addWidget(cancelar);
    v->addLayout(botones);
}

TSeriesFoliosFrm::~TSeriesFoliosFrm() = default;

bool TSeriesFoliosFrm::eventFilter(QObject *objeto, QEvent *evento)
{
    auto *combo = qobject_cast<QComboBox *>(objeto);
    if (combo && evento->type() == QEvent::Enter)
        TStyleFrm::marcaError(combo, false);
    if (combo && evento->type() == QEvent::KeyPress)
        return true; // chosen with the mouse only
    return QDialog::eventFilter(objeto, evento);
}

void TSeriesFoliosFrm::inicializa()
{
    CmbPaquete->clear();
    CmbTipo->setCurrentIndex(-1);
    CmbSucursal->clear();
    EdFolioInicial->clear();
    for (QWidget *w : {static_cast<QWidget *>(CmbPaquete), static_cast<QWidget *>(CmbTipo),
                       static_cast<QWidget *>(CmbSucursal), static_cast<QWidget *>(EdFolioInicial)})
        TStyleFrm::marcaError(w, false);
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    for (const auto &p : TLicenciaserie::getByNegocio(*Sistema::Negocio, *Sistema::Conexion))
        CmbPaquete->addItem(p->getRfc());
    CmbPaquete->setCurrentIndex(-1);
    for (const auto &s : TSucursal::getArrayByNegocio(*Sistema::Negocio, *Sistema::Conexion))
        CmbSucursal->addItem(s->getNombre());
    CmbSucursal->setCurrentIndex(-1);
}

void TSeriesFoliosFrm::BtActualizarClick()
{
    CmbPaquete->clear();
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    QStringList series;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        series = SeriesServicio::actualiza(*Sistema::Negocio, Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1,
                                           *Sistema::Conexion);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    QApplication::restoreOverrideCursor();
    CmbPaquete->addItems(series);
}

void TSeriesFoliosFrm::BtGuardarClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    if (CmbSucursal->currentText().isEmpty()) {
        muestraMensaje(ERR_ELEGIR_SUCURSAL, MSG_ERROR);
        TStyleFrm::marcaError(CmbSucursal, true);
        return;
    }
    if (CmbPaquete->currentText().trimmed().isEmpty()) {
        muestraMensaje(ERR_ELEGIR_SERIE, MSG_ERROR);
        TStyleFrm::marcaError(CmbPaquete, true);
        return;
    }
    if (CmbTipo->currentIndex() < 0) {
        muestraMensaje(ERR_ELEGIR_TIPO, MSG_ERROR);
        TStyleFrm::marcaError(CmbTipo, true);
        return;
    }
    const QString folio = EdFolioInicial->text().trimmed();
    if (folio.isEmpty()) {
        muestraMensaje(ERR_ELEGIR_FOLIO_INICIAL, MSG_ERROR);
        TStyleFrm::marcaError(EdFolioInicial, true);
        return;
    }
    // The column holds a 32-bit number: a longer folio would not be stored.
    bool numero = false;
    const qlonglong valor = folio.toLongLong(&numero);
    if (!numero || valor < 1 || valor > std::numeric_limits<int>::max()) {
        muestraMensaje(ERR_FOLIO_INICIAL_NO_VALIDO, MSG_ERROR);
        TStyleFrm::marcaError(EdFolioInicial, true);
        return;
    }
    try {
        SeriesServicio::agrega(
            {CmbSucursal->currentText(), CmbPaquete->currentText(), CmbTipo->currentText().left(1), folio},
            *Sistema::Negocio, Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1, *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    accept();
}
