#include "Importes.h"

namespace {

TDecimal producto(const TDecimal &a, const TDecimal &b)
{
    const auto p = TDecimal::producto(a, b);
    if (!p)
        throw TError(QStringLiteral("El importe sale del intervalo que admite el cálculo."));
    return *p;
}

TImpuestoCalculado calculaImpuesto(const TImpuestoConcepto &i, const TDecimal &baseConcepto)
{
    TImpuestoCalculado c;
    c.impuesto = i.impuesto;
    c.tipoFactor = i.tipoFactor;
    c.base = i.base.value_or(baseConcepto);
    if (i.tipoFactor != QLatin1String("Exento")) {
        c.tasaOCuota = i.tasaOCuota.value_or(TDecimal());
        c.importe = producto(c.base, *c.tasaOCuota);
    }
    return c;
}

int decimalesDe(const TConceptoCalculado &c)
{
    int d = std::max(c.importe.decimalesNecesarios(), c.descuento.decimalesNecesarios());
    for (const auto *lista : {&c.traslados, &c.retenciones})
        for (const TImpuestoCalculado &i : *lista) {
            d = std::max(d, i.base.decimalesNecesarios());
            if (i.importe)
                d = std::max(d, i.importe->decimalesNecesarios());
        }
    return d;
}

} // namespace

TImportesCfdi calculaImportes(const TFactura &factura, int decimalesMoneda)
{
    TImportesCfdi r;
    r.decimalesMoneda = decimalesMoneda;
    r.decimalesConceptos = decimalesMoneda;
    TDecimal sumaImportes, sumaDescuentos;
    // The sums of the lines per group, before rounding: the PAC sums the line
    // values and rounds once.
    struct Grupo {
        TTrasladoResumen resumen;
        TDecimal base, importe;
    };
    QList<Grupo> grupos;
    QList<TRetencionResumen> retenciones;

    for (const TConceptoFactura &c : factura.conceptos) {
        TConceptoCalculado cc;
        cc.importe = producto(c.cantidad, c.valorUnitario);
        cc.descuento = c.descuento;
        const TDecimal base = cc.importe - cc.descuento;
        for (const TImpuestoConcepto &t : c.traslados) {
            cc.traslados.append(calculaImpuesto(t, base));
            const TImpuestoCalculado &i = cc.traslados.constLast();
            auto g = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo &g) {
                return g.resumen.impuesto == i.impuesto && g.resumen.tipoFactor == i.tipoFactor
                       && g.resumen.tasaOCuota == i.tasaOCuota;
            });
            if (g == grupos.end()) {
                grupos.append(Grupo{{i.impuesto, i.tipoFactor, i.tasaOCuota, {}, {}}, {}, {}});
                g = std::prev(grupos.end());
            }
            g->base += i.base;
            if (i.importe)
                g->importe += *i.importe;
        }
        for (const TImpuestoConcepto &t : c.retenciones) {
            cc.retenciones.append(calculaImpuesto(t, base));
            const TImpuestoCalculado &i = cc.retenciones.constLast();
            auto g = std::find_if(retenciones.begin(), retenciones.end(),
                                  [&](const TRetencionResumen &g) { return g.impuesto == i.impuesto; });
            if (g == retenciones.end()) {
                retenciones.append(TRetencionResumen{i.impuesto, {}});
                g = std::prev(retenciones.end());
            }
            g->importe += i.importe.value_or(TDecimal());
        }
        sumaImportes += cc.importe;
        sumaDescuentos += cc.descuento;
        r.conDescuento = r.conDescuento || !cc.descuento.esCero();
        r.decimalesConceptos = std::max(r.decimalesConceptos, decimalesDe(cc));
        r.conceptos.append(std::move(cc));
    }

    r.subTotal = sumaImportes.redondea(decimalesMoneda);
    r.descuento = sumaDescuentos.redondea(decimalesMoneda);
    TDecimal trasladados, retenidos;
    bool hayTrasladados = false;
    for (Grupo &g : grupos) {
        g.resumen.base = g.base.redondea(decimalesMoneda);
        if (g.resumen.tipoFactor != QLatin1String("Exento")) {
            g.resumen.importe = g.importe.redondea(decimalesMoneda);
            trasladados += *g.resumen.importe;
            hayTrasladados = true;
        }
        r.traslados.append(g.resumen);
    }
    for (TRetencionResumen &g : retenciones) {
        g.importe = g.importe.redondea(decimalesMoneda);
        retenidos += g.importe;
    }
    r.retenciones = retenciones;
    if (hayTrasladados)
        r.totalImpuestosTrasladados = trasladados;
    if (!retenciones.isEmpty())
        r.totalImpuestosRetenidos = retenidos;
    r.total = r.subTotal - r.descuento + trasladados - retenidos;
    return r;
}
