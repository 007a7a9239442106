// The XML import: the walk and its count, company resolution and creation,
// duplicates, one transaction per file, the copies, hostile files, and the
// dialog.
#include "Cfdi.h"
#include "Cfdv32.h"
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "FicheralLocalFrm.h"
#include "ImportacionXML.h"
#include "ImportarXMLFrm.h"
#include "ImportarXMLHilo.h"
#include "Log.h"
#include "OrdenPorEmisor.h"
#include "RecorridoXML.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QUuid>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <unistd.h>
#include <utility>

using namespace Constantes;

namespace {

// The owner's e-mail and password handed to every engine and dialog the tests drive; each company
// created is then expected to hold this e-mail with the password stored as
// Signer().digestoPassword of the pair.
const QString kEmail = QStringLiteral("titular@example.com");
const QString kPassword = QStringLiteral("secreta");

// Full path of a sample document kept with the test data, resolved by Soporte::datos under its
// cfdi folder; names may carry a subfolder, as "unstamped/" or "other-versions/".
QString cfdi(const QString &nombre)
{
    return Soporte::datos(QStringLiteral("cfdi/") + nombre);
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing copy makes a
// later byte comparison fail instead of stopping the test.
QByteArray lee(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first, so callers can name a path several levels deep; WriteOnly
// truncates, which lets a test overwrite a bad file with a good one, and the result is true only
// when every byte was written.
bool escribe(const QString &ruta, const QByteArray &contenido)
{
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(contenido) == contenido.size();
}

// QFile::copy refuses to overwrite an existing target, so copying the same name twice into one
// folder fails the caller's QVERIFY; an empty name keeps the source's file name.
bool copia(const QString &origen, const QString &carpeta, const QString &nombre = QString())
{
    QDir().mkpath(carpeta);
    return QFile::copy(origen, QDir(carpeta).filePath(nombre.isEmpty() ? QFileInfo(origen).fileName() : nombre));
}

// Files below a folder, relative to it.
QStringList archivosBajo(const QString &carpeta)
{
    // Hidden and System are included so dot folders and the ".parcial" temporaries left by an
    // interrupted run are listed too; the list is sorted so it can be compared directly with an
    // expected list whatever order the iterator yields.
    QStringList r;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        r.append(QDir(carpeta).relativeFilePath(it.next()));
    r.sort();
    return r;
}

// What a real document says of itself: where the import files it.
struct Documento {
    QString rfc;     // issuer
    QString uuid;    // the stamp's, as the SAT writes it
    QString copia;   // the copy, relative to the program folder
    int recibos = 0; // payroll complements
};

// The reader is chosen by version: 3.2 by Cfdi::versionDeDocumento, 4.0 by the root's namespace,
// anything else as 3.3; the issuer's RFC is trimmed because a sample carries a leading blank
// before it.
Documento documento(const QByteArray &bytes)
{
    QDomDocument d = Xml::cargaTexto(bytes);
    const Cfdi::Version version = Cfdi::versionDeDocumento(d);
    const bool es32 = version == Cfdi::Version::V32;
    // By namespace: a 4.0 text without a schema location is read too.
    const bool es40 = d.documentElement().namespaceURI() == QLatin1String("http://www.sat.gob.mx/cfd/4");
    Documento r;
    r.rfc = (es32   ? Cfdv32::getComprobante(d).getEmisor().getRfc()
             : es40 ? Cfdv40::getComprobante(d).getEmisor().getRfc()
                    : Cfdv33::getComprobante(d).getEmisor().getRfc())
                .trimmed();
    // Upper-cased because the import is expected to store and file each stamp in upper case
    // whatever case the document wrote it in.
    r.uuid = Cfdi::leeUUID(d).toUpper();
    // Only 3.2 copies get a folder per issuer; 3.3 and 4.0 copies share one folder and are told
    // apart by stamp alone, e.g. FACTURAS_PATH + "/" + XML_PATH + "/<UUID>.xml".
    r.copia = FACTURAS_PATH + QLatin1Char('/') + (es32 ? r.rfc + QLatin1Char('/') : QString()) + XML_PATH
              + QLatin1Char('/') + r.uuid + QStringLiteral(".xml");
    // Payroll complements of both namespaces are added up; a document without payroll gives 0,
    // which matches an empty NOMINACOMPROBANTE.
    r.recibos = int(
        d.elementsByTagNameNS(QStringLiteral("http://www.sat.gob.mx/nomina"), QStringLiteral("Nomina")).size()
        + d.elementsByTagNameNS(QStringLiteral("http://www.sat.gob.mx/nomina12"), QStringLiteral("Nomina")).size());
    return r;
}

// The value of the first attribute of that name in the document.
QString primerAtributo(const QByteArray &bytes, const QString &nombre)
{
    // The first start element in document order that carries the attribute wins; atEnd also turns
    // true on a parse error, so malformed input ends the loop and gives an empty string.
    QXmlStreamReader lector(bytes);
    while (!lector.atEnd())
        if (lector.readNext() == QXmlStreamReader::StartElement && lector.attributes().hasAttribute(nombre))
            return lector.attributes().value(nombre).toString();
    return QString();
}

// A UTF-8 document written another way, its declaration saying so.
QByteArray recodifica(const QByteArray &utf8, const QString &forma)
{
    QString texto = QString::fromUtf8(utf8);
    // Rewrites the declared encoding only when "encoding=\"UTF-8\"" comes before the first '>',
    // that is, inside the XML declaration; a document that declares nothing returns false, and the
    // UTF-16 and Latin-1 forms are then not produced.
    const auto declara = [&texto](const QString &codificacion) {
        const QString utf8Declarado = QStringLiteral("encoding=\"UTF-8\"");
        const qsizetype i = texto.indexOf(utf8Declarado);
        if (i < 0 || i > texto.indexOf(QLatin1Char('>')))
            return false;
        texto.replace(i, utf8Declarado.size(), QStringLiteral("encoding=\"%1\"").arg(codificacion));
        return true;
    };
    // Plain UTF-8 is the bytes unchanged, which codificaciones uses to tell the one form that
    // equals the original.
    if (forma == QLatin1String("UTF-8"))
        return utf8;
    if (forma == QLatin1String("UTF-8 con BOM"))
        return QByteArrayLiteral("\xEF\xBB\xBF") + utf8;
    // A document already written with CR LF matches no branch below and falls through to the empty
    // result, so callers skip that form for it.
    if (forma == QLatin1String("CR LF") && !utf8.contains("\r\n"))
        return QByteArray(utf8).replace("\n", "\r\n");
    if (forma == QLatin1String("UTF-16 con BOM") && declara(QStringLiteral("UTF-16"))) {
        // Utf16 writes in the host's byte order, and WriteBom puts the mark first so the reader
        // can tell that order.
        QStringEncoder codificador(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        return codificador(texto);
    }
    // Latin-1 is possible only when every character fits in one byte; a text with anything above
    // U+00FF gives the empty result.
    const bool latin1 = std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (forma == QLatin1String("Latin-1") && latin1 && declara(QStringLiteral("ISO-8859-1")))
        return texto.toLatin1();
    // Callers treat the empty array as "skip this form", never as a document to import.
    return QByteArray(); // not possible for this document
}

// Copies of one real 3.3 document under new UUIDs, in one folder.
int variasCopias(const QString &carpeta, int cuantas)
{
    // Every occurrence of the sample's stamp is replaced by a fresh upper-case UUID, so each copy
    // is a distinct document of the same issuer.
    QFile f(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray original = f.readAll();
    const QByteArray uuid = Cfdi::leeUUID(Xml::cargaTexto(original)).toUtf8();
    for (int i = 0; i < cuantas; ++i) {
        const QByteArray nuevo = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        // Names are padded to four digits, e.g. i = 7 gives d0007.xml, so name order is index
        // order and d0000 is the first file of the walk.
        if (!escribe(carpeta + QStringLiteral("/d%1.xml").arg(i, 4, 10, QLatin1Char('0')),
                     QByteArray(original).replace(uuid, nuevo)))
            return 0;
    }
    // Returns the concepts per copy, which callers multiply to expect COMPROBANTECONCEPTO counts;
    // 0 means a read or write failed and callers check for it.
    return int(Xml::cargaTexto(original)
                   .elementsByTagNameNS(QStringLiteral("http://www.sat.gob.mx/cfd/3"), QStringLiteral("Concepto"))
                   .size());
}

// The child process of cortadoAntesDeConfirmar: imports the folder and is
// killed when its second batch is about to commit.
int importaYMuere()
{
    // Runs in the child process that main starts when TST_CORTE_PROGRAMA is set; it points
    // settings, exePath and the users database at the parent's scratch folder, since it shares no
    // state with the parent.
    const QString programa = qEnvironmentVariable("TST_CORTE_PROGRAMA");
    Soporte::ajustesRapidos(programa);
    Sistema::exePath = programa;
    Sistema::dbUsuariosSistema = programa + DB_USUARIOS;
    TFicheralLocalFrm registro;
    TImportacionXML motor(kEmail, kPassword, registro);
    int lotes = 0;
    // The hook runs before each batch commit; on its second call SIGKILL ends the process at once,
    // with no destructor or commit, so the first batch is committed and the second is not. The
    // parent expects QProcess::CrashExit.
    motor.antesDeConfirmarLote = [&lotes] {
        if (++lotes == 2)
            ::kill(::getpid(), SIGKILL);
    };
    motor.procesaDirectorio(qEnvironmentVariable("TST_CORTE_ENTRADA"));
    return 0;
}

} // namespace

// Each slot begins with preparaPrograma, so every test has its own program folder, registry, log
// and input folders; imports run through the thread, the engine or the dialog, and results are
// read back straight from each company's database.
class TstImportador : public QObject
{
    Q_OBJECT

    QTemporaryDir m_raiz; // the scratch program folder and the input folders live below it
    // Reassigning it destroys the previous QTemporaryDir, which removes the previous test's
    // program folder with its databases and copies.
    std::unique_ptr<QTemporaryDir> m_programa;
    // Reset before the program folder changes and made again after the users database exists, so
    // it never holds databases of a removed folder.
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    // Gives each query a connection name of its own, so removing one never touches another still
    // open.
    int m_conexiones = 0;

    // Ends in '/' because callers append names such as DB_USUARIOS and DB_PATH directly.
    QString programa() const { return m_programa->path() + QLatin1Char('/'); }
    QString entrada(const QString &nombre) const { return m_raiz.filePath(QStringLiteral("entrada/") + nombre); }

    void preparaPrograma()
    {
        // The registry is dropped and the session closed before the folder is replaced, and the
        // order below matters: settings, exePath and the users database path are set before the
        // template is written, and the registry is built last, once that database exists.
        m_registro.reset();
        Sistema::cerrarSesion();
        m_programa = std::make_unique<QTemporaryDir>(m_raiz.filePath(QStringLiteral("programa-XXXXXX")));
        // The built resources and the catalogue are linked, not copied, into every fresh program
        // folder.
        QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Resources.so")),
                    programa() + QStringLiteral("Resources.so"));
        QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                    programa() + QStringLiteral("Catalogos.db"));
        Soporte::ajustesRapidos(programa());
        Sistema::exePath = programa();
        Sistema::dbUsuariosSistema = programa() + DB_USUARIOS;
        QDir().mkpath(programa() + DB_PATH);
        const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath);
        QVERIFY(plantilla && guardaStream(plantilla.get(), Sistema::dbUsuariosSistema));
        m_registro = std::make_unique<TFicheralLocalFrm>();
        // Input folders of an earlier test are removed so every walk sees only the files this test
        // writes.
        QDir(m_raiz.filePath(QStringLiteral("entrada"))).removeRecursively();
    }

    // The import on its worker thread, as tabulo-import runs it.
    TResumenImportacion importa(const QString &carpeta)
    {
        // Built like the tool runs it; if the engine's catalogue did not open, or the thread is
        // still running after 120 s, an empty summary comes back and the counts compared later
        // fail.
        TImportarXMLHilo hilo(carpeta, kEmail, kPassword, *m_registro);
        if (!hilo.motor().catalogoAbierto())
            return {};
        hilo.start();
        // qWaitFor keeps processing events while it waits, so whatever the thread posts to this
        // thread is delivered.
        if (!QTest::qWaitFor([&] { return hilo.isFinished(); }, 120000))
            return {};
        return hilo.motor().resumen();
    }

    // One value (first column, first row) from a company database.
    QVariant valor(const QString &rfc, const QString &sql, const QVariantList &parametros = {})
    {
        // Each call opens and drops its own connection; the inner scope destroys the query and the
        // database handle before removeDatabase, which otherwise warns that the connection is
        // still in use.
        const QString nombre = QStringLiteral("tst-importador-%1").arg(++m_conexiones);
        QVariant r;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nombre);
            // A company's database lives at DB_PATH/<RFC>/DB_SISTEMA_NOMBRE below the program
            // folder, opened with the admin user and password from the settings.
            db.setDatabaseName(programa() + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
            db.setUserName(TSettings::texto(Ajuste::DbUsuarioAdmin));
            db.setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(sql);
                // Parameters bind in order to the query's '?' marks.
                for (const QVariant &p : parametros)
                    q.addBindValue(p);
                // Only the first column of the first row is kept; a failed query or an empty
                // result leaves an invalid QVariant, so toInt gives 0 and toString an empty text,
                // and the reason goes to qWarning.
                if (q.exec() && q.next())
                    r = q.value(0);
                else
                    qWarning() << "consulta" << sql << q.lastError().text();
                q.finish();
                db.close();
            } else {
                qWarning() << "abrir" << rfc << db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(nombre);
        return r;
    }
    // Runs one statement that returns no rows, over a connection made by Soporte::baseEmpresa,
    // with the same naming and scoping as valor; false when the database does not open or the
    // statement fails.
    bool ejecuta(const QString &rfc, const QString &sql)
    {
        const QString nombre = QStringLiteral("tst-importador-%1").arg(++m_conexiones);
        bool ok = false;
        {
            QSqlDatabase db = Soporte::baseEmpresa(
                programa() + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE, nombre);
            if (db.open()) {
                QSqlQuery q(db);
                ok = q.exec(sql);
                if (!ok)
                    qWarning() << sql << q.lastError().text();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(nombre);
        return ok;
    }
    int cuenta(const QString &rfc, const QString &tabla)
    {
        // The table name is concatenated into the SQL; callers pass only fixed table names.
        return valor(rfc, QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toInt();
    }

    // Counts occurrences of the text in the whole log of the current program folder; since each
    // test gets a new folder, the count covers that test's runs only.
    int lineasDeLog(const QString &texto) { return QString::fromUtf8(lee(archivoLog(programa()))).count(texto); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_raiz.isValid());
        // Every message box and folder picker then goes to a recorder, so no test blocks on a
        // dialog; tests later read its mensajes and queue a folder for the picker.
        instalaDialogosGrabados();
    }

    void cleanupTestCase()
    {
        // Released in the same order preparaPrograma uses: the registry first, then the session.
        m_registro.reset();
        Sistema::cerrarSesion();
    }

    // The count and the walk take the same files: *.xml in any case, regular
    // files only, every real subfolder at any depth, no symbolic links.
    void recorridoYConteo()
    {
        // The tree holds a sample at the root, an upper-case .XML three folders down, a document
        // in a hidden folder, a text file, a link to a file, a link to a folder and a folder named
        // like an XML file.
        preparaPrograma();
        const QString base = entrada(QStringLiteral("arbol/"));
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), base));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), base + QStringLiteral("a/b/c/"),
                      QStringLiteral("MAYUS.XML")));
        QVERIFY(copia(cfdi(QStringLiteral("unstamped/v33-pagos10-minok.xml")), base + QStringLiteral(".oculta/")));
        QVERIFY(escribe(base + QStringLiteral("a/notas.txt"), "no"));
        QVERIFY(QFile::link(base + QStringLiteral("v32-ingreso-01-real-7conceptos.xml"),
                            base + QStringLiteral("a/enlace.xml")));
        QVERIFY(QFile::link(base + QStringLiteral("a"), base + QStringLiteral("enlace-carpeta")));
        QDir().mkpath(base + QStringLiteral("carpeta.xml"));

        const int total = TConteoArchivos::cuentaArchivosXML(base);
        // Three: the root sample, MAYUS.XML and the one under .oculta; notas.txt, a/enlace.xml,
        // the linked folder and carpeta.xml are left out.
        QCOMPARE(total, 3);
        const auto r = importa(base);
        QCOMPARE(r.tomados, total);
        QCOMPARE(r.importados, 2);
        // The document under .oculta is unstamped, so two of the three are stored and one skipped.
        QCOMPARE(r.omitidos, 1);
        QCOMPARE(lineasDeLog(QStringLiteral("Archivo a importar: ")), 3);
        // Six folders are entered: the base, a, a/b, a/b/c, .oculta and the empty carpeta.xml;
        // enlace-carpeta is a link and is not.
        QCOMPARE(lineasDeLog(QStringLiteral("Importación de archivos")), 6); // one per folder entered
    }

    // A text with both schema locations is a 3.2 document; an unstamped
    // document is not imported and creates no company.
    void versionYTimbre()
    {
        preparaPrograma();
        QByteArray ambos = lee(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        // The appended comment names the 3.3 schema after the root element; the document must
        // still be read as 3.2.
        ambos.append("\n<!-- http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd -->\n");
        QVERIFY(escribe(entrada(QStringLiteral("version/ambos.xml")), ambos));
        const auto r = importa(entrada(QStringLiteral("version")));
        QCOMPARE(r.importados, 1);
        const QString uuid = QStringLiteral("80824F3B-323E-407B-8F8E-40D83FE2E69F");
        // As a 3.2 document its copy goes under its issuer's folder and not in the shared folder
        // checked on the next line.
        QVERIFY(QFileInfo::exists(programa() + QStringLiteral("Facturas/CTO021007DZ8/XML/") + uuid
                                  + QStringLiteral(".xml")));
        QVERIFY(!QFileInfo::exists(programa() + QStringLiteral("Facturas/XML/") + uuid + QStringLiteral(".xml")));
        QCOMPARE(valor(QStringLiteral("CTO021007DZ8"), QStringLiteral("SELECT UUID FROM COMPROBANTE")).toString(),
                 uuid);

        // A new program folder, so the counts that follow see no company from the first part.
        preparaPrograma();
        for (const char *nombre : {"v32-ingreso-bigdata-3conceptos.xml", "v33-ingreso-discounts.xml",
                                   "v33-nomina12-sat.xml", "v33-pagos10-factura123.xml"})
            QVERIFY(copia(cfdi(QStringLiteral("unstamped/") + QLatin1String(nombre)),
                          entrada(QStringLiteral("sinTimbre"))));
        const auto s = importa(entrada(QStringLiteral("sinTimbre")));
        QCOMPARE(s.tomados, 4);
        QCOMPARE(s.omitidos, 4);
        QCOMPARE(s.importados, 0);
        QCOMPARE(m_registro->getNumeroEmpresas(), 0);
        // No Facturas folder at all: an unstamped document writes no copy and creates no folder.
        QVERIFY(!QFileInfo::exists(programa() + FACTURAS_PATH));
    }

    // A document of a version the import does not take is counted and
    // named apart from the unstamped ones.
    void versionNoSoportada()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("versiones"));
        QVERIFY(copia(cfdi(QStringLiteral("other-versions/v30-ingreso-stamped-crlf.xml")), carpeta));
        QVERIFY(copia(cfdi(QStringLiteral("unstamped/v33-ingreso-discounts.xml")), carpeta));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta));
        // A 4.0 text with no schema location is not recognised either.
        QVERIFY(copia(cfdi(QStringLiteral("v40-egreso-01-nota-credito-demo.xml")), carpeta));
        // Of the four, the 3.0 document and the 4.0 one without schema location count as
        // unsupported, the unstamped 3.3 one as skipped, and the valid 3.3 one is stored.
        const auto r = importa(carpeta);
        QCOMPARE(r.tomados, 4);
        QCOMPARE(r.versionNoSoportada, 2);
        QCOMPARE(r.omitidos, 1);
        QCOMPARE(r.importados, 1);
        // Each unsupported document is logged with its full path, once.
        QCOMPARE(lineasDeLog(QStringLiteral("Versión no soportada, documento omitido: ")
                             + QDir(carpeta).filePath(QStringLiteral("v30-ingreso-stamped-crlf.xml"))),
                 1);
        QCOMPARE(lineasDeLog(QStringLiteral("Versión no soportada, documento omitido: ")
                             + QDir(carpeta).filePath(QStringLiteral("v40-egreso-01-nota-credito-demo.xml"))),
                 1);
        // The summary lines keep the two kinds of skipped documents apart.
        QVERIFY(TImportacionXML::lineasResumen(r).contains(QStringLiteral("Omitidos por versión no soportada: 2")));
        QVERIFY(TImportacionXML::lineasResumen(r).contains(QStringLiteral("Omitidos sin timbre o desconocidos: 1")));
    }

    // A folder of 4.0 documents: each one stored with its own bytes, its
    // copy where 3.3 ones go, its payroll receipt; a second run finds them.
    // The issuer with "&" in its RFC comes alone: its test stamp is also that
    // of v40-ingreso-04, and copies of 3.3 and 4.0 are placed by stamp only.
    void carpeta40_data()
    {
        // Each row is a set of 4.0 samples imported together into an empty program folder.
        QTest::addColumn<QStringList>("archivos");
        QTest::newRow("varios emisores") << QStringList{
            QStringLiteral("v40-ingreso-01-real-2conceptos.xml"),
            QStringLiteral("v40-ingreso-04-iva-exento-ret-isr.xml"),
            QStringLiteral("v40-ejemplo-01-bom-global-relacionados-terceros.xml"),
            QStringLiteral("v40-nomina12-01-ordinaria.xml"),
            QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"),
            QStringLiteral("v40-ingreso-03-real-1concepto.xml"),
            QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml"),
            QStringLiteral("v40-ingreso-08-moneda-amd-single-quotes.xml"),
            QStringLiteral("v40-nomina12-03-compensacion-saldos.xml")};
        QTest::newRow("RFC con &") << QStringList{QStringLiteral("v40-ingreso-06-noobjeto-rfc-ampersand.xml")};
    }
    void carpeta40()
    {
        QFETCH(QStringList, archivos);
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("v40"));
        for (const QString &a : archivos)
            QVERIFY(copia(cfdi(a), carpeta));
        const auto r = importa(carpeta);
        QCOMPARE(r.tomados, archivos.size());
        QCOMPARE(r.importados, archivos.size());
        QCOMPARE(r.fallidos, 0);
        QCOMPARE(r.versionNoSoportada, 0);
        // Each 4.0 document is checked for its copy in the shared folder with the file's exact
        // bytes, the same bytes in COMPROBANTEXML, its version and one NOMINACOMPROBANTE row per
        // payroll complement.
        for (const QString &a : archivos) {
            const QByteArray bytes = lee(cfdi(a));
            const Documento d = documento(bytes);
            QVERIFY2(d.copia.startsWith(FACTURAS_PATH + QLatin1Char('/') + XML_PATH), qPrintable(d.copia));
            QCOMPARE(lee(programa() + d.copia), bytes);
            QCOMPARE(valor(d.rfc, QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE WHERE UUID = ?"), {d.uuid})
                         .toByteArray(),
                     bytes);
            // VERSION is cast to text in the database, so what is compared is the text the
            // database gives for it.
            QCOMPARE(valor(d.rfc, QStringLiteral("SELECT CAST(VERSION AS VARCHAR(10)) FROM COMPROBANTE WHERE UUID = ?"),
                           {d.uuid})
                         .toString(),
                     QStringLiteral("4.000"));
            QCOMPARE(
                valor(d.rfc, QStringLiteral("SELECT COUNT(*) FROM NOMINACOMPROBANTE WHERE UUID = ?"), {d.uuid}).toInt(),
                d.recibos);
        }
        // A second run over the same folder finds every file already stored by stamp.
        const auto s = importa(carpeta);
        QCOMPARE(s.duplicados, archivos.size());
        QCOMPARE(s.importados, 0);
    }

    // The issuer read from the head alone is the one the import reads, for
    // every real document in every encoding it may come in; what has no
    // readable issuer gives none.
    void emisorDeLaCabeza()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("cabezas/"));
        // The five forms recodifica can produce; the issuer read by OrdenPorEmisor::rfcDelEmisor
        // must match the fully parsed one in each.
        const QStringList formas = {QStringLiteral("UTF-8"), QStringLiteral("UTF-8 con BOM"), QStringLiteral("CR LF"),
                                    QStringLiteral("UTF-16 con BOM"), QStringLiteral("Latin-1")};
        int probados = 0;
        const QDir muestras(Soporte::datos(QStringLiteral("cfdi")));
        // Only the sample folder's own top level is taken, not its subfolders.
        for (const QString &nombre : muestras.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            const QByteArray bytes = lee(muestras.filePath(nombre));
            // The issuer from a full parse, upper-cased, is what the head reader is expected to
            // return.
            const QString esperado = documento(bytes).rfc.toUpper();
            QVERIFY2(!esperado.isEmpty(), qPrintable(nombre));
            for (const QString &forma : formas) {
                const QByteArray recodificado = recodifica(bytes, forma);
                // Forms the document cannot take are skipped, and so are both BOM forms when the
                // sample already begins with a UTF-8 BOM.
                if (recodificado.isEmpty()
                    || (forma.endsWith(QLatin1String("BOM")) && bytes.startsWith("\xEF\xBB\xBF")))
                    continue;
                // Files are named by form and sample, e.g. "CR LF-v33-ingreso-02-valid.xml", so
                // any mismatch names both.
                const QString ruta = carpeta + forma + QLatin1Char('-') + nombre;
                QVERIFY(escribe(ruta, recodificado));
                QVERIFY2(OrdenPorEmisor::rfcDelEmisor(ruta) == esperado, qPrintable(forma + QLatin1Char(' ') + nombre));
                ++probados;
            }
        }
        // More than 60 checks ensures the loop really ran over many samples and forms, not only a
        // few.
        QVERIFY(probados > 60);

        const QByteArray valido = lee(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")));
        // Cases with no readable issuer: text that is not XML, an empty file, a root other than
        // Comprobante, an Emisor that is not a direct child of the root, and a file cut just
        // before its Emisor.
        const QList<std::pair<QString, QByteArray>> sinEmisor = {
            {QStringLiteral("texto.xml"), "no es XML"},
            {QStringLiteral("vacio.xml"), ""},
            {QStringLiteral("otraRaiz.xml"), QByteArray(valido).replace("cfdi:Comprobante", "cfdi:Retenciones")},
            {QStringLiteral("emisorAnidado.xml"),
             "<Comprobante><Otro><Emisor Rfc=\"AAA010101AAA\"/></Otro></Comprobante>"},
            {QStringLiteral("cortado.xml"), valido.left(valido.indexOf("<cfdi:Emisor"))},
        };
        for (const auto &[nombre, contenido] : sinEmisor) {
            QVERIFY(escribe(carpeta + nombre, contenido));
            QVERIFY2(OrdenPorEmisor::rfcDelEmisor(carpeta + nombre).isEmpty(), qPrintable(nombre));
        }
        // A path that does not exist also gives an empty issuer instead of an error.
        QVERIFY(OrdenPorEmisor::rfcDelEmisor(carpeta + QStringLiteral("noExiste.xml")).isEmpty());

        // Grouped in the order each issuer first appears, the walk's order
        // kept within each group; the unreadable ones together.
        const QString a1 = carpeta + QStringLiteral("UTF-8-v33-ingreso-02-valid.xml");
        const QString a2 = carpeta + QStringLiteral("Latin-1-v33-ingreso-02-valid.xml");
        const QString b1 = carpeta + QStringLiteral("UTF-8-v32-ingreso-01-real-7conceptos.xml");
        const QString b2 = carpeta + QStringLiteral("CR LF-v32-ingreso-01-real-7conceptos.xml");
        const QString x1 = carpeta + QStringLiteral("texto.xml");
        const QString x2 = carpeta + QStringLiteral("noExiste.xml");
        // Input x1 b1 a1 b2 x2 a2 b1 gives x1 x2 (no issuer, first seen first) then b1 b2 b1 (the
        // repeated path kept) then a1 a2.
        QCOMPARE(OrdenPorEmisor::agrupa({x1, b1, a1, b2, x2, a2, b1}), QStringList({x1, x2, b1, b2, b1, a1, a2}));
        QCOMPARE(OrdenPorEmisor::agrupa({}), QStringList());
    }

    // More issuers than companies kept open, mixed in every folder and met
    // again in later stretches of the walk: each company is closed and
    // opened again with its batch committed, and every document lands once.
    void masEmisoresQueEmpresasAbiertas()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("mezclados"));
        const QByteArray original = lee(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")));
        const QByteArray uuid = Cfdi::leeUUID(Xml::cargaTexto(original)).toUtf8();
        // Two issuers more than the companies kept open at once, three documents each.
        const int emisores = TImportacionXML::kEmpresasAbiertas + 2, porEmisor = 3;
        // Each issuer gets a distinct twelve-character RFC, e.g. e = 0 gives MEZ010110AA0 and e =
        // 1 gives MEZ010111AA0.
        const auto rfc = [](int e) { return QStringLiteral("MEZ0101%1AA0").arg(e + 10); };
        // Folder i holds one document of every issuer, so every issuer comes back in each later
        // folder of the walk.
        for (int i = 0; i < porEmisor; ++i)
            for (int e = 0; e < emisores; ++e) {
                QByteArray doc = QByteArray(original).replace(
                    uuid, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8());
                doc.replace("Rfc=\"EKU9003173C9\"", "Rfc=\"" + rfc(e).toUtf8() + '"');
                QVERIFY(escribe(QStringLiteral("%1/%2/e%3.xml").arg(carpeta).arg(i).arg(e), doc));
            }
        const auto corre = [&] {
            TImportacionXML motor(kEmail, kPassword, *m_registro);
            // Batches of half the issuers end in the middle of a folder, so companies are closed
            // and reopened between batches.
            motor.archivosPorTanda = emisores / 2;
            motor.procesaDirectorio(carpeta);
            return motor.resumen();
        };
        const auto r = corre();
        QCOMPARE(r.tomados, emisores * porEmisor);
        QCOMPARE(r.importados, emisores * porEmisor);
        QCOMPARE(r.fallidos, 0);
        QCOMPARE(m_registro->getNumeroEmpresas(), emisores);
        for (int e = 0; e < emisores; ++e)
            QCOMPARE(cuenta(rfc(e), QStringLiteral("COMPROBANTE")), porEmisor);
        // Each copy is a distinct 3.3 stamp in the shared folder, so there are as many files as
        // documents.
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH).size(), emisores * porEmisor);
        const auto s = corre();
        QCOMPARE(s.duplicados, emisores * porEmisor);
        QCOMPARE(s.importados, 0);
    }

    // Three issuers give three companies with the same owner; a second
    // import of the same folder stores nothing and creates no company.
    void tresEmisoresYSegundaVuelta()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("tres"));
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), carpeta));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-01-real-implocal.xml")), carpeta));
        // A leading space before the RFC: the same issuer as the 3.2 sample of AAA010101AAA.
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-14-signed-tfd.xml")), carpeta + QStringLiteral("/sub")));
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-06-iedu.xml")), carpeta + QStringLiteral("/sub")));

        const auto r = importa(carpeta);
        QCOMPARE(r.tomados, 5);
        QCOMPARE(r.importados, 5);
        QCOMPARE(r.fallidos, 0);
        const QStringList rfcs = {QStringLiteral("CTO021007DZ8"), QStringLiteral("EKU9003173C9"),
                                  QStringLiteral("POT9207213D6"), QStringLiteral("AAA010101AAA")};
        QCOMPARE(m_registro->getNumeroEmpresas(), 4);
        QCOMPARE(lineasDeLog(QStringLiteral("Creando un nuevo negocio")), 4);
        // The owner's stored password is this digest, the same in every company.
        const QString digesto = Signer().digestoPassword(kEmail, kPassword);
        for (const QString &rfc : rfcs) {
            // The registry's detail for a company starts with its RFC.
            QCOMPARE(m_registro->getEmpresaDetalle(rfc).value(0), rfc);
            QCOMPARE(cuenta(rfc, QStringLiteral("NEGOCIO")), 1);
            QCOMPARE(valor(rfc, QStringLiteral("SELECT PASSWORD FROM USUARIO WHERE EMAIL = ?"), {kEmail}).toString(),
                     digesto);
            QCOMPARE(valor(rfc,
                           QStringLiteral("SELECT COUNT(*) FROM USUARIONEGOCIO UN JOIN USUARIO U ON U.IDUSUARIO = "
                                          "UN.IDUSUARIOFK WHERE U.EMAIL = ?"),
                           {kEmail})
                         .toInt(),
                     1);
            QCOMPARE(
                valor(rfc, QStringLiteral("SELECT D.RFC FROM NEGOCIO N JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
                                          "N.IDDATOSFISCALESFK"))
                    .toString(),
                rfc);
        }
        // The one issuer met twice holds both documents in one company.
        QCOMPARE(cuenta(QStringLiteral("AAA010101AAA"), QStringLiteral("COMPROBANTE")), 2);

        // Head office: no address for a 3.3 issuer; the DomicilioFiscal for a 3.2 one.
        const QString matriz = QStringLiteral("SELECT COUNT(*) FROM SUCURSAL WHERE TIPO = 1 AND NUMEROSUCURSAL = 1 AND "
                                              "IDDIRECCIONFK IS NULL");
        QCOMPARE(valor(QStringLiteral("EKU9003173C9"), matriz).toInt(), 1);
        QCOMPARE(valor(QStringLiteral("POT9207213D6"), matriz).toInt(), 1);
        const QString calle = QStringLiteral(
            "SELECT D.CALLE FROM SUCURSAL S JOIN DIRECCION D ON D.IDDIRECCION = S.IDDIRECCIONFK "
            "JOIN NEGOCIO N ON N.IDNEGOCIO = S.IDNEGOCIOFK JOIN DATOSFISCALES F ON F.IDDATOSFISCALES = "
            "N.IDDATOSFISCALESFK "
            "WHERE S.TIPO = 1 AND F.IDDIRECCIONFK = D.IDDIRECCION");
        // The expected street is taken from the raw sample: from "<cfdi:DomicilioFiscal" to its
        // next '>', then after calle=" (7 bytes) up to the next quote.
        const QByteArray fuente = lee(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        const int i = fuente.indexOf("<cfdi:DomicilioFiscal");
        QVERIFY(i > 0);
        const QByteArray domicilio = fuente.mid(i, fuente.indexOf('>', i) - i);
        const QString esperada = QString::fromUtf8(domicilio.mid(domicilio.indexOf("calle=\"") + 7).split('"').first());
        QVERIFY(!esperada.isEmpty());
        QCOMPARE(valor(QStringLiteral("CTO021007DZ8"), calle).toString(), esperada);

        // The same folder again.
        QMap<QString, int> antes;
        // Vouchers and clients are folded into one number, vouchers × 1000 + clients, so one
        // comparison checks both as long as clients stay under 1000.
        for (const QString &rfc : rfcs)
            antes[rfc] = cuenta(rfc, QStringLiteral("COMPROBANTE")) * 1000 + cuenta(rfc, QStringLiteral("CLIENTE"));
        const auto s = importa(carpeta);
        QCOMPARE(s.tomados, 5);
        QCOMPARE(s.importados, 0);
        QCOMPARE(s.duplicados, 5);
        QCOMPARE(m_registro->getNumeroEmpresas(), 4);
        QCOMPARE(lineasDeLog(QStringLiteral("Creando un nuevo negocio")), 4);
        for (const QString &rfc : rfcs) {
            // Neither vouchers nor clients grew, and each company still has one business and one
            // user.
            QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTE")) * 1000 + cuenta(rfc, QStringLiteral("CLIENTE")),
                     antes[rfc]);
            QCOMPARE(cuenta(rfc, QStringLiteral("NEGOCIO")), 1);
            QCOMPARE(cuenta(rfc, QStringLiteral("USUARIO")), 1);
        }
    }

    // A payment receipt and the invoice it pays end linked, whichever of the
    // two is imported first.
    void pagoYFacturaEnlazados_data()
    {
        // Each invoice sample is tried with the payment imported first and with the invoice first.
        QTest::addColumn<bool>("pagoPrimero");
        QTest::addColumn<QString>("facturaReal");
        const QString v33 = QStringLiteral("v33-ingreso-14-signed-tfd.xml");
        const QString v32 = QStringLiteral("v32-ingreso-02-sat-anexo20-ejemplo.xml");
        QTest::newRow("pago primero") << true << v33;
        QTest::newRow("factura primero") << false << v33;
        QTest::newRow("pago primero, factura 3.2") << true << v32;
        QTest::newRow("factura 3.2 primero") << false << v32;
    }
    void pagoYFacturaEnlazados()
    {
        QFETCH(bool, pagoPrimero);
        QFETCH(QString, facturaReal);
        preparaPrograma();
        const QByteArray pago = lee(cfdi(QStringLiteral("v33-pagos10-05.xml")));
        // The invoice the payment names, taken from its first IdDocumento.
        const QString pagado = primerAtributo(pago, QStringLiteral("IdDocumento"));
        QVERIFY(!pagado.isEmpty());
        // A real invoice of the same issuer, stamped with the UUID the payment
        // names, written in lower case: UUIDs compare without regard to case.
        QByteArray factura = lee(cfdi(facturaReal));
        const QByteArray timbre = Cfdi::leeUUID(Xml::cargaTexto(factura)).toUtf8();
        // The stamp must occur once in the invoice, so the replacement below changes only the
        // stamp.
        QCOMPARE(factura.count(timbre), 1);
        // The invoice is given the paid UUID in lower case, to show the link is made without
        // regard to case.
        factura.replace(timbre, pagado.toLower().toUtf8());
        const Documento recibo = documento(pago);
        // Read back, the invoice's stamp is the paid UUID in upper case and its issuer is the
        // receipt's, so both land in one company.
        QCOMPARE(documento(factura).uuid, pagado.toUpper());
        QCOMPARE(documento(factura).rfc, recibo.rfc);

        const QString primera = entrada(QStringLiteral("primera"));
        const QString segunda = entrada(QStringLiteral("segunda"));
        // Two folders imported one after the other fix which document is stored first.
        QVERIFY(escribe(primera + QStringLiteral("/a.xml"), pagoPrimero ? pago : factura));
        QVERIFY(escribe(segunda + QStringLiteral("/b.xml"), pagoPrimero ? factura : pago));
        // Counts related-document rows that point at the income invoice with that UUID and whose
        // stored UUID, upper-cased, matches it.
        const QString enlazados = QStringLiteral(
            "SELECT COUNT(*) FROM DOCUMENTORELACIONADO D JOIN COMPROBANTE C ON C.IDCOMPROBANTE = "
            "D.COMPROBANTERELACIONADO WHERE C.UUID = ? AND C.TIPOCOMPROBANTE = 'I' AND "
            "UPPER(D.UUIDDOCUMENTORELACIONADO) = "
            "C.UUID");
        QCOMPARE(importa(primera).importados, 1);
        // After the first import no link exists yet, whichever document came first.
        QCOMPARE(valor(recibo.rfc, enlazados, {pagado.toUpper()}).toInt(), 0);
        const auto r = importa(segunda);
        QCOMPARE(r.importados, 1);
        QCOMPARE(r.fallidos, 0);
        QCOMPARE(cuenta(recibo.rfc, QStringLiteral("COMPROBANTE")), 2);
        QCOMPARE(cuenta(recibo.rfc, QStringLiteral("PAGO")), 1);
        // One related row with one payment: the second document completed the link and made no
        // extra row.
        QCOMPARE(cuenta(recibo.rfc, QStringLiteral("DOCUMENTORELACIONADO")), 1);
        QCOMPARE(valor(recibo.rfc, enlazados, {pagado.toUpper()}).toInt(), 1);
        // The payment row belongs to the receipt.
        QCOMPARE(valor(recibo.rfc, QStringLiteral("SELECT C.UUID FROM PAGO P JOIN COMPROBANTE C ON C.IDCOMPROBANTE = "
                                                  "P.IDCOMPROBANTEFK"))
                     .toString(),
                 recibo.uuid);
    }

    // A file that fails after its header was written leaves nothing, and is
    // stored by a later import once the cause is fixed.
    void archivoEnteroONada()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("falla"));
        const QString archivo = carpeta + QStringLiteral("/factura.xml");
        const QByteArray bueno = lee(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        QByteArray malo = bueno;
        // The third line's amount does not fit its column: the header and two
        // lines are written before the error.
        QVERIFY(malo.contains("importe=\"245.69\""));
        // Too many digits for the column, so the header and two lines are written before the
        // error.
        malo.replace("importe=\"245.69\"", "importe=\"99999999999999.69\"");
        QVERIFY(escribe(archivo, malo));

        const auto r = importa(carpeta);
        QCOMPARE(r.fallidos, 1);
        QCOMPARE(r.importados, 0);
        QCOMPARE(lineasDeLog(QStringLiteral("Error en el archivo ")), 1);
        // The log names the table the failing line was written to.
        QCOMPARE(lineasDeLog(QStringLiteral("Error en el archivo No se pudo guardar en COMPROBANTECONCEPTO")), 1);
        const QString rfc = QStringLiteral("CTO021007DZ8");
        // The issuer was new: no company is left for a document that was refused.
        QCOMPARE(m_registro->getNumeroEmpresas(), 0);
        QVERIFY(!QFileInfo::exists(programa() + QStringLiteral("db/CTO021007DZ8")));
        // No hidden ".nueva-*" folder is left under the database folder from the company that was
        // being made.
        QCOMPARE(QDir(programa() + DB_PATH).entryList({QStringLiteral(".nueva-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH), QStringList());

        // The same path rewritten with the good bytes; the next import must take it as new.
        QVERIFY(escribe(archivo, bueno));
        const auto s = importa(carpeta);
        QCOMPARE(s.importados, 1);
        QCOMPARE(s.fallidos, 0);
        QCOMPARE(m_registro->getNumeroEmpresas(), 1);
        QCOMPARE(cuenta(rfc, QStringLiteral("USUARIONEGOCIO")), 1);
        QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTE")), 1);
        // Seven lines, one per concept of the 3.2 sample.
        QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTECONCEPTO")), 7);
        QCOMPARE(cuenta(rfc, QStringLiteral("CLIENTE")), 1);
        QCOMPARE(cuenta(rfc, QStringLiteral("NEGOCIO")), 1);
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH),
                 QStringList{QStringLiteral("CTO021007DZ8/XML/80824F3B-323E-407B-8F8E-40D83FE2E69F.xml")});
        // What the import writes is the owner's alone, whatever the umask.
        const QFileDevice::Permissions ajenos = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        for (const QString &ruta :
             {programa() + FACTURAS_PATH, programa() + FACTURAS_PATH + QStringLiteral("/CTO021007DZ8/XML"),
              programa() + FACTURAS_PATH + QStringLiteral("/CTO021007DZ8/XML/80824F3B-323E-407B-8F8E-40D83FE2E69F.xml"),
              programa() + QStringLiteral("db/CTO021007DZ8"),
              programa() + QStringLiteral("db/CTO021007DZ8/") + DB_SISTEMA_NOMBRE,
              programa() + QStringLiteral("db/CFDCAT.DB")})
            QVERIFY2(QFileInfo::exists(ruta) && (QFileInfo(ruta).permissions() & ajenos) == QFileDevice::Permissions(),
                     qPrintable(ruta));
    }

    // Rows remembered while a failed file was stored are rolled back with it:
    // a later file of the same run stores its own, and a copy of that one after
    // it is a duplicate.
    void trasArchivoFallidoEnLaMismaCorrida()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("fallayreintento"));
        const QByteArray bueno = lee(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        QByteArray malo = bueno;
        // Fails at the third line, after the client, two concepts and the unit were written.
        malo.replace("importe=\"245.69\"", "importe=\"99999999999999.69\"");
        // Files before subfolders: the failing one goes first.
        QVERIFY(escribe(carpeta + QStringLiteral("/malo.xml"), malo));
        // In a subfolder, so it is taken after malo.xml.
        QVERIFY(escribe(carpeta + QStringLiteral("/despues/bueno.xml"), bueno));
        // The same document again, later in the run: a duplicate of the one just stored.
        QVERIFY(escribe(carpeta + QStringLiteral("/despues/otra/bueno-copia.xml"), bueno));

        const auto r = importa(carpeta);
        QCOMPARE(r.fallidos, 1);
        QCOMPARE(r.importados, 1);
        QCOMPARE(r.duplicados, 1);
        const QString rfc = QStringLiteral("CTO021007DZ8");
        QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTE")), 1);
        // Seven lines, all of the good file: nothing of the failed one remains.
        QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTECONCEPTO")), 7);
        QCOMPARE(cuenta(rfc, QStringLiteral("CLIENTE")), 1);
        // Every line joins an existing unit, so the unit the failed file created was made again
        // rather than pointed at after its rollback.
        QCOMPARE(valor(rfc, QStringLiteral("SELECT COUNT(*) FROM COMPROBANTECONCEPTO L JOIN UNIDADMEDIDA U "
                                           "ON U.UNIDADMEDIDA = L.IDUNIDADFK"))
                     .toInt(),
                 7);
    }

    // The same for a 3.3 document: the client and the concepts a failed file
    // created are forgotten with it, so a later file of the run creates them
    // again instead of pointing at rows that were rolled back.
    void trasArchivoFallido33()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("fallayreintento33"));
        const QByteArray original = lee(cfdi(QStringLiteral("v33-ingreso-13-multiples-tasas.xml")));
        QByteArray otro = original;
        // A different client RFC and name than the original, so both the failed and the good file
        // need a new client.
        otro.replace("Rfc=\"MEBS780711118\"", "Rfc=\"GODE561231GR8\"");
        otro.replace("ÑS\"", "ÑS NUEVO\"");
        QByteArray malo = otro;
        // The failed and the good file get stamps differing in their last digit, so all three are
        // distinct documents.
        malo.replace("1FBA4626-947B-49AC-BCD4-A4AF266B3DBF", "1FBA4626-947B-49AC-BCD4-A4AF266B3DB0");
        // Fails at the third line, after the new client and two new concepts.
        QVERIFY(malo.contains("Importe=\"86.21\""));
        malo.replace("Importe=\"86.21\"", "Importe=\"99999999999999.21\"");
        QByteArray bueno = otro;
        bueno.replace("1FBA4626-947B-49AC-BCD4-A4AF266B3DBF", "1FBA4626-947B-49AC-BCD4-A4AF266B3DB1");
        QVERIFY(escribe(carpeta + QStringLiteral("/primero.xml"), original));
        QVERIFY(escribe(carpeta + QStringLiteral("/despues/malo.xml"), malo));
        QVERIFY(escribe(carpeta + QStringLiteral("/despues/otra/bueno.xml"), bueno));

        const auto r = importa(carpeta);
        QCOMPARE(r.fallidos, 1);
        QCOMPARE(r.importados, 2);
        const QString rfc = QStringLiteral("ACO560518KW7");
        QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTE")), 2);
        QCOMPARE(cuenta(rfc, QStringLiteral("CLIENTE")), 2);
        // Each voucher joins an existing client row.
        QCOMPARE(valor(rfc, QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE C JOIN CLIENTE L ON L.IDCLIENTE = "
                                           "C.IDCLIENTEFK"))
                     .toInt(),
                 2);
        // No concept line points to a concept that was rolled back.
        QCOMPARE(valor(rfc, QStringLiteral("SELECT COUNT(*) FROM COMPROBANTECONCEPTO L LEFT JOIN CONCEPTO C ON "
                                           "C.IDCONCEPTO = L.IDCONCEPTOFK WHERE C.IDCONCEPTO IS NULL"))
                     .toInt(),
                 0);
        QVERIFY(cuenta(rfc, QStringLiteral("COMPROBANTECONCEPTO")) > 0);
    }

    // An RFC or UUID that is not of the published form names nothing: the
    // document is skipped and nothing is written outside the invoices folder.
    void rfcYUuidNoPublicados()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("raros"));
        const QByteArray v32 = lee(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        const QByteArray v33 = lee(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")));
        QByteArray uuid32 = v32, rfc32 = v32, uuid33 = v33, rfc33 = v33;
        // A stamp and an RFC shaped like relative paths, a stamp shaped like an absolute one, and
        // an RFC with a folder and ".." after it.
        uuid32.replace("80824F3B-323E-407B-8F8E-40D83FE2E69F", "../../../../fuera");
        rfc32.replace("rfc=\"CTO021007DZ8\"", "rfc=\"../../../fuera\"");
        uuid33.replace("9FB6ED1A-5F37-4FEF-980A-7F8C83B51894", "/tmp/fuera-absoluto"); // the stamp's UUID
        rfc33.replace("Rfc=\"EKU9003173C9\"", "Rfc=\"EKU9003173C9/../../..\"");
        QVERIFY(escribe(carpeta + QStringLiteral("/a.xml"), uuid32));
        QVERIFY(escribe(carpeta + QStringLiteral("/b.xml"), rfc32));
        QVERIFY(escribe(carpeta + QStringLiteral("/c.xml"), uuid33));
        QVERIFY(escribe(carpeta + QStringLiteral("/d.xml"), rfc33));
        // Every file under the scratch root before the import, to find what the import adds
        // anywhere below it.
        const QStringList raizAntes = archivosBajo(m_raiz.path());

        const auto r = importa(carpeta);
        QCOMPARE(r.tomados, 4);
        QCOMPARE(r.omitidos, 4);
        QCOMPARE(r.importados, 0);
        QCOMPARE(m_registro->getNumeroEmpresas(), 0);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/fuera-absoluto.xml")));
        // Only the log and the tax catalogue are new; nothing below or beside the program folder.
        QStringList nuevos = archivosBajo(m_raiz.path());
        // What remains in nuevos are files the import added.
        for (const QString &a : raizAntes)
            nuevos.removeOne(a);
        const QString prefijo = QDir(m_raiz.path()).relativeFilePath(programa());
        // Only the tax catalogue, and the log when it did not exist before, may be new; the
        // settings file is left out of the comparison.
        QStringList esperados = {prefijo + QStringLiteral("/db/CFDCAT.DB")};
        if (!raizAntes.contains(prefijo + QStringLiteral("/Tabulo.log")))
            esperados.append(prefijo + QStringLiteral("/Tabulo.log"));
        esperados.sort();
        nuevos.removeAll(prefijo + QStringLiteral("/Tabulo.ini"));
        QCOMPARE(nuevos, esperados);
        // One log line for each of the four files.
        QVERIFY(lineasDeLog(QStringLiteral("no válido, documento omitido")) == 4);
    }

    // The copy and the record keep the file's bytes, whatever its encoding or
    // line ends, and the texts stored read as the document wrote them.
    void codificaciones_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("forma");
        QTest::addColumn<QString>("atributo"); // a text with letters beyond ASCII
        QTest::addColumn<QString>("consulta"); // where it is stored
        const QString lugar = QStringLiteral("SELECT LUGAREXPEDICION FROM COMPROBANTE");
        const QString concepto = QStringLiteral("SELECT FIRST 1 K.DESCRIPCION FROM COMPROBANTECONCEPTO L JOIN CONCEPTO "
                                                "K ON K.IDCONCEPTO = L.IDCONCEPTOFK ORDER BY L.IDCOMPROBANTECONCEPTO");
        // Two samples times five forms gives ten rows.
        for (const char *forma : {"UTF-8", "UTF-8 con BOM", "CR LF", "UTF-16 con BOM", "Latin-1"}) {
            QTest::addRow("3.2 nómina, %s", forma)
                << QStringLiteral("v32-nomina11-08-sat-ejemplo.xml") << QString::fromLatin1(forma)
                << QStringLiteral("LugarExpedicion") << lugar;
            QTest::addRow("3.3, %s", forma) << QStringLiteral("v33-ingreso-13-multiples-tasas.xml")
                                            << QString::fromLatin1(forma) << QStringLiteral("Descripcion") << concepto;
        }
    }
    void codificaciones()
    {
        QFETCH(QString, archivo);
        QFETCH(QString, forma);
        QFETCH(QString, atributo);
        QFETCH(QString, consulta);
        preparaPrograma();
        const QByteArray original = lee(cfdi(archivo));
        const QByteArray fuente = recodifica(original, forma);
        QVERIFY(!fuente.isEmpty());
        // Only the plain UTF-8 form leaves the bytes unchanged.
        QCOMPARE(fuente == original, forma == QLatin1String("UTF-8"));
        // The expected text comes from the original, so it is the same text in every form.
        const QString texto = primerAtributo(original, atributo);
        // The text must hold a character beyond ASCII, or a wrong decoding could go unnoticed.
        QVERIFY(std::any_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() > 0x7F; }));
        QVERIFY(escribe(entrada(QStringLiteral("codificacion/documento.xml")), fuente));

        const auto r = importa(entrada(QStringLiteral("codificacion")));
        QCOMPARE(r.fallidos, 0);
        QCOMPARE(r.importados, 1);
        const Documento d = documento(original);
        // Exactly one copy, at the place documento gives for the original.
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH),
                 QStringList{QDir(programa() + FACTURAS_PATH).relativeFilePath(programa() + d.copia)});
        // The copy and COMPROBANTEXML keep the file's own bytes, not a re-encoded UTF-8 version.
        QCOMPARE(lee(programa() + d.copia), fuente);
        QCOMPARE(valor(d.rfc, QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE")).toByteArray(), fuente);
        QCOMPARE(valor(d.rfc, QStringLiteral("SELECT UUID FROM COMPROBANTE")).toString(), d.uuid);
        QCOMPARE(valor(d.rfc, consulta).toString(), texto);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("NOMINACOMPROBANTE")), d.recibos);
        if (d.recibos > 0) {
            // For a payroll document the payroll record keeps the same bytes and stamp.
            QCOMPARE(valor(d.rfc, QStringLiteral("SELECT NOMINAXML FROM NOMINACOMPROBANTE")).toByteArray(), fuente);
            QCOMPARE(valor(d.rfc, QStringLiteral("SELECT UUID FROM NOMINACOMPROBANTE")).toString(), d.uuid);
        }
    }

    // A document nested thousands of levels deep fails alone; the files
    // beside it are stored.
    void anidadoEntreValidos()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("anidado"));
        QByteArray anidado = lee(cfdi(QStringLiteral("v33-ingreso-01-real-implocal.xml")));
        const qsizetype cierre = anidado.lastIndexOf("</cfdi:Comprobante>");
        QVERIFY(cierre > 0);
        // Five thousand nested elements in an Addenda just before the root's closing tag.
        anidado.insert(cierre, "<cfdi:Addenda>" + QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000)
                                   + "</cfdi:Addenda>");
        const QString rutaAnidado = carpeta + QStringLiteral("/anidado.xml");
        QVERIFY(escribe(rutaAnidado, anidado));
        const QStringList validos = {QStringLiteral("v32-ingreso-01-real-7conceptos.xml"),
                                     QStringLiteral("v33-ingreso-02-valid.xml")};
        for (const QString &v : validos)
            QVERIFY(copia(cfdi(v), carpeta));

        const auto r = importa(carpeta);
        QCOMPARE(r.tomados, 3);
        QCOMPARE(r.fallidos, 1);
        QCOMPARE(r.importados, 2);
        // The log gives the nested file's path and the reason.
        QCOMPARE(lineasDeLog(QStringLiteral("Error en el archivo ") + rutaAnidado + QStringLiteral(": XML anidado")),
                 1);
        const Documento a = documento(lee(cfdi(QStringLiteral("v33-ingreso-01-real-implocal.xml"))));
        // No company was made for the nested document's issuer.
        QVERIFY(m_registro->getEmpresaDetalle(a.rfc).isEmpty());
        for (const QString &v : validos) {
            const Documento d = documento(lee(cfdi(v)));
            QCOMPARE(valor(d.rfc, QStringLiteral("SELECT UUID FROM COMPROBANTE")).toString(), d.uuid);
            QCOMPARE(lee(programa() + d.copia), lee(cfdi(v)));
        }
    }

    // The same stamp in either case is one document, stored as the SAT writes
    // it; with a line break after it, it names nothing and is refused.
    void mismoTimbreEnOtraForma_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::newRow("3.2 nómina, UUID en minúsculas") << QStringLiteral("v32-nomina11-08-sat-ejemplo.xml");
        QTest::newRow("3.3, UUID en mayúsculas") << QStringLiteral("v33-ingreso-02-valid.xml");
    }
    void mismoTimbreEnOtraForma()
    {
        QFETCH(QString, archivo);
        preparaPrograma();
        const QByteArray original = lee(cfdi(archivo));
        const QString leido = Cfdi::leeUUID(Xml::cargaTexto(original));
        const QByteArray atributo = "UUID=\"" + leido.toUtf8() + '"';
        // The stamp's attribute must occur once, so con changes only it.
        QCOMPARE(original.count(atributo), 1);
        const auto con = [&](const QByteArray &uuid) {
            return QByteArray(original).replace(atributo, "UUID=\"" + uuid + '"');
        };
        const QString carpeta = entrada(QStringLiteral("timbres/"));
        // Five files of one stamp: as read, upper case, lower case, followed by a newline entity
        // and followed by a literal newline.
        const QList<std::pair<QString, QByteArray>> formas = {
            {QStringLiteral("tal-cual.xml"), original},
            {QStringLiteral("mayusculas.xml"), con(leido.toUpper().toUtf8())},
            {QStringLiteral("minusculas.xml"), con(leido.toLower().toUtf8())},
            {QStringLiteral("entidad-salto.xml"), con(leido.toUtf8() + "&#10;")},
            {QStringLiteral("salto-literal.xml"), con(leido.toUtf8() + "\n")},
        };
        for (const auto &[nombre, bytes] : formas)
            QVERIFY(escribe(carpeta + nombre, bytes));

        const auto r = importa(carpeta);
        QCOMPARE(r.fallidos, 0);
        QCOMPARE(r.importados, 1);
        // One stored, the other two case forms duplicates, and the two with a line break skipped.
        QCOMPARE(r.duplicados, 2);
        QCOMPARE(r.omitidos, 2);
        QCOMPARE(lineasDeLog(QStringLiteral("UUID no válido, documento omitido")), 2);
        const Documento d = documento(original);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), 1);
        QCOMPARE(valor(d.rfc, QStringLiteral("SELECT UUID FROM COMPROBANTE")).toString(), d.uuid);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("NOMINACOMPROBANTE")), d.recibos);
        if (d.recibos > 0)
            QCOMPARE(valor(d.rfc, QStringLiteral("SELECT UUID FROM NOMINACOMPROBANTE")).toString(), d.uuid);
        // One copy, named by the upper-case stamp.
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH),
                 QStringList{QDir(programa() + FACTURAS_PATH).relativeFilePath(programa() + d.copia)});

        // Stored in lower case by an earlier import: still the same stamp.
        QVERIFY(ejecuta(d.rfc, QStringLiteral("UPDATE COMPROBANTE SET UUID = LOWER(UUID)")));
        const auto s = importa(carpeta);
        QCOMPARE(s.importados, 0);
        // The three readable forms are now all duplicates and nothing is stored again.
        QCOMPARE(s.duplicados, 3);
        QCOMPARE(s.omitidos, 2);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), 1);
    }

    // Payment forms and methods are the SAT's rows: a company gets each one
    // the first time a document (or a payment) needs it, once.
    void formasYMetodosDelSat()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("formas/"));
        // Two invoices and two payment receipts of one issuer.
        for (const char *archivo : {"v40-ingreso-02-valid-eku-finkok.xml", "v40-ingreso-07-ret-isr-iva-finkok.xml",
                                    "v40-pagos20-02-2pagos-retenciones.xml", "v40-pagos20-03-38-doctos.xml"})
            QVERIFY(copia(cfdi(QString::fromUtf8(archivo)), carpeta));
        const auto r = importa(carpeta);
        QCOMPARE(r.importados, 4);
        const QString rfc = QStringLiteral("EKU9003173C9");
        // LIST joins the stored payment forms sorted by key, so the exact text shows each form
        // stored once and no form no document used.
        QCOMPARE(valor(rfc, QStringLiteral("SELECT LIST(CLAVE || '=' || DESCRIPCION, ';') FROM "
                                           "(SELECT CLAVE, DESCRIPCION FROM FORMAPAGO ORDER BY CLAVE)"))
                     .toString(),
                 QStringLiteral("01=Efectivo;03=Transferencia electrónica de fondos;99=Por definir"));
        // Every payment of the receipts carries its form.
        QVERIFY(cuenta(rfc, QStringLiteral("PAGO")) > 2);
        // No payment row without its form.
        QCOMPARE(valor(rfc, QStringLiteral("SELECT COUNT(*) FROM PAGO WHERE IDFORMAPAGOFK IS NULL")).toInt(), 0);
        // No income voucher lacks its payment form or method.
        QCOMPARE(valor(rfc, QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE TIPOCOMPROBANTE = 'I' AND "
                                           "(IDFORMAPAGOFK IS NULL OR IDMETODOPAGOFK IS NULL)"))
                     .toInt(),
                 0);
    }

    // An issuer's RFC with a line break around it is not of the published
    // form: the document is skipped, as one with such a UUID. Blanks around
    // it are dropped.
    void rfcDelEmisorConSalto()
    {
        preparaPrograma();
        const QByteArray original = lee(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")));
        const Documento d = documento(original);
        const QByteArray atributo = "Rfc=\"" + d.rfc.toUtf8() + '"';
        QCOMPARE(original.count(atributo), 1);
        const QString carpeta = entrada(QStringLiteral("rfcs/"));
        // Three files with a newline or tab entity around the RFC, one with plain spaces around
        // it.
        for (const auto &[nombre, rfc] : {std::pair{"entidad-salto.xml", QByteArray("&#10;") + d.rfc.toUtf8()},
                                          std::pair{"salto-final.xml", d.rfc.toUtf8() + "&#10;"},
                                          std::pair{"tabulador.xml", d.rfc.toUtf8() + "&#9;"},
                                          std::pair{"espacios.xml", "  " + d.rfc.toUtf8() + " "}})
            QVERIFY(escribe(carpeta + QString::fromUtf8(nombre),
                            QByteArray(original).replace(atributo, "Rfc=\"" + rfc + '"')));
        const auto r = importa(carpeta);
        // The three with a line break or tab are skipped; the one with spaces is trimmed and
        // stored.
        QCOMPARE(r.omitidos, 3);
        QCOMPARE(r.importados, 1);
        QCOMPARE(lineasDeLog(QStringLiteral("RFC del emisor no válido, documento omitido")), 3);
        // One company: the spaced RFC named the same issuer as the sample.
        QCOMPARE(m_registro->getNumeroEmpresas(), 1);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), 1);
    }

    // A file over the size limit of the settings fails alone, before it is
    // read; one of exactly the limit is imported.
    void archivoDemasiadoGrande()
    {
        preparaPrograma();
        const int kib = 16;
        // The limit is set in the settings of this program folder before the import reads it.
        TSettings::guarda(Ajuste::ImportacionTamanoMaximoKiB, kib);
        // Pads a sample with an XML comment after its end to an exact size: e.g. for 16384 bytes,
        // filler = 16384 − sample − 6 − 5; an empty array when the sample is already larger.
        const auto rellena = [](const QString &archivo, qsizetype tamano) {
            QByteArray bytes = lee(cfdi(archivo));
            const QByteArray abre = "\n<!-- ", cierra = " -->\n";
            const qsizetype relleno = tamano - bytes.size() - abre.size() - cierra.size();
            return relleno < 0 ? QByteArray() : bytes + abre + QByteArray(relleno, 'x') + cierra;
        };
        const QString carpeta = entrada(QStringLiteral("grandes/"));
        const QString grande = carpeta + QStringLiteral("grande.xml");
        // One byte over the limit, 16385.
        const QByteArray demasiado = rellena(QStringLiteral("v33-ingreso-01-real-implocal.xml"), kib * 1024 + 1);
        // Exactly 16384 bytes, which must still be taken.
        const QByteArray justo = rellena(QStringLiteral("v33-ingreso-13-multiples-tasas.xml"), kib * 1024);
        QVERIFY(escribe(grande, demasiado));
        QVERIFY(escribe(carpeta + QStringLiteral("justo.xml"), justo));
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), carpeta));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta));

        const auto r = importa(carpeta);
        QCOMPARE(r.tomados, 4);
        QCOMPARE(r.fallidos, 1);
        QCOMPARE(r.importados, 3);
        // The message gives the file's size in bytes and the limit in KiB.
        QCOMPARE(lineasDeLog(QStringLiteral("Error en el archivo ") + grande
                             + QStringLiteral(": %1 bytes, más que el "
                                              "máximo de %2 KiB")
                                   .arg(demasiado.size())
                                   .arg(kib)),
                 1);
        // No company for the oversized file's issuer, since it was never read.
        QVERIFY(m_registro->getEmpresaDetalle(documento(demasiado).rfc).isEmpty());
        const Documento d = documento(justo);
        QCOMPARE(lee(programa() + d.copia), justo);
    }

    // A document that fails leaves an earlier copy of its stamp as it was and
    // no file of its own; once stored, its copy takes that place.
    void copiaAnteriorIntacta_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QByteArray>("importe"); // of a line, made too large for its column
        QTest::newRow("3.2") << QStringLiteral("v32-ingreso-01-real-7conceptos.xml")
                             << QByteArray("importe=\"245.69\"");
        QTest::newRow("3.3") << QStringLiteral("v33-ingreso-02-valid.xml") << QByteArray("Importe=\"2400\"");
    }
    void copiaAnteriorIntacta()
    {
        QFETCH(QString, archivo);
        QFETCH(QByteArray, importe);
        preparaPrograma();
        const QByteArray bueno = lee(cfdi(archivo));
        QVERIFY(bueno.contains(importe));
        // Keeps the attribute name and opening quote, e.g. Importe="2400" becomes
        // Importe="99999999999999.69".
        const QByteArray malo = QByteArray(bueno).replace(importe, importe.left(importe.indexOf('"') + 1)
                                                                       + "99999999999999.69\"");
        const Documento d = documento(bueno);
        const QByteArray anterior = "<copia anterior/>";
        QVERIFY(escribe(programa() + d.copia, anterior));
        const QString carpeta = entrada(QStringLiteral("copia"));
        QVERIFY(escribe(carpeta + QStringLiteral("/documento.xml"), malo));

        const auto r = importa(carpeta);
        QCOMPARE(r.fallidos, 1);
        QCOMPARE(r.importados, 0);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), 0);
        // The failed import left the earlier copy's bytes and added no file beside it.
        QCOMPARE(lee(programa() + d.copia), anterior);
        const QStringList soloLaAnterior{QDir(programa() + FACTURAS_PATH).relativeFilePath(programa() + d.copia)};
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH), soloLaAnterior);

        QVERIFY(escribe(carpeta + QStringLiteral("/documento.xml"), bueno));
        const auto s = importa(carpeta);
        QCOMPARE(s.importados, 1);
        // Once stored, the document's own bytes replace the earlier copy in the same place.
        QCOMPARE(lee(programa() + d.copia), bueno);
        // Read as parsed, not from the copy's place while the earlier copy was there.
        QCOMPARE(valor(d.rfc, QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE")).toByteArray(), bueno);
        // Still a single file, at the same place.
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH), soloLaAnterior);
    }

    // A batch whose commit fails: each of its documents is counted and logged
    // (by name) as failed, nothing of them is stored or copied, and the next
    // run imports them.
    void loteQueNoSeConfirma()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("lote"));
        // Six copies of one issuer, with the concepts per copy kept to check line counts.
        const int lineas = variasCopias(carpeta, 6);
        QVERIFY(lineas > 0);
        const Documento d = documento(lee(carpeta + QStringLiteral("/d0000.xml")));
        TResumenImportacion r;
        {
            TImportacionXML motor(kEmail, kPassword, *m_registro);
            QVERIFY(motor.catalogoAbierto());
            bool fallado = false;
            // The hook throws on its first call only: std::exchange returns false once and true
            // afterwards.
            motor.antesDeConfirmarLote = [&fallado] {
                if (!std::exchange(fallado, true))
                    throw TError(QStringLiteral("disco lleno"));
            };
            motor.procesaDirectorio(carpeta);
            r = motor.resumen();
        }
        // The first document made the company in a transaction of its own.
        QVERIFY(r.fallidos >= 1);
        // Every one of the six is either stored or failed.
        QCOMPARE(r.importados + r.fallidos, 6);
        QCOMPARE(lineasDeLog(QStringLiteral(": disco lleno")), r.fallidos);
        // The second file is logged as failed by name, since the first made the company apart from
        // the batch that failed.
        QCOMPARE(
            lineasDeLog(QStringLiteral("Error en el archivo ") + carpeta + QStringLiteral("/d0001.xml: disco lleno")),
            1);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), r.importados);
        // Stored vouchers bring all their lines and their copies, failed ones none.
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTECONCEPTO")), r.importados * lineas);
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH).size(), r.importados);

        const auto s = importa(carpeta);
        // The next run stores exactly the failed ones and finds the others as duplicates.
        QCOMPARE(s.importados, r.fallidos);
        QCOMPARE(s.duplicados, r.importados);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), 6);
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH).size(), 6);
    }

    // The process killed between a batch's savepoints and its commit: the
    // company and the batches committed before are whole, with their copies;
    // nothing of the batch in progress is stored or in place. The next run
    // imports exactly what was lost.
    void cortadoAntesDeConfirmar()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("corte"));
        // Enough copies for the run to reach a second batch.
        const int total = 230;
        const int lineas = variasCopias(carpeta, total);
        QVERIFY(lineas > 0);
        const Documento d = documento(lee(carpeta + QStringLiteral("/d0000.xml")));
        // The engine runs in another process: this one leaves the registry.
        m_registro.reset();
        Sistema::cerrarSesion();
        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("TST_CORTE_PROGRAMA"), programa());
        entorno.insert(QStringLiteral("TST_CORTE_ENTRADA"), carpeta);
        hijo.setProcessEnvironment(entorno);
        // The test binary itself is the child; main sends it to importaYMuere when
        // TST_CORTE_PROGRAMA is set.
        hijo.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(hijo.waitForFinished(300000));
        // SIGKILL ends the child abnormally, which QProcess reports as a crash.
        QCOMPARE(hijo.exitStatus(), QProcess::CrashExit);
        // Made again so the registry reflects what the child left.
        m_registro = std::make_unique<TFicheralLocalFrm>();

        QCOMPARE(m_registro->getNumeroEmpresas(), 1);
        const int guardados = cuenta(d.rfc, QStringLiteral("COMPROBANTE"));
        // Some documents but not all were stored: at least the first batch, never the one in
        // progress.
        QVERIFY2(guardados > 1 && guardados < total, qPrintable(QString::number(guardados)));
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTECONCEPTO")), guardados * lineas);
        const QStringList copias = archivosBajo(programa() + FACTURAS_PATH);
        // Copies in place are upper-case stamps ending in .xml in the shared folder.
        const QStringList enSuLugar = copias.filter(
            QRegularExpression(QLatin1Char('^') + XML_PATH + QStringLiteral("/[0-9A-F-]+\\.xml$")));
        QCOMPARE(enSuLugar.size(), guardados);
        // The batch in progress left only its temporary copies.
        QCOMPARE(copias.size() - enSuLugar.size(),
                 copias
                     .filter(QRegularExpression(QLatin1Char('^') + XML_PATH
                                                + QStringLiteral("/\\.[0-9A-F-]+\\.xml\\.parcial$")))
                     .size());
        // The interrupted batch did leave temporaries.
        QVERIFY(copias.size() > enSuLugar.size());

        const auto r = importa(carpeta);
        // The next run stores just what was lost and takes the rest as duplicates.
        QCOMPARE(r.importados, total - guardados);
        QCOMPARE(r.duplicados, guardados);
        QCOMPARE(r.fallidos, 0);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTE")), total);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("COMPROBANTECONCEPTO")), total * lineas);
        QCOMPARE(cuenta(d.rfc, QStringLiteral("NEGOCIO")), 1);
        // All copies in place and no temporary left.
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH).size(), total);
    }

    // Killed after a batch's commit and before its copies were moved into
    // place: the documents are stored, their copies under temporary names.
    // The next run finds them as duplicates and puts those copies in place.
    void cortadoTrasConfirmar()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("trasCommit"));
        QVERIFY(variasCopias(carpeta, 3) > 0);
        QCOMPARE(importa(carpeta).importados, 3);
        QStringList dejadas;
        for (const QString &nombre : QDir(carpeta).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            const Documento d = documento(lee(carpeta + QLatin1Char('/') + nombre));
            const QString copia = programa() + d.copia;
            // The temporary name the import uses: e.g. XML/ABC.xml becomes XML/.ABC.xml.parcial.
            const QString temporal = QFileInfo(copia).path() + QStringLiteral("/.") + QFileInfo(copia).fileName()
                                     + QStringLiteral(".parcial");
            QVERIFY(QFile::rename(copia, temporal));
            dejadas << copia;
        }
        const auto r = importa(carpeta);
        // All three are found stored and none fails.
        QCOMPARE(r.duplicados, 3);
        QCOMPARE(r.fallidos, 0);
        for (const QString &copia : std::as_const(dejadas))
            QVERIFY2(QFileInfo::exists(copia), qPrintable(copia));
        // The temporaries were moved into place, not copied beside them.
        QCOMPARE(archivosBajo(programa() + FACTURAS_PATH).size(), 3); // no temporary file left
        for (const QString &nombre : QDir(carpeta).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            const QByteArray bytes = lee(carpeta + QLatin1Char('/') + nombre);
            QCOMPARE(lee(programa() + documento(bytes).copia), bytes);
        }
    }

    // Whoever drives the engine, it makes no owner of an e-mail the wizard
    // would refuse: a new issuer's file fails and no company is made.
    void motorConCorreoNoValido()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("correoNoValido"));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta, QStringLiteral("a.xml")));
        // An e-mail without a dot in its domain.
        TImportacionXML motor(QStringLiteral("titular@example"), kPassword, *m_registro);
        QVERIFY(motor.catalogoAbierto());
        motor.procesaDirectorio(carpeta);
        QCOMPARE(motor.resumen().fallidos, 1);
        QCOMPARE(m_registro->getNumeroEmpresas(), 0);
        QVERIFY(!QFileInfo::exists(programa() + QStringLiteral("db/EKU9003173C9")));
        // The logged reason combines ERR_IMPORTA_SIN_CREAR for the new issuer with
        // ERR_MAIL_NO_VALIDO.
        QCOMPARE(lineasDeLog(QStringLiteral("Error en el archivo ") + carpeta + QStringLiteral("/a.xml: ")
                             + ERR_IMPORTA_SIN_CREAR.arg(QStringLiteral("EKU9003173C9"), ERR_MAIL_NO_VALIDO)),
                 1);
    }

    // The dialog: only the e-mail is required, and one the wizard would
    // refuse goes no further; a cancelled picker keeps the data face.
    void dialogoDatos()
    {
        preparaPrograma();
        auto &dialogos = instalaDialogosGrabados();
        TImportarXMLFrm frm(*m_registro);
        frm.initDatosXML();
        frm.show();
        auto *email = frm.findChild<QLineEdit *>(QStringLiteral("EdEmail"));
        auto *aceptar = frm.findChild<QPushButton *>(QStringLiteral("BtAceptar"));
        auto *datos = frm.findChild<QWidget *>(QStringLiteral("TxDatosXML"));
        QVERIFY(email && aceptar && datos);
        // The size of the data face at 96 DPI, which main sets.
        QCOMPARE(frm.size(), QSize(314, 215));
        // An empty e-mail is refused before anything else.
        QTest::mouseClick(aceptar, Qt::LeftButton);
        QCOMPARE(dialogos.mensajes, QStringList{ERR_MAIL_REQUERIDO});
        email->setText(QStringLiteral("titular@example"));
        QTest::mouseClick(aceptar, Qt::LeftButton); // the picker is not opened
        QCOMPARE(dialogos.mensajes, QStringList({ERR_MAIL_REQUERIDO, ERR_MAIL_NO_VALIDO}));
        QVERIFY(datos->isVisible());
        email->setText(kEmail);
        // The repetition must be the password exactly.
        auto *pass = frm.findChild<QLineEdit *>(QStringLiteral("EdPass"));
        auto *repite = frm.findChild<QLineEdit *>(QStringLiteral("EdRepitePass"));
        // A repetition that differs, and a password that differs only by a trailing space, are
        // both refused.
        for (const auto &[uno, otro] :
             {std::pair{kPassword, QStringLiteral("otra")}, std::pair{kPassword + QLatin1Char(' '), kPassword}}) {
            pass->setText(uno);
            repite->setText(otro);
            QTest::mouseClick(aceptar, Qt::LeftButton);
            QCOMPARE(dialogos.mensajes.last(), ERR_CONTRASENA);
            QVERIFY(datos->isVisible());
        }
        repite->setText(pass->text());
        // No folder was queued for the picker, so it is cancelled.
        QTest::mouseClick(aceptar, Qt::LeftButton); // the picker is cancelled
        QCOMPARE(dialogos.mensajes.last(), QStringLiteral("Error al seleccionar el directorio."));
        QVERIFY(datos->isVisible());
        QCOMPARE(email->text(), kEmail);
        // initDatosXML clears the e-mail for a new use of the dialog.
        frm.initDatosXML();
        QVERIFY(email->text().isEmpty());
    }

    // The count shown equals the files taken, and the bar reaches its
    // maximum exactly with the last file.
    void dialogoProgreso()
    {
        preparaPrograma();
        const QString carpeta = entrada(QStringLiteral("progreso/"));
        // Five files: a 3.2 and a 3.3 document, an unstamped one, a broken one and a 3.0 one,
        // spread over subfolders.
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), carpeta));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta + QStringLiteral("x/")));
        QVERIFY(copia(cfdi(QStringLiteral("unstamped/v33-pagos10-minok.xml")), carpeta + QStringLiteral("x/y/")));
        QVERIFY(escribe(carpeta + QStringLiteral("x/roto.xml"), "<no-cerrado"));
        QVERIFY(
            copia(cfdi(QStringLiteral("other-versions/v30-ingreso-stamped-crlf.xml")), carpeta + QStringLiteral("z/")));

        auto &dialogos = instalaDialogosGrabados();
        // Given without a trailing '/' to show the walk takes the folder either way.
        dialogos.siguienteArchivo(carpeta.chopped(1)); // without the trailing delimiter
        TImportarXMLFrm frm(*m_registro);
        frm.initDatosXML();
        frm.show();
        auto *barra = frm.findChild<QProgressBar *>(QStringLiteral("PBProgreso"));
        auto *numero = frm.findChild<QLabel *>(QStringLiteral("TxNumeroXML"));
        auto *total = frm.findChild<QLabel *>(QStringLiteral("TxTotalXML"));
        QVERIFY(barra && numero && total);
        QList<std::pair<int, QString>> pasos; // bar value and counter label at each step
        // Records each step's bar value and counter text; a reset to 0 is not a step.
        connect(barra, &QProgressBar::valueChanged, this, [&](int v) {
            if (v > 0)
                pasos.append({v, numero->text()});
        });
        QSignalSpy fin(&frm, &TImportarXMLFrm::importacionTerminada);
        frm.findChild<QLineEdit *>(QStringLiteral("EdEmail"))->setText(kEmail);
        frm.findChild<QLineEdit *>(QStringLiteral("EdPass"))->setText(kPassword);
        frm.findChild<QLineEdit *>(QStringLiteral("EdRepitePass"))->setText(kPassword);
        QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtAceptar")), Qt::LeftButton);
        // The dialog switched to its progress face.
        QCOMPARE(frm.size(), QSize(314, 81));
        QVERIFY(frm.findChild<QWidget *>(QStringLiteral("TxProgresoXML"))->isVisible());
        QVERIFY(fin.wait(120000));

        // Five files taken: two stored, the broken one failed, the 3.0 one unsupported and the
        // unstamped one skipped.
        QCOMPARE(total->text(), QStringLiteral("5"));
        QCOMPARE(frm.ultimoResumen().tomados, 5);
        QCOMPARE(frm.ultimoResumen().importados, 2);
        QCOMPARE(frm.ultimoResumen().fallidos, 1);
        QCOMPARE(barra->maximum(), 5);
        // Five steps, e.g. the third shows bar value 3 and counter "3", so the bar reaches its
        // maximum at the last file.
        QCOMPARE(pasos.size(), 5);
        for (int i = 0; i < pasos.size(); ++i) {
            QCOMPARE(pasos[i].first, i + 1);
            QCOMPARE(pasos[i].second, QString::number(i + 1));
        }
        // "Proceso Terminado", then the summary tabulo-import prints and where the log is.
        const QString mensaje = dialogos.mensajes.last();
        QVERIFY2(mensaje.startsWith(QStringLiteral("Proceso Terminado\n")), qPrintable(mensaje));
        for (const QString &linea : TImportacionXML::lineasResumen(frm.ultimoResumen()))
            QVERIFY2(mensaje.contains(linea), qPrintable(linea));
        QVERIFY(mensaje.contains(QStringLiteral("Omitidos por versión no soportada: 1")));
        QVERIFY(mensaje.endsWith(archivoLog(programa())));
        QVERIFY(!frm.isVisible());
        // The password typed first is the owner's.
        QCOMPARE(valor(QStringLiteral("EKU9003173C9"), QStringLiteral("SELECT PASSWORD FROM USUARIO")).toString(),
                 Signer().digestoPassword(kEmail, kPassword));
    }

    // Opened before login, the dialog's e-mail and password are checked
    // against each registered company as tabulo-import's are: the company
    // that refuses them gets nothing and is named in the summary; a new
    // issuer's company is made with them, the e-mail lowered.
    void dialogoEmpresaAjena()
    {
        preparaPrograma();
        const QString rfc = QStringLiteral("EKU9003173C9");
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), entrada(QStringLiteral("previa"))));
        // A first import makes the company with the owner's e-mail and password.
        QCOMPARE(importa(entrada(QStringLiteral("previa"))).importados, 1);
        const QString carpeta = entrada(QStringLiteral("ajena"));
        // Two more documents of that company and one of a new issuer.
        QVERIFY(variasCopias(carpeta, 2) > 0); // two more documents of the registered company
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), carpeta)); // a new issuer

        auto &dialogos = instalaDialogosGrabados();
        dialogos.siguienteArchivo(carpeta);
        TImportarXMLFrm frm(*m_registro);
        frm.initDatosXML();
        frm.show();
        QSignalSpy fin(&frm, &TImportarXMLFrm::importacionTerminada);
        // Another e-mail, with capitals and a trailing space, and another password.
        frm.findChild<QLineEdit *>(QStringLiteral("EdEmail"))->setText(QStringLiteral("Otro@Example.COM "));
        frm.findChild<QLineEdit *>(QStringLiteral("EdPass"))->setText(QStringLiteral("otra clave"));
        frm.findChild<QLineEdit *>(QStringLiteral("EdRepitePass"))->setText(QStringLiteral("otra clave"));
        QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtAceptar")), Qt::LeftButton);
        QVERIFY(fin.wait(120000));

        const TResumenImportacion &r = frm.ultimoResumen();
        QCOMPARE(r.tomados, 3);
        QCOMPARE(r.importados, 1);
        QCOMPARE(r.fallidos, 2);
        // One company refused the credentials, for its two files.
        QCOMPARE(r.rechazos.size(), 1);
        QCOMPARE(r.rechazos.first().rfc, rfc);
        QCOMPARE(r.rechazos.first().archivos, 2);
        const QString mensaje = dialogos.mensajes.last();
        // The summary shows the failures and names the refusing company with its count and reason.
        QVERIFY2(
            mensaje.contains(
                QStringLiteral("Con error: 2\nRechazados por la empresa %1: 2 (%2)").arg(rfc, ERR_IMPORTA_SIN_ACCESO)),
            qPrintable(mensaje));
        // The company that refused keeps only its first document.
        QCOMPARE(cuenta(rfc, QStringLiteral("COMPROBANTE")), 1);
        // The new issuer's owner is the e-mail trimmed and lowered, with the password typed.
        QCOMPARE(valor(QStringLiteral("CTO021007DZ8"), QStringLiteral("SELECT PASSWORD FROM USUARIO WHERE EMAIL = ?"),
                       {QStringLiteral("otro@example.com")})
                     .toString(),
                 Signer().digestoPassword(QStringLiteral("otro@example.com"), QStringLiteral("otra clave")));
    }
};

int main(int argc, char *argv[])
{
    // The application is built before the branch, since the child needs it too.
    QApplication app(argc, argv);
    // The child of cortadoAntesDeConfirmar runs only the import and never the tests.
    if (qEnvironmentVariableIsSet("TST_CORTE_PROGRAMA"))
        return importaYMuere();
    // Fixed 96 DPI so the dialog sizes compared in the tests do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstImportador prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_importador.moc"
