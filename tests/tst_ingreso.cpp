/*
 * Tests the login wizard by driving its named widgets on a company made by
 * Soporte::EmpresaConSesion without an open session. init rebuilds the company, the configuration
 * form and the wizard for each test, resets the shared login brake and installs recorded dialogs.
 * The tests then compare the messages those dialogs collect with the expected ones. Helpers go
 * back to the login page, fill it and click "BtIngresar", and read the wizard's cerrado signal as
 * the result. Some tests alter or damage the company database before trying to log in. The
 * recovery tests send the key through a local TRelayPrueba whose port is written to TSettings.
 */
#include "Aplicacion.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "EmpresaConSesion.h"
#include "ImportacionXML.h"
#include "Ingreso.h"
#include "Log.h"
#include "MainFrm.h"
#include "RelayPrueba.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "SplashFrm.h"
#include "Texto.h"
#include "WizardFrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

// Besides being the company's RFC, this is the object name of the company's radio button on the
// login page, which is how the tests find and select it.
const QString kRfc = QStringLiteral("AAA010101AAA");
const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");

} // namespace

// Logging in and recovering a password through the wizard's pages, on a
// company made the way the program makes it.
class TstIngreso : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::EmpresaConSesion> m_empresa;
    // Handed to the wizard's constructor, so it must outlive m_wizard.
    std::unique_ptr<TConfiguracionFicheralFrm> m_configuracion;
    std::unique_ptr<TWizardFrm> m_wizard;
    // Points at the object returned by instalaDialogosGrabados; it is not owned here, and its
    // mensajes and confirmaciones lists collect what the program showed.
    TDialogosGrabados *m_dialogos = nullptr;

    // Looks up a named child of the current fixture wizard, so it only works after init has built
    // m_wizard.
    template <class T>
    T *control(const char *nombre) const
    {
        return Soporte::control<T>(m_wizard.get(), QString::fromUtf8(nombre));
    }

    // The company database's file path: it is removed and overwritten as a file, and compared with
    // the path of the connection a login opens.
    QString base() const { return m_empresa->base(); }

    // One statement on the company database, outside the program.
    void ejecuta(const QString &sql)
    {
        {
            // Uses a separately named connection, "cambio", so the program's own connections are
            // left alone.
            QSqlDatabase db = Soporte::baseEmpresa(base(), QStringLiteral("cambio"));
            // On failure QVERIFY returns from this helper only. The test is still marked failed,
            // but the caller goes on.
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(sql));
            db.close();
        }
        // Runs after the inner block has destroyed db and the query, because removing a connection
        // that still has live handles makes Qt warn that it is in use.
        QSqlDatabase::removeDatabase(QStringLiteral("cambio"));
    }

    // The login page with the company chosen and the e-mail and password typed.
    void llenaIngreso(const QString &email, const QString &password)
    {
        // Whatever page the wizard was on, this is expected to land on the login page, which the
        // next line checks.
        m_wizard->regresa();
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaLoggin);
        // When the company's button is missing, nothing gets selected and the login goes ahead
        // without a company.
        if (auto *radio = m_wizard->findChild<QRadioButton *>(kRfc))
            radio->click();
        control<QLineEdit>("EdCorreoElectronicoLoggin")->setText(email);
        control<QLineEdit>("EdPasswordLoggin")->setText(password);
    }

    bool ingresa(const QString &email, const QString &password)
    {
        llenaIngreso(email, password);
        // Created before the click so that it catches a cerrado emitted while the click is still
        // being handled.
        QSignalSpy cerrado(m_wizard.get(), &TWizardFrm::cerrado);
        control<QPushButton>("BtIngresar")->click();
        // Counts as success only when exactly one cerrado arrived and its first argument is true;
        // a refusal emits none.
        return cerrado.size() == 1 && cerrado.first().first().toBool();
    }

