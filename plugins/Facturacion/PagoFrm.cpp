#include "PagoFrm.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "EmisionCfdi40.h"
#include "Errores.h"
#include "Formato.h"
#include "MotorCfdi40.h"
#include "ServicioEscritorio.h"
#include "Sistema.h"
#include "ui_PagoFrm.h"

#include <QPushButton>

using namespace Constantes;
using Catalogo = TCatalogosCfdi40::Catalogo;

namespace {

// An amount typed by the user: digits with a decimal point; thousands
// separators are forgiven.
std::optional<TDecimal> leeImporte(const QString &texto)
{
    QString limpio = texto.trimmed();
    limpio.remove(QLatin1Char(','));
    limpio.remove(QLatin1Char('$'));
    return TDecimal::lee(limpio);
}

QString nombre(const TSaldoFactura &s)
{
    const QString documento = s.serie.isEmpty() ? s.folio : s.serie + QLatin1Char('-') + s.folio;
    return documento.isEmpty() ? s.uuid : documento + QStringLiteral(" (") + s.uuid + QLatin1Char(')');
}

} // namespace

TPagoFrm::TPagoFrm(const QString &uuid, QWidget *parent) : QDialog(parent), m_ui(new Ui::TPagoFrm), m_uuid(uuid)
{
    m_ui->setupUi(this);
    connect(m_ui->BtRegistrarPago, &QPushButton::clicked, this, &TPagoFrm::registra);
    connect(m_ui->BtCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->CbMoneda, &QComboBox::currentIndexChanged, this, &TPagoFrm::monedaCambiada);
    m_ui->DtFechaPago->setDateTime(QDateTime::currentDateTime());
    try {
        const TCatalogosCfdi40 &catalogos = motorDelPrograma().catalogos();
        for (const auto &fila : catalogos.vigentes(Catalogo::FormaPago, QDate::currentDate()))
            if (fila.clave != QLatin1String("99"))
                m_ui->CbFormaPago->addItem(fila.clave + QStringLiteral(" - ") + fila.texto, fila.clave);
        for (const auto &fila : catalogos.vigentes(Catalogo::Moneda, QDate::currentDate()))
            if (fila.clave != QLatin1String("XXX"))
                m_ui->CbMoneda->addItem(fila.clave + QStringLiteral(" - ") + fila.texto, fila.clave);
    } catch (const std::exception &e) {
        m_ui->LbResultado->setText(QString::fromUtf8(e.what()));
    }
    m_ui->CbMoneda->setCurrentIndex(m_ui->CbMoneda->findData(QStringLiteral("MXN")));
    muestraSaldo();
    monedaCambiada();
}

TPagoFrm::~TPagoFrm()
{
    // A receipt being stamped finishes: the folio and the stored document are
    // never left between steps by the window.
    if (m_hilo) {
        m_hilo->disconnect(this);
        m_hilo->wait();
    }
}

void TPagoFrm::muestraSaldo()
{
    m_saldoLeido = false;
    try {
        if (!Sistema::Conexion)
            throw TError(ERR_EMISION_SIN_SESION);
        m_saldo = saldoFactura(m_uuid, *Sistema::Conexion);
        m_saldoLeido = true;
    } catch (const std::exception &e) {
        m_ui->LbFactura->setText(m_uuid);
        m_ui->LbResultado->setText(QString::fromUtf8(e.what()));
        m_ui->BtRegistrarPago->setEnabled(false);
        return;
    }
    m_ui->LbFactura->setText(nombre(m_saldo));
    m_ui->LbTotal->setText(Formato::dinero(m_saldo.total.texto(6), m_saldo.moneda));
    m_ui->LbSaldo->setText(Formato::dinero(m_saldo.saldo.texto(6), m_saldo.moneda));
    m_ui->LbParcialidad->setText(QString::number(m_saldo.parcialidades + 1));
    if (m_ui->EdMonto->text().isEmpty() || !m_ui->BtRegistrarPago->isEnabled())
        m_ui->EdMonto->setText(m_saldo.saldo.texto(Formato::decimalesMoneda(m_saldo.moneda)));
    m_ui->BtRegistrarPago->setEnabled(m_saldo.saldo > TDecimal());
    const int moneda = m_ui->CbMoneda->findData(m_saldo.moneda);
    if (moneda >= 0)
        m_ui->CbMoneda->setCurrentIndex(moneda);
}

