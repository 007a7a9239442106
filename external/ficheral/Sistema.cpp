/*
 * Keeps the session state in namespace-level globals: the connection, the company, the user, the
 * user-company link and the chosen branch index. `initNegocio` and `initNuevoNegocio` fill this
 * state, and the `free…` functions and `cerrarSesion` clear it. `Conexion` must be set before a
 * company can be looked up. `actualizaSucursales` then needs both `Negocio` and `Conexion` to
 * place `sucursalIndex`. The permission checks read the link's encrypted permission string and
 * parse it as fields separated by `|`.
 */
#include "Sistema.h"

#include "Constantes.h"
#include "Errores.h"
#include "Signer.h"

#include <QStringList>

namespace Sistema {

QString exePath;
QString claveMarca;
QString marca;
QString numeroAutorizacionPac;
QString nameSistema;
QString dbSistema;
QString dbUsuariosSistema;

std::unique_ptr<TConexionSesion> Conexion;
std::unique_ptr<TNegocio> Negocio;
std::unique_ptr<TUsuario> Usuario;
std::unique_ptr<TUsuarionegocio> UsuarioNegocio;
int sucursalIndex = 0;

bool initNegocio(const QString &rfc, const AbreConexion &abreConexion)
{
    // The old company is dropped first, so a failed open leaves `Negocio` empty and the index at
    // 0. The previous `Conexion` is kept when no new one opens.
    freeNegocio();
    // An empty `std::function` is treated like an RFC that opens nothing.
    auto conexion = abreConexion ? abreConexion(rfc) : nullptr;
    if (!conexion)
        return false;
    Conexion = std::move(conexion);
    // The lookup runs on the newly moved-in connection, so the move has to come first.
    Negocio = TNegocio::getByRFC(rfc, *Conexion);
    actualizaSucursales();
    return Negocio != nullptr;
}

void initUsuario(const TUsuario &usuario)
{
    Usuario = std::make_unique<TUsuario>(usuario);
}

bool initNuevoNegocio(const TUsuarionegocio &usuarioNegocio)
{
    // The new link replaces any previous one. `Negocio` is cleared even if it cannot be reloaded,
    // so without `Conexion`, or with a company id of 0 or less, this returns false.
    UsuarioNegocio = std::make_unique<TUsuarionegocio>(usuarioNegocio);
    Negocio.reset();
    sucursalIndex = 0;
    if (Conexion && usuarioNegocio.getIdnegociofk() > 0)
        Negocio = TNegocio::getById(usuarioNegocio.getIdnegociofk(), *Conexion);
    // A user carried by the link wins over a database read. When neither source applies, the
    // previous `Usuario` is kept.
    if (const auto u = usuarioNegocio.getUsuario())
        Usuario = std::make_unique<TUsuario>(*u);
    else if (Conexion && usuarioNegocio.getIdusuariofk() > 0)
        Usuario = TUsuario::getById(usuarioNegocio.getIdusuariofk(), *Conexion);
    actualizaSucursales();
    return Negocio != nullptr;
}

bool permisoEnCadena(const QString &cadena, int codigo)
{
    // Field 0 is RFC + separator; fields 1 to 8 the flags in CODIGO_ order.
    if (codigo < 1 || codigo > 8)
        return false;
    // Example: for "RFC|TRUE|0|1", code 1 reads "TRUE" (true), code 2 reads "0" (false), code 3
    // reads "1" (true), and code 5 is past the end (false).
    const QStringList campos = cadena.split(QLatin1Char('|'));
    if (codigo >= campos.size())
        return false;
    const QString v = campos.at(codigo).trimmed();
    if (v.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    // Numbers as the usual text-to-boolean conversion reads them: 0 is false, any other true.
    bool ok = false;
    // Text that is neither TRUE/FALSE nor a number, such as "si", fails conversion and reads as
    // false.
    const qlonglong n = v.toLongLong(&ok);
    return ok && n != 0;
}

bool getPermiso(quint8 codigo)
{
    if (!UsuarioNegocio)
        return false;
    const QString cifrada = UsuarioNegocio->getNivelpermiso();
    // A link without a permission string holds no permission.
    if (cifrada.isEmpty())
        return false;
    return permisoEnCadena(Signer().decrypt(cifrada), codigo);
}

bool esDueno()
{
    if (!UsuarioNegocio || !Negocio || !Conexion)
        return false;
    // The owner is whichever link `getDueno` yields, compared by link id with the session's link.
    const auto dueno = TUsuarionegocio::getDueno(Negocio->getIdnegocio(), *Conexion);
    return dueno && dueno->getIdusuarionegocio() == UsuarioNegocio->getIdusuarionegocio();
}

void exigePermiso(quint8 codigo, int idNegocio)
{
    // Another company's id is refused as well.
    if (!getPermiso(codigo) || !UsuarioNegocio || UsuarioNegocio->getIdnegociofk() != idNegocio)
        throw TError(Constantes::ERROR_PERMISOS);
}

bool administraEmpresa()
{
    // An owner without the permissions right still administers the company.
    return getPermiso(Constantes::CODIGO_PERMISOS) || esDueno();
}

void actualizaSucursales()
{
    // Without a company or a connection there is no list, so the index goes back to 0.
    if (!Negocio || !Conexion) {
        sucursalIndex = 0;
        return;
    }
    // The branches are reloaded before the scan so the index refers to the current list.
    Negocio->cargaSucursales(*Conexion);
    const auto &lista = Negocio->getSucursales();
    for (int i = 0; i < int(lista.size()); ++i) {
        // The first branch numbered as the default wins.
        if (lista[i]->getNumerosucursal() == TSucursal::SUCURSAL_DEFAULT) {
            sucursalIndex = i;
            return;
        }
    }
    // With no default branch, the previous index is kept while it still fits. Example: index 3 on
    // a two-branch list becomes 0.
    if (sucursalIndex < 0 || sucursalIndex >= int(lista.size()))
        sucursalIndex = 0;
}

bool sesionValida()
{
    // `Usuario` and `Conexion` are not checked here.
    return Negocio && UsuarioNegocio;
}

void cerrarSesion()
{
    // The connection is released last, after the objects that were read through it.
    freeUsuario();
    freeNegocio();
    freeConexion();
}

void freeConexion()
{
    Conexion.reset();
}

void freeNegocio()
{
    Negocio.reset();
    sucursalIndex = 0;
}

void freeUsuario()
{
    Usuario.reset();
    UsuarioNegocio.reset();
}

} // namespace Sistema
