#include "Certificados.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "Signer.h"
#include "Soporte.h"
#include "UtileriasGui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <limits>
#include <memory>

using namespace Constantes;

namespace {
const QString kPassword = QStringLiteral("12345678a");

QString cert(const QString &relativa)
{
    return Soporte::datos(QStringLiteral("certs/") + relativa);
}

template <auto F>
struct Libera {
    template <class T>
    void operator()(T *p) const
    {
        F(p);
    }
};
using Sig = std::unique_ptr<X509_SIG, Libera<X509_SIG_free>>;
using P8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Libera<PKCS8_PRIV_KEY_INFO_free>>;
using Algoritmo = std::unique_ptr<X509_ALGOR, Libera<X509_ALGOR_free>>;

const QString kLlaveSat = QStringLiteral("csd/EKU9003173C9");

Sig leeSig(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray der = f.readAll();
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    return Sig(d2i_X509_SIG(nullptr, &p, long(der.size())));
}

QByteArray derDe(const X509_SIG *sig)
{
    unsigned char *der = nullptr;
    const int n = i2d_X509_SIG(sig, &der);
    if (n <= 0)
        return {};
    const QByteArray bytes(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return bytes;
}

// The SAT test key, decrypted, to be encrypted again in other ways.
P8 llaveSatDescifrada()
{
    const Sig sig = leeSig(cert(kLlaveSat + QStringLiteral(".key")));
    const QByteArray pw = kPassword.toUtf8();
    return P8(sig ? PKCS8_decrypt(sig.get(), pw.constData(), int(pw.size())) : nullptr);
}

// The SAT key encrypted anew with `algoritmo` (which derives the key as it
// says, so it must be affordable).
QByteArray cifradaCon(Algoritmo algoritmo)
{
    const P8 p8 = llaveSatDescifrada();
    const QByteArray pw = kPassword.toUtf8();
    if (!p8 || !algoritmo)
        return {};
    Sig sig(PKCS8_set0_pbe(pw.constData(), int(pw.size()), p8.get(), algoritmo.get()));
    if (!sig)
        return {};
    algoritmo.release(); // now owned by sig
    return derDe(sig.get());
}

// The SAT key's encrypted bytes under another algorithm identifier: no key
// is derived to build it, so any iteration count is cheap here.
QByteArray declaraOtro(Algoritmo algoritmo)
{
    Sig sig = leeSig(cert(kLlaveSat + QStringLiteral(".key")));
    X509_ALGOR *propio = nullptr;
    if (!sig || !algoritmo)
        return {};
    X509_SIG_getm(sig.get(), &propio, nullptr);
    return X509_ALGOR_copy(propio, algoritmo.get()) == 1 ? derDe(sig.get()) : QByteArray();
}

Algoritmo pbkdf2(int iteraciones)
{
    return Algoritmo(
        PKCS5_pbe2_set_iv_ex(EVP_des_ede3_cbc(), iteraciones, nullptr, 0, nullptr, NID_hmacWithSHA1, nullptr));
}

Algoritmo pkcs12(int iteraciones)
{
    return Algoritmo(PKCS5_pbe_set_ex(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, iteraciones, nullptr, 0, nullptr));
}
} // namespace

class TstCertificados : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TDialogosGrabados *m_dialogos = nullptr;

    QString escribe(const QString &nombre, const QByteArray &contenido)
    {
        QFile f(m_dir.filePath(nombre));
        if (!f.open(QIODevice::WriteOnly) || f.write(contenido) != contenido.size())
            return {};
        return f.fileName();
    }

    // The same encrypted key in PEM armour, as some tools export it.
    QString llavePem(const QString &der)
    {
        QFile f(der);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray pem = "-----BEGIN ENCRYPTED PRIVATE KEY-----\n";
        const QByteArray b64 = f.readAll().toBase64();
        for (qsizetype i = 0; i < b64.size(); i += 64)
            pem += b64.mid(i, 64) + '\n';
        pem += "-----END ENCRYPTED PRIVATE KEY-----\n";
        return escribe(QStringLiteral("llave.pem"), pem);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Soporte::ajustesRapidos(m_dir.path());
        m_dialogos = &instalaDialogosGrabados();
    }

    void init() { m_dialogos->mensajes.clear(); }

