#include "ServicioEscritorio.h"

#include "Errores.h"
#include "Settings.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamWriter>
#include <cmath>
#include <variant>

using namespace ServicioEscritorio;

QString ServicioEscritorio::direccionPorDefecto()
{
    return TSettings::texto(Ajuste::WsDireccion);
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
}

} // namespace

TTransporteSoap::TTransporteSoap()
{
    double segundos = TSettings::valor(Ajuste::WsTiempoLimiteSegundos).toDouble();
    if (!(segundos > 0) || segundos > 3600)
        segundos = TSettings::porDefecto(Ajuste::WsTiempoLimiteSegundos).toDouble();
    m_tiempoLimiteMs = int(std::lround(segundos * 1000));
    m_permiteHttp = TSettings::valor(Ajuste::WsPermiteHttp).toBool();
}

TTransporteSoap::Respuesta TTransporteSoap::envia(const QUrl &direccion, const QString &accion,
                                                  const QByteArray &cuerpo) const
{
    compruebaDireccion(direccion, m_permiteHttp);

    // Made here so that it belongs to the calling thread; TLS certificates are
    // verified as Qt does by default.
    QNetworkAccessManager red;
    QNetworkRequest peticion(direccion);
    // A redirected POST would lose its body; the service has one address.
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> respuesta;
    if (accion.isEmpty()) {
        respuesta.reset(red.get(peticion));
    } else {
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
        peticion.setRawHeader(QByteArrayLiteral("SOAPAction"), '"' + accion.toUtf8() + '"');
        respuesta.reset(red.post(peticion, cuerpo));
    }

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
    reloj.start(m_tiempoLimiteMs);
    if (!respuesta->isFinished())
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    reloj.stop();

    if (agotado) {
        respuesta->abort();
        throw TError(
            QStringLiteral("El servicio de timbrado (%1) no respondió dentro del límite de %2 s (%3 en Tabulo.ini).")
                .arg(muestra(direccion), QString::number(m_tiempoLimiteMs / 1000.0),
                     TSettings::clave(Ajuste::WsTiempoLimiteSegundos)));
    }
    Respuesta r;
    r.estadoHttp = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r.estadoHttp == 0)
        throw TError(QStringLiteral("No se pudo comunicar con el servicio de timbrado (%1): %2")
                         .arg(muestra(direccion), respuesta->errorString()));
    r.motivo = respuesta->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    r.cuerpo = respuesta->readAll();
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
        const TTransporteSoap::Respuesta r = m_transporte->envia(destino(), accion, sobre(operacion, todos));

        QDomDocument doc;
        const bool xml = bool(doc.setContent(r.cuerpo, true));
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
            throw TError(QStringLiteral("El servicio de timbrado respondió con el error HTTP %1 en %2: %3")
                             .arg(QString::number(r.estadoHttp), operacion, recorta(r.motivo)));
        if (cuerpo.isNull())
            invalida(QStringLiteral("la respuesta a %1 no es un sobre SOAP.").arg(operacion));
        for (QDomElement e = cuerpo.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.namespaceURI() == NS_OPERACION)
                return e;
        return {};
    }

    // The address to post to; through the description, read once.
    QUrl destino()
    {
        if (!m_porDescripcion)
            return m_direccion;
        const TTransporteSoap::Respuesta r = m_transporte->envia(m_direccion, QString(), QByteArray());
        if (r.estadoHttp != 200)
            throw TError(QStringLiteral("No se pudo leer la descripción del servicio de timbrado (%1): HTTP %2 %3")
                             .arg(muestra(m_direccion), QString::number(r.estadoHttp), recorta(r.motivo)));
        const QString NS_WSDL = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
        const QString NS_WSDL_SOAP = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
        QDomDocument doc;
        doc.setContent(r.cuerpo, true);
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
        m_direccion = QUrl(ubicacion, QUrl::StrictMode);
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
