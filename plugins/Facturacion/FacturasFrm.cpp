#include "FacturasFrm.h"

#include "ClassRegistry.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Dialogos.h"
#include "ElementoModulo.h"
#include "Negocio.h"
#include "Sistema.h"
#include "Texto.h"
#include "Usuario.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const TRegistroClase registro(QStringLiteral("TFacturasFrm"), [] { return new TFacturasFrm; });

constexpr int kMaxDocumentos = 50;

QLabel *titulo(const QString &texto, QWidget *padre)
{
    auto *l = new QLabel(texto, padre);
    QFont f = l->font();
    f.setPointSize(14);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The branch worked in, as the main window keeps it.
const TSucursal *sucursalActual()
{
    if (!Sistema::Negocio)
        return nullptr;
    const auto &lista = Sistema::Negocio->getSucursales();
    if (Sistema::sucursalIndex < 0 || Sistema::sucursalIndex >= int(lista.size()))
        return nullptr;
    return lista[Sistema::sucursalIndex].get();
}

} // namespace

TFacturasFrm::TFacturasFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFacturasFrm"));
    creaPrincipal();
    creaConfiguracion();
    creaSubMenu();
}

TElementoModulo *TFacturasFrm::GetVentanaFacturas(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                  TUsuarionegocio *, TTexto *ventanaPrincipal, TTexto *,
                                                  QLabel *sucursal)
{
    m_anfitrion = ventanaPrincipal;
    m_sucursal = sucursal;
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, m_subMenu, this);
    return m_elemento;
}

void TFacturasFrm::creaPrincipal()
{
    m_principal = new TTexto(this);
    m_principal->setObjectName(QStringLiteral("PnlFacturas"));
    m_principal->setTextoVisible(false);
    m_principal->setMinimumHeight(460);
    m_principal->hide();
    auto *capa = new QVBoxLayout(m_principal);
    capa->setContentsMargins(30, 24, 30, 24);
    m_titulo = titulo(QStringLiteral("Facturación"), m_principal);
    m_titulo->setObjectName(QStringLiteral("TxTituloFacturas"));
    capa->addWidget(m_titulo);
    m_paginas = new QStackedWidget(m_principal);
    capa->addWidget(m_paginas, 1);

    auto *nueva = new QWidget;
    auto *v = new QVBoxLayout(nueva);
    m_sucursalNueva = new QLabel(nueva);
    m_sucursalNueva->setObjectName(QStringLiteral("TxSucursalFactura"));
    m_series = new QComboBox(nueva);
    m_series->setObjectName(QStringLiteral("CmbSerieFactura"));
    auto *egreso = new QPushButton(QStringLiteral("Usar series de egreso"), nueva);
    egreso->setObjectName(QStringLiteral("BtSeriesEgreso"));
    auto *creditos = new QPushButton(QStringLiteral("Actualizar créditos"), nueva);
    creditos->setObjectName(QStringLiteral("BtActualizarCreditos"));
    v->addWidget(m_sucursalNueva);
    v->addWidget(new QLabel(QStringLiteral("Serie de la factura:"), nueva));
    v->addWidget(m_series);
    v->addWidget(egreso);
    v->addWidget(creditos);
    v->addStretch();
    // Voucher type 2 (egreso) in the main window's series list.
    connect(egreso, &QPushButton::clicked, this, [this] { avisa(QStringLiteral("02 2")); });
    connect(creditos, &QPushButton::clicked, this, [this] { avisa(QStringLiteral("1")); });

    m_documentos = new QTableWidget(0, 4);
    m_documentos->setObjectName(QStringLiteral("GrdDocumentos"));
    m_documentos->setHorizontalHeaderLabels(
        {QStringLiteral("Serie"), QStringLiteral("Folio"), QStringLiteral("UUID"), QStringLiteral("Total")});
    m_documentos->horizontalHeader()->setStretchLastSection(true);
    m_documentos->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_paginas->addWidget(new QWidget);
    m_paginas->addWidget(nueva);
    m_paginas->addWidget(m_documentos);
    connect(m_principal, &TTexto::clic, this, [this] { principalClick(); });
}

