/*
 * Checks the local company registry kept by TFicheralLocalFrm. Each test starts from a fresh
 * program folder whose registry file is written from the template resource, then inserts, lists,
 * deactivates and looks up companies by RFC. Rows are built by datos as nine strings: the e-mail
 * is not kept, and indexes 3 to 8 form the connection, which is stored encrypted. The later tests
 * cover a missing or table-less registry file, names with bars, RFC text with quotes, and that no
 * operation leaves a lock on the file.
 */
#include "Constantes.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "ResourceStream.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

class TstRegistro : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;

    // Nine fields in the order usuarioLogginInsert is given them: e-mail, name, RFC, then six
    // connection fields, of which index 7 is the database path under db/<RFC>/.
    static QStringList datos(const QString &nombre, const QString &rfc)
    {
        return {QStringLiteral("ana@ocelote.mx"),
                nombre,
                rfc,
                DB_SQLITE,
                QString(),
                QString(),
                QString(),
                Sistema::exePath + QStringLiteral("db/") + rfc + QStringLiteral("/CFDIDB.FDB"),
                QString()};
    }

private slots:
    // Runs before each test. A new ProgramaTemporal becomes Sistema::exePath, so each test has its
    // own db/ folder and a registry freshly written from RS_USRDB. The last check shows that
    // rutaRegistro follows exePath, so exePath has to be set before the registry path is asked
    // for.
    void init()
    {
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        QVERIFY(QDir().mkpath(m_programa->archivo(DB_PATH)));
        const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath);
        QVERIFY(plantilla);
        QVERIFY(guardaStream(plantilla.get(), TFicheralLocalFrm::rutaRegistro()));
        QCOMPARE(TFicheralLocalFrm::rutaRegistro(), Sistema::exePath + DB_USUARIOS);
    }

    // The template holds no company, so counts are 0, lists are empty, and an unknown RFC gives an
    // empty detail and an empty connection string.
    void registroVacio()
    {
        TFicheralLocalFrm registro;
        QCOMPARE(registro.getNumeroEmpresas(), 0);
        QVERIFY(registro.getEmpresas().isEmpty());
        QVERIFY(registro.getEmpresasDetalle().isEmpty());
        QVERIFY(registro.getEmpresaDetalle(QStringLiteral("AAA010101AAA")).isEmpty());
        QCOMPARE(registro.getStringConexionByRfc(QStringLiteral("AAA010101AAA")), QString());
    }

    // getEmpresas gives RFC|name per row, while getEmpresasDetalle adds a third field, the stored
    // connection.
    void registraYLista()
    {
        TFicheralLocalFrm registro;
        QVERIFY(registro.usuarioLogginInsert(datos(QStringLiteral("Ocelote Uno"), QStringLiteral("AAA010101AAA"))));
        QVERIFY(registro.usuarioLogginInsert(datos(QStringLiteral("Ñandú Dos"), QStringLiteral("CACX7605101P8"))));
        QCOMPARE(registro.getNumeroEmpresas(), 2);
        QCOMPARE(registro.getEmpresas(),
                 QStringList({QStringLiteral("AAA010101AAA|Ocelote Uno"), QStringLiteral("CACX7605101P8|Ñandú Dos")}));

        const QStringList detalle = registro.getEmpresasDetalle();
        QCOMPARE(detalle.size(), 2);
        const QStringList partes = detalle.at(1).split(QLatin1Char('|'));
        QCOMPARE(partes.mid(0, 2), QStringList({QStringLiteral("CACX7605101P8"), QStringLiteral("Ñandú Dos")}));
        // The connection string is stored encrypted and reads back as its six fields.
        QVERIFY(!partes.at(2).contains(QStringLiteral("CFDIDB")));
        // decodificaConexion turns the stored text back into the six connection fields, which are
        // datos indexes 3 to 8.
        QCOMPARE(decodificaConexion(partes.at(2)),
                 datos(QStringLiteral("Ñandú Dos"), QStringLiteral("CACX7605101P8")).mid(3));
        // getStringConexionByRfc returns the stored, still encrypted text, identical to the
        // detail's third field.
        QCOMPARE(registro.getStringConexionByRfc(QStringLiteral("CACX7605101P8")), partes.at(2));

        // The e-mail is not kept in the registry.
        QFile archivo(TFicheralLocalFrm::rutaRegistro());
        // The raw bytes of the file are searched, so the e-mail is absent from every table, not
        // just from the listed columns.
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        QVERIFY(!archivo.readAll().contains("ana@ocelote.mx"));
    }

    // A deactivated company drops out of counts and lists, but it is still found by RFC. Inserting
    // the same RFC again makes it active, with the new name and connection.
    void desactivaYRegistraDeNuevo()
    {
        TFicheralLocalFrm registro;
        const QString rfc = QStringLiteral("AAA010101AAA");
        registro.usuarioLogginInsert(datos(QStringLiteral("Primera"), rfc));
        const QString primera = registro.getStringConexionByRfc(rfc);
        QVERIFY(registro.deshabilitaEstatusEmpresa(rfc));
        QCOMPARE(registro.getNumeroEmpresas(), 0);
        QVERIFY(registro.getEmpresas().isEmpty());
        // Deactivated rows are still found by RFC.
        QCOMPARE(registro.getEmpresaDetalle(rfc).value(1), QStringLiteral("Primera"));

        QStringList segunda = datos(QStringLiteral("Segunda"), rfc);
        // Only the path changes, so the new connection string must differ from the first one, and
        // campoConexion with 5 must read this path back.
        segunda[7] = Sistema::exePath + QStringLiteral("otra.fdb");
        registro.usuarioLogginInsert(segunda);
        QCOMPARE(registro.getNumeroEmpresas(), 1);
        QCOMPARE(registro.getEmpresas(), QStringList{rfc + QStringLiteral("|Segunda")});
        const QStringList detalle = registro.getEmpresaDetalle(rfc);
        QCOMPARE(detalle.size(), 3);
        QCOMPARE(detalle.mid(0, 2), QStringList({rfc, QStringLiteral("Segunda")}));
        QCOMPARE(campoConexion(decodificaConexion(detalle.at(2)), 5), segunda[7]);
        QVERIFY(registro.getStringConexionByRfc(rfc) != primera);
    }

    // Deactivating an RFC that has no row still returns true, and the one company stays active.
    void desactivarRfcDesconocido()
    {
        TFicheralLocalFrm registro;
        registro.usuarioLogginInsert(datos(QStringLiteral("Uno"), QStringLiteral("AAA010101AAA")));
        QVERIFY(registro.deshabilitaEstatusEmpresa(QStringLiteral("XEXX010101000")));
        QCOMPARE(registro.getNumeroEmpresas(), 1);
    }

    // getEmpresas joins RFC and name with a single bar, so the name keeps its own bars. A reader
    // therefore splits only at the first bar.
    void nombreConBarraVertical()
    {
        TFicheralLocalFrm registro;
        registro.usuarioLogginInsert(datos(QStringLiteral("Uno | Dos"), QStringLiteral("AAA010101AAA")));
        QCOMPARE(registro.getEmpresas(), QStringList{QStringLiteral("AAA010101AAA|Uno | Dos")});
        QCOMPARE(registro.getEmpresaDetalle(QStringLiteral("AAA010101AAA")).value(1), QStringLiteral("Uno | Dos"));
    }

    // RFC text holding quotes and OR is matched as a plain value: no detail comes back, and the
    // one company stays active.
    void textoDeFueraNoCambiaLaConsulta()
    {
        TFicheralLocalFrm registro;
        registro.usuarioLogginInsert(datos(QStringLiteral("Uno"), QStringLiteral("AAA010101AAA")));
        QVERIFY(registro.getEmpresaDetalle(QStringLiteral("x' OR '1'='1")).isEmpty());
        registro.deshabilitaEstatusEmpresa(QStringLiteral("x' OR '1'='1"));
        QCOMPARE(registro.getNumeroEmpresas(), 1);
    }

    // With the registry file removed, reads give nothing, the insert reports false, and no file
    // appears.
    void sinArchivoNoSeCreaNiFalla()
    {
        QFile::remove(TFicheralLocalFrm::rutaRegistro());
        TFicheralLocalFrm registro;
        QCOMPARE(registro.getNumeroEmpresas(), 0);
        QVERIFY(registro.getEmpresas().isEmpty());
        // Nothing was stored, and the caller is told so.
        QVERIFY(!registro.usuarioLogginInsert(datos(QStringLiteral("Uno"), QStringLiteral("AAA010101AAA"))));
        // Start-up writes the template only when no file exists: nothing here may create one.
        QVERIFY(!QFileInfo::exists(TFicheralLocalFrm::rutaRegistro()));
    }

    // An empty file is a database with no tables. Queries fail, the count is 0, and the failure is
    // written to the log under exePath.
    void registroSinTablasSeRegistraEnLaBitacora()
    {
        QFile::remove(TFicheralLocalFrm::rutaRegistro());
        {
            QFile vacio(TFicheralLocalFrm::rutaRegistro());
            QVERIFY(vacio.open(QIODevice::WriteOnly));
        }
        TFicheralLocalFrm registro;
        QCOMPARE(registro.getNumeroEmpresas(), 0);
        QFile log(archivoLog(Sistema::exePath));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(" error raised, with message : "));
    }

    // After an insert and a list, a second SQLite connection takes an exclusive lock. SQLite
    // grants this only while no other connection holds a lock on the file.
    void cadaOperacionCierraElArchivo()
    {
        TFicheralLocalFrm registro;
        registro.usuarioLogginInsert(datos(QStringLiteral("Uno"), QStringLiteral("AAA010101AAA")));
        registro.getEmpresas();
        // Another writer can take an exclusive lock: nobody holds the file.
        QSqlDatabase otra = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otra"));
        otra.setDatabaseName(TFicheralLocalFrm::rutaRegistro());
        QVERIFY(otra.open());
        {
            QSqlQuery q(otra);
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }
        otra.close();
        // The query has left scope and the handle is closed and cleared before removeDatabase,
        // because Qt keeps the connection and warns while a QSqlDatabase copy still refers to it.
        otra = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("otra"));
    }
};

QTEST_GUILESS_MAIN(TstRegistro)
#include "tst_registro.moc"
