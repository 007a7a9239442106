// The cancellation window against the stand-in PAC, as a user drives it: it
// shows the document, offers the replacement box only for reason 01, shows a
// refusal in the window with nothing sent, and cancels on a thread of its
// own, showing the outcome; laid out within a 1366 × 768 screen. The
// payment window beside it stamps its receipt on a thread of its own too.
#include "CancelacionFrm.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "EmisionCfdi40.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "PacSimulado.h"
#include "PagoFrm.h"
#include "SaldoFactura.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;
using Soporte::control;

namespace {

// The same three values go to every tabulo-empresa run and to Ingreso::ingresa in initTestCase, so
// the login looks up the company and account that those runs registered.
const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
const QString kRfc = QStringLiteral("EKU9003173C9");

} // namespace

// The slots run in declaration order against one program folder and one session, so folio numbers
// carry over between them. cancelaDesdeLaVentana is the first to issue from series A and expects
// A-7. registraPagoDesdeLaVentana is the first to stamp a receipt in series P and expects P-1.
class TstCancelacionFrm : public QObject
{
    Q_OBJECT

    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // Started in initTestCase with one account and the issuer kRfc, which holds credits on series
    // A and P. Its estado() counts the calls per operation, and llamadas reads those counts to
    // prove whether a cancellation was sent.
    Soporte::PacSimulado m_pac;

    // Runs the tabulo-empresa binary from the build's program folder against the temporary one,
    // always as kEmail. The account and key passwords go in through the environment instead of the
    // argument list.
    Soporte::Corrida empresa(const QStringList &argumentos)
    {
        return Soporte::corre(
            QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-empresa")),
            QStringList{QStringLiteral("--programa"), m_programa->ruta(), QStringLiteral("--email"), kEmail}
                + argumentos,
            Soporte::entorno(
                {QStringLiteral("TABULO_PASSWORD=") + kPassword, QStringLiteral("TABULO_LLAVE_PASSWORD=12345678a")}));
    }
    // An invoice of series A for one licence of $500.00 plus IVA.
    static TFactura factura(const QString &metodoPago)
    {
        TFactura f;
        f.serie = QStringLiteral("A");
        // A PPD invoice is given form 99 because the engine refuses PPD with 03 (the "PPD con
        // forma de pago" case in tst_emision). With 500.00 at 16 % IVA, both tests expect a total
        // of $580.00.
        f.formaPago = metodoPago == QLatin1String("PPD") ? QStringLiteral("99") : QStringLiteral("03");
        f.metodoPago = metodoPago;
        f.receptor = {QStringLiteral("URE180429TM6"),
                      QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA"),
                      QStringLiteral("601"),
                      QStringLiteral("86991"),
                      QStringLiteral("G03"),
                      {},
                      {},
                      {}};
        TConceptoFactura l;
        l.claveProdServ = QStringLiteral("43232408");
        l.cantidad = *TDecimal::lee(QStringLiteral("1"));
        l.claveUnidad = QStringLiteral("H87");
        l.descripcion = QStringLiteral("Licencia");
        l.valorUnitario = *TDecimal::lee(QStringLiteral("500"));
        l.objetoImp = QStringLiteral("02");
        // IVA (002) as a Tasa of 0.16. On the 500.00 line this adds 80.00, which gives the $580.00
        // that both windows show.
        l.traslados << TImpuestoConcepto{QStringLiteral("002"), QStringLiteral("Tasa"),
                                         TDecimal::lee(QStringLiteral("0.16")), std::nullopt};
        f.conceptos << l;
        return f;
    }
    int llamadas(const QString &operacion) const
    {
        // An operation the PAC has not seen yet reads as 0, because toInt on an undefined
        // QJsonValue returns 0.
        return m_pac.estado()[QStringLiteral("llamadas")][operacion].toInt();
    }

private slots:
    void initTestCase()
    {
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        QVERIFY(m_programa->valido());
        // The catalogues, the library and the SAT folder are linked from the build folder instead
        // of copied. QFile::link fails if the name already exists in the new folder.
        for (const QString &archivo :
             {QStringLiteral("Catalogos.db"), QStringLiteral("WsKMB.so"), QStringLiteral("sat")})
            QVERIFY(QFile::link(QDir(Soporte::carpetaPrograma()).filePath(archivo), m_programa->archivo(archivo)));
        Soporte::ajustesRapidos(m_programa->ruta());
        // Settings must point at the temporary folder before the PAC addresses are saved below, so
        // those addresses land in this run's settings.
        TSettings::setCarpeta(m_programa->ruta());
        // The PAC is given the same web-service user and password that the program reads from its
        // settings, so the program's requests match this account.
        const QJsonObject cuenta{{QStringLiteral("usuario"), TSettings::texto(Ajuste::WsUsuario)},
                                 {QStringLiteral("password"), TSettings::texto(Ajuste::WsPassword)}};
        const QJsonObject emisor{
            {QStringLiteral("cartaFirmada"), true},
            {QStringLiteral("series"),
             QJsonArray{
                 QJsonObject{{QStringLiteral("serie"), QStringLiteral("A")}, {QStringLiteral("creditos"), 10}},
                 QJsonObject{{QStringLiteral("serie"), QStringLiteral("P")}, {QStringLiteral("creditos"), 10}}}}};
        if (!m_pac.inicia(
                {{QStringLiteral("cuenta"), cuenta}, {QStringLiteral("emisores"), QJsonObject{{kRfc, emisor}}}}))
            QFAIL("the stand-in PAC did not start");
        // These saves send every PAC request and SAT status query the program makes to m_pac.
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        TSettings::guarda(Ajuste::SatConsultaDireccion, m_pac.direccionConsultaSat());
        TSettings::guarda(Ajuste::WsPermiteHttp, true);
        const QString csd = Soporte::datos(QStringLiteral("certs/csd/"));
        // Registers the company from the test CSD files, then sets up its series. Each run's exit
        // code is checked, and Soporte::describe supplies the run's output for the failure
        // message.
        Soporte::Corrida c = empresa(
            {QStringLiteral("alta"), QStringLiteral("--certificado"), csd + QStringLiteral("EKU9003173C9.cer"),
             QStringLiteral("--llave"), csd + QStringLiteral("EKU9003173C9.key"), QStringLiteral("--razon-social"),
             QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("--regimen"), QStringLiteral("601"),
             QStringLiteral("--codigo-postal"), QStringLiteral("42501")});
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        c = empresa({QStringLiteral("series"), QStringLiteral("--empresa"), kRfc});
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        // Folio 7 is why the cancellation window later shows A-7.
        c = empresa({QStringLiteral("serie"), QStringLiteral("--empresa"), kRfc, QStringLiteral("--serie"),
                     QStringLiteral("A"), QStringLiteral("--folio-inicial"), QStringLiteral("7")});
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        // --tipo P is given to series P, from which the payment window's receipt takes P-1.
        c = empresa({QStringLiteral("serie"), QStringLiteral("--empresa"), kRfc, QStringLiteral("--serie"),
                     QStringLiteral("P"), QStringLiteral("--folio-inicial"), QStringLiteral("1"),
                     QStringLiteral("--tipo"), QStringLiteral("P")});
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        // The system paths must point at the temporary folder before the login, because Ingreso
        // reads the users database from there.
        Sistema::exePath = m_programa->ruta();
        Sistema::dbUsuariosSistema = m_programa->ruta() + DB_USUARIOS;
        TFicheralLocalFrm registro;
        Ingreso::TResultado r = Ingreso::ingresa(kRfc, kEmail, kPassword, registro);
        QVERIFY2(r.exito(), qPrintable(r.mensajes.join(QLatin1Char(' '))));
        // abreSesion takes the result by move. The session it opens supplies Sistema::Conexion,
        // which the tests query, and cleanupTestCase closes it.
        Ingreso::abreSesion(std::move(r));
    }

