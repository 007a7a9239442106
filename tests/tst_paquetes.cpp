/*
 * Tests the functions that open the resource package by path, look up a class and a method in it
 * by name, and return streams, strings and a colour table from it. After a call, each test checks
 * whether the package's class is still in TClassRegistry, which shows whether the package is still
 * loaded. Most tests pass a ProgramaTemporal path to every call. Failure cases use usaPaquete to
 * point that program at a missing package, a file that is not a library, or test packages with no
 * classes or with a class of the wrong type. They then expect empty results, specific exceptions,
 * or a picture control left unchanged.
 */
#include "ClassRegistry.h"
#include "Constantes.h"
#include "Errores.h"
#include "ResourceStream.h"
#include "Soporte.h"
#include "UtileriasGui.h"

#include <QFileInfo>
#include <QLabel>
#include <QtTest>

using namespace Constantes;

// The by-name calls into the resource package and their failure paths.
class TstPaquetes : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has made the package resident yet, so every cycle
    // must really unload it (its class leaves the registry).
    void cincuentaCiclosCargaLlamadaDescarga()
    {
        // Every call below is given this program's path, so the package is looked up under it.
        Soporte::ProgramaTemporal programa;
        // Fifty rounds expose a load/unload imbalance: if any round kept a reference, the class
        // would still be registered at the check after the loop.
        for (int i = 0; i < 50; ++i) {
            const auto s = obtenRecurso(QStringLiteral("ADD"), programa.ruta());
            // The failure message is the round number, so a failure names the round that broke.
            QVERIFY2(s, qPrintable(QString::number(i)));
            QVERIFY(s->readAll().startsWith("\x89PNG"));
        }
        QVERIFY(!TClassRegistry::existe(RS_CLASS_NAME));
    }

    void elStreamMantieneElPaqueteMientrasVive()
    {
        Soporte::ProgramaTemporal programa;
        // Kept non-const so it can be reset below; that reset is the moment the package must go
        // away.
        auto s = obtenRecurso(QStringLiteral("CFDIDB"), programa.ruta());
        QVERIFY(s);
        // The host has unloaded its reference; the bytes must still be there.
        QVERIFY(TClassRegistry::existe(RS_CLASS_NAME));
        const QByteArray bytes = s->readAll();
        // The size the stream reports up front matches the bytes it actually delivers.
        QCOMPARE(bytes.size(), s->size());
        // The threshold shows that a large item came through whole, not a short chunk.
        QVERIFY(bytes.size() > 1'000'000);
        // Dropping the only stream reference must release the package, so the registry check below
        // flips to false.
        s.reset();
        QVERIFY(!TClassRegistry::existe(RS_CLASS_NAME));
    }

    void nombreSinDistinguirMayusculas()
    {
        Soporte::ProgramaTemporal programa;
        const auto a = obtenRecurso(QStringLiteral("splash"), programa.ruta());
        // The same item in the other letter case must resolve to the identical bytes.
        const auto b = obtenRecurso(QStringLiteral("SPLASH"), programa.ruta());
        QVERIFY(a && b);
        const QByteArray bytesA = a->readAll();
        QVERIFY(bytesA.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(bytesA, b->readAll());
    }

    void nombreDesconocidoNoDejaStream()
    {
        Soporte::ProgramaTemporal programa;
        // An unknown item name throws, unlike the package-level failures in fallasDelPaquete,
        // which return empty.
        QVERIFY_THROWS_EXCEPTION(EResNotFound, obtenRecurso(QStringLiteral("NOEXISTE"), programa.ruta()));
        // The package was unloaded on the way out.
        QVERIFY(!TClassRegistry::existe(RS_CLASS_NAME));
        // A picture control asked for it keeps its own picture.
        QLabel imagen;
        // A 3x3 pixmap marks the control's earlier picture; the size check after cargaImagen
        // proves the picture was neither cleared nor replaced.
        imagen.setPixmap(QPixmap(3, 3));
        cargaImagen(QStringLiteral("NOEXISTE"), &imagen, programa.ruta());
        QCOMPARE(imagen.pixmap().size(), QSize(3, 3));
    }

    void fallasDelPaquete_data()
    {
        QTest::addColumn<QString>("paquete");
        // An empty package path: there is no package to load at all.
        QTest::newRow("sin paquete") << QString();
        // A file that exists but cannot be loaded as a library.
        QTest::newRow("no es una biblioteca") << Soporte::datos(QStringLiteral("cfdi/v33-ingreso-02-valid.xml"));
        QTest::newRow("sin clases") << Soporte::paquetePrueba(QStringLiteral("SinClases"));
    }
    void fallasDelPaquete()
    {
        QFETCH(QString, paquete);
        Soporte::ProgramaTemporal programa;
        // Must run before any by-name call, so that every accessor below sees the row's package.
        programa.usaPaquete(paquete);
        // Each accessor reports these failures with an empty value rather than an exception.
        QVERIFY(!obtenRecurso(IMG_SPLASH, programa.ruta()));
        QCOMPARE(obtenSistema(programa.ruta()), QString());
        QCOMPARE(obtenMailHTML(programa.ruta()), QString());
        QVERIFY(obtenListaColores(programa.ruta()).isEmpty());
        QLabel imagen;
        imagen.setPixmap(QPixmap(3, 3));
        cargaImagen(IMG_SPLASH, &imagen, programa.ruta());
        QCOMPARE(imagen.pixmap().size(), QSize(3, 3)); // keeps its design-time picture
    }

    void claseQueNoEsVentana()
    {
        Soporte::ProgramaTemporal programa;
        programa.usaPaquete(Soporte::paquetePrueba(QStringLiteral("NoVentana")));
        // A class that is found but has the wrong type makes obtenRecurso throw EInvalidCast,
        // while obtenSistema still only returns empty.
        QVERIFY_THROWS_EXCEPTION(EInvalidCast, obtenRecurso(IMG_SPLASH, programa.ruta()));
        QCOMPARE(obtenSistema(programa.ruta()), QString());
    }

    void metodoFaltante()
    {
        const QString paquete = QDir(Soporte::carpetaPrograma()).filePath(RS_PATH);
        // A missing method and a missing class both give a null result; only the known class and
        // method pair resolves.
        QVERIFY(!obtenMetodoPaquete(paquete, RS_CLASS_NAME, QStringLiteral("getNoExiste")));
        QVERIFY(!obtenMetodoPaquete(paquete, QStringLiteral("TNoExiste"), RS_METHOD_GETSISTEMA));
        QVERIFY(obtenMetodoPaquete(paquete, RS_CLASS_NAME, RS_METHOD_GETSISTEMA));
    }

    void identidadDelSistema()
    {
        const QStringList campos = obtenSistema(Soporte::carpetaPrograma()).split(QLatin1Char('|'));
        // The identity is one string with three fields separated by '|', compared field by field
        // after the split.
        QCOMPARE(campos, QStringList({QStringLiteral("KMB"), QStringLiteral("Ocelote"), QStringLiteral("69135")}));
    }

    void tablaDeColores()
    {
        auto uno = obtenListaColores(Soporte::carpetaPrograma());
        // Two separate calls: mutating the first result below must not reach the second result or
        // a fresh call.
        const auto dos = obtenListaColores(Soporte::carpetaPrograma());
        QCOMPARE(uno.size(), 28);
        QCOMPARE(uno.value(QStringLiteral("Banner")), 0xFF1C1C1Cu);
        QCOMPARE(uno.value(QStringLiteral("EncabezadoGrid")), 0xFF64C7EEu);
        QCOMPARE(uno.value(QStringLiteral("TextoURL")), 0xFF26ABE3u);
        QVERIFY(!uno.contains(QStringLiteral("banner"))); // keys compare exactly
        uno[QStringLiteral("Banner")] = 0;
        uno.remove(QStringLiteral("Fondo"));
        QCOMPARE(dos.value(QStringLiteral("Banner")), 0xFF1C1C1Cu);
        QCOMPARE(obtenListaColores(Soporte::carpetaPrograma()), dos);
    }

    void plantillasDelManifiesto()
    {
        const QString programa = Soporte::carpetaPrograma();
        QString token = obtenTokenCartaManifiesto(programa);
        // The placeholders are matched without regard to case; after substitution, the token is
        // the fixed prefix followed by exactly 14 more characters.
        token.replace(SG_HASHTOKEN_RFC, QStringLiteral("AAA010101AAA"), Qt::CaseInsensitive)
            .replace(SG_HASHTOKEN_CLIENTE, QStringLiteral("ACME"), Qt::CaseInsensitive);
        QVERIFY(token.startsWith(QStringLiteral("2|AAA010101AAA|ACME|")));
        QCOMPARE(token.size(), QStringLiteral("2|AAA010101AAA|ACME|").size() + 14);

        const QUrl url(obtenURLCartaManifiesto(programa));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/ManifiestoSAT/Default.aspx"));
        QCOMPARE(url.query(), QStringLiteral("RFC=[RFC]&TC=2&Cli=[CLIENTE]&T=[HASH]"));
    }

    void plantillaDeCorreo()
    {
        const QString html = obtenMailHTML(Soporte::carpetaPrograma());
        // The template holds exactly one REPLACE marker, set between spaces inside an element, for
        // the caller to substitute.
        QCOMPARE(html.count(QStringLiteral("REPLACE")), 1);
        QVERIFY(html.contains(QStringLiteral("> REPLACE <")));
        QVERIFY(html.contains(QStringLiteral("<title>KB - Sistema online</title>")));
        QVERIFY(html.contains(QStringLiteral("#fabd04")) && html.contains(QStringLiteral("#d2d3d5")));
        QVERIFY(html.contains(QStringLiteral("No. de autorización:&nbsp; 69135")));
        QVERIFY(html.contains(QStringLiteral(
            "Favor de no contestar este correo, puesto que está configurado para no recibir respuestas.")));
        QVERIFY(obtenMarcaMail(Soporte::carpetaPrograma()).contains(QLatin1Char('@')));
    }
};

QTEST_MAIN(TstPaquetes)
#include "tst_paquetes.moc"
