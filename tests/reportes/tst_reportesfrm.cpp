// The reports module's window driven as a user does, over a company holding
// real documents: the list pages by keyset (a document that leaves the
// filter between two pages moves no other one), a header click sorts it, the
// filter bar narrows it, the totals' table and chart hold the filter's
// groups, the XML and the PDF open and the XML is saved, the list and the
// totals go to Excel, the SAT's status of each document is asked from the
// stand-in service (one that fails is told and the rest go on; Cancel stops
// the run), and a user without the reports right sees nothing.
#include "Anfitrion.h"
#include "ClassRegistry.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "DocumentosPrueba.h"
#include "Formato.h"
#include "ModeloTabla.h"
#include "PacSimulado.h"
#include "Paquete.h"
#include "ReportesFrm.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"
#include "Totales.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDomDocument>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace Constantes;
using Soporte::control;

namespace {

// What a sample says of itself, read from its XML. Its date is the one the
// import keeps and the list shows: the stamp's.
struct TMuestra {
    QDateTime fecha;
    QString total, emisor, receptor, uuid;
};

TMuestra leeMuestra(const QString &nombre)
{
    QDomDocument dom;
    dom.setContent(Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + nombre)), true);
    const QDomElement raiz = dom.documentElement();
    TMuestra m;
    m.total = raiz.attribute(QStringLiteral("Total"));
    for (QDomElement e = raiz.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == QLatin1String("Emisor"))
            m.emisor = e.attribute(QStringLiteral("Rfc"));
        else if (e.localName() == QLatin1String("Receptor"))
            m.receptor = e.attribute(QStringLiteral("Rfc"));
    }
    const QDomElement timbre = dom.elementsByTagNameNS(QStringLiteral("http://www.sat.gob.mx/TimbreFiscalDigital"),
                                                       QStringLiteral("TimbreFiscalDigital"))
                                   .at(0)
                                   .toElement();
    m.uuid = timbre.attribute(QStringLiteral("UUID")).toUpper();
    m.fecha = QDateTime::fromString(timbre.attribute(QStringLiteral("FechaTimbrado")), Qt::ISODate);
    return m;
}

// An amount as the list shows it, back to a number: "$3,824.15", "198.96 AMD".
double cifra(QString texto)
{
    texto.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    return texto.section(QLatin1Char(' '), 0, 0).toDouble();
}

// Every cell of every sheet of a workbook, as text, read by openpyxl.
QStringList celdasDelLibro(const QString &ruta)
{
    // Debian's own Python, which python3-openpyxl serves, before any other.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import openpyxl, sys\n"
                                    "sys.stdout.reconfigure(encoding='utf-8')\n"
                                    "for h in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
                                    "    for f in h.iter_rows(values_only=True):\n"
                                    "        for v in f:\n"
                                    "            if v is not None: print(v)\n"),
                     ruta});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {QStringLiteral("error: ") + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The files the window asks the desktop to open, instead of opening them.
class TAbiertos : public QObject
{
    Q_OBJECT
public:
    TAbiertos() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "abre"); }
    ~TAbiertos() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void abre(const QUrl &url) { urls << url; }
};

// The window as the main window shows it: its panel borrowed by an area of
// the main area's size on a 1366 × 768 screen, opened by the host's click.
class TVentana
{
public:
    explicit TVentana(int filasPorPagina = TReportesFrm::FILAS_POR_PAGINA)
    {
        frm.GetVentanaReportes(Sistema::exePath, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        frm.setFilasPorPagina(filasPorPagina);
        panel = control<TTexto>(&frm, QStringLiteral("PnlReportes"));
        area.resize(1044 - 188, 768 - 45);
        area.presta(panel);
        area.show();
    }
    ~TVentana() { area.devuelve(); }

    // The host's click, and the reads it starts, done.
    bool abre()
    {
        panel->click(nullptr);
        return espera();
    }
    bool espera()
    {
        return QTest::qWaitFor([this] { return !frm.ocupado(); }, 60000);
    }
    template <class T>
    T *c(const char *nombre)
    {
        return control<T>(panel, QString::fromLatin1(nombre));
    }
    QTableView *documentos() { return c<QTableView>("GrdDocumentos"); }
    void clic(const char *boton) { c<QPushButton>(boton)->click(); }

    TReportesFrm frm;
    TAnfitrion area;
    TTexto *panel = nullptr;
};

// The keys of the rows of a list, in order.
QList<int> idsDe(QTableView *tabla)
{
    QList<int> ids;
    const auto *modelo = static_cast<const TModeloTabla *>(tabla->model());
    for (int r = 0; r < modelo->rowCount(); ++r)
        ids << modelo->id(r);
    return ids;
}

int columna(QTableView *tabla, const QString &encabezado)
{
    for (int i = 0; i < tabla->model()->columnCount(); ++i)
        if (tabla->model()->headerData(i, Qt::Horizontal).toString() == encabezado)
            return i;
    return -1;
}

QString celda(QTableView *tabla, int fila, int col)
{
    return tabla->model()->index(fila, col).data().toString();
}

} // namespace