void TPagoFrm::monedaCambiada()
{
    const QString moneda = m_ui->CbMoneda->currentData().toString();
    const bool extranjera = moneda != QLatin1String("MXN");
    m_ui->EdTipoCambio->setEnabled(extranjera);
    if (!extranjera)
        m_ui->EdTipoCambio->clear();
    const bool otraMoneda = m_saldoLeido && moneda != m_saldo.moneda;
    m_ui->EdEquivalencia->setEnabled(otraMoneda);
    if (!otraMoneda)
        m_ui->EdEquivalencia->clear();
}

void TPagoFrm::registra()
{
    if (!m_saldoLeido || m_hilo)
        return;
    TCapturaPago pago;
    pago.fechaPago = m_ui->DtFechaPago->dateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    pago.formaDePagoP = m_ui->CbFormaPago->currentData().toString();
    pago.monedaP = m_ui->CbMoneda->currentData().toString();
    pago.numOperacion = m_ui->EdNumOperacion->text();
    pago.rfcEmisorCtaOrd = m_ui->EdRfcEmisorCtaOrd->text();
    pago.nomBancoOrdExt = m_ui->EdNomBancoOrdExt->text();
    pago.ctaOrdenante = m_ui->EdCtaOrdenante->text();
    pago.rfcEmisorCtaBen = m_ui->EdRfcEmisorCtaBen->text();
    pago.ctaBeneficiario = m_ui->EdCtaBeneficiario->text();
    const auto monto = leeImporte(m_ui->EdMonto->text());
    if (!monto) {
        TDialogos::actual().mensaje(m_ui->LbMonto->text() + QLatin1Char(' ') + ERR_CAPTURA_NUMERO, this);
        return;
    }
    pago.monto = *monto;
    if (m_ui->EdTipoCambio->isEnabled()) {
        pago.tipoCambioP = leeImporte(m_ui->EdTipoCambio->text());
        if (!pago.tipoCambioP && !m_ui->EdTipoCambio->text().trimmed().isEmpty()) {
            TDialogos::actual().mensaje(m_ui->LbTipoCambio->text() + QLatin1Char(' ') + ERR_CAPTURA_NUMERO, this);
            return;
        }
    }
    TAbono abono;
    abono.factura.uuid = m_saldo.uuid;
    if (m_ui->EdEquivalencia->isEnabled()) {
        abono.equivalenciaDR = leeImporte(m_ui->EdEquivalencia->text());
        // The amount of the invoice paid: the payment in its currency.
        if (abono.equivalenciaDR)
            if (const auto p = TDecimal::producto(pago.monto, *abono.equivalenciaDR))
                abono.impPagado = p->redondea(Formato::decimalesMoneda(m_saldo.moneda));
    } else {
        abono.impPagado = pago.monto;
    }
    pago.abonos = {abono};

    m_ui->BtRegistrarPago->setEnabled(false);
    m_ui->LbResultado->setText(QStringLiteral("Timbrando el recibo de pago…"));
    // The receipt is stamped on its own thread with its own connection to the
    // company database; the window only hears how it ended.
    auto *hilo = QThread::create([this, pago] {
        QString texto;
        try {
            const auto servicio = GetIServicioEscritorio();
            TEmisionCfdi40 emision(motorDelPrograma(), *servicio);
            const TResultadoEmision r = emision.emitePago(pago);
            texto = r.estado == TResultadoEmision::Estado::Timbrado
                        ? AVISO_PAGO_REGISTRADO.arg(r.serie + QLatin1Char('-') + r.folio, r.uuid)
                        : r.mensaje;
        } catch (const std::exception &e) {
            texto = QString::fromUtf8(e.what());
        }
        if (Sistema::Conexion)
            Sistema::Conexion->cierra();
        QMetaObject::invokeMethod(
            this, [this, texto] { alTerminar(texto); }, Qt::QueuedConnection);
    });
    m_hilo = hilo;
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

void TPagoFrm::alTerminar(const QString &texto)
{
    if (m_hilo)
        m_hilo->wait();
    m_hilo = nullptr;
    m_ui->LbResultado->setText(texto);
    TDialogos::actual().mensaje(texto, this);
    muestraSaldo();
}
