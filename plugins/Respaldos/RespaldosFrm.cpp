/*
 * Builds the backup module's panel and runs its three jobs: listing the company folder, writing a
 * backup and restoring one. The host calls GetVentanaRespaldos to get the module element that
 * wraps the hidden panel, and a click on that panel reloads the file list through actualiza. Each
 * job first needs the open session's RFC, then asks for a folder or an archive. It then runs its
 * work through CreaRespaldo::enSegundoPlano between ocupado(true) and ocupado(false), with
 * progress sent to muestraAvance and the outcome to informa. A restore takes one of three paths
 * from CreaRespaldo::destinoDe: refuse it, replace the open company through sustituye, or register
 * a new company.
 */
#include "RespaldosFrm.h"
#include "ui_RespaldosFrm.h"

#include "ClassRegistry.h"
#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "CreaRespaldo.h"
#include "Dialogos.h"
#include "ElementoModulo.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Formato.h"
#include "Log.h"
#include "RestauraRespaldo.h"
#include "Settings.h"
#include "Sistema.h"
#include "Texto.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

using namespace Constantes;

namespace {
// Registers a factory under the same class name that the menu entry gives, so the host can create
// this window from that string.
const TRegistroClase registro(QStringLiteral("TRespaldosFrm"), [] { return new TRespaldosFrm; });

// An empty RFC means there is no usable session: no valid session, no connection or no fiscal
// data. Both buttons refuse to work in that case.
QString rfcDeSesion()
{
    return Sistema::sesionValida() && Sistema::Conexion && Sistema::Negocio->getDatosfiscales()
               ? Sistema::Negocio->getDatosfiscales()->getRfc()
               : QString();
}

// The exception text is read as UTF-8 bytes.
QString textoDe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
} // namespace

TRespaldosFrm::TRespaldosFrm(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::TRespaldosFrm>())
{
    // The panel stays hidden until the host shows it. The generated form goes into an inner widget
    // that fills the panel through a layout with no margins.
    m_principal = new TTexto(this);
    m_principal->setObjectName(QStringLiteral("PnlRespaldos"));
    m_principal->setTextoVisible(false);
    m_principal->setMinimumHeight(460);
    m_principal->hide();
    auto *contenido = new QWidget(m_principal);
    m_ui->setupUi(contenido);
    auto *capa = new QVBoxLayout(m_principal);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido);
    m_ui->GrdArchivos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->PbRespaldo->hide();
    // A click on the panel is the only trigger that fills the table and the automatic-backup text.
    connect(m_principal, &TTexto::clic, this, [this] { actualiza(); });
    connect(m_ui->BtCrearRespaldo, &QPushButton::clicked, this, [this] { BtCrearRespaldoClick(); });
    connect(m_ui->BtRestaurarRespaldo, &QPushButton::clicked, this, [this] { BtRestaurarRespaldoClick(); });

    // A single entry has nothing to configure; the panel is there for the host.
    m_configuracion = new TTexto(this);
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
}

TRespaldosFrm::~TRespaldosFrm() = default;

TElementoModulo *TRespaldosFrm::GetVentanaRespaldos(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                    TUsuarionegocio *, TTexto *ventanaPrincipal, TTexto *, QLabel *)
{
    // Stored on every call. QPointer becomes null if the host's area is destroyed, which sustituye
    // checks.
    m_anfitrion = ventanaPrincipal;
    // Created on the first call only; later calls return the same element, which this window owns.
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, nullptr, this);
    return m_elemento;
}

