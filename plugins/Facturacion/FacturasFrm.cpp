#include "FacturasFrm.h"

#include "CancelacionFrm.h"
#include "CapturaFactura.h"
#include "ClassRegistry.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "ElementoModulo.h"
#include "EmisionCfdi40.h"
#include "EnvioFactura.h"
#include "Errores.h"
#include "FacturaGlobal.h"
#include "Formato.h"
#include "MotorCfdi40.h"
#include "Negocio.h"
#include "NotaCredito.h"
#include "NuevaFacturaFrm.h"
#include "PagoFrm.h"
#include "ServicioEscritorio.h"
#include "Sistema.h"
#include "Texto.h"
#include "Usuario.h"
#include "Ws.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

const TRegistroClase registro(QStringLiteral("TFacturasFrm"), [] { return new TFacturasFrm; });

// Documents per page of the list.
constexpr int kMaxDocumentos = 50;

enum ColumnaDocumento { DocFecha, DocSerie, DocFolio, DocReceptor, DocUuid, DocTotal, DocEstado, DocColumnas };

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

QString nombreTipo(const QString &tipo)
{
    return tipo == QLatin1String("E") ? QStringLiteral("egreso") : QStringLiteral("ingreso");
}

// The service's answer for a series' credits, as the credits label says it.
// Runs on the query's thread.
QString creditosDe(const QString &rfc, const QString &paquete, const QString &serie)
{
    using namespace Constantes;
    try {
        const QStringList r = TWs::instancia().obtieneTimbres(rfc, paquete);
        if (r.value(WS_INDICE_ESTATUS_LLAMADA) != WS_ESTATUS_EXITO) {
            // The service's own message and detail.
            QStringList detalle;
            for (int i : {1, 2})
                if (!r.value(i).trimmed().isEmpty())
                    detalle << r.value(i).trimmed();
            return Formato::conDetalle(
                QStringLiteral("El servicio de timbrado no dio los créditos de la serie %1.").arg(serie),
                detalle.join(QLatin1Char(' ')));
        }
        bool numero = false;
        const qlonglong creditos = r.value(WS_INDICE_CREDITOS).toLongLong(&numero);
        return QStringLiteral("La serie %1 tiene %2.")
            .arg(serie, numero ? Formato::cantidad(creditos, QStringLiteral("crédito"), QStringLiteral("créditos"))
                               : r.value(WS_INDICE_CREDITOS) + QStringLiteral(" créditos"));
    } catch (const std::exception &e) {
        return Formato::conDetalle(QStringLiteral("No se pudieron consultar los créditos de la serie %1.").arg(serie),
                                   QString::fromUtf8(e.what()));
    }
}

} // namespace

TFacturasFrm::TFacturasFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFacturasFrm"));
    creaPrincipal();
    creaConfiguracion();
    creaSubMenu();
}

