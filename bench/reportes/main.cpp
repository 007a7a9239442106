// bench-reportes [--documentos N] [--muestra M] [--exporta E] [--repeticiones R] [--base ARCHIVO] [--planes]
// (default 1,000,000 documents from a corpus of 2,000, an export of 100,000
// rows, 5 runs): the reports over a company of N documents.
//
//   1. The list's first page (Reportes::documentos, default filter: documents
//      in force, newest first, 50 rows) against the bare SELECT of the same
//      50 rows: the document with its client's name (COMPROBANTE, CLIENTE,
//      DATOSFISCALES), the same condition, ORDER BY and FETCH FIRST; no SAT
//      status, no rights, no conversion of the values.
//   2. A filtered page (a client's RFC, two years, invoices) against its
//      bare SELECT in the same way.
//   3. The monthly totals (Reportes::totales, Mes, over every document in
//      force) against the bare aggregation of the same figures: the sums
//      and count per month over COMPROBANTE and the tax sums per month and
//      tax over DESGLOSEIMPUESTO, without exchange rates, signs or names.
//   4. The export (Reportes::exportaDocumentos) of about E rows and of a
//      tenth of them, with the peak resident size of each against the
//      resident size before it: flat memory gives the same peak for both.
// Each pair is checked to give the same rows first; the medians of R
// interleaved runs (after one of each to warm the cache) are printed, in
// wall-clock time and in CPU time of the thread (the embedded engine works in
// it), with their ratio.
//
// How the company is made: as the program makes it, in a scratch program
// folder. M documents of bench-import's realistic corpus (one issuer, 5,000
// clients, invoices with IVA, withheld ISR and IVA, local taxes, payment
// receipts; bench-import --genera DIR --variado --emisores 1 M) are stored as
// the import stores them (TSaveComprobante, one transaction each). Their rows
// are then copied with SQL (INSERT … SELECT in COMPROBANTE and
// DESGLOSEIMPUESTO) with keys reserved from the generators, new UUIDs and
// folios, dates spread one week per copy over the ten years before
// 2026-01-01 and one document in twenty cancelled, without their XML, until
// there are N. The owner logs in after that, as a user opens a company.
// --base ARCHIVO keeps that database at ARCHIVO: made there when it does not
// exist, reused as it is when it does (topped up to N). --planes runs
// isql-fb with SET PLANONLY over the statements measured (those of the
// module written as Documentos.cpp and Totales.cpp build them) once the
// session is closed. Figures only; run it on an idle machine:
//     build-x/bench/bench-reportes --base /var/tmp/reportes.fdb
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "EmpresaConSesion.h"
#include "ExportaLibro.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Totales.h"

#include "Cfdv33.h"
#include "Cfdv40.h"
#include "MapeoNomina.h"
#include "SaveComprobante.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace Constantes;
using namespace Reportes;

namespace {

const QString kRfcEmpresa = QStringLiteral("EKU9003173C9");
const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
constexpr int kPagina = 50;
constexpr int kCopiasPorTransaccion = 25;

// ── Measures ──

// A line of /proc/self/status, in KiB.
long estado(const char *clave)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(clave))
            return l.mid(qsizetype(qstrlen(clave))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Puts the peak resident size back to the current one (Linux 4.0 and later).
bool reiniciaPico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double mib(long kib)
{
    return double(kib) / 1024.0;
}

qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Tiempo {
    double pared = 0, cpu = 0; // ms
};

template <class F>
Tiempo mide(F &&f)
{
    QElapsedTimer t;
    const qint64 c0 = cpuNs();
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e6, double(cpuNs() - c0) / 1e6};
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString cargaMedia()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

[[noreturn]] void muere(const QString &que)
{
    std::fprintf(stderr, "%s\n", qPrintable(que));
    std::exit(1);
}

QSqlQuery corre(QSqlDatabase db, const QString &sql, const QVariantList &valores)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        muere(sql + QStringLiteral(": ") + q.lastError().text());
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec())
        muere(sql + QStringLiteral(": ") + q.lastError().text());
    return q;
}

// ── The company ──

