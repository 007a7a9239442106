/*
 * Exercises the program's free helpers under Qt Test: e-mail and identifier checks, the e-mail key
 * filter on line edits, click binding on labels, date reading, the connection-text codec and its
 * cipher, connection evaluation and testing, folder creation, package listing and the routing of
 * messages and confirmations. initTestCase runs once and points the settings and Sistema::exePath
 * at one temporary folder, then installs the recording dialogs. Every later slot shares that
 * folder and that recorder, so slots that count messages clear the recorder first. Each
 * data-driven slot reads the rows of the `_data` function of the same name through QFETCH or
 * QTEST.
 */
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "Errores.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "UtileriasGui.h"
#include "Validaciones.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

using namespace Constantes;

class TstUtilerias : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set once in initTestCase and shared by all slots; its `mensajes` and `confirmaciones` lists
    // collect what muestraMensaje and confirma were asked to show.
    TDialogosGrabados *m_dialogos = nullptr;

    // Builds the nine fields the connection codec takes: e-mail, name, RFC, provider, three empty
    // fields, the database path and a last empty field. codificaConexion keeps fields 3 to 8, so
    // with base "/x.fdb" it gives "SQLite||||/x.fdb|", as the "local" row of conexionConocida
    // shows.
    static QStringList nueveDatos(const QString &base)
    {
        return {QStringLiteral("ana@ocelote.mx"),
                QStringLiteral("Mi Empresa"),
                QStringLiteral("AAA010101AAA"),
                DB_SQLITE,
                QString(),
                QString(),
                QString(),
                base,
                QString()};
    }

