#include "ConfiguracionFicheralFrm.h"

#include "Constantes.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Constantes;

TConfiguracionFicheralFrm::TConfiguracionFicheralFrm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ConfiguracionFicheralFrm"));
    setWindowTitle(QStringLiteral("Configuración Base de Datos"));
    setFixedSize(382, 497);
    setModal(true);

    auto *titulo = new QLabel(QStringLiteral("Configuración de la Base de Datos"), this);
    titulo->setObjectName(QStringLiteral("TxTitulo"));
    QFont fuente(QStringLiteral("Tahoma"));
    fuente.setPixelSize(17);
    titulo->setFont(fuente);
    titulo->setStyleSheet(QStringLiteral("color:%1;")
                              .arg(TStyleFrm::instancia().color(RS_TEXTOSUBTITULOS, QColor(0xFB, 0xBE, 0x00)).name()));

    auto *texto1 = new QLabel(
        QStringLiteral("Si dispones de una Base de Datos en un servidor que desees utilice el sistema, "
                       "puedes configurarla para que el Sistema Contable la utilice para almacenar tu "
                       "información"),
        this);
    texto1->setWordWrap(true);
    auto *linea = new QFrame(this);
    linea->setFrameShape(QFrame::HLine);
    linea->setStyleSheet(QStringLiteral("color:#ffffff;"));
    auto *texto2 = new QLabel(
        QStringLiteral("La Base de Datos debe estar vacía y y el usuario que accesará debe tener permisos "
                       "de lectura y escritura así como creación de tablas. "),
        this);
    texto2->setWordWrap(true);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({CBD_LOCAL, DB_MySQL});
    const auto edit = [this](const char *nombre) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setClearButtonEnabled(true);
        return e;
    };
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit2->setEchoMode(QLineEdit::Password);
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit5 = edit("Edit5");

    auto *campos = new QFormLayout;
    campos->addRow(QStringLiteral("Motor de la base de datos"), ComboBox1);
    campos->addRow(QStringLiteral("Usuario"), Edit1);
    campos->addRow(QStringLiteral("Password"), Edit2);
    campos->addRow(QStringLiteral("Puerto"), Edit3);
    campos->addRow(QStringLiteral("Servidor"), Edit4);
    campos->addRow(QStringLiteral("Base de Datos"), Edit5);

    const auto boton = [this](const QString &texto, const char *nombre) {
        return botonMarca(texto, this, nombre, QSize());
    };
    CornerButton3 = boton(QStringLiteral("Probar Conexión"), "CornerButton3");
    CornerButton2 = boton(QStringLiteral("Cancelar"), "CornerButton2");
    CornerButton1 = boton(QStringLiteral("Guardar"), "CornerButton1");
    auto *botones = new QHBoxLayout;
    botones->addWidget(CornerButton3);
    botones->addStretch();
    botones->addWidget(CornerButton2);
    botones->addWidget(CornerButton1);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(22, 18, 22, 18);
    raiz->setSpacing(10);
    raiz->addWidget(titulo);
    raiz->addWidget(texto1);
    raiz->addWidget(linea);
    raiz->addWidget(texto2);
    raiz->addLayout(campos);
    raiz->addStretch();
    raiz->addLayout(botones);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TConfiguracionFicheralFrm::ComboBox1Change);
    connect(CornerButton3, &QPushButton::clicked, this, &TConfiguracionFicheralFrm::CornerButton3Click);
    connect(CornerButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(CornerButton2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TConfiguracionFicheralFrm::FormCreate()
{
    ComboBox1->setCurrentIndex(0);
    modoLocal(true);
    Edit5->setText(DB_SISTEMA_NOMBRE);
}

void TConfiguracionFicheralFrm::showEvent(QShowEvent *evento)
{
    ComboBox1->setCurrentIndex(0);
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
    return ComboBox1->currentText() == CBD_LOCAL;
}

void TConfiguracionFicheralFrm::modoLocal(bool local)
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5})
        e->setReadOnly(local);
    CornerButton3->setVisible(!local);
    CornerButton1->setEnabled(local);
}

void TConfiguracionFicheralFrm::ComboBox1Change()
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
        e->clear();
    const bool local = esLocal();
    modoLocal(local);
    Edit5->setText(local ? DB_SISTEMA_NOMBRE : QString());
}

void TConfiguracionFicheralFrm::CornerButton3Click()
{
    const QString texto =
        QStringList{ComboBox1->currentText(), Edit1->text(), Edit2->text(), Edit4->text(), Edit5->text(), Edit3->text()}
            .join(QLatin1Char('|'));
    if (pruebaConexion(Signer().crypt(texto))) {
        CornerButton1->setEnabled(true);
        muestraMensaje(MSG_INFORMATION_CONEXION_EXITO, MSG_INFORMATION);
    } else {
        CornerButton1->setEnabled(false);
        muestraMensaje(MSG_ERROR_CONEXION, MSG_ERROR);
    }
}

QString TConfiguracionFicheralFrm::getMotorFicheral() const
{
    return esLocal() ? DB_SQLITE : ComboBox1->currentText();
}

QString TConfiguracionFicheralFrm::getFicheral(const QString &rfc) const
{
    if (!esLocal())
        return Edit5->text().trimmed();
    QString carpeta = Sistema::exePath;
    if (!carpeta.endsWith(QLatin1Char('/')))
        carpeta += QLatin1Char('/');
    return carpeta + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
}

QString TConfiguracionFicheralFrm::getUsuario() const
{
    return Edit1->text();
}
QString TConfiguracionFicheralFrm::getPassword() const
{
    return Edit2->text();
}
QString TConfiguracionFicheralFrm::getServidor() const
{
    return Edit4->text();
}
QString TConfiguracionFicheralFrm::getPuerto() const
{
    return Edit3->text();
}
