/*
 * Gives the invoice entities their links, their save hooks and their lookups. Most lookups pass
 * Registro::primero a list of joins and a list of equality conditions, each naming an alias, a
 * table, a column and a value; T is the alias these conditions use for the entity's own table. The
 * save hooks run around Registro's storing: a document first stores a donation record that has no
 * key yet, and a stored concept then records its parent in CONCEPTOPARTE. Counting and listing
 * documents query COMPROBANTE directly and raise TError when the query fails.
 */
#include "Comprobante.h"
#include "Errores.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Esquema;
using Registro::Condicion;

static const QString T = QStringLiteral("T");

std::vector<TEntidad::Enlace> TCliente::enlaces() const
{
    // The company is not among these links, so it is not loaded with each client.
    return {enlaceA<TDatosfiscales>(CLIENTE_IDDATOSFISCALESFK), enlaceA<TPersona>(CLIENTE_IDPERSONAFK),
            enlaceA<TDireccion>(CLIENTE_IDDIRECCIONENVIOFK)};
}

std::unique_ptr<TCliente> TCliente::getByRFC(const QString &rfc, int idNegocio, TConexionSesion &c)
{
    // The RFC is a column of the fiscal data, not of the client, so DATOSFISCALES is joined as D
    // through the client's key. The company condition keeps a client with the same RFC in another
    // company from matching. It returns null when nothing matches.
    return Registro::primero<TCliente>(
        c, {{&DATOSFISCALES, QStringLiteral("D"), CLIENTE_IDDATOSFISCALESFK, false}},
        {{QStringLiteral("D"), &DATOSFISCALES, DATOSFISCALES_RFC, rfc}, {T, &CLIENTE, CLIENTE_IDNEGOCIOFK, idNegocio}});
}

std::unique_ptr<TFormapago> TFormapago::getByDescripcion(const QString &descripcion, TConexionSesion &c)
{
    return Registro::primero<TFormapago>(c, {}, {{T, &FORMAPAGO, FORMAPAGO_DESCRIPCION, descripcion}});
}

std::unique_ptr<TMetodopago> TMetodopago::getByCodigo(const QString &codigo, TConexionSesion &c)
{
    return Registro::primero<TMetodopago>(c, {}, {{T, &METODOPAGO, METODOPAGO_CODIGO, codigo}});
}

std::unique_ptr<TUnidadmedida> TUnidadmedida::getByNombreUnidadMedida(const QString &nombre, TConexionSesion &c)
{
    return Registro::primero<TUnidadmedida>(c, {}, {{T, &UNIDADMEDIDA, UNIDADMEDIDA_NOMBREUNIDADMEDIDA, nombre}});
}

std::vector<TEntidad::Enlace> TComprobante::enlaces() const
{
    // The company is not reloaded with every document.
    return {enlaceA<TCliente>(COMPROBANTE_IDCLIENTEFK), enlaceA<TFormapago>(COMPROBANTE_IDFORMAPAGOFK),
            enlaceA<TMetodopago>(COMPROBANTE_IDMETODOPAGOFK), enlaceA<TDonataria>(COMPROBANTE_IDDONATARIAFK)};
}

bool TComprobante::antesDeGuardar(TConexionSesion &c)
{
    auto d = getDonataria();
    // A donation that has no key yet is stored before the document, so the document's link can
    // carry its key. One that already has a key is left as it is.
    if (d && !d->tieneClave()) {
        auto guardada = TDonataria::saveOrUpdate(*d, c);
        if (!guardada)
            return false;
        // The link is replaced with the stored copy, which has the key the new row received.
        setDonataria(std::shared_ptr<TDonataria>(std::move(guardada)));
    }
    return true;
}

std::unique_ptr<TComprobante> TComprobante::getByUUIDAndNegocio(const QString &uuid, int idNegocio, TConexionSesion &c)
{
    return Registro::primero<TComprobante>(
        c, {}, {{T, &COMPROBANTE, COMPROBANTE_UUID, uuid}, {T, &COMPROBANTE, COMPROBANTE_IDNEGOCIOFK, idNegocio}});
}

std::vector<TEntidad::Enlace> TConcepto::enlaces() const
{
    return {enlaceA<TUnidadmedida>(CONCEPTO_IDUNIDADFK)};
}

bool TConcepto::despuesDeGuardar(TConexionSesion &c)
{
    // Nothing is recorded without a parent, before the parent has a key, or when the concept would
    // be its own part.
    if (!m_padre || !m_padre->tieneClave() || m_padre->clave() == clave())
        return true;
    const std::vector<Condicion> cond{{T, &CONCEPTOPARTE, CONCEPTOPARTE_IDCONCEPTOFK, m_padre->clave()},
                                      {T, &CONCEPTOPARTE, CONCEPTOPARTE_IDPARTEFK, clave()}};
    // An existing row for the pair ends the hook, so storing the part again does not add a
    // duplicate. With parent 7 and part 12 there is only ever one row (7, 12).
    if (!Registro::busca(c, CONCEPTOPARTE, {}, cond, false, 1).empty())
        return true;
    TEntidad parte(CONCEPTOPARTE);
    parte.asigna(CONCEPTOPARTE_IDCONCEPTOFK, m_padre->clave());
    parte.asigna(CONCEPTOPARTE_IDPARTEFK, clave());
    return Registro::guarda(parte, c);
}

