#include "FacturaJson.h"

#include "Constantes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <utility>

using namespace Constantes;
using namespace Qt::StringLiterals;

namespace {

enum class Presencia { Opcional, Requerido };
constexpr auto Opcional = Presencia::Opcional;
constexpr auto Requerido = Presencia::Requerido;

// What a JSON value is, as the messages name it.
QString clase(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return JSON_TEXTO;
    case QJsonValue::Double: return JSON_NUMERO;
    case QJsonValue::Object: return JSON_OBJETO;
    case QJsonValue::Array: return JSON_LISTA;
    case QJsonValue::Bool: return JSON_LOGICO;
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return JSON_NULO;
}

class Lector
{
public:
    QList<TRechazo> rechazos;

    void falla(const QString &ruta, const QString &razon)
    {
        rechazos.append({ruta, ruta.isEmpty() ? razon : ERR_CFDI_CAMPO.arg(ruta, razon)});
    }
};

// One object of the file at its path. Its fields are those the reader asks
// for: any other the file holds is refused by desconocidos(), so a typo
// ("usoCfdi") never leaves a field silently unread.
class Objeto
{
public:
    Objeto(Lector &lector, QJsonObject objeto, QString ruta)
        : m_lector(lector), m_objeto(std::move(objeto)), m_ruta(std::move(ruta))
    {}

    QString ruta(const QString &campo) const { return m_ruta.isEmpty() ? campo : m_ruta + u'.' + campo; }

    void falla(const QString &campo, const QString &razon) const { m_lector.falla(ruta(campo), razon); }

    // A text, as written.
    std::optional<QString> texto(const QString &campo, Presencia p)
    {
        const QJsonValue v = valor(campo, p, JSON_TEXTO);
        if (v.isUndefined())
            return std::nullopt;
        if (!v.isString()) {
            falla(campo, ERR_JSON_TIPO.arg(JSON_TEXTO, clase(v)));
            return std::nullopt;
        }
        return v.toString();
    }

    // An amount, a quantity or a rate: a text read exactly. A JSON number is
    // refused, since by the time it is read it is a binary float.
    std::optional<TDecimal> decimal(const QString &campo, Presencia p)
    {
        const QJsonValue v = valor(campo, p, JSON_TEXTO);
        if (v.isUndefined())
            return std::nullopt;
        if (v.isDouble()) {
            falla(campo, ERR_JSON_IMPORTE_NUMERO);
            return std::nullopt;
        }
        if (!v.isString()) {
            falla(campo, ERR_JSON_TIPO.arg(JSON_TEXTO, clase(v)));
            return std::nullopt;
        }
        const auto d = TDecimal::lee(v.toString());
        if (!d)
            falla(campo, ERR_JSON_DECIMAL.arg(v.toString()));
        return d;
    }

    // A year: a whole number or its digits as text (up to four).
    std::optional<int> anio(const QString &campo)
    {
        const QJsonValue v = valor(campo, Requerido, JSON_NUMERO);
        if (v.isUndefined())
            return std::nullopt;
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (d >= 0 && d <= 9999 && d == std::floor(d))
                return static_cast<int>(d);
        } else if (v.isString()) {
            static const QRegularExpression digitos(QRegularExpression::anchoredPattern(u"[0-9]{1,4}"_s));
            if (digitos.match(v.toString()).hasMatch())
                return v.toString().toInt();
        }
        falla(campo, ERR_JSON_ANIO);
        return std::nullopt;
    }

