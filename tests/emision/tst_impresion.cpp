// The printed invoice, read back from outside: the PDF's text through
// poppler's pdftotext, its QR through pdftoppm and zbarimg, the stamp's
// cadena against the SAT's own stylesheet through xsltproc; the total in
// words against a table; long documents paged with their header; nothing
// written where it cannot be written whole.
#include "CatalogosCfdi40.h"
#include "Constantes.h"
#include "Decimal.h"
#include "Errores.h"
#include "ImporteLetra.h"
#include "ImpresionCfdi40.h"
#include "Soporte.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace Constantes;

namespace {

// The timbre's cadena stylesheet, read from the source tree, is the reference cadenaTimbre checks
// the printer's cadena against.
const QString kSatTfd = QStringLiteral(TABULO_SOURCE_DIR
                                       "/tools/fake-pac/sat/www.sat.gob.mx/sitio_internet/cfd/TimbreFiscalDigital/"
                                       "cadenaoriginal_TFD_1_1.xslt");

// A missing or unreadable sample gives empty bytes here, and that stops the run instead of letting
// a test compare against nothing.
QByteArray muestra(const QString &nombre)
{
    const QByteArray xml = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + nombre));
    if (xml.isEmpty())
        qFatal("no se leyó la muestra %s", qPrintable(nombre));
    return xml;
}