    // Seal certificate pairs: details read from the certificate, and the key
    // opens and matches.
    void parCsd_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QString>("razon");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QDate>("vence");
        const auto fila = [](const char *base, const QString &uid, const QString &rfc, const QString &razon,
                             const char *numero, QDate vence) {
            QTest::newRow(base) << QString::fromLatin1(base) << uid << rfc << razon << QString::fromLatin1(numero)
                                << vence;
        };
        fila("csd/CACX7605101P8", QStringLiteral("CACX7605101P8"), QStringLiteral("CACX7605101P8"),
             QStringLiteral("XOCHILT CASAS CHAVEZ"), "30001000000400002451", QDate(2023, 6, 17));
        fila("csd/CSD01_AAA010101AAA", QStringLiteral("AAA010101AAA / HEGT7610034S2"), QStringLiteral("AAA010101AAA"),
             QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC"), "30001000000300023708", QDate(2021, 5, 18));
        fila("csd/EKU9003173C9", QStringLiteral("EKU9003173C9 / VADA800927DJ3"), QStringLiteral("EKU9003173C9"),
             QStringLiteral("ESCUELA KEMPER URGATE SA DE CV"), "30001000000500003416", QDate(2027, 5, 18));
        fila("csd/H_AMP_E951128469", QStringLiteral("H&E951128469 / XOJI740919U48"), QStringLiteral("H&E951128469"),
             QStringLiteral("HERRERIA & ELECTRICOS S DE CV"), "30001000000400002463", QDate(2023, 6, 20));
        fila("csd/O_ENYE_O120726RX3", QStringLiteral("O\u00D1O120726RX3 / MISC491214B86"),
             QStringLiteral("O\u00D1O120726RX3"), QStringLiteral("ORGANICOS \u00D1AVEZ OSORIO S.A DE C.V SA DE CV"),
             "30001000000400002464", QDate(2023, 6, 20));
        fila("csd/XIQB891116QE4", QStringLiteral("XIQB891116QE4"), QStringLiteral("XIQB891116QE4"),
             QStringLiteral("BERENICE XIMO QUEZADA"), "30001000000400002336", QDate(2023, 5, 29));
        fila("csd-legacy-1024bit/CSD01_AAA010101AAA_2013", QStringLiteral("AAA010101AAA / HEGT7610034S2"),
             QStringLiteral("AAA010101AAA"), QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC"), "20001000000200001428",
             QDate(2017, 5, 7));
    }
    void parCsd()
    {
        QFETCH(QString, base);
        QFETCH(QString, uid);
        QFETCH(QString, rfc);
        QFETCH(QString, razon);
        QFETCH(QString, numero);
        QFETCH(QDate, vence);
        const QString cer = cert(base + QStringLiteral(".cer"));
        const QString key = cert(base + QStringLiteral(".key"));

        const auto info = Signer().getInformacionCertificado(cer);
        QCOMPARE(info.value(CERT_INTENDEDKEYUSAGE), CERT_CSD);
        QCOMPARE(info.value(CERT_OID_45), uid);
        QCOMPARE(info.value(CERT_OID_45).section(QLatin1Char('/'), 0, 0).trimmed(), rfc);
        QCOMPARE(info.value(CERT_OID_41), razon);
        QCOMPARE(info.value(CERT_SERIALNUMBER), numero);
        QCOMPARE(convierteFecha(info.value(CERT_VALIDTOSTR)), vence);

        QVERIFY(Signer().verificaClave(key, kPassword));
        QVERIFY(Signer().getRelacion(cer, key, kPassword));
        QVERIFY(validaCertificado(cer, key, kPassword));
        QCOMPARE(m_dialogos->mensajes, QStringList());
    }

    // Certificates named by their number, DER and one PEM.
    void numeroDelNombre_data()
    {
        QTest::addColumn<QString>("archivo");
        const auto archivos = QDir(cert(QStringLiteral("cert-only"))).entryInfoList({QStringLiteral("*.cer")});
        QVERIFY(archivos.size() >= 6);
        for (const QFileInfo &f : archivos)
            QTest::newRow(qPrintable(f.fileName())) << f.filePath();
    }
    void numeroDelNombre()
    {
        QFETCH(QString, archivo);
        const auto info = Signer().getInformacionCertificado(archivo);
        QCOMPARE(info.value(CERT_SERIALNUMBER), QFileInfo(archivo).fileName().left(20));
        QCOMPARE(info.value(CERT_INTENDEDKEYUSAGE), CERT_CSD);
        QVERIFY(convierteFecha(info.value(CERT_VALIDTOSTR)).isValid());
        QVERIFY(!info.value(CERT_OID_45).isEmpty());
        QVERIFY(!info.value(CERT_OID_41).isEmpty());
    }