    // A list of texts.
    std::optional<QStringList> textos(const QString &campo, Presencia p)
    {
        const QJsonValue v = valor(campo, p, JSON_LISTA);
        if (v.isUndefined())
            return std::nullopt;
        if (!v.isArray()) {
            falla(campo, ERR_JSON_TIPO.arg(JSON_LISTA, clase(v)));
            return std::nullopt;
        }
        QStringList salida;
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i).isString())
                salida.append(a.at(i).toString());
            else
                m_lector.falla(elemento(campo, i), ERR_JSON_TIPO.arg(JSON_TEXTO, clase(a.at(i))));
        }
        return salida;
    }

    // An object, read by `lee(Objeto &)`.
    template <typename F>
    void objeto(const QString &campo, Presencia p, F lee)
    {
        const QJsonValue v = valor(campo, p, JSON_OBJETO);
        if (v.isUndefined())
            return;
        if (!v.isObject()) {
            falla(campo, ERR_JSON_TIPO.arg(JSON_OBJETO, clase(v)));
            return;
        }
        Objeto o(m_lector, v.toObject(), ruta(campo));
        lee(o);
        o.desconocidos();
    }

    // A list of objects, each read by `lee(Objeto &)`.
    template <typename F>
    void lista(const QString &campo, Presencia p, F lee)
    {
        const QJsonValue v = valor(campo, p, JSON_LISTA);
        if (v.isUndefined())
            return;
        if (!v.isArray()) {
            falla(campo, ERR_JSON_TIPO.arg(JSON_LISTA, clase(v)));
            return;
        }
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a.at(i).isObject()) {
                m_lector.falla(elemento(campo, i), ERR_JSON_TIPO.arg(JSON_OBJETO, clase(a.at(i))));
                continue;
            }
            Objeto o(m_lector, a.at(i).toObject(), elemento(campo, i));
            lee(o);
            o.desconocidos();
        }
    }

    // A field the file must not carry, with the reason.
    void prohibido(const QString &campo, const QString &razon)
    {
        m_prohibidos.append(campo);
        if (m_objeto.contains(campo))
            falla(campo, razon);
    }

    // Refuses the fields nobody asked for, suggesting the known one a field
    // differs from only by case.
    void desconocidos() const
    {
        for (auto it = m_objeto.begin(); it != m_objeto.end(); ++it) {
            const QString &clave = it.key();
            if (m_campos.contains(clave) || m_prohibidos.contains(clave))
                continue;
            QString parecido;
            for (const QString &c : m_campos)
                if (c.compare(clave, Qt::CaseInsensitive) == 0)
                    parecido = c;
            falla(clave, parecido.isEmpty() ? ERR_JSON_DESCONOCIDO.arg(m_campos.join(u", "_s))
                                            : ERR_JSON_DESCONOCIDO_CASO.arg(parecido));
        }
    }

private:
    // Elements are counted from 1, as the engine counts lines and taxes.
    QString elemento(const QString &campo, qsizetype i) const { return ruta(campo) + u"[%1]"_s.arg(i + 1); }

    // The field's value; undefined when absent, or null in an optional field.
    QJsonValue valor(const QString &campo, Presencia p, const QString &esperado)
    {
        m_campos.append(campo);
        const QJsonValue v = m_objeto.value(campo);
        if (v.isUndefined() && p == Requerido)
            falla(campo, ERR_CFDI_REQUERIDO);
        else if (v.isNull() && p == Requerido)
            falla(campo, ERR_JSON_TIPO.arg(esperado, JSON_NULO));
        return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
    }

    Lector &m_lector;
    const QJsonObject m_objeto;
    const QString m_ruta;
    QStringList m_campos;
    QStringList m_prohibidos;
};

TImpuestoConcepto impuesto(Objeto &o)
{
    TImpuestoConcepto i;
    i.impuesto = o.texto(u"impuesto"_s, Requerido).value_or(QString());
    i.tipoFactor = o.texto(u"tipoFactor"_s, Requerido).value_or(QString());
    // None for an exempt transfer; the engine says when one is missing.
    i.tasaOCuota = o.decimal(u"tasaOCuota"_s, Opcional);
    i.base = o.decimal(u"base"_s, Opcional);
    return i;
}

TConceptoFactura concepto(Objeto &o)
{
    TConceptoFactura c;
    c.claveProdServ = o.texto(u"claveProdServ"_s, Requerido).value_or(QString());
    c.noIdentificacion = o.texto(u"noIdentificacion"_s, Opcional).value_or(QString());
    c.cantidad = o.decimal(u"cantidad"_s, Requerido).value_or(TDecimal());
    c.claveUnidad = o.texto(u"claveUnidad"_s, Requerido).value_or(QString());
    c.unidad = o.texto(u"unidad"_s, Opcional).value_or(QString());
    c.descripcion = o.texto(u"descripcion"_s, Requerido).value_or(QString());
    c.valorUnitario = o.decimal(u"valorUnitario"_s, Requerido).value_or(TDecimal());
    c.descuento = o.decimal(u"descuento"_s, Opcional).value_or(TDecimal());
    c.objetoImp = o.texto(u"objetoImp"_s, Requerido).value_or(QString());
    o.lista(u"traslados"_s, Opcional, [&](Objeto &t) { c.traslados.append(impuesto(t)); });
    o.lista(u"retenciones"_s, Opcional, [&](Objeto &r) { c.retenciones.append(impuesto(r)); });
    return c;
}

