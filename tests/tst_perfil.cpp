/*
 * Drives the profile panel TPerfilFrm against a company created the normal way, with its owner
 * signed in, and checks what the panel shows and what its save button writes. init builds a new
 * company and panel for each test and installs a dialog recorder, so messages can be asserted and
 * file choices scripted. Helpers find controls by object name under the panel's TxFondo. Other
 * helpers read the stored person, phones, e-mails and picture count back from the database, and
 * can rewrite the owner's stored password digest. One test calls GuardaPerfil::guarda directly,
 * with a database trigger that forces a late failure, to show the save is all or nothing.
 */
#include "Constantes.h"
#include "Dialogos.h"
#include "EmpresaConSesion.h"
#include "Errores.h"
#include "GuardaPerfil.h"
#include "Ingreso.h"
#include "PerfilFrm.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "Usuario.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

// Fixed owner credentials: they create the company and also feed every expected digest.
const QString kRfc = QStringLiteral("AAA010101AAA");
const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");

// The digest mixes the fixed e-mail with the password, so expected stored values are computed here
// rather than written out.
QString digesto(const QString &password)
{
    return Signer().digestoPassword(kEmail, password);
}

} // namespace

// The profile panel on a company made the way the program makes it, with the
// owner logged in: what it shows, and what "Guardar" stores.
class TstPerfil : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::EmpresaConSesion> m_empresa;
    // Declared after m_empresa, so on destruction the panel goes before the company it reads from;
    // init and cleanup reset them in that same order.
    std::unique_ptr<TPerfilFrm> m_perfil;
    // Not owned; it points at the recorder returned by instalaDialogosGrabados and is set again in
    // each init.
    TDialogosGrabados *m_dialogos = nullptr;

    template <class T>
    T *control(const QString &nombre, QObject *dentro = nullptr) const
    {
        // Searches under the given parent, or under the panel's TxFondo when none is given;
        // row-level lookups pass the row widget.
        return Soporte::control<T>(dentro ? dentro : m_perfil->TxFondo, nombre);
    }
    QLineEdit *edit(const char *nombre) const { return control<QLineEdit>(QString::fromUtf8(nombre)); }
    void clic(QWidget *w) const { QTest::mouseClick(w, Qt::LeftButton); }
    void guarda() const { control<QPushButton>(QStringLiteral("BtGuardar"))->click(); }

    // The rows of a row area, in the order shown, once removed rows are gone.
    QStringList filas(const char *centro) const
    {
        // Rows removed by deferred deletion stay children until these events run, so they are
        // flushed first and only live rows are listed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList r;
        // Only direct children named ABC followed by digits count, so the fields nested inside
        // each row are ignored.
        for (QWidget *w :
             control<QWidget>(QString::fromUtf8(centro))
                 ->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^") + ABC + QStringLiteral("\\d+$")),
                                           Qt::FindDirectChildrenOnly))
            r << w->objectName();
        return r;
    }

    std::unique_ptr<TPersona> personaGuardada() const
    {
        const auto u = TUsuario::getInfoByEmail(kEmail, *Sistema::Conexion);
        // Follows the user to its person id; the result is null when the user row is missing.
        return u ? TPersona::getById(u->getIdpersonafk(), *Sistema::Conexion) : nullptr;
    }

    QStringList guardados(bool telefonos) const
    {
        QStringList r;
        const auto persona = personaGuardada();
        if (!persona || !persona->getContacto())
            return {QStringLiteral("(sin contacto)")};
        if (telefonos)
            for (const auto &t : persona->getContacto()->getTelefonos())
                r << t->getNumero();
        else
            for (const auto &e : persona->getContacto()->getEmails())
                r << e->getEmail();
        return r;
    }

    int imagenesGuardadas() const
    {
        QSqlQuery q(Sistema::Conexion->baseDatos());
        // -1 tells a failed query apart from an empty table.
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM IMAGEN")) && q.next() ? q.value(0).toInt() : -1;
    }

    QString imagenPrueba(const char *nombre, QSize tamaño, const QColor &color) const
    {
        QImage imagen(tamaño, QImage::Format_RGB32);
        imagen.fill(color);
        const QString ruta = m_empresa->programa().archivo(QString::fromUtf8(nombre));
        // Returns an empty path if the PNG cannot be written.
        return imagen.save(ruta, "PNG") ? ruta : QString();
    }

    // The stored password of the owner is now the digest of `password`.
    void cambiaPasswordGuardado(const QString &password)
    {
        // Copies the session user, swaps its digest and saves it. Sistema::Usuario is then
        // replaced by the saved result, so the panel treats the new password as current.
        TUsuario u = *Sistema::Usuario;
        u.setPassword(digesto(password));
        Sistema::Usuario = TUsuario::saveOrUpdate(u, *Sistema::Conexion);
        QVERIFY(Sistema::Usuario);
    }

