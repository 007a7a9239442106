#include "ServicioEscritorio.h"

#include "Errores.h"
#include "Formato.h"
#include "Settings.h"

#include <QBuffer>
#include <QDomDocument>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <variant>

using namespace ServicioEscritorio;

QString ServicioEscritorio::direccionPorDefecto()
{
    return TSettings::texto(Ajuste::WsDireccion);
}

namespace {

// Whether plain HTTP may go to this host: this machine's loopback only
// (127.0.0.0/8, ::1, "localhost").
bool esEquipoLocal(const QString &anfitrion)
{
    if (anfitrion.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress direccion(anfitrion);
    return !direccion.isNull() && direccion.isLoopback();
}

// The answer as the DOM builder reads it: it runs dry once the deadline has
// passed, so building a large document cannot outlast the call's limit.
class TLecturaConPlazo final : public QBuffer
{
public:
    TLecturaConPlazo(const QByteArray &datos, const QDeadlineTimer &plazo) : m_plazo(plazo)
    {
        setData(datos);
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char *datos, qint64 maximo) override
    {
        if (m_plazo.hasExpired())
            return -1;
        return QBuffer::readData(datos, std::min<qint64>(maximo, 64 * 1024));
    }

private:
    QDeadlineTimer m_plazo;
};

} // namespace

LecturaXml ServicioEscritorio::leeXml(const QByteArray &xml, const QDeadlineTimer &plazo, QDomDocument *doc)
{
    if (plazo.hasExpired())
        return LecturaXml::PlazoVencido;
    {
        QXmlStreamReader lector(xml);
        int profundidad = 0;
        for (quint32 tokens = 1; !lector.atEnd(); ++tokens) {
            switch (lector.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++profundidad > PROFUNDIDAD_MAXIMA)
                    return LecturaXml::DemasiadoProfunda;
                break;
            case QXmlStreamReader::EndElement: --profundidad; break;
            case QXmlStreamReader::DTD: return LecturaXml::ConDtd;
            default: break;
            }
            if (tokens % 256 == 0 && plazo.hasExpired())
                return LecturaXml::PlazoVencido;
        }
        if (lector.hasError())
            return LecturaXml::MalFormada;
    }
    TLecturaConPlazo datos(xml, plazo);
    QXmlStreamReader lector(&datos);
    const bool leido = doc->setContent(&lector, true);
    if (plazo.hasExpired())
        return LecturaXml::PlazoVencido;
    return leido ? LecturaXml::Valida : LecturaXml::MalFormada;
}

IServicioEscritorio::~IServicioEscritorio() = default;

namespace {

const QString NS_XSI = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

QString muestra(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

// Outside text in a message: one line, not too long.
QString recorta(QString s)
{
    s = s.simplified();
    return s.size() > 300 ? s.left(300) + QStringLiteral("…") : s;
}

QString mib(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', bytes % (1024 * 1024) == 0 ? 0 : 1);
}

// Refused before any byte is sent. Plain HTTP would carry the service account
// in clear: it is for a stand-in on this very machine only.
void compruebaDireccion(const QUrl &url, bool permiteHttp)
{
    const QString esquema = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (esquema != QStringLiteral("https") && esquema != QStringLiteral("http")))
        throw TError(QStringLiteral("La dirección del servicio de timbrado no es válida: \"%1\".").arg(muestra(url)));
    if (esquema == QStringLiteral("http") && !permiteHttp)
        throw TError(
            QStringLiteral("La dirección del servicio de timbrado (%1) usa HTTP sin cifrar; solo se permite con "
                           "%2=true en Tabulo.ini.")
                .arg(muestra(url), TSettings::clave(Ajuste::WsPermiteHttp)));
    if (esquema == QStringLiteral("http") && !esEquipoLocal(url.host()))
        throw TError(QStringLiteral("La dirección del servicio de timbrado (%1) usa HTTP sin cifrar hacia otro equipo: "
                                    "%2=true solo permite HTTP hacia este mismo equipo (127.0.0.1, ::1 o localhost), "
                                    "porque la cuenta del servicio viajaría sin cifrar. Use HTTPS.")
                         .arg(muestra(url), TSettings::clave(Ajuste::WsPermiteHttp)));
}

} // namespace

TTransporteSoap::TTransporteSoap()
{
    double segundos = TSettings::valor(Ajuste::WsTiempoLimiteSegundos).toDouble();
    if (!(segundos > 0) || segundos > 3600)
        segundos = TSettings::porDefecto(Ajuste::WsTiempoLimiteSegundos).toDouble();
    m_tiempoLimiteMs = int(std::lround(segundos * 1000));
    bool ok = false;
    qint64 megas = TSettings::valor(Ajuste::WsTamanoMaximoMiB).toLongLong(&ok);
    if (!ok || megas < 1 || megas > 4096)
        megas = TSettings::porDefecto(Ajuste::WsTamanoMaximoMiB).toLongLong();
    m_tamanoMaximo = megas * 1024 * 1024;
    m_permiteHttp = TSettings::valor(Ajuste::WsPermiteHttp).toBool();
}

