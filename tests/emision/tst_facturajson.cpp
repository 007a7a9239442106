// Invoices read from JSON files: the documented example through the real
// engine, the optional fields each landing where it belongs, and the file's
// faults each named by its JSON path.
#include "Constantes.h"
#include "Decimal.h"
#include "FacturaJson.h"
#include "MotorCfdi40.h"
#include "Soporte.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Constantes;
using namespace Qt::StringLiterals;

// Registers TRechazo with Qt's meta-type system so rechazos_data can declare a QList<TRechazo>
// column and rechazos can QFETCH it.
Q_DECLARE_METATYPE(TRechazo)

namespace {

// The path is joined at compile time from TABULO_SOURCE_DIR, so the tests read the example in the
// source tree, the same file ejemplo() and every row built by ejemploCon start from.
const QString kEjemplo = QStringLiteral(TABULO_SOURCE_DIR "/tests/emision/datos/factura-ejemplo.json");
// An undefined QJsonValue cannot appear in parsed JSON, so pon takes it as the order to remove a
// field. QJsonValue() is a JSON null instead, and pon writes it as a value.
const QJsonValue kQuita(QJsonValue::Undefined);

// Rereads and parses the file on every call, so each row starts from a fresh copy. A file that is
// not a JSON object stops the whole run, since every slot here depends on it.
QJsonObject ejemplo()
{
    const QJsonDocument doc = QJsonDocument::fromJson(Soporte::leeArchivo(kEjemplo));
    if (!doc.isObject())
        qFatal("no se leyó el ejemplo %s", qPrintable(kEjemplo));
    return doc.object();
}

// `valor` put at `ruta` (a path as the reader names them, elements counted
// from 1) of `actual`; kQuita removes the field.
QJsonValue pon(const QJsonValue &actual, QStringView ruta, const QJsonValue &valor)
{
    // End of the recursion: with no path left, the new value replaces whatever stood here.
    if (ruta.isEmpty())
        return valor;
    // A "[n]" segment counts from 1, as the reader's paths do. For "[2].base": fin = 2, the index
    // text is "2", i = 1, and the rest becomes "base" once its dot is dropped.
    if (ruta.startsWith(u'[')) {
        const qsizetype fin = ruta.indexOf(u']');
        const qsizetype i = ruta.mid(1, fin - 1).toInt() - 1;
        QStringView resto = ruta.mid(fin + 1);
        if (resto.startsWith(u'.'))
            resto = resto.mid(1);
        QJsonArray a = actual.toArray();
        // Pads the list with nulls up to the index, so "conceptos[3]" on a two-element list
        // appends one element. toArray on a missing value gives an empty list, so a list can be
        // built from nothing.
        while (a.size() <= i)
            a.append(QJsonValue());
        a[i] = pon(a.at(i), resto, valor);
        return a;
    }
    // A name segment runs to the first '.' or '['. For "conceptos[2].precio" the name is
    // "conceptos" and the rest is "[2].precio", which keeps its bracket for the array branch.
    qsizetype fin = 0;
    while (fin < ruta.size() && ruta[fin] != u'.' && ruta[fin] != u'[')
        ++fin;
    const QString nombre = ruta.left(fin).toString();
    QStringView resto = ruta.mid(fin);
    if (resto.startsWith(u'.'))
        resto = resto.mid(1);
    // toObject on a missing or non-object value gives an empty object, so
    // "cfdiRelacionados[1].tipoRelacion" creates the list and its object, and an existing string
    // is overwritten by an object.
    QJsonObject o = actual.toObject();
    // Removal happens only at the last segment and only for kQuita. A null value with no path left
    // goes to the other branch and is stored as null.
    if (resto.isEmpty() && valor.isUndefined())
        o.remove(nombre);
    else
        o[nombre] = pon(o.value(nombre), resto, valor);
    return o;
}

// One edit of the example: a path in the reader's notation and the value to put there, kQuita to
// remove it, QJsonValue() to set it to null.
struct Cambio {
    QString ruta;
    QJsonValue valor;
};

// The example file with some fields changed.
QByteArray ejemploCon(std::initializer_list<Cambio> cambios)
{
    // Edits apply in order on the same tree, so a removal followed by a write works, as in the row
    // that drops "usoCFDI" and adds "usoCfdi".
    QJsonValue v = ejemplo();
    for (const Cambio &c : cambios)
        v = pon(v, c.ruta, c.valor);
    return QJsonDocument(v.toObject()).toJson();
}

// An absent decimal prints "-" so it is told apart from a zero. Present ones print in their
// shortest form: "1250.30" shows as "1250.3" and "7000.50" as "7000.5".
QString decimal(const std::optional<TDecimal> &d)
{
    return d ? d->textoMinimo() : u"-"_s;
}

// Every value read, one line per part, named by its path in the file.
QStringList describe(const TFacturaJson &j)
{
    // Fields on one line are joined by '|', so an empty field shows as two bars side by side. The
    // example's empty emisor prints "emisor=||".
    const TFactura &f = j.factura;
    const TReceptorFactura &r = f.receptor;
    QStringList s{
        u"sucursal="_s + j.sucursal,
        u"serie="_s + f.serie,
        u"tipoDeComprobante="_s + f.tipoDeComprobante,
        u"formaPago="_s + f.formaPago,
        u"metodoPago="_s + f.metodoPago,
        u"moneda="_s + f.moneda,
        u"tipoCambio="_s + decimal(f.tipoCambio),
        u"condicionesDePago="_s + f.condicionesDePago,
        u"exportacion="_s + f.exportacion,
        u"lugarExpedicion="_s + f.lugarExpedicion,
        u"emisor=%1|%2|%3"_s.arg(f.emisor.rfc, f.emisor.nombre, f.emisor.regimenFiscal),
        u"receptor=%1|%2|%3|%4|%5|%6|%7|%8"_s.arg(r.rfc, r.nombre, r.regimenFiscal, r.domicilioFiscal, r.usoCfdi,
                                                  r.correo, r.residenciaFiscal, r.numRegIdTrib),
    };
    // One line per tax, numbered from 1 after the concept's path. For example,
    // "conceptos[2].retenciones[1]=001|Tasa|0.1|-" has no base given.
    const auto impuestos = [&](const QString &ruta, const QList<TImpuestoConcepto> &lista) {
        for (qsizetype i = 0; i < lista.size(); ++i)
            s.append(u"%1[%2]=%3|%4|%5|%6"_s.arg(ruta, QString::number(i + 1), lista[i].impuesto, lista[i].tipoFactor,
                                                 decimal(lista[i].tasaOCuota), decimal(lista[i].base)));
    };
    // Concepts are numbered from 1, so each line's prefix matches the path the reader uses in its
    // refusals and the paths pon takes.
    for (qsizetype i = 0; i < f.conceptos.size(); ++i) {
        const TConceptoFactura &c = f.conceptos[i];
        const QString ruta = u"conceptos[%1]"_s.arg(i + 1);
        // objetoImp is added after the arg call, with its own bar, as the tenth field of the line.
        s.append(u"%1=%2|%3|%4|%5|%6|%7|%8|%9"_s.arg(ruta, c.claveProdServ, c.noIdentificacion,
                                                     c.cantidad.textoMinimo(), c.claveUnidad, c.unidad, c.descripcion,
                                                     c.valorUnitario.textoMinimo(), c.descuento.textoMinimo())
                 + u'|' + c.objetoImp);
        impuestos(ruta + u".traslados"_s, c.traslados);
        impuestos(ruta + u".retenciones"_s, c.retenciones);
    }
    for (qsizetype i = 0; i < f.relacionados.size(); ++i)
        s.append(u"cfdiRelacionados[%1]=%2|%3"_s.arg(QString::number(i + 1), f.relacionados[i].tipoRelacion,
                                                     f.relacionados[i].uuids.join(u',')));
    // Absent global information prints "-". The year, an integer, is printed with QString::number.
    const auto &g = f.informacionGlobal;
    s.append(u"informacionGlobal="_s
             + (g ? u"%1|%2|%3"_s.arg(g->periodicidad, g->meses, QString::number(g->anio)) : u"-"_s));
    return s;
}

// The file read; on a refusal, its messages (empty when read).
QString lee(const QByteArray &json, TFacturaJson &salida)
{
    // On success salida holds the reading and the result is empty. On an ECfdiRechazado salida is
    // left as it was and the exception's message is returned for the failure report.
    try {
        salida = FacturaJson::lee(json);
        return {};
    } catch (const ECfdiRechazado &e) {
        return e.mensaje();
    }
}

// The message is the path, ": " and the reason. This is the same prefix the rechazos slot checks
// every message against.
TRechazo rechazo(const QString &campo, const QString &razon)
{
    return {campo, campo + u": "_s + razon};
}

// A QJsonParseError with only its code set yields Qt's own text for that code. The expected
// messages then follow Qt's wording rather than a copy of it.
QString errorJson(QJsonParseError::ParseError error)
{
    QJsonParseError e;
    e.error = error;
    return e.errorString();
}

// Goes beside the string "otro" in the related-documents rows: the reader takes both as given, so
// it does not check the UUID's format.
const QString kUuid = u"6F35D3B5-3651-5370-BC2C-14CDBE384CD7"_s;

} // namespace

