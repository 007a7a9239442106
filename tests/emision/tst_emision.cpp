// The CFDI 4.0 issuing engine against real documents, real certificates, a
// real company database and the SAT's own tools run from outside
// (xmllint, xsltproc, openssl).
#include "CapturaFactura.h"
#include "CatalogosCfdi40.h"
#include "CertificadoSello.h"
#include "Constantes.h"
#include "Decimal.h"
#include "Formato.h"
#include "Importes.h"
#include "MotorCfdi40.h"
#include "Negocio.h"
#include "Productos.h"
#include "RecursosSat.h"
#include "ResourceStream.h"
#include "Revision.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Constantes;
using namespace Qt::StringLiterals;

namespace {

// hijos matches children by this namespace and their local name, so the prefix a document uses for
// it does not matter.
const QString kNs = QStringLiteral("http://www.sat.gob.mx/cfd/4");
const QString kPassword = QStringLiteral("12345678a");

// A bad literal aborts the whole run with qFatal instead of dereferencing an empty optional.
TDecimal dec(const char *texto)
{
    const auto d = TDecimal::lee(QString::fromLatin1(texto));
    if (!d)
        qFatal("decimal de prueba no válido: %s", texto);
    return *d;
}

QDateTime enMexico(int a, int m, int d, int h = 12, int min = 0)
{
    // Defaults to noon. fechaBase's 2025-03-10 at 12:00 is written in the sealed document as
    // 2025-03-10T12:00:00.
    return QDateTime(QDate(a, m, d), QTime(h, min), QTimeZone("America/Mexico_City"));
}

TImpuestoConcepto iva16()
{
    return {QStringLiteral("002"), QStringLiteral("Tasa"), dec("0.16"), std::nullopt};
}

TConceptoFactura concepto(const char *cantidad, const char *valorUnitario, QList<TImpuestoConcepto> traslados = {},
                          QList<TImpuestoConcepto> retenciones = {})
{
    TConceptoFactura c;
    c.claveProdServ = QStringLiteral("84111506");
    c.cantidad = dec(cantidad);
    c.claveUnidad = QStringLiteral("E48");
    c.unidad = QStringLiteral("Servicio");
    c.descripcion = QStringLiteral("Servicio de facturación");
    c.valorUnitario = dec(valorUnitario);
    // A line without taxes gets ObjetoImp 01 and a line with taxes gets 02. The "ObjetoImp 02 sin
    // impuestos" and "ObjetoImp 01 con impuestos" cases show that the engine refuses either
    // mismatch.
    c.objetoImp = traslados.isEmpty() && retenciones.isEmpty() ? QStringLiteral("01") : QStringLiteral("02");
    c.traslados = traslados;
    c.retenciones = retenciones;
    return c;
}

// An invoice every check accepts: the SAT's test company EKU9003173C9 bills
// a municipality.
TFactura facturaBase()
{
    TFactura f;
    f.serie = QStringLiteral("F");
    f.formaPago = QStringLiteral("03");
    f.metodoPago = QStringLiteral("PUE");
    f.lugarExpedicion = QStringLiteral("86000");
    f.emisor = {QStringLiteral("EKU9003173C9"), QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("601")};
    f.receptor.rfc = QStringLiteral("MCI7306249Y1");
    f.receptor.nombre = QStringLiteral("MUNICIPIO DE CUAUTITLAN IZCALLI");
    f.receptor.regimenFiscal = QStringLiteral("603");
    f.receptor.domicilioFiscal = QStringLiteral("54700");
    f.receptor.usoCfdi = QStringLiteral("G03");
    f.receptor.correo = QStringLiteral("compras@cuautitlan.gob.mx");
    // One line of 2 × 1250.30 = 2500.60 (the figure the discount case quotes), with IVA of 400.096
    // before rounding.
    f.conceptos = {concepto("2", "1250.30", {iva16()})};
    return f;
}

QDateTime fechaBase()
{
    // Every check and build uses this date unless a case brings its own. Its year is the one that
    // the global information must carry.
    return enMexico(2025, 3, 10);
}

// The general public's invoice of a month's sales.
void publicoGeneral(TFactura &f)
{
    f.receptor.rfc = QStringLiteral("XAXX010101000");
    f.receptor.nombre = QStringLiteral("PUBLICO EN GENERAL");
    f.receptor.regimenFiscal = QStringLiteral("616");
    f.receptor.usoCfdi = QStringLiteral("S01");
    // The generic receiver must have the issuing place as its domicile. The year 2025 matches
    // fechaBase. The "genérico con otro domicilio" and "año de la información global" cases break
    // exactly these.
    f.receptor.domicilioFiscal = f.lugarExpedicion;
    f.informacionGlobal = TInformacionGlobal{QStringLiteral("04"), QStringLiteral("02"), 2025};
}

QString atributo(const QDomElement &e, const char *nombre)
{
    // A missing attribute reads as an empty string, which is how the comparisons below see an
    // absent value.
    return e.attribute(QLatin1String(nombre));
}

// Looks only at direct children, in document order. A null parent yields an empty list, so chained
// lookups through a missing node such as Retenciones give nothing instead of failing.
QList<QDomElement> hijos(const QDomElement &padre, const QString &nombre)
{
    QList<QDomElement> salida;
    for (QDomElement e = padre.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.namespaceURI() == kNs && e.localName() == nombre)
            salida.append(e);
    return salida;
}

QDomElement hijo(const QDomElement &padre, const QString &nombre)
{
    const auto h = hijos(padre, nombre);
    // Returns a null element when there is no match, which hijos and attribute accept in turn.
    return h.isEmpty() ? QDomElement() : h.first();
}

QDomDocument documento(const QByteArray &xml)
{
    QDomDocument doc;
    // Namespace processing is turned on so namespaceURI and localName work. A parse error is not
    // reported, so the caller sees a null documentElement.
    doc.setContent(xml, true);
    return doc;
}

// The document's amounts as text, one per line, the way it writes them.
QStringList importesDelDocumento(const QDomElement &raiz)
{
    // Reads only the document's totals and its tax summary, not the lines. Sorting makes the
    // comparison with importesCalculados independent of node order.
    QStringList s;
    for (const char *a : {"SubTotal", "Descuento", "Total"})
        if (raiz.hasAttribute(QLatin1String(a)))
            s.append(QLatin1String(a) + QLatin1Char('=') + atributo(raiz, a));
    const QDomElement imp = hijo(raiz, QStringLiteral("Impuestos"));
    for (const char *a : {"TotalImpuestosTrasladados", "TotalImpuestosRetenidos"})
        if (imp.hasAttribute(QLatin1String(a)))
            s.append(QLatin1String(a) + QLatin1Char('=') + atributo(imp, a));
    for (const QDomElement &t : hijos(hijo(imp, QStringLiteral("Traslados")), QStringLiteral("Traslado")))
        s.append(QStringLiteral("Traslado %1 %2 %3 Base=%4 Importe=%5")
                     .arg(atributo(t, "Impuesto"), atributo(t, "TipoFactor"), atributo(t, "TasaOCuota"),
                          atributo(t, "Base"), atributo(t, "Importe")));
    for (const QDomElement &r : hijos(hijo(imp, QStringLiteral("Retenciones")), QStringLiteral("Retencion")))
        s.append(QStringLiteral("Retencion %1 Importe=%2").arg(atributo(r, "Impuesto"), atributo(r, "Importe")));
    s.sort();
    return s;
}

// The same lines from the computed amounts.
QStringList importesCalculados(const TImportesCfdi &im)
{
    // An Exento transfer has no rate and no amount, so those fields print empty. That gives rows
    // such as "Traslado 002 Exento  Base=15390.30 Importe=", with two blanks.
    const int d = im.decimalesMoneda;
    QStringList s{QStringLiteral("SubTotal=") + im.subTotal.texto(d), QStringLiteral("Total=") + im.total.texto(d)};
    if (im.conDescuento)
        s.append(QStringLiteral("Descuento=") + im.descuento.texto(d));
    if (im.totalImpuestosTrasladados)
        s.append(QStringLiteral("TotalImpuestosTrasladados=") + im.totalImpuestosTrasladados->texto(d));
    if (im.totalImpuestosRetenidos)
        s.append(QStringLiteral("TotalImpuestosRetenidos=") + im.totalImpuestosRetenidos->texto(d));
    for (const TTrasladoResumen &t : im.traslados)
        s.append(QStringLiteral("Traslado %1 %2 %3 Base=%4 Importe=%5")
                     .arg(t.impuesto, t.tipoFactor, t.tasaOCuota ? t.tasaOCuota->texto(6) : QString(), t.base.texto(d),
                          t.importe ? t.importe->texto(d) : QString()));
    for (const TRetencionResumen &r : im.retenciones)
        s.append(QStringLiteral("Retencion %1 Importe=%2").arg(r.impuesto, r.importe.texto(d)));
    s.sort();
    return s;
}

std::optional<TDecimal> decimalDe(const QDomElement &e, const char *nombre)
{
    // Returns nullopt both when the attribute is missing and when its text is not a plain decimal.
    // The callers that dereference the result rely on the attribute being present and valid.
    return e.hasAttribute(QLatin1String(nombre)) ? TDecimal::lee(atributo(e, nombre)) : std::nullopt;
}

// The invoice a stamped sample was issued from, rebuilt from its lines. A
// line whose Importe is not Cantidad × ValorUnitario printed its unit value
// rounded: the one that gives the Importe is taken (marked in `ajustados`).
TFactura facturaDeMuestra(const QDomElement &raiz, QStringList *ajustados)
{
    // Only what calculaImportes needs is read (type, currency, quantities, prices, discounts and
    // taxes). Issuer, receiver and keys stay at their defaults.
    TFactura f;
    f.tipoDeComprobante = atributo(raiz, "TipoDeComprobante");
    f.moneda = atributo(raiz, "Moneda");
    for (const QDomElement &c : hijos(hijo(raiz, QStringLiteral("Conceptos")), QStringLiteral("Concepto"))) {
        TConceptoFactura k;
        k.cantidad = *decimalDe(c, "Cantidad");
        k.valorUnitario = *decimalDe(c, "ValorUnitario");
        k.descuento = decimalDe(c, "Descuento").value_or(TDecimal());
        k.objetoImp = atributo(c, "ObjetoImp");
        const TDecimal importe = *decimalDe(c, "Importe");
        // When the printed unit value does not reproduce the Importe, the exact quotient replaces
        // it. For example, cocienteExacto(3824.15, 4) gives 956.0375, which prints as 956.04. If
        // no exact quotient exists, the printed value is kept and the line is not listed.
        if (*TDecimal::producto(k.cantidad, k.valorUnitario) != importe) {
            const auto exacto = TDecimal::cocienteExacto(importe, k.cantidad);
            if (exacto) {
                k.valorUnitario = *exacto;
                // Descripcion identifies the adjusted line, so a data row can name which line it
                // expects to be rebuilt.
                ajustados->append(atributo(c, "Descripcion"));
            }
        }
        const QDomElement imp = hijo(c, QStringLiteral("Impuestos"));
        const auto impuestos = [&](const QString &grupo, const QString &nodo) {
            QList<TImpuestoConcepto> lista;
            for (const QDomElement &t : hijos(hijo(imp, grupo), nodo)) {
                // The base is kept only when it differs from the line's Importe minus Descuento.
                // Otherwise it stays empty and the engine derives it from the line, as it does for
                // lines built by hand.
                TImpuestoConcepto i{atributo(t, "Impuesto"), atributo(t, "TipoFactor"), decimalDe(t, "TasaOCuota"), {}};
                const TDecimal base = *decimalDe(t, "Base");
                if (base != importe - k.descuento)
                    i.base = base;
                lista.append(i);
            }
            return lista;
        };
        k.traslados = impuestos(QStringLiteral("Traslados"), QStringLiteral("Traslado"));
        k.retenciones = impuestos(QStringLiteral("Retenciones"), QStringLiteral("Retencion"));
        f.conceptos.append(k);
    }
    return f;
}

// Checks a built document the way a PAC does, from its text alone: the
// document's amounts are the rounded sums of the line values as written,
// the tax totals the sums of the summary, and Total their result.
void revisaComoPac(const QByteArray &xml, int decimales)
{
    // Checks the document from its text alone. Line bases and amounts are summed unrounded per
    // group, where a group is tax, factor and rate, and each group is rounded once. With half a
    // cent of IVA and half a cent of IEPS, each group rounds to 0.01 and the transferred total is
    // 0.02.
    const QDomElement raiz = documento(xml).documentElement();
    QVERIFY(!raiz.isNull());
    TDecimal subTotal, descuento;
    QMap<QString, std::pair<TDecimal, TDecimal>> traslados;
    QMap<QString, TDecimal> retenciones;
    for (const QDomElement &c : hijos(hijo(raiz, QStringLiteral("Conceptos")), QStringLiteral("Concepto"))) {
        subTotal += *decimalDe(c, "Importe");
        descuento += decimalDe(c, "Descuento").value_or(TDecimal());
        const QDomElement imp = hijo(c, QStringLiteral("Impuestos"));
        for (const QDomElement &t : hijos(hijo(imp, QStringLiteral("Traslados")), QStringLiteral("Traslado"))) {
            // The key joins tax, factor and rate, so IVA at 16 % and IVA at 8 % form separate
            // groups, just as they form separate summary rows.
            auto &g = traslados[atributo(t, "Impuesto") + QLatin1Char(' ') + atributo(t, "TipoFactor")
                                + QLatin1Char(' ') + atributo(t, "TasaOCuota")];
            g.first += *decimalDe(t, "Base");
            g.second += decimalDe(t, "Importe").value_or(TDecimal());
        }
        for (const QDomElement &r : hijos(hijo(imp, QStringLiteral("Retenciones")), QStringLiteral("Retencion")))
            retenciones[atributo(r, "Impuesto")] += *decimalDe(r, "Importe");
    }
    QCOMPARE(atributo(raiz, "SubTotal"), subTotal.redondea(decimales).texto(decimales));
    // Descuento is compared only when some line carries one.
    if (!descuento.esCero())
        QCOMPARE(atributo(raiz, "Descuento"), descuento.redondea(decimales).texto(decimales));
    const QDomElement imp = hijo(raiz, QStringLiteral("Impuestos"));
    TDecimal totalTrasladados, totalRetenidos;
    const auto resumenTraslados = hijos(hijo(imp, QStringLiteral("Traslados")), QStringLiteral("Traslado"));
    // Equal counts plus the contains check below make each summary row match exactly one group.
    QCOMPARE(resumenTraslados.size(), traslados.size());
    for (const QDomElement &t : resumenTraslados) {
        const QString clave = atributo(t, "Impuesto") + QLatin1Char(' ') + atributo(t, "TipoFactor") + QLatin1Char(' ')
                              + atributo(t, "TasaOCuota");
        QVERIFY2(traslados.contains(clave), qPrintable(clave));
        QCOMPARE(atributo(t, "Base"), traslados[clave].first.redondea(decimales).texto(decimales));
        // An Exento row carries no Importe and adds nothing to the transferred total.
        if (atributo(t, "TipoFactor") != QLatin1String("Exento")) {
            QCOMPARE(atributo(t, "Importe"), traslados[clave].second.redondea(decimales).texto(decimales));
            totalTrasladados += *decimalDe(t, "Importe");
        }
    }
    const auto resumenRetenciones = hijos(hijo(imp, QStringLiteral("Retenciones")), QStringLiteral("Retencion"));
    QCOMPARE(resumenRetenciones.size(), retenciones.size());
    for (const QDomElement &r : resumenRetenciones) {
        QCOMPARE(atributo(r, "Importe"), retenciones[atributo(r, "Impuesto")].redondea(decimales).texto(decimales));
        totalRetenidos += *decimalDe(r, "Importe");
    }
    if (imp.hasAttribute(QStringLiteral("TotalImpuestosTrasladados")))
        QCOMPARE(atributo(imp, "TotalImpuestosTrasladados"), totalTrasladados.texto(decimales));
    if (imp.hasAttribute(QStringLiteral("TotalImpuestosRetenidos")))
        QCOMPARE(atributo(imp, "TotalImpuestosRetenidos"), totalRetenidos.texto(decimales));
    // Total is recomputed from the rounded values the document writes, with absent attributes
    // counting as zero.
    const TDecimal total = *decimalDe(raiz, "SubTotal") - decimalDe(raiz, "Descuento").value_or(TDecimal())
                           + decimalDe(imp, "TotalImpuestosTrasladados").value_or(TDecimal())
                           - decimalDe(imp, "TotalImpuestosRetenidos").value_or(TDecimal());
    QCOMPARE(atributo(raiz, "Total"), total.texto(decimales));
}

struct Salida {
    // -1 remains when the process failed to start, timed out or crashed, so a test comparing the
    // code with 0 fails.
    int codigo = -1;
    QByteArray salida, errores;
};

Salida ejecuta(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno = {})
{
    QProcess p;
    // An empty environment leaves the child with the test's own environment.
    if (!entorno.isEmpty())
        p.setProcessEnvironment(entorno);
    p.start(programa, argumentos);
    // Each external tool gets up to 120 s to finish.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The stamped samples whose amounts are made up and add up to nothing a rule
// computes: one says so itself ("random nonsense values for testing": a
// payment receipt with priced lines whose totals do not match), the other
// taxes a 199.00 line on a Base of 1 and writes a retention of 0.106666 as
// 0.10.
const QStringList kSinCuadrar{QStringLiteral("v40-ejemplo-01-bom-global-relacionados-terceros.xml"),
                              QStringLiteral("v40-ingreso-08-moneda-amd-single-quotes.xml")};

// campo names the rejected value with a path whose indices start at 1, such as
// Concepto[1]/@ClaveUnidad. An invalid fecha, the default, means fechaBase is used.
struct CasoRechazo {
    const char *nombre;
    std::function<void(TFactura &)> cambia;
    QString campo;
    QString mensaje; // as the user reads it: the field, then the reason
    QDateTime fecha = {};
};

const std::vector<CasoRechazo> &casosDeRechazo()
{
    // Built once and kept for the run. rechazos_data names its rows by the index into this vector,
    // so the rows and the cases stay aligned.
    static const std::vector<CasoRechazo> casos = [] {
        const TImpuestoConcepto ivaExento{QStringLiteral("002"), QStringLiteral("Exento"), std::nullopt, std::nullopt};
        // Each case changes facturaBase in one way and expects exactly one rejection, with the
        // message the user reads: the node, then the field, then the reason.
        std::vector<CasoRechazo> v{
            {"RFC del emisor con otra forma", [](TFactura &f) { f.emisor.rfc = QStringLiteral("EKU900317C9"); },
             QStringLiteral("Emisor/@Rfc"), u"Emisor, Rfc: "_s + ERR_CFDI_RFC.arg(u"EKU900317C9"_s)},
            {"RFC con fecha imposible", [](TFactura &f) { f.receptor.rfc = QStringLiteral("MCI7313249Y1"); },
             QStringLiteral("Receptor/@Rfc"), u"Receptor, Rfc: "_s + ERR_CFDI_RFC.arg(u"MCI7313249Y1"_s)},
            {"RFC genérico como emisor", [](TFactura &f) { f.emisor.rfc = QStringLiteral("XAXX010101000"); },
             QStringLiteral("Emisor/@Rfc"), u"Emisor, Rfc: "_s + ERR_CFDI_RFC_GENERICO_EMISOR.arg(u"XAXX010101000"_s)},
            {"régimen de persona moral para una física",
             [](TFactura &f) {
                 // A 13-character RFC makes the receiver a person, while facturaBase's régimen 603
                 // remains. The message quotes 603.
                 f.receptor.rfc = QStringLiteral("COSC8001137NA");
                 f.receptor.nombre = QStringLiteral("CARLOS CORTES SOTO");
             },
             QStringLiteral("Receptor/@RegimenFiscalReceptor"),
             u"Receptor, RegimenFiscalReceptor: "_s + ERR_CFDI_REGIMEN_FISICA.arg(u"603"_s)},
            {"régimen de persona física para una moral",
             [](TFactura &f) { f.emisor.regimenFiscal = QStringLiteral("612"); },
             QStringLiteral("Emisor/@RegimenFiscal"),
             u"Emisor, RegimenFiscal: "_s + ERR_CFDI_REGIMEN_MORAL.arg(u"612"_s)},
            {"uso solo de personas físicas", [](TFactura &f) { f.receptor.usoCfdi = QStringLiteral("D01"); },
             QStringLiteral("Receptor/@UsoCFDI"), u"Receptor, UsoCFDI: "_s + ERR_CFDI_USO_MORAL.arg(u"D01"_s)},
            {"uso que el régimen no admite",
             [](TFactura &f) {
                 // A person's RFC with régimen 605, while the G03 use of facturaBase remains.
                 f.receptor.rfc = QStringLiteral("COSC8001137NA");
                 f.receptor.regimenFiscal = QStringLiteral("605");
             },
             QStringLiteral("Receptor/@UsoCFDI"),
             u"Receptor, UsoCFDI: "_s + ERR_CFDI_USO_REGIMEN.arg(u"G03"_s, u"605"_s)},
            {"domicilio del receptor fuera de c_CodigoPostal",
             [](TFactura &f) { f.receptor.domicilioFiscal = QStringLiteral("00001"); },
             QStringLiteral("Receptor/@DomicilioFiscalReceptor"),
             u"Receptor, DomicilioFiscalReceptor: "_s + ERR_CFDI_CODIGO_POSTAL.arg(u"00001"_s)},
            {"lugar de expedición fuera de c_CodigoPostal",
             [](TFactura &f) { f.lugarExpedicion = QStringLiteral("17000"); },
             QStringLiteral("Comprobante/@LugarExpedicion"),
             u"Comprobante, LugarExpedicion: "_s + ERR_CFDI_CODIGO_POSTAL.arg(u"17000"_s)},
            {"forma de pago fuera de c_FormaPago", [](TFactura &f) { f.formaPago = QStringLiteral("07"); },
             QStringLiteral("Comprobante/@FormaPago"),
             u"Comprobante, FormaPago: "_s + ERR_CFDI_CATALOGO.arg(u"07"_s, u"c_FormaPago"_s)},
            {"moneda fuera de c_Moneda", [](TFactura &f) { f.moneda = QStringLiteral("ABC"); },
             QStringLiteral("Comprobante/@Moneda"),
             u"Comprobante, Moneda: "_s + ERR_CFDI_CATALOGO.arg(u"ABC"_s, u"c_Moneda"_s)},
            {"exportación fuera de c_Exportacion", [](TFactura &f) { f.exportacion = QStringLiteral("05"); },
             QStringLiteral("Comprobante/@Exportacion"),
             u"Comprobante, Exportacion: "_s + ERR_CFDI_CATALOGO.arg(u"05"_s, u"c_Exportacion"_s)},
            {"unidad fuera de c_ClaveUnidad", [](TFactura &f) { f.conceptos[0].claveUnidad = QStringLiteral("QQQ"); },
             QStringLiteral("Concepto[1]/@ClaveUnidad"),
             u"Concepto 1, ClaveUnidad: "_s + ERR_CFDI_CATALOGO.arg(u"QQQ"_s, u"c_ClaveUnidad"_s)},
            {"clave de producto de siete dígitos",
             [](TFactura &f) { f.conceptos[0].claveProdServ = QStringLiteral("8411150"); },
             QStringLiteral("Concepto[1]/@ClaveProdServ"),
             u"Concepto 1, ClaveProdServ: "_s + ERR_CFDI_CLAVE_PROD_SERV.arg(u"8411150"_s)},
            {"objeto de impuesto aún no vigente",
             [](TFactura &f) {
                 // The date of this case is 10 June 2024, which the message prints as 10/06/2024.
                 // The IVA is removed and a retention added, so the line keeps taxes and only the
                 // vigencia is at fault.
                 f.conceptos[0].objetoImp = QStringLiteral("06");
                 f.conceptos[0].traslados = {};
                 f.conceptos[0].retenciones = {{QStringLiteral("001"), QStringLiteral("Tasa"),
                                                TDecimal::lee(QStringLiteral("0.10")), std::nullopt}};
             },
             QStringLiteral("Concepto[1]/@ObjetoImp"),
             u"Concepto 1, ObjetoImp: "_s + ERR_CFDI_CATALOGO_VIGENCIA.arg(u"06"_s, u"c_ObjetoImp"_s, u"10/06/2024"_s),
             enMexico(2024, 6, 10)},
            {"ObjetoImp 02 sin impuestos", [](TFactura &f) { f.conceptos[0].traslados.clear(); },
             QStringLiteral("Concepto[1]/@ObjetoImp"), u"Concepto 1, ObjetoImp: "_s + ERR_CFDI_OBJETO_SIN_IMPUESTOS},
            {"ObjetoImp 01 con impuestos", [](TFactura &f) { f.conceptos[0].objetoImp = QStringLiteral("01"); },
             QStringLiteral("Concepto[1]/@ObjetoImp"),
             u"Concepto 1, ObjetoImp: "_s + ERR_CFDI_OBJETO_CON_IMPUESTOS.arg(u"01"_s)},
            {"IVA trasladado con ObjetoImp 08", [](TFactura &f) { f.conceptos[0].objetoImp = QStringLiteral("08"); },
             QStringLiteral("Concepto[1]/@ObjetoImp"),
             u"Concepto 1, ObjetoImp: "_s + ERR_CFDI_OBJETO_CON_IVA.arg(u"08"_s)},
            {"tasa de IVA que c_TasaOCuota no tiene",
             [](TFactura &f) { f.conceptos[0].traslados[0].tasaOCuota = TDecimal::lee(QStringLiteral("0.17")); },
             QStringLiteral("Concepto[1]/Traslado[1]/@TasaOCuota"),
             u"Concepto 1, Traslado 1, TasaOCuota: "_s
                 + ERR_CFDI_TASA_TRASLADO.arg(u"0.170000"_s, u"IVA"_s, u"Tasa"_s)},
            {"retención de IVA sobre el 16 %",
             [](TFactura &f) {
                 // An IVA retention of 0.20 on a line that transfers IVA at 16 %. The message
                 // prints the rate with six decimals.
                 f.conceptos[0].retenciones = {{QStringLiteral("002"), QStringLiteral("Tasa"),
                                                TDecimal::lee(QStringLiteral("0.20")), std::nullopt}};
             },
             QStringLiteral("Concepto[1]/Retencion[1]/@TasaOCuota"),
             u"Concepto 1, Retencion 1, TasaOCuota: "_s
                 + ERR_CFDI_TASA_RETENCION.arg(u"0.200000"_s, u"IVA"_s, u"Tasa"_s)},
            {"IEPS por cuota antes de 2026",
             [](TFactura &f) {
                 // Added after the IVA, so the rejected transfer is the second one. fechaBase
                 // falls in 2025.
                 f.conceptos[0].traslados.append({QStringLiteral("003"), QStringLiteral("Cuota"),
                                                  TDecimal::lee(QStringLiteral("6.4555")), TDecimal::unidades(2)});
             },
             QStringLiteral("Concepto[1]/Traslado[2]/@TasaOCuota"),
             u"Concepto 1, Traslado 2, TasaOCuota: "_s
                 + ERR_CFDI_TASA_TRASLADO.arg(u"6.455500"_s, u"IEPS"_s, u"Cuota"_s)},
            {"ISR trasladado",
             [](TFactura &f) {
                 // ISR added as a transfer is refused by its tax code, not by its rate.
                 f.conceptos[0].traslados.append({QStringLiteral("001"), QStringLiteral("Tasa"),
                                                  TDecimal::lee(QStringLiteral("0.10")), std::nullopt});
             },
             QStringLiteral("Concepto[1]/Traslado[2]/@Impuesto"),
             u"Concepto 1, Traslado 2, Impuesto: "_s + ERR_CFDI_IMPUESTO_TRASLADO.arg(u"ISR"_s)},
            {"retención exenta", [=](TFactura &f) { f.conceptos[0].retenciones = {ivaExento}; },
             QStringLiteral("Concepto[1]/Retencion[1]/@TipoFactor"),
             u"Concepto 1, Retencion 1, TipoFactor: "_s + ERR_CFDI_EXENTO_RETENCION},
            {"exento con tasa", [](TFactura &f) { f.conceptos[0].traslados[0].tipoFactor = QStringLiteral("Exento"); },
             QStringLiteral("Concepto[1]/Traslado[1]/@TasaOCuota"),
             u"Concepto 1, Traslado 1, TasaOCuota: "_s + ERR_CFDI_EXENTO_TASA},
            {"tasa sin valor", [](TFactura &f) { f.conceptos[0].traslados[0].tasaOCuota.reset(); },
             QStringLiteral("Concepto[1]/Traslado[1]/@TasaOCuota"),
             u"Concepto 1, Traslado 1, TasaOCuota: "_s + ERR_CFDI_TASA_REQUERIDA.arg(u"Tasa"_s)},
            {"PPD con forma de pago", [](TFactura &f) { f.metodoPago = QStringLiteral("PPD"); },
             QStringLiteral("Comprobante/@FormaPago"), u"Comprobante, FormaPago: "_s + ERR_CFDI_PPD_FORMA.arg(u"03"_s)},
            {"dólares sin tipo de cambio", [](TFactura &f) { f.moneda = QStringLiteral("USD"); },
             QStringLiteral("Comprobante/@TipoCambio"),
             u"Comprobante, TipoCambio: "_s + ERR_CFDI_TIPO_CAMBIO_REQUERIDO.arg(u"USD"_s)},
            {"pesos con tipo de cambio", [](TFactura &f) { f.tipoCambio = TDecimal::lee(QStringLiteral("17.5")); },
             QStringLiteral("Comprobante/@TipoCambio"), u"Comprobante, TipoCambio: "_s + ERR_CFDI_TIPO_CAMBIO_MXN},
            {"público en general sin información global",
             [](TFactura &f) {
                 // A generic receiver without the global information it requires.
                 publicoGeneral(f);
                 f.informacionGlobal.reset();
             },
             QStringLiteral("InformacionGlobal"), u"InformacionGlobal: "_s + ERR_CFDI_GLOBAL_REQUERIDA},
            {"información global para un cliente",
             [](TFactura &f) {
                 // Global information for facturaBase's own receiver, who is not the general
                 // public.
                 f.informacionGlobal = TInformacionGlobal{u"04"_s, u"02"_s, 2025};
             },
             QStringLiteral("InformacionGlobal"), u"InformacionGlobal: "_s + ERR_CFDI_GLOBAL_SIN_PUBLICO},
            {"bimestre con periodicidad mensual",
             [](TFactura &f) {
                 publicoGeneral(f);
                 // With periodicidad 04, Meses must lie between 01 and 12, which the message
                 // quotes.
                 f.informacionGlobal->meses = QStringLiteral("13");
             },
             QStringLiteral("InformacionGlobal/@Meses"),
             u"InformacionGlobal, Meses: "_s + ERR_CFDI_GLOBAL_MESES.arg(u"04"_s, u"01"_s, u"12"_s)},
            {"año de la información global",
             [](TFactura &f) {
                 publicoGeneral(f);
                 // The year must be fechaBase's 2025, which the message quotes next to 2023.
                 f.informacionGlobal->anio = 2023;
             },
             QStringLiteral("InformacionGlobal/@Año"),
             u"InformacionGlobal, Año: "_s + ERR_CFDI_GLOBAL_ANIO.arg(u"2023"_s, u"2025"_s)},
            {"genérico con régimen",
             [](TFactura &f) {
                 publicoGeneral(f);
                 f.receptor.regimenFiscal = QStringLiteral("601");
             },
             QStringLiteral("Receptor/@RegimenFiscalReceptor"),
             u"Receptor, RegimenFiscalReceptor: "_s + ERR_CFDI_GENERICO_REGIMEN.arg(u"XAXX010101000"_s)},
            {"genérico con uso fiscal",
             [](TFactura &f) {
                 publicoGeneral(f);
                 // A generic receiver may only take S01, so G03 is refused.
                 f.receptor.usoCfdi = QStringLiteral("G03");
             },
             QStringLiteral("Receptor/@UsoCFDI"),
             u"Receptor, UsoCFDI: "_s + ERR_CFDI_GENERICO_USO.arg(u"XAXX010101000"_s)},
            {"genérico con otro domicilio",
             [](TFactura &f) {
                 publicoGeneral(f);
                 // The generic receiver's domicile must equal LugarExpedicion, 86000. Here it is
                 // 54700.
                 f.receptor.domicilioFiscal = QStringLiteral("54700");
             },
             QStringLiteral("Receptor/@DomicilioFiscalReceptor"),
             u"Receptor, DomicilioFiscalReceptor: "_s
                 + ERR_CFDI_GENERICO_DOMICILIO.arg(u"XAXX010101000"_s, u"86000"_s)},
            {"extranjero sin residencia fiscal",
             [](TFactura &f) {
                 f.receptor.rfc = QStringLiteral("XEXX010101000");
                 f.receptor.regimenFiscal = QStringLiteral("616");
                 f.receptor.usoCfdi = QStringLiteral("S01");
                 f.receptor.domicilioFiscal = f.lugarExpedicion;
                 // NumRegIdTrib without ResidenciaFiscal. The foreign receiver in aceptadas adds
                 // USA and passes.
                 f.receptor.numRegIdTrib = QStringLiteral("123456789");
             },
             QStringLiteral("Receptor/@ResidenciaFiscal"), u"Receptor, ResidenciaFiscal: "_s + ERR_CFDI_EXTRANJERO},
            {"cantidad cero", [](TFactura &f) { f.conceptos[0].cantidad = TDecimal(); },
             QStringLiteral("Concepto[1]/@Cantidad"), u"Concepto 1, Cantidad: "_s + ERR_CFDI_MAYOR_CERO.arg(u"0"_s)},
            {"descuento mayor que el importe",
             [](TFactura &f) {
                 // The taxes are removed and ObjetoImp set to 01, so the discount is the only
                 // fault. 3000.00 exceeds the line's 2 × 1250.30 = 2500.60.
                 f.conceptos[0].traslados.clear();
                 f.conceptos[0].objetoImp = QStringLiteral("01");
                 f.conceptos[0].descuento = TDecimal::unidades(3000);
             },
             QStringLiteral("Concepto[1]/@Descuento"),
             u"Concepto 1, Descuento: "_s + ERR_CFDI_DESCUENTO.arg(u"3000.00"_s, u"2500.60"_s)},
            {"folio fiscal relacionado mal escrito",
             [](TFactura &f) {
                 // A UUID cut short. The next case uses a complete one, so there only the relation
                 // type is wrong.
                 f.relacionados = {{QStringLiteral("04"), {QStringLiteral("6F35D3B5-3651-5370")}}};
             },
             QStringLiteral("CfdiRelacionados[1]/CfdiRelacionado[1]/@UUID"),
             u"CfdiRelacionados 1, CfdiRelacionado 1, UUID: "_s + ERR_CFDI_UUID.arg(u"6F35D3B5-3651-5370"_s)},
            {"relación fuera de c_TipoRelacion",
             [](TFactura &f) {
                 f.relacionados = {{QStringLiteral("09"), {QStringLiteral("6F35D3B5-3651-5370-BC2C-14CDBE384CD7")}}};
             },
             QStringLiteral("CfdiRelacionados[1]/@TipoRelacion"),
             u"CfdiRelacionados 1, TipoRelacion: "_s + ERR_CFDI_CATALOGO.arg(u"09"_s, u"c_TipoRelacion"_s)},
            {"comprobante de traslado", [](TFactura &f) { f.tipoDeComprobante = QStringLiteral("T"); },
             QStringLiteral("Comprobante/@TipoDeComprobante"),
             u"Comprobante, TipoDeComprobante: "_s + ERR_CFDI_TIPO_COMPROBANTE.arg(u"T"_s)},
            {"nombre con barra", [](TFactura &f) { f.receptor.nombre = QStringLiteral("MUNICIPIO | IZCALLI"); },
             QStringLiteral("Receptor/@Nombre"), u"Receptor, Nombre: "_s + ERR_CFDI_TEXTO_BARRA},
            {"descripción vacía", [](TFactura &f) { f.conceptos[0].descripcion = QStringLiteral("   "); },
             QStringLiteral("Concepto[1]/@Descripcion"), u"Concepto 1, Descripcion: "_s + ERR_CFDI_REQUERIDO},
            {"serie demasiado larga", [](TFactura &f) { f.serie = QString(26, QLatin1Char('A')); },
             QStringLiteral("Comprobante/@Serie"),
             u"Comprobante, Serie: "_s + ERR_CFDI_TEXTO_LARGO.arg(u"26"_s, u"25"_s)},
            {"correo mal escrito", [](TFactura &f) { f.receptor.correo = QStringLiteral("compras@@cuautitlan"); },
             QStringLiteral("Receptor/Correo"),
             u"Receptor, Correo: "_s + ERR_CFDI_CORREO.arg(u"compras@@cuautitlan"_s)},
            {"sin conceptos", [](TFactura &f) { f.conceptos.clear(); }, QStringLiteral("Conceptos"),
             u"Conceptos: "_s + ERR_CFDI_SIN_CONCEPTOS},
        };
        return v;
    }();
    return casos;
}

} // namespace

// These types must be registered with the metatype system to serve as QTest data columns, which
// use QList of each of them.
Q_DECLARE_METATYPE(TConceptoFactura)
Q_DECLARE_METATYPE(TConceptoCaptura)

class TstEmision : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Built from the program folder, which holds the catalogues and the SAT files. Every check,
    // build, seal and cadena in these tests goes through it.
    std::unique_ptr<TMotorCfdi40> m_motor;
    // Connection to a company database created from the program's template in m_dir. guardado
    // stores certificates through it.
    std::unique_ptr<TConexionSesion> m_con;
    // The company that the stored certificates belong to.
    std::unique_ptr<TNegocio> m_negocio;

