// tabulo-empresa run as a script runs it, against scratch program folders: a
// company set up as the wizard's "Finalizar" sets it up, what it refuses
// (leaving nothing behind), the series it fetches from the stand-in PAC and
// who may fetch them, and the program folder's lock.
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "Negocio.h"
#include "PacSimulado.h"
#include "Permisos.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Constantes;

namespace {

// Owner login shared by every company these tests create. alta sends it with --email, and the
// password goes through TABULO_PASSWORD. Later logins and the USUARIO checks compare against these
// same two values.
const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
// Password that hazCertificado encrypts the test key with (pkcs8 -passout) and that variables()
// passes as TABULO_LLAVE_PASSWORD. altaRechazada swaps in a wrong one to get
// ERR_CERT_LLAVE_PRIVADA.
const QString kLlavePassword = QStringLiteral("12345678a");
// The seal certificate made for these tests (valid from today on).
const QString kRfc = QStringLiteral("TPR010101AB1");
// Given with --razon-social and also written into the test certificate's subject. alta expects it
// both in the registry entry and as the main office's name, even for the SAT certificate row.
const QString kRazon = QStringLiteral("TABULO PRUEBAS SA DE CV");
// Postal code of the main office. alta expects it to resolve to colonia Juárez, 015 - Cuauhtémoc,
// CMX - Ciudad de México.
const QString kCp = QStringLiteral("06600");
// Further users of the company: one with the "Permisos" right, one without.
const QString kAdmin = QStringLiteral("admin@empresa.mx");
// Gets only the invoicing right in empresaConUsuarios, so series() expects ERROR_PERMISOS for it.
const QString kCajero = QStringLiteral("cajero@empresa.mx");
// Password of both extra users added by empresaConUsuarios.
const QString kOtraPassword = QStringLiteral("otra clave");

// Resolves a name under the test data's certs folder; for example, cert("csd/EKU9003173C9.cer")
// asks Soporte::datos for "certs/csd/EKU9003173C9.cer".
QString cert(const QString &n)
{
    return Soporte::datos(QStringLiteral("certs/") + n);
}

// Files and folders below a folder, relative to it.
QStringList entradasBajo(const QString &carpeta)
{
    // Snapshot used to prove a refused run wrote nothing. Hidden and system entries are included,
    // so a lock or journal file left behind would also show up.
    QStringList r;
    // Recursive, so a company folder created under the db folder is caught, not only top-level
    // files.
    QDirIterator it(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        r.append(QDir(carpeta).relativeFilePath(it.next()));
    // QDirIterator gives no fixed order; sorting lets two snapshots of an unchanged folder compare
    // equal.
    r.sort();
    return r;
}

// Drops the log from a snapshot, for runs that may write a log even when refused. removeAll
// matches the exact relative path, so this only drops a log at the top of the program folder.
QStringList sinLog(QStringList entradas)
{
    entradas.removeAll(QStringLiteral("Tabulo.log"));
    return entradas;
}

using Soporte::Corrida;
using Soporte::describe;

// Builds the JSON state that m_pac starts with. It has an account whose user and password are
// copied from TSettings at call time, and one issuer, kRfc, with a signed letter and each given
// series carrying 10 credits. For example, {"A","B"} becomes series
// [{serie:"A",creditos:10},{serie:"B",creditos:10}].
QJsonObject estadoPac(const QStringList &series, const QString &falla = QString())
{
    QJsonArray lista;
    for (const QString &s : series)
        lista.append(QJsonObject{{QStringLiteral("serie"), s}, {QStringLiteral("creditos"), 10}});
    QJsonObject estado{
        {QStringLiteral("cuenta"), QJsonObject{{QStringLiteral("usuario"), TSettings::texto(Ajuste::WsUsuario)},
                                               {QStringLiteral("password"), TSettings::texto(Ajuste::WsPassword)}}},
        {QStringLiteral("emisores"),
         QJsonObject{{kRfc, QJsonObject{{QStringLiteral("cartaFirmada"), true}, {QStringLiteral("series"), lista}}}}}};
    // A non-empty falla maps ObtieneSeries to that text under "fallas". The "el servicio falla"
    // row then expects exit 3 with ERR_SERIES_REGISTRADAS and nothing stored.
    if (!falla.isEmpty())
        estado[QStringLiteral("fallas")] = QJsonObject{{QStringLiteral("ObtieneSeries"), falla}};
    return estado;
}

} // namespace

// Runs the tabulo-empresa executable in child processes, then inspects the scratch folder's
// registry and company databases from this process. State carries over between slots: the test
// certificate is made once, each test replaces the program folder, and m_conUsuarios lets the
// series rows reuse one company.
class TstEmpresaConsola : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certs;
    // Replaced by every nuevoPrograma; the previous object is destroyed at that point.
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // Local PAC service that the series order talks to once pac() has pointed the settings at it.
    Soporte::PacSimulado m_pac;
    bool m_conUsuarios = false; // m_programa holds empresaConUsuarios()
    // Raised by each fila and ejecuta call, so every temporary connection name is new and never
    // meets one still registered.
    int m_conexiones = 0;

    // Written once by hazCertificado in initTestCase and read by every test that uses the test's
    // own seal certificate.
    QString cerPrueba() const { return m_certs.filePath(QStringLiteral("prueba.cer")); }
    QString keyPrueba() const { return m_certs.filePath(QStringLiteral("prueba.key")); }

