/*
 * Tests a `Signer` that encrypts text reversibly, derives one-way password digests, issues signed
 * recovery keys with an expiry and hashes manifest text. Every `Signer` reads its key, iteration
 * count, recovery secret and validity window from `TSettings`. The suite keeps those settings in
 * the shared folder `m_dir`, which `initTestCase` prepares before any test runs. Tests that write
 * a setting put the old value back before they return. The known-answer tests switch to a fresh
 * empty folder so that built-in defaults apply, and a scope guard points the settings back at
 * `m_dir` when they finish.
 */
#include "Settings.h"
#include "Signer.h"
#include "Soporte.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// `TSettings` keeps its folder in global state, so every test shares it. A setting one test leaves
// behind changes what later tests compute.
class TstSigner : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Points the settings at an empty folder until the guard goes: whatever
    // the caller does not write is the built-in default.
    auto ajustesPorOmision(const QTemporaryDir &dir)
    {
        // Every setting the test does not write in this empty folder falls back to its built-in
        // default.
        TSettings::setCarpeta(dir.path());
        // The caller must hold the guard in a named variable, as the known-answer tests do. A
        // discarded temporary would restore `m_dir` immediately, before the test had computed
        // anything.
        return qScopeGuard([this] { TSettings::setCarpeta(m_dir.path()); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // This must happen before any `Signer` is built, because every `Signer` reads its key and
        // other values from the settings in this folder.
        Soporte::ajustesRapidos(m_dir.path());
    }

    void cifradoReversibleYDeterminista_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("vacío") << QString();
        QTest::newRow("español") << QStringLiteral("Compañía Ñandú, S.A. de C.V. — ¿áéíóú?");
        QTest::newRow("conexión") << QStringLiteral("SQLite||||/opt/Tabulo/db/AAA010101AAA/CFDIDB.FDB|");
    }
    void cifradoReversibleYDeterminista()
    {
        QFETCH(QString, texto);
        const QString c1 = Signer().crypt(texto);
        QVERIFY(!c1.isEmpty());
        // This lets equality pass only for empty text. Any real text must come out changed.
        QVERIFY(c1 != texto || texto.isEmpty());
        // Two separate instances give identical output, so encryption uses no per-call random
        // value. The fixed cipher texts in `cifradoConocido` depend on this.
        QCOMPARE(Signer().crypt(texto), c1);
        QCOMPARE(Signer().decrypt(c1), texto);
    }

    void cifradoAlteradoNoDescifra()
    {
        const QString c = Signer().crypt(QStringLiteral("contraseña del certificado"));
        // The tampering is done on the decoded bytes, so the Base64 text stays well formed and
        // only the cipher content changes.
        QByteArray bytes = QByteArray::fromBase64(c.toLatin1());
        // The first, middle and last bytes are altered. For example, 40 decoded bytes gives
        // positions 0, 20 and 39.
        for (qsizetype i : {qsizetype(0), bytes.size() / 2, bytes.size() - 1}) {
            QByteArray alterado = bytes;
            alterado[i] = char(alterado[i] ^ 0x01);
            // Each one-bit change must make decryption return an empty string, never altered plain
            // text.
            QCOMPARE(Signer().decrypt(QString::fromLatin1(alterado.toBase64())), QString());
        }
        QCOMPARE(Signer().decrypt(QStringLiteral("no es base64 !!")), QString());
        // Dropping four characters leaves a shortened but still plausible Base64 text, which must
        // also be refused.
        QCOMPARE(Signer().decrypt(c.left(c.size() - 4)), QString());
    }

    void otraClaveNoDescifra()
    {
        const QString c = Signer().crypt(QStringLiteral("secreto"));
        // A new `Signer` picks up the key stored at that moment, so this cipher text no longer
        // opens.
        TSettings::guarda(Ajuste::CifradoClave, QStringLiteral("otra clave"));
        QCOMPARE(Signer().decrypt(c), QString());
        // Restoring the default key makes the same cipher text open again. This also leaves the
        // key as later tests expect it.
        TSettings::guarda(Ajuste::CifradoClave, TSettings::porDefecto(Ajuste::CifradoClave));
        QCOMPARE(Signer().decrypt(c), QStringLiteral("secreto"));
    }

    void digestoDePassword()
    {
        const QString email = QStringLiteral("ana@ocelote.mx");
        const QString d = Signer().digestoPassword(email, QStringLiteral("abc"));
        QVERIFY(!d.isEmpty());
        QCOMPARE(Signer().digestoPassword(email, QStringLiteral("abc")), d);
        // A trailing space changes the digest, so passwords are not trimmed before hashing.
        QVERIFY(Signer().digestoPassword(email, QStringLiteral("abc ")) != d);
        // The e-mail takes part in the digest, so two users with the same password get different
        // values.
        QVERIFY(Signer().digestoPassword(QStringLiteral("otro@ocelote.mx"), QStringLiteral("abc")) != d);
        // One-way: nothing decrypts it and it does not carry the password.
        QCOMPARE(Signer().decrypt(d), QString());
        // The decoded digest must not contain the password's bytes in the clear.
        QVERIFY(!QByteArray::fromBase64(d.toLatin1()).contains("abc"));
        QVERIFY(d.size() <= 100); // USUARIO.PASSWORD is VARCHAR(100)
    }

    void digestoUsaLasIteracionesDelAjuste()
    {
        const QString email = QStringLiteral("ana@ocelote.mx");
        const QString d = Signer().digestoPassword(email, QStringLiteral("abc"));
        // The iteration count is read from the settings when digesting, so one more iteration must
        // change the result.
        TSettings::guarda(Ajuste::DigestoIteraciones, 1001);
        QVERIFY(Signer().digestoPassword(email, QStringLiteral("abc")) != d);
        // Writing 1000 back keeps digests taken later under `m_dir` consistent with earlier ones.
        TSettings::guarda(Ajuste::DigestoIteraciones, 1000);
    }

    void claveDeRecuperacion()
    {
        // One fixed instant is used both to issue and to check the key, so its expiry is measured
        // from the same moment.
        const QDateTime ahora = QDateTime::currentDateTimeUtc();
        const QString email = QStringLiteral("josé.pérez@ocelote.mx");
        const QString digesto = Signer().digestoPassword(email, QStringLiteral("anterior"));
        // The key carries the e-mail and is bound to the current digest, so a password change
        // invalidates it.
        const QString clave = Signer().claveRecuperacion(email, digesto, ahora);
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, digesto, ahora), email);
        // Surrounding spaces, as pasted from a mail, are trimmed before checking.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QStringLiteral("  ") + clave + QStringLiteral(" "), digesto,
                                                          ahora),
                 email);

        // Once the password changed, or bound to nothing.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(
                     clave, Signer().digestoPassword(email, QStringLiteral("nueva")), ahora),
                 QString());
        // A null digest binds to nothing and must never match.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, QString(), ahora), QString());
        // Expired.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, digesto, ahora.addSecs(121 * 60)), QString());
        // Altered e-mail with the old signature.
        const qsizetype punto = clave.indexOf(QLatin1Char('.'));
        // This builds the same e-mail-newline-expiry payload in unpadded Base64url, but with a
        // different e-mail and expiry. It is then combined with the genuine signature.
        const QByteArray otra = QByteArray("mallory@ocelote.mx\n9999999999")
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // The signature covers the payload, so the swapped payload is refused.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QString::fromLatin1(otra) + clave.mid(punto), digesto, ahora),
                 QString());
        // Forged: no signature, garbage, empty.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave.left(punto), digesto, ahora), QString());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QStringLiteral("x.y"), digesto, ahora), QString());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QString(), digesto, ahora), QString());
    }

    void secretoDeRecuperacionPorInstalacion()
    {
        const QDateTime ahora = QDateTime::currentDateTimeUtc();
        // Any string serves as the bound digest here. What matters is the folder change.
        const QString d = QStringLiteral("d");
        const QString clave = Signer().claveRecuperacion(QStringLiteral("ana@ocelote.mx"), d, ahora);
        QTemporaryDir otra;
        // A different settings folder has a different recovery secret. A key signed under `m_dir`
        // must fail here and pass again once `m_dir` is back.
        TSettings::setCarpeta(otra.path());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, d, ahora), QString());
        TSettings::setCarpeta(m_dir.path());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, d, ahora), QStringLiteral("ana@ocelote.mx"));
    }

    // Known answers. Digests and cipher texts sit in registries and company
    // databases of existing installations, recovery keys in mails already
    // sent: a change of any of them is a migration, never a side effect.

    void digestoConocido_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("iteraciones"); // 0: the built-in default
        QTest::addColumn<QString>("digesto");
        // python3: base64.b64encode(hashlib.pbkdf2_hmac("sha256", password.encode(),
        //                           (email + "#Tb$Usr%17").encode(), iteraciones, 32))
        QTest::newRow("ascii") << QStringLiteral("ana@ocelote.mx") << QStringLiteral("abc") << 1000
                               << QStringLiteral("ogTxV6vuZ4MIY01pu5vAN6i595Yilc6tmf0n2OI92cE=");
        QTest::newRow("utf-8") << QStringLiteral("josé.pérez@ocelote.mx") << QStringLiteral("contraseña Ñandú") << 1000
                               << QStringLiteral("u96VIMkP2m4Rizhc7+eaNp9eKs11GJA3Fd1BR/Fox2Q=");
        QTest::newRow("vacía") << QStringLiteral("ana@ocelote.mx") << QString() << 1
                               << QStringLiteral("c9tRytSaflCCEyGAuWGkKmx5Ne6HV6yjaKrwDRNEjJI=");
        // 600,000 iterations: every account stored without the setting.
        QTest::newRow("por omisión") << QStringLiteral("ana@ocelote.mx") << QStringLiteral("abc") << 0
                                     << QStringLiteral("4TGiLY4djhQ7rqOYFPWtuJ51oBe9IBjz1HTzVASDemg=");
    }
    void digestoConocido()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, iteraciones);
        QFETCH(QString, digesto);
        // Each row gets its own empty folder, so every setting the row does not write keeps its
        // built-in default.
        QTemporaryDir dir;
        const auto restaura = ajustesPorOmision(dir);
        // A row with 0 writes nothing, so the default count of 600,000 iterations is the one used.
        if (iteraciones > 0)
            TSettings::guarda(Ajuste::DigestoIteraciones, iteraciones);
        QCOMPARE(Signer().digestoPassword(email, password), digesto);
    }

    void cifradoConocido_data()
    {
        QTest::addColumn<QString>("clave"); // null: the built-in default
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("cifrado");
        // python3: base64.b64encode(AESSIV(hashlib.sha512(clave.encode()).digest())
        //                           .encrypt(b"\x01" + texto.encode(), None))
        // (cryptography's AESSIV; a hand-written RFC 5297 S2V/CTR gives the same bytes).
        const QString clave = QStringLiteral("clave de prueba");
        // Empty text still produces a cipher text of several bytes.
        QTest::newRow("vacío") << clave << QString() << QStringLiteral("S4AM5vl2Cwqw2bJ0Yqvjx6Q=");
        QTest::newRow("español") << clave << QStringLiteral("Compañía Ñandú, S.A. de C.V.")
                                 << QStringLiteral(
                                        "dYjy1lHgIyI/RdN/XDV1QrB6vWlO++bgkPyIjW1dlxasCndoybO3stI1YMngD1iouw==");
        // The key of every installation without the setting.
        QTest::newRow("clave por omisión")
            << QString() << QStringLiteral("SQLite||||/opt/Tabulo/db/AAA010101AAA/CFDIDB.FDB|")
            << QStringLiteral(
                   "bz1sQ4FeBPl/AVjRYfT97+1oaecn+8s2aGgUZeVr+RGMumAlEgz8vOC57QqF+UZG1vtnzvPKlzfzcLS/E7dqRgUn");
    }
    void cifradoConocido()
    {
        QFETCH(QString, clave);
        QFETCH(QString, texto);
        QFETCH(QString, cifrado);
        QTemporaryDir dir;
        const auto restaura = ajustesPorOmision(dir);
        // `isNull` separates the null row, which stores no key and so uses the default, from a key
        // that is actually written.
        if (!clave.isNull())
            TSettings::guarda(Ajuste::CifradoClave, clave);
        // The test checks both directions. Output must match the stored value byte for byte, and
        // that stored value must decrypt back to the text.
        QCOMPARE(Signer().crypt(texto), cifrado);
        QCOMPARE(Signer().decrypt(cifrado), texto);
    }

    void claveDeRecuperacionConocida()
    {
        QTemporaryDir dir;
        const auto restaura = ajustesPorOmision(dir);
        // A fixed secret and a 120-minute window make the key fully predictable.
        TSettings::guarda(Ajuste::SecretoRecuperacion,
                          QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=")); // 0x00..0x1f
        TSettings::guarda(Ajuste::RecuperacionVigenciaMinutos, 120);
        // A fixed UTC instant makes the expiry field in the payload a known number.
        const QDateTime ahora = QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00Z"), Qt::ISODate);
        const QString email = QStringLiteral("josé.pérez@ocelote.mx");
        const QString vinculo = QStringLiteral("digesto-actual");
        // python3: carga = email.encode() + b"\n" + b"1714572000" (ahora + 120 min);
        //          b64url(carga) + "." + b64url(hmac.new(secreto, carga + b"\n" + vinculo, "sha256").digest()),
        //          without "=".
        const QString clave = QStringLiteral(
            "am9zw6kucMOpcmV6QG9jZWxvdGUubXgKMTcxNDU3MjAwMA.yEV-tkU2DqONSzqYXEBg96neRdDWU8c-1oLbgrhjh90");
        // Issuing must reproduce the key exactly, since keys already sent by mail have to keep
        // verifying.
        QCOMPARE(Signer().claveRecuperacion(email, vinculo, ahora), clave);
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, vinculo, ahora), email);
        // Valid through its last second, not one after.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, vinculo, ahora.addSecs(120 * 60)), email);
        // One second past the expiry is refused.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, vinculo, ahora.addSecs(120 * 60 + 1)), QString());
    }

    void hashDelManifiesto()
    {
        const QString h = Signer().hash(QStringLiteral("2|AAA010101AAA|ACME|x"));
        // The output is 64 characters long and stable across calls.
        QCOMPARE(h.size(), 64);
        QCOMPARE(Signer().hash(QStringLiteral("2|AAA010101AAA|ACME|x")), h);
        // A fixed lowercase hex value pins the exact output for a short input.
        QCOMPARE(Signer().hash(QStringLiteral("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }
};

// The suite needs no widgets, so it runs without a GUI application.
QTEST_GUILESS_MAIN(TstSigner)
#include "tst_signer.moc"