TFacturasFrm::~TFacturasFrm()
{
    for (QThread *hilo : {m_reintento.data(), m_envio.data()})
        if (hilo) {
            hilo->disconnect(this);
            hilo->wait();
        }
    if (m_consulta) {
        m_consulta->disconnect(this);
        m_consulta->wait();
        delete m_consulta;
    }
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
    // What the last action did, or why it could not.
    m_estado = new QLabel(m_principal);
    m_estado->setObjectName(QStringLiteral("TxEstadoFacturas"));
    m_estado->setWordWrap(true);
    capa->addWidget(m_estado);

    auto *nueva = new QWidget;
    auto *v = new QVBoxLayout(nueva);
    m_sucursalNueva = new QLabel(nueva);
    m_sucursalNueva->setObjectName(QStringLiteral("TxSucursalFactura"));
    m_leyendaSerie = new QLabel(nueva);
    m_leyendaSerie->setObjectName(QStringLiteral("TxLeyendaSerieFactura"));
    m_series = new QComboBox(nueva);
    m_series->setObjectName(QStringLiteral("CmbSerieFactura"));
    m_tipoSeries = new QPushButton(nueva);
    m_tipoSeries->setObjectName(QStringLiteral("BtSeriesEgreso"));
    m_actualizaCreditos = new QPushButton(QStringLiteral("Actualizar créditos"), nueva);
    m_actualizaCreditos->setObjectName(QStringLiteral("BtActualizarCreditos"));
    m_creditos = new QLabel(nueva);
    m_creditos->setObjectName(QStringLiteral("TxCreditosFactura"));
    m_creditos->setWordWrap(true);
    auto *captura = new QPushButton(QStringLiteral("Capturar factura"), nueva);
    captura->setObjectName(QStringLiteral("BtCapturarFactura"));
    connect(captura, &QPushButton::clicked, this, [this] { abreCaptura(); });
    v->addWidget(m_sucursalNueva);
    v->addWidget(m_leyendaSerie);
    v->addWidget(m_series);
    v->addWidget(m_tipoSeries);
    v->addWidget(m_actualizaCreditos);
    v->addWidget(m_creditos);
    v->addWidget(captura);
    v->addStretch();
    connect(m_tipoSeries, &QPushButton::clicked, this, [this] { cambiaTipo(); });
    connect(m_actualizaCreditos, &QPushButton::clicked, this, [this] { consultaCreditos(); });
    // The credits shown belong to the series they were asked for.
    connect(m_series, &QComboBox::currentTextChanged, m_creditos, &QLabel::clear);

    // The whole UUID is shown: the column takes its width, and the cell
    // carries it as a tip too. It is shown last: beside the side menus the
    // panel is narrower than the seven columns, and what scrolls out of sight
    // is the long id, not the total or the status; the chosen document's is
    // written whole below the list.
    m_documentos = new QTableWidget(0, DocColumnas);
    m_documentos->setObjectName(QStringLiteral("GrdDocumentos"));
    m_documentos->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Serie"), QStringLiteral("Folio"),
                                             QStringLiteral("Receptor"), QStringLiteral("UUID"),
                                             QStringLiteral("Total"), QStringLiteral("Estado")});
    m_documentos->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_documentos->horizontalHeader()->moveSection(DocUuid, DocColumnas - 1);
    // A column partly in sight still shows its name.
    m_documentos->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_documentos->verticalHeader()->hide();
    m_documentos->setWordWrap(false);
    m_documentos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_documentos->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_documentos->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_documentos, &QTableWidget::itemSelectionChanged, this, [this] { habilitaAcciones(); });

    m_paginas->addWidget(new QWidget);
    m_paginas->addWidget(nueva);
    auto *consulta = new QWidget;
    auto *vc = new QVBoxLayout(consulta);
    vc->setContentsMargins(0, 0, 0, 0);
    vc->addWidget(m_documentos, 1);
    m_elegido = new QLabel(consulta);
    m_elegido->setObjectName(QStringLiteral("TxDocumentoElegido"));
    m_elegido->setTextFormat(Qt::PlainText);
    m_elegido->setTextInteractionFlags(Qt::TextSelectableByMouse);
    vc->addWidget(m_elegido);
    // Documents left "por timbrar": their stamp is looked for at the PAC, and
    // only when it holds none are they sent again.
    m_reintentar = new QPushButton(QStringLiteral("Reintentar los comprobantes por timbrar"), consulta);
    m_reintentar->setObjectName(QStringLiteral("BtReintentar"));
    m_reintentar->hide();
    connect(m_reintentar, &QPushButton::clicked, this, [this] { reintenta(); });
    // Three rows: the pages, the retry and the global invoice; what is read
    // or sent of the chosen document; what is issued over it (a credit note,
    // and room for its cancellation and payments). In fewer rows they do not
    // fit the panel.
    auto *paginas = new QHBoxLayout;
    auto *acciones = new QHBoxLayout;
    auto *sobreDocumento = new QHBoxLayout;
    sobreDocumento->setObjectName(QStringLiteral("CapaSobreDocumento"));
    const auto boton = [&](QHBoxLayout *fila, const char *nombre, const QString &texto, auto accion) {
        auto *b = new QPushButton(texto, consulta);
        b->setObjectName(QString::fromLatin1(nombre));
        connect(b, &QPushButton::clicked, this, accion);
        fila->addWidget(b);
        return b;
    };
    m_anteriores = boton(paginas, "BtAnteriores", QStringLiteral("◀ Anteriores"), [this] {
        m_desde = std::max(0, m_desde - kMaxDocumentos);
        muestraConsulta();
    });
    m_siguientes = boton(paginas, "BtSiguientes", QStringLiteral("Siguientes ▶"), [this] {
        m_desde += kMaxDocumentos;
        muestraConsulta();
    });
    paginas->addStretch();
    m_facturaGlobal = boton(paginas, "BtFacturaGlobal", QStringLiteral("Factura global"), [this] { facturaGlobal(); });
    paginas->addWidget(m_reintentar);
    m_abrirPdf = boton(acciones, "BtAbrirPdfDocumento", QStringLiteral("Abrir PDF"), [this] { abreDocumento(true); });
    m_abrirXml = boton(acciones, "BtAbrirXmlDocumento", QStringLiteral("Abrir XML"), [this] { abreDocumento(false); });
    m_enviar = boton(acciones, "BtEnviarDocumento", QStringLiteral("Enviar por correo"), [this] { enviaDocumento(); });
    m_corregir = boton(acciones, "BtCorregirDocumento", QStringLiteral("Corregir o descartar"),
                       [this] { corrigeDocumento(); });
    acciones->addStretch();
    m_notaCredito = boton(sobreDocumento, "BtNotaCredito", QStringLiteral("Nota de crédito"),
                          [this] { notaCredito(); });
    m_registrarPago = boton(sobreDocumento, "BtRegistrarPago", QStringLiteral("Registrar pago"),
                            [this] { registraPago(); });
    m_cancelar = boton(sobreDocumento, "BtCancelar", QStringLiteral("Cancelar"), [this] { cancela(); });
    sobreDocumento->addStretch();
    vc->addLayout(paginas);
    vc->addLayout(acciones);
    vc->addLayout(sobreDocumento);
    m_paginas->addWidget(consulta);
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
    m_estado->clear();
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
    m_sucursalNueva->setText(QStringLiteral("Sucursal: ") + (m_sucursal ? m_sucursal->accessibleName() : QString()));
    llenaSeries();
}

