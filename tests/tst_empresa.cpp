/*
 * Exercises the company configuration view, TEmpresaFrm, through its widgets, against companies
 * made by CreaEmpresa and sessions opened by Ingreso. init() builds a fresh temporary program
 * folder with its settings, catalogs and user database, creates the kRfc company, installs
 * recorded dialogs and logs the owner in. Tests find controls by object name under TxFondo, click
 * them, and check the drained dialog messages and the company database. rechaza() and permite()
 * add and remove a trigger that makes one write fail, so tests can check that a refused write
 * leaves no partial rows. entra() rebuilds the view on each login, so a view is never kept across
 * sessions.
 */
#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Dialogos.h"
#include "DireccionesFrm.h"
#include "EliminaEmpresa.h"
#include "EmpresaFrm.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "Log.h"
#include "PacSimulado.h"
#include "Permisos.h"
#include "ResourceStream.h"
#include "SeriesFoliosFrm.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "SucursalesFrm.h"
#include "Texto.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "WizardFrm.h"
#include "Ws.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <tuple>
#include <zip.h>

using namespace Constantes;

namespace {

// RFC of the company created in init(); datos() attaches a seal certificate, key and key password
// only for this RFC.
const QString kRfc = QStringLiteral("AAA010101AAA");
// Second RFC; its .cer and .key files under certs/csd do not match kRfc, so they drive the
// mismatch cases, and eliminar() also uses it for a second company.
const QString kRfc2 = QStringLiteral("CACX7605101P8");
// Login e-mail of the owner of every company that creaEmpresa() makes unless another e-mail is
// passed.
const QString kEmail = QStringLiteral("ana@ocelote.mx");
// Login password given to each company owner by datos(); eliminar() also expects it as the
// confirmation password before a deletion.
const QString kPassword = QStringLiteral("secreta");
// Password that opens CSD01_AAA010101AAA.key; the "password equivocado" row checks that any other
// password is refused.
const QString kPasswordCsd = QStringLiteral("12345678a");

// Builds the path of a certificate or key file under the test data folder, e.g.
// cert("CSD01_AAA010101AAA.cer") gives certs/csd/CSD01_AAA010101AAA.cer passed to Soporte::datos.
QString cert(const QString &n)
{
    return Soporte::datos(QStringLiteral("certs/csd/") + n);
}

} // namespace