void TRespaldosFrm::actualiza()
{
    QTableWidget *archivos = m_ui->GrdArchivos;
    archivos->setRowCount(0);
    // Keeps at least one backup: a setting of 0 or a negative value shows as 1.
    const int conservar = std::max(1, TSettings::entero(Ajuste::RespaldoConservar));
    switch (CreaRespaldo::modoAutomatico()) {
    case CreaRespaldo::Automatico::Nunca: m_ui->TxRespaldoAutomatico->setText(TEXTO_RESPALDO_NUNCA); break;
    case CreaRespaldo::Automatico::Salida:
        m_ui->TxRespaldoAutomatico->setText(TEXTO_RESPALDO_AUTOMATICO.arg(
            TEXTO_RESPALDO_SALIDA, CreaRespaldo::carpetaAutomatica(), Formato::entero(conservar)));
        break;
    case CreaRespaldo::Automatico::Diario:
        m_ui->TxRespaldoAutomatico->setText(TEXTO_RESPALDO_AUTOMATICO.arg(
            TEXTO_RESPALDO_DIARIO, CreaRespaldo::carpetaAutomatica(), Formato::entero(conservar)));
        break;
    }
    // With no connection, the folder and total labels are cleared, and the table stays empty
    // because it was emptied above.
    if (!Sistema::Conexion) {
        m_ui->TxCarpetaEmpresa->clear();
        m_ui->TxTotalRespaldo->clear();
        return;
    }
    // What a backup of this company takes: its folder below db/.
    const QString carpeta = QFileInfo(Sistema::Conexion->getDatabase()).absolutePath();
    m_ui->TxCarpetaEmpresa->setText(QStringLiteral("Carpeta de la empresa: ") + carpeta);
    const QLocale local(QLocale::Spanish, QLocale::Mexico);
    qint64 total = 0;
    // Walks every subfolder and skips symbolic links. Each file adds a row with its path relative
    // to the folder, its size and its modification time, and its bytes are added to the total.
    QDirIterator it(carpeta, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const int fila = archivos->rowCount();
        archivos->insertRow(fila);
        archivos->setItem(fila, 0, new QTableWidgetItem(QDir(carpeta).relativeFilePath(info.filePath())));
        archivos->setItem(fila, 1, new QTableWidgetItem(local.formattedDataSize(info.size())));
        archivos->setItem(fila, 2, new QTableWidgetItem(Formato::fechaHora(info.lastModified())));
        total += info.size();
    }
    // Sorted by relative path once, after every row is filled.
    archivos->sortItems(0);
    m_ui->TxTotalRespaldo->setText(
        QStringLiteral("%1, %2 en total")
            .arg(Formato::cantidad(archivos->rowCount(), QStringLiteral("archivo"), QStringLiteral("archivos")),
                 local.formattedDataSize(total)));
}

// Disables both buttons so a second job can't start while one runs. The status is cleared only
// when a job starts, so the outcome that informa writes after ocupado(false) stays visible.
void TRespaldosFrm::ocupado(bool ocupado)
{
    m_ui->BtCrearRespaldo->setEnabled(!ocupado);
    m_ui->BtRestaurarRespaldo->setEnabled(!ocupado);
    m_ui->PbRespaldo->setValue(0);
    m_ui->PbRespaldo->setVisible(ocupado);
    if (ocupado)
        m_ui->TxEstadoRespaldo->clear();
}

void TRespaldosFrm::muestraAvance(int porcentaje, const QString &fase)
{
    m_ui->PbRespaldo->setValue(porcentaje);
    m_ui->TxEstadoRespaldo->setText(fase);
}

void TRespaldosFrm::informa(const QString &texto)
{
    m_ui->TxEstadoRespaldo->setText(texto);
    TDialogos::actual().mensaje(texto, m_principal);
}

void TRespaldosFrm::BtCrearRespaldoClick()
{
    const QString rfc = rfcDeSesion();
    if (rfc.isEmpty()) {
        informa(ERR_RESPALDO_SIN_SESION);
        return;
    }
    const QString carpeta = TDialogos::actual().abreCarpeta(TITULO_RESPALDO_CARPETA, m_principal);
    if (carpeta.isEmpty())
        return;
    // Database path and password are read before going busy; the work lambda captures them by
    // reference.
    const QString base = Sistema::Conexion->getDatabase();
    const QString password = TSettings::texto(Ajuste::RespaldoPassword);
    ocupado(true);
    QString archivo;
    QString error;
    try {
        // archivo is written inside the work and read after the call returns. Any std::exception
        // from the work lands in the catch, and ocupado(false) runs on both paths before the
        // result is reported.
        CreaRespaldo::enSegundoPlano(
            [&](const CreaRespaldo::Avance &avance) {
                archivo = CreaRespaldo::crea(rfc, base, carpeta, password, avance);
            },
            [this](int porcentaje, const QString &fase) { muestraAvance(porcentaje, fase); });
    } catch (const std::exception &e) {
        error = textoDe(e);
        Log(QStringLiteral("Respaldo de ") + rfc + QStringLiteral(" no creado: ") + error, 3, Sistema::exePath);
    }
    ocupado(false);
    informa(error.isEmpty() ? MSG_RESPALDO_CREADO.arg(archivo) : error);
}

