#include "NotaCredito.h"

#include "CapturaFactura.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Errores.h"
#include "Formato.h"
#include "Negocio.h"
#include "Revision.h"
#include "SaldoFactura.h"
#include "Sistema.h"

#include <QDate>
#include <QSet>
#include <QXmlStreamReader>

#include <map>

using namespace Constantes;

namespace {

const QString kNs = QStringLiteral("http://www.sat.gob.mx/cfd/4");

// The invoice as its stored XML says it.
struct FacturaLeida {
    QString tipo, formaPago, moneda, tipoCambio;
    TReceptorFactura receptor;
    QList<TConceptoFactura> conceptos;
};

TConexionSesion &sesion()
{
    if (!Sistema::Conexion || !Sistema::Negocio)
        throw TError(ERR_EMISION_SIN_SESION);
    return *Sistema::Conexion;
}

int idNegocio()
{
    sesion();
    return Sistema::Negocio->getIdnegocio();
}

TImpuestoConcepto impuesto(const QXmlStreamAttributes &a)
{
    TImpuestoConcepto i;
    i.impuesto = a.value(QLatin1String("Impuesto")).toString();
    i.tipoFactor = a.value(QLatin1String("TipoFactor")).toString();
    if (a.hasAttribute(QLatin1String("TasaOCuota")))
        i.tasaOCuota = TDecimal::lee(a.value(QLatin1String("TasaOCuota")).toString());
    return i;
}

TDecimal decimal(const QXmlStreamAttributes &a, const char *nombre)
{
    return TDecimal::lee(a.value(QLatin1String(nombre)).toString()).value_or(TDecimal());
}

FacturaLeida leeFactura(const QString &uuid, TConexionSesion &c)
{
    const auto q = c.ejecuta(QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE WHERE IDNEGOCIOFK = ? AND "
                                            "UPPER(UUID) = ? AND ESTATUS = ?"),
                             {idNegocio(), uuid.trimmed().toUpper(), TComprobante::ESTADO_FACTURA_ACTIVA},
                             ERR_EMISION_BASE);
    if (!q->next())
        throw TError(ERR_NOTA_FACTURA.arg(uuid, ERR_EMISION_NO_GUARDADO.arg(uuid)));
    FacturaLeida f;
    QXmlStreamReader r(q->value(0).toByteArray());
    QStringList pila;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::EndElement) {
            pila.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        pila << (r.namespaceUri() == kNs ? r.name().toString() : QStringLiteral("*"));
        const QString ruta = pila.join(u'/');
        const QXmlStreamAttributes a = r.attributes();
        const auto v = [&a](const char *nombre) { return a.value(QLatin1String(nombre)).toString(); };
        if (ruta == QLatin1String("Comprobante")) {
            f.tipo = v("TipoDeComprobante");
            f.formaPago = v("FormaPago");
            f.moneda = v("Moneda");
            f.tipoCambio = v("TipoCambio");
        } else if (ruta == QLatin1String("Comprobante/Receptor")) {
            f.receptor.rfc = v("Rfc");
            f.receptor.nombre = v("Nombre");
            f.receptor.regimenFiscal = v("RegimenFiscalReceptor");
            f.receptor.domicilioFiscal = v("DomicilioFiscalReceptor");
            f.receptor.usoCfdi = v("UsoCFDI");
            f.receptor.residenciaFiscal = v("ResidenciaFiscal");
            f.receptor.numRegIdTrib = v("NumRegIdTrib");
        } else if (ruta == QLatin1String("Comprobante/Conceptos/Concepto")) {
            TConceptoFactura l;
            l.claveProdServ = v("ClaveProdServ");
            l.noIdentificacion = v("NoIdentificacion");
            l.cantidad = decimal(a, "Cantidad");
            l.claveUnidad = v("ClaveUnidad");
            l.unidad = v("Unidad");
            l.descripcion = v("Descripcion");
            l.valorUnitario = decimal(a, "ValorUnitario");
            l.descuento = decimal(a, "Descuento");
            l.objetoImp = v("ObjetoImp");
            f.conceptos << l;
        } else if (ruta == QLatin1String("Comprobante/Conceptos/Concepto/Impuestos/Traslados/Traslado")) {
            f.conceptos.last().traslados << impuesto(a);
        } else if (ruta == QLatin1String("Comprobante/Conceptos/Concepto/Impuestos/Retenciones/Retencion")) {
            f.conceptos.last().retenciones << impuesto(a);
        }
    }
    if (r.hasError())
        throw TError(ERR_NOTA_FACTURA.arg(uuid, r.errorString()));
    if (f.tipo != TComprobante::TIPO_COMP_33_INGRESO)
        throw TError(ERR_NOTA_FACTURA.arg(uuid, ERR_NOTA_NO_INGRESO));
    return f;
}