    void cleanupTestCase() { Sistema::cerrarSesion(); }

    void cancelaDesdeLaVentana()
    {
        // The window's confirmation question and messages go to this recorder instead of a modal
        // dialog. siguienteConfirmacion sets the answer to the next question.
        TDialogosGrabados &dialogos = instalaDialogosGrabados();
        TFactura f = factura(QStringLiteral("PUE"));
        const auto servicio = GetIServicioEscritorio();
        // The window is built from the UUID, so the invoice has to be stamped (Timbrado) first.
        const TResultadoEmision emitido = TEmisionCfdi40(motorDelPrograma(), *servicio).emite(f);
        QCOMPARE(emitido.estado, TResultadoEmision::Estado::Timbrado);

        TCancelacionFrm ventana(emitido.uuid);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QVERIFY(ventana.width() <= 1366 && ventana.height() <= 768);
        QCOMPARE(control<QLabel>(&ventana, QStringLiteral("TxDocumento"))->text(), QStringLiteral("A-7"));
        QVERIFY(
            control<QLabel>(&ventana, QStringLiteral("TxReceptor"))->text().contains(QStringLiteral("URE180429TM6")));
        QCOMPARE(control<QLabel>(&ventana, QStringLiteral("TxTotal"))->text(), QStringLiteral("$580.00"));
        auto *motivo = control<QComboBox>(&ventana, QStringLiteral("CmbMotivo"));
        auto *sustituto = control<QLineEdit>(&ventana, QStringLiteral("EdFolioSustitucion"));
        auto *boton = control<QPushButton>(&ventana, QStringLiteral("BtCancelarCfdi"));
        auto *errores = control<QLabel>(&ventana, QStringLiteral("TxErrores"));
        // Four reasons are offered, with reason 02 selected at first. The replacement folio box is
        // enabled only while 01 is chosen, as the next checks confirm.
        QCOMPARE(motivo->count(), 4);
        QCOMPARE(motivo->itemText(0), CANCELACION_MOTIVO_01);
        QCOMPARE(motivo->currentData().toString(), QStringLiteral("02"));
        QVERIFY(!sustituto->isEnabled());
        motivo->setCurrentIndex(motivo->findData(QStringLiteral("01")));
        QVERIFY(sustituto->isEnabled());

        // 01 without its replacement: refused in the window, nothing sent.
        const int envios = llamadas(QStringLiteral("CancelaCFDI"));
        dialogos.siguienteConfirmacion(true);
        QTest::mouseClick(boton, Qt::LeftButton);
        // The window is given up to 60 s to stop working. The expected outcome is a refusal shown
        // in TxErrores, the call count unchanged and the button enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(!ventana.trabajando(), 60000);
        QCOMPARE(errores->text(), ERR_CANCELACION_FOLIO_FALTA);
        QCOMPARE(llamadas(QStringLiteral("CancelaCFDI")), envios);
        QVERIFY(boton->isEnabled());

        // Declining the question sends nothing either.
        motivo->setCurrentIndex(motivo->findData(QStringLiteral("02")));
        QVERIFY(!sustituto->isEnabled());
        dialogos.siguienteConfirmacion(false);
        QTest::mouseClick(boton, Qt::LeftButton);
        // Declining the question starts no work at all: trabajando() is already false right after
        // the click, so no wait is needed.
        QVERIFY(!ventana.trabajando());
        QCOMPARE(llamadas(QStringLiteral("CancelaCFDI")), envios);

        dialogos.siguienteConfirmacion(true);
        QTest::mouseClick(boton, Qt::LeftButton);
        // trabajando() is true right after the click and the test waits for it to end, which shows
        // the cancellation runs while the event loop keeps turning.
        QVERIFY(ventana.trabajando());
        QTRY_VERIFY_WITH_TIMEOUT(!ventana.trabajando(), 60000);
        QCOMPARE(ventana.resultado().estado, TResultadoCancelacion::Estado::Cancelado);
        QVERIFY(control<QLabel>(&ventana, QStringLiteral("TxResultado"))
                    ->text()
                    .contains(QStringLiteral("quedó cancelado")));
        QVERIFY(errores->text().isEmpty());
        // After a successful cancellation the button stays disabled, and exactly one CancelaCFDI
        // request reached the PAC.
        QVERIFY(!boton->isEnabled());
        QCOMPARE(llamadas(QStringLiteral("CancelaCFDI")), envios + 1);
        // The database status must agree with what the window reports, which is checked through
        // the session connection.
        const auto q = Sistema::Conexion->ejecuta(QStringLiteral("SELECT ESTATUS FROM COMPROBANTE WHERE UUID = ?"),
                                                  {emitido.uuid}, QStringLiteral("%1"));
        QVERIFY(q->next());
        QCOMPARE(q->value(0).toInt(), TComprobante::ESTADO_FACTURA_CANCELADA);
    }

