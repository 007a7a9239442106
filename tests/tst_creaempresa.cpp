#include "ConexionSesion.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Usuario.h"
#include "Utilerias.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

// Company creation without a window: all or nothing, what a crash leaves is
// cleaned at the next start, owner-only files, and a program folder that is
// copied works on its own databases.
class TstCreaEmpresa : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    std::unique_ptr<TFicheralLocalFrm> m_registro;

    static const inline QString kRfc = QStringLiteral("AAA010101AAA");

    void preparaPrograma()
    {
        m_registro.reset();
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        QDir().mkpath(m_programa->archivo(DB_PATH));
        const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath);
        QVERIFY(guardaStream(plantilla.get(), Sistema::exePath + DB_USUARIOS));
        m_registro = std::make_unique<TFicheralLocalFrm>();
    }

    static TDatosEmpresaNueva datos()
    {
        TDatosEmpresaNueva d;
        d.email = QStringLiteral("ana@ocelote.mx");
        d.password = QStringLiteral("secreta");
        d.nombre = QStringLiteral("Ana");
        d.telefonos = {{QStringLiteral("5551234567"), QString(), 3}, {QStringLiteral("5550000000"), {}, 1}};
        d.nombreEmpresa = QStringLiteral("Ocelote");
        d.logo = QByteArrayLiteral("\x89PNG");
        d.rfc = kRfc;
        d.razon = QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC");
        d.regimen = QStringLiteral("601 - General de Ley Personas Morales");
        d.certificado = Soporte::datos(QStringLiteral("certs/csd/CSD01_AAA010101AAA.cer"));
        d.llave = Soporte::datos(QStringLiteral("certs/csd/CSD01_AAA010101AAA.key"));
        d.passwordLlave = QStringLiteral("12345678a");
        TDatosDireccion direccion;
        direccion.calle = QStringLiteral("Paseo de la Reforma");
        direccion.codigoPostal = QStringLiteral("06600");
        direccion.estado = QStringLiteral("CMX - Ciudad de México");
        d.domicilio = CreaEmpresa::direccionCapturada(direccion);
        return d;
    }

    TParametrosConexion parametros() const
    {
        TParametrosConexion p;
        p.motor = DB_SQLITE;
        p.base = Sistema::exePath + DB_PATH + QLatin1Char('/') + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
        return p;
    }

    // Nothing of the company anywhere: registry, its folder, a staging folder.
    void sinRastro()
    {
        QVERIFY(m_registro->getEmpresaDetalle(kRfc).isEmpty());
        QVERIFY(!QFileInfo::exists(m_programa->archivo(QStringLiteral("db/") + kRfc)));
        const QStringList restos =
            QDir(m_programa->archivo(DB_PATH)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(restos.isEmpty(), qPrintable(restos.join(QLatin1Char(' '))));
    }

    static int cuenta(TConexionSesion &c, const char *tabla)
    {
        QSqlQuery q(c.baseDatos());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabla)) && q.next() ? q.value(0).toInt()
                                                                                                  : -1;
    }

    static QFileDevice::Permissions permisos(const QString &ruta)
    {
        return QFileInfo(ruta).permissions()
               & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                  | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

private slots:
    void init() { preparaPrograma(); }
    void cleanup()
    {
        CreaEmpresa::alTerminarPaso = nullptr;
        Sistema::cerrarSesion();
    }

    // A failure after any step leaves nothing, and the next try succeeds.
    void fallaTrasCadaPaso()
    {
        QStringList pasos;
        CreaEmpresa::alTerminarPaso = [&pasos](const QString &paso) { pasos.append(paso); };
        {
            TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
            creada.conexion->cierra();
        }
        // Template, owner (user, contact, two phones, person, user), company,
        // régimen and its link, certificate, postal code, address, fiscal
        // data, company, head office, access, commit, the folder in place.
        QVERIFY2(pasos.size() >= 18, qPrintable(pasos.join(QStringLiteral(", "))));
        QCOMPARE(pasos.first(), QStringLiteral("la plantilla"));
        QCOMPARE(pasos.last(), QStringLiteral("la carpeta"));

        for (int falla = 0; falla < pasos.size(); ++falla) {
            preparaPrograma();
            int paso = 0;
            CreaEmpresa::alTerminarPaso = [&paso, falla](const QString &nombre) {
                if (paso++ == falla)
                    throw TError(QStringLiteral("falla inyectada tras ") + nombre);
            };
            QVERIFY_THROWS_EXCEPTION(TError, CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro));
            sinRastro();
            CreaEmpresa::alTerminarPaso = nullptr;
            TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
            QCOMPARE(m_registro->getEmpresas(),
                     QStringList{kRfc + QStringLiteral("|ACCEM SERVICIOS EMPRESARIALES SC")});
            QCOMPARE(cuenta(*creada.conexion, "USUARIONEGOCIO"), 1);
            QCOMPARE(cuenta(*creada.conexion, "USUARIO"), 1);
            QCOMPARE(cuenta(*creada.conexion, "SUCURSAL"), 1);
            QCOMPARE(cuenta(*creada.conexion, "TELEFONO"), 2);
            creada.conexion->cierra();
        }
    }

    // A record the database refuses (a text longer than its column) fails the
    // creation with the reason, and nothing stays.
    void registroRechazado()
    {
        TDatosEmpresaNueva d = datos();
        d.nombreEmpresa = QStringLiteral("ñ").repeated(200); // 400 bytes in a column of 255
        try {
            CreaEmpresa::creaEmpresa(d, nullptr, parametros(), *m_registro);
            QFAIL("created");
        } catch (const TError &e) {
            QVERIFY2(e.mensaje().contains(QStringLiteral("la empresa")), qPrintable(e.mensaje()));
        }
        sinRastro();
    }

    // What an earlier crash left is cleaned at start; a whole company stays.
    void limpiaLoQueDejoUnaCaida()
    {
        // A whole company.
        {
            TDatosEmpresaNueva d = datos();
            TEmpresaCreada creada = CreaEmpresa::creaEmpresa(d, nullptr, parametros(), *m_registro);
            creada.conexion->cierra();
        }
        // A staging folder with its database.
        const QString provisional = m_programa->archivo(QStringLiteral("db/.nueva-CACX7605101P8-99999"));
        QVERIFY(QDir().mkpath(provisional));
        QVERIFY(guardaStream(obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath).get(),
                             provisional + QLatin1Char('/') + DB_SISTEMA_NOMBRE));
        // Registered, database in place, but cut short before any record
        // (what the old order left).
        const QString rfcCorto = QStringLiteral("CACX7605101P8");
        const QString carpetaCorta = m_programa->archivo(QStringLiteral("db/") + rfcCorto);
        QVERIFY(QDir().mkpath(carpetaCorta));
        QVERIFY(guardaStream(obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath).get(),
                             carpetaCorta + QLatin1Char('/') + DB_SISTEMA_NOMBRE));
        QVERIFY(m_registro->usuarioLogginInsert({QString(),
                                                 rfcCorto,
                                                 rfcCorto,
                                                 DB_SQLITE,
                                                 {},
                                                 {},
                                                 {},
                                                 carpetaCorta + QLatin1Char('/') + DB_SISTEMA_NOMBRE,
                                                 {}}));
        // Registered, database gone.
        const QString rfcSinBase = QStringLiteral("EKU9003173C9");
        QVERIFY(m_registro->usuarioLogginInsert(
            {QString(),
             rfcSinBase,
             rfcSinBase,
             DB_SQLITE,
             {},
             {},
             {},
             m_programa->archivo(QStringLiteral("db/EKU9003173C9/")) + DB_SISTEMA_NOMBRE,
             {}}));

        const QStringList limpias = CreaEmpresa::limpiaInconclusas(*m_registro);
        QCOMPARE(QSet<QString>(limpias.begin(), limpias.end()), (QSet<QString>{rfcCorto, rfcSinBase}));
        QVERIFY(!QFileInfo::exists(provisional));
        QVERIFY(!QFileInfo::exists(carpetaCorta));
        QVERIFY(m_registro->getEmpresaDetalle(rfcCorto).isEmpty());
        // Deactivated, as the login does: listed no more, still known.
        QCOMPARE(m_registro->getEmpresaDetalle(rfcSinBase).value(0), rfcSinBase);
        QCOMPARE(m_registro->getEmpresas(), QStringList{kRfc + QStringLiteral("|ACCEM SERVICIOS EMPRESARIALES SC")});
        QVERIFY(QFileInfo::exists(
            m_programa->archivo(QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE)));
        // A second start finds nothing more to clean.
        QCOMPARE(CreaEmpresa::limpiaInconclusas(*m_registro), QStringList());
    }

    // The program's data is its owner's alone, whatever the umask.
    void archivosSoloDelPropietario()
    {
        TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
        creada.conexion->cierra();
        Log(QStringLiteral("una línea"), 1, Sistema::exePath);
        TSettings::guarda(Ajuste::DigestoIteraciones, 1000);
        const QString base = m_programa->archivo(QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
        for (const QString &ruta : {base, QFileInfo(base).path(), Sistema::exePath + DB_USUARIOS,
                                    archivoLog(Sistema::exePath), TSettings::archivo()}) {
            QVERIFY2(QFileInfo::exists(ruta), qPrintable(ruta));
            QVERIFY2(permisos(ruta) == QFileDevice::Permissions(), qPrintable(ruta));
        }
    }

    // The database already in a company's folder holds that company's
    // history: creating a company of the same RFC never replaces it, whether
    // the company was deleted (its registry entry stays, inactive) or the
    // registry was lost. A folder without a database takes the new one.
    void baseExistenteIntacta()
    {
        const QString base = parametros().base;
        {
            TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
            creada.conexion->cierra();
        }
        Sistema::cerrarSesion();
        const QByteArray antes = Soporte::leeArchivo(base);
        QVERIFY(!antes.isEmpty());
        QVERIFY(m_registro->deshabilitaEstatusEmpresa(kRfc));
        QVERIFY_THROWS_EXCEPTION(TError, CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro));
        QCOMPARE(Soporte::leeArchivo(base), antes);

        // The registry lost: nothing says the folder is a company's but its database.
        m_registro.reset();
        QVERIFY(QFile::remove(Sistema::exePath + DB_USUARIOS));
        QVERIFY(guardaStream(obtenRecurso(RS_USRDB, Sistema::exePath).get(), Sistema::exePath + DB_USUARIOS));
        m_registro = std::make_unique<TFicheralLocalFrm>();
        try {
            CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
            QFAIL("created over the database");
        } catch (const TError &e) {
            QVERIFY2(e.mensaje().contains(base), qPrintable(e.mensaje()));
        }
        QCOMPARE(Soporte::leeArchivo(base), antes);
        QVERIFY(m_registro->getEmpresaDetalle(kRfc).isEmpty());

        // Only the deleted company's archive left: the folder takes the new database.
        const QString archivo = QFileInfo(base).dir().filePath(kRfc + QStringLiteral(".zip"));
        QVERIFY(QFile::rename(base, archivo));
        TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
        QCOMPARE(cuenta(*creada.conexion, "USUARIO"), 1);
        creada.conexion->cierra();
        QCOMPARE(Soporte::leeArchivo(archivo), antes);
        const QStringList restos =
            QDir(m_programa->archivo(DB_PATH)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(restos, QStringList{kRfc});
    }

    // A copied program folder opens its own databases, not the original's;
    // the stored text stays as it was.
    void carpetaCopiada()
    {
        TEmpresaCreada creada = CreaEmpresa::creaEmpresa(datos(), nullptr, parametros(), *m_registro);
        creada.conexion->cierra();
        const QString almacenado = m_registro->getStringConexionByRfc(kRfc);
        const QString original = Sistema::exePath;
        QTemporaryDir copia;
        Sistema::exePath = copia.path() + QLatin1Char('/');
        std::unique_ptr<TConexionSesion> conexion;
        QVERIFY(!evaluaConexion(conexion, almacenado)); // nothing copied yet
        QCOMPARE(conexion->getDatabase(),
                 Sistema::exePath + QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
        QVERIFY(QDir().mkpath(Sistema::exePath + QStringLiteral("db/") + kRfc));
        QVERIFY(QFile::copy(original + QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE,
                            conexion->getDatabase()));
        QVERIFY(evaluaConexion(conexion, almacenado));
        QCOMPARE(cuenta(*conexion, "USUARIONEGOCIO"), 1);
        conexion->cierra();
        // Paths that are not a company folder's stay as they are.
        QCOMPARE(rutaBaseEmpresa(QStringLiteral("/srv/datos/empresa.fdb")), QStringLiteral("/srv/datos/empresa.fdb"));
        QCOMPARE(rutaBaseEmpresa(QStringLiteral("/x/db/../CFDIDB")), QStringLiteral("/x/db/../CFDIDB"));
        Sistema::exePath = original;
    }
};

QTEST_GUILESS_MAIN(TstCreaEmpresa)
#include "tst_creaempresa.moc"