void TFacturasFrm::llenaSeries()
{
    const bool egreso = m_tipo == QLatin1String("E");
    m_leyendaSerie->setText(egreso ? QStringLiteral("Serie de la nota de crédito (egreso):")
                                   : QStringLiteral("Serie de la factura (ingreso):"));
    m_tipoSeries->setText(egreso ? QStringLiteral("Usar series de ingreso") : QStringLiteral("Usar series de egreso"));
    m_series->clear();
    m_creditos->clear();
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion)
        return;
    for (const auto &s : TSerie::getArrayBySucursalAndTipo(*sucursal, m_tipo, *Sistema::Conexion))
        m_series->addItem(s->getSerie());
}

QString TFacturasFrm::nombreSucursal() const
{
    const QString mostrado = m_sucursal ? m_sucursal->accessibleName() : QString();
    if (!mostrado.isEmpty())
        return mostrado;
    const TSucursal *sucursal = sucursalActual();
    return sucursal && !sucursal->getNombre().isEmpty() ? sucursal->getNombre() : QStringLiteral("sin nombre");
}

void TFacturasFrm::cambiaTipo()
{
    const QString tipo = m_tipo == QLatin1String("E") ? QStringLiteral("I") : QStringLiteral("E");
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion) {
        m_estado->setText(QStringLiteral("No hay una sucursal abierta en la sesión: no hay series que mostrar."));
        return;
    }
    QStringList nombres;
    for (const auto &s : TSerie::getArrayBySucursalAndTipo(*sucursal, tipo, *Sistema::Conexion))
        nombres << s->getSerie();
    if (nombres.isEmpty()) {
        m_estado->setText(QStringLiteral("La sucursal %1 no tiene series de %2; agréguelas en Series y folios de la "
                                         "configuración de la empresa. Las series mostradas no cambiaron.")
                              .arg(nombreSucursal(), nombreTipo(tipo)));
        return;
    }
    // Voucher types of the main window's series list: 1 ingreso, 2 egreso.
    if (!avisa(tipo == QLatin1String("E") ? QStringLiteral("02 2") : QStringLiteral("02 1"))) {
        m_estado->setText(
            QStringLiteral("La ventana principal no está disponible: las series mostradas no cambiaron."));
        return;
    }
    m_tipo = tipo;
    llenaSeries();
    m_estado->setText(QStringLiteral("Series de %1 de la sucursal %2: %3. La ventana principal las muestra ahora.")
                          .arg(nombreTipo(tipo), nombreSucursal(), nombres.join(QStringLiteral(", "))));
}

