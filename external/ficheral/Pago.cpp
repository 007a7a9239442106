/*
 * SQL helpers that match paid documents to the company's stored documents by UUID. The comparison
 * ignores surrounding spaces in the given UUID and ignores letter case. comprobantePorUUID finds
 * the key to link to when a payment is stored. enlazaPendientes fills in the links that were left
 * empty when a payment was stored before the document it pays.
 */
#include "Pago.h"

#include "Errores.h"

#include <QSqlError>
#include <QSqlQuery>

int TDocumentorelacionado::comprobantePorUUID(const QString &uuid, int idNegocio, TConexionSesion &c)
{
    // A blank UUID returns 0 without running a query.
    if (uuid.trimmed().isEmpty())
        return 0;
    QSqlQuery q(c.baseDatos());
    // When several documents share the UUID, the one with the lowest key wins; the stored column
    // is upper-cased but not trimmed.
    q.prepare(QStringLiteral("SELECT FIRST 1 IDCOMPROBANTE FROM COMPROBANTE WHERE IDNEGOCIOFK = ? AND UPPER(UUID) = ? "
                             "ORDER BY IDCOMPROBANTE"));
    q.addBindValue(idNegocio);
    q.addBindValue(uuid.trimmed().toUpper());
    if (!q.exec())
        throw TError(QStringLiteral("No se pudo buscar el documento ") + uuid + QStringLiteral(": ")
                     + q.lastError().text());
    return q.next() ? q.value(0).toInt() : 0;
}

void TDocumentorelacionado::enlazaPendientes(const TComprobante &comprobante, TConexionSesion &c)
{
    // An unsaved document, or one without a UUID, has nothing to link.
    if (!comprobante.tieneClave() || comprobante.getUuid().trimmed().isEmpty())
        return;
    QSqlQuery q(c.baseDatos());
    // Only links that are still empty are updated, and only where the payment belongs to a receipt
    // of the same company, so other companies' payments are never touched.
    q.prepare(
        QStringLiteral("UPDATE DOCUMENTORELACIONADO D SET D.COMPROBANTERELACIONADO = ? "
                       "WHERE D.COMPROBANTERELACIONADO IS NULL AND UPPER(D.UUIDDOCUMENTORELACIONADO) = ? AND EXISTS ("
                       "SELECT 1 FROM PAGO P JOIN COMPROBANTE C ON C.IDCOMPROBANTE = P.IDCOMPROBANTEFK "
                       "WHERE P.IDPAGO = D.IDPAGOFK AND C.IDNEGOCIOFK = ?)"));
    q.addBindValue(comprobante.getIdcomprobante());
    q.addBindValue(comprobante.getUuid().trimmed().toUpper());
    q.addBindValue(comprobante.getIdnegociofk());
    if (!q.exec())
        throw TError(QStringLiteral("No se pudo enlazar los pagos del documento %1: %2")
                         .arg(comprobante.getUuid(), q.lastError().text()));
}
