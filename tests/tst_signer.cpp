#include "Settings.h"
#include "Signer.h"
#include "Soporte.h"

#include <QTemporaryDir>
#include <QtTest>

class TstSigner : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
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
        QVERIFY(c1 != texto || texto.isEmpty());
        QCOMPARE(Signer().crypt(texto), c1);
        QCOMPARE(Signer().decrypt(c1), texto);
    }

    void cifradoAlteradoNoDescifra()
    {
        const QString c = Signer().crypt(QStringLiteral("contraseña del certificado"));
        QByteArray bytes = QByteArray::fromBase64(c.toLatin1());
        for (qsizetype i : {qsizetype(0), bytes.size() / 2, bytes.size() - 1}) {
            QByteArray alterado = bytes;
            alterado[i] = char(alterado[i] ^ 0x01);
            QCOMPARE(Signer().decrypt(QString::fromLatin1(alterado.toBase64())), QString());
        }
        QCOMPARE(Signer().decrypt(QStringLiteral("no es base64 !!")), QString());
        QCOMPARE(Signer().decrypt(c.left(c.size() - 4)), QString());
    }

    void otraClaveNoDescifra()
    {
        const QString c = Signer().crypt(QStringLiteral("secreto"));
        TSettings::guarda(Ajuste::CifradoClave, QStringLiteral("otra clave"));
        QCOMPARE(Signer().decrypt(c), QString());
        TSettings::guarda(Ajuste::CifradoClave, TSettings::porDefecto(Ajuste::CifradoClave));
        QCOMPARE(Signer().decrypt(c), QStringLiteral("secreto"));
    }

    void digestoDePassword()
    {
        const QString email = QStringLiteral("ana@ocelote.mx");
        const QString d = Signer().digestoPassword(email, QStringLiteral("abc"));
        QVERIFY(!d.isEmpty());
        QCOMPARE(Signer().digestoPassword(email, QStringLiteral("abc")), d);
        QVERIFY(Signer().digestoPassword(email, QStringLiteral("abc ")) != d);
        QVERIFY(Signer().digestoPassword(QStringLiteral("otro@ocelote.mx"), QStringLiteral("abc")) != d);
        // One-way: nothing decrypts it and it does not carry the password.
        QCOMPARE(Signer().decrypt(d), QString());
        QVERIFY(!QByteArray::fromBase64(d.toLatin1()).contains("abc"));
        QVERIFY(d.size() <= 100); // USUARIO.PASSWORD is VARCHAR(100)
    }

    void digestoUsaLasIteracionesDelAjuste()
    {
        const QString email = QStringLiteral("ana@ocelote.mx");
        const QString d = Signer().digestoPassword(email, QStringLiteral("abc"));
        TSettings::guarda(Ajuste::DigestoIteraciones, 1001);
        QVERIFY(Signer().digestoPassword(email, QStringLiteral("abc")) != d);
        TSettings::guarda(Ajuste::DigestoIteraciones, 1000);
    }

    void claveDeRecuperacion()
    {
        const QDateTime ahora = QDateTime::currentDateTimeUtc();
        const QString email = QStringLiteral("josé.pérez@ocelote.mx");
        const QString clave = Signer().claveRecuperacion(email, ahora);
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, ahora), email);
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QStringLiteral("  ") + clave + QStringLiteral(" "), ahora), email);

        // Expired.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, ahora.addSecs(121 * 60)), QString());
        // Altered e-mail with the old signature.
        const qsizetype punto = clave.indexOf(QLatin1Char('.'));
        const QByteArray otra = QByteArray("mallory@ocelote.mx\n9999999999").toBase64(QByteArray::Base64UrlEncoding
                                                                                       | QByteArray::OmitTrailingEquals);
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QString::fromLatin1(otra) + clave.mid(punto), ahora), QString());
        // Forged: no signature, garbage, empty.
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave.left(punto), ahora), QString());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QStringLiteral("x.y"), ahora), QString());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(QString(), ahora), QString());
    }

    void secretoDeRecuperacionPorInstalacion()
    {
        const QDateTime ahora = QDateTime::currentDateTimeUtc();
        const QString clave = Signer().claveRecuperacion(QStringLiteral("ana@ocelote.mx"), ahora);
        QTemporaryDir otra;
        TSettings::setCarpeta(otra.path());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, ahora), QString());
        TSettings::setCarpeta(m_dir.path());
        QCOMPARE(Signer().getUsuarioFromClaveRecuperacion(clave, ahora), QStringLiteral("ana@ocelote.mx"));
    }

    void hashDelManifiesto()
    {
        const QString h = Signer().hash(QStringLiteral("2|AAA010101AAA|ACME|x"));
        QCOMPARE(h.size(), 64);
        QCOMPARE(Signer().hash(QStringLiteral("2|AAA010101AAA|ACME|x")), h);
        QCOMPARE(Signer().hash(QStringLiteral("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }
};

QTEST_GUILESS_MAIN(TstSigner)
#include "tst_signer.moc"
