/*
 * Three paged reports over stamped documents: payroll receipts, invoices paid by payment receipts,
 * and PPD invoices still owed. Each checks the permission, asks for one row more than the page to
 * learn whether more follow, and keeps the last kept row's creation date and key as the mark for
 * the next call. condicionesPeriodo builds the shared filter and the clause that resumes after
 * that mark. recibosNomina then fills the page's sums with three grouped queries, and
 * pagosAplicados adds each invoice's current balance. facturasPendientes checks each candidate
 * again with saldoFactura and reads further blocks until the page is full or no rows remain.
 */
#include "NominaPagos.h"

#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Consulta.h"
#include "Errores.h"
#include "SaldoFactura.h"
#include "Sistema.h"

#include <QHash>
#include <QSqlQuery>
#include <QXmlStreamReader>

using namespace Constantes;

namespace Reportes {

namespace {

using namespace Consulta;

// The filter on the document C and its receiver D, and where the page starts:
// by date, newest first (or oldest first), ties by `clave`.
TCondiciones condicionesPeriodo(const TFiltroPeriodo &f, const TMarca &despues, const QString &clave, bool descendente,
                                const QString &otraPersona = QString())
{
    TCondiciones w;
    condicionFechas(w, f.desde, f.hasta, QStringLiteral("C.FECHACREACION"));
    condicionPersona(w, f.persona, otraPersona);
    w.agrega(condicionSituacion(f.situacion, QStringLiteral("C.ESTATUS")));
    // The resume clause compares the same column and direction that the caller's ORDER BY uses, so
    // `clave` must be that query's tie-breaker. With a descending mark (date D, key 50) it keeps
    // rows dated before D, and rows dated D with a key below 50. The leading `<=` term is implied
    // by the parenthesised part and adds a plain bound on the date. Bound values: the date twice,
    // then the key.
    if (despues.valida()) {
        const QString menor = descendente ? QStringLiteral("<") : QStringLiteral(">");
        w.agrega(QStringLiteral("C.FECHACREACION %1= ? AND (C.FECHACREACION %1 ? OR %2 %1 ?)").arg(menor, clave),
                 {despues.valor, despues.valor, despues.id});
    }
    return w;
}

// Returns n question marks joined by commas, so 3 gives "?, ?, ?". Callers return before calling
// this with no ids.
QString placeholders(qsizetype n)
{
    QStringList l;
    for (qsizetype i = 0; i < n; ++i)
        l << QStringLiteral("?");
    return l.join(QStringLiteral(", "));
}

// What a stored receipt says and its rows do not keep: the payroll
// complement's dates, and the employee's name (the client record of a
// generic RFC is shared with other documents).
struct TLeidoNomina {
    QDate pago, inicio, fin;
    QString nombre;
};
// Streams the XML once. The name comes from a Receptor element whose namespace has the CFD prefix,
// so a Receptor under another namespace is not read. At the first Nomina element the three dates
// are taken and reading stops, so anything after it is ignored. A missing or malformed attribute
// leaves that date invalid. Malformed XML ends the loop because atEnd turns true on a reader
// error, and the fields read so far are kept.
TLeidoNomina leeNomina(const QByteArray &xml)
{
    TLeidoNomina l;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("Receptor")
            && r.namespaceUri().startsWith(QLatin1String("http://www.sat.gob.mx/cfd/"))) {
            l.nombre = a.value(QLatin1String("Nombre")).toString().trimmed();
        } else if (r.name() == QLatin1String("Nomina")) {
            // Keeps the first ten characters, the date part of a value that may also carry a time,
            // and parses them as ISO.
            const auto dia = [&a](const char *nombre) {
                return QDate::fromString(a.value(QLatin1String(nombre)).toString().left(10), Qt::ISODate);
            };
            l.pago = dia("FechaPago");
            l.inicio = dia("FechaInicialPago");
            l.fin = dia("FechaFinalPago");
            break;
        }
    }
    return l;
}

