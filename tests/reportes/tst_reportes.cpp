/*
 * Tests the report queries against a fixed set of sample documents: filtered and keyset-paged
 * listings, counts, grouped totals, payroll receipts, applied payments, pending invoices, SAT
 * status lookups, stored XML and PDF, the date index, and permission checks. initTestCase loads
 * the samples into one company, and every test reads it through the shared session connection,
 * keyed by the names in the constants below. QTest runs the slots in declaration order, so later
 * tests see earlier changes. For example, the imported sample and its dollar conversion from the
 * totals test stay in place, and stored SAT answers exist only once estadoAnteElSat has run.
 */
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "DocumentosPrueba.h"
#include "Errores.h"
#include "EstadosSat.h"
#include "NominaPagos.h"
#include "PacSimulado.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Totales.h"
#include "Usuario.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

using namespace Reportes;

// Amounts as text in failure messages.
char *toString(const TDecimal &d)
{
    return qstrdup(d.texto(6).toUtf8().constData());
}

namespace {

// Sample file names used as row labels and as keys into m_docs->ids(), so each expected list reads
// as documents rather than database ids.
const QString I01 = QStringLiteral("v40-ingreso-01-real-2conceptos.xml");
const QString I02 = QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml");
const QString I04 = QStringLiteral("v40-ingreso-04-iva-exento-ret-isr.xml");
const QString I07 = QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml");
const QString I08 = QStringLiteral("v40-ingreso-08-moneda-amd-single-quotes.xml");
const QString E01 = QStringLiteral("v40-egreso-01-nota-credito-demo.xml");
const QString N01 = QStringLiteral("v40-nomina12-01-ordinaria.xml");
const QString N02 = QStringLiteral("v40-nomina12-02-otrospagos-fonacot.xml");
const QString P01 = QStringLiteral("v40-pagos20-01-iva16-sat970701.xml");
const QString P02 = QStringLiteral("v40-pagos20-02-2pagos-retenciones.xml");
const QString V33 = QStringLiteral("v33-ingreso-02-valid.xml");

// Dereferences the parse result without checking it, so it is only called with literals written in
// this file.
TDecimal d(const char *texto)
{
    return *TDecimal::lee(QString::fromLatin1(texto));
}

} // namespace

// m_docs owns the loaded samples for the whole run; con() and negocio() give every query the same
// global connection and company.
class TstReportes : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentosPrueba> m_docs;

    TConexionSesion &con() { return *Sistema::Conexion; }
    int negocio() const { return m_docs->idNegocio(); }

    // The sample names of the documents a filter takes, read in pages of `n`.
    QStringList nombres(const TFiltro &f, Orden orden = Orden::Fecha, bool desc = true, int n = 100)
    {
        // Reverses the name-to-id map so each returned row can be shown by its sample name; an id
        // that is not a sample shows as its number, which makes stray rows visible in a failed
        // comparison.
        QHash<int, QString> porId;
        for (auto it = m_docs->ids().cbegin(); it != m_docs->ids().cend(); ++it)
            porId.insert(it.value(), it.key());
        QStringList r;
        TMarca marca;
        // Follows the keyset mark from page to page until hayMas is false. The 100-round cap turns
        // paging that never ends into a "sin fin" result that fails the comparison instead of
        // hanging the run.
        for (int vuelta = 0; vuelta < 100; ++vuelta) {
            const TPaginaDocumentos p = documentos(con(), negocio(), f, orden, desc, marca, n);
            for (const TDocumento &doc : p.filas)
                r << porId.value(doc.id, QString::number(doc.id));
            if (!p.hayMas)
                return r;
            marca = p.ultima;
        }
        return {QStringLiteral("sin fin")};
    }