QDeadlineTimer TTransporteSoap::plazo() const
{
    return QDeadlineTimer(m_tiempoLimiteMs);
}

QString TTransporteSoap::mensajeTiempoAgotado(const QUrl &direccion, const QString &detalle) const
{
    const QString m = QStringLiteral(
                          "El servicio de timbrado (%1) no respondió dentro del límite de %2 s (%3 en Tabulo.ini)")
                          .arg(muestra(direccion), QString::number(m_tiempoLimiteMs / 1000.0),
                               TSettings::clave(Ajuste::WsTiempoLimiteSegundos));
    return detalle.isEmpty() ? m + QLatin1Char('.') : m + QStringLiteral(": ") + detalle + QLatin1Char('.');
}

TTransporteSoap::Respuesta TTransporteSoap::envia(const QUrl &direccion, const QString &accion,
                                                  const QByteArray &cuerpo, const QDeadlineTimer &plazo) const
{
    compruebaDireccion(direccion, m_permiteHttp);
    if (plazo.hasExpired())
        throw TError(mensajeTiempoAgotado(direccion));

    // Made here so that it belongs to the calling thread; TLS certificates are
    // verified as Qt does by default.
    QNetworkAccessManager red;
    // Nothing between this program and a stand-in on this machine.
    if (esEquipoLocal(direccion.host()))
        red.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest peticion(direccion);
    // Never followed: a redirected POST would lose its body, and the account
    // would go wherever the answer says.
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1, whose reading from the network waits while the read buffer is
    // full; and no compression, so that the bytes counted are the bytes kept.
    peticion.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    peticion.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    std::unique_ptr<QNetworkReply> respuesta;
    if (accion.isEmpty()) {
        respuesta.reset(red.get(peticion));
    } else {
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
        peticion.setRawHeader(QByteArrayLiteral("SOAPAction"), '"' + accion.toUtf8() + '"');
        respuesta.reset(red.post(peticion, cuerpo));
    }
    constexpr qint64 kBufferLectura = 64 * 1024;
    respuesta->setReadBufferSize(kBufferLectura);

    // The body is taken as it arrives and the transfer cut as soon as it
    // would pass the limit, announced or not: no more than the limit is ever
    // held.
    QByteArray recibido;
    QString excedido;
    const auto corta = [&](const QString &motivo) {
        if (!excedido.isEmpty())
            return;
        excedido = motivo;
        respuesta->abort();
    };
    const auto excede = [&](qint64 anunciado) {
        const QString limite = QStringLiteral("el límite de %1 MiB (%2 en Tabulo.ini)")
                                   .arg(mib(m_tamanoMaximo), TSettings::clave(Ajuste::WsTamanoMaximoMiB));
        corta(anunciado >= 0
                  ? QStringLiteral("La respuesta del servicio de timbrado (%1) anuncia %2 bytes, más que %3; se "
                                   "interrumpió sin recibirla.")
                        .arg(muestra(direccion), QString::number(anunciado), limite)
                  : QStringLiteral("La respuesta del servicio de timbrado (%1) excede %2; se interrumpió la "
                                   "transferencia.")
                        .arg(muestra(direccion), limite));
    };
    const auto lee = [&] {
        while (excedido.isEmpty() && respuesta->bytesAvailable() > 0) {
            const qint64 cabe = m_tamanoMaximo - recibido.size();
            if (cabe <= 0) {
                excede(-1);
                return;
            }
            const qint64 trozo = std::min(cabe, respuesta->bytesAvailable());
            if (recibido.capacity() < recibido.size() + trozo)
                recibido.reserve(std::min(m_tamanoMaximo, std::max<qint64>(2 * (recibido.size() + trozo), 64 * 1024)));
            recibido.append(respuesta->read(trozo));
        }
    };
    bool cabecera = false;
    // Its connections end before the state their handlers use.
    const QObject contexto;
    // Qt 6.4's network thread misses a read buffer size set before its request
    // exists, and then reads as fast as the peer sends; told again once the
    // socket is being opened, it holds back until this thread reads.
    QObject::connect(respuesta.get(), &QNetworkReply::socketStartedConnecting, &contexto,
                     [&] { respuesta->setReadBufferSize(kBufferLectura); });
    QObject::connect(respuesta.get(), &QNetworkReply::metaDataChanged, &contexto, [&] {
        cabecera = true;
        const QVariant largo = respuesta->header(QNetworkRequest::ContentLengthHeader);
        if (largo.isValid() && largo.toLongLong() > m_tamanoMaximo)
            excede(largo.toLongLong());
    });
    QObject::connect(respuesta.get(), &QNetworkReply::readyRead, &contexto, lee);

    // The caller's thread keeps processing events (a window keeps painting)
    // but no user input reaches it while the call is under way.
    QEventLoop bucle;
    QTimer reloj;
    reloj.setSingleShot(true);
    bool agotado = false;
    QObject::connect(respuesta.get(), &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    QObject::connect(&reloj, &QTimer::timeout, &bucle, [&] {
        agotado = true;
        bucle.quit();
    });
    reloj.start(int(std::max<qint64>(0, plazo.remainingTime())));
    if (!respuesta->isFinished())
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    reloj.stop();
    if (excedido.isEmpty() && !agotado)
        lee();

    if (!excedido.isEmpty())
        throw TError(excedido);
    if (agotado) {
        respuesta->abort();
        throw TError(mensajeTiempoAgotado(
            direccion, cabecera ? QStringLiteral("la respuesta no terminó de llegar (%1 bytes recibidos)")
                                      .arg(QString::number(recibido.size()))
                                : QString()));
    }
    Respuesta r;
    r.estadoHttp = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r.estadoHttp == 0)
        throw TError(Formato::conDetalle(
            QStringLiteral("No se pudo comunicar con el servicio de timbrado (%1).").arg(muestra(direccion)),
            respuesta->errorString()));
    if (r.estadoHttp >= 300 && r.estadoHttp <= 399) {
        const QUrl destino = respuesta->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        throw TError(QStringLiteral("El servicio de timbrado (%1) respondió con una redirección (HTTP %2)%3; no se "
                                    "sigue: la cuenta del servicio se envía solo a la dirección de %4 en Tabulo.ini.")
                         .arg(muestra(direccion), QString::number(r.estadoHttp),
                              destino.isEmpty() ? QString()
                                                : QStringLiteral(" hacia %1").arg(muestra(direccion.resolved(destino))),
                              TSettings::clave(Ajuste::WsDireccion)));
    }
    // A connection lost halfway leaves a cut answer, which must not be read.
    const QNetworkReply::NetworkError error = respuesta->error();
    if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure))
        throw TError(Formato::conDetalle(
            QStringLiteral("No se pudo comunicar con el servicio de timbrado (%1): la respuesta llegó incompleta.")
                .arg(muestra(direccion)),
            respuesta->errorString()));
    r.motivo = respuesta->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    r.cuerpo = std::move(recibido);
    return r;
}

