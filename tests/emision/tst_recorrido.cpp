// One walk through the program as its users make it, from a fresh program
// folder with a company set up by tabulo-empresa against the stand-in PAC:
// the owner logs in at the login page, adds a client and a product in their
// modules' windows, and issues an invoice to them from Facturación's
// "Capturar factura", the receiver chosen from the suggestions; the stamped
// XML and its PDF are in Facturas/, the PDF's QR (read from outside with
// pdftoppm and zbarimg) points at the SAT's verification of that stamp, and
// the mail a relay on loopback receives carries both files byte for byte.
// Then a user without the invoicing right logs in, and the module stays shut.
// The steps run in order, each on what the one before left.
#include "Aplicacion.h"
#include "Clientes.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Decimal.h"
#include "Dialogos.h"
#include "EmisionCfdi40.h"
#include "Errores.h"
#include "ImpresionCfdi40.h"
#include "MainFrm.h"
#include "MotorCfdi40.h"
#include "PacSimulado.h"
#include "Permisos.h"
#include "Productos.h"
#include "RelayPrueba.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "SplashFrm.h"
#include "Texto.h"
#include "Usuario.h"
#include "WizardFrm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
const QString kRfc = QStringLiteral("EKU9003173C9");
const QString kSerie = QStringLiteral("A");
// A user of the company with every right but invoicing (and managing users).
const QString kEmailSinFacturacion = QStringLiteral("caja@empresa.mx");
const QString kPasswordSinFacturacion = QStringLiteral("otra-secreta");

// The client as typed in its window.
const QString kRfcCliente = QStringLiteral("URE180429TM6");
const QString kNombreCliente = QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA");
const QString kRegimenCliente = QStringLiteral("601");
const QString kCpCliente = QStringLiteral("86991");
const QString kUsoCliente = QStringLiteral("G01"); // not the invoice window's default (G03)
const QStringList kCorreosCliente{QStringLiteral("compras@ure.mx"), QStringLiteral("pagos@ure.mx")};

// The product as typed in its window.
const QString kDescripcion = QStringLiteral("Licencia anual del sistema");
const QString kIdentificacion = QStringLiteral("LIC-01");
const QString kClaveProdServ = QStringLiteral("43232408");
const QString kClaveUnidad = QStringLiteral("H87");
const QString kUnidad = QStringLiteral("Pieza");
const QString kValorUnitario = QStringLiteral("1250.30");

QString cert(const QString &n)
{
    return Soporte::datos(QStringLiteral("certs/csd/") + n);
}

// A control anywhere in the program's windows (a module's panel the main
// window gave back, for instance).
template <class T>
T *enLaAplicacion(const QString &nombre)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == nombre)
            if (auto *c = qobject_cast<T *>(w))
                return c;
    qFatal("no hay control %s", qPrintable(nombre));
}

// The column of a table whose header reads `titulo`; -1 when none does.
int columna(const QTableWidget *t, const QString &titulo)
{
    for (int c = 0; c < t->columnCount(); ++c)
        if (t->horizontalHeaderItem(c) && t->horizontalHeaderItem(c)->text() == titulo)
            return c;
    return -1;
}

// The texts of a window's error labels, for a failure message.
QString errores(const QWidget *ventana)
{
    QStringList r;
    for (const QLabel *l : ventana->findChildren<QLabel *>())
        if (l->objectName().startsWith(QLatin1String("TxError")) && !l->text().isEmpty())
            r << l->objectName() + QStringLiteral(": ") + l->text();
    return r.join(QLatin1Char('\n'));
}

// An attribute of the document's text.
QString atributo(const QByteArray &xml, const QString &nombre)
{
    return QRegularExpression(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(nombre))
        .match(QString::fromUtf8(xml))
        .captured(1);
}

} // namespace

class TstRecorrido : public QObject
{
    Q_OBJECT

    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    Soporte::PacSimulado m_pac;
    TRelayPrueba m_relay;
    QTemporaryDir m_trabajo;
    TDialogosGrabados *m_dialogos = nullptr;
    std::unique_ptr<TAplicacion> m_aplicacion;
    Clientes::TDatosCliente m_cliente;    // as stored by its window
    Productos::TDatosProducto m_producto; // as stored by its window
    QString m_uuid;                       // the invoice the walk stamped

    TMainFrm &principal() { return m_aplicacion->principal(); }
    TWizardFrm &wizard() { return m_aplicacion->wizard(); }
    int empresa() const { return Sistema::Negocio ? Sistema::Negocio->getIdnegocio() : 0; }

