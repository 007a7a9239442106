/*
 * Stores the payment complements and payroll other-payments of a stamped XML document as rows.
 * guardaPagos saves one PAGO row per Pago, tied to the document, then one related-document row per
 * DoctoRelacionado. Each related row is linked to a stored document found by UUID or, if none is
 * found, added to the cache's pending set. enlazaPagosPendientes consults that set when a document
 * is stored later. guardaOtrosPagos saves a payroll receipt's OtrosPagos in document order.
 */
#include "GuardaPagos.h"

#include "Nomina12.h"
#include "Pagos.h"
#include "SaveComprobante.h"

#include <QSqlError>

using namespace Esquema;

namespace {

// Catalogue codes as the payroll rows keep them ("002" → "2").
QString codigo(const QString &texto)
{
    bool ok = false;
    // A non-numeric code such as "A1" fails toInt and is returned as given, untrimmed; " 10 "
    // becomes "10".
    const int v = texto.trimmed().toInt(&ok);
    return ok ? QString::number(v) : texto;
}

} // namespace

namespace Guardado {

namespace {

// Paid documents of the company not linked to a stored document yet, by UUID.
void aseguraPendientes(int idNegocio, TConexionSesion &c, TCacheGuardado &cache)
{
    // The query keeps only related-document rows whose COMPROBANTERELACIONADO is still null and
    // whose payment's document belongs to idNegocio, selecting each row's key and UUID.
    asegura(cache.pagosPendientes, idNegocio,
            QStringLiteral(
                "SELECT D.IDDOCUMENTORELACIONADO, D.UUIDDOCUMENTORELACIONADO FROM DOCUMENTORELACIONADO D "
                "JOIN PAGO P ON P.IDPAGO = D.IDPAGOFK JOIN COMPROBANTE C ON C.IDCOMPROBANTE = P.IDCOMPROBANTEFK "
                "WHERE D.COMPROBANTERELACIONADO IS NULL AND C.IDNEGOCIOFK = ? ORDER BY D.IDDOCUMENTORELACIONADO"),
            {idNegocio}, c, true);
}

} // namespace

void guardaPagos(const QDomElement &raiz, const TComprobante &comprobante, TConexionSesion &c, TCacheGuardado *cache)
{
    const int idNegocio = comprobante.getIdnegociofk();
    // One shared copy of the document serves as the linked record of every PAGO row saved below.
    const auto original = std::make_shared<TComprobante>(comprobante);
    for (const Pagos::Pagos &pagos : Pagos::pagosDelComprobante(raiz)) {
        const QString version = pagos.getVersion();
        for (const Pagos::Pago &pago : pagos.getPago()) {
            TPago fila;
            fila.setComprobante(original);
            if (!version.isEmpty())
                fila.setVersion(numero(version, QStringLiteral("Pagos Version")));
            // The column holds the day; the time stays in the XML.
            fila.setFechapago(fechaHora(pago.getFechaPago(), QStringLiteral("FechaPago")).date());
            fila.setFormapago(std::shared_ptr<TFormapago>(formaPagoPorClave(pago.getFormaDePagoP(), c, cache)));
            fila.setMoneda(pago.getMonedaP());
            if (!pago.getTipoCambioP().isEmpty())
                fila.setTipocambio(aEscala(pago.getTipoCambioP(), PAGO_COLUMNAS[PAGO_TIPOCAMBIO]));
            fila.setMonto(aEscala(pago.getMonto(), PAGO_COLUMNAS[PAGO_MONTO]));
            fila.setNumoperacion(pago.getNumOperacion());
            fila.setRfcemisorctaord(pago.getRfcEmisorCtaOrd());
            fila.setNombancoordext(pago.getNomBancoOrdExt());
            fila.setCtaordenante(pago.getCtaOrdenante());
            fila.setRfcemisorctaben(pago.getRfcEmisorCtaBen());
            fila.setCtabeneficiario(pago.getCtaBeneficiario());
            fila.setTipocadpago(pago.getTipoCadPago());
            fila.setCertpago(pago.getCertPago());
            fila.setCadpago(pago.getCadPago());
            fila.setSellopago(pago.getSelloPago());
            const std::shared_ptr<TPago> guardado = guarda(fila, c);

            for (const Pagos::DoctoRelacionado &docto : pago.getDoctoRelacionado()) {
                TDocumentorelacionado d;
                d.setPago(guardado);
                // In upper case, as the stamps of stored documents.
                d.setUuiddocumentorelacionado(docto.getIdDocumento().trimmed().toUpper());
                if (!docto.getNumParcialidad().isEmpty())
                    d.setNumparcialidad(entero(docto.getNumParcialidad(), QStringLiteral("NumParcialidad")));
                if (!docto.getImpSaldoAnt().isEmpty())
                    d.setImpsaldoant(numero(docto.getImpSaldoAnt(), QStringLiteral("ImpSaldoAnt")));
                if (!docto.getImpPagado().isEmpty())
                    d.setImppagado(numero(docto.getImpPagado(), QStringLiteral("ImpPagado")));
                if (!docto.getImpSaldoInsoluto().isEmpty())
                    d.setImpsaldoinsoluto(numero(docto.getImpSaldoInsoluto(), QStringLiteral("ImpSaldoInsoluto")));
                // Searches by the UUID as written in the XML, within the payment's company; zero
                // means no stored document matched.
                const int pagado = comprobantePorUuid(docto.getIdDocumento(), idNegocio, c, cache);
                if (pagado)
                    d.setComprobanterelacionado(pagado);
                const auto fila = guarda(d, c);
                // With a cache, the company's pending set is loaded before the new row is added
                // under its upper-case UUID, so a document stored later can find it.
                if (!pagado && cache) {
                    aseguraPendientes(idNegocio, c, *cache);
                    cache->pagosPendientes.agrega(mayusculasAscii(docto.getIdDocumento().trimmed()),
                                                  fila->getIddocumentorelacionado());
                }
            }
        }
    }
}

void enlazaPagosPendientes(const TComprobante &comprobante, TConexionSesion &c, TCacheGuardado *cache)
{
    const QString uuid = comprobante.getUuid().trimmed();
    // The cache only answers for non-empty ASCII UUIDs, matching keys added with mayusculasAscii;
    // a zero candidate skips enlazaPendientes, and every other case, no cache included, calls it.
    if (cache && !uuid.isEmpty() && esAscii(uuid)) {
        aseguraPendientes(comprobante.getIdnegociofk(), c, *cache);
        if (cache->pagosPendientes.candidato(mayusculasAscii(uuid)) == 0)
            return;
    }
    TDocumentorelacionado::enlazaPendientes(comprobante, c);
}

void guardaOtrosPagos(const Nomina12::Nomina &nomina, const TNominacomprobante &recibo, int auditor, TConexionSesion &c)
{
    const auto enlace = std::make_shared<TNominacomprobante>(recibo);
    // Numbers the rows from 1 in document order.
    int orden = 0;
    for (const Nomina12::OtroPago &otro : nomina.getOtrosPagos()) {
        TOtropago fila;
        fila.setRecibo(enlace);
        fila.setOrden(++orden);
        fila.setTipootro(codigo(otro.getTipoOtroPago()));
        fila.setClave(otro.getClave());
        fila.setConcepto(otro.getConcepto());
        fila.setImporte(aEscala(otro.getImporte(), OTROPAGO_COLUMNAS[OTROPAGO_IMPORTE]));
        // A non-positive auditor leaves the audit column unset.
        if (auditor > 0)
            fila.setUltimamodificacionpor(auditor);
        guarda(fila, c);
    }
}

} // namespace Guardado