void TFacturasFrm::consultaCreditos()
{
    if (m_consulta)
        return;
    const QString serie = m_series->currentText();
    if (serie.isEmpty()) {
        m_creditos->setText(QStringLiteral("Elija una serie para consultar sus créditos."));
        return;
    }
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion || !Sistema::Negocio) {
        m_creditos->setText(
            QStringLiteral("No hay una sucursal abierta en la sesión: no se consultaron los créditos."));
        return;
    }
    const auto registro = TSerie::getBySerieAndSucursal(serie, *sucursal, *Sistema::Conexion);
    const auto licencia = registro ? registro->getLicenciaSerie() : nullptr;
    const QString paquete = licencia ? licencia->getRfc() : QString();
    if (paquete.isEmpty()) {
        m_creditos->setText(
            QStringLiteral("La serie %1 no pertenece a ningún paquete de timbres: no tiene créditos que consultar.")
                .arg(serie));
        return;
    }
    const auto fiscales = Sistema::Negocio->getDatosfiscales();
    const QString rfc = fiscales ? fiscales->getRfc() : QString();
    if (!TWs::instancia().prepara()) {
        m_creditos->setText(QStringLiteral("El cliente del servicio de timbrado no está disponible; el motivo está en "
                                           "el registro del programa."));
        return;
    }

    m_creditos->setText(QStringLiteral("Consultando los créditos de la serie %1…").arg(serie));
    m_actualizaCreditos->setEnabled(false);
    // The main window shows the credits of its own series again too.
    avisa(QStringLiteral("1"));
    auto resultado = std::make_shared<QString>();
    QThread *hilo = QThread::create([resultado, rfc, paquete, serie] { *resultado = creditosDe(rfc, paquete, serie); });
    connect(hilo, &QThread::finished, this, [this, hilo, resultado] {
        m_creditos->setText(*resultado);
        m_actualizaCreditos->setEnabled(true);
        m_consulta = nullptr;
        hilo->deleteLater();
    });
    m_consulta = hilo;
    hilo->start();
}

void TFacturasFrm::muestraConsulta()
{
    m_titulo->setText(QStringLiteral("Facturas de la empresa"));
    m_paginas->setCurrentIndex(2);
    m_documentos->setRowCount(0);
    habilitaAcciones();
    if (!Sistema::Conexion || !Sistema::Negocio)
        return;
    QList<TComprobante::Resumen> documentos;
    bool porTimbrar = false;
    try {
        const int negocio = Sistema::Negocio->getIdnegocio();
        // One row beyond the page says whether another follows.
        documentos = TComprobante::recientes(negocio, kMaxDocumentos + 1, *Sistema::Conexion, m_desde);
        if (m_desde > 0 && documentos.isEmpty()) {
            m_desde = 0;
            documentos = TComprobante::recientes(negocio, kMaxDocumentos + 1, *Sistema::Conexion, m_desde);
        }
        porTimbrar = TComprobante::cuenta(negocio, TComprobante::ESTADO_FACTURA_POR_TIMBRAR, *Sistema::Conexion) > 0;
    } catch (const std::exception &e) {
        // An empty list would read as a company without documents.
        TDialogos::actual().mensaje(QString::fromUtf8(e.what()));
        return;
    }
    const bool hayMas = documentos.size() > kMaxDocumentos;
    if (hayMas)
        documentos.removeLast();
    for (const auto &d : std::as_const(documentos)) {
        const int fila = m_documentos->rowCount();
        m_documentos->insertRow(fila);
        auto *fecha = new QTableWidgetItem(Formato::fecha(d.fecha.date()));
        fecha->setData(Qt::UserRole, d.id);
        fecha->setData(Qt::UserRole + 1, d.estatus);
        fecha->setData(Qt::UserRole + 2, d.tipo);
        m_documentos->setItem(fila, DocFecha, fecha);
        m_documentos->setItem(fila, DocSerie, new QTableWidgetItem(d.serie));
        m_documentos->setItem(fila, DocFolio, new QTableWidgetItem(d.folio));
        m_documentos->setItem(fila, DocReceptor, new QTableWidgetItem(d.rfcReceptor));
        auto *uuid = new QTableWidgetItem(d.uuid);
        uuid->setToolTip(d.uuid);
        m_documentos->setItem(fila, DocUuid, uuid);
        auto *total = new QTableWidgetItem(Formato::dinero(d.total, d.moneda));
        total->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_documentos->setItem(fila, DocTotal, total);
        m_documentos->setItem(fila, DocEstado, new QTableWidgetItem(TComprobante::nombreEstatus(d.estatus)));
    }
    m_reintentar->setVisible(porTimbrar);
    m_anteriores->setEnabled(m_desde > 0);
    m_siguientes->setEnabled(hayMas);
    m_estado->setText(
        documentos.isEmpty() ? QStringLiteral("La empresa no tiene comprobantes.")
        : m_desde == 0 && !hayMas
            ? Formato::cantidad(documentos.size(), QStringLiteral("comprobante"), QStringLiteral("comprobantes"))
            : QStringLiteral("Comprobantes %1 a %2, del más reciente al más antiguo.")
                  .arg(m_desde + 1)
                  .arg(m_desde + documentos.size()));
}

