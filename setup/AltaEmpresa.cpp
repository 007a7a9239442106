/*
 * Checks the data for a new company and gathers it into TDatosEmpresaNueva without writing
 * anything. datos runs the checks in a fixed order: e-mail, razón social, trade name, certificate,
 * régimen, then postal code. The first one that fails raises TError. The certificate is checked
 * through Signer calls, while the régimen and the address come from TCatalogosSat lookups. The
 * default logo is read from the resource package and re-encoded as PNG. The anonymous-namespace
 * helpers check presence and byte length and pick catalogue items by key.
 */
#include "AltaEmpresa.h"

#include "CatalogosSat.h"
#include "Constantes.h"
#include "Errores.h"
#include "Formato.h"
#include "Signer.h"
#include "Sistema.h"
#include "Utilerias.h"
#include "Validaciones.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QRegularExpression>

using namespace Constantes;

namespace {

// The prompts of the wizard's boxes, which its messages name.
const QString kNombreEmpresa = QStringLiteral("Nombre de la Empresa");
const QString kRazonSocial = QStringLiteral("Razón Social");
const QString kCorreo = QStringLiteral("Correo Electrónico");
const QString kCertificado = QStringLiteral("Certificado");

// Texts are stored as UTF-8 bytes: the wizard's boxes take no more than
// their columns hold.
void compruebaLargo(const QString &texto, const Esquema::Columna &columna, const QString &campo)
{
    // The length is counted in UTF-8 bytes, so a non-ASCII letter such as "Ñ" counts as two. In a
    // 10-byte column, 8 ASCII letters plus "Ñ" fit, but 9 ASCII letters plus "Ñ" (11 bytes) are
    // refused.
    if (texto.toUtf8().size() > columna.longitud)
        throw TError(ERR_CAMPO_LARGO.arg(campo).arg(columna.longitud));
}

void requerido(const QString &texto, const QString &campo)
{
    // Text made only of blanks counts as missing. The message is CAMPO_REQUERIDO with its CAMPO
    // placeholder replaced by the field's prompt.
    if (texto.trimmed().isEmpty())
        throw TError(QString(CAMPO_REQUERIDO).replace(CAMPO, campo));
}

// The list's item as the address panel chooses it by key: its "key - name"
// text, or the key itself when the list lacks it.
QString elige(const TListaCatalogo &lista, const QString &clave)
{
    if (clave.isEmpty())
        return {};
    // Keys are compared ignoring case and the first match wins. Falling back to the bare key keeps
    // a value in the address even when the list lacks that item.
    for (const TElementoCatalogo &e : lista)
        if (e.clave.compare(clave, Qt::CaseInsensitive) == 0)
            return e.texto();
    return clave;
}

} // namespace

