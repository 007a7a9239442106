#include "CapturaFactura.h"

#include "Constantes.h"

using namespace Constantes;

namespace {

struct Juego {
    const char *nombre;
    const char *objetoImp;
    // Transfers and retentions: tax, factor, rate ("" for Exento).
    QList<std::tuple<const char *, const char *, const char *>> traslados;
    QList<std::tuple<const char *, const char *, const char *>> retenciones;
};

const QList<Juego> &juegos()
{
    static const QList<Juego> lista{
        {"IVA 16 %", "02", {{"002", "Tasa", "0.160000"}}, {}},
        {"IVA 8 % (región fronteriza)", "02", {{"002", "Tasa", "0.080000"}}, {}},
        {"IVA 0 %", "02", {{"002", "Tasa", "0.000000"}}, {}},
        {"IVA exento", "02", {{"002", "Exento", ""}}, {}},
        {"IVA 16 % y retención de ISR 10 %", "02", {{"002", "Tasa", "0.160000"}}, {{"001", "Tasa", "0.100000"}}},
        {"IVA 16 %, retenciones de ISR 10 % e IVA 10.6667 %",
         "02",
         {{"002", "Tasa", "0.160000"}},
         {{"001", "Tasa", "0.100000"}, {"002", "Tasa", "0.106667"}}},
        {"IEPS 8 % e IVA 16 %", "02", {{"003", "Tasa", "0.080000"}, {"002", "Tasa", "0.160000"}}, {}},
        {"Sin impuestos (no objeto de impuesto)", "01", {}, {}},
    };
    return lista;
}

QList<TImpuestoConcepto> impuestos(const QList<std::tuple<const char *, const char *, const char *>> &lista)
{
    QList<TImpuestoConcepto> r;
    for (const auto &[impuesto, factor, tasa] : lista) {
        TImpuestoConcepto i;
        i.impuesto = QString::fromLatin1(impuesto);
        i.tipoFactor = QString::fromLatin1(factor);
        if (*tasa)
            i.tasaOCuota = TDecimal::lee(QString::fromLatin1(tasa));
        r << i;
    }
    return r;
}

TDecimal decimal(const QString &texto, bool requerido, const QString &campo, QList<TRechazo> *errores)
{
    const QString t = texto.trimmed();
    if (t.isEmpty() && !requerido)
        return TDecimal();
    if (const auto d = TDecimal::lee(t))
        return *d;
    if (errores)
        errores->append({campo, ERR_CFDI_CAMPO.arg(campo, t.isEmpty() ? ERR_CFDI_REQUERIDO : ERR_CAPTURA_NUMERO)});
    return TDecimal();
}

} // namespace

namespace CapturaFactura {

QStringList juegosImpuestos()
{
    QStringList r;
    for (const Juego &j : juegos())
        r << QString::fromUtf8(j.nombre);
    return r;
}

TFactura factura(const TCapturaFactura &c, QList<TRechazo> *errores)
{
    TFactura f;
    f.tipoDeComprobante = c.tipoDeComprobante;
    f.serie = c.serie;
    f.formaPago = c.formaPago;
    f.metodoPago = c.metodoPago;
    f.moneda = c.moneda;
    if (!c.tipoCambio.trimmed().isEmpty())
        f.tipoCambio = decimal(c.tipoCambio, true, QStringLiteral("@TipoCambio"), errores);
    f.condicionesDePago = c.condicionesDePago.trimmed();
    f.receptor = c.receptor;
    f.receptor.rfc = f.receptor.rfc.trimmed().toUpper();
    f.receptor.domicilioFiscal = f.receptor.domicilioFiscal.trimmed();
    for (qsizetype i = 0; i < c.conceptos.size(); ++i) {
        const TConceptoCaptura &l = c.conceptos.at(i);
        const QString campo = QStringLiteral("Concepto[%1]/@").arg(i + 1);
        TConceptoFactura cf;
        cf.claveProdServ = l.claveProdServ.trimmed();
        cf.noIdentificacion = l.noIdentificacion.trimmed();
        cf.cantidad = decimal(l.cantidad, true, campo + QStringLiteral("Cantidad"), errores);
        cf.claveUnidad = l.claveUnidad.trimmed().toUpper();
        cf.unidad = l.unidad.trimmed();
        cf.descripcion = l.descripcion.trimmed();
        cf.valorUnitario = decimal(l.valorUnitario, true, campo + QStringLiteral("ValorUnitario"), errores);
        cf.descuento = decimal(l.descuento, false, campo + QStringLiteral("Descuento"), errores);
        const Juego &j = juegos().value(qBound(0, l.impuestos, int(juegos().size()) - 1));
        cf.objetoImp = QString::fromLatin1(j.objetoImp);
        cf.traslados = impuestos(j.traslados);
        cf.retenciones = impuestos(j.retenciones);
        f.conceptos << cf;
    }
    return f;
}

TImportesCfdi importes(const TFactura &factura, int decimalesMoneda)
{
    try {
        return calculaImportes(factura, decimalesMoneda);
    } catch (const std::exception &) {
        // Beyond what the computation keeps: the engine refuses it on issuing.
        return TImportesCfdi();
    }
}

} // namespace CapturaFactura
