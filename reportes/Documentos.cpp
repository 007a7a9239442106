/*
 * Implements the report queries over stored documents: filter helpers that turn a filter into SQL,
 * keyset paging, counting, and access to a document's XML and PDF. documentos and cuenta build
 * their SQL from condiciones and bind the SAT label id first, for the ? in DESDE_DOCUMENTOS's
 * join. The business id comes next, then the filter values, matching the order of the
 * placeholders. documentos, cuenta, preparaBase and every path through leeGuardado call
 * Sistema::exigePermiso with the reports code before reading. A document's SAT status is stored in
 * COMPROBANTEETIQUETA under a company label that etiquetaSat finds or creates; valorSat packs the
 * value and estadoSat unpacks it.
 */
#include "Documentos.h"

#include "Busqueda.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Consulta.h"
#include "Errores.h"
#include "ImpresionCfdi40.h"
#include "Log.h"
#include "Sistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QXmlStreamReader>

using namespace Constantes;

namespace Reportes {

namespace Consulta {

// LEFT JOINs keep documents that have no client, no fiscal data or no stored status. The label id
// is the statement's first parameter, so every caller binds it before any other value.
const QString DESDE_DOCUMENTOS = QStringLiteral(
    " FROM COMPROBANTE C LEFT JOIN CLIENTE K ON K.IDCLIENTE = C.IDCLIENTEFK "
    "LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = K.IDDATOSFISCALESFK "
    "LEFT JOIN COMPROBANTEETIQUETA E ON E.IDCOMPROBANTEFK = C.IDCOMPROBANTE AND E.IDETIQUETAFK = ? ");

// Built once as a literal list of the three status numbers, for use after IN.
const QString EN_VIGOR = QStringLiteral("(%1, %2, %3)")
                             .arg(TComprobante::ESTADO_FACTURA_ACTIVA)
                             .arg(TComprobante::ESTADO_FACTURA_CANCELACION_SOLICITADA)
                             .arg(TComprobante::ESTADO_FACTURA_CANCELACION_EN_PROCESO);

namespace {
const QString ETIQUETA_SAT = QStringLiteral("EstadoSat");
const QString NOMBRE_ETIQUETA_SAT = QStringLiteral("Estado ante el SAT");
const QChar SEPARADOR = QLatin1Char('|');
} // namespace

// Every choice yields a condition. Todas still excludes discarded documents, and a NULL status
// counts as 0.
QString condicionSituacion(Situacion s, const QString &columna)
{
    // Documents stored before statuses were kept have none: in force.
    const QString e = QStringLiteral("COALESCE(%1, 0)").arg(columna);
    switch (s) {
    case Situacion::Vigentes: return e + QStringLiteral(" IN ") + EN_VIGOR;
    case Situacion::Canceladas: return e + QStringLiteral(" = %1").arg(TComprobante::ESTADO_FACTURA_CANCELADA);
    case Situacion::PorTimbrar: return e + QStringLiteral(" = %1").arg(TComprobante::ESTADO_FACTURA_POR_TIMBRAR);
    case Situacion::Todas: break;
    }
    // A document given up before it was stamped never existed for the SAT.
    return e + QStringLiteral(" <> %1").arg(TComprobante::ESTADO_FACTURA_DESCARTADA);
}

// The upper bound is exclusive at midnight of the next day, so day D gives "< D+1 00:00" and
// includes all of D. An invalid date adds no bound on that side.
void condicionFechas(TCondiciones &w, const QDate &desde, const QDate &hasta, const QString &columna)
{
    if (desde.isValid())
        w.agrega(columna + QStringLiteral(" >= ?"), {QDateTime(desde, QTime(0, 0))});
    if (hasta.isValid())
        w.agrega(columna + QStringLiteral(" < ?"), {QDateTime(hasta.addDays(1), QTime(0, 0))});
}

// Blank text adds nothing. Each variant from Busqueda::variantes adds two alternatives, or three
// when otra is given, each bound to that variant. All alternatives are joined by OR into one
// condition: two variants with otra give six alternatives and six values.
void condicionPersona(TCondiciones &w, const QString &texto, const QString &otra)
{
    const QString buscado = texto.trimmed();
    if (buscado.isEmpty())
        return;
    QStringList o;
    QVariantList v;
    for (const QString &x : Busqueda::variantes(buscado)) {
        o << QStringLiteral("C.RFCRECEPTOR CONTAINING ?") << QStringLiteral("D.RAZON CONTAINING ?");
        v << x << x;
        if (!otra.isEmpty()) {
            o << otra;
            v << x;
        }
    }
    w.agrega(QLatin1Char('(') + o.join(QStringLiteral(" OR ")) + QLatin1Char(')'), v);
}

TCondiciones condiciones(const TFiltro &f)
{
    TCondiciones w;
    condicionFechas(w, f.desde, f.hasta, QStringLiteral("C.FECHACREACION"));
    condicionPersona(w, f.cliente);
    // IS NOT DISTINCT FROM makes NULL equal only to NULL. "NOT nomina" is therefore true for a
    // NULL category, so documents with no category stay in Facturas and NotasCredito.
    const QString nomina = QStringLiteral("C.CATEGORIACOMPROBANTE IS NOT DISTINCT FROM ?");
    switch (f.clase) {
    case Clase::Facturas:
        w.agrega(QStringLiteral("C.TIPOCOMPROBANTE IN (?, ?) AND NOT ") + nomina,
                 {TComprobante::TIPO_COMP_33_INGRESO, TComprobante::TIPO_COMP_INGRESO, TComprobante::CATEGORIA_NOMINA});
        break;
    case Clase::NotasCredito:
        w.agrega(QStringLiteral("C.TIPOCOMPROBANTE IN (?, ?) AND NOT ") + nomina,
                 {TComprobante::TIPO_COMP_33_EGRESO, TComprobante::TIPO_COMP_EGRESO, TComprobante::CATEGORIA_NOMINA});
        break;
    case Clase::Traslados:
        w.agrega(QStringLiteral("C.TIPOCOMPROBANTE IN (?, ?)"),
                 {TComprobante::TIPO_COMP_33_TRASLADO, TComprobante::TIPO_COMP_TRASLADO});
        break;
    case Clase::Nomina:
        // 3.2 payroll is an "egreso" with the payroll category.
        w.agrega(QStringLiteral("(C.TIPOCOMPROBANTE = ? OR ") + nomina + QLatin1Char(')'),
                 {TComprobante::TIPO_COMP_33_NOMINA, TComprobante::CATEGORIA_NOMINA});
        break;
    case Clase::Pagos: w.agrega(QStringLiteral("C.TIPOCOMPROBANTE = ?"), {TComprobante::TIPO_COMP_33_PAGO}); break;
    case Clase::Todas: break;
    }
    if (!f.serie.trimmed().isEmpty())
        w.agrega(QStringLiteral("C.SERIE = ?"), {f.serie.trimmed()});
    // Always added, even for Todas, which still drops discarded documents.
    w.agrega(condicionSituacion(f.situacion, QStringLiteral("C.ESTATUS")));
    // Amounts are bound as text with six decimals, so no rounding through floating point happens.
    if (f.totalMinimo)
        w.agrega(QStringLiteral("C.TOTAL >= ?"), {f.totalMinimo->texto(6)});
    if (f.totalMaximo)
        w.agrega(QStringLiteral("C.TOTAL <= ?"), {f.totalMaximo->texto(6)});
    return w;
}

// Looks the label up by business and identifier. If duplicates exist, the lowest IDETIQUETA always
// wins.
int etiquetaSat(TConexionSesion &c, int idNegocio, bool crea)
{
    const QString leer = QStringLiteral(
        "SELECT FIRST 1 IDETIQUETA FROM ETIQUETA WHERE IDNEGOCIOFK = ? AND IDENTIFICADOR = ? ORDER BY IDETIQUETA");
    const QString error = QStringLiteral("No se pudo leer el estado ante el SAT guardado: %1");
    {
        const auto q = c.ejecuta(leer, {idNegocio, ETIQUETA_SAT}, error);
        if (q->next())
            return q->value(0).toInt();
    }
    // With crea false, a read never writes: a company without the label gets 0.
    if (!crea)
        return 0;
    c.ejecuta(QStringLiteral("INSERT INTO ETIQUETA (ETIQUETA, IDENTIFICADOR, STATUS, FECHAMODIFICACION, "
                             "IDNEGOCIOFK) VALUES (?, ?, 0, ?, ?)"),
              {NOMBRE_ETIQUETA_SAT, ETIQUETA_SAT, QDateTime::currentDateTime(), idNegocio},
              QStringLiteral("No se pudo guardar el estado ante el SAT: %1"));
    // The id is read back with the same query instead of being taken from the insert. If nothing
    // is found even then, the call throws.
    const auto q = c.ejecuta(leer, {idNegocio, ETIQUETA_SAT}, error);
    if (!q->next())
        throw TError(error.arg(QStringLiteral("la etiqueta no quedó guardada")));
    return q->value(0).toInt();
}

QString valorSat(const TEstadoGuardado &e)
{
    return QStringList{e.estado, e.esCancelable, e.estatusCancelacion, e.validacionEfos}.join(SEPARADOR);
}

// If either value or date is NULL, a default status (none known) is returned. Missing parts after
// splitting on "|" become empty strings through value().
TEstadoGuardado estadoSat(const QVariant &valor, const QVariant &fecha)
{
    TEstadoGuardado e;
    if (valor.isNull() || fecha.isNull())
        return e;
    const QStringList p = valor.toString().split(SEPARADOR);
    e.estado = p.value(0);
    e.esCancelable = p.value(1);
    e.estatusCancelacion = p.value(2);
    e.validacionEfos = p.value(3);
    e.fecha = fecha.toDateTime();
    return e;
}

// The exact text is tried first. If that fails, the floating-point value is rounded to six
// decimals. Text that is neither gives zero.
TDecimal importe(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (const auto d = TDecimal::lee(v.toString().trimmed()))
        return *d;
    // The driver hands some scaled values over as floating point
    // ("3871.7400000000002"): back to the columns' six decimals.
    return TDecimal::lee(QString::number(v.toDouble(), 'f', 6)).value_or(TDecimal());
}

} // namespace Consulta

namespace {

using namespace Consulta;

QString expresion(Orden o)
{
    switch (o) {
    case Orden::Fecha: return QStringLiteral("C.FECHACREACION");
    case Orden::Serie: return QStringLiteral("COALESCE(C.SERIE, '')");
    // Left-padded with zeros to 20 characters, so "9" becomes "…09" and sorts before "…10".
    case Orden::Folio:
        // Numeric folios in their order: "9" before "10".
        return QStringLiteral("LPAD(COALESCE(C.FOLIO, ''), 20, '0')");
    case Orden::Receptor: return QStringLiteral("COALESCE(C.RFCRECEPTOR, '')");
    case Orden::Total: return QStringLiteral("COALESCE(C.TOTAL, 0)");
    case Orden::Tipo: return QStringLiteral("COALESCE(C.TIPOCOMPROBANTE, '')");
    }
    // Reached only by an enum value outside the cases above; it sorts by date.
    return QStringLiteral("C.FECHACREACION");
}

// Ends with ", " so the sort expression is appended as column 17. That value is read back as the
// page mark.
const QString COLUMNAS = QStringLiteral(
    "SELECT C.IDCOMPROBANTE, C.FECHACREACION, C.TIPOCOMPROBANTE, C.CATEGORIACOMPROBANTE, "
    "CAST(C.VERSION AS VARCHAR(10)), C.SERIE, C.FOLIO, C.UUID, C.RFCRECEPTOR, D.RAZON, C.SUBTOTAL, "
    "C.DESCUENTOGENERAL, C.TOTAL, C.MONEDA, C.ESTATUS, E.VALOR, E.FECHAMODIFICACION, ");

// Text that isn't a decimal is returned trimmed, unchanged otherwise.
QString version(const QString &v)
{
    // DECIMAL(6,3) as text: "4.000" → "4.0".
    const auto d = TDecimal::lee(v.trimmed());
    return d ? d->textoMinimo(1) : v.trimmed();
}

} // namespace

// Keyset paging. The caller passes back p.ultima as despues to get the next page, and rows with
// equal sort values are ordered by id in the same direction.
TPaginaDocumentos documentos(TConexionSesion &c, int idNegocio, const TFiltro &filtro, Orden orden, bool descendente,
                             const TMarca &despues, int cuantos)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    // With cuantos 50, ROWS binds 51. If a 51st row arrives, hayMas is set and that row is not
    // added.
    cuantos = std::clamp(cuantos, 1, 10000);
    const QString e = expresion(orden);
    TCondiciones w = condiciones(filtro);
    // For descending order with mark (v, id), this adds "e <= v AND (e < v OR C.IDCOMPROBANTE <
    // id)", which resumes just after the last row shown.
    if (despues.valida()) {
        // "Value <= mark" first, so an index on the sort column bounds the scan.
        const QString menor = descendente ? QStringLiteral("<") : QStringLiteral(">");
        w.agrega(QStringLiteral("%1 %2= ? AND (%1 %2 ? OR C.IDCOMPROBANTE %2 ?)").arg(e, menor),
                 {despues.valor, despues.valor, despues.id});
    }
    const QString dir = descendente ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString sql = COLUMNAS + e + DESDE_DOCUMENTOS + QStringLiteral("WHERE C.IDNEGOCIOFK = ?") + w.sql
                        + QStringLiteral(" ORDER BY ") + e + dir + QStringLiteral(", C.IDCOMPROBANTE") + dir
                        + QStringLiteral(" ROWS ?");
    // Binding order: the label (0 when the company has none, with no row created), the business,
    // the filter and mark values, then the row limit.
    QVariantList valores{etiquetaSat(c, idNegocio, false), idNegocio};
    valores += w.valores;
    valores << cuantos + 1;
    const auto q = c.ejecuta(sql, valores, QStringLiteral("No se pudieron leer los comprobantes: %1"));
    TPaginaDocumentos p;
    while (q->next()) {
        if (p.filas.size() == cuantos) {
            p.hayMas = true;
            break;
        }
        TDocumento d;
        d.id = q->value(0).toInt();
        d.fecha = q->value(1).toDateTime();
        d.tipo = q->value(2).toString().trimmed();
        d.categoria = q->value(3).toString().trimmed();
        d.version = version(q->value(4).toString());
        d.serie = q->value(5).toString().trimmed();
        d.folio = q->value(6).toString().trimmed();
        d.uuid = q->value(7).toString().trimmed();
        d.rfcReceptor = q->value(8).toString().trimmed();
        d.nombreReceptor = q->value(9).toString().trimmed();
        d.subtotal = importe(q->value(10));
        d.descuento = importe(q->value(11));
        d.total = importe(q->value(12));
        d.moneda = q->value(13).toString().trimmed();
        d.estatus = q->value(14).toInt();
        d.sat = estadoSat(q->value(15), q->value(16));
        p.ultima = {q->value(17), d.id};
        p.filas.append(d);
    }
    return p;
}

