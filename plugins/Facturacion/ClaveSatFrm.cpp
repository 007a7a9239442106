#include "ClaveSatFrm.h"

#include "EmisionCfdi40.h"
#include "MotorCfdi40.h"
#include "Negocio.h"
#include "Sistema.h"
#include "ui_ClaveSatFrm.h"

#include <QHeaderView>

namespace {
// Rows listed at most: enough to choose from, few enough to read at once.
constexpr int kFilas = 200;
} // namespace

TClaveSatFrm::TClaveSatFrm(const QString &titulo, const QString &origen, Busqueda busqueda, const QString &inicial,
                           QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TClaveSatFrm>()), m_busqueda(std::move(busqueda))
{
    ui->setupUi(this);
    setWindowTitle(titulo);
    ui->TxOrigenClaves->setText(origen);
    ui->TblClaves->setColumnCount(2);
    ui->TblClaves->setHorizontalHeaderLabels({QStringLiteral("Clave"), QStringLiteral("Descripción")});
    ui->TblClaves->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->TblClaves->horizontalHeader()->setStretchLastSection(true);
    ui->TblClaves->verticalHeader()->hide();
    connect(ui->EdBuscarClave, &QLineEdit::textChanged, this, &TClaveSatFrm::busca);
    connect(ui->TblClaves, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    connect(ui->BtAceptarClave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtCancelarClave, &QPushButton::clicked, this, &QDialog::reject);
    ui->EdBuscarClave->setText(inicial);
    busca(inicial);
}

TClaveSatFrm::~TClaveSatFrm() = default;

std::unique_ptr<TClaveSatFrm> TClaveSatFrm::deUnidades(const QString &inicial, QWidget *parent)
{
    return std::make_unique<TClaveSatFrm>(
        QStringLiteral("Clave de unidad"), QStringLiteral("Catálogo de unidades del SAT (c_ClaveUnidad) vigente."),
        [](const QString &texto, int cuantos) {
            return ClavesSat::unidades(motorDelPrograma().catalogos(), texto, cuantos);
        },
        inicial, parent);
}

std::unique_ptr<TClaveSatFrm> TClaveSatFrm::deProductos(const QString &inicial, QWidget *parent)
{
    return std::make_unique<TClaveSatFrm>(
        QStringLiteral("Clave de producto o servicio"),
        QStringLiteral("Claves de los productos de la empresa (agréguelas en Productos). Una clave nueva del catálogo "
                       "del SAT se escribe en la celda: ocho dígitos."),
        [](const QString &texto, int cuantos) {
            if (!Sistema::Conexion || !Sistema::Negocio)
                return QList<ClavesSat::TClave>();
            return ClavesSat::productos(*Sistema::Conexion, Sistema::Negocio->getIdnegocio(), texto, cuantos);
        },
        inicial, parent);
}

void TClaveSatFrm::busca(const QString &texto)
{
    ui->TblClaves->setRowCount(0);
    ui->TxErroresClave->clear();
    QList<ClavesSat::TClave> claves;
    try {
        claves = m_busqueda(texto, kFilas);
    } catch (const std::exception &e) {
        ui->TxErroresClave->setText(QString::fromUtf8(e.what()));
        return;
    }
    for (const ClavesSat::TClave &c : std::as_const(claves)) {
        const int fila = ui->TblClaves->rowCount();
        ui->TblClaves->insertRow(fila);
        ui->TblClaves->setItem(fila, 0, new QTableWidgetItem(c.clave));
        ui->TblClaves->setItem(fila, 1, new QTableWidgetItem(c.texto));
    }
    if (!claves.isEmpty())
        ui->TblClaves->selectRow(0);
    else
        ui->TxErroresClave->setText(QStringLiteral("Ninguna clave contiene «%1».").arg(texto.trimmed()));
}

QString TClaveSatFrm::clave() const
{
    const int fila = ui->TblClaves->currentRow();
    return fila >= 0 && ui->TblClaves->item(fila, 0) ? ui->TblClaves->item(fila, 0)->text() : QString();
}