private slots:
    // Tears down in dependency order: first the wizard, which holds pointers into the company's
    // registro and into the configuration form, then the form, then the company.
    void init()
    {
        m_wizard.reset();
        m_configuracion.reset();
        m_empresa.reset();
        // The brake is a shared instance, so without this reset failures left by an earlier test
        // would delay logins here.
        Ingreso::TFrenoIngreso::instancia() = Ingreso::TFrenoIngreso();
        // The login itself is under test: the company only, no session.
        m_empresa = std::make_unique<Soporte::EmpresaConSesion>(kRfc, kEmail, kPassword,
                                                                Soporte::EmpresaConSesion::Sesion::SinAbrir);
        QVERIFY2(m_empresa->lista(), qPrintable(m_empresa->error()));
        m_configuracion = std::make_unique<TConfiguracionFicheralFrm>();
        m_wizard = std::make_unique<TWizardFrm>(&m_empresa->registro(), m_configuracion.get());
        m_dialogos = &instalaDialogosGrabados();
    }
    // A successful login fills the Sistema globals; closing the session clears them so the next
    // test starts with none.
    void cleanup()
    {
        m_wizard.reset();
        Sistema::cerrarSesion();
    }

    void ingresoCorrecto()
    {
        QVERIFY(ingresa(kEmail, kPassword));
        QCOMPARE(m_dialogos->mensajes, QStringList());
        // All four globals must be set after a login; a refused login leaves UsuarioNegocio unset.
        QVERIFY(Sistema::Negocio && Sistema::Usuario && Sistema::UsuarioNegocio && Sistema::Conexion);
        QCOMPARE(Sistema::Usuario->getEmail(), kEmail);
        QCOMPARE(Sistema::Negocio->getNombre(), QStringLiteral("Ocelote"));
        QCOMPARE(Sistema::Conexion->getDatabase(), base());
    }

    // Each refusal: its messages in order, the wizard stays, and whether the
    // company leaves the list.
    void ingresoRechazado_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cambio"); // what happened to the company first
        QTest::addColumn<QStringList>("mensajes");
        QTest::addColumn<bool>("listada");
        QTest::newRow("contraseña equivocada")
            << kEmail << QStringLiteral("otra") << QString() << QStringList{ERR_USUARIO_CONTRASEÑA_INCORRECTA} << true;
        // The password is not trimmed, so a trailing blank makes it wrong.
        QTest::newRow("espacio al final") << kEmail << kPassword + QLatin1Char(' ') << QString()
                                          << QStringList{ERR_USUARIO_CONTRASEÑA_INCORRECTA} << true;
        // An unknown e-mail gets the same message as a wrong password.
        QTest::newRow("correo desconocido") << QStringLiteral("otro@ocelote.mx") << kPassword << QString()
                                            << QStringList{ERR_USUARIO_CONTRASEÑA_INCORRECTA} << true;
        // Deleting every user-company link leaves the user able to authenticate but without
        // access; the company stays listed.
        QTest::newRow("sin acceso a la empresa")
            << kEmail << kPassword << QStringLiteral("sin enlace") << QStringList{ERR_USUARIO_ACCESO_EMPRESA} << true;
        // With its database file deleted, the company is dropped from the list.
        QTest::newRow("sin base de datos")
            << kEmail << kPassword << QStringLiteral("sin base") << QStringList{ERR_BASE_DATOS_USUARIO} << false;
        // Changing the stored RFC means the database no longer holds the listed company, so it is
        // dropped as invalid.
        QTest::newRow("empresa ausente de su base")
            << kEmail << kPassword << QStringLiteral("sin empresa") << QStringList{ERR_EMPRESA_NO_VALIDA} << false;
        // Both faults are reported, the company's first and then the password's.
        QTest::newRow("empresa y usuario ausentes")
            << kEmail << QStringLiteral("otra") << QStringLiteral("sin empresa")
            << QStringList{ERR_EMPRESA_NO_VALIDA, ERR_USUARIO_CONTRASEÑA_INCORRECTA} << false;
    }
    void ingresoRechazado()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, cambio);
        QFETCH(QStringList, mensajes);
        QFETCH(bool, listada);
        // The alteration runs before the attempt, and rows with an empty cambio leave the company
        // as it is.
        if (cambio == QStringLiteral("sin enlace"))
            ejecuta(QStringLiteral("DELETE FROM USUARIONEGOCIO"));
        else if (cambio == QStringLiteral("sin empresa"))
            ejecuta(QStringLiteral("UPDATE DATOSFISCALES SET RFC = 'XAXX010101000'"));
        else if (cambio == QStringLiteral("sin base"))
            QVERIFY(QFile::remove(base()));
        QVERIFY(!ingresa(email, password));
        QCOMPARE(m_dialogos->mensajes, mensajes);
        // The registry and the radio button on the page must agree on whether the company is still
        // listed.
        QCOMPARE(!m_empresa->registro().getEmpresas().isEmpty(), listada);
        QCOMPARE(m_wizard->findChild<QRadioButton *>(kRfc) != nullptr, listada);
        QVERIFY(!Sistema::UsuarioNegocio);
    }

    // A database that is there but cannot be read is no missing company: the
    // reason is shown and the company stays listed, for login and for a switch.
    void baseIlegible()
    {
        // Replaces the file with 64 KiB of 'x' bytes: it still exists but cannot be opened as a
        // database.
        QFile base(this->base());
        QVERIFY(base.open(QIODevice::WriteOnly | QIODevice::Truncate));
        base.write(QByteArray(64 * 1024, 'x'));
        base.close();
        // Only the text before the "%1" placeholder is fixed, because the detail filled into it
        // varies.
        const QString prefijo = ERR_ABRIR_BASE_EMPRESA.left(ERR_ABRIR_BASE_EMPRESA.indexOf(QStringLiteral("%1")));
        QVERIFY(!ingresa(kEmail, kPassword));
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        QVERIFY2(m_dialogos->mensajes.first().startsWith(prefijo), qPrintable(m_dialogos->mensajes.first()));
        QVERIFY(m_empresa->registro().getEmpresas().size() == 1);
        QVERIFY(m_wizard->findChild<QRadioButton *>(kRfc));
        // The same refusal must come from switching companies directly, given the digest of the
        // right password, and the company must not be unlisted there either.
        const Ingreso::TResultado cambio = Ingreso::cambiaEmpresa(
            kRfc, kEmail, Signer().digestoPassword(kEmail, kPassword), m_empresa->registro());
        QVERIFY(!cambio.exito());
        QCOMPARE(cambio.mensajes.size(), 1);
        QVERIFY(cambio.mensajes.first().startsWith(prefijo));
        QVERIFY(!m_empresa->registro().getEmpresas().isEmpty());
    }

    // The first click has a typed e-mail but no company chosen; the second has the company chosen
    // but the e-mail cleared. Each click yields exactly one message.
    void entradaIncompleta()
    {
        m_wizard->regresa();
        control<QLineEdit>("EdCorreoElectronicoLoggin")->setText(kEmail);
        control<QPushButton>("BtIngresar")->click();
        m_wizard->findChild<QRadioButton *>(kRfc)->click();
        control<QLineEdit>("EdCorreoElectronicoLoggin")->clear();
        control<QPushButton>("BtIngresar")->click();
        QCOMPARE(m_dialogos->mensajes, (QStringList{ERR_SELECCION_EMPRESA, ERR_SELECCION_CORREO_ELECTRONICO}));
    }

    // As a user lives it: the program starts on the login page of the
    // company made earlier, the owner logs in, the main window shows the
    // company and the user; "Cerrar Sesión" goes back and a second login works.
    void arranqueEIngreso()
    {
        // The fixture's wizard is dropped; the one tested here belongs to TAplicacion.
        m_wizard.reset();
        TSplashFrm::setCarpetaParaPruebas(Sistema::exePath);
        // A 10 ms interval keeps the splash short enough for QTRY_VERIFY to wait for the wizard.
        TSplashFrm::setIntervaloParaPruebas(10);
        TAplicacion aplicacion;
        aplicacion.inicia();
        QTRY_VERIFY(aplicacion.wizard().isVisible());
        TWizardFrm &wizard = aplicacion.wizard();
        QCOMPARE(wizard.paginaActual(), TWizardFrm::PaginaLoggin);
        // Each round logs in, closes the session, and then tries an e-mail without a password. The
        // second round shows that logging in again after a logout works.
        for (int vez = 0; vez < 2; ++vez) {
            wizard.findChild<QRadioButton *>(kRfc)->click();
            wizard.findChild<QLineEdit *>(QStringLiteral("EdCorreoElectronicoLoggin"))->setText(kEmail);
            wizard.findChild<QLineEdit *>(QStringLiteral("EdPasswordLoggin"))->setText(kPassword);
            wizard.findChild<QPushButton *>(QStringLiteral("BtIngresar"))->click();
            QVERIFY(!wizard.isVisible());
            QVERIFY(aplicacion.principal().isVisible());
            // The company name and the user's e-mail are checked through the labels' accessible
            // names.
            QCOMPARE(aplicacion.principal().findChild<QLabel *>(QStringLiteral("TxNombreEmpresa"))->accessibleName(),
                     QStringLiteral("Ocelote"));
            QCOMPARE(aplicacion.principal().findChild<QLabel *>(QStringLiteral("TxUserEmail"))->accessibleName(),
                     kEmail);
            // Queues a "yes" for the close-session confirmation that the click on "TxUser" raises.
            m_dialogos->siguienteConfirmacion(true);
            aplicacion.principal().findChild<TTexto *>(QStringLiteral("TxUser"))->click(nullptr);
            QTRY_VERIFY(wizard.isVisible());
            QCOMPARE(wizard.paginaActual(), TWizardFrm::PaginaLoggin);
            // The next one types his own password: one click does not let him in.
            QVERIFY(wizard.findChild<QLineEdit *>(QStringLiteral("EdPasswordLoggin"))->text().isEmpty());
            wizard.findChild<QRadioButton *>(kRfc)->click();
            wizard.findChild<QLineEdit *>(QStringLiteral("EdCorreoElectronicoLoggin"))->setText(kEmail);
            wizard.findChild<QPushButton *>(QStringLiteral("BtIngresar"))->click();
            QCOMPARE(m_dialogos->mensajes, QStringList{ERR_USUARIO_CONTRASEÑA_INCORRECTA});
            QVERIFY(wizard.isVisible());
            // Cleared so that the next round's check starts from an empty list.
            m_dialogos->mensajes.clear();
        }
        QCOMPARE(m_dialogos->mensajes, QStringList());
        // One confirmation per round, with identical text.
        QCOMPARE(m_dialogos->confirmaciones, QStringList(2, QStringLiteral("¿Desea cerrar sesión?")));
        wizard.close();
    }

    // The companies an import creates are entered with the e-mail and the
    // password typed for the import.
    void ingresoAEmpresaImportada()
    {
        // A temporary folder holding a single sample invoice, so the import has exactly one file
        // to process.
        QTemporaryDir carpeta;
        QVERIFY(QFile::copy(Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml")),
                            carpeta.filePath(QStringLiteral("a.xml"))));
        // Snapshot of the registry, so that subtracting it afterwards leaves only the companies
        // the import added.
        const QStringList antes = m_empresa->registro().getEmpresas();
        {
            // Scoped so that the import is destroyed before the registry is read and the wizard is
            // used.
            TImportacionXML importacion(QStringLiteral("nuevo@ocelote.mx"), QStringLiteral("clave nueva"),
                                        m_empresa->registro());
            QVERIFY(importacion.catalogoAbierto());
            importacion.procesaDirectorio(carpeta.path());
            QCOMPARE(importacion.resumen().importados, 1);
        }
        QStringList nuevas = m_empresa->registro().getEmpresas();
        for (const QString &e : antes)
            nuevas.removeOne(e);
        QCOMPARE(nuevas.size(), 1);
        // Registry entries hold the RFC before the first '|'. Here, that RFC is also the new radio
        // button's object name.
        const QString rfc = nuevas.first().section(QLatin1Char('|'), 0, 0);
        m_wizard->regresa();
        m_wizard->findChild<QRadioButton *>(rfc)->click();
        control<QLineEdit>("EdCorreoElectronicoLoggin")->setText(QStringLiteral("nuevo@ocelote.mx"));
        control<QLineEdit>("EdPasswordLoggin")->setText(QStringLiteral("clave nueva"));
        QSignalSpy cerrado(m_wizard.get(), &TWizardFrm::cerrado);
        control<QPushButton>("BtIngresar")->click();
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QCOMPARE(cerrado.size(), 1);
        QCOMPARE(Sistema::Usuario->getEmail(), QStringLiteral("nuevo@ocelote.mx"));
        QCOMPARE(Sistema::Negocio->getDatosfiscales()->getRfc(), rfc);
    }

    // Capitals typed into the e-mail are lowered as they are typed.
    void correoEnMinusculas()
    {
        // The e-mail starts empty, so the typed capitals are its whole text; after lowering they
        // must equal kEmail.
        llenaIngreso(QString(), kPassword);
        QLineEdit *correo = control<QLineEdit>("EdCorreoElectronicoLoggin");
        QTest::keyClicks(correo, QStringLiteral("ANA@Ocelote.MX"));
        QCOMPARE(correo->text(), kEmail);
        QSignalSpy cerrado(m_wizard.get(), &TWizardFrm::cerrado);
        control<QPushButton>("BtIngresar")->click();
        QCOMPARE(cerrado.size(), 1);
    }

    // The key travels by mail through the relay; only a valid key of this
    // e-mail opens "Guardar"; the last password saved is the one that works.
    void recuperacion()
    {
        // The relay runs in its own thread. The scope guard stops and joins it on every exit,
        // including an early return from a failed check.
        TRelayPrueba relay;
        relay.start();
        TSettings::guarda(Ajuste::SmtpServidor, QStringLiteral("127.0.0.1"));
        TSettings::guarda(Ajuste::SmtpPuerto, relay.puerto());
        const auto detiene = qScopeGuard([&relay] {
            relay.requestInterruption();
            relay.wait();
        });

        llenaIngreso(kEmail, QString());
        m_wizard->findChild<QLabel *>(QStringLiteral("TxOlvidarContraseña"))->setEnabled(true);
        QTest::mouseClick(m_wizard->findChild<QLabel *>(QStringLiteral("TxOlvidarContraseña")), Qt::LeftButton);
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaRecupera);
        QCOMPARE(control<QLabel>("TxRecuperaEmail")->text(), kEmail);
        QPushButton *guardar = control<QPushButton>("BtGuardar");
        // "Guardar" stays disabled until a valid key has been entered.
        QVERIFY(!guardar->isEnabled());

        control<QPushButton>("BtEnviarClave")->click();
        QCOMPARE(m_dialogos->mensajes, QStringList()); // a key that left is not announced
        QCOMPARE(relay.mensajes().size(), 1);
        const QByteArray mensaje = relay.mensajes().first();
        QVERIFY(mensaje.contains("To: " + kEmail.toUtf8()));
        QVERIFY(mensaje.contains("Content-Type: text/html; charset=UTF-8"));
        // The body after the first blank line is base64 and is decoded as UTF-8 HTML.
        const QString html = QString::fromUtf8(QByteArray::fromBase64(mensaje.mid(mensaje.indexOf("\n\n") + 2)));
        const qsizetype inicio = html.indexOf(EMAIL_CLAVE_RECUPERACION);
        QVERIFY2(inicio >= 0, qPrintable(html));
        QVERIFY(!html.contains(EMAIL_REPLACE));
        static const QRegularExpression finDeClave(QStringLiteral("[\\s<]"));
        const qsizetype desde = inicio + EMAIL_CLAVE_RECUPERACION.size();
        // The key starts right after the EMAIL_CLAVE_RECUPERACION text and ends at the first
        // whitespace or '<'.
        const QString clave = html.mid(desde, html.indexOf(finDeClave, desde) - desde);
        // The key must decode back to the e-mail when checked against the digest of the current
        // password.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, Signer().digestoPassword(kEmail, kPassword)), kEmail);
        // The relay account logged in; its credential is not in the log.
        const QList<QByteArray> comandos = relay.comandos();
        QVERIFY(std::any_of(comandos.cbegin(), comandos.cend(),
                            [](const QByteArray &c) { return c.startsWith("AUTH PLAIN"); }));
        // The log may not exist yet; if it does, it must not contain the stored relay credential.
        QVERIFY(!QFile(archivoLog(Sistema::exePath)).exists()
                || !Soporte::leeArchivo(archivoLog(Sistema::exePath))
                        .contains(TSettings::texto(Ajuste::SmtpCredencial).toUtf8()));

        // Another e-mail's key and an altered key are refused.
        QLineEdit *campoClave = control<QLineEdit>("EdClaveRecuperacion");
        QPushButton *ingresar = control<QPushButton>("BtIngresarRecupera");
        QString alterada = clave;
        // Swaps the middle character between 'A' and 'B', so the altered key always differs from
        // the real one in exactly one place.
        alterada[alterada.size() / 2] = alterada.at(alterada.size() / 2) == QLatin1Char('A') ? QLatin1Char('B')
                                                                                             : QLatin1Char('A');
        const QString digesto = Signer().digestoPassword(kEmail, kPassword);
        // Three refused keys: one made for another e-mail, the altered one, and one made with an
        // empty digest.
        for (const QString &mala : {Signer().claveRecuperacion(QStringLiteral("otro@ocelote.mx"), digesto), alterada,
                                    Signer().claveRecuperacion(kEmail, QString())}) {
            m_dialogos->mensajes.clear();
            campoClave->setText(mala);
            ingresar->click();
            QCOMPARE(m_dialogos->mensajes, QStringList{ERR_CLAVE_RECUPERACION});
            QVERIFY(!guardar->isEnabled());
        }
        // Copied with blanks around it.
        m_dialogos->mensajes.clear();
        // Leading blanks and a trailing newline are trimmed from the key before it is checked.
        campoClave->setText(QStringLiteral("  ") + clave + QStringLiteral(" \n"));
        ingresar->click();
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QVERIFY(guardar->isEnabled());

        // The new password is refused empty or repeated otherwise (exactly as typed).
        const auto guarda = [&](const QString &nueva, const QString &repetida) {
            m_dialogos->mensajes.clear();
            campoClave->setText(clave);
            control<QLineEdit>("EdRecuperaPass")->setText(nueva);
            control<QLineEdit>("EdRecuperaPassRepite")->setText(repetida);
            guardar->setEnabled(true);
            guardar->click();
            return m_dialogos->mensajes;
        };
        // Each row is a new password, its repetition and the expected message. A trailing blank
        // counts as a difference, and so does an empty repetition.
        const QList<std::tuple<QString, QString, QString>> rechazos = {
            {QString(), QString(), ERR_CONTRASENA_VACIA},
            {QStringLiteral("primera"), QStringLiteral("otra"), ERR_CONTRASENA},
            {QStringLiteral("primera "), QStringLiteral("primera"), ERR_CONTRASENA},
            {QStringLiteral("primera"), QString(), ERR_CONTRASENA},
        };
        for (const auto &[nueva, repetida, motivo] : rechazos) {
            QCOMPARE(guarda(nueva, repetida), QStringList{motivo});
            QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaRecupera);
        }
        // On success, the save shows the update message and returns to the login page.
        QCOMPARE(guarda(QStringLiteral("primera"), QStringLiteral("primera")), QStringList{EMAIL_CONTRASENA_ACTUALIZA});
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaLoggin);
        // The key served its reset: it no longer opens "Guardar" nor saves.
        m_wizard->seleccionaPagina(TWizardFrm::PaginaRecupera);
        m_dialogos->mensajes.clear();
        campoClave->setText(clave);
        guardar->setEnabled(false);
        ingresar->click();
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_CLAVE_RECUPERACION});
        QVERIFY(!guardar->isEnabled());
        QCOMPARE(guarda(QStringLiteral("segunda"), QStringLiteral("segunda")), QStringList{ERR_CLAVE_RECUPERACION});
        m_dialogos->mensajes.clear();
        // "segunda" was never saved and the old password no longer works; only "primera" opens the
        // session.
        QVERIFY(!ingresa(kEmail, QStringLiteral("segunda")));
        QVERIFY(!ingresa(kEmail, kPassword));
        m_dialogos->mensajes.clear();
        QVERIFY(ingresa(kEmail, QStringLiteral("primera")));
        QCOMPARE(m_dialogos->mensajes, QStringList());
    }

    // A key for an e-mail that is no user of the chosen company is not sent.
    void claveParaCorreoAjeno()
    {
        // The e-mail belongs to no user of the chosen company, so asking for a key is refused
        // before anything is sent.
        llenaIngreso(QStringLiteral("nadie@ocelote.mx"), QString());
        QTest::mouseClick(m_wizard->findChild<QLabel *>(QStringLiteral("TxOlvidarContraseña")), Qt::LeftButton);
        control<QPushButton>("BtEnviarClave")->click();
        QCOMPARE(m_dialogos->mensajes, QStringList{EMAIL_ERR_USUARIO_NO_ENCONTRADO});
    }

    // The wait grows with the failures of one e-mail, whatever its case, and
    // a success forgets them.
    void frenoDeIntentos()
    {
        // There is no wait up to two failures. The wait is 1000 ms at three and doubles per
        // failure after that, capped at 30000: eight failures would give 32000, and the result is
        // 30000.
        const QList<QPair<int, qint64>> retrasos = {{0, 0},    {2, 0},     {3, 1000},  {4, 2000},  {5, 4000},
                                                    {6, 8000}, {7, 16000}, {8, 30000}, {9, 30000}, {200, 30000}};
        for (const auto &[fallos, ms] : retrasos)
            QCOMPARE(Ingreso::TFrenoIngreso::retraso(fallos), ms);

        // An injected clock lets the test advance time without sleeping.
        qint64 ahora = 5000;
        Ingreso::TFrenoIngreso freno([&ahora] { return ahora; });
        // Each of the first three failures finds no wait pending.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(freno.espera(kEmail), qint64(0));
            freno.fallo(kEmail);
        }
        ahora += 400;
        // 400 ms after the third failure, 1000 − 400 = 600 ms remain. The count is shared across
        // letter case, and another e-mail has no wait at all.
        QCOMPARE(freno.espera(QStringLiteral("Ana@Ocelote.MX")), qint64(600));
        QCOMPARE(freno.espera(QStringLiteral("otro@ocelote.mx")), qint64(0));
        ahora += 600;
        QCOMPARE(freno.espera(kEmail), qint64(0));
        freno.fallo(kEmail);
        // A fourth failure raises the wait to 2000 ms. A success, whatever its case, then clears
        // the count.
        QCOMPARE(freno.espera(kEmail), qint64(2000));
        freno.exito(QStringLiteral("ANA@ocelote.mx"));
        QCOMPARE(freno.espera(kEmail), qint64(0));
    }

    // After three failures the next attempt waits, counting down on the
    // login page while the window paints, and then goes on. Each failure is
    // in the log with the e-mail; the password never is.
    void esperaTrasTresFallos()
    {
        // A distinctive password, so that its absence from the log actually shows it was never
        // written.
        const QString mala = QStringLiteral("Zq9-incorrecta");
        for (int i = 0; i < 3; ++i)
            QVERIFY(!ingresa(kEmail, mala));
        QCOMPARE(m_dialogos->mensajes, QStringList(3, ERR_USUARIO_CONTRASEÑA_INCORRECTA));
        QLabel *espera = control<QLabel>("TxEsperaIngreso");
        QPushButton *ingresar = control<QPushButton>("BtIngresar");
        // The window is shown and exposed so that the countdown label can actually be visible.
        m_wizard->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
        bool visto = false;
        // The zero-delay timer fires inside the event loop that runs during the fourth attempt's
        // wait. It records whether the label shows "1 segundo" while "BtIngresar" is disabled.
        QTimer::singleShot(0, this, [&] {
            visto = espera->isVisible() && !ingresar->isEnabled()
                    && espera->text() == MSG_ESPERA_INGRESO.arg(QStringLiteral("1 segundo"));
        });
        QVERIFY(ingresa(kEmail, kPassword));
        QVERIFY(visto);
        // Once the wait is over, the label is hidden again and the button is enabled.
        QVERIFY(!espera->isVisible());
        QVERIFY(ingresar->isEnabled());
        const QByteArray log = Soporte::leeArchivo(archivoLog(Sistema::exePath));
        // One log line per failure, carrying the e-mail and the RFC: three in all.
        QCOMPARE(log.count(LOG_INGRESO_FALLIDO.arg(kEmail, kRfc).toUtf8()), 3);
        QVERIFY(!log.contains(mala.toUtf8()));
    }

    // A relay that cannot be reached: the user is told the key did not leave,
    // the page stays, and the credential is not in the log.
    void relayInalcanzable()
    {
        TSettings::guarda(Ajuste::SmtpServidor, QStringLiteral("127.0.0.1"));
        // Port 1, so the connection attempt fails.
        TSettings::guarda(Ajuste::SmtpPuerto, 1); // nothing listens there
        llenaIngreso(kEmail, QString());
        QTest::mouseClick(m_wizard->findChild<QLabel *>(QStringLiteral("TxOlvidarContraseña")), Qt::LeftButton);
        control<QPushButton>("BtEnviarClave")->click();
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_ENVIO_CLAVE});
        // The page stays on recovery so that the user can try again.
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaRecupera);
        QVERIFY(!Soporte::leeArchivo(archivoLog(Sistema::exePath))
                     .contains(TSettings::texto(Ajuste::SmtpCredencial).toUtf8()));
    }
};

QTEST_MAIN(TstIngreso)
#include "tst_ingreso.moc"