std::optional<TFacturasFrm::Elegido> TFacturasFrm::elegido() const
{
    const int fila = m_documentos->currentRow();
    if (fila < 0 || !m_documentos->item(fila, DocFecha) || m_documentos->selectedItems().isEmpty())
        return std::nullopt;
    Elegido e;
    e.id = m_documentos->item(fila, DocFecha)->data(Qt::UserRole).toInt();
    e.estatus = m_documentos->item(fila, DocFecha)->data(Qt::UserRole + 1).toInt();
    e.tipo = m_documentos->item(fila, DocFecha)->data(Qt::UserRole + 2).toString();
    e.serie = m_documentos->item(fila, DocSerie)->text();
    e.folio = m_documentos->item(fila, DocFolio)->text();
    e.uuid = m_documentos->item(fila, DocUuid)->text();
    e.rfcReceptor = m_documentos->item(fila, DocReceptor)->text();
    return e;
}

void TFacturasFrm::habilitaAcciones()
{
    const auto e = elegido();
    const bool vigente = e && e->estatus == TComprobante::ESTADO_FACTURA_ACTIVA && !e->uuid.isEmpty();
    for (QPushButton *b : {m_abrirPdf, m_abrirXml, m_enviar})
        b->setEnabled(vigente && !m_envio);
    m_corregir->setEnabled(e && e->estatus == TComprobante::ESTADO_FACTURA_POR_TIMBRAR);
    // Only an invoice is credited: not a note, a payment or a transfer.
    m_notaCredito->setEnabled(vigente && e->tipo == TComprobante::TIPO_COMP_33_INGRESO);
    // The receipt's window says why an invoice paid in one exhibition takes none.
    m_registrarPago->setEnabled(vigente && e->tipo == TComprobante::TIPO_COMP_33_INGRESO);
    // A cancellation under way is asked about again from the same window.
    m_cancelar->setEnabled(e && !e->uuid.isEmpty()
                           && (e->estatus == TComprobante::ESTADO_FACTURA_ACTIVA
                               || e->estatus == TComprobante::ESTADO_FACTURA_CANCELACION_SOLICITADA
                               || e->estatus == TComprobante::ESTADO_FACTURA_CANCELACION_EN_PROCESO));
    m_elegido->setText(e && !e->uuid.isEmpty()
                           ? QStringLiteral("Folio fiscal (UUID) de %1: %2")
                                 .arg(e->serie.isEmpty() ? e->folio : e->serie + QLatin1Char('-') + e->folio, e->uuid)
                           : QString());
}

void TFacturasFrm::abreDocumento(bool pdf)
{
    const auto e = elegido();
    if (!e)
        return;
    try {
        const auto servicio = GetIServicioEscritorio();
        TEmisionCfdi40 emision(motorDelPrograma(), *servicio);
        QDesktopServices::openUrl(QUrl::fromLocalFile(pdf ? emision.pdf(e->uuid) : emision.xml(e->uuid)));
    } catch (const std::exception &ex) {
        m_estado->setText(QString::fromUtf8(ex.what()));
    }
}

