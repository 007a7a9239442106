#include "NuevaFacturaFrm.h"

#include "CapturaFactura.h"
#include "Clientes.h"
#include "Constantes.h"
#include "EnvioFactura.h"
#include "Errores.h"
#include "Formato.h"
#include "MotorCfdi40.h"
#include "Negocio.h"
#include "ServicioEscritorio.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "ui_NuevaFacturaFrm.h"

#include <QCompleter>
#include <QDesktopServices>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QThread>
#include <QUrl>

using namespace Constantes;

namespace {

// Columns of the lines' table.
enum Columna {
    ColClave,
    ColIdentificacion,
    ColCantidad,
    ColUnidad,
    ColDescripcion,
    ColValorUnitario,
    ColDescuento,
    ColImpuestos,
    ColImporte,
    Columnas
};

// Suggestions asked for at most: the completer lists a screenful.
constexpr int kSugerencias = 12;

void llena(QComboBox *combo, const TCatalogosCfdi40 &catalogos, TCatalogosCfdi40::Catalogo c,
           const QString &predeterminada = QString())
{
    combo->clear();
    for (const auto &fila : catalogos.vigentes(c, QDate::currentDate()))
        combo->addItem(fila.clave + QStringLiteral(" - ") + fila.texto, fila.clave);
    const int i = combo->findData(predeterminada);
    combo->setCurrentIndex(i >= 0 ? i : (predeterminada.isEmpty() ? -1 : 0));
}

QString clave(const QComboBox *combo)
{
    return combo->currentData().toString();
}

void elige(QComboBox *combo, const QString &valor)
{
    const int i = combo->findData(valor);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

} // namespace

TNuevaFacturaFrm::TNuevaFacturaFrm(const QStringList &series, const QString &serie, const QString &tipo,
                                   QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TNuevaFacturaFrm>()), m_tipo(tipo)
{
    ui->setupUi(this);
    setWindowTitle(tipo == QLatin1String("E") ? QStringLiteral("Nueva nota de crédito")
                                              : QStringLiteral("Nueva factura"));
    ui->CmbSerie->addItems(series);
    ui->CmbSerie->setCurrentText(serie);

    ui->TblConceptos->setColumnCount(Columnas);
    ui->TblConceptos->setHorizontalHeaderLabels(
        {QStringLiteral("Clave SAT"), QStringLiteral("No. identificación"), QStringLiteral("Cantidad"),
         QStringLiteral("Clave unidad"), QStringLiteral("Descripción"), QStringLiteral("Valor unitario"),
         QStringLiteral("Descuento"), QStringLiteral("Impuestos"), QStringLiteral("Importe")});
    // The description takes what the fixed columns leave.
    for (const auto &[columna, ancho] :
         {std::pair{ColClave, 90}, std::pair{ColIdentificacion, 135}, std::pair{ColCantidad, 75},
          std::pair{ColUnidad, 100}, std::pair{ColValorUnitario, 105}, std::pair{ColDescuento, 90},
          std::pair{ColImpuestos, 230}, std::pair{ColImporte, 110}})
        ui->TblConceptos->setColumnWidth(columna, ancho);
    ui->TblConceptos->horizontalHeader()->setSectionResizeMode(ColDescripcion, QHeaderView::Stretch);

    m_sugerencias = new QStandardItemModel(this);
    auto *completer = new QCompleter(m_sugerencias, this);
    // The query already chose the rows: the completer shows them all.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    ui->EdRfcReceptor->setCompleter(completer);
    connect(ui->EdRfcReceptor, &QLineEdit::textEdited, this, &TNuevaFacturaFrm::sugiereClientes);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, &TNuevaFacturaFrm::eligeCliente);

    llenaCatalogos();
    agregaConcepto();