// Applies the same filter as documentos but has no mark and no limit, so it counts every match.
int cuenta(TConexionSesion &c, int idNegocio, const TFiltro &filtro)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    const TCondiciones w = condiciones(filtro);
    QVariantList valores{etiquetaSat(c, idNegocio, false), idNegocio};
    valores += w.valores;
    const auto q = c.ejecuta(QStringLiteral("SELECT COUNT(*)") + DESDE_DOCUMENTOS
                                 + QStringLiteral("WHERE C.IDNEGOCIOFK = ?") + w.sql,
                             valores, QStringLiteral("No se pudieron contar los comprobantes: %1"));
    return q->next() ? q->value(0).toInt() : 0;
}

namespace {

struct TGuardado {
    QByteArray xml;
    QString uuid, rutaPdf;
    int estatus = 0;
};

// Also filtered by business, so another company's id reads as not found. A row without XML is an
// error as well.
TGuardado leeGuardado(TConexionSesion &c, int idNegocio, int id)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    const auto q = c.ejecuta(QStringLiteral("SELECT COMPROBANTEXML, UUID, PATHPDF, ESTATUS FROM COMPROBANTE "
                                            "WHERE IDCOMPROBANTE = ? AND IDNEGOCIOFK = ?"),
                             {id, idNegocio}, QStringLiteral("No se pudo leer el comprobante: %1"));
    if (!q->next())
        throw TError(ERR_REPORTE_SIN_COMPROBANTE);
    TGuardado g{q->value(0).toByteArray(), q->value(1).toString().trimmed(), q->value(2).toString().trimmed(),
                q->value(3).toInt()};
    if (g.xml.isEmpty())
        throw TError(ERR_REPORTE_SIN_XML);
    return g;
}

