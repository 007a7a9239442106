#include "ImportarXMLFrm.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "ImportacionXML.h"
#include "ImportarXMLHilo.h"
#include "Log.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "ui_ImportarXMLFrm.h"

using namespace Constantes;

TImportarXMLFrm::TImportarXMLFrm(TFicheralLocalFrm &registro, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_registro(registro),
      ui(std::make_unique<Ui::ImportarXMLFrm>())
{
    ui->setupUi(this);
    m_bienvenida = ui->TxInformacion->text();
    instalaFiltroCorreo(ui->EdEmail);
    connect(ui->BtAceptar, &QPushButton::clicked, this, &TImportarXMLFrm::BtAceptarClick);
    connect(ui->BtCancelar, &QPushButton::clicked, this, &TImportarXMLFrm::BtCancelarClick);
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
    for (QPushButton *b : {ui->BtAceptar, ui->BtCancelar})
        b->setStyleSheet(boton + QStringLiteral(" QPushButton { color: %1; }").arg(texto));
}

void TImportarXMLFrm::initDatosXML()
{
    ui->TxInformacion->setText(QString(m_bienvenida).replace(MARCA_SUST, Sistema::marca));
    ui->EdEmail->clear();
    ui->EdPass->clear();
    ui->EdRepitePass->clear();
    setFixedSize(314, 215);
    ui->TxDatosXML->show();
    ui->TxProgresoXML->hide();
    ui->PBProgreso->setRange(0, 100);
    ui->PBProgreso->setValue(0);
    ui->TxNumeroXML->setText(QStringLiteral("0"));
    ui->TxTotalXML->setText(QStringLiteral("0"));
}

void TImportarXMLFrm::initProgresoXML()
{
    setFixedSize(314, 81);
    ui->TxDatosXML->hide();
    ui->TxProgresoXML->show();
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
    m_correo = TImportacionXML::correoDelTitular(ui->EdEmail->text(), error);
    if (m_correo.isEmpty()) {
        muestraMensaje(error, MSG_WARNING);
        return;
    }
    if (ui->EdPass->text() != ui->EdRepitePass->text()) {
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
    ui->TxTotalXML->setText(QStringLiteral("0"));
    m_conteo = new TConteoArchivos(QStringLiteral("*.xml"), directorio);
    // The label follows the count file by file: the counter waits for it.
    connect(m_conteo, &TConteoArchivos::conteo, this, &TImportarXMLFrm::muestraConteo, Qt::BlockingQueuedConnection);
    connect(m_conteo, &QThread::finished, this, &TImportarXMLFrm::iniciaImportacion);
    m_conteo->start();
}

void TImportarXMLFrm::muestraConteo(int contador)
{
    ui->TxTotalXML->setText(QString::number(contador));
}

void TImportarXMLFrm::iniciaImportacion()
{
    delete m_conteo;
    m_conteo = nullptr;
    ui->PBProgreso->setRange(0, ui->TxTotalXML->text().toInt());
    ui->PBProgreso->setValue(0);
    // A registered company takes the files only when these are one of its users'.
    m_hilo = new TImportarXMLHilo(directorio, m_correo, ui->EdPass->text(), m_registro);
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
    ui->TxNumeroXML->setText(QString::number(contador));
    ui->PBProgreso->setValue(ui->PBProgreso->value() + 1);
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
