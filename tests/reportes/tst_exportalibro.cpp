// The spreadsheets of the reports, read back by another reader (Python's
// openpyxl): every cell against what the reports' queries returned and, for
// the stored samples, against their own XML; the file whole or not there at
// all when the export is cancelled, the folder cannot take it or the disk
// fills up.
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Consulta.h"
#include "DocumentosPrueba.h"
#include "Errores.h"
#include "ExportaLibro.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Constantes;
using namespace Reportes;

// Lets the filter, order and grouping types be data-table columns that QFETCH can read.
Q_DECLARE_METATYPE(Reportes::TFiltro)
Q_DECLARE_METATYPE(Reportes::Orden)
Q_DECLARE_METATYPE(Reportes::Agrupacion)

namespace {

// Prints each sheet as JSON: its name, frozen cell, filter range, column
// widths and every cell with its kind, value, number format and weight.
// Dates come back as the reader sees them (a date cell, rounded to seconds).
const char *const kLector = R"(
import datetime, json, sys
import openpyxl
libro = openpyxl.load_workbook(sys.argv[1])
def celda(c):
    v = c.value
    if v is None:
        return None
    if isinstance(v, datetime.datetime):
        v = (v + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
        t, v = 'fecha', v.isoformat()
    elif isinstance(v, bool):
        t = 'otro'
    elif isinstance(v, (int, float)):
        t = 'numero'
    elif isinstance(v, str):
        t = 'texto'
    else:
        t, v = 'otro', str(v)
    return {'t': t, 'v': v, 'f': c.number_format, 'b': bool(c.font is not None and c.font.b)}
hojas = []
for h in libro.worksheets:
    hojas.append({
        'nombre': h.title,
        'congelado': h.freeze_panes,
        'filtro': h.auto_filter.ref,
        'anchos': {k: d.width for k, d in h.column_dimensions.items() if d.customWidth},
        'filas': [[celda(c) for c in fila] for fila in h.iter_rows()],
    })
print(json.dumps({'hojas': hojas}))
)";

// Runs the kLector script on the workbook and returns its parsed JSON. On failure it returns an
// object whose only key is "error", holding stderr or the JSON parser's message, so callers test
// for that key.
QJsonObject leeLibro(const QString &ruta)
{
    // Debian's interpreter, the one python3-openpyxl is installed for, before
    // any other on the PATH.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("python3 no está instalado")}};
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kLector), ruta});
    // Waits up to three minutes because the bulk tests read sheets with thousands of rows. A
    // timeout, a crash or a non-zero exit (for instance when openpyxl cannot be imported) all
    // report stderr.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(p.readAllStandardOutput(), &e);
    // Empty or truncated output is not an object, so it is reported with the parser's message.
    if (!d.isObject())
        return {{QStringLiteral("error"), e.errorString()}};
    return d.object();
}

