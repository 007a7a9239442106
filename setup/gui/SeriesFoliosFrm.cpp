/*
 * Sets up a series for a branch and a voucher type with its first folio. inicializa empties the
 * dialog and fills the series and branch lists from the database, leaving nothing chosen.
 * BtActualizarClick replaces the series list with what SeriesServicio::actualiza returns.
 * BtGuardarClick checks branch, series, type and folio in that order, stopping at and marking the
 * first one missing. It then hands the four values to SeriesServicio::agrega and closes with
 * accept only if that call does not throw. The event filter limits the three lists to the mouse
 * and clears their error marks on hover.
 */
#include "SeriesFoliosFrm.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Negocio.h"
#include "SeriesServicio.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "ui_SeriesFoliosFrm.h"

#include <QApplication>
#include <QEvent>
#include <QRegularExpressionValidator>

#include <limits>

using namespace Constantes;

// The order of these entries matters because the type code saved is each entry's first character.
const QStringList TSeriesFoliosFrm::TIPOS = {QStringLiteral("I - Ingreso"), QStringLiteral("E - Egreso"),
                                             QStringLiteral("T - Traslado"), QStringLiteral("N - Nómina"),
                                             QStringLiteral("P - Pagos")};

TSeriesFoliosFrm::TSeriesFoliosFrm(QWidget *parent)
    : QDialog(parent, Qt::Tool), ui(std::make_unique<Ui::SeriesFoliosFrm>())
{
    ui->setupUi(this);
    ui->CmbTipo->addItems(TIPOS);
    // The folio is kept as a number: only digits reach it.
    ui->EdFolioInicial->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d*\\s*")), ui->EdFolioInicial));
    // Routes these lists through eventFilter for the mouse-only and error-clearing behaviour.
    for (QComboBox *c : {ui->CmbPaquete, ui->CmbTipo, ui->CmbSucursal})
        c->installEventFilter(this);
    const QString estilo = TStyleFrm::instancia().getButtonStyle(Sistema::claveMarca);
    for (QPushButton *b : {ui->BtActualizar, ui->BtGuardar, ui->BtCancelar})
        b->setStyleSheet(estilo);
    connect(ui->BtActualizar, &QPushButton::clicked, this, &TSeriesFoliosFrm::BtActualizarClick);
    connect(ui->BtGuardar, &QPushButton::clicked, this, &TSeriesFoliosFrm::BtGuardarClick);
    connect(ui->BtCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TSeriesFoliosFrm::~TSeriesFoliosFrm() = default;

bool TSeriesFoliosFrm::eventFilter(QObject *objeto, QEvent *evento)
{
    auto *combo = qobject_cast<QComboBox *>(objeto);
    // A mark set by a failed save goes away once the pointer enters the list.
    if (combo && evento->type() == QEvent::Enter)
        TStyleFrm::marcaError(combo, false);
    if (combo && evento->type() == QEvent::KeyPress)
        return true; // chosen with the mouse only
    return QDialog::eventFilter(objeto, evento);
}

void TSeriesFoliosFrm::inicializa()
{
    ui->CmbPaquete->clear();
    // The type list keeps its items but loses its selection, so a type must be chosen again before
    // saving.
    ui->CmbTipo->setCurrentIndex(-1);
    ui->CmbSucursal->clear();
    ui->EdFolioInicial->clear();
    for (QWidget *w : {static_cast<QWidget *>(ui->CmbPaquete), static_cast<QWidget *>(ui->CmbTipo),
                       static_cast<QWidget *>(ui->CmbSucursal), static_cast<QWidget *>(ui->EdFolioInicial)})
        TStyleFrm::marcaError(w, false);
    // Without a business or a connection, the series and branch lists stay empty.
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    for (const auto &p : TLicenciaserie::getByNegocio(*Sistema::Negocio, *Sistema::Conexion))
        ui->CmbPaquete->addItem(p->getRfc());
    // Nothing is preselected, so the user must choose a series, and likewise a branch below.
    ui->CmbPaquete->setCurrentIndex(-1);
    for (const auto &s : TSucursal::getArrayByNegocio(*Sistema::Negocio, *Sistema::Conexion))
        ui->CmbSucursal->addItem(s->getNombre());
    ui->CmbSucursal->setCurrentIndex(-1);
}

void TSeriesFoliosFrm::BtActualizarClick()
{
    // The list is emptied first, so a missing connection or a failed call leaves it empty rather
    // than stale.
    ui->CmbPaquete->clear();
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    QStringList series;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Passes -1 as the user id when nobody is logged in.
        series = SeriesServicio::actualiza(*Sistema::Negocio, Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1,
                                           *Sistema::Conexion);
    } catch (const std::exception &e) {
        // The wait cursor is restored before the message appears, on this path and on the success
        // path.
        QApplication::restoreOverrideCursor();
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    QApplication::restoreOverrideCursor();
    ui->CmbPaquete->addItems(series);
}

void TSeriesFoliosFrm::BtGuardarClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    if (ui->CmbSucursal->currentText().isEmpty()) {
        muestraMensaje(ERR_ELEGIR_SUCURSAL, MSG_ERROR);
        TStyleFrm::marcaError(ui->CmbSucursal, true);
        return;
    }
    if (ui->CmbPaquete->currentText().trimmed().isEmpty()) {
        muestraMensaje(ERR_ELEGIR_SERIE, MSG_ERROR);
        TStyleFrm::marcaError(ui->CmbPaquete, true);
        return;
    }
    if (ui->CmbTipo->currentIndex() < 0) {
        muestraMensaje(ERR_ELEGIR_TIPO, MSG_ERROR);
        TStyleFrm::marcaError(ui->CmbTipo, true);
        return;
    }
    const QString folio = ui->EdFolioInicial->text().trimmed();
    if (folio.isEmpty()) {
        muestraMensaje(ERR_ELEGIR_FOLIO_INICIAL, MSG_ERROR);
        TStyleFrm::marcaError(ui->EdFolioInicial, true);
        return;
    }
    // The column holds a 32-bit number: a longer folio would not be stored.
    bool numero = false;
    // Only 1 through INT_MAX pass. "0" is rejected, "2147483648" is rejected, and "007" passes,
    // with the trimmed text "007" (not the parsed 7) sent to agrega.
    const qlonglong valor = folio.toLongLong(&numero);
    if (!numero || valor < 1 || valor > std::numeric_limits<int>::max()) {
        muestraMensaje(ERR_FOLIO_INICIAL_NO_VALIDO, MSG_ERROR);
        TStyleFrm::marcaError(ui->EdFolioInicial, true);
        return;
    }
    try {
        // left(1) turns "E - Egreso" into "E".
        SeriesServicio::agrega(
            {ui->CmbSucursal->currentText(), ui->CmbPaquete->currentText(), ui->CmbTipo->currentText().left(1), folio},
            *Sistema::Negocio, Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1, *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    // Reached only when agrega returned without throwing.
    accept();
}