// Version and stamp of a stored document, from its first elements only.
bool timbrado40(const QByteArray &xml)
{
    // Descends into Comprobante and Complemento and skips every other element whole. It returns
    // true only when the stamp is found after a Comprobante whose Version is "4.0"; with no stamp
    // it returns false.
    QXmlStreamReader r(xml);
    bool v40 = false;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Comprobante"))
            v40 = r.attributes().value(QLatin1String("Version")) == QLatin1String("4.0");
        else if (r.name() == QLatin1String("TimbreFiscalDigital"))
            return v40;
        else if (r.name() != QLatin1String("Complemento"))
            r.skipCurrentElement();
    }
    return false;
}

} // namespace

QByteArray xmlOriginal(TConexionSesion &c, int idNegocio, int id)
{
    return leeGuardado(c, idNegocio, id).xml;
}

QString pdf(TConexionSesion &c, int idNegocio, int id, const QString &carpeta)
{
    const TGuardado g = leeGuardado(c, idNegocio, id);
    // A stored PDF path is reused while the file exists. Otherwise a PDF can be generated only for
    // a stamped 4.0 document.
    if (!g.rutaPdf.isEmpty() && QFileInfo(g.rutaPdf).isFile())
        return g.rutaPdf;
    if (!timbrado40(g.xml))
        throw TError(ERR_REPORTE_SIN_PDF);
    if (!QDir().mkpath(carpeta))
        throw TError(ERR_REPORTE_CARPETA.arg(carpeta));
    // Named by key, never by a text read from the document.
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("comprobante-%1.pdf").arg(id));
    TDatosImpresion datos;
    // The printed copy is marked cancelled only for the cancelled status.
    datos.cancelado = g.estatus == TComprobante::ESTADO_FACTURA_CANCELADA;
    ImpresionCfdi40::escribe(g.xml, datos, ruta);
    return ruta;
}