namespace AltaEmpresa {

QString correoTitular(const QString &texto, QString &error)
{
    const QString correo = texto.trimmed().toLower();
    error.clear();
    // Only truly empty input gets ERR_MAIL_REQUERIDO. Blank-only input is empty after trimming and
    // goes on to validaCorreo instead.
    if (texto.isEmpty())
        error = ERR_MAIL_REQUERIDO;
    else if (!validaCorreo(correo))
        error = ERR_MAIL_NO_VALIDO;
    // An empty result always means refusal, so callers can test the returned value alone, as datos
    // does.
    return error.isEmpty() ? correo : QString();
}

TCertificadoSello compruebaCertificado(const QString &certificado, const QString &llave, const QString &password,
                                       const QDate &hoy)
{
    requerido(certificado, kCertificado);
    const QHash<QString, QString> info = Signer().getInformacionCertificado(certificado);
    // An empty information map is treated as an unreadable certificate.
    if (info.isEmpty())
        throw TError(ERR_CERT_ILEGIBLE.arg(certificado));
    if (info.value(CERT_INTENDEDKEYUSAGE) != CERT_CSD)
        throw TError(ERR_CERT_NO_CSD);
    TCertificadoSello r;
    // "RFC / CURP" for a natural person.
    r.rfc = info.value(CERT_OID_45).section(QLatin1Char('/'), 0, 0).trimmed();
    if (!esRfcValido(r.rfc))
        throw TError(ERR_CERT_RFC.arg(info.value(CERT_OID_45)));
    r.razon = info.value(CERT_OID_41).trimmed();
    r.numero = info.value(CERT_SERIALNUMBER).trimmed();
    r.vence = QDate::fromString(info.value(CERT_VALIDTOSTR), Qt::ISODate);
    // The key and its password must both be present before either Signer call. The key must open
    // with the password before its relation to the certificate is tested.
    if (llave.isEmpty())
        throw TError(ERR_LLAVE_PRIVADA_REQUERIDO);
    if (password.isEmpty())
        throw TError(ERR_PASS_CERTIFICADO_REQUERIDO);
    if (!Signer().verificaClave(llave, password))
        throw TError(ERR_CERT_LLAVE_PRIVADA);
    if (!Signer().getRelacion(certificado, llave, password))
        throw TError(ERR_CERT_RELACION);
    // An invalid hoy, as in the default QDate(), stands for today's UTC date. A certificate whose
    // last day is today still passes, because only a date before today is refused. An expiry date
    // that does not parse is refused too, and is shown as "?".
    const QDate dia = hoy.isValid() ? hoy : QDateTime::currentDateTimeUtc().date();
    if (!r.vence.isValid() || r.vence < dia)
        throw TError(ERR_CERT_VENCIDO.arg(r.vence.isValid() ? Formato::fecha(r.vence) : QStringLiteral("?")));
    return r;
}

QString regimenPorClave(const QString &clave, const QString &rfc)
{
    const QString buscada = clave.trimmed();
    if (buscada.isEmpty())
        return {};
    // The key is compared exactly after trimming, only among the régimenes getRegimenes gives for
    // this RFC. A key listed only for the other kind of person therefore yields empty.
    for (const TElementoCatalogo &r : TCatalogosSat::getRegimenes(rfc))
        if (r.clave == buscada)
            return r.texto();
    return {};
}

std::optional<TDatosDireccion> direccionDeCodigoPostal(const QString &codigoPostal)
{
    // The code must be exactly five ASCII digits after trimming: " 06600 " passes, while "6600" or
    // "06600-1" gives nullopt before any catalogue read.
    static const QRegularExpression cinco(QStringLiteral("^[0-9]{5}$"));
    const QString cp = codigoPostal.trimmed();
    if (!cinco.match(cp).hasMatch())
        return std::nullopt;
    const QStringList lineas = TCatalogosSat::getCodigoPostalByCP(cp);
    if (lineas.isEmpty())
        return std::nullopt;
    QHash<QString, QString> v;
    // Each line is split at its first "=" into name and value, so a value may itself hold "=". A
    // later line with the same name replaces an earlier one.
    for (const QString &linea : lineas)
        v.insert(linea.section(QLatin1Char('='), 0, 0), linea.section(QLatin1Char('='), 1));
    // Every code of the catalogue lies in México.
    const QString mexico = QStringLiteral("MEX");
    const QString estado = v.value(QStringLiteral("ESTADOCLAVE"));
    TDatosDireccion d;
    d.pais = elige(TCatalogosSat::getPaises(), mexico);
    d.estado = elige(TCatalogosSat::getEstados(mexico), estado);
    // Municipalities and localities are listed by the state key, so an empty state key makes both
    // lookups use an empty key.
    d.municipio = elige(TCatalogosSat::getMunicipios(estado), v.value(QStringLiteral("MUNICIPIOCLAVE")));
    d.localidad = elige(TCatalogosSat::getLocalidades(estado), v.value(QStringLiteral("LOCALIDADCLAVE")));
    d.codigoPostal = v.value(QStringLiteral("CODIGOPOSTAL"));
    // A code with a single colonia leaves nothing to choose.
    const TListaCatalogo colonias = TCatalogosSat::getColonias(cp);
    // With no colonia or with several, the colonia is left empty.
    if (colonias.size() == 1)
        d.colonia = colonias.constFirst().nombre;
    return d;
}

QByteArray logoPorDefecto()
{
    QByteArray original;
    try {
        // A null stream leaves original empty. QImage::fromData then yields a null image, and the
        // result is empty.
        if (const auto stream = obtenRecurso(IMG_EMPRESA_DEFAULT, Sistema::exePath))
            original = stream->readAll();
    } catch (const std::exception &) {
        return {}; // the company then keeps no logo, as an imported one
    }
    const QImage imagen = QImage::fromData(original);
    if (imagen.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG save returns empty rather than a partly written buffer.
    return imagen.save(&buffer, "PNG") ? png : QByteArray();
}

TDatosEmpresaNueva datos(const TSolicitud &s)
{
    TDatosEmpresaNueva d;
    QString error;
    d.email = correoTitular(s.email, error);
    // correoTitular fills error whenever it returns empty, so that message is what gets thrown.
    if (d.email.isEmpty())
        throw TError(error);
    compruebaLargo(d.email, Esquema::USUARIO_COLUMNAS[Esquema::USUARIO_EMAIL], kCorreo);
    d.password = s.password;

    requerido(s.razonSocial, kRazonSocial);
    d.razon = s.razonSocial.trimmed();
    compruebaLargo(d.razon, Esquema::DATOSFISCALES_COLUMNAS[Esquema::DATOSFISCALES_RAZON], kRazonSocial);
    // A blank trade name falls back to the razón social, which must then also fit the company-name
    // column.
    d.nombreEmpresa = s.nombre.trimmed().isEmpty() ? d.razon : s.nombre.trimmed();
    compruebaLargo(d.nombreEmpresa, Esquema::NEGOCIO_COLUMNAS[Esquema::NEGOCIO_NOMBRE], kNombreEmpresa);

    // No hoy is passed, so expiry is checked against the current UTC date.
    const TCertificadoSello sello = compruebaCertificado(s.certificado, s.llave, s.passwordLlave);
    d.rfc = sello.rfc;
    d.certificado = s.certificado;
    d.llave = s.llave;
    d.passwordLlave = s.passwordLlave;

    requerido(s.regimen, REGIMEN_FISCAL);
    const QString regimen = regimenPorClave(s.regimen, d.rfc);
    if (regimen.isEmpty())
        throw TError(ERR_REGIMEN_CLAVE.arg(s.regimen.trimmed(), d.rfc));
    d.regimen = regimen;

    requerido(s.codigoPostal, CMB_CODIGOPOSTAL);
    const auto direccion = direccionDeCodigoPostal(s.codigoPostal);
    if (!direccion)
        throw TError(ERR_CODIGO_POSTAL_CATALOGO.arg(s.codigoPostal.trimmed()));
    // Only the catalogue fields and the postal code are filled, so street and numbers stay empty
    // in the stored address.
    d.domicilio = CreaEmpresa::direccionCapturada(*direccion);
    d.logo = logoPorDefecto();
    return d;
}

} // namespace AltaEmpresa
