/*
 * Wraps each desktop stamping operation for its callers. Every method reads the account password
 * from the settings, builds a new proxy at the settings' address, insists on a result object, and
 * flattens the answer into a string list: the code, error message and error detail first, then the
 * operation's data only when OperacionExitosa is true. Each call runs inside sinSecretos, so a
 * TError whose text echoes a password or key is thrown again with those parts masked. Both classes
 * are handed to TRegistroClase by name, with a factory, while statics are initialized.
 */
#include "WsKmb.h"

#include "ClassRegistry.h"
#include "Errores.h"
#include "ServicioEscritorio.h"
#include "Settings.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

const TRegistroClase servicio(QStringLiteral("TWsServicio"), [] { return new TWsServicio; });
const TRegistroClase ventana(QStringLiteral("TWsFrm"), [] { return new TWsFrm; });

// A long secret (a private key, a PFX bundle) may come back cut: any stretch
// of it in the message counts.
bool contieneParte(const QString &mensaje, const QString &secreto)
{
    constexpr qsizetype kTramo = 24;
    // Windows are 24 characters long, start every 12 characters and lie wholly inside the secret.
    // Any copied stretch of 35 or more characters therefore contains a whole window, while a
    // shorter one may slip through.
    for (qsizetype i = 0; i + kTramo <= secreto.size(); i += kTramo / 2)
        if (mensaje.contains(QStringView(secreto).mid(i, kTramo)))
            return true;
    return false;
}

// A fault's text comes from outside and may echo what was sent: passwords
// and keys never reach a message.
template <typename F>
auto sinSecretos(std::initializer_list<QString> secretos, F llamada)
{
    // A TError with no secret in its text is rethrown as the same object by the bare throw. Any
    // other exception passes through untouched.
    try {
        return llamada();
    } catch (const TError &e) {
        QString mensaje = e.mensaje();
        bool cambio = false;
        for (const QString &s : secretos) {
            // A secret under 4 characters, such as an empty password, is never replaced literally.
            if (s.size() >= 4 && mensaje.contains(s)) {
                mensaje.replace(s, QStringLiteral("****"));
                cambio = true;
            }
            // Matching only a piece of a secret cannot show where that secret ends. So every
            // base64-looking run of 16 or more characters is masked, including runs that belong to
            // no secret.
            if (s.size() > 24 && contieneParte(mensaje, s)) {
                // Every run of base64 text long enough to be a piece of it.
                static const QRegularExpression base64(QStringLiteral("[A-Za-z0-9+/=]{16,}"));
                mensaje.replace(base64, QStringLiteral("****"));
                cambio = true;
            }
        }
        if (!cambio)
            throw;
        throw TError(mensaje);
    }
}

// Callers declare the result with auto, so it is copied before the temporary optional behind this
// reference goes away.
template <typename T>
const T &conResultado(const std::optional<T> &r, const QString &operacion)
{
    if (!r)
        throw TError(QStringLiteral("El servicio de timbrado no devolvió resultado en %1.").arg(operacion));
    return *r;
}

// These three entries lead every list, so any data starts at index 3. For example, a successful
// obtieneTimbres gives {Codigo, MensajeError, MensajeErrorDetalle, "120", "3"}.
QStringList estado(const RespuestaTimbradoBase &r)
{
    return {r.Codigo, r.MensajeError, r.MensajeErrorDetalle};
}

} // namespace

TWsFrm::TWsFrm(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Form2"));
    resize(640, 480);
}

TWsServicio::TWsServicio(QObject *parent) : QObject(parent) {}

QString TWsServicio::USUARIO_NVO()
{
    // Read on every call, so a changed setting applies to the next request.
    return TSettings::texto(Ajuste::WsUsuario);
}

QString TWsServicio::PASS_NVO()
{
    return TSettings::texto(Ajuste::WsPassword);
}

QStringList TWsServicio::obtieneSeries(const QString &rfc)
{
    // The password is read once, so the text that is sent is the same text that gets masked.
    const QString pass = PASS_NVO();
    return sinSecretos({pass}, [&] {
        // A new proxy is built per call, without reading the description first.
        const auto r = conResultado(GetIServicioEscritorio()->ObtieneSeries(USUARIO_NVO(), pass, rfc),
                                    QStringLiteral("ObtieneSeries"));
        QStringList lista = estado(r);
        if (r.OperacionExitosa)
            for (const SerieCreditos &s : r.Series)
                lista.append(s.Serie);
        return lista;
    });
}

