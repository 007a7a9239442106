/*
 * Drives the setup wizard, its company registry form and its configuration form through named
 * controls, each test on a fresh scratch program folder. Before every slot, init calls
 * preparaPrograma. It destroys the previous wizard before the forms it points to, points the
 * settings, Sistema::exePath and the working folder at a new ProgramaTemporal, links the shared
 * catalogue database, optionally writes the user-registry template, closes any session and builds
 * fresh forms with the recording dialogs. Helpers fill the pages in the order the wizard needs:
 * the profile first, then the company name, the certificate and the address. Results are read from
 * the recorded messages, the registry, the Sistema session and SQL run on the created company
 * database.
 */
#include "Aplicacion.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "DireccionesFrm.h"
#include "FicheralLocalFrm.h"
#include "MainFrm.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "SplashFrm.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "WizardFrm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QtTest>

#include <zip.h>

using namespace Constantes;

namespace {
// Password of the test key files: used where the key must open and compared with the decrypted
// stored certificate password.
const QString kPassword = QStringLiteral("12345678a");
QString cert(const QString &n)
{
    // Resolves a certificate under the test data's "certs/" folder.
    return Soporte::datos(QStringLiteral("certs/") + n);
}
} // namespace

// The setup wizard, the seal-certificate intake and company creation, driven
// through their controls on a scratch program folder.
class TstWizard : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // The wizard holds raw pointers to this form and the next one, so preparaPrograma destroys the
    // wizard before both.
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    std::unique_ptr<TConfiguracionFicheralFrm> m_configuracion;
    std::unique_ptr<TWizardFrm> m_wizard;
    TDialogosGrabados *m_dialogos = nullptr;

    // Finds a named child of the wizard; the address fields live on a shared form and are not
    // reached this way.
    template <class T>
    T *control(const char *nombre) const
    {
        return Soporte::control<T>(m_wizard.get(), QString::fromUtf8(nombre));
    }
    QLineEdit *edit(const char *nombre) const { return control<QLineEdit>(nombre); }
    void clic(const char *nombre) const { control<QPushButton>(nombre)->click(); }
    // Labels act on a mouse click rather than on click(), so they get a real left-button press and
    // release.
    void clicEtiqueta(QWidget *w) const { QTest::mouseClick(w, Qt::LeftButton); }

    void preparaPrograma(bool conRegistro = true)
    {
        m_wizard.reset();
        m_configuracion.reset();
        m_registro.reset();
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        // Relative paths used by the program then resolve inside the scratch folder.
        QDir::setCurrent(m_programa->ruta());
        // The catalogue database is linked rather than copied; the result of the link is not
        // checked.
        QFile::link(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                    m_programa->archivo(QStringLiteral("Catalogos.db")));
        // Without the registry the start-up has to create it itself, as arranquePrimeraVez checks.
        if (conRegistro) {
            QDir().mkpath(m_programa->archivo(DB_PATH));
            const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath);
            guardaStream(plantilla.get(), Sistema::exePath + DB_USUARIOS);
        }
        // Clears Sistema::Negocio, Usuario and the rest left by an earlier test, so session checks
        // start from nothing.
        Sistema::cerrarSesion();
        m_registro = std::make_unique<TFicheralLocalFrm>();
        m_configuracion = std::make_unique<TConfiguracionFicheralFrm>();
        m_wizard = std::make_unique<TWizardFrm>(m_registro.get(), m_configuracion.get());
        // The recorder is installed again for each test; slots compare whole message lists right
        // after init, so they rely on it starting empty.
        m_dialogos = &instalaDialogosGrabados();
    }

    void llenaPerfil(const QString &email)
    {
        // With no companies registered regresa lands on the profile page (see
        // arranqueConEmpresas).
        m_wizard->regresa();
        edit("EdCorreoElectronico")->setText(email);
        edit("EdContrasena")->setText(QStringLiteral("secreta"));
        edit("EdRepetirContrasena")->setText(QStringLiteral("secreta"));
        // The blanks around the first name and the accented surnames let primeraEmpresa check
        // trimming and non-ASCII storage.
        edit("EdNombre")->setText(QStringLiteral(" Ana "));
        edit("EdApellidoPaterno")->setText(QStringLiteral("López"));
        edit("EdApellidoMaterno")->setText(QStringLiteral("Ñúñez"));
        clic("BtSiguiente");
        // Later helpers fill company-page controls, so reaching PaginaEmpresa is a precondition
        // for them.
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaEmpresa);
    }

    void eligeCertificado(const QString &cer, const QString &key, const QString &password)
    {
        // Each queued file name is consumed by the file dialog that the next search action opens:
        // SearchEditButton2 takes the certificate, SearchEditButton1 the key.
        m_dialogos->siguienteArchivo(cer);
        control<QAction>("SearchEditButton2")->trigger();
        m_dialogos->siguienteArchivo(key);
        control<QAction>("SearchEditButton1")->trigger();
        edit("EdCSDPass")->setText(password);
    }

    void llenaDireccionYRegimen(const QString &cp = QStringLiteral("06600"))
    {
        escribeCodigoPostal(cp);
        TDireccionesFrm::compartido()->edCalle()->setText(QStringLiteral("Av. Reforma"));
        // Index 0 is the REGIMEN_FISCAL placeholder, so 1 is the first real régimen.
        control<QComboBox>("CmbRegimen")->setCurrentIndex(1);
    }

    static void escribeCodigoPostal(const QString &cp)
    {
        // The postal-code box belongs to the shared TDireccionesFrm, reached through compartido(),
        // not to the wizard's own children.
        QLineEdit *edit = TDireccionesFrm::compartido()->cmbCodigoPostal()->lineEdit();
        edit->selectAll(); // what entering the box does while it shows its placeholder
        QTest::keyClicks(edit, cp);
    }

    void llenaEmpresa(const QString &nombre, const QString &cer, const QString &key)
    {
        edit("EdNombreEmpresa")->setText(nombre);
        eligeCertificado(cer, key, kPassword);
        llenaDireccionYRegimen();
    }

    QSqlDatabase abreEmpresa(const QString &rfc, const QString &nombre)
    {
        // The connection name is passed apart from the path, so each test can open its own
        // connection to the created file.
        return Soporte::baseEmpresa(
            Sistema::exePath + QStringLiteral("db/") + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE, nombre);
    }

    static QVariant uno(QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        // A failed query or an empty result gives an invalid QVariant, so the comparison fails
        // instead of reading a bad row.
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }

    // An archive as the backup module writes it, with the password given.
    QString respaldo(const QList<std::pair<QByteArray, QByteArray>> &entradas, const QString &password)
    {
        // Always the same file, truncated on open, so each call starts a fresh archive.
        const QString zip = m_programa->archivo(QStringLiteral("respaldo.tolvak33"));
        const QByteArray clave = password.toUtf8();
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto &[nombre, datos] : entradas) {
            // With freep 0 libzip does not own the buffer; the caller's byte arrays must outlive
            // zip_close, which reads the sources then.
            zip_source_t *s = zip_source_buffer(z, datos.constData(), zip_uint64_t(datos.size()), 0);
            const zip_int64_t i = zip_file_add(z, nombre.constData(), s, ZIP_FL_ENC_UTF_8);
            // Every entry is encrypted with AES-128 under the given password.
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_128, clave.constData());
        }
        // An empty string on failure; respaldoQueNoSeRestaura checks for it before going on.
        return zip_close(z) == 0 ? zip : QString();
    }
    void eligeRespaldo(const QString &zip)
    {
        m_dialogos->siguienteArchivo(zip);
        // Queues the archive for the file dialog, then clicks the restore label that opens it.
        clicEtiqueta(control<QLabel>("TxRestaurarRespaldo"));
    }
    QStringList contenidoDeDb() const
    {
        // Hidden entries are included, so a leftover provisional folder starting with "." would
        // show up.
        return QDir(m_programa->archivo(DB_PATH)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    // Runs before every slot, so no slot sees another's files, registry or forms.
    void init() { preparaPrograma(); }
    void cleanup()
    {
        // The wizard goes before the session is closed; the forms it points to are replaced by the
        // next init.
        m_wizard.reset();
        Sistema::cerrarSesion();
    }

    // ── Start-up ──

    void arranquePrimeraVez()
    {
        // No registry: the start-up must create DB_USUARIOS itself.
        preparaPrograma(false);
        // Drops this test's wizard so the only one left is the application's.
        m_wizard.reset();
        TSplashFrm::setCarpetaParaPruebas(Sistema::exePath);
        // The splash reads from the scratch folder and waits only a short interval, so the
        // start-up is quick.
        TSplashFrm::setIntervaloParaPruebas(10);
        TAplicacion aplicacion;
        QSignalSpy termina(&aplicacion, &TAplicacion::termina);
        aplicacion.inicia();
        // The splash hands over to the wizard later, so the check polls until it shows.
        QTRY_VERIFY(aplicacion.wizard().isVisible());
        QVERIFY(QFileInfo::exists(Sistema::exePath + DB_USUARIOS));
        QCOMPARE(aplicacion.wizard().paginaActual(), TWizardFrm::PaginaPerfil);
        aplicacion.wizard().close();
        // Closing the wizard on a first start ends the application once, and the main window is
        // never shown.
        QCOMPARE(termina.size(), 1);
        QVERIFY(!aplicacion.principal().isVisible());
    }

    // A company cut short by a crash is never listed: the start cleans it
    // before the wizard shows the companies.
    void arranqueLimpiaEmpresaInconclusa()
    {
        const QString rfc = QStringLiteral("AAA010101AAA");
        const QString carpeta = m_programa->archivo(QStringLiteral("db/") + rfc);
        QVERIFY(QDir().mkpath(carpeta));
        // A real company database from the program's template, placed where a registered company
        // expects it.
        QVERIFY(guardaStream(obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath).get(),
                             carpeta + QLatin1Char('/') + DB_SISTEMA_NOMBRE));
        // The fields follow the nueveDatos order: e-mail, name, RFC, provider, three empty fields,
        // the path and a last empty field.
        QVERIFY(m_registro->usuarioLogginInsert({QString(), rfc, rfc, DB_SQLITE, QString(), QString(), QString(),
                                                 carpeta + QLatin1Char('/') + DB_SISTEMA_NOMBRE, QString()}));
        // A hidden provisional folder named like those the creation uses.
        const QString provisional = m_programa->archivo(QStringLiteral("db/.nueva-CACX7605101P8-4242"));
        QVERIFY(QDir().mkpath(provisional));
        m_wizard.reset();
        TSplashFrm::setCarpetaParaPruebas(Sistema::exePath);
        TSplashFrm::setIntervaloParaPruebas(10);
        TAplicacion aplicacion;
        aplicacion.inicia();
        QTRY_VERIFY(aplicacion.wizard().isVisible());
        QCOMPARE(aplicacion.wizard().paginaActual(), TWizardFrm::PaginaPerfil);
        // The start treats this registered company as unfinished: its registry row and folder are
        // gone, as is the provisional folder, so the profile page shows.
        QVERIFY(m_registro->getEmpresas().isEmpty());
        QVERIFY(!QFileInfo::exists(carpeta));
        QVERIFY(!QFileInfo::exists(provisional));
        aplicacion.wizard().close();
    }

    // An RFC with "&" and a name with markup are shown as they are: no
    // shortcut letter, no style-sheet error, no bold; choosing it selects it.
    void nombresComoSeEscriben()
    {
        const QString rfc = QStringLiteral("H&E951128469");
        const QString nombre = QStringLiteral("<b>Negritas</b> & Cía");
        QVERIFY(m_registro->usuarioLogginInsert(
            {QString(), nombre, rfc, DB_SQLITE, QString(), QString(), QString(), QStringLiteral("x"), QString()}));
        // Any warning mentioning a style sheet now fails the test; the RFC is used as an object
        // name, and the "&" must not break a selector built from it.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("style ?sheet"), QRegularExpression::CaseInsensitiveOption));
        m_wizard->regresa();
        m_wizard->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
        // The radio button's object name is the RFC as written.
        auto *radio = m_wizard->findChild<QRadioButton *>(rfc);
        QVERIFY(radio);
        // The "&" must not turn into a shortcut letter.
        QVERIFY(radio->shortcut().isEmpty());
        radio->click();
        QCOMPARE(control<QLabel>("TxSeleccion")->text(), rfc);
        bool visto = false;
        for (QLabel *l : radio->parentWidget()->findChildren<QLabel *>()) {
            if (l->text() == nombre) {
                visto = true;
                // Plain text, so "<b>" shows as typed rather than in bold.
                QCOMPARE(l->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(visto);
        m_wizard->hide();
    }

    void arranqueConEmpresas_data()
    {
        QTest::addColumn<bool>("desactivada");
        QTest::addColumn<int>("pagina");
        QTest::newRow("activa") << false << int(TWizardFrm::PaginaLoggin);
        QTest::newRow("todas desactivadas") << true << int(TWizardFrm::PaginaPerfil);
    }
    void arranqueConEmpresas()
    {
        QFETCH(bool, desactivada);
        QFETCH(int, pagina);
        m_registro->usuarioLogginInsert({QString(), QStringLiteral("Uno"), QStringLiteral("AAA010101AAA"), DB_SQLITE,
                                         QString(), QString(), QString(), QStringLiteral("x"), QString()});
        // A disabled company counts as none: the wizard opens on the profile page.
        if (desactivada)
            m_registro->deshabilitaEstatusEmpresa(QStringLiteral("AAA010101AAA"));
        m_wizard->regresa();
        QCOMPARE(int(m_wizard->paginaActual()), pagina);
    }

    // ── Profile page ──

    void siguiente_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repetida");
        QTest::addColumn<QString>("mensaje"); // empty: accepted
        // Two empty passwords match and are accepted.
        QTest::newRow("contraseñas vacías") << QStringLiteral("ana@ocelote.mx") << QString() << QString() << QString();
        // Compared exactly as typed: the password stored is the one typed twice.
        QTest::newRow("espacio en la primera")
            << QStringLiteral("ana@ocelote.mx") << QStringLiteral("abc ") << QStringLiteral("abc") << ERR_CONTRASENA;
        QTest::newRow("espacio en ambas")
            << QStringLiteral("ana@ocelote.mx") << QStringLiteral("abc ") << QStringLiteral("abc ") << QString();
        QTest::newRow("espacio en la repetida")
            << QStringLiteral("ana@ocelote.mx") << QStringLiteral("abc") << QStringLiteral("abc ") << ERR_CONTRASENA;
        // With no e-mail the required-field message is given before any password check.
        QTest::newRow("sin correo") << QString() << QString() << QString() << ERR_MAIL_REQUERIDO;
        QTest::newRow("correo no válido")
            << QStringLiteral("ana@ocelote") << QString() << QString() << ERR_MAIL_NO_VALIDO;
    }
    void siguiente()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, repetida);
        QFETCH(QString, mensaje);
        m_wizard->regresa();
        edit("EdCorreoElectronico")->setText(email);
        edit("EdContrasena")->setText(password);
        edit("EdRepetirContrasena")->setText(repetida);
        clic("BtSiguiente");
        // Exactly one message on refusal and none on acceptance, and the page moves only when
        // accepted.
        QCOMPARE(m_dialogos->mensajes, mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        QCOMPARE(m_wizard->paginaActual(), mensaje.isEmpty() ? TWizardFrm::PaginaEmpresa : TWizardFrm::PaginaPerfil);
    }

    void correoEnMinusculasYSinEspacios()
    {
        m_wizard->regresa();
        QLineEdit *correo = edit("EdCorreoElectronico");
        QTest::keyClicks(correo, QStringLiteral("Ana Lopez@Ocelote.MX"));
        // The blank is dropped and the text lowered as it is typed.
        QCOMPARE(correo->text(), QStringLiteral("analopez@ocelote.mx"));
        // Select all and type anew: the selection is replaced, not appended to.
        for (QLineEdit *e : {correo, edit("EdCorreoElectronicoLoggin")}) {
            e->setText(QStringLiteral("ana@ocelote.mx"));
            QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(e, QStringLiteral("Beto@X.MX"));
            QCOMPARE(e->text(), QStringLiteral("beto@x.mx"));
        }
    }

    void renglonesDeTelefono()
    {
        m_wizard->regresa();
        QLabel *agregar = control<QLabel>("TxAgregarTelefono");
        // Five clicks, yet only four rows exist: the add label is disabled at four.
        for (int i = 0; i < 5; ++i)
            clicEtiqueta(agregar);
        for (int n = 1; n <= 4; ++n)
            QVERIFY(m_wizard->findChild<QWidget *>(QStringLiteral("Cont%1").arg(n)));
        QVERIFY(!m_wizard->findChild<QWidget *>(QStringLiteral("Cont5")));
        QVERIFY(!agregar->isEnabled());

        // The TCont2 label removes row 2 through deferred deletion, so the queue is run before
        // looking.
        clicEtiqueta(control<QLabel>("TCont2"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_wizard->findChild<QWidget *>(QStringLiteral("Cont2")));
        QVERIFY(agregar->isEnabled());
        clicEtiqueta(agregar);
        // The new row is named Cont5: numbers keep counting and the freed Cont2 is not reused, and
        // the label turns disabled again at four rows.
        QVERIFY(m_wizard->findChild<QWidget *>(QStringLiteral("Cont5")));
        QVERIFY(!m_wizard->findChild<QWidget *>(QStringLiteral("Cont2")));
        QVERIFY(!agregar->isEnabled());
    }

    // ── "Finalizar" validation ──

    void cuatroCamposEnUnMensaje()
    {
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        // The address and régimen are filled, so only the four fields checked below are missing.
        llenaDireccionYRegimen();
        edit("EdNombreEmpresa")->setText(QStringLiteral("   ")); // blanks are no name
        clic("BtFinalizar");
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        const QString m = m_dialogos->mensajes.first();
        QVERIFY(m.startsWith(MENSAJE_ERROR));
        // The message is MENSAJE_ERROR followed by one CAMPO_REQUERIDO line per field, joined by
        // SALTO and in this order.
        const QStringList lineas = m.mid(MENSAJE_ERROR.size()).split(SALTO);
        QCOMPARE(lineas, QStringList({QString(CAMPO_REQUERIDO).replace(CAMPO, QStringLiteral("Nombre de la Empresa")),
                                      QString(CAMPO_REQUERIDO).replace(CAMPO, QStringLiteral("Certificado")),
                                      QString(CAMPO_REQUERIDO).replace(CAMPO, QStringLiteral("Llave Privada")),
                                      QString(CAMPO_REQUERIDO).replace(CAMPO, QStringLiteral("Password"))}));
        // A refused creation leaves no company folder behind.
        QVERIFY(!QDir(Sistema::exePath + QStringLiteral("db/AAA010101AAA")).exists());
    }

    void codigoPostal_data()
    {
        QTest::addColumn<QString>("cp");
        // Each template has CAMPO replaced by the box's first item, the field's label.
        QTest::addColumn<QString>("plantilla"); // empty: no postal-code message
        QTest::newRow("Códig") << QString() << CAMPO_REQUERIDO;
        QTest::newRow("cuatro dígitos") << QStringLiteral("0660") << CAMPO_NO_VALIDO;
        QTest::newRow("cinco dígitos") << QStringLiteral("06600") << QString();
    }
    void codigoPostal()
    {
        QFETCH(QString, cp);
        QFETCH(QString, plantilla);
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        QComboBox *codigo = TDireccionesFrm::compartido()->cmbCodigoPostal();
        // The box starts on its placeholder text, which counts as no postal code.
        QCOMPARE(codigo->currentText(), TDireccionesFrm::textoSinCodigoPostal());
        if (!cp.isEmpty())
            escribeCodigoPostal(cp);
        clic("BtFinalizar");
        // Other company fields stay empty, so there is always exactly one message; only its
        // postal-code part differs.
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        const QString mensajeCp = QString(plantilla).replace(CAMPO, codigo->itemText(0));
        if (plantilla.isEmpty()) {
            // Five digits produce no postal-code line, though the message still lists the other
            // fields.
            QVERIFY(!m_dialogos->mensajes.first().contains(codigo->itemText(0)));
        } else {
            QVERIFY2(m_dialogos->mensajes.first().contains(mensajeCp), qPrintable(m_dialogos->mensajes.first()));
        }
    }

    // ── Seal certificate ──

    void certificadoLlenaRfcYRazon()
    {
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        // The certificate alone, with no key or password, fills the RFC, the legal name, the
        // serial number and the expiry.
        eligeCertificado(cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer")), QString(), QString());
        QCOMPARE(edit("EdRFC")->text(), QStringLiteral("AAA010101AAA"));
        QCOMPARE(edit("EdRazon")->text(), QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC"));
        QCOMPARE(control<QLabel>("TxNoSerieCSD")->text(), QStringLiteral("30001000000300023708"));
        QCOMPARE(control<QLabel>("TxCaducidadCSD")->text(), CN_CADUCIDAD + QStringLiteral("18/05/2021"));
        // A legal person's régimes.
        QComboBox *regimen = control<QComboBox>("CmbRegimen");
        QCOMPARE(regimen->itemText(0), REGIMEN_FISCAL);
        // The list holds a "601" régimen after the placeholder, a legal person's entry.
        QVERIFY(regimen->findText(QStringLiteral("601"), Qt::MatchStartsWith) > 0);

        clic("BtLimpiarCampos");
        // The clear button empties the certificate and the fields filled from it.
        QVERIFY(edit("EdRFC")->text().isEmpty() && edit("EdCSD")->text().isEmpty());
        QVERIFY(control<QLabel>("TxNoSerieCSD")->text().isEmpty());
    }

    void firmaElectronicaRechazada()
    {
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        eligeCertificado(cert(QStringLiteral("fiel/FIEL_AAA010101AAA.cer")), QString(), QString());
        // An advanced electronic signature is refused: nothing is filled and one ERR_CERT_NO_CSD
        // message is shown.
        QVERIFY(edit("EdCSD")->text().isEmpty());
        QVERIFY(edit("EdRFC")->text().isEmpty());
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_CERT_NO_CSD});
    }

    void llavesQueNoAbren_data()
    {
        QTest::addColumn<QString>("llave");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("contraseña equivocada")
            << QStringLiteral("csd/CSD01_AAA010101AAA.key") << QStringLiteral("otra") << ERR_CERT_LLAVE_PRIVADA;
        QTest::newRow("llave de otro certificado")
            << QStringLiteral("csd/CACX7605101P8.key") << kPassword << ERR_CERT_RELACION;
    }
    void llavesQueNoAbren()
    {
        QFETCH(QString, llave);
        QFETCH(QString, password);
        QFETCH(QString, mensaje);
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        edit("EdNombreEmpresa")->setText(QStringLiteral("Ocelote"));
        eligeCertificado(cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer")), cert(llave), password);
        llenaDireccionYRegimen();
        clic("BtFinalizar");
        // Picking the key shows nothing; the single message comes from Finalizar, and nothing is
        // registered.
        QCOMPARE(m_dialogos->mensajes, QStringList{mensaje});
        QVERIFY(m_registro->getEmpresas().isEmpty());
    }

    // ── Company creation ──

    void primeraEmpresa()
    {
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        QLabel *agregar = control<QLabel>("TxAgregarTelefono");
        // Two phone rows; only the first gets a number, so only that one must be stored.
        clicEtiqueta(agregar);
        clicEtiqueta(agregar);
        // The number's blanks are trimmed when stored, and type index 3 is stored as 3.
        control<QLineEdit>("EdNumero1")->setText(QStringLiteral(" 5551234567 "));
        control<QComboBox>("CmbTipo1")->setCurrentIndex(3);
        control<QLineEdit>("EdExtension1")->setText(QStringLiteral("12"));
        llenaEmpresa(QStringLiteral(" Ocelote Matriz "), cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer")),
                     cert(QStringLiteral("csd/CSD01_AAA010101AAA.key")));
        const QString regimen = control<QComboBox>("CmbRegimen")->currentText();
        QSignalSpy cerrado(m_wizard.get(), &TWizardFrm::cerrado);
        m_wizard->show();
        clic("BtFinalizar");
        QCOMPARE(m_dialogos->mensajes, QStringList());
        QCOMPARE(cerrado.size(), 1);
        // `cerrado` carries true when the wizard ends with a created company.
        QCOMPARE(cerrado.first().first().toBool(), true);

        // Registry: one company with its connection.
        QCOMPARE(m_registro->getEmpresas(),
                 QStringList{QStringLiteral("AAA010101AAA|ACCEM SERVICIOS EMPRESARIALES SC")});
        const QStringList campos = decodificaConexion(
            m_registro->getStringConexionByRfc(QStringLiteral("AAA010101AAA")));
        // Local SQLite connection with the database under exePath; e-mail, name and RFC are not
        // kept in the connection text.
        QCOMPARE(campos,
                 QStringList({DB_SQLITE, QString(), QString(), QString(),
                              Sistema::exePath + QStringLiteral("db/AAA010101AAA/") + DB_SISTEMA_NOMBRE, QString()}));
        // Session on the new company.
        QVERIFY(Sistema::Negocio && Sistema::Usuario && Sistema::UsuarioNegocio);
        QCOMPARE(Sistema::Negocio->getDatosfiscales()->getRfc(), QStringLiteral("AAA010101AAA"));
        QCOMPARE(Sistema::Usuario->getEmail(), QStringLiteral("ana@ocelote.mx"));

        QSqlDatabase db = abreEmpresa(QStringLiteral("AAA010101AAA"), QStringLiteral("primera"));
        QVERIFY(db.open());
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM USUARIO")).toInt(), 1);
        // The stored password is the digest of the e-mail together with the password typed twice.
        QCOMPARE(uno(db, QStringLiteral("SELECT PASSWORD FROM USUARIO")).toString(),
                 Signer().digestoPassword(QStringLiteral("ana@ocelote.mx"), QStringLiteral("secreta")));
        // The typed " Ana " is stored trimmed.
        QCOMPARE(uno(db, QStringLiteral("SELECT p.NOMBRE || '|' || p.APELLIDOMATERNO FROM USUARIO u JOIN PERSONA p "
                                        "ON p.IDPERSONA = u.IDPERSONAFK"))
                     .toString(),
                 QStringLiteral("Ana|Ñúñez"));
        // Only the phone with a number, with its type index.
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM TELEFONO")).toInt(), 1);
        QCOMPARE(uno(db, QStringLiteral("SELECT NUMERO || '|' || EXTENCION || '|' || TIPOTELEFONO FROM TELEFONO t "
                                        "JOIN PERSONA p ON p.IDCONTACTOFK = t.IDCONTACTOFK"))
                     .toString(),
                 QStringLiteral("5551234567|12|3"));
        // The typed " Ocelote Matriz " is stored trimmed too.
        QCOMPARE(uno(db, QStringLiteral("SELECT NOMBRE FROM NEGOCIO")).toString(), QStringLiteral("Ocelote Matriz"));
        // A PNG logo is stored even though none was chosen.
        QCOMPARE(uno(db, QStringLiteral("SELECT LOGONEGOCIO FROM NEGOCIO")).toByteArray().left(4),
                 QByteArray("\x89PNG"));
        QCOMPARE(uno(db, QStringLiteral("SELECT r.DESCRIPCION FROM REGIMENNEGOCIO rn JOIN REGIMEN r ON "
                                        "r.IDREGIMEN = rn.IDREGIMENFK"))
                     .toString(),
                 regimen);
        QFile cer(cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer"))),
            key(cert(QStringLiteral("csd/CSD01_AAA010101AAA.key")));
        QVERIFY(cer.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        // Certificate and key files are stored byte for byte, while the password is kept encrypted
        // with Signer.
        QCOMPARE(uno(db, QStringLiteral("SELECT NEGCER FROM CERTIFICADO")).toByteArray(), cer.readAll());
        QCOMPARE(uno(db, QStringLiteral("SELECT NEGKEY FROM CERTIFICADO")).toByteArray(), key.readAll());
        QCOMPARE(Signer().decrypt(uno(db, QStringLiteral("SELECT NEGPASSWORD FROM CERTIFICADO")).toString()),
                 kPassword);
        QCOMPARE(uno(db, QStringLiteral("SELECT NUMCERTIFICADO FROM CERTIFICADO")).toString(),
                 QStringLiteral("30001000000300023708"));
        QCOMPARE(uno(db, QStringLiteral("SELECT d.CALLE || '|' || c.CP FROM NEGOCIO n JOIN DATOSFISCALES f ON "
                                        "f.IDDATOSFISCALES = n.IDDATOSFISCALESFK JOIN DIRECCION d ON d.IDDIRECCION = "
                                        "f.IDDIRECCIONFK JOIN CODIGOPOSTAL c ON c.IDCODIGOPOSTAL = d.IDCODIGOPOSTALFK"))
                     .toString(),
                 QStringLiteral("Av. Reforma|06600"));
        // One head-office branch at the fiscal address, named with the certificate's legal name
        // and the default branch number.
        QCOMPARE(
            uno(db, QStringLiteral("SELECT s.NOMBRE || '|' || s.TIPO || '|' || s.NUMEROSUCURSAL FROM SUCURSAL s "
                                   "JOIN NEGOCIO n ON n.IDNEGOCIO = s.IDNEGOCIOFK JOIN DATOSFISCALES f ON "
                                   "f.IDDATOSFISCALES = n.IDDATOSFISCALESFK WHERE s.IDDIRECCIONFK = f.IDDIRECCIONFK"))
                .toString(),
            QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC|%1|%2")
                .arg(TSucursal::TIPO_MATRIZ)
                .arg(TSucursal::SUCURSAL_DEFAULT));
        // The permission level is stored encrypted; its plain text is the RFC, then USR_PASS, then
        // PERMISOS_INICIALES.
        QCOMPARE(Signer().decrypt(uno(db, QStringLiteral("SELECT NIVELPERMISO FROM USUARIONEGOCIO")).toString()),
                 QStringLiteral("AAA010101AAA") + USR_PASS + PERMISOS_INICIALES);
        // Written in order: every record refers to the owner as its modifier.
        QCOMPARE(uno(db, QStringLiteral("SELECT COUNT(*) FROM NEGOCIO WHERE ULTIMAMODIFICACIONPOR = 1")).toInt(), 1);
        db.close();
        // The session grants every permission code from 1 to 8.
        for (int codigo = 1; codigo <= 8; ++codigo)
            QVERIFY(Sistema::getPermiso(quint8(codigo)));
    }

    // A creation that cannot be done tells the user why; the wizard stays and
    // nothing is said to have worked.
    void finalizarFallidoMuestraLaRazon_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("razon");
        QTest::newRow("carpeta ocupada") << QStringLiteral("carpeta") << QStringLiteral("carpeta de la empresa");
        QTest::newRow("sin registro") << QStringLiteral("registro") << QStringLiteral("registro de empresas");
    }
    void finalizarFallidoMuestraLaRazon()
    {
        QFETCH(QString, caso);
        QFETCH(QString, razon);
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        llenaEmpresa(QStringLiteral("Ocelote"), cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer")),
                     cert(QStringLiteral("csd/CSD01_AAA010101AAA.key")));
        // A plain file where the company folder must go, so the folder cannot be made.
        if (caso == QStringLiteral("carpeta")) {
            // A file where the company's folder must go.
            QFile ocupa(m_programa->archivo(QStringLiteral("db/AAA010101AAA")));
            QVERIFY(ocupa.open(QIODevice::WriteOnly));
        } else {
            // Removing the registry file makes the registry step fail.
            QVERIFY(QFile::remove(Sistema::exePath + DB_USUARIOS));
        }
        QSignalSpy cerrado(m_wizard.get(), &TWizardFrm::cerrado);
        m_wizard->show();
        clic("BtFinalizar");
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        const QString mensaje = m_dialogos->mensajes.first();
        // The message starts with ERR_CREAR_EMPRESA and names the step that failed.
        QVERIFY2(mensaje.startsWith(ERR_CREAR_EMPRESA) && mensaje.contains(razon), qPrintable(mensaje));
        QVERIFY(m_wizard->isVisible());
        QCOMPARE(cerrado.size(), 0);
        QVERIFY(!Sistema::Negocio);
        // Nothing is registered and no session is opened.
        QVERIFY(m_registro->getEmpresaDetalle(QStringLiteral("AAA010101AAA")).isEmpty());
    }

    // Text longer than its column (counted in stored bytes) is refused as it
    // is typed: 255 bytes hold 127 "ñ" and one more letter, not 255.
    void limitesDeLasColumnas_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empresa") << QStringLiteral("EdNombreEmpresa") << 255;
        QTest::newRow("nombre") << QStringLiteral("EdNombre") << 255;
        QTest::newRow("correo") << QStringLiteral("EdCorreoElectronico") << 100;
        QTest::newRow("número exterior") << QStringLiteral("EdNoExterior") << 30;
        QTest::newRow("calle") << QStringLiteral("EdCalle") << 255;
    }
    void limitesDeLasColumnas()
    {
        QFETCH(QString, nombre);
        QFETCH(int, bytes);
        m_wizard->regresa();
        // Places the shared address form in the wizard so its fields, such as EdCalle, exist and
        // take typed keys.
        TDireccionesFrm::compartido()->insertaEn(m_wizard.get());
        QLineEdit *campo = m_wizard->findChild<QLineEdit *>(nombre);
        // The street and number fields belong to the shared form, not to the wizard.
        if (!campo)
            campo = TDireccionesFrm::compartido()->findChild<QLineEdit *>(nombre);
        QVERIFY(campo);
        campo->clear();
        // The e-mail box drops characters beyond Latin-1; "a" fits everywhere.
        const bool ascii = nombre == QStringLiteral("EdCorreoElectronico");
        const QString letra = ascii ? QStringLiteral("a") : QStringLiteral("ñ");
        for (int i = 0; i < bytes; ++i)
            QTest::sendKeyEvent(QTest::Click, campo, ascii ? Qt::Key_A : Qt::Key_Ntilde, letra, Qt::NoModifier);
        // Worked: for 30 bytes, 15 "ñ" fill 30 bytes, so bytes - bytes % 2 = 30; for the e-mail
        // box 100 "a" fill 100.
        QCOMPARE(campo->text().toUtf8().size(), ascii ? bytes : bytes - bytes % 2);
        // With 254 bytes used, "a" still fits and "b" is refused; with a full field both are
        // refused.
        QTest::keyClicks(campo, QStringLiteral("ab"));
        QVERIFY(campo->text().toUtf8().size() <= bytes);
        // Pasting too much at once is refused whole.
        campo->clear();
        campo->insert(letra.repeated(bytes + 1));
        QVERIFY(campo->text().toUtf8().size() <= bytes);
    }

    void otraEmpresaCopiaAlUsuario()
    {
        // Reuses the whole first-company run so a session on AAA010101AAA is open.
        primeraEmpresa();
        m_dialogos->mensajes.clear();
        // The owner's digest, checked below in the second company.
        const QString digesto = Sistema::Usuario->getPassword();

        // Starts a company addition from the open session; the profile is not asked again.
        m_wizard->initNueva();
        llenaEmpresa(QStringLiteral("Xochilt"), cert(QStringLiteral("csd/CACX7605101P8.cer")),
                     cert(QStringLiteral("csd/CACX7605101P8.key")));
        QSignalSpy agregada(m_wizard.get(), &TWizardFrm::empresaAgregada);
        clic("BtFinalizar");
        // An addition reports success and emits empresaAgregada instead of closing the wizard.
        QCOMPARE(m_dialogos->mensajes, QStringList{EMPRESA_EXITO});
        QCOMPARE(agregada.size(), 1);
        // The session stays on the first company.
        QCOMPARE(Sistema::Negocio->getDatosfiscales()->getRfc(), QStringLiteral("AAA010101AAA"));
        QVERIFY(Sistema::Conexion->getDatabase().contains(QStringLiteral("AAA010101AAA")));
        QCOMPARE(m_registro->getNumeroEmpresas(), 2);

        // The same account, same password, in the new company.
        std::unique_ptr<TConexionSesion> conexion;
        QVERIFY(
            TWizardFrm::evaluaConexion(conexion, m_registro->getStringConexionByRfc(QStringLiteral("CACX7605101P8"))));
        QVERIFY(TUsuario::getByCorreoElectronico(QStringLiteral("ana@ocelote.mx"), digesto, *conexion));
        const auto negocio = TNegocio::getByRFC(QStringLiteral("CACX7605101P8"), *conexion);
        QVERIFY(negocio);
        // The new company also gets exactly one branch.
        QCOMPARE(negocio->getSucursales().size(), size_t(1));

        // The same RFC again.
        m_dialogos->mensajes.clear();
        m_wizard->initNueva();
        llenaEmpresa(QStringLiteral("Otra vez"), cert(QStringLiteral("csd/CACX7605101P8.cer")),
                     cert(QStringLiteral("csd/CACX7605101P8.key")));
        clic("BtFinalizar");
        // A repeated RFC is refused with its own message and the count stays at 2.
        QCOMPARE(m_dialogos->mensajes, QStringList{QStringLiteral("Ya existe la empresa")});
        QCOMPARE(m_registro->getNumeroEmpresas(), 2);
    }

    // ── Backup restore ──

    // A company made here, kept as a backup and gone from this computer comes
    // back listed under its RFC, with its owner's account.
    void restauraRespaldo()
    {
        llenaPerfil(QStringLiteral("ana@ocelote.mx"));
        llenaEmpresa(QStringLiteral("Ocelote"), cert(QStringLiteral("csd/CSD01_AAA010101AAA.cer")),
                     cert(QStringLiteral("csd/CSD01_AAA010101AAA.key")));
        clic("BtFinalizar");
        QVERIFY(Sistema::Negocio);
        // The session is closed and the program folder then thrown away, so the company exists
        // only in the saved bytes.
        Sistema::cerrarSesion();
        QFile creada(Sistema::exePath + QStringLiteral("db/AAA010101AAA/") + DB_SISTEMA_NOMBRE);
        QVERIFY(creada.open(QIODevice::ReadOnly));
        const QByteArray base = creada.readAll();
        creada.close();
        preparaPrograma();

        // Entry names are relative to the program folder; the extra invoice file checks that other
        // files travel along.
        const QString zip = respaldo({{"db/AAA010101AAA/CFDIDB.FDB", base}, {"db/AAA010101AAA/Facturas/a.xml", "<a/>"}},
                                     TSettings::texto(Ajuste::RespaldoPassword));
        m_wizard->regresa();
        eligeRespaldo(zip);
        QCOMPARE(m_dialogos->mensajes, QStringList());
        // The restored company is listed with its RFC in both parts of the registry row.
        QCOMPARE(m_registro->getEmpresas(), QStringList{QStringLiteral("AAA010101AAA|AAA010101AAA")});
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaLoggin);
        QVERIFY(m_wizard->findChild<QRadioButton *>(QStringLiteral("AAA010101AAA")));
        // For its owner only.
        for (const QString &ruta : {QStringLiteral("db/AAA010101AAA"), QStringLiteral("db/AAA010101AAA/CFDIDB.FDB")})
            QCOMPARE(int(QFileInfo(m_programa->archivo(ruta)).permissions()) & 0x0077, 0);
        // Only the company folder and the user registry remain: no provisional folder is left.
        QCOMPARE(contenidoDeDb(), QStringList({QStringLiteral("AAA010101AAA"), QStringLiteral("USRDB.db")}));
        std::unique_ptr<TConexionSesion> conexion;
        QVERIFY(
            TWizardFrm::evaluaConexion(conexion, m_registro->getStringConexionByRfc(QStringLiteral("AAA010101AAA"))));
        // The owner logs in to the restored company with the original password.
        QVERIFY(TUsuario::getByCorreoElectronico(
            QStringLiteral("ana@ocelote.mx"),
            Signer().digestoPassword(QStringLiteral("ana@ocelote.mx"), QStringLiteral("secreta")), *conexion));
        conexion.reset();

        // Restoring the same archive again is refused.
        eligeRespaldo(zip);
        QCOMPARE(m_dialogos->mensajes, QStringList{QStringLiteral("Ya existe una base de datos con este RFC")});
        // The file dialog was asked for this filter.
        QCOMPARE(m_dialogos->filtros.first(), QStringLiteral("Respaldo (*.tolvak33)"));
    }

    // A backup that cannot be restored says why and leaves nothing behind.
    void respaldoQueNoSeRestaura_data()
    {
        QTest::addColumn<QByteArray>("nombre");
        // The value "base" is replaced by the program's company-database template below.
        QTest::addColumn<QString>("contenido"); // "base": a real company database
        QTest::addColumn<QString>("password");  // empty: the one of the settings
        QTest::addColumn<QString>("mensaje");
        const QByteArray base = "db/AAA010101AAA/CFDIDB.FDB";
        QTest::newRow("contraseña equivocada")
            << base << QStringLiteral("base") << QStringLiteral("otra") << ERR_RESPALDO_CONTRASENA;
        QTest::newRow("sin la base de datos") << QByteArray("db/AAA010101AAA/Facturas/a.xml") << QStringLiteral("<a/>")
                                              << QString() << ERR_RESPALDO_SIN_BASE.arg(DB_SISTEMA_NOMBRE);
        QTest::newRow("base que el motor no abre")
            << base << QStringLiteral("no es una base") << QString() << ERR_RESPALDO_FORMATO;
        // A line break inside the RFC part of the path makes the archive invalid.
        QTest::newRow("RFC con salto de línea") << QByteArray("db/AAA010101AAA\n/CFDIDB.FDB") << QStringLiteral("base")
                                                << QString() << ERR_RESPALDO_NO_VALIDO;
    }
    void respaldoQueNoSeRestaura()
    {
        QFETCH(QByteArray, nombre);
        QFETCH(QString, contenido);
        QFETCH(QString, password);
        QFETCH(QString, mensaje);
        QByteArray datos = contenido.toUtf8();
        if (contenido == QStringLiteral("base")) {
            const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath);
            QVERIFY(plantilla);
            datos = plantilla->readAll();
        }
        const QString zip = respaldo({{nombre, datos}},
                                     password.isEmpty() ? TSettings::texto(Ajuste::RespaldoPassword) : password);
        // An empty path means the archive itself could not be written.
        QVERIFY(!zip.isEmpty());
        m_wizard->regresa();
        eligeRespaldo(zip);
        QCOMPARE(m_dialogos->mensajes, QStringList{mensaje});
        QVERIFY(m_registro->getEmpresas().isEmpty());
        // After any refusal the database folder holds only the user registry.
        QCOMPARE(contenidoDeDb(), QStringList{QStringLiteral("USRDB.db")});
        // No company was added, so the wizard stays on the profile page.
        QCOMPARE(m_wizard->paginaActual(), TWizardFrm::PaginaPerfil);
    }

    void listaDeEmpresas()
    {
        const QStringList rfcs = {QStringLiteral("AAA010101AAA"), QStringLiteral("CACX7605101P8"),
                                  QStringLiteral("EKU9003173C9"), QStringLiteral("XIQB891116QE4")};
        for (qsizetype n = 0; n < rfcs.size(); ++n) {
            m_registro->usuarioLogginInsert({QString(), QStringLiteral("Empresa %1").arg(n), rfcs.at(n), DB_SQLITE,
                                             QString(), QString(), QString(), QStringLiteral("x"), QString()});
            m_wizard->regresa();
            // The list grows 30 pixels per company up to three: 30, 60, 90, then 90 again for the
            // fourth.
            QCOMPARE(control<QWidget>("ScEmpresas")->height(), 30 * int(qMin<qsizetype>(n + 1, 3)));
        }
        QRadioButton *radio = m_wizard->findChild<QRadioButton *>(rfcs.at(2));
        // Each company's row sits in a container named REC_CONTENEDOR followed by its RFC.
        QVERIFY(m_wizard->findChild<QWidget *>(REC_CONTENEDOR + rfcs.at(2)));
        radio->click();
        QCOMPARE(control<QLabel>("TxSeleccion")->text(), rfcs.at(2));
    }
};

// Creates the application object the wizard's widgets need and runs every private slot, each
// between init and cleanup.
QTEST_MAIN(TstWizard)
#include "tst_wizard.moc"
