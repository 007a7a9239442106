/*
 * Lookups and link lists for the company, its branches, series, licences, certificate and regimes.
 * Each enlaces() names the foreign keys whose records load along with an entity, and each finder
 * builds Registro conditions on the entity's own table (alias "T") or on a joined one, returning
 * the first match or all matches. TNegocio::cargaColecciones fills the company's in-memory branch
 * list, each branch with its address, and then its regime list. inicializaSeriesFolios walks every
 * branch of a company and then every series of that branch to fill a five-column grid.
 */
#include "Negocio.h"

using namespace Esquema;
using Registro::Condicion;
using Registro::Union;

// Alias for the entity's own table in every condition; joined tables get their own alias, such as
// "D", "S" or "R", in the join and in the conditions that use it.
static const QString T = QStringLiteral("T");

// ── TNegocio ──

std::vector<TEntidad::Enlace> TNegocio::enlaces() const
{
    return {enlaceA<TContacto>(NEGOCIO_IDCONTACTOFK), enlaceA<TDatosfiscales>(NEGOCIO_IDDATOSFISCALESFK),
            enlaceA<TDireccion>(NEGOCIO_IDDIRECCIONFK)};
}

void TNegocio::cargaSucursales(TConexionSesion &c)
{
    // Clearing first means a company without a key ends with an empty list rather than with
    // branches from an earlier load.
    m_sucursales.clear();
    if (!tieneClave())
        return;
    // The branches refer back to this company; they are not given a copy of it.
    for (const auto &fila : Registro::busca(c, SUCURSAL, {}, {{T, &SUCURSAL, SUCURSAL_IDNEGOCIOFK, getIdnegocio()}})) {
        auto s = std::make_shared<TSucursal>();
        Registro::llena(*s, fila);
        // A null address key skips the lookup, leaving the branch without an address; otherwise
        // the record from getById is moved into a shared pointer.
        if (!s->esNulo(SUCURSAL_IDDIRECCIONFK))
            s->setDireccion(std::shared_ptr<TDireccion>(TDireccion::getById(s->getIddireccionfk(), c)));
        m_sucursales.push_back(std::move(s));
    }
}

void TNegocio::cargaColecciones(TConexionSesion &c)
{
    // Both lists are cleared before they are refilled, so calling this twice gives no duplicates;
    // unlike the branches, the regime query runs even when the company has no key.
    cargaSucursales(c);
    m_regimenes.clear();
    for (auto &r : TRegimennegocio::getRegimenesByNegocio(getIdnegocio(), c))
        m_regimenes.push_back(std::move(r));
}

std::unique_ptr<TNegocio> TNegocio::getByRFC(const QString &rfc, TConexionSesion &c)
{
    // Joins the fiscal data as "D" through the company's fiscal-data key and compares D's RFC
    // exactly.
    return Registro::primero<TNegocio>(c, {{&DATOSFISCALES, QStringLiteral("D"), NEGOCIO_IDDATOSFISCALESFK, false}},
                                       {{QStringLiteral("D"), &DATOSFISCALES, DATOSFISCALES_RFC, rfc}});
}

// ── TSucursal ──

std::vector<TEntidad::Enlace> TSucursal::enlaces() const
{
    // The company is not loaded with each branch: it loads its branches.
    return {enlaceA<TDireccion>(SUCURSAL_IDDIRECCIONFK)};
}

std::unique_ptr<TSucursal> TSucursal::getByNombreAndNegocio(const QString &nombre, int idNegocio, TConexionSesion &c)
{
    return Registro::primero<TSucursal>(
        c, {}, {{T, &SUCURSAL, SUCURSAL_NOMBRE, nombre}, {T, &SUCURSAL, SUCURSAL_IDNEGOCIOFK, idNegocio}});
}

std::vector<std::unique_ptr<TSucursal>> TSucursal::getByTipoAndNegocio(int tipo, int idNegocio, TConexionSesion &c)
{
    return Registro::todos<TSucursal>(
        c, {}, {{T, &SUCURSAL, SUCURSAL_TIPO, tipo}, {T, &SUCURSAL, SUCURSAL_IDNEGOCIOFK, idNegocio}});
}

std::vector<std::unique_ptr<TSucursal>> TSucursal::getArrayByNegocio(int idNegocio, TConexionSesion &c)
{
    return Registro::todos<TSucursal>(c, {}, {{T, &SUCURSAL, SUCURSAL_IDNEGOCIOFK, idNegocio}});
}

// ── TLicenciaserie ──

std::vector<TEntidad::Enlace> TLicenciaserie::enlaces() const
{
    // No links, so a licence record loads on its own.
    return {};
}

std::vector<std::unique_ptr<TLicenciaserie>> TLicenciaserie::getByNegocio(int idNegocio, TConexionSesion &c)
{
    return Registro::todos<TLicenciaserie>(c, {}, {{T, &LICENCIASERIE, LICENCIASERIE_IDNEGOCIOFK, idNegocio}});
}

std::unique_ptr<TLicenciaserie> TLicenciaserie::getBySerieAndNegocio(const QString &serie, int idNegocio,
                                                                     TConexionSesion &c)
{
    // The series text is compared with the RFC column, where the header says it is kept.
    return Registro::primero<TLicenciaserie>(
        c, {},
        {{T, &LICENCIASERIE, LICENCIASERIE_RFC, serie}, {T, &LICENCIASERIE, LICENCIASERIE_IDNEGOCIOFK, idNegocio}});
}

// ── TSerie ──

std::vector<TEntidad::Enlace> TSerie::enlaces() const
{
    return {enlaceA<TLicenciaserie>(SERIE_IDLICENCIASERIEFK), enlaceA<TSucursal>(SERIE_IDSUCURSALFK)};
}