// With -layout the columns keep their places; "-" sends the text to standard output. A page of 0
// extracts the whole document, and any other page is both -f and -l, so that page alone is
// extracted.
QString texto(const QString &pdf, int pagina = 0)
{
    QStringList args = {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (pagina > 0)
        args << QStringLiteral("-f") << QString::number(pagina) << QStringLiteral("-l") << QString::number(pagina);
    args << pdf << QStringLiteral("-");
    return QString::fromUtf8(Soporte::herramienta(QStringLiteral("pdftotext"), args));
}

// The count comes from pdfinfo's "Pages:" line. If the line is not found the result is -1, which
// fails the n >= 3 check in the paginas slot.
int paginas(const QString &pdf)
{
    const QString info = QString::fromUtf8(Soporte::herramienta(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The sample's TFD as a document of its own, for the SAT's stylesheet.
QByteArray timbreSolo(const QByteArray &xml)
{
    // The document is parsed with namespaces on, which elementsByTagNameNS needs to find the TFD
    // element by its SAT namespace.
    QDomDocument doc;
    doc.setContent(xml, true);
    const QDomNodeList tfd = doc.elementsByTagNameNS(QStringLiteral("http://www.sat.gob.mx/TimbreFiscalDigital"),
                                                     QStringLiteral("TimbreFiscalDigital"));
    QDomDocument solo;
    // The first TFD element is deep-copied into a document of its own, so the stylesheet sees it
    // as the root.
    solo.appendChild(solo.importNode(tfd.at(0), true));
    // An indent of -1 adds no whitespace at all, so nothing is inserted between the copied nodes.
    return solo.toByteArray(-1);
}

// Sample 07 with its lines replaced: `n` short ones and, after the first
// `largaEn`, one whose description is `larga`.
QByteArray conLineas(int n, int largaEn, const QString &larga)
{
    QString xml = QString::fromUtf8(muestra(QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml")));
    // The span runs from the first "<cfdi:Concepto " up to, but not including,
    // "</cfdi:Conceptos>", and stands as the template for every generated line.
    const qsizetype inicio = xml.indexOf(QStringLiteral("<cfdi:Concepto "));
    const qsizetype fin = xml.indexOf(QStringLiteral("</cfdi:Conceptos>"));
    const QString uno = xml.mid(inicio, fin - inicio);
    QString todos;
    for (int i = 1; i <= n; ++i) {
        QString c = uno;
        // Each copy gets a three-digit code and description: i = 7 gives "ART-007" and "Artículo
        // de prueba 007".
        c.replace(QStringLiteral("Descripcion=\"SERVICIOS DE FACTURACION\""),
                  QStringLiteral("NoIdentificacion=\"ART-%1\" Descripcion=\"Artículo de prueba %1\"")
                      .arg(i, 3, 10, QLatin1Char('0')));
        todos += c;
        // The long line goes right after line largaEn, so with 40 it sits between ART-040 and
        // ART-041.
        if (i == largaEn) {
            QString l = uno;
            l.replace(QStringLiteral("SERVICIOS DE FACTURACION"), larga);
            todos += l;
        }
    }
    // The generated lines replace the original span, leaving the rest of the sample as it was.
    xml.replace(inicio, fin - inicio, todos);
    return xml.toUtf8();
}

} // namespace

class TestImpresion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void importeLetra_data();
    void importeLetra();
    void impresa_data();
    void impresa();
    void cadenaTimbre_data();
    void cadenaTimbre();
    void paginas();
    void rechazos_data();
    void rechazos();
    void sinEscribir_data();
    void sinEscribir();

private:
    // The catalogs are opened once in initTestCase and lent to TDatosImpresion in each slot that
    // prints with them.
    std::unique_ptr<TCatalogosCfdi40> m_catalogos;
    // This directory lasts for the whole run; the paginas slot writes its PDF here.
    QTemporaryDir m_dir;
};

// A missing tool stops every slot, because each check reads the PDF through one of them.
void TestImpresion::initTestCase()
{
    // The checks read the PDF from outside: without these tools nothing here proves anything.
    for (const char *herramienta : {"pdftotext", "pdftoppm", "pdfinfo", "zbarimg", "xsltproc"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(herramienta)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("Falta el programa %1: tools/setup.sh lo instala (poppler-utils, "
                                            "zbar-tools, xsltproc).")
                                 .arg(QString::fromLatin1(herramienta))));
    QVERIFY(m_dir.isValid());
    // The catalogs are read from the program folder's Catalogos.db.
    m_catalogos = std::make_unique<TCatalogosCfdi40>(
        QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")));
}

void TestImpresion::importeLetra_data()
{
    QTest::addColumn<QString>("importe");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("esperado");
    const QString mxn = QStringLiteral("MXN"), pesos = QStringLiteral("Peso Mexicano");
    // Each entry's amount also names its data row.
    const struct {
        const char *importe, *esperado;
    } pesosMexicanos[] = {
        {"0", "CERO PESOS 00/100 M.N."},
        {"1", "UN PESO 00/100 M.N."},
        {"1.50", "UN PESO 50/100 M.N."},
        {"16", "DIECISÉIS PESOS 00/100 M.N."},
        {"21", "VEINTIÚN PESOS 00/100 M.N."},
        {"29", "VEINTINUEVE PESOS 00/100 M.N."},
        {"31", "TREINTA Y UN PESOS 00/100 M.N."},
        {"100", "CIEN PESOS 00/100 M.N."},
        {"101", "CIENTO UN PESOS 00/100 M.N."},
        {"115", "CIENTO QUINCE PESOS 00/100 M.N."},
        {"500", "QUINIENTOS PESOS 00/100 M.N."},
        {"700", "SETECIENTOS PESOS 00/100 M.N."},
        {"900", "NOVECIENTOS PESOS 00/100 M.N."},
        {"1000", "MIL PESOS 00/100 M.N."},
        {"1001", "MIL UN PESOS 00/100 M.N."},
        {"1234.56", "MIL DOSCIENTOS TREINTA Y CUATRO PESOS 56/100 M.N."},
        {"21000", "VEINTIÚN MIL PESOS 00/100 M.N."},
        {"100100", "CIEN MIL CIEN PESOS 00/100 M.N."},
        {"551731.09", "QUINIENTOS CINCUENTA Y UN MIL SETECIENTOS TREINTA Y UN PESOS 09/100 M.N."},
        {"1000000", "UN MILLÓN DE PESOS 00/100 M.N."},
        {"1001000", "UN MILLÓN MIL PESOS 00/100 M.N."},
        {"2500000.50", "DOS MILLONES QUINIENTOS MIL PESOS 50/100 M.N."},
        {"21000000", "VEINTIÚN MILLONES DE PESOS 00/100 M.N."},
        {"1000000000", "MIL MILLONES DE PESOS 00/100 M.N."},
        {"0.995", "UN PESO 00/100 M.N."},
        {"3327.01", "TRES MIL TRESCIENTOS VEINTISIETE PESOS 01/100 M.N."},
    };
    for (const auto &f : pesosMexicanos)
        QTest::newRow(f.importe) << QString::fromLatin1(f.importe) << mxn << pesos << QString::fromUtf8(f.esperado);
    // Other currencies get no noun. The code follows the cents, and the upper-cased name, when one
    // is given, follows in parentheses.
    QTest::newRow("USD") << QStringLiteral("1234.56") << QStringLiteral("USD") << QStringLiteral("Dólar americano")
                         << QStringLiteral("MIL DOSCIENTOS TREINTA Y CUATRO 56/100 USD (DÓLAR AMERICANO)");
    QTest::newRow("USD millón") << QStringLiteral("1000000") << QStringLiteral("USD")
                                << QStringLiteral("Dólar americano")
                                << QStringLiteral("UN MILLÓN 00/100 USD (DÓLAR AMERICANO)");
    // Three decimals give a denominator of 1000, so 12.5 becomes 500/1000.
    QTest::newRow("KWD, tres decimales") << QStringLiteral("12.5") << QStringLiteral("KWD")
                                         << QStringLiteral("Dinar kuwaití")
                                         << QStringLiteral("DOCE 500/1000 KWD (DINAR KUWAITÍ)");
    // With no name, the parentheses are left out and only the code follows.
    QTest::newRow("EUR sin nombre") << QStringLiteral("1") << QStringLiteral("EUR") << QString()
                                    << QStringLiteral("UN 00/100 EUR");
}

void TestImpresion::importeLetra()
{
    QFETCH(QString, importe);
    QFETCH(QString, moneda);
    QFETCH(QString, nombre);
    QFETCH(QString, esperado);
    // The amount is read the way the printer receives it; text that does not read as a decimal
    // fails here, before the spelling is compared.
    const std::optional<TDecimal> d = TDecimal::lee(importe);
    QVERIFY(d);
    QCOMPARE(ImporteLetra::texto(*d, moneda, nombre), esperado);
}

void TestImpresion::impresa_data()
{
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("textos");
    // The url gives the UUID, the issuer and receiver RFCs, the total and the fe value exactly as
    // the printer must encode them in the QR.
    QTest::newRow("02, con descuento") << QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml")
                                       << QStringLiteral("https://verificacfdi.facturaelectronica.sat.gob.mx/"
                                                         "default.aspx?id=6F35D3B5-3651-5370-BC2C-14CDBE384CD7&re="
                                                         "EKU9003173C9&rr=MCI7306249Y1&tt=3327.01&fe=KklI5Q==")
                                       << QStringList{
                                              QStringLiteral("6F35D3B5-3651-5370-BC2C-14CDBE384CD7"),
                                              QStringLiteral("EKU9003173C9"),
                                              QStringLiteral("MCI7306249Y1"),
                                              QStringLiteral("$3,327.01"),
                                              QStringLiteral("$956.04"),
                                              QStringLiteral("TRES MIL TRESCIENTOS VEINTISIETE PESOS 01/100 M.N."),
                                              QStringLiteral("Portable tetris gamepad pro++"),
                                              QStringLiteral("01 - Efectivo"),
                                              QStringLiteral("G03 - Gastos en general")};
    QTest::newRow("07, retenciones") << QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml")
                                     << QStringLiteral("https://verificacfdi.facturaelectronica.sat.gob.mx/"
                                                       "default.aspx?id=1E5A6E1B-9C1B-5319-BFED-123BD143A310&re="
                                                       "EKU9003173C9&rr=ICV060329BY0&tt=1191.95&fe=35je/w==")
                                     << QStringList{QStringLiteral("1E5A6E1B-9C1B-5319-BFED-123BD143A310"),
                                                    QStringLiteral("ICV060329BY0"),
                                                    QStringLiteral("$1,191.95"),
                                                    QStringLiteral("T-1000"),
                                                    QStringLiteral("MIL CIENTO NOVENTA Y UN PESOS 95/100 M.N."),
                                                    QStringLiteral("Retención IVA (002) Tasa 0.106667"),
                                                    QStringLiteral("$258.40"),
                                                    QStringLiteral("PPD - Pago en parcialidades o diferido")};
    QTest::newRow("08, moneda extranjera")
        << QStringLiteral("v40-ingreso-08-moneda-amd-single-quotes.xml")
        << QStringLiteral("https://verificacfdi.facturaelectronica.sat.gob.mx/"
                          "default.aspx?id=96b0ed9e-4f1a-43b0-b720-f77663891c68&re="
                          "EKU9003173C9&rr=URE180429TM6&tt=198.96&fe=66kyYA==")
        << QStringList{QStringLiteral("96b0ed9e-4f1a-43b0-b720-f77663891c68"),
                       QStringLiteral("URE180429TM6"),
                       QStringLiteral("198.96 AMD"),
                       QStringLiteral("CIENTO NOVENTA Y OCHO 96/100 AMD (DRAM ARMENIO)"),
                       QStringLiteral("AMD - Dram armenio"),
                       QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA")};
    // The url keeps the RFC's ampersand escaped as "&amp;", while the printed text must show a
    // plain "&". The total goes into the url as 15390.3 but is printed as $15,390.30.
    QTest::newRow("06, RFC con &") << QStringLiteral("v40-ingreso-06-noobjeto-rfc-ampersand.xml")
                                   << QStringLiteral("https://verificacfdi.facturaelectronica.sat.gob.mx/"
                                                     "default.aspx?id=6d7434a6-e3f2-47ad-9e4c-08849946afa0&re="
                                                     "H&amp;E951128469&rr=KIJ0906199R1&tt=15390.3&fe=qEZ1gg==")
                                   << QStringList{QStringLiteral("H&E951128469"), QStringLiteral("$15,390.30")};
}

void TestImpresion::impresa()
{
    QFETCH(QString, archivo);
    QFETCH(QString, url);
    QFETCH(QStringList, textos);
    const QByteArray xml = muestra(archivo);
    // The verification url is built from the XML alone, with no PDF, and checked before printing.
    QCOMPARE(ImpresionCfdi40::urlVerificacion(xml), url);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("factura.pdf"));
    TDatosImpresion datos;
    datos.catalogos = m_catalogos.get();
    datos.logo = Soporte::leeArchivo(QStringLiteral(TABULO_SOURCE_DIR "/resources/images/EMPRESADEFAULT.jpg"));
    ImpresionCfdi40::escribe(xml, datos, pdf);
    // Owner-only: read and write for the owner, nothing for group or others.
    const QFileDevice::Permissions otros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permisos = QFileInfo(pdf).permissions();
    // No group or other bit may be set, and the owner must be able to read and write.
    QVERIFY(!(permisos & otros));
    QVERIFY(permisos.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // Whitespace runs are collapsed, so each expected text matches however -layout spaces the
    // columns.
    const QString leido = texto(pdf).simplified();
    for (const QString &t : std::as_const(textos))
        QVERIFY2(leido.contains(t), qPrintable(t + QStringLiteral(" no está en: ") + leido));
    // Even a one-page invoice carries its page footer, filled in as 1 of 1.
    QVERIFY(leido.contains(IMPRESION_PAGINA.arg(1).arg(1)));
    // The QR read from the rendered first page must decode to the same url urlVerificacion
    // returned.
    QCOMPARE(Soporte::qrPagina1(pdf, dir.path()), url);
}

void TestImpresion::cadenaTimbre_data()
{
    QTest::addColumn<QString>("archivo");
    // Three samples, among them one with global information, related documents and third parties.
    for (const char *a : {"v40-ingreso-02-valid-eku-finkok.xml", "v40-ingreso-08-moneda-amd-single-quotes.xml",
                          "v40-ejemplo-01-bom-global-relacionados-terceros.xml"})
        QTest::newRow(a) << QString::fromLatin1(a);
}

void TestImpresion::cadenaTimbre()
{
    QFETCH(QString, archivo);
    const QByteArray xml = muestra(archivo);
    QTemporaryDir dir;
    const QString tfd = dir.filePath(QStringLiteral("tfd.xml"));
    QFile f(tfd);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(timbreSolo(xml));
    f.close();
    // --nonet keeps xsltproc from fetching anything over the network while applying the
    // stylesheet.
    const QString sat = QString::fromUtf8(
        Soporte::herramienta(QStringLiteral("xsltproc"), {QStringLiteral("--nonet"), kSatTfd, tfd}));
    // Guards against an empty or failed transformation passing as a match.
    QVERIFY(sat.startsWith(QStringLiteral("||1.1|")));
    QCOMPARE(ImpresionCfdi40::cadenaTimbre(xml), sat);

    // Printed whole, in the monospace block (lines joined back).
    const QString pdf = dir.filePath(QStringLiteral("f.pdf"));
    // Printed with default data, no catalogs and no logo, which must still produce the cadena.
    ImpresionCfdi40::escribe(xml, {}, pdf);
    QString junto = texto(pdf);
    // pdftotext splits the cadena across lines, so all whitespace is removed before searching for
    // it whole.
    junto.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(junto.contains(sat), qPrintable(junto));
}

void TestImpresion::paginas()
{
    QStringList palabras;
    // 450 numbered words, "palabra001" to "palabra450", make one description long enough to run
    // across pages.
    for (int i = 1; i <= 450; ++i)
        palabras << QStringLiteral("palabra%1").arg(i, 3, 10, QLatin1Char('0'));
    // 80 short lines, with the long one after the 40th.
    const QByteArray xml = conLineas(80, 40, palabras.join(u' '));
    const QString pdf = m_dir.filePath(QStringLiteral("larga.pdf"));
    TDatosImpresion datos;
    datos.catalogos = m_catalogos.get();
    ImpresionCfdi40::escribe(xml, datos, pdf);

    // The slot is also named paginas, so the free function is reached with "::".
    const int n = ::paginas(pdf);
    QVERIFY2(n >= 3, qPrintable(QString::number(n)));
    // cuentaPaginas must predict from the XML alone the same count the written PDF has.
    QCOMPARE(ImpresionCfdi40::cuentaPaginas(xml, datos), n);

    QString todo;
    int ultimaConLineas = 0;
    for (int p = 1; p <= n; ++p) {
        const QString t = texto(pdf, p).simplified();
        // Every page repeats the issuer, its RFC, the series and folio, and "page p of n".
        for (const QString &encabezado : {QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("RFC: EKU9003173C9"),
                                          QStringLiteral("Serie y folio: T-1000"), IMPRESION_PAGINA.arg(p).arg(n)})
            QVERIFY2(t.contains(encabezado), qPrintable(QStringLiteral("página %1 sin «%2»").arg(p).arg(encabezado)));
        // Tracks the last page that still holds lines, so the column-title check below covers
        // every page the lines run through.
        if (t.contains(QStringLiteral("ART-")) || t.contains(QStringLiteral("palabra")))
            ultimaConLineas = p;
        todo += t + u' ';
    }
    // The column titles on every page the lines run through.
    QVERIFY(ultimaConLineas >= 2);
    for (int p = 1; p <= ultimaConLineas; ++p)
        QVERIFY2(texto(pdf, p).simplified().contains(QStringLiteral("Descripción Valor unitario Descuento Importe")),
                 qPrintable(QString::number(p)));
    // Nothing lost or cut: every line, every word of the long one, in order.
    for (int i = 1; i <= 80; ++i)
        QVERIFY2(todo.contains(QStringLiteral("ART-%1").arg(i, 3, 10, QLatin1Char('0'))),
                 qPrintable(QString::number(i)));
    qsizetype desde = 0;
    for (const QString &palabra : std::as_const(palabras)) {
        // Each word is searched from where the previous one was found, so the order is checked
        // too. The \b bounds keep one word from matching inside a longer token.
        const qsizetype en = todo.indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(palabra)), desde);
        QVERIFY2(en >= 0, qPrintable(palabra));
        desde = en;
    }
    // The totals come after the last line.
    QVERIFY(todo.indexOf(QStringLiteral("Importe con letra")) > todo.indexOf(QStringLiteral("ART-080")));
}

void TestImpresion::rechazos_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("mensaje");
    QByteArray sinTimbre = muestra(QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"));
    // 19 is the length of "</cfdi:Complemento>", so the whole Complemento, TFD included, is
    // removed.
    const qsizetype i = sinTimbre.indexOf("<cfdi:Complemento>");
    sinTimbre.remove(i, sinTimbre.indexOf("</cfdi:Complemento>") + 19 - i);
    QTest::newRow("sin timbre") << sinTimbre << ERR_IMPRESION_SIN_TIMBRE;
    QTest::newRow("3.3") << muestra(QStringLiteral("v33-ingreso-02-valid.xml")) << ERR_IMPRESION_VERSION.arg(u"3.3");
    QByteArray cortado = muestra(QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml"));
    // Half the bytes are dropped, which cuts the XML in the middle of a document.
    cortado.truncate(cortado.size() / 2);
    // Only the first 30 characters of the message, formed with an empty detail, must match,
    // through rechazos' prefix check.
    QTest::newRow("cortado") << cortado << ERR_IMPRESION_XML.arg(QString()).left(30);
}

void TestImpresion::rechazos()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, mensaje);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("f.pdf"));
    try {
        ImpresionCfdi40::escribe(xml, {}, pdf);
        // Reached only if escribe returned normally, which every row here counts as a failure.
        QFAIL("se imprimió");
    } catch (const TError &e) {
        QVERIFY2(e.mensaje().startsWith(mensaje), qPrintable(e.mensaje()));
    }
    // A refusal leaves nothing in the folder, neither the PDF nor any partial or hidden file.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

void TestImpresion::sinEscribir_data()
{
    QTest::addColumn<QString>("carpeta");
    QTest::addColumn<QByteArray>("xml");
    const QByteArray bueno = muestra(QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"));
    QTest::newRow("carpeta que no existe") << QStringLiteral("no-existe") << bueno;
    QTest::newRow("carpeta que es un archivo") << QStringLiteral("archivo") << bueno;
    // The row is added only when not running as root, since root can write even in a read-only
    // folder.
    if (::geteuid() != 0)
        QTest::newRow("carpeta sin permiso de escritura") << QStringLiteral("solo-lectura") << bueno;
    else
        qInfo("Como root se escribe en cualquier carpeta: la de solo lectura no se prueba.");
    // The last 40 bytes are cut off a valid sample, so the print fails where an earlier f.pdf
    // already exists.
    QTest::newRow("un PDF anterior queda igual") << QStringLiteral("con-anterior") << bueno.left(bueno.size() - 40);
}

void TestImpresion::sinEscribir()
{
    QFETCH(QString, carpeta);
    QFETCH(QByteArray, xml);
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    // A plain file named "archivo" makes "archivo/f.pdf" a path through a file, not a folder.
    QFile(base + QStringLiteral("archivo")).open(QIODevice::WriteOnly);
    QDir(base).mkdir(QStringLiteral("solo-lectura"));
    // Read and execute only: entries can be listed but not created.
    QFile::setPermissions(base + QStringLiteral("solo-lectura"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QDir(base).mkdir(QStringLiteral("con-anterior"));
    const QByteArray anterior = "%PDF-1.4 anterior";
    {
        QFile f(base + QStringLiteral("con-anterior/f.pdf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(anterior);
    }
    // For "no-existe" the listing is empty before and after, so nothing may appear there.
    const auto antes = QDir(base + carpeta).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);

    const QString pdf = base + carpeta + QStringLiteral("/f.pdf");
    // Every row must throw TError, whatever kind of failure it meets.
    QVERIFY_THROWS_EXCEPTION(TError, ImpresionCfdi40::escribe(xml, {}, pdf));
    // The same entries before and after: no PDF or temporary file is left beside the earlier ones.
    QCOMPARE(QDir(base + carpeta).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), antes);
    if (carpeta == QStringLiteral("con-anterior"))
        QCOMPARE(Soporte::leeArchivo(pdf), anterior);
    QFile::setPermissions(base + QStringLiteral("solo-lectura"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_MAIN(TestImpresion)
#include "tst_impresion.moc"
