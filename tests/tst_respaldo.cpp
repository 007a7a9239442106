#include "Constantes.h"
#include "RestauraRespaldo.h"
#include "Soporte.h"

#include <QtTest>

#include <zip.h>

// Restoring a company from a backup archive (a password-protected ZIP).
class TstRespaldo : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    struct Entrada {
        QByteArray nombre;
        QByteArray datos; // empty with a trailing "/" in the name: a folder
    };

    QString archivo(const QString &nombre, const QList<Entrada> &entradas, const char *password = "tolvak")
    {
        const QString ruta = m_dir.filePath(nombre);
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(ruta).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const Entrada &e : entradas) {
            if (e.nombre.endsWith('/')) {
                zip_dir_add(z, e.nombre.constData(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            zip_source_t *s = zip_source_buffer(z, e.datos.constData(), zip_uint64_t(e.datos.size()), 0);
            const zip_int64_t i = zip_file_add(z, e.nombre.constData(), s, ZIP_FL_ENC_UTF_8);
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_128, password);
        }
        zip_close(z);
        return ruta;
    }

private slots:
    void rfcDelArchivo_data()
    {
        QTest::addColumn<QList<Entrada>>("entradas");
        QTest::addColumn<QString>("rfc");
        QTest::newRow("primer archivo bajo db") << QList<Entrada>{{"db/", {}},
                                                                  {"db/AAA010101AAA/", {}},
                                                                  {"db/AAA010101AAA/CFDIDB.FDB", "x"},
                                                                  {"db/CACX7605101P8/CFDIDB.FDB", "y"}}
                                                << QStringLiteral("AAA010101AAA");
        QTest::newRow("otros archivos antes")
            << QList<Entrada>{{"LEEME.txt", "hola"}, {"db/CACX7605101P8/x", "y"}} << QStringLiteral("CACX7605101P8");
        QTest::newRow("nombre que no es RFC") << QList<Entrada>{{"db/../../etc/x", "y"}} << QString();
        QTest::newRow("sin db") << QList<Entrada>{{"otra/AAA010101AAA/x", "y"}} << QString();
    }
    void rfcDelArchivo()
    {
        QFETCH(QList<Entrada>, entradas);
        QFETCH(QString, rfc);
        QCOMPARE(RestauraRespaldo::rfcDeRespaldo(archivo(QStringLiteral("r.tolvak33"), entradas)), rfc);
    }

    void extraeLaEmpresa()
    {
        const QByteArray base(200000, 'F');
        const QString zip = archivo(QStringLiteral("ok.tolvak33"),
                                    {{"db/AAA010101AAA/", {}},
                                     {"db/AAA010101AAA/CFDIDB.FDB", base},
                                     {"db/AAA010101AAA/Facturas/2017/a.xml", "<cfdi/>"}});
        QTemporaryDir programa;
        QVERIFY(
            RestauraRespaldo::extrae(zip, programa.path(), QStringLiteral("AAA010101AAA"), QStringLiteral("tolvak")));
        QFile f(programa.filePath(QStringLiteral("db/AAA010101AAA/CFDIDB.FDB")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), base);
        QVERIFY(QFileInfo::exists(programa.filePath(QStringLiteral("db/AAA010101AAA/Facturas/2017/a.xml"))));
    }

    void contrasenaEquivocada()
    {
        const QString zip = archivo(QStringLiteral("mal.tolvak33"), {{"db/AAA010101AAA/CFDIDB.FDB", "datos"}});
        QTemporaryDir programa;
        QVERIFY(
            !RestauraRespaldo::extrae(zip, programa.path(), QStringLiteral("AAA010101AAA"), QStringLiteral("otra")));
        QVERIFY(!QFileInfo::exists(programa.filePath(QStringLiteral("db/AAA010101AAA/CFDIDB.FDB"))));
    }

    void nadaFueraDeLaCarpetaDeLaEmpresa()
    {
        QTemporaryDir raiz;
        const QString programa = raiz.filePath(QStringLiteral("programa"));
        QVERIFY(QDir().mkpath(programa));
        const QString zip = archivo(QStringLiteral("malo.tolvak33"),
                                    {{"db/AAA010101AAA/CFDIDB.FDB", "bien"},
                                     {"db/AAA010101AAA/../../fuera.txt", "mal"},
                                     {"db/AAA010101AAA/../CACX7605101P8/CFDIDB.FDB", "mal"},
                                     {"/tmp/absoluto.txt", "mal"},
                                     {"db/CACX7605101P8/CFDIDB.FDB", "otra empresa"},
                                     {"Tabulo", "programa sustituido"},
                                     {"Resources.so", "paquete sustituido"}});
        QVERIFY(RestauraRespaldo::extrae(zip, programa, QStringLiteral("AAA010101AAA"), QStringLiteral("tolvak")));
        QStringList escritos;
        QDirIterator it(raiz.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            escritos << QDir(raiz.path()).relativeFilePath(it.next());
        // The skipped entries are logged; nothing else is written.
        escritos.sort();
        QCOMPARE(escritos, QStringList({QStringLiteral("programa/Tabulo.log"),
                                        QStringLiteral("programa/db/AAA010101AAA/CFDIDB.FDB")}));
        QFile log(QDir(programa).filePath(QStringLiteral("Tabulo.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("entrada omitida"), 2);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/absoluto.txt")));
        // An RFC that is not of the published form names no folder.
        QVERIFY(!RestauraRespaldo::extrae(zip, programa, QStringLiteral("../x"), QStringLiteral("tolvak")));
    }

    void archivoQueNoEsZip()
    {
        QVERIFY(
            RestauraRespaldo::rfcDeRespaldo(Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml"))).isEmpty());
        QVERIFY(!RestauraRespaldo::extrae(Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")), m_dir.path(),
                                          QStringLiteral("AAA010101AAA"), QStringLiteral("tolvak")));
    }
};

QTEST_GUILESS_MAIN(TstRespaldo)
#include "tst_respaldo.moc"