void leeFactura(Objeto &raiz, TFacturaJson &salida)
{
    TFactura &f = salida.factura;
    if (const auto serie = raiz.texto(u"serie"_s, Requerido)) {
        // It names the company's series (and so the folio): never optional here.
        if (serie->isEmpty())
            raiz.falla(u"serie"_s, ERR_JSON_SERIE_VACIA);
        f.serie = *serie;
    }
    salida.sucursal = raiz.texto(u"sucursal"_s, Opcional).value_or(QString());
    f.tipoDeComprobante = raiz.texto(u"tipoDeComprobante"_s, Opcional).value_or(f.tipoDeComprobante);
    f.formaPago = raiz.texto(u"formaPago"_s, Requerido).value_or(QString());
    f.metodoPago = raiz.texto(u"metodoPago"_s, Requerido).value_or(QString());
    f.moneda = raiz.texto(u"moneda"_s, Opcional).value_or(f.moneda);
    f.tipoCambio = raiz.decimal(u"tipoCambio"_s, Opcional);
    f.condicionesDePago = raiz.texto(u"condicionesDePago"_s, Opcional).value_or(QString());
    f.exportacion = raiz.texto(u"exportacion"_s, Opcional).value_or(f.exportacion);
    f.lugarExpedicion = raiz.texto(u"lugarExpedicion"_s, Opcional).value_or(QString());
    raiz.prohibido(u"emisor"_s, ERR_JSON_EMISOR);

    raiz.objeto(u"receptor"_s, Requerido, [&](Objeto &r) {
        f.receptor.rfc = r.texto(u"rfc"_s, Requerido).value_or(QString());
        f.receptor.nombre = r.texto(u"nombre"_s, Requerido).value_or(QString());
        f.receptor.regimenFiscal = r.texto(u"regimenFiscalReceptor"_s, Requerido).value_or(QString());
        f.receptor.domicilioFiscal = r.texto(u"domicilioFiscalReceptor"_s, Requerido).value_or(QString());
        f.receptor.usoCfdi = r.texto(u"usoCFDI"_s, Requerido).value_or(QString());
        f.receptor.correo = r.texto(u"email"_s, Opcional).value_or(QString());
        f.receptor.residenciaFiscal = r.texto(u"residenciaFiscal"_s, Opcional).value_or(QString());
        f.receptor.numRegIdTrib = r.texto(u"numRegIdTrib"_s, Opcional).value_or(QString());
    });

    // An empty list passes: the engine refuses an invoice without lines.
    raiz.lista(u"conceptos"_s, Requerido, [&](Objeto &c) { f.conceptos.append(concepto(c)); });

    raiz.lista(u"cfdiRelacionados"_s, Opcional, [&](Objeto &r) {
        TCfdiRelacionados rel;
        rel.tipoRelacion = r.texto(u"tipoRelacion"_s, Requerido).value_or(QString());
        rel.uuids = r.textos(u"uuids"_s, Requerido).value_or(QStringList());
        f.relacionados.append(rel);
    });

    raiz.objeto(u"informacionGlobal"_s, Opcional, [&](Objeto &g) {
        TInformacionGlobal global;
        global.periodicidad = g.texto(u"periodicidad"_s, Requerido).value_or(QString());
        global.meses = g.texto(u"meses"_s, Requerido).value_or(QString());
        global.anio = g.anio(u"anio"_s).value_or(0);
        f.informacionGlobal = global;
    });
}

// Line and column (counted from 1, the column in characters) of a byte of the file.
std::pair<qsizetype, qsizetype> posicion(const QByteArray &json, qsizetype byte)
{
    const QByteArray antes = json.left(byte);
    const qsizetype inicioLinea = antes.lastIndexOf('\n') + 1;
    return {antes.count('\n') + 1, QString::fromUtf8(antes.mid(inicioLinea)).size() + 1};
}

void leeArchivo(Lector &lector, const QByteArray &json, TFacturaJson &salida)
{
    if (json.trimmed().isEmpty()) {
        lector.falla(QString(), ERR_JSON_VACIO);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        const auto [linea, columna] = posicion(json, error.offset);
        lector.falla(QString(), ERR_JSON_INVALIDO.arg(error.errorString(), QString::number(linea),
                                                      QString::number(columna), QString::number(error.offset)));
        return;
    }
    // A document is an object or a list.
    if (!doc.isObject()) {
        lector.falla(QString(), ERR_JSON_NO_OBJETO.arg(JSON_LISTA));
        return;
    }
    Objeto raiz(lector, doc.object(), QString());
    leeFactura(raiz, salida);
    raiz.desconocidos();
}

} // namespace

TFacturaJson FacturaJson::lee(const QByteArray &json)
{
    Lector lector;
    TFacturaJson salida;
    leeArchivo(lector, json, salida);
    if (!lector.rechazos.isEmpty())
        throw ECfdiRechazado(lector.rechazos);
    return salida;
}