    // A fresh program folder: the real resource package, SAT catalogue and
    // stamping client, settings with few digest iterations, no registry yet.
    void nuevoPrograma()
    {
        // Cleared first, so a QVERIFY failing below cannot leave series() trusting a company from
        // an earlier folder.
        m_conUsuarios = false;
        // Empty folder with no registry. Each test that calls this starts with no companies.
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        QVERIFY(m_programa->valido());
        // Symbolic links to the real catalogue and client library, not copies. Because of this,
        // sinCatalogo can remove the catalogue link without touching the real file.
        for (const QString &archivo : {QStringLiteral("Catalogos.db"), QStringLiteral("WsKMB.so")})
            QVERIFY(QFile::link(QDir(Soporte::carpetaPrograma()).filePath(archivo), m_programa->archivo(archivo)));
        Soporte::ajustesRapidos(m_programa->ruta());
        // Points this process's globals at the scratch folder. In-process calls such as
        // TFicheralLocalFrm, Ingreso and TSettings then see the same registry and settings as the
        // command.
        Sistema::exePath = m_programa->ruta();
        Sistema::dbUsuariosSistema = m_programa->archivo(DB_USUARIOS);
    }

    // Runs the command; `teclado` is written to its standard input, which is
    // then closed. "@programa" in an argument is the scratch program folder.
    Corrida corre(QStringList argumentos, const QStringList &variables, const QByteArray &teclado = {})
    {
        // argumentos is taken by value, so replacing the placeholder never changes a list the
        // caller reuses.
        for (QString &a : argumentos)
            a.replace(QStringLiteral("@programa"), m_programa->ruta());
        // Always runs the built executable from the real program folder. The scratch folder
        // reaches it only through --programa.
        return Soporte::corre(
            QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-empresa")), argumentos,
            Soporte::entorno(variables, {QStringLiteral("TABULO_PASSWORD"), QStringLiteral("TABULO_LLAVE_PASSWORD")}),
            teclado);
    }

    // Global options come before the "alta" order, and régimen 601 is always used. altaRechazada's
    // con and sin helpers rely on each option appearing once, directly followed by its value.
    static QStringList argumentosAlta(const QString &cer, const QString &key, const QString &email = kEmail)
    {
        return {QStringLiteral("--programa"),
                QStringLiteral("@programa"),
                QStringLiteral("--email"),
                email,
                QStringLiteral("alta"),
                QStringLiteral("--certificado"),
                cer,
                QStringLiteral("--llave"),
                key,
                QStringLiteral("--razon-social"),
                kRazon,
                QStringLiteral("--regimen"),
                QStringLiteral("601"),
                QStringLiteral("--codigo-postal"),
                kCp};
    }
    // The account password comes first. alta drops the first entry when the password is sent on
    // standard input instead.
    static QStringList variables(const QString &llave = kLlavePassword)
    {
        return {QStringLiteral("TABULO_PASSWORD=") + kPassword, QStringLiteral("TABULO_LLAVE_PASSWORD=") + llave};
    }
    // The same global options as alta, followed by the "series" order and the company's RFC.
    static QStringList argumentosSeries(const QString &email, const QString &rfc = kRfc)
    {
        return {QStringLiteral("--programa"),
                QStringLiteral("@programa"),
                QStringLiteral("--email"),
                email,
                QStringLiteral("series"),
                QStringLiteral("--empresa"),
                rfc};
    }