namespace {

// ── Requests ──

struct Parametro {
    QString nombre;
    std::variant<QString, int, QDateTime, ArrayOfstring> valor;
};

QByteArray sobre(const QString &operacion, const QList<Parametro> &parametros)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeNamespace(NS_SOBRE, QStringLiteral("s"));
    w.writeStartElement(NS_SOBRE, QStringLiteral("Envelope"));
    w.writeStartElement(NS_SOBRE, QStringLiteral("Body"));
    w.writeDefaultNamespace(NS_OPERACION);
    w.writeStartElement(NS_OPERACION, operacion);
    for (const Parametro &p : parametros) {
        if (const auto *texto = std::get_if<QString>(&p.valor)) {
            w.writeTextElement(NS_OPERACION, p.nombre, *texto);
        } else if (const auto *numero = std::get_if<int>(&p.valor)) {
            w.writeTextElement(NS_OPERACION, p.nombre, QString::number(*numero));
        } else if (const auto *fecha = std::get_if<QDateTime>(&p.valor)) {
            w.writeTextElement(NS_OPERACION, p.nombre,
                               fecha->isValid() ? fecha->toString(Qt::ISODateWithMs)
                                                : QStringLiteral("0001-01-01T00:00:00"));
        } else {
            w.writeStartElement(NS_OPERACION, p.nombre);
            w.writeNamespace(NS_ARREGLOS, QStringLiteral("a"));
            for (const QString &item : std::get<ArrayOfstring>(p.valor))
                w.writeTextElement(NS_ARREGLOS, QStringLiteral("string"), item);
            w.writeEndElement();
        }
    }
    w.writeEndDocument();
    return xml;
}

// ── Answers, read by element name and namespace ──

QDomElement hijo(const QDomElement &padre, const QString &ns, const QString &nombre)
{
    for (QDomElement e = padre.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == nombre && e.namespaceURI() == ns)
            return e;
    return {};
}