void TFacturasFrm::enviaDocumento()
{
    const auto e = elegido();
    if (!e || m_envio || !Sistema::Conexion || !Sistema::Negocio)
        return;
    TEnvioFactura envio;
    try {
        const auto servicio = GetIServicioEscritorio();
        TEmisionCfdi40 emision(motorDelPrograma(), *servicio);
        envio.destinatarios = EnvioFactura::correosDelCliente(*Sistema::Conexion, Sistema::Negocio->getIdnegocio(),
                                                              e->rfcReceptor);
        if (envio.destinatarios.isEmpty())
            throw TError(Constantes::ERR_ENVIO_SIN_CORREOS.arg(e->rfcReceptor));
        envio.empresa = Sistema::Negocio->getNombre();
        envio.serieFolio = e->serie.isEmpty() ? e->folio : e->serie + QLatin1Char('-') + e->folio;
        envio.uuid = e->uuid;
        envio.rutaXml = emision.xml(e->uuid);
        envio.rutaPdf = emision.pdf(e->uuid);
    } catch (const std::exception &ex) {
        m_estado->setText(QString::fromUtf8(ex.what()));
        return;
    }
    m_estado->setText(
        QStringLiteral("Enviando %1 a %2…").arg(envio.serieFolio, envio.destinatarios.join(QStringLiteral(", "))));
    auto *hilo = QThread::create([this, envio] {
        QString aviso = Constantes::AVISO_CORREO_ENVIADO.arg(envio.destinatarios.join(QStringLiteral(", ")));
        try {
            EnvioFactura::envia(envio);
        } catch (const std::exception &ex) {
            aviso = QString::fromUtf8(ex.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, aviso] {
                if (m_envio)
                    m_envio->wait();
                m_envio = nullptr;
                m_estado->setText(aviso);
                habilitaAcciones();
            },
            Qt::QueuedConnection);
    });
    m_envio = hilo;
    habilitaAcciones();
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

void TFacturasFrm::corrigeDocumento()
{
    const auto e = elegido();
    if (!e)
        return;
    if (!Sistema::getPermiso(Constantes::CODIGO_FACTURACION)) {
        m_estado->setText(Constantes::ERROR_PERMISOS);
        return;
    }
    try {
        const auto servicio = GetIServicioEscritorio();
        const QList<TPorTimbrar> lista = TEmisionCfdi40(motorDelPrograma(), *servicio).porTimbrar();
        const auto doc = std::find_if(lista.begin(), lista.end(),
                                      [&e](const TPorTimbrar &p) { return p.idComprobante == e->id; });
        if (doc == lista.end())
            throw TError(Constantes::ERR_EMISION_NO_POR_TIMBRAR);
        TNuevaFacturaFrm ventana({doc->serie}, doc->serie, m_tipo, this);
        ventana.corrige(*doc);
        ventana.exec();
    } catch (const std::exception &ex) {
        m_estado->setText(QString::fromUtf8(ex.what()));
        return;
    }
    muestraConsulta();
}

void TFacturasFrm::notaCredito()
{
    const auto e = elegido();
    if (!e || e->uuid.isEmpty())
        return;
    if (!Sistema::getPermiso(Constantes::CODIGO_FACTURACION)) {
        m_estado->setText(Constantes::ERROR_PERMISOS);
        return;
    }
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion) {
        m_estado->setText(QStringLiteral("No hay una sucursal abierta en la sesión."));
        return;
    }
    try {
        TConexionSesion &c = *Sistema::Conexion;
        const TCatalogosCfdi40 &catalogos = motorDelPrograma().catalogos();
        const QStringList series = NotaCredito::seriesEgreso(sucursal->getNombre(), c);
        const TCapturaFactura devolucion = CapturaFactura::deFactura(
            NotaCredito::devolucion(e->uuid, {}, sucursal->getNombre(), catalogos, c));
        const TCapturaFactura descuento = CapturaFactura::deFactura(
            NotaCredito::descuento(e->uuid, TDecimal(), sucursal->getNombre(), catalogos, c));
        TNuevaFacturaFrm ventana(series, series.value(0), TComprobante::TIPO_COMP_33_EGRESO, this);
        ventana.notaCredito(devolucion, descuento);
        ventana.exec();
    } catch (const std::exception &ex) {
        m_estado->setText(QString::fromUtf8(ex.what()));
        return;
    }
    muestraConsulta();
}