class TstReportesFrm : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentosPrueba> m_docs;
    TDialogosGrabados *m_dialogos = nullptr;
    QHash<QString, TMuestra> m_muestras;
    QTemporaryDir m_salida;

    QString nombreDe(int id) const { return m_docs->ids().key(id); }
    QStringList nombres(const QList<int> &ids) const
    {
        QStringList n;
        for (const int id : ids)
            n << nombreDe(id);
        std::sort(n.begin(), n.end());
        return n;
    }
    // The samples in force, newest first (ties: the later stored first), as
    // the list's default order must give them.
    QStringList porFecha(const QSet<QString> &fuera = {}) const
    {
        QStringList n;
        for (auto it = m_docs->ids().cbegin(); it != m_docs->ids().cend(); ++it)
            if (!fuera.contains(it.key()))
                n << it.key();
        std::sort(n.begin(), n.end(), [this](const QString &a, const QString &b) {
            const QDateTime fa = m_muestras.value(a).fecha, fb = m_muestras.value(b).fecha;
            return fa != fb ? fa > fb : m_docs->id(a) > m_docs->id(b);
        });
        return n;
    }
    // Every page of the list, read with "Siguiente" to its end, and the
    // values of column `col` down all of them.
    QList<QList<int>> paginas(TVentana &v, int col = -1, QStringList *valores = nullptr)
    {
        QTableView *t = v.documentos();
        QList<QList<int>> r;
        auto *siguiente = v.c<QPushButton>("BtSiguienteDocumentos");
        for (;;) {
            r << idsDe(t);
            for (int i = 0; valores && i < t->model()->rowCount(); ++i)
                *valores << celda(t, i, col);
            if (!siguiente->isEnabled() || r.size() >= 50)
                break;
            siguiente->click();
            if (!v.espera())
                break;
        }
        return r;
    }
    // Clicks a column's header as a user does.
    static bool clicEncabezado(QTableView *tabla, int col)
    {
        QHeaderView *h = tabla->horizontalHeader();
        if (tabla->model()->rowCount() > 0)
            tabla->scrollTo(tabla->model()->index(0, col));
        const int x = h->sectionViewportPosition(col) + h->sectionSize(col) / 2;
        if (col < 0 || x < 0 || x >= h->viewport()->width())
            return false;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
        return true;
    }

