// Payment receipts (CFDI type P, Pagos 2.0) and invoice balances: the
// computation against the amounts of real receipts, its refusals, and
// receipts issued against the stand-in PAC for invoices issued here and
// brought in by the import's saver, checked with the SAT's schemas and
// stylesheet and openssl, and stored as the import stores them.
#include "Cfdi.h"
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "Clientes.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "EmisionCfdi40.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "MotorCfdi40.h"
#include "NotaCredito.h"
#include "PacSimulado.h"
#include "Pagos20.h"
#include "Revision.h"
#include "SaldoFactura.h"
#include "SaveComprobante.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Constantes;

namespace {

// Account login used both by the company tool in initTestCase (email argument, password through
// the environment) and by Ingreso::ingresa; the same pair must reach both or the session would not
// open.
const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
// Issuer RFC: it keys the PAC's emisores entry, the company the tool registers, the login and the
// Emisor of documents sealed in timbraDeFuera.
const QString kRfc = QStringLiteral("EKU9003173C9");
// Namespace of the payments complement; every lookup of Pago, DoctoRelacionado and their taxes
// goes through it, so whatever prefix a sample uses does not matter.
const QString kNsPagos = QStringLiteral("http://www.sat.gob.mx/Pagos20");

// Parses decimal text and aborts the whole run with qFatal when it does not parse, so every
// literal amount in these tests is known to be a number before any comparison uses it.
TDecimal dec(const QString &t)
{
    const auto d = TDecimal::lee(t);
    if (!d)
        qFatal("no es un número: %s", qPrintable(t));
    return *d;
}

// Direct children only, matched by local name, so any prefix is accepted; for example the root's
// Receptor is found but an element of the same name deeper down is not.
QList<QDomElement> hijos(const QDomElement &padre, const QString &nombre)
{
    QList<QDomElement> r;
    for (QDomElement e = padre.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == nombre)
            r << e;
    return r;
}

// Every descendant at any depth with both namespace and local name matching, in document order;
// unlike hijos the namespace must match.
QList<QDomElement> descendientes(const QDomElement &raiz, const QString &ns, const QString &nombre)
{
    QList<QDomElement> r;
    const QDomNodeList l = raiz.elementsByTagNameNS(ns, nombre);
    for (int i = 0; i < l.size(); ++i)
        r << l.at(i).toElement();
    return r;
}

// A sample's amount against ours: its text exactly when the sample writes it
// with the decimals we write, its value otherwise ("0" for "0.00").
void comparaImporte(const QString &muestra, const std::optional<TDecimal> &nuestro, int decimales, const QString &donde)
{
    // A QVERIFY failure here returns from this helper only; the caller's loop goes on, with the
    // test already marked failed.
    QVERIFY2(nuestro.has_value(), qPrintable(donde + QStringLiteral(": falta")));
    const qsizetype punto = muestra.indexOf(QLatin1Char('.'));
    // Decimals the sample writes: "689.66" gives 2, "0" gives 0 because there is no point.
    const int suyos = punto < 0 ? 0 : int(muestra.size() - punto - 1);
    // Same decimals: texts must match exactly, so ours rounded to 2 as "689.66" must equal
    // "689.66". Otherwise values are compared, so a sample "0" matches our 0.00.
    if (suyos == decimales)
        QVERIFY2(
            nuestro->texto(decimales) == muestra,
            qPrintable(donde + QStringLiteral(": ") + nuestro->texto(decimales) + QStringLiteral(" ≠ ") + muestra));
    else
        QVERIFY2(*nuestro == dec(muestra),
                 qPrintable(donde + QStringLiteral(": ") + nuestro->texto(6) + QStringLiteral(" ≠ ") + muestra));
}

// Result of an external program; codigo stays -1 when the program did not finish within the wait
// or did not start, so callers checking for 0 fail.
struct Salida {
    int codigo = -1;
    QByteArray salida, errores;
};

// Runs a program to completion; an empty environment leaves the inherited one in place.
Salida ejecuta(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno = {})
{
    QProcess p;
    if (!entorno.isEmpty())
        p.setProcessEnvironment(entorno);
    p.start(programa, argumentos);
    Salida s;
    // Waits up to 120 seconds; on timeout the Salida still holding -1 and empty buffers is
    // returned.
    if (!p.waitForFinished(120000))
        return s;
    // Both outputs are read only after the process has ended, so each holds all the program wrote.
    s.codigo = p.exitCode();
    s.salida = p.readAllStandardOutput();
    s.errores = p.readAllStandardError();
    return s;
}

// A PPD invoice of one line with IVA 16 % for the receiver, as a user types it.
TFactura facturaPpd(const QString &serie, const QString &valorUnitario)
{
    TFactura f;
    f.serie = serie;
    // FormaPago 99 with MetodoPago PPD makes the invoice one that is paid later; rechazos shows a
    // PUE invoice being refused as the object of a receipt.
    f.formaPago = QStringLiteral("99");
    f.metodoPago = QStringLiteral("PPD");
    // Receiver data also reused by pagoSimultaneo for its hand-built receipt.
    f.receptor.rfc = QStringLiteral("URE180429TM6");
    f.receptor.nombre = QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA");
    f.receptor.regimenFiscal = QStringLiteral("601");
    f.receptor.domicilioFiscal = QStringLiteral("86991");
    f.receptor.usoCfdi = QStringLiteral("G03");
    TConceptoFactura c;
    c.claveProdServ = QStringLiteral("81111500");
    c.cantidad = TDecimal::unidades(1);
    c.claveUnidad = QStringLiteral("E48");
    c.descripcion = QStringLiteral("Consultoría");
    c.valorUnitario = dec(valorUnitario);
    c.objetoImp = QStringLiteral("02");
    // One line with IVA (002) transferred at 16 % and ISR (001) retained at 10 %, so a unit value
    // V gives a total of 1.06 V: 10000 gives 10600, 500 gives 530, 1000 gives 1060 and 2000 gives
    // 2120, the balances the issuing tests expect.
    c.traslados = {{QStringLiteral("002"), QStringLiteral("Tasa"), dec(QStringLiteral("0.16")), std::nullopt}};
    c.retenciones = {{QStringLiteral("001"), QStringLiteral("Tasa"), dec(QStringLiteral("0.10")), std::nullopt}};
    f.conceptos = {c};
    return f;
}

// A payment of the whole monto to the single invoice uuid, so Monto and ImpPagado are always equal
// and only the balance side can refuse it.
TCapturaPago pagoDe(const QString &uuid, const QString &monto)
{
    TCapturaPago p;
    // One hour before now, in local time without an offset, so the payment date lies before the
    // moment the receipt is issued.
    p.fechaPago = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    p.formaDePagoP = QStringLiteral("03");
    p.monto = dec(monto);
    p.numOperacion = QStringLiteral("SPEI-0001");
    TAbono a;
    a.factura.uuid = uuid;
    a.impPagado = dec(monto);
    p.abonos = {a};
    return p;
}

} // namespace