QList<QDomElement> hijos(const QDomElement &padre, const QString &ns, const QString &nombre)
{
    QList<QDomElement> r;
    for (QDomElement e = padre.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == nombre && e.namespaceURI() == ns)
            r.append(e);
    return r;
}

bool nulo(const QDomElement &e)
{
    if (e.isNull())
        return true;
    const QString nil = e.attributeNS(NS_XSI, QStringLiteral("nil")).trimmed();
    return nil == QStringLiteral("true") || nil == QStringLiteral("1");
}

// Why an answer cannot be read.
QString razon(LecturaXml lectura)
{
    switch (lectura) {
    case LecturaXml::DemasiadoProfunda:
        return QStringLiteral("anida elementos a más de %1 niveles").arg(PROFUNDIDAD_MAXIMA);
    case LecturaXml::ConDtd:
        return QStringLiteral("trae una declaración de tipo de documento (DTD), que un mensaje SOAP no admite");
    case LecturaXml::MalFormada: return QStringLiteral("no es XML bien formado");
    case LecturaXml::PlazoVencido:
    case LecturaXml::Valida: break;
    }
    return {};
}

[[noreturn]] void invalida(const QString &que)
{
    throw TError(QStringLiteral("La respuesta del servicio de timbrado no es válida: %1").arg(que));
}

QString texto(const QDomElement &padre, const QString &nombre, const QString &ns = NS_CONTRATO)
{
    const QDomElement e = hijo(padre, ns, nombre);
    return nulo(e) ? QString() : e.text();
}

int entero(const QDomElement &padre, const QString &nombre, const QString &ns = NS_CONTRATO)
{
    const QDomElement e = hijo(padre, ns, nombre);
    if (nulo(e))
        return 0;
    bool ok = false;
    const int n = e.text().trimmed().toInt(&ok);
    if (!ok)
        invalida(QStringLiteral("%1 no es un número entero (\"%2\").").arg(nombre, recorta(e.text())));
    return n;
}

bool logico(const QDomElement &padre, const QString &nombre, const QString &ns = NS_CONTRATO)
{
    const QDomElement e = hijo(padre, ns, nombre);
    if (nulo(e))
        return false;
    const QString t = e.text().trimmed();
    if (t == QStringLiteral("true") || t == QStringLiteral("1"))
        return true;
    if (t == QStringLiteral("false") || t == QStringLiteral("0"))
        return false;
    invalida(QStringLiteral("%1 no es un valor lógico (\"%2\").").arg(nombre, recorta(t)));
}

QDateTime fecha(const QDomElement &padre, const QString &nombre)
{
    const QDomElement e = hijo(padre, NS_CONTRATO, nombre);
    return nulo(e) ? QDateTime() : QDateTime::fromString(e.text().trimmed(), Qt::ISODateWithMs);
}

// Items of an array member; a nil item reads as an empty one.
template <typename T, typename F>
QList<T> arreglo(const QDomElement &padre, const QString &miembro, const QString &item, F leeItem)
{
    QList<T> r;
    const QDomElement a = hijo(padre, NS_CONTRATO, miembro);
    if (!nulo(a))
        for (const QDomElement &e : hijos(a, NS_CONTRATO, item))
            r.append(nulo(e) ? T() : leeItem(e));
    return r;
}

void leeBase(const QDomElement &e, RespuestaTimbradoBase &r)
{
    r.Codigo = texto(e, QStringLiteral("Codigo"));
    r.MensajeError = texto(e, QStringLiteral("MensajeError"));
    r.MensajeErrorDetalle = texto(e, QStringLiteral("MensajeErrorDetalle"));
    r.OperacionExitosa = logico(e, QStringLiteral("OperacionExitosa"));
}

DatosTimbre leeDatosTimbre(const QDomElement &e)
{
    DatosTimbre d;
    d.FechaTimbrado = texto(e, QStringLiteral("FechaTimbrado"));
    d.NoCertificadoSAT = texto(e, QStringLiteral("NoCertificadoSAT"));
    d.SelloCFD = texto(e, QStringLiteral("SelloCFD"));
    d.SelloSAT = texto(e, QStringLiteral("SelloSAT"));
    d.UUID = texto(e, QStringLiteral("UUID"));
    d.XMLResultado = texto(e, QStringLiteral("XMLResultado"));
    return d;
}

DatosCancelacion leeDatosCancelacion(const QDomElement &e)
{
    DatosCancelacion d;
    d.Codigo = texto(e, QStringLiteral("Codigo"));
    d.FechaCancelacion = fecha(e, QStringLiteral("FechaCancelacion"));
    d.UUID = texto(e, QStringLiteral("UUID"));
    return d;
}