// The double is printed with two decimals and parsed, so 1234.5 becomes 1234.50. A null column, or
// text that does not parse, gives a default TDecimal.
TDecimal deFlotante(const QVariant &v)
{
    // The related documents' amounts are FLOAT columns: to cents.
    return v.isNull() ? TDecimal() : TDecimal::lee(QString::number(v.toDouble(), 'f', 2)).value_or(TDecimal());
}

} // namespace

TPaginaNomina recibosNomina(TConexionSesion &c, int idNegocio, const TFiltroPeriodo &filtro, const TMarca &despues,
                            int cuantos)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    // The page size is held between 1 and 10000. Zero or a negative value yields a one-row page.
    cuantos = std::clamp(cuantos, 1, 10000);
    // An employee is also found by CURP or number: payroll to a generic RFC
    // shares its client record.
    const TCondiciones w = condicionesPeriodo(
        filtro, despues, QStringLiteral("C.IDCOMPROBANTE"), true,
        QStringLiteral("EXISTS (SELECT 1 FROM NOMINACOMPROBANTEEMPLEADO X JOIN EMPLEADO EM ON EM.IDEMPLEADO = "
                       "X.IDEMPLEADOFK WHERE X.IDNOMINACOMPROBANTEFK = R.IDNOMINACOMPROBANTE AND (EM.CURP || '|' || "
                       "COALESCE(EM.NUMEMPLEADO, '')) CONTAINING ?)"));
    // These values must follow the placeholders in text order. The SELECT list has none, so the
    // first value serves one ahead of the WHERE, then come the business, the filter's values, and
    // the ROWS limit last.
    QVariantList v{etiquetaSat(c, idNegocio, false), idNegocio};
    v += w.valores;
    // One extra row is requested: with cuantos 50 the query asks for 51, and a 51st row only sets
    // hayMas.
    v << cuantos + 1;
    const auto q = c.ejecuta(
        QStringLiteral("SELECT C.IDCOMPROBANTE, C.FECHACREACION, D.RAZON, C.RFCRECEPTOR, C.SERIE, C.FOLIO, C.UUID, "
                       "C.TOTAL, C.ESTATUS, R.IDNOMINACOMPROBANTE, R.NOMINAXML, "
                       "(SELECT FIRST 1 EM.NUMEMPLEADO FROM NOMINACOMPROBANTEEMPLEADO X JOIN EMPLEADO EM ON "
                       "EM.IDEMPLEADO = X.IDEMPLEADOFK WHERE X.IDNOMINACOMPROBANTEFK = R.IDNOMINACOMPROBANTE)")
            + DESDE_DOCUMENTOS
            + QStringLiteral("JOIN NOMINACOMPROBANTE R ON R.IDCOMPROBANTEFK = C.IDCOMPROBANTE "
                             "WHERE C.IDNEGOCIOFK = ?")
            + w.sql + QStringLiteral(" ORDER BY C.FECHACREACION DESC, C.IDCOMPROBANTE DESC ROWS ?"),
        v, QStringLiteral("No se pudieron leer los recibos de nómina: %1"));
    TPaginaNomina p;
    QHash<int, int> porRecibo;
    while (q->next()) {
        if (p.filas.size() == cuantos) {
            p.hayMas = true;
            break;
        }
        TReciboNomina r;
        r.id = q->value(0).toInt();
        r.empleado = q->value(2).toString().trimmed();
        r.rfc = q->value(3).toString().trimmed();
        r.serie = q->value(4).toString().trimmed();
        r.folio = q->value(5).toString().trimmed();
        r.uuid = q->value(6).toString().trimmed();
        r.total = importe(q->value(7));
        r.estatus = q->value(8).toInt();
        // Taken from the first employee linked to the receipt. It is empty when none is linked.
        r.numEmpleado = q->value(11).toString().trimmed();
        const TLeidoNomina f = leeNomina(q->value(10).toByteArray());
        // Falls back to the document's creation date when the XML has no valid FechaPago.
        r.fechaPago = f.pago.isValid() ? f.pago : q->value(1).toDate();
        r.inicio = f.inicio;
        r.fin = f.fin;
        // Replaced only when the XML carried a non-empty Nombre.
        if (!f.nombre.isEmpty())
            r.empleado = f.nombre;
        // The mark uses the creation date, not fechaPago, because that is the column the query
        // orders and resumes by.
        p.ultima = {q->value(1), r.id};
        // Maps the NOMINACOMPROBANTE key to the row's position in filas so the sums below can find
        // their receipt.
        porRecibo.insert(q->value(9).toInt(), int(p.filas.size()));
        p.filas.append(r);
    }
    // An empty page skips the sums, which would otherwise build an empty IN list.
    if (porRecibo.isEmpty())
        return p;
    // The page's sums in one query per kind, not a subquery per row.
    const QList<int> recibos = porRecibo.keys();
    QVariantList ids;
    for (int id : recibos)
        ids << id;
    // One grouped query per table over the page's receipts. The SUM travels as VARCHAR text to
    // importe, and the member pointer picks which field receives it. A receipt with no rows in
    // that table keeps its default amount.
    const auto suma = [&](const QString &tabla, const QString &importe, TDecimal TReciboNomina::*campo) {
        const auto s = c.ejecuta(
            QStringLiteral("SELECT IDNOMINACOMPROBANTEFK, CAST(SUM(%1) AS VARCHAR(40)) FROM %2 WHERE "
                           "IDNOMINACOMPROBANTEFK IN (%3) GROUP BY 1")
                .arg(importe, tabla, placeholders(ids.size())),
            ids, QStringLiteral("No se pudieron sumar los recibos de nómina: %1"));
        while (s->next())
            p.filas[porRecibo.value(s->value(0).toInt())].*campo = Consulta::importe(s->value(1));
    };
    // Perceptions count the taxable part plus the exempt part, with either one treated as zero
    // when null.
    suma(QStringLiteral("PERCEPCION"), QStringLiteral("COALESCE(IMPORTEGRAVADO, 0) + COALESCE(IMPORTEEXCENTO, 0)"),
         &TReciboNomina::percepciones);
    suma(QStringLiteral("DEDUCCION"), QStringLiteral("COALESCE(IMPORTE, 0)"), &TReciboNomina::deducciones);
    suma(QStringLiteral("OTROPAGO"), QStringLiteral("COALESCE(IMPORTE, 0)"), &TReciboNomina::otrosPagos);
    return p;
}