    connect(ui->BtAgregarConcepto, &QPushButton::clicked, this, &TNuevaFacturaFrm::agregaConcepto);
    connect(ui->BtQuitarConcepto, &QPushButton::clicked, this, &TNuevaFacturaFrm::quitaConcepto);
    connect(ui->TblConceptos, &QTableWidget::itemChanged, this, &TNuevaFacturaFrm::recalcula);
    connect(ui->CmbMoneda, &QComboBox::currentIndexChanged, this, [this] {
        const bool pesos = clave(ui->CmbMoneda) == QLatin1String("MXN");
        ui->EdTipoCambio->setEnabled(!pesos);
        if (pesos)
            ui->EdTipoCambio->clear();
        recalcula();
    });
    connect(ui->CmbMetodoPago, &QComboBox::currentIndexChanged, this, [this] {
        // Paid later: the form is set when it is paid.
        if (clave(ui->CmbMetodoPago) == QLatin1String("PPD"))
            elige(ui->CmbFormaPago, QStringLiteral("99"));
    });
    connect(ui->BtTimbrar, &QPushButton::clicked, this, &TNuevaFacturaFrm::timbra);
    connect(ui->BtCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BtAbrirPdf, &QPushButton::clicked, this, &TNuevaFacturaFrm::abrePdf);
    connect(ui->BtAbrirXml, &QPushButton::clicked, this, &TNuevaFacturaFrm::abreXml);
    connect(ui->BtEnviarCorreo, &QPushButton::clicked, this, &TNuevaFacturaFrm::enviaCorreo);
    ui->EdTipoCambio->setEnabled(false);
    recalcula();
    // Room for the lines' columns; within a 1366 × 768 screen.
    resize(1100, 680);
}

TNuevaFacturaFrm::~TNuevaFacturaFrm()
{
    // An issue under way finishes: the document is never left between steps
    // by the window.
    if (m_hilo) {
        m_hilo->disconnect(this);
        m_hilo->wait();
    }
}

void TNuevaFacturaFrm::llenaCatalogos()
{
    try {
        const TCatalogosCfdi40 &c = motorDelPrograma().catalogos();
        using C = TCatalogosCfdi40::Catalogo;
        llena(ui->CmbFormaPago, c, C::FormaPago, QStringLiteral("03"));
        llena(ui->CmbMetodoPago, c, C::MetodoPago, QStringLiteral("PUE"));
        llena(ui->CmbMoneda, c, C::Moneda, QStringLiteral("MXN"));
        llena(ui->CmbRegimenReceptor, c, C::RegimenFiscal);
        llena(ui->CmbUsoCfdi, c, C::UsoCFDI, QStringLiteral("G03"));
    } catch (const std::exception &e) {
        ui->TxErrores->setText(QString::fromUtf8(e.what()));
        ui->BtTimbrar->setEnabled(false);
    }
}

void TNuevaFacturaFrm::agregaConcepto()
{
    auto *t = ui->TblConceptos;
    const QSignalBlocker bloqueo(t);
    const int fila = t->rowCount();
    t->insertRow(fila);
    for (int c = 0; c < Columnas; ++c)
        if (c != ColImpuestos)
            t->setItem(fila, c, new QTableWidgetItem);
    t->item(fila, ColCantidad)->setText(QStringLiteral("1"));
    t->item(fila, ColUnidad)->setText(QStringLiteral("H87"));
    t->item(fila, ColImporte)->setFlags(Qt::ItemIsEnabled);
    auto *impuestos = new QComboBox(t);
    impuestos->setObjectName(QStringLiteral("CmbImpuestos%1").arg(fila + 1));
    impuestos->addItems(CapturaFactura::juegosImpuestos());
    connect(impuestos, &QComboBox::currentIndexChanged, this, &TNuevaFacturaFrm::recalcula);
    t->setCellWidget(fila, ColImpuestos, impuestos);
    t->setCurrentCell(fila, ColClave);
}

void TNuevaFacturaFrm::quitaConcepto()
{
    const int fila = ui->TblConceptos->currentRow();
    if (fila >= 0 && ui->TblConceptos->rowCount() > 1)
        ui->TblConceptos->removeRow(fila);
    recalcula();
}

