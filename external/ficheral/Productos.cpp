/*
 * The company's product catalogue: search by page, read one product, add, edit and change status.
 * Every public call first checks the products permission for the company. Input is normalized and
 * then checked by valida, which returns field/message pairs; add and edit also check for a
 * duplicate description inside their transaction and throw ECampos with all errors together.
 * escribe stores the unit key, the product's own CLAVEPRODSERV row (codes, transferred rates and a
 * "key=value;..." complement holding the tax object and the retentions), the unit of measure and
 * finally the concept. Reads turn that complement back into separate fields.
 */
#include "Productos.h"

#include "Busqueda.h"
#include "CatalogosSat.h"
#include "Comprobante.h"
#include "Constantes.h"
#include "Sistema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

using namespace Constantes;

namespace Productos {

namespace {

const QString kExento = QStringLiteral("Exento");

void exigePermiso(int idNegocio)
{
    // Every public entry point calls this before opening a transaction.
    Sistema::exigePermiso(CODIGO_PRODUCTOS, idNegocio);
}

std::shared_ptr<QSqlQuery> ejecuta(TConexionSesion &c, const QString &sql, const QVariantList &valores)
{
    // Every statement here reports failure with the product-save message.
    return c.ejecuta(sql, valores, ERR_PRODUCTO_GUARDAR);
}

int entero(TConexionSesion &c, const QString &sql, const QVariantList &valores)
{
    const auto q = ejecuta(c, sql, valores);
    // The first column of the first row, or 0 when there is no row; finish releases the query
    // before the next statement.
    const int n = q->next() ? q->value(0).toInt() : 0;
    q->finish();
    return n;
}

QString requerido(const QString &campo)
{
    // The generic required-field message with the field name in place of its placeholder.
    return QString(CAMPO_REQUERIDO).replace(CAMPO, campo);
}

// Millionths of a six-decimal text.
qint64 millonesimas(const QString &seis)
{
    // Expects a seisDecimales result: "12.500000" gives 12 × 1000000 + 500000 = 12500000.
    const qsizetype punto = seis.indexOf(QLatin1Char('.'));
    return seis.left(punto).toLongLong() * 1000000 + seis.mid(punto + 1).toLongLong();
}

TDatosProducto normaliza(const TDatosProducto &d)
{
    TDatosProducto r = d;
    r.descripcion = d.descripcion.trimmed();
    r.noIdentificacion = d.noIdentificacion.trimmed();
    // Catalogue fields keep only what TCatalogosSat::claveDe returns; the unit key is also
    // upper-cased.
    r.claveProdServ = TCatalogosSat::claveDe(d.claveProdServ);
    r.claveUnidad = TCatalogosSat::claveDe(d.claveUnidad).toUpper();
    r.unidad = d.unidad.trimmed();
    r.valorUnitario = d.valorUnitario.trimmed();
    r.objetoImp = TCatalogosSat::claveDe(d.objetoImp);
    // "exento" in any letter case becomes exactly kExento; a number becomes six decimals ("0.16" →
    // "0.160000"); any other text is kept trimmed so that valida can report it.
    const auto tasa = [](const QString &t) {
        const QString limpio = t.trimmed();
        if (limpio.compare(kExento, Qt::CaseInsensitive) == 0)
            return kExento;
        const QString seis = seisDecimales(limpio);
        return seis.isEmpty() ? limpio : seis;
    };
    r.iva = tasa(d.iva);
    r.ieps = tasa(d.ieps);
    r.retencionIsr = tasa(d.retencionIsr);
    r.retencionIva = tasa(d.retencionIva);
    return r;
}

// The rate `tasa` among the SAT's (c_TasaOCuota, factor Tasa): one of `fijas`,
// or within [0, maximo] when there are none.
bool tasaValida(const QString &tasa, const QStringList &fijas, const QString &maximo = QString())
{
    // Text with a sign, letters or more than six decimals yields empty and fails here.
    const QString seis = seisDecimales(tasa);
    if (seis.isEmpty())
        return false;
    if (!fijas.isEmpty())
        return fijas.contains(seis);
    // No fixed list, so only the upper bound applies: with a maximum of "0.350000", "0.35" gives
    // 350000 ≤ 350000 and passes, while "0.4" fails.
    return millonesimas(seis) <= millonesimas(maximo);
}

QString texto(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// "ObjetoImp=02;RetISR=0.100000" into its values.
QString valorEn(const QString &complemento, const QString &nombre)
{
    // The first pair with that name wins; valorEn("ObjetoImp=02;RetISR=0.100000", "RetISR") gives
    // "0.100000", and a missing name gives an empty text.
    for (const QString &par : complemento.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (par.section(QLatin1Char('='), 0, 0) == nombre)
            return par.section(QLatin1Char('='), 1);
    return QString();
}

QString complemento(const TDatosProducto &d)
{
    // The tax object is always written, even when empty; the retentions are written only when set,
    // which is the format valorEn reads.
    QStringList pares{QStringLiteral("ObjetoImp=") + d.objetoImp};
    if (!d.retencionIsr.isEmpty())
        pares << QStringLiteral("RetISR=") + d.retencionIsr;
    if (!d.retencionIva.isEmpty())
        pares << QStringLiteral("RetIVA=") + d.retencionIva;
    return pares.join(QLatin1Char(';'));
}

QVariant nulo(const QString &t)
{
    // Empty text becomes a null string variant, so the column is stored as NULL.
    return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t);
}

// filas reads these columns by position, so their order must not change. The price is cast to text
// and parsed with seisDecimales, and the last column counts the document lines that use the
// product. The query ends with the company condition, so the company is always the first bound
// value and callers append " AND ..." clauses.
const QString kSelect = QStringLiteral(
    "SELECT C.IDCONCEPTO, C.DESCRIPCION, C.NUMIDENTIFICACION, PS.CODIGO, PS.IVA_TRAS, PS.IEPS_TRAS, PS.COMPLEMENTO, "
    "CU.CODIGO, C.UNIDAD, CAST(C.PRECIOVENTA AS VARCHAR(40)), C.STATUS, "
    "(SELECT COUNT(*) FROM COMPROBANTECONCEPTO L WHERE L.IDCONCEPTOFK = C.IDCONCEPTO) "
    "FROM CONCEPTO C LEFT JOIN CLAVEPRODSERV PS ON PS.IDCLAVEPRODSERV = C.IDCLAVEPRODSERVFK "
    "LEFT JOIN CLAVEUNIDAD CU ON CU.IDCLAVEUNIDAD = C.IDCLAVEUNIDADFK WHERE C.IDNEGOCIOFK = ?");

QList<TDatosProducto> filas(QSqlQuery &q)
{
    QList<TDatosProducto> r;
    while (q.next()) {
        TDatosProducto d;
        d.id = q.value(0).toInt();
        d.descripcion = texto(q.value(1));
        d.noIdentificacion = texto(q.value(2));
        d.claveProdServ = texto(q.value(3));
        d.iva = texto(q.value(4));
        d.ieps = texto(q.value(5));
        const QString comp = texto(q.value(6));
        d.objetoImp = valorEn(comp, QStringLiteral("ObjetoImp"));
        d.retencionIsr = valorEn(comp, QStringLiteral("RetISR"));
        d.retencionIva = valorEn(comp, QStringLiteral("RetIVA"));
        d.claveUnidad = texto(q.value(7));
        d.unidad = texto(q.value(8));
        d.valorUnitario = texto(q.value(9));
        // A price that seisDecimales cannot parse becomes empty.
        if (!d.valorUnitario.isEmpty())
            d.valorUnitario = seisDecimales(d.valorUnitario);
        // Any status other than ESTADO_INACTIVO counts as active.
        d.activo = q.value(10).toInt() != TConcepto::ESTADO_INACTIVO;
        d.documentos = q.value(11).toInt();
        r << d;
    }
    q.finish();
    return r;
}

// The company's product with that description other than `excepto`.
int conDescripcion(TConexionSesion &c, int idNegocio, const QString &descripcion, int excepto)
{
    // agrega passes 0 as the exception and edita passes the product's own key, so a product is
    // never counted as its own duplicate.
    return entero(c,
                  QStringLiteral("SELECT FIRST 1 IDCONCEPTO FROM CONCEPTO WHERE IDNEGOCIOFK = ? AND DESCRIPCION = ? "
                                 "AND IDCONCEPTO <> ?"),
                  {idNegocio, descripcion, excepto});
}

int claveUnidad(TConexionSesion &c, int idNegocio, const QString &clave)
{
    // Reuses the company's row for that unit code, the lowest key first. Otherwise it takes the
    // next generator value and inserts a row with status 0 and the catalogue's description.
    if (const int id = entero(c,
                              QStringLiteral("SELECT FIRST 1 IDCLAVEUNIDAD FROM CLAVEUNIDAD WHERE IDNEGOCIOFK = ? AND "
                                             "CODIGO = ? ORDER BY IDCLAVEUNIDAD"),
                              {idNegocio, clave}))
        return id;
    // Taking the generator value first gives the key for both the insert and the return value.
    const int id = entero(c, QStringLiteral("SELECT GEN_ID(GEN_IDCLAVEUNIDAD, 1) FROM RDB$DATABASE"), {});
    ejecuta(c,
            QStringLiteral("INSERT INTO CLAVEUNIDAD (IDCLAVEUNIDAD, CODIGO, DESCRIPCION, ESTATUS, IDNEGOCIOFK) "
                           "VALUES (?, ?, ?, 0, ?)"),
            {id, clave, TCatalogosSat::getClaveUnidad(clave), idNegocio});
    return id;
}

// The product's own CLAVEPRODSERV row, written anew (`id` 0: a new one).
int guardaClaveProducto(TConexionSesion &c, int idNegocio, int id, const TDatosProducto &d)
{
    // Values shared by both statements: the key is appended for the update, and the new key and
    // the company for the insert.
    const QVariantList valores{d.claveProdServ, nulo(d.iva), nulo(d.ieps), complemento(d)};
    // An existing row is rewritten in place, so each product keeps its own product-key row.
    if (id > 0) {
        ejecuta(c,
                QStringLiteral("UPDATE CLAVEPRODSERV SET CODIGO = ?, IVA_TRAS = ?, IEPS_TRAS = ?, COMPLEMENTO = ? "
                               "WHERE IDCLAVEPRODSERV = ?"),
                valores + QVariantList{id});
        return id;
    }
    const int nuevo = entero(c, QStringLiteral("SELECT GEN_ID(GEN_IDCLAVEPRODSERV, 1) FROM RDB$DATABASE"), {});
    ejecuta(c,
            QStringLiteral("INSERT INTO CLAVEPRODSERV (CODIGO, IVA_TRAS, IEPS_TRAS, COMPLEMENTO, IDCLAVEPRODSERV, "
                           "ESTATUS, IDNEGOCIOFK) VALUES (?, ?, ?, ?, ?, 0, ?)"),
            valores + QVariantList{nuevo, idNegocio});
    return nuevo;
}

std::shared_ptr<TUnidadmedida> unidadMedida(TConexionSesion &c, const QString &nombre)
{
    // An empty unit name gives no unit-of-measure record.
    if (nombre.isEmpty())
        return nullptr;
    // Found by exact name, or created; a failed save throws, rolling back the caller's work.
    if (auto u = TUnidadmedida::getByNombreUnidadMedida(nombre, c))
        return u;
    TUnidadmedida nueva;
    nueva.setNombreunidadmedida(nombre);
    auto u = TUnidadmedida::saveOrUpdate(nueva, c);
    if (!u)
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
    return u;
}

void escribe(TConexionSesion &c, int idNegocio, TConcepto &concepto, const TDatosProducto &d)
{
    concepto.setDescripcion(d.descripcion);
    // An empty identifier or unit is passed as a null QString.
    concepto.setNumidentificacion(d.noIdentificacion.isEmpty() ? QString() : d.noIdentificacion);
    concepto.setUnidad(d.unidad.isEmpty() ? QString() : d.unidad);
    concepto.setUnidadObj(unidadMedida(c, d.unidad));
    concepto.setPrecioventa(d.valorUnitario);
    concepto.setIdnegociofk(idNegocio);
    concepto.setIdclaveunidadfk(claveUnidad(c, idNegocio, d.claveUnidad));
    // The current product-key row is reused so that an edit updates it. A new concept has a null
    // key, which becomes 0, so a new row is inserted.
    const int previa = concepto.esNulo(Esquema::CONCEPTO_IDCLAVEPRODSERVFK) ? 0 : concepto.getIdclaveprodservfk();
    concepto.setIdclaveprodservfk(guardaClaveProducto(c, idNegocio, previa, d));
    // The modifying user is recorded only when a user is signed in.
    if (Sistema::Usuario)
        concepto.setUltimamodificacionpor(Sistema::Usuario->getIdusuario());
    auto guardado = TConcepto::saveOrUpdate(concepto, c);
    if (!guardado)
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
    // Copies the saved entity back so that the caller sees its key; agrega returns it.
    concepto = *guardado;
}

} // namespace

QString seisDecimales(const QString &t)
{
    // One to twelve integer digits, optionally a dot and one to six decimals, with no sign. For
    // example "007.5" → "7.500000" and "3" → "3.000000", while "5.", "-1" and "1.2345678" give an
    // empty text.
    static const QRegularExpression forma(QStringLiteral("^([0-9]{1,12})(?:\\.([0-9]{1,6}))?$"));
    const auto m = forma.match(t);
    if (!m.hasMatch())
        return QString();
    QString entero = m.captured(1);
    // Strips leading zeros but keeps one digit, so "000" becomes "0".
    while (entero.size() > 1 && entero.front() == QLatin1Char('0'))
        entero.remove(0, 1);
    return entero + QLatin1Char('.') + m.captured(2).leftJustified(6, QLatin1Char('0'));
}

QList<QPair<QString, QString>> valida(const TDatosProducto &entrada)
{
    const TDatosProducto d = normaliza(entrada);
    QList<QPair<QString, QString>> e;
    // Each field gets at most one error: the first check that fails, in the order written.
    if (d.descripcion.isEmpty())
        e.append({CAMPO_PRODUCTO_DESCRIPCION, requerido(CAMPO_PRODUCTO_DESCRIPCION)});
    else if (d.descripcion.contains(QLatin1Char('|')))
        e.append({CAMPO_PRODUCTO_DESCRIPCION, ERR_CAMPO_BARRA.arg(CAMPO_PRODUCTO_DESCRIPCION)});
    else if (d.descripcion.toUtf8().size() > 1000)
        e.append({CAMPO_PRODUCTO_DESCRIPCION, ERR_CAMPO_LARGO.arg(CAMPO_PRODUCTO_DESCRIPCION).arg(1000)});
    if (d.noIdentificacion.contains(QLatin1Char('|')))
        e.append({CAMPO_PRODUCTO_IDENTIFICACION, ERR_CAMPO_BARRA.arg(CAMPO_PRODUCTO_IDENTIFICACION)});
    else if (d.noIdentificacion.toUtf8().size() > 100)
        e.append({CAMPO_PRODUCTO_IDENTIFICACION, ERR_CAMPO_LARGO.arg(CAMPO_PRODUCTO_IDENTIFICACION).arg(100)});
    // The product key must be exactly eight digits.
    static const QRegularExpression ocho(QStringLiteral("^[0-9]{8}$"));
    if (d.claveProdServ.isEmpty())
        e.append({CAMPO_PRODUCTO_CLAVE, requerido(CAMPO_PRODUCTO_CLAVE)});
    else if (!ocho.match(d.claveProdServ).hasMatch())
        e.append({CAMPO_PRODUCTO_CLAVE, ERR_PRODUCTO_CLAVE});
    if (d.claveUnidad.isEmpty())
        e.append({CAMPO_PRODUCTO_UNIDAD_CLAVE, requerido(CAMPO_PRODUCTO_UNIDAD_CLAVE)});
    else if (TCatalogosSat::getClaveUnidad(d.claveUnidad).isEmpty())
        e.append({CAMPO_PRODUCTO_UNIDAD_CLAVE, ERR_PRODUCTO_UNIDAD.arg(d.claveUnidad)});
    if (d.unidad.contains(QLatin1Char('|')))
        e.append({CAMPO_PRODUCTO_UNIDAD, ERR_CAMPO_BARRA.arg(CAMPO_PRODUCTO_UNIDAD)});
    else if (d.unidad.toUtf8().size() > 50)
        e.append({CAMPO_PRODUCTO_UNIDAD, ERR_CAMPO_LARGO.arg(CAMPO_PRODUCTO_UNIDAD).arg(50)});
    const QString valor = seisDecimales(d.valorUnitario);
    // An empty price is reported as missing. Unparseable text or zero ("0.000000") is reported as
    // invalid, and a price above VALOR_MAXIMO as too large.
    if (d.valorUnitario.isEmpty())
        e.append({CAMPO_PRODUCTO_VALOR, requerido(CAMPO_PRODUCTO_VALOR)});
    else if (valor.isEmpty() || millonesimas(valor) == 0)
        e.append({CAMPO_PRODUCTO_VALOR, ERR_PRODUCTO_VALOR});
    else if (millonesimas(valor) > millonesimas(VALOR_MAXIMO))
        e.append({CAMPO_PRODUCTO_VALOR, ERR_PRODUCTO_VALOR_MAXIMO.arg(VALOR_MAXIMO)});

    bool objetoValido = false;
    // The tax object must equal one of the catalogue's keys.
    for (const auto &o : TCatalogosSat::getObjetosImpuesto())
        objetoValido |= o.clave == d.objetoImp;
    if (d.objetoImp.isEmpty())
        e.append({CAMPO_PRODUCTO_OBJETO, requerido(CAMPO_PRODUCTO_OBJETO)});
    else if (!objetoValido)
        e.append({CAMPO_PRODUCTO_OBJETO, ERR_PRODUCTO_OBJETO.arg(d.objetoImp)});

    // Each rate among those c_TasaOCuota allows for its tax (factor Tasa).
    QStringList tasas;
    // Only transferred IVA may be "Exento"; kExento in any other rate fails tasaValida because it
    // has no digits.
    if (!d.iva.isEmpty() && d.iva != kExento
        && !tasaValida(d.iva, {QStringLiteral("0.160000"), QStringLiteral("0.080000"), QStringLiteral("0.000000")}))
        tasas << ERR_PRODUCTO_TASA.arg(d.iva, QStringLiteral("IVA trasladado"));
    if (!d.ieps.isEmpty()
        && !tasaValida(d.ieps, {QStringLiteral("0.265000"), QStringLiteral("0.300000"), QStringLiteral("0.530000"),
                                QStringLiteral("0.500000"), QStringLiteral("1.600000"), QStringLiteral("0.304000"),
                                QStringLiteral("0.250000"), QStringLiteral("0.090000"), QStringLiteral("0.080000"),
                                QStringLiteral("0.070000"), QStringLiteral("0.060000"), QStringLiteral("0.030000"),
                                QStringLiteral("0.000000")}))
        tasas << ERR_PRODUCTO_TASA.arg(d.ieps, QStringLiteral("IEPS trasladado"));
    if (!d.retencionIsr.isEmpty() && !tasaValida(d.retencionIsr, {}, QStringLiteral("0.350000")))
        tasas << ERR_PRODUCTO_TASA.arg(d.retencionIsr, QStringLiteral("ISR retenido"));
    if (!d.retencionIva.isEmpty() && !tasaValida(d.retencionIva, {}, QStringLiteral("0.160000")))
        tasas << ERR_PRODUCTO_TASA.arg(d.retencionIva, QStringLiteral("IVA retenido"));
    // An "Exento" IVA counts as a tax here.
    const bool conImpuestos = !d.iva.isEmpty() || !d.ieps.isEmpty() || !d.retencionIsr.isEmpty()
                              || !d.retencionIva.isEmpty();
    // All rate errors are joined into one message under the taxes field. The object-versus-tax
    // rules are checked only when every rate is valid and the object is known.
    if (!tasas.isEmpty())
        e.append({CAMPO_PRODUCTO_IMPUESTOS, tasas.join(QLatin1Char(' '))});
    else if (objetoValido) {
        const QString o = d.objetoImp;
        // Object "02" needs at least one tax; "01", "03" and "04" allow none; "06", "07" and "08"
        // allow any tax except transferred IVA.
        if (o == QLatin1String("02") && !conImpuestos)
            e.append({CAMPO_PRODUCTO_IMPUESTOS, ERR_PRODUCTO_SIN_IMPUESTOS});
        else if ((o == QLatin1String("01") || o == QLatin1String("03") || o == QLatin1String("04")) && conImpuestos)
            e.append({CAMPO_PRODUCTO_IMPUESTOS, ERR_PRODUCTO_CON_IMPUESTOS.arg(o)});
        else if ((o == QLatin1String("06") || o == QLatin1String("07") || o == QLatin1String("08")) && !d.iva.isEmpty())
            e.append({CAMPO_PRODUCTO_IMPUESTOS, ERR_PRODUCTO_IVA_OBJETO.arg(o)});
    }
    return e;
}

TPagina busca(TConexionSesion &c, int idNegocio, const QString &textoBuscado, int desde, int cuantos)
{
    exigePermiso(idNegocio);
    // Even reads run in a transaction, which is committed after the rows are read.
    TTransaccion t(c);
    QString sql = kSelect;
    QVariantList valores{idNegocio};
    const QString buscado = textoBuscado.trimmed();
    if (!buscado.isEmpty()) {
        QStringList condiciones;
        // Each search variant adds two CONTAINING conditions and two bound values in the same
        // order; all of them are joined with OR.
        for (const QString &v : Busqueda::variantes(buscado)) {
            condiciones << QStringLiteral("C.DESCRIPCION CONTAINING ?")
                        << QStringLiteral("C.NUMIDENTIFICACION CONTAINING ?");
            valores << v << v;
        }
        sql += QStringLiteral(" AND (") + condiciones.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // ROWS m TO n is 1-based and inclusive, and one row more than requested is fetched to tell
    // whether more exist. For example, desde 20 and cuantos 10 give ROWS 21 TO 31, up to eleven
    // rows; when eleven come back, the last is dropped and hayMas is set. A negative desde counts
    // as 0, and a cuantos below 1 counts as 1.
    sql += QStringLiteral(" ORDER BY C.DESCRIPCION, C.IDCONCEPTO ROWS ? TO ?");
    valores << std::max(0, desde) + 1 << std::max(0, desde) + std::max(1, cuantos) + 1;
    TPagina p;
    p.filas = filas(*ejecuta(c, sql, valores));
    if (p.filas.size() > std::max(1, cuantos)) {
        p.filas.removeLast();
        p.hayMas = true;
    }
    t.commit();
    return p;
}

TDatosProducto lee(TConexionSesion &c, int idNegocio, int id)
{
    exigePermiso(idNegocio);
    TTransaccion t(c);
    // The company condition from kSelect also applies, so another company's product reads as
    // missing.
    const auto r = filas(*ejecuta(c, kSelect + QStringLiteral(" AND C.IDCONCEPTO = ?"), {idNegocio, id}));
    t.commit();
    // Committed before checking, so a missing product throws after the transaction has ended.
    if (r.isEmpty())
        throw TError(ERR_PRODUCTO_NO_EXISTE);
    return r.first();
}

int agrega(TConexionSesion &c, int idNegocio, const TDatosProducto &datos)
{
    exigePermiso(idNegocio);
    TDatosProducto d = normaliza(datos);
    // Field checks run before the transaction; the duplicate check runs inside it and adds to the
    // same list, so the caller gets every error at once.
    auto errores = valida(d);
    TTransaccion t(c);
    // A transaction that could not start aborts before anything is written.
    if (!t.activa())
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
    // The import finds a concept by its exact description.
    if (!d.descripcion.isEmpty() && conDescripcion(c, idNegocio, d.descripcion, 0) > 0)
        errores.append({CAMPO_PRODUCTO_DESCRIPCION, ERR_PRODUCTO_REPETIDO.arg(d.descripcion)});
    if (!errores.isEmpty())
        throw ECampos(errores);
    // valida has already shown that the price parses, so the stored price always has six decimals.
    d.valorUnitario = seisDecimales(d.valorUnitario);
    TConcepto concepto;
    // New products start active.
    concepto.setStatus(TConcepto::ESTADO_ACTIVO);
    escribe(c, idNegocio, concepto, d);
    if (!t.commit())
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
    return concepto.getIdconcepto();
}

void edita(TConexionSesion &c, int idNegocio, const TDatosProducto &datos)
{
    exigePermiso(idNegocio);
    TDatosProducto d = normaliza(datos);
    auto errores = valida(d);
    TTransaccion t(c);
    if (!t.activa())
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
    auto concepto = TConcepto::getById(d.id, c);
    // A missing product, or one of another company, is reported as missing before any field
    // errors.
    if (!concepto || concepto->getIdnegociofk() != idNegocio)
        throw TError(ERR_PRODUCTO_NO_EXISTE);
    // Excludes the product itself, so keeping its description is not a duplicate.
    if (!d.descripcion.isEmpty() && conDescripcion(c, idNegocio, d.descripcion, d.id) > 0)
        errores.append({CAMPO_PRODUCTO_DESCRIPCION, ERR_PRODUCTO_REPETIDO.arg(d.descripcion)});
    if (!errores.isEmpty())
        throw ECampos(errores);
    d.valorUnitario = seisDecimales(d.valorUnitario);
    escribe(c, idNegocio, *concepto, d);
    if (!t.commit())
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
}

void cambiaEstado(TConexionSesion &c, int idNegocio, int id, bool activo)
{
    exigePermiso(idNegocio);
    TTransaccion t(c);
    const auto q = ejecuta(c,
                           QStringLiteral("UPDATE CONCEPTO SET STATUS = ?, FECHAMODIFICACION = CURRENT_DATE WHERE "
                                          "IDCONCEPTO = ? AND IDNEGOCIOFK = ?"),
                           {activo ? TConcepto::ESTADO_ACTIVO : TConcepto::ESTADO_INACTIVO, id, idNegocio});
    // Exactly one row must change; an unknown key or another company's product is reported as
    // missing.
    if (q->numRowsAffected() != 1)
        throw TError(ERR_PRODUCTO_NO_EXISTE);
    if (!t.commit())
        throw TError(ERR_PRODUCTO_GUARDAR.arg(c.ultimoError()));
}

} // namespace Productos
