#include "EnvioFactura.h"

#include "Clientes.h"
#include "Constantes.h"
#include "Correo.h"
#include "Errores.h"
#include "Settings.h"
#include "Validaciones.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Constantes;

namespace {

bool esCorreo(const QString &texto)
{
    static const QRegularExpression patron(ER_EMAIL, QRegularExpression::CaseInsensitiveOption);
    return patron.match(texto).hasMatch();
}

QByteArray lee(const QString &ruta)
{
    if (!QFileInfo(ruta).isFile())
        throw TError(ERR_ENVIO_FACTURA_ARCHIVO.arg(ruta));
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw TError(ERR_ENVIO_FACTURA_LECTURA.arg(ruta, f.errorString()));
    QByteArray datos = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw TError(ERR_ENVIO_FACTURA_LECTURA.arg(ruta, f.errorString()));
    return datos;
}

} // namespace

void EnvioFactura::envia(const TEnvioFactura &e)
{
    QStringList destinatarios;
    for (const QString &d : e.destinatarios) {
        const QString correo = d.trimmed();
        if (correo.isEmpty() || destinatarios.contains(correo, Qt::CaseInsensitive))
            continue;
        if (!esCorreo(correo))
            throw TError(ERR_ENVIO_FACTURA_CORREO.arg(correo));
        destinatarios.append(correo);
    }
    if (destinatarios.isEmpty())
        throw TError(ERR_ENVIO_FACTURA_SIN_DESTINATARIO);
    // The UUID names the attachments.
    const QString uuid = e.uuid.trimmed();
    if (!esUuidValido(uuid))
        throw TError(ERR_ENVIO_FACTURA_UUID.arg(uuid));
    const QString cuenta = TSettings::texto(Ajuste::SmtpCuenta).trimmed();
    if (!esCorreo(cuenta))
        throw TError(ERR_ENVIO_FACTURA_REMITENTE.arg(cuenta));

    TMensajeCorreo m;
    m.remitente = cuenta;
    m.nombreRemitente = e.empresa;
    m.destinatarios = destinatarios;
    const QString serieFolio = e.serieFolio.trimmed().isEmpty() ? uuid : e.serieFolio.trimmed();
    m.asunto = ENVIO_FACTURA_ASUNTO.arg(serieFolio);
    m.cuerpo = ENVIO_FACTURA_CUERPO.arg(serieFolio, uuid, e.empresa.simplified());
    m.adjuntos = {{uuid + QStringLiteral(".xml"), QStringLiteral("application/xml"), lee(e.rutaXml)},
                  {uuid + QStringLiteral(".pdf"), QStringLiteral("application/pdf"), lee(e.rutaPdf)}};
    try {
        Correo::envia(m, TSettings::texto(Ajuste::SmtpServidor), cuenta, TSettings::texto(Ajuste::SmtpCredencial),
                      false);
    } catch (const TError &error) {
        throw TError(ERR_ENVIO_FACTURA.arg(serieFolio) + QLatin1Char(' ') + error.mensaje());
    }
}

QStringList EnvioFactura::correosDelCliente(TConexionSesion &c, int idNegocio, const QString &rfc)
{
    const QString buscado = rfc.trimmed();
    if (buscado.isEmpty())
        return {};
    for (const Clientes::TDatosCliente &d : Clientes::busca(c, idNegocio, buscado, 0, 10).filas)
        if (d.rfc.compare(buscado, Qt::CaseInsensitive) == 0)
            return Clientes::lee(c, idNegocio, d.id).correos;
    return {};
}