// The skeleton every credit note of the invoice shares.
TFactura nota(const QString &uuid, const FacturaLeida &f, const QString &sucursal, const TCatalogosCfdi40 &catalogos,
              TConexionSesion &c)
{
    TFactura n;
    n.tipoDeComprobante = TComprobante::TIPO_COMP_33_EGRESO;
    n.serie = NotaCredito::seriesEgreso(sucursal, c).value(0);
    // Paid at once (PUE): the note of an invoice still to be paid ("99",
    // PPD) settles part of what is owed, a set-off (17), never "por definir".
    n.formaPago = f.formaPago.isEmpty() || f.formaPago == QLatin1String("99") ? QStringLiteral("17") : f.formaPago;
    n.metodoPago = QStringLiteral("PUE");
    n.moneda = f.moneda.isEmpty() ? QStringLiteral("MXN") : f.moneda;
    if (!f.tipoCambio.isEmpty())
        n.tipoCambio = TDecimal::lee(f.tipoCambio);
    n.receptor = f.receptor;
    // Returns, discounts and bonuses have a use of their own, where the
    // receiver's régimen allows it.
    if (CapturaFactura::usosPermitidos(catalogos, f.receptor.rfc, f.receptor.regimenFiscal, QDate::currentDate())
            .contains(QStringLiteral("G02")))
        n.receptor.usoCfdi = QStringLiteral("G02");
    n.relacionados << TCfdiRelacionados{QStringLiteral("01"), {uuid.trimmed().toUpper()}};
    return n;
}

// valor × parte / todo, rounded half away from zero to six decimals.
TDecimal proporcion(const TDecimal &valor, const TDecimal &parte, const TDecimal &todo)
{
    if (parte == todo || valor.esCero())
        return valor;
    const auto producto = TDecimal::producto(valor, parte);
    if (!producto || todo.esCero())
        return valor;
    if (const auto exacto = TDecimal::cocienteExacto(*producto, todo))
        return *exacto;
    // In millionths: p / t units is p × 10⁶ / t millionths.
    const auto millonesimas = [](const TDecimal &d) {
        __int128 n = 0;
        const QString t = d.texto(6);
        for (const QChar ch : t)
            if (ch.isDigit())
                n = n * 10 + (ch.unicode() - '0');
        return t.startsWith(QLatin1Char('-')) ? -n : n;
    };
    const __int128 p = millonesimas(*producto) * 1000000;
    const __int128 t = millonesimas(todo);
    const bool negativo = (p < 0) != (t < 0);
    const __int128 ap = p < 0 ? -p : p, at = t < 0 ? -t : t;
    __int128 q = (2 * ap + at) / (2 * at);
    QString texto;
    do {
        texto.prepend(QChar(u'0' + int(q % 10)));
        q /= 10;
    } while (q > 0);
    while (texto.size() < 7)
        texto.prepend(QLatin1Char('0'));
    texto.insert(texto.size() - 6, QLatin1Char('.'));
    return TDecimal::lee((negativo ? QStringLiteral("-") : QString()) + texto).value_or(valor);
}

} // namespace

namespace NotaCredito {

QSet<QString> relacionados01(const QByteArray &xml)
{
    QSet<QString> uuids;
    QXmlStreamReader r(xml);
    bool en01 = false;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.namespaceUri() != kNs)
            continue;
        if (r.name() == QLatin1String("CfdiRelacionados"))
            en01 = r.attributes().value(QLatin1String("TipoRelacion")) == QLatin1String("01");
        else if (r.name() == QLatin1String("CfdiRelacionado") && en01)
            uuids.insert(r.attributes().value(QLatin1String("UUID")).toString().toUpper());
    }
    return uuids;
}

