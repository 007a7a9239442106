/*
 * Stores a parsed CFDI document (3.3, with 4.0 and payroll 1.2 read through the same elements)
 * into a company database: the header row, its concept lines, tax breakdowns, local taxes, payroll
 * receipt and payments. The free functions of Guardado validate text into decimals, integers and
 * dates, naming the field in each error, and find or create the catalogue rows a document needs:
 * clients, concepts, postal codes, taxes, payment forms and methods. An optional TCacheGuardado
 * shares these lookups across documents of a run; its TIndiceClaves map key hashes to the lowest
 * row id, and remember what each document and batch added so a rollback can drop it.
 * TSaveComprobante::SaveBD needs a connection and a company with a key, saves the header first and
 * only then the rows that point at its id.
 */
#include "SaveComprobante.h"

#include "CatalogosSat.h"
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "Fechas.h"
#include "GuardaPagos.h"
#include "Implocal.h"
#include "Nomina12.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>

using namespace Esquema;

namespace Guardado {

QString decimal(const QString &texto, const QString &campo)
{
    static const QRegularExpression patron(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = texto.trimmed();
    if (!patron.match(t).hasMatch())
        throw EConvertError(QStringLiteral("'%1' no es un valor numérico válido (%2)").arg(texto, campo));
    return t;
}

// Rounds half away from zero to the column's scale by working on the digit string, so no binary
// rounding enters. Example at scale 2 with "-1.995": sign stripped, integer part "1", fraction
// "995", kept digits "199"; the third decimal is '5', so the carry turns "199" into "200", giving
// "-2.00". Text whose fraction already fits is returned as written, sign included.
QString aEscala(const QString &texto, const Esquema::Columna &columna)
{
    const QString t = decimal(texto, QLatin1String(columna.nombre));
    const bool negativo = t.startsWith(QLatin1Char('-'));
    QString sinSigno = t;
    if (negativo || t.startsWith(QLatin1Char('+')))
        sinSigno.remove(0, 1);
    const qsizetype punto = sinSigno.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? sinSigno : sinSigno.left(punto);
    const QString fraccion = punto < 0 ? QString() : sinSigno.mid(punto + 1);
    // A bare fraction (".995") gets a leading zero so the carry has a digit to land on: at scale 2
    // it becomes "1.00".
    if (entera.isEmpty())
        entera = QStringLiteral("0");
    // No padding: "1.5" at scale 6 stays "1.5", and a leading "+" is kept.
    if (fraccion.size() <= columna.escala)
        return t;
    QString digitos = entera + fraccion.left(columna.escala);
    // Only the first dropped digit decides; at scale 0 "7.5" gives digits "7", rounded to "8" and
    // returned without a point.
    if (fraccion.at(columna.escala) >= QLatin1Char('5')) {
        // Decimal carry over the kept digits.
        qsizetype i = digitos.size() - 1;
        while (i >= 0 && digitos.at(i) == QLatin1Char('9'))
            digitos[i--] = QLatin1Char('0');
        // Every kept digit was 9: "99.99" at scale 1 turns "999" into "000", then "1000", giving
        // "100.0".
        if (i < 0)
            digitos.prepend(QLatin1Char('1'));
        else
            digitos[i] = QChar(digitos.at(i).unicode() + 1);
    }
    QString r = digitos.left(digitos.size() - columna.escala);
    if (columna.escala > 0)
        r += QLatin1Char('.') + digitos.right(columna.escala);
    return negativo ? QLatin1Char('-') + r : r;
}

// The text is validated by decimal before conversion, so malformed input throws rather than
// becoming 0.
double numero(const QString &texto, const QString &campo)
{
    return decimal(texto, campo).toDouble();
}

// Only a plain integer after trimming is accepted; "1.0" or a value beyond int range throws with
// the field's name.
int entero(const QString &texto, const QString &campo)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido (%2)").arg(texto, campo));
    return v;
}

// The field's name is added to the reader's message.
QDateTime fechaHora(const QString &texto, const QString &campo)
{
    try {
        // The reader's own message is replaced, keeping only the text and field.
        return convierteFechaHora(texto);
    } catch (const EConvertError &) {
        throw EConvertError(QStringLiteral("'%1' no es una fecha y hora válida (%2)").arg(texto, campo));
    }
}

QDate fecha(const QString &texto, const QString &campo)
{
    try {
        return convierteFecha(texto);
    } catch (const EConvertError &) {
        throw EConvertError(QStringLiteral("'%1' no es una fecha válida (%2)").arg(texto, campo));
    }
}

// Answers the id when that user row exists and 0 otherwise, so a missing user never ends up in an
// audit column. Ids of zero or below return 0 without a query. With a cache, both found and
// missing results are remembered per id, so each id is read at most once per run.
int usuarioAuditoria(int id, TConexionSesion &c, TCacheGuardado *cache)
{
    if (id <= 0)
        return 0;
    if (cache)
        if (const auto it = cache->usuarios.constFind(id); it != cache->usuarios.cend())
            return *it ? id : 0;
    const bool existe = bool(TUsuario::getById(id, c));
    if (cache)
        cache->usuarios.insert(id, existe);
    return existe ? id : 0;
}

// A number that fits the column's length in UTF-8 bytes is kept as written; a longer one only
// loses its whitespace, with no truncation.
QString numeroPedimento(const QString &numero)
{
    const int largo = PEDIMENTOADUANAL_COLUMNAS[PEDIMENTOADUANAL_NUMEROPEDIMENTO].longitud;
    if (numero.toUtf8().size() <= largo)
        return numero;
    QString r = numero;
    r.remove(QRegularExpression(QStringLiteral("\\s")));
    return r;
}

// Answers a copy of the catalogue tax for this abbreviation and rate, creating it with status 0
// and the abbreviation as its name when the database has none. The database is searched by
// abbreviation and rate; the cache stores a shared copy and each call returns a fresh object, so
// callers may change theirs freely.
std::unique_ptr<TImpuesto> obtieneImpuesto(const QString &sigla, const QString &tasa, const QString &tipo,
                                           TConexionSesion &c, TCacheGuardado *cache)
{
    // The type is part of the key: the same abbreviation and rate found as a
    // withheld tax would otherwise answer for a transferred one created here.
    const QString clave = sigla + QLatin1Char('|') + tasa + QLatin1Char('|') + tipo;
    if (cache)
        if (const auto i = cache->impuestos.value(clave))
            return std::make_unique<TImpuesto>(*i);
    std::unique_ptr<TImpuesto> r = TImpuesto::getBySiglaAndTasa(sigla, tasa, c);
    if (!r) {
        TImpuesto nuevo;
        nuevo.setTasa(tasa);
        nuevo.setNombreimpuesto(sigla);
        nuevo.setTipoimpuesto(tipo);
        nuevo.setStatus(0);
        nuevo.setSiglaimpuesto(sigla);
        r = guarda(nuevo, c);
    }
    if (cache)
        cache->impuestos.insert(clave, std::make_shared<const TImpuesto>(*r));
    return r;
}

// The comprobante must already be saved, since its id is copied into the row; rate and name come
// from the catalogue tax and the amount is rounded to the breakdown column's scale.
std::unique_ptr<TDesgloseimpuesto> creaDesglose(const TImpuesto &impuesto, const TComprobante &comprobante,
                                                const QString &importe, TConexionSesion &c)
{
    TDesgloseimpuesto d;
    d.setTasa(impuesto.getTasa());
    d.setImpuesto(impuesto);
    d.setIdimpuestofk(impuesto.getIdimpuesto());
    d.setNombre(impuesto.getNombreimpuesto());
    d.setIdcomprobantefk(comprobante.getIdcomprobante());
    d.setComprobante(comprobante);
    d.setImporte(aEscala(importe, DESGLOSEIMPUESTO_COLUMNAS[DESGLOSEIMPUESTO_IMPORTE]));
    return guarda(d, c);
}

// Unlike the federal withholdings, local taxes keep the document's own rate, validated as decimal
// text, so each distinct abbreviation, rate and type gets its own catalogue row.
void guardaImpuestosLocales(const Implocal::ImpuestosLocales &locales, const TComprobante &comprobante,
                            TConexionSesion &c, TCacheGuardado *cache)
{
    for (const auto &r : locales.getRetencionesLocales()) {
        const auto i = obtieneImpuesto(r.getImpLocRetenido(),
                                       decimal(r.getTasadeRetencion(), QStringLiteral("TasadeRetencion")),
                                       TImpuesto::TIPO_IMPUESTO_RETENIDO, c, cache);
        creaDesglose(*i, comprobante, r.getImporte(), c);
    }
    for (const auto &t : locales.getTrasladosLocales()) {
        const auto i = obtieneImpuesto(t.getImpLocTrasladado(),
                                       decimal(t.getTasadeTraslado(), QStringLiteral("TasadeTraslado")),
                                       TImpuesto::TIPO_IMPUESTO_TRASLADADO, c, cache);
        creaDesglose(*i, comprobante, t.getImporte(), c);
    }
}

// The payroll receipt repeats the saved header: its issue date is the header's stamping date, and
// subtotal, total and version are rounded to the receipt columns' scales.
void encabezadoRecibo(TNominacomprobante &recibo, const TComprobante &comprobante, const QString &version)
{
    recibo.setPathpdf(comprobante.getPathpdf());
    recibo.setPathxml(comprobante.getPathxml());
    recibo.setNominaxml(comprobante.getComprobantexml());
    recibo.setSubtotal(aEscala(comprobante.getSubtotal(), NOMINACOMPROBANTE_COLUMNAS[NOMINACOMPROBANTE_SUBTOTAL]));
    recibo.setFechaemision(comprobante.getFechatimbrado());
    recibo.setVersion(aEscala(version, NOMINACOMPROBANTE_COLUMNAS[NOMINACOMPROBANTE_VERSION]));
    recibo.setUuid(comprobante.getUuid());
    recibo.setTotal(aEscala(comprobante.getTotal(), NOMINACOMPROBANTE_COLUMNAS[NOMINACOMPROBANTE_TOTAL]));
    recibo.setComprobante(comprobante);
}

// Absent taxed or exempt amounts leave their columns unset rather than storing zero; the auditor
// is set only when it names an existing user.
void guardaPercepcion(const TNominacomprobante &recibo, const QString &tipo, const QString &clave,
                      const QString &concepto, const QString &gravado, const QString &exento, int auditor,
                      TConexionSesion &c)
{
    TPercepcion fila;
    fila.setConcepto(concepto);
    fila.setClave(clave);
    if (!gravado.isEmpty())
        fila.setImportegravado(aEscala(gravado, PERCEPCION_COLUMNAS[PERCEPCION_IMPORTEGRAVADO]));
    if (!exento.isEmpty())
        fila.setImporteexcento(aEscala(exento, PERCEPCION_COLUMNAS[PERCEPCION_IMPORTEEXCENTO]));
    if (auditor > 0)
        fila.setUltimamodificacionpor(auditor);
    fila.setTipopercepcion(tipo);
    fila.setIdrecibonomina(recibo);
    guarda(fila, c);
}

// A deduction's single amount goes into the importegravado column, rounded at the
// DEDUCCION_IMPORTE column's scale.
void guardaDeduccion(const TNominacomprobante &recibo, const QString &tipo, const QString &clave,
                     const QString &concepto, const QString &importe, int auditor, TConexionSesion &c)
{
    TDeduccion fila;
    fila.setConcepto(concepto);
    fila.setClave(clave);
    fila.setImportegravado(aEscala(importe, DEDUCCION_COLUMNAS[DEDUCCION_IMPORTE]));
    if (auditor > 0)
        fila.setUltimamodificacionpor(auditor);
    fila.setTipodeduccion(tipo);
    fila.setReciboj(recibo);
    guarda(fila, c);
}

// A blank start date gives an invalid QDate, which callers treat as none; any other text must
// parse or the error names the field.
QDate fechaInicioRelLaboral(const QString &texto)
{
    if (texto.trimmed().isEmpty())
        return {};
    return fecha(texto, QStringLiteral("FechaInicioRelLaboral"));
}

namespace {

// A row of the index read by its key and checked: nullptr when the key's hash
// belonged to another text (then the plain lookup answers).
template <class T, class Verifica>
std::unique_ptr<T> confirmado(int id, TConexionSesion &c, Verifica &&verifica)
{
    // A non-positive id means no candidate, so no row is read.
    if (id <= 0)
        return nullptr;
    auto r = Registro::porClave<T>(id, c);
    return r && verifica(*r) ? std::move(r) : nullptr;
}

} // namespace

// Loads the key index for a scope once, from a query returning id then key in ascending id; later
// calls for a loaded scope return at once. Parameters are bound positionally in the order given.
// Prepare or execution failures throw TError with the driver's text, and finish() releases the
// result set once loaded.
void asegura(TIndiceClaves &indice, int ambito, const QString &sql, const QVariantList &params, TConexionSesion &c,
             bool mayusculas)
{
    if (indice.cargado(ambito))
        return;
    QString error;
    const auto q = c.prepara(sql, error);
    if (!q)
        throw TError(QStringLiteral("No se pudo preparar la consulta de claves: ") + error);
    for (const QVariant &p : params)
        q->addBindValue(p);
    if (!q->exec())
        throw TError(QStringLiteral("No se pudieron leer las claves: ") + q->lastError().text());
    indice.carga(ambito, *q, mayusculas);
    q->finish();
}

// An empty text counts as ASCII.
bool esAscii(const QString &t)
{
    return std::all_of(t.cbegin(), t.cend(), [](QChar ch) { return ch.unicode() < 0x80; });
}

// Without a cache this is the plain query. With one, the company's RFC index is loaded once; a
// candidate of 0 means no client has that RFC's hash, so nullptr is answered without a query. A
// candidate is accepted only when it belongs to the company and its fiscal data carry exactly this
// RFC; otherwise the hash was shared with another text and the plain query decides.
std::unique_ptr<TCliente> clientePorRfc(const QString &rfc, int idNegocio, TConexionSesion &c, TCacheGuardado *cache)
{
    if (!cache)
        return TCliente::getByRFC(rfc, idNegocio, c);
    asegura(cache->clientesPorRfc, idNegocio,
            QStringLiteral("SELECT T.IDCLIENTE, D.RFC FROM CLIENTE T JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
                           "T.IDDATOSFISCALESFK WHERE T.IDNEGOCIOFK = ? AND D.RFC IS NOT NULL ORDER BY T.IDCLIENTE"),
            {idNegocio}, c);
    const int id = cache->clientesPorRfc.candidato(rfc);
    if (id == 0)
        return nullptr;
    if (auto r = confirmado<TCliente>(id, c, [&](const TCliente &k) {
            return k.getIdnegociofk() == idNegocio && k.getDatosfiscales() && k.getDatosfiscales()->getRfc() == rfc;
        }))
        return r;
    return TCliente::getByRFC(rfc, idNegocio, c);
}

// As clientePorRfc, keyed by exact description within the company; a candidate whose company or
// description differs falls back to the plain lookup.
std::unique_ptr<TConcepto> conceptoPorDescripcion(const QString &descripcion, int idNegocio, TConexionSesion &c,
                                                  TCacheGuardado *cache)
{
    if (!cache)
        return TConcepto::getByDescripcion(descripcion, idNegocio, c, false);
    asegura(cache->conceptosPorDescripcion, idNegocio,
            QStringLiteral("SELECT IDCONCEPTO, DESCRIPCION FROM CONCEPTO WHERE IDNEGOCIOFK = ? AND DESCRIPCION IS NOT "
                           "NULL ORDER BY IDCONCEPTO"),
            {idNegocio}, c);
    const int id = cache->conceptosPorDescripcion.candidato(descripcion);
    if (id == 0)
        return nullptr;
    if (auto r = confirmado<TConcepto>(id, c, [&](const TConcepto &k) {
            return k.getIdnegociofk() == idNegocio && k.getDescripcion() == descripcion;
        }))
        return r;
    return TConcepto::getByDescripcion(descripcion, idNegocio, c, false);
}

// Answers the document's id, or 0 for none or a blank UUID. The index holds upper-case keys and
// the candidate is confirmed by reading its UUID back and comparing in upper case, so "abc…" and
// "ABC…" match. Without a cache, or with non-ASCII text, the lookup goes to TDocumentorelacionado.
int comprobantePorUuid(const QString &uuid, int idNegocio, TConexionSesion &c, TCacheGuardado *cache)
{
    const QString clave = uuid.trimmed();
    if (clave.isEmpty())
        return 0;
    // The engine's UPPER and ours agree on ASCII only.
    if (cache && esAscii(clave)) {
        asegura(cache->comprobantesPorUuid, idNegocio,
                QStringLiteral("SELECT IDCOMPROBANTE, UUID FROM COMPROBANTE WHERE IDNEGOCIOFK = ? AND UUID IS NOT "
                               "NULL ORDER BY IDCOMPROBANTE"),
                {idNegocio}, c, true);
        const int id = cache->comprobantesPorUuid.candidato(mayusculasAscii(clave));
        if (id == 0)
            return 0;
        QString error;
        const auto q = c.prepara(
            QStringLiteral("SELECT UUID FROM COMPROBANTE WHERE IDCOMPROBANTE = ? AND IDNEGOCIOFK = ?"), error);
        if (!q)
            throw TError(QStringLiteral("No se pudo buscar el documento ") + uuid + QStringLiteral(": ") + error);
        q->addBindValue(id);
        q->addBindValue(idNegocio);
        if (!q->exec())
            throw TError(QStringLiteral("No se pudo buscar el documento ") + uuid + QStringLiteral(": ")
                         + q->lastError().text());
        const bool igual = q->next() && mayusculasAscii(q->value(0).toString()) == mayusculasAscii(clave);
        q->finish();
        if (igual)
            return id;
    }
    return TDocumentorelacionado::comprobantePorUUID(clave, idNegocio, c);
}

// Postal codes are not per company, so the index uses scope 0 and its query has no company filter.
std::unique_ptr<TCodigopostal> codigoPostalPorCp(const QString &cp, TConexionSesion &c, TCacheGuardado *cache)
{
    if (!cache)
        return TCodigopostal::getByCP(cp, c);
    asegura(cache->codigosPostales, 0,
            QStringLiteral("SELECT IDCODIGOPOSTAL, CP FROM CODIGOPOSTAL WHERE CP IS NOT NULL ORDER BY IDCODIGOPOSTAL"),
            {}, c);
    const int id = cache->codigosPostales.candidato(cp);
    if (id == 0)
        return nullptr;
    if (auto r = confirmado<TCodigopostal>(id, c, [&](const TCodigopostal &k) { return k.getCp() == cp; }))
        return r;
    return TCodigopostal::getByCP(cp, c);
}

// An empty key answers nullptr. Both hits and misses are cached, a miss as nullptr, so a missing
// form is searched once per run unless the SAT catalogue supplies it.
std::unique_ptr<TFormapago> formaPagoPorClave(const QString &clave, TConexionSesion &c, TCacheGuardado *cache)
{
    if (clave.isEmpty())
        return nullptr;
    if (cache)
        if (const auto it = cache->formasPago.constFind(clave); it != cache->formasPago.cend())
            return *it ? std::make_unique<TFormapago>(**it) : nullptr;
    auto r = Registro::primero<TFormapago>(c, {}, {{QStringLiteral("T"), &FORMAPAGO, FORMAPAGO_CLAVE, clave}});
    if (!r) {
        // The company template holds no payment forms: the SAT's row is added
        // the first time a document needs it. Made inside the caller's
        // transaction, it is not cached: a rollback would take it away.
        const QString descripcion = TCatalogosSat::getFormaPago(clave);
        if (!descripcion.isEmpty()) {
            TFormapago nueva;
            nueva.setClave(clave);
            nueva.setDescripcion(descripcion);
            nueva.setFechamodificacion(QDateTime::currentDateTime());
            return TFormapago::saveOrUpdate(nueva, c);
        }
    }
    if (cache)
        cache->formasPago.insert(clave, r ? std::make_shared<const TFormapago>(*r) : nullptr);
    return r;
}

// Unlike payment forms, an empty code is still looked up; it only never leads to a new row.
std::unique_ptr<TMetodopago> metodoPagoPorCodigo(const QString &codigo, TConexionSesion &c, TCacheGuardado *cache)
{
    if (cache)
        if (const auto it = cache->metodosPago.constFind(codigo); it != cache->metodosPago.cend())
            return *it ? std::make_unique<TMetodopago>(**it) : nullptr;
    auto r = TMetodopago::getByCodigo(codigo, c);
    if (!r && !codigo.isEmpty()) {
        // As the payment forms: the SAT's row, added when first needed, not cached.
        const QString descripcion = TCatalogosSat::getMetodoPago(codigo);
        if (!descripcion.isEmpty()) {
            TMetodopago nuevo;
            nuevo.setCodigo(codigo);
            nuevo.setDescripcion(descripcion);
            return TMetodopago::saveOrUpdate(nuevo, c);
        }
    }
    if (cache)
        cache->metodosPago.insert(codigo, r ? std::make_shared<const TMetodopago>(*r) : nullptr);
    return r;
}

// Saves fiscal data, then person, then client, each before the next refers to it; the one address
// is shared by all three. The RFC goes into the index only when not null, so an empty but non-null
// RFC is still recorded.
std::unique_ptr<TCliente> creaCliente(const QString &rfc, const QString &nombre,
                                      const std::shared_ptr<TDireccion> &direccion, std::shared_ptr<TNegocio> negocio,
                                      TConexionSesion &c, TCacheGuardado *cache)
{
    TDatosfiscales df;
    df.setRfc(rfc);
    df.setRazon(nombre);
    if (direccion)
        df.setDireccion(direccion);
    std::shared_ptr<TDatosfiscales> datos = guarda(df, c);
    TPersona p;
    p.setNombre(nombre);
    p.setApellidopaterno(QString());
    p.setApellidomaterno(QString());
    if (direccion)
        p.setDireccion(direccion);
    std::shared_ptr<TPersona> persona = guarda(p, c);
    TCliente cliente;
    cliente.setStatus(TCliente::ESTATUS_ACTIVO);
    cliente.setDatosfiscales(datos);
    if (direccion)
        cliente.setDireccionEnvio(direccion);
    cliente.setNegocio(std::move(negocio));
    cliente.setPersona(persona);
    auto guardado = guarda(cliente, c);
    if (cache && !rfc.isNull())
        cache->clientesPorRfc.agrega(rfc, guardado->getIdcliente());
    return guardado;
}

// The description is added as stored; the index hashes it without case folding, matching
// conceptoPorDescripcion.
void anotaConcepto(TCacheGuardado *cache, const TConcepto &concepto)
{
    // A concept without description (NULL) is found by no lookup.
    if (cache && !concepto.esNulo(Esquema::CONCEPTO_DESCRIPCION))
        cache->conceptosPorDescripcion.agrega(concepto.getDescripcion(), concepto.getIdconcepto());
}

// The UUID is folded to upper case because the UUID index is loaded with mayusculas set.
void anotaComprobante(TCacheGuardado *cache, const TComprobante &comprobante)
{
    if (cache && !comprobante.getUuid().isEmpty())
        cache->comprobantesPorUuid.agrega(mayusculasAscii(comprobante.getUuid()), comprobante.getIdcomprobante());
}

void anotaCodigoPostal(TCacheGuardado *cache, const TCodigopostal &cp)
{
    if (cache && !cp.esNulo(Esquema::CODIGOPOSTAL_CP))
        cache->codigosPostales.agrega(cp.getCp(), cp.getIdcodigopostal());
}

} // namespace Guardado

