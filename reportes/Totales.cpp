/*
 * Totals per month or per client from two aggregate queries: one sums subtotal, discount, total
 * and count per group, and one sums each tax per group and tax key. A catalogue query turns tax
 * keys into abbreviations and marks which are withheld. Tax rows are joined back to their group
 * through the clave map built from the first query. The general row is then summed in C++, the
 * groups are sorted, and the tax names are collected. Every enPesos in a query needs one
 * valoresSigno ahead of the WHERE values.
 */
#include "Totales.h"

#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Consulta.h"
#include "Sistema.h"

#include <QHash>
#include <QLocale>
#include <QSqlQuery>

#include <algorithm>

using namespace Constantes;

namespace Reportes {

namespace {

using namespace Consulta;

// Each amount in pesos at the document's own rate, rounded to cents per
// document (as an accountant converts them), and negative for a credit
// note: the totals are net of what was given back. DESGLOSE is the column.
QString enPesos(const QString &columna)
{
    // Each amount is cast to two decimals, multiplied by the exchange rate (null or zero counts as
    // 1) and cast back to two decimals per document. It is negated for the two egreso types unless
    // the category is payroll. Example: 10.00 with a rate of 0 gives 10.00, or -10.00 on a credit
    // note. IS DISTINCT FROM means a null category is negated too.
    return QStringLiteral("CAST(CAST(COALESCE(%1, 0) AS DECIMAL(18,2)) * CAST(COALESCE(NULLIF(C.TIPODECAMBIO, 0), 1) "
                          "AS DECIMAL(18,6)) * (CASE WHEN C.TIPOCOMPROBANTE IN (?, ?) AND C.CATEGORIACOMPROBANTE IS "
                          "DISTINCT FROM ? THEN -1 ELSE 1 END) AS DECIMAL(18,2))")
        .arg(columna);
}

QVariantList valoresSigno()
{
    // The order matches the three placeholders in enPesos: the two egreso types, then the category
    // that keeps its sign.
    return {TComprobante::TIPO_COMP_33_EGRESO, TComprobante::TIPO_COMP_EGRESO, TComprobante::CATEGORIA_NOMINA};
}

QString grupo(Agrupacion a)
{
    // A month becomes year times 100 plus month, one integer that groups and sorts by month. A
    // null receiver RFC groups under the empty string.
    return a == Agrupacion::Mes
               ? QStringLiteral("EXTRACT(YEAR FROM C.FECHACREACION) * 100 + EXTRACT(MONTH FROM C.FECHACREACION)")
               : QStringLiteral("COALESCE(C.RFCRECEPTOR, '')");
}

QString clave(Agrupacion a, const QVariant &v)
{
    if (a == Agrupacion::Cliente)
        return v.toString().trimmed();
    const int n = v.toInt();
    // The integer is split back into a four-digit year and a two-digit month. A null value reads
    // as 0 and gives "0000-00", which etiquetaMes labels "Sin fecha".
    return QStringLiteral("%1-%2").arg(n / 100, 4, 10, QLatin1Char('0')).arg(n % 100, 2, 10, QLatin1Char('0'));
}

QString etiquetaMes(const QString &clave)
{
    // Adds day 01 so the key parses as a date, and prints the full month name and year in Mexican
    // Spanish.
    const QDate d = QDate::fromString(clave + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? QLocale(QLocale::Spanish, QLocale::Mexico).toString(d, QStringLiteral("MMMM yyyy"))
                       : QStringLiteral("Sin fecha");
}

} // namespace

TTotales totales(TConexionSesion &c, int idNegocio, const TFiltro &filtro, Agrupacion agrupacion)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    const TCondiciones w = condiciones(filtro);
    const QString g = grupo(agrupacion);
    const QString donde = QStringLiteral("WHERE C.IDNEGOCIOFK = ?") + w.sql;
    // Only what the figures need: the client's record for a client filter or
    // grouping, never the SAT status; the taxes' names looked up apart. Each
    // join costs a read per document over a long history.
    const bool conCliente = agrupacion == Agrupacion::Cliente || !filtro.cliente.trimmed().isEmpty();
    // The LEFT JOINs keep documents that have no client or no fiscal data in the sums.
    const QString desde = conCliente ? QStringLiteral(" FROM COMPROBANTE C LEFT JOIN CLIENTE K ON K.IDCLIENTE = "
                                                      "C.IDCLIENTEFK LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
                                                      "K.IDDATOSFISCALESFK ")
                                     : QStringLiteral(" FROM COMPROBANTE C ");