QStringList seriesEgreso(const QString &sucursal, TConexionSesion &c)
{
    QString sql = QStringLiteral("SELECT S.SERIE FROM SERIE S JOIN SUCURSAL U ON U.IDSUCURSAL = S.IDSUCURSALFK "
                                 "WHERE U.IDNEGOCIOFK = ? AND S.TIPODECOMPROBANTE = ?");
    QVariantList parametros{idNegocio(), TComprobante::TIPO_COMP_33_EGRESO};
    if (!sucursal.isEmpty()) {
        sql += QStringLiteral(" AND U.NOMBRE = ?");
        parametros << sucursal;
    }
    const auto q = c.ejecuta(sql + QStringLiteral(" ORDER BY S.ISDEFAULT DESC NULLS LAST, S.IDSERIE"), parametros,
                             ERR_EMISION_BASE);
    QStringList series;
    while (q->next())
        if (!series.contains(q->value(0).toString()))
            series << q->value(0).toString();
    if (series.isEmpty())
        throw TError(ERR_NOTA_SIN_SERIE.arg(sucursal.isEmpty() ? Sistema::Negocio->getNombre() : sucursal));
    return series;
}

TFactura devolucion(const QString &uuid, const QList<TDevolucion> &lineas, const QString &sucursal,
                    const TCatalogosCfdi40 &catalogos, TConexionSesion &c)
{
    const FacturaLeida f = leeFactura(uuid, c);
    TFactura n = nota(uuid, f, sucursal, catalogos, c);
    QList<TDevolucion> elegidas = lineas;
    if (elegidas.isEmpty())
        for (int i = 0; i < f.conceptos.size(); ++i)
            elegidas << TDevolucion{i + 1, f.conceptos.at(i).cantidad};
    if (elegidas.isEmpty())
        throw TError(ERR_NOTA_FACTURA.arg(uuid, ERR_NOTA_SIN_LINEAS));
    for (const TDevolucion &d : std::as_const(elegidas)) {
        if (d.concepto < 1 || d.concepto > f.conceptos.size())
            throw TError(ERR_NOTA_FACTURA.arg(uuid, ERR_NOTA_LINEA.arg(d.concepto)));
        TConceptoFactura l = f.conceptos.at(d.concepto - 1);
        if (d.cantidad <= TDecimal() || d.cantidad > l.cantidad)
            throw TError(ERR_NOTA_FACTURA.arg(
                uuid, ERR_NOTA_CANTIDAD.arg(d.cantidad.textoMinimo()).arg(d.concepto).arg(l.cantidad.textoMinimo())));
        l.descuento = proporcion(l.descuento, d.cantidad, l.cantidad);
        l.cantidad = d.cantidad;
        // The bases follow from the quantity returned.
        for (auto *lista : {&l.traslados, &l.retenciones})
            for (TImpuestoConcepto &i : *lista)
                i.base.reset();
        n.conceptos << l;
    }
    return n;
}

TFactura descuento(const QString &uuid, const TDecimal &importe, const QString &sucursal,
                   const TCatalogosCfdi40 &catalogos, TConexionSesion &c)
{
    const FacturaLeida f = leeFactura(uuid, c);
    if (importe.esNegativo())
        throw TError(ERR_NOTA_FACTURA.arg(uuid, ERR_NOTA_IMPORTE));
    TFactura n = nota(uuid, f, sucursal, catalogos, c);
    TConceptoFactura l;
    l.claveProdServ = kClaveDescuento;
    l.cantidad = TDecimal::unidades(1);
    l.claveUnidad = kUnidadDescuento;
    l.descripcion = kDescripcionDescuento;
    l.valorUnitario = importe;
    // The invoice's VAT: the factor and rate of its largest base.
    std::map<std::pair<QString, QString>, TDecimal> bases;
    for (const TConceptoFactura &cf : f.conceptos)
        for (const TImpuestoConcepto &i : cf.traslados)
            if (i.impuesto == QLatin1String("002")) {
                const auto clave = std::pair{i.tipoFactor, i.tasaOCuota ? i.tasaOCuota->texto(6) : QString()};
                bases[clave] += TDecimal::producto(cf.cantidad, cf.valorUnitario).value_or(TDecimal()) - cf.descuento;
            }
    if (bases.empty()) {
        l.objetoImp = QStringLiteral("01");
    } else {
        auto mayor = bases.cbegin();
        for (auto it = bases.cbegin(); it != bases.cend(); ++it)
            if (it->second > mayor->second)
                mayor = it;
        TImpuestoConcepto iva;
        iva.impuesto = QStringLiteral("002");
        iva.tipoFactor = mayor->first.first;
        if (!mayor->first.second.isEmpty())
            iva.tasaOCuota = TDecimal::lee(mayor->first.second);
        l.objetoImp = QStringLiteral("02");
        l.traslados << iva;
    }
    n.conceptos << l;
    return n;
}

