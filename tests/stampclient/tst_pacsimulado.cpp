#include "Errores.h"
#include "PacSimulado.h"
#include "Sellador.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Soporte.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QtTest>

// The stand-in PAC (tools/fake-pac) stamps only what a PAC would: driven
// through the program's SOAP client with documents sealed here by xsltproc
// and openssl from a stamped sample, and its stamps checked as a receiver
// checks them.

using namespace Qt::StringLiterals;

namespace {

const QString USUARIO = u"OCE150101AB1"_s;
const QString PASSWORD = u"pomerante"_s;
const QString EKU = u"EKU9003173C9"_s;
const QString AAA = u"AAA010101AAA"_s;
const QRegularExpression UUID_V4(u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s);
const QRegularExpression TIMBRE(u"<tfd:TimbreFiscalDigital [^>]*/>"_s);

QString dato(const QString &relativa)
{
    return Soporte::datos(relativa);
}

const QString CSD_CER = dato(u"certs/csd/EKU9003173C9.cer"_s);
const QString CSD_KEY = dato(u"certs/csd/EKU9003173C9.key"_s);

QString mensajeDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TError &e) {
        return e.mensaje();
    }
    return {};
}

} // namespace

class TstPacSimulado : public QObject
{
    Q_OBJECT

    Soporte::ProgramaTemporal m_programa;
    Soporte::PacSimulado m_pac;
    Sellador m_sellador;