void TRespaldosFrm::BtRestaurarRespaldoClick()
{
    const QString abierta = rfcDeSesion();
    if (abierta.isEmpty()) {
        informa(ERR_RESPALDO_SIN_SESION);
        return;
    }
    const QString archivo = TDialogos::actual().abreArchivo(TITULO_RESPALDO_RESTAURAR, FILTRO_RESPALDO, m_principal);
    if (archivo.isEmpty())
        return;
    QString rfc;
    // The default value matters only when destinoDe throws, and that path returns before the
    // switch.
    CreaRespaldo::Destino destino = CreaRespaldo::Destino::Registrada;
    try {
        TFicheralLocalFrm registro;
        // Fills rfc with the company the archive belongs to, and compares it with the open
        // session's RFC.
        destino = CreaRespaldo::destinoDe(archivo, abierta, registro, rfc);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Respaldo sin empresa reconocible: ") + archivo, 3, Sistema::exePath);
        informa(textoDe(e));
        return;
    }
    switch (destino) {
    // The archive belongs to another company that is already registered, so the restore is refused
    // and the message names both RFCs.
    case CreaRespaldo::Destino::Registrada: informa(ERR_RESPALDO_OTRA_EMPRESA.arg(rfc, abierta)); return;
    case CreaRespaldo::Destino::Abierta: sustituye(archivo, rfc); return;
    case CreaRespaldo::Destino::Nueva: break;
    }

    // Restored and registered exactly as the wizard does; the session stays.
    const QString password = TSettings::texto(Ajuste::RespaldoPassword);
    ocupado(true);
    QString error;
    try {
        CreaRespaldo::enSegundoPlano(
            [&](const CreaRespaldo::Avance &avance) {
                avance(0, FASE_RESPALDO_RESTAURA);
                // The registry of this thread: a connection belongs to the thread that opened it.
                TFicheralLocalFrm registro;
                RestauraRespaldo::restaura(archivo, rfc, password, CreaRespaldo::parametrosLocales(rfc), registro);
                avance(100, FASE_RESPALDO_LISTO);
            },
            [this](int porcentaje, const QString &fase) { muestraAvance(porcentaje, fase); });
    } catch (const std::exception &e) {
        error = textoDe(e);
        Log(QStringLiteral("Respaldo ") + rfc + QStringLiteral(" no restaurado: ") + error, 3, Sistema::exePath);
    }
    ocupado(false);
    informa(error.isEmpty() ? MSG_RESPALDO_REGISTRADO.arg(rfc) : error);
}

// Requires an administrator and an explicit confirmation before anything is touched. The archive
// is prepared during the work, and the open company's data is then swapped for it after the work
// returns.
void TRespaldosFrm::sustituye(const QString &archivo, const QString &rfc)
{
    // Replacing the company's data weighs as much as deleting it.
    try {
        // Throws TError for a user who isn't an administrator; its message is shown and nothing
        // else happens.
        ConfiguraEmpresa::exigeAdministrador();
    } catch (const TError &e) {
        informa(e.mensaje());
        return;
    }
    if (!TDialogos::actual().confirma(MSG_RESPALDO_SUSTITUYE.arg(rfc), m_principal, true))
        return;
    const QString base = Sistema::Conexion->getDatabase();
    const QString password = TSettings::texto(Ajuste::RespaldoPassword);
    ocupado(true);
    std::unique_ptr<CreaRespaldo::TSustitucion> sustitucion;
    QString aparte;
    QString error;
    try {
        CreaRespaldo::enSegundoPlano(
            [&](const CreaRespaldo::Avance &avance) {
                avance(0, FASE_RESPALDO_RESTAURA);
                // If this throws, sustitucion stays null, but the exception skips ponEnLugar, so
                // it is never dereferenced.
                sustitucion = std::make_unique<CreaRespaldo::TSustitucion>(archivo, rfc, password, base);
                avance(90, FASE_RESPALDO_RESTAURA);
            },
            [this](int porcentaje, const QString &fase) { muestraAvance(porcentaje, fase); });
        // On this thread: the session's connection is closed here.
        aparte = sustitucion->ponEnLugar(*Sistema::Conexion);
    } catch (const std::exception &e) {
        error = textoDe(e);
        Log(QStringLiteral("Respaldo ") + rfc + QStringLiteral(" no restaurado sobre la empresa abierta: ") + error, 3,
            Sistema::exePath);
    }
    ocupado(false);
    if (!error.isEmpty()) {
        informa(error);
        return;
    }
    // aparte is the text ponEnLugar returns; it fills the message's second placeholder.
    informa(MSG_RESPALDO_SUSTITUIDO.arg(rfc, aparte));
    // The session read the former data: its user logs in again.
    if (m_anfitrion) {
        // After the data is replaced, the host's area gets a notice to log in again and is
        // clicked. This happens only while that area still exists.
        m_anfitrion->setText(AVISO_INGRESAR_DE_NUEVO);
        m_anfitrion->click(this);
    }
}
