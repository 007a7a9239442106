#include "ConexionSesion.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "ResourceStream.h"
#include "RestauraRespaldo.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QtTest>

#include <zip.h>

using namespace Constantes;

namespace {
const QString kRfc = QStringLiteral("AAA010101AAA");
const QByteArray kBase = "db/AAA010101AAA/CFDIDB.FDB";

// Rewrites the 32-bit little-endian field at `desplazamiento` after every
// occurrence of `firma` (the local and central headers of a ZIP).
void reescribe(QByteArray &bytes, const QByteArray &firma, int desplazamiento, quint32 valor)
{
    for (qsizetype i = bytes.indexOf(firma); i >= 0; i = bytes.indexOf(firma, i + 1))
        for (int b = 0; b < 4; ++b)
            bytes[i + desplazamiento + b] = char((valor >> (8 * b)) & 0xFF);
}
} // namespace

// Restoring a company from a backup archive (a password-protected ZIP).
class TstRespaldo : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    QByteArray m_plantilla; // a real company database

public:
    struct Entrada {
        QByteArray nombre;
        QByteArray datos; // empty with a trailing "/" in the name: a folder
    };
    enum Dano { Ninguno, BytesAlterados, TamanoMenor };

private:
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

    // An archive of one entry, damaged after it was written.
    QString danado(const QString &nombre, const Entrada &entrada, Dano dano)
    {
        const QString ruta = archivo(nombre, {entrada});
        QFile f(ruta);
        if (dano == Ninguno || !f.open(QIODevice::ReadWrite))
            return ruta;
        QByteArray bytes = f.readAll();
        if (dano == BytesAlterados)
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5A);
        else // declares half of what the entry holds
            for (const auto &[firma, campo] : {std::pair{QByteArray("PK\x03\x04"), 22}, {QByteArray("PK\x01\x02"), 24}})
                reescribe(bytes, firma, campo, quint32(entrada.datos.size() / 2));
        f.seek(0);
        f.write(bytes);
        return ruta;
    }

    // Everything below db/ (hidden names included) with its permissions in
    // octal (owner, group, others).
    QStringList contenidoDeDb() const
    {
        QStringList lista;
        const QString db = Sistema::exePath + DB_PATH;
        QDirIterator it(db, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const auto p = int(it.fileInfo().permissions());
            lista << QStringLiteral("%1 %2%3%4")
                         .arg(QDir(db).relativeFilePath(it.filePath()))
                         .arg((p >> 12) & 7)
                         .arg((p >> 4) & 7)
                         .arg(p & 7);
        }
        lista.sort();
        return lista;
    }

    TParametrosConexion parametros() const
    {
        return {DB_SQLITE,
                QString(),
                QString(),
                QString(),
                Sistema::exePath + QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE,
                QString()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Soporte::carpetaPrograma());
        QVERIFY(plantilla);
        m_plantilla = plantilla->readAll();
        QVERIFY(m_plantilla.size() > 100000);
    }

    // A scratch program folder with an empty company registry.
    void init()
    {
        m_registro.reset();
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        QVERIFY(QDir().mkpath(m_programa->archivo(DB_PATH)));
        const auto registro = obtenRecurso(RS_USRDB, Sistema::exePath);
        QVERIFY(guardaStream(registro.get(), Sistema::exePath + DB_USUARIOS));
        m_registro = std::make_unique<TFicheralLocalFrm>();
    }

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
        QTest::newRow("RFC con salto de línea") << QList<Entrada>{{"db/AAA010101AAA\n/CFDIDB.FDB", "x"}} << QString();
        QTest::newRow("archivo con salto de línea") << QList<Entrada>{{"db/AAA010101AAA\n", "x"}} << QString();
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
        QTemporaryDir destino;
        RestauraRespaldo::extrae(zip, kRfc, QStringLiteral("tolvak"), destino.path());
        QFile f(destino.filePath(DB_SISTEMA_NOMBRE));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), base);
        QVERIFY(QFileInfo::exists(destino.filePath(QStringLiteral("Facturas/2017/a.xml"))));
    }

    void contrasenaEquivocada()
    {
        const QString zip = archivo(QStringLiteral("mal.tolvak33"), {{kBase, "datos"}});
        QTemporaryDir destino;
        QVERIFY_THROWS_EXCEPTION(TError, RestauraRespaldo::extrae(zip, kRfc, QStringLiteral("otra"), destino.path()));
        QVERIFY(QDir(destino.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void nadaFueraDeLaCarpetaDeLaEmpresa()
    {
        QTemporaryDir raiz;
        const QString empresa = raiz.filePath(QStringLiteral("empresa"));
        QVERIFY(QDir().mkpath(empresa));
        const QString zip = archivo(QStringLiteral("malo.tolvak33"),
                                    {{"db/AAA010101AAA/CFDIDB.FDB", "bien"},
                                     {"db/AAA010101AAA/../../fuera.txt", "mal"},
                                     {"db/AAA010101AAA/../CACX7605101P8/CFDIDB.FDB", "mal"},
                                     {"db/AAA010101AAA/a\nb.txt", "mal"},
                                     {"/tmp/absoluto.txt", "mal"},
                                     {"db/CACX7605101P8/CFDIDB.FDB", "otra empresa"},
                                     {"Tabulo", "programa sustituido"},
                                     {"Resources.so", "paquete sustituido"}});
        RestauraRespaldo::extrae(zip, kRfc, QStringLiteral("tolvak"), empresa);
        QStringList escritos;
        QDirIterator it(raiz.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            escritos << QDir(raiz.path()).relativeFilePath(it.next());
        QCOMPARE(escritos, QStringList{QStringLiteral("empresa/CFDIDB.FDB")});
        // The skipped entries are logged.
        QFile log(archivoLog(Sistema::exePath));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("entrada omitida"), 3);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/absoluto.txt")));
        // An RFC that is not of the published form names no folder.
        QVERIFY_THROWS_EXCEPTION(
            TError, RestauraRespaldo::extrae(zip, QStringLiteral("../x"), QStringLiteral("tolvak"), empresa));
    }

    void archivoQueNoEsZip()
    {
        const QString xml = Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml"));
        QVERIFY(RestauraRespaldo::rfcDeRespaldo(xml).isEmpty());
        QTemporaryDir destino;
        QVERIFY_THROWS_EXCEPTION(TError, RestauraRespaldo::extrae(xml, kRfc, QStringLiteral("tolvak"), destino.path()));
    }

    // A restore that fails says why and leaves db/ and the registry as they
    // were: no row, no company folder, no temporary folder.
    void restauraFallido_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<qint64>("espacioLibre");
        // "carpeta" or "registro": the RFC is there already; "sin registro":
        // the registry is gone, so registering fails after the move.
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QString>("mensaje");
        const qint64 real = -1;
        const QString dbEntrada = QString::fromUtf8(kBase);
        const auto fila = [&](const char *nombre, const QString &zip, const QString &mensaje) {
            QTest::newRow(nombre) << zip << kRfc << real << QString() << mensaje;
        };
        const Entrada base{kBase, m_plantilla};
        fila("contraseña equivocada", archivo(QStringLiteral("c.tolvak33"), {base}, "otra"), ERR_RESPALDO_CONTRASENA);
        fila("entrada dañada", danado(QStringLiteral("d.tolvak33"), base, BytesAlterados),
             ERR_RESPALDO_DANADO.arg(dbEntrada));
        fila("más bytes que los declarados", danado(QStringLiteral("t.tolvak33"), base, TamanoMenor),
             ERR_RESPALDO_DANADO.arg(dbEntrada));
        fila("sin la base de datos",
             archivo(QStringLiteral("s.tolvak33"), {{"db/AAA010101AAA/Facturas/a.xml", "<cfdi/>"}}),
             ERR_RESPALDO_SIN_BASE.arg(DB_SISTEMA_NOMBRE));
        fila("base que el motor no abre", archivo(QStringLiteral("m.tolvak33"), {{kBase, QByteArray(65536, 'x')}}),
             ERR_RESPALDO_FORMATO);
        QList<Entrada> muchas{base};
        for (qint64 i = 0; i < RestauraRespaldo::Limites{}.maxEntradas; ++i)
            muchas.append({"db/AAA010101AAA/d" + QByteArray::number(i) + '/', {}});
        fila("demasiadas entradas", archivo(QStringLiteral("n.tolvak33"), muchas),
             ERR_RESPALDO_ENTRADAS.arg(muchas.size()).arg(RestauraRespaldo::Limites{}.maxEntradas));
        fila("no es un ZIP", Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")), ERR_RESPALDO_ABRIR);

        const QString bueno = archivo(QStringLiteral("b.tolvak33"), {base});
        // One byte short of the entries plus the margin.
        const qint64 necesario = m_plantilla.size() + RestauraRespaldo::kMargenEspacio;
        QTest::newRow("mayor que el espacio libre")
            << bueno << kRfc << necesario - 1 << QString()
            << ERR_RESPALDO_ESPACIO.arg((necesario + (1 << 20) - 1) >> 20).arg((necesario - 1) >> 20);
        QTest::newRow("RFC con salto de línea")
            << archivo(QStringLiteral("l.tolvak33"), {{"db/AAA010101AAA\n/CFDIDB.FDB", m_plantilla}})
            << QStringLiteral("AAA010101AAA\n") << real << QString() << ERR_RESPALDO_NO_VALIDO;
        // Names the folder, which the test completes.
        QTest::newRow("carpeta ocupada") << bueno << kRfc << real << QStringLiteral("carpeta") << ERR_RESPALDO_CARPETA;
        QTest::newRow("ya registrada") << bueno << kRfc << real << QStringLiteral("registro") << ERR_RESPALDO_EXISTE;
        QTest::newRow("sin registro") << bueno << kRfc << real << QStringLiteral("sin registro")
                                      << QStringLiteral("No se pudo registrar la empresa AAA010101AAA en el registro "
                                                        "de empresas de este equipo.");
    }
    void restauraFallido()
    {
        QFETCH(QString, zip);
        QFETCH(QString, rfc);
        QFETCH(qint64, espacioLibre);
        QFETCH(QString, antes);
        QFETCH(QString, mensaje);
        if (antes == QStringLiteral("carpeta")) {
            mensaje = mensaje.arg(m_programa->archivo(QStringLiteral("db/") + kRfc));
            QVERIFY(QDir().mkpath(m_programa->archivo(QStringLiteral("db/") + kRfc)));
            QFile propio(m_programa->archivo(QStringLiteral("db/%1/propio.txt").arg(kRfc)));
            QVERIFY(propio.open(QIODevice::WriteOnly) && propio.write("de antes") == 8);
        } else if (antes == QStringLiteral("registro")) {
            QVERIFY(m_registro->usuarioLogginInsert({QString(), QStringLiteral("Uno"), kRfc, DB_SQLITE, QString(),
                                                     QString(), QString(), QStringLiteral("x"), QString()}));
        } else if (antes == QStringLiteral("sin registro")) {
            QVERIFY(QFile::remove(Sistema::exePath + DB_USUARIOS));
        }
        const QStringList db = contenidoDeDb();
        const QStringList empresas = m_registro->getEmpresas();

        QString razon;
        try {
            RestauraRespaldo::restaura(zip, rfc, TSettings::texto(Ajuste::RespaldoPassword), parametros(), *m_registro,
                                       {espacioLibre});
        } catch (const TError &e) {
            razon = e.mensaje();
        }
        QCOMPARE(razon, mensaje);
        QCOMPARE(contenidoDeDb(), db);
        QCOMPARE(m_registro->getEmpresas(), empresas);
    }

    // The company arrives as db/<RFC>/, owner-only, registered under its RFC,
    // and its database opens; with exactly the room it needs.
    void restauraLaEmpresa()
    {
        const QString zip = archivo(QStringLiteral("ok.tolvak33"), {{"db/AAA010101AAA/", {}},
                                                                    {kBase, m_plantilla},
                                                                    {"db/AAA010101AAA/Facturas/2017/a.xml", "<cfdi/>"},
                                                                    {"db/CACX7605101P8/CFDIDB.FDB", "otra"}});
        const QStringList antes = contenidoDeDb();
        const qint64 justo = m_plantilla.size() + 7 + RestauraRespaldo::kMargenEspacio;
        RestauraRespaldo::restaura(zip, kRfc, TSettings::texto(Ajuste::RespaldoPassword), parametros(), *m_registro,
                                   {justo});
        QCOMPARE(m_registro->getEmpresas(), QStringList{kRfc + QLatin1Char('|') + kRfc});
        QStringList esperado = antes
                               + QStringList{QStringLiteral("AAA010101AAA 700"),
                                             QStringLiteral("AAA010101AAA/CFDIDB.FDB 600"),
                                             QStringLiteral("AAA010101AAA/Facturas 700"),
                                             QStringLiteral("AAA010101AAA/Facturas/2017 700"),
                                             QStringLiteral("AAA010101AAA/Facturas/2017/a.xml 600")};
        esperado.sort();
        QCOMPARE(contenidoDeDb(), esperado);
        std::unique_ptr<TConexionSesion> conexion;
        QVERIFY(evaluaConexion(conexion, m_registro->getStringConexionByRfc(kRfc)));
        QVERIFY(conexion->abierta());
        conexion->cierra();
    }
};

QTEST_MAIN(TstRespaldo)
#include "tst_respaldo.moc"