TCapturaFactura TNuevaFacturaFrm::captura() const
{
    TCapturaFactura c;
    c.tipoDeComprobante = m_tipo;
    c.serie = ui->CmbSerie->currentText();
    c.formaPago = clave(ui->CmbFormaPago);
    c.metodoPago = clave(ui->CmbMetodoPago);
    c.moneda = clave(ui->CmbMoneda);
    c.tipoCambio = ui->EdTipoCambio->text();
    c.condicionesDePago = ui->EdCondiciones->text();
    c.receptor.rfc = ui->EdRfcReceptor->text();
    c.receptor.nombre = ui->EdNombreReceptor->text();
    c.receptor.regimenFiscal = clave(ui->CmbRegimenReceptor);
    c.receptor.domicilioFiscal = ui->EdCpReceptor->text();
    c.receptor.usoCfdi = clave(ui->CmbUsoCfdi);
    c.receptor.correo = ui->EdCorreoReceptor->text().trimmed();
    const auto *t = ui->TblConceptos;
    for (int f = 0; f < t->rowCount(); ++f) {
        const auto texto = [&](int col) { return t->item(f, col) ? t->item(f, col)->text() : QString(); };
        TConceptoCaptura l;
        l.claveProdServ = texto(ColClave);
        l.noIdentificacion = texto(ColIdentificacion);
        l.cantidad = texto(ColCantidad);
        l.claveUnidad = texto(ColUnidad);
        l.descripcion = texto(ColDescripcion);
        l.valorUnitario = texto(ColValorUnitario);
        l.descuento = texto(ColDescuento);
        if (const auto *combo = qobject_cast<const QComboBox *>(t->cellWidget(f, ColImpuestos)))
            l.impuestos = combo->currentIndex();
        c.conceptos << l;
    }
    return c;
}

void TNuevaFacturaFrm::recalcula()
{
    const TFactura f = CapturaFactura::factura(captura());
    int decimales = 2;
    try {
        decimales = qMax(0, motorDelPrograma().catalogos().decimalesMoneda(f.moneda));
    } catch (const std::exception &) {
    }
    const TImportesCfdi imp = CapturaFactura::importes(f, decimales);
    const QString moneda = f.moneda;
    const auto dinero = [&](const TDecimal &d) { return Formato::dinero(d.texto(decimales), moneda); };
    TDecimal retenidos = imp.totalImpuestosRetenidos.value_or(TDecimal());
    ui->TxSubtotal->setText(QStringLiteral("Subtotal: ") + dinero(imp.subTotal));
    ui->TxDescuento->setText(QStringLiteral("Descuento: ") + dinero(imp.descuento));
    ui->TxTraslados->setText(QStringLiteral("Impuestos trasladados: ")
                             + dinero(imp.totalImpuestosTrasladados.value_or(TDecimal())));
    ui->TxRetenciones->setText(QStringLiteral("Impuestos retenidos: ") + dinero(retenidos));
    ui->TxTotal->setText(QStringLiteral("Total: ") + dinero(imp.total));
    auto *t = ui->TblConceptos;
    const QSignalBlocker bloqueo(t);
    for (int fila = 0; fila < t->rowCount() && fila < imp.conceptos.size(); ++fila)
        if (auto *celda = t->item(fila, ColImporte))
            celda->setText(Formato::dinero(imp.conceptos.at(fila).importe.texto(decimales), moneda));
}

void TNuevaFacturaFrm::sugiereClientes(const QString &texto)
{
    m_sugerencias->clear();
    m_idsSugeridos.clear();
    if (texto.trimmed().size() < 2 || !Sistema::Conexion || !Sistema::Negocio)
        return;
    try {
        const Clientes::TPagina pagina = Clientes::busca(*Sistema::Conexion, Sistema::Negocio->getIdnegocio(),
                                                         texto.trimmed(), 0, kSugerencias);
        for (const Clientes::TDatosCliente &c : pagina.filas) {
            if (!c.activo)
                continue;
            const QString linea = c.rfc + QStringLiteral(" — ") + c.nombre;
            m_sugerencias->appendRow(new QStandardItem(linea));
            m_idsSugeridos.insert(linea, c.id);
        }
    } catch (const std::exception &) {
        // Without the clients right the receiver is typed: nothing to offer.
    }
}