    QList<TTotal> grupos;
    QHash<QString, int> indice;
    {
        // Three sign value sets for the three enPesos in the SELECT list, which comes before the
        // WHERE's business and filter values.
        QVariantList v = valoresSigno() + valoresSigno() + valoresSigno();
        v << idNegocio;
        v += w.valores;
        const auto q = c.ejecuta(QStringLiteral("SELECT %1, CAST(SUM(%2) AS VARCHAR(40)), CAST(SUM(%3) AS "
                                                "VARCHAR(40)), CAST(SUM(%4) AS VARCHAR(40)), COUNT(*), %5")
                                         .arg(g, enPesos(QStringLiteral("C.SUBTOTAL")),
                                              enPesos(QStringLiteral("C.DESCUENTOGENERAL")),
                                              enPesos(QStringLiteral("C.TOTAL")),
                                              conCliente ? QStringLiteral("MAX(D.RAZON)") : QStringLiteral("''"))
                                     + desde + donde + QStringLiteral(" GROUP BY 1"),
                                 v, QStringLiteral("No se pudieron sumar los comprobantes: %1"));
        while (q->next()) {
            TTotal t;
            t.clave = clave(agrupacion, q->value(0));
            // For a client group, MAX(D.RAZON) picks one name when records sharing the RFC differ.
            t.etiqueta = agrupacion == Agrupacion::Mes ? etiquetaMes(t.clave) : q->value(5).toString().trimmed();
            t.subtotal = importe(q->value(1));
            t.descuento = importe(q->value(2));
            t.total = importe(q->value(3));
            t.documentos = q->value(4).toInt();
            // Positions are recorded before any sorting. Sorting happens only after the tax rows
            // have been placed.
            indice.insert(t.clave, int(grupos.size()));
            grupos.append(t);
        }
    }

    // The tax catalogue: a few rows, each an abbreviation and a kind.
    QHash<int, std::pair<QString, bool>> impuestos;
    {
        const auto q = c.ejecuta(QStringLiteral("SELECT IDIMPUESTO, SIGLAIMPUESTO, TIPOIMPUESTO FROM IMPUESTO"), {},
                                 QStringLiteral("No se pudieron leer los impuestos: %1"));
        while (q->next())
            impuestos.insert(q->value(0).toInt(),
                             {q->value(1).toString().trimmed(),
                              q->value(2).toString().trimmed() == TImpuesto::TIPO_IMPUESTO_RETENIDO});
    }

    TTotales r;
    QSet<QString> trasladados, retenidos;
    {
        // One sign value set, for the single enPesos here.
        QVariantList v = valoresSigno();
        v << idNegocio;
        v += w.valores;
        const auto q = c.ejecuta(QStringLiteral("SELECT %1, T.IDIMPUESTOFK, CAST(SUM(%2) AS VARCHAR(40))")
                                         .arg(g, enPesos(QStringLiteral("T.IMPORTE")))
                                     + desde
                                     + QStringLiteral("JOIN DESGLOSEIMPUESTO T ON T.IDCOMPROBANTEFK = C.IDCOMPROBANTE ")
                                     + donde + QStringLiteral(" GROUP BY 1, 2"),
                                 v, QStringLiteral("No se pudieron sumar los impuestos: %1"));
        while (q->next()) {
            const int i = indice.value(clave(agrupacion, q->value(0)), -1);
            const auto impuesto = impuestos.constFind(q->value(1).toInt());
            // A row whose group or tax key is unknown is dropped rather than creating a group. Two
            // tax keys with the same abbreviation add into one entry.
            if (i < 0 || impuesto == impuestos.cend())
                continue;
            const auto &[nombre, retenido] = *impuesto;
            (retenido ? grupos[i].retenidos : grupos[i].trasladados)[nombre] += importe(q->value(2));
            (retenido ? retenidos : trasladados).insert(nombre);
        }
    }

    for (const TTotal &t : std::as_const(grupos)) {
        r.general.subtotal += t.subtotal;
        r.general.descuento += t.descuento;
        r.general.total += t.total;
        r.general.documentos += t.documentos;
        for (auto it = t.trasladados.cbegin(); it != t.trasladados.cend(); ++it)
            r.general.trasladados[it.key()] += it.value();
        for (auto it = t.retenidos.cbegin(); it != t.retenidos.cend(); ++it)
            r.general.retenidos[it.key()] += it.value();
    }
    r.general.etiqueta = QStringLiteral("Total general");
    // Month keys are zero-padded, so text order is calendar order. Clients go by total descending,
    // with ties broken by RFC.
    if (agrupacion == Agrupacion::Mes)
        std::sort(grupos.begin(), grupos.end(), [](const TTotal &a, const TTotal &b) { return a.clave < b.clave; });
    else
        std::sort(grupos.begin(), grupos.end(), [](const TTotal &a, const TTotal &b) {
            return a.total != b.total ? a.total > b.total : a.clave < b.clave;
        });
    r.grupos = grupos;
    // Every tax name seen in any group, each sorted alphabetically.
    r.impuestosTrasladados = QStringList(trasladados.cbegin(), trasladados.cend());
    r.impuestosRetenidos = QStringList(retenidos.cbegin(), retenidos.cend());
    r.impuestosTrasladados.sort();
    r.impuestosRetenidos.sort();
    return r;
}

} // namespace Reportes
