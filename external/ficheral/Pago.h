#pragma once
#include "Nomina.h"

// Payment receipts: each payment of a receipt and the documents it pays; the
// other payments of a payroll receipt.

class TPago : public TEntidad
{
    FICHERAL_ENTIDAD(TPago, PAGO)
    FICHERAL_ENLACE(TComprobante, Comprobante, Esquema::PAGO_IDCOMPROBANTEFK)
    FICHERAL_ENLACE(TFormapago, Formapago, Esquema::PAGO_IDFORMAPAGOFK)
};

class TDocumentorelacionado : public TEntidad
{
    FICHERAL_ENTIDAD(TDocumentorelacionado, DOCUMENTORELACIONADO)
    FICHERAL_ENLACE(TPago, Pago, Esquema::DOCUMENTORELACIONADO_IDPAGOFK)

    // The key of the company's document with that UUID (in any case), or 0.
    // Both raise TError when the query fails.
    static int comprobantePorUUID(const QString &uuid, int idNegocio, TConexionSesion &c);
    // Links to `comprobante` the company's paid documents that name its UUID
    // and are not linked yet (payments stored before the document).
    static void enlazaPendientes(const TComprobante &comprobante, TConexionSesion &c);
};

class TOtropago : public TEntidad
{
    FICHERAL_ENTIDAD(TOtropago, OTROPAGO)
    FICHERAL_ENLACE(TNominacomprobante, Recibo, Esquema::OTROPAGO_IDNOMINACOMPROBANTEFK)
};
