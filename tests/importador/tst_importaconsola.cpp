// tabulo-import run as a script runs it: where the password comes from, the
// closing summary, and the exit codes, against a scratch program folder; who
// may import into a company that exists.
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "Log.h"
#include "Negocio.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kEmail = QStringLiteral("titular@example.com");
const QString kPassword = QStringLiteral("secreta");
// Issuers of the two stamped samples used below, and their stamps.
const QString kRfc32 = QStringLiteral("CTO021007DZ8");
const QString kRfc33 = QStringLiteral("EKU9003173C9");
const QString kMuestra32 = QStringLiteral("v32-ingreso-01-real-7conceptos.xml");
const QString kMuestra33 = QStringLiteral("v33-ingreso-02-valid.xml");
const QByteArray kTimbre32 = "80824F3B-323E-407B-8F8E-40D83FE2E69F";
const QByteArray kTimbre33 = "9FB6ED1A-5F37-4FEF-980A-7F8C83B51894";
// A user given access to kRfc32 alone.
const QString kOtro = QStringLiteral("otro@example.com");
const QString kOtraPassword = QStringLiteral("otra clave");

QString cfdi(const QString &nombre)
{
    return Soporte::datos(QStringLiteral("cfdi/") + nombre);
}

bool copia(const QString &origen, const QString &destino)
{
    QDir().mkpath(QFileInfo(destino).path());
    return QFile::copy(origen, destino);
}

bool escribe(const QString &ruta, const QByteArray &contenido)
{
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(contenido) == contenido.size();
}

