// "Enviar por correo": an issued invoice's XML and printout reach the
// recipients whole through a real SMTP relay on loopback, and Python's own
// mail parser reads what arrived as a mail reader would.
#include "Constantes.h"
#include "Correo.h"
#include "EnvioFactura.h"
#include "Errores.h"
#include "RelayPrueba.h"
#include "Settings.h"
#include "Soporte.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace Constantes;

namespace {

// Used both as the SMTP account and as the expected sender: the envelope's MAIL FROM and the From
// address the parser reads back must both equal it.
const QString kCuenta = QStringLiteral("notificaciones@ocelote.mx");
// The error messages from a refusal are checked never to contain this credential.
const QString kCredencial = QStringLiteral("Rel4y#Secreto-9");
// Expected in the subject (as "Factura " plus this value), in the body and in the lead of every
// send error.
const QString kSerieFolio = QStringLiteral("A-17");

// SMTP carries 7-bit lines of at most 998 characters: every header text and
// attachment must have been encoded to fit.
QString faltaDeForma(const QByteArray &mensaje)
{
    // Any byte of 0x80 or above means some header or attachment went out unencoded.
    if (!std::all_of(mensaje.cbegin(), mensaje.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QStringLiteral("el mensaje lleva bytes de 8 bits");
    // Splitting on LF leaves each line's CR in place, so 999 allows 998 characters plus that CR.
    for (const QByteArray &linea : mensaje.split('\n'))
        if (linea.size() > 999)
            return QStringLiteral("una línea de %1 caracteres").arg(linea.size());
    // Equal counts mean every LF has a CR before it. A message that is empty or lacks a final CRLF
    // fails here too. An empty return means the message is well formed.
    if (!mensaje.endsWith("\r\n") || mensaje.count("\r\n") != mensaje.count('\n'))
        return QStringLiteral("líneas que no terminan en CRLF");
    return QString();
}

// The relay on loopback, its port in the settings, stopped with the object.
class RelayEnMarcha
{
public:
    // The scripted answer is registered before start, so it already holds for the first
    // connection. With no order given, the relay answers everything normally.
    explicit RelayEnMarcha(const QByteArray &orden = {}, const QByteArray &respuesta = {})
    {
        if (!orden.isEmpty())
            relay.responde(orden, respuesta);
        // The port is written to the settings after start, where code that reads the SMTP port
        // from the settings will find this relay.
        relay.start();
        TSettings::guarda(Ajuste::SmtpPuerto, relay.puerto());
    }
    // Asks the relay to stop and waits for it, so each test row gets its own relay and port.
    ~RelayEnMarcha()
    {
        relay.requestInterruption();
        relay.wait();
    }
    // Keeps only the RCPT TO commands, in the order the relay received them, so tests can compare
    // the exact recipient list, duplicates included.
    QList<QByteArray> rcpt() const
    {
        QList<QByteArray> r;
        for (const QByteArray &c : relay.comandos())
            if (c.startsWith("RCPT TO:"))
                r.append(c);
        return r;
    }
    TRelayPrueba relay;
};

} // namespace

// Shared fixture: the scratch folder holds both the settings and the printout file. initTestCase
// fills the paths, UUID and expected bytes that every test and data function uses.
class TstEnvio : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths of the stamped XML and the printout, and the UUID taken from the XML's stamp.
    QString m_xml, m_pdf, m_uuid;
    // The exact bytes each attachment must decode back to.
    QByteArray m_bytesXml, m_bytesPdf;

    // Builds a valid request for the fixture invoice. Tests overwrite single fields (company,
    // UUID, paths) to vary one thing at a time.
    TEnvioFactura envio(const QStringList &destinatarios) const
    {
        return {QStringLiteral("ESCUELA KEMPER URGATE"), destinatarios, kSerieFolio, m_uuid, m_xml, m_pdf};
    }

    // Every file of the scratch folder with its bytes: sending writes none.
    QMap<QString, QByteArray> archivos() const
    {
        // Taken before and after a send; equal maps show that sending created, changed and deleted
        // nothing, hidden files and subfolders included.
        QMap<QString, QByteArray> r;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            r.insert(ruta, Soporte::leeArchivo(ruta));
        }
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Settings go into the scratch folder, so the SMTP values below and each relay's port stay
        // inside this run.
        TSettings::setCarpeta(m_dir.path());
        TSettings::guarda(Ajuste::SmtpServidor, QStringLiteral("127.0.0.1"));
        TSettings::guarda(Ajuste::SmtpCuenta, kCuenta);
        TSettings::guarda(Ajuste::SmtpCredencial, kCredencial);

        // A stamped invoice as the SAT's PAC returned it.
        m_xml = Soporte::datos(QStringLiteral("cfdi/v40-ingreso-02-valid-eku-finkok.xml"));
        m_bytesXml = Soporte::leeArchivo(m_xml);
        // The \b stops a longer attribute name ending in UUID from matching. The capture takes
        // exactly 36 hex digits and dashes.
        const auto uuid = QRegularExpression(QStringLiteral(R"re(\bUUID="([0-9A-Fa-f-]{36})")re"))
                              .match(QString::fromUtf8(m_bytesXml));
        QVERIFY(uuid.hasMatch());
        m_uuid = uuid.captured(1);

        // A printout stand-in: every byte value, line ends and SMTP's end mark among them.
        m_bytesPdf = "%PDF-1.7\n\r\n.\r\n..\n";
        // An odd multiplier is invertible modulo 256, so each of the 64 rounds yields all 256 byte
        // values once, in a different order each time: 16384 bytes. Example: with round 1 the
        // multiplier is 3, and b = 86 gives 258 & 0xFF = 2.
        for (int vuelta = 0; vuelta < 64; ++vuelta)
            for (int b = 0; b < 256; ++b)
                m_bytesPdf += char((b * (2 * vuelta + 1)) & 0xFF);
        // Ends with the SMTP end-of-data line, which the sender must escape for the file to arrive
        // whole.
        m_bytesPdf += "\r\n%%EOF\r\n.\r\n";
        m_pdf = m_dir.filePath(QStringLiteral("Factura A-17.pdf"));
        QFile pdf(m_pdf);
        // A short write fails here rather than later as a mismatched attachment.
        QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write(m_bytesPdf) == m_bytesPdf.size());
        pdf.close();
    }

    // The XML and the PDF arrive byte for byte, named after the UUID, to every
    // recipient once, from the company's name over the relay account.
    void llegaEntera_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QStringList>("destinatarios");
        QTest::addColumn<QStringList>("esperados");
        QTest::addColumn<QString>("nombreVisto");

        // empresa is the company name set on the request. esperados are the RCPT addresses in
        // order. nombreVisto is the display name after whitespace is collapsed.
        QTest::newRow("un destinatario") << QStringLiteral("ESCUELA KEMPER URGATE")
                                         << QStringList{QStringLiteral("cliente@ejemplo.mx")}
                                         << QStringList{QStringLiteral("cliente@ejemplo.mx")}
                                         << QStringLiteral("ESCUELA KEMPER URGATE");
        // Blanks are trimmed, a later address that differs only in case is dropped with the first
        // spelling kept, and the empty entry is skipped, while order is kept. The name mixes
        // non-ASCII letters, an ampersand and commas.
        QTest::newRow("varios, repetidos y con blancos")
            << QStringLiteral("Ñandú & Cía., S.A. de C.V.")
            << QStringList{QStringLiteral(" ana@ejemplo.mx "), QStringLiteral("Pedro.Lopez@Correo.com.mx"),
                           QStringLiteral("ANA@ejemplo.mx"), QString(), QStringLiteral("conta@otro-dominio.mx")}
            << QStringList{QStringLiteral("ana@ejemplo.mx"), QStringLiteral("Pedro.Lopez@Correo.com.mx"),
                           QStringLiteral("conta@otro-dominio.mx")}
            << QStringLiteral("Ñandú & Cía., S.A. de C.V.");
        const QString largo = QStringLiteral("Comercializadora de Artículos Electrónicos y Refacciones del Bajío "
                                             "«El Niño Dios», Sociedad Anónima Promotora de Inversión de C.V.");
        // Long enough that its encoded form must be folded across lines to stay within SMTP's line
        // limit.
        QTest::newRow("nombre largo") << largo << QStringList{QStringLiteral("cliente@ejemplo.mx")}
                                      << QStringList{QStringLiteral("cliente@ejemplo.mx")} << largo;
        // A line break typed in the name never starts a header of its own.
        QTest::newRow("salto de línea en el nombre")
            << QStringLiteral("Acme\r\nBcc: espia@ejemplo.mx") << QStringList{QStringLiteral("cliente@ejemplo.mx")}
            << QStringList{QStringLiteral("cliente@ejemplo.mx")} << QStringLiteral("Acme Bcc: espia@ejemplo.mx");
    }
    void llegaEntera()
    {
        QFETCH(QString, empresa);
        QFETCH(QStringList, destinatarios);
        QFETCH(QStringList, esperados);
        QFETCH(QString, nombreVisto);
        // The relay is built before the snapshot because it writes its port into the settings in
        // the scratch folder. In the other order, that write could show up as a changed file.
        RelayEnMarcha relay;
        const auto antes = archivos();
        TEnvioFactura e = envio(destinatarios);
        e.empresa = empresa;
        try {
            EnvioFactura::envia(e);
        } catch (const TError &error) {
            QFAIL(qPrintable(error.mensaje()));
        }
        QCOMPARE(archivos(), antes);

        QList<QByteArray> rcpt;
        for (const QString &d : esperados)
            rcpt.append("RCPT TO:<" + d.toUtf8() + ">");
        // Compared as a list: each expected address exactly once, in request order, with no extra
        // recipient.
        QCOMPARE(relay.rcpt(), rcpt);
        QVERIFY(relay.relay.comandos().contains("MAIL FROM:<" + kCuenta.toUtf8() + ">"));
        // One message over DATA, whatever the number of recipients.
        QCOMPARE(relay.relay.datos().size(), 1);
        const QByteArray mensaje = relay.relay.datos().first();
        QCOMPARE(faltaDeForma(mensaje), QString());

        const QJsonObject visto = Soporte::leeCorreo(mensaje);
        // leeCorreo reports a parser failure under "error". Its text is shown if it appears.
        QVERIFY2(!visto.contains(QStringLiteral("error")), qPrintable(visto.value(QStringLiteral("error")).toString()));
        QCOMPARE(visto.value(QStringLiteral("defectos")).toArray(), QJsonArray());
        // Python's address parser keeps the blank between two encoded words
        // that RFC 2047 drops; the name breaks into words at its own blanks.
        QCOMPARE(visto.value(QStringLiteral("nombreRemitente")).toString().simplified(), nombreVisto);
        QCOMPARE(visto.value(QStringLiteral("remitente")).toString(), kCuenta);
        QCOMPARE(visto.value(QStringLiteral("para")).toVariant().toStringList(), esperados);
        // Checks the parsed header names, so the Bcc text in the last row stayed inside the From
        // name.
        QVERIFY(!visto.value(QStringLiteral("encabezados")).toArray().contains(QStringLiteral("bcc")));
        QCOMPARE(visto.value(QStringLiteral("asunto")).toString(), QStringLiteral("Factura A-17"));
        QVERIFY(visto.value(QStringLiteral("fecha")).toBool());
        const QString cuerpo = visto.value(QStringLiteral("cuerpo")).toString();
        // For the last row this looks for the name with its line break already turned into a
        // blank.
        QVERIFY2(cuerpo.contains(kSerieFolio) && cuerpo.contains(m_uuid) && cuerpo.contains(nombreVisto),
                 qPrintable(cuerpo));

        const QJsonArray adjuntos = visto.value(QStringLiteral("adjuntos")).toArray();
        QCOMPARE(adjuntos.size(), 2);
        // Attachments must come in this order, XML first, each named after the UUID rather than
        // the file on disk.
        const struct {
            QString nombre, tipo;
            QByteArray datos;
        } esperado[] = {{m_uuid + QStringLiteral(".xml"), QStringLiteral("application/xml"), m_bytesXml},
                        {m_uuid + QStringLiteral(".pdf"), QStringLiteral("application/pdf"), m_bytesPdf}};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject a = adjuntos.at(i).toObject();
            QCOMPARE(a.value(QStringLiteral("nombre")).toString(), esperado[i].nombre);
            QCOMPARE(a.value(QStringLiteral("tipo")).toString(), esperado[i].tipo);
            // The parser returns attachment contents as base64. Decoding back to bytes compares
            // every byte, including the PDF's line ends and dot lines.
            QVERIFY(QByteArray::fromBase64(a.value(QStringLiteral("datos")).toString().toLatin1())
                    == esperado[i].datos);
        }
    }

    // The sender itself: any name and any bytes go and come back as they were.
    void nombresDeAdjuntos_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("datos");
        QTest::addColumn<QString>("nombreVisto");

        // A thousand bytes spread over all byte values; the rows below take prefixes of it.
        QByteArray bytes;
        for (int i = 0; i < 1000; ++i)
            bytes += char((i * 37 + 11) & 0xFF);
        // A NUL, a 0xFF and a bare LF in three bytes.
        QTest::newRow("ASCII, tres bytes") << QStringLiteral("factura.pdf") << QByteArray("\x00\xff\n", 3) << QString();
        // 57 bytes encode to exactly 76 base64 characters, one full line with nothing left over.
        QTest::newRow("acentos y eñe, una línea de base64")
            << QStringLiteral("Factura año 2025 – Ñandú.pdf") << bytes.left(57) << QString();
        // Quotes and a backslash must be escaped inside the quoted name, and empty data must still
        // give an attachment that reads back empty.
        QTest::newRow("comillas y diagonal inversa, vacío")
            << QStringLiteral("copia \"final\" de C:\\facturas.xml") << QByteArray() << QString();
        // Four repeats of a 38-character phrase plus an accented tail make a name too long for a
        // single header line.
        QTest::newRow("nombre largo, en varios trozos")
            << QStringLiteral("Representación impresa de la factura ").repeated(4) + QStringLiteral("é.pdf") << bytes
            << QString();
        // The emoji lies outside the basic plane, so it takes two UTF-16 units in QString and four
        // bytes in UTF-8.
        QTest::newRow("fuera del plano básico") << QStringLiteral("recibo 📄 ✓.pdf") << bytes.left(100) << QString();
        // A file name has no control characters: they go, and start no header.
        QTest::newRow("salto de línea en el nombre")
            << QStringLiteral("a\r\nContent-Type: text/html.txt") << bytes.left(10)
            << QStringLiteral("aContent-Type: text/html.txt");
    }
    void nombresDeAdjuntos()
    {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, datos);
        QFETCH(QString, nombreVisto);
        // A null expected name means the name must arrive unchanged. isNull tells this apart from
        // an empty name.
        if (nombreVisto.isNull())
            nombreVisto = nombre;
        RelayEnMarcha relay;
        TMensajeCorreo m;
        m.remitente = kCuenta;
        m.nombreRemitente = QStringLiteral("Tabulo");
        m.destinatarios = {QStringLiteral("cliente@ejemplo.mx")};
        m.asunto = QStringLiteral("Envío de archivos: «%1»").arg(nombre);
        // The lone dot line must survive SMTP's dot escaping and not end the message early.
        m.cuerpo = QStringLiteral("Primera línea\n.\nÚltima línea: ñ\n");
        m.adjuntos = {{nombre, QStringLiteral("application/octet-stream"), datos}};
        try {
            Correo::envia(m, QStringLiteral("127.0.0.1"), kCuenta, kCredencial, false);
        } catch (const TError &error) {
            QFAIL(qPrintable(error.mensaje()));
        }
        QCOMPARE(relay.relay.datos().size(), 1);
        const QByteArray mensaje = relay.relay.datos().first();
        QCOMPARE(faltaDeForma(mensaje), QString());
        const QJsonObject visto = Soporte::leeCorreo(mensaje);
        QVERIFY2(!visto.contains(QStringLiteral("error")), qPrintable(visto.value(QStringLiteral("error")).toString()));
        QCOMPARE(visto.value(QStringLiteral("defectos")).toArray(), QJsonArray());
        QCOMPARE(visto.value(QStringLiteral("asunto")).toString(), m.asunto);
        // Line ends in the read-back body are normalised to LF before comparing with the LF-only
        // text that was sent.
        QCOMPARE(visto.value(QStringLiteral("cuerpo")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 m.cuerpo);
        const QJsonArray adjuntos = visto.value(QStringLiteral("adjuntos")).toArray();
        QCOMPARE(adjuntos.size(), 1);
        QCOMPARE(adjuntos.first().toObject().value(QStringLiteral("nombre")).toString(), nombreVisto);
        QVERIFY(QByteArray::fromBase64(adjuntos.first().toObject().value(QStringLiteral("datos")).toString().toLatin1())
                == datos);
    }

    // A relay that refuses: TError with its own words, which invoice, and no credential.
    void rechazoDelServidor_data()
    {
        QTest::addColumn<QByteArray>("orden");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("motivo");

        // orden is the command the relay answers with respuesta instead of its normal reply.
        // motivo is the text the error must quote.
        QTest::newRow("destinatario inexistente")
            << QByteArray("RCPT") << QByteArray("550 5.1.1 <cliente@ejemplo.mx>: buzón inexistente")
            << QStringLiteral("550 5.1.1 <cliente@ejemplo.mx>: buzón inexistente");
        QTest::newRow("cuenta rechazada") << QByteArray("AUTH") << QByteArray("535 5.7.8 credenciales no válidas")
                                          << QStringLiteral("535 5.7.8 credenciales no válidas");
        QTest::newRow("mensaje rechazado al terminar")
            << QByteArray(".") << QByteArray("554 5.7.1 mensaje rechazado por su contenido")
            << QStringLiteral("554 5.7.1 mensaje rechazado por su contenido");
        QTest::newRow("servicio no disponible, cierra")
            << QByteArray("EHLO") << QByteArray("421 4.3.2 servicio no disponible")
            << QStringLiteral("421 4.3.2 servicio no disponible");
        // Nothing to quote but libcurl's reason.
        QTest::newRow("cierra sin responder") << QByteArray("MAIL") << QByteArray() << QString();
    }
    void rechazoDelServidor()
    {
        QFETCH(QByteArray, orden);
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, motivo);
        // Starts a relay scripted to refuse at the given command.
        RelayEnMarcha relay(orden, respuesta);
        const auto antes = archivos();
        QString mensaje;
        try {
            EnvioFactura::envia(envio({QStringLiteral("cliente@ejemplo.mx")}));
        } catch (const TError &error) {
            mensaje = error.mensaje();
        }
        // The message leads with which invoice failed, then a blank, then the connection error
        // naming the server.
        QVERIFY2(mensaje.startsWith(ERR_ENVIO_FACTURA.arg(kSerieFolio) + QLatin1Char(' ')
                                    + ERR_CORREO_ENVIO.arg(QStringLiteral("127.0.0.1"))),
                 qPrintable(mensaje));
        const QString detalle = DETALLE_TECNICO.arg(QString());
        // The technical detail's lead-in must be present and followed by something, so the cause
        // is never left blank.
        QVERIFY2(mensaje.contains(detalle) && mensaje.size() > mensaje.indexOf(detalle) + detalle.size(),
                 qPrintable(mensaje));
        QVERIFY2(mensaje.contains(motivo), qPrintable(mensaje));
        QVERIFY(!mensaje.contains(kCredencial));
        QCOMPARE(archivos(), antes);
        // Exactly one connection: a refusal is reported, not retried.
        QCOMPARE(relay.relay.conexiones(), 1);
        // Only a refusal after the final dot can come once the message data has been taken in;
        // every other refusal happens before DATA.
        if (orden != ".")
            QCOMPARE(relay.relay.datos().size(), 0);
    }

    // What is wrong in the request is refused before the relay is reached.
    void rechazoAntesDeConectar_data()
    {
        QTest::addColumn<QStringList>("destinatarios");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("esperado");

        // These rows use m_uuid and the paths, which initTestCase has already filled by the time
        // data functions run.
        const QStringList uno{QStringLiteral("cliente@ejemplo.mx")};
        const QString faltante = m_dir.filePath(QStringLiteral("no-existe.xml"));
        QTest::newRow("sin destinatarios")
            << QStringList() << m_uuid << m_xml << m_pdf << ERR_ENVIO_FACTURA_SIN_DESTINATARIO;
        // Blank entries are dropped as in llegaEntera, leaving none, so this gets the same error
        // as an empty list.
        QTest::newRow("solo blancos") << QStringList{QStringLiteral("  "), QString()} << m_uuid << m_xml << m_pdf
                                      << ERR_ENVIO_FACTURA_SIN_DESTINATARIO;
        // The error names the first malformed address exactly as typed, and the good ones around
        // it are not sent.
        QTest::newRow("uno mal escrito entre buenos")
            << QStringList{QStringLiteral("ana@ejemplo.mx"), QStringLiteral("pepe@ejemplo"),
                           QStringLiteral("b@ejemplo.mx")}
            << m_uuid << m_xml << m_pdf << ERR_ENVIO_FACTURA_CORREO.arg(QStringLiteral("pepe@ejemplo"));
        QTest::newRow("dos arrobas") << QStringList{QStringLiteral("ana@@ejemplo.mx")} << m_uuid << m_xml << m_pdf
                                     << ERR_ENVIO_FACTURA_CORREO.arg(QStringLiteral("ana@@ejemplo.mx"));
        // An address with a line break and a second RCPT command inside it is refused whole, not
        // cut down.
        const QString escondido = QStringLiteral("ana@ejemplo.mx>\r\nRCPT TO:<espia@ejemplo.mx");
        QTest::newRow("orden escondida") << QStringList{escondido} << m_uuid << m_xml << m_pdf
                                         << ERR_ENVIO_FACTURA_CORREO.arg(escondido);
        // Only bare addresses are accepted; the display-name form is refused.
        QTest::newRow("nombre y dirección")
            << QStringList{QStringLiteral("Ana <ana@ejemplo.mx>")} << m_uuid << m_xml << m_pdf
            << ERR_ENVIO_FACTURA_CORREO.arg(QStringLiteral("Ana <ana@ejemplo.mx>"));
        QTest::newRow("falta el XML") << uno << m_uuid << faltante << m_pdf << ERR_ENVIO_FACTURA_ARCHIVO.arg(faltante);
        QTest::newRow("falta el PDF") << uno << m_uuid << m_xml << faltante << ERR_ENVIO_FACTURA_ARCHIVO.arg(faltante);
        // An existing path that is a folder, not a file, is refused like a missing one.
        QTest::newRow("una carpeta por PDF")
            << uno << m_uuid << m_xml << m_dir.path() << ERR_ENVIO_FACTURA_ARCHIVO.arg(m_dir.path());
        // The UUID names the attachments, so one that is not a folio fiscal is refused before it
        // can become part of a file name.
        QTest::newRow("UUID que no es folio fiscal") << uno << QStringLiteral("../../etc/passwd") << m_xml << m_pdf
                                                     << ERR_ENVIO_FACTURA_UUID.arg(QStringLiteral("../../etc/passwd"));
    }
    void rechazoAntesDeConectar()
    {
        QFETCH(QStringList, destinatarios);
        QFETCH(QString, uuid);
        QFETCH(QString, xml);
        QFETCH(QString, pdf);
        QFETCH(QString, esperado);
        // A relay is running, so zero connections shows the request was refused before any attempt
        // to connect, not that the connection failed.
        RelayEnMarcha relay;
        TEnvioFactura e = envio(destinatarios);
        e.uuid = uuid;
        e.rutaXml = xml;
        e.rutaPdf = pdf;
        QString mensaje;
        try {
            EnvioFactura::envia(e);
        } catch (const TError &error) {
            mensaje = error.mensaje();
        }
        // The whole message is compared, so these errors carry no server or technical detail.
        QCOMPARE(mensaje, esperado);
        QCOMPARE(relay.relay.conexiones(), 0);
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TstEnvio)
#include "tst_envio.moc"
