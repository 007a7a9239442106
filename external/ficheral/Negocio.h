#pragma once
#include "Direccion.h"

// The company, its branches, series, licences, certificate and tax regime.

class TSucursal;
class TRegimen;

// A grid's values, indexed by column, then row.
using TMatriz = QList<QList<QVariant>>;

class TNegocio : public TEntidad
{
    FICHERAL_ENTIDAD(TNegocio, NEGOCIO)
    static constexpr int ESTATUS_ACTIVO = 0;
    static constexpr int ESTATUS_INACTIVO = 1;

    FICHERAL_ENLACE(TContacto, Contacto, Esquema::NEGOCIO_IDCONTACTOFK)
    FICHERAL_ENLACE(TDatosfiscales, Datosfiscales, Esquema::NEGOCIO_IDDATOSFISCALESFK)
    FICHERAL_ENLACE(TDireccion, Direccion, Esquema::NEGOCIO_IDDIRECCIONFK)
    std::vector<Enlace> enlaces() const override;

    // Branches ordered by key, and the regimes linked to the company; read with the company.
    std::vector<std::shared_ptr<TSucursal>> &getSucursales() { return m_sucursales; }
    const std::vector<std::shared_ptr<TSucursal>> &getSucursales() const { return m_sucursales; }
    std::vector<std::shared_ptr<TRegimen>> &getRegimenes() { return m_regimenes; }
    void cargaColecciones(TConexionSesion &c) override;
    void cargaSucursales(TConexionSesion &c);

    // Exact RFC of the company's fiscal data; the first company with it.
    static std::unique_ptr<TNegocio> getByRFC(const QString &rfc, TConexionSesion &c);

private:
    std::vector<std::shared_ptr<TSucursal>> m_sucursales;
    std::vector<std::shared_ptr<TRegimen>> m_regimenes;
};

class TSucursal : public TEntidad
{
    FICHERAL_ENTIDAD(TSucursal, SUCURSAL)
    static constexpr int TIPO_MATRIZ = 1;
    static constexpr int TIPO_SUCURSAL = 2;
    // Branch number: the branch shown by default (the last one chosen).
    static constexpr int SUCURSAL_DEFAULT = 1;
    static constexpr int SUCURSAL_NO_DEFAULT = 0;
    static inline const QString MATRIZ_STRING = QStringLiteral("Matriz");

    FICHERAL_ENLACE(TDireccion, Direccion, Esquema::SUCURSAL_IDDIRECCIONFK)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::SUCURSAL_IDNEGOCIOFK)
    std::vector<Enlace> enlaces() const override;

    // Exact name within the company.
    static std::unique_ptr<TSucursal> getByNombreAndNegocio(const QString &nombre, int idNegocio, TConexionSesion &c);
    static std::unique_ptr<TSucursal> getByNombreAndNegocio(const QString &nombre, const TNegocio &n,
                                                            TConexionSesion &c)
    {
        return getByNombreAndNegocio(nombre, n.getIdnegocio(), c);
    }
    // Branches of that type, ordered by key (the main office is the first TIPO_MATRIZ one).
    static std::vector<std::unique_ptr<TSucursal>> getByTipoAndNegocio(int tipo, int idNegocio, TConexionSesion &c);
    static std::vector<std::unique_ptr<TSucursal>> getByTipoAndNegocio(int tipo, const TNegocio &n, TConexionSesion &c)
    {
        return getByTipoAndNegocio(tipo, n.getIdnegocio(), c);
    }
    static std::vector<std::unique_ptr<TSucursal>> getArrayByNegocio(int idNegocio, TConexionSesion &c);
    static std::vector<std::unique_ptr<TSucursal>> getArrayByNegocio(const TNegocio &n, TConexionSesion &c)
    {
        return getArrayByNegocio(n.getIdnegocio(), c);
    }
};

class TLicenciaserie : public TEntidad
{
    FICHERAL_ENTIDAD(TLicenciaserie, LICENCIASERIE)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::LICENCIASERIE_IDNEGOCIOFK)
    std::vector<Enlace> enlaces() const override;

    // The package records of the company, ordered by key. The series text is kept in RFC.
    static std::vector<std::unique_ptr<TLicenciaserie>> getByNegocio(int idNegocio, TConexionSesion &c);
    static std::vector<std::unique_ptr<TLicenciaserie>> getByNegocio(const TNegocio &n, TConexionSesion &c)
    {
        return getByNegocio(n.getIdnegocio(), c);
    }
    // Exact series text within the company.
    static std::unique_ptr<TLicenciaserie> getBySerieAndNegocio(const QString &serie, int idNegocio,
                                                                TConexionSesion &c);
    static std::unique_ptr<TLicenciaserie> getBySerieAndNegocio(const QString &serie, const TNegocio &n,
                                                                TConexionSesion &c)
    {
        return getBySerieAndNegocio(serie, n.getIdnegocio(), c);
    }
};