// The company configuration view on companies made the way the program makes
// them, with the owner logged in: sections, what each "Guardar" stores, the
// users, branches and series, and deleting the company.
class TstEmpresa : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // Local registry of companies; creaEmpresa() adds to it, Ingreso and the view read it, and
    // activas() lists the RFCs it still holds after a deletion.
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    // View under test; entra() replaces it on each login and init() and cleanup() drop it before
    // closing the session.
    std::unique_ptr<TEmpresaFrm> m_vista;
    // Recorded dialogs installed in init(); tests queue answers on it (file, confirmation,
    // password) before a click and read what was shown through mensajes().
    TDialogosGrabados *m_dialogos = nullptr;
    // PAC server used by seriesDelServicio(); pac() restarts it with a given state.
    Soporte::PacSimulado m_pac;

    // Finds a child by object name under TxFondo by default, or under `dentro` for dialogs that
    // are separate windows, such as the branch and series dialogs.
    template <class T>
    T *control(const QString &nombre, QObject *dentro = nullptr) const
    {
        return Soporte::control<T>(dentro ? dentro : m_vista->TxFondo, nombre);
    }
    QLineEdit *edit(const char *nombre) const { return control<QLineEdit>(QString::fromUtf8(nombre)); }
    QPushButton *boton(const char *nombre) const { return control<QPushButton>(QString::fromUtf8(nombre)); }
    // Clicks a push button found by object name, running its clicked handler synchronously.
    void clic(const char *nombre) const { boton(nombre)->click(); }
    // Section titles are TTexto labels, so they are opened and closed with a real left mouse click
    // rather than a button click.
    void titulo(const char *nombre) const
    {
        QTest::mouseClick(control<TTexto>(QString::fromUtf8(nombre)), Qt::LeftButton);
    }
    // Connection of the open session; only valid between a successful entra() and the next
    // Sistema::cerrarSesion().
    TConexionSesion &con() const { return *Sistema::Conexion; }
    // RFCs of the active companies in the registry.
    QStringList activas() const
    {
        // Registry entries are '|'-separated with the RFC first; "AAA010101AAA|…" contributes
        // "AAA010101AAA".
        QStringList r;
        for (const QString &e : m_registro->getEmpresas())
            r << e.section(QLatin1Char('|'), 0, 0);
        return r;
    }

    // Runs a one-value query on the session database and returns its first column as int; a failed
    // query or an empty result gives -1, which never equals a row count.
    int cuenta(const QString &sql) const
    {
        QSqlQuery q(Sistema::Conexion->baseDatos());
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }
    // Returns the messages shown since the last call and clears them, so each comparison only sees
    // what the preceding clicks produced.
    QStringList mensajes()
    {
        const QStringList r = m_dialogos->mensajes;
        m_dialogos->mensajes.clear();
        return r;
    }

    // Data for a new company: same owner names, company name, business name, régimen and address
    // for both RFCs; only kRfc gets certificate, key and key password.
    TDatosEmpresaNueva datos(const QString &rfc, const QString &email) const
    {
        TDatosEmpresaNueva d;
        d.email = email;
        d.password = kPassword;
        d.nombre = QStringLiteral("Ana");
        d.apellidoPaterno = QStringLiteral("López");
        d.apellidoMaterno = QStringLiteral("Ruiz");
        d.nombreEmpresa = QStringLiteral("Ocelote");
        d.rfc = rfc;
        d.razon = QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC");
        d.regimen = QStringLiteral("601 - General de Ley Personas Morales");
        if (rfc == kRfc) {
            d.certificado = cert(QStringLiteral("CSD01_AAA010101AAA.cer"));
            d.llave = cert(QStringLiteral("CSD01_AAA010101AAA.key"));
            d.passwordLlave = kPasswordCsd;
        }
        TDatosDireccion dir;
        dir.calle = QStringLiteral("Av. Reforma");
        dir.noExterior = QStringLiteral("222");
        dir.colonia = QStringLiteral("Juárez");
        dir.municipio = QStringLiteral("Cuauhtémoc");
        dir.estado = QStringLiteral("CMX - Ciudad de México");
        dir.pais = QStringLiteral("MEX - México");
        dir.codigoPostal = QStringLiteral("06600");
        // The address goes through CreaEmpresa::direccionCapturada, as the creation wizard would
        // hand it over.
        d.domicilio = CreaEmpresa::direccionCapturada(dir);
        return d;
    }

    // The company database goes to db/<RFC>/DB_SISTEMA_NOMBRE inside the temporary program folder;
    // the connection returned by creation is closed, so the company is reached only through a
    // later login.
    void creaEmpresa(const QString &rfc, const QString &email = kEmail)
    {
        TParametrosConexion p;
        p.motor = DB_SQLITE;
        p.base = m_programa->archivo(QStringLiteral("db/") + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
        CreaEmpresa::creaEmpresa(datos(rfc, email), nullptr, p, *m_registro).conexion->cierra();
    }

    // The old view is dropped before the session closes so it is never left pointing at a closed
    // session; on a refused login it returns false and no view exists, otherwise a new view is
    // built and filled.
    bool entra(const QString &rfc, const QString &email, const QString &password)
    {
        m_vista.reset();
        Sistema::cerrarSesion();
        auto sesion = Ingreso::ingresa(rfc, email, password, *m_registro);
        if (!sesion.exito())
            return false;
        Ingreso::abreSesion(std::move(sesion));
        m_vista = std::make_unique<TEmpresaFrm>(*m_registro);
        m_vista->inicializa();
        return true;
    }

    // The company database refuses `evento` ("INSERT", "UPDATE") on `tabla`
    // with `motivo`, until permite().
    bool rechaza(const QString &tabla, const QString &evento, const QString &motivo)
    {
        // Creates exception RECHAZO carrying `motivo` and trigger RECHAZA raising it before each
        // `evento` on `tabla`, so the write fails with `motivo` in the error text. The names are
        // fixed, so each call has to be undone by permite() before the next one, or CREATE fails.
        QSqlQuery ddl(Sistema::Conexion->baseDatos());
        const bool hecho = ddl.exec(QStringLiteral("CREATE EXCEPTION RECHAZO '%1'").arg(motivo))
                           && ddl.exec(QStringLiteral("CREATE TRIGGER RECHAZA FOR %1 BEFORE %2 "
                                                      "AS BEGIN EXCEPTION RECHAZO; END")
                                           .arg(tabla, evento));
        // The database's own error text is logged so a failing setup shows why.
        if (!hecho)
            qWarning("%s", qPrintable(ddl.lastError().text()));
        return hecho;
    }
    // Drops the trigger and then the exception it raises, reversing rechaza(); both must succeed
    // for true.
    bool permite()
    {
        QSqlQuery ddl(Sistema::Conexion->baseDatos());
        return ddl.exec(QStringLiteral("DROP TRIGGER RECHAZA")) && ddl.exec(QStringLiteral("DROP EXCEPTION RECHAZO"));
    }

    // The stand-in PAC with `estado` as its state, started on first use.
    bool pac(const QJsonObject &estado)
    {
        // Returns false when the server cannot start, so the caller can skip; otherwise the web
        // service settings point at its address with plain HTTP allowed.
        if (!m_pac.inicia(estado))
            return false;
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        TSettings::guarda(Ajuste::WsPermiteHttp, true); // the stand-in listens on loopback only
        return true;
    }

private slots:
    // Runs before every test, so each starts from the same state: a new temporary folder with
    // quick settings, the catalog database linked from the program folder, the web service
    // package, the user database written from resource RS_USRDB, an empty registry, the kRfc
    // company and the owner logged in.
    void init()
    {
        // A view or session left over from a previous test is dropped first, view before session.
        m_vista.reset();
        Sistema::cerrarSesion();
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        // The catalog database is linked rather than copied, so every test reads the same file.
        QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                    m_programa->archivo(QStringLiteral("Catalogos.db")));
        TWs::instancia().usaPaquete(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("WsKMB.so")));
        QDir().mkpath(m_programa->archivo(DB_PATH));
        QVERIFY(guardaStream(obtenRecurso(RS_USRDB, Sistema::exePath).get(), Sistema::exePath + DB_USUARIOS));
        m_registro = std::make_unique<TFicheralLocalFrm>();
        creaEmpresa(kRfc);
        // Recorded dialogs are installed only after the company exists, just before the login.
        m_dialogos = &instalaDialogosGrabados();
        QVERIFY(entra(kRfc, kEmail, kPassword));
    }
    // Same teardown order as in entra(): view first, then session.
    void cleanup()
    {
        m_vista.reset();
        Sistema::cerrarSesion();
    }

    // ── Frame ──

    void alturas()
    {
        // Seven closed sections of 50 each: 113 + 7 × 50 + 30 = 493, for the view and for TxFondo
        // alike.
        const int cerradas = 113 + 7 * 50 + 30;
        QCOMPARE(m_vista->getHeight(), cerradas);
        QCOMPARE(m_vista->TxFondo->height(), cerradas);
        // Counts the height signals so the three toggles below can be checked as three emissions.
        QSignalSpy alturas(m_vista.get(), &TEmpresaFrm::alturaCambiada);
        titulo("TxUsuariosTituloLeyenda");
        // Opening Users swaps one 50 for 392: 113 + 6 × 50 + 392 + 30 = 835.
        QCOMPARE(m_vista->getHeight(), 113 + 6 * 50 + 392 + 30);
        QVERIFY(m_vista->abierta(TEmpresaFrm::Usuarios));
        // Opening another section closes the open one, so at most one is open; with series open
        // the height is 113 + 300 + 216 + 30 = 659.
        titulo("TxTopSeriesFoliosTituloLeyenda");
        QVERIFY(!m_vista->abierta(TEmpresaFrm::Usuarios));
        QVERIFY(m_vista->abierta(TEmpresaFrm::SeriesFolios));
        QCOMPARE(m_vista->getHeight(), 113 + 6 * 50 + 216 + 30);
        // Clicking the open section's title again closes it, back to 493; that third emission
        // carries 493.
        titulo("TxTopSeriesFoliosTituloLeyenda");
        QCOMPARE(m_vista->getHeight(), cerradas);
        QCOMPARE(alturas.size(), 3);
        QCOMPARE(alturas.last().at(0).toInt(), cerradas);
        // Each section with its full height.
        const char *titulos[] = {"TxNombreNegocioTitulo",           "TxTopCSDTiuloLeyenda",
                                 "TxTopDatosFiscalesTituloLeyenda", "TxTopLogoNegocioTituloLeyenda",
                                 "TxTopSeriesFoliosTituloLeyenda",  "TxTopSucursalesTituloLeyenda",
                                 "TxUsuariosTituloLeyenda"};
        // Each title opens its section and closes the previous one, so the height is 493 − 50 +
        // ALTOS[i]; the titles must follow the order of ALTOS, ending with Users (493 − 50 + 392 =
        // 835, as above).
        for (int i = 0; i < TEmpresaFrm::SECCIONES; ++i) {
            titulo(titulos[i]);
            QCOMPARE(m_vista->getHeight(), cerradas - 50 + TEmpresaFrm::ALTOS[i]);
        }
        // Opening the logo section from code gives 493 − 50 + 224 = 667 and closes Users;
        // inicializa() then closes every section again.
        m_vista->inicializaLogoNegocio();
        QVERIFY(m_vista->abierta(TEmpresaFrm::Logo));
        QVERIFY(!m_vista->abierta(TEmpresaFrm::Usuarios));
        QCOMPARE(m_vista->getHeight(), cerradas - 50 + 224);
        m_vista->inicializa();
        QCOMPARE(m_vista->getHeight(), cerradas);
    }

    void inicializaDesdeLaEmpresa()
    {
        // Every field comes from datos(kRfc): name, RFC, business name, street, postal code and
        // régimen as captured at creation.
        QCOMPARE(edit("EdNombreNegocio")->text(), QStringLiteral("Ocelote"));
        QCOMPARE(edit("EdRFC")->text(), kRfc);
        QCOMPARE(edit("EdRazon")->text(), QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC"));
        QCOMPARE(edit("EdCalle")->text(), QStringLiteral("Av. Reforma"));
        QCOMPARE(edit("EdCodigoPostal")->text(), QStringLiteral("06600"));
        QCOMPARE(control<QComboBox>(QStringLiteral("CmbRegimen"))->currentText(),
                 QStringLiteral("601 - General de Ley Personas Morales"));
        // Serial number of the CSD01 certificate stored at creation, shown as a label.
        QCOMPARE(control<QLabel>(QStringLiteral("TxNoSerieCSD"))->text(), QStringLiteral("30001000000300023708"));
        QVERIFY(control<QLabel>(QStringLiteral("TxCaducidadCSD"))->text().startsWith(CN_CADUCIDAD));
        // Only the branch made with the company exists, so the branch list has one entry.
        QCOMPARE(control<QComboBox>(QStringLiteral("CmbSucursales"))->count(), 1);
        QCOMPARE(m_vista->TxFondo->objectName(), QStringLiteral("TxFondo"));
    }

    // ── Name, régimen, logo ──

    void nombre()
    {
        // Empty and blank names are refused with the same message, emit nothing and leave the
        // stored name untouched.
        QSignalSpy cambio(m_vista.get(), &TEmpresaFrm::empresaCambiada);
        const QString antes = Sistema::Negocio->getNombre();
        for (const QString &vacio : {QString(), QStringLiteral("   ")}) {
            edit("EdNombreNegocio")->setText(vacio);
            clic("BtGuardar");
            QCOMPARE(mensajes(), QStringList{ERR_NOMBRE_NEGOCIO_VACIO});
        }
        QCOMPARE(cambio.size(), 0);
        QCOMPARE(TNegocio::getById(Sistema::Negocio->getIdnegocio(), con())->getNombre(), antes);
        // Leading and trailing spaces are trimmed: the padded text is stored, and kept in the
        // session, without them; one change signal follows.
        edit("EdNombreNegocio")->setText(QStringLiteral("  Ocelote Norte "));
        clic("BtGuardar");
        QCOMPARE(mensajes(), QStringList{INFORMACION_GUARDADA_EXITO});
        QCOMPARE(cambio.size(), 1);
        QCOMPARE(Sistema::Negocio->getNombre(), QStringLiteral("Ocelote Norte"));
        QCOMPARE(TNegocio::getById(Sistema::Negocio->getIdnegocio(), con())->getNombre(),
                 QStringLiteral("Ocelote Norte"));
    }

    void regimen()
    {
        // The first régimen entry is refused with ERR_REGIMEN.
        auto *lista = control<QComboBox>(QStringLiteral("CmbRegimen"));
        lista->setCurrentIndex(0);
        clic("BtGuardarIF");
        QCOMPARE(mensajes(), QStringList{ERR_REGIMEN});

        // Kept to prove that saving the current régimen again does not touch the link's
        // modification date.
        const auto enlaceAntes = TRegimennegocio::getByNegocio(*Sistema::Negocio, con());
        QVERIFY(enlaceAntes);
        const int regimenes = cuenta(QStringLiteral("SELECT COUNT(*) FROM REGIMEN"));
        // The same régimen twice: nothing written, the message still shown.
        for (int i = 0; i < 2; ++i) {
            lista->setCurrentIndex(lista->findText(QStringLiteral("601 - General de Ley Personas Morales")));
            clic("BtGuardarIF");
            QCOMPARE(mensajes(), QStringList{INFORMACION_GUARDADA_EXITO});
            QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM REGIMEN")), regimenes);
            QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM REGIMENNEGOCIO")), 1);
            QCOMPARE(TRegimennegocio::getByNegocio(*Sistema::Negocio, con())->getFechamodificacion(),
                     enlaceAntes->getFechamodificacion());
        }
        // Another one: the link points to it, created once.
        const QString otro = lista->itemText(lista->count() - 1);
        QVERIFY(otro != QStringLiteral("601 - General de Ley Personas Morales"));
        for (int i = 0; i < 2; ++i) {
            lista->setCurrentIndex(lista->count() - 1);
            clic("BtGuardarIF");
            QCOMPARE(mensajes(), QStringList{INFORMACION_GUARDADA_EXITO});
        }
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM REGIMEN")), regimenes + 1);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM REGIMENNEGOCIO")), 1);
        QCOMPARE(TRegimennegocio::getByNegocio(*Sistema::Negocio, con())->getRegimen()->getDescripcion(), otro);
        QCOMPARE(TRegimen::getByDescripcion(otro, con())->getPersonafiscal(), TRegimen::PERSONA_FISICA);
        QCOMPARE(Sistema::Negocio->getRegimenes().front()->getDescripcion(), otro);

        // The link refused by the database: the new régimen is not left behind.
        QVERIFY(
            rechaza(QStringLiteral("REGIMENNEGOCIO"), QStringLiteral("UPDATE"), QStringLiteral("enlace rechazado")));
        lista->setCurrentIndex(lista->count() - 2);
        const QString tercero = lista->currentText();
        QVERIFY(tercero != otro && !TRegimen::getByDescripcion(tercero, con()));
        clic("BtGuardarIF");
        // One message with the refusal prefix; the REGIMEN row written for the third régimen is
        // gone, and both the link and the session still name the previous one.
        const QStringList rechazo = mensajes();
        QCOMPARE(rechazo.size(), 1);
        QVERIFY2(rechazo.first().startsWith(QStringLiteral("No se pudo guardar el régimen: ")),
                 qPrintable(rechazo.first()));
        QVERIFY(!TRegimen::getByDescripcion(tercero, con()));
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM REGIMEN")), regimenes + 1);
        QCOMPARE(TRegimennegocio::getByNegocio(*Sistema::Negocio, con())->getRegimen()->getDescripcion(), otro);
        QCOMPARE(Sistema::Negocio->getRegimenes().front()->getDescripcion(), otro);
        QVERIFY(permite());
    }

    void logo()
    {
        // Saving with no picture chosen shows nothing and emits nothing.
        QSignalSpy cambio(m_vista.get(), &TEmpresaFrm::empresaCambiada);
        const QByteArray antes = Sistema::Negocio->getLogonegocio();
        clic("BtGuardarNegocio");
        QVERIFY(mensajes().isEmpty());
        QCOMPARE(cambio.size(), 0);
        // A 170 × 80 PNG written to the temporary folder is queued as the answer to BtPerfil's
        // file dialog.
        QImage imagen(170, 80, QImage::Format_RGB32);
        imagen.fill(Qt::darkCyan);
        const QString ruta = m_programa->archivo(QStringLiteral("logo.png"));
        QVERIFY(imagen.save(ruta, "PNG"));
        m_dialogos->siguienteArchivo(ruta);
        // Choosing the file writes nothing; only BtGuardarNegocio stores it, then the database and
        // the session hold the file's bytes exactly, and one change signal follows.
        clic("BtPerfil");
        QVERIFY(mensajes().isEmpty());
        QCOMPARE(TNegocio::getById(Sistema::Negocio->getIdnegocio(), con())->getLogonegocio(), antes);
        clic("BtGuardarNegocio");
        QCOMPARE(mensajes(), QStringList{INFORMACION_GUARDADA_EXITO});
        QCOMPARE(cambio.size(), 1);
        const QByteArray bytes = Soporte::leeArchivo(ruta);
        QCOMPARE(TNegocio::getById(Sistema::Negocio->getIdnegocio(), con())->getLogonegocio(), bytes);
        QCOMPARE(Sistema::Negocio->getLogonegocio(), bytes);
        // The file was used: a second "Guardar" does nothing.
        clic("BtGuardarNegocio");
        QVERIFY(mensajes().isEmpty());

        // A file that is no picture is refused and the stored logo stays.
        const QString texto = m_programa->archivo(QStringLiteral("logo.txt"));
        QFile f(texto);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("no es una imagen") > 0);
        f.close();
        m_dialogos->siguienteArchivo(texto);
        clic("BtPerfil");
        clic("BtGuardarNegocio");
        QCOMPARE(mensajes(), QStringList{QStringLiteral("No se pudo leer la imagen ") + texto});
        QCOMPARE(TNegocio::getById(Sistema::Negocio->getIdnegocio(), con())->getLogonegocio(), bytes);
        QCOMPARE(cambio.size(), 1);
    }

    // ── Seal certificate ──

    void certificadoDeOtroRfc()
    {
        // SearchEditButton2 picks the certificate; a certificate of kRfc2 is refused, the box
        // stays empty and the labels still show the stored certificate.
        m_dialogos->siguienteArchivo(cert(kRfc2 + QStringLiteral(".cer")));
        control<QAction>(QStringLiteral("SearchEditButton2"))->trigger();
        QCOMPARE(mensajes(), QStringList{ERR_CSD_DIFERENTE_RFC});
        QVERIFY(edit("EdCSD")->text().isEmpty());
        // The stored certificate is still what the labels show.
        QCOMPARE(control<QLabel>(QStringLiteral("TxNoSerieCSD"))->text(), QStringLiteral("30001000000300023708"));
    }

    void certificadoGuardar_data()
    {
        // Each row picks a key file (none when empty), a key password, the messages expected after
        // clicking Guardar once per message, and how many CERTIFICADO rows that adds.
        QTest::addColumn<QString>("llave");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("esperados");
        QTest::addColumn<int>("nuevos");
        QTest::newRow("sin llave") << QString() << kPasswordCsd << QStringList{ERR_LLAVE_PRIVADA_REQUERIDO} << 0;
        QTest::newRow("sin password") << QStringLiteral("CSD01_AAA010101AAA.key") << QString()
                                      << QStringList{ERR_PASS_CERTIFICADO_REQUERIDO} << 0;
        QTest::newRow("password equivocado") << QStringLiteral("CSD01_AAA010101AAA.key") << QStringLiteral("otra")
                                             << QStringList{ERR_CERT_LLAVE_PRIVADA} << 0;
        QTest::newRow("llave de otro") << kRfc2 + QStringLiteral(".key") << kPasswordCsd
                                       << QStringList{ERR_CERT_RELACION} << 0;
        // Saving twice adds two rows, so each successful save inserts a new CERTIFICADO row.
        QTest::newRow("dos veces") << QStringLiteral("CSD01_AAA010101AAA.key") << kPasswordCsd
                                   << QStringList{INFORMACION_GUARDADA_EXITO, INFORMACION_GUARDADA_EXITO} << 2;
    }
    void certificadoGuardar()
    {
        QFETCH(QString, llave);
        QFETCH(QString, password);
        QFETCH(QStringList, esperados);
        QFETCH(int, nuevos);
        // Rows before, to compare with antes + nuevos after the clicks.
        const int antes = cuenta(QStringLiteral("SELECT COUNT(*) FROM CERTIFICADO"));
        // The matching certificate is loaded first; it shows no message and the same serial
        // number.
        m_dialogos->siguienteArchivo(cert(QStringLiteral("CSD01_AAA010101AAA.cer")));
        control<QAction>(QStringLiteral("SearchEditButton2"))->trigger();
        QVERIFY(mensajes().isEmpty());
        QCOMPARE(control<QLabel>(QStringLiteral("TxNoSerieCSD"))->text(), QStringLiteral("30001000000300023708"));
        if (!llave.isEmpty()) {
            m_dialogos->siguienteArchivo(cert(llave));
            // SearchEditButton1 picks the key file; skipped for the row without a key.
            control<QAction>(QStringLiteral("SearchEditButton1"))->trigger();
        }
        edit("EdCSDPass")->setText(password);
        for (int i = 0; i < esperados.size(); ++i)
            clic("BtGuardarCSD");
        QCOMPARE(mensajes(), esperados);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CERTIFICADO")), antes + nuevos);
        // On success the stored certificate and key are the files' bytes, the key password
        // decrypts back with Signer and the expiry date is set.
        if (nuevos) {
            const auto guardado = TCertificado::getByNegocio(*Sistema::Negocio, con());
            QCOMPARE(guardado->getNegcer(), Soporte::leeArchivo(cert(QStringLiteral("CSD01_AAA010101AAA.cer"))));
            QCOMPARE(guardado->getNegkey(), Soporte::leeArchivo(cert(llave)));
            QCOMPARE(Signer().decrypt(guardado->getNegpassword()), kPasswordCsd);
            QVERIFY(guardado->getFechacerexpiracion().isValid());
        }
        // "Limpiar Campos" empties the boxes and shows the stored certificate again.
        clic("BtLimpiarCampos");
        QVERIFY(edit("EdCSD")->text().isEmpty());
        QVERIFY(edit("EdCSDPass")->text().isEmpty());
        QCOMPARE(control<QLabel>(QStringLiteral("TxNoSerieCSD"))->text(), QStringLiteral("30001000000300023708"));
    }

    // ── Deleting the company ──

    void eliminar_data()
    {
        // `pagina` is the wizard page expected after deletion: the profile page when the company
        // was the last one, the login page when another remains.
        QTest::addColumn<bool>("otraEmpresa");
        QTest::addColumn<int>("pagina");
        QTest::newRow("la última") << false << int(TWizardFrm::PaginaPerfil);
        QTest::newRow("una de dos") << true << int(TWizardFrm::PaginaLoggin);
    }
    void eliminar()
    {
        QFETCH(bool, otraEmpresa);
        QFETCH(int, pagina);
        // A second company is created with another e-mail, then the owner logs into kRfc again so
        // the view belongs to the company being deleted.
        if (otraEmpresa) {
            creaEmpresa(kRfc2, QStringLiteral("beto@ocelote.mx"));
            QVERIFY(entra(kRfc, kEmail, kPassword));
        }
        TConfiguracionFicheralFrm configuracion;
        TWizardFrm wizard(m_registro.get(), &configuracion);
        // What the main window does on the signal.
        connect(m_vista.get(), &TEmpresaFrm::empresaEliminada, &wizard, [&] {
            Sistema::cerrarSesion();
            wizard.regresa();
        });
        QSignalSpy eliminada(m_vista.get(), &TEmpresaFrm::empresaEliminada);
        const QString base = m_programa->archivo(QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
        // Database bytes before deletion, compared in size with the archived copy at the end.
        const QByteArray contenido = Soporte::leeArchivo(base);
        QVERIFY(!contenido.isEmpty());

        // Refused, cancelled at the password or with another password: nothing
        // happens. The question defaults to Cancel.
        const auto bote = [this] {
            QTest::mouseClick(control<QLabel>(QStringLiteral("ImgBoteBasura")), Qt::LeftButton);
        };
        // A refused question asks for no password.
        m_dialogos->siguienteConfirmacion(false);
        bote();
        QCOMPARE(m_dialogos->confirmacionesCancelables, QStringList{CONFIRMA_ELIMINAR_EMPRESA});
        QCOMPARE(m_dialogos->peticiones, QStringList());
        m_dialogos->siguienteConfirmacion(true);
        // A cancelled password prompt shows the request and no message.
        m_dialogos->siguienteContrasena(std::nullopt);
        bote();
        QCOMPARE(m_dialogos->peticiones, QStringList{MSG_CONTRASENA_ELIMINAR});
        QCOMPARE(mensajes(), QStringList());
        // The password is compared exactly: another one, the right one with a trailing space and
        // an empty one are each refused.
        for (const QString &otra : {QStringLiteral("otra"), kPassword + QLatin1Char(' '), QString()}) {
            m_dialogos->siguienteConfirmacion(true);
            m_dialogos->siguienteContrasena(otra);
            bote();
            QCOMPARE(mensajes(), QStringList{ERR_ELIMINAR_CONTRASENA});
        }
        // After every refusal: no signal, RFC still registered and no archive written.
        QCOMPARE(eliminada.size(), 0);
        QVERIFY(activas().contains(kRfc));
        QVERIFY(!QFile::exists(EliminaEmpresa::rutaArchivo(m_programa->ruta(), kRfc)));

        // The right password: no message, one signal, the wizard on `pagina`, kRfc gone from the
        // registry and kRfc2 kept only when it exists.
        m_dialogos->siguienteConfirmacion(true);
        m_dialogos->siguienteContrasena(kPassword);
        bote();
        QCOMPARE(mensajes(), QStringList());
        QCOMPARE(eliminada.size(), 1);
        QCOMPARE(int(wizard.paginaActual()), pagina);
        QVERIFY(!activas().contains(kRfc));
        QCOMPARE(activas().contains(kRfc2), otraEmpresa);
        // The database stays; its records say the company is gone.
        QVERIFY(QFile::exists(base));
        {
            // A separate connection named "revision" reads the file outside the closed session; it
            // is removed only after the block ends, because QSqlDatabase::removeDatabase needs no
            // QSqlDatabase copy still alive.
            QSqlDatabase db = Soporte::baseEmpresa(base, QStringLiteral("revision"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT STATUS FROM NEGOCIO")) && q.next());
            // The company is marked inactive, while both STATUS columns of the user and its link
            // read 1.
            QCOMPARE(q.value(0).toInt(), TNegocio::ESTATUS_INACTIVO);
            QVERIFY(q.exec(QStringLiteral("SELECT U.STATUS, N.STATUS FROM USUARIO U JOIN USUARIONEGOCIO N ON "
                                          "N.IDUSUARIOFK = U.IDUSUARIO"))
                    && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QCOMPARE(q.value(1).toInt(), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("revision"));

        // The archive opens with the password and holds the database below db/<RFC>/.
        const QByteArray archivo = QFile::encodeName(EliminaEmpresa::rutaArchivo(m_programa->ruta(), kRfc));
        int error = 0;
        zip_t *z = zip_open(archivo.constData(), ZIP_RDONLY, &error);
        QVERIFY(z);
        const QString entrada = QStringLiteral("db/") + kRfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
        const zip_int64_t i = zip_name_locate(z, entrada.toUtf8().constData(), 0);
        QVERIFY2(i >= 0, qPrintable(entrada));
        QCOMPARE(zip_get_num_entries(z, 0), zip_int64_t(1));
        zip_stat_t st;
        QVERIFY(zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0);
        QCOMPARE(int(st.encryption_method), int(ZIP_EM_AES_128));
        QVERIFY(!zip_fopen_index(z, zip_uint64_t(i), 0)); // no password: refused
        zip_file_t *f = zip_fopen_index_encrypted(z, zip_uint64_t(i), 0, "pxNaul");
        QVERIFY(f);
        // The whole entry is read; matching sizes show it was archived before the records changed.
        QByteArray leido(qsizetype(st.size), '\0');
        QCOMPARE(zip_fread(f, leido.data(), st.size), zip_int64_t(st.size));
        zip_fclose(f);
        zip_discard(z);
        // Written before the records changed: the company as it was.
        QCOMPARE(leido.size(), contenido.size());
    }

    void eliminarSinArchivo()
    {
        // A folder where the archive goes: it cannot be written, so nothing is deactivated.
        QVERIFY(QDir().mkpath(EliminaEmpresa::rutaArchivo(m_programa->ruta(), kRfc)));
        QSignalSpy eliminada(m_vista.get(), &TEmpresaFrm::empresaEliminada);
        m_dialogos->siguienteConfirmacion(true);
        m_dialogos->siguienteContrasena(kPassword);
        QTest::mouseClick(control<QLabel>(QStringLiteral("ImgBoteBasura")), Qt::LeftButton);
        // One message starting with ERR_ARCHIVO_ELIMINACION, no signal, company still registered
        // and active, and the failure written to the log with the RFC.
        const QStringList m = mensajes();
        QCOMPARE(m.size(), 1);
        QVERIFY(m.first().startsWith(ERR_ARCHIVO_ELIMINACION));
        QCOMPARE(eliminada.size(), 0);
        QVERIFY(activas().contains(kRfc));
        QCOMPARE(cuenta(QStringLiteral("SELECT STATUS FROM NEGOCIO")), TNegocio::ESTATUS_ACTIVO);
        QVERIFY(Soporte::leeArchivo(archivoLog(Sistema::exePath))
                    .contains("Archivo de la empresa eliminada " + kRfc.toUtf8()));
    }

    // The last record refused by the database: the company, its user and the
    // registry stay active, in the database and in the session.
    void eliminarRechazado()
    {
        // Updates of USUARIONEGOCIO fail, so the deletion breaks at its last record.
        QVERIFY(rechaza(QStringLiteral("USUARIONEGOCIO"), QStringLiteral("UPDATE"), QStringLiteral("baja rechazada")));
        QSignalSpy eliminada(m_vista.get(), &TEmpresaFrm::empresaEliminada);
        m_dialogos->siguienteConfirmacion(true);
        m_dialogos->siguienteContrasena(kPassword);
        QTest::mouseClick(control<QLabel>(QStringLiteral("ImgBoteBasura")), Qt::LeftButton);
        // One message carrying the database's reason; the earlier changes to NEGOCIO and USUARIO
        // are undone, and the session objects still say active.
        const QStringList m = mensajes();
        QCOMPARE(m.size(), 1);
        QVERIFY2(m.first().contains(QStringLiteral("baja rechazada")), qPrintable(m.first()));
        QCOMPARE(eliminada.size(), 0);
        QVERIFY(activas().contains(kRfc));
        QCOMPARE(cuenta(QStringLiteral("SELECT STATUS FROM NEGOCIO")), TNegocio::ESTATUS_ACTIVO);
        QCOMPARE(cuenta(QStringLiteral("SELECT STATUS FROM USUARIO")), TUsuario::ESTATUS_ACTIVO);
        QCOMPARE(Sistema::Negocio->getStatus(), TNegocio::ESTATUS_ACTIVO);
        QCOMPARE(Sistema::Usuario->getStatus(), TUsuario::ESTATUS_ACTIVO);
        QVERIFY(permite());
    }

    // ── Users and permissions ──

    void permisoCadena()
    {
        // Each of the eight flags is written as -1 for true and 0 for false, followed by four TRUE
        // fields: {true, false, true, false, false, false, false, true} gives
        // "-1|0|-1|0|0|0|0|-1|TRUE|TRUE|TRUE|TRUE".
        Permisos::Banderas todas;
        todas.fill(true);
        QCOMPARE(Permisos::cadena(kRfc, todas),
                 kRfc + USR_PASS + QStringLiteral("|-1|-1|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE"));
        Permisos::Banderas algunas{true, false, true, false, false, false, false, true};
        QCOMPARE(Permisos::cadena(kRfc, algunas),
                 kRfc + USR_PASS + QStringLiteral("|-1|0|-1|0|0|0|0|-1|TRUE|TRUE|TRUE|TRUE"));
        // lee() reads back what cadena() writes, and reads TRUE in the flag fields as true, like
        // -1.
        QCOMPARE(Permisos::lee(Permisos::cadena(kRfc, algunas)), algunas);
        QCOMPARE(Permisos::lee(kRfc + USR_PASS + QStringLiteral("|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")), todas);
    }

    void usuarioNuevo()
    {
        // The users grid starts with the owner alone and the editor disabled until "+ Agregar".
        titulo("TxUsuariosTituloLeyenda");
        auto *grid = control<QTableWidget>(QStringLiteral("GrPermisos"));
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), kEmail);
        auto *editor = control<QWidget>(QStringLiteral("RcEditorUsuario"));
        QVERIFY(!editor->isEnabled());
        clic("BtAgregarUsuario");
        QVERIFY(editor->isEnabled());
        QCOMPARE(boton("BtGuardarUsuario")->text(), CONCEPTO_GUARDAR);
        // Padded e-mail and name are stored trimmed; the owner checks only the last two boxes and
        // all eight flags come out true, so the other six start checked.
        edit("EdUsrEmail")->setText(QStringLiteral(" beto@ocelote.mx "));
        edit("EdUsrNombre")->setText(QStringLiteral(" Beto "));
        edit("EdUsrApellidoPaterno")->setText(QStringLiteral("Sánchez"));
        edit("EdUsrPassword")->setText(QStringLiteral("clave1"));
        edit("EdUsrRepitePassword")->setText(QStringLiteral("clave1"));
        for (const char *ck : {"CkRespaldos", "CkPermisos"})
            control<QCheckBox>(QString::fromUtf8(ck))->setChecked(true);
        clic("BtGuardarUsuario");
        QCOMPARE(mensajes(), QStringList{MSG_USUARIO_GUARDADO_EXITO});
        QVERIFY(!editor->isEnabled());
        QVERIFY(edit("EdUsrEmail")->text().isEmpty());
        QCOMPARE(grid->rowCount(), 2);
        // The password is stored as Signer's digest of e-mail and password, and the link's rights
        // are stored encrypted with all eight flags at -1.
        const auto beto = TUsuario::getInfoByEmail(QStringLiteral("beto@ocelote.mx"), con());
        QVERIFY(beto);
        QCOMPARE(beto->getPersona()->getNombre(), QStringLiteral("Beto"));
        QCOMPARE(beto->getPassword(),
                 Signer().digestoPassword(QStringLiteral("beto@ocelote.mx"), QStringLiteral("clave1")));
        const auto enlace = TUsuarionegocio::getByUsuarioAndNegocio(*beto, *Sistema::Negocio, con());
        QCOMPARE(Signer().decrypt(enlace->getNivelpermiso()),
                 kRfc + USR_PASS + QStringLiteral("|-1|-1|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE"));
        // Grid columns 1 to 8 show one icon per granted right.
        for (int col = 1; col <= 8; ++col)
            QVERIFY(!grid->item(1, col)->icon().isNull());

        // Refused: the reason shown, what was typed kept to correct it, nothing stored.
        const QList<std::tuple<QString, QString, QString, QString>> rechazos = {
            {QStringLiteral("beto@ocelote.mx"), QStringLiteral("clave2"), QStringLiteral("clave2"),
             ERR_USUARIO_EXISTENTE + QStringLiteral("beto@ocelote.mx")},
            {QString(), QStringLiteral("clave2"), QStringLiteral("clave2"),
             QString(CAMPO_REQUERIDO).replace(CAMPO, QStringLiteral("EMail"))},
            {QStringLiteral("carla@"), QStringLiteral("clave2"), QStringLiteral("clave2"), ERR_MAIL_NO_VALIDO},
            {QStringLiteral("carla@ocelote.mx"), QString(), QString(),
             QString(CAMPO_REQUERIDO).replace(CAMPO, edit("EdUsrPassword")->placeholderText())},
            {QStringLiteral("carla@ocelote.mx"), QStringLiteral("clave2"), QStringLiteral("clave3"), ERR_CONTRASENA},
            // Exactly as typed, on both sides.
            {QStringLiteral("carla@ocelote.mx"), QStringLiteral("clave2 "), QStringLiteral("clave2"), ERR_CONTRASENA},
            {QStringLiteral("carla@ocelote.mx"), QStringLiteral("clave2"), QStringLiteral(" clave2"), ERR_CONTRASENA},
        };
        // Each refusal shows MENSAJE_ERROR, a line break and the reason, keeps the editor open
        // with the e-mail as typed, and adds no user; BtCancelar closes the editor before the next
        // case.
        for (const auto &[correo, clave, repetida, motivo] : rechazos) {
            clic("BtAgregarUsuario");
            edit("EdUsrEmail")->setText(correo);
            edit("EdUsrPassword")->setText(clave);
            edit("EdUsrRepitePassword")->setText(repetida);
            clic("BtGuardarUsuario");
            QCOMPARE(mensajes(), QStringList{MENSAJE_ERROR + SALTO + motivo});
            QVERIFY(editor->isEnabled());
            QCOMPARE(edit("EdUsrEmail")->text(), correo);
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM USUARIO")), 2);
            clic("BtCancelar");
        }

        // The access link refused by the database: no user, person or
        // contact stays behind, and the same e-mail can be added afterwards.
        const int personas = cuenta(QStringLiteral("SELECT COUNT(*) FROM PERSONA"));
        // The link insert fails after the user's other rows were written; no USUARIO or PERSONA
        // row remains.
        QVERIFY(
            rechaza(QStringLiteral("USUARIONEGOCIO"), QStringLiteral("INSERT"), QStringLiteral("acceso rechazado")));
        clic("BtAgregarUsuario");
        edit("EdUsrEmail")->setText(QStringLiteral("carla@ocelote.mx"));
        edit("EdUsrPassword")->setText(QStringLiteral("clave2"));
        edit("EdUsrRepitePassword")->setText(QStringLiteral("clave2"));
        clic("BtGuardarUsuario");
        const QStringList fallo = mensajes();
        QCOMPARE(fallo.size(), 1);
        QVERIFY2(fallo.first().contains(QStringLiteral("acceso rechazado")), qPrintable(fallo.first()));
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM USUARIO")), 2);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM PERSONA")), personas);
        QVERIFY(permite());
        // The form stays filled, so after permite() the same save succeeds, adding a third row.
        clic("BtGuardarUsuario");
        QCOMPARE(mensajes(), QStringList{MSG_USUARIO_GUARDADO_EXITO});
        QCOMPARE(grid->rowCount(), 3);

        // The new user logs in with those rights.
        QVERIFY(entra(kRfc, QStringLiteral("beto@ocelote.mx"), QStringLiteral("clave1")));
        for (quint8 c = 1; c <= 8; ++c)
            QVERIFY(Sistema::getPermiso(c));
    }

    void permisosEditar()
    {
        // A second user with some rights, stored as "TRUE" fields by an older writer.
        auto *grid = control<QTableWidget>(QStringLiteral("GrPermisos"));
        titulo("TxUsuariosTituloLeyenda");
        // The second user gets the last box checked but not the permissions one.
        clic("BtAgregarUsuario");
        edit("EdUsrEmail")->setText(QStringLiteral("beto@ocelote.mx"));
        edit("EdUsrPassword")->setText(QStringLiteral("clave1"));
        edit("EdUsrRepitePassword")->setText(QStringLiteral("clave1"));
        control<QCheckBox>(QStringLiteral("CkPermisos"))->setChecked(false);
        control<QCheckBox>(QStringLiteral("CkRespaldos"))->setChecked(true);
        clic("BtGuardarUsuario");
        QCOMPARE(mensajes(), QStringList{MSG_USUARIO_GUARDADO_EXITO});
        QCOMPARE(grid->rowCount(), 2);
        // Column 7 shows the right that CkRespaldos grants and column 8 the one that CkPermisos
        // grants.
        QVERIFY(grid->item(1, 7)->icon().isNull() == false);
        QVERIFY(grid->item(1, 8)->icon().isNull());

        // The owner cannot edit his own row.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
        QCOMPARE(edit("EdUsrEmail")->text(), kEmail);
        QVERIFY(boton("BtEditarUsuario")->isEnabled());
        clic("BtEditarUsuario");
        QCOMPARE(mensajes(), QStringList{ERR_EDICION_PERMISOS});
        QVERIFY(!control<QWidget>(QStringLiteral("RcEditorUsuario"))->isEnabled());

        // The owner edits Beto: only the rights change.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
        QVERIFY(control<QCheckBox>(QStringLiteral("CkRespaldos"))->isChecked());
        QVERIFY(!control<QCheckBox>(QStringLiteral("CkPermisos"))->isChecked());
        // Choosing a row and then "+ Agregar" keeps the last two boxes as the row had them.
        clic("BtAgregarUsuario");
        QVERIFY(control<QCheckBox>(QStringLiteral("CkRespaldos"))->isChecked());
        QVERIFY(!control<QCheckBox>(QStringLiteral("CkPermisos"))->isChecked());
        clic("BtCancelar");
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
        // Editing another user: Guardar reads ACTUALIZAR and the e-mail is read-only.
        clic("BtEditarUsuario");
        QVERIFY(mensajes().isEmpty());
        QCOMPARE(boton("BtGuardarUsuario")->text(), ACTUALIZAR);
        QVERIFY(edit("EdUsrEmail")->isReadOnly());
        // CkPermisos on and CkReportes off gives "-1|0|-1|-1|-1|-1|-1|-1", so Reportes is the
        // second flag; the stored password is unchanged.
        control<QCheckBox>(QStringLiteral("CkPermisos"))->setChecked(true);
        control<QCheckBox>(QStringLiteral("CkReportes"))->setChecked(false);
        clic("BtGuardarUsuario");
        QCOMPARE(mensajes(), QStringList{MSG_USUARIO_ACTUALIZADO_EXITO});
        const auto beto = TUsuario::getInfoByEmail(QStringLiteral("beto@ocelote.mx"), con());
        QCOMPARE(Signer().decrypt(
                     TUsuarionegocio::getByUsuarioAndNegocio(*beto, *Sistema::Negocio, con())->getNivelpermiso()),
                 kRfc + USR_PASS + QStringLiteral("|-1|0|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE"));
        QCOMPARE(beto->getPassword(),
                 Signer().digestoPassword(QStringLiteral("beto@ocelote.mx"), QStringLiteral("clave1")));

        // Beto, who now holds the right, changes the owner's rights.
        QVERIFY(entra(kRfc, QStringLiteral("beto@ocelote.mx"), QStringLiteral("clave1")));
        titulo("TxUsuariosTituloLeyenda");
        grid = control<QTableWidget>(QStringLiteral("GrPermisos"));
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
        clic("BtEditarUsuario");
        QVERIFY(mensajes().isEmpty());
        // Unchecking CkNomina clears column 4's icon and leaves column 5's.
        control<QCheckBox>(QStringLiteral("CkNomina"))->setChecked(false);
        clic("BtGuardarUsuario");
        QCOMPARE(mensajes(), QStringList{MSG_USUARIO_ACTUALIZADO_EXITO});
        QVERIFY(grid->item(0, 4)->icon().isNull());
        QVERIFY(!grid->item(0, 5)->icon().isNull());

        // "TRUE" fields show every icon, as "-1" does.
        auto duenio = TUsuarionegocio::getByUsuarioAndNegocio(*TUsuario::getInfoByEmail(kEmail, con()),
                                                              *Sistema::Negocio, con());
        // Writes the owner's rights with TRUE in every field, straight to the database.
        duenio->setNivelpermiso(Signer().crypt(
            kRfc + USR_PASS + QStringLiteral("|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")));
        QVERIFY(TUsuarionegocio::saveOrUpdate(*duenio, con()));
        // Closing and reopening the section reloads the grid from the database.
        titulo("TxUsuariosTituloLeyenda");
        titulo("TxUsuariosTituloLeyenda");
        for (int col = 1; col <= 8; ++col)
            QVERIFY(!grid->item(0, col)->icon().isNull());
        QCOMPARE(m_vista->B[8][0].toString(), IMG_CANDADO_LOGGIN);
    }

    void sinDerechoDePermisos()
    {
        // The owner's rights with every flag set but the eighth, the permissions one; after
        // logging in again both Agregar and Editar are refused with ERROR_PERMISOS.
        auto enlace = TUsuarionegocio::getByUsuarioAndNegocio(*Sistema::Usuario, *Sistema::Negocio, con());
        enlace->setNivelpermiso(
            Signer().crypt(Permisos::cadena(kRfc, {true, true, true, true, true, true, true, false})));
        QVERIFY(TUsuarionegocio::saveOrUpdate(*enlace, con()));
        QVERIFY(entra(kRfc, kEmail, kPassword));
        titulo("TxUsuariosTituloLeyenda");
        clic("BtAgregarUsuario");
        QCOMPARE(mensajes(), QStringList{ERROR_PERMISOS});
        QVERIFY(!control<QWidget>(QStringLiteral("RcEditorUsuario"))->isEnabled());
        auto *grid = control<QTableWidget>(QStringLiteral("GrPermisos"));
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
        clic("BtEditarUsuario");
        QCOMPARE(mensajes(), QStringList{ERROR_PERMISOS});
    }

    // A user with the invoicing right alone reads the company and changes
    // nothing: each change is refused with ERROR_PERMISOS, the boxes take
    // no typing, nothing is asked before a deletion and nothing is written.
    // The owner keeps the company's administration without the permissions
    // right; the writes refuse on their own too.
    void sinDerechoDeAdministrar()
    {
        // The second user is added straight through ConfiguraEmpresa with only the fifth flag set.
        const QString beto = QStringLiteral("beto@ocelote.mx");
        ConfiguraEmpresa::agregaUsuario(
            {beto, kPassword, QString(), QString(), QString()}, *Sistema::Negocio,
            Signer().crypt(Permisos::cadena(kRfc, {false, false, false, false, true, false, false, false})),
            Sistema::Usuario->getIdusuario(), con());
        QVERIFY(entra(kRfc, beto, kPassword));
        const QString nombre = Sistema::Negocio->getNombre();
        // The name box is read-only and the régimen list disabled; typing into it still changes
        // nothing.
        QVERIFY(edit("EdNombreNegocio")->isReadOnly());
        QVERIFY(!control<QComboBox>(QStringLiteral("CmbRegimen"))->isEnabled());
        edit("EdNombreNegocio")->setText(QStringLiteral("Tomada"));
        // Any dialog opening now fails the test, proving each refusal happens before a dialog.
        m_vista->ejecutaDialogo = [](QWidget *) { QFAIL("no dialog opens"); };
        // Each button shows ERROR_PERMISOS alone.
        for (const char *boton : {"BtGuardar", "BtGuardarCSD", "BtGuardarIF", "BtPerfil", "BtAgregarSerie",
                                  "BtAgregarSucursal", "BtEditarSucursal"}) {
            clic(boton);
            QVERIFY2(mensajes() == QStringList{ERROR_PERMISOS}, boton);
        }
        // The key and certificate pickers are disabled.
        for (const char *accion : {"SearchEditButton1", "SearchEditButton2"}) {
            auto *a = m_vista->findChild<QAction *>(QString::fromUtf8(accion));
            QVERIFY(!a->isEnabled());
        }
        // The trash is refused before the confirmation is asked, so nothing is recorded in
        // confirmaciones and the company stays registered with its name.
        m_dialogos->siguienteConfirmacion(true);
        m_dialogos->siguienteContrasena(kPassword);
        QTest::mouseClick(control<QLabel>(QStringLiteral("ImgBoteBasura")), Qt::LeftButton);
        QCOMPARE(mensajes(), QStringList{ERROR_PERMISOS});
        QCOMPARE(m_dialogos->confirmaciones, QStringList());
        QVERIFY(activas().contains(kRfc));
        QCOMPARE(TNegocio::getByRFC(kRfc, con())->getNombre(), nombre);

        // Past the view, the writes refuse on their own.
        const auto negocio = *Sistema::Negocio;
        QVERIFY_THROWS_EXCEPTION(TError, ConfiguraEmpresa::guardaNombre(negocio, QStringLiteral("X"), 1, con()));
        QVERIFY_THROWS_EXCEPTION(TError, ConfiguraEmpresa::guardaLogo(negocio, QByteArray("x"), 1, con()));
        QVERIFY_THROWS_EXCEPTION(TError, EliminaEmpresa::autoriza(*Sistema::Usuario, kPassword, con()));
        QCOMPARE(TNegocio::getByRFC(kRfc, con())->getNombre(), nombre);

        // The owner without the permissions right still administers his company.
        QVERIFY(entra(kRfc, kEmail, kPassword));
        auto enlace = TUsuarionegocio::getByUsuarioAndNegocio(*Sistema::Usuario, *Sistema::Negocio, con());
        // cadena(kRfc, {}) writes all eight flags false; after logging in again the owner is still
        // owner and can edit and save the name.
        enlace->setNivelpermiso(Signer().crypt(Permisos::cadena(kRfc, {})));
        QVERIFY(TUsuarionegocio::saveOrUpdate(*enlace, con()));
        QVERIFY(entra(kRfc, kEmail, kPassword));
        QVERIFY(Sistema::esDueno());
        QVERIFY(!edit("EdNombreNegocio")->isReadOnly());
        edit("EdNombreNegocio")->setText(QStringLiteral("Renombrada"));
        clic("BtGuardar");
        QCOMPARE(mensajes(), QStringList{INFORMACION_GUARDADA_EXITO});
        QCOMPARE(TNegocio::getByRFC(kRfc, con())->getNombre(), QStringLiteral("Renombrada"));
    }

    // ── Branches ──

    void sucursales()
    {
        // Editar with no branch chosen is refused with ERR_SELECCIONA_SUCURSAL.
        QSignalSpy cambio(m_vista.get(), &TEmpresaFrm::sucursalesCambiadas);
        auto *lista = control<QComboBox>(QStringLiteral("CmbSucursales"));
        titulo("TxTopSucursalesTituloLeyenda");
        clic("BtEditarSucursal");
        QCOMPARE(mensajes(), QStringList{ERR_SELECCIONA_SUCURSAL});

        QString calle = QStringLiteral("Insurgentes Sur");
        QString nombre = QStringLiteral("Sucursal Norte");
        // The view calls ejecutaDialogo in place of running the dialog; this hook fills it and
        // saves, and the lambda reads `nombre` and `calle` by reference, so later changes to them
        // apply. A dialog still visible after Guardar was refused and is closed with reject().
        m_vista->ejecutaDialogo = [&](QWidget *d) {
            auto *dialogo = qobject_cast<TSucursalesFrm *>(d);
            QVERIFY(dialogo);
            dialogo->show();
            control<QLineEdit>(QStringLiteral("EdNombreSucursal"), dialogo)->setText(nombre);
            TDireccionesFrm::compartido()->edCalle()->setText(calle);
            control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->click();
            if (dialogo->isVisible())
                dialogo->reject();
        };
        // One branch added: message, two list entries and one signal.
        clic("BtAgregarSucursal");
        QCOMPARE(mensajes(), QStringList{MSG_SUCURSAL_GUARDADA});
        QCOMPARE(lista->count(), 2);
        QCOMPARE(cambio.size(), 1);
        // The new branch is of branch type and not the default number, with the typed street.
        auto norte = TSucursal::getByNombreAndNegocio(nombre, *Sistema::Negocio, con());
        QVERIFY(norte);
        QCOMPARE(norte->getTipo(), TSucursal::TIPO_SUCURSAL);
        QCOMPARE(norte->getNumerosucursal(), TSucursal::SUCURSAL_NO_DEFAULT);
        QCOMPARE(norte->getDireccion()->getCalle(), calle);
        // Lists left untouched give their placeholders' texts.
        QCOMPARE(norte->getDireccion()->getColonia(), TDireccionesFrm::COLONIA);
        QCOMPARE(int(Sistema::Negocio->getSucursales().size()), 2);

        // The same name again is refused.
        clic("BtAgregarSucursal");
        QCOMPARE(mensajes(), QStringList{ERR_SUCURSAL_YA_EXISTENTE});
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM SUCURSAL")), 2);
        nombre.clear();
        clic("BtAgregarSucursal");
        QCOMPARE(mensajes(), QStringList{ERR_NOMBRE_SUCURSAL_VACIO});

        // Choosing a branch shows it.
        lista->setCurrentIndex(lista->findText(QStringLiteral("Sucursal Norte")));
        // setCurrentIndex does not emit activated, which Qt emits only on user choice, so it is
        // emitted by hand to show the branch.
        emit lista->activated(lista->currentIndex());
        QCOMPARE(edit("EdSucNombre")->text(), QStringLiteral("Sucursal Norte"));
        QCOMPARE(edit("EdSucCalle")->text(), calle);

        // Editing the main office: the name stays, its new address is the fiscal one shown.
        const QString matriz = QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC");
        lista->setCurrentIndex(lista->findText(matriz));
        m_vista->ejecutaDialogo = [&](QWidget *d) {
            auto *dialogo = qobject_cast<TSucursalesFrm *>(d);
            dialogo->show();
            auto *caja = control<QLineEdit>(QStringLiteral("EdNombreSucursal"), dialogo);
            QCOMPARE(caja->text(), matriz);
            // Read-only, and looks it.
            QVERIFY(caja->isReadOnly());
            QVERIFY(!caja->isEnabled());
            QVERIFY(!control<QCheckBox>(QStringLiteral("CkCopiarDireccion"), dialogo)->isEnabled());
            QCOMPARE(control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->text(), BTN_ACTUALIZAR);
            QCOMPARE(TDireccionesFrm::compartido()->edCalle()->text(), QStringLiteral("Av. Reforma"));
            TDireccionesFrm::compartido()->edCalle()->setText(QStringLiteral("Paseo de la Reforma"));
            control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->click();
            QVERIFY(!dialogo->isVisible());
        };
        clic("BtEditarSucursal");
        QCOMPARE(mensajes(), QStringList{MSG_SUCURSAL_GUARDADA});
        // The new street becomes the fiscal address in the view and in the session, and the main
        // office keeps its name.
        QCOMPARE(edit("EdCalle")->text(), QStringLiteral("Paseo de la Reforma"));
        QCOMPARE(Sistema::Negocio->getDatosfiscales()->getDireccion()->getCalle(),
                 QStringLiteral("Paseo de la Reforma"));
        QVERIFY(TSucursal::getByNombreAndNegocio(matriz, *Sistema::Negocio, con()));

        // Copying the main office's address and unchecking restores the branch's own.
        lista->setCurrentIndex(lista->findText(QStringLiteral("Sucursal Norte")));
        m_vista->ejecutaDialogo = [&](QWidget *d) {
            auto *dialogo = qobject_cast<TSucursalesFrm *>(d);
            dialogo->show();
            auto *copiar = control<QCheckBox>(QStringLiteral("CkCopiarDireccion"), dialogo);
            QVERIFY(copiar->isEnabled());
            QCOMPARE(TDireccionesFrm::compartido()->edCalle()->text(), calle);
            copiar->setChecked(true);
            QCOMPARE(TDireccionesFrm::compartido()->edCalle()->text(), QStringLiteral("Paseo de la Reforma"));
            copiar->setChecked(false);
            QCOMPARE(TDireccionesFrm::compartido()->edCalle()->text(), calle);
            // Keeping its own name passes the check; another branch's name does not.
            control<QLineEdit>(QStringLiteral("EdNombreSucursal"), dialogo)->setText(matriz);
            control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->click();
            QVERIFY(dialogo->isVisible());
            control<QLineEdit>(QStringLiteral("EdNombreSucursal"), dialogo)->setText(QStringLiteral("Sucursal Norte"));
            control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->click();
            QVERIFY(!dialogo->isVisible());
        };
        clic("BtEditarSucursal");
        // Both messages come from the one dialog run, refusal first.
        QCOMPARE(mensajes(), (QStringList{ERR_SUCURSAL_YA_EXISTENTE, MSG_SUCURSAL_GUARDADA}));
        QCOMPARE(TSucursal::getByNombreAndNegocio(QStringLiteral("Sucursal Norte"), *Sistema::Negocio, con())
                     ->getDireccion()
                     ->getCalle(),
                 calle);

        // The branch refused by the database: its address is not left behind.
        const int direcciones = cuenta(QStringLiteral("SELECT COUNT(*) FROM DIRECCION"));
        QVERIFY(rechaza(QStringLiteral("SUCURSAL"), QStringLiteral("INSERT"), QStringLiteral("sucursal rechazada")));
        nombre = QStringLiteral("Sucursal Sur");
        m_vista->ejecutaDialogo = [&](QWidget *d) {
            auto *dialogo = qobject_cast<TSucursalesFrm *>(d);
            dialogo->show();
            control<QLineEdit>(QStringLiteral("EdNombreSucursal"), dialogo)->setText(nombre);
            control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->click();
            QVERIFY(dialogo->isVisible());
            dialogo->reject();
        };
        clic("BtAgregarSucursal");
        const QStringList rechazo = mensajes();
        QCOMPARE(rechazo.size(), 1);
        QVERIFY2(rechazo.first().contains(QStringLiteral("sucursal rechazada")), qPrintable(rechazo.first()));
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM DIRECCION")), direcciones);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM SUCURSAL")), 2);
        QVERIFY(permite());
    }

    // A branch saved without the window: a postal code the database lacks is
    // stored once and then reused, whatever record the next address carries;
    // a refused postal code refuses the whole branch (no address stays).
    void sucursalCodigoPostal()
    {
        // Builds an address whose postal code record takes the state's first word: "JAL - Jalisco"
        // gives "JAL".
        const auto direccionEn = [](const QString &calle, const QString &codigo, const QString &estado) {
            TDireccion d;
            d.setCalle(calle);
            d.setEstado(estado);
            TCodigopostal cp;
            cp.setCp(codigo);
            cp.setEstado(estado.section(QLatin1Char(' '), 0, 0));
            d.setCodigopostal(cp);
            return d;
        };
        // Builds a non-default branch of the session company with the given name.
        const auto nueva = [](const QString &nombre) {
            TSucursal s;
            s.setTipo(TSucursal::TIPO_SUCURSAL);
            s.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
            s.setNegocio(*Sistema::Negocio);
            s.setNombre(nombre);
            return s;
        };
        const int usuario = Sistema::Usuario->getIdusuario();
        const int codigos = cuenta(QStringLiteral("SELECT COUNT(*) FROM CODIGOPOSTAL"));
        // Postal code 99001 is new, so the first save adds one CODIGOPOSTAL row.
        const auto primera = ConfiguraEmpresa::guardaSucursal(
            nueva(QStringLiteral("Oriente")),
            direccionEn(QStringLiteral("Uno"), QStringLiteral("99001"), QStringLiteral("JAL - Jalisco")), usuario,
            con());
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CODIGOPOSTAL")), codigos + 1);
        // Same code under another state: no row added, the second address points to the first
        // one's postal code record, which keeps "JAL", and records the saving user.
        const auto segunda = ConfiguraEmpresa::guardaSucursal(
            nueva(QStringLiteral("Poniente")),
            direccionEn(QStringLiteral("Dos"), QStringLiteral("99001"), QStringLiteral("SON - Sonora")), usuario,
            con());
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM CODIGOPOSTAL")), codigos + 1);
        const auto leida = TSucursal::getById(segunda->getIdsucursal(), con());
        QCOMPARE(leida->getDireccion()->getCalle(), QStringLiteral("Dos"));
        QCOMPARE(leida->getDireccion()->getUltimamodificacionpor(), usuario);
        QCOMPARE(leida->getDireccion()->getIdcodigopostalfk(),
                 TSucursal::getById(primera->getIdsucursal(), con())->getDireccion()->getIdcodigopostalfk());
        QCOMPARE(leida->getDireccion()->getCodigopostal()->getEstado(), QStringLiteral("JAL"));

        const int direcciones = cuenta(QStringLiteral("SELECT COUNT(*) FROM DIRECCION"));
        const int sucursales = cuenta(QStringLiteral("SELECT COUNT(*) FROM SUCURSAL"));
        // Inserting a postal code fails: 99002 makes the whole save throw TError, and no address,
        // branch or code remains.
        QVERIFY(rechaza(QStringLiteral("CODIGOPOSTAL"), QStringLiteral("INSERT"), QStringLiteral("codigo rechazado")));
        QVERIFY_THROWS_EXCEPTION(
            TError, ConfiguraEmpresa::guardaSucursal(
                        nueva(QStringLiteral("Sur")),
                        direccionEn(QStringLiteral("Tres"), QStringLiteral("99002"), QStringLiteral("JAL - Jalisco")),
                        usuario, con()));
        QVERIFY(permite());
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM DIRECCION")), direcciones);
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM SUCURSAL")), sucursales);
        QVERIFY(!TCodigopostal::getByCP(QStringLiteral("99002"), con()));
    }

    // ── Series and folios ──

    void series()
    {
        // Two branches and two package records.
        for (const QString &texto : {QStringLiteral("A"), QStringLiteral("B")}) {
            // License series records with the texts "A" and "B", listed as the packages in the
            // dialog.
            TLicenciaserie p;
            p.setRfc(texto);
            p.setNegocio(*Sistema::Negocio);
            QVERIFY(TLicenciaserie::saveOrUpdate(p, con()));
        }
        // A second branch, "Norte", saved directly, so the branch list has two entries.
        TSucursal norte;
        norte.setNombre(QStringLiteral("Norte"));
        norte.setTipo(TSucursal::TIPO_SUCURSAL);
        norte.setNegocio(*Sistema::Negocio);
        QVERIFY(TSucursal::saveOrUpdate(norte, con()));
        const QString matriz = QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC");

        QSignalSpy cambio(m_vista.get(), &TEmpresaFrm::seriesCambiadas);
        titulo("TxTopSeriesFoliosTituloLeyenda");
        struct Alta {
            QString serie, tipo, sucursal, folio;
        };
        Alta alta;
        // Each run picks the package and the branch by text, the type by its first letters, types
        // the first folio key by key and saves; a dialog still open after a refusal is closed.
        m_vista->ejecutaDialogo = [&](QWidget *d) {
            auto *dialogo = qobject_cast<TSeriesFoliosFrm *>(d);
            QVERIFY(dialogo);
            dialogo->show();
            auto *paquete = control<QComboBox>(QStringLiteral("CmbPaquete"), dialogo);
            QCOMPARE(paquete->count(), 2);
            QCOMPARE(control<QComboBox>(QStringLiteral("CmbSucursal"), dialogo)->count(), 2);
            paquete->setCurrentIndex(paquete->findText(alta.serie));
            auto *tipo = control<QComboBox>(QStringLiteral("CmbTipo"), dialogo);
            tipo->setCurrentIndex(tipo->findText(alta.tipo, Qt::MatchStartsWith));
            auto *sucursal = control<QComboBox>(QStringLiteral("CmbSucursal"), dialogo);
            sucursal->setCurrentIndex(sucursal->findText(alta.sucursal));
            QTest::keyClicks(control<QLineEdit>(QStringLiteral("EdFolioInicial"), dialogo), alta.folio);
            control<QPushButton>(QStringLiteral("BtGuardar"), dialogo)->click();
            if (dialogo->isVisible())
                dialogo->reject();
        };
        // Sets what the next dialog run picks, then opens it.
        const auto agrega = [&](const Alta &a) {
            alta = a;
            clic("BtAgregarSerie");
        };
        // Reads a series by name and branch name within the session company.
        const auto serie = [&](const QString &s, const QString &suc) {
            return TSerie::getByNombreAndNombreSucursal(s, suc, con(), Sistema::Negocio->getIdnegocio());
        };
        // The first series of a branch is the default; folio "000123" is stored as 123, with type
        // I, the company RFC and package A.
        agrega({QStringLiteral("A"), QStringLiteral("I"), matriz, QStringLiteral("000123")});
        QVERIFY(mensajes().isEmpty());
        QCOMPARE(serie(QStringLiteral("A"), matriz)->getIsdefault(), 1);
        QCOMPARE(serie(QStringLiteral("A"), matriz)->getNofolioactual(), 123);
        QCOMPARE(serie(QStringLiteral("A"), matriz)->getTipodecomprobante(), QStringLiteral("I"));
        QCOMPARE(serie(QStringLiteral("A"), matriz)->getRfc(), kRfc);
        QCOMPARE(serie(QStringLiteral("A"), matriz)->getLicenciaSerie()->getRfc(), QStringLiteral("A"));
        // A second series in the same branch is not the default.
        agrega({QStringLiteral("B"), QStringLiteral("I"), matriz, QStringLiteral("1")});
        QCOMPARE(serie(QStringLiteral("B"), matriz)->getIsdefault(), 0);
        // The same series in the same branch: refused.
        agrega({QStringLiteral("B"), QStringLiteral("E"), matriz, QStringLiteral("1")});
        QCOMPARE(mensajes(), QStringList{ERR_SERIE_EXISTENTE});
        // The first "E" of the other branch, with a text the main office uses too.
        agrega({QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("Norte"), QStringLiteral("7")});
        QVERIFY(mensajes().isEmpty());
        QCOMPARE(serie(QStringLiteral("A"), QStringLiteral("Norte"))->getIsdefault(), 1);
        // Checks.
        agrega({QStringLiteral("B"), QStringLiteral("I"), QString(), QStringLiteral("1")});
        QCOMPARE(mensajes(), QStringList{ERR_ELEGIR_SUCURSAL});
        agrega({QStringLiteral("B"), QStringLiteral("I"), QStringLiteral("Norte"), QString()});
        QCOMPARE(mensajes(), QStringList{ERR_ELEGIR_FOLIO_INICIAL});
        agrega({QStringLiteral("B"), QStringLiteral("I"), QStringLiteral("Norte"), QStringLiteral("99999999999")});
        QCOMPARE(mensajes(), QStringList{ERR_FOLIO_INICIAL_NO_VALIDO});
        // A package or type the lists lack leaves them unset: findText gives -1.
        agrega({QStringLiteral("Z"), QStringLiteral("I"), QStringLiteral("Norte"), QStringLiteral("1")});
        QCOMPARE(mensajes(), QStringList{ERR_ELEGIR_SERIE});
        agrega({QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("Norte"), QStringLiteral("1")});
        QCOMPARE(mensajes(), QStringList{ERR_ELEGIR_TIPO});
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM SERIE")), 3);

        // Nine runs and nine signals, so the signal follows every dialog run, refused or not;
        // three series are stored.
        QCOMPARE(cambio.size(), 9);
        auto *grid = control<QTableWidget>(QStringLiteral("GrSeriesFolios"));
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), GRID_SUCURSAL);
        QCOMPARE(grid->columnWidth(0), 150);
        QStringList filas;
        // Columns 0 to 4 joined with commas: branch, package, series, type and current folio.
        for (int f = 0; f < grid->rowCount(); ++f) {
            QStringList celdas;
            for (int c = 0; c < 5; ++c)
                celdas << grid->item(f, c)->text();
            filas << celdas.join(QLatin1Char(','));
        }
        QCOMPARE(filas, (QStringList{matriz + QStringLiteral(",A,A,I,123"), matriz + QStringLiteral(",B,B,I,1"),
                                     QStringLiteral("Norte,A,A,E,7")}));
    }

    void seriesDelServicio()
    {
        // The PAC's state: an account, and kRfc as issuer with two series.
        QJsonObject estado = QJsonDocument::fromJson(R"({
            "cuenta": {"usuario": "OCE150101AB1", "password": "pomerante"},
            "emisores": {"AAA010101AAA": {"cartaFirmada": true,
                         "series": [{"serie": "FAC", "creditos": 150}, {"serie": "NOM", "creditos": 0}]}}})")
                                 .object();
        if (!pac(estado))
            QSKIP("the stand-in PAC does not run here (node and tools/fake-pac's modules: tools/setup.sh)");
        // The series dialog starts with an empty package list, since no license series records
        // exist yet.
        auto *dialogo = m_vista->seriesFoliosFrm();
        dialogo->inicializa();
        auto *paquete = control<QComboBox>(QStringLiteral("CmbPaquete"), dialogo);
        QCOMPARE(paquete->count(), 0);
        // Refresh fetches FAC and NOM from the service with no message and stores two records;
        // refreshing again adds none.
        control<QPushButton>(QStringLiteral("BtActualizar"), dialogo)->click();
        QCOMPARE(mensajes().join(QLatin1Char('\n')), QString());
        QCOMPARE(paquete->count(), 2);
        QCOMPARE(paquete->itemText(0), QStringLiteral("FAC"));
        QCOMPARE(paquete->itemText(1), QStringLiteral("NOM"));
        QCOMPARE(int(TLicenciaserie::getByNegocio(*Sistema::Negocio, con()).size()), 2);
        // Twice: no second record.
        control<QPushButton>(QStringLiteral("BtActualizar"), dialogo)->click();
        QCOMPARE(int(TLicenciaserie::getByNegocio(*Sistema::Negocio, con()).size()), 2);

        // A failing service empties the list; the records stay and show again.
        estado[QStringLiteral("fallas")] = QJsonObject{
            {QStringLiteral("ObtieneSeries"), QStringLiteral("Mantenimiento")}};
        QVERIFY(pac(estado));
        control<QPushButton>(QStringLiteral("BtActualizar"), dialogo)->click();
        const QStringList m = mensajes();
        QCOMPARE(m.size(), 1);
        QVERIFY(m.first().startsWith(ERR_SERIES_REGISTRADAS));
        QCOMPARE(paquete->count(), 0);
        dialogo->inicializa();
        QCOMPARE(paquete->count(), 2);
        // An RFC the service does not know: status other than success.
        estado.remove(QStringLiteral("fallas"));
        estado[QStringLiteral("emisores")] = QJsonObject();
        QVERIFY(pac(estado));
        control<QPushButton>(QStringLiteral("BtActualizar"), dialogo)->click();
        QCOMPARE(mensajes(), QStringList{ERR_SERIES_REGISTRADAS});
        QCOMPARE(paquete->count(), 0);
    }
};

// Creates the application object and runs each private slot as a test, with init() before and
// cleanup() after each.
QTEST_MAIN(TstEmpresa)
#include "tst_empresa.moc"
