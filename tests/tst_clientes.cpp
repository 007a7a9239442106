// The clients and products of a company, through their logic, on a real
// Firebird company made as the program makes it, with its owner logged in:
// the SAT's RFC check digit, what is stored where, paging, clients and
// concepts the import stored, rights, and writes that fail half-way.
#include "Cfdv40.h"
#include "Clientes.h"
#include "Comprobante.h"
#include "Constantes.h"
#include "EmpresaConSesion.h"
#include "Productos.h"
#include "SaveComprobante.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QDomDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;
using Clientes::TDatosCliente;
using Productos::TDatosProducto;

namespace {

// The company's own RFC. It also serves as the duplicate client RFC in camposRechazados and as the
// prefix of the encrypted permission strings in sinPermiso.
const QString kRfc = QStringLiteral("EKU9003173C9");
const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");

// A client record that passes every check. Its régimen follows the trimmed RFC's length. "
// ure180429tm6 " trims to 12 characters and gets "601". A 13-character RFC such as "CACX7605101P8"
// gets "612", which camposRechazados_data marks as a natural person's régimen.
TDatosCliente cliente(const QString &rfc, const QString &nombre)
{
    TDatosCliente d;
    d.rfc = rfc;
    d.nombre = nombre;
    d.regimen = rfc.trimmed().size() == 12 ? QStringLiteral("601") : QStringLiteral("612");
    d.codigoPostal = QStringLiteral("06600");
    d.usoCfdi = QStringLiteral("G03");
    // Two addresses, so nadaAMedias can tell an untouched client (still two) from one whose
    // refused edit to a single address went through.
    d.correos = {QStringLiteral("compras@cliente.mx"), QStringLiteral("pagos@cliente.mx")};
    return d;
}

// A product record that passes every check. Values and rates are strings. productos shows them
// read back with six decimals, so "0.16" comes back as "0.160000".
TDatosProducto producto(const QString &descripcion)
{
    TDatosProducto d;
    d.descripcion = descripcion;
    d.noIdentificacion = QStringLiteral("LIC-01");
    d.claveProdServ = QStringLiteral("43232408");
    d.claveUnidad = QStringLiteral("H87");
    d.unidad = QStringLiteral("Pieza");
    d.valorUnitario = QStringLiteral("1250.5");
    d.objetoImp = QStringLiteral("02");
    d.iva = QStringLiteral("0.16");
    d.retencionIsr = QStringLiteral("0.10");
    return d;
}

} // namespace

// These let the data-driven tests put whole records into QTest::addColumn and take them out with
// QFETCH.
Q_DECLARE_METATYPE(TDatosCliente)
Q_DECLARE_METATYPE(TDatosProducto)

class TstClientes : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::EmpresaConSesion> m_empresa;

    // Both helpers dereference the process-wide Sistema session state again on every call. Nothing
    // is cached between tests.
    TConexionSesion &con() const { return *Sistema::Conexion; }
    int negocio() const { return Sistema::Negocio->getIdnegocio(); }
    // Runs a one-value query with positional bind values and returns the first column as an int.
    // It works for COUNT(*) and also for a single key such as IDCLIENTEFK. On a failed query or an
    // empty result it warns and returns -1, so the comparison that uses it fails instead of
    // reading garbage.
    int cuenta(const QString &sql, const QVariantList &valores = {}) const
    {
        QSqlQuery q(Sistema::Conexion->baseDatos());
        q.prepare(sql);
        for (const QVariant &v : valores)
            q.addBindValue(v);
        if (!q.exec() || !q.next()) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return -1;
        }
        return q.value(0).toInt();
    }
    // How many rows each table of a client holds.
    QList<int> filasCliente() const
    {
        QList<int> r;
        // The order matters: altaEdicionYBaja takes CODIGOPOSTAL as the last entry of this list.
        for (const char *t : {"CLIENTE", "DATOSFISCALES", "PERSONA", "DIRECCION", "CONTACTO", "EMAIL",
                              "VALORESEXTRACLIENTE", "CODIGOPOSTAL"})
            r << cuenta(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t));
        return r;
    }
    QList<int> filasProducto() const
    {
        QList<int> r;
        // Includes the key and unit catalog tables, so a refused product write that left any
        // catalog row behind would still change the list.
        for (const char *t : {"CONCEPTO", "CLAVEPRODSERV", "CLAVEUNIDAD", "UNIDADMEDIDA"})
            r << cuenta(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t));
        return r;
    }

    // A stamped sample stored the way the import stores it.
    int importa(const QString &muestra)
    {
        // Takes a sample file from the cfdi test data folder. An unreadable or malformed file
        // fails the setContent check and yields 0.
        const QByteArray xml = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + muestra));
        QDomDocument dom;
        if (!dom.setContent(xml))
            return 0;
        TSaveComprobante saver;
        saver.setConexion(Sistema::Conexion.get());
        saver.setNegocio(*Sistema::Negocio);
        saver.setXml(xml);
        // The save runs inside a TTransaccion. Only a successful commit turns it into the new
        // comprobante's id. Callers use QVERIFY on the result, so 0 means failure.
        TTransaccion t(con());
        const auto guardado = saver.SaveBD(Cfdv40::getComprobante(dom), nullptr);
        return t.commit() ? guardado->getIdcomprobante() : 0;
    }

    // Makes the database refuse every `evento` on `tabla` with a "disco lleno" error, through a
    // BEFORE trigger that raises a named exception. The exception must exist before the trigger
    // that raises it can be created. Both DDL statements must succeed, or the error is logged and
    // false is returned.
    bool rechaza(const QString &tabla, const QString &evento)
    {
        QSqlQuery ddl(Sistema::Conexion->baseDatos());
        const bool hecho = ddl.exec(QStringLiteral("CREATE EXCEPTION RECHAZO 'disco lleno'"))
                           && ddl.exec(
                               QStringLiteral("CREATE TRIGGER RECHAZA FOR %1 BEFORE %2 AS BEGIN EXCEPTION RECHAZO; END")
                                   .arg(tabla, evento));
        if (!hecho)
            qWarning("%s", qPrintable(ddl.lastError().text()));
        return hecho;
    }
    bool permite()
    {
        QSqlQuery ddl(Sistema::Conexion->baseDatos());
        // The reverse of rechaza, in the opposite order: the trigger that uses the exception goes
        // first, then the exception itself.
        return ddl.exec(QStringLiteral("DROP TRIGGER RECHAZA")) && ddl.exec(QStringLiteral("DROP EXCEPTION RECHAZO"));
    }