QList<TRechazo> revisaLimite(const TFactura &nota, const TDecimal &total, TConexionSesion &c, int corregido)
{
    QList<TRechazo> rechazos;
    if (nota.tipoDeComprobante != TComprobante::TIPO_COMP_33_EGRESO)
        return rechazos;
    TDecimal disponible;
    QString campoLimite;
    QSet<QString> vistos;
    // Notes sealed but not stamped yet take their part too.
    QList<std::pair<TDecimal, QSet<QString>>> pendientes;
    bool pendientesLeidos = false;
    for (int k = 0; k < nota.relacionados.size(); ++k) {
        const TCfdiRelacionados &rel = nota.relacionados.at(k);
        if (rel.tipoRelacion != QLatin1String("01"))
            continue;
        for (int u = 0; u < rel.uuids.size(); ++u) {
            const QString uuid = rel.uuids.at(u).trimmed().toUpper();
            const QString campo =
                QStringLiteral("CfdiRelacionados[%1]/CfdiRelacionado[%2]/@UUID").arg(k + 1).arg(u + 1);
            if (campoLimite.isEmpty())
                campoLimite = campo;
            if (vistos.contains(uuid))
                continue;
            vistos.insert(uuid);
            TSaldoFactura saldo;
            try {
                saldo = saldoFactura(uuid, c);
            } catch (const std::exception &e) {
                rechazos << rechazo(campo, ERR_CFDI_NOTA_RELACION.arg(uuid, QString::fromUtf8(e.what())));
                continue;
            }
            if (saldo.tipoDeComprobante != TComprobante::TIPO_COMP_33_INGRESO) {
                rechazos << rechazo(campo, ERR_CFDI_NOTA_RELACION.arg(uuid, ERR_NOTA_NO_INGRESO));
                continue;
            }
            if (saldo.moneda != nota.moneda) {
                rechazos << rechazo(campo, ERR_CFDI_NOTA_MONEDA.arg(uuid, saldo.moneda, nota.moneda));
                continue;
            }
            if (!pendientesLeidos) {
                pendientesLeidos = true;
                const auto q = c.ejecuta(
                    QStringLiteral("SELECT TOTAL, COMPROBANTEXML FROM COMPROBANTE WHERE "
                                   "IDNEGOCIOFK = ? AND ESTATUS = ? AND TIPOCOMPROBANTE = ? AND IDCOMPROBANTE <> ?"),
                    {idNegocio(), TComprobante::ESTADO_FACTURA_POR_TIMBRAR, TComprobante::TIPO_COMP_33_EGRESO,
                     corregido},
                    ERR_EMISION_BASE);
                while (q->next())
                    pendientes.append({TDecimal::lee(q->value(0).toString().trimmed()).value_or(TDecimal()),
                                       relacionados01(q->value(1).toByteArray())});
            }
            disponible += saldo.saldo;
            // A pending note over several invoices is taken whole from each: never too little.
            for (const auto &[importe, uuids] : std::as_const(pendientes))
                if (uuids.contains(uuid))
                    disponible -= importe;
        }
    }
    if (rechazos.isEmpty() && !campoLimite.isEmpty() && total > disponible) {
        const TDecimal queda = disponible.esNegativo() ? TDecimal() : disponible;
        rechazos << rechazo(campoLimite, ERR_CFDI_NOTA_SALDO.arg(Formato::dinero(total.texto(2), nota.moneda),
                                                                 Formato::dinero(queda.texto(2), nota.moneda)));
    }
    return rechazos;
}

void exigeLimite(const TFactura &nota, const TDecimal &total, TConexionSesion &c, int corregido)
{
    const QList<TRechazo> rechazos = revisaLimite(nota, total, c, corregido);
    if (!rechazos.isEmpty())
        throw ECfdiRechazado(rechazos);
}

} // namespace NotaCredito