    Soporte::Corrida empresaConsola(const QStringList &argumentos)
    {
        return Soporte::corre(
            QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-empresa")),
            QStringList{QStringLiteral("--programa"), m_programa->ruta(), QStringLiteral("--email"), kEmail}
                + argumentos,
            Soporte::entorno(
                {QStringLiteral("TABULO_PASSWORD=") + kPassword, QStringLiteral("TABULO_LLAVE_PASSWORD=12345678a")}));
    }

    // The login page as a user fills it: the company chosen, the e-mail and
    // password typed, "Ingresar". The main window takes over.
    void ingresa(const QString &email, const QString &password)
    {
        QTRY_VERIFY2(wizard().isVisible(), "la página de ingreso no se mostró");
        QCOMPARE(wizard().paginaActual(), TWizardFrm::PaginaLoggin);
        Soporte::control<QRadioButton>(&wizard(), kRfc)->click();
        auto *correo = Soporte::control<QLineEdit>(&wizard(), QStringLiteral("EdCorreoElectronicoLoggin"));
        auto *contrasena = Soporte::control<QLineEdit>(&wizard(), QStringLiteral("EdPasswordLoggin"));
        correo->clear();
        contrasena->clear();
        QTest::keyClicks(correo, email);
        QTest::keyClicks(contrasena, password);
        m_dialogos->mensajes.clear();
        Soporte::control<QPushButton>(&wizard(), QStringLiteral("BtIngresar"))->click();
        QTRY_VERIFY2(principal().isVisible(), qPrintable(m_dialogos->mensajes.join(QLatin1Char('\n'))));
        QVERIFY(!wizard().isVisible());
        QVERIFY(Sistema::sesionValida());
        QCOMPARE(Sistema::Usuario->getEmail(), email);
        QCOMPARE(Sistema::Negocio->getDatosfiscales()->getRfc(), kRfc);
    }

    // An entry of the main window's side menu or banner, clicked.
    void clic(const QString &nombre) { Soporte::control<TTexto>(&principal(), nombre)->click(nullptr); }

    // The caption of the invoicing group.
    TTexto *encabezadoFacturacion()
    {
        for (TTexto *t :
             Soporte::control<QWidget>(&principal(), QStringLiteral("MenuFacturacion"))->findChildren<TTexto *>())
            if (t->text() == NOMBRE_FACTURACION)
                return t;
        qFatal("el grupo de Facturación no tiene encabezado");
    }

