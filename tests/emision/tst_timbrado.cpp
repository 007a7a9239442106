// Invoices issued, stamped and stored against the stand-in PAC, by the real
// commands on a scratch program folder: tabulo-factura's document checked
// with the SAT's schema and stylesheet and openssl (not our code); the PAC
// failing or the process killed at each step, then the next run finishing
// the document, with one stamp, one folio and one stored copy each; a PAC
// refusal corrected or discarded.
#include "ClavesSat.h"
#include "Comprobante.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "EmisionCfdi40.h"
#include "FacturaJson.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "MotorCfdi40.h"
#include "NuevaFacturaFrm.h"
#include "PacSimulado.h"
#include "Productos.h"
#include "RelayPrueba.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

#include <csignal>

using namespace Constantes;

namespace {

// The owner's login, used both by the in-process sessions of abreSesion and by the commands, which
// get kPassword through TABULO_PASSWORD in corre.
const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
// The company's key: the --empresa argument of every command, the folder of its database in base()
// and the key of its emitter entry in the PAC's estado.json.
const QString kRfc = QStringLiteral("EKU9003173C9");
const QString kSerie = QStringLiteral("A");
// The first folio of series A, set with `serie --folio-inicial`. Folios are taken in order, so the
// folio of the next issue is always kFolioInicial + m_emitidas; after three issues it is 103.
constexpr int kFolioInicial = 100;

// Path of a certificate or key file in the test data's CSD folder, as Soporte::datos resolves it.
QString cert(const QString &n)
{
    return Soporte::datos(QStringLiteral("certs/csd/") + n);
}

// Turns an emission step into the word the --emite-hasta argument names, so the child can compare
// the argument with each step it is told of. A value outside the listed steps gives an empty
// string.
QString nombrePaso(PasoEmision p)
{
    switch (p) {
    case PasoEmision::Sellado: return QStringLiteral("sellado");
    case PasoEmision::Timbrado: return QStringLiteral("timbrado");
    case PasoEmision::Guardando: return QStringLiteral("guardando");
    case PasoEmision::Guardado: return QStringLiteral("guardado");
    case PasoEmision::Copiado: return QStringLiteral("copiado");
    case PasoEmision::Confirmado: return QStringLiteral("confirmado");
    }
    return QString();
}

// Opens a session in this process on the program folder `programa`. The globals and the settings
// folder are set before the login, so the login and any database opened after it point at the
// scratch folder. A failed login stops the whole test process through qFatal, with the login's
// messages.
void abreSesion(const QString &programa)
{
    Sistema::exePath = programa;
    Sistema::dbUsuariosSistema = programa + DB_USUARIOS;
    TSettings::setCarpeta(programa);
    TFicheralLocalFrm registro;
    Ingreso::TResultado r = Ingreso::ingresa(kRfc, kEmail, kPassword, registro);
    if (!r.exito())
        qFatal("no se pudo entrar: %s", qPrintable(r.mensajes.join(QLatin1Char(' '))));
    // The login result is moved into the session, so `r` is not used after this.
    Ingreso::abreSesion(std::move(r));
}

// The child process: issues the invoice of `archivo` and dies by SIGKILL the
// moment the issue reaches `paso`, as a power cut would leave it.
int emiteHasta(const QString &paso, const QString &programa, const QString &archivo)
{
    // The child is a separate process, so it opens its own session on the same program folder and
    // company database as the parent.
    abreSesion(programa);
    TMotorCfdi40 motor(programa);
    const auto servicio = GetIServicioEscritorio();
    TEmisionCfdi40 emision(motor, *servicio);
    // The observer is told of each step as the issue reaches it. SIGKILL cannot be caught, so
    // nothing is unwound, flushed or closed: the files and the database are left just as they are
    // at that step. The parent checks this through Corrida::muerto.
    emision.setObservador([&](PasoEmision p, const TResultadoEmision &) {
        if (nombrePaso(p) == paso)
            ::raise(SIGKILL);
    });
    QFile f(archivo);
    // Exit code 2 when the invoice file cannot be read. The parent then sees a normal exit rather
    // than a kill, and its QVERIFY2 on muerto fails with the description of the run.
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const TFacturaJson factura = FacturaJson::lee(f.readAll());
    // If the issue never reaches the named step, emite returns and the child exits with 0. The
    // parent then fails, because it expects a kill.
    emision.emite(factura.factura, factura.sucursal);
    return 0; // not reached
}

using Soporte::Corrida;
using Soporte::describe;

// Files the windows ask the desktop to open, kept instead of opened.
class TAbiertos : public QObject
{
    Q_OBJECT
public:
    // The object is registered as the handler of file: URLs, so QDesktopServices::openUrl on a
    // local file calls abre instead of launching a viewer. The destructor removes the handler, so
    // it only applies while the object lives, within one test.
    TAbiertos() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "abre"); }
    ~TAbiertos() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // The local paths of the URLs the windows asked to open, in the order they asked.
    QStringList rutas;
public slots:
    // The QDesktopServices handler slot: the slot name must match the string "abre" given in the
    // constructor.
    void abre(const QUrl &url) { rutas << url.toLocalFile(); }
};