SerieCreditos leeSerieCreditos(const QDomElement &e)
{
    SerieCreditos s;
    s.Creditos = entero(e, QStringLiteral("Creditos"));
    s.Serie = texto(e, QStringLiteral("Serie"));
    return s;
}

DatosComprobante leeDatosComprobante(const QDomElement &e)
{
    DatosComprobante d;
    d.FechaTimbrado = texto(e, QStringLiteral("FechaTimbrado"));
    d.Folio = texto(e, QStringLiteral("Folio"));
    d.Serie = texto(e, QStringLiteral("Serie"));
    d.UUID = texto(e, QStringLiteral("UUID"));
    return d;
}

// The result object of an answer: its base members, then its own.
template <typename T, typename F>
std::optional<T> objeto(const QDomElement &resultado, F leePropios)
{
    if (nulo(resultado))
        return std::nullopt;
    T r;
    leeBase(resultado, r);
    leePropios(resultado, r);
    return r;
}

std::optional<RespuestaTimbrado> leeRespuestaTimbrado(const QDomElement &resultado)
{
    return objeto<RespuestaTimbrado>(resultado, [](const QDomElement &e, RespuestaTimbrado &r) {
        r.CodigoDeConfirmacion = texto(e, QStringLiteral("CodigoDeConfirmacion"));
        r.Creditos = entero(e, QStringLiteral("Creditos"));
        const QDomElement timbre = hijo(e, NS_CONTRATO, QStringLiteral("Timbre"));
        if (!nulo(timbre))
            r.Timbre = leeDatosTimbre(timbre);
        r.XMLResultado = texto(e, QStringLiteral("XMLResultado"));
    });
}

std::optional<RespuestaCancelacion> leeRespuestaCancelacion(const QDomElement &resultado)
{
    return objeto<RespuestaCancelacion>(resultado, [](const QDomElement &e, RespuestaCancelacion &r) {
        r.DetallesCancelacion = arreglo<DatosCancelacion>(e, QStringLiteral("DetallesCancelacion"),
                                                          QStringLiteral("DatosCancelacion"), leeDatosCancelacion);
        r.XMLAcuse = texto(e, QStringLiteral("XMLAcuse"));
    });
}

std::optional<RespuestaConsultaTimbres> leeRespuestaConsultaTimbres(const QDomElement &resultado)
{
    return objeto<RespuestaConsultaTimbres>(resultado, [](const QDomElement &e, RespuestaConsultaTimbres &r) {
        r.Comprobantes = arreglo<DatosTimbre>(e, QStringLiteral("Comprobantes"), QStringLiteral("DatosTimbre"),
                                              leeDatosTimbre);
    });
}

// ── The proxy ──

class TServicioEscritorio final : public IServicioEscritorio
{
public:
    TServicioEscritorio(const QUrl &direccion, bool porDescripcion, TTransporteSoap *transporte,
                        std::unique_ptr<TTransporteSoap> propio)
        : m_direccion(direccion), m_porDescripcion(porDescripcion), m_transporte(transporte),
          m_propio(std::move(propio))
    {}

    std::optional<RespuestaTimbrado> AgregaCliente(const QString &usuario, const QString &password, const QString &RFC,
                                                   const QString &Serie, int Creditos) override
    {
        return leeRespuestaTimbrado(resultado(
            QStringLiteral("AgregaCliente"), usuario, password,
            {{QStringLiteral("RFC"), RFC}, {QStringLiteral("Serie"), Serie}, {QStringLiteral("Creditos"), Creditos}}));
    }

    std::optional<RespuestaSerie> ObtieneSeries(const QString &usuario, const QString &password,
                                                const QString &RFC) override
    {
        const QDomElement e = resultado(QStringLiteral("ObtieneSeries"), usuario, password,
                                        {{QStringLiteral("RFC"), RFC}});
        return objeto<RespuestaSerie>(e, [](const QDomElement &e, RespuestaSerie &r) {
            r.Series = arreglo<SerieCreditos>(e, QStringLiteral("Series"), QStringLiteral("SerieCreditos"),
                                              leeSerieCreditos);
        });
    }

    std::optional<RespuestaTimbrado> ConsumeTimbre(const QString &usuario, const QString &password, const QString &RFC,
                                                   const QString &Serie, const QString &CFD) override
    {
        return leeRespuestaTimbrado(
            resultado(QStringLiteral("ConsumeTimbre"), usuario, password,
                      {{QStringLiteral("RFC"), RFC}, {QStringLiteral("Serie"), Serie}, {QStringLiteral("CFD"), CFD}}));
    }