std::unique_ptr<TSerie> TSerie::getDefaultBySucursalAndTipoObj(const TSucursal &s, const QString &tipo,
                                                               TConexionSesion &c)
{
    // The branch and ISDEFAULT = 1 are always required; the voucher type is added only when given,
    // so an empty type returns the first default series of any type.
    std::vector<Condicion> cond{{T, &SERIE, SERIE_IDSUCURSALFK, s.getIdsucursal()}, {T, &SERIE, SERIE_ISDEFAULT, 1}};
    if (!tipo.isEmpty())
        cond.push_back({T, &SERIE, SERIE_TIPODECOMPROBANTE, tipo});
    return Registro::primero<TSerie>(c, {}, cond);
}

std::unique_ptr<TSerie> TSerie::getBySerieAndSucursal(const QString &serie, const TSucursal &s, TConexionSesion &c)
{
    return Registro::primero<TSerie>(
        c, {}, {{T, &SERIE, SERIE_SERIE, serie}, {T, &SERIE, SERIE_IDSUCURSALFK, s.getIdsucursal()}});
}

std::unique_ptr<TSerie> TSerie::getByNombreAndNombreSucursal(const QString &serie, const QString &nombreSucursal,
                                                             TConexionSesion &c, int idNegocio)
{
    std::vector<Condicion> cond{{T, &SERIE, SERIE_SERIE, serie},
                                {QStringLiteral("S"), &SUCURSAL, SUCURSAL_NOMBRE, nombreSucursal}};
    // With the default 0, or any value below 1, the company is not filtered, so a branch name
    // shared by two companies can match a series of either.
    if (idNegocio > 0)
        cond.push_back({QStringLiteral("S"), &SUCURSAL, SUCURSAL_IDNEGOCIOFK, idNegocio});
    // Joins the branch table as "S" through the series' branch key so that the branch-name and
    // company conditions can apply.
    return Registro::primero<TSerie>(c, {{&SUCURSAL, QStringLiteral("S"), SERIE_IDSUCURSALFK, false}}, cond);
}

std::vector<std::unique_ptr<TSerie>> TSerie::getArrayBySucursalAndTipo(const TSucursal &s, const QString &tipo,
                                                                       TConexionSesion &c)
{
    return Registro::todos<TSerie>(
        c, {}, {{T, &SERIE, SERIE_IDSUCURSALFK, s.getIdsucursal()}, {T, &SERIE, SERIE_TIPODECOMPROBANTE, tipo}});
}

std::vector<std::unique_ptr<TSerie>> TSerie::getArrayBySucursal(const TSucursal &s, TConexionSesion &c)
{
    return Registro::todos<TSerie>(c, {}, {{T, &SERIE, SERIE_IDSUCURSALFK, s.getIdsucursal()}});
}

void TSerie::inicializaSeriesFolios(TMatriz &matriz, const TNegocio &n, TConexionSesion &c)
{
    // Resets the grid to five empty columns. Each series appends exactly one value to every
    // column, so the columns stay the same length; for example, two branches with three series and
    // one series give four rows.
    matriz = TMatriz(5);
    for (const auto &sucursal : TSucursal::getArrayByNegocio(n, c)) {
        for (const auto &serie : getArrayBySucursal(*sucursal, c)) {
            const auto paquete = serie->getLicenciaSerie();
            matriz[0] << sucursal->getNombre();
            // A series without a package gets an empty text, which keeps that row aligned with the
            // other columns.
            matriz[1] << (paquete ? paquete->getRfc() : QString());
            matriz[2] << serie->getSerie();
            matriz[3] << serie->getTipodecomprobante();
            // A null current folio shows as an empty text rather than as 0.
            matriz[4] << (serie->esNulo(SERIE_NOFOLIOACTUAL) ? QString() : QString::number(serie->getNofolioactual()));
        }
    }
}

// ── TCertificado ──

std::vector<TEntidad::Enlace> TCertificado::enlaces() const
{
    return {};
}

std::unique_ptr<TCertificado> TCertificado::getByNegocio(int idNegocio, TConexionSesion &c)
{
    return Registro::primero<TCertificado>(c, {}, {{T, &CERTIFICADO, CERTIFICADO_IDNEGOCIOFK, idNegocio}}, true);
}

// ── TRegimen, TRegimennegocio ──

std::unique_ptr<TRegimen> TRegimen::getByDescripcion(const QString &descripcion, TConexionSesion &c)
{
    return Registro::primero<TRegimen>(c, {}, {{T, &REGIMEN, REGIMEN_DESCRIPCION, descripcion}});
}

std::vector<TEntidad::Enlace> TRegimennegocio::enlaces() const
{
    return {enlaceA<TRegimen>(REGIMENNEGOCIO_IDREGIMENFK)};
}

std::unique_ptr<TRegimennegocio> TRegimennegocio::getByNegocio(int idNegocio, TConexionSesion &c)
{
    return Registro::primero<TRegimennegocio>(c, {}, {{T, &REGIMENNEGOCIO, REGIMENNEGOCIO_IDNEGOCIOFK, idNegocio}});
}

std::vector<std::unique_ptr<TRegimen>> TRegimennegocio::getRegimenesByNegocio(int idNegocio, TConexionSesion &c)
{
    // Reads REGIMEN rows joined to REGIMENNEGOCIO as "R" on its regime key and keeps the ones
    // whose link names the company.
    return Registro::todos<TRegimen>(c, {{&REGIMENNEGOCIO, QStringLiteral("R"), REGIMENNEGOCIO_IDREGIMENFK, true}},
                                     {{QStringLiteral("R"), &REGIMENNEGOCIO, REGIMENNEGOCIO_IDNEGOCIOFK, idNegocio}});
}