private slots:
    void init()
    {
        // The previous company is destroyed before the next is built, so each test starts from a
        // newly created company database with its owner logged in.
        m_empresa.reset();
        TDatosEmpresaNueva d = Soporte::datosEmpresa(kRfc, kEmail, kPassword);
        d.nombre = QStringLiteral("Ana");
        d.apellidoPaterno = QStringLiteral("López");
        d.nombreEmpresa = QStringLiteral("Escuela Kemper");
        d.razon = QStringLiteral("ESCUELA KEMPER URGATE");
        d.regimen = QStringLiteral("601 - General de Ley Personas Morales");
        m_empresa = std::make_unique<Soporte::EmpresaConSesion>(d);
        // Aborts the test with the company's own error text when the company could not be made
        // ready.
        QVERIFY2(m_empresa->lista(), qPrintable(m_empresa->error()));
    }
    void cleanup() { m_empresa.reset(); }

    // Each row gives an RFC, whether it must pass, and the exact message expected. For check-digit
    // failures the second argument is the digit the RFC should have had. "EKU9003173C8" expects
    // "9", the last character of the valid "EKU9003173C9". Changing only the homoclave in
    // "EKU9003174C9" moves the expected digit to "6".
    void rfc_data()
    {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("moral") << QStringLiteral("EKU9003173C9") << true << QString();
        QTest::newRow("moral 2") << QStringLiteral("URE180429TM6") << true << QString();
        QTest::newRow("física") << QStringLiteral("CACX7605101P8") << true << QString();
        QTest::newRow("dígito A") << QStringLiteral("COSC8001137NA") << true << QString();
        QTest::newRow("dígito 0") << QStringLiteral("ICV060329BY0") << true << QString();
        QTest::newRow("con &") << QStringLiteral("A&C0101018H6") << true << QString();
        QTest::newRow("genérico nacional") << QStringLiteral("XAXX010101000") << true << QString();
        QTest::newRow("genérico extranjero") << QStringLiteral("XEXX010101000") << true << QString();
        // The date inside the RFC is checked as a calendar date. 29 February with year "00" is
        // accepted, while "30 de febrero" below is refused as a form error, not a digit error.
        QTest::newRow("29 de febrero") << QStringLiteral("EKU000229AB9") << true << QString();
        QTest::newRow("otro dígito") << QStringLiteral("EKU9003173C8") << false
                                     << ERR_RFC_DIGITO.arg(QStringLiteral("EKU9003173C8"), QStringLiteral("9"));
        QTest::newRow("dígito de física") << QStringLiteral("CACX7605101P1") << false
                                          << ERR_RFC_DIGITO.arg(QStringLiteral("CACX7605101P1"), QStringLiteral("8"));
        QTest::newRow("homoclave cambiada") << QStringLiteral("EKU9003174C9") << false
                                            << ERR_RFC_DIGITO.arg(QStringLiteral("EKU9003174C9"), QStringLiteral("6"));
        QTest::newRow("corto") << QStringLiteral("EKU900317C9") << false
                               << ERR_RFC_FORMA.arg(QStringLiteral("EKU900317C9"));
        QTest::newRow("dígito en las letras")
            << QStringLiteral("E1U9003173C9") << false << ERR_RFC_FORMA.arg(QStringLiteral("E1U9003173C9"));
        QTest::newRow("mes 13") << QStringLiteral("EKU9013173C9") << false
                                << ERR_RFC_FORMA.arg(QStringLiteral("EKU9013173C9"));
        QTest::newRow("30 de febrero") << QStringLiteral("EKU900230AB1") << false
                                       << ERR_RFC_FORMA.arg(QStringLiteral("EKU900230AB1"));
        // validaRfc itself refuses lowercase. altaEdicionYBaja shows that agrega accepts "
        // ure180429tm6 ", so that path trims and uppercases before storing.
        QTest::newRow("minúsculas") << QStringLiteral("eku9003173c9") << false
                                    << ERR_RFC_FORMA.arg(QStringLiteral("eku9003173c9"));
        QTest::newRow("genérico mal escrito")
            << QStringLiteral("XAXX010101001") << false
            << ERR_RFC_DIGITO.arg(QStringLiteral("XAXX010101001"), QStringLiteral("4"));
    }
    void rfc()
    {
        QFETCH(QString, rfc);
        QFETCH(bool, valido);
        QFETCH(QString, mensaje);
        // Both the exact text and the empty/non-empty result are compared, so a valid RFC must
        // give exactly an empty string.
        QCOMPARE(Clientes::validaRfc(rfc), mensaje);
        QCOMPARE(Clientes::validaRfc(rfc).isEmpty(), valido);
    }

    // Stored where the import stores a client, found by the import's lookup
    // by RFC; edited, deactivated and, without documents, deleted whole.
    void altaEdicionYBaja()
    {
        // Counts are taken before the add so the final comparison measures only what this client
        // added and left.
        const QList<int> antes = filasCliente();
        TDatosCliente d = cliente(QStringLiteral(" ure180429tm6 "), QStringLiteral("  Universidad Robótica Española "));
        const int id = Clientes::agrega(con(), negocio(), d);
        const TDatosCliente leido = Clientes::lee(con(), negocio(), id);
        QCOMPARE(leido.rfc, QStringLiteral("URE180429TM6"));
        QCOMPARE(leido.nombre, QStringLiteral("Universidad Robótica Española")); // case as typed
        QCOMPARE(leido.regimen, QStringLiteral("601"));
        QCOMPARE(leido.codigoPostal, QStringLiteral("06600"));
        QCOMPARE(leido.usoCfdi, QStringLiteral("G03"));
        QCOMPARE(leido.correos, d.correos);
        QVERIFY(leido.activo);
        const auto encontrado = TCliente::getByRFC(QStringLiteral("URE180429TM6"), negocio(), con());
        QVERIFY(encontrado);
        QCOMPARE(encontrado->getIdcliente(), id);
        QCOMPARE(encontrado->getPersona()->getNombre(), leido.nombre);
        QCOMPARE(encontrado->getDatosfiscales()->getDireccion()->getCodigopostal()->getCp(), QStringLiteral("06600"));
        // Two extra-field definitions exist for the company after one add. The edit below still
        // leaves exactly two values for the client, so editing replaces these values instead of
        // appending new ones.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CAMPOEXTRACLIENTE WHERE IDNEGOCIOFK = ?"), {negocio()}),
                 2);

        d.id = id;
        d.nombre = QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA");
        d.codigoPostal = QStringLiteral("86991");
        d.usoCfdi = QStringLiteral("G01");
        d.correos = {QStringLiteral("facturas@ure.mx")};
        Clientes::edita(con(), negocio(), d);
        const TDatosCliente editado = Clientes::lee(con(), negocio(), id);
        QCOMPARE(editado.nombre, d.nombre);
        QCOMPARE(editado.codigoPostal, QStringLiteral("86991"));
        QCOMPARE(editado.usoCfdi, QStringLiteral("G01"));
        QCOMPARE(editado.correos, d.correos);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM VALORESEXTRACLIENTE WHERE IDCLIENTEFK = ?"), {id}), 2);

        Clientes::cambiaEstado(con(), negocio(), id, false);
        QVERIFY(!Clientes::lee(con(), negocio(), id).activo);
        Clientes::cambiaEstado(con(), negocio(), id, true);
        QVERIFY(Clientes::lee(con(), negocio(), id).activo);

        Clientes::elimina(con(), negocio(), id);
        QVERIFY_THROWS_EXCEPTION(TError, Clientes::lee(con(), negocio(), id));
        // The code 86991 stays catalogued; everything else of the client goes.
        QList<int> despues = filasCliente();
        // CODIGOPOSTAL, the last table counted, stays two rows above its starting count. That
        // matches the two postal codes the add and the edit used. Every other table returns
        // exactly to its earlier count, so the delete removed the client's rows in all of them.
        QCOMPARE(despues.takeLast(), antes.last() + 2);
        QCOMPARE(despues, antes.mid(0, antes.size() - 1));
    }

    // Each row changes one field of a valid client and names the single field and message the
    // rejection must carry.
    void camposRechazados_data()
    {
        QTest::addColumn<TDatosCliente>("datos");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("mensaje");
        TDatosCliente d = cliente(QStringLiteral("URE180429TM6"), QStringLiteral("URE"));
        TDatosCliente x = d;
        x.rfc = QStringLiteral("URE180429TM1");
        QTest::newRow("dígito") << x << CAMPO_CLIENTE_RFC
                                << ERR_RFC_DIGITO.arg(QStringLiteral("URE180429TM1"), QStringLiteral("6"));
        x = d;
        x.rfc.clear();
        QTest::newRow("sin RFC") << x << CAMPO_CLIENTE_RFC
                                 << QString(CAMPO_REQUERIDO).replace(CAMPO, CAMPO_CLIENTE_RFC);
        x = d;
        x.nombre = QStringLiteral("A|B");
        QTest::newRow("barra") << x << CAMPO_CLIENTE_NOMBRE << ERR_CAMPO_BARRA.arg(CAMPO_CLIENTE_NOMBRE);
        x = d;
        // 200 characters fit under 255, but each "Ñ" takes two UTF-8 bytes. The 255 limit is
        // therefore counted in bytes, not characters.
        x.nombre = QString(200, QChar(0x00D1)); // 400 bytes
        QTest::newRow("largo") << x << CAMPO_CLIENTE_NOMBRE << ERR_CAMPO_LARGO.arg(CAMPO_CLIENTE_NOMBRE).arg(255);
        x = d;
        x.regimen = QStringLiteral("612"); // a natural person's
        QTest::newRow("régimen de física")
            << x << CAMPO_CLIENTE_REGIMEN << ERR_REGIMEN_CLAVE.arg(QStringLiteral("612"), d.rfc);
        x = d;
        x.codigoPostal = QStringLiteral("00000");
        QTest::newRow("código postal") << x << CAMPO_CLIENTE_CODIGO_POSTAL
                                       << ERR_CODIGO_POSTAL_CATALOGO.arg(QStringLiteral("00000"));
        x = d;
        // "D01" and an unknown "ZZZ" produce the same message, which cites the RFC and its "601"
        // régimen.
        x.usoCfdi = QStringLiteral("D01"); // natural persons only
        QTest::newRow("uso de física") << x << CAMPO_CLIENTE_USO
                                       << ERR_CLIENTE_USO.arg(QStringLiteral("D01"), d.rfc, QStringLiteral("601"));
        x = d;
        x.usoCfdi = QStringLiteral("ZZZ");
        QTest::newRow("uso inexistente") << x << CAMPO_CLIENTE_USO
                                         << ERR_CLIENTE_USO.arg(QStringLiteral("ZZZ"), d.rfc, QStringLiteral("601"));
        x = d;
        x.correos = {QStringLiteral("bien@cliente.mx"), QStringLiteral("mal@")};
        QTest::newRow("correo") << x << CAMPO_CLIENTE_CORREOS << ERR_CLIENTE_CORREO.arg(QStringLiteral("mal@"));
        x = d;
        // Same RFC as the client added at the start of camposRechazados, under a different name.
        x.rfc = kRfc;
        x.nombre = QStringLiteral("OTRO");
        QTest::newRow("RFC repetido") << x << CAMPO_CLIENTE_RFC << ERR_CLIENTE_RFC_REPETIDO.arg(kRfc);
    }
    void camposRechazados()
    {
        QFETCH(TDatosCliente, datos);
        QFETCH(QString, campo);
        QFETCH(QString, mensaje);
        // A client with kRfc is stored first, so the "RFC repetido" row has something to collide
        // with. The counts are taken after it, so only the rejected add is measured.
        Clientes::agrega(con(), negocio(), cliente(kRfc, QStringLiteral("ESCUELA KEMPER URGATE")));
        const QList<int> antes = filasCliente();
        try {
            Clientes::agrega(con(), negocio(), datos);
            QFAIL("se guardó");
        } catch (const ECampos &e) {
            // Exactly one field error, matched by field, and the summary text must start with
            // MENSAJE_ERROR. A refused add must also leave every table unchanged.
            QCOMPARE(e.errores().size(), 1);
            QCOMPARE(e.de(campo), mensaje);
            QVERIFY(e.mensaje().startsWith(MENSAJE_ERROR));
        }
        QCOMPARE(filasCliente(), antes);
    }

    // A client the import made shows in the list, takes what 4.0 asks and
    // keeps its documents, and the next document of its RFC goes to it; a
    // client added here is the one the import finds.
    void clientesDeLaImportacion()
    {
        QVERIFY(importa(QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml")));
        // The search is lowercase and unaccented, yet finds the client the import made from the
        // sample document.
        const Clientes::TPagina pagina = Clientes::busca(con(), negocio(), QStringLiteral("cuautitlan"), 0, 10);
        QCOMPARE(pagina.filas.size(), 1);
        TDatosCliente d = pagina.filas.first();
        QCOMPARE(d.rfc, QStringLiteral("MCI7306249Y1"));
        QCOMPARE(d.codigoPostal, QStringLiteral("54700"));
        QCOMPARE(d.documentos, 1);
        // The import stored no régimen. The edit below supplies one, along with a use and an
        // address.
        QVERIFY(d.regimen.isEmpty());
        // Its RFC, as the SAT gave it, misses the check digit: kept, not refused.
        QVERIFY(!Clientes::validaRfc(d.rfc).isEmpty());
        d.regimen = QStringLiteral("603");
        d.usoCfdi = QStringLiteral("G03");
        d.correos = {QStringLiteral("tesoreria@cuautitlan.gob.mx")};
        Clientes::edita(con(), negocio(), d);
        // A second import for the same RFC goes to this client. The count becomes 2 and CLIENTE
        // still has one row. The régimen and addresses set by the edit survive it.
        QVERIFY(importa(QStringLiteral("v40-ingreso-03-real-1concepto.xml")));
        const TDatosCliente leido = Clientes::lee(con(), negocio(), d.id);
        QCOMPARE(leido.documentos, 2);
        QCOMPARE(leido.regimen, QStringLiteral("603"));
        QCOMPARE(leido.correos, d.correos);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")), 1);
        // Its documents were issued to that RFC, and they stay with it.
        TDatosCliente otro = leido;
        otro.rfc = QStringLiteral("URE180429TM6");
        try {
            // Once a client has documents, its RFC cannot change. The refusal names the old RFC.
            Clientes::edita(con(), negocio(), otro);
            QFAIL("se cambió el RFC");
        } catch (const ECampos &e) {
            QCOMPARE(e.de(CAMPO_CLIENTE_RFC), ERR_CLIENTE_RFC_DOCUMENTOS.arg(QStringLiteral("MCI7306249Y1")));
        }
        try {
            Clientes::elimina(con(), negocio(), d.id);
            QFAIL("se eliminó");
        } catch (const TError &e) {
            // The refusal counts the documents in its text, here "2 comprobantes", and the count
            // read afterwards is unchanged.
            QCOMPARE(e.mensaje(), ERR_CLIENTE_CON_DOCUMENTOS.arg(QStringLiteral("2 comprobantes")));
        }
        QCOMPARE(Clientes::lee(con(), negocio(), d.id).documentos, 2);

        // A client added by hand before the next import. The third sample's document must land on
        // it, found by RFC, and CLIENTE ends with two rows, not three.
        const int nuevo = Clientes::agrega(
            con(), negocio(), cliente(QStringLiteral("COSC8001137NA"), QStringLiteral("Carlos Cortes Soto")));
        const int comprobante = importa(QStringLiteral("v40-ingreso-01-real-2conceptos.xml"));
        QVERIFY(comprobante);
        QCOMPARE(cuenta(QStringLiteral("SELECT IDCLIENTEFK FROM COMPROBANTE WHERE IDCOMPROBANTE = ?"), {comprobante}),
                 nuevo);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")), 2);
    }

    // Pages follow each other without gaps or repeats, by name; the search
    // is blind to case, accented letters included.
    void paginas()
    {
        const QStringList rfcs{QStringLiteral("URE180429TM6"),  QStringLiteral("CACX7605101P8"),
                               QStringLiteral("COSC8001137NA"), QStringLiteral("KIJ0906199R1"),
                               QStringLiteral("ICV060329BY0"),  QStringLiteral("AABF800614HI0"),
                               QStringLiteral("CSM190311AH6")};
        // Names run "Cliente G Peña" down to "Cliente A Peña" ('G' - i for i = 0..6). They are
        // inserted in reverse order, so sorted output proves ordering by name rather than
        // insertion.
        for (int i = 0; i < rfcs.size(); ++i)
            Clientes::agrega(con(), negocio(),
                             cliente(rfcs.at(i), QStringLiteral("Cliente %1 Peña").arg(QChar(QLatin1Char('G' - i)))));
        QStringList vistos;
        QList<bool> mas;
        // Offsets 0, 3 and 6 with page size 3 give 3, 3 and 1 rows. Only the last page reports no
        // more rows.
        for (int desde = 0; desde < 9; desde += 3) {
            const auto p = Clientes::busca(con(), negocio(), QString(), desde, 3);
            for (const auto &f : p.filas)
                vistos << f.nombre;
            mas << p.hayMas;
        }
        QCOMPARE(mas, (QList<bool>{true, true, false}));
        QStringList ordenados = vistos;
        ordenados.sort();
        QCOMPARE(vistos, ordenados);
        QCOMPARE(vistos.size(), 7);
        QCOMPARE(vistos.removeDuplicates(), 0);
        // "PEÑA" matches the stored "Peña" in all seven names, so case folding covers accented
        // letters. "kij09" shows the search also matches a lowercase RFC prefix.
        QCOMPARE(Clientes::busca(con(), negocio(), QStringLiteral("PEÑA"), 0, 50).filas.size(), 7);
        QCOMPARE(Clientes::busca(con(), negocio(), QStringLiteral("cliente b peña"), 0, 50).filas.size(), 1);
        QCOMPARE(Clientes::busca(con(), negocio(), QStringLiteral("kij09"), 0, 50).filas.first().rfc,
                 QStringLiteral("KIJ0906199R1"));
        QVERIFY(Clientes::busca(con(), negocio(), QStringLiteral("Peñas"), 0, 50).filas.isEmpty());
    }

    // Without the module's right, or for another company, nothing is read or written.
    void sinPermiso()
    {
        const int id = Clientes::agrega(con(), negocio(), cliente(QStringLiteral("URE180429TM6"), QStringLiteral("U")));
        const int prod = Productos::agrega(con(), negocio(), producto(QStringLiteral("Licencia")));
        const QList<int> antes = filasCliente() + filasProducto();
        // True only when the call throws TError with ERROR_PERMISOS. A call that succeeds or fails
        // for another reason counts as not refused.
        const auto rechazado = [](const std::function<void()> &f) {
            try {
                f();
            } catch (const TError &e) {
                return e.mensaje() == ERROR_PERMISOS;
            }
            return false;
        };
        const auto todas = [&](int empresa) {
            TDatosCliente c = cliente(QStringLiteral("CACX7605101P8"), QStringLiteral("C"));
            TDatosProducto p = producto(QStringLiteral("Otra"));
            c.id = id;
            p.id = prod;
            // Eleven calls: six on clients and five on products. Every one must be refused, reads
            // included.
            return QList<bool>{rechazado([&] { Clientes::busca(con(), empresa, QString(), 0, 5); }),
                               rechazado([&] { Clientes::lee(con(), empresa, id); }),
                               rechazado([&] { Clientes::agrega(con(), empresa, c); }),
                               rechazado([&] { Clientes::edita(con(), empresa, c); }),
                               rechazado([&] { Clientes::cambiaEstado(con(), empresa, id, false); }),
                               rechazado([&] { Clientes::elimina(con(), empresa, id); }),
                               rechazado([&] { Productos::busca(con(), empresa, QString(), 0, 5); }),
                               rechazado([&] { Productos::lee(con(), empresa, prod); }),
                               rechazado([&] { Productos::agrega(con(), empresa, p); }),
                               rechazado([&] { Productos::edita(con(), empresa, p); }),
                               rechazado([&] { Productos::cambiaEstado(con(), empresa, prod, false); })};
        };
        // Another company's id is refused even with the owner's full rights.
        QCOMPARE(todas(negocio() + 1), QList<bool>(11, true));
        // Every right but clients and products.
        Sistema::UsuarioNegocio->setNivelpermiso(
            Signer().crypt(kRfc + USR_PASS + QStringLiteral("|-1|-1|0|-1|-1|0|-1|-1|TRUE|TRUE|TRUE|TRUE")));
        QCOMPARE(todas(negocio()), QList<bool>(11, true));
        // None of the refused writes touched a client or product table.
        QCOMPARE(filasCliente() + filasProducto(), antes);
        // Each module needs its own right only.
        Sistema::UsuarioNegocio->setNivelpermiso(
            Signer().crypt(kRfc + USR_PASS + QStringLiteral("|0|0|0|0|0|-1|0|0|TRUE|TRUE|TRUE|TRUE")));
        // With this right list, clients are readable and products still refused.
        QCOMPARE(Clientes::lee(con(), negocio(), id).id, id);
        QVERIFY(rechazado([&] { Productos::lee(con(), negocio(), prod); }));
    }

    // A write the database refuses at its last step leaves nothing behind.
    void nadaAMedias_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("evento");
        QTest::addColumn<bool>("edicion");
        QTest::newRow("alta, al final") << QStringLiteral("VALORESEXTRACLIENTE") << QStringLiteral("INSERT") << false;
        QTest::newRow("alta, correos") << QStringLiteral("EMAIL") << QStringLiteral("INSERT") << false;
        QTest::newRow("edición, al final") << QStringLiteral("VALORESEXTRACLIENTE") << QStringLiteral("INSERT") << true;
        QTest::newRow("edición, cliente") << QStringLiteral("CLIENTE") << QStringLiteral("UPDATE") << true;
    }
    void nadaAMedias()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, evento);
        QFETCH(bool, edicion);
        TDatosCliente d = cliente(QStringLiteral("URE180429TM6"), QStringLiteral("URE"));
        // For an edit, the client is stored before the counts and its name are captured. The
        // refused edit must then leave both exactly as they were.
        if (edicion)
            d.id = Clientes::agrega(con(), negocio(), d);
        const QList<int> antes = filasCliente();
        const QString nombreAntes = edicion ? Clientes::lee(con(), negocio(), d.id).nombre : QString();
        d.nombre = QStringLiteral("NUEVO NOMBRE");
        d.codigoPostal = QStringLiteral("86991");
        d.correos = {QStringLiteral("otro@ure.mx")};
        // The trigger goes in only after the setup add, so only the write under test meets it.
        QVERIFY(rechaza(tabla, evento));
        // void(...) gives both branches of the conditional the same type, since agrega returns an
        // id and edita does not.
        QVERIFY_THROWS_EXCEPTION(TError, edicion ? Clientes::edita(con(), negocio(), d)
                                                 : void(Clientes::agrega(con(), negocio(), d)));
        QVERIFY(permite());
        // CODIGOPOSTAL is in the list too, so even the catalog row for the new code 86991 must not
        // survive the refused write.
        QCOMPARE(filasCliente(), antes);
        if (edicion) {
            const TDatosCliente leido = Clientes::lee(con(), negocio(), d.id);
            QCOMPARE(leido.nombre, nombreAntes);
            QCOMPARE(leido.codigoPostal, QStringLiteral("06600"));
            QCOMPARE(leido.correos.size(), 2);
        }
    }

    void productoRechazado_data()
    {
        QTest::addColumn<TDatosProducto>("datos");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("mensaje");
        // Each row changes one field of a valid product. productoRechazado stores a product named
        // "Existente" first, which the "repetido" row collides with.
        const TDatosProducto d = producto(QStringLiteral("Licencia"));
        TDatosProducto x = d;
        x.claveProdServ = QStringLiteral("4323240");
        QTest::newRow("clave de 7") << x << CAMPO_PRODUCTO_CLAVE << ERR_PRODUCTO_CLAVE;
        x = d;
        x.claveUnidad = QStringLiteral("ZZZ9");
        QTest::newRow("unidad") << x << CAMPO_PRODUCTO_UNIDAD_CLAVE << ERR_PRODUCTO_UNIDAD.arg(QStringLiteral("ZZZ9"));
        x = d;
        x.valorUnitario = QStringLiteral("0");
        QTest::newRow("valor cero") << x << CAMPO_PRODUCTO_VALOR << ERR_PRODUCTO_VALOR;
        x = d;
        x.valorUnitario = QStringLiteral("1,250.50");
        QTest::newRow("valor con coma") << x << CAMPO_PRODUCTO_VALOR << ERR_PRODUCTO_VALOR;
        x = d;
        x.valorUnitario = QStringLiteral("1.0000001");
        QTest::newRow("siete decimales") << x << CAMPO_PRODUCTO_VALOR << ERR_PRODUCTO_VALOR;
        x = d;
        // One millionth above the value productos stores and reads back, so the limit is exactly
        // 2147.483647.
        x.valorUnitario = QStringLiteral("2147.483648");
        QTest::newRow("más que la columna")
            << x << CAMPO_PRODUCTO_VALOR << ERR_PRODUCTO_VALOR_MAXIMO.arg(Productos::VALOR_MAXIMO);
        x = d;
        x.iva.clear();
        x.retencionIsr.clear();
        QTest::newRow("02 sin impuestos") << x << CAMPO_PRODUCTO_IMPUESTOS << ERR_PRODUCTO_SIN_IMPUESTOS;
        x = d;
        x.objetoImp = QStringLiteral("01");
        QTest::newRow("01 con impuestos")
            << x << CAMPO_PRODUCTO_IMPUESTOS << ERR_PRODUCTO_CON_IMPUESTOS.arg(QStringLiteral("01"));
        x = d;
        x.objetoImp = QStringLiteral("09");
        QTest::newRow("objeto inexistente")
            << x << CAMPO_PRODUCTO_OBJETO << ERR_PRODUCTO_OBJETO.arg(QStringLiteral("09"));
        x = d;
        x.iva = QStringLiteral("0.15");
        // The refusal quotes the rate with six decimals: "0.15" appears as "0.150000".
        QTest::newRow("IVA 15") << x << CAMPO_PRODUCTO_IMPUESTOS
                                << ERR_PRODUCTO_TASA.arg(QStringLiteral("0.150000"), QStringLiteral("IVA trasladado"));
        x = d;
        x.retencionIsr = QStringLiteral("0.36");
        QTest::newRow("ISR 36") << x << CAMPO_PRODUCTO_IMPUESTOS
                                << ERR_PRODUCTO_TASA.arg(QStringLiteral("0.360000"), QStringLiteral("ISR retenido"));
        x = d;
        x.descripcion = QStringLiteral("Existente");
        QTest::newRow("repetido") << x << CAMPO_PRODUCTO_DESCRIPCION
                                  << ERR_PRODUCTO_REPETIDO.arg(QStringLiteral("Existente"));
    }
    void productoRechazado()
    {
        QFETCH(TDatosProducto, datos);
        QFETCH(QString, campo);
        QFETCH(QString, mensaje);
        Productos::agrega(con(), negocio(), producto(QStringLiteral("Existente")));
        const QList<int> antes = filasProducto();
        try {
            Productos::agrega(con(), negocio(), datos);
            QFAIL("se guardó");
        } catch (const ECampos &e) {
            QCOMPARE(e.errores().size(), 1);
            QCOMPARE(e.de(campo), mensaje);
        }
        QCOMPARE(filasProducto(), antes);
    }

    // What is stored where; the concepts of imported documents are listed
    // and edited without losing their lines; an interrupted write leaves none.
    void productos()
    {
        TDatosProducto d = producto(QStringLiteral("Licencia anual"));
        d.ieps = QStringLiteral("0.08");
        d.retencionIva = QStringLiteral("0.106667");
        // The largest value the column takes, read back unchanged.
        d.valorUnitario = QStringLiteral("2147.483647");
        const int id = Productos::agrega(con(), negocio(), d);
        TDatosProducto leido = Productos::lee(con(), negocio(), id);
        QCOMPARE(leido.valorUnitario, QStringLiteral("2147.483647"));
        QCOMPARE(leido.iva, QStringLiteral("0.160000"));
        QCOMPARE(leido.ieps, QStringLiteral("0.080000"));
        QCOMPARE(leido.retencionIsr, QStringLiteral("0.100000"));
        QCOMPARE(leido.retencionIva, QStringLiteral("0.106667"));
        QCOMPARE(leido.objetoImp, QStringLiteral("02"));
        QCOMPARE(leido.claveProdServ, QStringLiteral("43232408"));
        QCOMPARE(leido.claveUnidad, QStringLiteral("H87"));
        QCOMPARE(leido.unidad, QStringLiteral("Pieza"));
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLAVEUNIDAD WHERE CODIGO = 'H87' AND DESCRIPCION = "
                                       "'Pieza'")),
                 1);
        // Objeto de impuesto and both retentions are kept together in the product key row's
        // COMPLEMENTO text, with rates in six decimals.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLAVEPRODSERV WHERE COMPLEMENTO = "
                                       "'ObjetoImp=02;RetISR=0.100000;RetIVA=0.106667'")),
                 1);
        // A second product shares the unit key's row, not the product key's.
        TDatosProducto otro = producto(QStringLiteral("Soporte"));
        otro.noIdentificacion = QStringLiteral("SOP-9");
        otro.iva = QStringLiteral("Exento");
        otro.retencionIsr.clear();
        const int idOtro = Productos::agrega(con(), negocio(), otro);
        // The H87/Pieza unit row is shared by both products. Each product has its own key row even
        // though both use 43232408.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLAVEUNIDAD")), 1);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLAVEPRODSERV")), 2);
        QCOMPARE(Productos::lee(con(), negocio(), idOtro).iva, QStringLiteral("Exento"));
        // The search matches the identification number "SOP-9" from lowercase "sop-".
        QCOMPARE(Productos::busca(con(), negocio(), QStringLiteral("sop-"), 0, 10).filas.first().id, idOtro);

        d.id = id;
        d.objetoImp = QStringLiteral("01");
        d.iva.clear();
        d.ieps.clear();
        d.retencionIsr.clear();
        d.retencionIva.clear();
        d.valorUnitario = QStringLiteral("0.5");
        Productos::edita(con(), negocio(), d);
        leido = Productos::lee(con(), negocio(), id);
        QCOMPARE(leido.objetoImp, QStringLiteral("01"));
        QVERIFY(leido.iva.isEmpty() && leido.retencionIsr.isEmpty());
        QCOMPARE(leido.valorUnitario, QStringLiteral("0.500000"));
        // Still two key rows after the edit to "01" with no taxes: the product's row is updated in
        // place, not replaced by a new one.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CLAVEPRODSERV")), 2);
        Productos::cambiaEstado(con(), negocio(), id, false);
        QVERIFY(!Productos::lee(con(), negocio(), id).activo);

        QVERIFY(importa(QStringLiteral("v40-ingreso-03-real-1concepto.xml")));
        const auto pagina = Productos::busca(con(), negocio(), QString(), 0, 50);
        // Three products: the two stored here, even the inactive one, plus one concept from the
        // imported document.
        QCOMPARE(pagina.filas.size(), 3);
        TDatosProducto importado;
        for (const auto &f : pagina.filas)
            if (f.id != id && f.id != idOtro)
                importado = f;
        QCOMPARE(importado.documentos, 1);
        // The import stored the concept with no product key. The edit below supplies keys and
        // taxes, and its document count stays 1.
        QVERIFY(importado.claveProdServ.isEmpty());
        importado.claveProdServ = QStringLiteral("80141600");
        importado.claveUnidad = QStringLiteral("E48");
        importado.valorUnitario = QStringLiteral("100");
        importado.objetoImp = QStringLiteral("02");
        importado.iva = QStringLiteral("0.16");
        Productos::edita(con(), negocio(), importado);
        QCOMPARE(Productos::lee(con(), negocio(), importado.id).documentos, 1);
        QCOMPARE(Productos::lee(con(), negocio(), importado.id).claveUnidad, QStringLiteral("E48"));

        const QList<int> antes = filasProducto();
        // With CONCEPTO inserts refused, the add fails. Every counted table, the key and unit
        // catalogs included, must end as before.
        QVERIFY(rechaza(QStringLiteral("CONCEPTO"), QStringLiteral("INSERT")));
        QVERIFY_THROWS_EXCEPTION(TError, Productos::agrega(con(), negocio(), producto(QStringLiteral("Nuevo"))));
        QVERIFY(permite());
        QCOMPARE(filasProducto(), antes);
    }
};

// A main that runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstClientes)
#include "tst_clientes.moc"