    std::optional<RespuestaCancelacion> CancelaCFDI(const QString &usuario, const QString &password,
                                                    const QString &RFCEmisor, const QString &SerieEmisor,
                                                    const ArrayOfstring &listaUUID,
                                                    const QString &certificadoPKCS12_Base64,
                                                    const QString &passwordPKCS12) override
    {
        return leeRespuestaCancelacion(
            resultado(QStringLiteral("CancelaCFDI"), usuario, password,
                      cancelacion(RFCEmisor, SerieEmisor, listaUUID, certificadoPKCS12_Base64, passwordPKCS12)));
    }

    std::optional<RespuestaConsultaTimbres> ConfirmaRecepcion(const QString &usuario, const QString &password,
                                                              const QString &RFCEmisor, const QString &Serie,
                                                              const QString &UUID) override
    {
        return leeRespuestaConsultaTimbres(resultado(QStringLiteral("ConfirmaRecepcion"), usuario, password,
                                                     {{QStringLiteral("RFCEmisor"), RFCEmisor},
                                                      {QStringLiteral("Serie"), Serie},
                                                      {QStringLiteral("UUID"), UUID}}));
    }

    std::optional<RespuestaConsultaTimbres> ObtieneXMLPendientes(const QString &usuario, const QString &password,
                                                                 const QString &RFCEmisor,
                                                                 const QString &Serie) override
    {
        return leeRespuestaConsultaTimbres(
            resultado(QStringLiteral("ObtieneXMLPendientes"), usuario, password,
                      {{QStringLiteral("RFCEmisor"), RFCEmisor}, {QStringLiteral("Serie"), Serie}}));
    }

    std::optional<RespuestaTimbrado> ConsumeCFDIRetenciones(const QString &usuario, const QString &password,
                                                            const QString &RFC, const QString &Serie,
                                                            const QString &CFD) override
    {
        return leeRespuestaTimbrado(
            resultado(QStringLiteral("ConsumeCFDIRetenciones"), usuario, password,
                      {{QStringLiteral("RFC"), RFC}, {QStringLiteral("Serie"), Serie}, {QStringLiteral("CFD"), CFD}}));
    }

    std::optional<RespuestaCancelacion> CancelaCFDIRetenciones(const QString &usuario, const QString &password,
                                                               const QString &RFCEmisor, const QString &SerieEmisor,
                                                               const ArrayOfstring &listaUUID,
                                                               const QString &certificadoPKCS12_Base64,
                                                               const QString &passwordPKCS12) override
    {
        return leeRespuestaCancelacion(
            resultado(QStringLiteral("CancelaCFDIRetenciones"), usuario, password,
                      cancelacion(RFCEmisor, SerieEmisor, listaUUID, certificadoPKCS12_Base64, passwordPKCS12)));
    }

    bool ValidarFirmaCarta(const QString &usuario, const QString &password, const QString &rFC) override
    {
        const QDomElement envoltura = llama(QStringLiteral("ValidarFirmaCarta"), usuario, password,
                                            {{QStringLiteral("rFC"), rFC}});
        return logico(envoltura, QStringLiteral("ValidarFirmaCartaResult"), NS_OPERACION);
    }

    std::optional<RespuestaPFX> GenerarPfx(const QString &usuario, const QString &password, const QString &rFCEmisor,
                                           const QString &llavePublicaBase64, const QString &llavePrivadaBase64,
                                           const QString &passwordCertificado) override
    {
        const QDomElement e = resultado(QStringLiteral("GenerarPfx"), usuario, password,
                                        {{QStringLiteral("rFCEmisor"), rFCEmisor},
                                         {QStringLiteral("llavePublicaBase64"), llavePublicaBase64},
                                         {QStringLiteral("llavePrivadaBase64"), llavePrivadaBase64},
                                         {QStringLiteral("passwordCertificado"), passwordCertificado}});
        return objeto<RespuestaPFX>(
            e, [](const QDomElement &e, RespuestaPFX &r) { r.PFX = texto(e, QStringLiteral("PFX")); });
    }

    std::optional<RespuestaObtieneTimbres> ObtieneTimbres(const QString &usuario, const QString &password,
                                                          const QString &RFC, const QString &Serie) override
    {
        const QDomElement e = resultado(QStringLiteral("ObtieneTimbres"), usuario, password,
                                        {{QStringLiteral("RFC"), RFC}, {QStringLiteral("Serie"), Serie}});
        return objeto<RespuestaObtieneTimbres>(e, [](const QDomElement &e, RespuestaObtieneTimbres &r) {
            r.Creditos = entero(e, QStringLiteral("Creditos"));
            r.Pendientes = entero(e, QStringLiteral("Pendientes"));
        });
    }