private slots:
    void init()
    {
        m_perfil.reset();
        m_empresa.reset();
        // The brand is read into the legend text that inicializaDesdeLaSesion checks.
        Sistema::marca = QStringLiteral("Marca Prueba");
        TDatosEmpresaNueva d = Soporte::datosEmpresa(kRfc, kEmail, kPassword);
        d.nombre = QStringLiteral("Ana");
        d.apellidoPaterno = QStringLiteral("López");
        d.apellidoMaterno = QStringLiteral("Ruiz");
        m_empresa = std::make_unique<Soporte::EmpresaConSesion>(d);
        // Company creation reports failure through lista(), with the reason from error() as the
        // message.
        QVERIFY2(m_empresa->lista(), qPrintable(m_empresa->error()));
        // Installed before the panel exists, so every dialog the panel raises is recorded.
        m_dialogos = &instalaDialogosGrabados();
        m_perfil = std::make_unique<TPerfilFrm>();
        m_perfil->inicializa();
    }
    void cleanup()
    {
        m_perfil.reset();
        m_empresa.reset();
    }

    void inicializaDesdeLaSesion()
    {
        QCOMPARE(m_perfil->TxFondo->objectName(), QStringLiteral("TxFondo"));
        QCOMPARE(edit("EdNombre")->text(), QStringLiteral("Ana"));
        QCOMPARE(edit("EdApellidoPaterno")->text(), QStringLiteral("López"));
        QCOMPARE(edit("EdApellidoMaterno")->text(), QStringLiteral("Ruiz"));
        // Every text box is capped at 100 characters.
        for (const char *nombre : {"EdContraseñaAnterior", "EdNuevaContraseña", "EdRepetirContraseña", "EdNombre",
                                   "EdApellidoPaterno", "EdApellidoMaterno"})
            QCOMPARE(edit(nombre)->maxLength(), 100);
        QCOMPARE(edit("EdNuevaContraseña")->echoMode(), QLineEdit::Password);
        // Built from the Sistema::marca set in init.
        const QString leyenda = QStringLiteral("Esta información es para usu exclusivo de Marca Prueba.");
        QCOMPARE(control<QLabel>(QStringLiteral("TxLeyendaUsoExclusivo"))->text(), leyenda);
        edit("EdContraseñaAnterior")->setText(QStringLiteral("algo"));
        // A second inicializa must not change the legend, and it must clear the password box
        // filled above.
        m_perfil->inicializa();
        QCOMPARE(control<QLabel>(QStringLiteral("TxLeyendaUsoExclusivo"))->text(), leyenda);
        QVERIFY(edit("EdContraseñaAnterior")->text().isEmpty());
        // A new owner has no phones, so the phone area starts with no rows.
        QVERIFY(filas("TxTelefonoCent").isEmpty());
    }

    // Each combination of the three boxes: one message tells the outcome;
    // the password and the names are stored together or not at all. Empty
    // boxes leave the password as it is. After a refusal the panel keeps
    // what was typed.
    void contrasena_data()
    {
        QTest::addColumn<QString>("actual"); // the password the owner has before
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("repetir");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("despues");
        // Used as the expected message, and later to pick which branch of checks applies.
        const QString exito = INFORMACION_GUARDADA_EXITO;
        const QString nueva = QStringLiteral("nueva1");
        QTest::newRow("las tres vacías: sin cambio")
            << kPassword << QString() << QString() << QString() << exito << kPassword;
        QTest::newRow("nueva igual a la anterior")
            << kPassword << kPassword << kPassword << kPassword << ERR_CONTRASENA_NUEVA << kPassword;
        QTest::newRow("la repetición no coincide")
            << kPassword << kPassword << nueva << QStringLiteral("nueva2") << ERR_CONTRASENA << kPassword;
        // The new box is empty while the repeat is filled, which counts as a mismatch.
        QTest::newRow("solo la anterior")
            << kPassword << kPassword << QString() << nueva << ERR_CONTRASENA << kPassword;
        QTest::newRow("anterior equivocada")
            << kPassword << QStringLiteral("otra") << nueva << nueva << ERR_CONTRASEÑA_INCORRECTA << kPassword;
        // The one plain change: the stored password afterwards is the new one.
        QTest::newRow("cambio") << kPassword << kPassword << nueva << nueva << exito << nueva;
        // Compared and stored as typed, as the login takes them.
        QTest::newRow("la repetición sin los espacios de la nueva")
            << kPassword << kPassword << QStringLiteral(" nueva1 ") << nueva << ERR_CONTRASENA << kPassword;
        QTest::newRow("la nueva con espacios, tal cual")
            << kPassword << kPassword << QStringLiteral(" nueva1 ") << QStringLiteral(" nueva1 ") << exito
            << QStringLiteral(" nueva1 ");
        // The old password is compared exactly, trailing space included; the next row drops the
        // space and is refused.
        QTest::newRow("anterior con espacio al final")
            << QStringLiteral("clave ") << QStringLiteral("clave ") << nueva << nueva << exito << nueva;
        QTest::newRow("anterior sin su espacio final")
            << QStringLiteral("clave ") << QStringLiteral("clave") << nueva << nueva << ERR_CONTRASEÑA_INCORRECTA
            << QStringLiteral("clave ");
    }
    void contrasena()
    {
        QFETCH(QString, actual);
        QFETCH(QString, anterior);
        QFETCH(QString, nueva);
        QFETCH(QString, repetir);
        QFETCH(QString, mensaje);
        QFETCH(QString, despues);
        // For rows with a different current password, the stored digest is rewritten first, so
        // anterior is checked against that password.
        if (actual != kPassword)
            cambiaPasswordGuardado(actual);
        // Taken before saving, to show the old digest no longer opens the account once the
        // password has changed.
        const QString digestoAntes = digesto(actual);
        const auto personaAntes = personaGuardada();
        edit("EdContraseñaAnterior")->setText(anterior);
        edit("EdNuevaContraseña")->setText(nueva);
        edit("EdRepetirContraseña")->setText(repetir);
        // Names padded with spaces and an empty maternal name, to check the trimming and empty
        // values stored on success.
        edit("EdNombre")->setText(QStringLiteral("  Ana María "));
        edit("EdApellidoPaterno")->setText(QStringLiteral("Pérez "));
        edit("EdApellidoMaterno")->clear();
        guarda();

        // Exactly one dialog message per save, whatever the outcome.
        QCOMPARE(m_dialogos->mensajes, QStringList{mensaje});
        const auto guardado = TUsuario::getInfoByEmail(kEmail, *Sistema::Conexion);
        QVERIFY(guardado);
        // The stored row, the session copy, the lookup by digest and a full login must all agree
        // on the password expected afterwards.
        QCOMPARE(guardado->getPassword(), digesto(despues));
        QCOMPARE(Sistema::Usuario->getPassword(), digesto(despues));
        QVERIFY(TUsuario::getByCorreoElectronico(kEmail, digesto(despues), *Sistema::Conexion));
        QVERIFY(Ingreso::ingresa(kRfc, kEmail, despues, m_empresa->registro()).exito());
        if (despues != actual) {
            QVERIFY(!TUsuario::getByCorreoElectronico(kEmail, digestoAntes, *Sistema::Conexion));
            // After a change, the row keeps the previous digest in this field.
            QCOMPARE(guardado->getPasswordtocompareupdate(), digestoAntes);
        }

        const auto persona = personaGuardada();
        QVERIFY(persona);
        if (mensaje == INFORMACION_GUARDADA_EXITO) {
            QCOMPARE(persona->getNombre(), QStringLiteral("Ana María"));
            QCOMPARE(persona->getApellidopaterno(), QStringLiteral("Pérez"));
            QCOMPARE(persona->getApellidomaterno(), QString());
            // Filled again from what was stored.
            QCOMPARE(edit("EdNombre")->text(), QStringLiteral("Ana María"));
            QVERIFY(edit("EdNuevaContraseña")->text().isEmpty());
        } else {
            // Nothing stored; what was typed stays to be corrected.
            QCOMPARE(persona->getNombre(), personaAntes ? personaAntes->getNombre() : QString());
            QCOMPARE(edit("EdNombre")->text(), QStringLiteral("  Ana María "));
            QCOMPARE(edit("EdNuevaContraseña")->text(), nueva);
        }
    }

    // The save without the panel, with the database refusing the e-mails,
    // the last records written, after the new password: the password, the
    // names and the phones stay as they were, and the old password still
    // opens the session.
    void fallaTrasLaContrasena()
    {
        // The exception's text is what the caught error must carry; the trigger raises it on every
        // insert into EMAIL.
        QSqlQuery q(Sistema::Conexion->baseDatos());
        QVERIFY2(q.exec(QStringLiteral("CREATE EXCEPTION E_PRUEBA_PERFIL 'correo rechazado'")),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER T_PRUEBA_PERFIL FOR EMAIL BEFORE INSERT AS BEGIN "
                                       "EXCEPTION E_PRUEBA_PERFIL; END")),
                 qPrintable(q.lastError().text()));
        const auto personaAntes = personaGuardada();
        QVERIFY(personaAntes);
        const QStringList telefonosAntes = guardados(true);
        const QStringList correosAntes = guardados(false);
        // The change bundles names, a phone, an e-mail and a valid password change, so the trigger
        // is the only cause of the refusal.
        GuardaPerfil::TCambio cambio;
        cambio.nombre = QStringLiteral("Beatriz");
        cambio.apellidoPaterno = QStringLiteral("Soto");
        cambio.telefonos = QStringList{QStringLiteral("5550001111")};
        cambio.correos = QStringList{QStringLiteral("ana.casa@ocelote.mx")};
        cambio.contrasenaAnterior = kPassword;
        cambio.contrasenaNueva = QStringLiteral("nueva1");
        cambio.contrasenaRepetida = QStringLiteral("nueva1");
        try {
            GuardaPerfil::guarda(*Sistema::Usuario, cambio, *Sistema::Conexion);
            // Reached only if guarda returns normally instead of throwing.
            QFAIL("the save was not refused");
        } catch (const TError &e) {
            // The error text starts with ERR_GUARDAR_PERFIL and includes the database's own
            // message.
            const QString motivo = QString::fromUtf8(e.what());
            QVERIFY2(motivo.startsWith(ERR_GUARDAR_PERFIL) && motivo.contains(QStringLiteral("correo rechazado")),
                     qPrintable(motivo));
        }
        const auto guardado = TUsuario::getInfoByEmail(kEmail, *Sistema::Conexion);
        QVERIFY(guardado);
        // The password is rolled back in both the row and the session copy, and the old one still
        // logs in.
        QCOMPARE(guardado->getPassword(), digesto(kPassword));
        QCOMPARE(Sistema::Usuario->getPassword(), digesto(kPassword));
        QVERIFY(Ingreso::ingresa(kRfc, kEmail, kPassword, m_empresa->registro()).exito());
        QVERIFY(!TUsuario::getByCorreoElectronico(kEmail, digesto(QStringLiteral("nueva1")), *Sistema::Conexion));
        const auto persona = personaGuardada();
        QCOMPARE(persona->getNombre(), personaAntes->getNombre());
        QCOMPARE(persona->getApellidopaterno(), personaAntes->getApellidopaterno());
        QCOMPARE(guardados(true), telefonosAntes);
        QCOMPARE(guardados(false), correosAntes);

        // The same change without the refused e-mail is stored whole.
        QVERIFY2(q.exec(QStringLiteral("DROP TRIGGER T_PRUEBA_PERFIL")), qPrintable(q.lastError().text()));
        cambio.correos.clear();
        // guarda returns the saved user, which replaces the session copy.
        Sistema::Usuario = GuardaPerfil::guarda(*Sistema::Usuario, cambio, *Sistema::Conexion);
        QCOMPARE(TUsuario::getInfoByEmail(kEmail, *Sistema::Conexion)->getPassword(),
                 digesto(QStringLiteral("nueva1")));
        QCOMPARE(personaGuardada()->getNombre(), QStringLiteral("Beatriz"));
        QCOMPARE(guardados(true), QStringList{QStringLiteral("5550001111")});
    }

    // Phones and e-mails alike: three rows added, the second removed, the
    // first filled and the third left without a value; the panel follows the
    // rows, the stored list follows the panel, and keys are never reused.
    void renglones_data()
    {
        QTest::addColumn<bool>("telefono");
        QTest::addColumn<QString>("agregar");
        QTest::addColumn<QString>("centro");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::newRow("teléfonos") << true << QStringLiteral("TxAgregarTelefono") << QStringLiteral("TxTelefonoCent")
                                   << QStringLiteral("EdNumero") << QStringLiteral("5550001111");
        QTest::newRow("teléfonos, con su imagen")
            << true << QStringLiteral("ImgTelefono") << QStringLiteral("TxTelefonoCent") << QStringLiteral("EdNumero")
            << QStringLiteral("5550001111");
        QTest::newRow("correos") << false << QStringLiteral("TxAgregarCorreo") << QStringLiteral("TxEmailCent")
                                 << QStringLiteral("EdCorreo") << QStringLiteral("ana.casa@ocelote.mx");
        QTest::newRow("correos, con su imagen") << false << QStringLiteral("ImgMail") << QStringLiteral("TxEmailCent")
                                                << QStringLiteral("EdCorreo") << QStringLiteral("ana.casa@ocelote.mx");
    }
    void renglones()
    {
        QFETCH(bool, telefono);
        QFETCH(QString, agregar);
        QFETCH(QString, centro);
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        const QByteArray centroNombre = centro.toUtf8();
        // Records every height change, each with its signed delta as the first argument.
        QSignalSpy altura(m_perfil.get(), &TPerfilFrm::alturaCambiada);
        const int inicial = m_perfil->getHeight();

        QLabel *enlace = control<QLabel>(agregar);
        clic(enlace);
        const int conUno = m_perfil->getHeight();
        // Each added row grows the panel by 22: one click gives inicial+22 and three give
        // inicial+66.
        QCOMPARE(conUno, inicial + 22);
        clic(enlace);
        clic(enlace);
        QCOMPARE(m_perfil->getHeight(), inicial + 66);
        QCOMPARE(filas(centroNombre),
                 (QStringList{ABC + QLatin1Char('1'), ABC + QLatin1Char('2'), ABC + QLatin1Char('3')}));
        QWidget *area = control<QWidget>(centro);
        // Clicking the second row's image removes that row, so the height becomes 66-22 = 44 above
        // inicial, which is conUno+22.
        clic(control<QLabel>(ABC_IMG + QLatin1Char('2'), area));
        QCOMPARE(filas(centroNombre), (QStringList{ABC + QLatin1Char('1'), ABC + QLatin1Char('3')}));
        QCOMPARE(m_perfil->getHeight(), conUno + 22);
        QList<int> diferencias;
        for (const auto &senal : altura)
            diferencias << senal.first().toInt();
        // One delta per add or remove, in order: three additions and one removal.
        QCOMPARE(diferencias, (QList<int>{22, 22, 22, -22}));

        control<QLineEdit>(campo, control<QWidget>(ABC + QLatin1Char('1'), area))->setText(valor);
        if (telefono) // only an extension: the number stored is empty
            control<QLineEdit>(QStringLiteral("EdExtension"), control<QWidget>(ABC + QLatin1Char('3'), area))
                ->setText(QStringLiteral("12"));
        // Cleared so that only the signals from the save and refill are summed below.
        altura.clear();
        guarda();
        QCOMPARE(m_dialogos->mensajes.last(), INFORMACION_GUARDADA_EXITO);
        // Stored in the order shown; the row holding only an extension is stored with an empty
        // value.
        QCOMPARE(guardados(telefono), (QStringList{valor, QString()}));
        // The other kind of list stays empty.
        QCOMPARE(guardados(!telefono), QStringList());

        // Shown again as stored, under new keys, at the same height.
        QCOMPARE(filas(centroNombre), (QStringList{ABC + QLatin1Char('4'), ABC + QLatin1Char('5')}));
        QCOMPARE(control<QLineEdit>(campo, control<QWidget>(ABC + QLatin1Char('4'), area))->text(), valor);
        QVERIFY(control<QLineEdit>(campo, control<QWidget>(ABC + QLatin1Char('5'), area))->text().isEmpty());
        // The refill shows the same two rows, so the height is unchanged.
        QCOMPARE(m_perfil->getHeight(), conUno + 22);
        int suma = 0;
        for (const auto &senal : altura)
            suma += senal.first().toInt();
        // The refill may remove and re-add rows, but the net height change must be zero.
        QCOMPARE(suma, 0);

        // Removing both and saving leaves nothing stored.
        clic(control<QLabel>(ABC_IMG + QLatin1Char('4'), area));
        clic(control<QLabel>(ABC_IMG + QLatin1Char('5'), area));
        // Two removals of 22 each: conUno+22-44 brings the height back to inicial.
        QCOMPARE(m_perfil->getHeight(), inicial);
        guarda();
        QCOMPARE(guardados(telefono), QStringList());
        QVERIFY(filas(centroNombre).isEmpty());
    }

    // A chosen picture is stored linked to the person, shown and handed to
    // the main window; a second one replaces it in the same record.
    void imagenDePerfil()
    {
        // Each emission carries the pixmap as its first argument.
        QSignalSpy imagenUsuario(m_perfil.get(), &TPerfilFrm::imagenUsuarioCambiada);
        QLabel *imgPerfil = control<QLabel>(QStringLiteral("ImgPerfil"));
        const QString roja = imagenPrueba("roja.png", QSize(200, 150), Qt::red);
        // The recorder answers the next file dialog with this path.
        m_dialogos->siguienteArchivo(roja);
        control<QPushButton>(QStringLiteral("BtPerfil"))->click();
        QCOMPARE(imgPerfil->pixmap().size(), QSize(200, 150));
        // Choosing a picture only shows it; the database has no picture row yet.
        QCOMPARE(imagenesGuardadas(), 0); // nothing until saved
        guarda();
        QCOMPARE(m_dialogos->mensajes.last(), INFORMACION_GUARDADA_EXITO);
        QCOMPARE(imagenesGuardadas(), 1);
        const auto persona = personaGuardada();
        auto guardada = TImagen::getByPersona(*persona, *Sistema::Conexion);
        QVERIFY(guardada);
        // The stored bytes are the file's bytes exactly, with no re-encoding.
        QCOMPARE(guardada->getImagenperfil(), Soporte::leeArchivo(roja));
        // Last-modified is stamped with the session user's id.
        QCOMPARE(guardada->getUltimamodificacionpor(), Sistema::Usuario->getIdusuario());
        const int idImagen = guardada->getIdimagen();
        QVERIFY(!imagenUsuario.isEmpty());
        // A red pixel at (0,0) shows the emitted pixmap is the chosen picture.
        QCOMPARE(imagenUsuario.last().first().value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::red));

        const QString azul = imagenPrueba("azul.png", QSize(100, 100), Qt::blue);
        m_dialogos->siguienteArchivo(azul);
        control<QPushButton>(QStringLiteral("BtPerfil"))->click();
        guarda();
        // The second save updates the same row: the count stays 1 and the id is unchanged.
        QCOMPARE(imagenesGuardadas(), 1);
        guardada = TImagen::getByPersona(*persona, *Sistema::Conexion);
        QCOMPARE(guardada->getIdimagen(), idImagen);
        QImage leida;
        QVERIFY(leida.loadFromData(guardada->getImagenperfil()));
        QCOMPARE(leida.size(), QSize(100, 100));
        QCOMPARE(leida.pixelColor(50, 50), QColor(Qt::blue));

        // A fresh panel shows the stored picture and hands it on.
        TPerfilFrm otro;
        QSignalSpy otraImagen(&otro, &TPerfilFrm::imagenUsuarioCambiada);
        otro.inicializa();
        // inicializa emits exactly once when a stored picture exists.
        QCOMPARE(otraImagen.size(), 1);
        QCOMPARE(otraImagen.first().first().value<QPixmap>().size(), QSize(100, 100));
        QCOMPARE(otro.TxFondo->findChild<QLabel *>(QStringLiteral("ImgPerfil"))->pixmap().size(), QSize(100, 100));
    }

    // A file that is not a picture is refused when chosen; saving stores none.
    void imagenIlegible()
    {
        const QPixmap antes = control<QLabel>(QStringLiteral("ImgPerfil"))->pixmap();
        // Named .png but holding text, so the refusal comes from decoding the content, not from
        // the file name.
        const QString ruta = m_empresa->programa().archivo(QStringLiteral("no-es-imagen.png"));
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::WriteOnly));
        archivo.write("esto no es una imagen");
        archivo.close();
        QSignalSpy imagenUsuario(m_perfil.get(), &TPerfilFrm::imagenUsuarioCambiada);
        m_dialogos->siguienteArchivo(ruta);
        control<QPushButton>(QStringLiteral("BtPerfil"))->click();
        // The only message is the error, and the previous picture stays on screen.
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_IMAGEN_PERFIL});
        QCOMPARE(control<QLabel>(QStringLiteral("ImgPerfil"))->pixmap().toImage(), antes.toImage());
        guarda();
        QCOMPARE(m_dialogos->mensajes.last(), INFORMACION_GUARDADA_EXITO);
        QCOMPARE(imagenesGuardadas(), 0);
        // No signal is sent for a refused picture.
        QVERIFY(imagenUsuario.isEmpty());
    }
};

QTEST_MAIN(TstPerfil)
#include "tst_perfil.moc"