private slots:
    void initTestCase()
    {
        // Every test depends on these samples being in the database, so an error while loading
        // them stops here with its message.
        m_docs = std::make_unique<DocumentosPrueba>();
        QVERIFY2(m_docs->error().isEmpty(), qPrintable(m_docs->error()));
    }

    void cleanupTestCase() { m_docs.reset(); }

    // Each filter takes the documents it names, and only those.
    void filtros_data()
    {
        QTest::addColumn<TFiltro>("filtro");
        QTest::addColumn<QStringList>("esperados");
        // Builds a TFiltro from default values with one adjustment, so each row below changes only
        // the field it tests.
        const auto filtro = [](auto &&ajusta) {
            TFiltro f;
            ajusta(f);
            return f;
        };
        // A default filter takes only documents in force, sorted newest first; these eleven are
        // all the samples at this point in the run.
        QTest::newRow("todos en vigor, más nuevo primero")
            << TFiltro() << QStringList{N01, E01, N02, I02, I01, I07, P02, I08, P01, I04, V33};
        QTest::newRow("facturas") << filtro([](TFiltro &f) { f.clase = Clase::Facturas; })
                                  << QStringList{I02, I01, I07, I08, I04, V33};
        QTest::newRow("notas de crédito")
            << filtro([](TFiltro &f) { f.clase = Clase::NotasCredito; }) << QStringList{E01};
        QTest::newRow("nómina") << filtro([](TFiltro &f) { f.clase = Clase::Nomina; }) << QStringList{N01, N02};
        QTest::newRow("pagos") << filtro([](TFiltro &f) { f.clase = Clase::Pagos; }) << QStringList{P02, P01};
        QTest::newRow("cliente por parte del RFC, sin distinguir mayúsculas")
            << filtro([](TFiltro &f) { f.cliente = QStringLiteral("cosc8001"); }) << QStringList{I01, V33};
        QTest::newRow("cliente por parte del nombre")
            << filtro([](TFiltro &f) { f.cliente = QStringLiteral("municipio de cuautitlan"); }) << QStringList{I02};
        // The window from 24 January to 11 July 2025 returns three documents, so documents dated
        // on either boundary day must not be dropped.
        QTest::newRow("fechas, ambos días incluidos") << filtro([](TFiltro &f) {
            f.desde = QDate(2025, 1, 24);
            f.hasta = QDate(2025, 7, 11);
        }) << QStringList{N02, I02, I01};
        QTest::newRow("serie") << filtro([](TFiltro &f) { f.serie = QStringLiteral("A"); })
                               << QStringList{P01, I04, V33};
        // The upper bound 3327.01 equals I02's total, as declared to the simulated SAT below, so
        // the row only passes if the maximum is inclusive.
        QTest::newRow("importe entre límites incluidos") << filtro([](TFiltro &f) {
            f.totalMinimo = d("1000.00");
            f.totalMaximo = d("3327.01");
        }) << QStringList{N02, I02, I01, I07};
        // A client text shaped like SQL must match no document, not every document, which shows
        // the value is passed as data.
        QTest::newRow("un texto con comillas no cambia la consulta")
            << filtro([](TFiltro &f) { f.cliente = QStringLiteral("' OR 1=1 --"); }) << QStringList{};
    }
    void filtros()
    {
        QFETCH(TFiltro, filtro);
        QFETCH(QStringList, esperados);
        // Each row checks both the listing and cuenta, so the count and the rows must come from
        // the same filter conditions.
        QCOMPARE(nombres(filtro), esperados);
        QCOMPARE(cuenta(con(), negocio(), filtro), int(esperados.size()));
    }

    // Pages by keyset give the same rows in the same order as one page, for
    // every order and direction, with ties (empty series, zero totals)
    // broken by key.
    void paginasPorMarca_data()
    {
        QTest::addColumn<Orden>("orden");
        QTest::addColumn<bool>("descendente");
        // Twelve rows: six sort columns, each run descending and ascending.
        for (const auto &[nombre, o] : {std::pair{"fecha", Orden::Fecha},
                                        {"serie", Orden::Serie},
                                        {"folio", Orden::Folio},
                                        {"receptor", Orden::Receptor},
                                        {"total", Orden::Total},
                                        {"tipo", Orden::Tipo}})
            for (const bool desc : {true, false})
                QTest::addRow("%s %s", nombre, desc ? "desc" : "asc") << o << desc;
    }
    void paginasPorMarca()
    {
        QFETCH(Orden, orden);
        QFETCH(bool, descendente);
        TFiltro todos;
        // Situacion::Todas takes documents in every status, and the size check against ids()
        // proves the single large page has lost none.
        todos.situacion = Situacion::Todas;
        const QStringList completo = nombres(todos, orden, descendente, 100);
        QCOMPARE(completo.size(), m_docs->ids().size());
        // Page sizes 1 to 4 put page boundaries inside runs of equal sort values, so the mark must
        // carry the key as well as the column to resume at the right row.
        for (const int n : {1, 2, 3, 4})
            QCOMPARE(nombres(todos, orden, descendente, n), completo);
    }

    void ordenDeFolioNumerico()
    {
        TFiltro f;
        f.serie = QStringLiteral("A");
        // "123456" twice (tie by key) before "167ABC": padded, as numbers.
        QCOMPARE(nombres(f, Orden::Folio, false), (QStringList{I04, P01, V33}));
        // Descending by total inside series A puts V33 first, so it has the largest total of the
        // three.
        QCOMPARE(nombres(f, Orden::Total, true), (QStringList{V33, I04, P01}));
    }

    void columnasDelDocumento()
    {
        TFiltro f;
        f.cliente = QStringLiteral("URE180429TM6");
        // An empty mark asks for the first page.
        const TPaginaDocumentos p = documentos(con(), negocio(), f, Orden::Fecha, true, {}, 10);
        QCOMPARE(p.filas.size(), 1);
        const TDocumento &doc = p.filas.first();
        QCOMPARE(doc.id, m_docs->id(I08));
        QCOMPARE(doc.fecha, QDateTime(QDate(2022, 10, 23), QTime(19, 35, 10)));
        QCOMPARE(doc.tipo, QStringLiteral("I"));
        QCOMPARE(doc.version, QStringLiteral("4.0"));
        QCOMPARE(doc.serie, QStringLiteral("Serie"));
        QCOMPARE(doc.folio, QStringLiteral("Folio"));
        QCOMPARE(doc.uuid.toLower(), QStringLiteral("96b0ed9e-4f1a-43b0-b720-f77663891c68"));
        QCOMPARE(doc.subtotal, d("200"));
        QCOMPARE(doc.descuento, d("1"));
        QCOMPARE(doc.total, d("198.96"));
        QCOMPARE(doc.moneda, QStringLiteral("AMD"));
        QCOMPARE(nombreClase(doc.tipo, doc.categoria), QStringLiteral("Factura"));
        QCOMPARE(nombreEstatus(doc.estatus), QStringLiteral("Vigente"));
        // The SAT status is still empty here because estadoAnteElSat, which stores it, runs later.
        QVERIFY(doc.sat.vacio());
        QVERIFY(!doc.nombreReceptor.isEmpty());
    }

    // Status filters follow the program's statuses; a cancellation under
    // way is still in force.
    void situaciones()
    {
        const int nota = m_docs->id(E01), nomina = m_docs->id(N01), factura = m_docs->id(I01);
        // Changes three statuses directly. The loop at the end sets all three back to active,
        // because later tests expect every sample to be in force.
        QVERIFY(m_docs->ponEstatus(nota, TComprobante::ESTADO_FACTURA_CANCELADA));
        QVERIFY(m_docs->ponEstatus(nomina, TComprobante::ESTADO_FACTURA_POR_TIMBRAR));
        QVERIFY(m_docs->ponEstatus(factura, TComprobante::ESTADO_FACTURA_CANCELACION_EN_PROCESO));
        const auto deSituacion = [this](Situacion s) {
            TFiltro f;
            f.situacion = s;
            return nombres(f);
        };
        QCOMPARE(deSituacion(Situacion::Canceladas), QStringList{E01});
        QCOMPARE(deSituacion(Situacion::PorTimbrar), QStringList{N01});
        // I01 is in a cancellation under way, yet a filter for documents in force still takes it.
        QVERIFY(deSituacion(Situacion::Vigentes).contains(I01));
        QVERIFY(!deSituacion(Situacion::Vigentes).contains(E01));
        QCOMPARE(deSituacion(Situacion::Todas).size(), m_docs->ids().size());
        // Totals count what the filter takes: the cancelled note is out.
        TFiltro f;
        f.desde = QDate(2026, 2, 1);
        f.hasta = QDate(2026, 2, 28);
        // The only sample in February 2026 is the credit note E01, which the totals test shows as
        // -928.00. Once it is cancelled, the default filter leaves that month with no groups at
        // all.
        QVERIFY(totales(con(), negocio(), f, Agrupacion::Mes).grupos.isEmpty());
        for (const int id : {nota, nomina, factura})
            QVERIFY(m_docs->ponEstatus(id, TComprobante::ESTADO_FACTURA_ACTIVA));
    }

    // One aggregation per kind: amounts in pesos at each document's rate,
    // credit notes subtracted, taxes by name and kind.
    void totalesPorMesYCliente()
    {
        TFiltro facturas;
        facturas.clase = Clase::Facturas;
        // Groups come back in ascending month order, with a Spanish month label for each group.
        const TTotales mes = totales(con(), negocio(), facturas, Agrupacion::Mes);
        QStringList claves;
        for (const TTotal &t : mes.grupos)
            claves << t.clave;
        QCOMPARE(claves,
                 (QStringList{QStringLiteral("2017-06"), QStringLiteral("2020-01"), QStringLiteral("2022-10"),
                              QStringLiteral("2024-06"), QStringLiteral("2025-01"), QStringLiteral("2025-02")}));
        const TTotal &junio17 = mes.grupos[0];
        QCOMPARE(junio17.etiqueta, QStringLiteral("junio 2017"));
        QCOMPARE(junio17.total, d("2382870"));
        QCOMPARE(junio17.subtotal, d("2269400"));
        // This sample transfers ISR (001) and withholds IVA (002).
        QCOMPARE(junio17.trasladados, (QMap<QString, TDecimal>{{QStringLiteral("ISR"), d("363104")}}));
        QCOMPARE(junio17.retenidos, (QMap<QString, TDecimal>{{QStringLiteral("IVA"), d("249634")}}));
        const TTotal &febrero25 = mes.grupos[5];
        QCOMPARE(febrero25.descuento, d("956.04"));
        QCOMPARE(febrero25.documentos, 1);
        // The general row adds up the six invoices across every month group.
        QCOMPARE(mes.general.total, d("2402439.19"));
        QCOMPARE(mes.general.documentos, 6);
        QVERIFY(mes.impuestosTrasladados.contains(QStringLiteral("IVA")));
        QVERIFY(mes.impuestosRetenidos.contains(QStringLiteral("ISR")));

        const TTotales cliente = totales(con(), negocio(), facturas, Agrupacion::Cliente);
        // Two invoices belong to this client. With June 2017 at 2382870, the other one adds
        // 1000.00 to reach 2383870.00, and the general total is the same whether grouped by month
        // or by client.
        QCOMPARE(cliente.grupos.first().clave, QStringLiteral("COSC8001137NA"));
        QCOMPARE(cliente.grupos.first().total, d("2383870.00"));
        QCOMPARE(cliente.grupos.first().documentos, 2);
        QCOMPARE(cliente.general.total, mes.general.total);

        // The credit note takes away; a document in dollars counts in pesos.
        TFiltro todo;
        const TTotales todos = totales(con(), negocio(), todo, Agrupacion::Mes);
        for (const TTotal &t : todos.grupos)
            if (t.clave == QLatin1String("2026-02"))
                QCOMPARE(t.total, d("-928.00"));
        // Imports one more sample and rewrites its currency and rate in SQL, so the sample itself
        // stays unchanged while the stored document becomes a dollar invoice.
        QVERIFY(m_docs->importa(QStringLiteral("v40-ingreso-05-iva-tasa0.xml")));
        QSqlQuery q(con().baseDatos());
        QVERIFY(q.exec(QStringLiteral("UPDATE COMPROBANTE SET MONEDA = 'USD', TIPODECAMBIO = 17.5 WHERE "
                                      "IDCOMPROBANTE = %1")
                           .arg(m_docs->id(QStringLiteral("v40-ingreso-05-iva-tasa0.xml")))));
        // Totals taken after the change include the new invoice converted to pesos. The listing
        // below still shows that invoice's total in its own currency.
        const TTotales conDolares = totales(con(), negocio(), facturas, Agrupacion::Cliente);
        const auto doc = documentos(
            con(), negocio(),
            [] {
                TFiltro f;
                f.clase = Clase::Facturas;
                return f;
            }(),
            Orden::Fecha, true, {}, 100);
        TDecimal totalUsd;
        for (const TDocumento &x : doc.filas)
            if (x.moneda == QLatin1String("USD"))
                totalUsd = x.total;
        QVERIFY(!totalUsd.esCero());
        // The difference must equal the dollar total times 17.5, rounded to two places; an invoice
        // added without conversion would differ by its unconverted amount.
        QCOMPARE(conDolares.general.total - mes.general.total, TDecimal::producto(totalUsd, d("17.5"))->redondea(2));
    }

    // Payroll with its sums from the receipts' rows and the period from the
    // complement.
    void nomina()
    {
        TFiltroPeriodo f;
        // A default period filter with no mark returns both receipts, the April 2026 one first.
        const TPaginaNomina p = recibosNomina(con(), negocio(), f, {}, 10);
        QCOMPARE(p.filas.size(), 2);
        const TReciboNomina &abril = p.filas[0];
        QCOMPARE(abril.id, m_docs->id(N01));
        QCOMPARE(abril.fechaPago, QDate(2026, 4, 27));
        QCOMPARE(abril.inicio, QDate(2026, 4, 16));
        QCOMPARE(abril.fin, QDate(2026, 4, 30));
        QCOMPARE(abril.percepciones, d("5186.10"));
        // The April receipt nets 5186.10 − 741.10 = 4445.00; the July one below nets 3871.74 −
        // 1838.57 + 0.83 = 2034.00, which matches its total.
        QCOMPARE(abril.deducciones, d("741.10"));
        QCOMPARE(abril.numEmpleado, QStringLiteral("001"));
        // The receipt's own receiver, not the client record its generic RFC shares.
        QCOMPARE(abril.empleado, QStringLiteral("EMPLEADO DEMO PRUEBAS"));
        const TReciboNomina &julio = p.filas[1];
        QCOMPARE(julio.percepciones, d("3871.74"));
        QCOMPARE(julio.deducciones, d("1838.57"));
        QCOMPARE(julio.otrosPagos, d("0.83"));
        QCOMPARE(julio.total, d("2034.00"));
        // One per page, by keyset.
        const TPaginaNomina uno = recibosNomina(con(), negocio(), f, {}, 1);
        QVERIFY(uno.hayMas);
        const TPaginaNomina dos = recibosNomina(con(), negocio(), f, uno.ultima, 1);
        QCOMPARE(dos.filas.size(), 1);
        QCOMPARE(dos.filas.first().id, julio.id);
        QVERIFY(!dos.hayMas);
        f.desde = QDate(2026, 1, 1);
        // From 1 January 2026 only the April receipt is left, so the July receipt falls before
        // that date.
        QCOMPARE(recibosNomina(con(), negocio(), f, {}, 10).filas.size(), 1);
        // By a part of the employee's CURP, which the RFC does not hold.
        f.desde = {};
        f.persona = QStringLiteral("hdfxxx01");
        // The CURP fragment matches both receipts, and a text no receipt holds matches none.
        QCOMPARE(recibosNomina(con(), negocio(), f, {}, 10).filas.size(), 2);
        f.persona = QStringLiteral("nadie así");
        QCOMPARE(recibosNomina(con(), negocio(), f, {}, 10).filas.size(), 0);
    }

    // Each paid invoice with what is left of it now; the PPD invoices still
    // owed, oldest first.
    void pagosYPendientes()
    {
        // Three applied payments in all, the P02 receipt's first and P01's last.
        const TPaginaPagos p = pagosAplicados(con(), negocio(), {}, {}, 10);
        QCOMPARE(p.filas.size(), 3);
        QCOMPARE(p.filas[0].idRecibo, m_docs->id(P02));
        QCOMPARE(p.filas[2].idRecibo, m_docs->id(P01));
        const TPagoAplicado &pago = p.filas[2];
        QCOMPARE(pago.uuidFactura.toLower(), QStringLiteral("6d7434a6-e3f2-47ad-9e4c-08849946afa0"));
        QCOMPARE(pago.serieFactura, QStringLiteral("A"));
        QCOMPARE(pago.pagado, d("17852.75"));
        QCOMPARE(pago.insoluto, d("0"));
        QCOMPARE(pago.parcialidad, 1);
        QVERIFY(pago.saldoActual.has_value());
        // Current balance of the invoice less the amount paid: 13851.27 − 17852.75 = −4001.48.
        QCOMPARE(*pago.saldoActual, d("13851.27") - d("17852.75"));
        // Invoices this company does not hold have no balance here.
        QVERIFY(!p.filas[0].saldoActual.has_value());

        // I08 comes before I07 in the list of owed invoices, and a page of one then carries on
        // from its mark to I07.
        const TPaginaPendientes pend = facturasPendientes(con(), negocio(), {}, {}, 10);
        QList<int> ids;
        for (const TFacturaPendiente &f : pend.filas)
            ids << f.id;
        QCOMPARE(ids, (QList<int>{m_docs->id(I08), m_docs->id(I07)}));
        QCOMPARE(pend.filas[1].saldo, d("1191.95"));
        const TPaginaPendientes primera = facturasPendientes(con(), negocio(), {}, {}, 1);
        QVERIFY(primera.hayMas);
        const TPaginaPendientes segunda = facturasPendientes(con(), negocio(), {}, primera.ultima, 1);
        QCOMPARE(segunda.filas.size(), 1);
        QCOMPARE(segunda.filas.first().id, m_docs->id(I07));
    }

    // The SAT's answer for each document, kept with the date asked; a
    // failure is that document's alone; the requests are paced.
    void estadoAnteElSat()
    {
        Soporte::PacSimulado pac;
        // Builds one SAT answer for the simulated service: issuer, receiver and total as declared,
        // the status, and whether the document can be cancelled.
        const auto declarado = [](const char *re, const char *rr, const char *tt, const char *estado) {
            return QJsonObject{{QStringLiteral("re"), QLatin1String(re)},
                               {QStringLiteral("rr"), QLatin1String(rr)},
                               {QStringLiteral("tt"), QLatin1String(tt)},
                               {QStringLiteral("Estado"), QLatin1String(estado)},
                               {QStringLiteral("EsCancelable"), QStringLiteral("Cancelable sin aceptación")}};
        };
        // Keyed by UUID. The entry with "falla" makes the query for that document fail, and the
        // last entry's declared total, 999.00, differs from that document's own total of 198.96,
        // so the query finds no match.
        QJsonObject estados{{QStringLiteral("C2832671-DA6D-11EF-A83D-00155D012007"),
                             declarado("ISD950921HE5", "COSC8001137NA", "1000.00", "Vigente")},
                            {QStringLiteral("6F35D3B5-3651-5370-BC2C-14CDBE384CD7"),
                             declarado("EKU9003173C9", "MCI7306249Y1", "3327.01", "Cancelado")},
                            {QStringLiteral("1E5A6E1B-9C1B-5319-BFED-123BD143A310"),
                             QJsonObject{{QStringLiteral("falla"), QStringLiteral("Servicio no disponible")}}},
                            // Declared with another total: the SAT does not find it.
                            {QStringLiteral("96b0ed9e-4f1a-43b0-b720-f77663891c68"),
                             declarado("EKU9003173C9", "URE180429TM6", "999.00", "Vigente")}};
        QVERIFY(pac.inicia({{QStringLiteral("cuenta"), QJsonObject{}}, {QStringLiteral("estadosSat"), estados}}));
        // Lets the service address use plain HTTP, which the simulated PAC serves, and gives each
        // request a five-second limit.
        TSettings::guarda(Ajuste::WsPermiteHttp, true);
        TSettings::guarda(Ajuste::SatConsultaTiempoLimiteSegundos, 5);

        TEstadosSat sat(con(), negocio(), pac.direccionConsultaSat());
        // No pause between requests keeps the test fast; pacing is checked further down with a
        // pause set.
        sat.setPausa(0);
        const QList<int> ids{m_docs->id(I01), m_docs->id(I02), m_docs->id(I07), m_docs->id(I08)};
        QList<int> oidos;
        // The listener is called once per document in order and returns true to keep going.
        const QList<TResultadoSat> r = sat.consulta(ids, [&](const TResultadoSat &x) {
            oidos << x.id;
            return true;
        });
        QCOMPARE(oidos, ids);
        QCOMPARE(r.size(), 4);
        QVERIFY2(r[0].hecho, qPrintable(r[0].error));
        QCOMPARE(r[0].estado.estado, QStringLiteral("Vigente"));
        QCOMPARE(r[1].estado.estado, QStringLiteral("Cancelado"));
        // The third document failed, yet the fourth still got an answer, so one failure does not
        // stop the rest.
        QVERIFY(!r[2].hecho);
        QVERIFY2(r[2].error.contains(QStringLiteral("Servicio no disponible")), qPrintable(r[2].error));
        QVERIFY(r[3].hecho);
        QCOMPARE(r[3].estado.estado, QStringLiteral("No Encontrado"));

        // Kept, shown with the documents, and rewritten (not added) when asked again.
        const TEstadoGuardado guardado = estadoGuardado(con(), negocio(), m_docs->id(I02));
        QCOMPARE(guardado.estado, QStringLiteral("Cancelado"));
        QCOMPARE(guardado.esCancelable, QStringLiteral("Cancelable sin aceptación"));
        // The stored date is the time of the query, checked within ten minutes of now.
        QVERIFY(qAbs(guardado.fecha.secsTo(QDateTime::currentDateTime())) < 600);
        // A failed query stores nothing for that document.
        QVERIFY(estadoGuardado(con(), negocio(), m_docs->id(I07)).vacio());
        TFiltro f;
        f.cliente = QStringLiteral("MCI7306249Y1");
        QCOMPARE(documentos(con(), negocio(), f, Orden::Fecha, true, {}, 5).filas.first().sat.estado,
                 QStringLiteral("Cancelado"));
        estados[QStringLiteral("6F35D3B5-3651-5370-BC2C-14CDBE384CD7")] = declarado("EKU9003173C9", "MCI7306249Y1",
                                                                                    "3327.01", "Vigente");
        QVERIFY(pac.inicia({{QStringLiteral("cuenta"), QJsonObject{}}, {QStringLiteral("estadosSat"), estados}}));
        // Asking again after the service changes its answer overwrites the stored status.
        QVERIFY(sat.consulta(m_docs->id(I02)).hecho);
        QCOMPARE(estadoGuardado(con(), negocio(), m_docs->id(I02)).estado, QStringLiteral("Vigente"));
        QSqlQuery q(con().baseDatos());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTEETIQUETA")) && q.next());
        // Three rows: the three successful queries each stored one. The repeated query for I02
        // replaced its row instead of adding a fourth.
        QCOMPARE(q.value(0).toInt(), 3);

        // Stopped by the listener: nothing after it is asked.
        int vistos = 0;
        // The listener returns true for the first result and false for the second, so exactly two
        // results come back.
        QCOMPARE(sat.consulta(ids, [&](const TResultadoSat &) { return ++vistos < 2; }).size(), 2);

        // Paced: three requests take at least two pauses.
        sat.setPausa(300);
        QElapsedTimer reloj;
        reloj.start();
        sat.consulta(QList<int>{m_docs->id(I01), m_docs->id(I02), m_docs->id(I08)});
        // Three requests with a 300 ms pause need at least two pauses, 600 ms in all.
        QVERIFY(reloj.elapsed() >= 600);

        // A request that never answers fails within the time limit; the rest go on.
        QJsonObject conFalla = pac.estado();
        // Takes the current service state and makes it stay silent once on a status query. With a
        // one-second limit the first request times out and the second is answered.
        conFalla[QStringLiteral("fallas")] = QJsonObject{
            {QStringLiteral("Consulta"),
             QJsonObject{{QStringLiteral("luego"), QStringLiteral("callar")}, {QStringLiteral("veces"), 1}}}};
        QVERIFY(pac.inicia(conFalla));
        TSettings::guarda(Ajuste::SatConsultaTiempoLimiteSegundos, 1);
        TEstadosSat lento(con(), negocio(), pac.direccionConsultaSat());
        lento.setPausa(0);
        const QList<TResultadoSat> r2 = lento.consulta(QList<int>{m_docs->id(I01), m_docs->id(I02)});
        QVERIFY(!r2[0].hecho);
        QVERIFY(!r2[0].error.isEmpty());
        QVERIFY2(r2[1].hecho, qPrintable(r2[1].error));

        // Documents without a stamp are not asked for.
        TFiltro todos;
        // Here every sample has a stamp, so the default filter yields one id per sample.
        const QList<int> delFiltro = TEstadosSat::idsDelFiltro(con(), negocio(), todos);
        QCOMPARE(delFiltro.size(), m_docs->ids().size());
    }

    // The stored bytes, a saved copy, and a PDF printed for a 4.0 document.
    void xmlYPdf()
    {
        const int id = m_docs->id(I02);
        // Compares byte for byte with the source file, so the stored XML must keep its exact
        // bytes, not a re-serialised copy.
        const QByteArray original = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + I02));
        QCOMPARE(xmlOriginal(con(), negocio(), id), original);
        QTemporaryDir dir;
        const QString copia = dir.filePath(QStringLiteral("copia.xml"));
        guardaXml(con(), negocio(), id, copia);
        QCOMPARE(Soporte::leeArchivo(copia), original);
        // Saving into a folder that does not exist throws TError instead of failing silently.
        QVERIFY_THROWS_EXCEPTION(TError, guardaXml(con(), negocio(), id, dir.filePath(QStringLiteral("no/hay/a.xml"))));
        // The same id read under another company throws, so a document is only reachable through
        // the company that owns it.
        QVERIFY_THROWS_EXCEPTION(TError, xmlOriginal(con(), negocio() + 1, id));
        // A 3.3 document without a stored PDF is not printed again.
        QVERIFY_THROWS_EXCEPTION(TError, pdf(con(), negocio(), m_docs->id(V33), dir.path()));
    }

    // A new company has the dates' index; one made before it gets it.
    void indiceDeFechas()
    {
        // Counts the index in Firebird's RDB$INDICES. It returns -1 if the query fails, which sets
        // that case apart from both 0 and 1.
        const auto indices = [this] {
            QSqlQuery q(con().baseDatos());
            return q.exec(
                       QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_COMPROBANTE_FECHA'"))
                           && q.next()
                       ? q.value(0).toInt()
                       : -1;
        };
        QCOMPARE(indices(), 1);
        QSqlQuery q(con().baseDatos());
        QVERIFY(q.exec(QStringLiteral("DROP INDEX IX_COMPROBANTE_FECHA")));
        QCOMPARE(indices(), 0);
        // preparaBase recreates the dropped index, and a second call still succeeds with the index
        // present. The listing afterwards confirms queries still work.
        QVERIFY(preparaBase(con(), negocio()));
        QCOMPARE(indices(), 1);
        QVERIFY(preparaBase(con(), negocio()));
        QCOMPARE(nombres(TFiltro()).size(), m_docs->ids().size());
    }

    // Without the reports right nothing is read.
    void sinPermiso()
    {
        // Saves the current permission level so it can be restored, because the level set below
        // applies to the whole global user.
        const QString antes = Sistema::UsuarioNegocio->getNivelpermiso();
        const QString rfc = m_docs->empresa().datos().rfc;
        // The encrypted level is built from the company RFC and a program constant; every report
        // call below must reject it.
        Sistema::UsuarioNegocio->setNivelpermiso(
            Signer().crypt(rfc + Constantes::USR_PASS + QStringLiteral("|-1|0|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE")));
        // True only when the call throws TError; a call that returns normally counts as allowed.
        const auto rechazado = [](const std::function<void()> &f) {
            try {
                f();
            } catch (const TError &) {
                return true;
            }
            return false;
        };
        TFiltro f;
        const int id = m_docs->id(I01);
        const QList<bool> r{
            rechazado([&] { documentos(con(), negocio(), f, Orden::Fecha, true, {}, 5); }),
            rechazado([&] { cuenta(con(), negocio(), f); }),
            rechazado([&] { totales(con(), negocio(), f, Agrupacion::Mes); }),
            rechazado([&] { recibosNomina(con(), negocio(), {}, {}, 5); }),
            rechazado([&] { pagosAplicados(con(), negocio(), {}, {}, 5); }),
            rechazado([&] { facturasPendientes(con(), negocio(), {}, {}, 5); }),
            rechazado([&] { xmlOriginal(con(), negocio(), id); }),
            rechazado([&] { TEstadosSat(con(), negocio(), QStringLiteral("http://127.0.0.1:9/")).consulta({id}); }),
            rechazado([&] { estadoGuardado(con(), negocio(), id); }),
            rechazado([&] { preparaBase(con(), negocio()); })};
        // Restores the level before comparing, so a failed comparison does not leave the
        // restricted level in place; the final count shows access is back.
        Sistema::UsuarioNegocio->setNivelpermiso(antes);
        QCOMPARE(r, QList<bool>(10, true));
        QCOMPARE(cuenta(con(), negocio(), f), m_docs->ids().size());
    }
};

// Runs the tests with a QCoreApplication and no GUI. The included moc file supplies the
// meta-object code this class needs, since Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstReportes)
#include "tst_reportes.moc"