    std::optional<RespuestaComprobante> ObtieneComprobantes(const QString &usuario, const QString &password,
                                                            const QString &RFC, const QString &Serie, int filaInicial,
                                                            int filaFinal, const QDateTime &fechaInicial,
                                                            const QDateTime &fechaFinal, int &totalRegistros) override
    {
        const QDomElement envoltura = llama(QStringLiteral("ObtieneComprobantes"), usuario, password,
                                            {{QStringLiteral("RFC"), RFC},
                                             {QStringLiteral("Serie"), Serie},
                                             {QStringLiteral("filaInicial"), filaInicial},
                                             {QStringLiteral("filaFinal"), filaFinal},
                                             {QStringLiteral("fechaInicial"), fechaInicial},
                                             {QStringLiteral("fechaFinal"), fechaFinal},
                                             {QStringLiteral("totalRegistros"), totalRegistros}});
        const auto r = objeto<RespuestaComprobante>(
            hijo(envoltura, NS_OPERACION, QStringLiteral("ObtieneComprobantesResult")),
            [](const QDomElement &e, RespuestaComprobante &r) {
                r.Comprobantes = arreglo<DatosComprobante>(e, QStringLiteral("Comprobantes"),
                                                           QStringLiteral("DatosComprobante"), leeDatosComprobante);
            });
        totalRegistros = entero(envoltura, QStringLiteral("totalRegistros"), NS_OPERACION);
        return r;
    }

    std::optional<RespuestaRFC> ValidarRFC(const QString &usuario, const QString &password, const QString &RFC) override
    {
        const QDomElement e = resultado(QStringLiteral("ValidarRFC"), usuario, password,
                                        {{QStringLiteral("RFC"), RFC}});
        return objeto<RespuestaRFC>(
            e, [](const QDomElement &e, RespuestaRFC &r) { r.RFC = texto(e, QStringLiteral("RFC")); });
    }

private:
    static QList<Parametro> cancelacion(const QString &RFCEmisor, const QString &SerieEmisor,
                                        const ArrayOfstring &listaUUID, const QString &certificadoPKCS12_Base64,
                                        const QString &passwordPKCS12)
    {
        return {{QStringLiteral("RFCEmisor"), RFCEmisor},
                {QStringLiteral("SerieEmisor"), SerieEmisor},
                {QStringLiteral("listaUUID"), listaUUID},
                {QStringLiteral("certificadoPKCS12_Base64"), certificadoPKCS12_Base64},
                {QStringLiteral("passwordPKCS12"), passwordPKCS12}};
    }

    QDomElement resultado(const QString &operacion, const QString &usuario, const QString &password,
                          const QList<Parametro> &parametros)
    {
        return hijo(llama(operacion, usuario, password, parametros), NS_OPERACION,
                    operacion + QStringLiteral("Result"));
    }

    // One call: the answer's wrapper element (null when the body has none).
    // Every operation begins with the two account parameters.
    QDomElement llama(const QString &operacion, const QString &usuario, const QString &password,
                      const QList<Parametro> &parametros)
    {
        QList<Parametro> todos{{QStringLiteral("usuario"), usuario}, {QStringLiteral("password"), password}};
        todos.append(parametros);
        QString accion = ACCION;
        accion.replace(QStringLiteral("%operationName%"), operacion);
        // One deadline for the whole call, the description included.
        const QDeadlineTimer plazo = m_transporte->plazo();
        const QUrl direccion = destino(plazo);
        const TTransporteSoap::Respuesta r = m_transporte->envia(direccion, accion, sobre(operacion, todos), plazo);

        QDomDocument doc;
        const LecturaXml lectura = leeXml(r.cuerpo, plazo, &doc);
        if (lectura == LecturaXml::PlazoVencido)
            throw TError(
                m_transporte->mensajeTiempoAgotado(direccion, QStringLiteral("no se terminó de leer la respuesta")));
        // An error status names the failure better than an unreadable page.
        if (lectura != LecturaXml::Valida && lectura != LecturaXml::MalFormada && r.estadoHttp >= 200
            && r.estadoHttp <= 299)
            throw TError(QStringLiteral("La respuesta del servicio de timbrado a %1 no es válida: %2.")
                             .arg(operacion, razon(lectura)));
        const bool xml = lectura == LecturaXml::Valida;
        const QDomElement raiz = doc.documentElement();
        const bool esSobre = xml && raiz.localName() == QStringLiteral("Envelope") && raiz.namespaceURI() == NS_SOBRE;
        const QDomElement cuerpo = esSobre ? hijo(raiz, NS_SOBRE, QStringLiteral("Body")) : QDomElement();
        const QDomElement falla = hijo(cuerpo, NS_SOBRE, QStringLiteral("Fault"));
        if (!falla.isNull()) {
            QString texto = hijo(falla, QString(), QStringLiteral("faultstring")).text().trimmed();
            if (texto.isEmpty())
                texto = hijo(falla, QString(), QStringLiteral("faultcode")).text().trimmed();
            throw TError(QStringLiteral("El servicio de timbrado respondió con una falla en %1: %2")
                             .arg(operacion, recorta(texto)));
        }
        if (r.estadoHttp < 200 || r.estadoHttp > 299)
            throw TError(
                Formato::conDetalle(QStringLiteral("El servicio de timbrado respondió con el error HTTP %1 en %2.")
                                        .arg(QString::number(r.estadoHttp), operacion),
                                    recorta(r.motivo)));
        if (cuerpo.isNull())
            invalida(QStringLiteral("la respuesta a %1 no es un sobre SOAP.").arg(operacion));
        for (QDomElement e = cuerpo.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.namespaceURI() == NS_OPERACION)
                return e;
        return {};
    }