void TFacturasFrm::registraPago()
{
    const auto e = elegido();
    if (!e || e->uuid.isEmpty())
        return;
    TPagoFrm ventana(e->uuid, this);
    ventana.exec();
    muestraConsulta();
}

void TFacturasFrm::cancela()
{
    const auto e = elegido();
    if (!e || e->uuid.isEmpty())
        return;
    TCancelacionFrm ventana(e->uuid, this);
    ventana.exec();
    muestraConsulta();
}

void TFacturasFrm::facturaGlobal()
{
    if (!Sistema::getPermiso(Constantes::CODIGO_FACTURACION)) {
        m_estado->setText(Constantes::ERROR_PERMISOS);
        return;
    }
    const TSucursal *sucursal = sucursalActual();
    if (!sucursal || !Sistema::Conexion) {
        m_estado->setText(QStringLiteral("No hay una sucursal abierta en la sesión."));
        return;
    }
    QStringList series;
    for (const auto &s :
         TSerie::getArrayBySucursalAndTipo(*sucursal, TComprobante::TIPO_COMP_33_INGRESO, *Sistema::Conexion))
        series << s->getSerie();
    if (series.isEmpty()) {
        m_estado->setText(QStringLiteral("La sucursal %1 no tiene series de ingreso; agréguelas en Series y folios de "
                                         "la configuración de la empresa.")
                              .arg(nombreSucursal()));
        return;
    }
    try {
        const QString lugar = FacturaGlobal::lugarExpedicion(series.first(), sucursal->getNombre(), *Sistema::Conexion);
        TNuevaFacturaFrm ventana(series, series.first(), TComprobante::TIPO_COMP_33_INGRESO, this);
        ventana.global(CapturaFactura::global(lugar, QDate::currentDate()));
        ventana.exec();
    } catch (const std::exception &ex) {
        m_estado->setText(QString::fromUtf8(ex.what()));
        return;
    }
    muestraConsulta();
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

bool TFacturasFrm::avisa(const QString &aviso)
{
    if (!m_anfitrion)
        return false;
    m_anfitrion->setText(aviso);
    m_anfitrion->click(this);
    return true;
}

void TFacturasFrm::abreCaptura()
{
    // The right is checked at the click, for the user of the moment.
    if (!Sistema::getPermiso(Constantes::CODIGO_FACTURACION)) {
        m_estado->setText(Constantes::ERROR_PERMISOS);
        return;
    }
    if (m_series->count() == 0) {
        m_estado->setText(QStringLiteral("La sucursal no tiene series de este tipo: agréguelas en la configuración de "
                                         "la empresa."));
        return;
    }
    QStringList series;
    for (int i = 0; i < m_series->count(); ++i)
        series << m_series->itemText(i);
    TNuevaFacturaFrm ventana(series, m_series->currentText(), m_tipo, this);
    ventana.exec();
    muestraNueva();
}

void TFacturasFrm::reintenta()
{
    if (!Sistema::getPermiso(Constantes::CODIGO_FACTURACION)) {
        m_estado->setText(Constantes::ERROR_PERMISOS);
        return;
    }
    if (m_reintento)
        return;
    m_reintentar->setEnabled(false);
    m_estado->setText(QStringLiteral("Buscando en el servicio de timbrado los comprobantes por timbrar…"));
    // On a thread of its own, with its own connection: the window keeps painting.
    auto *hilo = QThread::create([this] {
        QStringList lineas;
        try {
            const auto servicio = GetIServicioEscritorio();
            TEmisionCfdi40 emision(motorDelPrograma(), *servicio);
            for (const TResultadoEmision &r : emision.recupera())
                lineas << r.linea();
        } catch (const std::exception &e) {
            lineas << QString::fromUtf8(e.what());
        }
        if (Sistema::Conexion)
            Sistema::Conexion->cierra();
        QMetaObject::invokeMethod(
            this,
            [this, lineas] {
                if (m_reintento)
                    m_reintento->wait();
                m_reintento = nullptr;
                m_reintentar->setEnabled(true);
                muestraConsulta();
                m_estado->setText(lineas.isEmpty() ? QStringLiteral("No había comprobantes por timbrar.")
                                                   : lineas.join(QLatin1Char('\n')));
            },
            Qt::QueuedConnection);
    });
    m_reintento = hilo;
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}