    static QJsonObject estadoBase()
    {
        return QJsonDocument::fromJson(R"({
            "cuenta": {"usuario": "OCE150101AB1", "password": "pomerante"},
            "emisores": {
                "EKU9003173C9": {"cartaFirmada": true,
                                 "series": [{"serie": "A", "creditos": 5}, {"serie": "B", "creditos": 0}]},
                "AAA010101AAA": {"cartaFirmada": true, "series": [{"serie": "A", "creditos": 5}]}
            }})")
            .object();
    }

    bool pac(const QJsonObject &estado = estadoBase())
    {
        if (!m_pac.inicia(estado))
            return false;
        TSettings::guarda(Ajuste::WsDireccion, m_pac.direccion());
        return true;
    }

    static std::unique_ptr<IServicioEscritorio> servicio() { return GetIServicioEscritorio(); }

    static RespuestaTimbrado consume(const QString &rfc, const QString &serie, const QByteArray &cfd)
    {
        const auto r = servicio()->ConsumeTimbre(USUARIO, PASSWORD, rfc, serie, QString::fromUtf8(cfd));
        return r ? *r : RespuestaTimbrado{};
    }

    // Credits and pending documents of a series.
    static std::pair<int, int> cuenta(const QString &rfc, const QString &serie)
    {
        const auto r = servicio()->ObtieneTimbres(USUARIO, PASSWORD, rfc, serie);
        return r ? std::pair{r->Creditos, r->Pendientes} : std::pair{-1, -1};
    }

    static QList<DatosTimbre> pendientes(const QString &rfc, const QString &serie)
    {
        const auto r = servicio()->ObtieneXMLPendientes(USUARIO, PASSWORD, rfc, serie);
        return r ? r->Comprobantes : QList<DatosTimbre>{};
    }

    // A document of EKU9003173C9 issued now, sealed with its CSD.
    QByteArray valido() { return m_sellador.sella(Sellador::documentoBase(Sellador::fechaMexico()), CSD_CER, CSD_KEY); }

    // The stand-in's certificate, made at its first start.
    QString certificadoPac() const { return m_pac.carpeta() + u"/fake-pac-sat/certificado.cer"_s; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_programa.valido());
        TSettings::setCarpeta(m_programa.ruta());
        TSettings::guarda(Ajuste::WsPermiteHttp, true);
        QVERIFY(pac());

        // The seal made here is an issuer's: over the stamped sample it gives
        // the sample's own Sello, byte for byte.
        const QByteArray muestra = Soporte::leeArchivo(dato(u"cfdi/v40-ingreso-02-valid-eku-finkok.xml"_s));
        QCOMPARE(Sellador::atributo(m_sellador.sella(muestra, CSD_CER, CSD_KEY), u"Sello"_s),
                 Sellador::atributo(muestra, u"Sello"_s));

        // The SAT's test CSD must still be in force for documents issued now.
        const QList<QSslCertificate> csd = QSslCertificate::fromPath(CSD_CER, QSsl::Der);
        QCOMPARE(csd.size(), 1);
        QVERIFY2(csd.first().expiryDate() > QDateTime::currentDateTimeUtc(),
                 qPrintable(u"The SAT's test CSD %1 expired on %2: the test data needs a current one"_s.arg(
                     CSD_CER, csd.first().expiryDate().toString(Qt::ISODate))));
    }

    void init() { TSettings::guarda(Ajuste::WsTiempoLimiteSegundos, 30); }

    // A sealed document is stamped: its own bytes with a TimbreFiscalDigital
    // 1.1 put into its Complemento, whose SelloSAT verifies with the
    // stand-in's certificate, and the issuer's seal still verifies.
    void timbra_data()
    {
        QTest::addColumn<QByteArray>("antes");   // what the document holds before its root's end
        QTest::addColumn<QByteArray>("despues"); // what the stamped one holds there; %1: the stamp
        const QByteArray addenda = "<cfdi:Addenda><implocal:ImpuestosLocales xmlns:implocal="
                                   "\"http://www.sat.gob.mx/implocal\" version=\"1.0\" TotaldeRetenciones=\"0.00\" "
                                   "TotaldeTraslados=\"0.00\"/></cfdi:Addenda>";
        QTest::newRow("sin Complemento") << QByteArray() << QByteArray("<cfdi:Complemento>%1</cfdi:Complemento>");
        QTest::newRow("Complemento vacío")
            << QByteArray("<cfdi:Complemento/>") << QByteArray("<cfdi:Complemento>%1</cfdi:Complemento>");
        QTest::newRow("Addenda sin Complemento")
            << addenda << QByteArray("<cfdi:Complemento>%1</cfdi:Complemento>") + addenda;
        QTest::newRow("cierres falsos en comentarios")
            << "\n  <cfdi:Complemento><!-- </cfdi:Complemento> --></cfdi:Complemento>" + addenda
                   + "<!-- </cfdi:Comprobante> -->\n"
            << "\n  <cfdi:Complemento><!-- </cfdi:Complemento> -->%1</cfdi:Complemento>" + addenda
                   + "<!-- </cfdi:Comprobante> -->\n";
    }

    void timbra()
    {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, despues);
        QVERIFY(pac());
        QByteArray base = Sellador::documentoBase(Sellador::fechaMexico());
        base.insert(base.lastIndexOf("</cfdi:Comprobante>"), antes);
        const QByteArray cfd = m_sellador.sella(base, CSD_CER, CSD_KEY);
        QVERIFY2(!cfd.isEmpty(), qPrintable(m_sellador.error()));

        const RespuestaTimbrado r = consume(EKU, u"A"_s, cfd);
        QVERIFY2(r.OperacionExitosa, qPrintable(r.Codigo + u' ' + r.MensajeError + u' ' + r.MensajeErrorDetalle));
        QCOMPARE(r.Codigo, u"200"_s);
        QCOMPARE(r.Creditos, 4);
        QVERIFY(r.Timbre);
        const DatosTimbre &t = *r.Timbre;
        const QByteArray xml = t.XMLResultado.toUtf8();
        QCOMPARE(r.XMLResultado, t.XMLResultado);

        // The document's own bytes, with the stamp where it belongs and nothing else changed.
        const QRegularExpressionMatch m = TIMBRE.match(t.XMLResultado);
        QVERIFY(m.hasMatch());
        const QByteArray timbre = m.captured().toUtf8();
        QByteArray esperado = cfd;
        esperado.replace(esperado.lastIndexOf(antes + "</cfdi:Comprobante>"), antes.size(),
                         QByteArray(despues).replace("%1", timbre));
        QCOMPARE(xml, esperado);

        // The stamp's data, as the answer gives them and as the document holds them.
        QDomDocument tfd;
        QVERIFY(tfd.setContent(timbre, true));
        const QDomElement e = tfd.documentElement();
        QCOMPARE(e.namespaceURI(), u"http://www.sat.gob.mx/TimbreFiscalDigital"_s);
        QCOMPARE(e.attribute(u"Version"_s), u"1.1"_s);
        QVERIFY2(UUID_V4.match(t.UUID).hasMatch(), qPrintable(t.UUID));
        QVERIFY(t.UUID != u"6F35D3B5-3651-5370-BC2C-14CDBE384CD7"_s); // the sample's own
        QCOMPARE(e.attribute(u"UUID"_s), t.UUID);
        QCOMPARE(e.attribute(u"SelloCFD"_s), Sellador::atributo(cfd, u"Sello"_s));
        QCOMPARE(t.SelloCFD, Sellador::atributo(cfd, u"Sello"_s));
        QCOMPARE(e.attribute(u"SelloSAT"_s), t.SelloSAT);
        QCOMPARE(e.attribute(u"FechaTimbrado"_s), t.FechaTimbrado);
        QVERIFY(QDateTime::fromString(t.FechaTimbrado, Qt::ISODate).isValid());
        QCOMPARE(e.attribute(u"RfcProvCertif"_s), u"SPR190613I52"_s);
        QCOMPARE(t.NoCertificadoSAT, Sellador::numeroCertificado(certificadoPac()));
        QCOMPARE(e.attribute(u"NoCertificadoSAT"_s), t.NoCertificadoSAT);
        QVERIFY(e.attribute(u"schemaLocation"_s).endsWith(u"/cfd/TimbreFiscalDigital/TimbreFiscalDigitalv11.xsd"_s));

        // SelloSAT over the stamp's cadena, with the stand-in's certificate.
        const QByteArray cadenaTimbre = m_sellador.cadenaTimbre(timbre);
        QVERIFY2(cadenaTimbre.startsWith("||1.1|" + t.UUID.toUtf8() + '|'), cadenaTimbre.constData());
        QVERIFY(m_sellador.verifica(cadenaTimbre, t.SelloSAT.toLatin1(), certificadoPac()));
        QVERIFY(!m_sellador.verifica(cadenaTimbre + ' ', t.SelloSAT.toLatin1(), certificadoPac()));
        // The issuer's seal over the stamped document's cadena.
        const QByteArray cadena = m_sellador.cadena(xml);
        QCOMPARE(cadena, m_sellador.cadena(cfd));
        QVERIFY(m_sellador.verifica(cadena, Sellador::atributo(xml, u"Sello"_s).toLatin1(), CSD_CER));
        // The schemas, the stamp's among them.
        const QString esquema = m_sellador.errorDeEsquema(xml);
        QVERIFY2(esquema.isEmpty(), qPrintable(esquema));

        QCOMPARE(cuenta(EKU, u"A"_s), std::pair(4, 1));
    }

    // Each refusal with its code and reason, for one change to a valid
    // document: nothing is stamped and no credit is taken.
    void rechaza_data()
    {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QByteArray>("cfd");
        QTest::addColumn<bool>("revocado"); // the CSD's number in certificadosRevocados
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("mensaje");
        const QString ahora = Sellador::fechaMexico();
        const QByteArray bueno = valido();
        const QByteArray base = Sellador::documentoBase(ahora);
        const auto sella = [&](const QByteArray &xml, const QString &certs, const QString &nombre,
                               const QString &noCertificado = {}) {
            return m_sellador.sella(xml, dato(certs + nombre + u".cer"_s), dato(certs + nombre + u".key"_s),
                                    noCertificado);
        };
        QByteArray deAaa = base;
        deAaa.replace("Rfc=\"EKU9003173C9\"", "Rfc=\"AAA010101AAA\"");
        QByteArray conDtd = bueno;
        conDtd.insert(conDtd.indexOf("?>") + 2, "\n<!DOCTYPE cfdi:Comprobante [<!ENTITY e \"x\">]>");
        QByteArray alterado = bueno;
        alterado.replace("Cantidad=\"4\"", "Cantidad=\"5\"");

        QTest::newRow("XML mal formado") << EKU << u"A"_s << bueno.left(bueno.size() / 2) << false << u"301"_s
                                         << u"mal formado"_s;
        QTest::newRow("con DTD") << EKU << u"A"_s << conDtd << false << u"301"_s << u"mal formado"_s;
        QTest::newRow("CFDI 3.3") << EKU << u"A"_s
                                  << Soporte::leeArchivo(dato(u"cfdi/unstamped/v33-ingreso-discounts.xml"_s)) << false
                                  << u"301"_s << u"versión 4.0"_s;
        QTest::newRow("fuera del esquema")
            << EKU << u"A"_s << sella(Sellador::conAtributo(base, u"Exportacion"_s, u"1"_s), u"certs/csd/"_s, EKU)
            << false << u"301"_s << u"esquema del SAT"_s;
        QTest::newRow("alterado tras sellar") << EKU << u"A"_s << alterado << false << u"302"_s << u"sello"_s;
        QTest::newRow("certificado de e.firma (FIEL)")
            << EKU << u"A"_s << sella(base, u"certs/fiel/"_s, u"EKU9003173C9_FIEL"_s) << false << u"306"_s << u"CSD"_s;
        QTest::newRow("certificado de otro RFC")
            << EKU << u"A"_s << sella(base, u"certs/csd/"_s, u"CSD01_AAA010101AAA"_s) << false << u"303"_s
            << u"otro RFC"_s;
        QTest::newRow("NoCertificado de otro certificado")
            << EKU << u"A"_s << sella(base, u"certs/csd/"_s, EKU, u"30001000000500003415"_s) << false << u"303"_s
            << u"número de certificado"_s;
        QTest::newRow("emisor que no es el de la cuenta")
            << AAA << u"A"_s << bueno << false << u"303"_s << u"no es el RFC"_s;
        QTest::newRow("certificado caducado")
            << AAA << u"A"_s << sella(deAaa, u"certs/csd-legacy-1024bit/"_s, u"CSD01_AAA010101AAA_2013"_s) << false
            << u"304"_s << u"caducado"_s;
        QTest::newRow("certificado revocado") << EKU << u"A"_s << bueno << true << u"304"_s << u"revocado"_s;
        QTest::newRow("Fecha fuera de la vigencia del certificado")
            << EKU << u"A"_s << sella(Sellador::documentoBase(u"2023-05-01T12:00:00"_s), u"certs/csd/"_s, EKU) << false
            << u"305"_s << u"vigencia del certificado"_s;
        QTest::newRow("Fecha de hace cuatro días")
            << EKU << u"A"_s << sella(Sellador::documentoBase(Sellador::fechaMexico(-4 * 86400)), u"certs/csd/"_s, EKU)
            << false << u"401"_s << u"72 horas"_s;
        QTest::newRow("Fecha dentro de dos horas")
            << EKU << u"A"_s << sella(Sellador::documentoBase(Sellador::fechaMexico(2 * 3600)), u"certs/csd/"_s, EKU)
            << false << u"401"_s << u"72 horas"_s;
        QTest::newRow("timbre de otro PAC")
            << EKU << u"A"_s << Soporte::leeArchivo(dato(u"cfdi/v40-ingreso-02-valid-eku-finkok.xml"_s)) << false
            << u"307"_s << u"Timbre Fiscal Digital"_s;
        QTest::newRow("serie sin créditos") << EKU << u"B"_s << bueno << false << u"402"_s << u"créditos"_s;
    }

    void rechaza()
    {
        QFETCH(QString, rfc);
        QFETCH(QString, serie);
        QFETCH(QByteArray, cfd);
        QFETCH(bool, revocado);
        QFETCH(QString, codigo);
        QFETCH(QString, mensaje);
        QVERIFY2(!cfd.isEmpty(), qPrintable(m_sellador.error()));
        QJsonObject estado = estadoBase();
        if (revocado)
            estado[u"certificadosRevocados"_s] = QJsonArray{Sellador::numeroCertificado(CSD_CER)};
        QVERIFY(pac(estado));
        const auto antes = cuenta(rfc, serie);

        const RespuestaTimbrado r = consume(rfc, serie, cfd);
        QVERIFY2(r.Codigo == codigo, qPrintable(r.Codigo + u' ' + r.MensajeError + u' ' + r.MensajeErrorDetalle));
        QVERIFY2(r.MensajeError.contains(mensaje), qPrintable(r.MensajeError));
        QVERIFY(!r.OperacionExitosa);
        QVERIFY(!r.Timbre);
        QCOMPARE(cuenta(rfc, serie), antes);
        QCOMPARE(antes.second, 0);
        QVERIFY(pendientes(rfc, serie).isEmpty());
    }

    // The same document again gets its first stamp back with 307, as a
    // success, and takes no credit; it stays pending until confirmed. The
    // same content sealed anew is another document.
    void repetido()
    {
        QVERIFY(pac());
        const QByteArray cfd = valido();
        const RespuestaTimbrado primero = consume(EKU, u"A"_s, cfd);
        QCOMPARE(primero.Codigo, u"200"_s);
        QVERIFY(primero.Timbre);
        const QString uuid = primero.Timbre->UUID;
        const QString xml = primero.Timbre->XMLResultado;

        const auto esElPrimero = [&](const RespuestaTimbrado &r) {
            return r.Codigo == u"307"_s && r.OperacionExitosa && r.Timbre && r.Timbre->UUID == uuid
                   && r.Timbre->XMLResultado == xml && r.Timbre->SelloSAT == primero.Timbre->SelloSAT
                   && r.Creditos == 4;
        };
        const RespuestaTimbrado segundo = consume(EKU, u"A"_s, cfd);
        QVERIFY2(esElPrimero(segundo), qPrintable(segundo.Codigo + u' ' + segundo.MensajeError));
        QVERIFY(!segundo.MensajeError.isEmpty());
        // The stamped document itself, sent again.
        QVERIFY(esElPrimero(consume(EKU, u"A"_s, xml.toUtf8())));
        QCOMPARE(cuenta(EKU, u"A"_s), std::pair(4, 1));

        const QList<DatosTimbre> p = pendientes(EKU, u"A"_s);
        QCOMPARE(p.size(), 1);
        QCOMPARE(p.first().UUID, uuid);
        QCOMPARE(p.first().XMLResultado, xml);
        const auto confirmado = servicio()->ConfirmaRecepcion(USUARIO, PASSWORD, EKU, u"A"_s, uuid);
        QVERIFY(confirmado && confirmado->OperacionExitosa);
        QVERIFY(pendientes(EKU, u"A"_s).isEmpty());
        QCOMPARE(cuenta(EKU, u"A"_s), std::pair(4, 0));
        QVERIFY(esElPrimero(consume(EKU, u"A"_s, cfd)));

        // The same content with another Fecha, sealed anew.
        const RespuestaTimbrado otro = consume(
            EKU, u"A"_s, m_sellador.sella(Sellador::documentoBase(Sellador::fechaMexico(-60)), CSD_CER, CSD_KEY));
        QCOMPARE(otro.Codigo, u"200"_s);
        QVERIFY(otro.Timbre && otro.Timbre->UUID != uuid);
        QCOMPARE(cuenta(EKU, u"A"_s), std::pair(3, 1));
    }

    // The switches of the state file for interruptions: the stamp is made and
    // the answer lost (cut short, never sent, sent too late); the client
    // recovers it from the pending documents, and sending the document again
    // gives the same stamp. Closed before any byte of the answer, the request
    // is sent again by the client's HTTP stack by itself, and that second
    // call gets the first stamp. A text still answers a SOAP fault and stamps
    // nothing.
    void interrupcion_data()
    {
        QTest::addColumn<QJsonValue>("ajuste");
        QTest::addColumn<int>("limite");        // the client's time limit, in seconds
        QTest::addColumn<QString>("resultado"); // the error's text, or the code answered
        QTest::addColumn<bool>("timbrado");
        const auto una = [](QJsonObject o) {
            o[u"veces"_s] = 1;
            return QJsonValue(o);
        };
        QTest::newRow("texto: falla SOAP")
            << QJsonValue(u"Servicio en mantenimiento"_s) << 30 << u"Servicio en mantenimiento"_s << false;
        QTest::newRow("truncar tras timbrar")
            << una({{u"luego"_s, u"truncar"_s}}) << 30 << u"No se pudo comunicar con el servicio de timbrado"_s << true;
        QTest::newRow("callar tras timbrar")
            << una({{u"luego"_s, u"callar"_s}}) << 2 << u"no respondió dentro del límite de 2 s"_s << true;
        QTest::newRow("demora mayor que el límite")
            << una({{u"demoraMs"_s, 4000}}) << 1 << u"no respondió dentro del límite de 1 s"_s << true;
        QTest::newRow("cortar antes de responder: el cliente reenvía")
            << una({{u"luego"_s, u"cortar"_s}}) << 30 << u"307"_s << true;
        QTest::newRow("demora menor que el límite")
            << QJsonValue(QJsonObject{{u"demoraMs"_s, 300}}) << 30 << u"200"_s << true;
    }

    void interrupcion()
    {
        QFETCH(QJsonValue, ajuste);
        QFETCH(int, limite);
        QFETCH(QString, resultado);
        QFETCH(bool, timbrado);
        QJsonObject estado = estadoBase();
        estado[u"fallas"_s] = QJsonObject{{u"ConsumeTimbre"_s, ajuste}};
        QVERIFY(pac(estado));
        TSettings::guarda(Ajuste::WsTiempoLimiteSegundos, limite);
        const QByteArray cfd = valido();

        RespuestaTimbrado r;
        const QString m = mensajeDe([&] { r = consume(EKU, u"A"_s, cfd); });
        const bool respondido = resultado == u"200"_s || resultado == u"307"_s;
        if (respondido) {
            QVERIFY2(m.isEmpty(), qPrintable(m));
            QCOMPARE(r.Codigo, resultado);
            QVERIFY(r.OperacionExitosa && r.Timbre);
        } else {
            QVERIFY2(m.contains(resultado), qPrintable(m));
        }
        TSettings::guarda(Ajuste::WsTiempoLimiteSegundos, 30);
        QCOMPARE(cuenta(EKU, u"A"_s), timbrado ? std::pair(4, 1) : std::pair(5, 0));
        const QList<DatosTimbre> p = pendientes(EKU, u"A"_s);
        QCOMPARE(p.size(), timbrado ? 1 : 0);
        if (!timbrado)
            return;
        QVERIFY(p.first().XMLResultado.contains(u"UUID=\"%1\""_s.arg(p.first().UUID)));
        if (respondido)
            QCOMPARE(r.Timbre->UUID, p.first().UUID);

        const RespuestaTimbrado otra = consume(EKU, u"A"_s, cfd);
        QCOMPARE(otra.Codigo, u"307"_s);
        QVERIFY(otra.OperacionExitosa && otra.Timbre);
        QCOMPARE(otra.Timbre->UUID, p.first().UUID);
        QCOMPARE(otra.Timbre->XMLResultado, p.first().XMLResultado);
        QCOMPARE(cuenta(EKU, u"A"_s), std::pair(4, 1));
    }
};

QTEST_GUILESS_MAIN(TstPacSimulado)
#include "tst_pacsimulado.moc"