void TNuevaFacturaFrm::eligeCliente(const QString &sugerencia)
{
    const int id = m_idsSugeridos.value(sugerencia);
    if (id <= 0 || !Sistema::Conexion || !Sistema::Negocio)
        return;
    try {
        const Clientes::TDatosCliente c = Clientes::lee(*Sistema::Conexion, Sistema::Negocio->getIdnegocio(), id);
        ui->EdRfcReceptor->setText(c.rfc);
        ui->EdNombreReceptor->setText(c.nombre);
        elige(ui->CmbRegimenReceptor, c.regimen);
        ui->EdCpReceptor->setText(c.codigoPostal);
        elige(ui->CmbUsoCfdi, c.usoCfdi);
        ui->EdCorreoReceptor->setText(c.correos.join(QStringLiteral(", ")));
    } catch (const std::exception &e) {
        ui->TxErrores->setText(QString::fromUtf8(e.what()));
    }
}

void TNuevaFacturaFrm::bloquea(bool bloqueado)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->GrpComprobante), static_cast<QWidget *>(ui->GrpReceptor),
                       static_cast<QWidget *>(ui->GrpConceptos), static_cast<QWidget *>(ui->BtTimbrar),
                       static_cast<QWidget *>(ui->BtCerrar)})
        w->setEnabled(!bloqueado);
    if (bloqueado)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TNuevaFacturaFrm::timbra()
{
    if (m_hilo)
        return;
    limpiaMarcas();
    ui->TxErrores->clear();
    QList<TRechazo> rechazos;
    const TFactura factura = CapturaFactura::factura(captura(), &rechazos);
    if (!rechazos.isEmpty()) {
        marcaRechazos(rechazos);
        return;
    }
    bloquea(true);
    ui->TxResultado->setText(QStringLiteral("Sellando y timbrando…"));
    // The issue runs on its own thread with its own connection to the
    // company database; the window only hears how it ended.
    auto *hilo = QThread::create([this, factura] {
        TResultadoEmision r;
        QString error;
        QList<TRechazo> rechazos;
        try {
            const auto servicio = GetIServicioEscritorio();
            TEmisionCfdi40 emision(motorDelPrograma(), *servicio);
            r = emision.emite(factura);
        } catch (const ECfdiRechazado &e) {
            rechazos = e.rechazos();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (Sistema::Conexion)
            Sistema::Conexion->cierra();
        QMetaObject::invokeMethod(
            this, [this, r, error, rechazos] { alTerminar(r, error, rechazos); }, Qt::QueuedConnection);
    });
    m_hilo = hilo;
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

void TNuevaFacturaFrm::alTerminar(const TResultadoEmision &r, const QString &error, const QList<TRechazo> &rechazos)
{
    if (m_hilo)
        m_hilo->wait();
    m_hilo = nullptr;
    bloquea(false);
    m_resultado = r;
    if (!rechazos.isEmpty()) {
        ui->TxResultado->clear();
        marcaRechazos(rechazos);
        return;
    }
    if (!error.isEmpty()) {
        ui->TxResultado->clear();
        ui->TxErrores->setText(error);
        return;
    }
    if (r.estado == TResultadoEmision::Estado::Timbrado) {
        ui->TxResultado->setText(
            QStringLiteral("Factura %1-%2 timbrada. Folio fiscal (UUID): %3").arg(r.serie, r.folio, r.uuid)
            + (r.mensaje.isEmpty() ? QString() : QStringLiteral("\n") + r.mensaje));
        for (QWidget *b : {ui->BtAbrirPdf, ui->BtAbrirXml, ui->BtEnviarCorreo})
            b->setVisible(true);
        // Stamped: what is typed stays to read, not to stamp again.
        for (QWidget *w : {static_cast<QWidget *>(ui->GrpComprobante), static_cast<QWidget *>(ui->GrpReceptor),
                           static_cast<QWidget *>(ui->GrpConceptos), static_cast<QWidget *>(ui->BtTimbrar)})
            w->setEnabled(false);
        return;
    }
    ui->TxResultado->setText(QStringLiteral("Folio %1-%2 por timbrar.").arg(r.serie, r.folio));
    ui->TxErrores->setText(r.mensaje);
}

void TNuevaFacturaFrm::marcaRechazos(const QList<TRechazo> &rechazos)
{
    // The field each refusal names, as the engine names it.
    const QList<std::pair<QString, QWidget *>> campos{
        {QStringLiteral("Receptor/@Rfc"), ui->EdRfcReceptor},
        {QStringLiteral("Receptor/@Nombre"), ui->EdNombreReceptor},
        {QStringLiteral("Receptor/@RegimenFiscalReceptor"), ui->CmbRegimenReceptor},
        {QStringLiteral("Receptor/@DomicilioFiscalReceptor"), ui->EdCpReceptor},
        {QStringLiteral("Receptor/@UsoCFDI"), ui->CmbUsoCfdi},
        {QStringLiteral("Receptor"), ui->EdCorreoReceptor},
        {QStringLiteral("@FormaPago"), ui->CmbFormaPago},
        {QStringLiteral("@MetodoPago"), ui->CmbMetodoPago},
        {QStringLiteral("@Moneda"), ui->CmbMoneda},
        {QStringLiteral("@TipoCambio"), ui->EdTipoCambio},
        {QStringLiteral("@CondicionesDePago"), ui->EdCondiciones},
        {QStringLiteral("@Serie"), ui->CmbSerie},
        {QStringLiteral("Concepto"), ui->TblConceptos},
    };
    QStringList mensajes;
    for (const TRechazo &r : rechazos) {
        mensajes << r.mensaje;
        for (const auto &[prefijo, campo] : campos)
            if (r.campo.startsWith(prefijo)) {
                TStyleFrm::marcaError(campo, true);
                campo->setToolTip(campo->toolTip().isEmpty() ? r.mensaje
                                                             : campo->toolTip() + QLatin1Char('\n') + r.mensaje);
                m_marcados << campo;
                if (prefijo == QLatin1String("Concepto")) {
                    const int fila = r.campo.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0).toInt() - 1;
                    if (fila >= 0 && fila < ui->TblConceptos->rowCount())
                        ui->TblConceptos->selectRow(fila);
                }
                break;
            }
    }
    ui->TxErrores->setText(mensajes.join(QLatin1Char('\n')));
}

void TNuevaFacturaFrm::limpiaMarcas()
{
    for (QWidget *w : std::as_const(m_marcados)) {
        TStyleFrm::marcaError(w, false);
        w->setToolTip(QString());
    }
    m_marcados.clear();
}

QString TNuevaFacturaFrm::rutaXml() const
{
    return m_resultado.rutaXml;
}

QString TNuevaFacturaFrm::rutaPdf() const
{
    return m_resultado.rutaPdf;
}

void TNuevaFacturaFrm::abrePdf()
{
    QString ruta = rutaPdf();
    try {
        if (ruta.isEmpty()) {
            const auto servicio = GetIServicioEscritorio();
            ruta = TEmisionCfdi40(motorDelPrograma(), *servicio).pdf(m_resultado.uuid);
            m_resultado.rutaPdf = ruta;
        }
    } catch (const std::exception &e) {
        ui->TxErrores->setText(QString::fromUtf8(e.what()));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

void TNuevaFacturaFrm::abreXml()
{
    if (!rutaXml().isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(rutaXml()));
}

void TNuevaFacturaFrm::enviaCorreo()
{
    ui->TxErrores->clear();
    TEnvioFactura e;
    e.empresa = Sistema::Negocio ? Sistema::Negocio->getNombre() : QString();
    for (const QString &c : ui->EdCorreoReceptor->text().split(QLatin1Char(',')))
        if (!c.trimmed().isEmpty())
            e.destinatarios << c.trimmed();
    e.serieFolio = m_resultado.serie + QLatin1Char('-') + m_resultado.folio;
    e.uuid = m_resultado.uuid;
    e.rutaXml = rutaXml();
    try {
        if (m_resultado.rutaPdf.isEmpty()) {
            const auto servicio = GetIServicioEscritorio();
            m_resultado.rutaPdf = TEmisionCfdi40(motorDelPrograma(), *servicio).pdf(m_resultado.uuid);
        }
        e.rutaPdf = m_resultado.rutaPdf;
        setCursor(Qt::BusyCursor);
        EnvioFactura::envia(e);
        unsetCursor();
        ui->TxResultado->setText(ui->TxResultado->text() + QStringLiteral("\nEnviada a ")
                                 + e.destinatarios.join(QStringLiteral(", ")) + QLatin1Char('.'));
    } catch (const std::exception &ex) {
        unsetCursor();
        ui->TxErrores->setText(QString::fromUtf8(ex.what()));
    }
}
