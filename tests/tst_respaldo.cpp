/*
 * Tests backing up and restoring a company, where an archive is a password-protected ZIP whose
 * entries sit under db/<RFC>/. Archives are either built here with libzip by archivo, and damaged
 * on purpose by danado, or written by CreaRespaldo from a company made by empresaPlantilla or
 * importaEmpresa. Each test runs in a fresh program folder set by init, with Sistema::exePath
 * pointing at it and an empty registry in m_registro. RestauraRespaldo reads the RFC, extracts and
 * restores, and the tests compare db/, the registry and the database contents before and after,
 * through contenidoDeDb, listado and contenido. Failures are checked by the exact TError message,
 * and automatic and logout backups by the files they leave.
 */
#include "ConexionSesion.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "CreaRespaldo.h"
#include "EmpresaConSesion.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "ImportacionXML.h"
#include "Ingreso.h"
#include "Log.h"
#include "ResourceStream.h"
#include "RestauraRespaldo.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <zip.h>

#include <sys/resource.h>

#include <csignal>
#include <unistd.h>

using namespace Constantes;

namespace {
const QString kRfc = QStringLiteral("AAA010101AAA");
// Entry name under which an archive keeps kRfc's database; rows also use it as text inside
// expected messages.
const QByteArray kBase = "db/AAA010101AAA/CFDIDB.FDB";

// Issuer of the imported CFDI documents. importaEmpresa makes its company with kEmail and
// kPassword, and the same pair logs in through Ingreso::ingresa after a restore.
const QString kEku = QStringLiteral("EKU9003173C9");
const QString kEmail = QStringLiteral("duena@empresa.mx");
const QString kPassword = QStringLiteral("clave del respaldo");

// Permission bits of a file in octal, as ls shows them: "600".
QString permisos(const QString &ruta)
{
    // Qt keeps owner bits at 12-14, user bits at 8-10, group bits at 4-6 and others at 0-2; the
    // user bits are skipped. Example: ReadOwner|WriteOwner is 0x6000, which gives 6, 0 and 0, that
    // is "600".
    const auto p = int(QFileInfo(ruta).permissions());
    return QStringLiteral("%1%2%3").arg((p >> 12) & 7).arg((p >> 4) & 7).arg(p & 7);
}

// Everything in a folder (hidden names too), relative, sorted.
QStringList listado(const QString &carpeta)
{
    QStringList lista;
    // Subfolders are walked, and each path is made relative to carpeta, so two listings of the
    // same tree compare equal. Sorting removes the iterator's own order.
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        lista << QDir(carpeta).relativeFilePath(it.next());
    lista.sort();
    return lista;
}

// What a company database holds: its documents' stamps, then the rows of
// every table of its own.
QStringList contenido(const QString &base)
{
    QStringList r;
    {
        // The connection is named "contenido", and removeDatabase below frees that name only after
        // db has left this scope, so the next call can add it again.
        QSqlDatabase db = Soporte::baseEmpresa(base, QStringLiteral("contenido"));
        // A database that will not open yields a single line with the driver's reason, which then
        // shows in the failed comparison.
        if (!db.open())
            return {QStringLiteral("no abre: ") + db.lastError().text()};
        {
            // Gone before the close: its transaction would keep the attachment.
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT UUID FROM COMPROBANTE ORDER BY UUID"));
            while (q.next())
                r << q.value(0).toString();
            QStringList tablas;
            // RDB$RELATIONS is the Firebird catalog: a zero or null system flag keeps the
            // database's own tables, and a null view BLR drops views.
            q.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                  "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
            while (q.next())
                tablas << q.value(0).toString();
            for (const QString &t : std::as_const(tablas)) {
                q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t));
                // A count that fails puts the error text where the number would be, so the list
                // can still be compared.
                r << t + QLatin1Char('=') + (q.next() ? q.value(0).toString() : q.lastError().text());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("contenido"));
    return r;
}

// The archive's entries as "name method", the method of a file's encryption
// (folders carry none).
QStringList entradasCifradas(const QString &archivo)
{
    QStringList r;
    int error = 0;
    // Opened read-only and closed with zip_discard, so the archive is never rewritten.
    zip_t *z = zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {QStringLiteral("no abre")};
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The method is written in hex: 101 is AES-128 as archivo writes it, 103 is AES-256, and 0
        // means none. Example: "db/EKU9003173C9/CFDIDB.FDB 103".
        r << QString::fromUtf8(st.name) + QLatin1Char(' ') + QString::number(st.encryption_method, 16);
    }
    zip_discard(z);
    return r;
}

// The libzip error met reading the archive's first entry with `password`
// (nothing: no password), 0 when it reads.
int errorAlLeer(const QString &archivo, const char *password)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY, &error);
    // -1 marks an archive that will not open, kept apart from libzip's own error codes.
    if (!z)
        return -1;
    // Without a password the entry is opened plainly, so an encrypted entry fails with
    // ZIP_ER_NOPASSWD, and a wrong password fails at opening with ZIP_ER_WRONGPASSWD.
    zip_file_t *f = password ? zip_fopen_index_encrypted(z, 0, 0, password) : zip_fopen_index(z, 0, 0);
    int codigo = 0;
    if (f) {
        char bytes[4096];
        // The entry is read to its end, so reading passes over all of its data and not just its
        // start.
        while (zip_fread(f, bytes, sizeof bytes) > 0) {
        }
        zip_fclose(f);
    } else {
        // When the open fails, the archive's error holds the reason, taken as a libzip code.
        codigo = zip_error_code_zip(zip_get_error(z));
    }
    zip_discard(z);
    return codigo;
}