// A real sample under a stamp of its own: a document its issuer does not hold yet.
bool otroDocumento(const QString &muestra, const QByteArray &timbre, const QString &destino)
{
    const QByteArray bytes = Soporte::leeArchivo(cfdi(muestra));
    if (bytes.count(timbre) != 1)
        return false;
    return escribe(destino, QByteArray(bytes).replace(
                                timbre, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

// Files and folders below a folder, relative to it.
QStringList entradasBajo(const QString &carpeta)
{
    QStringList r;
    QDirIterator it(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        r.append(QDir(carpeta).relativeFilePath(it.next()));
    r.sort();
    return r;
}

using Soporte::Corrida;

// The value after "etiqueta: " on the summary line that starts with it.
QString resumen(const Corrida &c, const QString &etiqueta)
{
    for (const QString &linea : c.salida.split(QLatin1Char('\n')))
        if (linea.startsWith(etiqueta + QStringLiteral(": ")))
            return linea.mid(etiqueta.size() + 2);
    return QStringLiteral("(sin línea «%1»)").arg(etiqueta);
}

} // namespace

class TstImportaConsola : public QObject
{
    Q_OBJECT

    QTemporaryDir m_raiz; // input folders
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    int m_conexiones = 0;
    int m_semillas = 0;

    QString entrada(const QString &nombre) const { return m_raiz.filePath(nombre); }

    // A fresh program folder: the real resource package and catalogues,
    // settings with few digest iterations, no registry yet.
    void nuevoPrograma()
    {
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        QVERIFY(m_programa->valido());
        QVERIFY(QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                            m_programa->archivo(QStringLiteral("Catalogos.db"))));
        Soporte::ajustesRapidos(m_programa->ruta());
    }

    // Runs the command; `teclado` is written to its standard input, which is
    // then closed.
    Corrida corre(const QStringList &argumentos, const QStringList &variables, const QByteArray &teclado,
                  const QString &carpetaTrabajo = QString())
    {
        return Soporte::corre(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-import")), argumentos,
                              Soporte::entorno(variables, {QStringLiteral("TABULO_IMPORT_PASSWORD"),
                                                           QStringLiteral("TABULO_IMPORT_EMAIL")}),
                              teclado, carpetaTrabajo);
    }

    // The usual command line: owner, scratch program folder, input folder.
    QStringList argumentos(const QString &carpeta) const
    {
        return {QStringLiteral("--email"), kEmail, QStringLiteral("--programa"), m_programa->ruta(), carpeta};
    }

    QString baseDe(const QString &rfc) const
    {
        return m_programa->archivo(DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
    }

    // One value (first column, first row) from a company database or, with
    // an empty RFC, from the registry; invalid when there is none.
    QVariant valor(const QString &rfc, const QString &sql, const QVariantList &parametros = {})
    {
        const QString nombre = QStringLiteral("tst-importaconsola-%1").arg(++m_conexiones);
        QVariant r;
        {
            QSqlDatabase db;
            if (rfc.isEmpty()) {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
                db.setDatabaseName(m_programa->archivo(DB_USUARIOS));
            } else {
                db = Soporte::baseEmpresa(baseDe(rfc), nombre);
            }
            if (db.open()) {
                {
                    // Gone before the close: its transaction would keep the
                    // database attached, and locked for tabulo-import.
                    QSqlQuery q(db);
                    q.prepare(sql);
                    for (const QVariant &p : parametros)
                        q.addBindValue(p);
                    if (q.exec() && q.next())
                        r = q.value(0);
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(nombre);
        return r;
    }
    int cuenta(const QString &rfc, const QString &tabla)
    {
        return valor(rfc, QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toInt();
    }

    // The owner's stored password digest in a company created by the run.
    QString digestoGuardado(const QString &rfc)
    {
        return valor(rfc, QStringLiteral("SELECT PASSWORD FROM USUARIO WHERE EMAIL = ?"), {kEmail}).toString();
    }

    QString log() const { return QString::fromUtf8(Soporte::leeArchivo(archivoLog(m_programa->ruta()))); }

    // The calls made here (registry, company databases) work on the scratch program folder.
    void usaPrograma()
    {
        Sistema::exePath = m_programa->ruta();
        Sistema::dbUsuariosSistema = m_programa->archivo(DB_USUARIOS);
    }

    // A fresh program folder where a first run made two companies, each with
    // one document and owned by kEmail: kRfc33 and kRfc32, which kOtro may
    // enter too.
    void dosEmpresas()
    {
        nuevoPrograma();
        const QString carpeta = entrada(QStringLiteral("semillas/%1").arg(++m_semillas));
        QVERIFY(copia(cfdi(kMuestra33), carpeta + QStringLiteral("/eku.xml")));
        QVERIFY(copia(cfdi(kMuestra32), carpeta + QStringLiteral("/cto.xml")));
        const Corrida c = corre(argumentos(carpeta), {QStringLiteral("TABULO_IMPORT_PASSWORD=") + kPassword}, {});
        QVERIFY2(c.codigo == 0, qPrintable(c.errores));
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("2"));
        agregaUsuario(kRfc32, kOtro, kOtraPassword, true);
    }

    // A further user of the company, added as its company view adds one;
    // `conAcceso` false takes its link with the company away again.
    void agregaUsuario(const QString &rfc, const QString &email, const QString &password, bool conAcceso)
    {
        usaPrograma();
        // By its owner, logged in: adding an account takes that right.
        TFicheralLocalFrm registro;
        Ingreso::TResultado r = Ingreso::ingresa(rfc, kEmail, kPassword, registro);
        QVERIFY2(r.exito(), qPrintable(r.mensajes.join(QLatin1Char(' '))));
        Ingreso::abreSesion(std::move(r));
        const auto cierra = qScopeGuard([] { Sistema::cerrarSesion(); });
        TConexionSesion &conexion = *Sistema::Conexion;
        try {
            ConfiguraEmpresa::agregaUsuario({email, password, QString(), QString(), QString()}, *Sistema::Negocio,
                                            QStringLiteral("permisos"), 1, conexion);
        } catch (const TError &e) {
            QFAIL(e.what());
        }
        if (!conAcceso) {
            QSqlQuery q(conexion.baseDatos());
            q.prepare(QStringLiteral("DELETE FROM USUARIONEGOCIO WHERE IDUSUARIOFK = (SELECT IDUSUARIO FROM "
                                     "USUARIO WHERE EMAIL = ?)"));
            q.addBindValue(email);
            QVERIFY(q.exec());
            QCOMPARE(q.numRowsAffected(), 1);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_raiz.isValid());
        QVERIFY(QFileInfo(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-import"))).isExecutable());
    }

    // TABULO_IMPORT_PASSWORD wins over standard input; otherwise its first
    // line is the password, with or without its line break, and an empty
    // line is an empty password.
    void password_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QByteArray>("teclado"); // standard input, closed after it
        QTest::addColumn<QString>("password");
        const QStringList ninguna;
        QTest::newRow("variable") << QStringList{QStringLiteral("TABULO_IMPORT_PASSWORD=secreta")}
                                  << QByteArray("otra\n") << QStringLiteral("secreta");
        QTest::newRow("primera línea") << ninguna << QByteArray("secreta\notra\n") << QStringLiteral("secreta");
        QTest::newRow("sin salto final") << ninguna << QByteArray("secreta") << QStringLiteral("secreta");
        QTest::newRow("CRLF") << ninguna << QByteArray("secreta\r\n") << QStringLiteral("secreta");
        QTest::newRow("línea vacía") << ninguna << QByteArray("\n") << QString();
    }
    void password()
    {
        QFETCH(QStringList, variables);
        QFETCH(QByteArray, teclado);
        QFETCH(QString, password);
        nuevoPrograma();
        const QString carpeta = entrada(QStringLiteral("password/") + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), carpeta + QStringLiteral("/a.xml")));

        const Corrida c = corre(argumentos(carpeta), variables, teclado);
        QVERIFY2(c.codigo == 0, qPrintable(QString::number(c.codigo) + QLatin1Char(' ') + c.errores));
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("1"));
        QCOMPARE(digestoGuardado(kRfc32), Signer().digestoPassword(kEmail, password));
    }

    // The summary counts every kind of file, and everything the run writes
    // lands in the program folder given by --programa, here a relative path.
    void resumenYProgramaRelativo()
    {
        nuevoPrograma();
        const QString carpeta = entrada(QStringLiteral("resumen"));
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")), carpeta + QStringLiteral("/a.xml")));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta + QStringLiteral("/b.xml")));
        QVERIFY(copia(cfdi(QStringLiteral("unstamped/v33-pagos10-minok.xml")), carpeta + QStringLiteral("/c.xml")));
        // The first one again, later in the walk.
        QVERIFY(copia(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")),
                      carpeta + QStringLiteral("/sub/a-copia.xml")));
        QVERIFY(escribe(carpeta + QStringLiteral("/notas.txt"), "no es un CFDI"));

        QDir padre(m_programa->ruta());
        const QString relativa = padre.dirName();
        QVERIFY(padre.cdUp());
        const Corrida c = corre({QStringLiteral("--email"), kEmail, QStringLiteral("--programa"), relativa, carpeta},
                                {QStringLiteral("TABULO_IMPORT_PASSWORD=secreta")}, QByteArray(), padre.path());
        QVERIFY2(c.codigo == 0, qPrintable(QString::number(c.codigo) + QLatin1Char(' ') + c.errores));
        QVERIFY(c.salida.contains(QRegularExpression(QStringLiteral("(^|\n)4 de 4 archivos, ")))); // progress
        QVERIFY(resumen(c, QStringLiteral("Archivos")).startsWith(QStringLiteral("4 de 4 en ")));
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("2"));
        QCOMPARE(resumen(c, QStringLiteral("Omitidos por duplicados")), QStringLiteral("1"));
        QCOMPARE(resumen(c, QStringLiteral("Omitidos sin timbre o desconocidos")), QStringLiteral("1"));
        QCOMPARE(resumen(c, QStringLiteral("Omitidos por versión no soportada")), QStringLiteral("0"));
        QCOMPARE(resumen(c, QStringLiteral("Con error")), QStringLiteral("0"));

        const QStringList escritos = entradasBajo(m_programa->ruta());
        for (const QString &esperado :
             {DB_USUARIOS, DB_PATH + QLatin1Char('/') + kRfc32 + QLatin1Char('/') + DB_SISTEMA_NOMBRE,
              DB_PATH + QLatin1Char('/') + kRfc33 + QLatin1Char('/') + DB_SISTEMA_NOMBRE, QStringLiteral("Tabulo.log"),
              QStringLiteral("Facturas/CTO021007DZ8/XML/80824F3B-323E-407B-8F8E-40D83FE2E69F.xml")})
            QVERIFY2(escritos.contains(esperado), qPrintable(esperado));
        QCOMPARE(digestoGuardado(kRfc33), Signer().digestoPassword(kEmail, QStringLiteral("secreta")));
    }

    // Files that fail do not stop the walk, and they set the exit code.
    void archivosFallidos()
    {
        nuevoPrograma();
        const QString carpeta = entrada(QStringLiteral("fallidos"));
        QFile fuente(cfdi(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        QVERIFY(fuente.open(QIODevice::ReadOnly));
        QByteArray noCabe = fuente.readAll();
        // A line amount too large for its column: the database refuses the file.
        QVERIFY(noCabe.contains("importe=\"245.69\""));
        noCabe.replace("importe=\"245.69\"", "importe=\"99999999999999.69\"");
        QVERIFY(escribe(carpeta + QStringLiteral("/a-no-cabe.xml"), noCabe));
        QVERIFY(escribe(carpeta + QStringLiteral("/b-roto.xml"), "<cfdi:Comprobante"));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta + QStringLiteral("/c.xml")));

        const Corrida c = corre(argumentos(carpeta), {QStringLiteral("TABULO_IMPORT_PASSWORD=secreta")}, QByteArray());
        QVERIFY2(c.codigo == 3, qPrintable(QString::number(c.codigo) + QLatin1Char(' ') + c.errores));
        QVERIFY(resumen(c, QStringLiteral("Archivos")).startsWith(QStringLiteral("3 de 3 en ")));
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("1"));
        QCOMPARE(resumen(c, QStringLiteral("Con error")), QStringLiteral("2"));
    }

    // Runs refused before the walk. A usage error (2) leaves the program and
    // input folders as they were; a run that cannot start says why (1).
    void rechazos_data()
    {
        QTest::addColumn<QStringList>("argumentos"); // @programa, @entrada: the scratch folders
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QByteArray>("teclado"); // standard input, closed after it
        QTest::addColumn<QString>("danado");     // a file of the program folder overwritten with garbage first
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensaje");
        const QStringList password = {QStringLiteral("TABULO_IMPORT_PASSWORD=secreta")};
        const QStringList usual = {QStringLiteral("--email"), kEmail, QStringLiteral("--programa"),
                                   QStringLiteral("@programa"), QStringLiteral("@entrada")};
        QTest::newRow("entrada cerrada sin línea")
            << usual << QStringList() << QByteArray() << QString() << 2
            << QStringLiteral("no se recibió la contraseña por la entrada estándar");
        QTest::newRow("carpeta inexistente")
            << QStringList{QStringLiteral("--email"), kEmail, QStringLiteral("--programa"), QStringLiteral("@programa"),
                           QStringLiteral("@entrada/no-existe")}
            << password << QByteArray() << QString() << 2 << QStringLiteral("no es una carpeta: ");
        QTest::newRow("programa inexistente")
            << QStringList{QStringLiteral("--email"), kEmail, QStringLiteral("--programa"),
                           QStringLiteral("@programa/no-existe"), QStringLiteral("@entrada")}
            << password << QByteArray() << QString() << 2 << QStringLiteral("no es una carpeta: ");
        QTest::newRow("sin correo") << QStringList{QStringLiteral("--programa"), QStringLiteral("@programa"),
                                                   QStringLiteral("@entrada")}
                                    << password << QByteArray() << QString() << 2 << ERR_MAIL_REQUERIDO;
        QTest::newRow("correo mal formado")
            << QStringList{QStringLiteral("--email"), QStringLiteral("dueno@empresa"), QStringLiteral("--programa"),
                           QStringLiteral("@programa"), QStringLiteral("@entrada")}
            << password << QByteArray() << QString() << 2 << ERR_MAIL_NO_VALIDO;
        QTest::newRow("correo con un blanco dentro")
            << QStringList{QStringLiteral("--email"), QStringLiteral("dueno @empresa.mx"), QStringLiteral("--programa"),
                           QStringLiteral("@programa"), QStringLiteral("@entrada")}
            << password << QByteArray() << QString() << 2 << ERR_MAIL_NO_VALIDO;
        QTest::newRow("correo mal formado en la variable")
            << QStringList{QStringLiteral("--programa"), QStringLiteral("@programa"), QStringLiteral("@entrada")}
            << password + QStringList{QStringLiteral("TABULO_IMPORT_EMAIL=Dueno@@Empresa.MX")} << QByteArray()
            << QString() << 2 << ERR_MAIL_NO_VALIDO;
        QTest::newRow("sin carpeta") << usual.mid(0, 4) << password << QByteArray() << QString() << 2
                                     << QStringLiteral("uso: tabulo-import");
        QTest::newRow("opción desconocida")
            << QStringList{QStringLiteral("--clave"), QStringLiteral("x")} + usual << password << QByteArray()
            << QString() << 2 << QStringLiteral("uso: tabulo-import");
        QTest::newRow("paquete de recursos dañado")
            << usual << password << QByteArray() << QStringLiteral("Resources.so") << 1
            << QStringLiteral("no se pudo preparar el registro");
        QTest::newRow("catálogo dañado") << usual << password << QByteArray() << QStringLiteral("db/CFDCAT.DB") << 1
                                         << QStringLiteral("no se pudo abrir el catálogo");
    }
    void rechazos()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(QStringList, variables);
        QFETCH(QByteArray, teclado);
        QFETCH(QString, danado);
        QFETCH(int, codigo);
        QFETCH(QString, mensaje);
        nuevoPrograma();
        if (!danado.isEmpty()) {
            QFile::remove(m_programa->archivo(danado));
            QVERIFY(escribe(m_programa->archivo(danado), "no es lo que parece"));
        }
        const QString carpeta = entrada(QStringLiteral("rechazos/") + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta + QStringLiteral("/b.xml")));
        for (QString &a : argumentos)
            a.replace(QStringLiteral("@programa"), m_programa->ruta()).replace(QStringLiteral("@entrada"), carpeta);
        const QStringList antes = entradasBajo(m_programa->ruta()) + entradasBajo(carpeta);

        const Corrida c = corre(argumentos, variables, teclado);
        QCOMPARE(c.codigo, codigo);
        QVERIFY2(c.errores.contains(mensaje), qPrintable(c.errores));
        QVERIFY(!c.salida.contains(QStringLiteral("Importados:")));
        if (codigo == 2)
            QCOMPARE(entradasBajo(m_programa->ruta()) + entradasBajo(carpeta), antes);
    }

    // A registered company takes the documents only with the e-mail and the
    // password of one of its users with access to it (the login's check);
    // otherwise nothing is stored in it, each of its files fails, the summary
    // names the company, and the log names each file and the company.
    void empresaExistente_data()
    {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("usuario"); // added to kRfc33 first: "con acceso", "sin acceso" or none
        QTest::addColumn<bool>("aceptado");
        const QString cajero = QStringLiteral("cajero@example.com");
        const QString delCajero = QStringLiteral("del cajero");
        QTest::newRow("contraseña equivocada") << kEmail << QStringLiteral("otra") << QString() << false;
        QTest::newRow("contraseña con un blanco de más")
            << kEmail << kPassword + QLatin1Char(' ') << QString() << false;
        QTest::newRow("correo desconocido") << QStringLiteral("nadie@example.com") << kPassword << QString() << false;
        QTest::newRow("usuario de otra empresa") << kOtro << kOtraPassword << QString() << false;
        QTest::newRow("usuario sin acceso a ella") << cajero << delCajero << QStringLiteral("sin acceso") << false;
        QTest::newRow("su titular") << kEmail << kPassword << QString() << true;
        QTest::newRow("su titular, escrito con mayúsculas")
            << QStringLiteral(" Titular@Example.COM") << kPassword << QString() << true;
        QTest::newRow("usuario con acceso a ella") << cajero << delCajero << QStringLiteral("con acceso") << true;
    }
    void empresaExistente()
    {
        QFETCH(QString, correo);
        QFETCH(QString, password);
        QFETCH(QString, usuario);
        QFETCH(bool, aceptado);
        dosEmpresas();
        if (QTest::currentTestFailed())
            return;
        if (!usuario.isEmpty()) {
            agregaUsuario(kRfc33, correo, password, usuario == QLatin1String("con acceso"));
            if (QTest::currentTestFailed())
                return;
        }
        const int usuarios = cuenta(kRfc33, QStringLiteral("USUARIO"));
        const QStringList copias = entradasBajo(m_programa->archivo(FACTURAS_PATH));
        const QString carpeta = entrada(QStringLiteral("existente/") + QString::fromUtf8(QTest::currentDataTag()));
        const QStringList archivos = {carpeta + QStringLiteral("/a.xml"), carpeta + QStringLiteral("/sub/b.xml")};
        for (const QString &a : archivos)
            QVERIFY(otroDocumento(kMuestra33, kTimbre33, a));

        const Corrida c = corre(
            {QStringLiteral("--email"), correo, QStringLiteral("--programa"), m_programa->ruta(), carpeta},
            {QStringLiteral("TABULO_IMPORT_PASSWORD=") + password}, QByteArray());
        // Nobody was added, and the registry is as it was.
        QCOMPARE(cuenta(kRfc33, QStringLiteral("USUARIO")), usuarios);
        QCOMPARE(valor(QString(), QStringLiteral("SELECT COUNT(*) FROM NegocioLoggin WHERE estatus = 0")).toInt(), 2);
        if (aceptado) {
            QVERIFY2(c.codigo == 0, qPrintable(QString::number(c.codigo) + QLatin1Char(' ') + c.salida));
            QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("2"));
            QVERIFY(!c.salida.contains(QStringLiteral("Rechazados")));
            QCOMPARE(cuenta(kRfc33, QStringLiteral("COMPROBANTE")), 3);
            return;
        }
        QCOMPARE(c.codigo, 3);
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("0"));
        QCOMPARE(resumen(c, QStringLiteral("Con error")), QStringLiteral("2"));
        QCOMPARE(resumen(c, QStringLiteral("Rechazados por la empresa ") + kRfc33),
                 QStringLiteral("2 (%1)").arg(ERR_IMPORTA_SIN_ACCESO));
        QCOMPARE(cuenta(kRfc33, QStringLiteral("COMPROBANTE")), 1);
        QCOMPARE(entradasBajo(m_programa->archivo(FACTURAS_PATH)), copias);
        const QString texto = log();
        const QString motivo = ERR_IMPORTA_RECHAZO.arg(kRfc33, ERR_IMPORTA_SIN_ACCESO);
        QVERIFY(motivo.contains(QStringLiteral("el correo y la contraseña no son los de uno de sus usuarios")));
        for (const QString &a : archivos)
            QCOMPARE(texto.count(QStringLiteral("Error en el archivo ") + a + QStringLiteral(": ") + motivo
                                 + QLatin1Char('\n')),
                     1);
        // Checked once for the run, not per file.
        QCOMPARE(texto.count(QStringLiteral("Importación: ") + motivo), 1);
    }

    // A deactivated registry entry is still that company: the same check. A
    // registered company whose database is gone has nothing left to protect:
    // it is made anew, with the run's e-mail and password as its owner, and
    // its old entry stays deactivated. A database the registry does not hold
    // (a lost registry) cannot be checked: nothing of the run goes there,
    // whoever runs it, and no new company is made over it.
    void empresaSinComprobar_data()
    {
        QTest::addColumn<QString>("estado"); // of kRfc33 before the run
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("causa");  // of the refusal; empty: imported
        QTest::addColumn<int>("filas");      // registry rows of kRfc33 after the run
        QTest::addColumn<int>("documentos"); // stored in kRfc33 after the run, when imported
        const QString desactivada = QStringLiteral("desactivada");
        const QString sinBase = QStringLiteral("sin base de datos");
        const QString sinRegistro = QStringLiteral("sin registro");
        const QString noLaTiene = QStringLiteral("pero el registro de empresas no la tiene");
        QTest::newRow("desactivada, otro usuario")
            << desactivada << kOtro << kOtraPassword << ERR_IMPORTA_SIN_ACCESO << 1 << 0;
        QTest::newRow("desactivada, su titular") << desactivada << kEmail << kPassword << QString() << 1 << 3;
        QTest::newRow("sin base de datos, otro usuario") << sinBase << kOtro << kOtraPassword << QString() << 2 << 2;
        QTest::newRow("sin base de datos, su titular") << sinBase << kEmail << kPassword << QString() << 2 << 2;
        QTest::newRow("base sin registro, otro usuario")
            << sinRegistro << kOtro << kOtraPassword << noLaTiene << 0 << 0;
        QTest::newRow("base sin registro, su titular") << sinRegistro << kEmail << kPassword << noLaTiene << 0 << 0;
    }
    void empresaSinComprobar()
    {
        QFETCH(QString, estado);
        QFETCH(QString, correo);
        QFETCH(QString, password);
        QFETCH(QString, causa);
        QFETCH(int, filas);
        QFETCH(int, documentos);
        dosEmpresas();
        if (QTest::currentTestFailed())
            return;
        usaPrograma();
        if (estado == QLatin1String("desactivada")) {
            TFicheralLocalFrm registro;
            QVERIFY(registro.deshabilitaEstatusEmpresa(kRfc33));
        } else if (estado == QLatin1String("sin base de datos")) {
            QVERIFY(QFile::remove(baseDe(kRfc33)));
        } else {
            QVERIFY(QFile::remove(m_programa->archivo(DB_USUARIOS))); // the next start writes an empty one
        }
        const QString carpeta = entrada(QStringLiteral("sinComprobar/") + QString::fromUtf8(QTest::currentDataTag()));
        const QStringList archivos = {carpeta + QStringLiteral("/a.xml"), carpeta + QStringLiteral("/b.xml")};
        for (const QString &a : archivos)
            QVERIFY(otroDocumento(kMuestra33, kTimbre33, a));

        const Corrida c = corre(
            {QStringLiteral("--email"), correo, QStringLiteral("--programa"), m_programa->ruta(), carpeta},
            {QStringLiteral("TABULO_IMPORT_PASSWORD=") + password}, QByteArray());
        const QString porRfc = QStringLiteral(" FROM NegocioLoggin WHERE rfc = ?");
        QCOMPARE(valor(QString(), QStringLiteral("SELECT COUNT(*)") + porRfc, {kRfc33}).toInt(), filas);
        if (filas > 0) // the old entry is never activated again; a company made anew has its own
            QCOMPARE(valor(QString(), QStringLiteral("SELECT SUM(estatus = 0)") + porRfc, {kRfc33}).toInt(),
                     estado == QLatin1String("sin base de datos") ? 1 : 0);
        QCOMPARE(QDir(m_programa->archivo(DB_PATH)).entryList({QStringLiteral(".nueva-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
        if (causa.isEmpty()) {
            QVERIFY2(c.codigo == 0, qPrintable(QString::number(c.codigo) + QLatin1Char(' ') + c.salida));
            QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("2"));
            QCOMPARE(cuenta(kRfc33, QStringLiteral("COMPROBANTE")), documentos);
            // Made anew: the run's e-mail and password are its owner's.
            if (estado == QLatin1String("sin base de datos"))
                QCOMPARE(
                    valor(kRfc33, QStringLiteral("SELECT PASSWORD FROM USUARIO WHERE EMAIL = ?"), {correo}).toString(),
                    Signer().digestoPassword(correo, password));
            return;
        }
        QCOMPARE(c.codigo, 3);
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("0"));
        QCOMPARE(resumen(c, QStringLiteral("Con error")), QStringLiteral("2"));
        const QString rechazados = resumen(c, QStringLiteral("Rechazados por la empresa ") + kRfc33);
        QVERIFY2(rechazados.startsWith(QStringLiteral("2 (")) && rechazados.contains(causa), qPrintable(rechazados));
        const QStringList lineas = log().split(QLatin1Char('\n'));
        for (const QString &a : archivos) {
            const QStringList error = lineas.filter(QStringLiteral("Error en el archivo ") + a + QStringLiteral(": "));
            QCOMPARE(error.size(), 1);
            QVERIFY2(error.first().contains(QStringLiteral("no se guardó nada en la empresa ") + kRfc33
                                            + QStringLiteral(": "))
                         && error.first().contains(causa),
                     qPrintable(error.first()));
        }
        if (estado == QLatin1String("sin base de datos")) {
            QVERIFY(!QFileInfo::exists(baseDe(kRfc33)));
        } else {
            // The company as it was: its one document and its owner.
            QCOMPARE(cuenta(kRfc33, QStringLiteral("COMPROBANTE")), 1);
            QCOMPARE(digestoGuardado(kRfc33), Signer().digestoPassword(kEmail, kPassword));
            QCOMPARE(cuenta(kRfc33, QStringLiteral("USUARIO")), 1);
        }
    }

    // One run, three issuers: the company that refuses the e-mail and the
    // password fails alone; the one where they are a user's, and a new one
    // (they become its owner), take their documents.
    void corridaMixta()
    {
        dosEmpresas();
        if (QTest::currentTestFailed())
            return;
        const QString carpeta = entrada(QStringLiteral("mixta"));
        const QStringList ajenos = {carpeta + QStringLiteral("/a-eku.xml"), carpeta + QStringLiteral("/sub/c-eku.xml")};
        for (const QString &a : ajenos)
            QVERIFY(otroDocumento(kMuestra33, kTimbre33, a));
        QVERIFY(otroDocumento(kMuestra32, kTimbre32, carpeta + QStringLiteral("/b-cto.xml")));
        QVERIFY(
            copia(cfdi(QStringLiteral("v33-ingreso-01-real-implocal.xml")), carpeta + QStringLiteral("/sub/d.xml")));

        const Corrida c = corre(
            {QStringLiteral("--email"), kOtro, QStringLiteral("--programa"), m_programa->ruta(), carpeta},
            {QStringLiteral("TABULO_IMPORT_PASSWORD=") + kOtraPassword}, QByteArray());
        QCOMPARE(c.codigo, 3);
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("2"));
        QCOMPARE(resumen(c, QStringLiteral("Con error")), QStringLiteral("2"));
        QCOMPARE(resumen(c, QStringLiteral("Rechazados por la empresa ") + kRfc33),
                 QStringLiteral("2 (%1)").arg(ERR_IMPORTA_SIN_ACCESO));
        QCOMPARE(c.salida.count(QStringLiteral("Rechazados")), 1);
        QCOMPARE(cuenta(kRfc33, QStringLiteral("COMPROBANTE")), 1);
        QCOMPARE(cuenta(kRfc32, QStringLiteral("COMPROBANTE")), 2);
        const QString nueva = QStringLiteral("POT9207213D6");
        QCOMPARE(cuenta(nueva, QStringLiteral("COMPROBANTE")), 1);
        QCOMPARE(valor(nueva, QStringLiteral("SELECT EMAIL FROM USUARIO")).toString(), kOtro);
        const QStringList errores = log().split(QLatin1Char('\n')).filter(QStringLiteral("Error en el archivo "));
        QCOMPARE(errores.size(), 2);
        for (const QString &a : ajenos)
            QCOMPARE(errores
                         .filter(QStringLiteral("Error en el archivo ") + a + QStringLiteral(": ")
                                 + ERR_IMPORTA_RECHAZO.arg(kRfc33, ERR_IMPORTA_SIN_ACCESO))
                         .size(),
                     1);
    }

    // The owner's e-mail is lowered as the wizard lowers it: the owner of a
    // new company logs in with what the login page makes of any typing.
    void titularEnMayusculas()
    {
        nuevoPrograma();
        const QString carpeta = entrada(QStringLiteral("mayusculas"));
        QVERIFY(copia(cfdi(kMuestra33), carpeta + QStringLiteral("/a.xml")));
        const Corrida c = corre({QStringLiteral("--email"), QStringLiteral("Dueno@Empresa.MX"),
                                 QStringLiteral("--programa"), m_programa->ruta(), carpeta},
                                {QStringLiteral("TABULO_IMPORT_PASSWORD=") + kPassword}, QByteArray());
        QVERIFY2(c.codigo == 0, qPrintable(QString::number(c.codigo) + QLatin1Char(' ') + c.errores));
        const QString dueno = QStringLiteral("dueno@empresa.mx");
        QCOMPARE(valor(kRfc33, QStringLiteral("SELECT EMAIL FROM USUARIO")).toString(), dueno);
        usaPrograma();
        TFicheralLocalFrm registro;
        Ingreso::TResultado r = Ingreso::ingresa(kRfc33, dueno, kPassword, registro);
        const bool exito = r.exito();
        if (r.conexion)
            r.conexion->cierra();
        QVERIFY2(exito, qPrintable(r.mensajes.join(QLatin1Char(' '))));
        QCOMPARE(r.usuario->getEmail(), dueno);
    }

    // One process at a time on a program folder: a second one is refused at
    // start with one message and touches nothing; a lock left by a process
    // that died is taken over.
    void carpetaOcupada()
    {
        nuevoPrograma();
        const QString carpeta = entrada(QStringLiteral("ocupada"));
        QVERIFY(copia(cfdi(QStringLiteral("v33-ingreso-02-valid.xml")), carpeta + QStringLiteral("/b.xml")));
        const QStringList argumentos = {QStringLiteral("--email"), kEmail, QStringLiteral("--programa"),
                                        m_programa->ruta(), carpeta};
        const QStringList variables = {QStringLiteral("TABULO_IMPORT_PASSWORD=secreta")};
        const QString candado = m_programa->archivo(QStringLiteral("Tabulo.lock"));
        {
            QLockFile otro(candado); // another Tabulo, alive
            QVERIFY(otro.tryLock(0));
            const QStringList antes = entradasBajo(m_programa->ruta());
            const Corrida c = corre(argumentos, variables, QByteArray());
            QCOMPARE(c.codigo, 1);
            QVERIFY2(c.errores.contains(QStringLiteral("ya está en uso")), qPrintable(c.errores));
            QVERIFY(!c.salida.contains(QStringLiteral("Importados:")));
            QCOMPARE(entradasBajo(m_programa->ruta()), antes);
        }
        // Left behind by a process that no longer runs.
        QVERIFY(escribe(candado, "2147483646\ntabulo-import\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        const Corrida c = corre(argumentos, variables, QByteArray());
        QCOMPARE(c.codigo, 0);
        QVERIFY2(c.salida.contains(QStringLiteral("Importados: 1")), qPrintable(c.salida));
        // One file: the progress names it in the singular.
        QVERIFY2(c.salida.contains(QRegularExpression(QStringLiteral("(^|\n)1 de 1 archivo, "))), qPrintable(c.salida));
    }

    // Neither a screen nor a platform plug-in: the import runs the same
    // without any, and with a platform that does not exist (where an
    // application object of Qt's graphics would stop).
    void sinPlataforma_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("sin plataforma ni pantalla") << QStringList();
        QTest::newRow("plataforma inexistente") << QStringList{QStringLiteral("QT_QPA_PLATFORM=ninguna")};
    }
    void sinPlataforma()
    {
        QFETCH(QStringList, variables);
        nuevoPrograma();
        const QString carpeta = entrada(
            QStringLiteral("sin-plataforma-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(copia(cfdi(kMuestra33), carpeta + QStringLiteral("/a.xml")));
        const Corrida c = Soporte::corre(
            QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-import")), argumentos(carpeta),
            Soporte::entorno(variables << QStringLiteral("TABULO_IMPORT_PASSWORD=") + kPassword,
                             {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                              QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("TABULO_IMPORT_EMAIL")}),
            QByteArray());
        QVERIFY2(c.codigo == 0, qPrintable(Soporte::describe(c)));
        QCOMPARE(resumen(c, QStringLiteral("Importados")), QStringLiteral("1"));
        QCOMPARE(cuenta(kRfc33, QStringLiteral("COMPROBANTE")), 1);
    }
};

QTEST_GUILESS_MAIN(TstImportaConsola)
#include "tst_importaconsola.moc"