    QString carpetaSat() const { return QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("sat")); }
    // The SAT's cadena original stylesheet inside the local copy of its site. xsltproc is run with
    // it and --nonet.
    QString xslt() const
    {
        return QDir(carpetaSat())
            .filePath(QStringLiteral("www.sat.gob.mx/sitio_internet/cfd/4/cadenaoriginal_4_0/cadenaoriginal_4_0.xslt"));
    }

    // A certificate as the company keeps it: stored in its database (the
    // password through the installation's cipher) and read back.
    TCertificadoSello guardado(const QString &cer, const QString &key, const QString &password = kPassword)
    {
        // The certificate takes the same route the program's does: encrypted password, saved
        // record, then TCertificadoSello built from the record read back. A failure aborts the
        // whole run with qFatal.
        TCertificado c;
        c.setNegcer(Soporte::leeArchivo(Soporte::datos(QStringLiteral("certs/") + cer)));
        c.setNegkey(Soporte::leeArchivo(Soporte::datos(QStringLiteral("certs/") + key)));
        // This text is not the certificate number. The tests read the number from the certificate
        // itself through noCertificado().
        c.setNumcertificado(QStringLiteral("guardado para la prueba"));
        c.setNegpassword(Signer().crypt(password));
        c.setNegocio(*m_negocio);
        if (!TCertificado::saveOrUpdate(c, *m_con))
            qFatal("no se guardó el certificado: %s", qPrintable(m_con->ultimoError()));
        const auto leido = TCertificado::getByNegocio(*m_negocio, *m_con);
        if (!leido)
            qFatal("no se leyó el certificado");
        return TCertificadoSello::desdeRegistro(*leido);
    }

    TCertificadoSello csdEku()
    {
        // Stored anew on each call, so each test reads the certificate back through the database.
        return guardado(QStringLiteral("csd/EKU9003173C9.cer"), QStringLiteral("csd/EKU9003173C9.key"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings must exist before the motor and the connection read them. The admin user
        // and password below come from these settings.
        Soporte::ajustesRapidos(m_dir.path());
        Sistema::exePath = m_dir.path() + QLatin1Char('/');
        m_motor = std::make_unique<TMotorCfdi40>(Soporte::carpetaPrograma() + QLatin1Char('/'));

        // A company database from the program's own template.
        const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Soporte::carpetaPrograma());
        const QString archivo = m_dir.filePath(QStringLiteral("empresa.fdb"));
        QVERIFY(plantilla && guardaStream(plantilla.get(), archivo));
        m_con = std::make_unique<TConexionSesion>();
        m_con->setDatabase(archivo);
        m_con->setUsername(TSettings::texto(Ajuste::DbUsuarioAdmin));
        m_con->setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
        QVERIFY2(m_con->abierta(), qPrintable(m_con->ultimoError()));
        TNegocio n;
        n.setNombre(QStringLiteral("ESCUELA KEMPER URGATE"));
        m_negocio = TNegocio::saveOrUpdate(n, *m_con);
        QVERIFY(m_negocio);
    }

    // Tears down in reverse order: the company first, then the connection is closed and dropped,
    // and the motor last.
    void cleanupTestCase()
    {
        m_negocio.reset();
        if (m_con)
            m_con->cierra();
        m_con.reset();
        m_motor.reset();
    }

    // ── Exact decimals ──

    void decimal_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("decimales");
        QTest::addColumn<QString>("esperado");
        // Halves round away from zero: 2.675 becomes 2.68 and -0.125 becomes -0.13. A carry can
        // reach the integer part: 99.995 becomes 100.00, and 1000.5 with no decimals becomes 1001.
        QTest::newRow("entero") << "4" << 2 << "4.00";
        QTest::newRow("medio hacia arriba") << "2.675" << 2 << "2.68";
        QTest::newRow("medio negativo se aleja del cero") << "-0.125" << 2 << "-0.13";
        QTest::newRow("abajo del medio") << "2.674999" << 2 << "2.67";
        QTest::newRow("sin decimales") << "1000.5" << 0 << "1001";
        QTest::newRow("tres decimales") << "10.0005" << 3 << "10.001";
        QTest::newRow("seis decimales tal cual") << "0.106667" << 6 << "0.106667";
        // Eighteen integer digits with six decimals survive reading and printing unchanged.
        QTest::newRow("dieciocho enteros") << "999999999999999999.999999" << 6 << "999999999999999999.999999";
        QTest::newRow("acarreo al entero") << "99.995" << 2 << "100.00";
    }
    void decimal()
    {
        QFETCH(QString, texto);
        QFETCH(int, decimales);
        QFETCH(QString, esperado);
        const auto d = TDecimal::lee(texto);
        QVERIFY(d);
        QCOMPARE(d->texto(decimales), esperado);
        // Rounding and then printing must agree with printing directly. For example, 2.675 rounded
        // to 2 decimals prints as 2.680000, the same as "2.68" read back.
        QCOMPARE(d->redondea(decimales).texto(6), TDecimal::lee(esperado)->texto(6));
    }

    void decimalOperaciones()
    {
        // Sums are exact: what a double gets wrong.
        QCOMPARE((dec("0.1") + dec("0.2")).texto(6), QStringLiteral("0.300000"));
        QVERIFY(dec("0.1") + dec("0.2") == dec("0.3"));
        // Products keep six decimals, the sixth rounded half up.
        QCOMPARE(TDecimal::producto(dec("8.620690"), dec("0.16"))->texto(6), QStringLiteral("1.379310"));
        QCOMPARE(TDecimal::producto(dec("0.000005"), dec("0.5"))->texto(6), QStringLiteral("0.000003"));
        QCOMPARE(TDecimal::producto(dec("-0.000005"), dec("0.5"))->texto(6), QStringLiteral("-0.000003"));
        // cocienteExacto answers only when the quotient fits in six decimals: 3824.15 / 4 =
        // 956.0375 does. 1 / 3 and division by zero give nullopt.
        QCOMPARE(TDecimal::cocienteExacto(dec("3824.15"), dec("4"))->texto(6), QStringLiteral("956.037500"));
        QVERIFY(!TDecimal::cocienteExacto(dec("1"), dec("3")));
        QVERIFY(!TDecimal::cocienteExacto(dec("1"), TDecimal()));
        // textoMinimo prints at least the given decimals and more only when needed. Without an
        // argument it trims trailing zeros, so 1.50 becomes 1.5.
        QCOMPARE(dec("956.0375").textoMinimo(2), QStringLiteral("956.0375"));
        QCOMPARE(dec("200").textoMinimo(2), QStringLiteral("200.00"));
        QCOMPARE(dec("1.50").textoMinimo(), QStringLiteral("1.5"));
        // A value that rounds to zero prints without a sign.
        QCOMPARE(dec("-0.0001").texto(2), QStringLiteral("0.00"));
        // A product beyond what the type keeps is refused, not wrapped around.
        const TDecimal enorme = dec("100000000000000000000000000");
        // 10^26 squared does not fit: producto returns nullopt, while + throws TError.
        QVERIFY(!TDecimal::producto(enorme, enorme));
        QVERIFY_THROWS_EXCEPTION(TError, enorme + enorme);
        // Only plain decimal texts, at most six decimals.
        for (const char *malo : {"", "-", "1.", ".5", "1,000.00", " 1", "1e3", "0.1234567", "١٢"})
            QVERIFY2(!TDecimal::lee(QString::fromUtf8(malo)), malo);
    }

    // ── Amounts: the stamped samples, rebuilt from their lines ──

    // Every stamped 4.0 invoice of the test data comes out as it was stamped:
    // SubTotal, Descuento, the tax summary and Total, to the cent.
    void importesDeMuestras_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QStringList>("ajustados");
        // The samples that are no invoice (payroll, payment receipts) have
        // amounts of another kind; two have made-up amounts that add up to
        // nothing a rule computes (checked below in muestrasSinCuadrar).
        const QStringList archivos =
            QDir(Soporte::datos(QStringLiteral("cfdi"))).entryList({QStringLiteral("v40-*.xml")}, QDir::Files);
        // At least 16 samples must be found, so a missing data folder fails here instead of
        // yielding no rows.
        QVERIFY(archivos.size() >= 16);
        int filas = 0;
        for (const QString &a : archivos) {
            const QDomElement raiz =
                documento(Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + a))).documentElement();
            const QString tipo = atributo(raiz, "TipoDeComprobante");
            // Payroll (N) and payment receipts follow other amount rules. The two kSinCuadrar
            // samples are checked on their own in muestrasSinCuadrar.
            if (tipo == QLatin1String("N") || a.startsWith(QLatin1String("v40-pagos20")) || kSinCuadrar.contains(a))
                continue;
            QVERIFY2(tipo == QLatin1String("I") || tipo == QLatin1String("E"), qPrintable(a));
            // Only v40-ingreso-02 printed a unit value rounded (956.0375 as 956.04).
            QTest::newRow(qPrintable(a)) << a
                                         << (a == QLatin1String("v40-ingreso-02-valid-eku-finkok.xml")
                                                 ? QStringList{u"Portable tetris gamepad pro++ ⏻"_s}
                                                 : QStringList());
            ++filas;
        }
        // Exactly 8 samples remain. Adding or removing a sample invoice changes this count.
        QCOMPARE(filas, 8);
    }
    void importesDeMuestras()
    {
        QFETCH(QString, archivo);
        QFETCH(QStringList, ajustados);
        const QDomElement raiz =
            documento(Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + archivo))).documentElement();
        QVERIFY(!raiz.isNull());
        QStringList ajustadosAqui;
        const TFactura f = facturaDeMuestra(raiz, &ajustadosAqui);
        QCOMPARE(ajustadosAqui, ajustados);
        // The currency's decimals come from c_Moneda in the catalogues. Every remaining sample
        // uses a currency with two.
        const int decimales = m_motor->catalogos().decimalesMoneda(f.moneda);
        QCOMPARE(decimales, 2);
        // The rebuilt invoice goes through calculaImportes, and the result must match the
        // document's own totals line for line.
        const TImportesCfdi im = calculaImportes(f, decimales);
        QCOMPARE(importesCalculados(im), importesDelDocumento(raiz));
    }

    // A stamped sample read back as the invoice window holds it gives the
    // same receiver and, typed in again, the same amounts; one whose taxes
    // are none of the window's sets is refused, naming its lines.
    void capturaDeMuestras_data() { importesDeMuestras_data(); }
    void capturaDeMuestras()
    {
        QFETCH(QString, archivo);
        QFETCH(QStringList, ajustados);
        const QByteArray xml = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + archivo));
        const QDomElement raiz = documento(xml).documentElement();
        QStringList redondeados;
        const TFactura muestra = facturaDeMuestra(raiz, &redondeados);
        QStringList fuera;
        // Collects, counting from 1, each line whose ObjetoImp and taxes fit none of the window's
        // sets. deXml must then refuse the whole document with those numbers joined by ", ".
        for (qsizetype i = 0; i < muestra.conceptos.size(); ++i) {
            const TConceptoFactura &c = muestra.conceptos.at(i);
            if (!CapturaFactura::juego(c.objetoImp, c.traslados, c.retenciones))
                fuera << QString::number(i + 1);
        }
        if (!fuera.isEmpty()) {
            try {
                CapturaFactura::deXml(xml);
                QFAIL("read although its taxes are none of the window's");
            } catch (const TError &e) {
                QCOMPARE(e.mensaje(), ERR_CAPTURA_IMPUESTOS.arg(fuera.join(QStringLiteral(", "))));
            }
            return;
        }
        // Only the receiver and the number of lines are compared with the document. The amounts
        // come from re-entering the captured lines through CapturaFactura::factura.
        const TCapturaFactura c = CapturaFactura::deXml(xml);
        const QDomElement receptor = hijo(raiz, QStringLiteral("Receptor"));
        QCOMPARE(c.receptor.rfc, atributo(receptor, "Rfc"));
        QCOMPARE(c.receptor.usoCfdi, atributo(receptor, "UsoCFDI"));
        QCOMPARE(c.receptor.regimenFiscal, atributo(receptor, "RegimenFiscalReceptor"));
        QVERIFY(!c.receptor.rfc.isEmpty());
        QCOMPARE(c.conceptos.size(), muestra.conceptos.size());
        QList<TRechazo> errores;
        const TFactura f = CapturaFactura::factura(c, &errores);
        QVERIFY(errores.isEmpty());
        // The sample with an adjusted line has a printed unit value that does not reproduce its
        // Importe, so its amounts are not compared.
        if (ajustados.isEmpty())
            QCOMPARE(importesCalculados(CapturaFactura::importes(f, 2)), importesDelDocumento(raiz));
    }

    // A product's default taxes become the window's set of taxes.
    void capturaDeProducto_data()
    {
        QTest::addColumn<QString>("objeto");
        QTest::addColumn<QStringList>("tasas"); // IVA, IEPS, ISR withheld, IVA withheld
        QTest::addColumn<QString>("juego");
        // Rows refer to the window's sets by index into juegosImpuestos. The rates are text with
        // six decimals, and "Exento" stands in the IVA column.
        const QStringList juegos = CapturaFactura::juegosImpuestos();
        QTest::newRow("IVA 16") << u"02"_s << QStringList{u"0.160000"_s, u""_s, u""_s, u""_s} << juegos.at(0);
        QTest::newRow("IVA 8") << u"02"_s << QStringList{u"0.080000"_s, u""_s, u""_s, u""_s} << juegos.at(1);
        QTest::newRow("exento") << u"02"_s << QStringList{u"Exento"_s, u""_s, u""_s, u""_s} << juegos.at(3);
        QTest::newRow("honorarios") << u"02"_s << QStringList{u"0.160000"_s, u""_s, u"0.100000"_s, u"0.106667"_s}
                                    << juegos.at(5);
        QTest::newRow("IEPS") << u"02"_s << QStringList{u"0.160000"_s, u"0.080000"_s, u""_s, u""_s} << juegos.at(6);
        // ObjetoImp 01 picks set 7 even when the product carries an IVA rate.
        QTest::newRow("no objeto") << u"01"_s << QStringList{u"0.160000"_s, u""_s, u""_s, u""_s} << juegos.at(7);
        // Another combination: the window's first set, to be chosen by hand.
        QTest::newRow("otra") << u"02"_s << QStringList{u"0.160000"_s, u""_s, u"0.012500"_s, u""_s} << juegos.at(0);
    }
    void capturaDeProducto()
    {
        QFETCH(QString, objeto);
        QFETCH(QStringList, tasas);
        QFETCH(QString, juego);
        Productos::TDatosProducto p;
        p.descripcion = QStringLiteral("Servicio");
        p.claveProdServ = QStringLiteral("80111600");
        p.claveUnidad = QStringLiteral("E48");
        // Given with six decimals, the unit value is shown with two (1250.50). The quantity starts
        // at 1.
        p.valorUnitario = QStringLiteral("1250.500000");
        p.objetoImp = objeto;
        p.iva = tasas[0];
        p.ieps = tasas[1];
        p.retencionIsr = tasas[2];
        p.retencionIva = tasas[3];
        const TConceptoCaptura l = CapturaFactura::concepto(p);
        QCOMPARE(CapturaFactura::juegosImpuestos().at(l.impuestos), juego);
        QCOMPARE(l.valorUnitario, QStringLiteral("1250.50"));
        QCOMPARE(l.cantidad, QStringLiteral("1"));
    }

    // A product chosen from the list fills the last line while its
    // description and unit value are empty (the line the window opens with),
    // and goes on a new line otherwise: typed text is never overwritten.
    void lineaParaProducto_data()
    {
        QTest::addColumn<QList<TConceptoCaptura>>("lineas");
        QTest::addColumn<int>("linea");
        // Each line has quantity, unit and, optionally, a product key. Only description and unit
        // value decide whether the line counts as typed.
        const auto linea = [](const char *descripcion, const char *valor, const char *clave = "") {
            TConceptoCaptura l;
            l.cantidad = u"1"_s;
            l.claveUnidad = u"H87"_s;
            l.claveProdServ = QString::fromUtf8(clave);
            l.descripcion = QString::fromUtf8(descripcion);
            l.valorUnitario = QString::fromUtf8(valor);
            return l;
        };
        const TConceptoCaptura escrita = linea("Licencia anual", "1250.30");
        // The answer is the index of the line to fill, or the size of the list when a new line is
        // needed. An empty list therefore gives 0.
        QTest::newRow("ninguna") << QList<TConceptoCaptura>{} << 0;
        QTest::newRow("la primera, como se abre") << QList<TConceptoCaptura>{linea("", "")} << 0;
        // Blanks count as empty. A product key alone does not make a line typed. Only the last
        // line may be filled, so an empty line followed by a typed one gives 2.
        QTest::newRow("solo blancos") << QList<TConceptoCaptura>{escrita, linea("  ", " ")} << 1;
        QTest::newRow("solo su clave SAT") << QList<TConceptoCaptura>{linea("", "", "43232408")} << 0;
        QTest::newRow("con descripción") << QList<TConceptoCaptura>{linea("Soporte", "")} << 1;
        QTest::newRow("con valor") << QList<TConceptoCaptura>{linea("", "800")} << 1;
        QTest::newRow("escrita, tras una vacía") << QList<TConceptoCaptura>{linea("", ""), escrita} << 2;
    }
    void lineaParaProducto()
    {
        QFETCH(QList<TConceptoCaptura>, lineas);
        QTEST(CapturaFactura::lineaParaProducto(lineas), "linea");
    }

    // The uses of CFDI the invoice window offers a receiver, from the SAT's
    // c_UsoCFDI as Catalogos.db holds it: each use's row lists the receivers'
    // régimes it allows and says whether it applies to a person ("Física",
    // RFC of 13) and to a company ("Moral", RFC of 12): D01 to D10 and CN01
    // only to persons; CN01 only to 605, the D's to 605, 606, 608, 611, 612,
    // 614, 607, 615 and 625; G01, G03 and I01 to I08 not to 605 or 616 (G02
    // to 616 too); S01 and CP01 to every régimen. Each list is what the engine
    // accepts: a use it would refuse is never offered.
    void usosPermitidos_data()
    {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QStringList>("usos");
        // The expected lists come out in alphabetical order: CN01, CP01, the D's, the G's, the
        // I's, then S01.
        const QStringList inversiones{u"I01"_s, u"I02"_s, u"I03"_s, u"I04"_s, u"I05"_s, u"I06"_s, u"I07"_s, u"I08"_s};
        const QStringList deducciones{u"D01"_s, u"D02"_s, u"D03"_s, u"D04"_s, u"D05"_s,
                                      u"D06"_s, u"D07"_s, u"D08"_s, u"D09"_s, u"D10"_s};
        const QStringList gastos{u"G01"_s, u"G02"_s, u"G03"_s};
        QTest::newRow("moral, 601") << u"EKU9003173C9"_s << u"601"_s
                                    << QStringList{u"CP01"_s} + gastos + inversiones + QStringList{u"S01"_s};
        QTest::newRow("física, 612") << u"XOJI740919U48"_s << u"612"_s
                                     << QStringList{u"CP01"_s} + deducciones + gastos + inversiones
                                            + QStringList{u"S01"_s};
        QTest::newRow("física, 605 sueldos") << u"XOJI740919U48"_s << u"605"_s
                                             << QStringList{u"CN01"_s, u"CP01"_s} + deducciones + QStringList{u"S01"_s};
        // 605 is a person's: a company keeps only what applies to both.
        QTest::newRow("moral, 605") << u"EKU9003173C9"_s << u"605"_s << QStringList{u"CP01"_s, u"S01"_s};
        QTest::newRow("física, 616 sin obligaciones")
            << u"XOJI740919U48"_s << u"616"_s << QStringList{u"CP01"_s, u"G02"_s, u"S01"_s};
        // The general public and foreigners: S01 only, whatever the régimen.
        QTest::newRow("público en general") << u"XAXX010101000"_s << u"616"_s << QStringList{u"S01"_s};
        // The RFC is trimmed and uppercased before it is judged, so this row gives S01 just like
        // the upper-case one.
        QTest::newRow("público en general, en minúsculas") << u" xaxx010101000 "_s << u"601"_s << QStringList{u"S01"_s};
        QTest::newRow("extranjero") << u"XEXX010101000"_s << u"616"_s << QStringList{u"S01"_s};
        // An unknown régimen leaves nothing to offer.
        QTest::newRow("régimen desconocido") << u"EKU9003173C9"_s << u"699"_s << QStringList{};
        // Nothing chosen yet: the kind of person alone.
        QTest::newRow("moral, sin régimen")
            << u"EKU9003173C9"_s << QString() << QStringList{u"CP01"_s} + gastos + inversiones + QStringList{u"S01"_s};
        // The RFC half typed: the régimen alone.
        QTest::newRow("RFC a medias, 605")
            << u"XOJI74"_s << u"605"_s << QStringList{u"CN01"_s, u"CP01"_s} + deducciones + QStringList{u"S01"_s};
    }
    void usosPermitidos()
    {
        QFETCH(QString, rfc);
        QFETCH(QString, regimen);
        QFETCH(QStringList, usos);
        const QStringList permitidos = CapturaFactura::usosPermitidos(m_motor->catalogos(), rfc, regimen,
                                                                      fechaBase().date());
        QCOMPARE(permitidos, usos);
        // The engine takes each of them for that receiver.
        for (const QString &uso : permitidos) {
            TFactura f = facturaBase();
            // The RFC is normalised in the same way the window does before revisa. Rejections of
            // other fields, such as a régimen that does not fit the RFC, are tolerated here: only
            // Receptor/@UsoCFDI must stay silent.
            f.receptor.rfc = rfc.trimmed().toUpper();
            f.receptor.regimenFiscal = regimen;
            f.receptor.usoCfdi = uso;
            for (const TRechazo &r : m_motor->revisa(f, fechaBase()))
                QVERIFY2(r.campo != QLatin1String("Receptor/@UsoCFDI"), qPrintable(uso + u": "_s + r.mensaje));
        }
    }

    // The two samples left out do not add up: rebuilt from their lines,
    // they give other amounts than they carry.
    void muestrasSinCuadrar()
    {
        for (const QString &a : kSinCuadrar) {
            const QDomElement raiz =
                documento(Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + a))).documentElement();
            QVERIFY2(!raiz.isNull(), qPrintable(a));
            QStringList ajustados;
            const TFactura f = facturaDeMuestra(raiz, &ajustados);
            // Same path as importesDeMuestras, with the decimals taken from the sample's currency.
            // These two samples must differ from their own totals.
            const TImportesCfdi im = calculaImportes(f, m_motor->catalogos().decimalesMoneda(f.moneda));
            QVERIFY2(importesCalculados(im) != importesDelDocumento(raiz), qPrintable(a));
        }
    }

    // Where rounding each line, or the unrounded sums, would put the total a
    // cent off from what the PAC recomputes; exact figures, and the built
    // document checked again from its text as a PAC checks it.
    void redondeo_data()
    {
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QList<TConceptoFactura>>("conceptos");
        QTest::addColumn<QStringList>("esperado");
        const TImpuestoConcepto ieps8{QStringLiteral("003"), QStringLiteral("Tasa"), dec("0.08"), std::nullopt};
        const TImpuestoConcepto isr10{QStringLiteral("001"), QStringLiteral("Tasa"), dec("0.10"), std::nullopt};
        const TImpuestoConcepto ivaRet{QStringLiteral("002"), QStringLiteral("Tasa"), dec("0.106667"), std::nullopt};
        // Exento carries neither a rate nor an amount. Its summary row therefore prints both
        // empty, and no transferred total is written.
        const TImpuestoConcepto exento{QStringLiteral("002"), QStringLiteral("Exento"), std::nullopt, std::nullopt};
        // Half a cent of IVA and half a cent of IEPS: each group rounds up, so
        // the transferred total is 0.02 (the sum of the rounded groups), not
        // 0.01, and Total is 0.11, not the 0.10 of the unrounded sum.
        QTest::newRow("medio centavo en dos grupos")
            << "MXN" << QList<TConceptoFactura>{concepto("1", "0.03125", {iva16()}), concepto("1", "0.0625", {ieps8})}
            << QStringList{u"SubTotal=0.09"_s, u"Total=0.11"_s, u"TotalImpuestosTrasladados=0.02"_s,
                           u"Traslado 002 Tasa 0.160000 Base=0.03 Importe=0.01"_s,
                           u"Traslado 003 Tasa 0.080000 Base=0.06 Importe=0.01"_s};
        // Three lines of 1.605 IVA: the summary rounds their sum (4.815 →
        // 4.82); rounding each line first would give 4.83.
        QTest::newRow("suma de líneas, no de líneas redondeadas")
            << "MXN"
            << QList<TConceptoFactura>{concepto("1", "10.03125", {iva16()}), concepto("1", "10.03125", {iva16()}),
                                       concepto("1", "10.03125", {iva16()})}
            << QStringList{u"SubTotal=30.09"_s, u"Total=34.91"_s, u"TotalImpuestosTrasladados=4.82"_s,
                           u"Traslado 002 Tasa 0.160000 Base=30.09 Importe=4.82"_s};
        // With a discount: Total from the rounded SubTotal, Descuento and
        // taxes is 115.62; from the unrounded base and tax it would be 115.61.
        TConceptoFactura conDescuento = concepto("3", "33.333333", {iva16()});
        conDescuento.descuento = dec("0.333333");
        QTest::newRow("descuento") << "MXN" << QList<TConceptoFactura>{conDescuento}
                                   << QStringList{u"SubTotal=100.00"_s, u"Descuento=0.33"_s, u"Total=115.62"_s,
                                                  u"TotalImpuestosTrasladados=15.95"_s,
                                                  u"Traslado 002 Tasa 0.160000 Base=99.67 Importe=15.95"_s};
        // ISR 10 % of 1000 is 100.00. The IVA retention of 0.106667 × 1000 = 106.667 becomes
        // 106.67. Total = 1000.00 + 160.00 − 206.67 = 953.33.
        QTest::newRow("retenciones de ISR y dos terceras partes del IVA")
            << "MXN" << QList<TConceptoFactura>{concepto("1", "1000", {iva16()}, {isr10, ivaRet})}
            << QStringList{u"SubTotal=1000.00"_s,
                           u"Total=953.33"_s,
                           u"TotalImpuestosTrasladados=160.00"_s,
                           u"TotalImpuestosRetenidos=206.67"_s,
                           u"Traslado 002 Tasa 0.160000 Base=1000.00 Importe=160.00"_s,
                           u"Retencion 001 Importe=100.00"_s,
                           u"Retencion 002 Importe=106.67"_s};
        // ISR 10 % of 15390.30 is 1539.03. With no transferred total, Total = 15390.30 − 1539.03 =
        // 13851.27.
        QTest::newRow("exento: sin total trasladado")
            << "MXN" << QList<TConceptoFactura>{concepto("1", "15390.30", {exento}, {isr10})}
            << QStringList{u"SubTotal=15390.30"_s, u"Total=13851.27"_s, u"TotalImpuestosRetenidos=1539.03"_s,
                           u"Traslado 002 Exento  Base=15390.30 Importe="_s, u"Retencion 001 Importe=1539.03"_s};
        // c_Moneda's decimals: none for the yen, three for the Kuwaiti dinar.
        QTest::newRow("yen, sin decimales")
            << "JPY" << QList<TConceptoFactura>{concepto("3", "333.5", {iva16()})}
            << QStringList{u"SubTotal=1001"_s, u"Total=1161"_s, u"TotalImpuestosTrasladados=160"_s,
                           u"Traslado 002 Tasa 0.160000 Base=1001 Importe=160"_s};
        // 10.0005 becomes 10.001, and its IVA of 1.60008 becomes 1.600, so Total = 11.601.
        QTest::newRow("dinar kuwaití, tres decimales")
            << "KWD" << QList<TConceptoFactura>{concepto("1", "10.0005", {iva16()})}
            << QStringList{u"SubTotal=10.001"_s, u"Total=11.601"_s, u"TotalImpuestosTrasladados=1.600"_s,
                           u"Traslado 002 Tasa 0.160000 Base=10.001 Importe=1.600"_s};
    }
    void redondeo()
    {
        QFETCH(QString, moneda);
        QFETCH(QList<TConceptoFactura>, conceptos);
        QFETCH(QStringList, esperado);
        TFactura f = facturaBase();
        f.moneda = moneda;
        // Any currency other than pesos requires TipoCambio, and pesos must not carry one, as the
        // "dólares sin tipo de cambio" and "pesos con tipo de cambio" cases show.
        if (moneda != QLatin1String("MXN"))
            f.tipoCambio = dec("0.1234");
        f.conceptos = conceptos;
        const TImportesCfdi im = m_motor->calcula(f, fechaBase());
        // Sorted because importesCalculados and importesDelDocumento sort their lines.
        esperado.sort();
        QCOMPARE(importesCalculados(im), esperado);

        // The figures are checked three ways: as calcula computes them, as revisaComoPac
        // recomputes them from the built text, and as the document writes them.
        const TCfdiConstruido c = m_motor->construye(f, QStringLiteral("1"), fechaBase(), csdEku());
        revisaComoPac(c.xml, im.decimalesMoneda);
        QCOMPARE(importesDelDocumento(documento(c.xml).documentElement()), esperado);
    }

    // ── Checks before sealing: one row per rule ──

    void rechazos_data()
    {
        QTest::addColumn<int>("caso");
        for (int i = 0; i < int(casosDeRechazo().size()); ++i)
            QTest::newRow(casosDeRechazo()[i].nombre) << i;
    }
    void rechazos()
    {
        QFETCH(int, caso);
        const CasoRechazo &c = casosDeRechazo()[caso];
        TFactura f = facturaBase();
        // Each case mutates a fresh facturaBase, so no change leaks into another row.
        c.cambia(f);
        // A case with its own date is checked and built on that date. Otherwise fechaBase is used.
        const QList<TRechazo> r = m_motor->revisa(f, c.fecha.isValid() ? c.fecha : fechaBase());
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().campo, c.campo);
        QCOMPARE(r.first().mensaje, c.mensaje);
        // Building refuses it for the same reason first (an issuer's RFC
        // that is not the certificate's adds that), and builds nothing.
        try {
            m_motor->construye(f, QStringLiteral("7"), c.fecha.isValid() ? c.fecha : fechaBase(), csdEku());
            QFAIL("se construyó un comprobante rechazado");
        } catch (const ECfdiRechazado &e) {
            // The rejections from revisa must come first, in the same order. An issuer RFC case
            // adds a second rejection because csdEku's certificate belongs to another RFC.
            QCOMPARE(e.rechazos().mid(0, r.size()), r);
            QCOMPARE(e.rechazos().size(), c.campo == QLatin1String("Emisor/@Rfc") ? 2 : 1);
            QVERIFY(e.mensaje().contains(c.mensaje));
        }
    }

    // The invoices the table starts from pass every check and build.
    void aceptadas()
    {
        TFactura f = facturaBase();
        QCOMPARE(m_motor->revisa(f, fechaBase()), QList<TRechazo>());
        TFactura global = facturaBase();
        publicoGeneral(global);
        QCOMPARE(m_motor->revisa(global, fechaBase()), QList<TRechazo>());
        TFactura extranjero = facturaBase();
        extranjero.receptor.rfc = QStringLiteral("XEXX010101000");
        extranjero.receptor.nombre = QStringLiteral("ACME INC");
        extranjero.receptor.regimenFiscal = QStringLiteral("616");
        extranjero.receptor.usoCfdi = QStringLiteral("S01");
        extranjero.receptor.domicilioFiscal = extranjero.lugarExpedicion;
        extranjero.receptor.residenciaFiscal = QStringLiteral("USA");
        extranjero.receptor.numRegIdTrib = QStringLiteral("123456789");
        extranjero.exportacion = QStringLiteral("02");
        QCOMPARE(m_motor->revisa(extranjero, fechaBase()), QList<TRechazo>());
        TFactura nota = facturaBase();
        nota.tipoDeComprobante = QStringLiteral("E");
        // A credit note related by type 01 to a UUID in lower case passes, as does PPD with form
        // 99.
        nota.relacionados = {{QStringLiteral("01"), {QStringLiteral("6f35d3b5-3651-5370-bc2c-14cdbe384cd7")}}};
        nota.formaPago = QStringLiteral("99");
        nota.metodoPago = QStringLiteral("PPD");
        QCOMPARE(m_motor->revisa(nota, fechaBase()), QList<TRechazo>());
        // Each accepted invoice must also build into a document the schema accepts with no
        // complaint.
        for (const TFactura &g : {f, global, extranjero, nota}) {
            const TCfdiConstruido c = m_motor->construye(g, QStringLiteral("1"), fechaBase(), csdEku());
            QCOMPARE(m_motor->validaEsquema(c.xml), QStringList());
        }
    }

    // ── The SAT's schema ──

    void esquema_data()
    {
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("menciona");
        // Each row replaces text in a freshly built valid document and expects the schema to
        // complain, naming the given attribute or element.
        QTest::newRow("moneda fuera de c_Moneda") << "Moneda=\"MXN\""
                                                  << "Moneda=\"ZZZ\""
                                                  << "Moneda";
        QTest::newRow("código postal fuera de c_CodigoPostal") << "LugarExpedicion=\"86000\""
                                                               << "LugarExpedicion=\"00001\""
                                                               << "LugarExpedicion";
        QTest::newRow("clave de producto de siete dígitos") << "ClaveProdServ=\"84111506\""
                                                            << "ClaveProdServ=\"8411150\""
                                                            << "ClaveProdServ";
        QTest::newRow("uso fuera de c_UsoCFDI") << "UsoCFDI=\"G03\""
                                                << "UsoCFDI=\"G99\""
                                                << "UsoCFDI";
        QTest::newRow("sin emisor") << "<cfdi:Emisor "
                                    << "<cfdi:Otro "
                                    << "Otro";
        QTest::newRow("total negativo") << "Total=\""
                                        << "Total=\"-"
                                        << "Total";
        // Removing the closing tag leaves text that is not well-formed XML. The complaint still
        // has to mention Comprobante.
        QTest::newRow("no es XML") << "</cfdi:Comprobante>"
                                   << ""
                                   << "Comprobante";
    }
    void esquema()
    {
        QFETCH(QString, de);
        QFETCH(QString, a);
        QFETCH(QString, menciona);
        const TCfdiConstruido c = m_motor->construye(facturaBase(), QStringLiteral("1"), fechaBase(), csdEku());
        QCOMPARE(m_motor->validaEsquema(c.xml), QStringList());
        QByteArray roto = c.xml;
        // The text to replace must be present in the built document, or the row would test
        // nothing.
        QVERIFY(roto.contains(de.toUtf8()));
        roto.replace(de.toUtf8(), a.toUtf8());
        const QStringList quejas = m_motor->validaEsquema(roto);
        QVERIFY(!quejas.isEmpty());
        QVERIFY2(quejas.join(QLatin1Char(' ')).contains(menciona), qPrintable(quejas.join(QLatin1Char('\n'))));
    }

    // ── Cadena original ──

    // The cadena of every 4.0 sample is what xsltproc writes with the SAT's
    // stylesheet, byte for byte.
    void cadenaComoXsltproc_data()
    {
        QTest::addColumn<QString>("archivo");
        const QStringList archivos =
            QDir(Soporte::datos(QStringLiteral("cfdi"))).entryList({QStringLiteral("v40-*.xml")}, QDir::Files);
        QVERIFY(archivos.size() >= 16);
        // All the samples are included here, payroll, payment receipts and the two that do not add
        // up among them: the cadena does not depend on the amounts.
        for (const QString &a : archivos)
            QTest::newRow(qPrintable(a)) << a;
    }
    void cadenaComoXsltproc()
    {
        QFETCH(QString, archivo);
        const QString ruta = Soporte::datos(QStringLiteral("cfdi/") + archivo);
        const Salida x = ejecuta(QStringLiteral("xsltproc"), {QStringLiteral("--nonet"), xslt(), ruta});
        QCOMPARE(x.codigo, 0);
        // xsltproc must succeed and write a cadena framed by "||" before the motor's output is
        // compared byte for byte.
        QVERIFY(x.salida.startsWith("||") && x.salida.endsWith("||"));
        QCOMPARE(m_motor->cadenaOriginal(Soporte::leeArchivo(ruta)), x.salida);
    }

    // ── Seal ──

    // Sealing again two documents stamped with the SAT's test CSD gives
    // their Sello byte for byte (RSA PKCS#1 v1.5 is deterministic).
    void selloConocido_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::newRow("v40-ingreso-02") << "v40-ingreso-02-valid-eku-finkok.xml";
        QTest::newRow("v40-ingreso-07") << "v40-ingreso-07-ret-isr-iva-finkok.xml";
    }
    void selloConocido()
    {
        QFETCH(QString, archivo);
        const QByteArray xml = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + archivo));
        // The document as the issuer sealed it: without the stamp.
        QByteArray sinTimbre = xml;
        const qsizetype desde = xml.indexOf("<cfdi:Complemento>");
        const qsizetype hasta = xml.indexOf("</cfdi:Complemento>");
        QVERIFY(desde > 0 && hasta > desde);
        // Removes the whole Complemento, from its opening tag to the end of its closing tag.
        sinTimbre.remove(desde, hasta + qsizetype(qstrlen("</cfdi:Complemento>")) - desde);
        QVERIFY(!sinTimbre.contains("TimbreFiscalDigital"));
        const QByteArray cadena = m_motor->cadenaOriginal(sinTimbre);
        // The cadena is the same with and without the stamp, so the stylesheet leaves the
        // Complemento out.
        QCOMPARE(m_motor->cadenaOriginal(xml), cadena);
        const TCertificadoSello csd = csdEku();
        const QDomElement raiz = documento(xml).documentElement();
        // The certificate read back from the database must be the one that sealed the sample: same
        // number, same Base64 and a matching signature.
        QCOMPARE(csd.noCertificado(), atributo(raiz, "NoCertificado"));
        QCOMPARE(csd.certificadoBase64(), atributo(raiz, "Certificado"));
        QCOMPARE(csd.firma(cadena), atributo(raiz, "Sello"));
        QVERIFY(csd.verifica(cadena, atributo(raiz, "Sello")));
        // A changed cadena must not verify against the same Sello.
        QVERIFY(!csd.verifica(cadena + "x", atributo(raiz, "Sello")));
    }

    // A certificate that may not seal this document is refused with its reason.
    void certificadoRechazado_data()
    {
        QTest::addColumn<QString>("cer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("rfcEmisor");
        QTest::addColumn<QDateTime>("fecha");
        QTest::addColumn<QString>("mensaje");
        // The expected messages show instants in Mexico City time, formatted the way the engine
        // formats them.
        const auto hora = [](const QDateTime &t) {
            return Formato::fechaHora(t.toTimeZone(QTimeZone("America/Mexico_City")));
        };
        // An empty cer makes the test use a default-constructed TCertificadoSello instead of
        // storing one.
        QTest::newRow("sin certificado") << ""
                                         << ""
                                         << ""
                                         << "EKU9003173C9" << fechaBase()
                                         << u"Certificado: "_s + ERR_CFDI_SIN_CERTIFICADO;
        // The instant at which the certificate expired, given in UTC and printed by hora.
        const QDateTime vencio(QDate(2017, 5, 7), QTime(16, 1, 29), Qt::UTC);
        QTest::newRow("vencido (el CSD de 1024 bits de 2013)")
            << "csd-legacy-1024bit/CSD01_AAA010101AAA_2013.cer"
            << "csd-legacy-1024bit/CSD01_AAA010101AAA_2013.key" << kPassword << "AAA010101AAA" << fechaBase()
            << u"Certificado: "_s
                   + ERR_CFDI_CERT_VENCIDO.arg(u"20001000000200001428"_s, hora(vencio), hora(fechaBase()));
        const QDateTime desde(QDate(2023, 5, 18), QTime(11, 43, 51), Qt::UTC);
        // A date before the certificate's start.
        const QDateTime antes = enMexico(2023, 1, 15);
        QTest::newRow("aún no vigente") << "csd/EKU9003173C9.cer"
                                        << "csd/EKU9003173C9.key" << kPassword << "EKU9003173C9" << antes
                                        << u"Certificado: "_s
                                               + ERR_CFDI_CERT_NO_VIGENTE.arg(u"30001000000500003416"_s, hora(desde),
                                                                              hora(antes));
        QTest::newRow("e.firma en lugar de CSD")
            << "fiel/EKU9003173C9_FIEL.cer"
            << "fiel/EKU9003173C9_FIEL.key" << kPassword << "EKU9003173C9" << fechaBase()
            << u"Certificado: "_s + ERR_CFDI_CERT_FIEL.arg(u"30001000000500003415"_s);
        QTest::newRow("de otro RFC") << "csd/EKU9003173C9.cer"
                                     << "csd/EKU9003173C9.key" << kPassword << "AAA010101AAA" << fechaBase()
                                     << u"Certificado: "_s
                                            + ERR_CFDI_CERT_OTRO_RFC.arg(u"30001000000500003416"_s, u"EKU9003173C9"_s,
                                                                         u"AAA010101AAA"_s);
        QTest::newRow("contraseña que no abre la llave")
            << "csd/EKU9003173C9.cer"
            << "csd/EKU9003173C9.key"
            << "12345678b"
            << "EKU9003173C9" << fechaBase() << u"Certificado: "_s + ERR_CFDI_LLAVE;
        // A valid certificate paired with a key that belongs to a different certificate.
        QTest::newRow("llave de otro certificado")
            << "csd/EKU9003173C9.cer"
            << "fiel/EKU9003173C9_FIEL.key" << kPassword << "EKU9003173C9" << fechaBase()
            << u"Certificado: "_s + ERR_CFDI_LLAVE_RELACION.arg(u"30001000000500003416"_s);
    }
    void certificadoRechazado()
    {
        QFETCH(QString, cer);
        QFETCH(QString, key);
        QFETCH(QString, password);
        QFETCH(QString, rfcEmisor);
        QFETCH(QDateTime, fecha);
        QFETCH(QString, mensaje);
        TFactura f = facturaBase();
        f.emisor.rfc = rfcEmisor;
        const TCertificadoSello certificado = cer.isEmpty() ? TCertificadoSello() : guardado(cer, key, password);
        try {
            m_motor->construye(f, QStringLiteral("1"), fecha, certificado);
            QFAIL("se construyó con un certificado que no puede sellar");
        } catch (const ECfdiRechazado &e) {
            // A certificate failure is the only rejection, filed under the field Certificado.
            QCOMPARE(e.rechazos().size(), 1);
            QCOMPARE(e.rechazos().first().campo, QStringLiteral("Certificado"));
            QCOMPARE(e.rechazos().first().mensaje, mensaje);
        }
    }

    // ── From outside our code ──

    // A built and sealed document: xmllint validates it with the SAT's
    // schema through the catalog, xsltproc writes the same cadena, and
    // openssl verifies its Sello with the Certificado it carries.
    void selladoVistoDesdeFuera()
    {
        TFactura f = facturaBase();
        // A second line with a fractional quantity, IVA and an ISR retention. Its description
        // holds XML's special characters, which the document must escape and the cadena must give
        // back unescaped.
        f.conceptos.append(concepto("1.5", "99.99", {iva16()},
                                    {{QStringLiteral("001"), QStringLiteral("Tasa"), dec("0.10"), std::nullopt}}));
        f.conceptos.last().descripcion = QStringLiteral("Asesoría & revisión <fiscal> \"anual\"");
        // Runs of blanks that the cadena must reduce to one.
        f.receptor.nombre = QStringLiteral("MUNICIPIO  DE CUAUTITLAN   IZCALLI");
        const TCertificadoSello csd = csdEku();
        const TCfdiConstruido c = m_motor->construye(f, QStringLiteral("1001"), fechaBase(), csd);
        // construye leaves the Sello empty, and sella fills it from the cadena of the built
        // document.
        QVERIFY(c.xml.contains("Sello=\"\""));
        const TCfdiSellado s = m_motor->sella(c, csd);
        QVERIFY(!s.sello.isEmpty());
        QCOMPARE(s.noCertificado, QStringLiteral("30001000000500003416"));
        QCOMPARE(s.fechaTexto, QStringLiteral("2025-03-10T12:00:00"));
        QCOMPARE(s.serie, QStringLiteral("F"));
        QCOMPARE(s.folio, QStringLiteral("1001"));
        QCOMPARE(m_motor->cadenaOriginal(s.xml), s.cadenaOriginal);
        QCOMPARE(m_motor->validaEsquema(s.xml), QStringList());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto escribe = [&](const QString &nombre, const QByteArray &bytes) {
            QFile archivo(dir.filePath(nombre));
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            QCOMPARE(archivo.write(bytes), bytes.size());
        };
        escribe(QStringLiteral("cfdi.xml"), s.xml);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // The catalog maps the SAT's addresses to the local copy. Together with --nonet, the tools
        // read only those files.
        entorno.insert(QStringLiteral("XML_CATALOG_FILES"), QDir(carpetaSat()).filePath(QStringLiteral("catalog.xml")));
        const Salida valida = ejecuta(QStringLiteral("xmllint"),
                                      {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                       TRecursosSat::kUrlEsquema, dir.filePath(QStringLiteral("cfdi.xml"))},
                                      entorno);
        QVERIFY2(valida.codigo == 0, valida.errores.constData());
        // xmllint reports success on standard error with the word "validates".
        QVERIFY(valida.errores.contains("validates"));

        const Salida cadena = ejecuta(
            QStringLiteral("xsltproc"),
            {QStringLiteral("--nonet"), TRecursosSat::kUrlCadena, dir.filePath(QStringLiteral("cfdi.xml"))}, entorno);
        QCOMPARE(cadena.codigo, 0);
        // The external tool's cadena must equal the one the motor used when sealing.
        QCOMPARE(cadena.salida, s.cadenaOriginal);
        // The blanks the user typed are collapsed once, as the schema reads them.
        QVERIFY(cadena.salida.contains("|MUNICIPIO DE CUAUTITLAN IZCALLI|"));
        QVERIFY(cadena.salida.contains("|Asesoría & revisión <fiscal> \"anual\"|"));
        escribe(QStringLiteral("cadena.txt"), cadena.salida);

        const QDomElement raiz = documento(s.xml).documentElement();
        // The certificate and the seal are decoded from the document's own attributes. The
        // verification uses nothing but the document.
        escribe(QStringLiteral("cert.der"), QByteArray::fromBase64(atributo(raiz, "Certificado").toLatin1()));
        escribe(QStringLiteral("sello.bin"), QByteArray::fromBase64(atributo(raiz, "Sello").toLatin1()));
        // First extracts the public key in PEM form from the DER certificate. Then SHA-256 with
        // that key must verify the Sello over the cadena text.
        const Salida publica = ejecuta(QStringLiteral("openssl"),
                                       {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                        QStringLiteral("-in"), dir.filePath(QStringLiteral("cert.der")),
                                        QStringLiteral("-pubkey"), QStringLiteral("-noout")});
        QCOMPARE(publica.codigo, 0);
        escribe(QStringLiteral("pub.pem"), publica.salida);
        const Salida verifica = ejecuta(QStringLiteral("openssl"),
                                        {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                                         dir.filePath(QStringLiteral("pub.pem")), QStringLiteral("-signature"),
                                         dir.filePath(QStringLiteral("sello.bin")),
                                         dir.filePath(QStringLiteral("cadena.txt"))});
        QCOMPARE(verifica.codigo, 0);
        QCOMPARE(verifica.salida.trimmed(), QByteArray("Verified OK"));
        // The sealed document's amounts must also hold up under the text-only check, with two
        // decimals.
        revisaComoPac(s.xml, 2);
    }

    // A catalogue file that is missing, or is not the program's, stops the
    // engine with its reason, and no empty file is left in its place.
    void catalogosIlegibles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString falta = dir.filePath(QStringLiteral("Catalogos.db"));
        // A missing catalogue throws TError, and the file must not be created at that path.
        QVERIFY_THROWS_EXCEPTION(TError, TCatalogosCfdi40{falta});
        QVERIFY(!QFile::exists(falta));
        const QString ajeno = dir.filePath(QStringLiteral("ajeno.db"));
        // A copy of the company database: a readable file that is not the catalogue. The message
        // must begin with the catalogue error for that path.
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("empresa.fdb")), ajeno));
        try {
            TCatalogosCfdi40 catalogos(ajeno);
            QFAIL("se leyó un archivo que no es el catálogo");
        } catch (const TError &e) {
            QVERIFY2(e.mensaje().startsWith(ERR_CFDI_CATALOGOS.arg(ajeno)), qPrintable(e.mensaje()));
        }
    }

    // ── The SAT's files, and nothing else ──

    // The engine reads only below its folder: an address the catalog does
    // not map, or an include outside the folder, fails to compile (no
    // network attempt, no file read elsewhere).
    void soloArchivosPropios_data()
    {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("menciona");
        QTest::newRow("catálogo que no mapea nada") << "catalogo"
                                                    << "acceso denegado a http://www.sat.gob.mx/";
        QTest::newRow("include fuera de la carpeta") << "include"
                                                     << "fuera.xslt";
        QTest::newRow("sin catCFDI.xsd") << "catcfdi"
                                         << "catCFDI.xsd";
    }
    void soloArchivosPropios()
    {
        QFETCH(QString, cambio);
        QFETCH(QString, menciona);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A copy works as the original does (libxml2 keeps a catalog it read
        // for the run, so the one changed below is another copy).
        const QString intacta = dir.filePath(QStringLiteral("intacta"));
        // Needs the system's cp. The untouched copy must give the same cadena as the motor's own
        // folder, which proves that a copy in another place works by itself.
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), carpetaSat(), intacta}) == 0);
        QCOMPARE(TRecursosSat(intacta).cadenaOriginal(
                     Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/v40-ingreso-01-real-2conceptos.xml")))),
                 m_motor->cadenaOriginal(
                     Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/v40-ingreso-01-real-2conceptos.xml")))));
        const QString copia = dir.filePath(QStringLiteral("sat"));
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), carpetaSat(), copia}) == 0);
        const QString xsltCopia = QDir(copia).filePath(
            QStringLiteral("www.sat.gob.mx/sitio_internet/cfd/4/cadenaoriginal_4_0/cadenaoriginal_4_0.xslt"));
        if (cambio == QLatin1String("catalogo")) {
            // An empty catalog maps no address, so the SAT's address can only be denied.
            QFile c(QDir(copia).filePath(QStringLiteral("catalog.xml")));
            QVERIFY(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
            c.write("<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\"/>\n");
        } else if (cambio == QLatin1String("include")) {
            QFile fuera(dir.filePath(QStringLiteral("fuera.xslt")));
            QVERIFY(fuera.open(QIODevice::WriteOnly));
            fuera.write("<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\"/>\n");
            fuera.close();
            QByteArray hoja = Soporte::leeArchivo(xsltCopia);
            // Points the stylesheet's include at an absolute path outside the copied folder.
            hoja.replace("<xsl:include href=\"../../donat/donat11.xslt\"/>",
                         "<xsl:include href=\"" + QFile::encodeName(fuera.fileName()) + "\"/>");
            QFile h(xsltCopia);
            QVERIFY(h.open(QIODevice::WriteOnly | QIODevice::Truncate));
            h.write(hoja);
        } else {
            // Deletes a schema file the SAT folder needs.
            QVERIFY(QFile::remove(
                QDir(copia).filePath(QStringLiteral("www.sat.gob.mx/sitio_internet/cfd/catalogos/catCFDI.xsd"))));
        }
        try {
            // Building TRecursosSat compiles the files, and any of the three changes must make it
            // throw.
            TRecursosSat recursos(copia);
            QFAIL("se compiló con archivos fuera de la carpeta");
        } catch (const TError &e) {
            // The error names the copied folder first, then what was refused or missing.
            QVERIFY2(e.mensaje().startsWith(ERR_CFDI_ARCHIVOS_SAT.arg(copia)), qPrintable(e.mensaje()));
            QVERIFY2(e.mensaje().contains(menciona), qPrintable(e.mensaje()));
            QVERIFY2(!e.mensaje().contains(QLatin1String("only 1.1")), qPrintable(e.mensaje()));
        }
    }
};

// The company template comes from the resource package, which needs an application object.
QTEST_GUILESS_MAIN(TstEmision)
#include "tst_emision.moc"
