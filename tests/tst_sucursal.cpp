/*
 * Tests two operations on a freshly created company whose owner is logged in. The first moves the
 * "worked in" mark (`NUMEROSUCURSAL`) between branches with `ConfiguraEmpresa::cambiaSucursal`.
 * The second adds series through `SeriesServicio::agrega`. `init` builds the company, which sets
 * the global `Sistema::Negocio` and `Sistema::Conexion`, and `cleanup` discards it. Helpers read
 * the `SUCURSAL` rows straight from the database and format them the same way as the in-memory
 * list, so stored data and memory can be compared. Failure cases use Firebird triggers to make the
 * database refuse a write and then check that nothing stays.
 */
#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "EmpresaConSesion.h"
#include "Errores.h"
#include "SeriesServicio.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kRfc = QStringLiteral("AAA010101AAA");
const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");

} // namespace

// The branch worked in and the series of a branch, stored without a window,
// on a company made the way the program makes it, its owner logged in.
class TstSucursal : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::EmpresaConSesion> m_empresa;

    // This is valid only between `init` and `cleanup`, while a company session is open.
    TConexionSesion &conexion() const { return *Sistema::Conexion; }

    // Each branch of the company as "NOMBRE=mark", in the order stored.
    QStringList marcasGuardadas() const
    {
        // Only branches of the current company are read, in insertion order, so positions match
        // the loaded list.
        QSqlQuery q(conexion().baseDatos());
        q.prepare(
            QStringLiteral("SELECT NOMBRE, NUMEROSUCURSAL FROM SUCURSAL WHERE IDNEGOCIOFK = ? ORDER BY IDSUCURSAL"));
        q.addBindValue(Sistema::Negocio->getIdnegocio());
        QStringList r;
        if (!q.exec())
            return {q.lastError().text()};
        while (q.next())
            r << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return r;
    }

    // This produces the same "NOMBRE=mark" strings from memory as `marcasGuardadas` does from the
    // database.
    static QStringList marcas(const std::vector<std::shared_ptr<TSucursal>> &lista)
    {
        QStringList r;
        for (const auto &s : lista)
            r << s->getNombre() + QLatin1Char('=') + QString::number(s->getNumerosucursal());
        return r;
    }

    bool ejecuta(const QString &sql) const
    {
        QSqlQuery q(conexion().baseDatos());
        if (q.exec(sql))
            return true;
        // The database error is logged, because callers only see false.
        qWarning() << q.lastError().text();
        return false;
    }