// The engine is built once and used only by the ejemplo slot to check and total what the reader
// produced.
class TstFacturaJson : public QObject
{
    Q_OBJECT
    std::unique_ptr<TMotorCfdi40> m_motor;

private slots:
    // The engine is given the program folder, with its trailing slash.
    void initTestCase() { m_motor = std::make_unique<TMotorCfdi40>(Soporte::carpetaPrograma() + u'/'); }

    // The documentation's example: every field where the engine takes it,
    // the defaults filled, and the engine accepts and totals it.
    void ejemplo()
    {
        TFacturaJson leida;
        // Reads the raw file bytes, not a copy passed through ejemploCon, so the documented
        // example is tested exactly as it ships.
        const QString motivo = lee(Soporte::leeArchivo(kEjemplo), leida);
        QVERIFY2(motivo.isEmpty(), qPrintable(motivo));
        const QStringList esperado{
            u"sucursal="_s,
            u"serie=F"_s,
            u"tipoDeComprobante=I"_s,
            u"formaPago=03"_s,
            u"metodoPago=PUE"_s,
            u"moneda=MXN"_s,
            u"tipoCambio=-"_s,
            u"condicionesDePago=Contado"_s,
            u"exportacion=01"_s,
            u"lugarExpedicion="_s,
            u"emisor=||"_s,
            u"receptor=URE180429TM6|UNIVERSIDAD ROBOTICA ESPAÑOLA|601|86991|G03|compras@ure.example||"_s,
            u"conceptos[1]=43232408|LIC-ANUAL|2|H87|Pieza|Licencia anual del sistema de facturación|1250.3|0|02"_s,
            u"conceptos[1].traslados[1]=002|Tasa|0.16|-"_s,
            u"conceptos[2]=81111500||1|E48|Servicio|Consultoría para la implantación, marzo de 2025|8000|500|02"_s,
            u"conceptos[2].traslados[1]=002|Tasa|0.16|-"_s,
            u"conceptos[2].retenciones[1]=001|Tasa|0.1|-"_s,
            u"informacionGlobal=-"_s,
        };
        // An exact, ordered comparison. Emisor and lugarExpedicion come back empty because the
        // file does not carry them; the "emisor en el archivo" row shows a file with an emisor is
        // refused.
        QCOMPARE(describe(leida), esperado);

        // What the company and the series' branch add.
        TFactura f = leida.factura;
        // Filled here because the reader leaves them empty; revisa would refuse the invoice
        // without them.
        f.emisor = {u"EKU9003173C9"_s, u"ESCUELA KEMPER URGATE"_s, u"601"_s};
        f.lugarExpedicion = u"86000"_s;
        // A fixed date in Mexico City time, so the check and the totals do not depend on the day
        // or zone the test runs in.
        const QDateTime fecha(QDate(2025, 3, 10), QTime(12, 0), QTimeZone("America/Mexico_City"));
        const QList<TRechazo> rechazos = m_motor->revisa(f, fecha);
        // Each refusal is printed before the check fails, so the log shows which rule the example
        // broke.
        for (const TRechazo &r : rechazos)
            qWarning("%s", qPrintable(r.mensaje));
        // Worked: 2 × 1250.30 = 2500.60, plus 7500 gives 10000.60. IVA is 400.096 + 1200 and ISR
        // is 750, so the total is 10850.696, or 10850.70 at two decimals.
        QVERIFY(rechazos.isEmpty());
        // 2 × 1250.30 + (8000 − 500) with IVA at 16 %, less ISR at 10 % of 7500.
        QCOMPARE(m_motor->calcula(f, fecha).total.texto(2), u"10850.70"_s);
    }

