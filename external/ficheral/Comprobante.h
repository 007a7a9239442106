#pragma once
#include "Negocio.h"

// Invoices and their catalogues: clients, payment forms and methods, concepts,
// units, taxes and their breakdowns.

class TCliente : public TEntidad
{
    FICHERAL_ENTIDAD(TCliente, CLIENTE)
    static constexpr int ESTATUS_ACTIVO = 0;
    static constexpr int ESTATUS_INACTIVO = 1;
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::CLIENTE_IDNEGOCIOFK)
    FICHERAL_ENLACE(TDatosfiscales, Datosfiscales, Esquema::CLIENTE_IDDATOSFISCALESFK)
    FICHERAL_ENLACE(TPersona, Persona, Esquema::CLIENTE_IDPERSONAFK)
    FICHERAL_ENLACE(TDireccion, DireccionEnvio, Esquema::CLIENTE_IDDIRECCIONENVIOFK)
    std::vector<Enlace> enlaces() const override;
    // Exact RFC of the client's fiscal data, within the company.
    static std::unique_ptr<TCliente> getByRFC(const QString &rfc, int idNegocio, TConexionSesion &c);
    static std::unique_ptr<TCliente> getByRFC(const QString &rfc, const TNegocio &n, TConexionSesion &c)
    {
        return getByRFC(rfc, n.getIdnegocio(), c);
    }
};

class TFormapago : public TEntidad
{
    FICHERAL_ENTIDAD(TFormapago, FORMAPAGO)
    // "Pago en una sola exhibición" as documents write it, without and with the accent.
    static inline const QString FORMAPAGO_UNASOLA_EX_UPPER = QStringLiteral("PAGO EN UNA SOLA EXHIBICION");
    static inline const QString FORMAPAGO_UNASOLA_EX_LOWER = QStringLiteral("pago en una sola exhibición");
    // Exact description.
    static std::unique_ptr<TFormapago> getByDescripcion(const QString &descripcion, TConexionSesion &c);
};

class TMetodopago : public TEntidad
{
    FICHERAL_ENTIDAD(TMetodopago, METODOPAGO)
    // Exact code.
    static std::unique_ptr<TMetodopago> getByCodigo(const QString &codigo, TConexionSesion &c);
};

class TDonataria : public TEntidad
{
    FICHERAL_ENTIDAD(TDonataria, DONATARIA)
};

class TUnidadmedida : public TEntidad
{
    FICHERAL_ENTIDAD(TUnidadmedida, UNIDADMEDIDA)
    // Exact unit name.
    static std::unique_ptr<TUnidadmedida> getByNombreUnidadMedida(const QString &nombre, TConexionSesion &c);
};

class TComprobante : public TEntidad
{
    FICHERAL_ENTIDAD(TComprobante, COMPROBANTE)
    // "Not cancelled" in FECHACANCELACION of documents and payroll receipts:
    // the day value -1.0 (1899-12-29 00:00), which the other modules reading
    // these databases expect instead of NULL.
    static inline const QDateTime FECHA_SIN_CANCELAR = QDateTime(QDate(1899, 12, 29), QTime(0, 0));
    // tipoDeComprobante of version 3.2 documents.
    static inline const QString TIPO_COMP_INGRESO = QStringLiteral("ingreso");
    static inline const QString TIPO_COMP_EGRESO = QStringLiteral("egreso");
    static inline const QString TIPO_COMP_TRASLADO = QStringLiteral("traslado");
    // Stored voucher types (those of version 3.3).
    static inline const QString TIPO_COMP_33_INGRESO = QStringLiteral("I");
    static inline const QString TIPO_COMP_33_EGRESO = QStringLiteral("E");
    static inline const QString TIPO_COMP_33_TRASLADO = QStringLiteral("T");
    static inline const QString TIPO_COMP_33_NOMINA = QStringLiteral("N");
    static inline const QString TIPO_COMP_33_PAGO = QStringLiteral("P");
    static inline const QString CATEGORIA_FACTURA = QStringLiteral("Factura");
    static inline const QString CATEGORIA_RECIBO_DONATARIA = QStringLiteral("Recibo de donativo");
    static inline const QString CATEGORIA_CARTA_PORTE = QStringLiteral("Carta porte");
    static inline const QString CATEGORIA_NOMINA = QStringLiteral("Nómina");
    static inline const QString CATEGORIA_NOTA_CREDITO = QStringLiteral("Nota de crédito");
    static constexpr int ESTADO_FACTURA_ACTIVA = 0;
    static constexpr int ESTADO_FACTURA_CANCELADA = 1;
    // An issued document sealed with its folio and not stamped yet.
    static constexpr int ESTADO_FACTURA_POR_TIMBRAR = 2;
    // One given up before it was stamped: its folio stays taken, unused.
    static constexpr int ESTADO_FACTURA_DESCARTADA = 3;
    // A stamped document whose cancellation was sent and whose answer is not
    // known yet (lost, cut short): still in force until the SAT is asked.
    static constexpr int ESTADO_FACTURA_CANCELACION_SOLICITADA = 4;
    // Cancellation received by the SAT, waiting for the receiver's
    // acceptance: still in force until accepted or the term runs out.
    static constexpr int ESTADO_FACTURA_CANCELACION_EN_PROCESO = 5;
    // The status as the lists name it.
    static QString nombreEstatus(int estatus);

    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::COMPROBANTE_IDNEGOCIOFK)
    FICHERAL_ENLACE(TCliente, Cliente, Esquema::COMPROBANTE_IDCLIENTEFK)
    FICHERAL_ENLACE(TFormapago, Formapago, Esquema::COMPROBANTE_IDFORMAPAGOFK)
    FICHERAL_ENLACE(TMetodopago, Metodopago, Esquema::COMPROBANTE_IDMETODOPAGOFK)
    FICHERAL_ENLACE(TDonataria, Donataria, Esquema::COMPROBANTE_IDDONATARIAFK)
    std::vector<Enlace> enlaces() const override;
    // The donation data travel with the document and are stored with it.
    bool antesDeGuardar(TConexionSesion &c) override;

    // Exact UUID within the company.
    static std::unique_ptr<TComprobante> getByUUIDAndNegocio(const QString &uuid, int idNegocio, TConexionSesion &c);

    // What a list of the company's documents shows of each.
    struct Resumen {
        QString serie;
        QString folio;
        QString uuid;
        QString total;
        QDateTime fecha;
        QString moneda;
        int estatus = ESTADO_FACTURA_ACTIVA;
        int id = 0;
        QString rfcReceptor;
        QString tipo; // TipoDeComprobante as stored ("I", "E", "P" …)
    };
    // The company's documents, newest first: `maximo` of them after the first
    // `desde`. Raises TError when they cannot be read.
    static QList<Resumen> recientes(int idNegocio, int maximo, TConexionSesion &c, int desde = 0);
    // How many documents of the company have that status. Raises TError.
    static int cuenta(int idNegocio, int estatus, TConexionSesion &c);
    static std::unique_ptr<TComprobante> getByUUIDAndNegocio(const QString &uuid, const TNegocio &n, TConexionSesion &c)
    {
        return getByUUIDAndNegocio(uuid, n.getIdnegocio(), c);
    }
};