private slots:
    void initTestCase()
    {
        Soporte::ajustesRapidos(m_dir.path());
        // Later code builds paths as exePath + name, so the value ends in a separator;
        // evaluaConexion's server is checked as exePath + DB_SPECIFI_COPTIONS.
        Sistema::exePath = m_dir.path() + QLatin1Char('/');
        m_dialogos = &instalaDialogosGrabados();
    }

    // The rows show the rule: surrounding blanks are trimmed, but a blank inside fails. Upper case
    // and a "+" tag pass. One "@" is needed with text on both sides, and the domain needs a dot,
    // so "a@b" fails.
    void validaCorreo_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::newRow("vacío") << QString() << false;
        QTest::newRow("solo espacios") << QStringLiteral("    ") << false;
        QTest::newRow("normal") << QStringLiteral("ana.lopez@ocelote.com.mx") << true;
        QTest::newRow("mayúsculas") << QStringLiteral("ANA.LOPEZ@OCELOTE.MX") << true;
        QTest::newRow("con espacios alrededor") << QStringLiteral("  ana@ocelote.mx ") << true;
        QTest::newRow("etiqueta") << QStringLiteral("ana+facturas@ocelote.mx") << true;
        QTest::newRow("sin arroba") << QStringLiteral("ana.ocelote.mx") << false;
        QTest::newRow("sin dominio") << QStringLiteral("ana@") << false;
        QTest::newRow("sin usuario") << QStringLiteral("@ocelote.mx") << false;
        QTest::newRow("sin punto") << QStringLiteral("a@b") << false;
        QTest::newRow("espacio dentro") << QStringLiteral("ana lopez@ocelote.mx") << false;
        QTest::newRow("dos arrobas") << QStringLiteral("ana@@ocelote.mx") << false;
    }
    void validaCorreo()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        // The `::` reaches the free function, because this slot has the same name; the same holds
        // in the other slots that call `::` functions.
        QCOMPARE(::validaCorreo(texto), valido);
    }

    // RFCs and UUIDs from outside name folders and files: the whole text must
    // be of the published form, a final line break included.
    void identificadores_data()
    {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<bool>("rfcValido");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("uuidValido");
        const QString rfc = QStringLiteral("AAA010101AAA");
        const QString uuid = QStringLiteral("9FB6ED1A-5F37-4FEF-980A-7F8C83B51894");
        QTest::newRow("publicados") << rfc << true << uuid << true;
        QTest::newRow("persona física, Ñ y &, minúsculas")
            << QStringLiteral("ÑA&A010101AB1") << true << uuid.toLower() << true;
        QTest::newRow("salto de línea final") << rfc + u'\n' << false << uuid + u'\n' << false;
        QTest::newRow("retorno y salto final")
            << rfc + QStringLiteral("\r\n") << false << uuid + QStringLiteral("\r\n") << false;
        QTest::newRow("salto de línea inicial") << u'\n' + rfc << false << u'\n' + uuid << false;
        QTest::newRow("espacio final") << rfc + u' ' << false << uuid + u' ' << false;
        QTest::newRow("un carácter de más") << rfc + u'A' << false << uuid + u'0' << false;
        // A path segment before or after the identifier makes it invalid, so the text can never
        // point outside the folder it names.
        QTest::newRow("ruta") << QStringLiteral("AAA010101AAA/..") << false << QStringLiteral("../") + uuid << false;
        QTest::newRow("vacíos") << QString() << false << QString() << false;
        QTest::newRow("RFC en minúsculas, UUID sin guiones")
            << rfc.toLower() << false << QString(uuid).remove(u'-') << false;
    }
    void identificadores()
    {
        QFETCH(QString, rfc);
        QFETCH(QString, uuid);
        // QTEST compares straight against the named column, so the two bool columns need no
        // QFETCH.
        QTEST(esRfcValido(rfc), "rfcValido");
        QTEST(esUuidValido(uuid), "uuidValido");
    }

    void filtroDeCorreo()
    {
        // filtraCaracterCorreo answers true for a character to drop: blanks, tab, anything above
        // Latin-1 and also 0xFF, while 0xF1 and 0xFE are kept.
        QVERIFY(filtraCaracterCorreo(QLatin1Char(' ')));
        QVERIFY(filtraCaracterCorreo(QChar(9)));
        QVERIFY(filtraCaracterCorreo(QChar(0x20AC))); // €
        QVERIFY(!filtraCaracterCorreo(QLatin1Char('a')));
        QVERIFY(!filtraCaracterCorreo(QChar(0xF1))); // ñ is Latin-1
        QVERIFY(!filtraCaracterCorreo(QChar(0xFE)));
        QVERIFY(filtraCaracterCorreo(QChar(0xFF)));

        QLineEdit campo;
        instalaFiltroCorreo(&campo);
        QTest::keyClicks(&campo, QStringLiteral("ana lopez@ocelote"));
        // A raw key event that carries only text and Key_unknown, so the filter has to judge the
        // event's text, not its key code.
        QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));
        QApplication::sendEvent(&campo, &euro);
        QKeyEvent enie(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xF1)));
        QApplication::sendEvent(&campo, &enie);
        QTest::keyClicks(&campo, QStringLiteral(".mx"));
        QCOMPARE(campo.text(), QStringLiteral("analopez@ocelote\u00F1.mx"));
        // Editing keys pass through the filter: Backspace still removes the last character.
        QTest::keyClick(&campo, Qt::Key_Backspace);
        QCOMPARE(campo.text(), QStringLiteral("analopez@ocelote\u00F1.m"));
    }

    // Lower case as it is typed, the cursor and the selection kept: typing
    // over a whole selection replaces it, typing mid-text stays there.
    void correoEnMinusculas()
    {
        QLineEdit campo;
        instalaFiltroCorreo(&campo);
        campo.show();
        QTest::keyClicks(&campo, QStringLiteral("ANA@Ocelote.MX"));
        QCOMPARE(campo.text(), QStringLiteral("ana@ocelote.mx"));
        // Ctrl+A selects everything; the typing that follows must replace the selection, not be
        // lowered and appended after it.
        QTest::keyClick(&campo, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(campo.hasSelectedText());
        QTest::keyClicks(&campo, QStringLiteral("Beto@X.mx"));
        QCOMPARE(campo.text(), QStringLiteral("beto@x.mx"));
        QTest::keyClick(&campo, Qt::Key_Home);
        QTest::keyClicks(&campo, QStringLiteral("XY"));
        QCOMPARE(campo.text(), QStringLiteral("xybeto@x.mx"));
        // After typing "XY" at Home the cursor stays at 2: lowering the text does not push it to
        // the end.
        QCOMPARE(campo.cursorPosition(), 2);
        QTest::keyClick(&campo, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(campo.selectedText(), QStringLiteral("beto@x.mx"));
        QTest::keyClicks(&campo, QStringLiteral("Z"));
        QCOMPARE(campo.text(), QStringLiteral("xyz"));
    }

    // A left click acts once, other buttons and a disabled control do not;
    // binding again replaces the action; an action may remove its control.
    void clicEnControl()
    {
        QWidget ventana;
        auto *etiqueta = new QLabel(QStringLiteral("Editar"), &ventana);
        int primera = 0;
        int segunda = 0;
        // Captures the counters by reference; they outlive the label, which `ventana` owns and
        // deletes at the end of the slot.
        alClic(etiqueta, [&primera] { ++primera; });
        QTest::mouseClick(etiqueta, Qt::LeftButton);
        QTest::mouseClick(etiqueta, Qt::RightButton);
        QCOMPARE(primera, 1);
        etiqueta->setEnabled(false);
        QTest::mouseClick(etiqueta, Qt::LeftButton);
        QCOMPARE(primera, 1);
        etiqueta->setEnabled(true);
        // Binding a second action replaces the first: after the next click `primera` is still 1.
        alClic(etiqueta, [&segunda] { ++segunda; });
        QTest::mouseClick(etiqueta, Qt::LeftButton);
        QCOMPARE(primera, 1);
        QCOMPARE(segunda, 1);

        QPointer<QLabel> quitada = etiqueta;
        // The action schedules deletion of its own control; the click handler must not need the
        // label after the action runs.
        alClic(etiqueta, [etiqueta] { etiqueta->deleteLater(); });
        QTest::mouseClick(etiqueta, Qt::LeftButton);
        // Runs the pending DeferredDelete so the label is really gone before the QPointer is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(quitada.isNull());
    }

    void esIgualSinEspacios()
    {
        // Only the first argument is trimmed: " abc " equals "abc", but "abc" does not equal " abc
        // ". The comparison keeps case, and two null strings count as equal.
        QVERIFY(::esIgualSinEspacios(QStringLiteral(" abc "), QStringLiteral("abc")));
        QVERIFY(!::esIgualSinEspacios(QStringLiteral("abc"), QStringLiteral(" abc ")));
        QVERIFY(!::esIgualSinEspacios(QStringLiteral("abc "), QStringLiteral("ABC")));
        QVERIFY(::esIgualSinEspacios(QString(), QString()));
    }

    void fechas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperado");
        // One reference instant; the rows that carry a time derive their expectation from it.
        const QDateTime d(QDate(2017, 3, 5), QTime(14, 7, 9));
        QTest::newRow("con T") << QStringLiteral("2017-03-05T14:07:09") << d;
        QTest::newRow("con espacio") << QStringLiteral("2017-03-05 14:07:09") << d;
        QTest::newRow("sin hora") << QStringLiteral("2017-03-05") << QDateTime(QDate(2017, 3, 5), QTime(0, 0));
        QTest::newRow("sin segundos") << QStringLiteral("2017-03-05T14:07")
                                      << QDateTime(QDate(2017, 3, 5), QTime(14, 7));
        // What the stamp and the 3.3 saver meet too: one reader for both.
        QTest::newRow("milisegundos") << QStringLiteral("2017-03-05T14:07:09.123") << d.addMSecs(123);
        // Digits past milliseconds are cut, not rounded: ".123456" reads as 123 ms.
        QTest::newRow("microsegundos") << QStringLiteral("2017-03-05T14:07:09.123456") << d.addMSecs(123);
        // The "-06:00" offset is discarded and the wall time is kept unchanged, not converted.
        QTest::newRow("zona ignorada") << QStringLiteral("2017-03-05T14:07:09-06:00") << d;
    }
    void fechas()
    {
        QFETCH(QString, texto);
        QFETCH(QDateTime, esperado);
        QCOMPARE(convierteFechaHora(texto), esperado);
        // The first ten characters ("2017-03-05") must read as the date part of the same
        // expectation.
        QCOMPARE(convierteFecha(texto.left(10)), esperado.date());
    }

    // `fechaValida` tells whether the first ten characters alone are still a good date: for "hora
    // 25" they are "2017-03-05", so only the date-time reader has to fail.
    void fechasMalFormadas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("fechaValida");
        QTest::newRow("día primero") << QStringLiteral("05/03/2017") << false;
        QTest::newRow("mes 13") << QStringLiteral("2017-13-05") << false;
        QTest::newRow("29 de febrero") << QStringLiteral("2017-02-29") << false;
        QTest::newRow("hora 25") << QStringLiteral("2017-03-05T25:00:00") << true;
        QTest::newRow("hora sin minutos") << QStringLiteral("2017-03-05T14") << true;
        // An offset without its minutes is refused, while the full "-06:00" at row "zona ignorada"
        // is read.
        QTest::newRow("zona incompleta") << QStringLiteral("2017-03-05T14:07:09-06") << true;
        QTest::newRow("vacía") << QString() << false;
    }
    void fechasMalFormadas()
    {
        QFETCH(QString, texto);
        QFETCH(bool, fechaValida);
        // Every row must make convierteFechaHora throw EConvertError rather than return an invalid
        // value.
        QVERIFY_THROWS_EXCEPTION(EConvertError, convierteFechaHora(texto));
        // The date-only reader is checked just where the date part itself is bad.
        if (!fechaValida)
            QVERIFY_THROWS_EXCEPTION(EConvertError, convierteFecha(texto.left(10)));
    }

    void codecDeConexion()
    {
        const QStringList datos = {
            QStringLiteral("ana@ocelote.mx"), QStringLiteral("Mi Empresa"), QStringLiteral("AAA010101AAA"),
            QStringLiteral("MySQL"),          QStringLiteral("usuario"),    QStringLiteral("contraseña"),
            QStringLiteral("servidor.local"), QStringLiteral("empresa"),    QStringLiteral("3306")};
        const QString claro = codificaConexion(datos);
        // E-mail, name and RFC are not encoded; the other six fields are joined with "|" in their
        // order.
        QCOMPARE(claro, QStringLiteral("MySQL|usuario|contraseña|servidor.local|empresa|3306"));
        // The round trip through the cipher gives back exactly those six fields.
        QCOMPARE(decodificaConexion(Signer().crypt(claro)), datos.mid(3));

        // Fewer fields: what is missing reads as empty.
        const QStringList corto = decodificaConexion(Signer().crypt(QStringLiteral("SQLite|u")));
        QCOMPARE(corto.size(), 2);
        // campoConexion counts from 1: with ["SQLite", "u"] field 2 is "u".
        QCOMPARE(campoConexion(corto, 2), QStringLiteral("u"));
        // Asking past the end gives an empty string instead of failing.
        QCOMPARE(campoConexion(corto, 5), QString());
        // Text that does not decrypt yields fields whose first one reads as empty.
        QCOMPARE(campoConexion(decodificaConexion(QStringLiteral("basura")), 1), QString());
    }

    // The registries of existing installations hold this text: its field
    // order, separator and cipher must not move.
    void conexionConocida_data()
    {
        QTest::addColumn<QStringList>("datos");
        QTest::addColumn<QString>("claro");
        QTest::addColumn<QString>("almacenado");
        // python3: base64.b64encode(AESSIV(hashlib.sha512(b"clave fija de las pruebas").digest())
        //                           .encrypt(b"\x01" + claro.encode(), None))   (cryptography's AESSIV)
        QTest::newRow("local")
            << nueveDatos(QStringLiteral("/opt/Tabulo/db/AAA010101AAA/CFDIDB.FDB"))
            << QStringLiteral("SQLite||||/opt/Tabulo/db/AAA010101AAA/CFDIDB.FDB|")
            << QStringLiteral(
                   "5vFTZ7r3s3vg80TN7ZwR6IxFHEed3eJyhPnfnGggz0vgoPurvzknTudEW0aiCIA+RozEBAo8hAP1a1Q0vLTSYKAg");
        const QStringList servidor = {
            QStringLiteral("ana@ocelote.mx"), QStringLiteral("Mi Empresa"), QStringLiteral("AAA010101AAA"),
            QStringLiteral("MySQL"),          QStringLiteral("usuario"),    QStringLiteral("contraseña"),
            QStringLiteral("servidor.local"), QStringLiteral("empresa"),    QStringLiteral("3306")};
        QTest::newRow("servidor")
            << servidor << QStringLiteral("MySQL|usuario|contraseña|servidor.local|empresa|3306")
            << QStringLiteral(
                   "ppcpmTMTGRTQ48VAyfV2kbKMkQO6tb0KTyqp1+fPZ/QUA0P8EWTWeCaGpIf2zrAP11VD++8Z78PgOTuf0ampCOf7Y9TCfA==");
    }
    void conexionConocida()
    {
        QFETCH(QStringList, datos);
        QFETCH(QString, claro);
        QFETCH(QString, almacenado);
        // Fixes the cipher key to a known text so the stored value below can be reproduced.
        TSettings::guarda(Ajuste::CifradoClave, QStringLiteral("clave fija de las pruebas"));
        // The guard restores the default key even when a QCOMPARE fails and returns early, so
        // later slots keep the usual key.
        const auto restaura = qScopeGuard(
            [] { TSettings::guarda(Ajuste::CifradoClave, TSettings::porDefecto(Ajuste::CifradoClave)); });
        QCOMPARE(codificaConexion(datos), claro);
        // Compared as a whole string, so the same text and key must always produce the same stored
        // value.
        QCOMPARE(Signer().crypt(codificaConexion(datos)), almacenado); // what the registry writes
        QCOMPARE(decodificaConexion(almacenado), datos.mid(3));
    }

    void evaluaConexion()
    {
        // The path points at a file that does not exist yet; it is created halfway through the
        // slot.
        const QString base = m_dir.filePath(QStringLiteral("CFDIDB.FDB"));
        const QString almacenado = Signer().crypt(codificaConexion(nueveDatos(base)));

        std::unique_ptr<TConexionSesion> conexion;
        // Returns false while the database file is absent but still fills `conexion`.
        QVERIFY(!::evaluaConexion(conexion, almacenado));
        QVERIFY(conexion); // handed back also when the file is missing
        QCOMPARE(conexion->getDatabase(), base);
        // The stored provider is DB_SQLITE, yet the session reports DB_INTERBASE, with the fixed
        // user, the admin password from the settings and a server built from exePath.
        QCOMPARE(conexion->getProvider(), DB_INTERBASE);
        QCOMPARE(conexion->getUsername(), QStringLiteral("sysdba"));
        QCOMPARE(conexion->getPassword(), TSettings::texto(Ajuste::DbPasswordAdmin));
        QCOMPARE(conexion->getServer(), Sistema::exePath + DB_SPECIFI_COPTIONS);

        QFile f(base);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Once an empty file sits at the path, the same stored text evaluates as true.
        QVERIFY(::evaluaConexion(conexion, almacenado));
        QVERIFY(!::evaluaConexion(conexion, QStringLiteral("basura")));
        // Text that does not decrypt returns false and still leaves a connection object, but one
        // that no longer carries the earlier database.
        QVERIFY(conexion);
        QCOMPARE(conexion->getDatabase(), QString());
    }

    void pruebaConexion()
    {
        // The recorder is shared with the other slots, so it is emptied before counting.
        m_dialogos->mensajes.clear();
        const QString base = m_dir.filePath(QStringLiteral("prueba.fdb"));
        const QString local = Signer().crypt(codificaConexion(nueveDatos(base)));
        QVERIFY(!::pruebaConexion(local));
        // A local database that is not there fails with exactly one message.
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_EXISTE_NEGOCIO});
        QFile f(base);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::pruebaConexion(local));

        QStringList mysql = nueveDatos(QStringLiteral("empresa"));
        mysql[3] = DB_MySQL;
        // A MySQL connection is accepted without any file check; its database field is a name, not
        // a path.
        QVERIFY(::pruebaConexion(Signer().crypt(codificaConexion(mysql))));
        mysql[3] = QStringLiteral("Oracle");
        // An unknown provider fails too, but without a new message: the count stays at the one
        // from the missing file.
        QVERIFY(!::pruebaConexion(Signer().crypt(codificaConexion(mysql))));
        QCOMPARE(m_dialogos->mensajes.size(), 1);
    }

    void creaDirectorio()
    {
        const QString uno = m_dir.filePath(QStringLiteral("uno"));
        QVERIFY(::creaDirectorio(uno));
        QVERIFY(QFileInfo(uno).isDir());
        // A folder that already exists counts as success.
        QVERIFY(::creaDirectorio(uno)); // already there
        // Missing parent folders are not created, so the call fails.
        QVERIFY(!::creaDirectorio(m_dir.filePath(QStringLiteral("no/existe/padre"))));
    }

    void listaPaquetes()
    {
        QTemporaryDir dir;
        // Creates an empty file. A QVERIFY failure here only leaves the lambda; the slot goes on
        // but is marked failed.
        const auto toca = [&](const QString &nombre) {
            QFile f(dir.filePath(nombre));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        toca(QStringLiteral("Clientes.so"));
        toca(QStringLiteral("Nomina.so"));
        toca(QStringLiteral("Notas.txt"));
        toca(QStringLiteral("Clientes.so.bak"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Carpeta.so")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Nomina.so")), dir.filePath(QStringLiteral("Enlace.so"))));

        // Only regular files whose names end in ".so" are listed, as full paths: the text file,
        // the ".so.bak" file, the folder named like a package and the symbolic link are all left
        // out.
        QStringList lista = ::listaPaquetes(dir.path());
        // Sorted because the listing order is not part of the contract.
        lista.sort();
        QCOMPARE(lista,
                 QStringList({dir.path() + QStringLiteral("/Clientes.so"), dir.path() + QStringLiteral("/Nomina.so")}));
        // A trailing separator on the folder gives the same two packages.
        QCOMPARE(::listaPaquetes(dir.path() + QLatin1Char('/')).size(), 2);

        QTemporaryDir soloCarpeta;
        QVERIFY(QDir(soloCarpeta.path()).mkdir(QStringLiteral("Unico.so")));
        // A folder named like a package alone yields an empty list.
        QVERIFY(::listaPaquetes(soloCarpeta.path()).isEmpty());
    }

    void mensajesPorElServicio()
    {
        m_dialogos->mensajes.clear();
        muestraMensaje(QStringLiteral("Hola"), MSG_WARNING);
        // Queues one "yes"; the second confirmation finds no queued answer and gets false.
        m_dialogos->siguienteConfirmacion(true);
        QVERIFY(confirma(QStringLiteral("¿Seguro?")));
        QVERIFY(!confirma(QStringLiteral("¿Otra vez?")));
        // Confirmations go to their own list, so the plain message appears alone in `mensajes`.
        QCOMPARE(m_dialogos->mensajes, QStringList{QStringLiteral("Hola")});
        QCOMPARE(m_dialogos->confirmaciones, QStringList({QStringLiteral("¿Seguro?"), QStringLiteral("¿Otra vez?")}));
    }
};

// Creates the application object the widget slots need and runs every private slot in order.
QTEST_MAIN(TstUtilerias)
#include "tst_utilerias.moc"