    // Each optional field, when given, lands in its own place and changes
    // nothing else; null is the same as leaving a field out.
    void variantes_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Each cambios line replaces the example's line with the same prefix up to '=', or is
        // added if the example has none.
        QTest::addColumn<QStringList>("cambios");

        QTest::newRow("cabecera completa")
            << ejemploCon({{u"sucursal"_s, u"Matriz"_s},
                           {u"tipoDeComprobante"_s, u"E"_s},
                           {u"moneda"_s, u"USD"_s},
                           {u"tipoCambio"_s, u"17.2531"_s},
                           {u"exportacion"_s, u"02"_s},
                           {u"lugarExpedicion"_s, u"86000"_s}})
            << QStringList{u"sucursal=Matriz"_s,    u"tipoDeComprobante=E"_s, u"moneda=USD"_s,
                           u"tipoCambio=17.2531"_s, u"exportacion=02"_s,      u"lugarExpedicion=86000"_s};
        // A null on an optional field reads as if it were absent: condicionesDePago becomes empty,
        // moneda falls back to the default MXN, and the file's "email" field, shown as the correo
        // part, is left empty.
        QTest::newRow("null en opcionales")
            << ejemploCon({{u"condicionesDePago"_s, QJsonValue()},
                           {u"moneda"_s, QJsonValue()},
                           {u"receptor.email"_s, QJsonValue()},
                           {u"conceptos[1].noIdentificacion"_s, QJsonValue()}})
            << QStringList{
                   u"condicionesDePago="_s, u"moneda=MXN"_s,
                   u"receptor=URE180429TM6|UNIVERSIDAD ROBOTICA ESPAÑOLA|601|86991|G03|||"_s,
                   u"conceptos[1]=43232408||2|H87|Pieza|Licencia anual del sistema de facturación|1250.3|0|02"_s};
        // Texts are kept as written, inner and outer spaces included. The "XEXX" RFC brings in the
        // residence and tax-registration fields.
        QTest::newRow("receptor extranjero, textos como vienen")
            << ejemploCon({{u"receptor.rfc"_s, u"XEXX010101000"_s},
                           {u"receptor.nombre"_s, u"  Robotics  Inc. "_s},
                           {u"receptor.residenciaFiscal"_s, u"USA"_s},
                           {u"receptor.numRegIdTrib"_s, u"123456789"_s}})
            << QStringList{
                   u"receptor=XEXX010101000|  Robotics  Inc. |601|86991|G03|compras@ure.example|USA|123456789"_s};
        // A given base prints in its shortest form, 7000.5. An Exento transfer given without
        // tasaOCuota reads with both the rate and the base absent.
        QTest::newRow("base dada y traslado exento")
            << ejemploCon({{u"conceptos[2].retenciones[1].base"_s, u"7000.50"_s},
                           {u"conceptos[1].traslados[1]"_s,
                            QJsonObject{{u"impuesto"_s, u"002"_s}, {u"tipoFactor"_s, u"Exento"_s}}}})
            << QStringList{u"conceptos[2].retenciones[1]=001|Tasa|0.1|7000.5"_s,
                           u"conceptos[1].traslados[1]=002|Exento|-|-"_s};
        // Neither list exists in the example, so pon builds it. An empty uuids list leaves nothing
        // after the bar.
        QTest::newRow("documentos relacionados")
            << ejemploCon({{u"cfdiRelacionados[1].tipoRelacion"_s, u"04"_s},
                           {u"cfdiRelacionados[1].uuids"_s, QJsonArray{kUuid, u"otro"_s}},
                           {u"cfdiRelacionados[2].tipoRelacion"_s, u"07"_s},
                           {u"cfdiRelacionados[2].uuids"_s, QJsonArray{}}})
            << QStringList{u"cfdiRelacionados[1]=04|"_s + kUuid + u",otro"_s, u"cfdiRelacionados[2]=07|"_s};
        // The year is accepted as a JSON integer here and as a numeric string in the next row. The
        // reader does not check the month "13" against any catalog.
        QTest::newRow("información global, año como número")
            << ejemploCon({{u"informacionGlobal"_s,
                            QJsonObject{{u"periodicidad"_s, u"04"_s}, {u"meses"_s, u"03"_s}, {u"anio"_s, 2025}}}})
            << QStringList{u"informacionGlobal=04|03|2025"_s};
        QTest::newRow("información global, año como texto")
            << ejemploCon({{u"informacionGlobal"_s,
                            QJsonObject{{u"periodicidad"_s, u"05"_s}, {u"meses"_s, u"13"_s}, {u"anio"_s, u"2024"_s}}}})
            << QStringList{u"informacionGlobal=05|13|2024"_s};
    }

    void variantes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, cambios);
        // The example's lines, those named by the row replaced or added.
        TFacturaJson base, leida;
        // The untouched example is read again in every row, as the base the row's changes are
        // applied to.
        QCOMPARE(lee(Soporte::leeArchivo(kEjemplo), base), QString());
        const QString motivo = lee(json, leida);
        QVERIFY2(motivo.isEmpty(), qPrintable(motivo));
        QStringList esperado = describe(base);
        for (const QString &c : cambios) {
            // The key keeps the '=', so "conceptos[1]=" replaces the concept line but never
            // "conceptos[1].traslados[1]=". A line with no match, such as "cfdiRelacionados[1]=",
            // is appended.
            const QString clave = c.left(c.indexOf(u'=') + 1);
            const auto it = std::find_if(esperado.begin(), esperado.end(),
                                         [&](const QString &l) { return l.startsWith(clave); });
            if (it != esperado.end())
                *it = c;
            else
                esperado.append(c);
        }
        // Appended lines end up last, while describe puts them in their own place (related
        // documents before informacionGlobal). Sorting both sides compares content only.
        esperado.sort();
        QStringList leido = describe(leida);
        leido.sort();
        QCOMPARE(leido, esperado);
    }

    // A file refused with every fault at once, each named by its JSON path
    // (its message starts with it), those of the whole file by "".
    void rechazos_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<TRechazo>>("esperados");

        // Whitespace alone counts as empty, not as invalid JSON. Faults of the whole file have an
        // empty field name.
        QTest::newRow("vacío") << QByteArray(" \n") << QList<TRechazo>{{QString(), ERR_JSON_VACIO}};
        // The parser stops at byte 28, the 27th character: "Ñ" and "Ú" take two bytes.
        QTest::newRow("JSON inválido") << QByteArray("{\"nombre\": \"ÑANDÚ\", \"x\": tru}")
                                       << QList<TRechazo>{{QString(), ERR_JSON_INVALIDO.arg(
                                                                          errorJson(QJsonParseError::IllegalValue),
                                                                          u"1"_s, u"27"_s, u"28"_s)}};
        QTest::newRow("JSON inválido en otra línea")
            << QByteArray("{\n  \"serie\": \"F\",\n  \"formaPago\": \"03\"\n  \"metodoPago\": \"PUE\"\n}")
            << QList<TRechazo>{{QString(), ERR_JSON_INVALIDO.arg(errorJson(QJsonParseError::UnterminatedObject), u"4"_s,
                                                                 u"4"_s, u"41"_s)}};
        // A top-level list is refused by naming the type it is, not the object the reader expects.
        QTest::newRow("una lista") << QByteArray("[{\"serie\": \"F\"}]")
                                   << QList<TRechazo>{{QString(), ERR_JSON_NO_OBJETO.arg(JSON_LISTA)}};
        // Missing required fields are named by their full path, counted from 1 inside lists.
        QTest::newRow("obligatorios ausentes")
            << ejemploCon({{u"receptor.usoCFDI"_s, kQuita}, {u"conceptos[2].retenciones[1].impuesto"_s, kQuita}})
            << QList<TRechazo>{rechazo(u"receptor.usoCFDI"_s, ERR_CFDI_REQUERIDO),
                               rechazo(u"conceptos[2].retenciones[1].impuesto"_s, ERR_CFDI_REQUERIDO)};
        QTest::newRow("sin receptor ni conceptos")
            << ejemploCon({{u"receptor"_s, kQuita}, {u"conceptos"_s, kQuita}})
            << QList<TRechazo>{rechazo(u"receptor"_s, ERR_CFDI_REQUERIDO), rechazo(u"conceptos"_s, ERR_CFDI_REQUERIDO)};
        // Names are matched exactly. "usoCfdi" is refused as unknown, with a message naming the
        // spelling "usoCFDI", while "usoCFDI" itself is still reported missing.
        QTest::newRow("nombre con otras mayúsculas")
            << ejemploCon({{u"receptor.usoCFDI"_s, kQuita}, {u"receptor.usoCfdi"_s, u"G03"_s}})
            << QList<TRechazo>{rechazo(u"receptor.usoCFDI"_s, ERR_CFDI_REQUERIDO),
                               rechazo(u"receptor.usoCfdi"_s, ERR_JSON_DESCONOCIDO_CASO.arg(u"usoCFDI"_s))};
        // The message for an unknown field lists the names the concept object accepts, in the
        // reader's order.
        QTest::newRow("campo desconocido")
            << ejemploCon({{u"conceptos[2].precio"_s, u"8000.00"_s}})
            << QList<TRechazo>{rechazo(u"conceptos[2].precio"_s,
                                       ERR_JSON_DESCONOCIDO.arg(u"claveProdServ, noIdentificacion, cantidad, "
                                                                u"claveUnidad, unidad, descripcion, valorUnitario, "
                                                                u"descuento, objetoImp, traslados, retenciones"_s))};
        // The issuer comes from the company, so a file that carries one is refused even with a
        // valid RFC.
        QTest::newRow("emisor en el archivo") << ejemploCon({{u"emisor"_s, QJsonObject{{u"rfc"_s, u"EKU9003173C9"_s}}}})
                                              << QList<TRechazo>{rechazo(u"emisor"_s, ERR_JSON_EMISOR)};
        // Amounts must be JSON strings. Qt holds JSON numbers as double, and the reader refuses a
        // number for every amount, integers such as 1, 2 and 500 included.
        QTest::newRow("cantidades como números JSON")
            << ejemploCon({{u"tipoCambio"_s, 1},
                           {u"conceptos[1].cantidad"_s, 2},
                           {u"conceptos[1].valorUnitario"_s, 1250.30},
                           {u"conceptos[2].descuento"_s, 500},
                           {u"conceptos[2].traslados[1].base"_s, 7500},
                           {u"conceptos[2].retenciones[1].tasaOCuota"_s, 0.10}})
            << QList<TRechazo>{rechazo(u"tipoCambio"_s, ERR_JSON_IMPORTE_NUMERO),
                               rechazo(u"conceptos[1].cantidad"_s, ERR_JSON_IMPORTE_NUMERO),
                               rechazo(u"conceptos[1].valorUnitario"_s, ERR_JSON_IMPORTE_NUMERO),
                               rechazo(u"conceptos[2].descuento"_s, ERR_JSON_IMPORTE_NUMERO),
                               rechazo(u"conceptos[2].traslados[1].base"_s, ERR_JSON_IMPORTE_NUMERO),
                               rechazo(u"conceptos[2].retenciones[1].tasaOCuota"_s, ERR_JSON_IMPORTE_NUMERO)};
        // Thousands separators, a percent sign and a leading space are all refused; a decimal must
        // be written bare.
        QTest::newRow("decimales mal escritos")
            << ejemploCon({{u"conceptos[1].valorUnitario"_s, u"1,250.30"_s},
                           {u"conceptos[2].traslados[1].tasaOCuota"_s, u"16%"_s},
                           {u"conceptos[2].cantidad"_s, u" 1"_s}})
            << QList<TRechazo>{rechazo(u"conceptos[1].valorUnitario"_s, ERR_JSON_DECIMAL.arg(u"1,250.30"_s)),
                               rechazo(u"conceptos[2].cantidad"_s, ERR_JSON_DECIMAL.arg(u" 1"_s)),
                               rechazo(u"conceptos[2].traslados[1].tasaOCuota"_s, ERR_JSON_DECIMAL.arg(u"16%"_s))};
        // A null on a required text is refused as a null of the wrong type, unlike the optional
        // fields, where null means absent.
        QTest::newRow("claves y textos de otro tipo")
            << ejemploCon({{u"receptor.regimenFiscalReceptor"_s, 601},
                           {u"receptor.rfc"_s, QJsonValue()},
                           {u"formaPago"_s, QJsonArray{u"03"_s}},
                           {u"conceptos[1].objetoImp"_s, true},
                           {u"conceptos[2].traslados[1].impuesto"_s, QJsonObject{}}})
            << QList<TRechazo>{
                   rechazo(u"formaPago"_s, ERR_JSON_TIPO.arg(JSON_TEXTO, JSON_LISTA)),
                   rechazo(u"receptor.rfc"_s, ERR_JSON_TIPO.arg(JSON_TEXTO, JSON_NULO)),
                   rechazo(u"receptor.regimenFiscalReceptor"_s, ERR_JSON_TIPO.arg(JSON_TEXTO, JSON_NUMERO)),
                   rechazo(u"conceptos[1].objetoImp"_s, ERR_JSON_TIPO.arg(JSON_TEXTO, JSON_LOGICO)),
                   rechazo(u"conceptos[2].traslados[1].impuesto"_s, ERR_JSON_TIPO.arg(JSON_TEXTO, JSON_OBJETO))};
        // Wrong-type lists and objects are named down to the element: the number 7 inside uuids is
        // "cfdiRelacionados[1].uuids[2]", and the string added as a third concept is
        // "conceptos[3]".
        QTest::newRow("listas y objetos de otro tipo")
            << ejemploCon({{u"receptor"_s, u"URE180429TM6"_s},
                           {u"conceptos[1].traslados"_s, QJsonObject{{u"impuesto"_s, u"002"_s}}},
                           {u"conceptos[3]"_s, u"Flete"_s},
                           {u"cfdiRelacionados"_s,
                            QJsonArray{QJsonObject{{u"tipoRelacion"_s, u"04"_s}, {u"uuids"_s, QJsonArray{kUuid, 7}}}}}})
            << QList<TRechazo>{rechazo(u"receptor"_s, ERR_JSON_TIPO.arg(JSON_OBJETO, JSON_TEXTO)),
                               rechazo(u"conceptos[1].traslados"_s, ERR_JSON_TIPO.arg(JSON_LISTA, JSON_OBJETO)),
                               rechazo(u"conceptos[3]"_s, ERR_JSON_TIPO.arg(JSON_OBJETO, JSON_TEXTO)),
                               rechazo(u"cfdiRelacionados[1].uuids[2]"_s, ERR_JSON_TIPO.arg(JSON_TEXTO, JSON_NUMERO))};
        // An empty series is refused with its own reason, apart from the type and required-field
        // checks.
        QTest::newRow("serie vacía") << ejemploCon({{u"serie"_s, u""_s}})
                                     << QList<TRechazo>{rechazo(u"serie"_s, ERR_JSON_SERIE_VACIA)};
        // 2025.5 is a number but not a whole year; "'25" in the next row is a string that does not
        // read as a year. Both get the same refusal.
        QTest::newRow("año que no es un año")
            << ejemploCon({{u"informacionGlobal"_s,
                            QJsonObject{{u"periodicidad"_s, u"04"_s}, {u"meses"_s, u"03"_s}, {u"anio"_s, 2025.5}}}})
            << QList<TRechazo>{rechazo(u"informacionGlobal.anio"_s, ERR_JSON_ANIO)};
        QTest::newRow("año escrito con letras")
            << ejemploCon({{u"informacionGlobal"_s,
                            QJsonObject{{u"periodicidad"_s, u"04"_s}, {u"meses"_s, u"03"_s}, {u"anio"_s, u"'25"_s}}}})
            << QList<TRechazo>{rechazo(u"informacionGlobal.anio"_s, ERR_JSON_ANIO)};
    }

    void rechazos()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<TRechazo>, esperados);
        QList<TRechazo> obtenidos;
        // If nothing is thrown, obtenidos stays empty and the comparisons below fail, since every
        // row expects at least one refusal.
        try {
            FacturaJson::lee(json);
        } catch (const ECfdiRechazado &e) {
            obtenidos = e.rechazos();
        }
        QStringList campos, mensajes, camposEsperados, mensajesEsperados;
        for (const TRechazo &r : obtenidos) {
            campos.append(r.campo);
            mensajes.append(r.mensaje);
            // Every message must start with its own path and ": ", or, for faults of the whole
            // file, with "El archivo".
            QVERIFY2(r.campo.isEmpty() ? r.mensaje.startsWith(u"El archivo"_s)
                                       : r.mensaje.startsWith(r.campo + u": "_s),
                     qPrintable(r.mensaje));
        }
        for (const TRechazo &r : esperados) {
            camposEsperados.append(r.campo);
            mensajesEsperados.append(r.mensaje);
        }
        // Paths and messages are compared as separate lists, so a failure shows which of the two
        // differs. The order counts in both.
        QCOMPARE(campos, camposEsperados);
        QCOMPARE(mensajes, mensajesEsperados);
    }
};

// The reader and the engine need no GUI, so the test runs with QTEST_GUILESS_MAIN.
QTEST_GUILESS_MAIN(TstFacturaJson)
#include "tst_facturajson.moc"
