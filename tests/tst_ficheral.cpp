/*
 * Qt Test suite that checks the generated entity layer against a real database file. init extracts
 * the bundled template database into a temporary folder under a new name and opens a
 * TConexionSesion on it, so each test slot works on its own copy; cleanup closes the global
 * Sistema session and drops the connection. The slots compare the TABLAS metadata with the
 * database catalogue and round-trip every entity class through saveOrUpdate and getById, using
 * sample values built from column metadata. They then check key generation, decimal scaling, the
 * finders, permission decoding, the Sistema session globals, per-thread connections and
 * transactions. consultaDirecta reads rows back through the handle m_con hands out, to confirm
 * what was really written.
 */
#include "Constantes.h"
#include "Log.h"
#include "Nomina.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Usuario.h"
#include "Utilerias.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace Esquema;
using namespace Constantes;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing support file
// shows up later as an empty blob or a failed comparison rather than as an error here.
QByteArray leeArchivo(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value of the column's kind that uses its declared size; blobs are real files.
QVariant muestra(const Tabla &t, int i, int semilla)
{
    // Values depend only on the column, its index and the seed, so idaYVuelta can call this again
    // after reloading and expect an equal value; different seeds keep the data of different
    // entities apart.
    const Columna &c = t.columnas[i];
    switch (c.tipo) {
    // For example seed 2 at column index 5 gives 14.
    case Tipo::Entero: return 7 + semilla + i;
    case Tipo::Texto: {
        // "ñ" takes two bytes: the text fills the column without overflowing it.
        QString r = QStringLiteral("ñ%1·%2-").arg(QLatin1String(c.nombre)).arg(semilla).repeated(30).left(60);
        // Drops one character at a time until the UTF-8 bytes fit longitud, because ñ and · each
        // take two bytes; a 20-byte column gets a string of at most 20 bytes, and a zero length
        // gives an empty string.
        while (r.toUtf8().size() > c.longitud)
            r.chop(1);
        return r;
    }
    case Tipo::Decimal: {
        const QString digitos = QStringLiteral("987654321987654321");
        // The integer part takes precision minus scale digits, or "0" when the scale uses the
        // whole precision; precision 18 with scale 6 gives 987654321987.123456, which has exactly
        // the column's decimals and so reads back unchanged.
        QString r = c.precision - c.escala > 0 ? digitos.left(c.precision - c.escala) : QStringLiteral("0");
        if (c.escala > 0)
            r += QLatin1Char('.') + QStringLiteral("123456789").left(c.escala);
        return r;
    }
    case Tipo::Blob: {
        // The seed modulo 3 picks a certificate file, an XML file or a generated buffer, so
        // consecutive entities store different blob contents.
        if (semilla % 3 == 0)
            return leeArchivo(Soporte::datos(QStringLiteral("certs/csd/CSD01_AAA010101AAA.cer")));
        if (semilla % 3 == 1)
            return leeArchivo(Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")));
        // 70000 generated bytes; since 31 is odd, every byte value from 0 to 255 appears in each
        // run of 256.
        QByteArray b;
        for (int k = 0; k < 70000; ++k)
            b.append(char(k * 31 % 256));
        return b;
    }
    // Starts on a leap day, so seed 1 gives 2024-03-01.
    case Tipo::Fecha: return QDate(2024, 2, 29).addDays(semilla);
    case Tipo::Hora: return QTime(13, 45, 30, 250);
    // Starts two seconds before midnight at year end, with milliseconds, so seed 2 already gives
    // 2024-01-01 00:00:00.123.
    case Tipo::FechaHora: return QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58, 123)).addSecs(semilla);
    case Tipo::Flotante: return 1.5;
    }
    // Reached only for a kind the switch does not list; the invalid QVariant leaves the column
    // unset.
    return {};
}

// True for columns whose value the database or linked rows supply: the key column, names ending in
// FK, and ULTIMAMODIFICACIONPOR. idaYVuelta leaves these unset and expects every one except the
// key to read back null.
bool esReferencia(const Tabla &t, int i)
{
    const QLatin1String n(t.columnas[i].nombre);
    return i == t.indiceClave || n.endsWith(QLatin1String("FK")) || n == QLatin1String("ULTIMAMODIFICACIONPOR");
}

} // namespace