    // For example, kRfc maps to <program folder>/DB_PATH/TPR010101AB1/DB_SISTEMA_NOMBRE.
    QString baseDe(const QString &rfc) const
    {
        return m_programa->archivo(DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
    }

    // The first row of a query on a company database or, with an empty RFC,
    // on the registry; empty when there is none. Every connection is closed
    // again: the embedded engine keeps a database to one process.
    QVariantList fila(const QString &rfc, const QString &sql, const QVariantList &parametros = {})
    {
        // Unique name per call, for example "tst-empresaconsola-7", so a connection from an
        // earlier call is never reused.
        const QString nombre = QStringLiteral("tst-empresaconsola-%1").arg(++m_conexiones);
        QVariantList r;
        {
            QSqlDatabase db;
            if (rfc.isEmpty()) {
                // The registry is read through a plain QSQLITE connection on DB_USUARIOS. Company
                // databases go through Soporte::baseEmpresa.
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
                db.setDatabaseName(m_programa->archivo(DB_USUARIOS));
            } else {
                db = Soporte::baseEmpresa(baseDe(rfc), nombre);
            }
            // A database that does not open gives an empty list, so the caller's comparison fails
            // instead of this helper.
            if (db.open()) {
                {
                    QSqlQuery q(db);
                    q.prepare(sql);
                    for (const QVariant &p : parametros)
                        q.addBindValue(p);
                    // Only the first row is read. A failed statement or zero rows leaves r empty.
                    if (q.exec() && q.next())
                        for (int i = 0; i < q.record().count(); ++i)
                            r.append(q.value(i));
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(nombre);
        return r;
    }
    // Runs one statement on a company database inside a transaction. A failed step marks the
    // current test failed and returns early from this helper only.
    void ejecuta(const QString &rfc, const QString &sql)
    {
        const QString nombre = QStringLiteral("tst-empresaconsola-%1").arg(++m_conexiones);
        {
            QSqlDatabase db = Soporte::baseEmpresa(baseDe(rfc), nombre);
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            {
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(nombre);
    }
    // value(0, -1) turns a failed query into -1, which differs from a table that is really empty
    // (0).
    int cuenta(const QString &rfc, const QString &tabla)
    {
        return fila(rfc, QStringLiteral("SELECT COUNT(*) FROM ") + tabla).value(0, -1).toInt();
    }

    // The company made with the test's seal certificate, and two more users of it.
    void empresaConUsuarios()
    {
        // Makes the company with the command, then logs in as the owner inside this process,
        // because adding an account needs a session holding the Permisos right.
        nuevoPrograma();
        const Corrida c = corre(argumentosAlta(cerPrueba(), keyPrueba()), variables());
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        // Added by the owner, logged in: adding an account takes that right.
        TFicheralLocalFrm registro;
        Ingreso::TResultado r = Ingreso::ingresa(kRfc, kEmail, kPassword, registro);
        QVERIFY2(r.exito(), qPrintable(r.mensajes.join(QLatin1Char(' '))));
        // abreSesion makes this session current; the scope guard below closes it on every exit,
        // including QFAIL.
        Ingreso::abreSesion(std::move(r));
        const auto cierra = qScopeGuard([] { Sistema::cerrarSesion(); });
        // Banderas is indexed from zero and the right codes start at one, hence the -1. The admin
        // gets only Permisos, the cashier only invoicing.
        Permisos::Banderas administra{};
        administra[CODIGO_PERMISOS - 1] = true;
        Permisos::Banderas factura{};
        factura[CODIGO_FACTURACION - 1] = true;
        try {
            // Both users get kOtraPassword. Their rights string is tied to kRfc and encrypted with
            // Signer, the same way alta's check decrypts the owner's.
            for (const auto &[email, banderas] : {std::pair{kAdmin, administra}, std::pair{kCajero, factura}})
                ConfiguraEmpresa::agregaUsuario({email, kOtraPassword, QString(), QString(), QString()},
                                                *Sistema::Negocio, Signer().crypt(Permisos::cadena(kRfc, banderas)), 1,
                                                *Sistema::Conexion);
        } catch (const TError &e) {
            // QFAIL returns before m_conUsuarios is set, so the next series row builds the company
            // again.
            QFAIL(e.what());
        }
        m_conUsuarios = true;
    }

    // Returns false when m_pac cannot start, and callers then skip the test. On success the
    // settings point the command at the service's address.
    bool pac(const QJsonObject &estado)
    {
        if (!m_pac.inicia(estado))
            return false;
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        TSettings::guarda(Ajuste::WsPermiteHttp, true); // the stand-in listens on loopback only
        return true;
    }

    // Series text of every LICENCIASERIE record for kRfc, in the order
    // TLicenciaserie::getByNegocio returns them. The list is empty when the business is missing.
    QStringList seriesGuardadas()
    {
        QStringList r;
        const auto conexion = conexionEmbebida(baseDe(kRfc));
        if (const auto negocio = TNegocio::getByRFC(kRfc, *conexion))
            for (const auto &p : TLicenciaserie::getByNegocio(*negocio, *conexion))
                r << p->getRfc();
        // Closed at once, so the next command run can open the same database.
        conexion->cierra();
        return r;
    }

    // A seal certificate of our own (OpenSSL's command): SAT's test
    // certificates expire, this one is valid from today on.
    bool hazCertificado()
    {
        // The call succeeds only with a normal exit and code 0 within 60 seconds. Otherwise the
        // tool's standard error is logged and false is returned.
        const auto openssl = [](const QStringList &argumentos) {
            QProcess p;
            p.start(QStringLiteral("openssl"), argumentos);
            const bool bien = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (!bien)
                qWarning("openssl: %s", p.readAllStandardError().constData());
            return bien;
        };
        // PEM intermediates stay in m_certs next to the DER outputs.
        const QString pem = m_certs.filePath(QStringLiteral("prueba.pem"));
        const QString llavePem = m_certs.filePath(QStringLiteral("llave.pem"));
        // Three chained steps; a later step runs only if the earlier ones succeeded. First, a
        // self-signed RSA 2048 certificate valid 1461 days from today, with a fixed serial and a
        // subject carrying kRazon and kRfc. Then it is converted to DER as the .cer file. Last,
        // the key becomes an encrypted PKCS#8 DER .key with AES-256-CBC under kLlavePassword.
        return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), llavePem,
                        QStringLiteral("-out"), pem, QStringLiteral("-days"), QStringLiteral("1461"),
                        QStringLiteral("-set_serial"), QStringLiteral("0x3330303031303030303030353030303039393939"),
                        QStringLiteral("-subj"),
                        QStringLiteral("/CN=%1/name=%1/x500UniqueIdentifier=%2 \\/ XAXX010101000/OU=Pruebas")
                            .arg(kRazon, kRfc),
                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,digitalSignature,nonRepudiation")})
               && openssl({QStringLiteral("x509"), QStringLiteral("-in"), pem, QStringLiteral("-outform"),
                           QStringLiteral("DER"), QStringLiteral("-out"), cerPrueba()})
               && openssl({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"), llavePem,
                           QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), keyPrueba(),
                           QStringLiteral("-v2"), QStringLiteral("aes-256-cbc"), QStringLiteral("-passout"),
                           QStringLiteral("pass:") + kLlavePassword});
    }

private slots:
    // Runs once before all tests. It checks that the executable exists and can run, and builds the
    // certificate that every later test shares.
    void initTestCase()
    {
        QVERIFY(QFileInfo(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-empresa"))).isExecutable());
        QVERIFY(m_certs.isValid());
        QVERIFY(hazCertificado());
    }

    // Runs after every test function and data row, so a session left open by one cannot leak into
    // the next.
    void cleanup() { Sistema::cerrarSesion(); }

    // The help text must exit 0 and name both orders, both password variables and the exit-code
    // section.
    void ayuda()
    {
        nuevoPrograma();
        const Corrida c = corre({QStringLiteral("--help")}, {});
        QCOMPARE(c.codigo, 0);
        for (const QString &texto : {QStringLiteral("alta --certificado CER --llave KEY"),
                                     QStringLiteral("series --empresa RFC"), QStringLiteral("TABULO_PASSWORD"),
                                     QStringLiteral("TABULO_LLAVE_PASSWORD"), QStringLiteral("Códigos de salida")})
            QVERIFY2(c.salida.contains(texto), qPrintable(texto));
        // The English "Usage"/"Options" headings of Qt's default command-line help must not
        // appear.
        QVERIFY2(!c.salida.contains(QStringLiteral("Usage")) && !c.salida.contains(QStringLiteral("Options")),
                 qPrintable(c.salida));
    }

    // The company of "Finalizar": the RFC from the certificate, the owner
    // (its e-mail as the wizard takes it) who logs in, the régimen as the
    // wizard's list names it, the main office at the postal code with the
    // address the panel fills, the certificate and its password.
    void alta_data()
    {
        QTest::addColumn<QString>("cer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("extra");  // further options
        QTest::addColumn<QByteArray>("teclado"); // the password on standard input when not empty
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QString>("nombre");     // of the company
        QTest::addColumn<QDate>("vigenteHasta"); // of the certificate; invalid: no limit
        // SAT certificate row. The e-mail with capitals and blanks must be stored as kEmail, and
        // the blank-padded --nombre must be trimmed to "Escuela Kemper".
        QTest::newRow("CSD del SAT, correo con mayúsculas y nombre comercial")
            << cert(QStringLiteral("csd/EKU9003173C9.cer")) << cert(QStringLiteral("csd/EKU9003173C9.key"))
            << QStringLiteral(" Dueno@Empresa.MX ")
            << QStringList{QStringLiteral("--nombre"), QStringLiteral(" Escuela Kemper ")} << QByteArray()
            << QStringLiteral("EKU9003173C9") << QStringLiteral("Escuela Kemper") << QDate(2027, 5, 18);
        // "@cer"/"@key" become the test's own files in alta(). TABULO_PASSWORD is removed, so the
        // command must read "secreta\n" from standard input.
        QTest::newRow("CSD de la prueba, contraseña por la entrada estándar")
            << QStringLiteral("@cer") << QStringLiteral("@key") << kEmail << QStringList()
            << (kPassword + QStringLiteral("\n")).toUtf8() << kRfc << kRazon << QDate();
    }
    void alta()
    {
        QFETCH(QString, cer);
        QFETCH(QString, key);
        QFETCH(QString, email);
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, teclado);
        QFETCH(QString, rfc);
        QFETCH(QString, nombre);
        QFETCH(QDate, vigenteHasta);
        // Compared in UTC; once the SAT certificate's date has passed, only the other row runs.
        if (vigenteHasta.isValid() && QDateTime::currentDateTimeUtc().date() > vigenteHasta)
            QSKIP("SAT's test certificate has expired; the other row covers the same with one of our own");
        cer.replace(QStringLiteral("@cer"), cerPrueba());
        key.replace(QStringLiteral("@key"), keyPrueba());
        nuevoPrograma();
        QStringList vars = variables();
        // Relies on variables() putting TABULO_PASSWORD first.
        if (!teclado.isEmpty())
            vars.removeFirst(); // TABULO_PASSWORD
        const Corrida c = corre(argumentosAlta(cer, key, email) + extra, vars, teclado);
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        // Success is checked on standard output too: the success text and "RFC: " followed by the
        // certificate's RFC.
        QVERIFY2(c.salida.contains(EMPRESA_EXITO) && c.salida.contains(QStringLiteral("RFC: ") + rfc),
                 qPrintable(c.salida));

        TFicheralLocalFrm registro;
        // Exactly one registry entry as "RFC|razón social", for example "TPR010101AB1|TABULO
        // PRUEBAS SA DE CV". The name is the --razon-social value in both rows.
        QCOMPARE(registro.getEmpresas(), QStringList{rfc + QLatin1Char('|') + kRazon});
        {
            // Logs in with the normalized e-mail. The owner found for the business must be this
            // user's link, and its decrypted rights string must hold CODIGO_PERMISOS.
            Ingreso::TResultado r = Ingreso::ingresa(rfc, kEmail, kPassword, registro);
            QVERIFY2(r.exito(), qPrintable(r.mensajes.join(QLatin1Char(' '))));
            const auto dueno = TUsuarionegocio::getDueno(r.negocio->getIdnegocio(), *r.conexion);
            QVERIFY(dueno && dueno->getIdusuarionegocio() == r.enlace->getIdusuarionegocio());
            QVERIFY(Sistema::permisoEnCadena(Signer().decrypt(r.enlace->getNivelpermiso()), CODIGO_PERMISOS));
            // Closed before fila opens the same database.
            r.conexion->cierra();
        }
        // One user only, stored lowercased and trimmed whatever was typed.
        QCOMPARE(fila(rfc, QStringLiteral("SELECT EMAIL FROM USUARIO")), QVariantList{kEmail});
        // The régimen is stored with its key and description joined, "601 - ...", as the wizard's
        // list shows it.
        QCOMPARE(fila(rfc, QStringLiteral("SELECT r.DESCRIPCION FROM REGIMENNEGOCIO rn "
                                          "JOIN REGIMEN r ON r.IDREGIMEN = rn.IDREGIMENFK")),
                 QVariantList{QStringLiteral("601 - General de Ley Personas Morales")});
        // Main office: named after the razón social, of type matriz, with the default number. Its
        // address fields are stored as "key - name".
        QCOMPARE(fila(rfc, QStringLiteral("SELECT s.NOMBRE, s.TIPO, s.NUMEROSUCURSAL, c.CP, d.COLONIA, d.MUNICIPIO, "
                                          "d.ESTADO, d.PAIS FROM SUCURSAL s "
                                          "JOIN DIRECCION d ON d.IDDIRECCION = s.IDDIRECCIONFK "
                                          "JOIN CODIGOPOSTAL c ON c.IDCODIGOPOSTAL = d.IDCODIGOPOSTALFK")),
                 (QVariantList{kRazon, TSucursal::TIPO_MATRIZ, TSucursal::SUCURSAL_DEFAULT, kCp,
                               QStringLiteral("Juárez"), QStringLiteral("015 - Cuauhtémoc"),
                               QStringLiteral("CMX - Ciudad de México"), QStringLiteral("MEX - México")}));
        QCOMPARE(fila(rfc, QStringLiteral("SELECT f.RFC, f.RAZON FROM NEGOCIO n "
                                          "JOIN DATOSFISCALES f ON f.IDDATOSFISCALES = n.IDDATOSFISCALESFK")),
                 (QVariantList{rfc, kRazon}));
        // Without --nombre, the company name is the razón social. The logo must start with the PNG
        // signature, so a default logo is stored.
        const QVariantList negocio = fila(rfc, QStringLiteral("SELECT NOMBRE, LOGONEGOCIO FROM NEGOCIO"));
        QCOMPARE(negocio.value(0).toString(), nombre);
        QVERIFY(negocio.value(1).toByteArray().startsWith("\x89PNG"));
        const QVariantList certificado = fila(rfc,
                                              QStringLiteral("SELECT NEGCER, NEGKEY, NEGPASSWORD FROM CERTIFICADO"));
        // Certificate and key are stored byte for byte. The key password is stored encrypted and
        // must decrypt back to kLlavePassword.
        QCOMPARE(certificado.value(0).toByteArray(), Soporte::leeArchivo(cer));
        QCOMPARE(certificado.value(1).toByteArray(), Soporte::leeArchivo(key));
        QCOMPARE(Signer().decrypt(certificado.value(2).toString()), kLlavePassword);
    }

    // Refused before anything is written: the program folder is left exactly
    // as it was (no registry, no company folder, no log).
    void altaRechazada_data()
    {
        QTest::addColumn<QStringList>("argumentos"); // @cer, @key: the test's seal certificate
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QByteArray>("teclado");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("secreto"); // must not be echoed
        // Valid arguments for the test's certificate. Each row below changes one thing in them.
        const QStringList usual = argumentosAlta(QStringLiteral("@cer"), QStringLiteral("@key"));
        // Replaces the value after the option. The option must already be in usual, or indexOf
        // gives -1 and the wrong entry changes.
        const auto con = [&](const QString &opcion, const QString &valor) {
            QStringList a = usual;
            a[a.indexOf(opcion) + 1] = valor;
            return a;
        };
        // Removes the option together with its value.
        const auto sin = [&](const QString &opcion) {
            QStringList a = usual;
            a.remove(a.indexOf(opcion), 2);
            return a;
        };
        const QStringList vars = variables();
        // An e.firma certificate is refused as not a CSD, whether or not it is still in force.
        QTest::newRow("e.firma vigente") << argumentosAlta(cert(QStringLiteral("fiel/EKU9003173C9_FIEL.cer")),
                                                           cert(QStringLiteral("fiel/EKU9003173C9_FIEL.key")))
                                         << vars << QByteArray() << ERR_CERT_NO_CSD << QString();
        QTest::newRow("e.firma vencida") << argumentosAlta(cert(QStringLiteral("fiel/FIEL_AAA010101AAA.cer")),
                                                           cert(QStringLiteral("fiel/FIEL_AAA010101AAA.key")))
                                         << vars << QByteArray() << ERR_CERT_NO_CSD << QString();
        QTest::newRow("CSD vencido") << argumentosAlta(cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer")),
                                                       cert(QStringLiteral("csd/CSD01_AAA010101AAA.key")))
                                     << vars << QByteArray() << ERR_CERT_VENCIDO.arg(QStringLiteral("18/05/2021"))
                                     << QString();
        QTest::newRow("contraseña de la llave equivocada")
            << usual << variables(QStringLiteral("otra")) << QByteArray() << ERR_CERT_LLAVE_PRIVADA << QString();
        QTest::newRow("llave de otro certificado")
            << con(QStringLiteral("--llave"), cert(QStringLiteral("csd/CACX7605101P8.key"))) << vars << QByteArray()
            << ERR_CERT_RELACION << QString();
        // The key file given as the certificate. The expected message holds its path, which
        // altaRechazada fills in for "@key".
        QTest::newRow("no es un certificado")
            << con(QStringLiteral("--certificado"), QStringLiteral("@key")) << vars << QByteArray()
            << ERR_CERT_ILEGIBLE.arg(QStringLiteral("@key")) << QString();
        QTest::newRow("correo mal formado") << con(QStringLiteral("--email"), QStringLiteral("dueno@empresa")) << vars
                                            << QByteArray() << ERR_MAIL_NO_VALIDO << QString();
        // The régimen is checked against the RFC's kind of person. 999 is unknown, 605 belongs to
        // physical persons, and 609 is not in force; these are the same keys tst_altaempresa
        // expects to be absent for a persona moral.
        QTest::newRow("régimen desconocido")
            << con(QStringLiteral("--regimen"), QStringLiteral("999")) << vars << QByteArray()
            << ERR_REGIMEN_CLAVE.arg(QStringLiteral("999"), kRfc) << QString();
        QTest::newRow("régimen de personas físicas")
            << con(QStringLiteral("--regimen"), QStringLiteral("605")) << vars << QByteArray()
            << ERR_REGIMEN_CLAVE.arg(QStringLiteral("605"), kRfc) << QString();
        QTest::newRow("régimen que ya no está vigente")
            << con(QStringLiteral("--regimen"), QStringLiteral("609")) << vars << QByteArray()
            << ERR_REGIMEN_CLAVE.arg(QStringLiteral("609"), kRfc) << QString();
        QTest::newRow("código postal desconocido")
            << con(QStringLiteral("--codigo-postal"), QStringLiteral("00000")) << vars << QByteArray()
            << ERR_CODIGO_POSTAL_CATALOGO.arg(QStringLiteral("00000")) << QString();
        QTest::newRow("código postal de cuatro dígitos")
            << con(QStringLiteral("--codigo-postal"), QStringLiteral("0660")) << vars << QByteArray()
            << ERR_CODIGO_POSTAL_CATALOGO.arg(QStringLiteral("0660")) << QString();
        // A value of blanks only counts as missing; the required-field text names the field in
        // place of CAMPO.
        QTest::newRow("razón social en blanco")
            << con(QStringLiteral("--razon-social"), QStringLiteral("  ")) << vars << QByteArray()
            << QString(CAMPO_REQUERIDO).replace(CAMPO, QStringLiteral("Razón Social")) << QString();
        QTest::newRow("falta una opción") << sin(QStringLiteral("--codigo-postal")) << vars << QByteArray()
                                          << QStringLiteral("Falta --codigo-postal") << QString();
        QTest::newRow("falta el correo") << sin(QStringLiteral("--email")) << vars << QByteArray()
                                         << QStringLiteral("Falta --email") << QString();
        // --empresa belongs to "series", so giving it to "alta" is refused.
        QTest::newRow("opción de otra orden")
            << usual + QStringList{QStringLiteral("--empresa"), kRfc} << vars << QByteArray()
            << QStringLiteral("--empresa no va con «alta»") << QString();
        // A password on the command line is refused even though standard input would supply one.
        // The secreto column makes sure the value is never echoed.
        QTest::newRow("contraseña en la línea de órdenes")
            << usual + QStringList{QStringLiteral("--password"), QStringLiteral("ojos-que-no-ven")}
            << QStringList{QStringLiteral("TABULO_LLAVE_PASSWORD=") + kLlavePassword} << QByteArray("\n")
            << ERR_PASSWORD_EN_LINEA << QStringLiteral("ojos-que-no-ven");
        QTest::newRow("contraseña de la llave en la línea de órdenes")
            << usual + QStringList{QStringLiteral("--llave-password=") + kLlavePassword}
            << QStringList{QStringLiteral("TABULO_PASSWORD=") + kPassword} << QByteArray() << ERR_PASSWORD_EN_LINEA
            << kLlavePassword;
        // An option-like value holding a password, given to another option, is refused the same
        // way.
        QTest::newRow("contraseña como valor de otra opción")
            << con(QStringLiteral("--razon-social"), QStringLiteral("--password=ojos-que-no-ven")) << vars
            << QByteArray() << ERR_PASSWORD_EN_LINEA << QStringLiteral("ojos-que-no-ven");
        QTest::newRow("sin la contraseña de la llave")
            << usual << QStringList{QStringLiteral("TABULO_PASSWORD=") + kPassword} << QByteArray()
            << QStringLiteral("TABULO_LLAVE_PASSWORD") << QString();
        // Standard input closed right away with no TABULO_PASSWORD gives "No se recibió la
        // contraseña".
        QTest::newRow("entrada cerrada sin contraseña")
            << usual << QStringList{QStringLiteral("TABULO_LLAVE_PASSWORD=") + kLlavePassword} << QByteArray()
            << QStringLiteral("No se recibió la contraseña") << QString();
        // An unknown order prints the usage line.
        QTest::newRow("orden desconocida")
            << QStringList{QStringLiteral("--email"), kEmail, QStringLiteral("baja")} << vars << QByteArray()
            << QStringLiteral("uso: tabulo-empresa") << QString();
    }
    // Every refusal must exit with 2, print no success text and leave the folder unchanged, log
    // included, since there is no sinLog here.
    void altaRechazada()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(QStringList, vars);
        QFETCH(QByteArray, teclado);
        QFETCH(QString, mensaje);
        QFETCH(QString, secreto);
        nuevoPrograma();
        for (QString &a : argumentos)
            a.replace(QStringLiteral("@cer"), cerPrueba()).replace(QStringLiteral("@key"), keyPrueba());
        // The "no es un certificado" message holds the real key path, so the placeholder is filled
        // in here too.
        mensaje.replace(QStringLiteral("@key"), keyPrueba());
        // Taken after nuevoPrograma, so the links and settings count as already there.
        const QStringList antes = entradasBajo(m_programa->ruta());

        const Corrida c = corre(argumentos, vars, teclado);
        QVERIFY2(c.codigo == 2, qPrintable(describe(c)));
        QVERIFY2(c.errores.contains(mensaje), qPrintable(c.errores));
        QVERIFY(!c.salida.contains(EMPRESA_EXITO));
        if (!secreto.isEmpty())
            QVERIFY(!c.errores.contains(secreto) && !c.salida.contains(secreto));
        QCOMPARE(entradasBajo(m_programa->ruta()), antes);
    }

    // An RFC the registry holds, active or deactivated, is refused; so is
    // one whose database sits in its folder while the registry lost it. The
    // refusal leaves the registry, the company and the db folder as they were.
    void rfcYaRegistrado()
    {
        // The first alta must succeed. Then the same certificate, under a different owner, must be
        // refused with exit 3 in each case.
        nuevoPrograma();
        Corrida c = corre(argumentosAlta(cerPrueba(), keyPrueba()), variables());
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        const QStringList otroTitular = argumentosAlta(cerPrueba(), keyPrueba(), QStringLiteral("otro@empresa.mx"));
        const QString registros = QStringLiteral("SELECT COUNT(*) FROM NegocioLoggin");
        for (const QString &estado : {QStringLiteral("activa"), QStringLiteral("desactivada")}) {
            // The second pass deactivates the company in the registry before trying again.
            if (estado == QLatin1String("desactivada"))
                QVERIFY(TFicheralLocalFrm().deshabilitaEstatusEmpresa(kRfc));
            // sinLog because a refused run here may write its log.
            const QStringList antes = sinLog(entradasBajo(m_programa->ruta()));
            c = corre(otroTitular, variables());
            QVERIFY2(c.codigo == 3, qPrintable(estado + QLatin1Char(' ') + describe(c)));
            QVERIFY2(c.errores.contains(ERR_EMPRESA_REGISTRADA.arg(kRfc)), qPrintable(c.errores));
            QCOMPARE(sinLog(entradasBajo(m_programa->ruta())), antes);
            // The registry still holds one company, and its database still only the first owner.
            QCOMPARE(fila(QString(), registros), QVariantList{1});
            QCOMPARE(fila(kRfc, QStringLiteral("SELECT LIST(EMAIL) FROM USUARIO")).value(0).toString(), kEmail);
        }
        // The registry lost it: its database is never replaced.
        QVERIFY(TFicheralLocalFrm().habilitaEstatusEmpresa(kRfc));
        QVERIFY(TFicheralLocalFrm().eliminaEmpresa(kRfc));
        const QStringList antes = sinLog(entradasBajo(m_programa->ruta()));
        c = corre(otroTitular, variables());
        QVERIFY2(c.codigo == 3, qPrintable(describe(c)));
        // Refused with ERR_CREAR_EMPRESA. The registry stays empty and the old database keeps its
        // owner.
        QVERIFY2(c.errores.contains(ERR_CREAR_EMPRESA), qPrintable(c.errores));
        QCOMPARE(sinLog(entradasBajo(m_programa->ruta())), antes);
        QCOMPARE(fila(QString(), registros), QVariantList{0});
        QCOMPARE(fila(kRfc, QStringLiteral("SELECT LIST(EMAIL) FROM USUARIO")).value(0).toString(), kEmail);
    }

    // "series" enters as the login does and needs the owner or the
    // "Permisos" right; it stores and prints what the service lists. Refused
    // runs store nothing.
    void series_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QString>("falla"); // of the service's ObtieneSeries
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensaje");
        // The owner and the admin succeed (exit 0). The cashier, wrong passwords, an RFC not in
        // the registry and a failing service all give exit 3 with their message.
        QTest::newRow("titular") << kEmail << kPassword << kRfc << QString() << 0 << QString();
        QTest::newRow("titular con mayúsculas")
            << QStringLiteral(" Dueno@Empresa.MX") << kPassword << kRfc << QString() << 0 << QString();
        QTest::newRow("usuario con el permiso Permisos")
            << kAdmin << kOtraPassword << kRfc << QString() << 0 << QString();
        QTest::newRow("usuario sin el permiso") << kCajero << kOtraPassword << kRfc << QString() << 3 << ERROR_PERMISOS;
        QTest::newRow("contraseña equivocada")
            << kEmail << QStringLiteral("otra") << kRfc << QString() << 3 << ERR_USUARIO_CONTRASEÑA_INCORRECTA;
        // The password is not trimmed: one extra blank is a wrong password, unlike the e-mail.
        QTest::newRow("contraseña con un blanco de más")
            << kEmail << kPassword + QLatin1Char(' ') << kRfc << QString() << 3 << ERR_USUARIO_CONTRASEÑA_INCORRECTA;
        QTest::newRow("empresa no registrada") << kEmail << kPassword << QStringLiteral("EKU9003173C9") << QString()
                                               << 3 << ERR_EMPRESA_NO_REGISTRADA.arg(QStringLiteral("EKU9003173C9"));
        QTest::newRow("el servicio falla") << kEmail << kPassword << kRfc << QStringLiteral("Servicio en mantenimiento")
                                           << 3 << ERR_SERIES_REGISTRADAS;
    }
    // Builds the company and its users once for all rows. It runs again only when m_conUsuarios
    // was cleared by nuevoPrograma or a failed build.
    void series()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, rfc);
        QFETCH(QString, falla);
        QFETCH(int, codigo);
        QFETCH(QString, mensaje);
        if (!m_conUsuarios) {
            empresaConUsuarios();
            if (QTest::currentTestFailed())
                return;
        }
        // A fresh service state for each row, with series A and B and this row's failure if any.
        if (!pac(estadoPac({QStringLiteral("A"), QStringLiteral("B")}, falla)))
            QSKIP("the stand-in PAC does not run here (node and tools/fake-pac's modules: tools/setup.sh)");
        // Each row starts with no stored series, so the counts and lists below only see this run.
        ejecuta(kRfc, QStringLiteral("DELETE FROM LICENCIASERIE"));

        const Corrida c = corre(argumentosSeries(email, rfc), {QStringLiteral("TABULO_PASSWORD=") + password});
        QVERIFY2(c.codigo == codigo, qPrintable(describe(c)));
        if (codigo != 0) {
            QVERIFY2(c.errores.contains(mensaje), qPrintable(c.errores));
            // A refused run prints nothing on standard output and stores no series.
            QCOMPARE(c.salida, QString());
            QCOMPARE(cuenta(kRfc, QStringLiteral("LICENCIASERIE")), 0);
            return;
        }
        // One series per line, in the service's order.
        QCOMPARE(c.salida, QStringLiteral("A\nB\n"));
        QCOMPARE(seriesGuardadas(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // The smallest last-modifier id among the stored series must equal the id of the user who
        // ran the order. The e-mail is normalized here the same way the command stores it.
        const QVariantList modificador = fila(
            kRfc,
            QStringLiteral("SELECT MIN(l.ULTIMAMODIFICACIONPOR), MAX(u.IDUSUARIO) FROM LICENCIASERIE l, USUARIO u "
                           "WHERE u.EMAIL = ?"),
            {email.trimmed().toLower()});
        QCOMPARE(modificador.value(0), modificador.value(1));
    }

    // Stored as "Actualizar" stores them: one record per text, kept when the
    // service no longer lists it.
    void seriesSeGuardanUnaVez()
    {
        // Always a fresh company, since this test counts records across several runs.
        empresaConUsuarios();
        if (QTest::currentTestFailed())
            return;
        if (!pac(estadoPac({QStringLiteral("A"), QStringLiteral("B")})))
            QSKIP("the stand-in PAC does not run here (node and tools/fake-pac's modules: tools/setup.sh)");
        const QStringList vars = {QStringLiteral("TABULO_PASSWORD=") + kPassword};
        // Two runs with the same list must still leave one record per series.
        for (int vez = 0; vez < 2; ++vez) {
            const Corrida c = corre(argumentosSeries(kEmail), vars);
            QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
            QCOMPARE(c.salida, QStringLiteral("A\nB\n"));
        }
        QCOMPARE(seriesGuardadas(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // The service now lists C and A. Output follows the service's order (C, A), while B stays
        // stored and C is added once.
        QVERIFY(pac(estadoPac({QStringLiteral("C"), QStringLiteral("A")})));
        const Corrida c = corre(argumentosSeries(kEmail), vars);
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        QCOMPARE(c.salida, QStringLiteral("C\nA\n"));
        QCOMPARE(seriesGuardadas(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    }

    // Without the SAT catalogue nothing can be checked: the run does not start.
    void sinCatalogo()
    {
        // Exit 1 names the missing catalogue path. The run must change nothing, apart from a
        // possible log.
        nuevoPrograma();
        // Removes only the link made by nuevoPrograma.
        QVERIFY(QFile::remove(m_programa->archivo(QStringLiteral("Catalogos.db"))));
        const QStringList antes = entradasBajo(m_programa->ruta());
        const Corrida c = corre(argumentosAlta(cerPrueba(), keyPrueba()), variables());
        QVERIFY2(c.codigo == 1, qPrintable(describe(c)));
        QVERIFY2(c.errores.contains(ERR_CATALOGO_SAT.arg(m_programa->archivo(QStringLiteral("Catalogos.db")))),
                 qPrintable(c.errores));
        QCOMPARE(sinLog(entradasBajo(m_programa->ruta())), antes);
    }

    // One process at a time on a program folder: while another holds it, both
    // orders are refused at start and touch nothing.
    void carpetaOcupada()
    {
        // This process holds Tabulo.lock without waiting. Both orders must then exit 1 with "ya
        // está en uso", print nothing and change nothing, log included.
        nuevoPrograma();
        QLockFile otro(m_programa->archivo(QStringLiteral("Tabulo.lock")));
        QVERIFY(otro.tryLock(0));
        const QStringList antes = entradasBajo(m_programa->ruta());
        for (const QStringList &argumentos : {argumentosAlta(cerPrueba(), keyPrueba()), argumentosSeries(kEmail)}) {
            const Corrida c = corre(argumentos, variables());
            QVERIFY2(c.codigo == 1, qPrintable(describe(c)));
            QVERIFY2(c.errores.contains(QStringLiteral("ya está en uso")), qPrintable(c.errores));
            QCOMPARE(c.salida, QString());
            QCOMPARE(entradasBajo(m_programa->ruta()), antes);
        }
    }

    // Neither a screen nor a platform plug-in: with a platform that does not
    // exist (where an application object of Qt's graphics would stop), the
    // company is set up with its default logo and its series come through
    // the stamping client package.
    void sinPlataforma()
    {
        // Sets a platform name that does not exist. alta must still store a PNG logo, and series
        // must still print the service's list.
        nuevoPrograma();
        const QString ninguna = QStringLiteral("QT_QPA_PLATFORM=ninguna");
        Corrida c = corre(argumentosAlta(cerPrueba(), keyPrueba()), variables() << ninguna);
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        QVERIFY(
            fila(kRfc, QStringLiteral("SELECT LOGONEGOCIO FROM NEGOCIO")).value(0).toByteArray().startsWith("\x89PNG"));
        if (!pac(estadoPac({QStringLiteral("A")})))
            QSKIP("the stand-in PAC does not run here (node and tools/fake-pac's modules: tools/setup.sh)");
        c = corre(argumentosSeries(kEmail), {QStringLiteral("TABULO_PASSWORD=") + kPassword, ninguna});
        QVERIFY2(c.codigo == 0, qPrintable(describe(c)));
        QCOMPARE(c.salida, QStringLiteral("A\n"));
    }
};

// QCoreApplication only: this process opens no windows, unlike tst_altaempresa, which needs
// widgets.
QTEST_GUILESS_MAIN(TstEmpresaConsola)
#include "tst_empresaconsola.moc"