void TFacturasFrm::creaConfiguracion()
{
    m_configuracion = new TTexto(this);
    m_configuracion->setObjectName(QStringLiteral("PnlConfiguracionFacturas"));
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
    auto *capa = new QVBoxLayout(m_configuracion);
    capa->setContentsMargins(30, 24, 30, 24);
    capa->addWidget(titulo(QStringLiteral("Configuración de facturación"), m_configuracion));
    capa->addWidget(new QLabel(QStringLiteral("Series de la sucursal (★ la predeterminada):"), m_configuracion));
    m_seriesConfiguradas = new QListWidget(m_configuracion);
    m_seriesConfiguradas->setObjectName(QStringLiteral("LstSeriesConfiguradas"));
    capa->addWidget(m_seriesConfiguradas, 1);
    connect(m_configuracion, &TTexto::clic, this, [this] { configuracionClick(); });
}

void TFacturasFrm::creaSubMenu()
{
    m_subMenu = new QWidget(this);
    m_subMenu->setObjectName(QStringLiteral("SubMenuFacturas"));
    m_subMenu->hide();
    auto *capa = new QVBoxLayout(m_subMenu);
    capa->setContentsMargins(12, 12, 12, 12);
    for (auto [texto, accion, nombre] :
         {std::tuple{"Nueva factura", "Nueva", "TxSubNueva"}, std::tuple{"Consultar", "Consulta", "TxSubConsulta"}}) {
        auto *liga = new TTexto(QString::fromUtf8(texto), m_subMenu);
        liga->setObjectName(QString::fromUtf8(nombre));
        liga->setCursor(Qt::PointingHandCursor);
        const QString a = QString::fromUtf8(accion);
        connect(liga, &TTexto::clic, this, [this, a] {
            m_principal->setText(a);
            m_principal->click(this);
        });
        capa->addWidget(liga);
    }
    capa->addStretch();
    m_subMenu->setFixedHeight(120);
}

void TFacturasFrm::principalClick()
{
    const QString accion = m_principal->text();
    if (accion == QLatin1String("Nueva"))
        muestraNueva();
    else if (accion == QLatin1String("Consulta"))
        muestraConsulta();
    else {
        m_titulo->setText(QStringLiteral("Facturación"));
        m_paginas->setCurrentIndex(0);
    }
}

void TFacturasFrm::muestraNueva()
{
    m_titulo->setText(QStringLiteral("Nueva factura"));
    m_paginas->setCurrentIndex(1);
    m_series->clear();
    m_sucursalNueva->setText(QStringLiteral("Sucursal: ") + (m_sucursal ? m_sucursal->accessibleName() : QString()));
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion)
        return;
    for (const auto &s : TSerie::getArrayBySucursalAndTipo(*sucursal, QStringLiteral("I"), *Sistema::Conexion))
        m_series->addItem(s->getSerie());
}

void TFacturasFrm::muestraConsulta()
{
    m_titulo->setText(QStringLiteral("Facturas de la empresa"));
    m_paginas->setCurrentIndex(2);
    m_documentos->setRowCount(0);
    if (!Sistema::Conexion || !Sistema::Negocio)
        return;
    QList<TComprobante::Resumen> documentos;
    try {
        documentos = TComprobante::recientes(Sistema::Negocio->getIdnegocio(), kMaxDocumentos, *Sistema::Conexion);
    } catch (const std::exception &e) {
        // An empty list would read as a company without documents.
        TDialogos::actual().mensaje(QString::fromUtf8(e.what()));
        return;
    }
    for (const auto &d : documentos) {
        const int fila = m_documentos->rowCount();
        m_documentos->insertRow(fila);
        int columna = 0;
        for (const QString &valor : {d.serie, d.folio, d.uuid, d.total})
            m_documentos->setItem(fila, columna++, new QTableWidgetItem(valor));
    }
}

void TFacturasFrm::configuracionClick()
{
    if (m_configuracion->text() != QLatin1String("Limpia"))
        return;
    m_seriesConfiguradas->clear();
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion)
        return;
    for (const auto &s : TSerie::getArrayBySucursal(*sucursal, *Sistema::Conexion))
        m_seriesConfiguradas->addItem((s->getIsdefault() == 1 ? QStringLiteral("★ ") : QStringLiteral("   "))
                                      + s->getSerie() + QStringLiteral(" (") + s->getTipodecomprobante()
                                      + QLatin1Char(')'));
}

void TFacturasFrm::avisa(const QString &aviso)
{
    if (!m_anfitrion)
        return;
    m_anfitrion->setText(aviso);
    m_anfitrion->click(this);
}