TPaginaPagos pagosAplicados(TConexionSesion &c, int idNegocio, const TFiltroPeriodo &filtro, const TMarca &despues,
                            int cuantos)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    cuantos = std::clamp(cuantos, 1, 10000);
    // Each row is one invoice paid by one payment, so the DOCUMENTORELACIONADO key breaks ties.
    // The LEFT JOIN leaves the invoice's series and folio empty when the invoice is not stored,
    // while its UUID still comes from the related-document row.
    const TCondiciones w = condicionesPeriodo(filtro, despues, QStringLiteral("DR.IDDOCUMENTORELACIONADO"), true);
    QVariantList v{etiquetaSat(c, idNegocio, false), idNegocio};
    v += w.valores;
    v << cuantos + 1;
    const auto q = c.ejecuta(
        QStringLiteral("SELECT DR.IDDOCUMENTORELACIONADO, C.IDCOMPROBANTE, C.SERIE, C.FOLIO, C.UUID, C.RFCRECEPTOR, "
                       "P.FECHAPAGO, P.MONEDA, P.MONTO, DR.UUIDDOCUMENTORELACIONADO, F.SERIE, F.FOLIO, "
                       "DR.NUMPARCIALIDAD, DR.IMPSALDOANT, DR.IMPPAGADO, DR.IMPSALDOINSOLUTO, C.FECHACREACION, "
                       "F.UUID")
            + DESDE_DOCUMENTOS
            + QStringLiteral("JOIN PAGO P ON P.IDCOMPROBANTEFK = C.IDCOMPROBANTE "
                             "JOIN DOCUMENTORELACIONADO DR ON DR.IDPAGOFK = P.IDPAGO "
                             "LEFT JOIN COMPROBANTE F ON F.IDCOMPROBANTE = DR.COMPROBANTERELACIONADO "
                             "WHERE C.IDNEGOCIOFK = ?")
            + w.sql + QStringLiteral(" ORDER BY C.FECHACREACION DESC, DR.IDDOCUMENTORELACIONADO DESC ROWS ?"),
        v, QStringLiteral("No se pudieron leer los pagos: %1"));
    TPaginaPagos p;
    while (q->next()) {
        if (p.filas.size() == cuantos) {
            p.hayMas = true;
            break;
        }
        TPagoAplicado a;
        a.id = q->value(0).toInt();
        a.idRecibo = q->value(1).toInt();
        a.serieRecibo = q->value(2).toString().trimmed();
        a.folioRecibo = q->value(3).toString().trimmed();
        a.uuidRecibo = q->value(4).toString().trimmed();
        a.rfcReceptor = q->value(5).toString().trimmed();
        a.fechaPago = q->value(6).toDate();
        a.moneda = q->value(7).toString().trimmed();
        a.monto = importe(q->value(8));
        a.uuidFactura = q->value(9).toString().trimmed();
        a.serieFactura = q->value(10).toString().trimmed();
        a.folioFactura = q->value(11).toString().trimmed();
        a.parcialidad = q->value(12).toInt();
        a.saldoAnterior = deFlotante(q->value(13));
        a.pagado = deFlotante(q->value(14));
        a.insoluto = deFlotante(q->value(15));
        // The mark pairs the receipt's creation date with the related-document key, matching the
        // ORDER BY.
        p.ultima = {q->value(16), a.id};
        p.filas.append(a);
    }
    // What is left of each invoice now, by the rule payments are checked by.
    QHash<QString, std::optional<TDecimal>> saldos;
    // Each UUID is looked up once per page, upper-cased so that spellings differing only in case
    // share an entry. A TError from saldoFactura is stored as "no balance" and is not raised
    // again.
    for (TPagoAplicado &a : p.filas) {
        const QString uuid = a.uuidFactura.toUpper();
        if (!saldos.contains(uuid)) {
            try {
                saldos.insert(uuid, saldoFactura(uuid, c).saldo);
            } catch (const TError &) {
                saldos.insert(uuid, std::nullopt); // not here, or not in force
            }
        }
        a.saldoActual = saldos.value(uuid);
    }
    return p;
}