// The realistic corpus of bench-import, stored as the import stores it.
int importaCorpus(int muestra)
{
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("xml"));
    QProcess p;
    p.start(QStringLiteral(BENCH_IMPORT),
            {QStringLiteral("--genera"), carpeta, QStringLiteral("--variado"), QStringLiteral("--emisores"),
             QStringLiteral("1"), QString::number(muestra)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        muere(QStringLiteral("bench-import --genera falló: ") + QString::fromUtf8(p.readAllStandardError()));
    QStringList archivos;
    for (QDirIterator it(carpeta, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        archivos << it.next();
    archivos.sort();
    int guardados = 0;
    for (const QString &ruta : std::as_const(archivos)) {
        const QByteArray xml = Soporte::leeArchivo(ruta);
        QDomDocument dom;
        if (!dom.setContent(xml))
            muere(QStringLiteral("no se leyó ") + ruta);
        try {
            const bool v40 = dom.documentElement().attribute(QStringLiteral("Version")) == QLatin1String("4.0");
            const Cfdv33::Comprobante c = v40 ? Cfdv40::getComprobante(dom) : Cfdv33::getComprobante(dom);
            const Nomina12::Nomina nomina = MapeoNomina::obtieneNomina12(c);
            TSaveComprobante saver;
            saver.setConexion(Sistema::Conexion.get());
            saver.setNegocio(*Sistema::Negocio);
            saver.setXml(xml);
            TTransaccion t(*Sistema::Conexion);
            saver.SaveBD(c, nomina.existe() ? &nomina : nullptr);
            if (!t.commit())
                muere(QStringLiteral("no se confirmó ") + ruta);
            ++guardados;
        } catch (const std::exception &e) {
            muere(ruta + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    return guardados;
}

int cuentaFilas(QSqlDatabase db, const char *tabla)
{
    QSqlQuery q = corre(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla)), {});
    return q.next() ? q.value(0).toInt() : 0;
}

// Copies of the imported documents (those with their XML) until the
// company has `n`: one week earlier per copy, each document at its own
// moment of the week.
void multiplica(TConexionSesion &conexion, int idNegocio, int n)
{
    QSqlDatabase db = conexion.baseDatos();
    int lo = 0, hi = 0, base = 0, hay = 0;
    {
        QSqlQuery q = corre(db,
                            QStringLiteral("SELECT MIN(IDCOMPROBANTE), MAX(IDCOMPROBANTE), COUNT(*) FROM COMPROBANTE "
                                           "WHERE IDNEGOCIOFK = ? AND COMPROBANTEXML IS NOT NULL"),
                            {idNegocio});
        q.next();
        lo = q.value(0).toInt();
        hi = q.value(1).toInt();
        base = q.value(2).toInt();
        QSqlQuery c = corre(db, QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE IDNEGOCIOFK = ?"), {idNegocio});
        c.next();
        hay = c.value(0).toInt();
    }
    if (hay >= n || base == 0)
        return;
    const int ancho = hi - lo + 1;
    const int hechas = (hay - base) / base;
    const int copias = (n - hay + base - 1) / base;
    int primero = 0;
    {
        QSqlQuery q = corre(
            db, QStringLiteral("SELECT GEN_ID(GEN_IDCOMPROBANTE, %1) FROM RDB$DATABASE").arg(qint64(copias) * ancho),
            {});
        q.next();
        primero = int(q.value(0).toLongLong() - qint64(copias) * ancho + 1);
    }
    const QString comprobantes = QStringLiteral(
        "INSERT INTO COMPROBANTE (IDCOMPROBANTE, CATEGORIACOMPROBANTE, FECHACREACION, SUBTOTAL, MONEDA, "
        "LUGAREXPEDICION, RFCRECEPTOR, VERSION, UUID, TOTAL, TIPOCOMPROBANTE, ESTATUS, FOLIO, FECHATIMBRADO, SERIE, "
        "FECHAMODIFICACION, TIPODECAMBIO, DESCUENTOGENERAL, IDNEGOCIOFK, IDCLIENTEFK, IDFORMAPAGOFK, IDMETODOPAGOFK) "
        "SELECT C.IDCOMPROBANTE + CAST(? AS INTEGER), C.CATEGORIACOMPROBANTE, "
        "DATEADD(SECOND, -CAST(? AS INTEGER) - MOD(C.IDCOMPROBANTE * 7919, 604800), TIMESTAMP '2026-01-01 00:00:00'), "
        "C.SUBTOTAL, C.MONEDA, C.LUGAREXPEDICION, C.RFCRECEPTOR, C.VERSION, UUID_TO_CHAR(GEN_UUID()), C.TOTAL, "
        "C.TIPOCOMPROBANTE, CASE WHEN MOD(C.IDCOMPROBANTE * 13, 20) = 0 THEN CAST(? AS INTEGER) ELSE C.ESTATUS END, "
        "CAST(C.IDCOMPROBANTE + CAST(? AS INTEGER) AS VARCHAR(20)), C.FECHATIMBRADO, C.SERIE, CURRENT_TIMESTAMP, "
        "C.TIPODECAMBIO, "
        "C.DESCUENTOGENERAL, C.IDNEGOCIOFK, C.IDCLIENTEFK, C.IDFORMAPAGOFK, C.IDMETODOPAGOFK "
        "FROM COMPROBANTE C WHERE C.IDNEGOCIOFK = ? AND C.IDCOMPROBANTE BETWEEN ? AND ? "
        "AND C.COMPROBANTEXML IS NOT NULL");
    const QString desgloses = QStringLiteral(
        "INSERT INTO DESGLOSEIMPUESTO (NOMBRE, IMPORTE, TASA, FECHAMODIFICACION, IDCOMPROBANTEFK, IDIMPUESTOFK) "
        "SELECT T.NOMBRE, T.IMPORTE, T.TASA, T.FECHAMODIFICACION, T.IDCOMPROBANTEFK + CAST(? AS INTEGER), "
        "T.IDIMPUESTOFK "
        "FROM DESGLOSEIMPUESTO T WHERE T.IDCOMPROBANTEFK BETWEEN ? AND ?");
    for (int j = 0; j < copias;) {
        TTransaccion t(conexion);
        for (int k = 0; k < kCopiasPorTransaccion && j < copias; ++k, ++j) {
            const int desplazamiento = primero + j * ancho - lo;
            const int semanas = hechas + j + 1;
            corre(db, comprobantes,
                  {desplazamiento, semanas * 604800, TComprobante::ESTADO_FACTURA_CANCELADA, desplazamiento, idNegocio,
                   lo, hi});
            corre(db, desgloses, {desplazamiento, lo, hi});
        }
        if (!t.commit())
            muere(QStringLiteral("no se confirmó la copia: ") + db.lastError().text());
        std::printf("\r  copias %d de %d", j, copias);
        std::fflush(stdout);
    }
    std::printf("\n");
}

// ── The statements measured ──

// The statuses of a document in force, as the list's default filter takes them.
QVariantList enVigor()
{
    return {TComprobante::ESTADO_FACTURA_ACTIVA, TComprobante::ESTADO_FACTURA_CANCELACION_SOLICITADA,
            TComprobante::ESTADO_FACTURA_CANCELACION_EN_PROCESO};
}

// The bare SELECT of a page: the document and its client's name, the filter's
// conditions, the list's order.
struct Desnudo {
    QString sql;
    QVariantList valores;
};

Desnudo paginaDesnuda(int idNegocio, const TFiltro &f)
{
    Desnudo d;
    d.sql = QStringLiteral(
        "SELECT C.IDCOMPROBANTE, C.FECHACREACION, C.TIPOCOMPROBANTE, C.SERIE, C.FOLIO, C.UUID, C.RFCRECEPTOR, D.RAZON, "
        "C.SUBTOTAL, C.DESCUENTOGENERAL, C.TOTAL, C.MONEDA, C.ESTATUS FROM COMPROBANTE C "
        "LEFT JOIN CLIENTE K ON K.IDCLIENTE = C.IDCLIENTEFK "
        "LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = K.IDDATOSFISCALESFK "
        "WHERE C.IDNEGOCIOFK = ? AND COALESCE(C.ESTATUS, 0) IN (?, ?, ?)");
    d.valores << idNegocio << enVigor();
    if (f.desde.isValid()) {
        d.sql += QStringLiteral(" AND C.FECHACREACION >= ?");
        d.valores << QDateTime(f.desde, QTime(0, 0));
    }
    if (f.hasta.isValid()) {
        d.sql += QStringLiteral(" AND C.FECHACREACION < ?");
        d.valores << QDateTime(f.hasta.addDays(1), QTime(0, 0));
    }
    if (!f.cliente.isEmpty()) {
        d.sql += QStringLiteral(" AND (C.RFCRECEPTOR CONTAINING ? OR D.RAZON CONTAINING ?)");
        d.valores << f.cliente << f.cliente;
    }
    if (f.clase == Clase::Facturas) {
        d.sql += QStringLiteral(" AND C.TIPOCOMPROBANTE IN (?, ?) AND C.CATEGORIACOMPROBANTE IS DISTINCT FROM ?");
        d.valores << TComprobante::TIPO_COMP_33_INGRESO << TComprobante::TIPO_COMP_INGRESO
                  << TComprobante::CATEGORIA_NOMINA;
    }
    d.sql +=
        QStringLiteral(" ORDER BY C.FECHACREACION DESC, C.IDCOMPROBANTE DESC FETCH FIRST %1 ROWS ONLY").arg(kPagina);
    return d;
}

QList<int> correPagina(QSqlDatabase db, const Desnudo &d)
{
    QSqlQuery q = corre(db, d.sql, d.valores);
    QList<int> ids;
    while (q.next()) {
        ids << q.value(0).toInt();
        // Every column read, as the list reads them.
        for (int i = 1; i < 13; ++i)
            q.value(i);
    }
    return ids;
}

QList<int> ids(const TPaginaDocumentos &p)
{
    QList<int> r;
    for (const TDocumento &d : p.filas)
        r << d.id;
    return r;
}

const QString kMes = QStringLiteral("EXTRACT(YEAR FROM C.FECHACREACION) * 100 + EXTRACT(MONTH FROM C.FECHACREACION)");

QString totalesDesnudos()
{
    return QStringLiteral("SELECT %1, SUM(C.SUBTOTAL), SUM(C.DESCUENTOGENERAL), SUM(C.TOTAL), COUNT(*) FROM "
                          "COMPROBANTE C WHERE C.IDNEGOCIOFK = ? AND COALESCE(C.ESTATUS, 0) IN (?, ?, ?) GROUP BY 1")
        .arg(kMes);
}
QString impuestosDesnudos()
{
    return QStringLiteral("SELECT %1, T.IDIMPUESTOFK, SUM(T.IMPORTE) FROM COMPROBANTE C JOIN DESGLOSEIMPUESTO T ON "
                          "T.IDCOMPROBANTEFK = C.IDCOMPROBANTE WHERE C.IDNEGOCIOFK = ? AND COALESCE(C.ESTATUS, 0) IN "
                          "(?, ?, ?) GROUP BY 1, 2")
        .arg(kMes);
}

// Groups and documents of the bare aggregation.
QPair<int, qint64> agregacionDesnuda(QSqlDatabase db, int idNegocio)
{
    QVariantList v{idNegocio};
    v += enVigor();
    QSqlQuery q = corre(db, totalesDesnudos(), v);
    QPair<int, qint64> r{0, 0};
    while (q.next()) {
        ++r.first;
        r.second += q.value(4).toLongLong();
        q.value(1);
        q.value(2);
        q.value(3);
    }
    QSqlQuery t = corre(db, impuestosDesnudos(), v);
    while (t.next())
        t.value(2);
    return r;
}

struct Par {
    std::vector<double> aPared, aCpu, bPared, bCpu;
};

// R interleaved runs of a and b after one of each.
template <class A, class B>
Par interpola(int veces, A &&a, B &&b)
{
    a();
    b();
    Par p;
    for (int r = 0; r < veces; ++r) {
        const auto uno = [&] {
            const Tiempo t = mide(a);
            p.aPared.push_back(t.pared);
            p.aCpu.push_back(t.cpu);
        };
        const auto otro = [&] {
            const Tiempo t = mide(b);
            p.bPared.push_back(t.pared);
            p.bCpu.push_back(t.cpu);
        };
        if (r % 2) {
            otro();
            uno();
        } else {
            uno();
            otro();
        }
    }
    return p;
}

void imprime(const char *que, const Par &p)
{
    const double ap = mediana(p.aPared), ac = mediana(p.aCpu), bp = mediana(p.bPared), bc = mediana(p.bCpu);
    std::printf("%-26s %11.1f (%9.1f) %11.1f (%9.1f) %7.2f (%5.2f)\n", que, ap, ac, bp, bc, ap / bp, ac / bc);
}

// The issue date of the `n`-th newest document.
QDate fechaDelEnesimo(QSqlDatabase db, int idNegocio, int n)
{
    QSqlQuery q = corre(db,
                        QStringLiteral("SELECT FECHACREACION FROM COMPROBANTE WHERE IDNEGOCIOFK = ? ORDER BY "
                                       "FECHACREACION DESC ROWS ? TO ?"),
                        {idNegocio, n, n});
    return q.next() ? q.value(0).toDate() : QDate();
}

// A literal of a value, for isql-fb's plan of a statement.
QString literal(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return QStringLiteral("TIMESTAMP '%1'").arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (v.typeId() == QMetaType::Int)
        return QString::number(v.toInt());
    return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString conLiterales(QString sql, const QVariantList &valores)
{
    for (const QVariant &v : valores) {
        const qsizetype i = sql.indexOf(QLatin1Char('?'));
        if (i < 0)
            break;
        sql.replace(i, 1, literal(v));
    }
    return sql;
}

// The statements of Documentos.cpp and Totales.cpp as they build them for
// these filters (their SAT status join with the company's tag, the label
// lookup aside).
QStringList sentenciasDelModulo(int idNegocio, const TFiltro &filtrada)
{
    const QString desde = QStringLiteral(
        " FROM COMPROBANTE C LEFT JOIN CLIENTE K ON K.IDCLIENTE = C.IDCLIENTEFK "
        "LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = K.IDDATOSFISCALESFK "
        "LEFT JOIN COMPROBANTEETIQUETA E ON E.IDCOMPROBANTEFK = C.IDCOMPROBANTE AND E.IDETIQUETAFK = 0 ");
    const QString columnas = QStringLiteral(
        "SELECT C.IDCOMPROBANTE, C.FECHACREACION, C.TIPOCOMPROBANTE, C.CATEGORIACOMPROBANTE, "
        "CAST(C.VERSION AS VARCHAR(10)), C.SERIE, C.FOLIO, C.UUID, C.RFCRECEPTOR, D.RAZON, C.SUBTOTAL, "
        "C.DESCUENTOGENERAL, C.TOTAL, C.MONEDA, C.ESTATUS, E.VALOR, E.FECHAMODIFICACION, C.FECHACREACION");
    const QString vigor = QStringLiteral(" AND COALESCE(C.ESTATUS, 0) IN (0, 4, 5)");
    const QString orden = QStringLiteral(" ORDER BY C.FECHACREACION DESC, C.IDCOMPROBANTE DESC ROWS 51");
    QString filtro = QStringLiteral(" AND C.FECHACREACION >= %1 AND C.FECHACREACION < %2 AND (C.RFCRECEPTOR "
                                    "CONTAINING %3 OR D.RAZON CONTAINING %3) AND C.TIPOCOMPROBANTE IN ('I', "
                                    "'ingreso') AND NOT C.CATEGORIACOMPROBANTE IS NOT DISTINCT FROM 'Nómina'")
                         .arg(literal(QDateTime(filtrada.desde, QTime(0, 0))),
                              literal(QDateTime(filtrada.hasta.addDays(1), QTime(0, 0))), literal(filtrada.cliente));
    const QString negocio = QStringLiteral("WHERE C.IDNEGOCIOFK = %1").arg(idNegocio);
    return {columnas + desde + negocio + vigor + orden, columnas + desde + negocio + filtro + vigor + orden,
            QStringLiteral("SELECT %1, SUM(C.SUBTOTAL), SUM(C.DESCUENTOGENERAL), SUM(C.TOTAL), COUNT(*), MAX(D.RAZON)")
                    .arg(kMes)
                + desde + negocio + vigor + QStringLiteral(" GROUP BY 1"),
            QStringLiteral("SELECT %1, I.SIGLAIMPUESTO, I.TIPOIMPUESTO, SUM(T.IMPORTE)").arg(kMes) + desde
                + QStringLiteral("JOIN DESGLOSEIMPUESTO T ON T.IDCOMPROBANTEFK = C.IDCOMPROBANTE JOIN IMPUESTO I ON "
                                 "I.IDIMPUESTO = T.IDIMPUESTOFK ")
                + negocio + vigor + QStringLiteral(" GROUP BY 1, 2, 3")};
}

// The plans of the statements, from isql-fb once nothing else has the file open.
void planes(const QString &archivo, const QStringList &sentencias)
{
    QString guion = QStringLiteral("SET PLANONLY ON;\n");
    for (const QString &s : sentencias)
        guion += s + QStringLiteral(";\n");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"),
            {QStringLiteral("-q"), QStringLiteral("-user"), TSettings::texto(Ajuste::DbUsuarioAdmin),
             QStringLiteral("-password"), TSettings::texto(Ajuste::DbPasswordAdmin), archivo});
    p.write(guion.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    std::printf("\nplanes (isql-fb, SET PLANONLY):\n%s\n", p.readAll().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto opcion = [&](const char *nombre) {
        const qsizetype i = args.indexOf(QLatin1String(nombre));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    const auto numero = [&](const char *nombre, int defecto) {
        return opcion(nombre).isEmpty() ? defecto : std::max(1, opcion(nombre).toInt());
    };
    const int n = numero("--documentos", 1000000);
    const int muestra = numero("--muestra", 2000);
    const int exporta = numero("--exporta", 100000);
    const int veces = numero("--repeticiones", 5);
    const QString guardada = opcion("--base").isEmpty() ? QString() : QFileInfo(opcion("--base")).absoluteFilePath();
    const bool conPlanes = args.contains(QStringLiteral("--planes"));

    std::printf("bench-reportes: %d comprobantes (corpus de %d), exportación de %d, %d repeticiones; build %s; carga "
                "media al empezar %s\n",
                n, muestra, exporta, veces, TABULO_BUILD_TYPE, qPrintable(cargaMedia()));

    // ── The company, as the program makes it ──
    TDatosEmpresaNueva d = Soporte::datosEmpresa(kRfcEmpresa, kEmail, kPassword);
    d.nombre = QStringLiteral("Ana");
    d.apellidoPaterno = QStringLiteral("López");
    d.nombreEmpresa = QStringLiteral("Escuela Kemper");
    d.razon = QStringLiteral("ESCUELA KEMPER URGATE");
    d.regimen = QStringLiteral("601 - General de Ley Personas Morales");
    Soporte::EmpresaConSesion empresa(d, Soporte::EmpresaConSesion::Sesion::SinAbrir);
    if (!empresa.lista())
        muere(empresa.error());
    const QString archivo = empresa.base();
    const int idNegocio = empresa.idNegocio();
    bool reusada = false;
    if (!guardada.isEmpty()) {
        // The company's database is the kept one, through a link.
        reusada = QFileInfo::exists(guardada);
        if (!reusada && !QFile::copy(archivo, guardada))
            muere(QStringLiteral("No se pudo escribir %1").arg(guardada));
        if (!QFile::remove(archivo) || !QFile::link(guardada, archivo))
            muere(QStringLiteral("No se pudo enlazar %1").arg(guardada));
    }
    if (!empresa.abreSesion())
        muere(empresa.error());
    TConexionSesion &conexion = *Sistema::Conexion;

    // ── The documents ──
    QElapsedTimer reloj;
    reloj.start();
    int importados = 0;
    if (cuentaFilas(conexion.baseDatos(), "COMPROBANTE") == 0) {
        importados = importaCorpus(muestra);
        std::printf("corpus: %d comprobantes guardados con TSaveComprobante en %.1f s\n", importados,
                    double(reloj.nsecsElapsed()) / 1e9);
    }
    reloj.restart();
    multiplica(conexion, idNegocio, n);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    std::printf(
        "%s: %d comprobantes (%d con su XML: el corpus realista de bench-import guardado con TSaveComprobante; los "
        "demás, sus copias por INSERT … SELECT sin el XML, con claves del generador, UUID y folios nuevos, una semana "
        "antes cada copia a lo largo de diez años y uno de cada veinte cancelado), %d desgloses de impuestos "
        "(copiados igual); copias en %.1f s; base de datos %.1f MiB\n",
        reusada ? "base reutilizada" : "base hecha", cuentaFilas(conexion.baseDatos(), "COMPROBANTE"),
        [&] {
            QSqlQuery q = corre(conexion.baseDatos(),
                                QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE COMPROBANTEXML IS NOT "
                                               "NULL"),
                                {});
            return q.next() ? q.value(0).toInt() : 0;
        }(),
        cuentaFilas(conexion.baseDatos(), "DESGLOSEIMPUESTO"), segundos,
        double(QFileInfo(guardada.isEmpty() ? archivo : guardada).size()) / 1048576.0);

    // The owner logs in again, as a user opens the company.
    Sistema::cerrarSesion();
    if (!empresa.abreSesion())
        muere(empresa.error());
    TConexionSesion &c = *Sistema::Conexion;
    // The session's connection, given back before the session closes.
    auto db = std::make_unique<QSqlDatabase>(c.baseDatos());

    // ── Pages ──
    const TFiltro predeterminado;
    TFiltro filtrada;
    {
        // A client with documents, over the two years before the newest one.
        QSqlQuery q = corre(*db,
                            QStringLiteral("SELECT FIRST 1 RFCRECEPTOR, MAX(FECHACREACION) FROM COMPROBANTE WHERE "
                                           "IDNEGOCIOFK = ? AND TIPOCOMPROBANTE = 'I' GROUP BY RFCRECEPTOR ORDER BY "
                                           "COUNT(*) DESC"),
                            {idNegocio});
        if (!q.next())
            muere(QStringLiteral("sin comprobantes"));
        filtrada.cliente = q.value(0).toString().trimmed();
        filtrada.hasta = q.value(1).toDate();
        filtrada.desde = filtrada.hasta.addYears(-2);
        filtrada.clase = Clase::Facturas;
    }
    std::printf("\nmediana de %d corridas (tras una de calentamiento), tiempo de pared y, entre paréntesis, de CPU, "
                "en ms\n",
                veces);
    std::printf("%-26s %23s %23s %15s\n", "caso", "módulo", "SQL desnudo", "módulo / SQL");
    bool iguales = true;
    for (const auto &[que, filtro] :
         {std::pair{"primera página", predeterminado}, std::pair{"página filtrada", filtrada}}) {
        const Desnudo desnudo = paginaDesnuda(idNegocio, filtro);
        const TPaginaDocumentos pagina = documentos(c, idNegocio, filtro, Orden::Fecha, true, {}, kPagina);
        if (ids(pagina) != correPagina(*db, desnudo)) {
            std::fprintf(stderr, "%s: el módulo y el SELECT no dan las mismas filas\n", que);
            iguales = false;
            continue;
        }
        imprime(qPrintable(QStringLiteral("%1 (%2 filas)").arg(QString::fromUtf8(que)).arg(pagina.filas.size())),
                interpola(
                    veces, [&] { documentos(c, idNegocio, filtro, Orden::Fecha, true, {}, kPagina); },
                    [&] { correPagina(*db, desnudo); }));
    }
    std::printf("  página filtrada: cliente %s, del %s al %s, facturas: %d comprobantes\n",
                qPrintable(filtrada.cliente), qPrintable(filtrada.desde.toString(Qt::ISODate)),
                qPrintable(filtrada.hasta.toString(Qt::ISODate)), cuenta(c, idNegocio, filtrada));

    // ── Monthly totals ──
    {
        const TTotales t = totales(c, idNegocio, predeterminado, Agrupacion::Mes);
        const auto desnuda = agregacionDesnuda(*db, idNegocio);
        if (t.grupos.size() != desnuda.first || t.general.documentos != desnuda.second) {
            std::fprintf(stderr, "totales: el módulo da %lld meses y %d comprobantes, el SQL %d y %lld\n",
                         static_cast<long long>(t.grupos.size()), t.general.documentos, desnuda.first,
                         static_cast<long long>(desnuda.second));
            iguales = false;
        } else {
            imprime(qPrintable(QStringLiteral("totales por mes (%1)").arg(t.grupos.size())),
                    interpola(
                        veces, [&] { totales(c, idNegocio, predeterminado, Agrupacion::Mes); },
                        [&] { agregacionDesnuda(*db, idNegocio); }));
            std::printf("  %d comprobantes en vigor; impuestos: %s trasladados, %s retenidos\n", t.general.documentos,
                        qPrintable(t.impuestosTrasladados.join(u',')), qPrintable(t.impuestosRetenidos.join(u',')));
        }
    }

    // ── Export ──
    QTemporaryDir salida(QFileInfo(guardada.isEmpty() ? archivo : guardada).absolutePath()
                         + QStringLiteral("/bench-reportes-XXXXXX"));
    std::printf("\nexportación (Reportes::exportaDocumentos, todas las situaciones, más nuevas primero), mediana de "
                "%d corridas:\n",
                veces);
    std::printf("%10s %12s %12s %12s %14s %14s %16s\n", "filas", "s", "filas/s", "MiB archivo", "VmRSS antes",
                "VmHWM durante", "pico - antes");
    std::vector<double> picos;
    for (const int filas : {exporta / 10, exporta}) {
        TFiltro f;
        f.situacion = Situacion::Todas;
        f.desde = fechaDelEnesimo(*db, idNegocio, filas).addDays(1);
        const int total = cuenta(c, idNegocio, f);
        const QString ruta = salida.filePath(QStringLiteral("documentos-%1.xlsx").arg(filas));
        std::vector<double> tiempos, antes, durante;
        for (int r = 0; r < veces; ++r) {
            reiniciaPico();
            antes.push_back(mib(estado("VmRSS:")));
            const Tiempo t = mide([&] { exportaDocumentos(c, idNegocio, f, Orden::Fecha, true, ruta); });
            durante.push_back(mib(estado("VmHWM:")));
            tiempos.push_back(t.pared / 1000);
        }
        const double s = mediana(tiempos), a = mediana(antes), h = mediana(durante);
        picos.push_back(h - a);
        std::printf("%10d %12.2f %12.0f %12.1f %14.2f %14.2f %16.2f\n", total, s, total / s,
                    double(QFileInfo(ruta).size()) / 1048576.0, a, h, h - a);
    }
    std::printf("  crecimiento del pico con 10 veces las filas: %.2f MiB (plano: cerca de 0)\n", picos[1] - picos[0]);
    std::printf("carga media al terminar %s\n", qPrintable(cargaMedia()));

    const QStringList sentencias = sentenciasDelModulo(idNegocio, filtrada) + [&] {
        QStringList r;
        for (const TFiltro &f : {predeterminado, filtrada}) {
            const Desnudo d = paginaDesnuda(idNegocio, f);
            r << conLiterales(d.sql, d.valores);
        }
        QVariantList v{idNegocio};
        v += enVigor();
        r << conLiterales(totalesDesnudos(), v) << conLiterales(impuestosDesnudos(), v);
        return r;
    }();
    db.reset();
    Sistema::cerrarSesion();
    if (conPlanes)
        planes(guardada.isEmpty() ? archivo : guardada, sentencias);
    return iguales ? 0 : 1;
}
