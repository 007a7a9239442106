/*
 * Copies data items out of the resource package into a temporary folder with guardaStream, then
 * opens each one as what it should be and checks its contents. The items are two database
 * templates opened through Soporte::baseEmpresa, a SQLite registry template, a spreadsheet read as
 * a zip archive, and every picture decoded by QImageReader. initTestCase points TSettings at the
 * same temporary folder before any test runs. Counts, sizes, widths and formats are pinned
 * exactly, so any change to a shipped item fails here. Each company database opened gets a new
 * connection name from a counter, so connections never share a name.
 */
#include "Constantes.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QImage>
#include <QImageReader>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <zip.h>

// The data items of the resource package: pictures and the three templates.
class TstPlantillas : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Incremented on each open, giving connection names fb1, fb2 and so on, unique within the run.
    int m_conexiones = 0;

    QString escribe(const QString &item, const QString &nombre)
    {
        // Items are read from the real program folder; only the copies go to the temporary one.
        const auto s = obtenRecurso(item, Soporte::carpetaPrograma());
        const QString destino = m_dir.filePath(nombre);
        // An empty result means the item was missing or the copy failed; callers check isEmpty.
        if (!s || !guardaStream(s.get(), destino))
            return {};
        return destino;
    }

    QSqlDatabase abreEmpresa(const QString &archivo)
    {
        return Soporte::baseEmpresa(archivo, QStringLiteral("fb%1").arg(++m_conexiones));
    }

    static QVariant uno(QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        // On failure it logs the SQL and returns an invalid QVariant, which converts to 0 or an
        // empty string, so the caller's comparison fails with the query in the log.
        if (!q.exec(sql) || !q.next())
            qWarning() << sql << q.lastError().text();
        return q.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Must happen before any extraction or database open.
        TSettings::setCarpeta(m_dir.path());
    }

    // The import's tax catalogue: the fixed codes, and the SAT catalogues
    // copied whole from the shipped Catalogos.db, accents intact.
    void catalogoDeImpuestos()
    {
        const QString archivo = escribe(Constantes::RS_CFDCAT, QStringLiteral("cfdcat.fdb"));
        QVERIFY(!archivo.isEmpty());
        QSqlDatabase db = abreEmpresa(archivo);
        // UTF8 on the connection, so accented descriptions compare equal to the SQLite side.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlDatabase sat = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sat"));
        sat.setDatabaseName(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")));
        // Read-only, so the checks cannot change the shipped catalogue file.
        sat.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(sat.open());
        // Each pair is a table in the template and its source table in the shipped catalogue.
        const std::pair<const char *, const char *> copias[] = {{"C_FORMAPAGO", "cfdi_formas_pago"},
                                                                {"C_METODOPAGO", "cfdi_metodos_pago"},
                                                                {"C_REGIMENFISCAL", "cfdi_regimenes_fiscales"},
                                                                {"C_PAIS", "cfdi_paises"}};
        for (const auto &[destino, fuente] : copias) {
            const int filas = uno(sat, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(fuente)).toInt();
            // The source must be non-empty, or equal counts would prove nothing.
            QVERIFY(filas > 0);
            QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(destino)).toInt(), filas);
        }
        // One description compared text for text, so any character-set mismatch shows up.
        QCOMPARE(uno(db, QStringLiteral("SELECT DESCRIPCION FROM C_PAIS WHERE CLAVE = 'MEX'")).toString(),
                 uno(sat, QStringLiteral("SELECT texto FROM cfdi_paises WHERE id = 'MEX'")).toString());
        QCOMPARE(uno(db, QStringLiteral("SELECT DESCRIPCION FROM C_TIPODECOMPROBANTE WHERE CLAVE = 'N'")).toString(),
                 QStringLiteral("Nómina"));
        // The fixed codes are pinned by count.
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM C_IMPUESTO")).toInt(), 3);
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM C_USOCFDI")).toInt(), 22);
        sat.close();
        db.close();
    }

    void plantillaDeEmpresaVacia()
    {
        const QString archivo = escribe(QStringLiteral("CFDIDB"), QStringLiteral("vacia.fdb"));
        QVERIFY(!archivo.isEmpty());
        QSqlDatabase db = abreEmpresa(archivo);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));

        // Page size, dialect and forced writes are pinned as read from the monitoring table.
        QCOMPARE(uno(db, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 16384);
        QCOMPARE(uno(db, QStringLiteral("SELECT MON$SQL_DIALECT FROM MON$DATABASE")).toInt(), 3);
        QCOMPARE(uno(db, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
        // COALESCE turns a missing default character set into NONE, and TRIM removes the padding
        // of the fixed-width name column.
        QCOMPARE(uno(db, QStringLiteral("SELECT TRIM(COALESCE(RDB$CHARACTER_SET_NAME, 'NONE')) FROM RDB$DATABASE"))
                     .toString(),
                 QStringLiteral("NONE"));

        QStringList tablas;
        QSqlQuery q(db);
        // User tables only: system flag 0 leaves out system relations, and no view BLR leaves out
        // views.
        QVERIFY(q.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                      "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1")));
        while (q.next())
            tablas << q.value(0).toString();
        QCOMPARE(tablas.size(), 110);
        // Every table must be empty; the failing table's name becomes the message.
        for (const QString &t : tablas)
            QVERIFY2(uno(db, QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt() == 0, qPrintable(t));

        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS")).toInt(), 192);
        // Every reference uses RESTRICT for both update and delete.
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS WHERE RDB$UPDATE_RULE <> 'RESTRICT' "
                                        "OR RDB$DELETE_RULE <> 'RESTRICT'"))
                     .toInt(),
                 0);
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0")).toInt(), 109);
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$RELATIONS r ON "
                                        "r.RDB$RELATION_NAME = c.RDB$RELATION_NAME WHERE r.RDB$SYSTEM_FLAG = 0 "
                                        "AND c.RDB$CONSTRAINT_TYPE = 'UNIQUE'"))
                     .toInt(),
                 0);
        // Only the keys and SUCURSAL.TIPO are NOT NULL.
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS rf JOIN RDB$RELATIONS r "
                                        "ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME WHERE r.RDB$SYSTEM_FLAG = 0 "
                                        "AND rf.RDB$NULL_FLAG = 1"))
                     .toInt(),
                 111);
        // SUCURSAL.TIPO is checked alone, since it is the one non-key column among the NOT NULL
        // fields.
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'SUCURSAL' "
                                        "AND RDB$FIELD_NAME = 'TIPO' AND RDB$NULL_FLAG = 1"))
                     .toInt(),
                 1);
        db.close();
    }

    void clavesYReglas()
    {
        const QString archivo = escribe(QStringLiteral("CFDIDB"), QStringLiteral("reglas.fdb"));
        QSqlDatabase db = abreEmpresa(archivo);
        QVERIFY(db.open());
        QSqlQuery q(db);

        // Keys numbered by the database from 1.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CLIENTE (CLAVECLIENTE) VALUES ('A')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CLIENTE (CLAVECLIENTE) VALUES ('B')")));
        QVERIFY(q.exec(QStringLiteral("SELECT IDCLIENTE FROM CLIENTE ORDER BY CLAVECLIENTE")));
        QList<int> claves;
        while (q.next())
            claves << q.value(0).toInt();
        // Inserted 'A' then 'B', so ordering by that column lists the keys as generated: 1 and
        // then 2.
        QCOMPARE(claves, QList<int>({1, 2}));

        // The two oddly named generators.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO VALORESEXTRACLIENTE (VALOR) VALUES ('x')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO VALORESEXTRARETENCIONES (VALOR) VALUES ('y')")));
        QCOMPARE(uno(db, QStringLiteral("SELECT IDVALORCAMPOEXTRACLIENTE FROM VALORESEXTRACLIENTE")).toInt(), 1);
        // GEN_ID with a step of 0 reads the generator's current value without advancing it; after
        // one insert it is 1.
        QCOMPARE(uno(db, QStringLiteral("SELECT GEN_ID(GET_IDVALORESEXTRACLIENTE, 0) FROM RDB$DATABASE")).toInt(), 1);
        QCOMPARE(uno(db, QStringLiteral("SELECT IDVALORCAMPOEXTRARETENCIONES FROM VALORESEXTRARETENCIONES")).toInt(),
                 1);
        QCOMPARE(uno(db, QStringLiteral("SELECT GEN_ID(GEN_IDVALORESEXTRARETENCIONES, 0) FROM RDB$DATABASE")).toInt(),
                 1);
        // A generator with no inserts reads 0, which is why each table's first key is 1.
        QCOMPARE(uno(db, QStringLiteral("SELECT GEN_ID(GEN_IDUNIDADMEDIDA, 0) FROM RDB$DATABASE")).toInt(), 0);

        // PATENTEADUANAL must be given its key.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO PATENTEADUANAL (CODIGO) VALUES ('3210')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO PATENTEADUANAL (IDCLAVEADUANA, CODIGO) VALUES (7, '3210')")));

        // A referenced company cannot be deleted.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO NEGOCIO (NOMBRE) VALUES ('Ocelote')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO SUCURSAL (NOMBRE, TIPO, IDNEGOCIOFK) VALUES ('Matriz', 1, 1)")));
        // The SUCURSAL row references company 1, so RESTRICT refuses the delete and the count
        // stays 1.
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM NEGOCIO WHERE IDNEGOCIO = 1")));
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM NEGOCIO")).toInt(), 1);
        // No TIPO given, so the NOT NULL rule refuses the row.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO SUCURSAL (NOMBRE) VALUES ('Sin tipo')")));

        // DECIMAL(6,6) takes what fits 32 bits at scale 6.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CONCEPTO (PRECIOVENTA) VALUES (2147.483647)")));
        // 2147.483647 at scale 6 is 2147483647, the largest signed 32-bit value, so one unit more
        // overflows.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO CONCEPTO (PRECIOVENTA) VALUES (2147.483648)")));
        db.close();
    }

    void plantillaDelRegistro()
    {
        const QString archivo = escribe(Constantes::RS_USRDB, QStringLiteral("USRDB.db"));
        QVERIFY(!archivo.isEmpty());
        {
            // Scoped so that every QSqlDatabase copy is gone before removeDatabase runs below.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("usrdb"));
            db.setDatabaseName(archivo);
            QVERIFY(db.open());
            QCOMPARE(uno(db, QStringLiteral("PRAGMA page_size")).toInt(), 1024);
            QCOMPARE(uno(db, QStringLiteral("PRAGMA encoding")).toString(), QStringLiteral("UTF-8"));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
            QStringList tablas;
            while (q.next())
                tablas << q.value(0).toString();
            QCOMPARE(tablas, QStringList({QStringLiteral("Conexion"), QStringLiteral("NegocioLoggin"),
                                          QStringLiteral("sqlite_sequence")}));
            for (const QString &t : tablas)
                QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt(), 0);
            // The login table is pinned by its column count, and Conexion by its single foreign
            // key.
            QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('NegocioLoggin')")).toInt(), 4);
            QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_list('Conexion')")).toInt(), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("usrdb"));
    }

    void libroEnBlanco()
    {
        const QString archivo = escribe(QStringLiteral("BOOK"), QStringLiteral("libro.xlsx"));
        QVERIFY(!archivo.isEmpty());
        int error = 0;
        // Opened read-only; error receives the libzip code if the open fails.
        zip_t *z = zip_open(archivo.toLocal8Bit().constData(), ZIP_RDONLY, &error);
        QVERIFY(z);
        // A missing entry gives an empty array, so the later contains checks fail instead of
        // reading a null file.
        const auto lee = [z](const char *nombre) {
            QByteArray datos;
            zip_stat_t st;
            if (zip_stat(z, nombre, 0, &st) == 0) {
                zip_file_t *f = zip_fopen(z, nombre, 0);
                // The buffer is sized from the entry's uncompressed size before reading.
                datos.resize(qsizetype(st.size));
                zip_fread(f, datos.data(), st.size);
                zip_fclose(f);
            }
            return datos;
        };
        const QByteArray libro = lee("xl/workbook.xml");
        // Exactly one sheet in the workbook.
        QCOMPARE(libro.count("<sheet "), 1);
        QVERIFY(libro.contains("name=\"Hoja1\""));
        const QByteArray hoja = lee("xl/worksheets/sheet1.xml");
        // An empty sheetData element: the sheet holds no cells.
        QVERIFY(hoja.contains("<sheetData/>"));
        // The column width ranges are pinned exactly as stored.
        QVERIFY(hoja.contains("min=\"1\" max=\"2\" width=\"15.140625\""));
        QVERIFY(hoja.contains("min=\"3\" max=\"3\" width=\"23.42578125\""));
        QVERIFY(hoja.contains("min=\"4\" max=\"4\" width=\"14.5703125\""));
        QVERIFY(hoja.contains("min=\"5\" max=\"5\" width=\"11.85546875\""));
        QVERIFY(lee("xl/styles.xml").contains("<sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/>"));
        QVERIFY(!lee("[Content_Types].xml").isEmpty());
        zip_close(z);
    }

    void imagenes_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("formato");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<bool>("alfa");
        // Adds a PNG row; alpha defaults to true unless the row says otherwise.
        const auto png = [](const char *n, int w, int h, bool alfa = true) {
            QTest::newRow(n) << QString::fromLatin1(n) << QByteArray("png") << QSize(w, h) << alfa;
        };
        png("ABRIRCONF", 36, 36, false);
        png("ABRIRXML", 36, 36, false);
        png("ADD", 18, 18);
        png("BANDERA", 13, 17);
        png("BLANCO", 19, 19, false);
        png("BOTE", 18, 18);
        png("BRIDGETXT", 18, 18);
        png("BUTTON_OK", 14, 14);
        png("CANDADOLOGGIN", 64, 74);
        png("CARTAPORTE", 17, 16);
        png("CLIENTES", 17, 18);
        png("CONCEPTO", 17, 14);
        png("CONFIGURACION", 11, 11, false);
        png("CORONA", 17, 13);
        png("DATOSDELRECEPTOR", 10, 19);
        png("DELETE", 14, 14);
        png("DONATARIA", 16, 16);
        png("EDITAR", 13, 12);
        png("EMAIL", 21, 21);
        png("ENGRANE", 19, 19);
        png("ESTRELLA", 17, 17);
        png("FACTURA", 22, 15);
        png("FACTURAS", 17, 18);
        png("FACTURASIMPLE", 10, 12);
        png("FORMAPAGO", 50, 50);
        png("GRAFICA", 17, 15);
        png("IMGCSD", 17, 10);
        png("IMGKEY", 17, 8);
        png("LAPIZ", 13, 17);
        png("LLAVE", 14, 17);
        png("LOGOBANNER", 145, 39);
        png("MONEDA", 16, 16);
        png("NOMINA", 19, 19);
        png("OFF", 80, 80, false);
        png("ON", 80, 80, false);
        png("PRODUCTOSERVICIOS", 18, 18);
        png("REGLA", 50, 50);
        png("REPORTES", 18, 18);
        png("RESPALDO", 18, 18);
        png("RETENCIONES", 20, 18);
        png("SPLASH", 500, 270, false);
        png("TELEPHONE", 21, 21);
        png("UPDATE", 40, 40);
        png("USERDEFAULT", 123, 122, false);
        png("USUARIO", 17, 18);
        // The one JPEG item, so it is added by hand rather than through png.
        QTest::newRow("EMPRESADEFAULT") << QStringLiteral("EMPRESADEFAULT") << QByteArray("jpeg") << QSize(170, 85)
                                        << false;
    }
    void imagenes()
    {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, formato);
        QFETCH(QSize, tamano);
        QFETCH(bool, alfa);
        const auto s = obtenRecurso(nombre, Soporte::carpetaPrograma());
        QVERIFY(s);
        // Reads straight from the package stream; format() is detected from the content, since no
        // file name is given.
        QImageReader lector(s.get());
        QCOMPARE(lector.format(), formato);
        const QImage imagen = lector.read();
        QCOMPARE(imagen.size(), tamano);
        // Compared both ways: items listed without alpha must decode without an alpha channel.
        QCOMPARE(imagen.hasAlphaChannel(), alfa);
    }
};

QTEST_GUILESS_MAIN(TstPlantillas)
#include "tst_plantillas.moc"