TPaginaPendientes facturasPendientes(TConexionSesion &c, int idNegocio, const TFiltroPeriodo &filtro,
                                     const TMarca &despues, int cuantos)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    // This page is capped at 1000, lower than the others, because every row read costs a
    // saldoFactura call.
    cuantos = std::clamp(cuantos, 1, 1000);
    TPaginaPendientes p;
    TMarca marca = despues;
    // The SQL takes out what the linked payments settled; the exact balance
    // (credit notes, payments naming the UUID only) is the saldo's rule, so a
    // block may lose rows to it and the next is read.
    for (;;) {
        TFiltroPeriodo f = filtro;
        // The situation is forced to in force, whatever the caller's filter says.
        f.situacion = Situacion::Vigentes;
        const TCondiciones w = condicionesPeriodo(f, marca, QStringLiteral("C.IDCOMPROBANTE"), false);
        // The invoice type and "PPD" follow the business in placeholder order. The SQL keeps
        // invoices whose total, less what in-force payment receipts paid, exceeds half a cent.
        QVariantList v{etiquetaSat(c, idNegocio, false), idNegocio, TComprobante::TIPO_COMP_33_INGRESO,
                       QStringLiteral("PPD")};
        v += w.valores;
        v << cuantos + 1;
        const auto q = c.ejecuta(
            QStringLiteral("SELECT C.IDCOMPROBANTE, C.FECHACREACION, C.SERIE, C.FOLIO, C.UUID, C.RFCRECEPTOR, "
                           "D.RAZON, C.MONEDA")
                + DESDE_DOCUMENTOS
                + QStringLiteral("JOIN METODOPAGO M ON M.IDMETODOPAGO = C.IDMETODOPAGOFK "
                                 "WHERE C.IDNEGOCIOFK = ? AND C.TIPOCOMPROBANTE = ? AND M.CODIGO = ? "
                                 "AND C.UUID IS NOT NULL")
                + w.sql
                + QStringLiteral(" AND COALESCE(C.TOTAL, 0) - COALESCE((SELECT SUM(DR.IMPPAGADO) FROM "
                                 "DOCUMENTORELACIONADO DR JOIN PAGO P ON P.IDPAGO = DR.IDPAGOFK JOIN COMPROBANTE R "
                                 "ON R.IDCOMPROBANTE = P.IDCOMPROBANTEFK WHERE DR.COMPROBANTERELACIONADO = "
                                 "C.IDCOMPROBANTE AND COALESCE(R.ESTATUS, 0) IN ")
                + EN_VIGOR + QStringLiteral("), 0) > 0.005 ORDER BY C.FECHACREACION ASC, C.IDCOMPROBANTE ASC ROWS ?"),
            v, QStringLiteral("No se pudieron leer las facturas por cobrar: %1"));
        // Counts every row read, kept or not. A count above cuantos only shows that the block was
        // full.
        int leidas = 0;
        while (q->next()) {
            ++leidas;
            // The break comes before the mark moves, so the extra row is read again as the start
            // of the next block.
            if (leidas > cuantos)
                break;
            // The mark advances over rejected rows too, so the next block does not read them
            // again. p.ultima moves only on kept rows.
            marca = {q->value(1), q->value(0).toInt()};
            TFacturaPendiente fp;
            fp.id = q->value(0).toInt();
            fp.fecha = q->value(1).toDateTime();
            fp.serie = q->value(2).toString().trimmed();
            fp.folio = q->value(3).toString().trimmed();
            fp.uuid = q->value(4).toString().trimmed();
            fp.rfcReceptor = q->value(5).toString().trimmed();
            fp.nombreReceptor = q->value(6).toString().trimmed();
            fp.moneda = q->value(7).toString().trimmed();
            try {
                const TSaldoFactura s = saldoFactura(fp.uuid, c);
                fp.total = s.total;
                fp.pagado = s.pagado;
                fp.acreditado = s.acreditado;
                fp.saldo = s.saldo;
                fp.parcialidades = s.parcialidades;
            } catch (const TError &) {
                // Invoices whose balance cannot be computed are left out of the report.
                continue;
            }
            if (fp.saldo.esCero() || fp.saldo.esNegativo())
                continue;
            // When the page is already full and one more qualifying row appears, hayMas is set and
            // that row is left out. p.ultima still points at the last kept row, so the next call
            // starts with this one.
            if (p.filas.size() == cuantos) {
                p.hayMas = true;
                return p;
            }
            p.filas.append(fp);
            p.ultima = marca;
        }
        // Reading cuantos rows or fewer means the table is exhausted and hayMas stays false.
        // Example: with cuantos 100, a block of 40 rows returns here.
        if (leidas <= cuantos) // the last block: nothing more to read
            return p;
        // Trace with cuantos 10: a block of 11 rows where 3 are rejected keeps 7. Since 7 is less
        // than 10, another block is read from the tenth row's mark, and it supplies the remaining
        // three.
        if (p.filas.size() == cuantos) {
            p.hayMas = true;
            return p;
        }
    }
}

} // namespace Reportes