QStringList TWsServicio::obtieneTimbres(const QString &rfc, const QString &serie)
{
    const QString pass = PASS_NVO();
    return sinSecretos({pass}, [&] {
        const auto r = conResultado(GetIServicioEscritorio()->ObtieneTimbres(USUARIO_NVO(), pass, rfc, serie),
                                    QStringLiteral("ObtieneTimbres"));
        QStringList lista = estado(r);
        if (r.OperacionExitosa)
            lista << QString::number(r.Creditos) << QString::number(r.Pendientes);
        return lista;
    });
}

QStringList TWsServicio::consumeTimbre(const QString &rfc, const QString &serie, const QString &cfd)
{
    const QString pass = PASS_NVO();
    return sinSecretos({pass}, [&] {
        const auto r = conResultado(GetIServicioEscritorio()->ConsumeTimbre(USUARIO_NVO(), pass, rfc, serie, cfd),
                                    QStringLiteral("ConsumeTimbre"));
        QStringList lista = estado(r);
        if (r.OperacionExitosa) {
            // An empty stamped document must not pass for a stamp.
            if (!r.Timbre || r.Timbre->XMLResultado.isEmpty() || r.Timbre->UUID.isEmpty())
                throw TError(QStringLiteral("El servicio de timbrado informó el timbrado como exitoso pero no devolvió "
                                            "el comprobante timbrado ni su UUID (código %1).")
                                 .arg(r.Codigo));
            // On success the list has five entries: the stamped XML at index 3 and its UUID at 4.
            lista << r.Timbre->XMLResultado << r.Timbre->UUID;
        }
        return lista;
    });
}

QStringList TWsServicio::generaPFX(const QString &rfc, const QString &cert, const QString &key, const QString &passCert)
{
    const QString pass = PASS_NVO();
    // The key is usually longer than 24 characters, which turns on the base64 masking. The cert
    // argument is not masked.
    return sinSecretos({pass, passCert, key}, [&] {
        const auto r = conResultado(GetIServicioEscritorio()->GenerarPfx(USUARIO_NVO(), pass, rfc, cert, key, passCert),
                                    QStringLiteral("GenerarPfx"));
        QStringList lista = estado(r);
        if (r.OperacionExitosa) {
            if (r.PFX.isEmpty())
                throw TError(QStringLiteral("El servicio de timbrado informó el PFX como generado pero no lo devolvió "
                                            "(código %1).")
                                 .arg(r.Codigo));
            lista << r.PFX;
        }
        return lista;
    });
}

bool TWsServicio::validarFirmaCarta(const QString &rfc)
{
    const QString pass = PASS_NVO();
    // Returns the service's bool as it stands, with no status list. Errors are masked like the
    // others.
    return sinSecretos({pass}, [&] { return GetIServicioEscritorio()->ValidarFirmaCarta(USUARIO_NVO(), pass, rfc); });
}

QStringList TWsServicio::confirmaComprobante(const QString &rfc, const QString &serie, const QString &uuid)
{
    const QString pass = PASS_NVO();
    return sinSecretos({pass}, [&] {
        // Only the status entries come back; any documents in the answer are dropped.
        return estado(conResultado(GetIServicioEscritorio()->ConfirmaRecepcion(USUARIO_NVO(), pass, rfc, serie, uuid),
                                   QStringLiteral("ConfirmaRecepcion")));
    });
}

QStringList TWsServicio::cancelaCFDI(const QString &rfc, const QString &serie, const QString &uuid,
                                     const QString &passPfx, const QString &pfx)
{
    const QString pass = PASS_NVO();
    // A PFX bundle longer than 24 characters turns on the base64 masking for this call.
    return sinSecretos({pass, passPfx, pfx}, [&] {
        // On the wire the bundle goes before its password.
        const auto r = conResultado(
            GetIServicioEscritorio()->CancelaCFDI(USUARIO_NVO(), pass, rfc, serie, ArrayOfstring{uuid}, pfx, passPfx),
            QStringLiteral("CancelaCFDI"));
        QStringList lista = estado(r);
        if (r.OperacionExitosa) {
            if (r.XMLAcuse.isEmpty())
                throw TError(QStringLiteral("El servicio de timbrado informó la cancelación como exitosa pero no "
                                            "devolvió el acuse (código %1).")
                                 .arg(r.Codigo));
            lista << r.XMLAcuse;
        }
        return lista;
    });
}

QStringList TWsServicio::obtieneXMLPendientes(const QString &rfc, const QString &serie)
{
    const QString pass = PASS_NVO();
    return sinSecretos({pass}, [&] {
        const auto r = conResultado(GetIServicioEscritorio()->ObtieneXMLPendientes(USUARIO_NVO(), pass, rfc, serie),
                                    QStringLiteral("ObtieneXMLPendientes"));
        QStringList lista = estado(r);
        if (r.OperacionExitosa)
            for (const DatosTimbre &d : r.Comprobantes)
                lista.append(d.XMLResultado);
        return lista;
    });
}