// What a folder holds, hidden files included.
QStringList contenido(const QString &carpeta)
{
    // Exports are checked by comparing this list exactly, so any stray temporary entry fails the
    // comparison, dotfiles included.
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Bytes still held by files of `carpeta` this process has open (a deleted
// temporary file keeps its disk space while a descriptor is open on it).
qint64 bytesAbiertos(const QString &carpeta)
{
    qint64 bytes = 0;
    // The canonical path lets the match work when the temporary folder is reached through a
    // symlink. The trailing slash keeps a sibling folder that shares the prefix from matching.
    const QString prefijo = QFileInfo(carpeta).canonicalFilePath() + QLatin1Char('/');
    // Each entry is a descriptor number whose link target is the open file's path. For an unlinked
    // file that path still starts with the folder, with " (deleted)" appended by Linux.
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
        const QString enlace = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
        struct stat st {};
        // fstat reads the size through the descriptor itself, so a file already removed from the
        // folder is still counted.
        if (enlace.startsWith(prefijo) && ::fstat(fd.toInt(), &st) == 0)
            bytes += st.st_size;
    }
    return bytes;
}

// Millionths of an amount, exactly.
qint64 millonesimas(const TDecimal &d)
{
    // Fixing six decimals and dropping the point yields an integer: 12.5 becomes "12.500000", then
    // 12500000, and -3.25 becomes -3250000.
    return d.texto(6).remove(QLatin1Char('.')).toLongLong();
}
qint64 millonesimas(const QString &texto)
{
    // Returns -1 for text that TDecimal::lee rejects.
    const auto d = TDecimal::lee(texto);
    return d ? millonesimas(*d) : -1;
}
qint64 millonesimas(const QJsonValue &celda)
{
    // The reader gives a double. Scaling by a million and rounding to the nearest integer brings
    // it to the other overloads' scale and absorbs binary error: 1234.56 gives 1234560000.
    return qRound64(celda.toObject().value(QStringLiteral("v")).toDouble() * 1e6);
}

QString fechaIso(const QDateTime &d)
{
    // This is the isoformat() text the reader prints for a date cell. The format drops any
    // milliseconds of the expected time instead of rounding them.
    return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// These are the headers of columns A to N of the documents sheet, in order; comparaDocumentos
// checks each header cell against them, including bold.
const QStringList kTitulosDocumentos = {
    QStringLiteral("Fecha"),      QStringLiteral("Tipo"),         QStringLiteral("Serie"),
    QStringLiteral("Folio"),      QStringLiteral("UUID"),         QStringLiteral("RFC receptor"),
    QStringLiteral("Receptor"),   QStringLiteral("Subtotal"),     QStringLiteral("Descuento"),
    QStringLiteral("Total"),      QStringLiteral("Moneda"),       QStringLiteral("Estatus"),
    QStringLiteral("Estado SAT"), QStringLiteral("Consultado el")};
// The number formats are compared as literal strings, so an equivalent but differently written
// format fails.
const QString kImporte = QStringLiteral("#,##0.00");
const QString kEntero = QStringLiteral("#,##0");
const QString kFecha = QStringLiteral("dd/mm/yyyy hh:mm:ss");
// Only the rows multiplica makes carry this series, so filtering on it isolates the bulk copies
// from the samples.
const QString kSerieMuchos = QStringLiteral("MUCHOS");

} // namespace

// The slots run in declaration order against one shared database. The rows that multiplica adds in
// muchasFilas and later remain, so every later export with a broad filter includes them.
class TstExportaLibro : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and reset in cleanupTestCase; negocio() needs it, so the helpers are
    // valid only between the two.
    std::unique_ptr<DocumentosPrueba> m_docs;
    QDateTime m_consulta; // when the SAT was asked about the sample that has an answer kept
    // The key of the sample that receives the kept SAT answer.
    int m_conSat = 0;

    TConexionSesion &conexion() { return *Sistema::Conexion; }
    int negocio() const { return m_docs->idNegocio(); }

    // Every document of the filter, as the list pages them.
    QList<TDocumento> todos(const TFiltro &f, Orden orden, bool descendente)
    {
        // The pages are collected into the full list the export must reproduce, in the same order.
        QList<TDocumento> r;
        TMarca marca;
        for (;;) {
            // Each call resumes after the previous page's last row (marca), with 700 as the page
            // argument. A default marca starts from the beginning.
            const TPaginaDocumentos p = Reportes::documentos(conexion(), negocio(), f, orden, descendente, marca, 700);
            r += p.filas;
            if (!p.hayMas)
                return r;
            // The next page starts after this page's last row, so no row is repeated or skipped
            // between pages.
            marca = p.ultima;
        }
    }

    // The one sheet of an exported file, or a failure.
    static QJsonObject hojaUnica(const QString &ruta, const QString &nombre)
    {
        // Any failure returns an empty object and logs the reason, so callers only need
        // QVERIFY(!hoja.isEmpty()).
        const QJsonObject libro = leeLibro(ruta);
        if (libro.contains(QStringLiteral("error"))) {
            qWarning("%s", qPrintable(libro.value(QStringLiteral("error")).toString()));
            return {};
        }
        const QJsonArray hojas = libro.value(QStringLiteral("hojas")).toArray();
        // An extra sheet or another sheet name also counts as failure.
        if (hojas.size() != 1 || hojas.at(0).toObject().value(QStringLiteral("nombre")).toString() != nombre) {
            // Only the first 300 bytes of the compact JSON are logged, so a large workbook cannot
            // flood the output.
            qWarning("hojas: %s", QJsonDocument(libro).toJson(QJsonDocument::Compact).left(300).constData());
            return {};
        }
        return hojas.at(0).toObject();
    }

    static QString texto(const QJsonValue &celda)
    {
        // Only a text cell yields its value. Empty, number and date cells give an empty string, so
        // a number written as text is told apart from a real number.
        const QJsonObject o = celda.toObject();
        return o.value(QStringLiteral("t")).toString() == QLatin1String("texto")
                   ? o.value(QStringLiteral("v")).toString()
                   : QString();
    }

    // A text cell with that text, or an empty one when the text is empty.
    static bool esTexto(const QJsonValue &celda, const QString &esperado)
    {
        // An empty expected text requires an empty cell (JSON null from the reader), not a cell
        // holding an empty string.
        if (esperado.isEmpty())
            return celda.isNull();
        return texto(celda) == esperado;
    }
    static bool esImporte(const QJsonValue &celda, const TDecimal &esperado, bool negrita = false)
    {
        const QJsonObject o = celda.toObject();
        // Kind, number format, value in millionths and weight must all match; negrita is true only
        // for a totals sheet's general row.
        return o.value(QStringLiteral("t")).toString() == QLatin1String("numero")
               && o.value(QStringLiteral("f")).toString() == kImporte && millonesimas(celda) == millonesimas(esperado)
               && o.value(QStringLiteral("b")).toBool() == negrita;
    }
    static bool esFecha(const QJsonValue &celda, const QDateTime &esperada)
    {
        // An invalid expected time means the cell must be empty, as for a document with no kept
        // SAT answer.
        if (!esperada.isValid())
            return celda.isNull();
        const QJsonObject o = celda.toObject();
        return o.value(QStringLiteral("t")).toString() == QLatin1String("fecha")
               && o.value(QStringLiteral("f")).toString() == kFecha
               && o.value(QStringLiteral("v")).toString() == fechaIso(esperada);
    }

    // The documents sheet against the documents, row by row.
    void comparaDocumentos(const QJsonObject &hoja, const QList<TDocumento> &esperados)
    {
        const QJsonArray filas = hoja.value(QStringLiteral("filas")).toArray();
        // The sheet holds one header row plus one row per document; an empty list still gives the
        // header row.
        QCOMPARE(filas.size(), esperados.size() + 1);
        const QJsonArray encabezado = filas.at(0).toArray();
        QCOMPARE(encabezado.size(), kTitulosDocumentos.size());
        for (qsizetype i = 0; i < kTitulosDocumentos.size(); ++i) {
            QCOMPARE(texto(encabezado.at(i)), kTitulosDocumentos.at(i));
            QVERIFY(encabezado.at(i).toObject().value(QStringLiteral("b")).toBool());
        }
        // The pane is frozen below the header, and the autofilter covers every written row: for
        // eleven documents the range is A1:N12.
        QCOMPARE(hoja.value(QStringLiteral("congelado")).toString(), QStringLiteral("A2"));
        QCOMPARE(hoja.value(QStringLiteral("filtro")).toString(), QStringLiteral("A1:N%1").arg(esperados.size() + 1));
        const QJsonObject anchos = hoja.value(QStringLiteral("anchos")).toObject();
        // The reader lists only columns with a custom width. A column without one reads as 0 here
        // and fails the check.
        for (char c = 'A'; c <= 'N'; ++c)
            QVERIFY2(anchos.value(QString(QLatin1Char(c))).toDouble() >= 8, qPrintable(QString(QLatin1Char(c))));
        QVERIFY(anchos.value(QStringLiteral("E")).toDouble() >= 36); // a UUID reads whole

        for (qsizetype i = 0; i < esperados.size(); ++i) {
            const TDocumento &d = esperados.at(i);
            const QJsonArray f = filas.at(i + 1).toArray();
            // Sheet rows count from 1 with the header on row 1, so list index i is sheet row i +
            // 2.
            const QByteArray donde = QStringLiteral("fila %1, comprobante %2").arg(i + 2).arg(d.id).toUtf8();
            QVERIFY2(esFecha(f.at(0), d.fecha), donde);
            QVERIFY2(esTexto(f.at(1), nombreClase(d.tipo, d.categoria)), donde);
            QVERIFY2(esTexto(f.at(2), d.serie), donde);
            QVERIFY2(esTexto(f.at(3), d.folio), donde);
            QVERIFY2(esTexto(f.at(4), d.uuid), donde);
            QVERIFY2(esTexto(f.at(5), d.rfcReceptor), donde);
            QVERIFY2(esTexto(f.at(6), d.nombreReceptor), donde);
            QVERIFY2(esImporte(f.at(7), d.subtotal), donde);
            QVERIFY2(esImporte(f.at(8), d.descuento), donde);
            QVERIFY2(esImporte(f.at(9), d.total), donde);
            QVERIFY2(esTexto(f.at(10), d.moneda), donde);
            QVERIFY2(esTexto(f.at(11), nombreEstatus(d.estatus)), donde);
            // The SAT columns are empty unless an answer is kept for the document; its time is
            // expected in local time.
            QVERIFY2(esTexto(f.at(12), d.sat.vacio() ? QString() : d.sat.estado), donde);
            QVERIFY2(esFecha(f.at(13), d.sat.vacio() ? QDateTime() : d.sat.fecha.toLocalTime()), donde);
            // Nothing beyond the last column.
            for (qsizetype k = kTitulosDocumentos.size(); k < f.size(); ++k)
                QVERIFY2(f.at(k).isNull(), donde);
        }
    }

    // The rows the bulk tests work on: copies of the samples (without their
    // XML) under their own series, spread over the following days, until
    // there are at least `n`.
    void multiplica(int n)
    {
        // Existing MUCHOS rows are counted first. Calling again with the same n then adds nothing,
        // and a larger n only tops the rows up.
        TFiltro f;
        f.serie = kSerieMuchos;
        f.situacion = Situacion::Todas;
        int hay = cuenta(conexion(), negocio(), f);
        TTransaccion t(conexion());
        QSqlQuery q(conexion().baseDatos());
        // Each execution copies the company's rows whose key lies between the smallest and largest
        // sample key. A copy is shifted forward by the given number of days and gets a fresh UUID,
        // the round number as folio, the MUCHOS series and a total raised by the given amount.
        QVERIFY(q.prepare(QStringLiteral(
            "INSERT INTO COMPROBANTE (FECHACREACION, SUBTOTAL, DESCUENTOGENERAL, MONEDA, TIPODECAMBIO, RFCRECEPTOR, "
            "VERSION, UUID, TOTAL, TIPOCOMPROBANTE, CATEGORIACOMPROBANTE, ESTATUS, FOLIO, SERIE, IDNEGOCIOFK, "
            "IDCLIENTEFK) SELECT DATEADD(DAY, CAST(? AS INTEGER), C.FECHACREACION), C.SUBTOTAL, C.DESCUENTOGENERAL, "
            "C.MONEDA, C.TIPODECAMBIO, C.RFCRECEPTOR, C.VERSION, UUID_TO_CHAR(GEN_UUID()), C.TOTAL + "
            "CAST(? AS DECIMAL(12,2)), C.TIPOCOMPROBANTE, C.CATEGORIACOMPROBANTE, C.ESTATUS, CAST(? AS VARCHAR(20)), "
            "?, C.IDNEGOCIOFK, C.IDCLIENTEFK FROM COMPROBANTE C WHERE C.IDCOMPROBANTE BETWEEN ? AND ? AND "
            "C.IDNEGOCIOFK = ?")));
        // The samples, by key: each copy reads eleven rows, not the company.
        const auto claves = m_docs->ids().values();
        // These bounds select the samples' rows; the copies get later keys and fall outside the
        // range.
        const int primera = *std::min_element(claves.begin(), claves.end());
        const int ultima = *std::max_element(claves.begin(), claves.end());
        // vuelta starts after the current row count. Its days, folios and increments therefore
        // never repeat values from an earlier call. The loop stops once the count reaches n, which
        // can exceed n by up to one round's rows.
        for (int vuelta = hay + 1; hay < n; ++vuelta) {
            q.addBindValue(vuelta);
            // The increment is written as hundredths: vuelta 123 gives "1.23" and vuelta 7 gives
            // "0.07". Copies of one sample therefore all have different totals.
            q.addBindValue(QStringLiteral("%1.%2").arg(vuelta / 100).arg(vuelta % 100, 2, 10, QLatin1Char('0')));
            q.addBindValue(QString::number(vuelta));
            q.addBindValue(kSerieMuchos);
            q.addBindValue(primera);
            q.addBindValue(ultima);
            q.addBindValue(negocio());
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            // A round that copied nothing would loop forever, so it fails the test instead.
            QVERIFY(q.numRowsAffected() > 0);
            hay += q.numRowsAffected();
        }
        // The prepared statement is released before the commit.
        q.finish();
        QVERIFY(t.commit());
    }

private slots:
    void initTestCase()
    {
        m_docs = std::make_unique<DocumentosPrueba>();
        // Every later test relies on all samples being stored, so one missing sample stops the run
        // here.
        QVERIFY2(m_docs->error().isEmpty(), qPrintable(m_docs->error()));
        // A cancelled one, and one with the SAT's answer kept.
        QVERIFY(m_docs->ponEstatus(m_docs->id(QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml")),
                                   TComprobante::ESTADO_FACTURA_CANCELADA));
        m_conSat = m_docs->id(QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"));
        // A fixed time with whole seconds, so the reader's rounded date cell can equal it exactly.
        m_consulta = QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15));
        TEstadoGuardado e;
        e.estado = QStringLiteral("Vigente");
        e.esCancelable = QStringLiteral("Cancelable sin aceptación");
        e.validacionEfos = QStringLiteral("200");
        e.fecha = m_consulta;
        TTransaccion t(conexion());
        // The company's SAT-answer label. The encoded answer is stored under it for m_conSat with
        // m_consulta as its modification time, in the same transaction.
        const int etiqueta = Consulta::etiquetaSat(conexion(), negocio(), true);
        conexion().ejecuta(QStringLiteral("INSERT INTO COMPROBANTEETIQUETA (VALOR, FECHAMODIFICACION, "
                                          "IDCOMPROBANTEFK, IDETIQUETAFK) VALUES (?, ?, ?, ?)"),
                           {Consulta::valorSat(e), m_consulta, m_conSat, etiqueta}, QStringLiteral("%1"));
        QVERIFY(t.commit());
    }

    void cleanupTestCase() { m_docs.reset(); }

    // Every cell of the documents sheet is what the list pages hold, in
    // their order, and each page is reported as it is written.
    void documentos_data()
    {
        QTest::addColumn<TFiltro>("filtro");
        QTest::addColumn<Orden>("orden");
        QTest::addColumn<bool>("descendente");
        // A default TFiltro is the list's default view. The other rows widen the situation, or
        // narrow it by class, status or a client no document has.
        TFiltro vigentes;
        TFiltro todas;
        todas.situacion = Situacion::Todas;
        TFiltro nomina = todas;
        nomina.clase = Clase::Nomina;
        TFiltro canceladas;
        canceladas.situacion = Situacion::Canceladas;
        TFiltro nadie = todas;
        nadie.cliente = QStringLiteral("NADIE-XYZ");
        QTest::newRow("predeterminado") << vigentes << Orden::Fecha << true;
        QTest::newRow("todas por total") << todas << Orden::Total << false;
        QTest::newRow("nómina por folio") << nomina << Orden::Folio << true;
        QTest::newRow("canceladas") << canceladas << Orden::Receptor << false;
        // A client that matches nothing gives a header-only sheet and a single progress call of
        // (0, 0).
        QTest::newRow("ninguno") << nadie << Orden::Fecha << true;
    }
    void documentos()
    {
        QFETCH(TFiltro, filtro);
        QFETCH(Orden, orden);
        QFETCH(bool, descendente);
        const QList<TDocumento> esperados = todos(filtro, orden, descendente);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("comprobantes.xlsx"));
        {
            // A file of the same name is replaced whole.
            QFile anterior(ruta);
            // An 8-byte placeholder at the path. The export must replace it whole, or the later
            // read of the workbook fails.
            QVERIFY(anterior.open(QIODevice::WriteOnly) && anterior.write("anterior") == 8);
        }
        QList<QPair<int, int>> avances;
        // The callback records every progress report and always lets the export continue.
        QVERIFY(exportaDocumentos(conexion(), negocio(), filtro, orden, descendente, ruta, [&](int hechos, int total) {
            avances.append({hechos, total});
            return true;
        }));
        // Only the target file is left in the folder, with no temporary file beside it.
        QCOMPARE(contenido(dir.path()), QStringList{QStringLiteral("comprobantes.xlsx")});
        // For these lists the export must report exactly once, with done equal to the total.
        QCOMPARE(avances, (QList<QPair<int, int>>{{int(esperados.size()), int(esperados.size())}}));
        const QJsonObject hoja = hojaUnica(ruta, QStringLiteral("Documentos"));
        QVERIFY(!hoja.isEmpty());
        comparaDocumentos(hoja, esperados);
        // Only this row of the table is checked: exactly one listed row shows Vigente, and its
        // consulted time is m_consulta.
        if (QLatin1String(QTest::currentDataTag()) == QLatin1String("todas por total")) {
            // The SAT's answer kept for one of them, and when it was asked.
            const QJsonArray filas = hoja.value(QStringLiteral("filas")).toArray();
            int vistas = 0;
            for (const QJsonValue &f : filas)
                if (esTexto(f.toArray().at(12), QStringLiteral("Vigente"))) {
                    QVERIFY(esFecha(f.toArray().at(13), m_consulta));
                    ++vistas;
                }
            QCOMPARE(vistas, 1);
        }
    }

    // The samples' own values, read from their XML, are in the sheet: the
    // list and the export agree with the documents, not only with each other.
    void valoresDeLasMuestras()
    {
        TFiltro todas;
        todas.situacion = Situacion::Todas;
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("muestras.xlsx"));
        // Exported with no progress callback, listing every situation, so each sample appears.
        QVERIFY(exportaDocumentos(conexion(), negocio(), todas, Orden::Fecha, true, ruta));
        const QJsonObject hoja = hojaUnica(ruta, QStringLiteral("Documentos"));
        QVERIFY(!hoja.isEmpty());
        QHash<QString, QJsonArray> porUuid;
        // Rows are keyed by the UUID column. The header row lands under the key "UUID", which no
        // sample's UUID equals.
        for (const QJsonValue &f : hoja.value(QStringLiteral("filas")).toArray())
            porUuid.insert(texto(f.toArray().at(4)), f.toArray());

        for (const QString &muestra : DocumentosPrueba::muestras()) {
            QDomDocument dom;
            // Parsed namespace-aware so that elementsByTagNameNS and localName work for both the
            // 3.3 and the 4.0 samples.
            QVERIFY(dom.setContent(Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + muestra)), true));
            const QDomElement raiz = dom.documentElement();
            const QDomElement timbre = raiz.elementsByTagNameNS(
                                               QStringLiteral("http://www.sat.gob.mx/TimbreFiscalDigital"),
                                               QStringLiteral("TimbreFiscalDigital"))
                                           .at(0)
                                           .toElement();
            // The sheet is expected to list UUIDs in upper case, so the stamp's UUID is
            // upper-cased before the lookup.
            const QString uuid = timbre.attribute(QStringLiteral("UUID")).toUpper();
            QVERIFY2(porUuid.contains(uuid), qPrintable(muestra));
            const QJsonArray f = porUuid.value(uuid);
            // Receptor is found by local name among the root's children, whichever prefix the
            // sample uses.
            QDomElement receptor = raiz.firstChildElement();
            while (!receptor.isNull() && receptor.localName() != QLatin1String("Receptor"))
                receptor = receptor.nextSiblingElement();
            // Stored, and listed, at the moment it was stamped.
            QVERIFY2(
                esFecha(f.at(0), QDateTime::fromString(timbre.attribute(QStringLiteral("FechaTimbrado")), Qt::ISODate)),
                qPrintable(muestra));
            QVERIFY2(esTexto(f.at(2), raiz.attribute(QStringLiteral("Serie"))), qPrintable(muestra));
            QVERIFY2(esTexto(f.at(3), raiz.attribute(QStringLiteral("Folio"))), qPrintable(muestra));
            QVERIFY2(esTexto(f.at(5), receptor.attribute(QStringLiteral("Rfc"))), qPrintable(muestra));
            // Amounts compare in millionths, so "1000.00" in the XML equals 1000 read from the
            // sheet.
            QCOMPARE(millonesimas(f.at(7)), millonesimas(raiz.attribute(QStringLiteral("SubTotal"))));
            QCOMPARE(millonesimas(f.at(9)), millonesimas(raiz.attribute(QStringLiteral("Total"))));
            QVERIFY2(esTexto(f.at(10), raiz.attribute(QStringLiteral("Moneda"))), qPrintable(muestra));
            const QString tipo = raiz.attribute(QStringLiteral("TipoDeComprobante"));
            // Each TipoDeComprobante maps to its class name; anything other than I, E or N is
            // expected to read as a payment.
            const QString clase = tipo == QLatin1String("I")   ? QStringLiteral("Factura")
                                  : tipo == QLatin1String("E") ? QStringLiteral("Nota de crédito")
                                  : tipo == QLatin1String("N") ? QStringLiteral("Nómina")
                                                               : QStringLiteral("Pago");
            QVERIFY2(esTexto(f.at(1), clase), qPrintable(muestra));
        }
    }

    // The totals sheets: one row per group with each tax in its own column,
    // and the general row in bold, each figure as totales() gave it.
    void totales_data()
    {
        QTest::addColumn<Agrupacion>("agrupacion");
        QTest::addColumn<TFiltro>("filtro");
        TFiltro vigentes;
        TFiltro todas;
        todas.situacion = Situacion::Todas;
        QTest::newRow("por mes") << Agrupacion::Mes << vigentes;
        QTest::newRow("por cliente") << Agrupacion::Cliente << vigentes;
        QTest::newRow("por mes, todas") << Agrupacion::Mes << todas;
        QTest::newRow("por cliente, todas") << Agrupacion::Cliente << todas;
    }
    void totales()
    {
        QFETCH(Agrupacion, agrupacion);
        QFETCH(TFiltro, filtro);
        const TTotales t = Reportes::totales(conexion(), negocio(), filtro, agrupacion);
        // A grouping with no groups would leave only the header and general rows, which would test
        // nothing.
        QVERIFY(!t.grupos.isEmpty());
        // The samples carry both, under the names the sheet is asked to show.
        QVERIFY(t.impuestosTrasladados.contains(QStringLiteral("IVA")));
        QVERIFY(t.impuestosRetenidos.contains(QStringLiteral("ISR")));

        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("totales.xlsx"));
        exportaTotales(t, agrupacion, ruta);
        QCOMPARE(contenido(dir.path()), QStringList{QStringLiteral("totales.xlsx")});
        const bool porMes = agrupacion == Agrupacion::Mes;
        const QJsonObject hoja = hojaUnica(ruta, porMes ? QStringLiteral("Totales por mes")
                                                        : QStringLiteral("Totales por cliente"));
        QVERIFY(!hoja.isEmpty());
        QCOMPARE(hoja.value(QStringLiteral("congelado")).toString(), QStringLiteral("A2"));

        // The label columns come first: one for a month, two (RFC, client) for a client. cifras is
        // their count and also the index of the first amount.
        QStringList titulos = porMes ? QStringList{QStringLiteral("Mes")}
                                     : QStringList{QStringLiteral("RFC"), QStringLiteral("Cliente")};
        const qsizetype cifras = titulos.size();
        titulos << QStringLiteral("Subtotal") << QStringLiteral("Descuento");
        // One column follows per transferred tax, then one per withheld tax, each in the order
        // totales() lists them.
        for (const QString &i : t.impuestosTrasladados)
            titulos << i + QStringLiteral(" trasladado");
        for (const QString &i : t.impuestosRetenidos)
            titulos << i + QStringLiteral(" retenido");
        titulos << QStringLiteral("Total") << QStringLiteral("Documentos");
        QVERIFY(titulos.contains(QStringLiteral("IVA trasladado")));
        QVERIFY(titulos.contains(QStringLiteral("ISR retenido")));

        const QJsonArray filas = hoja.value(QStringLiteral("filas")).toArray();
        // The sheet holds the header, one row per group and the general row last.
        QCOMPARE(filas.size(), t.grupos.size() + 2);
        QStringList leidos;
        for (const QJsonValue &c : filas.at(0).toArray()) {
            leidos << texto(c);
            QVERIFY(c.toObject().value(QStringLiteral("b")).toBool());
        }
        QCOMPARE(leidos, titulos);

        // These are running sums of the group rows per column after the labels. The list has one
        // slot more than the amounts because Documentos is counted among the columns but never
        // summed.
        QList<qint64> sumas(titulos.size() - cifras, 0);
        // g runs one past the groups, and that last pass checks the general row.
        for (qsizetype g = 0; g <= t.grupos.size(); ++g) {
            const bool general = g == t.grupos.size();
            const TTotal &x = general ? t.general : t.grupos.at(g);
            const QJsonArray f = filas.at(g + 1).toArray();
            const QByteArray donde = QStringLiteral("fila %1").arg(g + 2).toUtf8();
            QCOMPARE(f.size(), titulos.size());
            if (general) {
                QCOMPARE(texto(f.at(0)), QStringLiteral("Total general"));
                QVERIFY(f.at(0).toObject().value(QStringLiteral("b")).toBool());
            } else if (porMes) {
                QCOMPARE(texto(f.at(0)), x.etiqueta);
            } else {
                QVERIFY2(esTexto(f.at(0), x.clave), donde);
                QVERIFY2(esTexto(f.at(1), x.etiqueta), donde);
            }
            QList<TDecimal> importes{x.subtotal, x.descuento};
            for (const QString &i : t.impuestosTrasladados)
                importes << x.trasladados.value(i);
            for (const QString &i : t.impuestosRetenidos)
                importes << x.retenidos.value(i);
            importes << x.total;
            for (qsizetype k = 0; k < importes.size(); ++k) {
                QVERIFY2(esImporte(f.at(cifras + k), importes.at(k), general), donde);
                if (!general)
                    sumas[k] += millonesimas(f.at(cifras + k));
                else // the general row adds up the rows above it
                    QCOMPARE(millonesimas(f.at(cifras + k)), sumas.at(k));
            }
            // The document count follows the last amount as an integer-formatted number, bold only
            // on the general row.
            const QJsonObject cuenta = f.at(cifras + importes.size()).toObject();
            QCOMPARE(cuenta.value(QStringLiteral("t")).toString(), QStringLiteral("numero"));
            QCOMPARE(cuenta.value(QStringLiteral("v")).toInt(), x.documentos);
            QCOMPARE(cuenta.value(QStringLiteral("f")).toString(), kEntero);
            QCOMPARE(cuenta.value(QStringLiteral("b")).toBool(), general);
        }
        // The general count must equal cuenta() for the same filter, tying the totals sheet to the
        // list.
        QCOMPARE(t.general.documentos, cuenta(conexion(), negocio(), filtro));
    }

    // Thousands of rows: page after page, each reported, all of them in the
    // sheet in the list's order.
    void muchasFilas()
    {
        // Tops the MUCHOS copies up to at least 4500 so the export needs more than one page.
        multiplica(4500);
        TFiltro f;
        f.serie = kSerieMuchos;
        f.situacion = Situacion::Todas;
        const QList<TDocumento> esperados = todos(f, Orden::Fecha, false);
        QVERIFY(esperados.size() >= 4500);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("muchos.xlsx"));
        QList<QPair<int, int>> avances;
        QVERIFY(exportaDocumentos(conexion(), negocio(), f, Orden::Fecha, false, ruta, [&](int hechos, int total) {
            avances.append({hechos, total});
            return true;
        }));
        // There must be more than one report, each with the full total and strictly more rows done
        // than the previous one, ending at the total.
        QVERIFY(avances.size() > 1);
        for (qsizetype i = 0; i < avances.size(); ++i) {
            QCOMPARE(avances.at(i).second, int(esperados.size()));
            QVERIFY(avances.at(i).first > (i ? avances.at(i - 1).first : 0));
        }
        QCOMPARE(avances.last().first, int(esperados.size()));
        const QJsonObject hoja = hojaUnica(ruta, QStringLiteral("Documentos"));
        QVERIFY(!hoja.isEmpty());
        comparaDocumentos(hoja, esperados);
    }

    // Cancelled on the first page or after the last row: no file, no
    // temporary one, nothing held open, and a file already at the path
    // untouched.
    void cancelada_data()
    {
        QTest::addColumn<int>("enAvance");
        QTest::newRow("en la primera página") << 1;
        QTest::newRow("tras la última") << 0;
    }
    void cancelada()
    {
        QFETCH(int, enAvance);
        // The filter lists every situation, so the copies count and the export runs over several
        // pages.
        multiplica(4500);
        TFiltro f;
        f.situacion = Situacion::Todas;
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("anterior.xlsx"));
        {
            QFile anterior(ruta);
            QVERIFY(anterior.open(QIODevice::WriteOnly) && anterior.write("anterior") == 8);
        }
        int llamadas = 0;
        const bool hecho = exportaDocumentos(conexion(), negocio(), f, Orden::Fecha, true, ruta,
                                             [&](int hechos, int total) {
                                                 ++llamadas;
                                                 // With enAvance 1 the first report stops the export
                                                 // (1 < 1 is false). With 0 the export continues
                                                 // while hechos < total, so it stops only at the
                                                 // report where every row is written.
                                                 return enAvance ? llamadas < enAvance : hechos < total;
                                             });
        QVERIFY(!hecho);
        // The "after the last" case must have passed through earlier reports, so pages were really
        // written before the stop.
        QVERIFY(llamadas > (enAvance ? 0 : 1));
        // The placeholder survives byte for byte, and no descriptor of this process still holds a
        // deleted temporary file in the folder.
        QCOMPARE(contenido(dir.path()), QStringList{QStringLiteral("anterior.xlsx")});
        QCOMPARE(Soporte::leeArchivo(ruta), QByteArray("anterior"));
        QCOMPARE(bytesAbiertos(dir.path()), 0);
    }

    // A folder that cannot take the file: TError naming it, nothing left,
    // a file already at the path untouched.
    void sinCarpeta_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("documentos");
        for (const bool d : {true, false}) {
            const char *que = d ? "documentos" : "totales";
            QTest::addRow("%s, carpeta inexistente", que) << QStringLiteral("inexistente") << d;
            QTest::addRow("%s, un archivo por carpeta", que) << QStringLiteral("archivo") << d;
            QTest::addRow("%s, carpeta de solo lectura", que) << QStringLiteral("solo lectura") << d;
        }
    }
    void sinCarpeta()
    {
        QFETCH(QString, caso);
        QFETCH(bool, documentos);
        QTemporaryDir dir;
        // destino is made in every case, so the final check that it stays empty applies to all
        // three cases.
        QString carpeta = dir.filePath(QStringLiteral("destino"));
        QVERIFY(QDir().mkpath(carpeta));
        if (caso == QLatin1String("inexistente")) {
            // A path two levels down, neither of which exists.
            carpeta = dir.filePath(QStringLiteral("no/existe"));
        } else if (caso == QLatin1String("archivo")) {
            // A plain file stands where the folder should be.
            carpeta = dir.filePath(QStringLiteral("un archivo"));
            QFile f(carpeta);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        } else {
            // The superuser ignores mode bits, so the read-only case cannot fail and is skipped.
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            // The owner may list and enter the folder but not create in it.
            QVERIFY(QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QStringList antes = contenido(dir.path());
        const QString ruta = carpeta + QStringLiteral("/libro.xlsx");
        QString mensaje;
        try {
            if (documentos)
                exportaDocumentos(conexion(), negocio(), TFiltro{}, Orden::Fecha, true, ruta);
            else
                exportaTotales(Reportes::totales(conexion(), negocio(), TFiltro{}, Agrupacion::Mes), Agrupacion::Mes,
                               ruta);
        } catch (const TError &e) {
            mensaje = e.mensaje();
        }
        // Write permission is restored before any check, so QTemporaryDir can still remove the
        // folder when a check fails and returns early.
        QFile::setPermissions(dir.filePath(QStringLiteral("destino")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The message must start with the file error built from the path and the create reason;
        // text after that is allowed.
        QVERIFY2(mensaje.startsWith(ERR_LIBRO_ARCHIVO.arg(ruta, ERR_LIBRO_CREAR)), qPrintable(mensaje));
        QCOMPARE(contenido(dir.path()), antes);
        QVERIFY(contenido(dir.filePath(QStringLiteral("destino"))).isEmpty());
    }

    // The disk fills up while the rows are written: TError with the reason,
    // no file, no temporary one, no disk space kept by what was written.
    void discoLleno_data()
    {
        QTest::addColumn<bool>("documentos");
        QTest::newRow("documentos") << true;
        QTest::newRow("totales") << false;
    }
    void discoLleno()
    {
        QFETCH(bool, documentos);
        TFiltro f;
        f.situacion = Situacion::Todas;
        const TTotales t = Reportes::totales(conexion(), negocio(), f, Agrupacion::Cliente);
        // The company database keeps being read (and its files written in
        // place) below the limit; the sheet's rows go beyond it.
        rlim_t limite = 1024;
        if (documentos) {
            // A sheet row takes 600 bytes or more before it is compressed;
            // each row stored makes the database grow too.
            for (int vuelta = 0;; ++vuelta) {
                // Gives up after ten rounds instead of looping when the rows never outgrow the
                // limit.
                QVERIFY(vuelta < 10);
                // The limit is the database file's size plus 512 KiB. It is recomputed each round
                // because adding rows grows the database.
                limite = rlim_t(QFileInfo(m_docs->empresa().base()).size() + (1 << 19));
                const int filas = cuenta(conexion(), negocio(), f);
                // There are enough rows once 600 bytes each exceed the limit. For a 1 000 000-byte
                // limit that means more than 1666 rows.
                if (qint64(filas) * 600 > qint64(limite))
                    break;
                // Otherwise the copies grow to at least limit / 250 (4000 for a 1 000 000-byte
                // limit). multiplica counts only the MUCHOS rows, so the filter's count ends
                // higher.
                multiplica(int(limite / 250));
            }
        }
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("lleno.xlsx"));
        QString mensaje;
        {
            // The limit holds only inside this block, so the checks and the re-export below run
            // without it.
            const Soporte::LimiteArchivos lleno(limite);
            try {
                if (documentos)
                    exportaDocumentos(conexion(), negocio(), f, Orden::Fecha, true, ruta);
                else
                    exportaTotales(t, Agrupacion::Cliente, ruta);
            } catch (const TError &e) {
                mensaje = e.mensaje();
            }
        }
        // The message starts with the file-error text for the path with an empty reason part, and
        // ends with the system's text for EFBIG in parentheses.
        QVERIFY2(mensaje.startsWith(ERR_LIBRO_ARCHIVO.arg(ruta, QString())), qPrintable(mensaje));
        QVERIFY2(mensaje.endsWith(QStringLiteral(" (") + qt_error_string(EFBIG) + QLatin1Char(')')),
                 qPrintable(mensaje));
        // Not even a temporary entry remains, and no deleted file in the folder is still held
        // open.
        QCOMPARE(contenido(dir.path()), QStringList());
        QCOMPARE(bytesAbiertos(dir.path()), 0);
        // And with room again, the same export is whole.
        if (!documentos) {
            exportaTotales(t, Agrupacion::Cliente, ruta);
            QCOMPARE(
                hojaUnica(ruta, QStringLiteral("Totales por cliente")).value(QStringLiteral("filas")).toArray().size(),
                t.grupos.size() + 2);
        }
    }

    // Without the reports right, or for another company, nothing is read
    // and no file is made.
    void sinPermiso_data()
    {
        QTest::addColumn<bool>("otraEmpresa");
        QTest::newRow("otra empresa") << true;
        QTest::newRow("sin el derecho de reportes") << false;
    }
    void sinPermiso()
    {
        QFETCH(bool, otraEmpresa);
        // The encrypted level is kept so it can be restored after the attempt, whichever way the
        // export ends.
        const QString nivel = Sistema::UsuarioNegocio->getNivelpermiso();
        if (!otraEmpresa) // every right but the reports'
            Sistema::UsuarioNegocio->setNivelpermiso(
                Signer().crypt(m_docs->empresa().datos().rfc + USR_PASS
                               + QStringLiteral("|-1|0|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE")));
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("libro.xlsx"));
        QString mensaje;
        try {
            // negocio() + 1 is a company key other than the session's own.
            exportaDocumentos(conexion(), negocio() + (otraEmpresa ? 1 : 0), TFiltro{}, Orden::Fecha, true, ruta);
        } catch (const TError &e) {
            mensaje = e.mensaje();
        }
        Sistema::UsuarioNegocio->setNivelpermiso(nivel);
        // Both cases must fail with the permissions error before any file is made.
        QCOMPARE(mensaje, ERROR_PERMISOS);
        QCOMPARE(contenido(dir.path()), QStringList());
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstExportaLibro)
#include "tst_exportalibro.moc"
