#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QDomDocument;

// The PAC's desktop stamping service as its client sees it. The wire contract
// is ServicioEscritorio.wsdl beside this file: document/literal SOAP 1.1,
// one wrapper element per operation, the result's members in the data-contract
// namespace. Members absent from an answer read as empty text, zero, false,
// no object or an empty array.

namespace ServicioEscritorio {
inline const QString NS_OPERACION = QStringLiteral("http://tempuri.org/");
inline const QString NS_CONTRATO = QStringLiteral("http://schemas.datacontract.org/2004/07/ZEB.Desk.CFDI33");
inline const QString NS_ARREGLOS = QStringLiteral("http://schemas.microsoft.com/2003/10/Serialization/Arrays");
inline const QString NS_SOBRE = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString ACCION = QStringLiteral("http://tempuri.org/IServicioEscritorio/%operationName%");
inline const QString SERVICIO = QStringLiteral("ServicioEscritorio");
inline const QString PUERTO = QStringLiteral("BasicHttpBinding_IServicioEscritorio");

// The service address of the settings (timbrado/direccion).
QString direccionPorDefecto();

// Deeper answers are refused: the contract's deepest member is seven levels
// down, and a DOM built from a deep enough document costs far more time and
// memory than its size suggests.
inline constexpr int PROFUNDIDAD_MAXIMA = 64;

enum class LecturaXml {
    Valida,
    MalFormada,
    ConDtd, // a SOAP message carries no document type declaration
    DemasiadoProfunda,
    PlazoVencido,
};

// Reads an answer into doc, with namespaces. A streaming pass first refuses,
// in linear time, a DTD and elements nested deeper than PROFUNDIDAD_MAXIMA;
// only then is the DOM built. Both passes stop once the deadline has passed.
LecturaXml leeXml(const QByteArray &xml, const QDeadlineTimer &plazo, QDomDocument *doc);
} // namespace ServicioEscritorio

using ArrayOfstring = QStringList;

struct DatosTimbre {
    QString FechaTimbrado;
    QString NoCertificadoSAT;
    QString SelloCFD;
    QString SelloSAT;
    QString UUID;
    QString XMLResultado;
};

struct DatosCancelacion {
    QString Codigo;
    QDateTime FechaCancelacion;
    QString UUID;
};

struct SerieCreditos {
    int Creditos = 0;
    QString Serie;
};

struct DatosComprobante {
    QString FechaTimbrado;
    QString Folio;
    QString Serie;
    QString UUID;
};

struct RespuestaTimbradoBase {
    QString Codigo;
    QString MensajeError;
    QString MensajeErrorDetalle;
    bool OperacionExitosa = false;
};

struct RespuestaTimbrado : RespuestaTimbradoBase {
    QString CodigoDeConfirmacion;
    int Creditos = 0;
    std::optional<DatosTimbre> Timbre;
    QString XMLResultado;
};

struct RespuestaCancelacion : RespuestaTimbradoBase {
    QList<DatosCancelacion> DetallesCancelacion;
    QString XMLAcuse;
};

struct RespuestaPFX : RespuestaTimbradoBase {
    QString PFX;
};

struct RespuestaObtieneTimbres : RespuestaTimbradoBase {
    int Creditos = 0;
    int Pendientes = 0;
};

struct RespuestaConsultaTimbres : RespuestaTimbradoBase {
    QList<DatosTimbre> Comprobantes;
};

struct RespuestaSerie : RespuestaTimbradoBase {
    QList<SerieCreditos> Series;
};

struct RespuestaRFC : RespuestaTimbradoBase {
    QString RFC;
};

struct RespuestaComprobante : RespuestaTimbradoBase {
    QList<DatosComprobante> Comprobantes;
};

// Posts SOAP envelopes over Qt Network. Every request makes its own network
// manager in the calling thread and waits for it in a local event loop, so
// one transport serves any thread (one call at a time). Raises TError when
// the address is refused (another scheme, or plain HTTP to anything but this
// machine), the service cannot be reached, redirects, answers with more than
// the size limit, or does not finish within the deadline. Redirects are never
// followed: the account goes to the configured address only.
class TTransporteSoap
{
public:
    // Time limit, size limit and plain-HTTP permission from the settings.
    TTransporteSoap();

    struct Respuesta {
        int estadoHttp = 0;
        QString motivo; // the status line's reason
        QByteArray cuerpo;
    };

    // The deadline of one call, from now: connecting, sending, reading and
    // parsing the answer all fit in it.
    QDeadlineTimer plazo() const;

    // POST with the SOAPAction header; an empty action makes a GET.
    Respuesta envia(const QUrl &direccion, const QString &accion, const QByteArray &cuerpo,
                    const QDeadlineTimer &plazo) const;
    Respuesta envia(const QUrl &direccion, const QString &accion, const QByteArray &cuerpo) const
    {
        return envia(direccion, accion, cuerpo, plazo());
    }