    void pemComoDer()
    {
        const auto info = Signer().getInformacionCertificado(
            cert(QStringLiteral("cert-only/00001000000301246267_PEM-not-DER.cer")));
        QCOMPARE(info.value(CERT_OID_45), QStringLiteral("SOMG790807J57"));
        QCOMPARE(info.value(CERT_OID_41), QStringLiteral("GIOVANI SOLIS MU\u00D1OZ"));
        QCOMPARE(convierteFecha(info.value(CERT_VALIDTOSTR)), QDate(2017, 11, 7));
    }

    // E-signature certificates carry more key uses and are not seal certificates.
    void fielNoEsCsd_data()
    {
        QTest::addColumn<QString>("archivo");
        const auto archivos = QDir(cert(QStringLiteral("fiel"))).entryInfoList({QStringLiteral("*.cer")});
        QCOMPARE(archivos.size(), 3);
        for (const QFileInfo &f : archivos)
            QTest::newRow(qPrintable(f.fileName())) << f.filePath();
    }
    void fielNoEsCsd()
    {
        QFETCH(QString, archivo);
        const QString uso = Signer().getInformacionCertificado(archivo).value(CERT_INTENDEDKEYUSAGE);
        QVERIFY(!uso.isEmpty());
        QVERIFY(uso != CERT_CSD);
    }