// Rebuilds the index from scratch, dropping any per-document and per-batch records. Rows with a
// NULL key are skipped, and when two keys share a hash the lower id stays. Upper-casing applies
// only here; keys passed to agrega are hashed as given.
void TIndiceClaves::carga(int ambito, QSqlQuery &filas, bool mayusculas)
{
    m_ids.clear();
    m_documento.clear();
    m_lote.clear();
    while (filas.next()) {
        if (filas.value(1).isNull())
            continue;
        const QString clave = filas.value(1).toString();
        // Rows come in ascending id: the first is the one the plain lookup picks.
        const quint64 h = huella(mayusculas ? mayusculasAscii(clave) : clave);
        if (!m_ids.contains(h))
            m_ids.insert(h, filas.value(0).toInt());
    }
    m_cargado = true;
    m_ambito = ambito;
}

// Before loading nothing is recorded, since the load will read the row from the database;
// non-positive ids are ignored. A hash already present keeps its earlier id, as on load. Each
// added hash is remembered for the current document so a rollback can remove it.
void TIndiceClaves::agrega(const QString &clave, int id)
{
    if (!m_cargado || id <= 0)
        return;
    const quint64 h = huella(clave);
    if (m_ids.contains(h))
        return;
    m_ids.insert(h, id);
    m_documento.append(h);
}

