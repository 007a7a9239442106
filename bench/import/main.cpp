// bench-import [--cfdi40] [N...] (default 1000 10000): builds N documents from
// a real one (new UUIDs and folios, 50 clients, 1 to 10 lines from 200
// descriptions, IVA) — version 3.2, or with --cfdi40 version 4.0 with a
// payment receipt (Pagos 2.0) for every tenth document, paying an invoice
// generated before it — and imports them with tabulo-import into a fresh
// program folder; then the limit on the same files: parsing alone plus the
// same rows per document inserted with prepared statements, one transaction
// per document.
#include "Cfdi.h"
#include "Constantes.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Utilerias.h"
#include "XmlElemento.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

const QString kCfdi = QStringLiteral("http://www.sat.gob.mx/cfd/3");
const QString kCfdi40 = QStringLiteral("http://www.sat.gob.mx/cfd/4");

// Attribute names of the corpus's version: 4.0 writes them capitalised.
bool g_cfdi40 = false;
QString at(const char *nombre)
{
    QString n = QString::fromLatin1(nombre);
    if (g_cfdi40)
        n[0] = n.at(0).toUpper();
    return n;
}

QString dinero(double v)
{
    return QString::number(v, 'f', 2);
}

QDomElement hijo(const QDomElement &e, const QString &local)
{
    for (QDomElement h = e.firstChildElement(); !h.isNull(); h = h.nextSiblingElement())
        if (h.localName() == local)
            return h;
    return {};
}

// Rows the import inserts per document once clients and concepts exist:
// header, lines and tax lines.
struct Documento {
    QString ruta;
    int lineas;
    int impuestos;
    int pagados = 0; // a payment receipt: the documents it pays
};

QDomDocument cargaMuestra(const char *nombre)
{
    QFile f(QStringLiteral(TABULO_TESTDATA "/cfdi/") + QLatin1String(nombre));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no sample %s", nombre);
    return Xml::cargaTexto(f.readAll());
}

void escribe(const QString &ruta, const QDomDocument &doc)
{
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(ruta));
    f.write(doc.toByteArray(-1));
}

QString nuevoUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A 4.0 payment receipt of the corpus's issuer paying `pagado`.
void escribePago(const QString &ruta, const QDomDocument &muestra, const QDomElement &emisor, const QString &pagado,
                 const QString &monto, int folio)
{
    QDomDocument doc = muestra.cloneNode(true).toDocument();
    QDomElement raiz = doc.documentElement();
    raiz.setAttribute(QStringLiteral("Folio"), QString::number(folio));
    QDomElement e = hijo(raiz, QStringLiteral("Emisor"));
    e.setAttribute(QStringLiteral("Rfc"), emisor.attribute(QStringLiteral("Rfc")));
    e.setAttribute(QStringLiteral("Nombre"), emisor.attribute(QStringLiteral("Nombre")));
    QDomElement complemento = hijo(raiz, QStringLiteral("Complemento"));
    QDomElement pago = hijo(hijo(complemento, QStringLiteral("Pagos")), QStringLiteral("Pago"));
    pago.setAttribute(QStringLiteral("Monto"), monto);
    QDomElement docto = hijo(pago, QStringLiteral("DoctoRelacionado"));
    docto.setAttribute(QStringLiteral("IdDocumento"), pagado);
    docto.setAttribute(QStringLiteral("ImpSaldoAnt"), monto);
    docto.setAttribute(QStringLiteral("ImpPagado"), monto);
    docto.setAttribute(QStringLiteral("ImpSaldoInsoluto"), QStringLiteral("0.00"));
    hijo(complemento, QStringLiteral("TimbreFiscalDigital")).setAttribute(QStringLiteral("UUID"), nuevoUuid());
    escribe(ruta, doc);
}