// All tests share one temporary program folder, one database and one PAC, so folios of series A
// and P keep growing across tests; each test therefore reads counts before and after instead of
// expecting absolute values.
class TstPagos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // The PAC the emissions talk to; its address goes into the settings in initTestCase, and tests
    // restart it from its own reported state with a failure entry added or removed.
    Soporte::PacSimulado m_pac;
    // Builds and seals CFDI 4.0; besides backing each TEmisionCfdi40 it is used directly by
    // timbraDeFuera and supplies the catalogs for the credit note.
    std::unique_ptr<TMotorCfdi40> m_motor;
    std::unique_ptr<IServicioEscritorio> m_servicio;
    QString m_errorPreparacion;

    // Folder holding catalog.xml, through which the SAT schema and stylesheet URLs resolve to
    // local files.
    QString carpetaSat() const { return QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("sat")); }

    // Runs the company tool of the built program against the temporary program folder; the account
    // password and the key password travel in the environment, not in the arguments.
    Soporte::Corrida empresa(const QStringList &argumentos)
    {
        return Soporte::corre(
            QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-empresa")),
            QStringList{QStringLiteral("--programa"), m_programa->ruta(), QStringLiteral("--email"), kEmail}
                + argumentos,
            Soporte::entorno(
                {QStringLiteral("TABULO_PASSWORD=") + kPassword, QStringLiteral("TABULO_LLAVE_PASSWORD=12345678a")}));
    }

    // A new emission per call, bound to the shared motor and service and storing its files under
    // the temporary folder's FACTURAS_PATH; pagoSimultaneo relies on having its own instance to
    // set a clock on.
    std::unique_ptr<TEmisionCfdi40> emision()
    {
        auto e = std::make_unique<TEmisionCfdi40>(*m_motor, *m_servicio);
        e->setCarpetaFacturas(m_programa->archivo(FACTURAS_PATH));
        return e;
    }

    // Rows of a query on the session's connection.
    QList<QVariantList> filas(const QString &sql, const QVariantList &parametros = {})
    {
        // Each row is read column by column by position, so callers index results in SELECT order.
        QList<QVariantList> r;
        const auto q = Sistema::Conexion->ejecuta(sql, parametros, ERR_SALDO_BASE);
        while (q->next()) {
            QVariantList fila;
            for (int i = 0; i < q->record().count(); ++i)
                fila << q->value(i);
            r << fila;
        }
        return r;
    }
    int cuenta(const QString &sql, const QVariantList &parametros = {})
    {
        // First column of the first row as an int; with no rows value() yields empty values and
        // the result is 0.
        return filas(sql, parametros).value(0).value(0).toInt();
    }

    // The stored receipt, seen from outside: xmllint validates it (its stamp
    // aside) against cfdv40.xsd and Pagos20.xsd through the program's
    // catalog, xsltproc writes its cadena original and openssl verifies the
    // Sello with the Certificado it carries.
    void revisaDesdeFuera(const QByteArray &xml)
    {
        QDomDocument doc;
        // Parsed with namespaces so the stamp can be found by its namespace below.
        QVERIFY(doc.setContent(xml, true));
        for (const QDomElement &tfd :
             descendientes(doc.documentElement(), QStringLiteral("http://www.sat.gob.mx/TimbreFiscalDigital"),
                           QStringLiteral("TimbreFiscalDigital")))
            tfd.parentNode().removeChild(tfd);
        // Every file goes into this temporary folder, which is deleted when the method returns.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A failed open or short write is recorded inside the lambda; the remaining steps still
        // run.
        const auto escribe = [&](const QString &nombre, const QByteArray &bytes) {
            QFile archivo(dir.filePath(nombre));
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            QCOMPARE(archivo.write(bytes), bytes.size());
        };
        // Indent -1 writes the document without added whitespace, so the attribute values the seal
        // covers come out as stored.
        escribe(QStringLiteral("recibo.xml"), doc.toByteArray(-1));
        // A schema that only imports the two SAT schemas by their official locations; with the
        // catalog below those locations map to local files, and --nonet forbids fetching them.
        escribe(QStringLiteral("esquemas.xsd"),
                "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                "<xs:import namespace=\"http://www.sat.gob.mx/cfd/4\" "
                "schemaLocation=\"http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd\"/>"
                "<xs:import namespace=\"http://www.sat.gob.mx/Pagos20\" "
                "schemaLocation=\"http://www.sat.gob.mx/sitio_internet/cfd/Pagos/Pagos20.xsd\"/></xs:schema>");
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // Both xmllint and xsltproc read XML_CATALOG_FILES, so the same environment is passed to
        // each.
        entorno.insert(QStringLiteral("XML_CATALOG_FILES"), QDir(carpetaSat()).filePath(QStringLiteral("catalog.xml")));
        const Salida valida = ejecuta(QStringLiteral("xmllint"),
                                      {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                       dir.filePath(QStringLiteral("esquemas.xsd")),
                                       dir.filePath(QStringLiteral("recibo.xml"))},
                                      entorno);
        QVERIFY2(valida.codigo == 0, valida.errores.constData());
        // A "Skipping" message would mean an import was not loaded and validation passed without
        // that schema, so it counts as a failure even with exit code 0.
        QVERIFY2(!valida.errores.contains("Skipping"), valida.errores.constData());
        const Salida cadena = ejecuta(
            QStringLiteral("xsltproc"),
            {QStringLiteral("--nonet"), TRecursosSat::kUrlCadena, dir.filePath(QStringLiteral("recibo.xml"))}, entorno);
        QCOMPARE(cadena.codigo, 0);
        QVERIFY(cadena.salida.contains("|2.0|")); // the complement is in what the seal signs
        // Written byte for byte as xsltproc printed it, because the digest is checked over exactly
        // these bytes.
        escribe(QStringLiteral("cadena.txt"), cadena.salida);
        const QDomElement raiz = doc.documentElement();
        // The Certificado attribute is the base64 of a DER certificate; decoded it is what openssl
        // reads with -inform DER.
        escribe(QStringLiteral("cert.der"),
                QByteArray::fromBase64(raiz.attribute(QStringLiteral("Certificado")).toLatin1()));
        escribe(QStringLiteral("sello.bin"),
                QByteArray::fromBase64(raiz.attribute(QStringLiteral("Sello")).toLatin1()));
        // Extracts the certificate's public key as PEM for the verification step.
        const Salida publica = ejecuta(QStringLiteral("openssl"),
                                       {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                        QStringLiteral("-in"), dir.filePath(QStringLiteral("cert.der")),
                                        QStringLiteral("-pubkey"), QStringLiteral("-noout")});
        QCOMPARE(publica.codigo, 0);
        escribe(QStringLiteral("pub.pem"), publica.salida);
        // Checks the decoded Sello as a SHA-256 signature of the cadena under that key; openssl
        // reports the result on standard output, which becomes the failure text.
        const Salida verifica = ejecuta(QStringLiteral("openssl"),
                                        {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                                         dir.filePath(QStringLiteral("pub.pem")), QStringLiteral("-signature"),
                                         dir.filePath(QStringLiteral("sello.bin")),
                                         dir.filePath(QStringLiteral("cadena.txt"))});
        QVERIFY2(verifica.codigo == 0, verifica.salida.constData());
    }

    // The receipt's paid document in its stored XML.
    QDomElement doctoDe(const QByteArray &xml)
    {
        QDomDocument doc;
        // A parse failure leaves the document empty and the result a null element, which makes the
        // callers' attribute comparisons fail.
        doc.setContent(xml, true);
        // Only the first DoctoRelacionado; every receipt issued here pays a single invoice.
        return descendientes(doc.documentElement(), kNsPagos, QStringLiteral("DoctoRelacionado")).value(0);
    }

    // One receipt issued and stamped for `uuid`: its PAGO row and its
    // DOCUMENTORELACIONADO row as the saver stores them, linked to the
    // invoice; the receipt checked from outside. Its stored XML.
    QByteArray pagaYRevisa(const QString &uuid, const QString &monto, int parcialidad, const QString &saldoAnt,
                           const QString &insoluto)
    {
        // A refusal throws ECfdiRechazado, which is not caught here, so it fails the calling test.
        const TResultadoEmision r = emision()->emitePago(pagoDe(uuid, monto));
        // Any state but Timbrado, Pendiente included, gives empty bytes with the message logged;
        // callers check for non-empty.
        if (r.estado != TResultadoEmision::Estado::Timbrado) {
            qWarning("%s", qPrintable(r.mensaje));
            return {};
        }
        const auto recibo = filas(QStringLiteral("SELECT COMPROBANTEXML, TIPOCOMPROBANTE, SERIE FROM COMPROBANTE "
                                                 "WHERE IDCOMPROBANTE = ?"),
                                  {r.idComprobante});
        // No stored row also gives empty bytes.
        if (recibo.isEmpty())
            return {};
        const QByteArray xml = recibo[0][0].toByteArray();
        // The checks run in a lambda so that a failing QCOMPARE leaves only the lambda; the method
        // then still reaches its return, which turns the failure into empty bytes.
        [&] {
            QCOMPARE(recibo[0][1].toString(), QStringLiteral("P"));
            // Both type and series are P because initTestCase registers series P with type P.
            QCOMPARE(recibo[0][2].toString(), QStringLiteral("P"));
            const QDomElement d = doctoDe(xml);
            QCOMPARE(d.attribute(QStringLiteral("IdDocumento")), uuid);
            QCOMPARE(d.attribute(QStringLiteral("NumParcialidad")), QString::number(parcialidad));
            // The XML amounts are compared as text, so callers pass them with two decimals, like
            // "10600.00".
            QCOMPARE(d.attribute(QStringLiteral("ImpSaldoAnt")), saldoAnt);
            QCOMPARE(d.attribute(QStringLiteral("ImpPagado")), monto);
            QCOMPARE(d.attribute(QStringLiteral("ImpSaldoInsoluto")), insoluto);
            // One PAGO row with one DOCUMENTORELACIONADO row is expected for this receipt.
            const auto pago = filas(
                QStringLiteral("SELECT P.IDPAGO, P.MONTO, P.MONEDA, D.NUMPARCIALIDAD, D.IMPSALDOANT, "
                               "D.IMPPAGADO, D.IMPSALDOINSOLUTO, D.UUIDDOCUMENTORELACIONADO, "
                               "D.COMPROBANTERELACIONADO FROM PAGO P "
                               "JOIN DOCUMENTORELACIONADO D ON D.IDPAGOFK = P.IDPAGO "
                               "WHERE P.IDCOMPROBANTEFK = ?"),
                {r.idComprobante});
            QCOMPARE(pago.size(), 1);
            // Monto compared as a decimal value; the document row's amounts come back as doubles
            // and are printed with 2 decimals to match the callers' texts.
            QCOMPARE(dec(pago[0][1].toString()), dec(monto));
            QCOMPARE(pago[0][2].toString(), QStringLiteral("MXN"));
            QCOMPARE(pago[0][3].toInt(), parcialidad);
            QCOMPARE(QString::number(pago[0][4].toDouble(), 'f', 2), saldoAnt);
            QCOMPARE(QString::number(pago[0][5].toDouble(), 'f', 2), monto);
            QCOMPARE(QString::number(pago[0][6].toDouble(), 'f', 2), insoluto);
            QCOMPARE(pago[0][7].toString(), uuid);
            // The stored link must be the id of the invoice's own COMPROBANTE row, looked up by
            // its UUID.
            QCOMPARE(pago[0][8].toInt(),
                     cuenta(QStringLiteral("SELECT IDCOMPROBANTE FROM COMPROBANTE WHERE UUID = ?"), {uuid}));
            revisaDesdeFuera(xml);
        }();
        // currentTestFailed also covers failures earlier in the calling test, so any of them
        // empties the result.
        return QTest::currentTestFailed() ? QByteArray() : xml;
    }

    // A document of the company sealed and stamped by another program (its
    // series unknown here): the stamped bytes; empty, with a failure, when the
    // PAC did not stamp it.
    QByteArray timbraDeFuera(TFactura f, const QString &folio)
    {
        // The company's certificate and key read from the test data, as another program holding
        // them would use them.
        const TCertificadoSello csd(Soporte::leeArchivo(Soporte::datos(QStringLiteral("certs/csd/EKU9003173C9.cer"))),
                                    Soporte::leeArchivo(Soporte::datos(QStringLiteral("certs/csd/EKU9003173C9.key"))),
                                    QStringLiteral("12345678a"));
        // Emitter and place of issue are set here, overwriting whatever f carried, because this
        // path does not go through the emission that would fill them.
        f.emisor = {kRfc, QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("601")};
        f.lugarExpedicion = QStringLiteral("42501");
        // Built with the given folio and a date one minute ago in UTC, then sealed; no series or
        // folio of this program is touched, so only the saver's row will record the document.
        const TCfdiSellado sellado = m_motor->sella(
            m_motor->construye(f, folio, QDateTime::currentDateTimeUtc().addSecs(-60), csd), csd);
        // Sent straight to the service with the PAC account held in the settings.
        const auto respuesta = m_servicio->ConsumeTimbre(TSettings::texto(Ajuste::WsUsuario),
                                                         TSettings::texto(Ajuste::WsPassword), kRfc,
                                                         QStringLiteral("A"), QString::fromUtf8(sellado.xml));
        if (!respuesta || !respuesta->OperacionExitosa) {
            qWarning("sin timbre: %s", respuesta ? qPrintable(respuesta->MensajeError) : "sin respuesta");
            return {};
        }
        // Prefers the XML inside Timbre when it is present and not empty, otherwise the response's
        // own XMLResultado.
        return (respuesta->Timbre && !respuesta->Timbre->XMLResultado.isEmpty() ? respuesta->Timbre->XMLResultado
                                                                                : respuesta->XMLResultado)
            .toUtf8();
    }

    // Stored by the import's saver, as tabulo-import stores a document; its UUID.
    QString guardaComoImportado(const QByteArray &timbrado)
    {
        QDomDocument doc;
        // Bytes that do not parse give an empty UUID and nothing is saved.
        if (!doc.setContent(timbrado, true))
            return {};
        // Saved inside a transaction on the session connection; the UUID comes back only when the
        // commit succeeds.
        TTransaccion t(*Sistema::Conexion);
        TSaveComprobante saver;
        saver.setXml(timbrado);
        // The saver gets its own copy of the session's business.
        saver.setNegocio(std::make_shared<TNegocio>(*Sistema::Negocio));
        saver.setUsuario(Sistema::Usuario.get());
        saver.setConexion(Sistema::Conexion.get());
        // Read as CFDI 4.0, the version timbraDeFuera produces; facturaAnteriorA40 uses Cfdv33 for
        // its 3.3 document.
        saver.SaveBD(Cfdv40::getComprobante(doc), nullptr);
        // Returned in upper case whatever case the stamp wrote.
        return t.commit() ? Cfdi::leeUUID(doc).toUpper() : QString();
    }