    // The text of the error raised when the deadline passes; detalle says
    // what was under way.
    QString mensajeTiempoAgotado(const QUrl &direccion, const QString &detalle = QString()) const;

    int tiempoLimiteMs() const { return m_tiempoLimiteMs; }
    void setTiempoLimiteMs(int ms) { m_tiempoLimiteMs = ms; }
    qint64 tamanoMaximo() const { return m_tamanoMaximo; }
    void setTamanoMaximo(qint64 bytes) { m_tamanoMaximo = bytes; }
    bool permiteHttp() const { return m_permiteHttp; }
    void setPermiteHttp(bool permite) { m_permiteHttp = permite; }

private:
    int m_tiempoLimiteMs;
    qint64 m_tamanoMaximo; // bytes of an answer's body
    bool m_permiteHttp;
};

// The port type. Every operation raises TError on a transport failure, an
// HTTP error or a SOAP fault (carrying its text); a business failure returns
// normally with OperacionExitosa false. An answer without a result object
// gives std::nullopt.
class IServicioEscritorio
{
public:
    virtual ~IServicioEscritorio();

    virtual std::optional<RespuestaTimbrado> AgregaCliente(const QString &usuario, const QString &password,
                                                           const QString &RFC, const QString &Serie, int Creditos) = 0;
    virtual std::optional<RespuestaSerie> ObtieneSeries(const QString &usuario, const QString &password,
                                                        const QString &RFC) = 0;
    virtual std::optional<RespuestaTimbrado> ConsumeTimbre(const QString &usuario, const QString &password,
                                                           const QString &RFC, const QString &Serie,
                                                           const QString &CFD) = 0;
    virtual std::optional<RespuestaCancelacion> CancelaCFDI(const QString &usuario, const QString &password,
                                                            const QString &RFCEmisor, const QString &SerieEmisor,
                                                            const ArrayOfstring &listaUUID,
                                                            const QString &certificadoPKCS12_Base64,
                                                            const QString &passwordPKCS12) = 0;
    virtual std::optional<RespuestaConsultaTimbres> ConfirmaRecepcion(const QString &usuario, const QString &password,
                                                                      const QString &RFCEmisor, const QString &Serie,
                                                                      const QString &UUID) = 0;
    virtual std::optional<RespuestaConsultaTimbres> ObtieneXMLPendientes(const QString &usuario,
                                                                         const QString &password,
                                                                         const QString &RFCEmisor,
                                                                         const QString &Serie) = 0;
    virtual std::optional<RespuestaTimbrado> ConsumeCFDIRetenciones(const QString &usuario, const QString &password,
                                                                    const QString &RFC, const QString &Serie,
                                                                    const QString &CFD) = 0;
    virtual std::optional<RespuestaCancelacion>
    CancelaCFDIRetenciones(const QString &usuario, const QString &password, const QString &RFCEmisor,
                           const QString &SerieEmisor, const ArrayOfstring &listaUUID,
                           const QString &certificadoPKCS12_Base64, const QString &passwordPKCS12) = 0;
    virtual bool ValidarFirmaCarta(const QString &usuario, const QString &password, const QString &rFC) = 0;
    virtual std::optional<RespuestaPFX> GenerarPfx(const QString &usuario, const QString &password,
                                                   const QString &rFCEmisor, const QString &llavePublicaBase64,
                                                   const QString &llavePrivadaBase64,
                                                   const QString &passwordCertificado) = 0;
    virtual std::optional<RespuestaObtieneTimbres> ObtieneTimbres(const QString &usuario, const QString &password,
                                                                  const QString &RFC, const QString &Serie) = 0;
    // totalRegistros is sent and read back from the answer.
    virtual std::optional<RespuestaComprobante>
    ObtieneComprobantes(const QString &usuario, const QString &password, const QString &RFC, const QString &Serie,
                        int filaInicial, int filaFinal, const QDateTime &fechaInicial, const QDateTime &fechaFinal,
                        int &totalRegistros) = 0;
    virtual std::optional<RespuestaRFC> ValidarRFC(const QString &usuario, const QString &password,
                                                   const QString &RFC) = 0;
};

// A proxy of the service. An empty address means the settings' address (with
// "?wsdl" when useDescription is true). With useDescription the proxy reads
// the service description first and posts to the address of the port
// BasicHttpBinding_IServicioEscritorio of the service ServicioEscritorio,
// which must be on the same server (scheme, host and port) as the
// description; otherwise it posts straight to the address. An answer that
// cannot be read (not XML, a DTD, nested too deep) is never taken for a
// result. Without a transport the proxy makes one of its own that lives as
// long as it does; a given transport stays the caller's.
std::unique_ptr<IServicioEscritorio> GetIServicioEscritorio(bool useDescription = false,
                                                            const QString &serviceAddress = QString(),
                                                            TTransporteSoap *soapTransport = nullptr);