std::vector<Documento> genera(int n, const QString &carpeta)
{
    const QDomDocument muestra = cargaMuestra(g_cfdi40 ? "v40-ingreso-01-real-2conceptos.xml"
                                                       : "v32-ingreso-01-real-7conceptos.xml");
    const QDomDocument muestraPago = g_cfdi40 ? cargaMuestra("v40-pagos20-01-iva16-sat970701.xml") : QDomDocument();
    const QString ns = g_cfdi40 ? kCfdi40 : kCfdi;
    QStringList descripciones;
    const QStringList articulos = {QStringLiteral("ACEITE"),
                                   QStringLiteral("FILTRO DE ACEITE"),
                                   QStringLiteral("FILTRO DE AIRE"),
                                   QStringLiteral("BUJIA"),
                                   QStringLiteral("BALATA DELANTERA"),
                                   QStringLiteral("BALATA TRASERA"),
                                   QStringLiteral("ANTICONGELANTE"),
                                   QStringLiteral("LIMPIAPARABRISAS"),
                                   QStringLiteral("BANDA"),
                                   QStringLiteral("AMORTIGUADOR"),
                                   QStringLiteral("MANO DE OBRA"),
                                   QStringLiteral("ALINEACION"),
                                   QStringLiteral("BALANCEO"),
                                   QStringLiteral("LLANTA"),
                                   QStringLiteral("FOCO"),
                                   QStringLiteral("BATERIA"),
                                   QStringLiteral("TERMOSTATO"),
                                   QStringLiteral("MANGUERA"),
                                   QStringLiteral("EMPAQUE"),
                                   QStringLiteral("SENSOR")};
    for (const QString &a : articulos)
        for (int v = 1; v <= 10; ++v)
            descripciones << QStringLiteral("%1 MODELO %2").arg(a).arg(v * 7 + 100);
    QRandomGenerator azar(20240229);
    std::vector<Documento> r;
    QDir().mkpath(carpeta);
    QString ultimaFactura, ultimoTotal;
    for (int i = 0; i < n; ++i) {
        const QString ruta = QStringLiteral("%1/%2/f%3.xml").arg(carpeta).arg(i / 1000).arg(i, 6, 10, QLatin1Char('0'));
        if (g_cfdi40 && i % 10 == 9 && !ultimaFactura.isEmpty()) {
            escribePago(ruta, muestraPago, hijo(muestra.documentElement(), QStringLiteral("Emisor")), ultimaFactura,
                        ultimoTotal, 200000 + i);
            r.push_back({ruta, 0, 0, 1});
            continue;
        }
        QDomDocument doc = muestra.cloneNode(true).toDocument();
        QDomElement raiz = doc.documentElement();
        raiz.setAttribute(at("serie"), QStringLiteral("B"));
        raiz.setAttribute(at("folio"), QString::number(100000 + i));
        QDomElement receptor = hijo(raiz, QStringLiteral("Receptor"));
        const int cliente = i % 50;
        receptor.setAttribute(at("rfc"), QStringLiteral("CLI9001%1A%2")
                                             .arg(cliente % 28 + 1, 2, 10, QLatin1Char('0'))
                                             .arg(cliente, 2, 10, QLatin1Char('0')));
        receptor.setAttribute(at("nombre"), QStringLiteral("CLIENTE %1 SA DE CV").arg(cliente + 1));
        QDomElement conceptos = hijo(raiz, QStringLiteral("Conceptos"));
        const QDomElement modelo = hijo(conceptos, QStringLiteral("Concepto")).cloneNode(true).toElement();
        while (!conceptos.firstChild().isNull())
            conceptos.removeChild(conceptos.firstChild());
        const int lineas = 1 + int(azar.bounded(10));
        double subtotal = 0;
        for (int k = 0; k < lineas; ++k) {
            // 4.0 lines keep the real one's shape, taxes of their own included.
            QDomElement c = g_cfdi40 ? modelo.cloneNode(true).toElement()
                                     : doc.createElementNS(ns, QStringLiteral("cfdi:Concepto"));
            const int cantidad = 1 + int(azar.bounded(20));
            const double precio = double(100 + azar.bounded(500000)) / 100.0;
            const double importe = cantidad * precio;
            subtotal += importe;
            c.setAttribute(at("cantidad"), QString::number(cantidad));
            c.setAttribute(at("unidad"), k % 3 ? QStringLiteral("PIEZA") : QStringLiteral("SERVICIO"));
            c.setAttribute(at("noIdentificacion"), QStringLiteral("P%1").arg(k));
            c.setAttribute(at("descripcion"), descripciones.at(int(azar.bounded(200))));
            c.setAttribute(at("valorUnitario"), dinero(precio));
            c.setAttribute(at("importe"), dinero(importe));
            if (g_cfdi40) {
                QDomElement t = hijo(hijo(hijo(c, QStringLiteral("Impuestos")), QStringLiteral("Traslados")),
                                     QStringLiteral("Traslado"));
                t.setAttribute(QStringLiteral("Base"), dinero(importe));
                t.setAttribute(QStringLiteral("Importe"), dinero(importe * 0.16));
            }
            conceptos.appendChild(c);
        }
        const double iva = subtotal * 0.16;
        raiz.setAttribute(at("subTotal"), dinero(subtotal));
        raiz.setAttribute(at("total"), dinero(subtotal + iva));
        raiz.removeAttribute(at("descuento"));
        QDomElement impuestos = hijo(raiz, QStringLiteral("Impuestos"));
        while (!impuestos.firstChild().isNull())
            impuestos.removeChild(impuestos.firstChild());
        impuestos.removeAttribute(at("totalImpuestosRetenidos"));
        impuestos.setAttribute(at("totalImpuestosTrasladados"), dinero(iva));
        QDomElement traslados = doc.createElementNS(ns, QStringLiteral("cfdi:Traslados"));
        QDomElement traslado = doc.createElementNS(ns, QStringLiteral("cfdi:Traslado"));
        if (g_cfdi40) {
            traslado.setAttribute(QStringLiteral("Base"), dinero(subtotal));
            traslado.setAttribute(QStringLiteral("Impuesto"), QStringLiteral("002"));
            traslado.setAttribute(QStringLiteral("TipoFactor"), QStringLiteral("Tasa"));
            traslado.setAttribute(QStringLiteral("TasaOCuota"), QStringLiteral("0.160000"));
        } else {
            traslado.setAttribute(QStringLiteral("impuesto"), QStringLiteral("IVA"));
            traslado.setAttribute(QStringLiteral("tasa"), QStringLiteral("16.00"));
        }
        traslado.setAttribute(at("importe"), dinero(iva));
        traslados.appendChild(traslado);
        impuestos.appendChild(traslados);
        QDomElement timbre = hijo(hijo(raiz, QStringLiteral("Complemento")), QStringLiteral("TimbreFiscalDigital"));
        ultimaFactura = nuevoUuid();
        ultimoTotal = dinero(subtotal + iva);
        timbre.setAttribute(QStringLiteral("UUID"), ultimaFactura);
        escribe(ruta, doc);
        r.push_back({ruta, lineas, 1});
    }
    return r;
}