private slots:
    void initTestCase()
    {
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        QVERIFY(m_programa->valido());
        // Symbolic links to the catalogs, the web-service library and the SAT folder of the built
        // program, so the temporary folder works as an installed one without copies.
        for (const QString &archivo :
             {QStringLiteral("Catalogos.db"), QStringLiteral("WsKMB.so"), QStringLiteral("sat")})
            QVERIFY(QFile::link(QDir(Soporte::carpetaPrograma()).filePath(archivo), m_programa->archivo(archivo)));
        Soporte::ajustesRapidos(m_programa->ruta());
        // The settings folder is set before WsUsuario and WsPassword are read below and before the
        // PAC settings are written.
        TSettings::setCarpeta(m_programa->ruta());
        // The PAC is given the same account the settings hold, so stamps sent with these
        // credentials are accepted.
        const QJsonObject cuenta{{QStringLiteral("usuario"), TSettings::texto(Ajuste::WsUsuario)},
                                 {QStringLiteral("password"), TSettings::texto(Ajuste::WsPassword)}};
        // Series A, P and NC get 100 credits each on the PAC.
        const QJsonArray series{
            QJsonObject{{QStringLiteral("serie"), QStringLiteral("A")}, {QStringLiteral("creditos"), 100}},
            QJsonObject{{QStringLiteral("serie"), QStringLiteral("P")}, {QStringLiteral("creditos"), 100}},
            QJsonObject{{QStringLiteral("serie"), QStringLiteral("NC")}, {QStringLiteral("creditos"), 100}}};
        const QJsonObject emisor{{QStringLiteral("cartaFirmada"), true}, {QStringLiteral("series"), series}};
        // A failure in initTestCase stops the run before any test function.
        if (!m_pac.inicia(
                {{QStringLiteral("cuenta"), cuenta}, {QStringLiteral("emisores"), QJsonObject{{kRfc, emisor}}}}))
            QFAIL("the stand-in PAC did not start");
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        TSettings::guarda(Ajuste::WsPermiteHttp, true);
        TSettings::guarda(Ajuste::WsTiempoLimiteSegundos, 10);
        const QString csd = Soporte::datos(QStringLiteral("certs/csd/"));
        // Registers the company with its certificate, key, name, régimen and postal code through
        // the tool, as a user would.
        Soporte::Corrida c = empresa(
            {QStringLiteral("alta"), QStringLiteral("--certificado"), csd + QStringLiteral("EKU9003173C9.cer"),
             QStringLiteral("--llave"), csd + QStringLiteral("EKU9003173C9.key"), QStringLiteral("--razon-social"),
             QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("--regimen"), QStringLiteral("601"),
             QStringLiteral("--codigo-postal"), QStringLiteral("42501")});
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        c = empresa({QStringLiteral("series"), QStringLiteral("--empresa"), kRfc});
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        // Each series starts at folio 1 with its type: A income (I), P payments (P), NC credit
        // notes (E), the series the rejection messages later name as "A-", "P-" and "NC-".
        for (const auto &[serie, tipo] :
             {std::pair{QStringLiteral("A"), QStringLiteral("I")}, std::pair{QStringLiteral("P"), QStringLiteral("P")},
              std::pair{QStringLiteral("NC"), QStringLiteral("E")}}) {
            c = empresa({QStringLiteral("serie"), QStringLiteral("--empresa"), kRfc, QStringLiteral("--serie"), serie,
                         QStringLiteral("--folio-inicial"), QStringLiteral("1"), QStringLiteral("--tipo"), tipo});
            QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        }

        // Paths point at the temporary folder before the login, so the session's user database is
        // the one created there.
        Sistema::exePath = m_programa->ruta();
        Sistema::dbUsuariosSistema = m_programa->ruta() + DB_USUARIOS;
        TFicheralLocalFrm registro;
        Ingreso::TResultado r = Ingreso::ingresa(kRfc, kEmail, kPassword, registro);
        QVERIFY2(r.exito(), qPrintable(r.mensajes.join(QLatin1Char(' '))));
        // Opens the session whose Conexion, Negocio and Usuario the tests read through Sistema.
        Ingreso::abreSesion(std::move(r));
        m_motor = std::make_unique<TMotorCfdi40>(m_programa->ruta());
        m_servicio = GetIServicioEscritorio();
    }
    void cleanupTestCase()
    {
        // The service is released before the session it was used with is closed.
        m_servicio.reset();
        Sistema::cerrarSesion();
    }

    // ── The computation, against real receipts ──

    void muestrasDelSat_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<int>("decimales"); // of the sample's ImpuestosDR and ImpuestosP
        // Each row names a sample file under the test data and the decimals of its tax amounts.
        QTest::newRow("IVA 16 %, un pago") << "cfdi/v40-pagos20-01-iva16-sat970701.xml" << 2;
        QTest::newRow("dos pagos con retenciones") << "cfdi/v40-pagos20-02-2pagos-retenciones.xml" << 4;
        QTest::newRow("38 documentos, IVA 0 %") << "cfdi/v40-pagos20-03-38-doctos.xml" << 2;
    }
    // Each sample's inputs fed in: per paid document its currency,
    // equivalence, ImpSaldoAnt, ImpPagado and the taxes' rates and bases.
    // Every document of the samples is a first instalment paid in full, so
    // the invoice's Total is ImpSaldoAnt and its taxed base per tax the
    // sample's BaseDR (BaseDR = Base × ImpPagado / Total); the rest
    // (ImporteDR, ImpSaldoInsoluto, ImpuestosP, Totales, MontoTotalPagos) is
    // computed and compared with the sample's text.
    void muestrasDelSat()
    {
        // Each row feeds a real receipt's inputs to calculaPagos20 and compares every computed
        // amount with the text the sample writes.
        QFETCH(QString, archivo);
        QFETCH(int, decimales);
        QDomDocument doc;
        QVERIFY(doc.setContent(Soporte::leeArchivo(Soporte::datos(archivo)), true));
        const QDomElement raiz = doc.documentElement();
        // The sample's receiver RFC goes both into each invoice and into the call, so the receiver
        // check always passes.
        const QString receptor = hijos(raiz, QStringLiteral("Receptor")).value(0).attribute(QStringLiteral("Rfc"));
        const QList<QDomElement> pagosXml = descendientes(raiz, kNsPagos, QStringLiteral("Pago"));
        QVERIFY(!pagosXml.isEmpty());
        QList<TCapturaPago> capturas;
        int documento = 0;
        // One capture per Pago in document order, with attributes copied as written.
        for (const QDomElement &p : pagosXml) {
            TCapturaPago c;
            c.fechaPago = p.attribute(QStringLiteral("FechaPago"));
            c.formaDePagoP = p.attribute(QStringLiteral("FormaDePagoP"));
            c.monedaP = p.attribute(QStringLiteral("MonedaP"));
            // TipoCambioP only when the sample writes it; without it the capture keeps its own
            // default.
            if (p.hasAttribute(QStringLiteral("TipoCambioP")))
                c.tipoCambioP = dec(p.attribute(QStringLiteral("TipoCambioP")));
            c.monto = dec(p.attribute(QStringLiteral("Monto")));
            for (const QDomElement &d : hijos(p, QStringLiteral("DoctoRelacionado"))) {
                // Every document must be a first instalment; otherwise ImpSaldoAnt would not be
                // the invoice's Total.
                QCOMPARE(d.attribute(QStringLiteral("NumParcialidad")), QStringLiteral("1"));
                TAbono a;
                TSaldoFactura &f = a.factura;
                // Sample 3 leaves IdDocumento out; any distinct one serves.
                f.uuid = d.attribute(
                    QStringLiteral("IdDocumento"),
                    QStringLiteral("00000000-0000-4000-8000-%1").arg(++documento, 12, 10, QLatin1Char('0')));
                f.tipoDeComprobante = QStringLiteral("I");
                f.metodoPago = QStringLiteral("PPD");
                f.moneda = d.attribute(QStringLiteral("MonedaDR"));
                f.rfcReceptor = receptor;
                f.objetoImp = d.attribute(QStringLiteral("ObjetoImpDR"));
                // An unpaid invoice: Total taken from ImpSaldoAnt and the balance equal to it.
                f.total = dec(d.attribute(QStringLiteral("ImpSaldoAnt")));
                f.saldo = f.total;
                a.impPagado = dec(d.attribute(QStringLiteral("ImpPagado")));
                // Paid in full, so ImpPagado / Total is 1 and the BaseDR fed in is the invoice's
                // whole taxed base.
                QCOMPARE(a.impPagado, f.total);
                if (d.hasAttribute(QStringLiteral("EquivalenciaDR")))
                    a.equivalenciaDR = dec(d.attribute(QStringLiteral("EquivalenciaDR")));
                // Retentions first, then transfers; the comparison below reads them back in this
                // same order, by position.
                for (const QString &nodo : {QStringLiteral("RetencionDR"), QStringLiteral("TrasladoDR")})
                    for (const QDomElement &i : descendientes(d, kNsPagos, nodo)) {
                        TImpuestoFacturado t;
                        t.retencion = nodo == QLatin1String("RetencionDR");
                        t.impuesto = i.attribute(QStringLiteral("ImpuestoDR"));
                        t.tipoFactor = i.attribute(QStringLiteral("TipoFactorDR"));
                        // A tax without TasaOCuotaDR is read with a rate of 0.
                        t.tasaOCuota = dec(i.attribute(QStringLiteral("TasaOCuotaDR"), QStringLiteral("0")));
                        t.base = dec(i.attribute(QStringLiteral("BaseDR")));
                        f.impuestos << t;
                    }
                c.abonos << a;
            }
            capturas << c;
        }

        QList<TRechazo> rechazos;
        // The sample's decimals go to the computation; the other tests use the default.
        const TPagos20 r = calculaPagos20(capturas, receptor, rechazos, decimales);
        // value(0) on an empty list gives an empty message, so the failure text is read only when
        // a rejection exists.
        QVERIFY2(rechazos.isEmpty(), qPrintable(rechazos.value(0).mensaje));
        QCOMPARE(r.pagos.size(), pagosXml.size());
        for (int p = 0; p < pagosXml.size(); ++p) {
            const QList<QDomElement> doctos = hijos(pagosXml[p], QStringLiteral("DoctoRelacionado"));
            const TPagoRecibido &pago = r.pagos[p];
            QCOMPARE(pago.documentos.size(), doctos.size());
            for (int k = 0; k < doctos.size(); ++k) {
                const QString donde = QStringLiteral("Pago %1, documento %2").arg(p + 1).arg(k + 1);
                const TDocumentoPagado &d = pago.documentos[k];
                // ImpSaldoInsoluto always at 2 decimals; the samples pay in full, so ours must be
                // zero.
                comparaImporte(doctos[k].attribute(QStringLiteral("ImpSaldoInsoluto")), d.impSaldoInsoluto, 2,
                               donde + QStringLiteral(" ImpSaldoInsoluto"));
                QCOMPARE(d.objetoImpDR, doctos[k].attribute(QStringLiteral("ObjetoImpDR")));
                // Retentions then transfers, matching how they were fed in, so index i pairs the
                // same tax on both sides.
                QList<QDomElement> impuestos = descendientes(doctos[k], kNsPagos, QStringLiteral("RetencionDR"));
                impuestos += descendientes(doctos[k], kNsPagos, QStringLiteral("TrasladoDR"));
                QCOMPARE(d.impuestosDR.size(), impuestos.size());
                for (int i = 0; i < impuestos.size(); ++i) {
                    comparaImporte(impuestos[i].attribute(QStringLiteral("BaseDR")), d.impuestosDR[i].base, decimales,
                                   donde + QStringLiteral(" BaseDR"));
                    comparaImporte(impuestos[i].attribute(QStringLiteral("ImporteDR")), d.impuestosDR[i].importe,
                                   decimales, donde + QStringLiteral(" ImporteDR"));
                }
            }
            QList<QDomElement> impuestosP = descendientes(pagosXml[p], kNsPagos, QStringLiteral("RetencionP"));
            impuestosP += descendientes(pagosXml[p], kNsPagos, QStringLiteral("TrasladoP"));
            QCOMPARE(pago.impuestosP.size(), impuestosP.size());
            for (int i = 0; i < impuestosP.size(); ++i) {
                const TImpuestoPago &nuestro = pago.impuestosP[i];
                QCOMPARE(nuestro.impuesto, impuestosP[i].attribute(QStringLiteral("ImpuestoP")));
                // BaseP only when the sample writes it.
                if (impuestosP[i].hasAttribute(QStringLiteral("BaseP")))
                    comparaImporte(impuestosP[i].attribute(QStringLiteral("BaseP")), nuestro.base, decimales,
                                   QStringLiteral("BaseP"));
                comparaImporte(impuestosP[i].attribute(QStringLiteral("ImporteP")), nuestro.importe, decimales,
                               QStringLiteral("ImporteP"));
            }
        }
        // Each of our totals must be present exactly when the sample writes that attribute, and
        // then equal its text at 2 decimals.
        const QDomElement totales = descendientes(raiz, kNsPagos, QStringLiteral("Totales")).value(0);
        const TTotalesPagos &t = r.totales;
        const QList<std::pair<QString, std::optional<TDecimal>>> nuestros{
            {QStringLiteral("TotalRetencionesIVA"), t.totalRetencionesIVA},
            {QStringLiteral("TotalRetencionesISR"), t.totalRetencionesISR},
            {QStringLiteral("TotalRetencionesIEPS"), t.totalRetencionesIEPS},
            {QStringLiteral("TotalTrasladosBaseIVA16"), t.totalTrasladosBaseIVA16},
            {QStringLiteral("TotalTrasladosImpuestoIVA16"), t.totalTrasladosImpuestoIVA16},
            {QStringLiteral("TotalTrasladosBaseIVA8"), t.totalTrasladosBaseIVA8},
            {QStringLiteral("TotalTrasladosImpuestoIVA8"), t.totalTrasladosImpuestoIVA8},
            {QStringLiteral("TotalTrasladosBaseIVA0"), t.totalTrasladosBaseIVA0},
            {QStringLiteral("TotalTrasladosImpuestoIVA0"), t.totalTrasladosImpuestoIVA0},
            {QStringLiteral("TotalTrasladosBaseIVAExento"), t.totalTrasladosBaseIVAExento},
            {QStringLiteral("MontoTotalPagos"), t.montoTotalPagos}};
        for (const auto &[nombre, valor] : nuestros) {
            QCOMPARE(valor.has_value(), totales.hasAttribute(nombre));
            if (valor)
                QCOMPARE(valor->texto(2), totales.attribute(nombre));
        }
    }

    // A part of an invoice, and an invoice in dollars paid in pesos: the
    // proportion and the equivalence as the guide computes them.
    void proporcionYEquivalencia()
    {
        TAbono a;
        a.factura.uuid = QStringLiteral("11111111-1111-4111-8111-111111111111");
        a.factura.tipoDeComprobante = QStringLiteral("I");
        a.factura.metodoPago = QStringLiteral("PPD");
        a.factura.moneda = QStringLiteral("MXN");
        a.factura.rfcReceptor = QStringLiteral("URE180429TM6");
        a.factura.objetoImp = QStringLiteral("02");
        // Invoice of 11600 with one IVA transfer of 1600 on a base of 10000.
        a.factura.total = dec(QStringLiteral("11600"));
        a.factura.saldo = dec(QStringLiteral("11600"));
        a.factura.impuestos = {{false, QStringLiteral("002"), QStringLiteral("Tasa"), dec(QStringLiteral("0.16")),
                                dec(QStringLiteral("10000")), dec(QStringLiteral("1600"))}};
        // Pays 5000 of the 11600, a part of the invoice.
        a.impPagado = dec(QStringLiteral("5000"));
        TCapturaPago pesos;
        pesos.fechaPago = QStringLiteral("2025-03-10T12:00:00");
        pesos.formaDePagoP = QStringLiteral("03");
        pesos.monto = dec(QStringLiteral("5000"));
        pesos.abonos = {a};

        // A copy turned into a dollar invoice of 1160 (base 1000, tax 160), paid in full in pesos.
        TAbono usd = a;
        usd.factura.uuid = QStringLiteral("22222222-2222-4222-8222-222222222222");
        usd.factura.moneda = QStringLiteral("USD");
        usd.factura.total = dec(QStringLiteral("1160"));
        usd.factura.saldo = dec(QStringLiteral("1160"));
        usd.factura.impuestos[0].base = dec(QStringLiteral("1000"));
        usd.factura.impuestos[0].importe = dec(QStringLiteral("160"));
        usd.impPagado = dec(QStringLiteral("1160"));
        usd.equivalenciaDR = dec(QStringLiteral("0.058")); // dollars per peso
        TCapturaPago enPesos = pesos;
        // 1160 / 0.058 = 20000, so the pesos paid are exactly what the whole document costs at
        // that equivalence.
        enPesos.monto = dec(QStringLiteral("20000"));
        enPesos.abonos = {usd};

        QList<TRechazo> rechazos;
        // Both payments in one call; their totals add up across payments.
        const TPagos20 r = calculaPagos20({pesos, enPesos}, QStringLiteral("URE180429TM6"), rechazos);
        QVERIFY2(rechazos.isEmpty(), qPrintable(rechazos.value(0).mensaje));
        const TDocumentoPagado &d = r.pagos[0].documentos[0];
        // 10000 × 5000 / 11600 and that × 0.16.
        QCOMPARE(d.impuestosDR[0].base->texto(6), QStringLiteral("4310.344828"));
        QCOMPARE(d.impuestosDR[0].importe->texto(6), QStringLiteral("689.655172"));
        // 11600 − 5000.
        QCOMPARE(d.impSaldoInsoluto.texto(2), QStringLiteral("6600.00"));
        // First instalment: no earlier payments of the invoice are known.
        QCOMPARE(d.numParcialidad, 1);
        // 1000 / 0.058 pesos of base, 160 / 0.058 of tax.
        const TImpuestoPago &p = r.pagos[1].impuestosP[0];
        QCOMPARE(p.base->texto(6), QStringLiteral("17241.379310"));
        QCOMPARE(p.importe->texto(6), QStringLiteral("2758.620690"));
        // The sums are rounded, not the parts: 4310.344828 + 17241.379310 = 21551.724138 gives
        // 21551.72, and 689.655172 + 2758.620690 = 3448.275862 gives 3448.28.
        QCOMPARE(r.totales.totalTrasladosBaseIVA16->texto(2), QStringLiteral("21551.72"));
        QCOMPARE(r.totales.totalTrasladosImpuestoIVA16->texto(2), QStringLiteral("3448.28"));
        // 5000 + 20000, both payments in pesos.
        QCOMPARE(r.totales.montoTotalPagos.texto(2), QStringLiteral("25000.00"));
    }

    void rechazos_data()
    {
        // caso picks the one change made to a valid payment; campo is the path the single
        // rejection must name.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("campo");
        QTest::newRow("mayor que el saldo") << "saldo"
                                            << "Pago[1]/DoctoRelacionado[1]/@ImpPagado";
        QTest::newRow("más que el monto") << "monto"
                                          << "Pago[1]/@Monto";
        QTest::newRow("factura PUE") << "pue"
                                     << "Pago[1]/DoctoRelacionado[1]/@IdDocumento";
        QTest::newRow("otro receptor") << "receptor"
                                       << "Pago[1]/DoctoRelacionado[1]/@IdDocumento";
        QTest::newRow("forma 99") << "99"
                                  << "Pago[1]/@FormaDePagoP";
        QTest::newRow("dólares sin tipo de cambio") << "cambio"
                                                    << "Pago[1]/@TipoCambioP";
        QTest::newRow("otra moneda sin equivalencia") << "equivalencia"
                                                      << "Pago[1]/DoctoRelacionado[1]/@EquivalenciaDR";
    }
    void rechazos()
    {
        QFETCH(QString, caso);
        QFETCH(QString, campo);
        // The base case: an invoice of 1000 with 400 left, paid 400 as both ImpPagado and Monto,
        // ObjetoImp 01 so no taxes enter; each case changes one thing so exactly one rejection is
        // expected.
        TAbono a;
        a.factura.uuid = QStringLiteral("11111111-1111-4111-8111-111111111111");
        a.factura.tipoDeComprobante = QStringLiteral("I");
        a.factura.metodoPago = QStringLiteral("PPD");
        a.factura.moneda = QStringLiteral("MXN");
        a.factura.rfcReceptor = QStringLiteral("URE180429TM6");
        a.factura.objetoImp = QStringLiteral("01");
        a.factura.total = dec(QStringLiteral("1000"));
        a.factura.saldo = dec(QStringLiteral("400"));
        a.impPagado = dec(QStringLiteral("400"));
        TCapturaPago p;
        p.fechaPago = QStringLiteral("2025-03-10T12:00:00");
        p.formaDePagoP = QStringLiteral("03");
        p.monto = dec(QStringLiteral("400"));
        QString receptor = QStringLiteral("URE180429TM6");
        if (caso == QLatin1String("saldo")) {
            // One cent above the 400 balance; Monto rises with it so the Monto check does not fire
            // as well.
            a.impPagado = dec(QStringLiteral("400.01"));
            p.monto = a.impPagado;
        } else if (caso == QLatin1String("monto")) {
            // One cent short of the 400 given to the invoice.
            p.monto = dec(QStringLiteral("399.99"));
        } else if (caso == QLatin1String("pue")) {
            a.factura.metodoPago = QStringLiteral("PUE");
        } else if (caso == QLatin1String("receptor")) {
            // The invoice keeps its receiver while the receipt is made out to another RFC.
            receptor = QStringLiteral("XAXX010101000");
        } else if (caso == QLatin1String("99")) {
            p.formaDePagoP = QStringLiteral("99");
        } else if (caso == QLatin1String("cambio")) {
            // Payment and invoice both in dollars, so no equivalence is needed and only
            // TipoCambioP is missing.
            p.monedaP = QStringLiteral("USD");
            a.factura.moneda = QStringLiteral("USD");
        } else if (caso == QLatin1String("equivalencia")) {
            // A dollar payment with its exchange rate, but the invoice stays in pesos with no
            // EquivalenciaDR.
            p.monedaP = QStringLiteral("USD");
            p.tipoCambioP = dec(QStringLiteral("17.5"));
        }
        p.abonos = {a};
        QList<TRechazo> rechazos;
        // The result is ignored; only the rejections are checked.
        calculaPagos20({p}, receptor, rechazos);
        QCOMPARE(rechazos.size(), 1);
        QCOMPARE(rechazos[0].campo, campo);
    }

    // ── Receipts issued against the stand-in PAC ──

    // An invoice paid in two instalments: the second starts from what the
    // first left, and the balance follows them.
    void dosParcialidades()
    {
        const TResultadoEmision f = emision()->emite(facturaPpd(QStringLiteral("A"), QStringLiteral("10000")));
        QVERIFY2(f.estado == TResultadoEmision::Estado::Timbrado, qPrintable(f.mensaje));
        // 10000 + 1600 IVA − 1000 ISR.
        TSaldoFactura s = saldoFactura(f.uuid.toLower(), *Sistema::Conexion);
        QCOMPARE(s.total.texto(2), QStringLiteral("10600.00"));
        QCOMPARE(s.objetoImp, QStringLiteral("02"));
        // Two taxes: the IVA transfer and the ISR retention of the one line.
        QCOMPARE(s.impuestos.size(), 2);

        // 10600 − 4000 = 6600 left after the first instalment.
        const QByteArray primero = pagaYRevisa(f.uuid, QStringLiteral("4000.00"), 1, QStringLiteral("10600.00"),
                                               QStringLiteral("6600.00"));
        QVERIFY(!primero.isEmpty());
        // The second instalment starts from 6600 and pays it all, leaving 0.00.
        const QByteArray segundo = pagaYRevisa(f.uuid, QStringLiteral("6600.00"), 2, QStringLiteral("6600.00"),
                                               QStringLiteral("0.00"));
        QVERIFY(!segundo.isEmpty());
        s = saldoFactura(f.uuid, *Sistema::Conexion);
        QCOMPARE(s.pagado.texto(2), QStringLiteral("10600.00"));
        QCOMPARE(s.parcialidades, 2);
        QVERIFY(s.saldo.esCero());
        // The taxes of the second instalment: 10000 × 6600 / 10600.
        const QDomElement d = doctoDe(segundo);
        const QDomElement traslado = descendientes(d, kNsPagos, QStringLiteral("TrasladoDR")).value(0);
        // Six decimals: 6600 / 10600 × 10000 = 6226.415094.
        QCOMPARE(traslado.attribute(QStringLiteral("BaseDR")), QStringLiteral("6226.415094"));
    }

    // A payment larger than the balance: refused, no folio taken, no row.
    void pagoMayorQueElSaldo()
    {
        // 500 of value gives a balance of 530.
        const TResultadoEmision f = emision()->emite(facturaPpd(QStringLiteral("A"), QStringLiteral("500")));
        QVERIFY2(f.estado == TResultadoEmision::Estado::Timbrado, qPrintable(f.mensaje));
        // Folio, receipts and payments counted before the attempt, since earlier tests have
        // already used all three.
        const int folio = cuenta(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = 'P'"));
        const int comprobantes = cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE"));
        const int pagos = cuenta(QStringLiteral("SELECT COUNT(*) FROM PAGO"));
        try {
            // 530.01 is one cent over 530; the refusal must come before any folio or row is taken.
            emision()->emitePago(pagoDe(f.uuid, QStringLiteral("530.01")));
            QFAIL("se aceptó un pago mayor que el saldo");
        } catch (const ECfdiRechazado &e) {
            QCOMPARE(e.rechazos().size(), 1);
            QCOMPARE(e.rechazos()[0].campo, QStringLiteral("Pago[1]/DoctoRelacionado[1]/@ImpPagado"));
        }
        QCOMPARE(cuenta(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = 'P'")), folio);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE")), comprobantes);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM PAGO")), pagos);
    }

    // An invoice stamped elsewhere and brought in by the import's saver
    // (its series unknown here) is paid like ours.
    void facturaImportada()
    {
        // Series Z is not registered here; timbraDeFuera stamps it as folio 77.
        TFactura f = facturaPpd(QStringLiteral("Z"), QStringLiteral("2000"));
        const QByteArray timbrado = timbraDeFuera(f, QStringLiteral("77"));
        QVERIFY(!timbrado.isEmpty());
        const QString uuid = guardaComoImportado(timbrado);
        QVERIFY(!uuid.isEmpty());
        // 2120 − 1000 = 1120, first instalment, since nothing of ours paid this invoice before.
        QVERIFY(!pagaYRevisa(uuid, QStringLiteral("1000.00"), 1, QStringLiteral("2120.00"), QStringLiteral("1120.00"))
                     .isEmpty());
        QCOMPARE(saldoFactura(uuid, *Sistema::Conexion).saldo.texto(2), QStringLiteral("1120.00"));
    }

    // A receipt the PAC did not answer stays "por timbrar" with instalment 1
    // taken: a second payment is refused, naming it, until it is finished;
    // then the next one is instalment 2.
    void reciboPorTimbrar()
    {
        // Balance of 1060.
        const TResultadoEmision f = emision()->emite(facturaPpd(QStringLiteral("A"), QStringLiteral("1000")));
        QVERIFY2(f.estado == TResultadoEmision::Estado::Timbrado, qPrintable(f.mensaje));
        QJsonObject estado = m_pac.estado();
        // The PAC is restarted from the state it reports with a failure entry for ConsumeTimbre,
        // so the next stamp gets no answer.
        estado[QStringLiteral("fallas")] = QJsonObject{{QStringLiteral("ConsumeTimbre"), QStringLiteral("Caído")}};
        QVERIFY(m_pac.inicia(estado));
        // 300 is left "por timbrar" and holds instalment 1.
        const TResultadoEmision pendiente = emision()->emitePago(pagoDe(f.uuid, QStringLiteral("300.00")));
        QCOMPARE(pendiente.estado, TResultadoEmision::Estado::Pendiente);
        estado = m_pac.estado();
        // Failure entry removed before anything else is stamped.
        estado.remove(QStringLiteral("fallas"));
        QVERIFY(m_pac.inicia(estado));

        const int folio = cuenta(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = 'P'"));
        const int comprobantes = cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE"));
        try {
            // A second payment of 200 is refused naming the invoice A-folio and the pending
            // receipt P-folio, and takes neither folio nor row.
            emision()->emitePago(pagoDe(f.uuid, QStringLiteral("200.00")));
            QFAIL("se aceptó un segundo pago con el primero por timbrar");
        } catch (const ECfdiRechazado &e) {
            QCOMPARE(e.rechazos(),
                     QList<TRechazo>{
                         rechazo(QStringLiteral("Pago[1]/DoctoRelacionado[1]/@IdDocumento"),
                                 ERR_PAGO_POR_TIMBRAR.arg(QStringLiteral("A-") + f.folio,
                                                          QStringLiteral("el recibo de pago P-") + pendiente.folio))});
        }
        QCOMPARE(cuenta(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = 'P'")), folio);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE")), comprobantes);

        // Finishing the pending receipt keeps the instalment it took.
        const TResultadoEmision terminado = emision()->reintenta(pendiente.idComprobante);
        QVERIFY2(terminado.estado == TResultadoEmision::Estado::Timbrado, qPrintable(terminado.mensaje));
        QCOMPARE(doctoDe(filas(QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE WHERE IDCOMPROBANTE = ?"),
                               {terminado.idComprobante})
                             .value(0)
                             .value(0)
                             .toByteArray())
                     .attribute(QStringLiteral("NumParcialidad")),
                 QStringLiteral("1"));
        // 1060 − 300 = 760 before this receipt, 760 − 200 = 560 after, and it is instalment 2.
        QVERIFY(!pagaYRevisa(f.uuid, QStringLiteral("200.00"), 2, QStringLiteral("760.00"), QStringLiteral("560.00"))
                     .isEmpty());
    }

    // A credit note of the invoice left "por timbrar" is not in its balance
    // yet: no payment until it is stamped or given up.
    void notaPorTimbrar()
    {
        const TResultadoEmision f = emision()->emite(facturaPpd(QStringLiteral("A"), QStringLiteral("1000")));
        QVERIFY2(f.estado == TResultadoEmision::Estado::Timbrado, qPrintable(f.mensaje));
        // Balance of 1060 before the note.
        const TDecimal saldo = saldoFactura(f.uuid, *Sistema::Conexion).saldo;
        // A discount credit note of 100 built from the invoice, with the motor's catalogs.
        const TFactura nota = NotaCredito::descuento(f.uuid, *TDecimal::lee(QStringLiteral("100")), QString(),
                                                     m_motor->catalogos(), *Sistema::Conexion);
        QJsonObject estado = m_pac.estado();
        estado[QStringLiteral("fallas")] = QJsonObject{{QStringLiteral("ConsumeTimbre"), QStringLiteral("Caído")}};
        QVERIFY(m_pac.inicia(estado));
        // The note is left pending in series NC.
        const TResultadoEmision pendiente = emision()->emite(nota);
        QCOMPARE(pendiente.estado, TResultadoEmision::Estado::Pendiente);
        estado = m_pac.estado();
        estado.remove(QStringLiteral("fallas"));
        QVERIFY(m_pac.inicia(estado));

        const int comprobantes = cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE"));
        try {
            // An attempt to pay the whole balance read before the note.
            emision()->emitePago(pagoDe(f.uuid, saldo.texto(2)));
            QFAIL("se aceptó el pago de todo el saldo con una nota de crédito por timbrar");
        } catch (const ECfdiRechazado &e) {
            QCOMPARE(e.rechazos(),
                     QList<TRechazo>{rechazo(
                         QStringLiteral("Pago[1]/DoctoRelacionado[1]/@IdDocumento"),
                         ERR_PAGO_POR_TIMBRAR.arg(QStringLiteral("A-") + f.folio,
                                                  QStringLiteral("la nota de crédito NC-") + pendiente.folio))});
        }
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE")), comprobantes);

        const TResultadoEmision timbrada = emision()->reintenta(pendiente.idComprobante);
        QVERIFY2(timbrada.estado == TResultadoEmision::Estado::Timbrado, qPrintable(timbrada.mensaje));
        // The note's $100.00 and its IVA are out of the balance now.
        const TDecimal queda = saldoFactura(f.uuid, *Sistema::Conexion).saldo;
        // 116 is the note's 100 plus its 16 % IVA.
        QCOMPARE(queda, saldo - *TDecimal::lee(QStringLiteral("116")));
        // Once the note is stamped the rest is paid normally.
        const TResultadoEmision pago = emision()->emitePago(pagoDe(f.uuid, queda.texto(2)));
        QVERIFY2(pago.estado == TResultadoEmision::Estado::Timbrado, qPrintable(pago.mensaje));
    }

    // A receipt of the invoice issued by another program and brought in by
    // the import between the reading of the balance and the folio: the
    // receipt, read again inside the folio's transaction, is refused and
    // takes nothing.
    void pagoSimultaneo()
    {
        const TResultadoEmision f = emision()->emite(facturaPpd(QStringLiteral("A"), QStringLiteral("1000")));
        QVERIFY2(f.estado == TResultadoEmision::Estado::Timbrado, qPrintable(f.mensaje));
        TFactura deFuera;
        // A payment receipt built by hand as another program would make it: series X unknown here,
        // currency XXX (the ISO 4217 code for no currency), UsoCFDI CP01 and one line without
        // taxes.
        deFuera.tipoDeComprobante = QStringLiteral("P");
        deFuera.serie = QStringLiteral("X");
        deFuera.moneda = QStringLiteral("XXX");
        deFuera.exportacion = QStringLiteral("01");
        deFuera.receptor = facturaPpd(QString(), QStringLiteral("1")).receptor;
        deFuera.receptor.usoCfdi = QStringLiteral("CP01");
        TConceptoFactura linea;
        linea.claveProdServ = QStringLiteral("84111506");
        linea.cantidad = TDecimal::unidades(1);
        linea.claveUnidad = QStringLiteral("ACT");
        linea.descripcion = QStringLiteral("Pago");
        linea.objetoImp = QStringLiteral("01");
        deFuera.conceptos = {linea};
        TCapturaPago pagado = pagoDe(f.uuid, QStringLiteral("1060.00"));
        // The capture uses the invoice's current balance, so it pays all 1060.
        pagado.abonos[0].factura = saldoFactura(f.uuid, *Sistema::Conexion);
        QList<TRechazo> rechazos;
        deFuera.pagos = calculaPagos20({pagado}, deFuera.receptor.rfc, rechazos);
        QVERIFY(rechazos.isEmpty());
        // Stamped as folio 900 outside this program's series.
        const QByteArray timbrado = timbraDeFuera(deFuera, QStringLiteral("900"));
        QVERIFY(!timbrado.isEmpty());

        // Folio and pending count read before the racing attempt.
        const int folio = cuenta(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = 'P'"));
        const int porTimbrar = cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE ESTATUS = ?"),
                                      {TComprobante::ESTADO_FACTURA_POR_TIMBRAR});
        auto lenta = emision();
        QString importado;
        // The first time the emission reads its clock the outside receipt is saved; later reads
        // only return the time. The test's comment places that moment between the balance reading
        // and the folio.
        lenta->setReloj([&] {
            if (importado.isEmpty())
                importado = guardaComoImportado(timbrado);
            return QDateTime::currentDateTimeUtc();
        });
        try {
            // The whole 1060 again, which the outside receipt has already paid by the time the
            // folio is taken.
            lenta->emitePago(pagoDe(f.uuid, QStringLiteral("1060.00")));
            QFAIL("se aceptó un pago sobre un saldo que ya no era el suyo");
        } catch (const ECfdiRechazado &e) {
            const QString campo = QStringLiteral("Pago[1]/DoctoRelacionado[1]/@IdDocumento");
            QCOMPARE(e.rechazos(),
                     QList<TRechazo>{rechazo(campo, ERR_SALDO_CAMBIO.arg(QStringLiteral("A-") + f.folio))});
        }
        // The hook must have run, or the refusal would have another cause.
        QVERIFY(!importado.isEmpty());
        // The receipt from outside alone pays it; no folio of ours was used.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTORELACIONADO WHERE UUIDDOCUMENTORELACIONADO = ?"),
                        {f.uuid}),
                 1);
        // No folio of series P was taken and no receipt was left "por timbrar".
        QCOMPARE(cuenta(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = 'P'")), folio);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE ESTATUS = ?"),
                        {TComprobante::ESTADO_FACTURA_POR_TIMBRAR}),
                 porTimbrar);
        const TSaldoFactura s = saldoFactura(f.uuid, *Sistema::Conexion);
        // Zero balance and one instalment, both from the outside receipt alone.
        QVERIFY(s.saldo.esCero());
        QCOMPARE(s.parcialidades, 1);
    }

    // An invoice of CFDI 3.3, brought in by the import, names neither the
    // receiver's régimen nor its postal code (here, nor its name): the
    // receipt is refused saying so until the client has them, and then
    // carries the client's.
    void facturaAnteriorA40()
    {
        const QString uuid = QStringLiteral("5F1C0A3E-33AA-4B2C-9D10-0000000000C3");
        const QString rfc = QStringLiteral("KIJ0906199R1");
        // A 3.3 invoice whose receiver has only an RFC and UsoCFDI; Sello and Certificado are
        // empty; 1000 plus 16 % IVA makes 1160.
        const QByteArray xml =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" "
                "xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" Version=\"3.3\" Serie=\"V\" "
                "Folio=\"33\" Fecha=\"2021-06-01T10:00:00\" FormaPago=\"99\" MetodoPago=\"PPD\" "
                "NoCertificado=\"30001000000500003416\" SubTotal=\"1000.00\" Moneda=\"MXN\" Total=\"1160.00\" "
                "TipoDeComprobante=\"I\" LugarExpedicion=\"42501\" Sello=\"\" Certificado=\"\">"
                "<cfdi:Emisor Rfc=\"EKU9003173C9\" Nombre=\"ESCUELA KEMPER URGATE\" RegimenFiscal=\"601\"/>"
                "<cfdi:Receptor Rfc=\"%1\" UsoCFDI=\"G03\"/>"
                "<cfdi:Conceptos><cfdi:Concepto ClaveProdServ=\"81111500\" Cantidad=\"1\" ClaveUnidad=\"E48\" "
                "Descripcion=\"Consultoría\" ValorUnitario=\"1000.00\" Importe=\"1000.00\"><cfdi:Impuestos>"
                "<cfdi:Traslados><cfdi:Traslado Base=\"1000.00\" Impuesto=\"002\" TipoFactor=\"Tasa\" "
                "TasaOCuota=\"0.160000\" Importe=\"160.00\"/></cfdi:Traslados></cfdi:Impuestos>"
                "</cfdi:Concepto></cfdi:Conceptos>"
                "<cfdi:Impuestos TotalImpuestosTrasladados=\"160.00\"><cfdi:Traslados><cfdi:Traslado "
                "Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"160.00\"/>"
                "</cfdi:Traslados></cfdi:Impuestos>"
                "<cfdi:Complemento><tfd:TimbreFiscalDigital Version=\"1.1\" UUID=\"%2\" "
                "FechaTimbrado=\"2021-06-01T10:01:00\" RfcProvCertif=\"SAT970701NN3\" SelloCFD=\"\" "
                "NoCertificadoSAT=\"00001000000505142236\" SelloSAT=\"\"/></cfdi:Complemento>"
                "</cfdi:Comprobante>")
                .arg(rfc, uuid)
                .toUtf8();
        QDomDocument doc;
        QVERIFY(doc.setContent(xml, true));
        {
            TTransaccion t(*Sistema::Conexion);
            TSaveComprobante saver;
            saver.setXml(xml);
            saver.setNegocio(std::make_shared<TNegocio>(*Sistema::Negocio));
            saver.setUsuario(Sistema::Usuario.get());
            saver.setConexion(Sistema::Conexion.get());
            saver.SaveBD(Cfdv33::getComprobante(doc), nullptr);
            QVERIFY(t.commit());
        }
        const int comprobantes = cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE"));
        // Pays 500 of the 1160.
        TCapturaPago pago = pagoDe(uuid, QStringLiteral("500.00"));
        try {
            emision()->emitePago(pago);
            QFAIL("se aceptó un recibo sin régimen ni código postal del receptor");
        } catch (const ECfdiRechazado &e) {
            const QString campo = QStringLiteral("Pago[1]/DoctoRelacionado[1]/@IdDocumento");
            const QString factura = QStringLiteral("V-33");
            // Three rejections on IdDocumento, in order name, régimen, postal code, each naming
            // the invoice V-33 and the RFC.
            QCOMPARE(e.rechazos(),
                     QList<TRechazo>({rechazo(campo, ERR_PAGO_RECEPTOR_FALTA.arg(factura, TEXTO_RECEPTOR_NOMBRE, rfc)),
                                      rechazo(campo, ERR_PAGO_RECEPTOR_FALTA.arg(factura, TEXTO_RECEPTOR_REGIMEN, rfc)),
                                      rechazo(campo, ERR_PAGO_RECEPTOR_FALTA.arg(factura, TEXTO_RECEPTOR_CP, rfc))}));
        }
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE")), comprobantes);

        const int idNegocio = Sistema::Negocio->getIdnegocio();
        Clientes::TDatosCliente cliente;
        // The client the import created is looked up by RFC; the last exact match is kept and id >
        // 0 shows one was found.
        for (const auto &c : Clientes::busca(*Sistema::Conexion, idNegocio, rfc, 0, 10).filas)
            if (c.rfc == rfc)
                cliente = c;
        QVERIFY(cliente.id > 0);
        cliente.nombre = QStringLiteral("KERNEL INDUSTIA JUGUETERA");
        cliente.regimen = QStringLiteral("601");
        cliente.codigoPostal = QStringLiteral("76000");
        cliente.usoCfdi = QStringLiteral("G03");
        // Name, régimen, postal code and use are saved on the client; the receipt then takes the
        // receiver from here.
        Clientes::edita(*Sistema::Conexion, idNegocio, cliente);

        // 1160 − 500 = 660 left, first instalment.
        const QByteArray recibo = pagaYRevisa(uuid, QStringLiteral("500.00"), 1, QStringLiteral("1160.00"),
                                              QStringLiteral("660.00"));
        QVERIFY(!recibo.isEmpty());
        QDomDocument leido;
        QVERIFY(leido.setContent(recibo, true));
        const QDomElement receptor = hijos(leido.documentElement(), QStringLiteral("Receptor")).value(0);
        QCOMPARE(receptor.attribute(QStringLiteral("Rfc")), rfc);
        QCOMPARE(receptor.attribute(QStringLiteral("Nombre")), cliente.nombre);
        QCOMPARE(receptor.attribute(QStringLiteral("RegimenFiscalReceptor")), QStringLiteral("601"));
        QCOMPARE(receptor.attribute(QStringLiteral("DomicilioFiscalReceptor")), QStringLiteral("76000"));
        // The receipt carries UsoCFDI CP01, not the client's G03.
        QCOMPARE(receptor.attribute(QStringLiteral("UsoCFDI")), QStringLiteral("CP01"));
        // The 3.3 line's tax, in the proportion paid: 1000 × 500 / 1160.
        QCOMPARE(descendientes(doctoDe(recibo), kNsPagos, QStringLiteral("TrasladoDR"))
                     .value(0)
                     .attribute(QStringLiteral("BaseDR")),
                 QStringLiteral("431.034483"));
    }
};

// Runs the tests without a GUI application; the moc include supplies the Q_OBJECT code of the
// class defined in this file.
QTEST_GUILESS_MAIN(TstPagos)
#include "tst_pagos.moc"