// Every slot runs on its own copy of the template database: init makes the copy and opens m_con,
// cleanup ends the Sistema session and releases m_con.
class TstFicheral : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts copies so each init writes a new file, empresa1.fdb, empresa2.fdb and so on, in the
    // temporary folder.
    int m_copias = 0;
    // Connection of the current test, created in init and reset in cleanup; lambdas and the worker
    // thread in hiloConSuConexion use it by reference.
    std::unique_ptr<TConexionSesion> m_con;

    // Extracts the CFDIDB resource into the temporary folder and returns the new path. When the
    // resource is missing or cannot be written it returns an empty string, which init turns into a
    // failed test.
    QString copiaPlantilla()
    {
        const auto s = obtenRecurso(QStringLiteral("CFDIDB"), Soporte::carpetaPrograma());
        const QString destino = m_dir.filePath(QStringLiteral("empresa%1.fdb").arg(++m_copias));
        return s && guardaStream(s.get(), destino) ? destino : QString();
    }

    // Runs a query on its own plain Qt connection to the same file.
    QVariant consultaDirecta(const QString &sql, const QVariantList &params = {})
    {
        // Uses the QSqlDatabase that m_con hands out. A failed query or an empty result gives an
        // invalid QVariant, which the callers read as 0 or an empty string.
        QSqlDatabase db = m_con->baseDatos();
        QSqlQuery q(db);
        q.prepare(sql);
        for (const auto &p : params)
            q.addBindValue(p);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    // Round trip for one entity class E. It fills every column that is not a reference with
    // muestra values, saves, and reloads by the returned key. It compares each column, updates one
    // text column in place, and finally checks that a key 1000 past the new one finds nothing.
    template <class E>
    void idaYVuelta(int semilla)
    {
        E e;
        const Tabla &t = e.tabla();
        for (int i = 0; i < t.numColumnas; ++i)
            if (!esReferencia(t, i))
                e.asigna(i, muestra(t, i, semilla));
        // Lower bound for FECHAMODIFICACION, two seconds before the save to allow for clock
        // resolution.
        const auto antes = QDateTime::currentDateTime().addSecs(-2);
        // saveOrUpdate hands back the stored record with its generated key; a null result fails
        // with the table name and the connection's last error.
        auto g = E::saveOrUpdate(e, *m_con);
        QVERIFY2(g, qPrintable(QLatin1String(t.nombre) + QLatin1Char(' ') + m_con->ultimoError()));
        QVERIFY(g->clave() > 0);

        const auto l = E::getById(g->clave(), *m_con);
        QVERIFY2(l, t.nombre);
        for (int i = 0; i < t.numColumnas; ++i) {
            const QString donde = QLatin1String(t.nombre) + QLatin1Char('.') + QLatin1String(t.columnas[i].nombre);
            // FECHAMODIFICACION is filled at save time, so it is checked against a time window
            // rather than a sample. A DATE column is widened to the start of its day, which is why
            // the lower bound is also taken at the start of the day.
            if (qstrcmp(t.columnas[i].nombre, "FECHAMODIFICACION") == 0) {
                const QDateTime f = t.columnas[i].tipo == Tipo::Fecha ? l->valor(i).toDate().startOfDay()
                                                                      : l->valor(i).toDateTime();
                QVERIFY2(f >= antes.date().startOfDay() && f <= QDateTime::currentDateTime().addSecs(2),
                         qPrintable(donde));
                continue;
            }
            // The key column was never assigned; its loaded value must equal the key the save
            // returned.
            if (i == t.indiceClave) {
                QCOMPARE(l->valor(i).toInt(), g->clave());
                continue;
            }
            // What saving hands back is what was stored.
            QVERIFY2(g->valor(i) == l->valor(i), qPrintable(donde));
            // Reference columns were left unset and must come back null; every other column must
            // equal the same muestra call that filled it, e.g. a text column keeps its ñ and ·
            // characters.
            const QVariant esperado = esReferencia(t, i) ? QVariant() : muestra(t, i, semilla);
            const QVariant leido = l->valor(i);
            QVERIFY2(leido.isNull() == esperado.isNull(), qPrintable(donde));
            QVERIFY2(leido == esperado, qPrintable(donde + QStringLiteral(": ") + leido.toString().left(80)
                                                   + QStringLiteral(" <> ") + esperado.toString().left(80)));
        }
        // Updating in place keeps the key and changes the row.
        auto cambio = *l;
        // Only the first text column with longitud of at least 3 is changed, and the loop stops
        // there; an entity without such a column skips the update check.
        for (int i = 0; i < t.numColumnas; ++i)
            if (t.columnas[i].tipo == Tipo::Texto && t.columnas[i].longitud >= 3) {
                cambio.asigna(i, QStringLiteral("otro"));
                // The copy already carries the loaded key, so saving updates that row; the
                // returned key must stay the same and a fresh read must show the new text.
                auto u = E::saveOrUpdate(cambio, *m_con);
                QVERIFY(u);
                QCOMPARE(u->clave(), g->clave());
                QCOMPARE(E::getById(g->clave(), *m_con)->valor(i).toString(), QStringLiteral("otro"));
                break;
            }
        // On the fresh copy no row exists 1000 keys past the one just generated, so getById must
        // return nothing.
        QVERIFY(!E::getById(g->clave() + 1000, *m_con));
    }

private slots:
    // Points settings and Sistema::exePath at the temporary folder, so settings and the log file
    // are written there; transaccion reads that log back.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TSettings::setCarpeta(m_dir.path());
        Sistema::exePath = m_dir.path() + QLatin1Char('/');
    }

    void init()
    {
        // A new file per test keeps generated keys starting from the same values, which
        // clavesDeLaBase relies on.
        const QString archivo = copiaPlantilla();
        QVERIFY(!archivo.isEmpty());
        m_con = std::make_unique<TConexionSesion>();
        m_con->setDatabase(archivo);
        // Opens with the admin user name and password from settings; if the connection does not
        // open, the last error becomes the failure message.
        m_con->setUsername(TSettings::texto(Ajuste::DbUsuarioAdmin));
        m_con->setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
        QVERIFY2(m_con->abierta(), qPrintable(m_con->ultimoError()));
    }

    void cleanup()
    {
        // Ends the global session that sesion and permisos set up before the test's own connection
        // is released.
        Sistema::cerrarSesion();
        m_con.reset();
    }

    // The generated metadata is the database's own layout.
    void metadatosComoLaBase()
    {
        // The generated table list must hold exactly 110 tables; adding or removing a table in the
        // schema means changing this count.
        QCOMPARE(int(std::size(TABLAS)), 110);
        QSqlQuery q(m_con->baseDatos());
        // Reads each column's name, type code, character length, precision, scale and NOT NULL
        // flag from the system tables in column order. COALESCE turns missing values into 0, and
        // the scale is negated so it compares with the positive escala in the metadata.
        QVERIFY(q.prepare(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$CHARACTER_LENGTH, 0), "
            "COALESCE(F.RDB$FIELD_PRECISION, 0), -COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(RF.RDB$NULL_FLAG, 0) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION")));
        // The same prepared query is reused for every table, with the table name bound again on
        // each pass.
        for (const Tabla *t : TABLAS) {
            q.addBindValue(QLatin1String(t->nombre));
            QVERIFY(q.exec());
            int i = 0;
            while (q.next()) {
                // Fails on an extra database column before the metadata array is indexed past its
                // end.
                QVERIFY2(i < t->numColumnas, t->nombre);
                const Columna &c = t->columnas[i];
                const QString donde = QLatin1String(t->nombre) + QLatin1Char('.') + QLatin1String(c.nombre);
                QCOMPARE(q.value(0).toString(), QLatin1String(c.nombre));
                const int tipo = q.value(1).toInt();
                // Each column kind accepts one or two catalogue type codes; text must also match
                // the exact character length, and decimals the exact precision and scale.
                switch (c.tipo) {
                case Tipo::Entero: QVERIFY2(tipo == 8 || tipo == 7, qPrintable(donde)); break;
                case Tipo::Texto: QVERIFY2(tipo == 37 && q.value(2).toInt() == c.longitud, qPrintable(donde)); break;
                case Tipo::Decimal:
                    QVERIFY2((tipo == 8 || tipo == 16) && q.value(3).toInt() == c.precision
                                 && q.value(4).toInt() == c.escala,
                             qPrintable(donde));
                    break;
                case Tipo::Blob: QVERIFY2(tipo == 261, qPrintable(donde)); break;
                case Tipo::Fecha: QVERIFY2(tipo == 12, qPrintable(donde)); break;
                case Tipo::Hora: QVERIFY2(tipo == 13, qPrintable(donde)); break;
                case Tipo::FechaHora: QVERIFY2(tipo == 35, qPrintable(donde)); break;
                case Tipo::Flotante: QVERIFY2(tipo == 10 || tipo == 27, qPrintable(donde)); break;
                }
                // The database NOT NULL flag and noNulo must agree in both directions.
                QCOMPARE(q.value(5).toInt() == 1, c.noNulo);
                ++i;
            }
            // Also catches metadata columns that the database does not have.
            QCOMPARE(i, t->numColumnas);
        }
    }

    // Every entity class stores and reads back each of its columns.
    void idaYVueltaDeCadaEntidad()
    {
        // Each class gets the next seed, so the blob choice (seed modulo 3), dates and integers
        // differ between consecutive classes while staying reproducible.
        int s = 0;
        idaYVuelta<TNegocio>(s++);
        idaYVuelta<TSucursal>(s++);
        idaYVuelta<TSerie>(s++);
        idaYVuelta<TLicenciaserie>(s++);
        idaYVuelta<TUsuario>(s++);
        idaYVuelta<TUsuarionegocio>(s++);
        idaYVuelta<TPersona>(s++);
        idaYVuelta<TContacto>(s++);
        idaYVuelta<TTelefono>(s++);
        idaYVuelta<TEmail>(s++);
        idaYVuelta<TImagen>(s++);
        idaYVuelta<TDireccion>(s++);
        idaYVuelta<TCodigopostal>(s++);
        idaYVuelta<TDatosfiscales>(s++);
        idaYVuelta<TRegimen>(s++);
        idaYVuelta<TRegimennegocio>(s++);
        idaYVuelta<TCertificado>(s++);
        idaYVuelta<TCliente>(s++);
        idaYVuelta<TComprobante>(s++);
        idaYVuelta<TFormapago>(s++);
        idaYVuelta<TMetodopago>(s++);
        idaYVuelta<TDonataria>(s++);
        idaYVuelta<TConcepto>(s++);
        idaYVuelta<TComprobanteconcepto>(s++);
        idaYVuelta<TPedimentoaduanal>(s++);
        idaYVuelta<TUnidadmedida>(s++);
        idaYVuelta<TImpuesto>(s++);
        idaYVuelta<TDesgloseimpuesto>(s++);
        idaYVuelta<TEmpleado>(s++);
        idaYVuelta<TNominacomprobante>(s++);
        idaYVuelta<TPercepcion>(s++);
        idaYVuelta<TDeduccion>(s++);
    }

    void clavesDeLaBase()
    {
        // The _BI trigger numbers from 1; the number comes back with the record.
        TContacto c;
        // The same unsaved object saved twice inserts two rows, numbered 1 and 2 on the fresh
        // copy, so saveOrUpdate does not leave the generated key in its argument.
        QCOMPARE(TContacto::saveOrUpdate(c, *m_con)->getIdcontacto(), 1);
        QCOMPARE(TContacto::saveOrUpdate(c, *m_con)->getIdcontacto(), 2);
        TUnidadmedida u;
        u.setNombreunidadmedida(QStringLiteral("Pieza"));
        // UNIDADMEDIDA has its own numbering and also starts at 1.
        QCOMPARE(TUnidadmedida::saveOrUpdate(u, *m_con)->getUnidadmedida(), 1);
        // A text longer than its column is refused, not cut.
        TDatosfiscales df;
        // This value is one character, Ñ, longer than the one accepted right after, and the save
        // must fail rather than store a shortened RFC.
        df.setRfc(QStringLiteral("AAA010101AAAÑ"));
        QVERIFY(!TDatosfiscales::saveOrUpdate(df, *m_con));
        df.setRfc(QStringLiteral("AAA010101AAA"));
        QVERIFY(TDatosfiscales::saveOrUpdate(df, *m_con));
        // PATENTEADUANAL has no trigger: a key must be given.
        TEntidad p(PATENTEADUANAL);
        p.asigna(PATENTEADUANAL_CODIGO, QStringLiteral("3420"));
        // Without IDCLAVEADUANA the save fails, because nothing supplies the key for this table.
        QVERIFY(!Registro::guarda(p, *m_con));
        p.asigna(PATENTEADUANAL_IDCLAVEADUANA, 77);
        QVERIFY(Registro::guarda(p, *m_con));
        // Reads the row back by the given key through the connection handle to confirm the code
        // was stored.
        QCOMPARE(consultaDirecta(QStringLiteral("SELECT CODIGO FROM PATENTEADUANAL WHERE IDCLAVEADUANA = ?"), {77})
                     .toString(),
                 QStringLiteral("3420"));
    }

    void decimalesConSuEscala()
    {
        // Each case pairs the text given to setTasa with the text expected after the save and
        // after a reload.
        struct Caso {
            QString entra;
            QString sale;
        };
        // The rate always shows six decimals: -1 becomes -1.000000 and 0.0000001 loses its seventh
        // decimal and becomes 0.000000.
        const std::vector<Caso> tasas{{QStringLiteral("0.16"), QStringLiteral("0.160000")},
                                      {QStringLiteral("-1"), QStringLiteral("-1.000000")},
                                      {QStringLiteral("0.0000001"), QStringLiteral("0.000000")},
                                      {QStringLiteral("999.999999"), QStringLiteral("999.999999")}};
        for (const auto &k : tasas) {
            TImpuesto i;
            i.setSiglaimpuesto(QStringLiteral("IVA"));
            i.setTasa(k.entra);
            auto g = TImpuesto::saveOrUpdate(i, *m_con);
            QVERIFY(g);
            QCOMPARE(g->getTasa(), k.sale);
            QCOMPARE(TImpuesto::getById(g->getIdimpuesto(), *m_con)->getTasa(), k.sale);
        }
        TImpuesto d;
        // The double overload formats with the same six decimals before any save: 0.16 gives
        // 0.160000.
        d.setTasa(0.16);
        QCOMPARE(d.getTasa(), QStringLiteral("0.160000"));

        TComprobante c;
        c.setTotal(QStringLiteral("1234567.123456"));
        c.setSubtotal(QStringLiteral("-0.000001"));
        // Version shows three decimals, so 3.2 comes back as 3.200 both from the save and from the
        // reload.
        c.setVersion(3.2);
        // This column returns the whole number as given, with no decimals added.
        c.setMontoparcialidades(QStringLiteral("123456789"));
        auto g = TComprobante::saveOrUpdate(c, *m_con);
        QVERIFY(g);
        const auto l = TComprobante::getById(g->getIdcomprobante(), *m_con);
        QCOMPARE(g->getVersion(), QStringLiteral("3.200"));
        QCOMPARE(l->getTotal(), QStringLiteral("1234567.123456"));
        QCOMPARE(l->getSubtotal(), QStringLiteral("-0.000001"));
        QCOMPARE(l->getVersion(), QStringLiteral("3.200"));
        QCOMPARE(l->getMontoparcialidades(), QStringLiteral("123456789"));
        // Stored as the exact number, not as a double's neighbour.
        QCOMPARE(
            consultaDirecta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE TOTAL = 1234567.123456")).toInt(),
            1);
        // What does not fit the column's storage is refused, not cut.
        TConcepto x;
        // 2147.483648 is refused and 2147.483647 accepted, so the limit lies between them; one
        // millionth over is neither rounded nor clipped.
        x.setPrecioventa(QStringLiteral("2147.483648"));
        QVERIFY(!TConcepto::saveOrUpdate(x, *m_con));
        x.setPrecioventa(QStringLiteral("2147.483647"));
        QVERIFY(TConcepto::saveOrUpdate(x, *m_con));
    }

    // The company as login and the main window see it, and every finder on
    // exact and near-miss keys.
    void buscadores()
    {
        // Builds one company with every linked record on the fresh copy, so counts such as two
        // branches or three series cover only what this slot inserts.
        TConexionSesion &c = *m_con;
        TCodigopostal cp;
        cp.setCp(QStringLiteral("06600"));
        cp.setEstado(QStringLiteral("CDMX"));
        auto gcp = TCodigopostal::saveOrUpdate(cp, c);
        TDireccion dir;
        dir.setCalle(QStringLiteral("Reforma"));
        // The saved postal code, not cp, is attached, so the address refers to a row that already
        // has a key.
        dir.setCodigopostal(std::shared_ptr<TCodigopostal>(std::move(gcp)));
        auto gdir = std::shared_ptr<TDireccion>(TDireccion::saveOrUpdate(dir, c));
        TDatosfiscales df;
        df.setRfc(QStringLiteral("AAA010101AAA"));
        df.setRazon(QStringLiteral("Empresa Ñandú"));
        df.setDireccion(gdir);
        auto gdf = TDatosfiscales::saveOrUpdate(df, c);
        TContacto contacto;
        auto gcontacto = std::shared_ptr<TContacto>(TContacto::saveOrUpdate(contacto, c));
        // The second call replaces the list: only 5553 is expected later, so numbers from the
        // first call are dropped.
        QVERIFY(TTelefono::actualizaListaTelefonos(*gcontacto, {QStringLiteral("5551"), QStringLiteral("5552")}, c));
        QVERIFY(TTelefono::actualizaListaTelefonos(*gcontacto, {QStringLiteral("5553")}, c));
        QVERIFY(TEmail::actualizaListaEmail(*gcontacto, {QStringLiteral("a@x.mx")}, c));
        TNegocio n;
        n.setNombre(QStringLiteral("Mi empresa"));
        n.setLogonegocio(leeArchivo(Soporte::datos(QStringLiteral("certs/csd/CSD01_AAA010101AAA.cer"))));
        n.setDatosfiscales(*gdf);
        n.setContacto(gcontacto);
        auto gn = TNegocio::saveOrUpdate(n, c);
        QVERIFY(gn);
        const int idN = gn->getIdnegocio();

        TSucursal matriz;
        // The main branch gets SUCURSAL_NO_DEFAULT and the second branch SUCURSAL_DEFAULT; the
        // series created below belong to the second branch only.
        matriz.setNombre(TSucursal::MATRIZ_STRING);
        matriz.setTipo(TSucursal::TIPO_MATRIZ);
        matriz.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
        matriz.setNegocio(*gn);
        matriz.setDireccion(gdir);
        auto gm = TSucursal::saveOrUpdate(matriz, c);
        TSucursal otra;
        otra.setNombre(QStringLiteral("Norte"));
        otra.setTipo(TSucursal::TIPO_SUCURSAL);
        otra.setNumerosucursal(TSucursal::SUCURSAL_DEFAULT);
        // The second branch links by raw company id instead of the saved object; getSucursales
        // later must still count both branches.
        otra.setIdnegociofk(idN);
        auto go = TSucursal::saveOrUpdate(otra, c);
        QVERIFY(gm && go);

        TLicenciaserie lic;
        lic.setRfc(QStringLiteral("PAQ-A"));
        lic.setNegocio(*gn);
        auto glic = TLicenciaserie::saveOrUpdate(lic, c);
        TSerie s1;
        s1.setSerie(QStringLiteral("A"));
        s1.setTipodecomprobante(QStringLiteral("I"));
        // A is the default series of type I; B is a non-default copy of it and NOM has type N, so
        // the branch holds three series, two of type I.
        s1.setIsdefault(1);
        s1.setSucursal(*go);
        s1.setLicenciaSerie(*glic);
        QVERIFY(TSerie::saveOrUpdate(s1, c));
        TSerie s2 = s1;
        s2.setSerie(QStringLiteral("B"));
        s2.setIsdefault(0);
        QVERIFY(TSerie::saveOrUpdate(s2, c));
        TSerie s3 = s1;
        s3.setSerie(QStringLiteral("NOM"));
        s3.setTipodecomprobante(QStringLiteral("N"));
        QVERIFY(TSerie::saveOrUpdate(s3, c));

        // Two certificates differing in the last digit; getByNegocio is expected to return the
        // second one, ending in 1.
        for (int k = 0; k < 2; ++k) {
            TCertificado cert;
            cert.setNegcer(leeArchivo(Soporte::datos(QStringLiteral("certs/csd/CSD01_AAA010101AAA.cer"))));
            cert.setNumcertificado(QStringLiteral("3000100000030000000%1").arg(k));
            cert.setFechacerexpiracion(QDate(2027, 5, 18));
            cert.setNegocio(*gn);
            QVERIFY(TCertificado::saveOrUpdate(cert, c));
        }
        TRegimen reg;
        reg.setDescripcion(QStringLiteral("601 - General de Ley Personas Morales"));
        reg.setPersonafiscal(TRegimen::PERSONA_MORAL);
        auto greg = TRegimen::saveOrUpdate(reg, c);
        TRegimennegocio rn;
        rn.setNegocio(*gn);
        rn.setRegimen(*greg);
        QVERIFY(TRegimennegocio::saveOrUpdate(rn, c));

        TPersona p;
        p.setNombre(QStringLiteral("Ana"));
        p.setContacto(gcontacto);
        auto gp = TPersona::saveOrUpdate(p, c);
        // The password is stored exactly as this text, and getByCorreoElectronico must match it
        // and refuse any other or an empty one.
        const QString digesto = QStringLiteral("d1g3st0");
        TUsuario u;
        u.setEmail(QStringLiteral("ana@x.mx"));
        u.setPassword(digesto);
        u.setIdpersona(*gp);
        auto gu = TUsuario::saveOrUpdate(u, c);
        TUsuarionegocio un;
        un.setUsuario(*gu);
        un.setNegocio(*gn);
        // The permission field is the Signer encryption of the RFC, USR_PASS and the flag list;
        // getUsuariosAndPermisos must return this encrypted text after the email and a bar.
        un.setNivelpermiso(Signer().crypt(QStringLiteral("AAA010101AAA") + USR_PASS + PERMISOS_INICIALES));
        QVERIFY(TUsuarionegocio::saveOrUpdate(un, c));
        // Two images for the same person; getByPersona is expected to return the later one, foto1.
        for (int k = 0; k < 2; ++k) {
            TImagen img;
            img.setIdpersona(gp->getIdpersona());
            img.setImagenperfil(QByteArray("foto") + QByteArray::number(k));
            QVERIFY(TImagen::saveOrUpdate(img, c));
        }

        TImpuesto iva;
        iva.setSiglaimpuesto(QStringLiteral("IVA"));
        iva.setTasa(0.16);
        QVERIFY(TImpuesto::saveOrUpdate(iva, c));
        TUnidadmedida um;
        um.setNombreunidadmedida(QStringLiteral("Pieza"));
        QVERIFY(TUnidadmedida::saveOrUpdate(um, c));
        TMetodopago mp;
        mp.setCodigo(QStringLiteral("PUE"));
        QVERIFY(TMetodopago::saveOrUpdate(mp, c));
        TFormapago fp;
        fp.setDescripcion(TFormapago::FORMAPAGO_UNASOLA_EX_LOWER);
        QVERIFY(TFormapago::saveOrUpdate(fp, c));
        TConcepto con;
        con.setDescripcion(QStringLiteral("Tornillo"));
        con.setNegocio(*gn);
        // The concept is saved as inactive, which makes the lookup with the extra true argument
        // return -1 further down.
        con.setStatus(TConcepto::ESTADO_INACTIVO);
        auto gcon = TConcepto::saveOrUpdate(con, c);
        TConcepto parte;
        parte.setDescripcion(QStringLiteral("Rosca"));
        parte.setIdnegociofk(idN);
        // Giving a concept a parent writes one CONCEPTOPARTE row linked to the parent, counted
        // right after.
        parte.setConceptoPadre(*gcon);
        QVERIFY(TConcepto::saveOrUpdate(parte, c));
        QCOMPARE(consultaDirecta(QStringLiteral("SELECT COUNT(*) FROM CONCEPTOPARTE WHERE IDCONCEPTOFK = ?"),
                                 {gcon->getIdconcepto()})
                     .toInt(),
                 1);
        TDatosfiscales dfc;
        dfc.setRfc(QStringLiteral("XAXX010101000"));
        auto gdfc = TDatosfiscales::saveOrUpdate(dfc, c);
        TCliente cli;
        cli.setDatosfiscales(*gdfc);
        cli.setNegocio(*gn);
        cli.setStatus(TCliente::ESTATUS_ACTIVO);
        QVERIFY(TCliente::saveOrUpdate(cli, c));
        TComprobante comp;
        comp.setUuid(QStringLiteral("6F5A3B1E-0000-4000-8000-000000000001"));
        comp.setNegocio(*gn);
        TDonataria don;
        don.setLeyenda(QStringLiteral("Donativo"));
        // Saving the invoice also saves the attached donataria: the returned record holds it with
        // a key, and IDDONATARIAFK equals that key.
        comp.setDonataria(don);
        auto gcomp = TComprobante::saveOrUpdate(comp, c);
        QVERIFY(gcomp && gcomp->getDonataria() && gcomp->getDonataria()->getIddonataria() > 0);
        QCOMPARE(gcomp->getIddonatariafk(), gcomp->getDonataria()->getIddonataria());
        TEmpleado emp;
        emp.setCurp(QStringLiteral("GODE561231HDFRRN04"));
        auto gemp = TEmpleado::saveOrUpdate(emp, c);
        TNominacomprobante rec;
        rec.setComprobante(*gcomp);
        rec.setEmpleadonomina(*gemp);
        auto grec = TNominacomprobante::saveOrUpdate(rec, c);
        QVERIFY(grec);
        // The receipt reloaded by key carries its employee record with the CURP that was saved.
        QCOMPARE(TNominacomprobante::getById(grec->getIdnominacomprobante(), c)->getEmpleadonomina()->getCurp(),
                 emp.getCurp());
        TPercepcion per;
        per.setIdrecibonomina(*grec);
        per.setImportegravado(QStringLiteral("100.5"));
        // Amounts come back with four decimals: 100.5 becomes 100.5000.
        QCOMPARE(TPercepcion::saveOrUpdate(per, c)->getImportegravado(), QStringLiteral("100.5000"));
        TDeduccion ded;
        ded.setReciboj(*grec);
        ded.setImportegravado(QStringLiteral("7.25"));
        QCOMPARE(TDeduccion::saveOrUpdate(ded, c)->getImporte(), QStringLiteral("7.2500"));

        // Loaded with their links, as login and the main window read them.
        const auto neg = TNegocio::getByRFC(QStringLiteral("AAA010101AAA"), c);
        QVERIFY(neg);
        QCOMPARE(neg->getDatosfiscales()->getRfc(), QStringLiteral("AAA010101AAA"));
        QCOMPARE(neg->getDatosfiscales()->getRazon(), QStringLiteral("Empresa Ñandú"));
        QCOMPARE(neg->getDatosfiscales()->getDireccion()->getCodigopostal()->getCp(), QStringLiteral("06600"));
        // The logo blob reads back byte for byte equal to the certificate file it was loaded from.
        QCOMPARE(neg->getLogonegocio(), n.getLogonegocio());
        QCOMPARE(int(neg->getSucursales().size()), 2);
        // Only the list from the second actualizaListaTelefonos call remains.
        QCOMPARE(neg->getContacto()->getTelefonos().size(), size_t(1));
        QCOMPARE(neg->getContacto()->getTelefonos().front()->getNumero(), QStringLiteral("5553"));
        QCOMPARE(neg->getContacto()->getEmails().front()->getEmail(), QStringLiteral("a@x.mx"));
        QCOMPARE(neg->getRegimenes().size(), size_t(1));
        const auto usr = TUsuario::getByCorreoElectronico(QStringLiteral("ana@x.mx"), digesto, c);
        QVERIFY(usr);
        QCOMPARE(usr->getIdpersona()->getNombre(), QStringLiteral("Ana"));
        QCOMPARE(TCertificado::getByNegocio(*neg, c)->getNumcertificado(), QStringLiteral("30001000000300000001"));
        QCOMPARE(TImagen::getByPersona(*gp, c)->getImagenperfil(), QByteArray("foto1"));
        // Only the second branch has series, and A is its default of type I.
        QCOMPARE(TSerie::getDefaultBySucursalAndTipoObj(*go, QStringLiteral("I"), c)->getSerie(), QStringLiteral("A"));
        QCOMPARE(TSucursal::getByTipoAndNegocio(TSucursal::TIPO_MATRIZ, idN, c).front()->getNombre(),
                 TSucursal::MATRIZ_STRING);
        QCOMPARE(TUsuario::getUsuariosAndPermisos(idN, c),
                 QStringList{QStringLiteral("ana@x.mx|") + un.getNivelpermiso()});
        QCOMPARE(TConcepto::getIDDescripcion_Negocio(QStringLiteral("Tornillo"), *neg, c), gcon->getIdconcepto());
        // With the extra true argument the same search yields -1 for this inactive concept.
        QCOMPARE(TConcepto::getIDDescripcion_Negocio(QStringLiteral("Tornillo"), *neg, c, true), -1);

        // Each case names a lookup, runs it only when the loop calls it, and states whether it
        // should find something; the near misses vary case, add a space or letter, shorten the
        // text or use another id.
        struct Caso {
            const char *que;
            std::function<bool()> halla;
            bool esperado;
        };
        const QString rfc = QStringLiteral("AAA010101AAA");
        const std::vector<Caso> casos{
            {"negocio por RFC", [&] { return !!TNegocio::getByRFC(rfc, c); }, true},
            {"negocio por RFC en minúsculas", [&] { return !!TNegocio::getByRFC(rfc.toLower(), c); }, false},
            {"negocio por RFC con espacio", [&] { return !!TNegocio::getByRFC(rfc + QLatin1Char(' '), c); }, false},
            {"negocio por RFC más largo", [&] { return !!TNegocio::getByRFC(rfc + QLatin1Char('X'), c); }, false},
            {"negocio por id", [&] { return !!TNegocio::getById(idN, c); }, true},
            {"negocio por otro id", [&] { return !!TNegocio::getById(idN + 1, c); }, false},
            {"usuario con digesto ajeno",
             [&] { return !!TUsuario::getByCorreoElectronico(QStringLiteral("ana@x.mx"), QStringLiteral("otro"), c); },
             false},
            {"usuario con digesto vacío",
             [&] { return !!TUsuario::getByCorreoElectronico(QStringLiteral("ana@x.mx"), QString(), c); }, false},
            {"usuario por correo", [&] { return !!TUsuario::getInfoByEmail(QStringLiteral("ana@x.mx"), c); }, true},
            {"usuario por correo en mayúsculas",
             [&] { return !!TUsuario::getInfoByEmail(QStringLiteral("ANA@x.mx"), c); }, false},
            {"verificaEMail", [&] { return TUsuario::verificaEMail(QStringLiteral("ana@x.mx"), c); }, true},
            {"verificaEMail ajeno", [&] { return TUsuario::verificaEMail(QStringLiteral("b@x.mx"), c); }, false},
            {"verificaContraseña", [&] { return TUsuario::verificaContraseña(QStringLiteral("ana@x.mx"), digesto, c); },
             true},
            {"verificaContraseña errónea",
             [&] { return TUsuario::verificaContraseña(QStringLiteral("ana@x.mx"), QStringLiteral("x"), c); }, false},
            {"enlace usuario-negocio", [&] { return !!TUsuarionegocio::getByUsuarioAndNegocio(*gu, *neg, c); }, true},
            {"enlace con otro negocio",
             [&] { return !!TUsuarionegocio::getByUsuarioAndNegocio(gu->getIdusuario(), idN + 1, c); }, false},
            {"sucursal por nombre",
             [&] { return !!TSucursal::getByNombreAndNegocio(QStringLiteral("Norte"), *neg, c); }, true},
            {"sucursal por nombre parcial",
             [&] { return !!TSucursal::getByNombreAndNegocio(QStringLiteral("Nort"), *neg, c); }, false},
            {"sucursal de otro negocio",
             [&] { return !!TSucursal::getByNombreAndNegocio(QStringLiteral("Norte"), idN + 1, c); }, false},
            {"sucursales de otro tipo", [&] { return TSucursal::getByTipoAndNegocio(3, idN, c).size() == 1; }, false},
            {"sucursales del negocio", [&] { return TSucursal::getArrayByNegocio(idN, c).size() == 2; }, true},
            {"sucursales de otro negocio", [&] { return !TSucursal::getArrayByNegocio(idN + 1, c).empty(); }, false},
            {"serie por defecto de tipo E",
             [&] { return !!TSerie::getSerieDefaultBySucursalAndTipo(*go, QStringLiteral("E"), c); }, false},
            {"serie por defecto en la matriz",
             [&] { return !!TSerie::getDefaultBySucursalAndTipoObj(*gm, QStringLiteral("I"), c); }, false},
            {"serie por texto y sucursal", [&] { return !!TSerie::getBySerieAndSucursal(QStringLiteral("B"), *go, c); },
             true},
            {"serie por texto en minúsculas",
             [&] { return !!TSerie::getBySerieAndSucursal(QStringLiteral("b"), *go, c); }, false},
            {"serie por nombre de sucursal",
             [&] { return !!TSerie::getByNombreAndNombreSucursal(QStringLiteral("NOM"), QStringLiteral("Norte"), c); },
             true},
            {"serie en otra sucursal",
             [&] { return !!TSerie::getByNombreAndNombreSucursal(QStringLiteral("NOM"), TSucursal::MATRIZ_STRING, c); },
             false},
            {"series de tipo I",
             [&] { return TSerie::getArrayBySucursalAndTipo(*go, QStringLiteral("I"), c).size() == 2; }, true},
            {"series de la sucursal", [&] { return TSerie::getArrayBySucursal(*go, c).size() == 3; }, true},
            {"series de la matriz", [&] { return !TSerie::getArrayBySucursal(*gm, c).empty(); }, false},
            {"licencias del negocio", [&] { return TLicenciaserie::getByNegocio(*neg, c).size() == 1; }, true},
            {"licencia por texto",
             [&] { return !!TLicenciaserie::getBySerieAndNegocio(QStringLiteral("PAQ-A"), *neg, c); }, true},
            {"licencia por otro texto",
             [&] { return !!TLicenciaserie::getBySerieAndNegocio(QStringLiteral("PAQ"), *neg, c); }, false},
            {"certificado de otro negocio", [&] { return !!TCertificado::getByNegocio(idN + 1, c); }, false},
            {"imagen de otra persona", [&] { return !!TImagen::getByPersona(gp->getIdpersona() + 1, c); }, false},
            {"régimen por descripción", [&] { return !!TRegimen::getByDescripcion(reg.getDescripcion(), c); }, true},
            {"régimen por descripción recortada",
             [&] { return !!TRegimen::getByDescripcion(QStringLiteral("601"), c); }, false},
            {"enlace de régimen", [&] { return !!TRegimennegocio::getByNegocio(*neg, c); }, true},
            {"regímenes de otro negocio", [&] { return !TRegimennegocio::getRegimenesByNegocio(idN + 1, c).empty(); },
             false},
            {"impuesto por sigla y tasa",
             [&] { return !!TImpuesto::getBySiglaAndTasa(QStringLiteral("IVA"), 0.16, c); }, true},
            {"impuesto por tasa en texto",
             [&] { return !!TImpuesto::getBySiglaAndTasa(QStringLiteral("IVA"), QStringLiteral("0.160000"), c); },
             true},
            {"impuesto con otra tasa",
             [&] { return !!TImpuesto::getBySiglaAndTasa(QStringLiteral("IVA"), 0.160001, c); }, false},
            {"impuesto retenido", [&] { return !!TImpuesto::getBySiglaAndTasa(QStringLiteral("IVA"), -1.0, c); },
             false},
            {"código postal", [&] { return !!TCodigopostal::getByCP(QStringLiteral("06600"), c); }, true},
            {"código postal sin cero", [&] { return !!TCodigopostal::getByCP(QStringLiteral("6600"), c); }, false},
            {"comprobante por UUID", [&] { return !!TComprobante::getByUUIDAndNegocio(comp.getUuid(), *neg, c); },
             true},
            {"comprobante de otro negocio",
             [&] { return !!TComprobante::getByUUIDAndNegocio(comp.getUuid(), idN + 1, c); }, false},
            {"unidad por nombre", [&] { return !!TUnidadmedida::getByNombreUnidadMedida(QStringLiteral("Pieza"), c); },
             true},
            {"unidad en mayúsculas",
             [&] { return !!TUnidadmedida::getByNombreUnidadMedida(QStringLiteral("PIEZA"), c); }, false},
            {"método de pago", [&] { return !!TMetodopago::getByCodigo(QStringLiteral("PUE"), c); }, true},
            {"método de pago ajeno", [&] { return !!TMetodopago::getByCodigo(QStringLiteral("PPD"), c); }, false},
            {"forma de pago", [&] { return !!TFormapago::getByDescripcion(TFormapago::FORMAPAGO_UNASOLA_EX_LOWER, c); },
             true},
            {"forma de pago en mayúsculas",
             [&] { return !!TFormapago::getByDescripcion(TFormapago::FORMAPAGO_UNASOLA_EX_UPPER, c); }, false},
            {"empleado por CURP", [&] { return !!TEmpleado::getByCURP(emp.getCurp(), c); }, true},
            {"empleado por otra CURP", [&] { return !!TEmpleado::getByCURP(QStringLiteral("X"), c); }, false},
            {"concepto por descripción",
             [&] { return !!TConcepto::getByDescripcion(QStringLiteral("Tornillo"), idN, c); }, true},
            {"concepto de otro negocio",
             [&] { return !!TConcepto::getByDescripcion(QStringLiteral("Tornillo"), idN + 1, c); }, false},
            {"cliente por RFC", [&] { return !!TCliente::getByRFC(QStringLiteral("XAXX010101000"), *neg, c); }, true},
            {"cliente de otro negocio",
             [&] { return !!TCliente::getByRFC(QStringLiteral("XAXX010101000"), idN + 1, c); }, false},
            {"cliente con RFC del emisor", [&] { return !!TCliente::getByRFC(rfc, *neg, c); }, false},
        };
        // The case name is the failure message, so a failing lookup is reported by its
        // description.
        for (const auto &k : casos)
            QVERIFY2(k.halla() == k.esperado, k.que);
    }

    // Each row gives the flag list to encrypt and the expected grant of the eight codes in order:
    // -1 or TRUE grants, 0 or FALSE denies. Entries after the eighth do not change the digits, and
    // a list cut after two flags grants only the first two codes.
    void permisos_data()
    {
        QTest::addColumn<QString>("banderas");
        QTest::addColumn<QString>("esperado"); // one digit per permission, 1 granted
        QTest::newRow("iniciales") << PERMISOS_INICIALES << QStringLiteral("11111111");
        QTest::newRow("-1/0") << QStringLiteral("|-1|0|-1|0|0|-1|0|-1|TRUE|TRUE|TRUE|TRUE")
                              << QStringLiteral("10100101");
        QTest::newRow("TRUE/FALSE") << QStringLiteral(
            "|FALSE|TRUE|TRUE|FALSE|TRUE|FALSE|FALSE|TRUE|TRUE|TRUE|TRUE|TRUE")
                                    << QStringLiteral("01101001");
        QTest::newRow("ninguno") << QStringLiteral("|0|0|0|0|0|0|0|0|TRUE|TRUE|TRUE|TRUE")
                                 << QStringLiteral("00000000");
        QTest::newRow("cortada") << QStringLiteral("|-1|-1") << QStringLiteral("11000000");
    }

    void permisos()
    {
        QFETCH(QString, banderas);
        QFETCH(QString, esperado);
        // Before a UsuarioNegocio is installed, getPermiso denies.
        QVERIFY(!Sistema::getPermiso(CODIGO_BRIDGE_TXT)); // no session
        TUsuarionegocio un;
        // Same layout as in buscadores: the encrypted RFC, USR_PASS and this row's flags.
        un.setNivelpermiso(Signer().crypt(QStringLiteral("AAA010101AAA") + USR_PASS + banderas));
        // getPermiso reads Sistema::UsuarioNegocio, so the record is installed there; cleanup ends
        // the session after each row.
        Sistema::UsuarioNegocio = std::make_unique<TUsuarionegocio>(un);
        // Position i of esperado belongs to codigos[i]; e.g. row -1/0 grants BRIDGE_TXT,
        // PRODUCTOS, CLIENTES and PERMISOS.
        const quint8 codigos[] = {CODIGO_BRIDGE_TXT,  CODIGO_REPORTES, CODIGO_PRODUCTOS, CODIGO_NOMINA,
                                  CODIGO_FACTURACION, CODIGO_CLIENTES, CODIGO_RESPALDOS, CODIGO_PERMISOS};
        for (int i = 0; i < 8; ++i)
            QVERIFY2(Sistema::getPermiso(codigos[i]) == (esperado.at(i) == QLatin1Char('1')),
                     qPrintable(QString::number(i + 1)));
        // Codes 0 and 9 must be denied for every row.
        QVERIFY(!Sistema::getPermiso(0));
        QVERIFY(!Sistema::getPermiso(9));
        // A string that does not decrypt grants nothing.
        Sistema::UsuarioNegocio->setNivelpermiso(banderas);
        QVERIFY(!Sistema::getPermiso(CODIGO_BRIDGE_TXT));
    }

    void sesion()
    {
        TDatosfiscales df;
        df.setRfc(QStringLiteral("AAA010101AAA"));
        TNegocio n;
        n.setDatosfiscales(*TDatosfiscales::saveOrUpdate(df, *m_con));
        auto gn = TNegocio::saveOrUpdate(n, *m_con);
        // Three branches: index 0 is the main one and only index 2 carries the default mark.
        for (int k = 0; k < 3; ++k) {
            TSucursal s;
            s.setTipo(k == 0 ? TSucursal::TIPO_MATRIZ : TSucursal::TIPO_SUCURSAL);
            s.setNumerosucursal(k == 2 ? TSucursal::SUCURSAL_DEFAULT : TSucursal::SUCURSAL_NO_DEFAULT);
            s.setNegocio(*gn);
            QVERIFY(TSucursal::saveOrUpdate(s, *m_con));
        }
        const QString archivo = m_con->getDatabase();
        // Connection factory handed to initNegocio: it opens the test's file for the one known RFC
        // and returns null for any other, which makes initNegocio fail.
        const auto abre = [&](const QString &rfc) -> std::unique_ptr<TConexionSesion> {
            if (rfc != QStringLiteral("AAA010101AAA"))
                return nullptr;
            auto k = std::make_unique<TConexionSesion>();
            k->setDatabase(archivo);
            return k;
        };
        // An unknown RFC makes initNegocio fail and leaves Sistema::Negocio unset.
        QVERIFY(!Sistema::initNegocio(QStringLiteral("BBB010101BBB"), abre));
        QVERIFY(!Sistema::Negocio);
        QVERIFY(Sistema::initNegocio(QStringLiteral("AAA010101AAA"), abre));
        QCOMPARE(Sistema::Negocio->getIdnegocio(), gn->getIdnegocio());
        // sucursalIndex points at the branch marked default, here the third one.
        QCOMPARE(Sistema::sucursalIndex, 2);
        // A company alone is not a valid session; initNuevoNegocio with a user-company link
        // completes it and fills Sistema::Usuario.
        QVERIFY(!Sistema::sesionValida());
        TUsuario u;
        u.setEmail(QStringLiteral("a@x.mx"));
        auto gu = TUsuario::saveOrUpdate(u, *Sistema::Conexion);
        TUsuarionegocio un;
        un.setUsuario(*gu);
        un.setNegocio(*gn);
        Sistema::initNuevoNegocio(*TUsuarionegocio::saveOrUpdate(un, *Sistema::Conexion));
        QVERIFY(Sistema::sesionValida());
        QCOMPARE(Sistema::Usuario->getEmail(), QStringLiteral("a@x.mx"));
        // The main window moves the default mark; the index follows the database.
        auto primera = Sistema::Negocio->getSucursales().at(0);
        auto tercera = Sistema::Negocio->getSucursales().at(2);
        tercera->setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
        primera->setNumerosucursal(TSucursal::SUCURSAL_DEFAULT);
        QVERIFY(TSucursal::saveOrUpdate(*tercera, *Sistema::Conexion)
                && TSucursal::saveOrUpdate(*primera, *Sistema::Conexion));
        Sistema::actualizaSucursales();
        QCOMPARE(Sistema::sucursalIndex, 0);
        Sistema::cerrarSesion();
        QVERIFY(!Sistema::sesionValida());
        // cerrarSesion clears the connection, user and company globals together.
        QVERIFY(!Sistema::Conexion && !Sistema::Usuario && !Sistema::Negocio);
    }

    // A worker thread uses the same connection object: it gets its own Qt
    // connection to the same file, and it is closed when the thread ends.
    void hiloConSuConexion()
    {
        TContacto a;
        auto ga = TContacto::saveOrUpdate(a, *m_con);
        QVERIFY(ga);
        // Name of the Qt connection the main thread uses; it must stay open after the thread
        // finishes.
        const QString principal = m_con->nombreConexion();
        QVERIFY(QSqlDatabase::database(principal, false).isOpen());

        QString nombreHilo;
        bool leyo = false;
        int escrito = 0;
        // The lambda captures locals by reference; they are read only after wait returns, when the
        // thread has finished writing them.
        QThread *hilo = QThread::create([&] {
            nombreHilo = m_con->nombreConexion();
            leyo = !!TContacto::getById(ga->getIdcontacto(), *m_con);
            TContacto b;
            b.setUltimamodificacionpor(0);
            if (auto gb = TContacto::saveOrUpdate(b, *m_con))
                escrito = gb->getIdcontacto();
        });
        hilo->start();
        // Waits up to 60 seconds, so a hang fails the test instead of blocking the suite.
        QVERIFY(hilo->wait(60000));
        delete hilo;
        // A different name shows that the same TConexionSesion gave the thread a separate Qt
        // connection.
        QVERIFY(nombreHilo != principal);
        QVERIFY(leyo);
        // The thread's insert got a key past the contact saved before it.
        QVERIFY(escrito > ga->getIdcontacto());
        // The row written from the thread is visible from the main connection.
        QVERIFY(TContacto::getById(escrito, *m_con));
        // Once the thread has ended, its connection name is no longer registered with
        // QSqlDatabase.
        QVERIFY(!QSqlDatabase::contains(nombreHilo));
        QVERIFY(QSqlDatabase::database(principal, false).isOpen());
    }

    void transaccion()
    {
        // Counts rows of a table through the connection handle; a failed query counts as 0.
        const auto cuenta = [&](const char *tabla) {
            return consultaDirecta(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabla)).toInt();
        };
        {
            // Transaction scope: leaving the block without commit undoes the contact and person
            // saved inside it.
            TTransaccion t(*m_con);
            QVERIFY(t.activa());
            TContacto c;
            auto gc = TContacto::saveOrUpdate(c, *m_con);
            QVERIFY(gc);
            TPersona p;
            p.setContacto(*gc);
            QVERIFY(TPersona::saveOrUpdate(p, *m_con));
            TSucursal s; // refers to a company that does not exist
            s.setTipo(TSucursal::TIPO_MATRIZ);
            s.setIdnegociofk(999);
            // The failed save also leaves an error message on the connection.
            QVERIFY(!TSucursal::saveOrUpdate(s, *m_con));
            QVERIFY(!m_con->ultimoError().isEmpty());
        }
        // Both inserts from the first block are gone once it ends without commit.
        QCOMPARE(cuenta("CONTACTO"), 0);
        QCOMPARE(cuenta("PERSONA"), 0);
        {
            TTransaccion t(*m_con);
            TContacto c;
            QVERIFY(TContacto::saveOrUpdate(c, *m_con));
            // Committing makes the insert survive the end of the scope.
            QVERIFY(t.commit());
        }
        QCOMPARE(cuenta("CONTACTO"), 1);
        // A failed statement outside a transaction leaves the connection usable.
        TSucursal s;
        QVERIFY(!TSucursal::saveOrUpdate(s, *m_con)); // TIPO is NOT NULL
        // A new contact saves right after the failure, giving two rows in total.
        QVERIFY(TContacto::saveOrUpdate(TContacto(), *m_con));
        QCOMPARE(cuenta("CONTACTO"), 2);
        // The log names the failure and never the password.
        const QString log = QString::fromUtf8(leeArchivo(archivoLog(Sistema::exePath)));
        QVERIFY(log.contains(QStringLiteral("SUCURSAL")));
        QVERIFY(!log.contains(TSettings::texto(Ajuste::DbPasswordAdmin)));
    }
};

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(TstFicheral)
#include "tst_ficheral.moc"