// A program folder with the real packages and catalogues.
QString programa(QTemporaryDir &dir)
{
    const QString p = dir.path() + QLatin1Char('/');
    for (const char *nombre : {"Resources.so", "Catalogos.db"})
        QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/") + QLatin1String(nombre), p + QLatin1String(nombre));
    return p;
}

struct Corrida {
    double segundos = 0;
    long maxKiB = 0;
    int estado = -1;
};

Corrida importa(const QString &carpeta, const QString &prog)
{
    const QByteArray exe = QByteArrayLiteral(TABULO_PROGRAM_DIR "/tabulo-import");
    const QByteArray a2 = QByteArrayLiteral("--programa");
    const QByteArray a3 = prog.toLocal8Bit();
    const QByteArray a4 = QByteArrayLiteral("--email");
    const QByteArray a5 = QByteArrayLiteral("bench@example.com");
    const QByteArray a6 = carpeta.toLocal8Bit();
    char *argv[] = {const_cast<char *>(exe.constData()),
                    const_cast<char *>(a2.constData()),
                    const_cast<char *>(a3.constData()),
                    const_cast<char *>(a4.constData()),
                    const_cast<char *>(a5.constData()),
                    const_cast<char *>(a6.constData()),
                    nullptr};
    qputenv("TABULO_IMPORT_PASSWORD", "bench");
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    Corrida c;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.constData(), &acciones, nullptr, argv, environ) != 0)
        return c;
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    c.segundos = double(t.nsecsElapsed()) / 1e9;
    c.maxKiB = uso.ru_maxrss;
    c.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    posix_spawn_file_actions_destroy(&acciones);
    return c;
}