class TConcepto : public TEntidad
{
    FICHERAL_ENTIDAD(TConcepto, CONCEPTO)
    static constexpr int ESTADO_ACTIVO = 0;
    static constexpr int ESTADO_INACTIVO = 1;
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::CONCEPTO_IDNEGOCIOFK)
    FICHERAL_ENLACE(TUnidadmedida, UnidadObj, Esquema::CONCEPTO_IDUNIDADFK)
    std::vector<Enlace> enlaces() const override;
    // A part's parent concept: recorded in CONCEPTOPARTE when the part is stored.
    void setConceptoPadre(std::shared_ptr<TConcepto> padre) { m_padre = std::move(padre); }
    void setConceptoPadre(const TConcepto &padre) { m_padre = std::make_shared<TConcepto>(padre); }
    std::shared_ptr<TConcepto> getConceptoPadre() const { return m_padre; }
    bool despuesDeGuardar(TConexionSesion &c) override;

    // Exact description within the company; `soloActivos` limits it to ESTADO_ACTIVO.
    static std::unique_ptr<TConcepto> getByDescripcion(const QString &descripcion, int idNegocio, TConexionSesion &c,
                                                       bool soloActivos = false);
    static std::unique_ptr<TConcepto> getByDescripcion_Negocio(const QString &descripcion, const TNegocio &n,
                                                               TConexionSesion &c, bool soloActivos = false)
    {
        return getByDescripcion(descripcion, n.getIdnegocio(), c, soloActivos);
    }
    // The key of that concept, or -1.
    static int getIDDescripcion_Negocio(const QString &descripcion, const TNegocio &n, TConexionSesion &c,
                                        bool soloActivos = false);

private:
    std::shared_ptr<TConcepto> m_padre;
};

class TComprobanteconcepto : public TEntidad
{
    FICHERAL_ENTIDAD(TComprobanteconcepto, COMPROBANTECONCEPTO)
    FICHERAL_ENLACE(TComprobante, Idcomprobante, Esquema::COMPROBANTECONCEPTO_IDCOMPROBANTEFK)
    FICHERAL_ENLACE(TUnidadmedida, Idunidad, Esquema::COMPROBANTECONCEPTO_IDUNIDADFK)
    void setIdconcepto(int id) { setIdconceptofk(id); }
    int getIdconcepto() const { return getIdconceptofk(); }
};

class TPedimentoaduanal : public TEntidad
{
    FICHERAL_ENTIDAD(TPedimentoaduanal, PEDIMENTOADUANAL)
    FICHERAL_ENLACE(TComprobante, Idcomprobante, Esquema::PEDIMENTOADUANAL_IDCOMPROBANTEFK)
    FICHERAL_ENLACE(TComprobanteconcepto, Idcomprobanteconcepto, Esquema::PEDIMENTOADUANAL_IDCOMPROBANTECONCEPTOFK)
};

class TImpuesto : public TEntidad
{
    FICHERAL_ENTIDAD(TImpuesto, IMPUESTO)
    static inline const QString TIPO_IMPUESTO_RETENIDO = QStringLiteral("Retenido");
    static inline const QString TIPO_IMPUESTO_TRASLADADO = QStringLiteral("Trasladado");
    // Exact abbreviation and the rate compared as a number of the column's scale
    // (withheld taxes are catalogued with rate -1).
    static std::unique_ptr<TImpuesto> getBySiglaAndTasa(const QString &sigla, const QString &tasa, TConexionSesion &c);
    static std::unique_ptr<TImpuesto> getBySiglaAndTasa(const QString &sigla, double tasa, TConexionSesion &c);
};

class TDesgloseimpuesto : public TEntidad
{
    FICHERAL_ENTIDAD(TDesgloseimpuesto, DESGLOSEIMPUESTO)
    FICHERAL_ENLACE(TImpuesto, Impuesto, Esquema::DESGLOSEIMPUESTO_IDIMPUESTOFK)
    FICHERAL_ENLACE(TComprobante, Comprobante, Esquema::DESGLOSEIMPUESTO_IDCOMPROBANTEFK)
};