void guardaXml(TConexionSesion &c, int idNegocio, int id, const QString &ruta)
{
    const QByteArray xml = xmlOriginal(c, idNegocio, id);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // a short write or a failed commit throws, and the target is left untouched.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit())
        throw TError(ERR_REPORTE_GUARDAR.arg(ruta, f.errorString()));
}

bool preparaBase(TConexionSesion &c, int idNegocio)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    // The same index the company template has (cfdidb.sql, section 6).
    const auto q = c.ejecuta(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"),
                             {QStringLiteral("IX_COMPROBANTE_FECHA")},
                             QStringLiteral("No se pudieron leer los índices de la empresa: %1"));
    // If the index exists, nothing is done. A failure to read the system table throws; only a
    // failure to create the index is logged and reported as false.
    if (q->next() && q->value(0).toInt() > 0)
        return true;
    try {
        c.ejecuta(QStringLiteral("CREATE DESCENDING INDEX IX_COMPROBANTE_FECHA ON COMPROBANTE (FECHACREACION, "
                                 "IDCOMPROBANTE)"),
                  {}, QStringLiteral("No se pudo crear el índice de fechas de los comprobantes: %1"));
        return true;
    } catch (const TError &e) {
        Log(e.mensaje(), 2, Sistema::exePath);
        return false;
    }
}

QString nombreClase(const QString &tipo, const QString &categoria)
{
    // Payroll is checked first, because a 3.2 payroll document is an egreso with the payroll
    // category. An unknown type is returned as it is.
    if (categoria == TComprobante::CATEGORIA_NOMINA || tipo == TComprobante::TIPO_COMP_33_NOMINA)
        return QStringLiteral("Nómina");
    if (tipo == TComprobante::TIPO_COMP_33_INGRESO || tipo == TComprobante::TIPO_COMP_INGRESO)
        return QStringLiteral("Factura");
    if (tipo == TComprobante::TIPO_COMP_33_EGRESO || tipo == TComprobante::TIPO_COMP_EGRESO)
        return QStringLiteral("Nota de crédito");
    if (tipo == TComprobante::TIPO_COMP_33_TRASLADO || tipo == TComprobante::TIPO_COMP_TRASLADO)
        return QStringLiteral("Traslado");
    if (tipo == TComprobante::TIPO_COMP_33_PAGO)
        return QStringLiteral("Pago");
    return tipo;
}

QString nombreEstatus(int estatus)
{
    return TComprobante::nombreEstatus(estatus);
}

} // namespace Reportes