std::unique_ptr<TConcepto> TConcepto::getByDescripcion(const QString &descripcion, int idNegocio, TConexionSesion &c,
                                                       bool soloActivos)
{
    std::vector<Condicion> cond{{T, &CONCEPTO, CONCEPTO_DESCRIPCION, descripcion},
                                {T, &CONCEPTO, CONCEPTO_IDNEGOCIOFK, idNegocio}};
    if (soloActivos)
        cond.push_back({T, &CONCEPTO, CONCEPTO_STATUS, ESTADO_ACTIVO});
    return Registro::primero<TConcepto>(c, {}, cond);
}

int TConcepto::getIDDescripcion_Negocio(const QString &descripcion, const TNegocio &n, TConexionSesion &c,
                                        bool soloActivos)
{
    const auto r = getByDescripcion(descripcion, n.getIdnegocio(), c, soloActivos);
    // A missing concept gives -1 rather than null.
    return r ? r->getIdconcepto() : -1;
}

std::unique_ptr<TImpuesto> TImpuesto::getBySiglaAndTasa(const QString &sigla, const QString &tasa, TConexionSesion &c)
{
    return Registro::primero<TImpuesto>(
        c, {}, {{T, &IMPUESTO, IMPUESTO_SIGLAIMPUESTO, sigla}, {T, &IMPUESTO, IMPUESTO_TASA, tasa}});
}

std::unique_ptr<TImpuesto> TImpuesto::getBySiglaAndTasa(const QString &sigla, double tasa, TConexionSesion &c)
{
    // The rate is written with the column's own scale so that it matches the stored text. With a
    // scale of 6, 0.16 becomes "0.160000".
    return getBySiglaAndTasa(sigla, QString::number(tasa, 'f', IMPUESTO_COLUMNAS[IMPUESTO_TASA].escala), c);
}

int TComprobante::cuenta(int idNegocio, int estatus, TConexionSesion &c)
{
    const auto q = c.ejecuta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE IDNEGOCIOFK = ? AND ESTATUS = ?"),
                             {idNegocio, estatus},
                             QStringLiteral("No se pudieron contar los comprobantes de la empresa: %1"));
    // A query that returns no row counts as 0.
    return q->next() ? q->value(0).toInt() : 0;
}

QList<TComprobante::Resumen> TComprobante::recientes(int idNegocio, int maximo, TConexionSesion &c, int desde)
{
    // A count of zero or less returns an empty list without querying.
    if (maximo <= 0)
        return {};
    QSqlQuery q(c.baseDatos());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT SERIE, FOLIO, UUID, TOTAL, FECHACREACION, MONEDA, ESTATUS, IDCOMPROBANTE, "
                             "RFCRECEPTOR, TIPOCOMPROBANTE FROM COMPROBANTE WHERE IDNEGOCIOFK = ? "
                             "ORDER BY FECHACREACION DESC, IDCOMPROBANTE DESC ROWS ? TO ?"));
    q.addBindValue(idNegocio);
    // ROWS counts from 1 and includes both ends, so desde 20 and maximo 10 read rows 21 to 30. A
    // negative desde counts as 0.
    q.addBindValue(qMax(0, desde) + 1);
    q.addBindValue(qMax(0, desde) + maximo);
    if (!q.exec())
        throw TError(QStringLiteral("No se pudieron leer los comprobantes de la empresa: ") + q.lastError().text());
    QList<Resumen> r;
    while (q.next())
        r.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                  q.value(4).toDateTime(), q.value(5).toString(),
                  q.value(6).isNull() ? ESTADO_FACTURA_ACTIVA : q.value(6).toInt(), q.value(7).toInt(),
                  q.value(8).toString(), q.value(9).toString().trimmed()});
    return r;
}

QString TComprobante::nombreEstatus(int estatus)
{
    switch (estatus) {
    case ESTADO_FACTURA_CANCELADA: return QStringLiteral("Cancelado");
    case ESTADO_FACTURA_POR_TIMBRAR: return QStringLiteral("Por timbrar");
    case ESTADO_FACTURA_DESCARTADA: return QStringLiteral("Descartado (folio sin usar)");
    case ESTADO_FACTURA_CANCELACION_SOLICITADA: return QStringLiteral("Cancelación solicitada");
    case ESTADO_FACTURA_CANCELACION_EN_PROCESO: return QStringLiteral("En espera del receptor");
    // Status 0 and any value not listed above are named "Vigente".
    default: return QStringLiteral("Vigente");
    }
}