    // Clicks `boton`, which opens a modal window, and runs `paso` on that
    // window inside its own loop; whatever `paso` leaves open is closed.
    // Whether a modal window opened.
    bool enLaVentanaModal(QPushButton *boton, const std::function<void(QDialog &)> &paso)
    {
        bool abierta = false;
        QTimer dentro;
        dentro.setSingleShot(true);
        connect(&dentro, &QTimer::timeout, this, [&] {
            QPointer<QDialog> ventana = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!ventana)
                return;
            abierta = true;
            paso(*ventana);
            if (ventana && ventana->isVisible())
                ventana->reject();
        });
        // The timer fires in the first loop that runs: the window's own. When
        // nothing modal opens it is still pending, and goes with this scope.
        dentro.start(0);
        boton->click();
        return abierta;
    }

    // "Capturar factura" as a user works it: the receiver from the
    // suggestions, one line with the product's values, "Timbrar", the files,
    // the QR, the mail, "Cerrar".
    void capturaTimbraYEnvia(QDialog &v)
    {
        QCOMPARE(v.objectName(), QStringLiteral("TNuevaFacturaFrm"));

        // Part of the client's name, in other case: the window suggests it.
        auto *rfc = Soporte::control<QLineEdit>(&v, QStringLiteral("EdRfcReceptor"));
        rfc->setFocus();
        QTest::keyClicks(rfc, QStringLiteral("robotica"));
        QCompleter *completer = rfc->completer();
        QVERIFY2(completer, "el RFC del receptor no sugiere clientes");
        QAbstractItemView *sugerencias = completer->popup();
        QTRY_VERIFY2(sugerencias->isVisible(), "no se mostraron sugerencias");
        QCOMPARE(sugerencias->model()->rowCount(), 1);
        const QString sugerida = sugerencias->model()->index(0, 0).data().toString();
        QVERIFY2(sugerida.contains(kRfcCliente) && sugerida.contains(kNombreCliente), qPrintable(sugerida));
        QTest::keyClick(sugerencias, Qt::Key_Down);
        QTest::keyClick(sugerencias, Qt::Key_Return);
        // The receiver is the stored client's.
        QTRY_COMPARE(rfc->text(), m_cliente.rfc);
        QCOMPARE(Soporte::control<QLineEdit>(&v, QStringLiteral("EdNombreReceptor"))->text(), m_cliente.nombre);
        QCOMPARE(Soporte::control<QComboBox>(&v, QStringLiteral("CmbRegimenReceptor"))->currentData().toString(),
                 m_cliente.regimen);
        QCOMPARE(Soporte::control<QLineEdit>(&v, QStringLiteral("EdCpReceptor"))->text(), m_cliente.codigoPostal);
        QCOMPARE(Soporte::control<QComboBox>(&v, QStringLiteral("CmbUsoCfdi"))->currentData().toString(),
                 m_cliente.usoCfdi);
        QCOMPARE(Soporte::control<QLineEdit>(&v, QStringLiteral("EdCorreoReceptor"))->text(),
                 m_cliente.correos.join(QStringLiteral(", ")));

        // One line: the product chosen by part of its description takes its
        // keys, description, value and taxes; two of it.
        auto *producto = Soporte::control<QLineEdit>(&v, QStringLiteral("EdProducto"));
        producto->setFocus();
        QTest::keyClicks(producto, m_producto.descripcion.left(8).toLower());
        QAbstractItemView *productos = producto->completer()->popup();
        QTRY_VERIFY2(productos->isVisible(), "no se sugirieron productos");
        QCOMPARE(productos->model()->rowCount(), 1);
        QTest::keyClick(productos, Qt::Key_Down);
        QTest::keyClick(productos, Qt::Key_Return);
        auto *lineas = Soporte::control<QTableWidget>(&v, QStringLiteral("TblConceptos"));
        QCOMPARE(lineas->rowCount(), 1);
        for (const auto &[titulo, texto] :
             {std::pair{QStringLiteral("Clave SAT"), m_producto.claveProdServ},
              std::pair{QStringLiteral("No. identificación"), m_producto.noIdentificacion},
              std::pair{QStringLiteral("Cantidad"), QStringLiteral("1")},
              std::pair{QStringLiteral("Clave unidad"), m_producto.claveUnidad},
              std::pair{QStringLiteral("Descripción"), m_producto.descripcion},
              std::pair{QStringLiteral("Valor unitario"), QStringLiteral("1250.30")}}) {
            const int c = columna(lineas, titulo);
            QVERIFY2(c >= 0 && lineas->item(0, c), qPrintable(titulo));
            QCOMPARE(lineas->item(0, c)->text(), texto);
        }
        auto *impuestos = qobject_cast<QComboBox *>(
            lineas->cellWidget(0, columna(lineas, QStringLiteral("Impuestos"))));
        QVERIFY(impuestos);
        QCOMPARE(impuestos->currentText(), QStringLiteral("IVA 16 %"));
        lineas->item(0, columna(lineas, QStringLiteral("Cantidad")))->setText(QStringLiteral("2"));
        // 2 × 1,250.30 = 2,500.60; IVA 400.096 → 400.10.
        const QString total = Soporte::control<QLabel>(&v, QStringLiteral("TxTotal"))->text();
        QVERIFY2(total.contains(QStringLiteral("2,900.70")), qPrintable(total));

        auto *resultado = Soporte::control<QLabel>(&v, QStringLiteral("TxResultado"));
        auto *fallas = Soporte::control<QLabel>(&v, QStringLiteral("TxErrores"));
        const QRegularExpression conUuid(QStringLiteral("\\(UUID\\): ([0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})"));
        Soporte::control<QPushButton>(&v, QStringLiteral("BtTimbrar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(conUuid.match(resultado->text()).hasMatch() || !fallas->text().isEmpty(), 120000);
        const QRegularExpressionMatch m = conUuid.match(resultado->text());
        QVERIFY2(m.hasMatch(), qPrintable(resultado->text() + QLatin1Char('\n') + fallas->text()));
        const QString uuid = m.captured(1);

        const QString xml = m_programa->archivo(FACTURAS_PATH + QStringLiteral("/XML/") + uuid
                                                + QStringLiteral(".xml"));
        const QString pdf = m_programa->archivo(FACTURAS_PATH + QStringLiteral("/PDF/") + uuid
                                                + QStringLiteral(".pdf"));
        const QByteArray bytesXml = Soporte::leeArchivo(xml);
        const QByteArray bytesPdf = Soporte::leeArchivo(pdf);
        QVERIFY2(bytesXml.contains("UUID=\"" + uuid.toLatin1() + '"'), qPrintable(xml));
        QCOMPARE(atributo(bytesXml, QStringLiteral("Rfc")), kRfc); // the issuer's comes first
        QVERIFY2(bytesXml.contains("Rfc=\"" + kRfcCliente.toLatin1() + '"'), qPrintable(xml));
        QVERIFY2(bytesPdf.startsWith("%PDF-"), qPrintable(pdf));
        QVERIFY(!Soporte::control<QPushButton>(&v, QStringLiteral("BtAbrirPdf"))->isHidden());

        // The QR, read from a picture of the page, is the SAT's verification
        // of this stamp: its UUID, both RFCs, the total and the seal's end.
        const QString qr = Soporte::qrPagina1(pdf, m_trabajo.path());
        QCOMPARE(qr, ImpresionCfdi40::urlVerificacion(bytesXml));
        const QUrl direccion(qr);
        QCOMPARE(direccion.scheme(), QStringLiteral("https"));
        QCOMPARE(direccion.host(), QStringLiteral("verificacfdi.facturaelectronica.sat.gob.mx"));
        QCOMPARE(direccion.path(), QStringLiteral("/default.aspx"));
        const QUrlQuery consulta(direccion);
        QCOMPARE(consulta.queryItemValue(QStringLiteral("id")), uuid);
        QCOMPARE(consulta.queryItemValue(QStringLiteral("re")), kRfc);
        QCOMPARE(consulta.queryItemValue(QStringLiteral("rr")), kRfcCliente);
        QCOMPARE(consulta.queryItemValue(QStringLiteral("tt")).toDouble(), 2900.70);
        QCOMPARE(consulta.queryItemValue(QStringLiteral("fe"), QUrl::FullyDecoded),
                 atributo(bytesXml, QStringLiteral("Sello")).right(8));

        // "Enviar por correo": to the client's e-mails, both files attached as they are.
        // It goes on a thread of its own: the window says when it is done.
        const qsizetype antes = m_relay.datos().size();
        const QString enviada = AVISO_CORREO_ENVIADO.arg(m_cliente.correos.join(QStringLiteral(", ")));
        Soporte::control<QPushButton>(&v, QStringLiteral("BtEnviarCorreo"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(resultado->text().contains(enviada) || !fallas->text().isEmpty(), 60000);
        QVERIFY2(resultado->text().contains(enviada), qPrintable(fallas->text()));
        QCOMPARE(m_relay.datos().size(), antes + 1);
        const QJsonObject visto = Soporte::leeCorreo(m_relay.datos().last());
        QVERIFY2(!visto.contains(QStringLiteral("error")), qPrintable(visto.value(QStringLiteral("error")).toString()));
        QCOMPARE(visto.value(QStringLiteral("defectos")).toArray(), QJsonArray());
        QCOMPARE(visto.value(QStringLiteral("para")).toVariant().toStringList(), m_cliente.correos);
        const QJsonArray adjuntos = visto.value(QStringLiteral("adjuntos")).toArray();
        QCOMPARE(adjuntos.size(), 2);
        const QList<std::pair<QString, QByteArray>> esperados{{uuid + QStringLiteral(".xml"), bytesXml},
                                                              {uuid + QStringLiteral(".pdf"), bytesPdf}};
        for (qsizetype i = 0; i < esperados.size(); ++i) {
            const QJsonObject a = adjuntos.at(i).toObject();
            QCOMPARE(a.value(QStringLiteral("nombre")).toString(), esperados.at(i).first);
            QVERIFY2(QByteArray::fromBase64(a.value(QStringLiteral("datos")).toString().toLatin1())
                         == esperados.at(i).second,
                     qPrintable(esperados.at(i).first + QStringLiteral(" no llegó byte por byte")));
        }
        QCOMPARE(fallas->text(), QString());

        m_uuid = uuid;
        Soporte::control<QPushButton>(&v, QStringLiteral("BtCerrar"))->click();
        QVERIFY(!v.isVisible());
    }

private slots:
    void initTestCase()
    {
        for (const char *herramienta : {"pdftoppm", "zbarimg", "python3"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(herramienta)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("Falta el programa %1: tools/setup.sh lo instala.")
                                     .arg(QString::fromLatin1(herramienta))));
        QVERIFY(m_trabajo.isValid());
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        QVERIFY(m_programa->valido());
        const QDir construido(Soporte::carpetaPrograma());
        for (const QString &archivo :
             {QStringLiteral("Catalogos.db"), QStringLiteral("WsKMB.so"), QStringLiteral("sat")})
            QVERIFY(QFile::link(construido.filePath(archivo), m_programa->archivo(archivo)));
        // The modules built with the program, in its Plugins/ as an installation has them.
        QVERIFY(QDir().mkpath(m_programa->archivo(QStringLiteral("Plugins"))));
        for (const QString &modulo :
             {QStringLiteral("Facturacion.so"), QStringLiteral("Clientes.so"), QStringLiteral("Productos.so")})
            QVERIFY2(QFile::copy(construido.filePath(QStringLiteral("Plugins/") + modulo),
                                 m_programa->archivo(QStringLiteral("Plugins/") + modulo)),
                     qPrintable(modulo));
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        Sistema::dbUsuariosSistema = m_programa->ruta() + DB_USUARIOS;

        const QJsonObject cuenta{{QStringLiteral("usuario"), TSettings::texto(Ajuste::WsUsuario)},
                                 {QStringLiteral("password"), TSettings::texto(Ajuste::WsPassword)}};
        const QJsonObject emisor{{QStringLiteral("cartaFirmada"), true},
                                 {QStringLiteral("series"), QJsonArray{QJsonObject{{QStringLiteral("serie"), kSerie},
                                                                                   {QStringLiteral("creditos"), 10}}}}};
        if (!m_pac.inicia(
                {{QStringLiteral("cuenta"), cuenta}, {QStringLiteral("emisores"), QJsonObject{{kRfc, emisor}}}}))
            QFAIL("the stand-in PAC did not start");
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        TSettings::guarda(Ajuste::WsPermiteHttp, true); // the stand-in listens on loopback only
        // No update site here: the wizard's check ends at once, on this machine.
        TSettings::guarda(Ajuste::ActualizacionDireccion, QStringLiteral("https://127.0.0.1:1/"));
        m_relay.start();
        TSettings::guarda(Ajuste::SmtpServidor, QStringLiteral("127.0.0.1"));
        TSettings::guarda(Ajuste::SmtpPuerto, m_relay.puerto());

        // The company, its series from the PAC and series A in the main office,
        // as tabulo-empresa sets them up.
        for (const QStringList &argumentos :
             {QStringList{QStringLiteral("alta"), QStringLiteral("--certificado"),
                          cert(QStringLiteral("EKU9003173C9.cer")), QStringLiteral("--llave"),
                          cert(QStringLiteral("EKU9003173C9.key")), QStringLiteral("--razon-social"),
                          QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("--regimen"), QStringLiteral("601"),
                          QStringLiteral("--codigo-postal"), QStringLiteral("42501")},
              QStringList{QStringLiteral("series"), QStringLiteral("--empresa"), kRfc},
              QStringList{QStringLiteral("serie"), QStringLiteral("--empresa"), kRfc, QStringLiteral("--serie"), kSerie,
                          QStringLiteral("--folio-inicial"), QStringLiteral("1")}}) {
            const Soporte::Corrida c = empresaConsola(argumentos);
            QVERIFY2(c.codigo == 0, qPrintable(argumentos.first() + QStringLiteral(": ") + Soporte::describe(c)));
        }

        m_dialogos = &instalaDialogosGrabados();
        TSplashFrm::setCarpetaParaPruebas(m_programa->ruta());
        TSplashFrm::setIntervaloParaPruebas(10);
        m_aplicacion = std::make_unique<TAplicacion>();
    }

    void cleanupTestCase()
    {
        // The windows wait for their threads; the session goes after them.
        m_aplicacion.reset();
        Sistema::cerrarSesion();
        m_relay.requestInterruption();
        m_relay.wait();
    }

    // 1. The program starts as it does for a user; the owner logs in at the
    // login page and the main window shows the modules of Plugins/.
    void ingresoDelDueno()
    {
        m_aplicacion->inicia();
        ingresa(kEmail, kPassword);
        QCOMPARE(m_dialogos->mensajes, QStringList());
        for (const char *grupo : {"MenuFacturacion", "MenuClientes", "MenuProductos"})
            QVERIFY2(principal().findChild<QWidget *>(QString::fromLatin1(grupo)), grupo);
    }

    // 2. A client and a product added in their modules' windows, as typed,
    // are stored: read back through the clients' and products' own logic.
    void clienteYProducto()
    {
        QVERIFY2(Sistema::sesionValida(), "sin sesión: el ingreso no terminó");
        clic(QStringLiteral("GetVentanaClientes"));
        QWidget *clientes = principal().ventanaActiva();
        QVERIFY(clientes);
        QCOMPARE(clientes->objectName(), QStringLiteral("PnlClientes"));
        Soporte::control<QPushButton>(clientes, QStringLiteral("BtAgregarCliente"))->click();
        auto *rfc = Soporte::control<QLineEdit>(clientes, QStringLiteral("EdRfcCliente"));
        QTest::keyClicks(rfc, kRfcCliente);
        QTest::keyClick(rfc, Qt::Key_Return); // the régimes offered follow the RFC
        QTest::keyClicks(Soporte::control<QLineEdit>(clientes, QStringLiteral("EdNombreCliente")), kNombreCliente);
        for (const auto &[combo, clave] :
             {std::pair{"CmbRegimenCliente", kRegimenCliente}, std::pair{"CmbUsoCliente", kUsoCliente}}) {
            auto *c = Soporte::control<QComboBox>(clientes, QString::fromLatin1(combo));
            const int i = c->findData(clave);
            QVERIFY2(i >= 0, combo);
            c->setCurrentIndex(i);
        }
        QTest::keyClicks(Soporte::control<QLineEdit>(clientes, QStringLiteral("EdCodigoPostalCliente")), kCpCliente);
        Soporte::control<QPlainTextEdit>(clientes, QStringLiteral("EdCorreosCliente"))
            ->setPlainText(kCorreosCliente.join(QLatin1Char('\n')));
        m_dialogos->mensajes.clear();
        Soporte::control<QPushButton>(clientes, QStringLiteral("BtGuardarCliente"))->click();
        QVERIFY2(m_dialogos->mensajes == QStringList{MSG_CLIENTE_GUARDADO},
                 qPrintable(m_dialogos->mensajes.join(QLatin1Char('\n')) + errores(clientes)));
        QCOMPARE(Soporte::control<QTableWidget>(clientes, QStringLiteral("GrdClientes"))->rowCount(), 1);

        const Clientes::TPagina hallados = Clientes::busca(*Sistema::Conexion, empresa(), kRfcCliente, 0, 10);
        QCOMPARE(hallados.filas.size(), 1);
        m_cliente = Clientes::lee(*Sistema::Conexion, empresa(), hallados.filas.first().id);
        QCOMPARE(m_cliente.rfc, kRfcCliente);
        QCOMPARE(m_cliente.nombre, kNombreCliente);
        QCOMPARE(m_cliente.regimen, kRegimenCliente);
        QCOMPARE(m_cliente.codigoPostal, kCpCliente);
        QCOMPARE(m_cliente.usoCfdi, kUsoCliente);
        QCOMPARE(m_cliente.correos, kCorreosCliente);
        QVERIFY(m_cliente.activo);

        clic(QStringLiteral("GetVentanaProductos"));
        QWidget *productos = principal().ventanaActiva();
        QVERIFY(productos);
        QCOMPARE(productos->objectName(), QStringLiteral("PnlProductos"));
        Soporte::control<QPushButton>(productos, QStringLiteral("BtAgregarProducto"))->click();
        for (const auto &[campo, texto] :
             {std::pair{"EdDescripcionProducto", kDescripcion}, std::pair{"EdIdentificacionProducto", kIdentificacion},
              std::pair{"EdClaveProducto", kClaveProdServ}, std::pair{"EdClaveUnidadProducto", kClaveUnidad},
              std::pair{"EdUnidadProducto", kUnidad}, std::pair{"EdValorProducto", kValorUnitario}})
            QTest::keyClicks(Soporte::control<QLineEdit>(productos, QString::fromLatin1(campo)), texto);
        for (const auto &[combo, clave] : {std::pair{"CmbObjetoProducto", QStringLiteral("02")},
                                           std::pair{"CmbIvaProducto", QStringLiteral("0.160000")}}) {
            auto *c = Soporte::control<QComboBox>(productos, QString::fromLatin1(combo));
            const int i = c->findData(clave);
            QVERIFY2(i >= 0, combo);
            c->setCurrentIndex(i);
        }
        m_dialogos->mensajes.clear();
        Soporte::control<QPushButton>(productos, QStringLiteral("BtGuardarProducto"))->click();
        QVERIFY2(m_dialogos->mensajes == QStringList{MSG_PRODUCTO_GUARDADO},
                 qPrintable(m_dialogos->mensajes.join(QLatin1Char('\n')) + errores(productos)));
        QCOMPARE(Soporte::control<QTableWidget>(productos, QStringLiteral("GrdProductos"))->rowCount(), 1);

        const Productos::TPagina encontrados = Productos::busca(*Sistema::Conexion, empresa(), kIdentificacion, 0, 10);
        QCOMPARE(encontrados.filas.size(), 1);
        m_producto = Productos::lee(*Sistema::Conexion, empresa(), encontrados.filas.first().id);
        QCOMPARE(m_producto.descripcion, kDescripcion);
        QCOMPARE(m_producto.noIdentificacion, kIdentificacion);
        QCOMPARE(m_producto.claveProdServ, kClaveProdServ);
        QCOMPARE(m_producto.claveUnidad, kClaveUnidad);
        QCOMPARE(m_producto.unidad, kUnidad);
        QCOMPARE(m_producto.valorUnitario, QStringLiteral("1250.300000"));
        QCOMPARE(m_producto.objetoImp, QStringLiteral("02"));
        QCOMPARE(m_producto.iva, QStringLiteral("0.160000"));
        QVERIFY(m_producto.retencionIsr.isEmpty() && m_producto.retencionIva.isEmpty() && m_producto.ieps.isEmpty());
    }

    // 3. Facturación → "Nueva factura" → "Capturar factura": the invoice to
    // the client, stamped by the PAC, printed with the SAT's QR and mailed;
    // "Consultar" lists it in force.
    void facturaTimbradaYEnviada()
    {
        QVERIFY2(m_cliente.id && m_producto.id, "el cliente y el producto no se guardaron");
        auto *grupo = Soporte::control<QWidget>(&principal(), QStringLiteral("MenuFacturacion"));
        const int cerrado = grupo->height();
        auto *encabezado = encabezadoFacturacion();
        encabezado->click(encabezado);
        QVERIFY2(grupo->height() > cerrado, "el grupo de Facturación no se abrió");
        clic(QStringLiteral("GetVentanaFacturas_Nueva"));
        QWidget *facturas = principal().ventanaActiva();
        QVERIFY(facturas);
        QCOMPARE(facturas->objectName(), QStringLiteral("PnlFacturas"));
        auto *series = Soporte::control<QComboBox>(facturas, QStringLiteral("CmbSerieFactura"));
        QVERIFY2(series->findText(kSerie) >= 0, "la sucursal no ofrece la serie");
        series->setCurrentText(kSerie);

        m_dialogos->mensajes.clear();
        const bool abierta = enLaVentanaModal(
            Soporte::control<QPushButton>(facturas, QStringLiteral("BtCapturarFactura")),
            [this](QDialog &v) { capturaTimbraYEnvia(v); });
        QVERIFY2(abierta, qPrintable(QStringLiteral("no se abrió la captura: ")
                                     + Soporte::control<QLabel>(facturas, QStringLiteral("TxEstadoFacturas"))->text()));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_dialogos->mensajes, QStringList());

        clic(QStringLiteral("GetVentanaFacturas_Consulta"));
        auto *documentos = Soporte::control<QTableWidget>(principal().ventanaActiva(), QStringLiteral("GrdDocumentos"));
        const int colUuid = columna(documentos, QStringLiteral("UUID"));
        const int colEstado = columna(documentos, QStringLiteral("Estado"));
        QVERIFY(colUuid >= 0 && colEstado >= 0);
        const QList<QTableWidgetItem *> filas = documentos->findItems(m_uuid, Qt::MatchExactly);
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas.first()->column(), colUuid);
        QCOMPARE(documentos->item(filas.first()->row(), colEstado)->text(), QStringLiteral("Vigente"));
    }

    // 4. A user of the company without the invoicing right, added as the
    // company's users section adds one, logs in: the group does not open,
    // its entries are refused with the reason and show nothing, and the
    // module's own "Capturar factura" refuses him too, opening no window.
    // The modules he has the right to still open.
    void sinDerechoDeFacturacion()
    {
        QVERIFY2(Sistema::sesionValida(), "sin sesión del dueño");
        Permisos::Banderas banderas;
        banderas.fill(true);
        banderas[CODIGO_FACTURACION - 1] = false;
        banderas[CODIGO_PERMISOS - 1] = false;
        ConfiguraEmpresa::TUsuarioNuevo nuevo;
        nuevo.email = kEmailSinFacturacion;
        nuevo.password = kPasswordSinFacturacion;
        nuevo.nombre = QStringLiteral("Carla");
        nuevo.apellidoPaterno = QStringLiteral("Caja");
        try {
            ConfiguraEmpresa::agregaUsuario(nuevo, *Sistema::Negocio, Signer().crypt(Permisos::cadena(kRfc, banderas)),
                                            Sistema::Usuario->getIdusuario(), *Sistema::Conexion);
        } catch (const TError &e) {
            QFAIL(qPrintable(e.mensaje()));
        }

        // "Cerrar Sesión", confirmed: the login page again.
        m_dialogos->siguienteConfirmacion(true);
        clic(QStringLiteral("TxUser"));
        QTRY_VERIFY(!principal().isVisible());
        QVERIFY(!Sistema::sesionValida());
        ingresa(kEmailSinFacturacion, kPasswordSinFacturacion);
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QVERIFY(!Sistema::getPermiso(CODIGO_FACTURACION));

        auto *grupo = Soporte::control<QWidget>(&principal(), QStringLiteral("MenuFacturacion"));
        const int cerrado = grupo->height();
        auto *encabezado = encabezadoFacturacion();
        encabezado->click(encabezado);
        QCOMPARE(m_dialogos->mensajes, QStringList{ERROR_PERMISOS});
        QCOMPARE(grupo->height(), cerrado);
        for (const char *entrada : {"GetVentanaFacturas_Nueva", "GetVentanaFacturas_Consulta"}) {
            m_dialogos->mensajes.clear();
            clic(QString::fromLatin1(entrada));
            QVERIFY2(m_dialogos->mensajes == QStringList{ERROR_PERMISOS}, entrada);
            QVERIFY2(!principal().ventanaActiva(), entrada);
        }

        // The module's button, left from the owner's session, checks the
        // right of the user of now.
        auto *estado = enLaAplicacion<QLabel>(QStringLiteral("TxEstadoFacturas"));
        estado->clear();
        const bool abierta = enLaVentanaModal(enLaAplicacion<QPushButton>(QStringLiteral("BtCapturarFactura")),
                                              [](QDialog &) {});
        QVERIFY2(!abierta, "se abrió la captura de facturas");
        QCOMPARE(estado->text(), ERROR_PERMISOS);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(w->objectName() == QStringLiteral("TNuevaFacturaFrm") && w->isVisible()));

        m_dialogos->mensajes.clear();
        clic(QStringLiteral("GetVentanaClientes"));
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QVERIFY(principal().ventanaActiva());
        QCOMPARE(principal().ventanaActiva()->objectName(), QStringLiteral("PnlClientes"));
        QCOMPARE(Soporte::control<QTableWidget>(principal().ventanaActiva(), QStringLiteral("GrdClientes"))->rowCount(),
                 1);
    }

    // 5. An invoice whose stamp was lost on the way stays "por timbrar";
    // the next login of a user with the invoicing right finds its stamp at
    // the PAC, stores it and says so. A user without the right does not
    // touch it.
    void porTimbrarAlIngresar()
    {
        const auto porTimbrar = [] {
            const auto q = Sistema::Conexion->ejecuta(
                QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE ESTATUS = ?"),
                {TComprobante::ESTADO_FACTURA_POR_TIMBRAR}, QStringLiteral("%1"));
            return q->next() ? q->value(0).toInt() : -1;
        };
        const auto pendientes = [this] {
            return m_pac.estado()[QStringLiteral("llamadas")][QStringLiteral("ObtieneXMLPendientes")].toInt();
        };
        const auto sale = [this] {
            m_dialogos->siguienteConfirmacion(true);
            clic(QStringLiteral("TxUser"));
            QTRY_VERIFY(!principal().isVisible());
        };
        sale();
        ingresa(kEmail, kPassword);
        // The stamp's answer is cut, and the list of stamps held is out of
        // service for now: the invoice cannot be finished in its own run.
        QJsonObject e = m_pac.estado();
        e[QStringLiteral("fallas")] = QJsonObject{
            {QStringLiteral("ConsumeTimbre"),
             QJsonObject{{QStringLiteral("luego"), QStringLiteral("truncar")}, {QStringLiteral("veces"), 1}}},
            {QStringLiteral("ObtieneXMLPendientes"), QStringLiteral("Servicio en mantenimiento")}};
        QVERIFY(m_pac.inicia(e));
        {
            TFactura f;
            f.serie = kSerie;
            f.formaPago = QStringLiteral("03");
            f.metodoPago = QStringLiteral("PUE");
            f.receptor = {m_cliente.rfc,
                          m_cliente.nombre,
                          m_cliente.regimen,
                          m_cliente.codigoPostal,
                          m_cliente.usoCfdi,
                          {},
                          {},
                          {}};
            TConceptoFactura c;
            c.claveProdServ = m_producto.claveProdServ;
            c.claveUnidad = m_producto.claveUnidad;
            c.descripcion = m_producto.descripcion;
            c.cantidad = *TDecimal::lee(QStringLiteral("1"));
            c.valorUnitario = *TDecimal::lee(QStringLiteral("100"));
            c.objetoImp = QStringLiteral("01");
            f.conceptos << c;
            const auto servicio = GetIServicioEscritorio();
            const TResultadoEmision r = TEmisionCfdi40(motorDelPrograma(), *servicio).emite(f);
            QVERIFY2(r.estado == TResultadoEmision::Estado::Pendiente, qPrintable(r.mensaje + r.uuid));
        }
        QCOMPARE(porTimbrar(), 1);
        e = m_pac.estado();
        e.remove(QStringLiteral("fallas"));
        QVERIFY(m_pac.inicia(e));

        sale();
        const int antes = pendientes();
        ingresa(kEmailSinFacturacion, kPasswordSinFacturacion);
        // Closing the session waits for a recovery under way, were there one.
        sale();
        QCOMPARE(pendientes(), antes);
        for (const QString &m : std::as_const(m_dialogos->mensajes))
            QVERIFY2(!m.contains(QStringLiteral("por timbrar")), qPrintable(m));
        ingresa(kEmail, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialogos->mensajes.isEmpty(), 60000);
        QVERIFY2(m_dialogos->mensajes.first().startsWith(AVISO_POR_TIMBRAR_INGRESO.arg(1)),
                 qPrintable(m_dialogos->mensajes.join(QLatin1Char('\n'))));
        QVERIFY(pendientes() > antes);
        QCOMPARE(porTimbrar(), 0);
    }
};

QTEST_MAIN(TstRecorrido)
#include "tst_recorrido.moc"
