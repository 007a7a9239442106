// The main window as a user works in it: the session shown, branches and
// series, the company list and switch, adding a company, logging out, and
// the modules loaded from Plugins/ (the ones built with the program and a
// few broken ones).
#include "CartaManifiesto.h"
#include "CartaManifiestoFrm.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "CreaRespaldo.h"
#include "Dialogos.h"
#include "EmpresaFrm.h"
#include "FicheralLocalFrm.h"
#include "ImportacionXML.h"
#include "Ingreso.h"
#include "Log.h"
#include "MainFrm.h"
#include "PacSimulado.h"
#include "PerfilFrm.h"
#include "ResourceStream.h"
#include "RestauraRespaldo.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "Texto.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "WizardFrm.h"
#include "Ws.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");
const QString kRfcA = QStringLiteral("AAA010101AAA");
const QString kRfcB = QStringLiteral("BBB010101BBB");
const QString kRfcC = QStringLiteral("CCC010101CCC");
const QString kRfcD = QStringLiteral("DDD010101DDD");
const QString kMatriz = QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC");

QString rfcSesion()
{
    return Sistema::Negocio && Sistema::Negocio->getDatosfiscales() ? Sistema::Negocio->getDatosfiscales()->getRfc()
                                                                    : QString();
}

} // namespace