    // A part of a PPD invoice paid from its window: stamped on a thread, the
    // outcome and the new balance shown.
    void registraPagoDesdeLaVentana()
    {
        TDialogosGrabados &dialogos = instalaDialogosGrabados();
        const auto servicio = GetIServicioEscritorio();
        const TResultadoEmision emitido =
            TEmisionCfdi40(motorDelPrograma(), *servicio).emite(factura(QStringLiteral("PPD")));
        QCOMPARE(emitido.estado, TResultadoEmision::Estado::Timbrado);

        TPagoFrm ventana(emitido.uuid);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QVERIFY(ventana.width() <= 1366 && ventana.height() <= 768);
        // Nothing has been paid yet, so the balance is the whole total of $580.00.
        QCOMPARE(control<QLabel>(&ventana, QStringLiteral("LbSaldo"))->text(), QStringLiteral("$580.00"));
        auto *formas = control<QComboBox>(&ventana, QStringLiteral("CbFormaPago"));
        formas->setCurrentIndex(formas->findData(QStringLiteral("03")));
        // Paying 200.00 of the 580.00 total leaves 380.00, which is checked both in the database
        // and in the window.
        control<QLineEdit>(&ventana, QStringLiteral("EdMonto"))->setText(QStringLiteral("200.00"));
        auto *boton = control<QPushButton>(&ventana, QStringLiteral("BtRegistrarPago"));
        QTest::mouseClick(boton, Qt::LeftButton);
        // While the receipt is being stamped the window reports that it is working and disables
        // the button, which prevents a second click from sending another payment.
        QVERIFY(ventana.trabajando());
        QVERIFY(!boton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!ventana.trabajando(), 60000);
        const QString resultado = control<QLabel>(&ventana, QStringLiteral("LbResultado"))->text();
        QVERIFY2(resultado.startsWith(QStringLiteral("Pago registrado: recibo P-1")), qPrintable(resultado));
        // Exactly one message was recorded while the payment was registered.
        QCOMPARE(dialogos.mensajes.size(), 1);
        // saldoFactura computes the balance from the database, independently of the label checked
        // next.
        QCOMPARE(saldoFactura(emitido.uuid, *Sistema::Conexion).saldo, *TDecimal::lee(QStringLiteral("380")));
        QCOMPARE(control<QLabel>(&ventana, QStringLiteral("LbSaldo"))->text(), QStringLiteral("$380.00"));
    }
};

QTEST_MAIN(TstCancelacionFrm)
#include "tst_cancelacionfrm.moc"
