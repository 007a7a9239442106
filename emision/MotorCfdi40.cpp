#include "MotorCfdi40.h"

#include "Constantes.h"
#include "EscrituraCfdi40.h"
#include "Revision.h"

#include <QDir>

namespace {

// The SAT's descriptions of the time zones of c_CodigoPostal.
QByteArray zonaDeHuso(const QString &huso)
{
    static const std::pair<const char *, const char *> zonas[] = {
        {"Tiempo del Centro", "America/Mexico_City"},
        {"Tiempo del Centro en Frontera", "America/Matamoros"},
        {"Tiempo del Pacífico", "America/Mazatlan"},
        {"Tiempo del Pacífico Sonora", "America/Hermosillo"},
        {"Tiempo del Pacífico en Frontera", "America/Ciudad_Juarez"},
        {"Tiempo del Noroeste en Frontera", "America/Tijuana"},
        {"Tiempo del Sureste", "America/Cancun"},
    };
    for (const auto &[descripcion, zona] : zonas)
        if (huso == QString::fromUtf8(descripcion))
            return zona;
    return "America/Mexico_City";
}

} // namespace

ECfdiRechazado::ECfdiRechazado(QList<TRechazo> rechazos)
    : TError([&] {
          QStringList m;
          for (const TRechazo &r : rechazos)
              m.append(r.mensaje);
          return m.join(QLatin1Char('\n'));
      }()),
      m_rechazos(std::move(rechazos))
{}

ECfdiRechazado::~ECfdiRechazado() = default;

QString ECfdiRechazado::nombreClase() const
{
    return QStringLiteral("ECfdiRechazado");
}

TMotorCfdi40::TMotorCfdi40(const QString &carpetaPrograma)
    : TMotorCfdi40(QDir(carpetaPrograma).filePath(QStringLiteral("sat")),
                   QDir(carpetaPrograma).filePath(QStringLiteral("Catalogos.db")))
{}

TMotorCfdi40::TMotorCfdi40(const QString &carpetaSat, const QString &rutaCatalogos)
    : m_recursos(carpetaSat), m_catalogos(rutaCatalogos)
{}

QTimeZone TMotorCfdi40::zonaHoraria(const QString &codigoPostal) const
{
    QTimeZone zona(zonaDeHuso(m_catalogos.husoCodigoPostal(codigoPostal)));
    if (!zona.isValid())
        zona = QTimeZone("America/Mexico_City");
    // Without the system's zone data: Mexico City's offset since 2022.
    return zona.isValid() ? zona : QTimeZone(-6 * 3600);
}

QString TMotorCfdi40::fechaTexto(const QDateTime &fecha, const QString &lugarExpedicion) const
{
    return fecha.toTimeZone(zonaHoraria(lugarExpedicion)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QList<TRechazo> TMotorCfdi40::revisa(const TFactura &factura, const QDateTime &fecha) const
{
    if (!fecha.isValid())
        return {rechazo(QStringLiteral("Comprobante/@Fecha"), Constantes::ERR_CFDI_FECHA)};
    const QDate dia = fecha.toTimeZone(zonaHoraria(factura.lugarExpedicion)).date();
    return revisaFactura(factura, m_catalogos, dia);
}

TImportesCfdi TMotorCfdi40::calcula(const TFactura &factura, const QDateTime &fecha) const
{
    if (!fecha.isValid())
        throw ECfdiRechazado({rechazo(QStringLiteral("Comprobante/@Fecha"), Constantes::ERR_CFDI_FECHA)});
    std::optional<TImportesCfdi> importes;
    const QDate dia = fecha.toTimeZone(zonaHoraria(factura.lugarExpedicion)).date();
    const QList<TRechazo> rechazos = revisaFactura(factura, m_catalogos, dia, &importes);
    if (!rechazos.isEmpty() || !importes)
        throw ECfdiRechazado(rechazos);
    return *importes;
}

TCfdiConstruido TMotorCfdi40::construye(const TFactura &factura, const QString &folio, const QDateTime &fecha,
                                        const TCertificadoSello &certificado) const
{
    QList<TRechazo> rechazos;
    std::optional<TImportesCfdi> importes;
    if (!fecha.isValid()) {
        rechazos.append(rechazo(QStringLiteral("Comprobante/@Fecha"), Constantes::ERR_CFDI_FECHA));
    } else {
        const QDate dia = fecha.toTimeZone(zonaHoraria(factura.lugarExpedicion)).date();
        rechazos = revisaFactura(factura, m_catalogos, dia, &importes);
        rechazos += certificado.revisa(factura.emisor.rfc, fecha, zonaHoraria(factura.lugarExpedicion));
    }
    const QString folioLimpio = folio.simplified();
    if (folioLimpio.size() > 40)
        rechazos.append(rechazo(QStringLiteral("Comprobante/@Folio"),
                                Constantes::ERR_CFDI_TEXTO_LARGO.arg(folioLimpio.size()).arg(40)));
    else if (folioLimpio.contains(QLatin1Char('|')))
        rechazos.append(rechazo(QStringLiteral("Comprobante/@Folio"), Constantes::ERR_CFDI_TEXTO_BARRA));
    if (!rechazos.isEmpty() || !importes)
        throw ECfdiRechazado(rechazos);

    TCfdiConstruido c;
    c.factura = factura;
    c.importes = *importes;
    c.folio = folioLimpio;
    c.fecha = fecha;
    c.fechaTexto = fechaTexto(fecha, factura.lugarExpedicion);
    c.noCertificado = certificado.noCertificado();
    c.certificado = certificado.certificadoBase64();
    c.xml = escribeCfdi40(factura, c.importes, {c.folio, c.fechaTexto, c.noCertificado, c.certificado, {}});
    const QStringList esquema = m_recursos.validaEsquema(c.xml);
    if (!esquema.isEmpty())
        throw ECfdiRechazado({rechazo(QStringLiteral("Comprobante"),
                                      Constantes::ERR_CFDI_ESQUEMA.arg(esquema.join(QStringLiteral("; "))))});
    return c;
}

TCfdiSellado TMotorCfdi40::sella(const TCfdiConstruido &c, const TCertificadoSello &certificado) const
{
    QByteArray cadena;
    try {
        cadena = m_recursos.cadenaOriginal(c.xml);
    } catch (const TError &e) {
        throw ECfdiRechazado({rechazo(QStringLiteral("Comprobante"), Constantes::ERR_CFDI_CADENA.arg(e.mensaje()))});
    }
    if (certificado.noCertificado() != c.noCertificado)
        throw ECfdiRechazado(
            {rechazo(QStringLiteral("Certificado"), Constantes::ERR_CFDI_LLAVE_RELACION.arg(c.noCertificado))});
    const QString sello = certificado.firma(cadena);
    // A seal that its own certificate does not verify would be refused by
    // every PAC: better never to hand it out.
    if (!certificado.verifica(cadena, sello))
        throw ECfdiRechazado(
            {rechazo(QStringLiteral("Certificado"), Constantes::ERR_CFDI_LLAVE_RELACION.arg(c.noCertificado))});
    TCfdiSellado s;
    s.xml = escribeCfdi40(c.factura, c.importes, {c.folio, c.fechaTexto, c.noCertificado, c.certificado, sello});
    s.cadenaOriginal = cadena;
    s.sello = sello;
    s.noCertificado = c.noCertificado;
    s.serie = c.factura.serie.simplified();
    s.folio = c.folio;
    s.fechaTexto = c.fechaTexto;
    s.importes = c.importes;
    return s;
}
