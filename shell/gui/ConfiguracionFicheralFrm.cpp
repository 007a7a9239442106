#include "ConfiguracionFicheralFrm.h"

#include "Constantes.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "ui_ConfiguracionFicheralFrm.h"

#include <QPainter>
#include <QScreen>

using namespace Constantes;

TConfiguracionFicheralFrm::TConfiguracionFicheralFrm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::ConfiguracionFicheralFrm>())
{
    ui->setupUi(this);
    // The items are the texts the engine is told by.
    ui->ComboBox1->addItems({CBD_LOCAL, DB_MySQL});
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TConfiguracionFicheralFrm::ComboBox1Change);
    connect(ui->CornerButton3, &QPushButton::clicked, this, &TConfiguracionFicheralFrm::CornerButton3Click);
    connect(ui->CornerButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CornerButton2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TConfiguracionFicheralFrm::~TConfiguracionFicheralFrm() = default;

void TConfiguracionFicheralFrm::FormCreate()
{
    // The brand's colours; the .ui holds the rest of the look.
    const TStyleFrm &estilo = TStyleFrm::instancia();
    ui->TxTitulo->setStyleSheet(
        ui->TxTitulo->styleSheet()
        + QStringLiteral(" color:%1;").arg(estilo.color(RS_TEXTOSUBTITULOS, QColor(0xFB, 0xBE, 0x00)).name()));
    const QString boton = estilo.getButtonStyle(Sistema::claveMarca);
    for (QPushButton *b : {ui->CornerButton1, ui->CornerButton2, ui->CornerButton3})
        b->setStyleSheet(boton);
    ui->ComboBox1->setCurrentIndex(0);
    modoLocal(true);
    ui->Edit5->setText(DB_SISTEMA_NOMBRE);
}

void TConfiguracionFicheralFrm::showEvent(QShowEvent *evento)
{
    ui->ComboBox1->setCurrentIndex(0);
    // The program creates it without an owner: centre it on its screen,
    // frame included, as move() places the frame.
    if (const QScreen *pantalla = screen()) {
        QRect marco = frameGeometry();
        marco.moveCenter(pantalla->availableGeometry().center());
        move(marco.topLeft());
    }
    QDialog::showEvent(evento);
}

void TConfiguracionFicheralFrm::paintEvent(QPaintEvent *evento)
{
    QPainter p(this);
    p.fillRect(rect(), TStyleFrm::instancia().getRectangleGradient(Sistema::claveMarca));
    QDialog::paintEvent(evento);
}

bool TConfiguracionFicheralFrm::esLocal() const
{
    return ui->ComboBox1->currentText() == CBD_LOCAL;
}

void TConfiguracionFicheralFrm::modoLocal(bool local)
{
    for (QLineEdit *e : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5})
        e->setReadOnly(local);
    ui->CornerButton3->setVisible(!local);
    ui->CornerButton1->setEnabled(local);
}

void TConfiguracionFicheralFrm::ComboBox1Change()
{
    for (QLineEdit *e : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4})
        e->clear();
    const bool local = esLocal();
    modoLocal(local);
    ui->Edit5->setText(local ? DB_SISTEMA_NOMBRE : QString());
}

void TConfiguracionFicheralFrm::CornerButton3Click()
{
    const QString texto = QStringList{ui->ComboBox1->currentText(),
                                      ui->Edit1->text(),
                                      ui->Edit2->text(),
                                      ui->Edit4->text(),
                                      ui->Edit5->text(),
                                      ui->Edit3->text()}
                              .join(QLatin1Char('|'));
    if (pruebaConexion(Signer().crypt(texto))) {
        ui->CornerButton1->setEnabled(true);
        muestraMensaje(MSG_INFORMATION_CONEXION_EXITO, MSG_INFORMATION);
    } else {
        ui->CornerButton1->setEnabled(false);
        muestraMensaje(MSG_ERROR_CONEXION, MSG_ERROR);
    }
}

QString TConfiguracionFicheralFrm::getMotorFicheral() const
{
    return esLocal() ? DB_SQLITE : ui->ComboBox1->currentText();
}

QString TConfiguracionFicheralFrm::getFicheral(const QString &rfc) const
{
    if (!esLocal())
        return ui->Edit5->text().trimmed();
    QString carpeta = Sistema::exePath;
    if (!carpeta.endsWith(QLatin1Char('/')))
        carpeta += QLatin1Char('/');
    return carpeta + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
}

QString TConfiguracionFicheralFrm::getUsuario() const
{
    return ui->Edit1->text();
}
QString TConfiguracionFicheralFrm::getPassword() const
{
    return ui->Edit2->text();
}
QString TConfiguracionFicheralFrm::getServidor() const
{
    return ui->Edit4->text();
}
QString TConfiguracionFicheralFrm::getPuerto() const
{
    return ui->Edit3->text();
}
