/*
 * Runs the document bindings as data-driven Qt tests: each slot x runs once per row that x_data
 * adds, and QTEST compares a value with that row's named column. Files come from the cfdi test
 * data through ruta, or are built in memory by editing a fixture's text. They are parsed with
 * Xml::cargaTexto or Xml::cargaArchivo, then bound with the per-version getComprobante functions
 * or the complement getters. Lists are flattened into one string with junta, so a whole nested
 * table is compared in one step. Other slots cover version detection, namespace handling, null
 * handles, error paths, nesting depth and parsing from several threads at once.
 */
#include "Cfdv32.h"
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "Nomina11.h"
#include "Pagos.h"
#include "Soporte.h"

#include <QFile>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

// Registers Cfdi::Version with the meta-type system; without it the enum could not be a test-data
// column, be fetched with QFETCH or be compared in QCOMPARE.
Q_DECLARE_METATYPE(Cfdi::Version)

namespace {

// Maps a name relative to the cfdi test-data folder to a full path, so
// "unstamped/v33-pagos10-minok.xml" becomes
// Soporte::datos("cfdi/unstamped/v33-pagos10-minok.xml"). Subfolders stay in the name, so rows can
// point below the folder.
QString ruta(const QString &archivo)
{
    return Soporte::datos(u"cfdi/"_s + archivo);
}

// Items joined as "a|b;c|d", so that a whole list is one table cell.
template <class T>
QString junta(const QList<T> &items, const std::function<QStringList(const T &)> &campos)
{
    // Each item's fields are joined with '|' and the items with ';'. Two items with fields {a,b}
    // and {c,d} give "a|b;c|d". An empty list gives an empty string, while an item whose three
    // fields are all empty still adds its bars, "||", so field positions never shift.
    QStringList r;
    for (const T &i : items)
        r.append(campos(i).join(u'|'));
    return r.join(u';');
}

// A 3.2 document with what the real files lack: customs data, a property
// account, a part, a donation and a payroll 1.2 complement. It uses unusual
// prefixes and a default namespace, as other issuers' programs may.
QByteArray documento32()
{
    // QFINDTESTDATA looks the file up beside the test's source or binary. If it can't be opened
    // the function returns an empty array, and callers hand that to the parser as it is.
    QFile f(QFINDTESTDATA("documento32.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test function, run by QtTest in declaration order. A slot with a
// matching _data slot runs once per row that the _data slot adds.
class TstXml : public QObject
{
    Q_OBJECT

private slots:
    // Every document in the test data is in the table below.
    void tablaCompleta()
    {
        // Counts every .xml file below the cfdi folder, subfolders included, and expects the
        // number of rows in version_data. The 23 rows written out before the loop, 12 from the
        // loop and 4 after it make 39, so adding a file without its row changes this count.
        int n = 0;
        QDirIterator it(Soporte::datos(u"cfdi"_s), {u"*.xml"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        QCOMPARE(n, 39);
    }

    void version_data()
    {
        // Each row names a file, the version both detectors must report for it, and the stamp's
        // UUID with its case as written in the file. An unstamped file expects an empty UUID.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<Cfdi::Version>("version");
        QTest::addColumn<QString>("uuid");
        // Row names repeat the file name so a failure names the file. This 3.0 document is
        // reported as Desconocida while its UUID is still read, so leeUUID does not depend on a
        // recognised version.
        QTest::newRow("other-versions/v30-ingreso-stamped-crlf.xml")
            << u"other-versions/v30-ingreso-stamped-crlf.xml"_s << Cfdi::Version::Desconocida
            << u"ad662d33-6934-459c-a128-bdf0393e0f44"_s;
        QTest::newRow("unstamped/v32-ingreso-bigdata-3conceptos.xml")
            << u"unstamped/v32-ingreso-bigdata-3conceptos.xml"_s << Cfdi::Version::V32 << u""_s;
        QTest::newRow("unstamped/v32-ingreso-noseal.xml")
            << u"unstamped/v32-ingreso-noseal.xml"_s << Cfdi::Version::V32 << u""_s;
        QTest::newRow("unstamped/v33-ingreso-discounts.xml")
            << u"unstamped/v33-ingreso-discounts.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("unstamped/v33-ingreso-valid-without-timbre.xml")
            << u"unstamped/v33-ingreso-valid-without-timbre.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("unstamped/v33-nomina12-sat.xml")
            << u"unstamped/v33-nomina12-sat.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("unstamped/v33-nomina12-sealed-with-FIEL.xml")
            << u"unstamped/v33-nomina12-sealed-with-FIEL.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("unstamped/v33-pagos10-factura123.xml")
            << u"unstamped/v33-pagos10-factura123.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("unstamped/v33-pagos10-minok.xml")
            << u"unstamped/v33-pagos10-minok.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("unstamped/v33-pagos10-validacfd01-bom.xml")
            << u"unstamped/v33-pagos10-validacfd01-bom.xml"_s << Cfdi::Version::V33 << u""_s;
        QTest::newRow("v32-implocal-01.xml")
            << u"v32-implocal-01.xml"_s << Cfdi::Version::V32 << u"e403f396-6a57-4625-adb4-bb436b00789f"_s;
        QTest::newRow("v32-implocal-02.xml")
            << u"v32-implocal-02.xml"_s << Cfdi::Version::V32 << u"e403f396-6a57-4625-adb4-bb436b00789f"_s;
        QTest::newRow("v32-ingreso-01-real-7conceptos.xml")
            << u"v32-ingreso-01-real-7conceptos.xml"_s << Cfdi::Version::V32
            << u"80824F3B-323E-407B-8F8E-40D83FE2E69F"_s;
        QTest::newRow("v32-ingreso-02-sat-anexo20-ejemplo.xml")
            << u"v32-ingreso-02-sat-anexo20-ejemplo.xml"_s << Cfdi::Version::V32
            << u"e403f396-6a57-4625-adb4-bb436b00789f"_s;
        QTest::newRow("v32-ingreso-06-iedu.xml")
            << u"v32-ingreso-06-iedu.xml"_s << Cfdi::Version::V32 << u"443a4d3e-86e9-4b08-b51e-880d3472c620"_s;
        QTest::newRow("v32-ingreso-08-buzon-valid.xml")
            << u"v32-ingreso-08-buzon-valid.xml"_s << Cfdi::Version::V32 << u"e403f396-6a57-4625-adb4-bb436b00789f"_s;
        QTest::newRow("v32-nomina11-08-sat-ejemplo.xml")
            << u"v32-nomina11-08-sat-ejemplo.xml"_s << Cfdi::Version::V32 << u"e403f396-6a57-4625-adb4-bb436b00789f"_s;
        QTest::newRow("v33-ingreso-01-real-implocal.xml")
            << u"v33-ingreso-01-real-implocal.xml"_s << Cfdi::Version::V33 << u"CEE4BE01-ADFA-4DEB-8421-ADD60F0BEDAC"_s;
        QTest::newRow("v33-ingreso-02-valid.xml")
            << u"v33-ingreso-02-valid.xml"_s << Cfdi::Version::V33 << u"9FB6ED1A-5F37-4FEF-980A-7F8C83B51894"_s;
        QTest::newRow("v33-ingreso-13-multiples-tasas.xml")
            << u"v33-ingreso-13-multiples-tasas.xml"_s << Cfdi::Version::V33
            << u"1FBA4626-947B-49AC-BCD4-A4AF266B3DBF"_s;
        QTest::newRow("v33-ingreso-14-signed-tfd.xml")
            << u"v33-ingreso-14-signed-tfd.xml"_s << Cfdi::Version::V33 << u"ea8152af-b116-4812-817a-3b4f9617c99c"_s;
        QTest::newRow("v33-ingreso-15-sealed-with-FIEL.xml")
            << u"v33-ingreso-15-sealed-with-FIEL.xml"_s << Cfdi::Version::V33
            << u"6d7434a6-e3f2-47ad-9e4c-08849946afa0"_s;
        QTest::newRow("v33-pagos10-05.xml")
            << u"v33-pagos10-05.xml"_s << Cfdi::Version::V33 << u"9FB6ED1A-5F37-4FEF-980A-7F8C83B51894"_s;
        // Rows with plain ASCII values are listed as pairs of C strings. newRow takes a const
        // char* name anyway, and fromLatin1 turns the same pointers into the file and UUID cells.
        // Every pair in this list expects V40.
        for (const auto &[archivo, uuid] :
             {std::pair{"v40-ingreso-01-real-2conceptos.xml", "C2832671-DA6D-11EF-A83D-00155D012007"},
              {"v40-ingreso-04-iva-exento-ret-isr.xml", "6d7434a6-e3f2-47ad-9e4c-08849946afa0"},
              {"v40-ejemplo-01-bom-global-relacionados-terceros.xml", "499e9a70-36ac-448a-bbd9-f3f52102e4be"},
              {"v40-nomina12-01-ordinaria.xml", "00000000-0000-0000-0000-000000000000"},
              {"v40-nomina12-02-otrospagos-fonacot.xml", "11111111-1111-1111-1111-111111111111"},
              {"v40-ingreso-02-valid-eku-finkok.xml", "6F35D3B5-3651-5370-BC2C-14CDBE384CD7"},
              {"v40-ingreso-03-real-1concepto.xml", "04BF2854-FE7D-4377-9196-71248F060ABB"},
              {"v40-ingreso-05-iva-tasa0.xml", "6d7434a6-e3f2-47ad-9e4c-08849946afa0"},
              {"v40-ingreso-06-noobjeto-rfc-ampersand.xml", "6d7434a6-e3f2-47ad-9e4c-08849946afa0"},
              {"v40-ingreso-07-ret-isr-iva-finkok.xml", "1E5A6E1B-9C1B-5319-BFED-123BD143A310"},
              {"v40-ingreso-08-moneda-amd-single-quotes.xml", "96b0ed9e-4f1a-43b0-b720-f77663891c68"},
              {"v40-nomina12-03-compensacion-saldos.xml", "22222222-2222-2222-2222-222222222222"}})
            QTest::newRow(archivo) << QString::fromLatin1(archivo) << Cfdi::Version::V40 << QString::fromLatin1(uuid);
        // Payment receipts: recognised and their stamp read like any 4.0 document.
        QTest::newRow("v40-pagos20-01-iva16-sat970701.xml")
            << u"v40-pagos20-01-iva16-sat970701.xml"_s << Cfdi::Version::V40
            << u"5b64ada3-aa4c-40b4-a2f5-572ced52be31"_s;
        QTest::newRow("v40-pagos20-02-2pagos-retenciones.xml")
            << u"v40-pagos20-02-2pagos-retenciones.xml"_s << Cfdi::Version::V40
            << u"AF5FFF1F-8AA2-5279-BFA3-737F39C6EE9F"_s;
        QTest::newRow("v40-pagos20-03-38-doctos.xml")
            << u"v40-pagos20-03-38-doctos.xml"_s << Cfdi::Version::V40 << u"39005409-dfe4-4260-b75a-fb11fb0522fe"_s;
        // 4.0 text with no schema location: not recognised, though the 4.0 binding reads it.
        QTest::newRow("v40-egreso-01-nota-credito-demo.xml")
            << u"v40-egreso-01-nota-credito-demo.xml"_s << Cfdi::Version::Desconocida
            << u"22222222-2222-2222-2222-222222222222"_s;
    }
    void version()
    {
        // Checks that text-based and DOM-based detection agree with the row, reads the stamp UUID,
        // then checks which bindings accept the root.
        QFETCH(QString, archivo);
        QFETCH(Cfdi::Version, version);
        QFETCH(QString, uuid);
        QFile f(ruta(archivo));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The bytes are decoded as UTF-8 before the text check, while cargaTexto below gets the
        // raw bytes and leaves the encoding to the parser.
        QCOMPARE(Cfdi::versionDeTexto(QString::fromUtf8(bytes)), version);
        const QDomDocument doc = Xml::cargaTexto(bytes);
        QCOMPARE(Cfdi::versionDeDocumento(doc), version);
        QCOMPARE(Cfdi::leeUUID(doc), uuid);
        // The branch follows the root's namespace, not the detected version. The 4.0 credit note,
        // detected as Desconocida, still takes this branch because its root is in the cfd/4
        // namespace.
        if (doc.documentElement().namespaceURI() == u"http://www.sat.gob.mx/cfd/4"_s) {
            // Another namespace: only the 4.0 binding takes it.
            QVERIFY(Cfdv40::getComprobante(doc).existe());
            // The 3.3 binding refuses this root by throwing EXmlError rather than returning a null
            // handle; QVERIFY_THROWS_EXCEPTION fails the test if nothing is thrown.
            QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, Cfdv33::getComprobante(doc));
            // Returning here skips the 3.x checks below, which expect the opposite outcome for
            // this root.
            return;
        }
        // Every root is a cfdi:Comprobante, the 3.0 one included.
        QVERIFY(Cfdv32::getComprobante(doc).existe());
        // Binding does not reject a root because of its version: a 3.2 file binds as 3.3 and a 3.3
        // file as 3.2.
        QVERIFY(Cfdv33::getComprobante(doc).existe());
        // Cfdv40 throws for every root that reaches this point, none of which is in the cfd/4
        // namespace.
        QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, Cfdv40::getComprobante(doc));
    }

    void versionDeTexto_data()
    {
        // Each row sets the root's xsi:schemaLocation and its Version attribute. The attribute
        // often contradicts the result: "3.2 corta" says Version="3.3" yet expects V32, so only
        // the schema location decides.
        QTest::addColumn<QString>("ubicacion");
        QTest::addColumn<QString>("atributoVersion");
        QTest::addColumn<Cfdi::Version>("version");
        // Namespace half of a schemaLocation pair. The trailing space lets c + file form one
        // "namespace location" pair.
        const QString c = u"http://www.sat.gob.mx/cfd/3 "_s;
        // Precedence does not follow position. Here the 3.3 schema comes first and 3.2 second, and
        // 3.2 wins; in "3.3 y 4.0" the 4.0 pair comes first and 3.3 wins. So 3.2 beats 3.3, and
        // each beats 4.0.
        QTest::newRow("3.2 y 3.3: gana 3.2") << c + u"http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd "_s + c
                                                    + u"http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv32.xsd"_s
                                             << u"3.3"_s << Cfdi::Version::V32;
        // The short location under cfd/3 is recognised, as well as the longer sitio_internet one.
        QTest::newRow("3.2 corta") << c + u"http://www.sat.gob.mx/cfd/3/cfdv32.xsd"_s << u"3.3"_s << Cfdi::Version::V32;
        QTest::newRow("3.3 corta") << c + u"http://www.sat.gob.mx/cfd/3/cfdv33.xsd"_s << u"3.2"_s << Cfdi::Version::V33;
        // The 3.0 schema file is not recognised, so the result is Desconocida even though the
        // attribute says 3.2.
        QTest::newRow("3.0") << c + u"http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv3.xsd"_s << u"3.2"_s
                             << Cfdi::Version::Desconocida;
        // An empty string still writes xsi:schemaLocation="", so the attribute is present but
        // holds no pairs.
        QTest::newRow("sin ubicación") << QString() << u"3.3"_s << Cfdi::Version::Desconocida;
        const QString c4 = u"http://www.sat.gob.mx/cfd/4 "_s;
        const QString larga40 = u"http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd"_s;
        // The template below always declares the cfdi prefix in the cfd/3 namespace. V40 here
        // therefore comes from the location pair alone, for both detectors.
        QTest::newRow("4.0") << c4 + larga40 << u"3.3"_s << Cfdi::Version::V40;
        // A bare file name is enough when it is paired with the cfd/4 namespace.
        QTest::newRow("4.0 relativa") << c4 + u"cfdv40.xsd"_s << u"4.0"_s << Cfdi::Version::V40;
        QTest::newRow("3.3 y 4.0: gana 3.3") << c4 + larga40 + u" "_s + c + u"http://www.sat.gob.mx/cfd/3/cfdv33.xsd"_s
                                             << u"4.0"_s << Cfdi::Version::V33;
        QTest::newRow("3.2 y 4.0: gana 3.2")
            << c + u"http://www.sat.gob.mx/cfd/3/cfdv32.xsd "_s + c4 + larga40 << u"4.0"_s << Cfdi::Version::V32;
        // The same bare cfdv40.xsd paired with the cfd/3 namespace is not recognised, so the
        // namespace half of the pair counts and not only the file name.
        QTest::newRow("cfdv40 sin el espacio 4") << c + u"cfdv40.xsd"_s << u"4.0"_s << Cfdi::Version::Desconocida;
    }
    void versionDeTexto()
    {
        QFETCH(QString, ubicacion);
        QFETCH(QString, atributoVersion);
        QFETCH(Cfdi::Version, version);
        // The root is self-closing with no children, so detection needs only its attributes. Both
        // placeholders are filled in one arg call, so a '%' inside the location is never taken for
        // a placeholder.
        const QString xml = u"<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xsi:schemaLocation=\"%1\" Version=\"%2\"/>"_s.arg(ubicacion, atributoVersion);
        QCOMPARE(Cfdi::versionDeTexto(xml), version);
        // The same text, once parsed, must give the same answer from the DOM, so both detectors
        // read the location the same way.
        QCOMPARE(Cfdi::versionDeDocumento(Xml::cargaTexto(xml.toUtf8())), version);
    }

    // Each cell is what the document itself says, joined as "a|b;c|d".
    void cfdv40_data()
    {
        // Every cell is text. An attribute the document lacks reads as an empty field, and a
        // missing element reads as all its fields empty, as with "||" in global for a document
        // with no InformacionGlobal.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("comprobante");        // Version|Exportacion|TipoDeComprobante|Total
        QTest::addColumn<QString>("emisor");             // Rfc|RegimenFiscal|FacAtrAdquirente
        QTest::addColumn<QString>("receptor");           // Rfc|DomicilioFiscalReceptor|RegimenFiscalReceptor|UsoCFDI
        QTest::addColumn<QString>("global");             // Periodicidad|Meses|Año
        QTest::addColumn<QString>("relacionados");       // TipoRelacion|UUID...
        QTest::addColumn<QString>("conceptos");          // ObjetoImp|RfcACuentaTerceros|cuentas|pedimentos|partes
        QTest::addColumn<QString>("trasladosConcepto");  // Base|Impuesto|TipoFactor|TasaOCuota|Importe
        QTest::addColumn<QString>("trasladosDocumento"); // the same
        QTest::addColumn<QString>("retenciones");        // Impuesto|Importe
        QTest::addColumn<QString>("nomina");             // payroll Version|TipoNomina|Curp
        // The document transfer is the rounded sum of the line transfers: 1.379310 + 136.551724 =
        // 137.931034, written as 137.93, and the bases 8.620690 + 853.448276 = 862.068966, written
        // as 862.07. The test only reads these strings; nothing is recomputed.
        QTest::newRow("real") << u"v40-ingreso-01-real-2conceptos.xml"_s << u"4.0|01|I|1000.00"_s
                              << u"ISD950921HE5|601|"_s << u"COSC8001137NA|52176|612|G03"_s << u"||"_s << u""_s
                              << u"02||||;02||||"_s
                              << u"8.620690|002|Tasa|0.160000|1.379310;853.448276|002|Tasa|0.160000|136.551724"_s
                              << u"862.07|002|Tasa|0.160000|137.93"_s << u""_s << u"||"_s;
        QTest::newRow("exento") << u"v40-ingreso-04-iva-exento-ret-isr.xml"_s << u"4.0|01|I|13851.27"_s
                                << u"XIQB891116QE4|601|"_s << u"KIJ0906199R1|59820|601|G03"_s << u"||"_s << u""_s
                                << u"02||1234567890||"_s << u"15390.30|002|Exento||"_s << u"15390.30|002|Exento||"_s
                                << u"001|1539.03"_s << u"||"_s;
        // This row covers each 4.0 concept extra once: a property account on the first line, a
        // third-party RFC and a customs number on the second, and a part on the third. It also has
        // global information and one relation block.
        QTest::newRow("ejemplo") << u"v40-ejemplo-01-bom-global-relacionados-terceros.xml"_s << u"4.0|03|P|1500"_s
                                 << u"AAA010101AAA|630|0123456789"_s << u"BASJ600902KL9|99999|630|S01"_s
                                 << u"05|18|2021"_s << u"09|ED1752FE-E865-4FF2-BFE1-0F552E770DC9"_s
                                 << u"01||51888||;02|AAA010101AAA||15  48  4567  6001234|;"
                                    "03||||PARTE EJEMPLO"_s
                                 << u"2250000|002|Tasa|1.600000|360000;2400|002|Tasa|1.600000|384;"
                                    "17000|002|Tasa|1.600000|2720"_s
                                 << u"1.00|002|Tasa|1.600000|360000"_s << u"001|247000;003|500"_s << u"||"_s;
        // Only this row has a payroll 1.2 complement; the other rows expect "||" from a
        // default-constructed Nomina.
        QTest::newRow("nomina") << u"v40-nomina12-01-ordinaria.xml"_s << u"4.0|01|N|4445.00"_s << u"AAA010101AAA|601|"_s
                                << u"XAXX010101000|97314|605|CN01"_s << u"||"_s << u""_s << u"01||||"_s << u""_s
                                << u""_s << u""_s << u"1.2|O|XAXX010101HDFXXX01"_s;
    }
    void cfdv40()
    {
        QFETCH(QString, archivo);
        // cargaArchivo reads and parses the path in one step, unlike version, which reads the
        // bytes itself.
        const QDomDocument doc = Xml::cargaArchivo(ruta(archivo));
        const Cfdv40::Comprobante c = Cfdv40::getComprobante(doc);
        // Four header attributes go into one cell; if one is missing its bars remain, so positions
        // never shift.
        QTEST(QStringList({c.getVersion(), c.getExportacion(), c.getTipoDeComprobante(), c.getTotal()}).join(u'|'),
              "comprobante");
        const Cfdv40::Emisor e = c.getEmisor();
        QTEST(QStringList({e.getRfc(), e.getRegimenFiscal(), e.getFacAtrAdquirente()}).join(u'|'), "emisor");
        const Cfdv40::Receptor r = c.getReceptor();
        QTEST(QStringList({r.getRfc(), r.getDomicilioFiscalReceptor(), r.getRegimenFiscalReceptor(), r.getUsoCFDI()})
                  .join(u'|'),
              "receptor");
        // getInformacionGlobal returns a handle even when the element is absent, and its getters
        // then give empty strings.
        const Cfdv40::InformacionGlobal g = c.getInformacionGlobal();
        QTEST(QStringList({g.getPeriodicidad(), g.getMeses(), g.getAnio()}).join(u'|'), "global");
        // Each relation block becomes its type followed by its UUIDs, so a block of type 04 with
        // two UUIDs gives "04|u1|u2".
        QTEST(junta<Cfdv40::CfdiRelacionados>(c.getCfdiRelacionados(),
                                              [](const Cfdv40::CfdiRelacionados &b) {
                                                  QStringList r{b.getTipoRelacion()};
                                                  for (const auto &u : b.getCfdiRelacionado())
                                                      r.append(u.getUUID());
                                                  return r;
                                              }),
              "relacionados");
        // Per concept the cell holds ObjetoImp, the third-party RFC (empty without
        // ACuentaTerceros), then the property accounts, customs numbers and part descriptions.
        // Each of those three is comma-joined inside its own field, so several values stay within
        // one '|' slot.
        QTEST(junta<Cfdv40::Concepto>(c.getConceptos(),
                                      [](const Cfdv40::Concepto &k) {
                                          QStringList cuentas, pedimentos, partes;
                                          for (const auto &cp : k.getCuentaPredial())
                                              cuentas.append(cp.getNumero());
                                          for (const auto &ia : k.getInformacionAduanera())
                                              pedimentos.append(ia.getNumeroPedimento());
                                          for (const auto &p : k.getParte())
                                              partes.append(p.getDescripcion());
                                          return QStringList{
                                              k.getObjetoImp(), k.getACuentaTerceros().getRfcACuentaTerceros(),
                                              cuentas.join(u','), pedimentos.join(u','), partes.join(u',')};
                                      }),
              "conceptos");
        // Line transfers of all concepts go into one flat list, not grouped per concept. So "real"
        // expects two entries for its two lines, and a concept without taxes adds nothing.
        QStringList trasladosConcepto;
        for (const Cfdv40::Concepto &k : c.getConceptos())
            for (const Cfdv40::ConceptoTraslado &t : k.getImpuestos().getTraslados())
                trasladosConcepto.append(
                    QStringList{t.getBase(), t.getImpuesto(), t.getTipoFactor(), t.getTasaOCuota(), t.getImporte()}
                        .join(u'|'));
        QTEST(trasladosConcepto.join(u';'), "trasladosConcepto");
        // Document-level transfers with the same five fields as the line ones.
        QTEST(junta<Cfdv40::Traslado>(c.getImpuestos().getTraslados(),
                                      [](const Cfdv40::Traslado &t) {
                                          return QStringList{t.getBase(), t.getImpuesto(), t.getTipoFactor(),
                                                             t.getTasaOCuota(), t.getImporte()};
                                      }),
              "trasladosDocumento");
        QTEST(junta<Cfdv40::Retencion>(c.getImpuestos().getRetenciones(),
                                       [](const Cfdv40::Retencion &t) {
                                           return QStringList{t.getImpuesto(), t.getImporte()};
                                       }),
              "retenciones");
        // Starts as a default Nomina so a document without payroll still yields three empty
        // fields. If several complements each held one, the last would be kept.
        Nomina12::Nomina nomina;
        for (const Cfdi::Complemento &comp : c.getComplemento())
            for (const Nomina12::Nomina &n : comp.getNominas12())
                nomina = n;
        QTEST(QStringList({nomina.getVersion(), nomina.getTipoNomina(), nomina.getReceptor().getCurp()}).join(u'|'),
              "nomina");
        // The stamp, through the complement as through the document.
        QCOMPARE(c.getComplemento().value(0).getTimbreFiscalDigital().getUUID(), Cfdi::leeUUID(doc));
        QVERIFY(!Cfdi::leeUUID(doc).isEmpty());
    }

    // 4.0 allows one CfdiRelacionados block per relation type: a real
    // document with a second block written after its own.
    void cfdv40VariosRelacionados()
    {
        // The extra block is added by editing the raw bytes before parsing, so the file on disk
        // stays unchanged.
        QFile f(ruta(u"v40-ejemplo-01-bom-global-relacionados-terceros.xml"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        const QByteArray cierre = "</cfdi:CfdiRelacionados>";
        QVERIFY(bytes.contains(cierre));
        // QByteArray::replace changes every occurrence. The file has a single CfdiRelacionados
        // block, as the expected result shows, so exactly one new block follows it and document
        // order is 09 then 04.
        bytes.replace(cierre, cierre
                                  + "<cfdi:CfdiRelacionados TipoRelacion=\"04\">"
                                    "<cfdi:CfdiRelacionado UUID=\"11111111-2222-3333-4444-555555555555\"/>"
                                    "<cfdi:CfdiRelacionado UUID=\"66666666-7777-8888-9999-000000000000\"/>"
                                    "</cfdi:CfdiRelacionados>");
        const QDomDocument doc = Xml::cargaTexto(bytes);
        const Cfdv40::Comprobante c = Cfdv40::getComprobante(doc);
        QCOMPARE(junta<Cfdv40::CfdiRelacionados>(c.getCfdiRelacionados(),
                                                 [](const Cfdv40::CfdiRelacionados &b) {
                                                     QStringList r{b.getTipoRelacion()};
                                                     for (const auto &u : b.getCfdiRelacionado())
                                                         r.append(u.getUUID());
                                                     return r;
                                                 }),
                 u"09|ED1752FE-E865-4FF2-BFE1-0F552E770DC9;"
                 "04|11111111-2222-3333-4444-555555555555|66666666-7777-8888-9999-000000000000"_s);
        // Read as a 3.3 document, the first block.
        QCOMPARE(static_cast<const Cfdv33::Comprobante &>(c).getCfdiRelacionados().getTipoRelacion(), u"09"_s);
    }

    void cfdv32_data()
    {
        // Counts are ints compared as such. Every other field is the attribute text as written, so
        // "0", "0.00" and an empty descuento are three different expectations.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("emisorRfc");
        QTest::addColumn<QString>("emisorNombre");
        QTest::addColumn<int>("regimenes");
        QTest::addColumn<QString>("cpFiscal");
        QTest::addColumn<QString>("receptorRfc");
        QTest::addColumn<QString>("cpReceptor");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("subTotal");
        QTest::addColumn<QString>("descuento");
        QTest::addColumn<QString>("formaDePago");
        QTest::addColumn<QString>("metodoDePago");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("conceptos");
        QTest::addColumn<QString>("primerConcepto"); // cantidad|unidad|descripcion|valorUnitario|importe
        QTest::addColumn<int>("complementosConcepto");
        QTest::addColumn<QString>("traslados");   // impuesto|tasa|importe
        QTest::addColumn<QString>("retenciones"); // impuesto|importe
        QTest::addColumn<QString>("totalTrasladados");
        QTest::addColumn<QString>("fechaTimbrado");
        // Whether an Addenda element exists; its content is not compared.
        QTest::addColumn<bool>("addenda");
        // Unstamped rows expect an empty fechaTimbrado: the stamp handle of a missing complement
        // reads empty instead of failing.
        QTest::newRow("unstamped/v32-ingreso-bigdata-3conceptos.xml")
            << u"unstamped/v32-ingreso-bigdata-3conceptos.xml"_s << u"PPL961114GZ1"_s << u"PHARMA PLUS SA DE CV"_s << 1
            << u"03240"_s << u"PEPJ8001019Q8"_s << u"04360"_s << u"488.50"_s << u"488.50"_s << u""_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"cheque"_s << u"ingreso"_s << 3
            << u"1.0|CAPSULAS|VIBRAMICINA 100MG 10|244.00|244.00"_s << 0 << u"IVA|0.00|0.00;IVA|16.00|22.07"_s << u""_s
            << u""_s << u""_s << true;
        // Values containing '&' and 'Ñ' are compared as decoded text.
        QTest::newRow("unstamped/v32-ingreso-noseal.xml")
            << u"unstamped/v32-ingreso-noseal.xml"_s << u"AAA010101AAA"_s << u"ACCEM SERVICIOS EMPRESARIALES SC"_s << 1
            << u"64000"_s << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Módulo de embarque serie A-6743-Ñ|35000.00|35000.00"_s << 0 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u""_s << false;
        QTest::newRow("v32-implocal-01.xml")
            << u"v32-implocal-01.xml"_s << u"AAA010101AAA"_s << u"ACCEM SERVICIOS EMPRESARIALES SC"_s << 1 << u"64000"_s
            << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Módulo de embarque serie A-6743-Ñ|35000.00|35000.00"_s << 0 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u"2015-02-18T11:49:20"_s << false;
        QTest::newRow("v32-implocal-02.xml")
            << u"v32-implocal-02.xml"_s << u"AAA010101AAA"_s << u"ACCEM SERVICIOS EMPRESARIALES SC"_s << 1 << u"64000"_s
            << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Módulo de embarque serie A-6743-Ñ|35000.00|35000.00"_s << 0 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u"2015-02-18T11:49:20"_s << false;
        QTest::newRow("v32-ingreso-01-real-7conceptos.xml")
            << u"v32-ingreso-01-real-7conceptos.xml"_s << u"CTO021007DZ8"_s << u"CEVER TOLUCA S.A. DE C.V."_s << 1
            << u"52148"_s << u"XAXX010101000"_s << u"52172"_s << u"4685.00"_s << u"4038.79"_s << u"0.00"_s
            << u"Pago en una sola exhibicion"_s << u"04"_s << u"ingreso"_s << 7 << u"5|PIEZA|ACEITE|61.86|309.30"_s << 0
            << u"IVA|16|646.21"_s << u""_s << u"646.21"_s << u"2017-03-21T08:18:08"_s << false;
        QTest::newRow("v32-ingreso-02-sat-anexo20-ejemplo.xml")
            << u"v32-ingreso-02-sat-anexo20-ejemplo.xml"_s << u"AAA010101AAA"_s << u"Empresa de Pruebas SA"_s << 1
            << u"64000"_s << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Módulo de embarque serie A-6743-Ñ|35000.00|35000.00"_s << 0 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u"2015-02-17T11:49:20"_s << false;
        // This row is the only one with a concept complement, hence complementosConcepto 1.
        QTest::newRow("v32-ingreso-06-iedu.xml")
            << u"v32-ingreso-06-iedu.xml"_s << u"AAA010101AAA"_s << u"Empresa de Pruebas SA"_s << 1 << u"64000"_s
            << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0.00"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Colegiatura 2015-2016|35000.00|35000.00"_s << 1 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u"2015-03-05T10:33:52"_s << true;
        QTest::newRow("v32-ingreso-08-buzon-valid.xml")
            << u"v32-ingreso-08-buzon-valid.xml"_s << u"AAA010101AAA"_s << u"ACCEM SERVICIOS EMPRESARIALES SC"_s << 1
            << u"64000"_s << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Módulo de embarque serie A-6743-Ñ|35000.00|35000.00"_s << 0 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u"2015-02-18T11:49:20"_s << false;
        QTest::newRow("v32-nomina11-08-sat-ejemplo.xml")
            << u"v32-nomina11-08-sat-ejemplo.xml"_s << u"AAA010101AAA"_s << u"Empresa de Pruebas SA"_s << 1
            << u"64000"_s << u"E&Ñ831019M53"_s << u"99170"_s << u"40600.00"_s << u"35000.00"_s << u"0"_s
            << u"PAGO EN UNA SOLA EXHIBICION"_s << u"No Identificado"_s << u"ingreso"_s << 1
            << u"1|LTE|Módulo de embarque serie A-6743-Ñ|35000.00|35000.00"_s << 0 << u"IVA|16.00|5600.00"_s
            << u"ISR|0.00;IVA|0.00"_s << u"5600.00"_s << u"2015-02-17T11:49:20"_s << false;
    }
    void cfdv32()
    {
        QFETCH(QString, archivo);
        // loadComprobante reads the file and binds its root in one call; errores shows it throws
        // EXmlError for a missing path or a folder.
        const Cfdv32::Comprobante c = Cfdv32::loadComprobante(ruta(archivo));
        // Every row here is a 3.2 file, and the binding returns its Version attribute as written.
        QCOMPARE(c.getVersion(), u"3.2"_s);
        const Cfdv32::Emisor e = c.getEmisor();
        QTEST(e.getRfc(), "emisorRfc");
        QTEST(e.getNombre(), "emisorNombre");
        // getRegimenFiscal returns a list here; only its size is compared.
        QTEST(int(e.getRegimenFiscal().size()), "regimenes");
        QTEST(e.getDomicilioFiscal().getCodigoPostal(), "cpFiscal");
        QTEST(c.getReceptor().getRfc(), "receptorRfc");
        QTEST(c.getReceptor().getDomicilio().getCodigoPostal(), "cpReceptor");
        QTEST(c.getTotal(), "total");
        QTEST(c.getSubTotal(), "subTotal");
        QTEST(c.getDescuento(), "descuento");
        QTEST(c.getFormaDePago(), "formaDePago");
        QTEST(c.getMetodoDePago(), "metodoDePago");
        QTEST(c.getTipoDeComprobante(), "tipo");

        const QList<Cfdv32::Concepto> conceptos = c.getConceptos();
        QTEST(int(conceptos.size()), "conceptos");
        // Every row has at least one concept, which first() requires.
        const Cfdv32::Concepto &k = conceptos.first();
        QTEST(QStringList({k.getCantidad(), k.getUnidad(), k.getDescripcion(), k.getValorUnitario(), k.getImporte()})
                  .join(u'|'),
              "primerConcepto");
        // Adds the child-element counts of each concept's ComplementoConcepto. A concept without
        // one adds zero, as the rows expecting 0 show.
        int complementos = 0;
        for (const Cfdv32::Concepto &i : conceptos)
            complementos += int(i.getComplementoConcepto().hijos().size());
        QTEST(complementos, "complementosConcepto");

        const Cfdv32::Impuestos im = c.getImpuestos();
        QTEST(junta<Cfdv32::Traslado>(im.getTraslados(),
                                      [](const Cfdv32::Traslado &t) {
                                          return QStringList{t.getImpuesto(), t.getTasa(), t.getImporte()};
                                      }),
              "traslados");
        QTEST(junta<Cfdv32::Retencion>(im.getRetenciones(),
                                       [](const Cfdv32::Retencion &r) {
                                           return QStringList{r.getImpuesto(), r.getImporte()};
                                       }),
              "retenciones");
        QTEST(im.getTotalImpuestosTrasladados(), "totalTrasladados");
        // Read through the complement object; in unstamped files every level is missing and the
        // result is an empty string.
        QTEST(c.getComplemento().getTimbreFiscalDigital().getFechaTimbrado(), "fechaTimbrado");
        QTEST(c.getAddenda().existe(), "addenda");
    }

    void cfdv33_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("emisorRfc");
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("receptorRfc");
        QTest::addColumn<QString>("usoCFDI");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("subTotal");
        QTest::addColumn<QString>("descuento");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("formaPago");
        QTest::addColumn<QString>("metodoPago");
        QTest::addColumn<int>("conceptos");
        QTest::addColumn<QString>("impuestosConceptos"); // traslados/retenciones of each line
        QTest::addColumn<QString>("traslados");          // Impuesto|TipoFactor|TasaOCuota|Importe
        QTest::addColumn<QString>("retenciones");        // Impuesto|Importe
        QTest::addColumn<QString>("totalTrasladados");
        QTest::addColumn<QString>("totalRetenidos");
        QTest::addColumn<QString>("pedimentos"); // of lines and their parts, in document order
        QTest::addColumn<QString>("cuentasPrediales");
        QTest::addColumn<QString>("partes");
        QTest::addColumn<int>("relacionados");
        QTest::addColumn<QString>("complementos");
        QTest::addColumn<QString>("timbreVersion");
        QTest::addColumn<QString>("rfcProvCertif");
        QTest::addColumn<QString>("noCertificadoSAT");
        // impuestosConceptos holds a "transfers/withholdings" count per concept: "1/2" is one
        // transfer and two withholdings, and "0/0" a concept without taxes.
        QTest::newRow("unstamped/v33-ingreso-discounts.xml")
            << u"unstamped/v33-ingreso-discounts.xml"_s << u"EKU9003173C9"_s << u"601"_s << u"COSC8001137NA"_s
            << u"G01"_s << u"3248.00"_s << u"3300.00"_s << u"500.00"_s << u"USD"_s << u"I"_s << u"01"_s << u"PUE"_s << 3
            << u"1/0;1/0;1/0"_s << u"002|Tasa|0.160000|448.00"_s << u""_s << u"448.00"_s << u""_s
            << u"17  24  3420  7010987;17  24  3420  7010123"_s << u""_s << u""_s << 0 << u""_s << u""_s << u""_s
            << u""_s;
        QTest::newRow("unstamped/v33-ingreso-valid-without-timbre.xml")
            << u"unstamped/v33-ingreso-valid-without-timbre.xml"_s << u"AAA010101AAA"_s << u"601"_s
            << u"COSC8001137NA"_s << u"G01"_s << u"2382870"_s << u"2269400"_s << u"0.00"_s << u"MXN"_s << u"I"_s
            << u"01"_s << u"PUE"_s << 3 << u"1/1;1/1;1/1"_s << u"001|Tasa|0.160000|363104"_s << u"002|249634"_s
            << u"363104"_s << u"249634"_s << u"15  48  4567  6001234;15  48  4567  6981235"_s << u"51888"_s
            << u"PARTE EJEMPLO"_s << 1 << u""_s << u""_s << u""_s << u""_s;
        // Values are compared exactly as written, surrounding spaces included, so a leading space
        // in an attribute must come back unchanged.
        QTest::newRow("unstamped/v33-nomina12-sat.xml")
            << u"unstamped/v33-nomina12-sat.xml"_s << u" AAA010101AAA"_s << u"622"_s << u"BASJ600902KL9"_s << u"G03"_s
            << u"1500"_s << u"1000"_s << u""_s << u"MXN"_s << u"I"_s << u"02"_s << u""_s << 1 << u"0/0"_s << u""_s
            << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << 0 << u"Nomina"_s << u""_s << u""_s << u""_s;
        QTest::newRow("unstamped/v33-nomina12-sealed-with-FIEL.xml")
            << u"unstamped/v33-nomina12-sealed-with-FIEL.xml"_s << u"XIQB891116QE4"_s << u"601"_s << u"KIJ0906199R1"_s
            << u"P01"_s << u"300.17"_s << u"2056.00"_s << u"1755.83"_s << u"MXN"_s << u"N"_s << u"99"_s << u"PUE"_s << 1
            << u"0/0"_s << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << 0 << u"Nomina"_s << u""_s
            << u""_s << u""_s;
        QTest::newRow("unstamped/v33-pagos10-factura123.xml")
            << u"unstamped/v33-pagos10-factura123.xml"_s << u"AAA010101AAA"_s << u"601"_s << u"FUD1206133IA"_s
            << u"P01"_s << u"0"_s << u"0"_s << u""_s << u"XXX"_s << u"P"_s << u""_s << u""_s << 1 << u"0/0"_s << u""_s
            << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << 0 << u"Pagos"_s << u""_s << u""_s << u""_s;
        QTest::newRow("unstamped/v33-pagos10-minok.xml")
            << u"unstamped/v33-pagos10-minok.xml"_s << u"AAA010101AAA"_s << u"622"_s << u"AAA010101AAA"_s << u"P01"_s
            << u"0"_s << u"0"_s << u""_s << u"XXX"_s << u"P"_s << u""_s << u""_s << 1 << u"0/0"_s << u""_s << u""_s
            << u""_s << u""_s << u""_s << u""_s << u""_s << 0 << u"Pagos"_s << u""_s << u""_s << u""_s;
        QTest::newRow("unstamped/v33-pagos10-validacfd01-bom.xml")
            << u"unstamped/v33-pagos10-validacfd01-bom.xml"_s << u"AAA010101AAA"_s << u"601"_s << u"CAPH5902083T6"_s
            << u"P01"_s << u"0"_s << u"0"_s << u""_s << u"XXX"_s << u"P"_s << u""_s << u""_s << 1 << u"0/0"_s << u""_s
            << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << 0 << u"Pagos"_s << u""_s << u""_s << u""_s;
        // complementos lists the local names of every child of every Complemento element, in
        // document order, so this row expects ImpuestosLocales before TimbreFiscalDigital.
        QTest::newRow("v33-ingreso-01-real-implocal.xml")
            << u"v33-ingreso-01-real-implocal.xml"_s << u"POT9207213D6"_s << u"601"_s << u"DIM8701081LA"_s << u"G03"_s
            << u"2010.01"_s << u"1709.12"_s << u""_s << u"MXN"_s << u"I"_s << u"04"_s << u"PUE"_s << 2 << u"1/0;1/0"_s
            << u"002|Tasa|0.160000|273.46"_s << u""_s << u"273.46"_s << u""_s << u""_s << u""_s << u""_s << 0
            << u"ImpuestosLocales,TimbreFiscalDigital"_s << u"1.1"_s << u"DCD090706E42"_s << u"00001000000406258094"_s;
        QTest::newRow("v33-ingreso-02-valid.xml")
            << u"v33-ingreso-02-valid.xml"_s << u"EKU9003173C9"_s << u"601"_s << u"COSC8001137NA"_s << u"G01"_s
            << u"2382870"_s << u"2269400"_s << u"0.00"_s << u"MXN"_s << u"I"_s << u"01"_s << u"PUE"_s << 3
            << u"1/1;1/1;1/1"_s << u"001|Tasa|0.160000|363104"_s << u"002|249634"_s << u"363104"_s << u"249634"_s
            << u"15  48  4567  6001234;15  48  4567  6981235"_s << u"51888"_s << u"PARTE EJEMPLO"_s << 1
            << u"TimbreFiscalDigital"_s << u"1.1"_s << u"SFE0807172W7"_s << u"20001000000300022779"_s;
        QTest::newRow("v33-ingreso-13-multiples-tasas.xml")
            << u"v33-ingreso-13-multiples-tasas.xml"_s << u"ACO560518KW7"_s << u"601"_s << u"MEBS780711118"_s
            << u"G03"_s << u"300.00"_s << u"286.21"_s << u"0.00"_s << u"MXN"_s << u"I"_s << u"03"_s << u"PPD"_s << 3
            << u"1/0;1/0;1/0"_s << u"002|Tasa|0.160000|13.79"_s << u""_s << u"13.79"_s << u"0.00"_s << u""_s << u""_s
            << u""_s << 0 << u"TimbreFiscalDigital"_s << u"1.1"_s << u""_s << u"20001000000300022323"_s;
        QTest::newRow("v33-ingreso-14-signed-tfd.xml")
            << u"v33-ingreso-14-signed-tfd.xml"_s << u" AAA010101AAA"_s << u"622"_s << u"BASJ600902KL9"_s << u"G03"_s
            << u"1500"_s << u"1000"_s << u"0.00"_s << u"MXN"_s << u"I"_s << u"02"_s << u"PUE"_s << 3 << u"1/1;1/1;1/1"_s
            << u"002|Tasa|1.600000|360000"_s << u"001|247000;003|500"_s << u"360000"_s << u"247500"_s
            << u"15  48  4567  6001234;15  48  4567  6001235"_s << u"51888"_s << u"PARTE EJEMPLO"_s << 1
            << u"TimbreFiscalDigital"_s << u"1.1"_s << u"AAA010101AAA"_s << u"20001000000100005761"_s;
        QTest::newRow("v33-ingreso-15-sealed-with-FIEL.xml")
            << u"v33-ingreso-15-sealed-with-FIEL.xml"_s << u"XIQB891116QE4"_s << u"601"_s << u"KIJ0906199R1"_s
            << u"G03"_s << u"14672.08"_s << u"15390.30"_s << u""_s << u"MXN"_s << u"I"_s << u""_s << u"PPD"_s << 1
            << u"1/2"_s << u"002|Tasa|0.160000|2462.45"_s << u"001|1539.03;002|1641.64"_s << u"2462.45"_s
            << u"3180.67"_s << u""_s << u"1234567890"_s << u""_s << 0 << u"TimbreFiscalDigital"_s << u"1.1"_s
            << u"SAT970701NN3"_s << u"30001000000400002311"_s;
        QTest::newRow("v33-pagos10-05.xml")
            << u"v33-pagos10-05.xml"_s << u"AAA010101AAA"_s << u"601"_s << u"COSC8001137NA"_s << u"G01"_s << u"0"_s
            << u"0"_s << u""_s << u"XXX"_s << u"P"_s << u""_s << u""_s << 1 << u"0/0"_s << u""_s << u""_s << u""_s
            << u""_s << u""_s << u""_s << u""_s << 0 << u"Pagos,TimbreFiscalDigital"_s << u"1.1"_s << u"SFE0807172W7"_s
            << u"20001000000300022779"_s;
    }
    void cfdv33()
    {
        QFETCH(QString, archivo);
        const QDomDocument doc = Xml::cargaArchivo(ruta(archivo));
        // Bound with the document overload, so the binding takes the document's root itself.
        const Cfdv33::Comprobante c = Cfdv33::getComprobante(doc);
        QCOMPARE(c.getVersion(), u"3.3"_s);
        QTEST(c.getEmisor().getRfc(), "emisorRfc");
        QTEST(c.getEmisor().getRegimenFiscal(), "regimen");
        QTEST(c.getReceptor().getRfc(), "receptorRfc");
        QTEST(c.getReceptor().getUsoCFDI(), "usoCFDI");
        QTEST(c.getTotal(), "total");
        QTEST(c.getSubTotal(), "subTotal");
        QTEST(c.getDescuento(), "descuento");
        QTEST(c.getMoneda(), "moneda");
        QTEST(c.getTipoDeComprobante(), "tipo");
        QTEST(c.getFormaPago(), "formaPago");
        QTEST(c.getMetodoPago(), "metodoPago");

        const QList<Cfdv33::Concepto> conceptos = c.getConceptos();
        QTEST(int(conceptos.size()), "conceptos");
        // Walks the concepts once to build four flat lists. Customs numbers come first from the
        // concept itself, then from each of its parts in turn.
        QStringList impuestos, pedimentos, cuentas, partes;
        for (const Cfdv33::Concepto &k : conceptos) {
            impuestos.append(
                u"%1/%2"_s.arg(k.getImpuestos().getTraslados().size()).arg(k.getImpuestos().getRetenciones().size()));
            for (const Cfdv33::InformacionAduanera &ia : k.getInformacionAduanera())
                pedimentos.append(ia.getNumeroPedimento());
            // getCuentaPredial returns one handle here, unlike the list in 4.0, so absence is
            // tested with existe instead of by iterating.
            if (k.getCuentaPredial().existe())
                cuentas.append(k.getCuentaPredial().getNumero());
            for (const Cfdv33::Parte &p : k.getParte()) {
                partes.append(p.getDescripcion());
                for (const Cfdv33::InformacionAduanera &ia : p.getInformacionAduanera())
                    pedimentos.append(ia.getNumeroPedimento());
            }
        }
        QTEST(impuestos.join(u';'), "impuestosConceptos");
        QTEST(pedimentos.join(u';'), "pedimentos");
        QTEST(cuentas.join(u';'), "cuentasPrediales");
        QTEST(partes.join(u';'), "partes");

        const Cfdv33::Impuestos im = c.getImpuestos();
        QTEST(junta<Cfdv33::Traslado>(
                  im.getTraslados(),
                  [](const Cfdv33::Traslado &t) {
                      return QStringList{t.getImpuesto(), t.getTipoFactor(), t.getTasaOCuota(), t.getImporte()};
                  }),
              "traslados");
        QTEST(junta<Cfdv33::Retencion>(im.getRetenciones(),
                                       [](const Cfdv33::Retencion &r) {
                                           return QStringList{r.getImpuesto(), r.getImporte()};
                                       }),
              "retenciones");
        QTEST(im.getTotalImpuestosTrasladados(), "totalTrasladados");
        QTEST(im.getTotalImpuestosRetenidos(), "totalRetenidos");
        // Counts the related UUIDs in the single 3.3 relation block; without the block the count
        // is zero.
        QTEST(int(c.getCfdiRelacionados().getCfdiRelacionado().size()), "relacionados");

        // Local names drop any prefix, so the cell does not depend on how each file prefixes its
        // complements.
        QStringList complementos;
        for (const Cfdi::Complemento &comp : c.getComplemento())
            for (const QDomElement &h : comp.hijos())
                complementos.append(Xml::nombreLocalDe(h));
        QTEST(complementos.join(u','), "complementos");
        // The stamp is also found from the whole document; unstamped rows expect all three fields
        // empty.
        const Tfd::TimbreFiscalDigital t = Cfdi::timbreFiscalDigital(doc);
        QTEST(t.getVersion(), "timbreVersion");
        QTEST(t.getRfcProvCertif(), "rfcProvCertif");
        QTEST(t.getNoCertificadoSAT(), "noCertificadoSAT");
        // No file in the 3.3 table has an addenda.
        QCOMPARE(c.getAddenda().existe(), false);
    }

    void implocal_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("totalRetenciones");
        QTest::addColumn<QString>("totalTraslados");
        QTest::addColumn<QString>("retenciones"); // ImpLocRetenido|TasadeRetencion|Importe
        QTest::addColumn<QString>("traslados");   // ImpLocTrasladado|TasadeTraslado|Importe
        // For this file, withholdings 350 + 700 = 1050 and transfers 350 + 1050 = 1400 match the
        // totals, which are read as written, not summed.
        QTest::newRow("v32-implocal-01.xml") << u"v32-implocal-01.xml"_s << u"1.0"_s << u"1050"_s << u"1400"_s
                                             << u"FOO1|1.00|350;FOO2|2.00|700"_s << u"BAR1|1.00|350;BAR2|3.00|1050"_s;
        QTest::newRow("v32-implocal-02.xml") << u"v32-implocal-02.xml"_s << u"1.0"_s << u"1050"_s << u"1400"_s
                                             << u"FOO1|1.00|350;FOO2|2.00|700"_s << u"BAR1|1.00|350;BAR2|3.00|1000"_s;
        QTest::newRow("v33-ingreso-01-real-implocal.xml") << u"v33-ingreso-01-real-implocal.xml"_s << u"1.0"_s
                                                          << u"0.00"_s << u"27.43"_s << u""_s << u"IH|2.50|27.43"_s;
    }
    void implocal()
    {
        QFETCH(QString, archivo);
        const QDomDocument doc = Xml::cargaArchivo(ruta(archivo));
        QList<Implocal::ImpuestosLocales> todos;
        // Complements are the root's children looked up by the cfdi namespace and a local name;
        // each contributes its own ImpuestosLocales list.
        for (const QDomElement &comp : Xml::Elemento(doc.documentElement()).hijos(Xml::nsCfdi(), u"Complemento"_s))
            todos += Cfdi::Complemento(comp).getImpuestosLocales();
        // Exactly one ImpuestosLocales element across all complements is expected in each row.
        QCOMPARE(todos.size(), 1);
        // The element binds where it is, and also as a document of its own.
        QString texto;
        QTextStream s(&texto);
        // Writes the element with no indentation into texto and parses it back, so the second
        // handle depends only on the text that save produces.
        todos.first().elemento().save(s, 0);
        const QDomDocument propio = Xml::cargaTexto(texto.toUtf8());
        // Both handles must give identical values: one bound to the element inside the full
        // document, one bound from a document that holds only that element.
        for (const Implocal::ImpuestosLocales &il :
             {Implocal::getImpuestosLocales(todos.first().elemento()), Implocal::getImpuestosLocales(propio)}) {
            QVERIFY(il.existe());
            QTEST(il.getVersion(), "version");
            QTEST(il.getTotaldeRetenciones(), "totalRetenciones");
            QTEST(il.getTotaldeTraslados(), "totalTraslados");
            QTEST(junta<Implocal::RetencionesLocales>(
                      il.getRetencionesLocales(),
                      [](const Implocal::RetencionesLocales &r) {
                          return QStringList{r.getImpLocRetenido(), r.getTasadeRetencion(), r.getImporte()};
                      }),
                  "retenciones");
            QTEST(junta<Implocal::TrasladosLocales>(
                      il.getTrasladosLocales(),
                      [](const Implocal::TrasladosLocales &t) {
                          return QStringList{t.getImpLocTrasladado(), t.getTasadeTraslado(), t.getImporte()};
                      }),
                  "traslados");
        }
    }

    void nomina12_data()
    {
        QTest::addColumn<QString>("archivo"); // empty: the 3.2 fixture
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tipoNomina");
        QTest::addColumn<QString>("fechaPago");
        QTest::addColumn<QString>("numDiasPagados");
        QTest::addColumn<QString>("totalPercepciones");
        QTest::addColumn<QString>("totalDeducciones");
        QTest::addColumn<QString>("registroPatronal");
        QTest::addColumn<QString>("curp");
        QTest::addColumn<QString>("antiguedad");
        QTest::addColumn<QString>("numEmpleado");
        QTest::addColumn<QString>("tipoRegimen");
        QTest::addColumn<QString>("cuentaBancaria");
        QTest::addColumn<int>("subcontrataciones");
        QTest::addColumn<QString>("totalGravado");
        QTest::addColumn<QString>("percepciones"); // TipoPercepcion|Clave|ImporteGravado|ImporteExento|horas extra
        QTest::addColumn<QString>("numAniosServicio");
        QTest::addColumn<QString>("deducciones");   // TipoDeduccion|Clave|Importe
        QTest::addColumn<QString>("otrosPagos");    // TipoOtroPago|Importe|SubsidioCausado|Año
        QTest::addColumn<QString>("incapacidades"); // DiasIncapacidad|TipoIncapacidad|ImporteMonetario
        // The fifth field of each perception is its HorasExtra count, so "2" means two overtime
        // entries.
        QTest::newRow("unstamped/v33-nomina12-sat.xml")
            << u"unstamped/v33-nomina12-sat.xml"_s << u"1.2"_s << u"O"_s << u"2016-10-15"_s << u"15"_s << u"123.45"_s
            << u"123.45"_s << u"E23-12345-12-1"_s << u"OAAJ840102HJCVRN00"_s << u"P3Y2M23D"_s << u"001"_s << u"03"_s
            << u"1234567890"_s << 2 << u"123.45"_s << u"001|AAA|89.00|90.00|2;005|BBB|89.00|90.00|2"_s << u"7"_s
            << u"001|XXX|10.00;100|YYY|10.00"_s << u"001|1234.56|1234.56|2016;002|1234.56|1234.56|2016"_s
            << u"1|01|22.45;2|02|22.45"_s;
        // Values keep their written form: NumDiasPagados "16.000" is not normalised to "16".
        QTest::newRow("unstamped/v33-nomina12-sealed-with-FIEL.xml")
            << u"unstamped/v33-nomina12-sealed-with-FIEL.xml"_s << u"1.2"_s << u"O"_s << u"2020-01-30"_s << u"16.000"_s
            << u"1600.00"_s << u"1755.83"_s << u"Z1234567890"_s << u"XIQB891116MCHZRL72"_s << u"P96W"_s << u"12345678"_s
            << u"02"_s << u"0001000200030004"_s << 0 << u"1200.00"_s << u"001|001|1200.00|400.00|0"_s << u""_s
            << u"002|300|1234.73;004|204|521.10"_s << u"999|456.00||;002|0.00|0.00|"_s << u"2|02|1000.00"_s;
        // The 3.2 fixture's payroll has no perceptions or deductions, so its list cells are empty.
        QTest::newRow("fixture 3.2") << QString() << u"1.2"_s << u"E"_s << u"2016-05-01"_s << u"15"_s << u""_s << u""_s
                                     << u""_s << u"XEXX010101HNEXXXA4"_s << u""_s << u"7"_s << u"02"_s << u""_s << 0
                                     << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s;
    }
    void nomina12()
    {
        QFETCH(QString, archivo);
        // An empty archivo selects the in-memory 3.2 fixture, parsed with cargaTexto; other rows
        // load their file.
        const QDomDocument doc = archivo.isEmpty() ? Xml::cargaTexto(documento32()) : Xml::cargaArchivo(ruta(archivo));
        QList<Nomina12::Nomina> nominas;
        for (const QDomElement &comp : Xml::Elemento(doc.documentElement()).hijos(Xml::nsCfdi(), u"Complemento"_s))
            nominas += Cfdi::Complemento(comp).getNominas12();
        QCOMPARE(nominas.size(), 1);
        // The found complement is rebound from its element, so the getters below run on a handle
        // made by getNomina.
        const Nomina12::Nomina n = Nomina12::getNomina(nominas.first().elemento());
        QVERIFY(n.existe());
        QTEST(n.getVersion(), "version");
        QTEST(n.getTipoNomina(), "tipoNomina");
        QTEST(n.getFechaPago(), "fechaPago");
        QTEST(n.getNumDiasPagados(), "numDiasPagados");
        QTEST(n.getTotalPercepciones(), "totalPercepciones");
        QTEST(n.getTotalDeducciones(), "totalDeducciones");
        QTEST(n.getEmisor().getRegistroPatronal(), "registroPatronal");
        const Nomina12::Receptor r = n.getReceptor();
        QTEST(r.getCurp(), "curp");
        QTEST(r.getAntiguedad(), "antiguedad");
        QTEST(r.getNumEmpleado(), "numEmpleado");
        QTEST(r.getTipoRegimen(), "tipoRegimen");
        QTEST(r.getCuentaBancaria(), "cuentaBancaria");
        // Only the number of SubContratacion entries is compared: 2 in the first row and 0 in the
        // others.
        QTEST(int(r.getSubContratacion().size()), "subcontrataciones");
        const Nomina12::Percepciones p = n.getPercepciones();
        QTEST(p.getTotalGravado(), "totalGravado");
        QTEST(junta<Nomina12::Percepcion>(p.getPercepcion(),
                                          [](const Nomina12::Percepcion &i) {
                                              return QStringList{i.getTipoPercepcion(), i.getClave(),
                                                                 i.getImporteGravado(), i.getImporteExento(),
                                                                 QString::number(i.getHorasExtra().size())};
                                          }),
              "percepciones");
        QTEST(p.getSeparacionIndemnizacion().getNumAniosServicio(), "numAniosServicio");
        QTEST(junta<Nomina12::Deduccion>(n.getDeducciones().getDeduccion(),
                                         [](const Nomina12::Deduccion &i) {
                                             return QStringList{i.getTipoDeduccion(), i.getClave(), i.getImporte()};
                                         }),
              "deducciones");
        // A missing SubsidioAlEmpleo or CompensacionSaldosAFavor reads as empty, so "999|456.00||"
        // has neither and "002|0.00|0.00|" lacks only the year.
        QTEST(junta<Nomina12::OtroPago>(n.getOtrosPagos(),
                                        [](const Nomina12::OtroPago &i) {
                                            return QStringList{i.getTipoOtroPago(), i.getImporte(),
                                                               i.getSubsidioAlEmpleo().getSubsidioCausado(),
                                                               i.getCompensacionSaldosAFavor().getAnio()};
                                        }),
              "otrosPagos");
        QTEST(junta<Nomina12::Incapacidad>(
                  n.getIncapacidades(),
                  [](const Nomina12::Incapacidad &i) {
                      return QStringList{i.getDiasIncapacidad(), i.getTipoIncapacidad(), i.getImporteMonetario()};
                  }),
              "incapacidades");
    }

    void nomina11_data()
    {
        QTest::addColumn<QByteArray>("xml");       // empty: the complement of the SAT example
        QTest::addColumn<QVariant>("tipoRegimen"); // invalid: reading it throws
        QTest::addColumn<QVariant>("banco");
        QTest::addColumn<QVariant>("clabe");
        QTest::addColumn<QString>("clabeTexto");
        QTest::addColumn<QVariant>("riesgoPuesto");
        QTest::addColumn<QString>("totalesPercepciones");
        QTest::addColumn<QString>("percepciones"); // TipoPercepcion|Clave|Concepto|ImporteGravado|ImporteExento
        QTest::addColumn<QString>("deducciones");
        QTest::addColumn<QString>("incapacidades"); // DiasIncapacidad|TipoIncapacidad|Descuento
        QTest::addColumn<QString>("horasExtras");   // Dias|TipoHoras|HorasExtra|ImportePagado

        // The empty xml makes nomina11 read the complement of the SAT example file. The invalid
        // QVariant for clabe marks a read that throws.
        QTest::newRow("v32-nomina11-08-sat-ejemplo.xml")
            << QByteArray() << QVariant(2) << QVariant(12) << QVariant() << u""_s << QVariant(2) << u"9590.10|0.00"_s
            << u"1|001|Dias de Sueldo|950.46|0;17|039|Subsidio al Empleo (sp)|0|0;1|133|Dia Festivo Oficial|139.34|0"_s
            << u"2|043|I.S.R. Art142|0|0;2|049|I.S.R. (sp)|0|501.18;1|052|I.M.S.S.|0|66.48;4|99|Ajuste al neto|0|0"_s
            << u""_s << u""_s;
        // Shared opening of a hand-written payroll 1.1 element with the attributes both later rows
        // need; each row appends its own attributes and closes it.
        const QByteArray abre = "<nomina:Nomina xmlns:nomina=\"http://www.sat.gob.mx/nomina\" Version=\"1.1\" "
                                "NumEmpleado=\"1\" CURP=\"XEXX010101HNEXXXA4\" FechaPago=\"2016-01-15\" "
                                "FechaInicialPago=\"2016-01-01\" FechaFinalPago=\"2016-01-15\" NumDiasPagados=\"15\" "
                                "PeriodicidadPago=\"quincenal\" ";
        // The 18-digit CLABE is beyond any qint32, so clabe expects a throw while clabeTexto keeps
        // the full text of the raw attribute.
        QTest::newRow("CLABE de 18 cifras, incapacidad, horas extra")
            << abre
                   + "TipoRegimen=\"02\" CLABE=\"012180001234567891\" Banco=\"002\" RiesgoPuesto=\"1\">"
                     "<nomina:Incapacidades><nomina:Incapacidad DiasIncapacidad=\"3\" TipoIncapacidad=\"2\" "
                     "Descuento=\"100.00\"/></nomina:Incapacidades><nomina:HorasExtras><nomina:HorasExtra "
                     "Dias=\"1\" TipoHoras=\"Dobles\" HorasExtra=\"3\" ImportePagado=\"300.00\"/></nomina:HorasExtras>"
                     "</nomina:Nomina>"
            << QVariant(2) << QVariant(2) << QVariant() << u"012180001234567891"_s << QVariant(1) << u"|"_s << u""_s
            << u""_s << u"3|2|100.00"_s << u"1|Dobles|3|300.00"_s;
        // TipoRegimen "dos" is not a number, and Banco, CLABE and RiesgoPuesto are absent. All
        // four expect the invalid QVariant, so an absent integer attribute throws too rather than
        // reading as zero.
        QTest::newRow("sin opcionales, régimen no entero")
            << abre
                   + "TipoRegimen=\"dos\"><nomina:Percepciones TotalGravado=\"10\" TotalExento=\"0\">"
                     "<nomina:Percepcion TipoPercepcion=\"001\" Clave=\"1\" Concepto=\"Sueldo\" ImporteGravado=\"10\" "
                     "ImporteExento=\"0\"/></nomina:Percepciones></nomina:Nomina>"
            << QVariant() << QVariant() << QVariant() << u""_s << QVariant() << u"10|0"_s << u"1|1|Sueldo|10|0"_s
            << u""_s << u""_s << u""_s;
    }
    void nomina11()
    {
        QFETCH(QByteArray, xml);
        // Default-constructed, then assigned from one of the two sources below.
        Nomina11::Nomina n;
        if (xml.isEmpty()) {
            // The SAT example must report one 1.1 payroll and no 1.2 one, so the two payroll
            // getters tell the versions apart.
            const Cfdv32::Comprobante c = Cfdv32::loadComprobante(ruta(u"v32-nomina11-08-sat-ejemplo.xml"_s));
            const QList<QDomElement> nominas = c.getComplemento().getNominas11();
            QCOMPARE(nominas.size(), 1);
            QVERIFY(c.getComplemento().getNominas12().isEmpty());
            n = Nomina11::getNomina(nominas.first());
            QCOMPARE(n.getVersion(), u"1.1"_s);
            QCOMPARE(n.getCURP(), u"FXXH921011HDGBPZ50"_s);
            QCOMPARE(n.getNumEmpleado(), u"ABC123"_s);
            QCOMPARE(n.getFechaInicioRelLaboral(), u"2012-01-01"_s);
            // An absent attribute read as text gives an empty QString.
            QCOMPARE(n.getSalarioBaseCotApor(), QString());
        } else {
            // Here the payroll element is the document root, bound with the document overload of
            // getNomina.
            n = Nomina11::getNomina(Xml::cargaTexto(xml));
        }
        QVERIFY(n.existe());
        // Turns an integer getter into a QVariant. A successful read gives a valid QVariant
        // holding the qint32, and EConvertError gives an invalid one, matching how the table marks
        // a throw. Other exception types are not caught and end the test.
        const auto entero = [](const std::function<qint32()> &lee) -> QVariant {
            try {
                return lee();
            } catch (const EConvertError &) {
                return QVariant();
            }
        };
        QTEST(entero([&] { return n.getTipoRegimen(); }), "tipoRegimen");
        QTEST(entero([&] { return n.getBanco(); }), "banco");
        QTEST(entero([&] { return n.getCLABE(); }), "clabe");
        // atributo reads the raw attribute text, which keeps the CLABE that the integer getter
        // refuses.
        QTEST(n.atributo(u"CLABE"_s), "clabeTexto");
        QTEST(entero([&] { return n.getRiesgoPuesto(); }), "riesgoPuesto");
        // Without a Percepciones element both totals are empty and the cell is just "|".
        QTEST(n.getPercepciones().getTotalGravado() + u'|' + n.getPercepciones().getTotalExento(),
              "totalesPercepciones");
        QTEST(junta<Nomina11::Percepcion>(n.getPercepciones().getPercepcion(),
                                          [](const Nomina11::Percepcion &i) {
                                              // Integer fields go back to text with
                                              // QString::number, so TipoPercepcion="001" in the
                                              // third row compares as "1".
                                              return QStringList{QString::number(i.getTipoPercepcion()), i.getClave(),
                                                                 i.getConcepto(), i.getImporteGravado(),
                                                                 i.getImporteExento()};
                                          }),
              "percepciones");
        QTEST(junta<Nomina11::Deduccion>(n.getDeducciones().getDeduccion(),
                                         [](const Nomina11::Deduccion &i) {
                                             return QStringList{QString::number(i.getTipoDeduccion()), i.getClave(),
                                                                i.getConcepto(), i.getImporteGravado(),
                                                                i.getImporteExento()};
                                         }),
              "deducciones");
        QTEST(junta<Nomina11::Incapacidad>(n.getIncapacidades(),
                                           [](const Nomina11::Incapacidad &i) {
                                               return QStringList{i.getDiasIncapacidad(),
                                                                  QString::number(i.getTipoIncapacidad()),
                                                                  i.getDescuento()};
                                           }),
              "incapacidades");
        QTEST(junta<Nomina11::HorasExtra>(n.getHorasExtras(),
                                          [](const Nomina11::HorasExtra &i) {
                                              return QStringList{QString::number(i.getDias()), i.getTipoHoras(),
                                                                 QString::number(i.getHorasExtra()),
                                                                 i.getImportePagado()};
                                          }),
              "horasExtras");
    }

    // The 3.2 fixture, parsed with and without namespace processing.
    void fixture32_data()
    {
        QTest::addColumn<bool>("espacios");
        QTest::newRow("con espacios de nombres") << true;
        QTest::newRow("sin procesar espacios de nombres") << false;
    }
    void fixture32()
    {
        // Both rows must give the same results. With namespace processing off, elements carry only
        // their qualified names, so the lookups checked here must work without namespace URIs.
        QFETCH(bool, espacios);
        QDomDocument doc;
        if (espacios)
            doc = Xml::cargaTexto(documento32());
        else
            QVERIFY(doc.setContent(documento32(), false));
        QCOMPARE(Cfdi::versionDeDocumento(doc), Cfdi::Version::V32);
        QCOMPARE(Cfdi::leeUUID(doc), u"0A1B2C3D-0000-4000-8000-00000000ABCD"_s);

        // The fixture's text has accented letters and 'Ñ', which must come back unchanged from
        // either DOM.
        const Cfdv32::Comprobante c = Cfdv32::getComprobante(doc);
        QCOMPARE(c.getFormaDePago(), u"Pago en una sola exhibición"_s);
        QCOMPARE(c.getEmisor().getNombre(), u"Donataria Ñandú AC"_s);
        QCOMPARE(c.getEmisor().getDomicilioFiscal().getMunicipio(), u"Puebla"_s);
        QCOMPARE(c.getEmisor().getExpedidoEn().existe(), false);
        QCOMPARE(c.getEmisor().getRegimenFiscal().first().getRegimen(), u"Personas morales con fines no lucrativos"_s);
        // The receptor has no name or address: the address handle reports not existing and its
        // getters read empty.
        QCOMPARE(c.getReceptor().getNombre(), QString());
        QCOMPARE(c.getReceptor().getDomicilio().existe(), false);
        QCOMPARE(c.getReceptor().getDomicilio().getCodigoPostal(), QString());

        const QList<Cfdv32::Concepto> conceptos = c.getConceptos();
        QCOMPARE(conceptos.size(), 1);
        // Three fields per customs entry. The concept's second entry has no Aduana, so its part of
        // the cell ends with an empty field.
        const auto aduana = [](const Cfdv32::InformacionAduanera &i) {
            return QStringList{i.getNumero(), i.getFecha(), i.getAduana()};
        };
        QCOMPARE(junta<Cfdv32::InformacionAduanera>(conceptos.first().getInformacionAduanera(), aduana),
                 u"10 47 3807 8003832|2016-04-01|Veracruz;10 47 3807 8003833|2016-04-02|"_s);
        QCOMPARE(conceptos.first().getCuentaPredial().getNumero(), u"PRED-77"_s);
        const QList<Cfdv32::Parte> partes = conceptos.first().getParte();
        // The two parts lack different attributes. The first has no unit or amount; the second has
        // no identifier, unit price or amount. Each missing one leaves an empty field.
        QCOMPARE(junta<Cfdv32::Parte>(partes,
                                      [](const Cfdv32::Parte &p) {
                                          return QStringList{p.getCantidad(),         p.getUnidad(),
                                                             p.getNoIdentificacion(), p.getDescripcion(),
                                                             p.getValorUnitario(),    p.getImporte()};
                                      }),
                 u"4||T-1|Tornillo|1.50|;1.5|m||Cable||"_s);
        // A part's customs data is separate from the concept's own: the first part has one entry
        // and the last none.
        QCOMPARE(junta<Cfdv32::InformacionAduanera>(partes.first().getInformacionAduanera(), aduana),
                 u"10 47 3807 8003834|2016-04-03|Manzanillo"_s);
        QVERIFY(partes.last().getInformacionAduanera().isEmpty());
        QCOMPARE(c.getImpuestos().getRetenciones().size(), 0);

        const Cfdi::Complemento comp = c.getComplemento();
        // The complement has three children: one Donatarias, one payroll 1.2 and the stamp read
        // below, with no 1.1 payroll and no local taxes.
        QCOMPARE(comp.hijos().size(), 3);
        const QList<Donat::Donatarias> donatarias = comp.getDonatarias();
        QCOMPARE(donatarias.size(), 1);
        // Rebinds from the found element, as the payroll tests do.
        const Donat::Donatarias d = Donat::getDonatarias(donatarias.first().elemento());
        QCOMPARE(d.getVersion(), u"1.1"_s);
        QCOMPARE(d.getNoAutorizacion(), u"123456"_s);
        QCOMPARE(d.getFechaAutorizacion(), u"2015-01-01"_s);
        QCOMPARE(d.getLeyenda(), u"Este comprobante ampara un donativo"_s);
        QCOMPARE(comp.getNominas12().size(), 1);
        QVERIFY(comp.getNominas11().isEmpty());
        QVERIFY(comp.getImpuestosLocales().isEmpty());

        // Stamp 1.0: lower-camel names behind the 1.1 getters.
        const Tfd::TimbreFiscalDigital t = comp.getTimbreFiscalDigital();
        QCOMPARE(t.getVersion(), u"1.0"_s);
        QCOMPARE(t.getFechaTimbrado(), u"2016-05-01T10:05:00"_s);
        QCOMPARE(t.getSelloCFD(), u"abc"_s);
        QCOMPARE(t.getNoCertificadoSAT(), u"00001000000000000001"_s);
        QCOMPARE(t.getSelloSAT(), u"def"_s);
        QCOMPARE(t.getRfcProvCertif(), QString());

        // The addenda's first child is in its own namespace, and espacioDe reports it the same
        // with and without namespace processing.
        QVERIFY(c.getAddenda().existe());
        QCOMPARE(Xml::espacioDe(c.getAddenda().hijos().first()), u"urn:ejemplo"_s);
    }

    // A document nested deeper than the limit is refused while it is parsed,
    // whatever its encoding; one at the limit loads whole.
    void profundidad_data()
    {
        QTest::addColumn<int>("niveles"); // of the whole document, the root being 1
        QTest::addColumn<bool>("utf16");
        // Three depths per encoding: exactly at the limit, one above it, and far above it at 5000.
        // They run in UTF-8 and in UTF-16 with a byte order mark.
        for (const bool utf16 : {false, true}) {
            const char *codificacion = utf16 ? "UTF-16" : "UTF-8";
            for (const int niveles : {Xml::PROFUNDIDAD_MAXIMA, Xml::PROFUNDIDAD_MAXIMA + 1, 5000})
                QTest::addRow("%d niveles, %s", niveles, codificacion) << niveles << utf16;
        }
    }
    void profundidad()
    {
        QFETCH(int, niveles);
        QFETCH(bool, utf16);
        // Starts from a real 3.3 file, so the loaded result can be checked against that file's
        // UUID.
        QFile f(ruta(u"v33-ingreso-02-valid.xml"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        // An Addenda of nested elements below the root: Comprobante and Addenda
        // are the first two levels.
        QString texto = QString::fromUtf8(original);
        // Inserting just before the last closing root tag makes the Addenda the root's last child
        // element, which the depth walk below relies on.
        const qsizetype cierre = texto.lastIndexOf(u"</cfdi:Comprobante>"_s);
        QVERIFY(cierre > 0);
        // The root and the Addenda take two levels, so niveles 5000 gives 4998 nested <a>
        // elements, all opened first, then all closed.
        const int dentro = niveles - 2;
        texto.insert(cierre, u"<cfdi:Addenda>"_s + u"<a>"_s.repeated(dentro) + u"</a>"_s.repeated(dentro)
                                 + u"</cfdi:Addenda>"_s);
        QByteArray bytes = texto.toUtf8();
        // For UTF-16 the declaration changes too, so it matches the bytes. The check before it
        // ensures there was a declaration to change, and the encoder writes a byte order mark.
        if (utf16) {
            QVERIFY(texto.contains(u"encoding=\"UTF-8\""_s));
            texto.replace(u"encoding=\"UTF-8\""_s, u"encoding=\"UTF-16\""_s);
            QStringEncoder codificador(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
            bytes = codificador(texto);
        }
        // Well-formed: only its depth can refuse it.
        QXmlStreamReader lector(bytes);
        // Any error at this point would come from the generated text, not from cargaTexto's depth
        // handling.
        while (!lector.atEnd())
            lector.readNext();
        QVERIFY2(!lector.hasError(), qPrintable(lector.errorString()));

        // Above the limit the parse must throw; exactly at PROFUNDIDAD_MAXIMA the document must
        // load.
        if (niveles > Xml::PROFUNDIDAD_MAXIMA) {
            QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, Xml::cargaTexto(bytes));
            return;
        }
        const QDomDocument doc = Xml::cargaTexto(bytes);
        // The UUID matches the unmodified file, so the added addenda left the rest of the document
        // intact.
        QCOMPARE(Cfdi::leeUUID(doc), Cfdi::leeUUID(Xml::cargaTexto(original)));
        int profundidad = 0;
        // Follows last child elements from the root through the Addenda and each <a>. The count
        // equals niveles only when the whole chain was kept.
        for (QDomElement e = doc.documentElement(); !e.isNull(); e = e.lastChildElement())
            ++profundidad;
        QCOMPARE(profundidad, niveles);
    }

    void errores_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QByteArray>("xml");
        // Rows with a path go through loadComprobante; rows with an empty path go through
        // cargaTexto and the bindings.
        QTest::newRow("archivo inexistente") << ruta(u"no-existe.xml"_s) << QByteArray();
        // A folder exists but cannot be read as a document, and must throw like a missing file.
        QTest::newRow("carpeta") << ruta(u"unstamped"_s) << QByteArray();
        QTest::newRow("texto vacío") << QString() << QByteArray();
        QTest::newRow("mal formado")
            << QString()
            << QByteArray(
                   "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\"><cfdi:Emisor></cfdi:Comprobante>");
        // The cfdi prefix is used without a declaration.
        QTest::newRow("prefijo sin declarar") << QString() << QByteArray("<cfdi:Comprobante version=\"3.2\"/>");
        // A well-formed root with no namespace at all.
        QTest::newRow("sin espacio de nombres") << QString() << QByteArray("<Comprobante version=\"3.2\"/>");
        // A well-formed root in a namespace, but not a Comprobante.
        QTest::newRow("raíz ajena") << QString()
                                    << QByteArray(
                                           "<nomina12:Nomina xmlns:nomina12=\"http://www.sat.gob.mx/nomina12\"/>");
    }
    void errores()
    {
        QFETCH(QString, archivo);
        QFETCH(QByteArray, xml);
        // Path rows stop here once loading has thrown EXmlError.
        if (!archivo.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, Cfdv32::loadComprobante(archivo));
            return;
        }
        // The outer check needs EXmlError from some step. If parsing throws, the inner check never
        // runs. Otherwise the 3.3 binding must throw, and the 3.2 binding must then throw out of
        // the lambda.
        const auto enlaza = [&] {
            const QDomDocument doc = Xml::cargaTexto(xml);
            QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, Cfdv33::getComprobante(doc));
            Cfdv32::getComprobante(doc);
        };
        QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, enlaza());
    }

    // Payment complements 1.0 and 2.0 through one binding, found below the
    // root of a 3.3 or a 4.0 document.
    void pagos_data()
    {
        // impuestosP and impuestosDR list each tax entry with "R:" or "T:" in front, withholdings
        // before transfers within each block. Version 1.0 has no taxes or totals, so those cells
        // are empty.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("montoTotalPagos");
        QTest::addColumn<QString>("pagos");  // FechaPago|FormaDePagoP|MonedaP|TipoCambioP|Monto|documentos
        QTest::addColumn<QString>("doctos"); // the first of each payment:
        // IdDocumento|NumParcialidad|ImpSaldoAnt|ImpPagado|ImpSaldoInsoluto|MonedaDR|EquivalenciaDR|TipoCambioDR|
        // MetodoDePagoDR|ObjetoImpDR
        QTest::addColumn<QString>("impuestosP");  // R or T:Base|Impuesto|TipoFactor|TasaOCuota|Importe
        QTest::addColumn<QString>("impuestosDR"); // the same, of the first document of each payment
        QTest::newRow("v33-pagos10-05.xml")
            << u"v33-pagos10-05.xml"_s << u"1.0"_s << u""_s << u"2019-10-29T13:29:00|03|MXN||4000.00|1"_s
            << u"1A3CD882-EB73-484A-6971-1C2D29C9F264|1|4000.00|4000.00|0.00|USD||0.050522|PPD|"_s << u""_s << u""_s;
        QTest::newRow("v40-pagos20-01-iva16-sat970701.xml")
            << u"v40-pagos20-01-iva16-sat970701.xml"_s << u"2.0"_s << u"17852.75"_s
            << u"2020-01-02T22:40:38|03|MXN||17852.75|1"_s
            << u"6d7434a6-e3f2-47ad-9e4c-08849946afa0|1|17852.75|17852.75|0.00|MXN||||02"_s
            << u"T:15390.30|002|Tasa|0.160000|2462.45"_s << u"T:15390.30|002|Tasa|0.160000|2462.45"_s;
        // Two payments. The first contributes one transfer; the second two withholdings then one
        // transfer. Payment-level withholdings have empty Base, TipoFactor and TasaOCuota, so they
        // read as "R:|001|||242.6950".
        QTest::newRow("v40-pagos20-02-2pagos-retenciones.xml")
            << u"v40-pagos20-02-2pagos-retenciones.xml"_s << u"2.0"_s << u"16386.33"_s
            << u"2023-05-20T22:15:29|03|MXN|1|14072.73|1;2023-05-22T22:15:59|03|MXN|1|2313.60|1"_s
            << u"555E3C48-C6C5-5FCC-BAF5-18C9E953FE59|1|14072.73|14072.73|0.00|MXN|1|||02;"
               "AB595AD4-E1A8-5A8B-B1B1-E7EE6D4AB7B0|1|2313.60|2313.60|0.00|MXN|1|||02"_s
            << u"T:12131.6600|002|Tasa|0.160000|1941.0656;R:|001|||242.6950;R:|002|||258.9556;"
               "T:2426.9500|002|Tasa|0.160000|388.3120"_s
            << u"T:12131.6600|002|Tasa|0.160000|1941.0656;R:2426.9500|001|Tasa|0.100000|242.6950;"
               "R:2426.9500|002|Tasa|0.106700|258.9556;T:2426.9500|002|Tasa|0.160000|388.3120"_s;
        // One payment with 38 related documents; only the first is listed, and its IdDocumento is
        // empty.
        QTest::newRow("v40-pagos20-03-38-doctos.xml")
            << u"v40-pagos20-03-38-doctos.xml"_s << u"2.0"_s << u"3475821.96"_s
            << u"2023-06-01T08:37:37|03|MXN|1|3475821.96|38"_s << u"|1|21058.79|21058.79|0|MXN|1|||02"_s
            << u"T:3475821.96|002|Tasa|0.000000|0.00"_s << u"T:21058.79|002|Tasa|0.000000|0.00"_s;
    }
    void pagos()
    {
        QFETCH(QString, archivo);
        const QDomDocument doc = Xml::cargaArchivo(ruta(archivo));
        // pagosDelComprobante takes the root and returns the payment complements found below it;
        // each row expects one.
        const QList<Pagos::Pagos> todos = Pagos::pagosDelComprobante(doc.documentElement());
        QCOMPARE(todos.size(), 1);
        // Rebinds from the found element with getPagos, so both ways of reaching the complement
        // are used.
        const Pagos::Pagos p = Pagos::getPagos(todos.first().elemento());
        QVERIFY(p.existe());
        QTEST(p.getVersion(), "version");
        QTEST(p.getTotales().getMontoTotalPagos(), "montoTotalPagos");
        // Flattens a list of tax blocks. Each entry gets its own prefix: every ';' that junta puts
        // between entries becomes ";R:" or ";T:". So two withholdings a and b give "R:a;R:b".
        const auto impuestos = [](const QList<Pagos::ImpuestosPago> &lista) {
            QStringList r;
            for (const Pagos::ImpuestosPago &i : lista) {
                const auto campos = [](const Pagos::ImpuestoPago &t) {
                    return QStringList{t.getBase(), t.getImpuesto(), t.getTipoFactor(), t.getTasaOCuota(),
                                       t.getImporte()};
                };
                // An empty side is skipped, so a block with only transfers adds no bare "R:".
                if (!i.getRetenciones().isEmpty())
                    r.append(u"R:"_s
                             + junta<Pagos::ImpuestoPago>(i.getRetenciones(), campos).replace(u";"_s, u";R:"_s));
                if (!i.getTraslados().isEmpty())
                    r.append(u"T:"_s + junta<Pagos::ImpuestoPago>(i.getTraslados(), campos).replace(u";"_s, u";T:"_s));
            }
            return r;
        };
        QStringList doctos;
        QStringList impuestosP;
        QStringList impuestosDR;
        for (const Pagos::Pago &pago : p.getPago()) {
            // Only the first related document of each payment is inspected.
            const auto d = pago.getDoctoRelacionado().first();
            doctos.append(QStringList{d.getIdDocumento(), d.getNumParcialidad(), d.getImpSaldoAnt(), d.getImpPagado(),
                                      d.getImpSaldoInsoluto(), d.getMonedaDR(), d.getEquivalenciaDR(),
                                      d.getTipoCambioDR(), d.getMetodoDePagoDR(), d.getObjetoImpDR()}
                              .join(u'|'));
            impuestosP += impuestos(pago.getImpuestos());
            // getImpuestosDR returns a single handle, wrapped in a one-item list to reuse the same
            // flattening. It is skipped when absent, so 1.0 rows stay empty.
            if (d.getImpuestosDR().existe())
                impuestosDR += impuestos({d.getImpuestosDR()});
        }
        // The last field is the number of related documents, e.g. 38 in the third row.
        QTEST(junta<Pagos::Pago>(p.getPago(),
                                 [](const Pagos::Pago &i) {
                                     return QStringList{
                                         i.getFechaPago(), i.getFormaDePagoP(),
                                         i.getMonedaP(),   i.getTipoCambioP(),
                                         i.getMonto(),     QString::number(i.getDoctoRelacionado().size())};
                                 }),
              "pagos");
        QTEST(doctos.join(u';'), "doctos");
        QTEST(impuestosP.join(u';'), "impuestosP");
        QTEST(impuestosDR.join(u';'), "impuestosDR");
    }

    // Elements are found by namespace, whatever the prefix (or none); a Pagos
    // of another namespace, or below another root, is no payment complement.
    void pagosPorEspacio_data()
    {
        // Each row replaces every occurrence of de with a in the file text and expects that many
        // payment complements. "otro prefijo" renames pago20 to p in the declaration and in the
        // tags. "otra raíz" moves the root, its schemaLocation included, to another namespace.
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("a");
        QTest::addColumn<int>("pagos");
        QTest::newRow("otro prefijo") << u"pago20"_s << u"p"_s << 1;
        // Turns the prefixed declaration into a default one; the slot then strips the prefix from
        // the tags.
        QTest::newRow("espacio por omisión") << u"xmlns:pago20="_s << u"xmlns="_s << 1;
        // Changing only the namespace URI, with prefix and tags unchanged, hides the complement.
        QTest::newRow("otro espacio") << u"http://www.sat.gob.mx/Pagos20"_s << u"http://www.sat.gob.mx/Pagos30"_s << 0;
        QTest::newRow("otra raíz") << u"http://www.sat.gob.mx/cfd/4"_s << u"http://www.sat.gob.mx/cfd/5"_s << 0;
    }
    void pagosPorEspacio()
    {
        QFETCH(QString, de);
        QFETCH(QString, a);
        QFETCH(int, pagos);
        QFile f(ruta(u"v40-pagos20-02-2pagos-retenciones.xml"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString texto = QString::fromUtf8(f.readAll());
        // Ensures the text to replace is there, so no row can pass by changing nothing.
        QVERIFY(texto.contains(de));
        texto.replace(de, a);
        // Without a prefix the elements are written unqualified.
        if (a == u"xmlns="_s)
            texto.replace(u"pago20:"_s, QString());
        // The edited text goes back through cargaTexto, so it must still parse after the changes.
        const QList<Pagos::Pagos> todos = Pagos::pagosDelComprobante(Xml::cargaTexto(texto.toUtf8()).documentElement());
        QCOMPARE(todos.size(), pagos);
        if (pagos == 0)
            return;
        // Each payment's amount and the paid amount of its first document, the same values the
        // unedited file gives.
        QCOMPARE(
            junta<Pagos::Pago>(todos.first().getPago(),
                               [](const Pagos::Pago &i) {
                                   return QStringList{i.getMonto(), i.getDoctoRelacionado().first().getImpPagado()};
                               }),
            u"14072.73|14072.73;2313.60|2313.60"_s);
    }

    // A binding of the wrong element is null, and a null handle reads empty.
    void enlacesNulos()
    {
        // Complement getters given a whole 3.3 document return null handles rather than throwing.
        const QDomDocument doc = Xml::cargaArchivo(ruta(u"v33-ingreso-02-valid.xml"_s));
        QVERIFY(!Nomina12::getNomina(doc).existe());
        QVERIFY(!Nomina11::getNomina(doc).existe());
        QVERIFY(!Implocal::getImpuestosLocales(doc).existe());
        QVERIFY(!Donat::getDonatarias(doc).existe());
        // A null QDomElement also gives a null binding.
        QVERIFY(!Nomina12::getNomina(QDomElement()).existe());
        QVERIFY(!Pagos::getPagos(doc).existe());
        QVERIFY(Pagos::pagosDelComprobante(doc.documentElement()).isEmpty());

        // A default-constructed Comprobante is a null handle: getters read empty, lists are empty
        // and nested handles read empty too.
        const Cfdv33::Comprobante nulo;
        QVERIFY(!nulo.existe());
        QCOMPARE(nulo.getTotal(), QString());
        QVERIFY(nulo.getConceptos().isEmpty());
        QVERIFY(nulo.getComplemento().isEmpty());
        QCOMPARE(nulo.getEmisor().getRfc(), QString());
        // Three nested handles on a null comprobante (complement, stamp, UUID) still give an empty
        // string.
        QCOMPARE(Cfdv32::Comprobante().getComplemento().getTimbreFiscalDigital().getUUID(), QString());
        QCOMPARE(Cfdi::leeUUID(QDomDocument()), QString());
        QCOMPARE(Cfdi::versionDeDocumento(QDomDocument()), Cfdi::Version::Desconocida);
        // Unlike the getters above, getComprobante throws for a document without a root rather
        // than returning a null handle.
        QVERIFY_THROWS_EXCEPTION(Xml::EXmlError, Cfdv33::getComprobante(QDomDocument()));
    }

    // Each thread parses and binds its own documents: nothing is shared.
    void hilos()
    {
        // Collects every test-data file once before any thread starts; the threads only read this
        // list.
        QStringList archivos;
        QDirIterator it(Soporte::datos(u"cfdi"_s), {u"*.xml"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            archivos.append(it.next());
        // Parses each file afresh and records its UUID and the tag name of the first child of
        // Conceptos, prefix included. The result depends only on the files, so every run must
        // match.
        const auto lee = [&archivos] {
            QStringList r;
            for (const QString &a : archivos) {
                const QDomDocument doc = Xml::cargaArchivo(a);
                // The root's own namespace: 3.x and 4.0 documents alike.
                const Xml::Elemento raiz(doc.documentElement());
                const QString ns = Xml::espacioDe(raiz.elemento());
                // hijo looks Conceptos up in the root's own namespace, so the same call serves
                // cfd/3 and cfd/4 roots.
                r.append(Cfdi::leeUUID(doc) + u'|'
                         + Xml::Elemento(raiz.hijo(ns, u"Conceptos"_s)).hijos().first().tagName());
            }
            return r;
        };
        // Single-threaded reference, taken before the threads start.
        const QStringList esperado = lee();
        // Sized to four up front, so threads write existing slots and never resize the list; each
        // thread writes only its own index.
        QList<QStringList> resultados(4);
        std::vector<std::thread> hilos;
        // Four threads run five passes each. Each pass overwrites the slot, so only the last is
        // compared, but every pass runs alongside the other threads.
        for (int i = 0; i < 4; ++i)
            hilos.emplace_back([&, i] {
                for (int vuelta = 0; vuelta < 5; ++vuelta)
                    resultados[i] = lee();
            });
        // Joining before comparing makes every write to resultados visible to this thread.
        for (std::thread &h : hilos)
            h.join();
        for (const QStringList &r : resultados)
            QCOMPARE(r, esperado);
    }
};

// Creates a QCoreApplication without a GUI and runs every slot. The moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TstXml)
#include "tst_xml.moc"