// Rewrites the 32-bit little-endian field at `desplazamiento` after every
// occurrence of `firma` (the local and central headers of a ZIP).
void reescribe(QByteArray &bytes, const QByteArray &firma, int desplazamiento, quint32 valor)
{
    // Each later match is searched from the byte after the last one. Bytes are stored low first: a
    // valor of 0x00012345 becomes 45 23 01 00 from desplazamiento on.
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
    // The current scratch program folder; Sistema::exePath points into it until the next init or
    // otroPrograma.
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // Registry of the current program folder. It is reset before exePath changes in init and
    // otroPrograma, and built again only afterwards.
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    // Filled once by initTestCase, then written out by empresaPlantilla or used as an archive's
    // database entry.
    QByteArray m_plantilla; // a real company database

public:
    // archivo adds entries in list order, so the order of the list is the order of entries in the
    // archive.
    struct Entrada {
        QByteArray nombre;
        QByteArray datos; // empty with a trailing "/" in the name: a folder
    };
    // How danado spoils an archive once it is written: Ninguno leaves it as is, BytesAlterados
    // flips one byte in the middle, and TamanoMenor halves the declared size.
    enum Dano { Ninguno, BytesAlterados, TamanoMenor };

private:
    // Builds an archive in m_dir and replaces any archive of the same name (ZIP_TRUNCATE), since
    // names are reused across tests. zip_source_buffer gets freep 0, so libzip reads e.datos
    // without owning it until zip_close, and entradas stays alive through that call.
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
            // Every file entry is encrypted with AES-128 under password; folder entries get no
            // encryption.
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_128, password);
        }
        // The archive is only written to disk here, at close.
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
        // BytesAlterados flips the middle byte with 0x5A: for 1000 bytes, byte 500 changes.
        // TamanoMenor writes half of entrada.datos's size at offset 22 of each local header and
        // offset 24 of each central header, where the ZIP format keeps an entry's uncompressed
        // size.
        if (dano == BytesAlterados)
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5A);
        else // declares half of what the entry holds
            for (const auto &[firma, campo] : {std::pair{QByteArray("PK\x03\x04"), 22}, {QByteArray("PK\x01\x02"), 24}})
                reescribe(bytes, firma, campo, quint32(entrada.datos.size() / 2));
        // The bytes are written back from the start at the same length, so the file keeps its
        // size.
        f.seek(0);
        f.write(bytes);
        return ruta;
    }

    // Everything below db/ (hidden names included) with its permissions in
    // octal (owner, group, others).
    QStringList contenidoDeDb() const
    {
        // Snapshots taken before and after an operation are compared whole, so any file left
        // behind or permission changed under db/ shows up.
        QStringList lista;
        const QString db = Sistema::exePath + DB_PATH;
        QDirIterator it(db, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // Same octal layout as permisos: owner bits from 12-14, group bits from 4-6, others
            // from 0-2.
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

    // The six connection fields that restaura registers: SQLite, with the path of kRfc's database
    // under db/<RFC>/.
    TParametrosConexion parametros() const
    {
        return {DB_SQLITE,
                QString(),
                QString(),
                QString(),
                Sistema::exePath + QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE,
                QString()};
    }

    // Where a company's database lives: db/<RFC>/ under the current exePath, so the path follows
    // otroPrograma.
    static QString baseDe(const QString &rfc)
    {
        return Sistema::exePath + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
    }

    // Another program folder becomes the one in use, with an empty registry.
    std::unique_ptr<Soporte::ProgramaTemporal> otroPrograma()
    {
        auto programa = std::make_unique<Soporte::ProgramaTemporal>();
        // The old registry is dropped before exePath moves. A new one is built only once the
        // template is written into the new folder.
        m_registro.reset();
        Soporte::ajustesRapidos(programa->ruta());
        Sistema::exePath = programa->ruta();
        QDir().mkpath(programa->archivo(DB_PATH));
        guardaStream(obtenRecurso(RS_USRDB, Sistema::exePath).get(), Sistema::exePath + DB_USUARIOS);
        m_registro = std::make_unique<TFicheralLocalFrm>();
        // Returned to the caller, which decides how long the new folder's object lives, while
        // m_programa still holds the old one.
        return programa;
    }

    // The company of the CFDI issuer EKU9003173C9 made by importing its real
    // documents (3.3 and 4.0, payment receipts among them). How many it took.
    int importaEmpresa()
    {
        // Catalogos.db is linked from the program's folder into exePath, not copied, before the
        // import opens its catalog.
        QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                    Sistema::exePath + QStringLiteral("Catalogos.db"));
        QTemporaryDir carpeta;
        // Five documents, so a complete import returns 5.
        for (const char *nombre : {"v33-ingreso-02-valid.xml", "v40-ingreso-02-valid-eku-finkok.xml",
                                   "v40-ingreso-07-ret-isr-iva-finkok.xml", "v40-pagos20-02-2pagos-retenciones.xml",
                                   "v40-pagos20-03-38-doctos.xml"})
            QFile::copy(Soporte::datos(QStringLiteral("cfdi/") + QLatin1String(nombre)),
                        carpeta.filePath(QLatin1String(nombre)));
        TImportacionXML importacion(kEmail, kPassword, *m_registro);
        // -1 tells a catalog that would not open apart from any count.
        if (!importacion.catalogoAbierto())
            return -1;
        importacion.procesaDirectorio(carpeta.path());
        return importacion.resumen().importados;
    }

    // The template as the database of company AAA010101AAA (not registered).
    QString empresaPlantilla()
    {
        // An empty path marks a failed write, and callers check for it before using the result.
        const QString base = baseDe(kRfc);
        QDir().mkpath(QFileInfo(base).absolutePath());
        QFile f(base);
        if (!f.open(QIODevice::WriteOnly) || f.write(m_plantilla) != m_plantilla.size())
            return {};
        return base;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The company database template is read once for all tests. Being over 100000 bytes shows
        // that a real database was read.
        const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Soporte::carpetaPrograma());
        QVERIFY(plantilla);
        m_plantilla = plantilla->readAll();
        QVERIFY(m_plantilla.size() > 100000);
    }

    // A scratch program folder with an empty company registry.
    void init()
    {
        // The previous test's registry is released before its folder is replaced.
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
        // Each row gives an archive's entries and the RFC that rfcDeRespaldo should find. The
        // first entry under db/ decides, even when another company follows. Entries outside db/, a
        // name that is not an RFC, or a newline in the RFC part give an empty RFC.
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
        // The default password is used, but rfcDeRespaldo takes none, since entry names are not
        // encrypted in WinZip AES archives.
        QCOMPARE(RestauraRespaldo::rfcDeRespaldo(archivo(QStringLiteral("r.tolvak33"), entradas)), rfc);
    }

    void extraeLaEmpresa()
    {
        // Entries under db/AAA010101AAA/ land directly in destino with the prefix dropped and
        // their subfolders kept, and the 200000 bytes come back unchanged.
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
        // A wrong password throws and must leave destino without any entry, hidden ones included,
        // so nothing half-written remains.
        const QString zip = archivo(QStringLiteral("mal.tolvak33"), {{kBase, "datos"}});
        QTemporaryDir destino;
        QVERIFY_THROWS_EXCEPTION(TError, RestauraRespaldo::extrae(zip, kRfc, QStringLiteral("otra"), destino.path()));
        QVERIFY(QDir(destino.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void nadaFueraDeLaCarpetaDeLaEmpresa()
    {
        // Only the database reaches empresa. Entries of other paths, and those escaping with .., a
        // newline or an absolute path, are not written anywhere under raiz.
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
        // Files are listed from raiz, one level above the company folder, so anything that escaped
        // by .. would show.
        QDirIterator it(raiz.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            escritos << QDir(raiz.path()).relativeFilePath(it.next());
        QCOMPARE(escritos, QStringList{QStringLiteral("empresa/CFDIDB.FDB")});
        // The skipped entries are logged.
        QFile log(archivoLog(Sistema::exePath));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Exactly three entries begin with db/AAA010101AAA/ yet are not written, and three log
        // lines are expected.
        QCOMPARE(log.readAll().count("entrada omitida"), 3);
        // The absolute entry must not have been created at its own path either.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/absoluto.txt")));
        // An RFC that is not of the published form names no folder.
        QVERIFY_THROWS_EXCEPTION(
            TError, RestauraRespaldo::extrae(zip, QStringLiteral("../x"), QStringLiteral("tolvak"), empresa));
    }

    void archivoQueNoEsZip()
    {
        // A CFDI XML file is not an archive: no RFC is read from it, and extraction throws.
        const QString xml = Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml"));
        QVERIFY(RestauraRespaldo::rfcDeRespaldo(xml).isEmpty());
        QTemporaryDir destino;
        QVERIFY_THROWS_EXCEPTION(TError, RestauraRespaldo::extrae(xml, kRfc, QStringLiteral("tolvak"), destino.path()));
    }

    // A restore that fails says why and leaves db/ and the registry as they
    // were: no row, no company folder, no temporary folder.
    void restauraFallido_data()
    {
        // Each row gives the archive, the RFC, the free space to assume, what to set up beforehand
        // and the exact message expected.
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<qint64>("espacioLibre");
        // "carpeta" or "registro": the RFC is there already; "sin registro":
        // the registry is gone, so registering fails after the move.
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QString>("mensaje");
        // -1 is given to rows that do not test space; only the space row gives a figure.
        const qint64 real = -1;
        const QString dbEntrada = QString::fromUtf8(kBase);
        // Shorthand for rows in which only the archive and the message vary: kRfc, real space and
        // nothing set up.
        const auto fila = [&](const char *nombre, const QString &zip, const QString &mensaje) {
            QTest::newRow(nombre) << zip << kRfc << real << QString() << mensaje;
        };
        // The template serves as the database entry, so only each row's damage makes the restore
        // fail.
        const Entrada base{kBase, m_plantilla};
        // The archive is made under otra, while restaura is given the setting's password, the one
        // that archivo uses by default.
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
        // One folder entry per allowed entry, on top of the database, gives maxEntradas + 1, one
        // over the limit. The message takes that size and the limit.
        for (qint64 i = 0; i < RestauraRespaldo::Limites{}.maxEntradas; ++i)
            muchas.append({"db/AAA010101AAA/d" + QByteArray::number(i) + '/', {}});
        fila("demasiadas entradas", archivo(QStringLiteral("n.tolvak33"), muchas),
             ERR_RESPALDO_ENTRADAS.arg(muchas.size()).arg(RestauraRespaldo::Limites{}.maxEntradas));
        fila("no es un ZIP", Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")), ERR_RESPALDO_ABRIR);

        const QString bueno = archivo(QStringLiteral("b.tolvak33"), {base});
        // One byte short of the entries plus the margin.
        const qint64 necesario = m_plantilla.size() + RestauraRespaldo::kMargenEspacio;
        // The message rounds the need up and the free space down to MiB. With necesario at
        // 2,500,000, it asks for (2,500,000 + 1,048,575) >> 20 = 3 and reports 2,499,999 >> 20 =
        // 2.
        QTest::newRow("mayor que el espacio libre")
            << bueno << kRfc << necesario - 1 << QString()
            << ERR_RESPALDO_ESPACIO.arg((necesario + (1 << 20) - 1) >> 20).arg((necesario - 1) >> 20);
        // An RFC with a trailing newline, matching the entry's folder, is refused as not valid.
        QTest::newRow("RFC con salto de línea")
            << archivo(QStringLiteral("l.tolvak33"), {{"db/AAA010101AAA\n/CFDIDB.FDB", m_plantilla}})
            << QStringLiteral("AAA010101AAA\n") << real << QString() << ERR_RESPALDO_NO_VALIDO;
        // Names the folder, which the test completes.
        QTest::newRow("carpeta ocupada") << bueno << kRfc << real << QStringLiteral("carpeta") << ERR_RESPALDO_CARPETA;
        QTest::newRow("ya registrada") << bueno << kRfc << real << QStringLiteral("registro") << ERR_RESPALDO_EXISTE;
        // The registry file is removed here, so the company can be moved in but not registered;
        // the restore must undo the move.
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
        // The carpeta row fills %1 with the occupied folder and puts a file there that must
        // survive the failed restore.
        if (antes == QStringLiteral("carpeta")) {
            mensaje = mensaje.arg(m_programa->archivo(QStringLiteral("db/") + kRfc));
            QVERIFY(QDir().mkpath(m_programa->archivo(QStringLiteral("db/") + kRfc)));
            QFile propio(m_programa->archivo(QStringLiteral("db/%1/propio.txt").arg(kRfc)));
            QVERIFY(propio.open(QIODevice::WriteOnly) && propio.write("de antes") == 8);
        } else if (antes == QStringLiteral("registro")) {
            // A row for kRfc registered beforehand; its connection path "x" is never opened.
            QVERIFY(m_registro->usuarioLogginInsert({QString(), QStringLiteral("Uno"), kRfc, DB_SQLITE, QString(),
                                                     QString(), QString(), QStringLiteral("x"), QString()}));
        } else if (antes == QStringLiteral("sin registro")) {
            QVERIFY(QFile::remove(Sistema::exePath + DB_USUARIOS));
        }
        // Snapshots are taken after the set-up, so the comparison covers only what restaura did.
        const QStringList db = contenidoDeDb();
        const QStringList empresas = m_registro->getEmpresas();

        QString razon;
        try {
            // The braced value is the free space that restaura is told to assume.
            RestauraRespaldo::restaura(zip, rfc, TSettings::texto(Ajuste::RespaldoPassword), parametros(), *m_registro,
                                       {espacioLibre});
        } catch (const TError &e) {
            razon = e.mensaje();
        }
        // An empty reason fails every row, since each row expects a message.
        QCOMPARE(razon, mensaje);
        QCOMPARE(contenidoDeDb(), db);
        QCOMPARE(m_registro->getEmpresas(), empresas);
    }

    // The company arrives as db/<RFC>/, owner-only, registered under its RFC,
    // and its database opens; with exactly the room it needs.
    void restauraLaEmpresa()
    {
        // The archive also holds another company's database, which must not be restored.
        const QString zip = archivo(QStringLiteral("ok.tolvak33"), {{"db/AAA010101AAA/", {}},
                                                                    {kBase, m_plantilla},
                                                                    {"db/AAA010101AAA/Facturas/2017/a.xml", "<cfdi/>"},
                                                                    {"db/CACX7605101P8/CFDIDB.FDB", "otra"}});
        const QStringList antes = contenidoDeDb();
        // Room counted: the template's bytes, 7 for "<cfdi/>" and the margin. The other company's
        // 4 bytes are left out, so only entries of kRfc's folder count toward the space.
        const qint64 justo = m_plantilla.size() + 7 + RestauraRespaldo::kMargenEspacio;
        RestauraRespaldo::restaura(zip, kRfc, TSettings::texto(Ajuste::RespaldoPassword), parametros(), *m_registro,
                                   {justo});
        // The company is registered with its RFC as its name.
        QCOMPARE(m_registro->getEmpresas(), QStringList{kRfc + QLatin1Char('|') + kRfc});
        // Folders come out 700 and files 600, and nothing of CACX7605101P8 appears.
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

    // A backup taken while the session's connection holds an uncommitted
    // change restores into a fresh program folder with every document and
    // every row as committed, and its owner logs in there. The archive is
    // owner-only, alone in its folder, encrypted throughout, and libzip
    // reads nothing of it without the password.
    void respaldoSeRestauraEnOtroPrograma()
    {
        // All five documents import, which makes EKU9003173C9's company under db/.
        QCOMPARE(importaEmpresa(), 5);
        const QString base = baseDe(kEku);
        const QStringList antes = contenido(base);
        QCOMPARE(antes.first().size(), 36); // a stamp, not a table's count
        const QStringList db = contenidoDeDb();

        std::unique_ptr<TConexionSesion> sesion;
        QVERIFY(evaluaConexion(sesion, m_registro->getStringConexionByRfc(kEku)));
        // The session opens a transaction and sets every UUID to SIN CONFIRMAR without committing.
        // The backup taken meanwhile must hold the committed UUIDs, as the final comparison with
        // antes shows.
        QVERIFY(sesion->inicia());
        QString error;
        const auto cambio = sesion->prepara(QStringLiteral("UPDATE COMPROBANTE SET UUID = 'SIN CONFIRMAR'"), error);
        QVERIFY2(cambio && cambio->exec(), qPrintable(error));
        QTemporaryDir destino;
        QList<int> avances;
        const QString archivo = CreaRespaldo::crea(kEku, base, destino.path(),
                                                   TSettings::texto(Ajuste::RespaldoPassword),
                                                   [&](int porcentaje, const QString &) { avances << porcentaje; });
        // The rollback after the backup must still succeed, so taking the backup left the
        // session's transaction alone.
        QVERIFY(sesion->deshace());
        sesion->cierra();

        // Progress never goes back, and it ends at 100.
        QVERIFY(std::is_sorted(avances.cbegin(), avances.cend()));
        QCOMPARE(avances.last(), 100);
        // The name is the RFC, an underscore, eight digits, a hyphen, six digits and .tolvak33.
        QVERIFY2(QRegularExpression(QStringLiteral("^EKU9003173C9_\\d{8}-\\d{6}\\.tolvak33$"))
                     .match(QFileInfo(archivo).fileName())
                     .hasMatch(),
                 qPrintable(archivo));
        QCOMPARE(listado(destino.path()), QStringList{QFileInfo(archivo).fileName()});
        QCOMPARE(permisos(archivo), QStringLiteral("600"));
        QCOMPARE(contenidoDeDb(), db); // no working folder left behind
        const QStringList entradas = entradasCifradas(archivo);
        // Only the database travels, since the company folder holds nothing else after the import.
        QCOMPARE(entradas, QStringList{QStringLiteral("db/EKU9003173C9/CFDIDB.FDB 103")}); // WinZip AES-256
        QCOMPARE(RestauraRespaldo::rfcDeRespaldo(archivo), kEku);
        // Without a password libzip refuses, with a wrong one it refuses with another code, and
        // tolvak, the setting's password in this set-up, reads the entry to its end.
        QCOMPARE(errorAlLeer(archivo, nullptr), ZIP_ER_NOPASSWD);
        QCOMPARE(errorAlLeer(archivo, "otra"), ZIP_ER_WRONGPASSWD);
        QCOMPARE(errorAlLeer(archivo, "tolvak"), 0);

        // The restore runs in a new program folder with an empty registry, using the connection
        // fields from parametrosLocales.
        const auto nuevo = otroPrograma();
        RestauraRespaldo::restaura(archivo, kEku, TSettings::texto(Ajuste::RespaldoPassword),
                                   CreaRespaldo::parametrosLocales(kEku), *m_registro);
        QCOMPARE(contenido(baseDe(kEku)), antes);
        // The owner logs in with the e-mail and password used at the import, against the restored
        // company.
        Ingreso::TResultado ingreso = Ingreso::ingresa(kEku, kEmail, kPassword, *m_registro);
        QVERIFY2(ingreso.exito(), qPrintable(ingreso.mensajes.join(QLatin1Char(' '))));
        ingreso.conexion->cierra();
    }

    // The other files of the company folder travel as they are, folders and
    // hidden names included; links do not.
    void otrosArchivosDeLaEmpresa()
    {
        const QString base = empresaPlantilla();
        QVERIFY(!base.isEmpty());
        const QString carpeta = QFileInfo(base).absolutePath();
        // Besides the database, the folder gets a subfolder with a file, an empty folder, a hidden
        // file and a link to a system file.
        QVERIFY(QDir().mkpath(carpeta + QStringLiteral("/Facturas/2024")));
        QVERIFY(QDir().mkpath(carpeta + QStringLiteral("/vacia")));
        // The appended random number makes logo differ between runs, so an equal read-back can
        // only come from this archive.
        const QByteArray logo = QByteArray(3000, 'L') + QByteArray::number(QRandomGenerator::global()->generate());
        for (const auto &[nombre, bytes] : {std::pair{QStringLiteral("logo.png"), logo},
                                            {QStringLiteral("Facturas/2024/a.xml"), QByteArray("<cfdi/>")},
                                            {QStringLiteral(".oculto"), QByteArray("h")}}) {
            QFile f(carpeta + QLatin1Char('/') + nombre);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        // The link must not show up among the entries.
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), carpeta + QStringLiteral("/enlace")));
        QTemporaryDir destino;
        const QString archivo = CreaRespaldo::crea(kRfc, base, destino.path(), QStringLiteral("tolvak"));
        // Folders end in / and carry method 0, while files are AES-256. The database comes first,
        // and the rest follow in name order.
        QStringList esperadas{QStringLiteral("db/AAA010101AAA/CFDIDB.FDB 103"),
                              QStringLiteral("db/AAA010101AAA/.oculto 103"),
                              QStringLiteral("db/AAA010101AAA/Facturas/ 0"),
                              QStringLiteral("db/AAA010101AAA/Facturas/2024/ 0"),
                              QStringLiteral("db/AAA010101AAA/Facturas/2024/a.xml 103"),
                              QStringLiteral("db/AAA010101AAA/logo.png 103"),
                              QStringLiteral("db/AAA010101AAA/vacia/ 0")};
        QCOMPARE(entradasCifradas(archivo), esperadas);

        QTemporaryDir extraida;
        RestauraRespaldo::extrae(archivo, kRfc, QStringLiteral("tolvak"), extraida.path());
        QCOMPARE(Soporte::leeArchivo(extraida.filePath(QStringLiteral("logo.png"))), logo);
        QCOMPARE(Soporte::leeArchivo(extraida.filePath(QStringLiteral("Facturas/2024/a.xml"))), QByteArray("<cfdi/>"));
        QVERIFY(QFileInfo(extraida.filePath(QStringLiteral("vacia"))).isDir());
        // The extracted database holds the same stamps, tables and row counts as the source.
        QCOMPARE(contenido(extraida.filePath(DB_SISTEMA_NOMBRE)), contenido(base));
    }

    // A backup that fails says why and leaves nothing: no archive, no
    // temporary file in the chosen folder, no working folder in db/.
    void respaldoFallido_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje"); // the start of the reason
        // section("%1", 0, 0) keeps the template's text before its first %1, which is what the
        // reason must start with; the rest holds paths or details.
        QTest::newRow("carpeta que es un archivo")
            << QStringLiteral("archivo") << ERR_RESPALDO_DESTINO.section(QStringLiteral("%1"), 0, 0);
        QTest::newRow("carpeta que no existe")
            << QStringLiteral("inexistente") << ERR_RESPALDO_DESTINO.section(QStringLiteral("%1"), 0, 0);
        QTest::newRow("carpeta de solo lectura")
            << QStringLiteral("solo lectura") << ERR_RESPALDO_ARCHIVO.section(QStringLiteral("%1"), 0, 0);
        QTest::newRow("base que no existe")
            << QStringLiteral("sin base") << ERR_RESPALDO_BASE.section(QStringLiteral("%1"), 0, 0);
        QTest::newRow("archivo que no es una base")
            << QStringLiteral("no es base") << ERR_RESPALDO_MOTOR.section(QStringLiteral("%1"), 0, 0);
        QTest::newRow("disco lleno al escribir el respaldo")
            << QStringLiteral("disco lleno") << ERR_RESPALDO_ARCHIVO.section(QStringLiteral("%1"), 0, 0);
        QTest::newRow("RFC que no es uno")
            << QStringLiteral("rfc") << ERR_RESPALDO_RFC.section(QStringLiteral("%1"), 0, 0);
    }
    void respaldoFallido()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        // Each case spoils one thing in a fresh set-up: the destination, the database, the file
        // size allowed, or the RFC.
        QString base = empresaPlantilla();
        QVERIFY(!base.isEmpty());
        QTemporaryDir raiz;
        QString destino = raiz.filePath(QStringLiteral("respaldos"));
        QVERIFY(QDir().mkpath(destino));
        QString rfc = kRfc;
        std::unique_ptr<Soporte::LimiteArchivos> limite;
        if (caso == QStringLiteral("archivo")) {
            destino = raiz.filePath(QStringLiteral("un archivo"));
            QFile f(destino);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        } else if (caso == QStringLiteral("inexistente")) {
            destino = raiz.filePath(QStringLiteral("no/existe"));
        } else if (caso == QStringLiteral("solo lectura")) {
            // The superuser ignores the permission bits, so the case cannot fail for it.
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            // The owner may read and enter the folder but not write to it.
            QVERIFY(QFile::setPermissions(destino, QFile::ReadOwner | QFile::ExeOwner));
        } else if (caso == QStringLiteral("sin base")) {
            QVERIFY(QFile::remove(base));
        } else if (caso == QStringLiteral("no es base")) {
            QFile f(base);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QByteArray(65536, 'x')) == 65536);
        } else if (caso == QStringLiteral("disco lleno")) {
            // The database and its copy fit below the limit; the archive,
            // which also takes an incompressible file larger than it, does not.
            const qint64 tope = 2 * m_plantilla.size();
            // Noise of tope + 1 MiB random bytes: larger than the limit on its own, and barely
            // compressible.
            QByteArray ruido(int(tope + (1 << 20)), Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(ruido.data()), ruido.size() / 4);
            QFile f(QFileInfo(base).absolutePath() + QStringLiteral("/ruido.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(ruido) == ruido.size());
            f.close();
            // Soporte::LimiteArchivos sets a limit of tope bytes while it lives.
            limite = std::make_unique<Soporte::LimiteArchivos>(rlim_t(tope));
        } else if (caso == QStringLiteral("rfc")) {
            // An RFC that climbs out of db/ must be refused.
            rfc = QStringLiteral("../AAA010101AAA");
        }
        const QStringList enRaiz = listado(raiz.path());
        const QStringList db = contenidoDeDb();

        QString razon;
        try {
            CreaRespaldo::crea(rfc, base, destino, QStringLiteral("tolvak"));
        } catch (const TError &e) {
            razon = e.mensaje();
        }
        // The limit is lifted before the checks, so the listing and comparisons run without it.
        limite.reset();
        QVERIFY2(razon.startsWith(mensaje), qPrintable(razon));
        QCOMPARE(listado(raiz.path()), enRaiz);
        QCOMPARE(contenidoDeDb(), db);
    }

    // The open company replaced by its backup: the company folder as it was
    // is kept beside it under a dated name, the backup's content takes its
    // place, the registry stays, and the session's connection, closed for the
    // move, opens again on the restored data.
    void sustituyeLaEmpresaAbierta()
    {
        QCOMPARE(importaEmpresa(), 5);
        const QString base = baseDe(kEku);
        const QString carpeta = QFileInfo(base).absolutePath();
        const QStringList respaldado = contenido(base);

        QTemporaryDir destino;
        // The backup is taken first; the changes made after it are what the replacement must set
        // aside.
        const QString archivo = CreaRespaldo::crea(kEku, base, destino.path(),
                                                   TSettings::texto(Ajuste::RespaldoPassword));

        // Work done after the backup: a document's stamp changed, a file added.
        std::unique_ptr<TConexionSesion> sesion;
        QVERIFY(evaluaConexion(sesion, m_registro->getStringConexionByRfc(kEku)));
        QString error;
        // Run without inicia, the change is seen at once by contenido through its own connection,
        // as the inequality below checks.
        const auto cambio = sesion->prepara(QStringLiteral("UPDATE COMPROBANTE SET UUID = LOWER(UUID)"), error);
        QVERIFY2(cambio && cambio->exec(), qPrintable(error));
        QFile nota(carpeta + QStringLiteral("/nota.txt"));
        QVERIFY(nota.open(QIODevice::WriteOnly) && nota.write("después") > 0);
        nota.close();
        const QStringList trabajado = contenido(base);
        QVERIFY(trabajado != respaldado);
        const QStringList empresas = m_registro->getEmpresas();

        // Building TSustitucion prepares the archive's content aside; base stays as worked until
        // ponEnLugar.
        CreaRespaldo::TSustitucion sustitucion(archivo, kEku, TSettings::texto(Ajuste::RespaldoPassword), base);
        QCOMPARE(contenido(base), trabajado); // prepared aside, nothing replaced yet
        QVERIFY(sesion->abierta());
        // ponEnLugar closes the session's connection, moves the company folder to a dated
        // -anterior name beside it, puts the backup's content in its place and reopens the
        // session. It returns the path of the folder set aside.
        const QString aparte = sustitucion.ponEnLugar(*sesion);

        QVERIFY2(
            QRegularExpression(QStringLiteral("/db/EKU9003173C9-anterior-\\d{8}-\\d{6}$")).match(aparte).hasMatch(),
            qPrintable(aparte));
        QCOMPARE(contenido(aparte + QLatin1Char('/') + DB_SISTEMA_NOMBRE), trabajado);
        QVERIFY(QFileInfo::exists(aparte + QStringLiteral("/nota.txt")));
        QCOMPARE(contenido(base), respaldado);
        QVERIFY(!QFileInfo::exists(carpeta + QStringLiteral("/nota.txt")));
        QCOMPARE(m_registro->getEmpresas(), empresas);
        // Apart from the folder set aside, db/ holds only the catalog, the company and the
        // registry, so no working folder remains.
        QStringList enDb =
            QDir(Sistema::exePath + DB_PATH).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        enDb.removeOne(QFileInfo(aparte).fileName());
        QCOMPARE(enDb, (QStringList{QStringLiteral("CFDCAT.DB"), kEku, QStringLiteral("USRDB.db")}));

        QString uuid;
        // MIN(UUID) through the session equals the first of contenido's sorted UUIDs, so the
        // session reads the restored data and not the lowered UUIDs.
        const auto q = sesion->prepara(QStringLiteral("SELECT MIN(UUID) FROM COMPROBANTE"), error);
        QVERIFY2(q && q->exec() && q->next(), qPrintable(error));
        QCOMPARE(q->value(0).toString(), respaldado.first());
        sesion->cierra();
    }

    // A replacement that cannot be made says why and changes nothing: the
    // company folder, db/ and the session's connection stay as they were.
    void sustitucionRechazada_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");
        // A second connection, or an open transaction on the session, makes the company count as
        // in use.
        QTest::newRow("otra conexión abierta") << QStringLiteral("otra conexión") << ERR_RESPALDO_EN_USO;
        QTest::newRow("transacción abierta en la sesión") << QStringLiteral("transacción") << ERR_RESPALDO_EN_USO;
        QTest::newRow("contraseña equivocada") << QStringLiteral("contraseña") << ERR_RESPALDO_CONTRASENA;
        QTest::newRow("respaldo de otra empresa")
            << QStringLiteral("otra empresa") << ERR_RESPALDO_SIN_BASE.arg(DB_SISTEMA_NOMBRE);
        QTest::newRow("base fuera de la carpeta de la empresa")
            << QStringLiteral("fuera") << ERR_RESPALDO_LUGAR.arg(kRfc);
    }
    void sustitucionRechazada()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        QString base = empresaPlantilla();
        QVERIFY(!base.isEmpty());
        QTemporaryDir destino;
        const QString password = TSettings::texto(Ajuste::RespaldoPassword);
        // The contraseña case writes the archive under otra, while the replacement is given the
        // setting's password.
        const QString archivo = CreaRespaldo::crea(
            kRfc, base, destino.path(), caso == QStringLiteral("contraseña") ? QStringLiteral("otra") : password);
        QString rfc = kRfc;
        // conexionEmbebida opens a session on the database file itself, and the replacement is
        // given that session.
        auto sesion = conexionEmbebida(base);
        QVERIFY(sesion->abierta());
        std::unique_ptr<TConexionSesion> otra;
        if (caso == QStringLiteral("otra conexión")) {
            otra = conexionEmbebida(base);
            QVERIFY(otra->abierta());
        } else if (caso == QStringLiteral("transacción")) {
            QVERIFY(sesion->inicia());
        } else if (caso == QStringLiteral("otra empresa")) {
            // BBB010101BBB is open; the archive holds AAA010101AAA only.
            rfc = QStringLiteral("BBB010101BBB");
            base = baseDe(rfc);
            QVERIFY(QDir().mkpath(QFileInfo(base).absolutePath()));
            // A copy of AAA's database serves as BBB's, so only the archive's content decides the
            // refusal.
            QVERIFY(QFile::copy(baseDe(kRfc), base));
        } else if (caso == QStringLiteral("fuera")) {
            // A database in m_dir lies outside db/<RFC>/, and the refusal names kRfc.
            base = m_dir.filePath(DB_SISTEMA_NOMBRE);
        }
        const QStringList db = contenidoDeDb();

        QString razon;
        try {
            // Both steps sit inside the try, since a refusal may come from either one.
            CreaRespaldo::TSustitucion sustitucion(archivo, rfc, password, base);
            sustitucion.ponEnLugar(*sesion);
        } catch (const TError &e) {
            razon = e.mensaje();
        }
        QCOMPARE(razon, mensaje);
        QCOMPARE(contenidoDeDb(), db);
        // The rollback must still work, so the refused replacement left the transaction open.
        if (caso == QStringLiteral("transacción"))
            QVERIFY(sesion->deshace());
        QVERIFY(sesion->abierta());
        sesion->cierra();
        if (otra)
            otra->cierra();
    }

    // What restoring an archive from the module would do, by its RFC, the
    // open company and the registry.
    void destinoDelRespaldo_data()
    {
        QTest::addColumn<QString>("abierta");
        QTest::addColumn<QString>("registro"); // "", "activa" or "desactivada": the archive's company
        // Abierta when the open company is the archive's, Registrada when the archive's RFC has a
        // row, active or not, and Nueva when it has none.
        QTest::addColumn<int>("destino");
        using D = CreaRespaldo::Destino;
        QTest::newRow("la empresa abierta") << kRfc << QStringLiteral("activa") << int(D::Abierta);
        QTest::newRow("otra registrada") << QStringLiteral("CACX7605101P8") << QStringLiteral("activa")
                                         << int(D::Registrada);
        QTest::newRow("otra registrada y desactivada")
            << QStringLiteral("CACX7605101P8") << QStringLiteral("desactivada") << int(D::Registrada);
        QTest::newRow("no registrada") << QStringLiteral("CACX7605101P8") << QString() << int(D::Nueva);
    }
    void destinoDelRespaldo()
    {
        QFETCH(QString, abierta);
        QFETCH(QString, registro);
        QFETCH(int, destino);
        // The row registered, when there is one, is always for the archive's company, kRfc.
        if (!registro.isEmpty())
            QVERIFY(m_registro->usuarioLogginInsert({QString(), QStringLiteral("Uno"), kRfc, DB_SQLITE, QString(),
                                                     QString(), QString(), QStringLiteral("x"), QString()}));
        if (registro == QStringLiteral("desactivada"))
            QVERIFY(m_registro->deshabilitaEstatusEmpresa(kRfc));
        const QString zip = archivo(QStringLiteral("d.tolvak33"), {{kBase, "x"}});
        QString rfc;
        // destinoDe also writes the archive's RFC into rfc.
        QCOMPARE(int(CreaRespaldo::destinoDe(zip, abierta, *m_registro, rfc)), destino);
        QCOMPARE(rfc, kRfc);
        // A file that names no company is refused with its reason.
        QVERIFY_THROWS_EXCEPTION(
            TError, CreaRespaldo::destinoDe(Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")), abierta,
                                            *m_registro, rfc));
    }

    // The automatic backup at a logout: by the setting, one archive of the
    // company in its folder (Respaldos/ of the program folder, owner-only,
    // unless set), and of that company's archives only the newest N stay;
    // other files and other companies' archives are left alone.
    void respaldoAutomatico_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("carpeta"); // empty: the default
        QTest::addColumn<int>("conservar");
        QTest::addColumn<QStringList>("previos");
        QTest::addColumn<QStringList>("quedan"); // "nuevo": the archive written now
        // Archives are named RFC_date-time, with a -2 suffix for a second archive in the same
        // second. hoy is the prefix for the day of the test's fixed moment.
        const QString hoy = QStringLiteral("AAA010101AAA_20240611-");
        // Four archives of kRfc, one of another company, and a file that is not an archive.
        const QStringList varios{QStringLiteral("AAA010101AAA_20200101-000000.tolvak33"),
                                 QStringLiteral("AAA010101AAA_20230101-000000-2.tolvak33"),
                                 QStringLiteral("AAA010101AAA_20230101-000000.tolvak33"),
                                 QStringLiteral("AAA010101AAA_20210101-000000.tolvak33"),
                                 QStringLiteral("CACX7605101P8_20200101-000000.tolvak33"),
                                 QStringLiteral("notas.txt")};
        // Two of the same second: the one with "-2" came after.
        QTest::newRow("salida, los más recientes")
            << QStringLiteral("salida") << QString() << 2 << varios
            << QStringList{QStringLiteral("AAA010101AAA_20230101-000000-2.tolvak33"), QStringLiteral("nuevo"),
                           QStringLiteral("CACX7605101P8_20200101-000000.tolvak33"), QStringLiteral("notas.txt")};
        // With conservar 1 only the new archive of kRfc stays. In the row above, conservar 2 keeps
        // the new archive and the newest earlier one, the -2 one.
        QTest::newRow("en otra carpeta, sólo el último")
            << QStringLiteral("salida") << QStringLiteral("otra") << 1 << varios
            << QStringList{QStringLiteral("nuevo"), QStringLiteral("CACX7605101P8_20200101-000000.tolvak33"),
                           QStringLiteral("notas.txt")};
        // nunca writes nothing and removes nothing.
        QTest::newRow("nunca") << QStringLiteral("nunca") << QString() << 1 << varios << varios;
        // When an archive of the moment's day already exists, diario writes nothing. Even with
        // conservar 1 it removes nothing, so pruning goes with writing a new archive.
        QTest::newRow("diario, ya hecho hoy") << QStringLiteral("diario") << QString() << 1
                                              << QStringList{hoy + QStringLiteral("080000.tolvak33"),
                                                             QStringLiteral("AAA010101AAA_20240610-230000.tolvak33")}
                                              << QStringList{hoy + QStringLiteral("080000.tolvak33"),
                                                             QStringLiteral("AAA010101AAA_20240610-230000.tolvak33")};
        // An archive from the day before does not count for diario.
        QTest::newRow("diario, el primero del día")
            << QStringLiteral("diario") << QString() << 7
            << QStringList{QStringLiteral("AAA010101AAA_20240610-230000.tolvak33")}
            << QStringList{QStringLiteral("AAA010101AAA_20240610-230000.tolvak33"), QStringLiteral("nuevo")};
        // An unknown mode acts as salida, and the test also expects it in the log.
        QTest::newRow("modo desconocido: al salir")
            << QStringLiteral("semanal") << QString() << 7 << QStringList() << QStringList{QStringLiteral("nuevo")};
    }
    void respaldoAutomatico()
    {
        QFETCH(QString, modo);
        QFETCH(QString, carpeta);
        QFETCH(int, conservar);
        QFETCH(QStringList, previos);
        QFETCH(QStringList, quedan);
        const QString base = empresaPlantilla();
        QVERIFY(!base.isEmpty());
        // The settings are saved before carpetaAutomatica and automatico read them.
        TSettings::guarda(Ajuste::RespaldoAutomatico, modo);
        TSettings::guarda(Ajuste::RespaldoConservar, conservar);
        QTemporaryDir otra;
        if (!carpeta.isEmpty())
            TSettings::guarda(Ajuste::RespaldoCarpeta, otra.filePath(carpeta));
        // By default the folder is Respaldos under exePath.
        const QString esperada = carpeta.isEmpty() ? Sistema::exePath + QStringLiteral("Respaldos")
                                                   : otra.filePath(carpeta);
        QCOMPARE(CreaRespaldo::carpetaAutomatica(), esperada);
        // The earlier files only provide names; their content is not an archive.
        if (!previos.isEmpty()) {
            QVERIFY(QDir().mkpath(esperada));
            for (const QString &nombre : std::as_const(previos)) {
                QFile f(esperada + QLatin1Char('/') + nombre);
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write("previo") == 6);
            }
        }
        // A fixed moment makes nombreArchivo's result known and decides the diario rows.
        const QDateTime momento(QDate(2024, 6, 11), QTime(18, 30, 5));
        const QString escrito = CreaRespaldo::automatico(kRfc, base, momento);
        const QString nuevo = CreaRespaldo::nombreArchivo(kRfc, momento);
        QCOMPARE(escrito.isEmpty(), !quedan.contains(QStringLiteral("nuevo")));
        if (!escrito.isEmpty()) {
            QCOMPARE(escrito, esperada + QLatin1Char('/') + nuevo);
            QCOMPARE(RestauraRespaldo::rfcDeRespaldo(escrito), kRfc);
        }
        QStringList esperados = quedan;
        // "nuevo" in the expected list is replaced by the name written now before comparing.
        esperados.replaceInStrings(QRegularExpression(QStringLiteral("^nuevo$")), nuevo);
        esperados.sort();
        QCOMPARE(listado(esperada), esperados);
        // The folder's permissions are checked only when automatico created it; otherwise the test
        // made it with mkpath.
        if (quedan.contains(QStringLiteral("nuevo")) && previos.isEmpty())
            QCOMPARE(permisos(esperada), QStringLiteral("700"));
        if (modo == QStringLiteral("semanal"))
            QVERIFY(Soporte::leeArchivo(archivoLog(Sistema::exePath)).contains("respaldos/automatico"));
    }

    // At "Cerrar Sesión": the session's company backed up while its progress
    // shows on the given label, whose text comes back at the end. A failure
    // comes back to be shown, and is logged.
    void alCerrarSesion_data()
    {
        QTest::addColumn<bool>("carpetaEsArchivo");
        QTest::newRow("respaldo hecho") << false;
        QTest::newRow("la carpeta es un archivo") << true;
    }
    void alCerrarSesion()
    {
        QFETCH(bool, carpetaEsArchivo);
        // A company for kRfc is created with an open session for the backup to use.
        TDatosEmpresaNueva d = Soporte::datosEmpresa(kRfc, kEmail, kPassword);
        d.razon = QStringLiteral("OCELOTE SA DE CV");
        const Soporte::EmpresaConSesion empresa(d); // its session closes with it
        QVERIFY2(empresa.lista(), qPrintable(empresa.error()));
        const QString carpeta = Sistema::exePath + QStringLiteral("Respaldos");
        // A file where Respaldos should be makes the backup fail at its destination.
        if (carpetaEsArchivo) {
            QFile f(carpeta);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        }

        // The texts the label shows, in order.
        struct Textos : QObject {
            QStringList vistos;
            // setProperty on a dynamic property sends a DynamicPropertyChange event, and each one
            // records the text at that moment. Returning false lets the event through.
            bool eventFilter(QObject *objeto, QEvent *evento) override
            {
                if (evento->type() == QEvent::DynamicPropertyChange)
                    vistos << objeto->property("text").toString();
                return false;
            }
        } textos;
        QObject etiqueta;
        // The first text is set before the filter is installed, so it is not recorded.
        etiqueta.setProperty("text", QStringLiteral("Cerrar Sesión"));
        etiqueta.installEventFilter(&textos);
        // alCerrarSesion writes its progress into the given object's text property and returns the
        // failure message, which is empty on success.
        const QString fallo = CreaRespaldo::alCerrarSesion(&etiqueta);

        // In both cases progress starts at 0, and the original text comes back at the end.
        QCOMPARE(textos.vistos.first(), TEXTO_RESPALDO_AVANCE.arg(0));
        QCOMPARE(textos.vistos.last(), QStringLiteral("Cerrar Sesión"));
        if (carpetaEsArchivo) {
            // The failure names the RFC and the destination error for the Respaldos path. The log
            // holds it with newlines turned to spaces, as one line.
            QCOMPARE(fallo, ERR_RESPALDO_AUTOMATICO.arg(kRfc, ERR_RESPALDO_DESTINO.arg(carpeta)));
            // One line in the log.
            QVERIFY(Soporte::leeArchivo(archivoLog(Sistema::exePath))
                        .contains(QString(fallo).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8()));
            QVERIFY(QFileInfo(carpeta).isFile());
            return;
        }
        QCOMPARE(fallo, QString());
        QVERIFY(textos.vistos.contains(TEXTO_RESPALDO_AVANCE.arg(100)));
        // respaldosDe lists kRfc's archives in the folder, and exactly one was written.
        const QStringList hechos = CreaRespaldo::respaldosDe(carpeta, kRfc);
        QCOMPARE(hechos.size(), 1);
        QCOMPARE(RestauraRespaldo::rfcDeRespaldo(carpeta + QLatin1Char('/') + hechos.first()), kRfc);
        // The session is left to the caller, open.
        QVERIFY(Sistema::sesionValida());
    }
};

QTEST_GUILESS_MAIN(TstRespaldo)
#include "tst_respaldo.moc"