double limite(const std::vector<Documento> &docs, const QString &prog)
{
    const QString base = prog + QStringLiteral("limite.fdb");
    {
        const auto s = obtenRecurso(Constantes::DB_SISTEMA_NOMBRE_RESOURCE, prog);
        if (!s || !guardaStream(s.get(), base))
            qFatal("no template");
    }
    double segundos = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("limite"));
        db.setDatabaseName(base);
        db.setUserName(TSettings::texto(Ajuste::DbUsuarioAdmin));
        db.setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
        if (!db.open())
            qFatal("%s", qPrintable(db.lastError().text()));
        QElapsedTimer t;
        t.start();
        for (const Documento &d : docs) {
            QFile f(d.ruta);
            f.open(QIODevice::ReadOnly);
            const QDomDocument doc = Xml::cargaTexto(f.readAll());
            const QDomElement raiz = doc.documentElement();
            // Statements prepared inside the document's transaction (the driver
            // binds a statement to the transaction it was prepared in).
            db.transaction();
            QSqlQuery cabecera(db), linea(db), impuesto(db), pago(db), pagado(db);
            cabecera.prepare(
                QStringLiteral("INSERT INTO COMPROBANTE (UUID, SERIE, FOLIO, SUBTOTAL, TOTAL, RFCRECEPTOR) "
                               "VALUES (?, ?, ?, ?, ?, ?) RETURNING IDCOMPROBANTE"));
            linea.prepare(
                QStringLiteral("INSERT INTO COMPROBANTECONCEPTO (IDCOMPROBANTEFK, CANTIDAD, PRECIOUNITARIO, IMPORTE) "
                               "VALUES (?, ?, ?, ?)"));
            impuesto.prepare(QStringLiteral(
                "INSERT INTO DESGLOSEIMPUESTO (IDCOMPROBANTEFK, NOMBRE, TASA, IMPORTE) VALUES (?, ?, ?, ?)"));
            cabecera.addBindValue(Cfdi::leeUUID(doc));
            cabecera.addBindValue(raiz.attribute(at("serie")));
            cabecera.addBindValue(raiz.attribute(at("folio")));
            cabecera.addBindValue(raiz.attribute(at("subTotal")));
            cabecera.addBindValue(raiz.attribute(at("total")));
            cabecera.addBindValue(hijo(raiz, QStringLiteral("Receptor")).attribute(at("rfc")));
            if (!cabecera.exec() || !cabecera.next())
                qFatal("%s", qPrintable(cabecera.lastError().text()));
            const int id = cabecera.value(0).toInt();
            cabecera.finish();
            if (d.pagados > 0) {
                // A payment receipt: the payment and the document it pays.
                pago.prepare(QStringLiteral("INSERT INTO PAGO (IDCOMPROBANTEFK, MONTO, MONEDA) VALUES (?, ?, ?) "
                                            "RETURNING IDPAGO"));
                pagado.prepare(QStringLiteral("INSERT INTO DOCUMENTORELACIONADO (IDPAGOFK, UUIDDOCUMENTORELACIONADO, "
                                              "IMPPAGADO) VALUES (?, ?, ?)"));
                const QDomElement p = hijo(hijo(hijo(raiz, QStringLiteral("Complemento")), QStringLiteral("Pagos")),
                                           QStringLiteral("Pago"));
                pago.addBindValue(id);
                pago.addBindValue(p.attribute(QStringLiteral("Monto")));
                pago.addBindValue(p.attribute(QStringLiteral("MonedaP")));
                if (!pago.exec() || !pago.next())
                    qFatal("%s", qPrintable(pago.lastError().text()));
                const QDomElement dr = hijo(p, QStringLiteral("DoctoRelacionado"));
                pagado.addBindValue(pago.value(0).toInt());
                pagado.addBindValue(dr.attribute(QStringLiteral("IdDocumento")));
                pagado.addBindValue(dr.attribute(QStringLiteral("ImpPagado")).toDouble());
                if (!pagado.exec())
                    qFatal("%s", qPrintable(pagado.lastError().text()));
                pago.finish();
                pagado.finish();
                if (!db.commit())
                    qFatal("%s", qPrintable(db.lastError().text()));
                continue;
            }
            for (QDomElement c = hijo(hijo(raiz, QStringLiteral("Conceptos")), QStringLiteral("Concepto")); !c.isNull();
                 c = c.nextSiblingElement()) {
                linea.addBindValue(id);
                linea.addBindValue(c.attribute(at("cantidad")));
                linea.addBindValue(c.attribute(at("valorUnitario")));
                linea.addBindValue(c.attribute(at("importe")));
                if (!linea.exec())
                    qFatal("%s", qPrintable(linea.lastError().text()));
            }
            const QDomElement t16 = hijo(hijo(hijo(raiz, QStringLiteral("Impuestos")), QStringLiteral("Traslados")),
                                         QStringLiteral("Traslado"));
            impuesto.addBindValue(id);
            impuesto.addBindValue(t16.attribute(at("impuesto")));
            impuesto.addBindValue(QStringLiteral("0.16"));
            impuesto.addBindValue(t16.attribute(at("importe")));
            if (!impuesto.exec())
                qFatal("%s", qPrintable(impuesto.lastError().text()));
            cabecera.finish();
            linea.finish();
            impuesto.finish();
            if (!db.commit())
                qFatal("%s", qPrintable(db.lastError().text()));
        }
        segundos = double(t.nsecsElapsed()) / 1e9;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("limite"));
    return segundos;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // "--genera DIR N" only writes the documents, for profiling tabulo-import alone.
    if (argc >= 4 && qstrcmp(argv[1], "--genera") == 0) {
        g_cfdi40 = argc == 5 && qstrcmp(argv[4], "--cfdi40") == 0;
        genera(QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    QList<int> tamanos;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--cfdi40") == 0)
            g_cfdi40 = true;
        else
            tamanos << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (tamanos.isEmpty())
        tamanos = {1000, 10000};

    struct Fila {
        int n;
        Corrida imp;
        double lim;
    };
    QList<Fila> filas;
    for (const int n : tamanos) {
        QTemporaryDir dir;
        const QString carpeta = dir.filePath(QStringLiteral("xml"));
        const auto docs = genera(n, carpeta);
        QTemporaryDir progImp, progLim;
        const Corrida c = importa(carpeta, programa(progImp));
        TSettings::setCarpeta(programa(progLim));
        const double l = limite(docs, progLim.path() + QLatin1Char('/'));
        filas.append({n, c, l});
        out << (g_cfdi40 ? "CFDI 4.0, " : "CFDI 3.2, ") << "N = " << n << ": import "
            << QString::number(c.segundos, 'f', 2) << " s (exit " << c.estado << "), "
            << QString::number(n / c.segundos, 'f', 1) << " documents/s, peak memory " << c.maxKiB / 1024
            << " MiB; limit " << QString::number(l, 'f', 2) << " s (" << QString::number(n / l, 'f', 1)
            << " documents/s); ratio " << QString::number(c.segundos / l, 'f', 2) << " (goal: at most 2)\n";
        out.flush();
    }
    if (filas.size() >= 2) {
        const Fila &a = filas.first(), &b = filas.last();
        const double costeA = a.imp.segundos / a.n, costeB = b.imp.segundos / b.n;
        out << "cost per document at N = " << b.n << " / at N = " << a.n << ": "
            << QString::number(costeB / costeA, 'f', 2) << " (goal: at most 1.2)\n";
        out << "peak memory at N = " << b.n << " / at N = " << a.n << ": "
            << QString::number(double(b.imp.maxKiB) / double(a.imp.maxKiB), 'f', 2) << " (goal: at most 1.2)\n";
    }
    return 0;
}