// The text pdftotext reads in a PDF.
QString textoPdf(const QString &ruta)
{
    // `-layout` keeps the printout's columns on their lines, and `-` sends the text to standard
    // output. A run that does not end within 60 seconds, or that exits with a non-zero code, gives
    // an empty string, so the caller's contains checks fail and print nothing.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ruta, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstTimbrado : public QObject
{
    Q_OBJECT

    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // The PAC server the commands talk to. Its estado.json, in m_pac.carpeta(), is both read by
    // the tests (stamps, call counts, credits) and written by them to switch failures and revoked
    // certificates on and off between runs.
    Soporte::PacSimulado m_pac;
    // Scratch folder for the invoice JSON and for the files that the openssl and xsltproc checks
    // read.
    QTemporaryDir m_trabajo;
    QString m_factura; // the example invoice, of series A
    // Counter that gives each filas call its own connection name, since QSqlDatabase keeps its
    // connections by name for the whole process.
    int m_conexiones = 0;
    int m_emitidas = 0; // folios taken so far

    // Runs a command with both passwords in its environment: the login password and the one that
    // opens the company's private key.
    Corrida corre(const QString &programa, const QStringList &argumentos)
    {
        return Soporte::corre(programa, argumentos,
                              Soporte::entorno({QStringLiteral("TABULO_PASSWORD=") + kPassword,
                                                QStringLiteral("TABULO_LLAVE_PASSWORD=12345678a")}));
    }
    // Path of a built command in the real program folder; only its data is redirected to the
    // scratch folder, through --programa.
    QString comando(const QString &nombre) const { return QDir(Soporte::carpetaPrograma()).filePath(nombre); }
    // tabulo-empresa with the scratch folder and the owner's email put in front of the given
    // subcommand and options.
    Corrida empresa(const QStringList &argumentos)
    {
        return corre(comando(QStringLiteral("tabulo-empresa")),
                     QStringList{QStringLiteral("--programa"), m_programa->ruta(), QStringLiteral("--email"), kEmail}
                         + argumentos);
    }
    // tabulo-factura with these files (none: only what is left to finish).
    Corrida factura(const QStringList &archivos = {})
    {
        // Every run names the scratch folder, the owner and the company. With no files, the
        // command only does what is left pending from earlier runs.
        return corre(comando(QStringLiteral("tabulo-factura")),
                     QStringList{QStringLiteral("--programa"), m_programa->ruta(), QStringLiteral("--email"), kEmail,
                                 QStringLiteral("--empresa"), kRfc}
                         + archivos);
    }

    // The company database inside the scratch program folder: DB_PATH/<company
    // key>/DB_SISTEMA_NOMBRE.
    QString base() const
    {
        return m_programa->archivo(DB_PATH + QLatin1Char('/') + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
    }
    // The rows of a query on the company database; the connection is closed
    // again, since the embedded engine keeps a database to one process.
    QList<QVariantList> filas(const QString &sql, const QVariantList &parametros = {})
    {
        // The pre-increment gives the first call the name tst-timbrado-1, and no two calls share a
        // name.
        const QString nombre = QStringLiteral("tst-timbrado-%1").arg(++m_conexiones);
        QList<QVariantList> r;
        {
            // `db` lives only inside this block, so no handle to the connection is left when
            // removeDatabase runs below. With one still alive, Qt would keep the connection in
            // use.
            QSqlDatabase db = Soporte::baseEmpresa(base(), nombre);
            if (db.open()) {
                // The query goes before the connection closes: a live one keeps the attachment.
                {
                    QSqlQuery q(db);
                    q.prepare(sql);
                    for (const QVariant &p : parametros)
                        q.addBindValue(p);
                    // A query that fails, or a database that does not open, gives an empty list.
                    // The callers' `.value(0).value(0).toInt()` chains then read 0, since
                    // QList::value gives a default value past the end.
                    if (q.exec())
                        while (q.next()) {
                            QVariantList fila;
                            // Each row keeps its columns in the order the SELECT names them, so
                            // callers index them by position, for example docs[0][2] for
                            // COMPROBANTEXML.
                            for (int i = 0; i < q.record().count(); ++i)
                                fila.append(q.value(i));
                            r.append(fila);
                        }
                }
                db.close();
            }
        }
        // Removing the name drops the connection from Qt's registry, so the engine's hold on the
        // file is released before the next command starts.
        QSqlDatabase::removeDatabase(nombre);
        return r;
    }

    // The PAC's state file, shared with the PAC process. The tests change it between runs, never
    // while a command is running.
    QString archivoEstado() const { return QDir(m_pac.carpeta()).filePath(QStringLiteral("estado.json")); }
    QJsonObject estado() const
    {
        QFile f(archivoEstado());
        // A missing or unreadable file gives an empty object. Every lookup made through it is then
        // undefined, and reads as 0, false or an empty array.
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    void ponEstado(const QJsonObject &e)
    {
        // QSaveFile writes to a temporary file and renames it over the old one on commit, so the
        // PAC reads either the old state or the new one whole. A failed QVERIFY here only returns
        // from this helper; the calling test goes on.
        QSaveFile f(archivoEstado());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(e).toJson());
        QVERIFY(f.commit());
    }
    // Replaces the whole "fallas" entry, so ponFallas({}) turns every failure off at once.
    void ponFallas(const QJsonObject &fallas)
    {
        QJsonObject e = estado();
        e[QStringLiteral("fallas")] = fallas;
        ponEstado(e);
    }
    // The PAC's stamps of a folio of series A.
    QJsonArray timbresDe(int folio) const
    {
        // Matches on the Folio attribute written with its leading space and quotes. For folio 100
        // the mark is ` Folio="100"`, which neither `Folio="1000"` nor `NoFolio="100"` contains.
        QJsonArray r;
        // Only the stamps of this company's emitter entry count; a stamp with any other key is not
        // looked at.
        const QJsonArray todos = estado()[QStringLiteral("emisores")][kRfc][QStringLiteral("timbrados")].toArray();
        const QString marca = QStringLiteral(" Folio=\"%1\"").arg(folio);
        for (const QJsonValue &t : todos)
            if (t[QStringLiteral("xml")].toString().contains(marca))
                r.append(t);
        return r;
    }
    // How many times the PAC was called for an operation such as ConsumeTimbre; 0 when it was
    // never called.
    int llamadas(const QString &operacion) const { return estado()[QStringLiteral("llamadas")][operacion].toInt(); }
    // The credits of the first series of this emitter. initTestCase gives series A 100 of them,
    // and each stamp takes exactly one, which the tests check as creditosAntes − 1.
    int creditos() const
    {
        return estado()[QStringLiteral("emisores")][kRfc][QStringLiteral("series")][0][QStringLiteral("creditos")]
            .toInt();
    }

    // Every folio taken so far is on exactly one stored, stamped document,
    // stamped once by the PAC and acknowledged, with its copy byte for byte;
    // nothing is left "por timbrar"; the series goes on after the last.
    void todoEnOrden()
    {
        // No document is left pending: each test must have finished or discarded everything it
        // started.
        QCOMPARE(filas(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE ESTATUS = ?"),
                       {TComprobante::ESTADO_FACTURA_POR_TIMBRAR})
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
        // From kFolioInicial to the last folio taken. With m_emitidas at 3, this checks folios
        // 100, 101 and 102.
        for (int folio = kFolioInicial; folio < kFolioInicial + m_emitidas; ++folio) {
            const auto docs = filas(QStringLiteral("SELECT ESTATUS, UUID, COMPROBANTEXML, PATHXML FROM COMPROBANTE "
                                                   "WHERE SERIE = ? AND FOLIO = ?"),
                                    {kSerie, QString::number(folio)});
            // Exactly one document per folio. Two would mean a folio given twice; none would mean
            // a folio skipped.
            QVERIFY2(docs.size() == 1,
                     qPrintable(QStringLiteral("folio %1: %2 documentos").arg(folio).arg(docs.size())));
            const int estatus = docs[0][0].toInt();
            // A discarded folio must have no stamp at the PAC: it was given up without ever being
            // stamped.
            if (estatus == TComprobante::ESTADO_FACTURA_DESCARTADA) {
                QCOMPARE(timbresDe(folio).size(), 0);
                continue;
            }
            QCOMPARE(estatus, TComprobante::ESTADO_FACTURA_ACTIVA);
            const QString uuid = docs[0][1].toString();
            const QByteArray xml = docs[0][2].toByteArray();
            const QJsonArray timbres = timbresDe(folio);
            QVERIFY2(timbres.size() == 1,
                     qPrintable(QStringLiteral("folio %1: %2 timbres").arg(folio).arg(timbres.size())));
            // The local copy's UUID must be the one the PAC issued, not one from a second
            // stamping.
            QCOMPARE(timbres[0][QStringLiteral("uuid")].toString(), uuid);
            // The PAC's "confirmado" mark shows that the acknowledgment of receipt reached it.
            QVERIFY(timbres[0][QStringLiteral("confirmado")].toBool());
            // The stored XML must be the PAC's XML byte for byte, with no re-serialisation on the
            // way.
            QCOMPARE(xml, timbres[0][QStringLiteral("xml")].toString().toUtf8());
            // The copy is named after the UUID in FACTURAS_PATH/XML, and the PATHXML column must
            // name this same file.
            const QString copia = m_programa->archivo(FACTURAS_PATH + QStringLiteral("/XML/") + uuid
                                                      + QStringLiteral(".xml"));
            QCOMPARE(docs[0][3].toString(), copia);
            QCOMPARE(Soporte::leeArchivo(copia), xml);
        }
        // Nothing but the copies: no file half written or left aside by a kill.
        const QDir copias(m_programa->archivo(FACTURAS_PATH + QStringLiteral("/XML")));
        // Hidden and system entries are listed as well, so a dot-prefixed temporary file left by a
        // kill is caught. Every name must be a 36-character UUID in upper-case hex followed by
        // .xml.
        for (const QString &nombre : copias.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.xml$")).match(nombre).hasMatch(),
                     qPrintable(nombre));
        // NOFOLIOACTUAL holds the next folio to give: with 100 as the first folio and three folios
        // taken, it is 103.
        QCOMPARE(filas(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = ?"), {kSerie})
                     .value(0)
                     .value(0)
                     .toInt(),
                 kFolioInicial + m_emitidas);
    }

private slots:
    void initTestCase()
    {
        // The scratch folder must exist before m_factura and the verification files are written
        // into it.
        QVERIFY(m_trabajo.isValid());
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        QVERIFY(m_programa->valido());
        // The catalogues, the library and the SAT files are linked from the built program folder,
        // not copied, into the scratch one. QFile::link fails if the target name already exists.
        for (const QString &archivo :
             {QStringLiteral("Catalogos.db"), QStringLiteral("WsKMB.so"), QStringLiteral("sat")})
            QVERIFY(QFile::link(QDir(Soporte::carpetaPrograma()).filePath(archivo), m_programa->archivo(archivo)));
        // After the quick settings are applied, the PAC is given the same user and password the
        // settings hold, so the commands' logins to it are accepted.
        Soporte::ajustesRapidos(m_programa->ruta());
        const QJsonObject cuenta{{QStringLiteral("usuario"), TSettings::texto(Ajuste::WsUsuario)},
                                 {QStringLiteral("password"), TSettings::texto(Ajuste::WsPassword)}};
        // One emitter, for kRfc, with a signed letter and a single series, A, with 100 credits.
        // creditos() reads this entry.
        const QJsonObject emisor{
            {QStringLiteral("cartaFirmada"), true},
            {QStringLiteral("series"),
             QJsonArray{QJsonObject{{QStringLiteral("serie"), kSerie}, {QStringLiteral("creditos"), 100}}}}};
        if (!m_pac.inicia(
                {{QStringLiteral("cuenta"), cuenta}, {QStringLiteral("emisores"), QJsonObject{{kRfc, emisor}}}}))
            QFAIL("the stand-in PAC did not start");
        // The PAC's address is only known once it has started, so the settings are written after
        // inicia.
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        // The commands would otherwise refuse a plain-HTTP address.
        TSettings::guarda(Ajuste::WsPermiteHttp, true); // the stand-in listens on loopback only
        // A PAC that keeps silent is given up on soon.
        TSettings::guarda(Ajuste::WsTiempoLimiteSegundos, 3);

        // Registers the company with its certificate and key. The key is opened with
        // TABULO_LLAVE_PASSWORD from corre's environment. Each step must exit with 0 before the
        // next one runs.
        Corrida c = empresa({QStringLiteral("alta"), QStringLiteral("--certificado"),
                             cert(QStringLiteral("EKU9003173C9.cer")), QStringLiteral("--llave"),
                             cert(QStringLiteral("EKU9003173C9.key")), QStringLiteral("--razon-social"),
                             QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("--regimen"),
                             QStringLiteral("601"), QStringLiteral("--codigo-postal"), QStringLiteral("42501")});
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        c = empresa({QStringLiteral("series"), QStringLiteral("--empresa"), kRfc});
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        // Series A starts at kFolioInicial, which every folio computed in these tests depends on.
        c = empresa({QStringLiteral("serie"), QStringLiteral("--empresa"), kRfc, QStringLiteral("--serie"), kSerie,
                     QStringLiteral("--folio-inicial"), QString::number(kFolioInicial)});
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));

        // The example invoice from the source tree, with its series set to A so that its folios
        // come from the series created above.
        QJsonObject ejemplo = QJsonDocument::fromJson(
                                  Soporte::leeArchivo(
                                      QStringLiteral(TABULO_SOURCE_DIR "/tests/emision/datos/factura-ejemplo.json")))
                                  .object();
        QVERIFY(!ejemplo.isEmpty());
        ejemplo[QStringLiteral("serie")] = kSerie;
        m_factura = m_trabajo.filePath(QStringLiteral("factura.json"));
        QFile f(m_factura);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(ejemplo).toJson());
    }

    // What tabulo-factura issues is a CFDI 4.0 by the SAT's own files and
    // openssl: valid against cfdv40.xsd (the catalogue types written from the
    // SAT's catalogues) and the stamp's schema, its Sello verifying over the
    // cadena the SAT's stylesheet gives, and the stamp's SelloSAT over the
    // stamp's cadena with the PAC's certificate; stored with its folio, its
    // copy and its form and method of payment.
    void facturaComoLaVeElSat()
    {
        // A missing tool fails the test rather than skipping it, so the SAT's checks cannot
        // quietly go unrun.
        for (const QString &herramienta :
             {QStringLiteral("xmllint"), QStringLiteral("xsltproc"), QStringLiteral("openssl")})
            if (QStandardPaths::findExecutable(herramienta).isEmpty())
                QFAIL(qPrintable(herramienta + QStringLiteral(" is not installed: tools/setup.sh installs it")));
        const int creditosAntes = creditos();
        // The first issue of the run, so it takes folio kFolioInicial.
        const Corrida c = factura({m_factura});
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        ++m_emitidas;
        // The line tabulo-factura prints for a stamped file: the file name, then the 36-character
        // UUID.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("factura\\.json: ([0-9A-F-]{36})\n")).match(c.salida);
        QVERIFY2(m.hasMatch(), qPrintable(c.salida));
        const QString uuid = m.captured(1);
        QCOMPARE(creditos(), creditosAntes - 1);
        todoEnOrden();

        const QString copia = m_programa->archivo(FACTURAS_PATH + QStringLiteral("/XML/") + uuid
                                                  + QStringLiteral(".xml"));
        // The linked sat folder holds catalog.xml, which maps the SAT's http URLs to local files.
        // With XML_CATALOG_FILES set and --nonet given, xmllint and xsltproc read those URLs from
        // disk and never use the network.
        const QString sat = QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("sat/"));
        const QString satPac = QStringLiteral(TABULO_SOURCE_DIR
                                              "/tools/fake-pac/sat/www.sat.gob.mx/sitio_internet/cfd/");
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("XML_CATALOG_FILES"), sat + QStringLiteral("catalog.xml"));
        // Runs a tool with that catalogue environment and gives back its standard output when
        // asked to. It logs standard error on failure, and returns true only for a normal exit
        // with code 0.
        const auto herramienta = [&](const QString &programa, const QStringList &argumentos,
                                     QByteArray *salida = nullptr) {
            QProcess p;
            p.setProcessEnvironment(entorno);
            p.start(programa, argumentos);
            p.waitForFinished(60000);
            if (salida)
                *salida = p.readAllStandardOutput();
            const QByteArray errores = p.readAllStandardError();
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                qWarning("%s: %s", qPrintable(programa), errores.constData());
            return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        // The document's schema and the stamp's, each the SAT's file.
        const QString esquema = m_trabajo.filePath(QStringLiteral("cfdi-timbrado.xsd"));
        QFile x(esquema);
        QVERIFY(x.open(QIODevice::WriteOnly));
        x.write(
            QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                           "<xs:import namespace=\"http://www.sat.gob.mx/cfd/4\" "
                           "schemaLocation=\"http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd\"/>"
                           "<xs:import namespace=\"http://www.sat.gob.mx/TimbreFiscalDigital\" schemaLocation=\"%1\"/>"
                           "</xs:schema>")
                .arg(satPac + QStringLiteral("TimbreFiscalDigital/TimbreFiscalDigitalv11.xsd"))
                .toUtf8());
        x.close();
        QVERIFY(herramienta(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"),
                                                        QStringLiteral("--schema"), esquema, copia}));
        QByteArray cadena;
        QVERIFY(herramienta(
            QStringLiteral("xsltproc"),
            {QStringLiteral("--nonet"),
             QStringLiteral("http://www.sat.gob.mx/sitio_internet/cfd/4/cadenaoriginal_4_0/cadenaoriginal_4_0.xslt"),
             copia},
            &cadena));
        // The SAT's cadena begins with the version, series and folio: "||4.0|A|100|" for the first
        // issue.
        QVERIFY(cadena.startsWith("||4.0|A|" + QByteArray::number(kFolioInicial) + "|"));
        const QByteArray xml = Soporte::leeArchivo(copia);
        // The value of the first attribute in the document with exactly that name. The whitespace
        // before it and the `="` after it keep `Sello` from matching `SelloSAT` or `SelloCFD`, and
        // `Certificado` from matching `NoCertificado`.
        const auto atributo = [&](const QByteArray &nombre) {
            const QRegularExpressionMatch a = QRegularExpression(
                                                  QStringLiteral("\\s%1=\"([^\"]*)\"").arg(QString::fromLatin1(nombre)))
                                                  .match(QString::fromUtf8(xml));
            return a.captured(1).toLatin1();
        };
        // Writes the bytes to a file in the scratch folder and returns its path, which becomes an
        // openssl or xsltproc argument.
        const auto escribe = [&](const QString &nombre, const QByteArray &bytes) {
            QFile f(m_trabajo.filePath(nombre));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            return f.fileName();
        };
        // The Certificado attribute is a base64 DER certificate. openssl x509 prints its public
        // key as PEM for the check below.
        const QString cer = escribe(QStringLiteral("emisor.cer"), QByteArray::fromBase64(atributo("Certificado")));
        QByteArray llavePublica;
        QVERIFY(herramienta(QStringLiteral("openssl"),
                            {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
                             QStringLiteral("-in"), cer, QStringLiteral("-pubkey"), QStringLiteral("-noout")},
                            &llavePublica));
        // The check succeeds only if Sello is a SHA-256 signature, by the certificate's key, over
        // exactly the bytes of the cadena the SAT's stylesheet produced.
        QVERIFY(herramienta(QStringLiteral("openssl"),
                            {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                             escribe(QStringLiteral("emisor.pem"), llavePublica), QStringLiteral("-signature"),
                             escribe(QStringLiteral("sello.bin"), QByteArray::fromBase64(atributo("Sello"))),
                             escribe(QStringLiteral("cadena.txt"), cadena)}));
        // The stamp: its own cadena, signed with the PAC's test key.
        QByteArray timbre;
        // local-name() selects the stamp whatever namespace prefix the document gives it, and
        // xmllint prints the element itself.
        QVERIFY(herramienta(QStringLiteral("xmllint"),
                            {QStringLiteral("--nonet"), QStringLiteral("--xpath"),
                             QStringLiteral("//*[local-name()='TimbreFiscalDigital']"), copia},
                            &timbre));
        QByteArray cadenaTimbre;
        QVERIFY(herramienta(QStringLiteral("xsltproc"),
                            {QStringLiteral("--nonet"),
                             satPac + QStringLiteral("TimbreFiscalDigital/cadenaoriginal_TFD_1_1.xslt"),
                             escribe(QStringLiteral("timbre.xml"), timbre)},
                            &cadenaTimbre));
        // The stamp's cadena must carry the UUID that tabulo-factura printed, tying the stamp to
        // this run.
        QVERIFY(cadenaTimbre.contains(uuid.toLatin1()));
        QByteArray llavePac;
        // The PAC's certificate lies in its own folder. The SelloSAT check below uses its public
        // key.
        QVERIFY(herramienta(QStringLiteral("openssl"),
                            {QStringLiteral("x509"), QStringLiteral("-in"),
                             QDir(m_pac.carpeta()).filePath(QStringLiteral("fake-pac-sat/certificado.pem")),
                             QStringLiteral("-pubkey"), QStringLiteral("-noout")},
                            &llavePac));
        QVERIFY(herramienta(QStringLiteral("openssl"),
                            {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                             escribe(QStringLiteral("pac.pem"), llavePac), QStringLiteral("-signature"),
                             escribe(QStringLiteral("sellosat.bin"), QByteArray::fromBase64(atributo("SelloSAT"))),
                             escribe(QStringLiteral("cadenatfd.txt"), cadenaTimbre)}));
        // Its form and method of payment, from the SAT's catalogue.
        const auto pago = filas(
            QStringLiteral("SELECT F.CLAVE, M.CODIGO FROM COMPROBANTE C "
                           "JOIN FORMAPAGO F ON F.IDFORMAPAGO = C.IDFORMAPAGOFK "
                           "JOIN METODOPAGO M ON M.IDMETODOPAGO = C.IDMETODOPAGOFK WHERE C.UUID = ?"),
            {uuid});
        QCOMPARE(pago.size(), 1);
        QCOMPARE(pago[0][0].toString().trimmed(), QStringLiteral("03"));
        QCOMPARE(pago[0][1].toString().trimmed(), QStringLiteral("PUE"));
    }

    // The process killed at each step, or the PAC failing at it; the next
    // run finishes the document: one stamp, one folio, one stored copy.
    void interrupciones_data()
    {
        // The column names the step the child dies at; when it is empty, tabulo-factura runs in
        // its place and fallas sets the PAC's failures for that run.
        QTest::addColumn<QString>("paso");       // where the child dies; empty: tabulo-factura runs
        QTest::addColumn<QJsonObject>("fallas"); // the PAC's switches for that run
        // Whether the run itself printed a UUID for factura.json.
        QTest::addColumn<bool>("timbradaEnLaCorrida");
        // The PAC's stamps of the folio once the run has ended, before the next run recovers it.
        QTest::addColumn<int>("timbresAntesDeRecuperar");
        // The count of "por timbrar" documents at that same point.
        QTest::addColumn<int>("porTimbrarAntesDeRecuperar");

        const QJsonObject nada;
        // A failure of one operation, once ("veces": 1). "luego" names what the PAC does then, for
        // example truncating its answer.
        const auto una = [](const QString &operacion, const QString &luego) {
            return QJsonObject{
                {operacion, QJsonObject{{QStringLiteral("luego"), luego}, {QStringLiteral("veces"), 1}}}};
        };
        const QString consume = QStringLiteral("ConsumeTimbre");
        // Killed after the folio is taken but before anything is sent: the PAC holds no stamp and
        // the document is still pending.
        QTest::newRow("muerto con el folio tomado") << QStringLiteral("sellado") << nada << false << 0 << 1;
        // The PAC has stamped, but nothing is stored yet: one stamp, and the document still
        // pending.
        QTest::newRow("muerto con el timbre recibido") << QStringLiteral("timbrado") << nada << false << 1 << 1;
        QTest::newRow("muerto guardando") << QStringLiteral("guardando") << nada << false << 1 << 1;
        // Stored, so no longer pending, but the copy and the acknowledgment are still to do.
        QTest::newRow("muerto antes de la copia") << QStringLiteral("guardado") << nada << false << 1 << 0;
        QTest::newRow("muerto antes del acuse") << QStringLiteral("copiado") << nada << false << 1 << 0;
        // The stamp is made but its answer is lost. The same run finds it again and finishes, so
        // it prints a UUID and leaves nothing pending.
        QTest::newRow("respuesta truncada") << QString() << una(consume, QStringLiteral("truncar")) << true << 1 << 0;
        QTest::newRow("conexión cortada") << QString() << una(consume, QStringLiteral("cortar")) << true << 1 << 0;
        QTest::newRow("sin respuesta a tiempo")
            << QString() << una(consume, QStringLiteral("callar")) << true << 1 << 0;
        // The PAC refuses the call with a service message, so nothing is stamped and the document
        // stays pending.
        QTest::newRow("servicio caído") << QString()
                                        << QJsonObject{{consume, QStringLiteral("Servicio en mantenimiento")}} << false
                                        << 0 << 1;
        // Truncated, and the list of what the PAC holds also fails: the run cannot tell whether it
        // was stamped, so the stamp stays at the PAC and the document stays pending.
        QJsonObject truncadaSinLista = una(consume, QStringLiteral("truncar"));
        truncadaSinLista[QStringLiteral("ObtieneXMLPendientes")] = QStringLiteral("Servicio en mantenimiento");
        QTest::newRow("truncada y sin lista de pendientes") << QString() << truncadaSinLista << false << 1 << 1;
        // Everything is stored, but the acknowledgment fails; the next run only needs to confirm.
        QTest::newRow("acuse perdido") << QString()
                                       << QJsonObject{{QStringLiteral("ConfirmaRecepcion"),
                                                       QStringLiteral("Servicio en mantenimiento")}}
                                       << true << 1 << 0;
    }
    void interrupciones()
    {
        QFETCH(QString, paso);
        QFETCH(QJsonObject, fallas);
        QFETCH(bool, timbradaEnLaCorrida);
        QFETCH(int, timbresAntesDeRecuperar);
        QFETCH(int, porTimbrarAntesDeRecuperar);
        // The folio this row's run will take: the next one after all those taken so far.
        const int folio = kFolioInicial + m_emitidas;
        const int creditosAntes = creditos();
        // The failures apply only to this run. They are cleared before the checks and the
        // recovery, so the next run talks to a PAC that works.
        ponFallas(fallas);
        Corrida c;
        if (paso.isEmpty()) {
            c = factura({m_factura});
        } else {
            // The child is this same test program started with --emite-hasta; main sends it to
            // emiteHasta.
            c = corre(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--emite-hasta"), paso, m_programa->ruta(), m_factura});
            QVERIFY2(c.muerto, qPrintable(describe(c)));
        }
        // The folio counts as taken in every row, stamped or not.
        ++m_emitidas;
        ponFallas({});
        QCOMPARE(timbresDe(folio).size(), timbresAntesDeRecuperar);
        QCOMPARE(filas(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE ESTATUS = ?"),
                       {TComprobante::ESTADO_FACTURA_POR_TIMBRAR})
                     .value(0)
                     .value(0)
                     .toInt(),
                 porTimbrarAntesDeRecuperar);
        // Only tabulo-factura runs print a line; a killed child prints nothing to match.
        if (paso.isEmpty())
            QVERIFY2(c.salida.contains(QRegularExpression(QStringLiteral("factura\\.json: [0-9A-F-]{36}")))
                         == timbradaEnLaCorrida,
                     qPrintable(describe(c)));
        // The folio is taken whatever happened, and never given again.
        QCOMPARE(filas(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE SERIE = ? AND FOLIO = ?"),
                       {kSerie, QString::number(folio)})
                     .value(0)
                     .value(0)
                     .toInt(),
                 1);

        // The next start finishes it: with the stamp the PAC holds, and sends
        // the document again only when it holds none.
        const int envios = llamadas(QStringLiteral("ConsumeTimbre"));
        const Corrida siguiente = factura();
        QCOMPARE(llamadas(QStringLiteral("ConsumeTimbre")) - envios, timbresAntesDeRecuperar > 0 ? 0 : 1);
        QVERIFY2(siguiente.codigo == 0, qPrintable(describe(siguiente)));
        todoEnOrden();
        // Exactly one credit per row, however often the run was interrupted, so no row was stamped
        // twice.
        QCOMPARE(creditos(), creditosAntes - 1);
    }

    // While the PAC cannot list what it holds, a document it may have
    // stamped is not sent again: it waits for a run that can ask.
    void sinListaNoSeEnviaDeNuevo()
    {
        // The child dies once the stamp has been received, so the PAC holds a stamp that the
        // company database does not know of.
        const Corrida muerto = corre(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--emite-hasta"), QStringLiteral("timbrado"), m_programa->ruta(), m_factura});
        QVERIFY2(muerto.muerto, qPrintable(describe(muerto)));
        ++m_emitidas;
        // With the list of held stamps failing, the run cannot know whether the document was
        // stamped. It must stop with code 3 and the PAC's message rather than send the document
        // again.
        ponFallas({{QStringLiteral("ObtieneXMLPendientes"), QStringLiteral("Servicio en mantenimiento")}});
        const int envios = llamadas(QStringLiteral("ConsumeTimbre"));
        const Corrida sinLista = factura();
        ponFallas({});
        QVERIFY2(sinLista.codigo == 3 && sinLista.salida.contains(QStringLiteral("Servicio en mantenimiento")),
                 qPrintable(describe(sinLista)));
        QCOMPARE(llamadas(QStringLiteral("ConsumeTimbre")), envios);
        // Once the list works again, the run finds the held stamp and finishes, still without
        // calling ConsumeTimbre.
        const Corrida luego = factura();
        QVERIFY2(luego.codigo == 0, qPrintable(describe(luego)));
        QCOMPARE(llamadas(QStringLiteral("ConsumeTimbre")), envios);
        todoEnOrden();
    }

    // A refusal by the PAC keeps the document "por timbrar", its code and
    // message shown; corrected, it is stamped with its own folio; discarded,
    // its folio stays taken and unused.
    void rechazoCorregidoODescartado()
    {
        // This number is put in the PAC's list of revoked certificates, and the PAC then refuses
        // the issue with code 304.
        const QString noCertificado = QStringLiteral("30001000000500003416");
        QJsonObject e = estado();
        e[QStringLiteral("certificadosRevocados")] = QJsonArray{noCertificado};
        ponEstado(e);
        const Corrida c = factura({m_factura});
        QCOMPARE(c.codigo, 3);
        QVERIFY2(c.salida.contains(QStringLiteral("(código 304)")), qPrintable(describe(c)));
        // The post-increment gives `rechazado` the folio just taken and advances the count. When
        // every test runs in order, folios 100 to 112 are already taken, so this is 113.
        const int rechazado = kFolioInicial + m_emitidas++;

        // The session is opened in this process so that TEmisionCfdi40 can be driven directly,
        // without the commands.
        abreSesion(m_programa->ruta());
        {
            TMotorCfdi40 motor(m_programa->ruta());
            const auto servicio = GetIServicioEscritorio();
            TEmisionCfdi40 emision(motor, *servicio);
            // The pending documents: the refused one must be the only one.
            QList<TPorTimbrar> pendientes = emision.porTimbrar();
            QCOMPARE(pendientes.size(), 1);
            QCOMPARE(pendientes[0].folio, QString::number(rechazado));

            // Sent again it is refused again, and stays.
            TResultadoEmision r = emision.reintenta(pendientes[0].idComprobante);
            QCOMPARE(r.estado, TResultadoEmision::Estado::Rechazado);
            QCOMPARE(r.codigo, QStringLiteral("304"));

            // Given up: the folio is reported unused and not given again.
            r = emision.descarta(pendientes[0].idComprobante);
            QCOMPARE(r.estado, TResultadoEmision::Estado::Descartado);
            QVERIFY(r.mensaje.contains(QStringLiteral("A-%1").arg(rechazado)));
            QVERIFY(emision.porTimbrar().isEmpty());
            // A document already discarded cannot be discarded again: the call throws TError.
            QVERIFY_THROWS_EXCEPTION(TError, emision.descarta(pendientes[0].idComprobante));

            // Another one refused, then corrected once the certificate is good.
            QFile f(m_factura);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const TFacturaJson leida = FacturaJson::lee(f.readAll());
            // A fresh issue that is refused still takes a folio, the next one after `rechazado`.
            r = emision.emite(leida.factura);
            QCOMPARE(r.estado, TResultadoEmision::Estado::Rechazado);
            const int corregido = kFolioInicial + m_emitidas++;
            QCOMPARE(r.folio, QString::number(corregido));
            e = estado();
            e.remove(QStringLiteral("certificadosRevocados"));
            ponEstado(e);
            // The correction changes the payment conditions and keeps the folio; the stored XML is
            // checked for the new text at the end.
            TFactura otra = leida.factura;
            otra.condicionesDePago = QStringLiteral("Crédito a 30 días");
            r = emision.corrige(r.idComprobante, otra);
            QCOMPARE(r.estado, TResultadoEmision::Estado::Timbrado);
            QCOMPARE(r.folio, QString::number(corregido));
            QVERIFY(r.confirmado);
        }
        Sistema::cerrarSesion();
        todoEnOrden();
        // The last folio taken is the corrected one, and its stored XML must carry the new
        // conditions.
        const auto condiciones = filas(QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE WHERE FOLIO = ?"),
                                       {QString::number(kFolioInicial + m_emitidas - 1)});
        QVERIFY(condiciones.value(0).value(0).toByteArray().contains("CondicionesDePago=\"Crédito a 30 días\""));
    }

    // The invoice window, as a user fills it: the totals follow what is
    // typed; "Timbrar" issues it on its own thread and the window shows the
    // UUID, the PDF written beside the copy, and sends both by mail; a
    // refusal is marked on its field, what was typed stays and no folio is
    // taken.
    void ventana()
    {
        // An SMTP relay on its own thread. The scope guard stops it and waits for it however the
        // test ends.
        TRelayPrueba relay;
        relay.start();
        const auto detiene = qScopeGuard([&relay] {
            relay.requestInterruption();
            relay.wait();
        });
        // Mail goes to the relay on loopback, at the port it chose.
        TSettings::guarda(Ajuste::SmtpServidor, QStringLiteral("127.0.0.1"));
        TSettings::guarda(Ajuste::SmtpPuerto, relay.puerto());
        abreSesion(m_programa->ruta());
        const auto cierra = qScopeGuard([] { Sistema::cerrarSesion(); });
        // Fills the window as a user would; only the receiver's postal code changes between the
        // two windows.
        const auto llena = [](TNuevaFacturaFrm &v, const QString &cp) {
            // Chooses a combo item by its data. A failed QVERIFY here only returns from this
            // lambda, not from the test.
            const auto elige = [&v](const char *nombre, const QString &clave) {
                auto *c = v.findChild<QComboBox *>(QString::fromLatin1(nombre));
                QVERIFY(c);
                const int i = c->findData(clave);
                QVERIFY2(i >= 0, nombre);
                c->setCurrentIndex(i);
            };
            v.findChild<QLineEdit *>(QStringLiteral("EdRfcReceptor"))->setText(QStringLiteral("URE180429TM6"));
            v.findChild<QLineEdit *>(QStringLiteral("EdNombreReceptor"))
                ->setText(QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA"));
            elige("CmbRegimenReceptor", QStringLiteral("601"));
            v.findChild<QLineEdit *>(QStringLiteral("EdCpReceptor"))->setText(cp);
            // The uses offered are those of the régimen and kind of person.
            auto *usos = v.findChild<QComboBox *>(QStringLiteral("CmbUsoCfdi"));
            // With régimen 601 chosen, the use offered for a person's deduction is left out and
            // the general uses are offered.
            QVERIFY(usos->findData(QStringLiteral("D01")) < 0); // a person's deduction, not a company's
            QVERIFY(usos->findData(QStringLiteral("G01")) >= 0);
            elige("CmbUsoCfdi", QStringLiteral("G03"));
            v.findChild<QLineEdit *>(QStringLiteral("EdCorreoReceptor"))
                ->setText(QStringLiteral("compras@ure.example, pagos@ure.example"));
            auto *t = v.findChild<QTableWidget *>(QStringLiteral("TblConceptos"));
            QVERIFY(t && t->rowCount() == 1);
            // By these tests' use of the table: column 0 is the product key, 1 the identification,
            // 2 the quantity, 3 the unit key, 4 the description, 5 the unit value and 7 the tax
            // combo.
            for (const auto &[columna, texto] : {std::pair{0, "43232408"}, std::pair{2, "2"}, std::pair{3, "H87"},
                                                 std::pair{4, "Licencia anual del sistema"}, std::pair{5, "1250.30"}})
                t->item(0, columna)->setText(QString::fromUtf8(texto));
        };
        const auto texto = [](QWidget &v, const char *nombre) {
            return v.findChild<QLabel *>(QString::fromLatin1(nombre))->text();
        };
        // The series' next folio, read straight from the database so the window's own state is not
        // trusted.
        const auto folioActual = [this] {
            return filas(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = ?"), {kSerie})
                .value(0)
                .value(0)
                .toInt();
        };

        // Refused: a postal code the SAT does not have, marked on its field,
        // in the preview as in the issue, and no folio taken.
        TAbiertos abiertos;
        {
            const int antes = folioActual();
            // A window with series A as its only choice, A selected, and "I" as its type.
            TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
            // "00001" is refused as the receiver's postal code, both by the preview and by the
            // issue.
            llena(v, QStringLiteral("00001"));
            auto *cp = v.findChild<QLineEdit *>(QStringLiteral("EdCpReceptor"));
            v.findChild<QPushButton *>(QStringLiteral("BtVistaPrevia"))->click();
            // A refused field is marked with a red (#ff0000) style. The errors label is printed if
            // it is not.
            QVERIFY2(cp->styleSheet().contains(QStringLiteral("#ff0000")), qPrintable(texto(v, "TxErrores")));
            // A refused preview opens nothing.
            QVERIFY(abiertos.rutas.isEmpty());
            v.findChild<QPushButton *>(QStringLiteral("BtTimbrar"))->click();
            // Stamping runs on its own thread; the test waits up to 60 seconds for it to end.
            QTRY_VERIFY_WITH_TIMEOUT(!v.timbrando(), 60000);
            QVERIFY2(texto(v, "TxErrores").contains(QStringLiteral("DomicilioFiscalReceptor")),
                     qPrintable(texto(v, "TxErrores")));
            QVERIFY(cp->styleSheet().contains(QStringLiteral("#ff0000")));
            // The tooltip names the refused value.
            QVERIFY(cp->toolTip().contains(QStringLiteral("00001")));
            QCOMPARE(v.findChild<QLineEdit *>(QStringLiteral("EdRfcReceptor"))->text(), QStringLiteral("URE180429TM6"));
            // A refused issue must leave NOFOLIOACTUAL as it was.
            QCOMPARE(folioActual(), antes);
        }

        TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
        llena(v, QStringLiteral("86991"));
        // "Vista previa": the printout as it would be, marked, with no folio taken.
        {
            const int antes = folioActual();
            v.findChild<QPushButton *>(QStringLiteral("BtVistaPrevia"))->click();
            QVERIFY2(texto(v, "TxErrores").isEmpty(), qPrintable(texto(v, "TxErrores")));
            // The preview asks the desktop to open exactly one file, its own PDF, which TAbiertos
            // records instead of opening.
            QCOMPARE(abiertos.rutas, QStringList{v.rutaVistaPrevia()});
            const QString impreso = textoPdf(v.rutaVistaPrevia());
            // The preview is marked with IMPRESION_VISTA_PREVIA, shows the series with no folio,
            // and carries no verification address.
            QVERIFY2(impreso.contains(IMPRESION_VISTA_PREVIA)
                         && impreso.contains(QStringLiteral("A (folio al timbrar)"))
                         && impreso.contains(QStringLiteral("Licencia anual del sistema"))
                         && impreso.contains(QStringLiteral("2,900.70"))
                         && !impreso.contains(QStringLiteral("verificacfdi")),
                     qPrintable(impreso));
            QCOMPARE(folioActual(), antes);
        }
        // 2 × 1,250.30 = 2,500.60, IVA 400.096 → 400.10: 2,900.70.
        QVERIFY2(texto(v, "TxTotal").contains(QStringLiteral("2,900.70")), qPrintable(texto(v, "TxTotal")));
        v.findChild<QPushButton *>(QStringLiteral("BtTimbrar"))->click();
        // The click only starts the thread, so the window is still stamping right after it.
        QVERIFY(v.timbrando());
        QTRY_VERIFY_WITH_TIMEOUT(!v.timbrando(), 60000);
        const TResultadoEmision r = v.resultado();
        QVERIFY2(r.estado == TResultadoEmision::Estado::Timbrado, qPrintable(texto(v, "TxErrores")));
        ++m_emitidas;
        QVERIFY(texto(v, "TxResultado").contains(r.uuid));
        // The button that opens the PDF shows up once the invoice is stamped.
        QVERIFY(!v.findChild<QPushButton *>(QStringLiteral("BtAbrirPdf"))->isHidden());
        // The PDF is written beside the XML copy, under FACTURAS_PATH/PDF, and named after the
        // UUID.
        QCOMPARE(r.rutaPdf,
                 m_programa->archivo(FACTURAS_PATH + QStringLiteral("/PDF/") + r.uuid + QStringLiteral(".pdf")));
        QVERIFY(Soporte::leeArchivo(r.rutaPdf).startsWith("%PDF-"));

        v.findChild<QPushButton *>(QStringLiteral("BtEnviarCorreo"))->click();
        QVERIFY(v.enviando()); // on its own thread
        QTRY_VERIFY_WITH_TIMEOUT(!v.enviando(), 60000);
        QVERIFY2(texto(v, "TxErrores").isEmpty(), qPrintable(texto(v, "TxErrores")));
        QVERIFY(texto(v, "TxResultado").contains(QStringLiteral("Enviada a compras@ure.example, pagos@ure.example")));
        // One message for both addresses, with the XML and the PDF attached under the UUID's name.
        const QList<QByteArray> correos = relay.datos();
        QCOMPARE(correos.size(), 1);
        QVERIFY(correos[0].contains(r.uuid.toLatin1() + ".xml"));
        QVERIFY(correos[0].contains(r.uuid.toLatin1() + ".pdf"));
        const QList<QByteArray> comandos = relay.comandos();
        // One RCPT command for each of the two addresses in the receiver's comma-separated list.
        QCOMPARE(
            std::count_if(comandos.cbegin(), comandos.cend(), [](const QByteArray &c) { return c.startsWith("RCPT"); }),
            2);
        Sistema::cerrarSesion();
        todoEnOrden();
    }

    // A line from the company's products: typed in the product box and
    // chosen, it takes the product's keys, value and taxes; the key lists
    // search the units' catalogue and the products' keys.
    void ventanaProductos()
    {
        abreSesion(m_programa->ruta());
        const auto cierra = qScopeGuard([] { Sistema::cerrarSesion(); });
        // Products belong to a business; the same id is used for the product search further down.
        const int negocio = Sistema::Negocio->getIdnegocio();
        Productos::TDatosProducto p;
        p.descripcion = QStringLiteral("Póliza de soporte técnico mensual");
        p.noIdentificacion = QStringLiteral("SOP-01");
        p.claveProdServ = QStringLiteral("81112200");
        p.claveUnidad = QStringLiteral("E48");
        p.unidad = QStringLiteral("Servicio");
        p.valorUnitario = QStringLiteral("1500.50");
        p.objetoImp = QStringLiteral("02");
        p.iva = QStringLiteral("0.160000");
        p.retencionIsr = QStringLiteral("0.100000");
        // The product is added to the company database through the session's connection.
        Productos::agrega(*Sistema::Conexion, negocio, p);

        TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
        // The window is shown so that the completer's popup can become visible and take the key
        // events.
        v.show();
        auto *producto = v.findChild<QLineEdit *>(QStringLiteral("EdProducto"));
        producto->setFocus();
        // "soporte" matches the product by its description; the list must offer exactly one
        // product.
        QTest::keyClicks(producto, QStringLiteral("soporte"));
        QAbstractItemView *lista = producto->completer()->popup();
        QTRY_VERIFY(lista->isVisible());
        QCOMPARE(lista->model()->rowCount(), 1);
        // Down then Return chooses the first entry of the popup.
        QTest::keyClick(lista, Qt::Key_Down);
        QTest::keyClick(lista, Qt::Key_Return);
        auto *t = v.findChild<QTableWidget *>(QStringLiteral("TblConceptos"));
        QCOMPARE(t->rowCount(), 1); // the empty first line took it
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("81112200"));
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("SOP-01"));
        QCOMPARE(t->item(0, 3)->text(), QStringLiteral("E48"));
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("1500.50"));
        // The product's 16 % IVA and 10 % ISR withholding are chosen together in the line's tax
        // combo.
        QCOMPARE(qobject_cast<QComboBox *>(t->cellWidget(0, 7))->currentText(),
                 QStringLiteral("IVA 16 % y retención de ISR 10 %"));
        // The product box is emptied after the choice, but not at once, so the test waits for it.
        QTRY_VERIFY(producto->text().isEmpty());
        // 1,500.50 + 240.08 − 150.05
        QVERIFY2(v.findChild<QLabel *>(QStringLiteral("TxTotal"))->text().contains(QStringLiteral("1,590.53")),
                 qPrintable(v.findChild<QLabel *>(QStringLiteral("TxTotal"))->text()));
        // A second product goes on a line of its own.
        QTest::keyClicks(producto, QStringLiteral("SOP-"));
        QTRY_VERIFY(lista->isVisible());
        QTest::keyClick(lista, Qt::Key_Down);
        QTest::keyClick(lista, Qt::Key_Return);
        QCOMPARE(t->rowCount(), 2);

        // The unit search ignores case and accents: "kilógramo" finds KGM first and "e48" finds
        // E48. A search with no match gives nothing, and an empty search gives up to the limit,
        // here 7.
        const auto unidades = ClavesSat::unidades(motorDelPrograma().catalogos(), QStringLiteral("kilógramo"), 5);
        QVERIFY(!unidades.isEmpty());
        QCOMPARE(unidades[0].clave, QStringLiteral("KGM")); // "Kilogramo" starts with it
        QCOMPARE(ClavesSat::unidades(motorDelPrograma().catalogos(), QStringLiteral("e48"), 5).value(0).clave,
                 QStringLiteral("E48"));
        QVERIFY(ClavesSat::unidades(motorDelPrograma().catalogos(), QStringLiteral("xyzzy"), 50).isEmpty());
        QCOMPARE(ClavesSat::unidades(motorDelPrograma().catalogos(), QString(), 7).size(), 7);
        // The product key search finds the company's product both by description and by the start
        // of its key, "81112".
        const auto claves = ClavesSat::productos(*Sistema::Conexion, negocio, QStringLiteral("soporte"), 50);
        QCOMPARE(claves.size(), 1);
        QCOMPARE(claves[0].clave, QStringLiteral("81112200"));
        QVERIFY(ClavesSat::productos(*Sistema::Conexion, negocio, QStringLiteral("81112"), 50).size() == 1);
    }

    // Related documents refused before anything is sent: the relation type
    // or the UUIDs box is marked, with the reason on it, the other is not; no
    // folio is taken and the PAC is not called.
    void ventanaRelacionRechazada_data()
    {
        // The relation type, the typed UUIDs, the name of the one widget that must be marked, and
        // the text of the reason.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("uuids");
        QTest::addColumn<QString>("marcado");
        QTest::addColumn<QString>("motivo");
        const QString buena = QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF");
        // The second UUID is cut short, so the reason is ERR_CAPTURA_UUID filled with that UUID.
        QTest::newRow("UUID mal formado")
            << QStringLiteral("04") << buena + QStringLiteral(", 5FB2822E-396D-4725-8521")
            << QStringLiteral("EdUuidsRelacionados") << ERR_CAPTURA_UUID.arg(QStringLiteral("5FB2822E-396D-4725-8521"));
        // A relation type with no UUIDs is refused on the UUID box, with the XML path as its
        // reason.
        QTest::newRow("relación sin UUID") << QStringLiteral("01") << QString() << QStringLiteral("EdUuidsRelacionados")
                                           << QStringLiteral("CfdiRelacionados/CfdiRelacionado/@UUID");
        // UUIDs with no relation type are refused on the type combo.
        QTest::newRow("UUID sin tipo de relación") << QString() << buena << QStringLiteral("CmbTipoRelacion")
                                                   << QStringLiteral("CfdiRelacionados/@TipoRelacion");
    }
    void ventanaRelacionRechazada()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, uuids);
        QFETCH(QString, marcado);
        QFETCH(QString, motivo);
        abreSesion(m_programa->ruta());
        const auto cierra = qScopeGuard([] { Sistema::cerrarSesion(); });
        const auto folio = [this] {
            return filas(QStringLiteral("SELECT NOFOLIOACTUAL FROM SERIE WHERE SERIE = ?"), {kSerie})
                .value(0)
                .value(0)
                .toInt();
        };
        const int folioAntes = folio();
        // The PAC's whole call count object, compared at the end to show the PAC was never called.
        const QJsonValue llamadasAntes = estado()[QStringLiteral("llamadas")];

        TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
        v.show();
        v.findChild<QLineEdit *>(QStringLiteral("EdRfcReceptor"))->setText(QStringLiteral("URE180429TM6"));
        v.findChild<QLineEdit *>(QStringLiteral("EdNombreReceptor"))
            ->setText(QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA"));
        auto *regimen = v.findChild<QComboBox *>(QStringLiteral("CmbRegimenReceptor"));
        regimen->setCurrentIndex(regimen->findData(QStringLiteral("601")));
        v.findChild<QLineEdit *>(QStringLiteral("EdCpReceptor"))->setText(QStringLiteral("86991"));
        auto *t = v.findChild<QTableWidget *>(QStringLiteral("TblConceptos"));
        for (const auto &[columna, texto] : {std::pair{0, "43232408"}, std::pair{2, "1"}, std::pair{3, "H87"},
                                             std::pair{4, "Nota de ajuste"}, std::pair{5, "100"}})
            t->item(0, columna)->setText(QString::fromUtf8(texto));
        auto *relacion = v.findChild<QComboBox *>(QStringLiteral("CmbTipoRelacion"));
        // An empty `tipo` must find an item with empty data; the QCOMPARE confirms the choice took
        // hold.
        relacion->setCurrentIndex(relacion->findData(tipo));
        QCOMPARE(relacion->currentData().toString(), tipo);
        auto *cajaUuids = v.findChild<QLineEdit *>(QStringLiteral("EdUuidsRelacionados"));
        QTest::keyClicks(cajaUuids, uuids);

        v.findChild<QPushButton *>(QStringLiteral("BtTimbrar"))->click();
        // The refusal happens in the window before any thread starts, so the window is not
        // stamping right after the click.
        QVERIFY(!v.timbrando()); // refused in the window: no thread started
        const QString errores = v.findChild<QLabel *>(QStringLiteral("TxErrores"))->text();
        QVERIFY2(errores.contains(motivo), qPrintable(errores));
        // Only the widget that `marcado` names is red and carries the reason in its tooltip; the
        // other of the two carries neither.
        for (QWidget *caja : {static_cast<QWidget *>(relacion), static_cast<QWidget *>(cajaUuids)}) {
            const bool rojo = caja->styleSheet().contains(QStringLiteral("#ff0000"));
            QVERIFY2(rojo == (caja->objectName() == marcado), qPrintable(caja->objectName()));
            QCOMPARE(caja->toolTip().contains(motivo), caja->objectName() == marcado);
        }
        // Nothing else is marked.
        for (QWidget *caja : v.findChildren<QWidget *>())
            if (caja != relacion && caja != cajaUuids)
                QVERIFY2(!caja->styleSheet().contains(QStringLiteral("#ff0000")), qPrintable(caja->objectName()));
        QCOMPARE(cajaUuids->text(), uuids); // what was typed stays
        QCOMPARE(folio(), folioAntes);
        // An unchanged call count object means no operation reached the PAC.
        QCOMPARE(estado()[QStringLiteral("llamadas")], llamadasAntes);
        QCOMPARE(filas(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE ESTATUS = ?"),
                       {TComprobante::ESTADO_FACTURA_POR_TIMBRAR})
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
    }

    // A document the PAC refused stays in the window, to be corrected with
    // its folio; reopened later from the list, it can be given up.
    void ventanaCorrigeYDescarta()
    {
        TAbiertos abiertos;
        // The recorded dialogs answer each confirmation with what siguienteConfirmacion set, and
        // keep every confirmation that was asked.
        TDialogosGrabados &dialogos = instalaDialogosGrabados();
        abreSesion(m_programa->ruta());
        const auto cierra = qScopeGuard([] { Sistema::cerrarSesion(); });
        // Puts the certificate in the PAC's revoked list, or takes it out, before the next issue.
        const auto revoca = [this](bool revocado) {
            QJsonObject e = estado();
            if (revocado)
                e[QStringLiteral("certificadosRevocados")] = QJsonArray{QStringLiteral("30001000000500003416")};
            else
                e.remove(QStringLiteral("certificadosRevocados"));
            ponEstado(e);
        };
        const auto llena = [](TNuevaFacturaFrm &v) {
            v.findChild<QLineEdit *>(QStringLiteral("EdRfcReceptor"))->setText(QStringLiteral("URE180429TM6"));
            v.findChild<QLineEdit *>(QStringLiteral("EdNombreReceptor"))
                ->setText(QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA"));
            auto *r = v.findChild<QComboBox *>(QStringLiteral("CmbRegimenReceptor"));
            r->setCurrentIndex(r->findData(QStringLiteral("601")));
            v.findChild<QLineEdit *>(QStringLiteral("EdCpReceptor"))->setText(QStringLiteral("86991"));
            auto *t = v.findChild<QTableWidget *>(QStringLiteral("TblConceptos"));
            for (const auto &[columna, texto] : {std::pair{0, "43232408"}, std::pair{2, "3"}, std::pair{3, "H87"},
                                                 std::pair{4, "Curso en línea"}, std::pair{5, "100"}})
                t->item(0, columna)->setText(QString::fromUtf8(texto));
        };
        // Clicks Timbrar and waits up to 60 seconds for the stamping thread to end.
        const auto timbra = [](TNuevaFacturaFrm &v) {
            v.findChild<QPushButton *>(QStringLiteral("BtTimbrar"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(!v.timbrando(), 60000);
        };

        revoca(true);
        {
            TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
            llena(v);
            timbra(v);
            QCOMPARE(v.resultado().estado, TResultadoEmision::Estado::Rechazado);
            const QString folio = v.resultado().folio;
            // A refusal still takes a folio; the post-increment counts it and gives the folio just
            // taken.
            QCOMPARE(folio, QString::number(kFolioInicial + m_emitidas++));
            QVERIFY(v.findChild<QLabel *>(QStringLiteral("TxErrores"))->text().contains(QStringLiteral("304")));
            QVERIFY(!v.findChild<QPushButton *>(QStringLiteral("BtDescartar"))->isHidden());
            // Once the folio is taken, Descartar appears and the series can no longer be changed.
            QVERIFY(!v.findChild<QComboBox *>(QStringLiteral("CmbSerie"))->isEnabled());
            // Corrected in place: the same folio, stamped.
            revoca(false);
            // The correction changes the conditions and keeps the folio the refusal took.
            v.findChild<QLineEdit *>(QStringLiteral("EdCondiciones"))->setText(QStringLiteral("Contado"));
            timbra(v);
            QCOMPARE(v.resultado().estado, TResultadoEmision::Estado::Timbrado);
            QCOMPARE(v.resultado().folio, folio);
            // A stamped document can no longer be discarded, so Descartar hides again.
            QVERIFY(v.findChild<QPushButton *>(QStringLiteral("BtDescartar"))->isHidden());
        }

        revoca(true);
        int id = 0;
        {
            TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
            llena(v);
            v.findChild<QLineEdit *>(QStringLiteral("EdUuidsRelacionados"))
                ->setText(QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF"));
            auto *relacion = v.findChild<QComboBox *>(QStringLiteral("CmbTipoRelacion"));
            relacion->setCurrentIndex(relacion->findData(QStringLiteral("04")));
            timbra(v);
            QCOMPARE(v.resultado().estado, TResultadoEmision::Estado::Rechazado);
            id = v.resultado().idComprobante;
            // The refused document keeps its folio, whether it is later corrected or discarded.
            ++m_emitidas;
        }
        revoca(false);
        const auto servicio = GetIServicioEscritorio();
        // With the revocation lifted, this refused document must be the only one pending.
        const QList<TPorTimbrar> pendientes = TEmisionCfdi40(motorDelPrograma(), *servicio).porTimbrar();
        QCOMPARE(pendientes.size(), 1);
        QCOMPARE(pendientes[0].idComprobante, id);
        TNuevaFacturaFrm v({kSerie}, kSerie, QStringLiteral("I"));
        // Loads the pending document back into a new window, to be corrected or given up.
        v.corrige(pendientes[0]);
        // What was sent is back in the window as typed.
        QCOMPARE(v.findChild<QLineEdit *>(QStringLiteral("EdRfcReceptor"))->text(), QStringLiteral("URE180429TM6"));
        QCOMPARE(v.findChild<QComboBox *>(QStringLiteral("CmbTipoRelacion"))->currentData().toString(),
                 QStringLiteral("04"));
        QCOMPARE(v.findChild<QLineEdit *>(QStringLiteral("EdUuidsRelacionados"))->text(),
                 QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF"));
        auto *t = v.findChild<QTableWidget *>(QStringLiteral("TblConceptos"));
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 4)->text(), QStringLiteral("Curso en línea"));
        // Three at 100 each is 300, and with 48 of tax the total is 348.00.
        QVERIFY(v.findChild<QLabel *>(QStringLiteral("TxTotal"))->text().contains(QStringLiteral("348.00")));
        // Not confirmed: nothing changes.
        dialogos.siguienteConfirmacion(false);
        v.findChild<QPushButton *>(QStringLiteral("BtDescartar"))->click();
        QVERIFY(!v.timbrando());
        QCOMPARE(TEmisionCfdi40(motorDelPrograma(), *servicio).porTimbrar().size(), 1);
        dialogos.siguienteConfirmacion(true);
        v.findChild<QPushButton *>(QStringLiteral("BtDescartar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!v.timbrando(), 60000);
        // Both clicks asked for a confirmation, the refused one and the accepted one.
        QCOMPARE(dialogos.confirmacionesCancelables.size(), 2);
        QCOMPARE(v.resultado().estado, TResultadoEmision::Estado::Descartado);
        QVERIFY(v.findChild<QLabel *>(QStringLiteral("TxResultado"))->text().contains(QStringLiteral("sin usar")));
        QVERIFY(TEmisionCfdi40(motorDelPrograma(), *servicio).porTimbrar().isEmpty());
        // A discarded document cannot be stamped from this window.
        QVERIFY(!v.findChild<QPushButton *>(QStringLiteral("BtTimbrar"))->isEnabled());
    }
};

int main(int argc, char *argv[])
{
    // Exactly four arguments after the program name select the child mode that interrupciones and
    // sinListaNoSeEnviaDeNuevo start. Any other command line runs the tests.
    if (argc == 5 && qstrcmp(argv[1], "--emite-hasta") == 0) {
        // The child needs its own application object before emiteHasta opens a session and issues.
        QApplication app(argc, argv);
        return emiteHasta(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    TstTimbrado t;
    // Records the test's source folder for QtTest's data lookups before qExec runs the slots in
    // declaration order.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_timbrado.moc"
