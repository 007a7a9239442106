#include "RespaldosFrm.h"

#include "ClassRegistry.h"
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "Sistema.h"
#include "Texto.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const TRegistroClase registro(QStringLiteral("TRespaldosFrm"), [] { return new TRespaldosFrm; });
}

TRespaldosFrm::TRespaldosFrm(QWidget *parent) : QWidget(parent)
{
    m_principal = new TTexto(this);
    m_principal->setObjectName(QStringLiteral("PnlRespaldos"));
    m_principal->setTextoVisible(false);
    m_principal->setMinimumHeight(420);
    m_principal->hide();
    auto *capa = new QVBoxLayout(m_principal);
    capa->setContentsMargins(30, 24, 30, 24);
    auto *titulo = new QLabel(QStringLiteral("Respaldos"), m_principal);
    QFont f = titulo->font();
    f.setPointSize(14);
    f.setBold(true);
    titulo->setFont(f);
    m_carpeta = new QLabel(m_principal);
    m_carpeta->setObjectName(QStringLiteral("TxCarpetaEmpresa"));
    m_carpeta->setWordWrap(true);
    m_archivos = new QTableWidget(0, 3, m_principal);
    m_archivos->setObjectName(QStringLiteral("GrdArchivos"));
    m_archivos->setHorizontalHeaderLabels(
        {QStringLiteral("Archivo"), QStringLiteral("Tamaño"), QStringLiteral("Modificado")});
    m_archivos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_archivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_total = new QLabel(m_principal);
    m_total->setObjectName(QStringLiteral("TxTotalRespaldo"));
    capa->addWidget(titulo);
    capa->addWidget(m_carpeta);
    capa->addWidget(m_archivos, 1);
    capa->addWidget(m_total);
    connect(m_principal, &TTexto::clic, this, [this] { actualiza(); });

    // A single entry has nothing to configure; the panel is there for the host.
    m_configuracion = new TTexto(this);
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
}

TElementoModulo *TRespaldosFrm::GetVentanaRespaldos(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                    TUsuarionegocio *, TTexto *, TTexto *, QLabel *)
{
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, nullptr, this);
    return m_elemento;
}

void TRespaldosFrm::actualiza()
{
    m_archivos->setRowCount(0);
    if (!Sistema::Conexion) {
        m_carpeta->clear();
        m_total->clear();
        return;
    }
    // What a backup of this company takes: its folder below db/.
    const QString carpeta = QFileInfo(Sistema::Conexion->getDatabase()).absolutePath();
    m_carpeta->setText(QStringLiteral("Carpeta de la empresa: ") + carpeta);
    const QLocale local(QLocale::Spanish, QLocale::Mexico);
    qint64 total = 0;
    QDirIterator it(carpeta, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const int fila = m_archivos->rowCount();
        m_archivos->insertRow(fila);
        m_archivos->setItem(fila, 0, new QTableWidgetItem(QDir(carpeta).relativeFilePath(info.filePath())));
        m_archivos->setItem(fila, 1, new QTableWidgetItem(local.formattedDataSize(info.size())));
        m_archivos->setItem(fila, 2, new QTableWidgetItem(local.toString(info.lastModified(), QLocale::ShortFormat)));
        total += info.size();
    }
    m_archivos->sortItems(0);
    m_total->setText(
        QStringLiteral("%1 archivos, %2 en total").arg(m_archivos->rowCount()).arg(local.formattedDataSize(total)));
}