private slots:
    void init()
    {
        // The previous company's session is discarded before a new one is created, so the two
        // never exist side by side.
        m_empresa.reset();
        TDatosEmpresaNueva d = Soporte::datosEmpresa(kRfc, kEmail, kPassword);
        d.nombre = QStringLiteral("Ana");
        d.apellidoPaterno = QStringLiteral("López");
        m_empresa = std::make_unique<Soporte::EmpresaConSesion>(d);
        // If the company could not be set up, its error text is reported.
        QVERIFY2(m_empresa->lista(), qPrintable(m_empresa->error()));
        QVERIFY(Sistema::Negocio && Sistema::Conexion);
    }
    void cleanup() { m_empresa.reset(); }

    // Both marks move together; the list then holds the branches as stored.
    // A single branch stays the one worked in.
    void cambia()
    {
        Sistema::Negocio->cargaSucursales(conexion());
        auto &lista = Sistema::Negocio->getSucursales();
        // A new company starts with just one branch, the main office.
        QCOMPARE(lista.size(), size_t(1));
        const QString matriz = lista[0]->getNombre();
        // Moving from index 0 to itself sets that branch's mark to 1.
        ConfiguraEmpresa::cambiaSucursal(lista, 0, 0, conexion());
        // For example, a main office named M is stored as `M=1`.
        QCOMPARE(marcasGuardadas(), QStringList{matriz + QStringLiteral("=1")});
        QCOMPARE(marcas(lista), marcasGuardadas());

        for (const QString &nombre : {QStringLiteral("Norte"), QStringLiteral("Sur")}) {
            TSucursal s;
            s.setNombre(nombre);
            s.setTipo(TSucursal::TIPO_SUCURSAL);
            // Both new branches are stored without the mark, so the main office keeps it.
            s.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
            s.setIdnegociofk(Sistema::Negocio->getIdnegocio());
            QVERIFY(TSucursal::saveOrUpdate(s, conexion()));
        }
        // The list is cleared before reloading so that it holds only what is stored.
        lista.clear();
        Sistema::Negocio->cargaSucursales(conexion());
        QCOMPARE(marcas(lista), marcasGuardadas());

        // Moving from 0 to 2 clears the main office's mark and sets Sur's, which gives `=0`,
        // `Norte=0`, `Sur=1`.
        ConfiguraEmpresa::cambiaSucursal(lista, 0, 2, conexion());
        const QStringList esperadas{matriz + QStringLiteral("=0"), QStringLiteral("Norte=0"), QStringLiteral("Sur=1")};
        QCOMPARE(marcasGuardadas(), esperadas);
        QCOMPARE(marcas(lista), esperadas);
        // Moving from 2 to 1 hands the mark from Sur to Norte.
        ConfiguraEmpresa::cambiaSucursal(lista, 2, 1, conexion());
        QCOMPARE(marcasGuardadas(),
                 (QStringList{matriz + QStringLiteral("=0"), QStringLiteral("Norte=1"), QStringLiteral("Sur=0")}));
        QCOMPARE(marcas(lista), marcasGuardadas());
        // Index 3 is out of range for three branches, so the call throws. Neither the list nor the
        // database changes.
        QVERIFY_THROWS_EXCEPTION(TError, ConfiguraEmpresa::cambiaSucursal(lista, 1, 3, conexion()));
        QCOMPARE(marcas(lista), marcasGuardadas());
    }

    // The database refuses the second mark: the first one, already written
    // in the transaction, is undone too, and the list keeps what it held.
    void fallaLaSegundaMarca()
    {
        TSucursal s;
        s.setNombre(QStringLiteral("Norte"));
        s.setTipo(TSucursal::TIPO_SUCURSAL);
        s.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
        s.setIdnegociofk(Sistema::Negocio->getIdnegocio());
        QVERIFY(TSucursal::saveOrUpdate(s, conexion()));
        // The trigger refuses only the update that gives Norte the mark. Clearing the first
        // branch's mark succeeds, and the second write fails inside the same transaction.
        QVERIFY(ejecuta(QStringLiteral("CREATE EXCEPTION E_PRUEBA_SUCURSAL 'sucursal rechazada'")));
        QVERIFY(ejecuta(QStringLiteral("CREATE TRIGGER T_PRUEBA_SUCURSAL FOR SUCURSAL BEFORE UPDATE AS BEGIN "
                                       "IF (NEW.NOMBRE = 'Norte' AND NEW.NUMEROSUCURSAL = 1) THEN "
                                       "EXCEPTION E_PRUEBA_SUCURSAL; END")));
        // The list is reloaded so that it holds both stored branches, with the main office first
        // and marked.
        Sistema::Negocio->getSucursales().clear();
        Sistema::Negocio->cargaSucursales(conexion());
        auto &lista = Sistema::Negocio->getSucursales();
        const QStringList antes = marcasGuardadas();
        QCOMPARE(antes.size(), 2);
        QVERIFY(antes[0].endsWith(QStringLiteral("=1")));
        // The shared pointers are kept so the test can check that the same objects stay at the
        // same positions after the failure.
        const auto primera = lista[0];
        const auto segunda = lista[1];

        try {
            ConfiguraEmpresa::cambiaSucursal(lista, 0, 1, conexion());
            QFAIL("the change was not refused");
        } catch (const TError &e) {
            const QString motivo = QString::fromUtf8(e.what());
            // The message starts with the operation's own sentence and then carries the database's
            // refusal text.
            QVERIFY2(motivo.startsWith(QStringLiteral("No se pudo cambiar de sucursal: ")), qPrintable(motivo));
            QVERIFY2(motivo.contains(QStringLiteral("sucursal rechazada")), qPrintable(motivo));
        }
        // The first mark, which had already been written, was rolled back as well.
        QCOMPARE(marcasGuardadas(), antes);
        QCOMPARE(lista[0], primera);
        QCOMPARE(lista[1], segunda);
        QCOMPARE(marcas(lista), antes);
    }

    // A series as the series dialog hands it: the first of its type in the
    // branch becomes the default; each refusal stores nothing and says why.
    void serie_data()
    {
        QTest::addColumn<QString>("sucursal"); // empty: the main office
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("folio");
        QTest::addColumn<QString>("mensaje"); // empty: stored
        QTest::addColumn<QStringList>("despues");
        // Every row starts from series A of type I, folio 1, as the default. A refused row must
        // leave only that series.
        const QStringList soloA{QStringLiteral("A|I|1|1")};
        QTest::newRow("otra del mismo tipo")
            << QString() << QStringLiteral(" B ") << QStringLiteral("I") << QStringLiteral(" 25 ") << QString()
            << QStringList{soloA[0], QStringLiteral("B|I|25|0")};
        // P1 is the first series of type P in the branch, so it becomes that type's default.
        QTest::newRow("primera de otro tipo")
            << QString() << QStringLiteral("P1") << QStringLiteral("P") << QStringLiteral("7") << QString()
            << QStringList{soloA[0], QStringLiteral("P1|P|7|1")};
        QTest::newRow("sucursal inexistente") << QStringLiteral("Nadie") << QStringLiteral("B") << QStringLiteral("I")
                                              << QStringLiteral("1") << ERR_ELEGIR_SUCURSAL << soloA;
        QTest::newRow("sin serie") << QString() << QStringLiteral("  ") << QStringLiteral("I") << QStringLiteral("1")
                                   << ERR_ELEGIR_SERIE << soloA;
        QTest::newRow("tipo desconocido") << QString() << QStringLiteral("B") << QStringLiteral("X")
                                          << QStringLiteral("1") << ERR_ELEGIR_TIPO << soloA;
        QTest::newRow("sin folio") << QString() << QStringLiteral("B") << QStringLiteral("I") << QStringLiteral(" ")
                                   << ERR_ELEGIR_FOLIO_INICIAL << soloA;
        QTest::newRow("folio cero") << QString() << QStringLiteral("B") << QStringLiteral("I") << QStringLiteral("0")
                                    << ERR_FOLIO_INICIAL_NO_VALIDO << soloA;
        // 2147483648 is one more than the largest 32-bit signed integer, so it does not fit the
        // column.
        QTest::newRow("folio mayor que la columna")
            << QString() << QStringLiteral("B") << QStringLiteral("I") << QStringLiteral("2147483648")
            << ERR_FOLIO_INICIAL_NO_VALIDO << soloA;
        // The name A is refused even with a different type.
        QTest::newRow("serie repetida") << QString() << QStringLiteral("A") << QStringLiteral("E")
                                        << QStringLiteral("3") << ERR_SERIE_EXISTENTE << soloA;
    }
    void serie()
    {
        QFETCH(QString, sucursal);
        QFETCH(QString, serie);
        QFETCH(QString, tipo);
        QFETCH(QString, folio);
        QFETCH(QString, mensaje);
        QFETCH(QStringList, despues);
        Sistema::Negocio->cargaSucursales(conexion());
        const QString matriz = Sistema::Negocio->getSucursales().at(0)->getNombre();
        const int usuario = Sistema::Usuario->getIdusuario();
        // Series A is added first in the main office, so each row sees one existing default of
        // type I.
        auto primera = SeriesServicio::agrega({matriz, QStringLiteral("A"), QStringLiteral("I"), QStringLiteral("1")},
                                              *Sistema::Negocio, usuario, conexion());
        QVERIFY(primera);
        QCOMPARE(primera->getSerie(), QStringLiteral("A"));
        try {
            // An empty branch column means the main office.
            SeriesServicio::agrega({sucursal.isEmpty() ? matriz : sucursal, serie, tipo, folio}, *Sistema::Negocio,
                                   usuario, conexion());
            // Reaching this line when the row expects a message means the call should have thrown.
            QVERIFY2(mensaje.isEmpty(), "not refused");
        } catch (const TError &e) {
            // The whole message must match the constant exactly.
            QCOMPARE(QString::fromUtf8(e.what()), mensaje);
        }
        QSqlQuery q(conexion().baseDatos());
        QVERIFY(
            q.exec(QStringLiteral("SELECT SERIE, TIPODECOMPROBANTE, NOFOLIOACTUAL, ISDEFAULT, ULTIMAMODIFICACIONPOR "
                                  "FROM SERIE ORDER BY IDSERIE")));
        QStringList guardadas;
        while (q.next()) {
            // Each stored row becomes "SERIE|TIPO|FOLIO|ISDEFAULT" for comparison with the row's
            // expected list.
            guardadas << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     q.value(3).toString()}
                             .join(QLatin1Char('|'));
            // Every stored series records the logged-in user as its last modifier.
            QCOMPARE(q.value(4).toInt(), usuario);
        }
        QCOMPARE(guardadas, despues);
    }
};

// The suite uses only the database, so no GUI application is needed.
QTEST_GUILESS_MAIN(TstSucursal)
#include "tst_sucursal.moc"