class TSerie : public TEntidad
{
    FICHERAL_ENTIDAD(TSerie, SERIE)
    FICHERAL_ENLACE(TLicenciaserie, LicenciaSerie, Esquema::SERIE_IDLICENCIASERIEFK)
    FICHERAL_ENLACE(TSucursal, Sucursal, Esquema::SERIE_IDSUCURSALFK)
    std::vector<Enlace> enlaces() const override;

    // The branch's default series (ISDEFAULT = 1) of that voucher type; an
    // empty type means any type.
    static std::unique_ptr<TSerie> getDefaultBySucursalAndTipoObj(const TSucursal &s, const QString &tipo,
                                                                  TConexionSesion &c);
    static std::unique_ptr<TSerie> getSerieDefaultBySucursalAndTipo(const TSucursal &s, const QString &tipo,
                                                                    TConexionSesion &c)
    {
        return getDefaultBySucursalAndTipoObj(s, tipo, c);
    }
    // Exact series text within the branch.
    static std::unique_ptr<TSerie> getBySerieAndSucursal(const QString &serie, const TSucursal &s, TConexionSesion &c);
    // Exact series text within the branch of that exact name (of the company, when given).
    static std::unique_ptr<TSerie> getByNombreAndNombreSucursal(const QString &serie, const QString &nombreSucursal,
                                                                TConexionSesion &c, int idNegocio = 0);
    static std::vector<std::unique_ptr<TSerie>> getArrayBySucursalAndTipo(const TSucursal &s, const QString &tipo,
                                                                          TConexionSesion &c);
    static std::vector<std::unique_ptr<TSerie>> getArrayBySucursal(const TSucursal &s, TConexionSesion &c);
    // The five columns of the company's series grid (branch, package, series,
    // voucher type, current folio), one row per series, by branch then key.
    static void inicializaSeriesFolios(TMatriz &matriz, const TNegocio &n, TConexionSesion &c);
};

class TCertificado : public TEntidad
{
    FICHERAL_ENTIDAD(TCertificado, CERTIFICADO)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::CERTIFICADO_IDNEGOCIOFK)
    std::vector<Enlace> enlaces() const override;
    // The certificate stored last for the company (the current one).
    static std::unique_ptr<TCertificado> getByNegocio(int idNegocio, TConexionSesion &c);
    static std::unique_ptr<TCertificado> getByNegocio(const TNegocio &n, TConexionSesion &c)
    {
        return getByNegocio(n.getIdnegocio(), c);
    }
};

class TRegimen : public TEntidad
{
    FICHERAL_ENTIDAD(TRegimen, REGIMEN)
    static inline const QString PERSONA_FISICA = QStringLiteral("Física");
    static inline const QString PERSONA_MORAL = QStringLiteral("Moral");
    // Exact description.
    static std::unique_ptr<TRegimen> getByDescripcion(const QString &descripcion, TConexionSesion &c);
};

class TRegimennegocio : public TEntidad
{
    FICHERAL_ENTIDAD(TRegimennegocio, REGIMENNEGOCIO)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::REGIMENNEGOCIO_IDNEGOCIOFK)
    FICHERAL_ENLACE(TRegimen, Regimen, Esquema::REGIMENNEGOCIO_IDREGIMENFK)
    std::vector<Enlace> enlaces() const override;
    // The company's first regime link.
    static std::unique_ptr<TRegimennegocio> getByNegocio(int idNegocio, TConexionSesion &c);
    static std::unique_ptr<TRegimennegocio> getByNegocio(const TNegocio &n, TConexionSesion &c)
    {
        return getByNegocio(n.getIdnegocio(), c);
    }
    // The regimes linked to the company, ordered by key.
    static std::vector<std::unique_ptr<TRegimen>> getRegimenesByNegocio(int idNegocio, TConexionSesion &c);
    static std::vector<std::unique_ptr<TRegimen>> getRegimenesByNegocio(const TNegocio &n, TConexionSesion &c)
    {
        return getRegimenesByNegocio(n.getIdnegocio(), c);
    }
};