    void noEsCertificado_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::newRow("llave privada") << cert(QStringLiteral("csd/EKU9003173C9.key"));
        QTest::newRow("texto") << Soporte::datos(QStringLiteral("SOURCES.md"));
        QTest::newRow("vacío") << escribe(QStringLiteral("vacio.cer"), {});
        QTest::newRow("no existe") << m_dir.filePath(QStringLiteral("no-existe.cer"));
        QTest::newRow("sin ruta") << QString();
    }
    void noEsCertificado()
    {
        QFETCH(QString, archivo);
        QVERIFY(Signer().getInformacionCertificado(archivo).isEmpty());
    }

    // Failed checks: what each service answers and which message the
    // certificate check shows.
    void fallas_data()
    {
        QTest::addColumn<QString>("cer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("abre");
        QTest::addColumn<QStringList>("mensajes");
        const QString cer = cert(QStringLiteral("csd/EKU9003173C9.cer"));
        const QString key = cert(QStringLiteral("csd/EKU9003173C9.key"));
        const QStringList sinMensaje;
        const QStringList llave{ERR_CERT_LLAVE_PRIVADA};
        const QStringList relacion{ERR_CERT_RELACION};
        QTest::newRow("contraseña incorrecta") << cer << key << QStringLiteral("12345678b") << false << llave;
        QTest::newRow("contraseña con espacio") << cer << key << QStringLiteral(" 12345678a") << false << llave;
        QTest::newRow("llave que no es llave") << cer << cer << kPassword << false << llave;
        QTest::newRow("llave que no existe")
            << cer << m_dir.filePath(QStringLiteral("no.key")) << kPassword << false << llave;
        QTest::newRow("llave de otro certificado")
            << cer << cert(QStringLiteral("csd/CSD01_AAA010101AAA.key")) << kPassword << true << relacion;
        QTest::newRow("llave de la e.firma del mismo RFC")
            << cer << cert(QStringLiteral("fiel/EKU9003173C9_FIEL.key")) << kPassword << true << relacion;
        QTest::newRow("certificado que no es certificado") << key << key << kPassword << true << relacion;
        QTest::newRow("sin llave") << cer << QString() << kPassword << false << sinMensaje;
        QTest::newRow("sin contraseña") << cer << key << QString() << false << sinMensaje;
    }
    void fallas()
    {
        QFETCH(QString, cer);
        QFETCH(QString, key);
        QFETCH(QString, password);
        QFETCH(bool, abre);
        QFETCH(QStringList, mensajes);
        QCOMPARE(Signer().verificaClave(key, password), abre);
        QVERIFY(!Signer().getRelacion(cer, key, password));
        QVERIFY(!validaCertificado(cer, key, password));
        QCOMPARE(m_dialogos->mensajes, mensajes);
    }

    // The key derivation a key names is bounded before it runs: counts far
    // beyond the cap would take hours, so finishing at all shows the refusal.
    void derivacionDeLaLlave_data()
    {
        QTest::addColumn<QByteArray>("llave");
        QTest::addColumn<bool>("abre");
        const int tope = int(Certificados::kIteracionesMaximas);
        const int enorme = std::numeric_limits<int>::max();
        QTest::newRow("PBKDF2 en el tope") << cifradaCon(pbkdf2(tope)) << true;
        QTest::newRow("PBKDF2 sobre el tope") << cifradaCon(pbkdf2(tope + 1)) << false;
        QTest::newRow("PKCS#12") << cifradaCon(pkcs12(2048)) << true;
        QTest::newRow("scrypt") << cifradaCon(
            Algoritmo(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, 1024, 8, 1)))
                                << false;
        QTest::newRow("PBKDF2 con 2^31-1 iteraciones") << declaraOtro(pbkdf2(enorme)) << false;
        QTest::newRow("PKCS#12 con 2^31-1 iteraciones") << declaraOtro(pkcs12(enorme)) << false;
    }
    void derivacionDeLaLlave()
    {
        QFETCH(QByteArray, llave);
        QFETCH(bool, abre);
        QVERIFY(!llave.isEmpty());
        const QString archivo = escribe(QStringLiteral("derivacion.key"), llave);
        const QString cer = cert(kLlaveSat + QStringLiteral(".cer"));
        QCOMPARE(Signer().verificaClave(archivo, kPassword), abre);
        QCOMPARE(Signer().getRelacion(cer, archivo, kPassword), abre);
    }

    // Only regular files are read: a FIFO would wait for a writer and a
    // device would feed memory without end.
    void archivoQueNoEsRegular_data()
    {
        QTest::addColumn<QString>("ruta");
        const QString fifo = m_dir.filePath(QStringLiteral("tuberia"));
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("FIFO") << fifo;
        QTest::newRow("dispositivo") << QStringLiteral("/dev/zero");
        QTest::newRow("carpeta") << m_dir.path();
    }
    void archivoQueNoEsRegular()
    {
        QFETCH(QString, ruta);
        const QString cer = cert(kLlaveSat + QStringLiteral(".cer"));
        const QString key = cert(kLlaveSat + QStringLiteral(".key"));
        QVERIFY(Signer().getInformacionCertificado(ruta).isEmpty());
        QVERIFY(!Signer().verificaClave(ruta, kPassword));
        QVERIFY(!Signer().getRelacion(ruta, key, kPassword));
        QVERIFY(!Signer().getRelacion(cer, ruta, kPassword));
        // The same pair from regular files still matches.
        QVERIFY(Signer().getRelacion(cer, key, kPassword));
    }

    // A key padded to the size cap is read; one byte more is refused.
    void tamanoMaximo()
    {
        QFile f(cert(kLlaveSat + QStringLiteral(".key")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray llave = f.readAll();
        llave.append(Certificados::kTamanoMaximo - llave.size(), '\0');
        QVERIFY(Signer().verificaClave(escribe(QStringLiteral("tope.key"), llave), kPassword));
        llave.append('\0');
        QVERIFY(!Signer().verificaClave(escribe(QStringLiteral("sobre.key"), llave), kPassword));
    }

    void llaveEnPem()
    {
        const QString cer = cert(QStringLiteral("csd/EKU9003173C9.cer"));
        const QString pem = llavePem(cert(QStringLiteral("csd/EKU9003173C9.key")));
        QVERIFY(!pem.isEmpty());
        QVERIFY(Signer().verificaClave(pem, kPassword));
        QVERIFY(!Signer().verificaClave(pem, QStringLiteral("otra")));
        QVERIFY(Signer().getRelacion(cer, pem, kPassword));
    }
};

QTEST_MAIN(TstCertificados)
#include "tst_certificados.moc"