    // The address to post to; through the description, read once.
    QUrl destino(const QDeadlineTimer &plazo)
    {
        if (!m_porDescripcion)
            return m_direccion;
        const TTransporteSoap::Respuesta r = m_transporte->envia(m_direccion, QString(), QByteArray(), plazo);
        if (r.estadoHttp != 200)
            throw TError(QStringLiteral("No se pudo leer la descripción del servicio de timbrado (%1): HTTP %2 %3")
                             .arg(muestra(m_direccion), QString::number(r.estadoHttp), recorta(r.motivo)));
        const QString NS_WSDL = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
        const QString NS_WSDL_SOAP = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
        QDomDocument doc;
        const LecturaXml lectura = leeXml(r.cuerpo, plazo, &doc);
        if (lectura == LecturaXml::PlazoVencido)
            throw TError(m_transporte->mensajeTiempoAgotado(m_direccion,
                                                            QStringLiteral("no se terminó de leer la descripción")));
        if (lectura != LecturaXml::Valida)
            throw TError(QStringLiteral("La descripción del servicio de timbrado (%1) no es válida: %2.")
                             .arg(muestra(m_direccion), razon(lectura)));
        QString ubicacion;
        for (const QDomElement &s : hijos(doc.documentElement(), NS_WSDL, QStringLiteral("service")))
            if (s.attribute(QStringLiteral("name")) == SERVICIO)
                for (const QDomElement &p : hijos(s, NS_WSDL, QStringLiteral("port")))
                    if (p.attribute(QStringLiteral("name")) == PUERTO)
                        ubicacion =
                            hijo(p, NS_WSDL_SOAP, QStringLiteral("address")).attribute(QStringLiteral("location"));
        if (ubicacion.isEmpty())
            throw TError(
                QStringLiteral("La descripción del servicio de timbrado (%1) no tiene el puerto %2 del servicio %3.")
                    .arg(muestra(m_direccion), PUERTO, SERVICIO));
        // The account goes where the description was read, nowhere else.
        const QUrl puerto(ubicacion, QUrl::StrictMode);
        const auto numeroDePuerto = [](const QUrl &u) {
            return u.port(u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
        };
        if (puerto.scheme().compare(m_direccion.scheme(), Qt::CaseInsensitive) != 0
            || puerto.host().compare(m_direccion.host(), Qt::CaseInsensitive) != 0
            || numeroDePuerto(puerto) != numeroDePuerto(m_direccion))
            throw TError(QStringLiteral("La descripción del servicio de timbrado (%1) indica otro servidor para el "
                                        "servicio (%2); la cuenta del servicio solo se envía al servidor de la "
                                        "descripción.")
                             .arg(muestra(m_direccion), muestra(puerto)));
        m_direccion = puerto;
        m_porDescripcion = false;
        return m_direccion;
    }

    QUrl m_direccion;
    bool m_porDescripcion;
    TTransporteSoap *m_transporte;
    std::unique_ptr<TTransporteSoap> m_propio;
};

} // namespace

std::unique_ptr<IServicioEscritorio> GetIServicioEscritorio(bool useDescription, const QString &serviceAddress,
                                                            TTransporteSoap *soapTransport)
{
    QString direccion = serviceAddress;
    if (direccion.isEmpty()) {
        direccion = direccionPorDefecto();
        if (useDescription)
            direccion += QStringLiteral("?wsdl");
    }
    // A transport made here lives and dies with the proxy, also when the
    // proxy cannot be made.
    std::unique_ptr<TTransporteSoap> propio;
    if (!soapTransport) {
        propio = std::make_unique<TTransporteSoap>();
        soapTransport = propio.get();
    }
    return std::make_unique<TServicioEscritorio>(QUrl(direccion, QUrl::StrictMode), useDescription, soapTransport,
                                                 std::move(propio));
}