private slots:
    void initTestCase()
    {
        m_docs = std::make_unique<DocumentosPrueba>();
        QVERIFY2(m_docs->error().isEmpty(), qPrintable(m_docs->error()));
        QCOMPARE(m_docs->ids().size(), DocumentosPrueba::muestras().size());
        for (const QString &m : DocumentosPrueba::muestras())
            m_muestras.insert(m, leeMuestra(m));
        m_dialogos = &instalaDialogosGrabados();
        QVERIFY(m_salida.isValid());
    }

    void cleanupTestCase() { m_docs.reset(); }

    // The module built with the program meets the host's contract: loaded
    // from Plugins/, it registers its menu class, whose one entry opens the
    // window under the module's name (so the host asks for the reports
    // right), and its window class, whose window method hands the host the
    // panel it shows.
    void moduloDelPrograma()
    {
        TPaquete paquete(QDir(Soporte::carpetaPrograma()).filePath(QStringLiteral("Plugins/Reportes.so")));
        QVERIFY2(paquete.carga(), qPrintable(paquete.error()));
        const auto menu = creaVentanaRegistrada(QStringLiteral("TMenuReportesFrm"));
        QVERIFY(menu);
        bool hecho = false;
        const auto elementos = invocaMetodo(menu.get(), buscaMetodo(menu.get(), QStringLiteral("GetMenuItems"), 0), {},
                                            &hecho)
                                   .value<QList<QObject *>>();
        QVERIFY(hecho);
        QCOMPARE(elementos.size(), 1);
        const auto *entrada = qobject_cast<TElementoMenuModulo *>(elementos.first());
        QVERIFY(entrada);
        QCOMPARE(entrada->getTipo(), TElementoMenuModulo::TIPO_MENU_UNICO);
        QCOMPARE(entrada->getNombreMenu(), NOMBRE_REPORTES);
        QCOMPARE(entrada->getImagen(), IMG_REPORTES);
        QCOMPARE(entrada->getNombreComponente().remove(QStringLiteral("GetVentana")), NOMBRE_REPORTES);
        const auto ventana = creaVentanaRegistrada(entrada->getClase());
        QVERIFY(ventana);
        const QMetaMethod metodo = buscaMetodo(ventana.get(), entrada->getVentana(), 8);
        QVERIFY(metodo.isValid());
        const QVariant elemento = invocaMetodo(
            ventana.get(), metodo,
            {Sistema::exePath, QVariant::fromValue(Sistema::Negocio.get()), QVariant::fromValue(Sistema::Usuario.get()),
             QVariant::fromValue(Sistema::Conexion.get()), QVariant::fromValue(Sistema::UsuarioNegocio.get()),
             QVariant::fromValue<TTexto *>(nullptr), QVariant::fromValue<TTexto *>(nullptr),
             QVariant::fromValue<QLabel *>(nullptr)},
            &hecho);
        QVERIFY(hecho);
        const auto *modulo = qobject_cast<TElementoModulo *>(elemento.value<QObject *>());
        QVERIFY(modulo && modulo->getModuloPrincipal());
        QCOMPARE(modulo->getModuloPrincipal()->objectName(), QStringLiteral("PnlReportes"));
    }

    // The filter bar fits the main area, and the first page is the newest
    // documents in force, with how many the filter takes.
    void abreConLosDocumentos()
    {
        TVentana v;
        QVERIFY(v.panel->minimumSizeHint().width() <= v.area.width());
        QVERIFY(v.abre());
        QCOMPARE(v.c<QLabel>("TxErrorReportes")->text(), QString());
        QStringList esperados = porFecha();
        QCOMPARE(idsDe(v.documentos()).size(), esperados.size());
        QStringList vistos;
        for (const int id : idsDe(v.documentos()))
            vistos << nombreDe(id);
        QCOMPARE(vistos, esperados);
        const int n = int(esperados.size());
        QCOMPARE(v.c<QLabel>("TxPaginaDocumentos")->text(), QStringLiteral("1–%1 de %1").arg(n));
        // Amounts as money in the document's currency, dates as the program writes them.
        QTableView *t = v.documentos();
        const int fila = int(
            idsDe(t).indexOf(m_docs->id(QStringLiteral("v40-ingreso-08-moneda-amd-single-quotes.xml"))));
        QCOMPARE(celda(t, fila, columna(t, QStringLiteral("Total"))), QStringLiteral("198.96 AMD"));
        const int otra = int(idsDe(t).indexOf(m_docs->id(QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"))));
        QCOMPARE(celda(t, otra, columna(t, QStringLiteral("Total"))), QStringLiteral("$3,327.01"));
        QCOMPARE(celda(t, otra, columna(t, QStringLiteral("Fecha"))), QStringLiteral("19/02/2025 08:37"));
        QCOMPARE(celda(t, otra, columna(t, QStringLiteral("Folio fiscal (UUID)"))),
                 m_muestras.value(QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml")).uuid);
    }

    // Pages of three: every document once, in order, the two stamped in the
    // same second split across a page's end; a document cancelled after the
    // first page moves nothing on the next (a page starts after the last row
    // seen, never after a count of rows); "Anterior" goes back to the same
    // rows.
    void paginasPorMarca()
    {
        TVentana v(3);
        QVERIFY(v.abre());
        const QStringList todos = porFecha();
        QCOMPARE(todos.size(), 11);
        // The samples stamped in the same second lie across the third page's end.
        QCOMPARE(m_muestras.value(todos.at(8)).fecha, m_muestras.value(todos.at(9)).fecha);
        QCOMPARE(v.c<QLabel>("TxPaginaDocumentos")->text(), QStringLiteral("1–3 de 11"));
        QVERIFY(!v.c<QPushButton>("BtAnteriorDocumentos")->isEnabled());
        const QList<QList<int>> vistas = paginas(v);
        QCOMPARE(vistas.size(), 4);
        QStringList seguidos;
        for (const auto &p : vistas)
            for (const int id : p)
                seguidos << nombreDe(id);
        QCOMPARE(seguidos, todos);
        QCOMPARE(v.c<QLabel>("TxPaginaDocumentos")->text(), QStringLiteral("10–11 de 11"));
        QVERIFY(!v.c<QPushButton>("BtSiguienteDocumentos")->isEnabled());
        v.clic("BtAnteriorDocumentos");
        QVERIFY(v.espera());
        QCOMPARE(idsDe(v.documentos()), vistas.at(2));
        QCOMPARE(v.c<QLabel>("TxPaginaDocumentos")->text(), QStringLiteral("7–9 de 11"));

        // The newest document leaves the list (cancelled) while page 1 is shown.
        for (int i = 0; i < 2; ++i) {
            v.clic("BtAnteriorDocumentos");
            QVERIFY(v.espera());
        }
        QCOMPARE(idsDe(v.documentos()), vistas.at(0));
        const QString cancelado = todos.first();
        QVERIFY(m_docs->ponEstatus(m_docs->id(cancelado), TComprobante::ESTADO_FACTURA_CANCELADA));
        v.clic("BtSiguienteDocumentos");
        QVERIFY(v.espera());
        QCOMPARE(idsDe(v.documentos()), vistas.at(1));
        // And the filter on cancelled ones finds it alone.
        auto *estatus = v.c<QComboBox>("CmbEstatus");
        estatus->setCurrentIndex(estatus->findText(QStringLiteral("Cancelados")));
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        QCOMPARE(nombres(idsDe(v.documentos())), QStringList{cancelado});
        QVERIFY(m_docs->ponEstatus(m_docs->id(cancelado), TComprobante::ESTADO_FACTURA_ACTIVA));
    }

    // A header click sorts the whole list by that column (every page, not
    // the rows shown): amounts and dates first from the largest or newest,
    // again the other way; a column the list cannot sort by changes nothing.
    void ordenaPorEncabezado_data()
    {
        QTest::addColumn<QString>("encabezado");
        QTest::addColumn<int>("clics");
        QTest::addColumn<QString>("orden"); // of the column's values down the list
        QTest::newRow("total, el mayor primero") << QStringLiteral("Total") << 1 << QStringLiteral("baja");
        QTest::newRow("total, el menor primero") << QStringLiteral("Total") << 2 << QStringLiteral("sube");
        QTest::newRow("RFC del receptor") << QStringLiteral("RFC receptor") << 1 << QStringLiteral("sube");
        QTest::newRow("fecha, la más antigua primero") << QStringLiteral("Fecha") << 1 << QStringLiteral("sube");
        QTest::newRow("estatus: sin orden propio") << QStringLiteral("Estatus") << 1 << QStringLiteral("igual");
    }

    void ordenaPorEncabezado()
    {
        QFETCH(QString, encabezado);
        QFETCH(int, clics);
        QFETCH(QString, orden);
        TVentana v(4);
        QVERIFY(v.abre());
        QTableView *t = v.documentos();
        const QList<QList<int>> antes = paginas(v);
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        const int col = columna(t, encabezado);
        for (int i = 0; i < clics; ++i) {
            QVERIFY2(clicEncabezado(t, col), qPrintable(encabezado));
            QVERIFY(v.espera());
        }
        QCOMPARE(v.c<QLabel>("TxPaginaDocumentos")->text().section(QLatin1Char(' '), 0, 0), QStringLiteral("1–4"));
        // The values of the column over every page.
        QList<int> ids;
        QStringList valores;
        for (const QList<int> &p : paginas(v, col, &valores))
            ids += p;
        QCOMPARE(ids.size(), porFecha().size());
        if (orden == QLatin1String("igual")) {
            QList<int> todos;
            for (const auto &p : antes)
                todos += p;
            QCOMPARE(ids, todos);
            QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), columna(t, QStringLiteral("Fecha")));
            return;
        }
        QStringList otraVez = valores;
        if (encabezado == QLatin1String("Total")) {
            QList<double> cifras;
            for (const QString &v : valores)
                cifras << cifra(v);
            QList<double> ordenadas = cifras;
            std::sort(ordenadas.begin(), ordenadas.end());
            if (orden == QLatin1String("baja"))
                std::reverse(ordenadas.begin(), ordenadas.end());
            QCOMPARE(cifras, ordenadas);
        } else if (encabezado == QLatin1String("Fecha")) {
            QList<QDateTime> fechas;
            for (const int id : ids)
                fechas << m_muestras.value(nombreDe(id)).fecha;
            QVERIFY(std::is_sorted(fechas.begin(), fechas.end()));
        } else {
            std::sort(otraVez.begin(), otraVez.end());
            QCOMPARE(valores, otraVez);
        }
    }

    // Each filter of the bar narrows the list to the documents it names.
    void filtra_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("cliente por parte del RFC, sin mayúsculas")
            << QStringLiteral("EdCliente") << QStringLiteral("kij0906")
            << QStringList{QStringLiteral("v40-ingreso-04-iva-exento-ret-isr.xml"),
                           QStringLiteral("v40-pagos20-01-iva16-sat970701.xml")};
        QTest::newRow("tipo nómina") << QStringLiteral("CmbTipo") << QStringLiteral("Nómina")
                                     << QStringList{QStringLiteral("v40-nomina12-01-ordinaria.xml"),
                                                    QStringLiteral("v40-nomina12-02-otrospagos-fonacot.xml")};
        QTest::newRow("tipo notas de crédito") << QStringLiteral("CmbTipo") << QStringLiteral("Notas de crédito")
                                               << QStringList{QStringLiteral("v40-egreso-01-nota-credito-demo.xml")};
        QTest::newRow("serie exacta") << QStringLiteral("EdSerie") << QStringLiteral("NC")
                                      << QStringList{QStringLiteral("v40-egreso-01-nota-credito-demo.xml")};
        QTest::newRow("importe, escrito como dinero")
            << QStringLiteral("importes") << QStringLiteral("3,000|$4,445.00")
            << QStringList{QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"),
                           QStringLiteral("v40-nomina12-01-ordinaria.xml")};
        QTest::newRow("fechas, ambos días incluidos")
            << QStringLiteral("fechas") << QStringLiteral("2025-01-24|2025-07-11")
            << QStringList{QStringLiteral("v40-ingreso-01-real-2conceptos.xml"),
                           QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"),
                           QStringLiteral("v40-nomina12-02-otrospagos-fonacot.xml")};
    }

    void filtra()
    {
        QFETCH(QString, control);
        QFETCH(QString, valor);
        QFETCH(QStringList, esperados);
        TVentana v;
        QVERIFY(v.abre());
        if (control == QLatin1String("importes")) {
            v.c<QLineEdit>("EdImporteMinimo")->setText(valor.section(QLatin1Char('|'), 0, 0));
            v.c<QLineEdit>("EdImporteMaximo")->setText(valor.section(QLatin1Char('|'), 1));
        } else if (control == QLatin1String("fechas")) {
            v.c<QDateEdit>("EdDesde")->setDate(QDate::fromString(valor.section(QLatin1Char('|'), 0, 0), Qt::ISODate));
            v.c<QDateEdit>("EdHasta")->setDate(QDate::fromString(valor.section(QLatin1Char('|'), 1), Qt::ISODate));
        } else if (control.startsWith(QLatin1String("Cmb"))) {
            auto *combo = v.c<QComboBox>(qPrintable(control));
            combo->setCurrentIndex(combo->findText(valor));
            QVERIFY(combo->currentIndex() >= 0);
        } else {
            v.c<QLineEdit>(qPrintable(control))->setText(valor);
        }
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        std::sort(esperados.begin(), esperados.end());
        QCOMPARE(nombres(idsDe(v.documentos())), esperados);
        QCOMPARE(v.c<QLabel>("TxPaginaDocumentos")->text(), QStringLiteral("1–%1 de %1").arg(esperados.size()));
        QVERIFY(v.c<QLabel>("TxErrorReportes")->isHidden());
    }

    // What the bar cannot take is said next to it, and the list stays.
    void filtroNoValido_data()
    {
        QTest::addColumn<QString>("minimo");
        QTest::addColumn<QString>("maximo");
        QTest::addColumn<QString>("error");
        QTest::newRow("no es cantidad") << QStringLiteral("mil") << QString()
                                        << ERR_REPORTES_IMPORTE.arg(QStringLiteral("mínimo"), QStringLiteral("mil"));
        QTest::newRow("mínimo sobre máximo") << QStringLiteral("500") << QStringLiteral("100") << ERR_REPORTES_IMPORTES;
    }

    void filtroNoValido()
    {
        QFETCH(QString, minimo);
        QFETCH(QString, maximo);
        QFETCH(QString, error);
        TVentana v;
        QVERIFY(v.abre());
        const QList<int> antes = idsDe(v.documentos());
        v.c<QLineEdit>("EdImporteMinimo")->setText(minimo);
        v.c<QLineEdit>("EdImporteMaximo")->setText(maximo);
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        QVERIFY(v.c<QLabel>("TxErrorReportes")->isVisible());
        QCOMPARE(v.c<QLabel>("TxErrorReportes")->text(), error);
        QCOMPARE(idsDe(v.documentos()), antes);
    }

    // The totals of the filter per month and per client: a row per group and
    // the general one, a column per tax met, and a bar per group; a filter
    // of payroll leaves its two months and their sum.
    void totales()
    {
        TVentana v;
        QVERIFY(v.abre());
        v.c<QTabWidget>("TabReportes")->setCurrentWidget(v.c<QWidget>("PgTotales"));
        QVERIFY(v.espera());
        auto *tabla = v.c<QTableView>("GrdTotales");
        auto *vista = v.c<QChartView>("GrfTotales");
        const auto revisa = [&](Reportes::Agrupacion agrupacion, const Reportes::TFiltro &filtro) {
            const Reportes::TTotales t = Reportes::totales(*Sistema::Conexion, m_docs->idNegocio(), filtro, agrupacion);
            QVERIFY(!t.grupos.isEmpty());
            QCOMPARE(tabla->model()->rowCount(), t.grupos.size() + 1);
            const int colTotal = columna(tabla, QStringLiteral("Total"));
            for (int i = 0; i < t.grupos.size(); ++i) {
                QCOMPARE(celda(tabla, i, 0), t.grupos.at(i).etiqueta);
                QCOMPARE(celda(tabla, i, colTotal), Formato::dinero(t.grupos.at(i).total.texto(2)));
            }
            QCOMPARE(celda(tabla, int(t.grupos.size()), 0), TEXTO_REPORTES_TOTAL_GENERAL);
            for (const QString &impuesto : t.impuestosTrasladados)
                QVERIFY(columna(tabla, impuesto + QStringLiteral(" trasladado")) > 0);
            for (const QString &impuesto : t.impuestosRetenidos)
                QVERIFY(columna(tabla, impuesto + QStringLiteral(" retenido")) > 0);
            const QList<QAbstractSeries *> series = vista->chart()->series();
            QCOMPARE(series.size(), 1);
            const auto *barras = qobject_cast<QBarSeries *>(series.first());
            QVERIFY(barras);
            QCOMPARE(barras->barSets().size(), 1);
            QCOMPARE(barras->barSets().first()->count(), t.grupos.size());
            for (int i = 0; i < t.grupos.size(); ++i)
                QCOMPARE(barras->barSets().first()->at(i), t.grupos.at(i).total.texto(2).toDouble());
            const auto ejes = vista->chart()->axes(Qt::Horizontal);
            QCOMPARE(ejes.size(), 1);
            QCOMPARE(qobject_cast<QBarCategoryAxis *>(ejes.first())->count(), t.grupos.size());
            // Money on the value axis.
            auto *valores = qobject_cast<QCategoryAxis *>(vista->chart()->axes(Qt::Vertical).value(0));
            QVERIFY(valores && valores->count() >= 2);
            for (const QString &e : valores->categoriesLabels())
                QVERIFY2(e.startsWith(QLatin1Char('$')) || e.startsWith(QStringLiteral("-$")), qPrintable(e));
        };
        revisa(Reportes::Agrupacion::Mes, {});
        if (QTest::currentTestFailed())
            return;
        v.c<QRadioButton>("RbCliente")->click();
        QVERIFY(v.espera());
        revisa(Reportes::Agrupacion::Cliente, {});
        if (QTest::currentTestFailed())
            return;

        auto *tipo = v.c<QComboBox>("CmbTipo");
        tipo->setCurrentIndex(tipo->findText(QStringLiteral("Nómina")));
        v.c<QRadioButton>("RbMes")->click();
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        Reportes::TFiltro nomina;
        nomina.clase = Reportes::Clase::Nomina;
        revisa(Reportes::Agrupacion::Mes, nomina);
        QCOMPARE(tabla->model()->rowCount(), 3);
        QCOMPARE(celda(tabla, 2, columna(tabla, QStringLiteral("Total"))),
                 QStringLiteral("$6,479.00")); // 4,445.00 + 2,034.00
    }

    // Payroll receipts by employee, and the payments with the invoices they
    // pay (none of them stored here) and the PPD invoices owed.
    void nominaYPagos()
    {
        TVentana v;
        QVERIFY(v.abre());
        v.c<QTabWidget>("TabReportes")->setCurrentWidget(v.c<QWidget>("PgNomina"));
        QVERIFY(v.espera());
        // Only period, person and status apply there.
        QVERIFY(!v.c<QComboBox>("CmbTipo")->isEnabled());
        QVERIFY(v.c<QLineEdit>("EdCliente")->isEnabled());
        auto *nomina = v.c<QTableView>("GrdNomina");
        QCOMPARE(nombres(idsDe(nomina)), (QStringList{QStringLiteral("v40-nomina12-01-ordinaria.xml"),
                                                      QStringLiteral("v40-nomina12-02-otrospagos-fonacot.xml")}));
        // By period: the one paid in 2026; by employee (both are the same one's), or none.
        v.c<QDateEdit>("EdDesde")->setDate(QDate(2026, 1, 1));
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        QCOMPARE(nombres(idsDe(nomina)), QStringList{QStringLiteral("v40-nomina12-01-ordinaria.xml")});
        QCOMPARE(celda(nomina, 0, columna(nomina, QStringLiteral("Fecha de pago"))), QStringLiteral("27/04/2026"));
        QCOMPARE(celda(nomina, 0, columna(nomina, QStringLiteral("Total"))), QStringLiteral("$4,445.00"));
        const QString empleado = celda(nomina, 0, columna(nomina, QStringLiteral("Empleado")));
        QVERIFY(!empleado.isEmpty());
        v.c<QDateEdit>("EdDesde")->setDate(v.c<QDateEdit>("EdDesde")->minimumDate());
        // The employee's CURP, in lower case: a generic RFC's client record is shared.
        v.c<QLineEdit>("EdCliente")->setText(QStringLiteral("hdfxxx01"));
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        QCOMPARE(idsDe(nomina).size(), 2);
        v.c<QLineEdit>("EdCliente")->setText(QStringLiteral("nadie así"));
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        QCOMPARE(idsDe(nomina).size(), 0);
        QCOMPARE(v.c<QLabel>("TxPaginaNomina")->text(), TEXTO_SIN_RESULTADOS);

        v.c<QLineEdit>("EdCliente")->clear();
        v.c<QTabWidget>("TabReportes")->setCurrentWidget(v.c<QWidget>("PgPagos"));
        v.clic("BtAplicar");
        QVERIFY(v.espera());
        auto *pagos = v.c<QTableView>("GrdPagos");
        QVERIFY(pagos->model()->rowCount() > 0);
        const QSet<int> recibos{m_docs->id(QStringLiteral("v40-pagos20-01-iva16-sat970701.xml")),
                                m_docs->id(QStringLiteral("v40-pagos20-02-2pagos-retenciones.xml"))};
        for (const int id : idsDe(pagos))
            QVERIFY(recibos.contains(id));
        // What is left of each invoice paid, as money, when the invoice is here.
        QSet<QString> aqui;
        for (const TMuestra &m : std::as_const(m_muestras))
            aqui << m.uuid;
        const int saldo = columna(pagos, QStringLiteral("Saldo actual"));
        const int factura = columna(pagos, QStringLiteral("Folio fiscal de la factura"));
        QSet<bool> vistos;
        for (int r = 0; r < pagos->model()->rowCount(); ++r) {
            const bool esta = aqui.contains(celda(pagos, r, factura).toUpper());
            vistos << esta;
            const QString texto = celda(pagos, r, saldo);
            if (esta)
                QVERIFY2(texto.startsWith(QLatin1Char('$')) || texto.startsWith(QStringLiteral("-$")),
                         qPrintable(texto));
            else
                QCOMPARE(texto, TEXTO_REPORTES_SIN_FACTURA);
        }
        QCOMPARE(vistos.size(), 2);
        QVERIFY(v.c<QLabel>("TxPaginaPendientes")->text() != TEXTO_REPORTES_CONSULTANDO);
        QVERIFY(v.c<QLabel>("TxErrorReportes")->isHidden());
    }

    // "Abrir XML" opens a copy of the stored bytes; "Guardar XML…" writes
    // them where the user says; "Abrir PDF" prints a 4.0 document and says
    // why a 3.3 one without a PDF has none.
    void xmlYPdf()
    {
        TAbiertos abiertos;
        TVentana v;
        QVERIFY(v.abre());
        QTableView *t = v.documentos();
        const QString muestra = QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml");
        const QByteArray original = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + muestra));
        t->selectRow(int(idsDe(t).indexOf(m_docs->id(muestra))));
        v.clic("BtAbrirXml");
        QCOMPARE(abiertos.urls.size(), 1);
        QCOMPARE(Soporte::leeArchivo(abiertos.urls.first().toLocalFile()), original);
        QVERIFY(!(QFileInfo(abiertos.urls.first().toLocalFile()).permissions()
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));

        const QString destino = m_salida.filePath(QStringLiteral("copia"));
        m_dialogos->siguienteArchivo(destino);
        v.clic("BtGuardarXml");
        QCOMPARE(Soporte::leeArchivo(destino + QStringLiteral(".xml")), original);
        QVERIFY(v.c<QLabel>("TxEstadoReportes")->text().contains(QStringLiteral("copia.xml")));

        v.clic("BtAbrirPdf");
        QCOMPARE(abiertos.urls.size(), 2);
        QVERIFY2(v.c<QLabel>("TxErrorReportes")->isHidden(), qPrintable(v.c<QLabel>("TxErrorReportes")->text()));
        QVERIFY(Soporte::leeArchivo(abiertos.urls.last().toLocalFile()).startsWith("%PDF"));
        // Printed below the program folder, in folders of the account alone.
        QVERIFY(abiertos.urls.last().toLocalFile().startsWith(Sistema::exePath + CARPETA_REPORTES_PDF));
        for (const QString &carpeta : {QStringLiteral("Reportes"), CARPETA_REPORTES_PDF})
            QVERIFY(!(QFileInfo(Sistema::exePath + carpeta).permissions()
                      & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther)));

        t->selectRow(int(idsDe(t).indexOf(m_docs->id(QStringLiteral("v33-ingreso-02-valid.xml")))));
        v.clic("BtAbrirPdf");
        QCOMPARE(abiertos.urls.size(), 2);
        QCOMPARE(v.c<QLabel>("TxErrorReportes")->text(), ERR_REPORTE_SIN_PDF);
    }

    // The list of the filter goes to Excel on a thread of its own, every
    // document once; the totals as shown.
    void exporta()
    {
        TVentana v;
        QVERIFY(v.abre());
        const QString libro = m_salida.filePath(QStringLiteral("comprobantes"));
        m_dialogos->siguienteArchivo(libro);
        v.clic("BtExportarDocumentos");
        QVERIFY(v.frm.ocupado());
        QVERIFY(v.espera());
        QVERIFY2(v.c<QLabel>("TxErrorReportes")->isHidden(), qPrintable(v.c<QLabel>("TxErrorReportes")->text()));
        QCOMPARE(v.c<QLabel>("TxEstadoReportes")->text(),
                 MSG_REPORTES_EXPORTADO.arg(QStringLiteral("%1 comprobantes").arg(m_docs->ids().size()),
                                            libro + QStringLiteral(".xlsx")));
        const QStringList celdas = celdasDelLibro(libro + QStringLiteral(".xlsx"));
        QVERIFY2(!celdas.value(0).startsWith(QLatin1String("error")), qPrintable(celdas.value(0)));
        for (const TMuestra &m : std::as_const(m_muestras))
            QCOMPARE(celdas.count(m.uuid), 1);
        QVERIFY(!v.panel->findChild<QProgressDialog *>(QStringLiteral("DlgAvanceReportes")));

        v.c<QTabWidget>("TabReportes")->setCurrentWidget(v.c<QWidget>("PgTotales"));
        QVERIFY(v.espera());
        const QString totales = m_salida.filePath(QStringLiteral("totales.xlsx"));
        m_dialogos->siguienteArchivo(totales);
        v.clic("BtExportarTotales");
        const QStringList enLibro = celdasDelLibro(totales);
        auto *tabla = v.c<QTableView>("GrdTotales");
        QVERIFY(tabla->model()->rowCount() > 1);
        for (int r = 0; r + 1 < tabla->model()->rowCount(); ++r)
            QVERIFY2(enLibro.contains(celda(tabla, r, 0)), qPrintable(celda(tabla, r, 0)));
    }

    // The SAT's status against the stand-in: of the chosen row, then of the
    // whole list, where one document's request fails (told with its reason)
    // and the others are asked and kept with the date; Cancel stops a slow run.
    void estadoSat()
    {
        Soporte::PacSimulado pac;
        const QString vigente = QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml");
        const QString cancelado = QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml");
        const QString falla = QStringLiteral("v33-ingreso-02-valid.xml");
        const auto declarado = [this](const QString &muestra, const QString &estado) {
            const TMuestra m = m_muestras.value(muestra);
            return QJsonObject{{QStringLiteral("re"), m.emisor},
                               {QStringLiteral("rr"), m.receptor},
                               {QStringLiteral("tt"), m.total},
                               {QStringLiteral("Estado"), estado},
                               {QStringLiteral("EsCancelable"), QStringLiteral("Cancelable sin aceptación")}};
        };
        QJsonObject estado{
            {QStringLiteral("estadosSat"),
             QJsonObject{{m_muestras.value(vigente).uuid, declarado(vigente, QStringLiteral("Vigente"))},
                         {m_muestras.value(cancelado).uuid, declarado(cancelado, QStringLiteral("Cancelado"))},
                         {m_muestras.value(falla).uuid,
                          QJsonObject{{QStringLiteral("falla"), QStringLiteral("Servicio en mantenimiento")}}}}}};
        QVERIFY(pac.inicia(estado));
        TSettings::guarda(Ajuste::SatConsultaDireccion, pac.direccionConsultaSat());
        TSettings::guarda(Ajuste::WsPermiteHttp, true);
        TSettings::guarda(Ajuste::SatConsultaPausaMs, 0);

        TVentana v;
        QVERIFY(v.abre());
        QTableView *t = v.documentos();
        const int colEstado = columna(t, QStringLiteral("Estado en el SAT"));
        const int colFecha = columna(t, QStringLiteral("Consultado el"));
        const auto fila = [&](const QString &muestra) { return int(idsDe(t).indexOf(m_docs->id(muestra))); };
        QVERIFY(!v.c<QPushButton>("BtConsultarSat")->isEnabled());
        t->selectRow(fila(vigente));
        v.clic("BtConsultarSat");
        QVERIFY(v.espera());
        QCOMPARE(celda(t, fila(vigente), colEstado), QStringLiteral("Vigente"));
        QVERIFY(celda(t, fila(vigente), colFecha).startsWith(Formato::fecha(QDate::currentDate())));
        QCOMPARE(celda(t, fila(cancelado), colEstado), QString());
        QCOMPARE(v.c<QLabel>("TxEstadoReportes")->text(),
                 MSG_REPORTES_SAT_FIN.arg(QStringLiteral("1"), QStringLiteral("1")));

        v.clic("BtConsultarSatTodos");
        QVERIFY(v.espera());
        const int n = int(m_docs->ids().size());
        QCOMPARE(v.c<QLabel>("TxEstadoReportes")->text(),
                 MSG_REPORTES_SAT_FIN.arg(QString::number(n - 1), QString::number(n)));
        auto *fallas = v.c<QListWidget>("LstFallasSat");
        QVERIFY(fallas->isVisible());
        QCOMPARE(fallas->count(), 1);
        QVERIFY(fallas->item(0)->text().startsWith(m_muestras.value(falla).uuid));
        QVERIFY(fallas->item(0)->text().contains(QStringLiteral("Servicio en mantenimiento")));
        QCOMPARE(celda(t, fila(cancelado), colEstado), QStringLiteral("Cancelado"));
        QCOMPARE(celda(t, fila(falla), colEstado), QString());
        QCOMPARE(celda(t, fila(QStringLiteral("v40-ingreso-01-real-2conceptos.xml")), colEstado),
                 QStringLiteral("No Encontrado"));

        // A slow service: Cancel ends the run after the request under way.
        estado.insert(QStringLiteral("fallas"),
                      QJsonObject{{QStringLiteral("Consulta"), QJsonObject{{QStringLiteral("demoraMs"), 1500}}}});
        QVERIFY(pac.inicia(estado));
        const int antes = pac.estado()[QStringLiteral("llamadas")][QStringLiteral("Consulta")].toInt();
        v.clic("BtConsultarSatTodos");
        QProgressDialog *avance = v.panel->findChild<QProgressDialog *>(QStringLiteral("DlgAvanceReportes"));
        QVERIFY(avance);
        QVERIFY(avance->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(avance->value() >= 1, 30000);
        control<QPushButton>(avance, QString())->click();
        // Still shown while the request under way ends.
        QVERIFY(avance->isVisible());
        QCOMPARE(avance->labelText(), TEXTO_REPORTES_DETENIENDO);
        QVERIFY(v.espera());
        const int hechas = pac.estado()[QStringLiteral("llamadas")][QStringLiteral("Consulta")].toInt() - antes;
        QVERIFY2(hechas < n, qPrintable(QString::number(hechas)));
        QVERIFY(v.c<QLabel>("TxEstadoReportes")->text().startsWith(QStringLiteral("Consulta al SAT detenida")));
        QVERIFY(!v.panel->findChild<QProgressDialog *>(QStringLiteral("DlgAvanceReportes")));
    }

    // Without the reports right the window reads nothing and says why; the
    // right is looked at on every opening.
    void sinPermiso()
    {
        const QString permisos = Sistema::UsuarioNegocio->getNivelpermiso();
        Sistema::UsuarioNegocio->setNivelpermiso(Signer().crypt(
            m_docs->empresa().datos().rfc + USR_PASS + QStringLiteral("|-1|0|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE")));
        TVentana v;
        v.panel->click(nullptr);
        QVERIFY(!v.frm.ocupado());
        QCOMPARE(v.documentos()->model()->rowCount(), 0);
        QCOMPARE(v.c<QLabel>("TxErrorReportes")->text(), ERROR_PERMISOS);
        QVERIFY(!v.c<QTabWidget>("TabReportes")->isEnabled());
        QVERIFY(!v.c<QPushButton>("BtAplicar")->isEnabled());
        QVERIFY(!v.c<QLineEdit>("EdCliente")->isEnabled());

        Sistema::UsuarioNegocio->setNivelpermiso(permisos);
        QVERIFY(v.abre());
        QCOMPARE(v.documentos()->model()->rowCount(), m_docs->ids().size());
        QVERIFY(v.c<QLabel>("TxErrorReportes")->isHidden());
    }
};

QTEST_MAIN(TstReportesFrm)
#include "tst_reportesfrm.moc"
