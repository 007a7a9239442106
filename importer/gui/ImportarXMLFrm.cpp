#include "ImportarXMLFrm.h"

#include "Constantes.h"
#include "Controles.h"
#include "Dialogos.h"
#include "ImportacionXML.h"
#include "ImportarXMLHilo.h"
#include "Log.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;

namespace {
const QString kBienvenida = QStringLiteral(
    "Bienvenido. Mediante esta herramienta es posible importar sus XML's de facturas provenientes de otro "
    "Sistema de Facturación o de una versión previa de [marca], por favor proporcione la informacion que se "
    "le solicita.");
} // namespace

TImportarXMLFrm::TImportarXMLFrm(TFicheralLocalFrm &registro, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_registro(registro)
{
    setObjectName(QStringLiteral("ImportarXMLFrm"));
    setModal(true);

    FondoRec = new QFrame(this);
    FondoRec->setObjectName(QStringLiteral("FondoRec"));
    FondoRec->setStyleSheet(QStringLiteral("QFrame#FondoRec { background-color: #404040; border: none; }"
                                           "QLabel { color: white; }"));
    auto *fondo = new QVBoxLayout(this);
    fondo->setContentsMargins(0, 0, 0, 0);
    fondo->addWidget(FondoRec);
    auto *caras = new QVBoxLayout(FondoRec);
    caras->setContentsMargins(10, 8, 10, 8);

    // Data face.
    TxDatosXML = new QWidget(FondoRec);
    TxDatosXML->setObjectName(QStringLiteral("TxDatosXML"));
    auto *datos = new QVBoxLayout(TxDatosXML);
    datos->setContentsMargins(0, 0, 0, 0);
    datos->setSpacing(6);
    TxInformacion = Controles::etiqueta(kBienvenida, TxDatosXML, QStringLiteral("TxInformacion"));
    TxInformacion->setWordWrap(true);
    TxInformacion->setStyleSheet(QStringLiteral("font-size: 8pt;"));
    datos->addWidget(TxInformacion);
    auto *campos = new QFormLayout;
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setVerticalSpacing(4);
    TxEmail = Controles::etiqueta(QStringLiteral("Correo Electrónico:"), TxDatosXML, QStringLiteral("TxEmail"));
    EdEmail = new QLineEdit(TxDatosXML);
    instalaFiltroCorreo(EdEmail);
    EdEmail->setObjectName(QStringLiteral("EdEmail"));
    TxPass = Controles::etiqueta(QStringLiteral("Contraseña:"), TxDatosXML, QStringLiteral("TxPass"));
    EdPass = new QLineEdit(TxDatosXML);
    EdPass->setObjectName(QStringLiteral("EdPass"));
    EdPass->setEchoMode(QLineEdit::Password);
    EdPass->setPlaceholderText(QStringLiteral("Password"));
    TxRepitePass = Controles::etiqueta(QStringLiteral("Repetir Contraseña:"), TxDatosXML,
                                       QStringLiteral("TxRepitePass"));
    EdRepitePass = new QLineEdit(TxDatosXML);
    EdRepitePass->setObjectName(QStringLiteral("EdRepitePass"));
    EdRepitePass->setEchoMode(QLineEdit::Password);
    EdRepitePass->setPlaceholderText(QStringLiteral("Password"));
    campos->addRow(TxEmail, EdEmail);
    campos->addRow(TxPass, EdPass);
    campos->addRow(TxRepitePass, EdRepitePass);
    datos->addLayout(campos);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    BtAceptar = new QPushButton(QStringLiteral("Aceptar"), TxDatosXML);
    BtAceptar->setObjectName(QStringLiteral("BtAceptar"));
    BtCancelar = new QPushButton(QStringLiteral("Cancelar"), TxDatosXML);
    BtCancelar->setObjectName(QStringLiteral("BtCancelar"));
    botones->addWidget(BtAceptar);
    botones->addWidget(BtCancelar);
    datos->addLayout(botones);
    caras->addWidget(TxDatosXML);

    // Progress face: "Leyendo" n "Archivos XML de:" total, and the bar.
    TxProgresoXML = new QWidget(FondoRec);
    TxProgresoXML->setObjectName(QStringLiteral("TxProgresoXML"));
    auto *progreso = new QVBoxLayout(TxProgresoXML);
    progreso->setContentsMargins(0, 0, 0, 0);
    auto *linea = new QHBoxLayout;
    TxLeyendo = Controles::etiqueta(QStringLiteral("Leyendo"), TxProgresoXML, QStringLiteral("TxLeyendo"));
    TxNumeroXML = Controles::etiqueta(QStringLiteral("0"), TxProgresoXML, QStringLiteral("TxNumeroXML"));
    TxArchivosXML = Controles::etiqueta(QStringLiteral("Archivos XML de:"), TxProgresoXML,
                                        QStringLiteral("TxArchivosXML"));
    TxTotalXML = Controles::etiqueta(QStringLiteral("0"), TxProgresoXML, QStringLiteral("TxTotalXML"));
    for (QLabel *l : {TxLeyendo, TxNumeroXML, TxArchivosXML, TxTotalXML})
        linea->addWidget(l);
    linea->addStretch();
    progreso->addLayout(linea);
    PBProgreso = new QProgressBar(TxProgresoXML);
    PBProgreso->setObjectName(QStringLiteral("PBProgreso"));
    PBProgreso->setOrientation(Qt::Horizontal);
    PBProgreso->setTextVisible(false);
    progreso->addWidget(PBProgreso);
    caras->addWidget(TxProgresoXML);

    connect(BtAceptar, &QPushButton::clicked, this, &TImportarXMLFrm::BtAceptarClick);
    connect(BtCancelar, &QPushButton::clicked, this, &TImportarXMLFrm::BtCancelarClick);
    FormCreate();
    initDatosXML();
}

TImportarXMLFrm::~TImportarXMLFrm()
{
    // Both threads are waited for: they call into this window.
    delete m_conteo;
    delete m_hilo;
}

void TImportarXMLFrm::FormCreate()
{
    Signer(); // the owner's password digest is computed with it
    const TStyleFrm &estilo = TStyleFrm::instancia();
    const QString texto = estilo.color(RS_TEXTOBLANCO, Qt::white).name();
    const QString boton = estilo.getButtonFactStyle(Sistema::claveMarca);
    for (QPushButton *b : {BtAceptar, BtCancelar})
        b->setStyleSheet(boton + QStringLiteral(" QPushButton { color: %1; }").arg(texto));
}

void TImportarXMLFrm::initDatosXML()
{
    TxInformacion->setText(QString(kBienvenida).replace(MARCA_SUST, Sistema::marca));
    EdEmail->clear();
    EdPass->clear();
    EdRepitePass->clear();
    setFixedSize(314, 215);
    TxDatosXML->show();
    TxProgresoXML->hide();
    PBProgreso->setRange(0, 100);
    PBProgreso->setValue(0);
    TxNumeroXML->setText(QStringLiteral("0"));
    TxTotalXML->setText(QStringLiteral("0"));
}

void TImportarXMLFrm::initProgresoXML()
{
    setFixedSize(314, 81);
    TxDatosXML->hide();
    TxProgresoXML->show();
}

void TImportarXMLFrm::BtAceptarClick()
{
    validaDatosXML();
}

void TImportarXMLFrm::BtCancelarClick()
{
    reject();
}

void TImportarXMLFrm::reject()
{
    if (m_conteo || m_hilo)
        return;
    QDialog::reject();
}

void TImportarXMLFrm::validaDatosXML()
{
    // Only the e-mail is required, and taken as the wizard takes it; the
    // password may be empty, but it is the owner's of any company the import
    // makes: typed twice exactly alike, as everywhere.
    QString error;
    m_correo = TImportacionXML::correoDelTitular(EdEmail->text(), error);
    if (m_correo.isEmpty()) {
        muestraMensaje(error, MSG_WARNING);
        return;
    }
    if (EdPass->text() != EdRepitePass->text()) {
        muestraMensaje(ERR_CONTRASENA, MSG_WARNING);
        return;
    }
    seleccionaDirectorio();
}

void TImportarXMLFrm::seleccionaDirectorio()
{
    directorio.clear();
    const QString carpeta = TDialogos::actual().abreCarpeta(QStringLiteral("Selecciona una carpeta"), this);
    if (carpeta.isEmpty()) {
        muestraMensaje(QStringLiteral("Error al seleccionar el directorio."), MSG_WARNING);
        return;
    }
    initProgresoXML();
    directorio = carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
    TxTotalXML->setText(QStringLiteral("0"));
    m_conteo = new TConteoArchivos(QStringLiteral("*.xml"), directorio);
    // The label follows the count file by file: the counter waits for it.
    connect(m_conteo, &TConteoArchivos::conteo, this, &TImportarXMLFrm::muestraConteo, Qt::BlockingQueuedConnection);
    connect(m_conteo, &QThread::finished, this, &TImportarXMLFrm::iniciaImportacion);
    m_conteo->start();
}

void TImportarXMLFrm::muestraConteo(int contador)
{
    TxTotalXML->setText(QString::number(contador));
}

void TImportarXMLFrm::iniciaImportacion()
{
    delete m_conteo;
    m_conteo = nullptr;
    PBProgreso->setRange(0, TxTotalXML->text().toInt());
    PBProgreso->setValue(0);
    // A registered company takes the files only when these are one of its users'.
    m_hilo = new TImportarXMLHilo(directorio, m_correo, EdPass->text(), m_registro);
    if (!m_hilo->motor().catalogoAbierto()) {
        delete m_hilo;
        m_hilo = nullptr;
        muestraMensaje(QStringLiteral("No se pudo abrir el catálogo de impuestos (db/CFDCAT.DB)."), MSG_ERROR);
        accept();
        return;
    }
    // The bar moves before each file is imported: the worker waits for it.
    connect(m_hilo, &TImportarXMLHilo::avance, this, &TImportarXMLFrm::muestraAvance, Qt::BlockingQueuedConnection);
    connect(m_hilo, &QThread::finished, this, &TImportarXMLFrm::terminaImportacion);
    m_hilo->start();
}

void TImportarXMLFrm::muestraAvance(int contador)
{
    TxNumeroXML->setText(QString::number(contador));
    PBProgreso->setValue(PBProgreso->value() + 1);
}

void TImportarXMLFrm::terminaImportacion()
{
    if (m_hilo) {
        m_resumen = m_hilo->motor().resumen();
        delete m_hilo; // its thread has ended; the run's connections go with it
        m_hilo = nullptr;
    }
    // The same counts tabulo-import prints, and where the failed files are named.
    muestraMensaje(QStringLiteral("Proceso Terminado\n\n") + TImportacionXML::lineasResumen(m_resumen).join(u'\n')
                       + QStringLiteral("\n\nLos archivos con error están en el registro ")
                       + archivoLog(Sistema::exePath),
                   MSG_INFORMATION);
    accept();
    emit importacionTerminada();
}