class TstMainFrm : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    std::unique_ptr<TConfiguracionFicheralFrm> m_configuracion;
    std::unique_ptr<TWizardFrm> m_wizard;
    std::unique_ptr<TMainFrm> m_principal;
    TDialogosGrabados *m_dialogos = nullptr;
    Soporte::PacSimulado m_pac;

    // The stand-in PAC's state: company A's package "A" with 150 credits and
    // its manifest signed or not.
    bool pac(bool cartaFirmada)
    {
        // The login's thread may still be talking to the stand-in: its state
        // is written back after each call, over a state given meanwhile.
        if (m_principal)
            m_principal->esperaRecuperacion();
        const QJsonObject emisor{
            {QStringLiteral("cartaFirmada"), cartaFirmada},
            {QStringLiteral("series"), QJsonArray{QJsonObject{{QStringLiteral("serie"), QStringLiteral("A")},
                                                              {QStringLiteral("creditos"), 150}}}}};
        const QJsonObject estado{
            {QStringLiteral("cuenta"), QJsonObject{{QStringLiteral("usuario"), TSettings::texto(Ajuste::WsUsuario)},
                                                   {QStringLiteral("password"), TSettings::texto(Ajuste::WsPassword)}}},
            {QStringLiteral("emisores"), QJsonObject{{kRfcA, emisor}, {kRfcB, emisor}}}};
        if (!m_pac.inicia(estado))
            return false;
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        return true;
    }

    QString base(const QString &rfc) const
    {
        return m_programa->archivo(QStringLiteral("db/") + rfc + QStringLiteral("/CFDIDB.FDB"));
    }

    void creaEmpresa(const QString &rfc, const QString &email, const QString &nombre, const TUsuario *usuario)
    {
        TDatosEmpresaNueva d;
        d.email = email;
        d.password = kPassword;
        d.nombreEmpresa = nombre;
        d.rfc = rfc;
        d.razon = rfc == kRfcA ? kMatriz : nombre + QStringLiteral(" SA DE CV");
        TParametrosConexion p;
        p.motor = DB_SQLITE;
        p.base = base(rfc);
        CreaEmpresa::creaEmpresa(d, usuario, p, *m_registro).conexion->cierra();
    }

    void ingresa(const QString &rfc)
    {
        Ingreso::TResultado r = Ingreso::ingresa(rfc, kEmail, kPassword, *m_registro);
        QVERIFY2(r.exito(), qPrintable(r.mensajes.join(QLatin1Char(' '))));
        Ingreso::abreSesion(std::move(r));
    }

    template <class T>
    T *control(const QString &nombre) const
    {
        return Soporte::control<T>(m_principal.get(), nombre);
    }
    void clic(const QString &nombre) { control<TTexto>(nombre)->click(nullptr); }
    QString sucursalMostrada() const { return control<QLabel>(QStringLiteral("TxSucursal"))->accessibleName(); }

    // Branch names in the order of the company's list, and which is default.
    QStringList marcas(const QString &rfc)
    {
        QStringList r;
        QSqlDatabase db = Soporte::baseEmpresa(base(rfc), QStringLiteral("lectura"));
        if (db.open()) {
            {
                // Gone before the close: its transaction would keep the database attached.
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT NOMBRE, NUMEROSUCURSAL FROM SUCURSAL ORDER BY IDSUCURSAL"));
                while (q.next())
                    r << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
            }
            db.close();
        }
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("lectura"));
        return r;
    }

    QStringList marcasSeries()
    {
        QStringList r;
        QSqlDatabase db = Soporte::baseEmpresa(base(kRfcA), QStringLiteral("series"));
        if (db.open()) {
            {
                // Gone before the close: its transaction would keep the database attached.
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT SERIE, ISDEFAULT FROM SERIE ORDER BY SERIE"));
                while (q.next())
                    r << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
            }
            db.close();
        }
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("series"));
        return r;
    }

    void nuevaVentana() { m_principal = std::make_unique<TMainFrm>(*m_registro, *m_wizard); }

    // The documents' stamps and the rows of every table of a company
    // database, by table.
    static QStringList filas(const QString &archivo)
    {
        QStringList r;
        {
            QSqlDatabase db = Soporte::baseEmpresa(archivo, QStringLiteral("filas"));
            if (!db.open())
                return {QStringLiteral("no abre: ") + db.lastError().text()};
            {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT UUID FROM COMPROBANTE ORDER BY UUID"));
                while (q.next())
                    r << q.value(0).toString();
                QStringList tablas;
                q.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
                while (q.next())
                    tablas << q.value(0).toString();
                for (const QString &t : std::as_const(tablas)) {
                    q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t));
                    r << t + QLatin1Char('=') + (q.next() ? q.value(0).toString() : q.lastError().text());
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("filas"));
        return r;
    }

    // The names below db/, hidden ones too.
    QStringList listadoDb() const
    {
        QStringList r;
        QDirIterator it(m_programa->archivo(DB_PATH), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next();
        r.sort();
        return r;
    }

    // The owner's permission string in company B, written outside the program.
    void cambiaPermisosEnB(const QString &banderas)
    {
        {
            QSqlDatabase db = Soporte::baseEmpresa(base(kRfcB), QStringLiteral("permisos"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE USUARIONEGOCIO SET NIVELPERMISO = ?"));
            q.addBindValue(Signer().crypt(kRfcB + USR_PASS + banderas));
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("permisos"));
    }

    void copiaModulo(const QString &origen, const QString &nombre)
    {
        const QString destino = m_programa->archivo(QStringLiteral("Plugins/") + nombre);
        QFile::remove(destino);
        QVERIFY(QFile::copy(origen, destino));
    }
    QString moduloConstruido(const QString &nombre) const
    {
        return QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Plugins/") + nombre);
    }
    // Group containers in the side menu, in order.
    QStringList grupos() const
    {
        QStringList r;
        auto *menu = control<QScrollArea>(QStringLiteral("SbMenuPrincipal"))->widget();
        for (QWidget *w : menu->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->objectName().startsWith(QLatin1String("Menu")))
                r << w->objectName();
        return r;
    }

    static TTexto *encabezadoDe(QWidget *grupo)
    {
        for (TTexto *t : grupo->findChildren<TTexto *>())
            if (t->text() == NOMBRE_FACTURACION)
                return t;
        qFatal("no header");
    }

private slots:
    void initTestCase()
    {
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                    m_programa->archivo(QStringLiteral("Catalogos.db")));
        QDir().mkpath(m_programa->archivo(DB_PATH));
        QDir().mkpath(m_programa->archivo(QStringLiteral("Plugins")));
        QVERIFY(guardaStream(obtenRecurso(RS_USRDB, Sistema::exePath).get(), Sistema::exePath + DB_USUARIOS));
        m_registro = std::make_unique<TFicheralLocalFrm>();
        m_configuracion = std::make_unique<TConfiguracionFicheralFrm>();
        m_wizard = std::make_unique<TWizardFrm>(m_registro.get(), m_configuracion.get());
        // The stamping client of the program folder, against the stand-in PAC.
        TSettings::guarda(Ajuste::WsPermiteHttp, true);
        TSettings::guarda(Ajuste::WsTiempoLimiteSegundos, 10);
        QVERIFY(pac(true));
        TWs::instancia().usaPaquete(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("WsKMB.so")));
        QVERIFY(TWs::instancia().prepara());

        // A: the owner's company with three branches; B: a further company of
        // the same owner; C: somebody else's; D: its database file is gone.
        creaEmpresa(kRfcA, kEmail, QStringLiteral("Ocelote"), nullptr);
        ingresa(kRfcA);
        creaEmpresa(kRfcB, QString(), QStringLiteral("Bisonte"), Sistema::Usuario.get());
        creaEmpresa(kRfcC, QStringLiteral("otra@persona.mx"), QStringLiteral("Coyote"), nullptr);
        creaEmpresa(kRfcD, QStringLiteral("otra@persona.mx"), QStringLiteral("Danta"), nullptr);
        QVERIFY(QFile::remove(base(kRfcD)));

        TConexionSesion &c = *Sistema::Conexion;
        const int idNegocio = Sistema::Negocio->getIdnegocio();
        auto matriz = TSucursal::getByNombreAndNegocio(kMatriz, idNegocio, c);
        QVERIFY(matriz);
        for (const QString &nombre : {QStringLiteral("Norte"), QString()}) {
            TSucursal s;
            s.setNombre(nombre);
            s.setTipo(TSucursal::TIPO_SUCURSAL);
            s.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
            s.setIdnegociofk(idNegocio);
            auto guardada = TSucursal::saveOrUpdate(s, c);
            QVERIFY(guardada);
            if (nombre.isEmpty())
                continue;
            // Norte: two invoice series (B the default) and one credit-note
            // series; A belongs to the stamp package "A".
            TLicenciaserie paquete;
            paquete.setRfc(QStringLiteral("A"));
            paquete.setIdnegociofk(idNegocio);
            const auto paqueteGuardado = TLicenciaserie::saveOrUpdate(paquete, c);
            QVERIFY(paqueteGuardado);
            for (auto [serie, tipo, porDefecto, folio] :
                 {std::tuple{"A", "I", 0, 17}, std::tuple{"B", "I", 1, 3}, std::tuple{"NC", "E", 1, 1}}) {
                TSerie x;
                x.setSerie(QString::fromUtf8(serie));
                x.setTipodecomprobante(QString::fromUtf8(tipo));
                x.setIsdefault(porDefecto);
                x.setNofolioactual(folio);
                if (QLatin1String(serie) == QLatin1String("A"))
                    x.setIdlicenciaseriefk(paqueteGuardado->getIdlicenciaserie());
                x.setIdsucursalfk(guardada->getIdsucursal());
                QVERIFY(TSerie::saveOrUpdate(x, c));
            }
        }
        Sistema::cerrarSesion();
    }

    void init()
    {
        m_dialogos = &instalaDialogosGrabados();
        QVERIFY(pac(true));
        for (const QString &f : QDir(m_programa->archivo(QStringLiteral("Plugins"))).entryList(QDir::Files))
            QFile::remove(m_programa->archivo(QStringLiteral("Plugins/") + f));
        ingresa(kRfcA);
        nuevaVentana();
    }

    void cleanup()
    {
        m_principal.reset();
        Sistema::cerrarSesion();
    }

    void cleanupTestCase()
    {
        m_wizard.reset();
        Sistema::cerrarSesion();
    }

    // Session start shows the company, the user and the branch marked
    // default; the arrows move round the list and move the mark with them.
    void sesionYSucursales()
    {
        m_principal->show();
        QCOMPARE(control<QLabel>(QStringLiteral("TxNombreEmpresa"))->accessibleName(), QStringLiteral("Ocelote"));
        QCOMPARE(control<QLabel>(QStringLiteral("TxUserEmail"))->accessibleName(), kEmail);
        QVERIFY(!control<QLabel>(QStringLiteral("ImgPermisosUsuario"))->pixmap().isNull());
        QCOMPARE(sucursalMostrada(), kMatriz);

        struct Paso {
            const char *flecha;
            QString mostrada;
            QStringList marcas;
        };
        const QString m = kMatriz;
        const QList<Paso> pasos = {
            // From the first, "◀" goes to the last: an unnamed branch shows nothing here.
            {"TxSucursalLeft", QString(), {m + QStringLiteral("=0"), QStringLiteral("Norte=0"), QStringLiteral("=1")}},
            {"TxSucursalRight", m, {m + QStringLiteral("=1"), QStringLiteral("Norte=0"), QStringLiteral("=0")}},
            {"TxSucursalRight",
             QStringLiteral("Norte"),
             {m + QStringLiteral("=0"), QStringLiteral("Norte=1"), QStringLiteral("=0")}},
        };
        for (const Paso &p : pasos) {
            clic(QString::fromUtf8(p.flecha));
            QCOMPARE(sucursalMostrada(), p.mostrada);
            QCOMPARE(marcas(kRfcA), p.marcas);
        }
        // Norte's series, its default invoice series chosen.
        auto *series = control<QComboBox>(QStringLiteral("CmbSeries"));
        QCOMPARE(series->count(), 3);
        QCOMPARE(series->currentText(), QStringLiteral("B"));

        // The next session starts in the branch marked last.
        m_principal->inicializa();
        QCOMPARE(sucursalMostrada(), QStringLiteral("Norte"));
        clic(QStringLiteral("TxSucursalRight"));
        m_principal->inicializa();
        QCOMPARE(sucursalMostrada(), SUCURSAL_SIN_NOMBRE);
        QCOMPARE(series->count(), 0);
        clic(QStringLiteral("TxSucursalRight")); // back to the main office for the other tests
        QCOMPARE(sucursalMostrada(), kMatriz);
        QCOMPARE(m_dialogos->mensajes, QStringList());
    }

    // Choosing a series shows its folio and makes it the default of its type
    // in its branch; a type without a default marks nothing; an empty choice
    // empties the values.
    void serieElegida()
    {
        QSignalSpy mostrados(m_principal.get(), &TMainFrm::creditosMostrados);
        m_principal->show();
        for (int i = 0; i < 3 && sucursalMostrada() != QStringLiteral("Norte"); ++i)
            clic(QStringLiteral("TxSucursalRight"));
        QCOMPARE(sucursalMostrada(), QStringLiteral("Norte"));
        auto *series = control<QComboBox>(QStringLiteral("CmbSeries"));
        auto *folio = control<QLabel>(QStringLiteral("TxFolio"));
        const auto elige = [&](const QString &texto) {
            QTRY_VERIFY(!mostrados.isEmpty());
            mostrados.clear();
            series->setCurrentText(texto);
            QTRY_VERIFY(!mostrados.isEmpty());
        };
        auto *paquete = control<QLabel>(QStringLiteral("TxPaquete"));
        auto *creditos = control<QLabel>(QStringLiteral("TxCreditos"));
        elige(QStringLiteral("A"));
        QCOMPARE(folio->text(), QStringLiteral("17"));
        QCOMPARE(paquete->text(), QStringLiteral("A"));
        QCOMPARE(creditos->text(), QStringLiteral("150")); // as the PAC answers
        QCOMPARE(marcasSeries(), QStringList({QStringLiteral("A=1"), QStringLiteral("B=0"), QStringLiteral("NC=1")}));
        // A series without a package: the PAC refuses it and the credits
        // shown stay as they were.
        auto *aviso = control<QLabel>(QStringLiteral("TxCreditosAviso"));
        QVERIFY(!aviso->isVisibleTo(m_principal.get()));
        elige(QStringLiteral("NC"));
        QCOMPARE(folio->text(), QStringLiteral("1"));
        QCOMPARE(paquete->text(), QString());
        QCOMPARE(creditos->text(), QStringLiteral("150"));
        // ...and says why beside them.
        QVERIFY(aviso->isVisibleTo(m_principal.get()));
        QVERIFY(!aviso->text().isEmpty());
        elige(QStringLiteral("A"));
        QVERIFY(!aviso->isVisibleTo(m_principal.get()));
        // Without the service: the values stay, the reason shows.
        const QString direccion = TSettings::texto(Ajuste::WsDireccion);
        TSettings::guarda(Ajuste::WsDireccion, QStringLiteral("http://127.0.0.1:1/WSDesk33/ServicioEscritorio.svc"));
        elige(QStringLiteral("NC"));
        TSettings::guarda(Ajuste::WsDireccion, direccion);
        QCOMPARE(creditos->text(), QStringLiteral("150"));
        QCOMPARE(aviso->text(), AVISO_SIN_SERVICIO_TIMBRADO);
        QVERIFY(aviso->isVisibleTo(m_principal.get()));
        // Whole, above the side menu, not over it.
        auto *menu = control<QWidget>(QStringLiteral("SbMenuPrincipal"));
        QTRY_VERIFY(aviso->mapTo(m_principal.get(), QPoint(0, aviso->height())).y()
                    <= menu->mapTo(m_principal.get(), QPoint(0, 0)).y());
        QCOMPARE(aviso->height(), aviso->heightForWidth(aviso->width()));
        QCOMPARE(marcasSeries(), QStringList({QStringLiteral("A=1"), QStringLiteral("B=0"), QStringLiteral("NC=1")}));
        elige(QStringLiteral("B"));
        QCOMPARE(folio->text(), QStringLiteral("3"));
        QCOMPARE(marcasSeries(), QStringList({QStringLiteral("A=0"), QStringLiteral("B=1"), QStringLiteral("NC=1")}));
        // A text that names no series empties the values.
        elige(QStringLiteral("ZZ"));
        QCOMPARE(folio->text(), QString());
        QCOMPARE(creditos->text(), QString());
        elige(QString());
        QCOMPARE(folio->text(), QString());
        QCOMPARE(marcasSeries(), QStringList({QStringLiteral("A=0"), QStringLiteral("B=1"), QStringLiteral("NC=1")}));

        // Several choices in a row: the last one is shown and marked last.
        mostrados.clear();
        for (const char *s : {"A", "B", "A"})
            series->setCurrentText(QString::fromUtf8(s));
        QTRY_COMPARE(folio->text(), QStringLiteral("17"));
        QTRY_COMPARE(marcasSeries(),
                     QStringList({QStringLiteral("A=1"), QStringLiteral("B=0"), QStringLiteral("NC=1")}));
        m_principal.reset(); // waits for a query still under way
    }

    // The manifest link: the token hashed as it is, the values encoded in
    // the address so that the page receives them as written.
    void enlaceCartaManifiesto_data()
    {
        QTest::addColumn<QString>("razon");
        QTest::addColumn<QString>("cliEnUrl");
        QTest::newRow("sencilla") << QStringLiteral("OCELOTE SA") << QStringLiteral("OCELOTE%20SA");
        QTest::newRow("ampersand y coma") << QStringLiteral("A & B, S.C.") << QStringLiteral("A%20%26%20B%2C%20S.C.");
        QTest::newRow("eñe") << QStringLiteral("PEÑA Y ASOCIADOS") << QStringLiteral("PE%C3%91A%20Y%20ASOCIADOS");
    }
    void enlaceCartaManifiesto()
    {
        QFETCH(QString, razon);
        QFETCH(QString, cliEnUrl);
        const QString token = obtenTokenCartaManifiesto(Sistema::exePath);
        const QString plantilla = obtenURLCartaManifiesto(Sistema::exePath);
        QVERIFY(token.contains(SG_HASHTOKEN_CLIENTE) && plantilla.contains(SG_HASHTOKEN_HASH));
        const auto e = CartaManifiesto::arma(token, plantilla, kRfcA, razon);
        QCOMPARE(e.token, QStringLiteral("2|") + kRfcA + QLatin1Char('|') + razon + QStringLiteral("|Rb8%kuTorna!Px"));
        const QString hash = Signer().hash(e.token);
        QCOMPARE(hash.size(), 64);
        QVERIFY(e.url.endsWith(QStringLiteral("RFC=") + kRfcA + QStringLiteral("&TC=2&Cli=") + cliEnUrl
                               + QStringLiteral("&T=") + hash));
        QCOMPARE(QUrlQuery(QUrl(e.url)).queryItemValue(QStringLiteral("Cli"), QUrl::FullyDecoded), razon);
        QCOMPARE(e.etiqueta, e.url);
        // The same company always gets the same link; placeholders in any case.
        QCOMPARE(CartaManifiesto::arma(token, plantilla, kRfcA, razon).url, e.url);
        QCOMPARE(CartaManifiesto::arma(token.toLower(), plantilla, kRfcA, razon).token,
                 QStringLiteral("2|") + kRfcA + QLatin1Char('|') + razon + QStringLiteral("|rb8%kutorna!px"));
    }

    // An unsigned manifest blocks the left panel and shows the signing page;
    // its link opens the address and ends the program; "Nueva Empresa" shows
    // the company page. Signed at the next start, the panel works again. A
    // service that cannot be reached is told and lets the user work.
    void cartaManifiesto()
    {
        QVERIFY(pac(false));
        m_principal->show();
        TCartaManifiestoFrm &carta = m_principal->cartaManifiesto();
        QCOMPARE(m_principal->ventanaActiva(), carta.TxFondo);
        QVERIFY(!control<QWidget>(QStringLiteral("PnlMenu"))->isEnabled());
        auto *enlace = carta.TxFondo->findChild<TTexto *>(QStringLiteral("TxURL"));
        QVERIFY(enlace->accessibleName().contains(QStringLiteral("RFC=") + kRfcA));
        QVERIFY(enlace->accessibleName().contains(QStringLiteral("Cli=ACCEM%20SERVICIOS")));

        carta.TxFondo->findChild<QPushButton *>(QStringLiteral("BtNuevaEmpresa"))->click();
        QCOMPARE(m_principal->ventanaActiva(), m_wizard->paginaEmpresa());
        m_principal->limpiaVentanaPrincipalYSubmenu();

        QVERIFY(pac(true));
        m_principal->inicializa();
        QVERIFY(control<QWidget>(QStringLiteral("PnlMenu"))->isEnabled());
        QCOMPARE(m_principal->ventanaActiva(), nullptr);

        QVERIFY(pac(false));
        m_principal->inicializa();
        QList<QUrl> abiertas;
        carta.abreDireccion = [&](const QUrl &u) {
            abiertas << u;
            return false; // no browser: the program ends all the same
        };
        QSignalSpy cerrada(m_principal.get(), &TMainFrm::cerrada);
        enlace->click(enlace);
        QCOMPARE(abiertas, QList<QUrl>{QUrl(carta.url())});
        QVERIFY(abiertas.first().isValid());
        QCOMPARE(cerrada.size(), 1);
        // The user is told where to sign.
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_ABRIR_CARTA_MANIFIESTO.arg(carta.url())});
        m_dialogos->mensajes.clear();

        // Nobody answers on that port.
        TSettings::guarda(Ajuste::WsDireccion, QStringLiteral("http://127.0.0.1:9/WSDesk33/ServicioEscritorio.svc"));
        m_principal->show();
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        QVERIFY(m_dialogos->mensajes.first().startsWith(ERR_CONSULTA_CARTA_MANIFIESTO));
        QVERIFY(control<QWidget>(QStringLiteral("PnlMenu"))->isEnabled());
        QCOMPARE(m_principal->ventanaActiva(), nullptr);
    }

    // One branch only: both arrows keep it and mark it default again.
    void unaSucursal()
    {
        Sistema::cerrarSesion();
        ingresa(kRfcB);
        m_principal->show();
        const QString nombre = QStringLiteral("Bisonte SA DE CV");
        QCOMPARE(sucursalMostrada(), nombre);
        for (const char *flecha : {"TxSucursalLeft", "TxSucursalRight"}) {
            clic(QString::fromUtf8(flecha));
            QCOMPARE(sucursalMostrada(), nombre);
            QCOMPARE(marcas(kRfcB), QStringList{nombre + QStringLiteral("=1")});
        }
    }

    // The company list shows the other active companies; choosing one the
    // user has an account in switches the session there. A company without
    // the user's account, or without its database, is refused with its reason
    // and the user stays where he was.
    void listaYCambioDeEmpresa()
    {
        m_principal->show();
        clic(QStringLiteral("TxListaNegocios"));
        QCOMPARE(m_principal->empresas().size(), 3);
        QCOMPARE(m_principal->popupNegocios()->height(), 3 * 119 + 25);
        QVERIFY(m_principal->popupNegocios()->isVisible());
        QVERIFY(!m_principal->findChild<QWidget *>(QStringLiteral("Tx") + kRfcA));

        struct Caso {
            QString rfc;
            QString mensaje;
        };
        // A refused switch leaves the user where he was, with what he was looking at.
        clic(QStringLiteral("TxEditar"));
        QWidget *vista = m_principal->ventanaActiva();
        QVERIFY(vista);
        for (const Caso &c : {Caso{kRfcC, ERR_USUARIO_ACCESO_EMPRESA}, Caso{kRfcD, ERR_BASE_DATOS_USUARIO}}) {
            m_dialogos->mensajes.clear();
            clic(QStringLiteral("TxListaNegocios"));
            control<TTexto>(QStringLiteral("Tx") + c.rfc)->click(control<TTexto>(QStringLiteral("Tx") + c.rfc));
            QCOMPARE(m_dialogos->mensajes, QStringList{c.mensaje});
            QCOMPARE(m_principal->ventanaActiva(), vista);
            QCOMPARE(rfcSesion(), kRfcA);
            QCOMPARE(Sistema::Usuario->getEmail(), kEmail);
            QVERIFY(Sistema::Conexion->abierta());
        }

        clic(QStringLiteral("TxListaNegocios"));
        QCOMPARE(m_principal->empresas().size(), 3); // rebuilt, not added to
        auto *logo = control<TTexto>(QStringLiteral("Im") + kRfcB);
        logo->click(logo);
        QCOMPARE(rfcSesion(), kRfcB);
        QVERIFY(!m_principal->popupNegocios()->isVisible());
        QCOMPARE(control<QLabel>(QStringLiteral("TxNombreEmpresa"))->accessibleName(), QStringLiteral("Bisonte"));
        QCOMPARE(sucursalMostrada(), QStringLiteral("Bisonte SA DE CV"));
        clic(QStringLiteral("TxListaNegocios"));
        QVERIFY(m_principal->findChild<QWidget *>(QStringLiteral("Tx") + kRfcA));
        QVERIFY(!m_principal->findChild<QWidget *>(QStringLiteral("Tx") + kRfcB));
    }

    // "Agregar nueva empresa" borrows the wizard's company page; emptying the
    // areas gives it back to the wizard in its place.
    void agregarEmpresa()
    {
        m_principal->show();
        QWidget *pagina = m_wizard->paginaEmpresa();
        auto *pila = qobject_cast<QStackedWidget *>(pagina->parentWidget());
        QVERIFY(pila);
        const int indice = pila->indexOf(pagina);
        clic(QStringLiteral("TxListaNegocios"));
        clic(QStringLiteral("TxNuevaEmpresa"));
        QCOMPARE(m_principal->ventanaActiva(), pagina);
        QVERIFY(pagina->isVisibleTo(m_principal.get()));
        QVERIFY(!m_principal->popupNegocios()->isVisible());
        QVERIFY(m_wizard->isNuevaNegocio);
        m_principal->limpiaVentanaPrincipalYSubmenu();
        QCOMPARE(m_principal->ventanaActiva(), nullptr);
        QCOMPARE(pila->indexOf(pagina), indice);
    }

    // The user's picture or e-mail shows the profile; the area follows the
    // rows the profile adds.
    void perfil()
    {
        m_principal->show();
        clic(QStringLiteral("TxUserEmail"));
        QWidget *panel = m_principal->perfil().TxFondo;
        QCOMPARE(m_principal->ventanaActiva(), panel);
        auto *area = control<TTexto>(QStringLiteral("TxVentanaPrincipal"));
        QCOMPARE(area->minimumHeight(), m_principal->perfil().getHeight());
        const int antes = area->minimumHeight();
        QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("TxAgregarTelefono")), Qt::LeftButton);
        QCOMPARE(area->minimumHeight(), antes + 22);
        QCOMPARE(area->minimumHeight(), m_principal->perfil().getHeight());
        // The company's name opens its configuration in place of the profile,
        // which goes back to its window; the area follows the open section.
        clic(QStringLiteral("TxNombreEmpresa"));
        QCOMPARE(panel->parentWidget(), &m_principal->perfil());
        TEmpresaFrm &empresa = m_principal->empresa();
        QCOMPARE(m_principal->ventanaActiva(), empresa.TxFondo);
        QCOMPARE(area->minimumHeight(), empresa.getHeight());
        const int cerrada = area->minimumHeight();
        auto *seccion = empresa.TxFondo->findChild<TTexto *>(QStringLiteral("TxUsuariosTituloLeyenda"));
        QVERIFY(seccion);
        seccion->click(seccion);
        QVERIFY(empresa.abierta(TEmpresaFrm::Usuarios));
        QCOMPARE(area->minimumHeight(),
                 cerrada - TEmpresaFrm::ALTO_CERRADA + TEmpresaFrm::ALTOS[TEmpresaFrm::Usuarios]);
        // The logo opens the view on its logo section.
        clic(QStringLiteral("ImgLogoEmpresa"));
        QVERIFY(empresa.abierta(TEmpresaFrm::Logo));
        QCOMPARE(area->minimumHeight(), empresa.getHeight());
    }

    // The wizard's update check shows or hides the banner's indicator too.
    void indicadorActualizacion()
    {
        m_principal->show();
        auto *indicador = control<QLabel>(QStringLiteral("ImgUpdate"));
        for (bool hay : {true, false, true}) {
            emit m_wizard->actualizacionDisponible(hay);
            QCOMPARE(indicador->isVisibleTo(m_principal.get()), hay);
        }
    }

    // "Cerrar Sesión" asks first; confirmed, the wizard opens on its login
    // page and the session is closed.
    void cerrarSesion()
    {
        m_principal->show();
        m_dialogos->siguienteConfirmacion(false);
        clic(QStringLiteral("TxUser"));
        QVERIFY(m_principal->isVisible());
        QVERIFY(Sistema::sesionValida());
        QSignalSpy cerrada(m_principal.get(), &TMainFrm::cerrada);
        m_dialogos->siguienteConfirmacion(true);
        clic(QStringLiteral("TxUser"));
        QCOMPARE(m_dialogos->confirmaciones, QStringList(2, QStringLiteral("¿Desea cerrar sesión?")));
        QVERIFY(!m_principal->isVisible());
        QVERIFY(m_principal->isWizard);
        QVERIFY(m_wizard->isVisible());
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaLoggin);
        QVERIFY(!Sistema::sesionValida());
        QCOMPARE(cerrada.size(), 0); // the program goes on
        m_wizard->hide();

        // Closed otherwise, the main window ends the program.
        ingresa(kRfcA);
        m_principal->show();
        QVERIFY(!m_principal->isWizard);
        m_principal->close();
        QCOMPARE(cerrada.size(), 1);
        QVERIFY(!m_wizard->isVisible());
    }

    // The modules built with the program: a group with its entries and a
    // single entry. A second session start builds nothing twice.
    void modulosCargados()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Facturacion.so")), QStringLiteral("Facturacion.so"));
        // The name of a file with the extension twice has none.
        copiaModulo(moduloConstruido(QStringLiteral("Respaldos.so")), QStringLiteral("Respaldos.so.so"));
        m_principal->show();
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QStringList esperados{QStringLiteral("MenuFacturacion"), QStringLiteral("MenuRespaldos")};
        QStringList vistos = grupos();
        vistos.sort();
        QCOMPARE(vistos, esperados);
        m_principal->inicializa();
        vistos = grupos();
        vistos.sort();
        QCOMPARE(vistos, esperados);

        auto *grupo = control<QWidget>(QStringLiteral("MenuFacturacion"));
        QCOMPARE(grupo->height(), 22);
        auto *encabezado = encabezadoDe(grupo);
        encabezado->click(encabezado);
        QCOMPARE(grupo->height(), 22 + 3 * 22);
        encabezado->click(encabezado);
        QCOMPARE(grupo->height(), 22);
        encabezado->click(encabezado);

        // "Nueva factura": its panel in the main area, its side menu beside it.
        clic(QStringLiteral("GetVentanaFacturas_Nueva"));
        QCOMPARE(m_principal->ventanaActiva()->objectName(), QStringLiteral("PnlFacturas"));
        QCOMPARE(m_principal->ventanaMenuLateralActiva()->objectName(), QStringLiteral("SubMenuFacturas"));
        QCOMPARE(control<QLabel>(QStringLiteral("TxTituloFacturas"))->text(), QStringLiteral("Nueva factura"));
        QCOMPARE(control<QLabel>(QStringLiteral("TxSucursalFactura"))->text(),
                 QStringLiteral("Sucursal: ") + sucursalMostrada());

        // The module's two buttons: each visibly does something, or says why
        // it cannot. The main office has no credit-note series: the main
        // window's series stay as they were.
        auto *series = control<QComboBox>(QStringLiteral("CmbSeries"));
        auto *seriesModulo = control<QComboBox>(QStringLiteral("CmbSerieFactura"));
        auto *tipo = control<QPushButton>(QStringLiteral("BtSeriesEgreso"));
        auto *actualiza = control<QPushButton>(QStringLiteral("BtActualizarCreditos"));
        auto *creditos = control<QLabel>(QStringLiteral("TxCreditosFactura"));
        auto *estado = control<QLabel>(QStringLiteral("TxEstadoFacturas"));
        auto *anfitrion = control<TTexto>(QStringLiteral("TxVentanaPrincipal"));
        const auto nombres = [](const QComboBox *c) {
            QStringList r;
            for (int i = 0; i < c->count(); ++i)
                r << c->itemText(i);
            return r;
        };
        for (int i = 0; i < 3 && sucursalMostrada() != kMatriz; ++i)
            clic(QStringLiteral("TxSucursalRight"));
        QCOMPARE(sucursalMostrada(), kMatriz);
        const QStringList enLaMatriz = nombres(series);
        tipo->click();
        QCOMPARE(estado->text(),
                 QStringLiteral("La sucursal %1 no tiene series de egreso; agréguelas en Series y folios "
                                "de la configuración de la empresa. Las series mostradas no cambiaron.")
                     .arg(kMatriz));
        QCOMPARE(nombres(series), enLaMatriz);
        QCOMPARE(tipo->text(), QStringLiteral("Usar series de egreso"));

        // Norte has one: the module tells the main window to list credit-note
        // series (voucher type 2), lists it too and says so.
        for (int i = 0; i < 3 && sucursalMostrada() != QStringLiteral("Norte"); ++i)
            clic(QStringLiteral("TxSucursalRight"));
        tipo->click();
        QCOMPARE(nombres(series), QStringList{QStringLiteral("NC")});
        QCOMPARE(nombres(seriesModulo), QStringList{QStringLiteral("NC")});
        QCOMPARE(estado->text(),
                 QStringLiteral("Series de egreso de la sucursal Norte: NC. La ventana principal las muestra ahora."));
        QCOMPARE(tipo->text(), QStringLiteral("Usar series de ingreso"));
        QCOMPARE(anfitrion->text(), QString());
        // A series outside every stamp package has no credits to ask for.
        actualiza->click();
        QCOMPARE(creditos->text(), QStringLiteral("La serie NC no pertenece a ningún paquete de timbres: no tiene "
                                                  "créditos que consultar."));

        // Back to invoice series; A's credits are asked of the PAC while the
        // label says so, and the main window refreshes its own.
        tipo->click();
        QCOMPARE(nombres(seriesModulo), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(nombres(series), nombres(seriesModulo));
        QCOMPARE(
            estado->text(),
            QStringLiteral("Series de ingreso de la sucursal Norte: A, B. La ventana principal las muestra ahora."));
        seriesModulo->setCurrentText(QStringLiteral("A"));
        actualiza->click();
        QCOMPARE(creditos->text(), QStringLiteral("Consultando los créditos de la serie A…"));
        QVERIFY(!actualiza->isEnabled());
        QCOMPARE(anfitrion->text(), QString());
        QTRY_COMPARE(creditos->text(), QStringLiteral("La serie A tiene 150 créditos."));
        QVERIFY(actualiza->isEnabled());

        // The company's documents: their date, the whole UUID and the totals
        // as money, in the document's currency.
        struct Documento {
            const char *uuid;
            const char *total;
            const char *moneda;
            QDateTime fecha;
        };
        const QList<Documento> documentos = {
            {"6F2A3C1E-9B7D-4E21-A0C4-7D8E9F001122", "198.96", "USD", QDateTime(QDate(2024, 1, 2), QTime(9, 30))},
            {"C2832671-DA6D-11EF-A83D-00155D012007", "3327.01", "MXN", QDateTime(QDate(2027, 5, 18), QTime(14, 5))},
        };
        for (const Documento &d : documentos) {
            TComprobante c;
            c.setIdnegociofk(Sistema::Negocio->getIdnegocio());
            c.setUuid(QString::fromUtf8(d.uuid));
            c.setSerie(QStringLiteral("A"));
            c.setFolio(QStringLiteral("17"));
            c.setTotal(QString::fromUtf8(d.total));
            c.setMoneda(QString::fromUtf8(d.moneda));
            c.setFechacreacion(d.fecha);
            c.setEstatus(TComprobante::ESTADO_FACTURA_ACTIVA);
            c.setRfcreceptor(QStringLiteral("URE180429TM6"));
            QVERIFY(TComprobante::saveOrUpdate(c, *Sistema::Conexion));
        }
        clic(QStringLiteral("GetVentanaFacturas_Consulta"));
        auto *lista = control<QTableWidget>(QStringLiteral("GrdDocumentos"));
        QCOMPARE(lista->rowCount(), 2);
        QStringList fila0;
        for (int c = 0; c < 7; ++c)
            fila0 << lista->item(0, c)->text();
        QCOMPARE(fila0, QStringList({QStringLiteral("18/05/2027"), QStringLiteral("A"), QStringLiteral("17"),
                                     QStringLiteral("URE180429TM6"), QString::fromUtf8(documentos[1].uuid),
                                     QStringLiteral("$3,327.01"), QStringLiteral("Vigente")}));
        QCOMPARE(lista->item(1, 0)->text(), QStringLiteral("02/01/2024"));
        QCOMPARE(lista->item(1, 5)->text(), QStringLiteral("198.96 USD"));
        for (int fila : {0, 1}) {
            const QString uuid = lista->item(fila, 4)->text();
            QCOMPARE(uuid.size(), 36);
            QCOMPARE(lista->item(fila, 4)->toolTip(), uuid);
            QTRY_VERIFY(lista->columnWidth(4) >= lista->fontMetrics().horizontalAdvance(uuid));
        }
        // One page: no other to go to; nothing chosen, nothing to open.
        QVERIFY(!control<QPushButton>(QStringLiteral("BtAnteriores"))->isEnabled());
        QVERIFY(!control<QPushButton>(QStringLiteral("BtSiguientes"))->isEnabled());
        QVERIFY(!control<QPushButton>(QStringLiteral("BtAbrirPdfDocumento"))->isEnabled());
        lista->selectRow(0);
        QVERIFY(control<QPushButton>(QStringLiteral("BtAbrirPdfDocumento"))->isEnabled());
        QVERIFY(!control<QPushButton>(QStringLiteral("BtCorregirDocumento"))->isEnabled());
        QCOMPARE(estado->text(), QStringLiteral("2 comprobantes"));

        // The configuration entry: its panel at the fixed height, told "Limpia".
        clic(QStringLiteral("GetVentanaFacturas_Configuracion"));
        QWidget *configuracion = m_principal->ventanaActiva();
        QCOMPARE(configuracion->objectName(), QStringLiteral("PnlConfiguracionFacturas"));
        QCOMPARE(static_cast<TTexto *>(configuracion)->text(), QStringLiteral("Limpia"));
        QCOMPARE(control<TTexto>(QStringLiteral("TxVentanaPrincipal"))->height(), VENTANA_CONFIGURACION_HEIGHT);
        QCOMPARE(m_principal->ventanaMenuLateralActiva(), nullptr);
        QCOMPARE(control<QListWidget>(QStringLiteral("LstSeriesConfiguradas"))->count(), 3);

        // The single entry needs the backup permission, which the owner has.
        clic(QStringLiteral("GetVentanaRespaldos"));
        QCOMPARE(m_principal->ventanaActiva()->objectName(), QStringLiteral("PnlRespaldos"));
        QCOMPARE(m_principal->ventanaMenuLateralActiva(), nullptr);
        QVERIFY(!control<QTableWidget>(QStringLiteral("GrdArchivos"))
                     ->findItems(QStringLiteral("CFDIDB.FDB"), Qt::MatchExactly)
                     .isEmpty());
        QCOMPARE(m_dialogos->mensajes, QStringList());

        // A notification whose number is not one is refused with its reason.
        anfitrion->setText(QStringLiteral("02 dos"));
        anfitrion->click(nullptr);
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        QCOMPARE(anfitrion->text(), QString());
    }

    // Without a module's permission its group does not open and its single
    // entry shows nothing.
    void sinPermiso()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Facturacion.so")), QStringLiteral("Facturacion.so"));
        copiaModulo(moduloConstruido(QStringLiteral("Respaldos.so")), QStringLiteral("Respaldos.so"));
        // Every right but the eighth (managing users) taken away.
        Sistema::UsuarioNegocio->setNivelpermiso(
            Signer().crypt(kRfcA + USR_PASS + QStringLiteral("|0|0|0|0|0|0|0|-1|TRUE|TRUE|TRUE|TRUE")));
        m_principal->show();
        auto *grupo = control<QWidget>(QStringLiteral("MenuFacturacion"));
        auto *encabezado = encabezadoDe(grupo);
        encabezado->click(encabezado);
        QCOMPARE(m_dialogos->mensajes, QStringList{ERROR_PERMISOS});
        QCOMPARE(grupo->height(), 22);
        clic(QStringLiteral("GetVentanaRespaldos"));
        QCOMPARE(m_dialogos->mensajes, QStringList(2, ERROR_PERMISOS));
        QCOMPARE(m_principal->ventanaActiva(), nullptr);
    }

    // "COMPRAR" shows only with a web page to buy at, and opens it; when no
    // browser opens, the address is given.
    void comprar()
    {
        const auto restaura = qScopeGuard([] { TSettings::guarda(Ajuste::WsCompraDireccion, QString()); });
        QList<QUrl> abiertas;
        bool abre = true;
        const auto muestra = [&](const QString &direccion) {
            TSettings::guarda(Ajuste::WsCompraDireccion, direccion);
            nuevaVentana();
            m_principal->abreDireccion = [&](const QUrl &u) {
                abiertas << u;
                return abre;
            };
            m_principal->show();
            return control<QLabel>(QStringLiteral("TxComprar"))->isVisibleTo(m_principal.get());
        };
        for (const QString &ninguna :
             {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)")})
            QVERIFY2(!muestra(ninguna), qPrintable(ninguna));
        const QString pagina = QStringLiteral("https://timbres.example.mx/comprar?rfc=1");
        QVERIFY(muestra(pagina));
        QTest::mouseClick(control<QLabel>(QStringLiteral("TxComprar")), Qt::LeftButton);
        QCOMPARE(abiertas, QList<QUrl>{QUrl(pagina)});
        QCOMPARE(m_dialogos->mensajes, QStringList());
        abre = false;
        QTest::mouseClick(control<QLabel>(QStringLiteral("TxComprar")), Qt::LeftButton);
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_ABRIR_COMPRA.arg(pagina)});
    }

    // An entry opens only for a user who holds its module's right now,
    // whoever opened its group before: after a logout and another user's
    // login, and after a switch to a company where the user lacks the right.
    // Each session starts with every group closed.
    void entradaSoloConElPermisoDeSuGrupo()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Facturacion.so")), QStringLiteral("Facturacion.so"));
        m_principal->show();
        auto *grupo = control<QWidget>(QStringLiteral("MenuFacturacion"));
        auto *encabezado = encabezadoDe(grupo);
        const auto abreComoDueno = [&] {
            encabezado->click(encabezado);
            QCOMPARE(grupo->height(), 22 + 3 * 22);
            clic(QStringLiteral("GetVentanaFacturas_Nueva"));
            QCOMPARE(m_principal->ventanaActiva()->objectName(), QStringLiteral("PnlFacturas"));
        };
        const auto rechazada = [&] {
            QCOMPARE(grupo->height(), 22);
            m_dialogos->mensajes.clear();
            clic(QStringLiteral("GetVentanaFacturas_Nueva"));
            clic(QStringLiteral("GetVentanaFacturas_Consulta"));
            QCOMPARE(m_dialogos->mensajes, QStringList(2, ERROR_PERMISOS));
            QVERIFY(!m_principal->ventanaActiva());
            encabezado->click(encabezado);
            QCOMPARE(grupo->height(), 22);
        };
        abreComoDueno();

        // Beto has every right but invoicing (and managing users).
        const QString beto = QStringLiteral("beto@ocelote.mx");
        if (!TUsuario::verificaEMail(beto, *Sistema::Conexion)) {
            ConfiguraEmpresa::TUsuarioNuevo datos;
            datos.email = beto;
            datos.password = kPassword;
            ConfiguraEmpresa::agregaUsuario(
                datos, *Sistema::Negocio,
                Signer().crypt(kRfcA + USR_PASS + QStringLiteral("|-1|-1|-1|-1|0|-1|-1|0|TRUE|TRUE|TRUE|TRUE")),
                Sistema::Usuario->getIdusuario(), *Sistema::Conexion);
        }
        m_dialogos->siguienteConfirmacion(true);
        clic(QStringLiteral("TxUser"));
        QVERIFY(!Sistema::sesionValida());
        m_wizard->hide();
        Ingreso::TResultado r = Ingreso::ingresa(kRfcA, beto, kPassword, *m_registro);
        QVERIFY(r.exito());
        Ingreso::abreSesion(std::move(r));
        m_principal->show();
        rechazada();

        // The owner again, then into company B where his account lacks the right.
        m_dialogos->siguienteConfirmacion(true);
        clic(QStringLiteral("TxUser"));
        m_wizard->hide();
        ingresa(kRfcA);
        m_principal->show();
        abreComoDueno();
        cambiaPermisosEnB(QStringLiteral("|-1|-1|-1|-1|0|-1|-1|-1|TRUE|TRUE|TRUE|TRUE"));
        const auto restaura = qScopeGuard([this] { cambiaPermisosEnB(PERMISOS_INICIALES); });
        clic(QStringLiteral("TxListaNegocios"));
        auto *logo = control<TTexto>(QStringLiteral("Im") + kRfcB);
        logo->click(logo);
        QCOMPARE(rfcSesion(), kRfcB);
        rechazada();
    }

    // A module that throws what is no std::exception is named and left out;
    // the program and the other modules go on.
    void moduloQueLanza()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Facturacion.so")), QStringLiteral("Facturacion.so"));
        copiaModulo(Soporte::paquetePrueba(QStringLiteral("ModulosRotos")), QStringLiteral("ModuloLanza.so"));
        m_principal->show();
        QCOMPARE(m_dialogos->mensajes,
                 QStringList{ERR_MODULO_FALLA.arg(QStringLiteral("ModuloLanza"), ERR_MODULO_FALLA_DESCONOCIDA)});
        QCOMPARE(grupos(), QStringList{QStringLiteral("MenuFacturacion")});
        QVERIFY(!QFile::exists(m_programa->archivo(QStringLiteral(".cargando-ModuloLanza"))));
        QVERIFY(Soporte::leeArchivo(archivoLog(Sistema::exePath))
                    .contains(LOG_CARGANDO_MODULO.arg(QStringLiteral("ModuloLanza")).toUtf8()));
    }

    // A module that brings the program down while loading: the log names it
    // last; from the next start it is left out with a message naming it, the
    // others load, until its file is replaced.
    void moduloQueTumba()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Facturacion.so")), QStringLiteral("Facturacion.so"));
        copiaModulo(Soporte::paquetePrueba(QStringLiteral("ModuloQueTumba")), QStringLiteral("ModuloQueTumba.so"));
        // The program runs in another process: this one leaves the company database.
        m_principal.reset();
        Sistema::cerrarSesion();
        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("TST_MODULO_PROGRAMA"), m_programa->ruta());
        hijo.setProcessEnvironment(entorno);
        hijo.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(hijo.waitForFinished(120000));
        QVERIFY2(hijo.exitStatus() == QProcess::CrashExit,
                 qPrintable(QString::number(hijo.exitCode()) + QString::fromUtf8(hijo.readAllStandardError())
                            + QString::fromUtf8(Soporte::leeArchivo(archivoLog(Sistema::exePath)).right(3000))));
        const QByteArray log = Soporte::leeArchivo(archivoLog(Sistema::exePath));
        QVERIFY(log.trimmed().endsWith(LOG_CARGANDO_MODULO.arg(QStringLiteral("ModuloQueTumba")).toUtf8()));

        const QString pendiente = ERR_MODULO_PENDIENTE.arg(QStringLiteral("ModuloQueTumba"));
        for (int vez = 0; vez < 2; ++vez) {
            m_dialogos->mensajes.clear();
            ingresa(kRfcA);
            nuevaVentana();
            m_principal->show();
            QCOMPARE(m_dialogos->mensajes, QStringList{pendiente});
            QCOMPARE(grupos(), QStringList{QStringLiteral("MenuFacturacion")});
            m_principal.reset();
            Sistema::cerrarSesion();
        }
        // Replaced by another file: tried again (this one offers no menu, which is only logged).
        copiaModulo(Soporte::paquetePrueba(QStringLiteral("SinClases")), QStringLiteral("ModuloQueTumba.so"));
        m_dialogos->mensajes.clear();
        ingresa(kRfcA);
        nuevaVentana();
        m_principal->show();
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QVERIFY(!QFile::exists(m_programa->archivo(QStringLiteral(".cargando-ModuloQueTumba"))));
    }

    // Broken modules are reported and left out; the others load and the
    // session starts normally.
    void modulosRotos()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Facturacion.so")), QStringLiteral("Facturacion.so"));
        copiaModulo(Soporte::paquetePrueba(QStringLiteral("ModulosRotos")), QStringLiteral("ModuloNoVentana.so"));
        copiaModulo(Soporte::paquetePrueba(QStringLiteral("ModulosRotos")), QStringLiteral("ModuloDuplicado.so"));
        copiaModulo(Soporte::paquetePrueba(QStringLiteral("SinClases")), QStringLiteral("SinMenu.so"));
        QFile basura(m_programa->archivo(QStringLiteral("Plugins/Basura.so")));
        QVERIFY(basura.open(QIODevice::WriteOnly));
        basura.write("esto no es una biblioteca");
        basura.close();

        m_principal->show();
        QCOMPARE(grupos(), QStringList{QStringLiteral("MenuFacturacion")});
        QCOMPARE(control<QLabel>(QStringLiteral("TxNombreEmpresa"))->accessibleName(), QStringLiteral("Ocelote"));
        QVERIFY(!sucursalMostrada().isEmpty());
        // The module whose class is not a window, the file that is not a
        // library and the caption already taken, once each in any order;
        // the one without a menu is only logged. Not tried again.
        QCOMPARE(m_dialogos->mensajes.size(), 3);
        m_principal->inicializa();
        QCOMPARE(m_dialogos->mensajes.size(), 3);
        QCOMPARE(grupos(), QStringList{QStringLiteral("MenuFacturacion")});
    }

    // "Cerrar Sesión" first makes the automatic backup of the company; its
    // progress takes the place of that text, which comes back. A failure is
    // shown, and the session still closes.
    void respaldoAlCerrarSesion_data()
    {
        QTest::addColumn<bool>("falla");
        QTest::newRow("respaldo hecho") << false;
        QTest::newRow("la carpeta es un archivo") << true;
    }
    void respaldoAlCerrarSesion()
    {
        QFETCH(bool, falla);
        QTemporaryDir otra;
        const QString carpeta = otra.filePath(QStringLiteral("respaldos"));
        if (falla) {
            QFile f(carpeta);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        }
        TSettings::guarda(Ajuste::RespaldoCarpeta, carpeta);
        const auto restablece = qScopeGuard(
            [] { TSettings::guarda(Ajuste::RespaldoCarpeta, TSettings::porDefecto(Ajuste::RespaldoCarpeta)); });
        m_principal->show();
        m_dialogos->siguienteConfirmacion(true);
        clic(QStringLiteral("TxUser"));
        QVERIFY(!Sistema::sesionValida());
        QVERIFY(m_wizard->isVisible());
        m_wizard->hide();
        QCOMPARE(control<TTexto>(QStringLiteral("TxUser"))->text(), QStringLiteral("Cerrar Sesión"));
        if (falla) {
            QCOMPARE(m_dialogos->mensajes,
                     QStringList{ERR_RESPALDO_AUTOMATICO.arg(kRfcA, ERR_RESPALDO_DESTINO.arg(carpeta))});
            return;
        }
        QCOMPARE(m_dialogos->mensajes, QStringList());
        const QStringList hechos = CreaRespaldo::respaldosDe(carpeta, kRfcA);
        QCOMPARE(hechos.size(), 1);
        QCOMPARE(RestauraRespaldo::rfcDeRespaldo(carpeta + QLatin1Char('/') + hechos.first()), kRfcA);
    }

    // "Crear respaldo" in the backup module: nothing when the folder dialog
    // is cancelled; otherwise the open company's archive in the chosen
    // folder, its progress shown, and it restores into a fresh program folder
    // with every row of the company.
    void crearRespaldoDesdeElModulo()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Respaldos.so")), QStringLiteral("Respaldos.so"));
        m_principal->show();
        clic(QStringLiteral("GetVentanaRespaldos"));
        QCOMPARE(m_principal->ventanaActiva()->objectName(), QStringLiteral("PnlRespaldos"));
        auto *crear = control<QPushButton>(QStringLiteral("BtCrearRespaldo"));
        auto *barra = control<QProgressBar>(QStringLiteral("PbRespaldo"));
        QVERIFY(!barra->isVisible());
        QVERIFY(control<QLabel>(QStringLiteral("TxRespaldoAutomatico"))->text().contains(TEXTO_RESPALDO_SALIDA));

        QTemporaryDir carpeta;
        crear->click(); // no folder given: cancelled
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QVERIFY(QDir(carpeta.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // Real documents of the company's own, imported while the session is open.
        const auto estampillas = [this] {
            return filas(base(kRfcA)).filter(QRegularExpression(QStringLiteral("^[0-9A-Fa-f-]{36}$"))).size();
        };
        const qsizetype antes = estampillas();
        {
            QTemporaryDir documentos;
            for (const char *nombre : {"v33-pagos10-05.xml", "v32-implocal-01.xml", "v32-ingreso-06-iedu.xml"})
                QVERIFY(QFile::copy(Soporte::datos(QStringLiteral("cfdi/") + QLatin1String(nombre)),
                                    documentos.filePath(QLatin1String(nombre))));
            TImportacionXML importacion(kEmail, kPassword, *m_registro);
            importacion.procesaDirectorio(documentos.path());
            QCOMPARE(importacion.resumen().importados, 3);
        }
        QCOMPARE(estampillas(), antes + 3);

        QList<int> valores;
        connect(barra, &QProgressBar::valueChanged, this, [&valores](int v) { valores << v; });
        m_dialogos->siguienteArchivo(carpeta.path());
        crear->click();
        const QStringList hechos =
            QDir(carpeta.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(hechos.size(), 1);
        const QString archivo = carpeta.filePath(hechos.first());
        QCOMPARE(m_dialogos->mensajes, QStringList{MSG_RESPALDO_CREADO.arg(archivo)});
        QCOMPARE(control<QLabel>(QStringLiteral("TxEstadoRespaldo"))->text(), MSG_RESPALDO_CREADO.arg(archivo));
        QVERIFY(valores.contains(100));
        QVERIFY(!barra->isVisible());
        QVERIFY(crear->isEnabled());

        const QStringList esperadas = filas(base(kRfcA));
        const QString programa = Sistema::exePath;
        const auto regresa = qScopeGuard([programa] { Sistema::exePath = programa; });
        Soporte::ProgramaTemporal nuevo;
        Sistema::exePath = nuevo.ruta();
        QVERIFY(QDir().mkpath(nuevo.archivo(DB_PATH)));
        QVERIFY(guardaStream(obtenRecurso(RS_USRDB, Sistema::exePath).get(), Sistema::exePath + DB_USUARIOS));
        TFicheralLocalFrm registro;
        RestauraRespaldo::restaura(archivo, kRfcA, TSettings::texto(Ajuste::RespaldoPassword),
                                   CreaRespaldo::parametrosLocales(kRfcA), registro);
        QCOMPARE(registro.getEmpresas(), QStringList{kRfcA + QLatin1Char('|') + kRfcA});
        QCOMPARE(filas(nuevo.archivo(QStringLiteral("db/AAA010101AAA/CFDIDB.FDB"))), esperadas);
    }

    // "Restaurar" in the module: the archive of another registered company
    // is refused with the reason; one of a company not registered here is
    // restored and registered, and the session goes on.
    void restaurarOtraEmpresaDesdeElModulo()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Respaldos.so")), QStringLiteral("Respaldos.so"));
        m_principal->show();
        clic(QStringLiteral("GetVentanaRespaldos"));
        auto *restaurar = control<QPushButton>(QStringLiteral("BtRestaurarRespaldo"));
        const QString password = TSettings::texto(Ajuste::RespaldoPassword);
        QTemporaryDir carpeta;
        const QString deB = CreaRespaldo::crea(kRfcB, base(kRfcB), carpeta.path(), password);
        const QStringList antes = listadoDb();
        m_dialogos->siguienteArchivo(deB);
        restaurar->click();
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_RESPALDO_OTRA_EMPRESA.arg(kRfcB, kRfcA)});
        QCOMPARE(m_dialogos->confirmaciones, QStringList());
        QCOMPARE(listadoDb(), antes);

        // E, made and backed up, then gone from this computer.
        const QString kRfcE = QStringLiteral("EEE010101EEE");
        creaEmpresa(kRfcE, QStringLiteral("otra@persona.mx"), QStringLiteral("Emú"), nullptr);
        const QString deE = CreaRespaldo::crea(kRfcE, base(kRfcE), carpeta.path(), password);
        const QStringList filasE = filas(base(kRfcE));
        QVERIFY(m_registro->eliminaEmpresa(kRfcE));
        QVERIFY(QDir(m_programa->archivo(QStringLiteral("db/") + kRfcE)).removeRecursively());
        m_dialogos->mensajes.clear();
        m_dialogos->siguienteArchivo(deE);
        restaurar->click();
        QCOMPARE(m_dialogos->mensajes, QStringList{MSG_RESPALDO_REGISTRADO.arg(kRfcE)});
        QVERIFY(m_registro->getEmpresas().contains(kRfcE + QLatin1Char('|') + kRfcE));
        QCOMPARE(filas(base(kRfcE)), filasE);
        QCOMPARE(rfcSesion(), kRfcA);
        QVERIFY(m_principal->isVisible());
        // A file that is no backup names no company.
        m_dialogos->mensajes.clear();
        m_dialogos->siguienteArchivo(Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")));
        restaurar->click();
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_RESPALDO_NO_VALIDO});
    }

    // The open company's own archive: asked first, Cancel the default;
    // confirmed, the company folder is kept aside, the archive's content
    // takes its place, and the user is sent back to log in, on the restored
    // data.
    void restaurarLaEmpresaAbierta()
    {
        copiaModulo(moduloConstruido(QStringLiteral("Respaldos.so")), QStringLiteral("Respaldos.so"));
        m_principal->show();
        clic(QStringLiteral("GetVentanaRespaldos"));
        QTemporaryDir carpeta;
        m_dialogos->siguienteArchivo(carpeta.path());
        control<QPushButton>(QStringLiteral("BtCrearRespaldo"))->click();
        const QString archivo = carpeta.filePath(QDir(carpeta.path()).entryList(QDir::Files).first());
        const QStringList respaldadas = filas(base(kRfcA));

        // Work done after the backup: a branch.
        TSucursal s;
        s.setNombre(QStringLiteral("Posterior al respaldo"));
        s.setTipo(TSucursal::TIPO_SUCURSAL);
        s.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
        s.setIdnegociofk(Sistema::Negocio->getIdnegocio());
        QVERIFY(TSucursal::saveOrUpdate(s, *Sistema::Conexion));
        const QStringList trabajadas = filas(base(kRfcA));
        QVERIFY(trabajadas != respaldadas);
        m_dialogos->mensajes.clear();

        auto *restaurar = control<QPushButton>(QStringLiteral("BtRestaurarRespaldo"));
        m_dialogos->siguienteArchivo(archivo);
        m_dialogos->siguienteConfirmacion(false);
        restaurar->click();
        QCOMPARE(m_dialogos->confirmacionesCancelables, QStringList{MSG_RESPALDO_SUSTITUYE.arg(kRfcA)});
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QCOMPARE(filas(base(kRfcA)), trabajadas);
        QVERIFY(Sistema::sesionValida());

        m_dialogos->siguienteArchivo(archivo);
        m_dialogos->siguienteConfirmacion(true);
        restaurar->click();
        const QStringList aparte = QDir(m_programa->archivo(DB_PATH))
                                       .entryList(QStringList{kRfcA + QStringLiteral("-anterior-*")},
                                                  QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(aparte.size() == 1, qPrintable(m_dialogos->mensajes.join(QLatin1Char(' '))));
        const QString carpetaAparte = m_programa->archivo(QStringLiteral("db/") + aparte.first());
        QCOMPARE(m_dialogos->mensajes, QStringList{MSG_RESPALDO_SUSTITUIDO.arg(kRfcA, carpetaAparte)});
        QVERIFY(!Sistema::sesionValida());
        QVERIFY(!m_principal->isVisible());
        QVERIFY(m_wizard->isVisible());
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaLoggin);
        m_wizard->hide();
        QCOMPARE(filas(base(kRfcA)), respaldadas);
        QCOMPARE(filas(carpetaAparte + QLatin1Char('/') + DB_SISTEMA_NOMBRE), trabajadas);
        ingresa(kRfcA);
        QVERIFY(Sistema::sesionValida());
    }
};

// The program of moduloQueTumba, in a process of its own: the owner logs in
// and the main window loads the modules of the program folder.
static int abreConModulos()
{
    const QString programa = qEnvironmentVariable("TST_MODULO_PROGRAMA");
    Sistema::exePath = programa;
    TSettings::setCarpeta(programa);
    instalaDialogosGrabados();
    TFicheralLocalFrm registro;
    TConfiguracionFicheralFrm configuracion;
    TWizardFrm wizard(&registro, &configuracion);
    // Company C: its database is not one the tests before have worked in.
    Ingreso::TResultado r = Ingreso::ingresa(kRfcC, QStringLiteral("otra@persona.mx"), kPassword, registro);
    if (!r.exito()) {
        qCritical("%s", qPrintable(r.mensajes.join(QLatin1Char(' '))));
        return 2;
    }
    Ingreso::abreSesion(std::move(r));
    TMainFrm principal(registro, wizard);
    principal.show();
    return 3;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TST_MODULO_PROGRAMA"))
        return abreConModulos();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstMainFrm prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_mainfrm.moc"
