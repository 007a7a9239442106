// tabulo-import run as a script runs it: where the password comes from, the
// closing summary, and the exit codes, against a scratch program folder.
#include "Constantes.h"
#include "Signer.h"
#include "Soporte.h"

#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kEmail = QStringLiteral("titular@example.com");
// Issuers of the two stamped samples used below.
const QString kRfc32 = QStringLiteral("CTO021007DZ8");
const QString kRfc33 = QStringLiteral("EKU9003173C9");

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

struct Corrida {
    int codigo = -1;
    QString salida;
    QString errores;
};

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
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove(QStringLiteral("TABULO_IMPORT_PASSWORD"));
        entorno.remove(QStringLiteral("TABULO_IMPORT_EMAIL"));
        for (const QString &v : variables)
            entorno.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        QProcess p;
        p.setProcessEnvironment(entorno);
        if (!carpetaTrabajo.isEmpty())
            p.setWorkingDirectory(carpetaTrabajo);
        p.start(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("tabulo-import")), argumentos);
        Corrida c;
        if (!p.waitForStarted(30000))
            return c;
        p.write(teclado);
        p.closeWriteChannel();
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            return c;
        }
        c.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        c.salida = QString::fromUtf8(p.readAllStandardOutput());
        c.errores = QString::fromUtf8(p.readAllStandardError());
        return c;
    }

    // The usual command line: owner, scratch program folder, input folder.
    QStringList argumentos(const QString &carpeta) const
    {
        return {QStringLiteral("--email"), kEmail, QStringLiteral("--programa"), m_programa->ruta(), carpeta};
    }

    // The owner's stored password digest in a company created by the run.
    QString digestoGuardado(const QString &rfc)
    {
        const QString nombre = QStringLiteral("tst-importaconsola-%1").arg(++m_conexiones);
        QString r;
        {
            QSqlDatabase db = Soporte::baseEmpresa(
                m_programa->archivo(DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE), nombre);
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT PASSWORD FROM USUARIO WHERE EMAIL = ?"));
                q.addBindValue(kEmail);
                if (q.exec() && q.next())
                    r = q.value(0).toString();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(nombre);
        return r;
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
    }
};

QTEST_GUILESS_MAIN(TstImportaConsola)
#include "tst_importaconsola.moc"