// On commit the document's keys join the batch list; on rollback they leave the index. Either way
// the document list starts empty for the next document.
void TIndiceClaves::finDocumento(bool confirmado)
{
    if (confirmado)
        m_lote.append(m_documento);
    else
        for (const quint64 h : std::as_const(m_documento))
            m_ids.remove(h);
    m_documento.clear();
}

// Closes the open document first, so its keys follow the batch's outcome.
void TIndiceClaves::finLote(bool confirmado)
{
    finDocumento(confirmado);
    if (!confirmado)
        for (const quint64 h : std::as_const(m_lote))
            m_ids.remove(h);
    m_lote.clear();
}

// The reset index reports itself unloaded, so the next asegura reads the keys again.
void TIndiceClaves::descarta()
{
    *this = TIndiceClaves();
}

// Different texts can share a hash, which is why each lookup confirms its candidate against the
// row; the empty text hashes to the offset basis.
quint64 TIndiceClaves::huella(const QString &clave)
{
    // FNV-1a over the UTF-16 code units: stable across runs and processes.
    quint64 h = 14695981039346656037ULL;
    for (const QChar ch : clave) {
        h ^= ch.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

// Only a to z change: "é" stays as it is, which is why UUID lookups through the index are limited
// to ASCII text.
QString mayusculasAscii(const QString &texto)
{
    QString r = texto;
    for (QChar &ch : r)
        if (ch.unicode() >= u'a' && ch.unicode() <= u'z')
            ch = QChar(ch.unicode() - (u'a' - u'A'));
    return r;
}

// Every index closes the document with the same outcome; on rollback olvida is also called.
void TCacheGuardado::finDocumento(bool confirmado)
{
    for (TIndiceClaves *i :
         {&clientesPorRfc, &conceptosPorDescripcion, &comprobantesPorUuid, &codigosPostales, &pagosPendientes})
        i->finDocumento(confirmado);
    if (!confirmado)
        olvida();
}

// On commit each index moves its keys into the batch and clears them; on rollback each is reset to
// unloaded instead of removing keys one by one.
void TCacheGuardado::finLote(bool confirmado)
{
    // A batch rolled back: the indexes may hold keys read from its rows, so
    // they are read again when next asked.
    for (TIndiceClaves *i :
         {&clientesPorRfc, &conceptosPorDescripcion, &comprobantesPorUuid, &codigosPostales, &pagosPendientes})
        confirmado ? i->finLote(true) : i->descarta();
    if (!confirmado)
        olvida();
}

using namespace Guardado;

namespace {

// The employee's and receipt's bank: a positive integer, else none.
int banco(const QString &texto)
{
    // Example: " 012 " gives 12, while "0", "-3" or "BBVA" give 0, which callers treat as no bank.
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok && v > 0 ? v : 0;
}

// Catalogue codes kept as their number ("002" → "2"), as version 3.2 payroll
// stores them; text that is not a number as written.
QString codigo(const QString &texto)
{
    // " 02 " gives "2"; text that is not an integer is returned untrimmed.
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? QString::number(v) : texto;
}

QString categoria(const Cfdv33::Comprobante &doc)
{
    // Complements are scanned across every Complemento element; donation and payroll need only
    // appear in one.
    const QString tipo = doc.getTipoDeComprobante();
    bool donat = false;
    bool nomina = false;
    for (const auto &c : doc.getComplemento()) {
        donat = donat || !c.getDonatarias().isEmpty();
        nomina = nomina || !c.getNominas12().isEmpty();
    }
    // Income is tested before payroll, so an income document carrying a payroll complement is
    // still an invoice; a payroll complement turns any other non-transfer, non-payment type into
    // nómina, and anything left is a credit note.
    if (tipo == TComprobante::TIPO_COMP_33_INGRESO)
        return donat ? TComprobante::CATEGORIA_RECIBO_DONATARIA : TComprobante::CATEGORIA_FACTURA;
    if (tipo == TComprobante::TIPO_COMP_33_TRASLADO)
        return TComprobante::CATEGORIA_CARTA_PORTE;
    if (tipo == TComprobante::TIPO_COMP_33_NOMINA || nomina)
        return TComprobante::CATEGORIA_NOMINA;
    if (tipo == TComprobante::TIPO_COMP_33_PAGO)
        return TSaveComprobante::CATEGORIA_RECEPCION_PAGO;
    return TComprobante::CATEGORIA_NOTA_CREDITO;
}

// A rate of 3.3 ("0.160000") as 3.2 writes it and the tax catalogue keeps it (16).
QString tasaPorcentaje(const QString &tasaOCuota, const QString &tipoFactor)
{
    // The rate is validated first; a factor other than "Tasa" (such as "Cuota") keeps its value as
    // written.
    const QString t = decimal(tasaOCuota, QStringLiteral("TasaOCuota"));
    if (tipoFactor.compare(QLatin1String("Tasa"), Qt::CaseInsensitive) != 0)
        return t;
    // Example: "0.160000" times 100 is 16.000000000000004 in double, printed with six decimals as
    // "16.000000".
    return QString::number(t.toDouble() * 100.0, 'f', 6);
}

} // namespace

TSaveComprobante::TSaveComprobante(const QString &rutaCopia, const QString &segundoTexto)
    : m_rutaCopia(rutaCopia), m_segundoTexto(segundoTexto)
{}

// Example: " 002 " gives "IVA"; an unknown code comes back trimmed, unchanged otherwise.
QString TSaveComprobante::siglaImpuesto(const QString &codigo)
{
    const QString c = codigo.trimmed();
    if (c == QLatin1String("001"))
        return QStringLiteral("ISR");
    if (c == QLatin1String("002"))
        return QStringLiteral("IVA");
    if (c == QLatin1String("003"))
        return QStringLiteral("IEPS");
    return c;
}

TConexionSesion &TSaveComprobante::conexion() const
{
    if (!m_conexion)
        throw TError(QStringLiteral("No hay conexión con la base de datos de la empresa"));
    return *m_conexion;
}

// Run-cache keys carry database and company id (0 without a company), so one cache can serve
// several companies without mixing their rows.
QString TSaveComprobante::claveCache(const QString &clave) const
{
    return conexion().getDatabase() + QLatin1Char('|') + QString::number(m_negocio ? m_negocio->getIdnegocio() : 0)
           + QLatin1Char('|') + clave;
}

// Only a found or created client is cached; the caller always gets its own copy.
std::unique_ptr<TCliente> TSaveComprobante::procesaReceptor(const Cfdv33::Comprobante &doc)
{
    const auto receptor = doc.getReceptor();
    const QString clave = claveCache(receptor.getRfc());
    if (m_cache)
        if (const auto cliente = m_cache->clientes.value(clave))
            return std::make_unique<TCliente>(*cliente);
    auto cliente = buscaOCreaCliente(doc);
    if (m_cache && cliente)
        m_cache->clientes.insert(clave, std::make_shared<const TCliente>(*cliente));
    return cliente;
}

// Needs m_negocio set. The receiver element is read again as 4.0 so its fiscal postal code, when
// present, becomes the new client's address; a 3.3 receiver yields none.
std::unique_ptr<TCliente> TSaveComprobante::buscaOCreaCliente(const Cfdv33::Comprobante &doc)
{
    TConexionSesion &c = conexion();
    const auto receptor = doc.getReceptor();
    if (auto cliente = clientePorRfc(receptor.getRfc(), m_negocio->getIdnegocio(), c, m_cache))
        return cliente;
    const std::shared_ptr<TDireccion> direccion = domicilioFiscal(Cfdv40::Receptor(receptor.elemento()));
    return creaCliente(receptor.getRfc(), receptor.getNombre(), direccion, m_negocio, c, m_cache);
}

// A postal code not yet catalogued is created and noted in the index, so later documents of the
// batch find it without a new row.
std::unique_ptr<TDireccion> TSaveComprobante::domicilioFiscal(const Cfdv40::Receptor &receptor)
{
    // Only the postal code: 4.0 names no street. A 3.3 receiver has none.
    const QString cp = receptor.getDomicilioFiscalReceptor().trimmed();
    if (cp.isEmpty())
        return nullptr;
    TConexionSesion &c = conexion();
    std::shared_ptr<TCodigopostal> registro = codigoPostalPorCp(cp, c, m_cache);
    if (!registro) {
        TCodigopostal nuevo;
        nuevo.setCp(cp);
        registro = guarda(nuevo, c);
        anotaCodigoPostal(m_cache, *registro);
    }
    TDireccion d;
    d.setCodigopostal(registro);
    return guarda(d, c);
}

// Units are cached twice: per instance by upper-case name, and per run by database and upper-case
// name. "pieza" and "PIEZA" therefore share one entry, while the database search and any new row
// use the name as first seen.
std::shared_ptr<TUnidadmedida> TSaveComprobante::obtieneUnidad(const QString &nombre)
{
    if (nombre.isEmpty())
        return nullptr;
    const QString clave = nombre.toUpper();
    if (auto u = m_unidades.value(clave))
        return u;
    const QString claveRun = conexion().getDatabase() + QLatin1Char('|') + clave;
    if (m_cache)
        if (auto u = m_cache->unidades.value(claveRun)) {
            m_unidades.insert(clave, u);
            return u;
        }
    std::shared_ptr<TUnidadmedida> u = TUnidadmedida::getByNombreUnidadMedida(nombre, conexion());
    if (!u) {
        TUnidadmedida nueva;
        nueva.setNombreunidadmedida(nombre);
        u = guarda(nueva, conexion());
    }
    m_unidades.insert(clave, u);
    if (m_cache)
        m_cache->unidades.insert(claveRun, u);
    return u;
}

std::unique_ptr<TComprobante> TSaveComprobante::SaveBD(const Cfdv33::Comprobante &doc, const Nomina12::Nomina *nomina)
{
    TConexionSesion &c = conexion();
    // The company must be saved with a key, since every row below points at it.
    if (!m_negocio || !m_negocio->tieneClave())
        throw TError(QStringLiteral("No hay empresa para el comprobante"));
    if (!doc.existe())
        throw TError(QStringLiteral("No hay comprobante que guardar"));

    std::shared_ptr<TCliente> cliente = procesaReceptor(doc);

    // The stamp and the complements: 3.3 allows several Complemento elements.
    Tfd::TimbreFiscalDigital timbre;
    std::optional<Donat::Donatarias> donat;
    // Later complements win: with several stamps or donation complements, the last one found is
    // used.
    for (const auto &comp : doc.getComplemento()) {
        const auto t = comp.getTimbreFiscalDigital();
        if (t.existe())
            timbre = t;
        const auto d = comp.getDonatarias();
        if (!d.isEmpty())
            donat = d.last();
    }

    // The stored XML comes from the bytes given to this object, else the copy file, else the
    // document tree written without indentation; an unreadable copy file falls through to the
    // tree.
    QByteArray xml = m_xml;
    if (xml.isEmpty() && !m_rutaCopia.isEmpty()) {
        QFile f(m_rutaCopia);
        if (f.open(QIODevice::ReadOnly))
            xml = f.readAll();
    }
    if (xml.isEmpty())
        xml = doc.elemento().ownerDocument().toByteArray(-1);

    TComprobante comp;
    comp.setCliente(cliente);
    comp.setNegocio(m_negocio);
    // As the SAT writes it, whatever case the document used.
    comp.setUuid(timbre.getUUID().toUpper());
    if (auto fp = formaPagoPorClave(doc.getFormaPago(), c, m_cache))
        comp.setFormapago(std::shared_ptr<TFormapago>(std::move(fp)));
    // Header amounts keep the document's text as validated, without rounding to a column scale.
    comp.setTotal(decimal(doc.getTotal(), QStringLiteral("Total")));
    comp.setSubtotal(decimal(doc.getSubTotal(), QStringLiteral("SubTotal")));
    if (!doc.getDescuento().isEmpty())
        comp.setDescuentogeneral(decimal(doc.getDescuento(), QStringLiteral("Descuento")));
    comp.setMoneda(doc.getMoneda());
    comp.setSerie(doc.getSerie());
    comp.setFolio(doc.getFolio());
    if (cliente->getDatosfiscales())
        comp.setRfcreceptor(doc.getReceptor().getRfc());
    comp.setEstatus(TComprobante::ESTADO_FACTURA_ACTIVA);
    comp.setFechacancelacion(TComprobante::FECHA_SIN_CANCELAR);
    // As for 3.2 documents, created and stamped at the stamping time; an
    // unstamped document keeps its issue time.
    const QDateTime cuando = timbre.getFechaTimbrado().isEmpty()
                                 ? fechaHora(doc.getFecha(), QStringLiteral("Fecha"))
                                 : fechaHora(timbre.getFechaTimbrado(), QStringLiteral("FechaTimbrado"));
    comp.setFechacreacion(cuando);
    if (!timbre.getFechaTimbrado().isEmpty())
        comp.setFechatimbrado(cuando);
    if (!doc.getTipoCambio().isEmpty())
        comp.setTipodecambio(decimal(doc.getTipoCambio(), QStringLiteral("TipoCambio")));
    // A document without a version attribute is recorded as "3.3".
    comp.setVersion(
        decimal(doc.getVersion().isEmpty() ? QStringLiteral("3.3") : doc.getVersion(), QStringLiteral("Version")));
    comp.setTipocomprobante(doc.getTipoDeComprobante());
    const QString cat = categoria(doc);
    comp.setCategoriacomprobante(cat);
    comp.setLugarexpedicion(doc.getLugarExpedicion());
    if (auto mp = metodoPagoPorCodigo(doc.getMetodoPago(), c, m_cache))
        comp.setMetodopago(std::shared_ptr<TMetodopago>(std::move(mp)));
    if (cat == TComprobante::CATEGORIA_RECIBO_DONATARIA && donat) {
        auto d = std::make_shared<TDonataria>();
        d->setVersion(donat->getVersion());
        d->setNoautorizacion(donat->getNoAutorizacion());
        d->setLeyenda(donat->getLeyenda());
        d->setFechaautorizacion(fechaHora(donat->getFechaAutorizacion(), QStringLiteral("fechaAutorizacion")));
        comp.setDonataria(d);
    }
    comp.setComprobantexml(xml);
    comp.setPathxml(m_rutaCopia);
    if (m_idUsuario > 0)
        comp.setUltimamodificacionpor(usuarioAuditoria(m_idUsuario, c, m_cache));
    // The header is saved before its lines, taxes and payroll, which need its id; it is noted in
    // the UUID index so later documents of the batch find it.
    auto guardado = guarda(comp, c);
    anotaComprobante(m_cache, *guardado);

    procesaConceptos(doc, *guardado);
    procesaImpuestos(doc, *guardado);
    for (const auto &complemento : doc.getComplemento())
        for (const auto &locales : complemento.getImpuestosLocales())
            guardaImpuestosLocales(locales, *guardado, c, m_cache);
    if (nomina && nomina->existe())
        guardarNomina(*nomina, *guardado, *m_negocio);
    // Payments of a payment receipt, read from the document whatever its
    // version; then the payments stored before this document that pay it.
    guardaPagos(doc.elemento(), *guardado, c, m_cache);
    enlazaPagosPendientes(*guardado, c, m_cache);
    return guardado;
}

void TSaveComprobante::procesaConceptos(const Cfdv33::Comprobante &doc, const TComprobante &comprobante)
{
    TConexionSesion &c = conexion();
    // For each concept the catalogue concept is taken from the run cache, the index or the
    // database by exact description, or created; the line then points at it. The unit text falls
    // back to the unit key when the document names no unit.
    for (const auto &concepto : doc.getConceptos()) {
        const QString unidadTexto = concepto.getUnidad().isEmpty() ? concepto.getClaveUnidad() : concepto.getUnidad();
        const QString claveConcepto = claveCache(concepto.getDescripcion());
        std::shared_ptr<TConcepto> padre;
        if (m_cache)
            if (const auto conocido = m_cache->conceptos.value(claveConcepto))
                padre = std::make_shared<TConcepto>(*conocido);
        if (!padre)
            padre = conceptoPorDescripcion(concepto.getDescripcion(), m_negocio->getIdnegocio(), c, m_cache);
        if (!padre) {
            TConcepto nuevo;
            nuevo.setDescripcion(concepto.getDescripcion());
            nuevo.setUnidad(unidadTexto);
            nuevo.setUnidadObj(obtieneUnidad(unidadTexto));
            nuevo.setNegocio(m_negocio);
            nuevo.setStatus(TConcepto::ESTADO_ACTIVO);
            nuevo.setNumidentificacion(concepto.getNoIdentificacion());
            padre = guarda(nuevo, c);
            anotaConcepto(m_cache, *padre);
        }
        if (m_cache)
            m_cache->conceptos.insert(claveConcepto, std::make_shared<const TConcepto>(*padre));

        // Parts are saved against the catalogue concept, before the document line.
        guardaPartes(concepto.getParte(), padre, *m_negocio, c, m_cache);

        TComprobanteconcepto linea;
        linea.setIdcomprobante(comprobante);
        linea.setIdconcepto(padre->getIdconcepto());
        linea.setImporte(decimal(concepto.getImporte(), QStringLiteral("Importe")));
        linea.setPreciounitario(decimal(concepto.getValorUnitario(), QStringLiteral("ValorUnitario")));
        linea.setCuentapredial(concepto.getCuentaPredial().getNumero());
        linea.setIdunidad(obtieneUnidad(unidadTexto));
        linea.setCantidad(decimal(concepto.getCantidad(), QStringLiteral("Cantidad")));
        if (!concepto.getDescuento().isEmpty())
            linea.setDescuento(decimal(concepto.getDescuento(), QStringLiteral("Descuento")));
        const auto guardada = guarda(linea, c);

        // Only the first customs entry of a concept is stored, tied to both the header and the
        // saved line.
        const auto aduanas = concepto.getInformacionAduanera();
        if (!aduanas.isEmpty()) {
            TPedimentoaduanal ped;
            ped.setNumeropedimento(numeroPedimento(aduanas.first().getNumeroPedimento()));
            ped.setIdcomprobante(comprobante);
            ped.setIdcomprobanteconcepto(*guardada);
            guarda(ped, c);
        }
    }
}

void TSaveComprobante::procesaImpuestos(const Cfdv33::Comprobante &doc, const TComprobante &comprobante)
{
    TConexionSesion &c = conexion();
    const auto impuestos = doc.getImpuestos();
    // Withheld taxes are catalogued with rate -1, whatever the document says.
    for (const auto &r : impuestos.getRetenciones()) {
        const auto i = obtieneImpuesto(siglaImpuesto(r.getImpuesto()), QStringLiteral("-1"),
                                       TImpuesto::TIPO_IMPUESTO_RETENIDO, c, m_cache);
        creaDesglose(*i, comprobante, r.getImporte(), c);
    }
    for (const auto &t : impuestos.getTraslados()) {
        // An exempt transfer has neither rate nor amount.
        if (t.getTipoFactor().compare(QLatin1String("Exento"), Qt::CaseInsensitive) == 0)
            continue;
        // Transfers by rate are catalogued as a percentage ("0.160000" becomes "16.000000"), so
        // they share rows with rates written that way.
        const auto i = obtieneImpuesto(siglaImpuesto(t.getImpuesto()),
                                       tasaPorcentaje(t.getTasaOCuota(), t.getTipoFactor()),
                                       TImpuesto::TIPO_IMPUESTO_TRASLADADO, c, m_cache);
        creaDesglose(*i, comprobante, t.getImporte(), c);
    }
}

std::unique_ptr<TEmpleado> TSaveComprobante::creaEmpleado(const Nomina12::Nomina &nomina,
                                                          const TComprobante &comprobante, const TNegocio &negocio)
{
    TConexionSesion &c = conexion();
    const auto r = nomina.getReceptor();
    // An employee found by CURP is returned as stored, without updating it from this receipt.
    if (auto e = TEmpleado::getByCURP(r.getCurp(), c))
        return e;
    TEmpleado e;
    e.setTipoconrato(r.getTipoContrato());
    if (!r.getCuentaBancaria().isEmpty())
        e.setClabe(r.getCuentaBancaria().trimmed());
    e.setNumempleado(r.getNumEmpleado());
    e.setSalariobasecotapor(r.getSalarioBaseCotApor());
    e.setTiporegimen(codigo(r.getTipoRegimen()));
    if (!r.getNumSeguridadSocial().isEmpty())
        e.setNumsegurosocial(r.getNumSeguridadSocial());
    if (!r.getDepartamento().isEmpty())
        e.setDepartamento(r.getDepartamento());
    e.setCurp(r.getCurp());
    if (const QDate inicio = fechaInicioRelLaboral(r.getFechaInicioRelLaboral()); inicio.isValid())
        e.setFechainiciorelacionlaboral(inicio);
    if (!r.getPuesto().isEmpty())
        e.setPuesto(r.getPuesto());
    if (banco(r.getBanco()) > 0)
        e.setBanco(banco(r.getBanco()));
    if (!r.getTipoJornada().isEmpty())
        e.setTipojornada(r.getTipoJornada());
    // New employees are attributed to user 1 when that user exists, otherwise to none.
    e.setUltimamodificacionpor(usuarioAuditoria(1, c, m_cache));
    e.setPeriodicidadpago(r.getPeriodicidadPago());
    bool ok = false;
    // The job risk is stored only when it reads as an integer.
    const int riesgo = r.getRiesgoPuesto().trimmed().toInt(&ok);
    if (ok)
        e.setRiesgopuesto(riesgo);
    e.setIdnegocio(negocio.getIdnegocio());
    // The employee shares the fiscal data of the document's client, when the header has one.
    if (const int idCliente = comprobante.getIdclientefk(); idCliente > 0)
        if (const auto cliente = TCliente::getById(idCliente, c))
            e.setDatosfiscalesfk(cliente->getIddatosfiscalesfk());
    return guarda(e, c);
}

std::unique_ptr<TNominacomprobante> TSaveComprobante::guardarNomina(const Nomina12::Nomina &nomina,
                                                                    const TComprobante &comprobante,
                                                                    const TNegocio &negocio)
{
    TConexionSesion &c = conexion();
    const auto receptor = nomina.getReceptor();
    TNominacomprobante recibo;
    encabezadoRecibo(recibo, comprobante, nomina.getVersion());
    if (comprobante.getIdmetodopagofk() > 0)
        recibo.setIdmetodopagofk(comprobante.getIdmetodopagofk());
    recibo.setIdnegociofk(negocio.getIdnegocio());
    if (banco(receptor.getBanco()) > 0)
        recibo.setBanco(banco(receptor.getBanco()));
    if (!receptor.getCuentaBancaria().isEmpty())
        recibo.setClabe(receptor.getCuentaBancaria().trimmed());
    // Only a positive discount reaches the receipt, rounded to its column's scale.
    if (!comprobante.getDescuentogeneral().isEmpty() && comprobante.getDescuentogeneral().toDouble() > 0)
        recibo.setDescuento(
            aEscala(comprobante.getDescuentogeneral(), NOMINACOMPROBANTE_COLUMNAS[NOMINACOMPROBANTE_DESCUENTO]));
    recibo.setEstatus(comprobante.getEstatus());
    recibo.setFechacancelacion(TComprobante::FECHA_SIN_CANCELAR);
    // The employee is found or created before the receipt is saved, since the receipt refers to
    // it.
    recibo.setEmpleadonomina(std::shared_ptr<TEmpleado>(creaEmpleado(nomina, comprobante, negocio)));
    auto guardado = guarda(recibo, c);

    // The auditor is checked once and reused for every perception, deduction and other payment of
    // the receipt.
    const int auditor = usuarioAuditoria(m_idUsuario, c, m_cache);
    for (const auto &p : nomina.getPercepciones().getPercepcion())
        guardaPercepcion(*guardado, codigo(p.getTipoPercepcion()), p.getClave(), p.getConcepto(), p.getImporteGravado(),
                         p.getImporteExento(), auditor, c);
    // A 1.2 deduction has one amount.
    for (const auto &d : nomina.getDeducciones().getDeduccion())
        guardaDeduccion(*guardado, codigo(d.getTipoDeduccion()), d.getClave(), d.getConcepto(), d.getImporte(), auditor,
                        c);
    guardaOtrosPagos(nomina, *guardado, auditor, c);
    return guardado;
}
