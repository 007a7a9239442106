/*
 * Builds the reports window: four paged lists (documents, payroll receipts, applied payments,
 * pending invoices) on tabs, a totals table with a bar chart, and actions on the selected
 * documents. Reads go through TLectorReportes's thread. Each list has a read counter that is
 * raised at every new read, and an answer whose counter no longer matches is dropped; the totals
 * and the document count use their own counters the same way. Each page starts after a TMarca
 * returned with the previous one. Exports and SAT queries run one at a time on a separate QThread
 * with a progress dialog and a shared cancel flag. abre must run first.
 */
#include "ReportesFrm.h"
#include "ui_ReportesFrm.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "Errores.h"
#include "ExportaLibro.h"
#include "Formato.h"
#include "LectorReportes.h"
#include "Sistema.h"
#include "Texto.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Constantes;
using namespace Reportes;

namespace {

// Zero when no business is loaded; every read receives this as the company key.
int empresa()
{
    return Sistema::Negocio ? Sistema::Negocio->getIdnegocio() : 0;
}

// Written out at TDecimal::kDecimales digits and then formatted as money, with the currency when
// one is given.
QString dinero(const TDecimal &valor, const QString &moneda = {})
{
    return Formato::dinero(valor.texto(TDecimal::kDecimales), moneda);
}

// A document as the user names it: series and folio; one without them by
// the start of its folio fiscal.
QString serieFolio(const QString &serie, const QString &folio, const QString &uuid = {})
{
    // Examples: serie "A" and folio "15" give "A-15". Only folio "15" gives "15". Neither, with a
    // UUID, gives its first eight characters plus an ellipsis. Neither and no UUID gives empty
    // text.
    if (serie.isEmpty() && folio.isEmpty())
        return uuid.isEmpty() ? QString() : uuid.left(8) + QChar(0x2026);
    if (serie.isEmpty())
        return folio;
    return folio.isEmpty() ? serie : serie + QLatin1Char('-') + folio;
}

// An amount as the user types it: "1500", "1500.5", "1,500.00" or "$1,500.00".
// Nothing for an empty box; `valido` false for a text that is no amount.
std::optional<TDecimal> leeImporte(QString texto, bool &valido)
{
    // Reset on each call, so a second call on the same flag reports only its own text. "$1,500.00"
    // becomes "1500.00" before TDecimal::lee. A box holding only spaces becomes empty, giving no
    // bound with `valido` still true.
    valido = true;
    texto.remove(QLatin1Char('$')).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    if (texto.isEmpty())
        return std::nullopt;
    const auto d = TDecimal::lee(texto);
    valido = d.has_value();
    return d;
}

// The documents' columns; those with a sort order of the logic's sort.
enum ColumnaDocumento {
    // The values are model column indexes and must follow the order of the header list given to
    // preparaLista.
    ColFecha,
    ColTipo,
    ColSerie,
    ColFolio,
    ColTotal,
    ColRfc,
    ColReceptor,
    ColEstatus,
    ColEstadoSat,
    ColConsultado,
    ColUuid
};

// Only six columns map to a sort, and the RFC column sorts by receiver. Any other column gives
// nothing, and ordenCambiado then keeps the former order.
std::optional<Orden> ordenDe(int columna)
{
    switch (columna) {
    case ColFecha: return Orden::Fecha;
    case ColTipo: return Orden::Tipo;
    case ColSerie: return Orden::Serie;
    case ColFolio: return Orden::Folio;
    case ColRfc: return Orden::Receptor;
    case ColTotal: return Orden::Total;
    default: return std::nullopt;
    }
}

// The inverse of ordenDe. The final return covers a value outside the listed cases.
int columnaDe(Orden orden)
{
    switch (orden) {
    case Orden::Fecha: return ColFecha;
    case Orden::Tipo: return ColTipo;
    case Orden::Serie: return ColSerie;
    case Orden::Folio: return ColFolio;
    case Orden::Receptor: return ColRfc;
    case Orden::Total: return ColTotal;
    }
    return ColFecha;
}

// A label on the chart's category axis: short, and unlike those already
// used (the axis keeps one category per text).
QString etiquetaBarra(const QString &texto, const QStringList &usadas)
{
    // Example: a 20-character name keeps its first 15 characters, trimmed, plus an ellipsis. A
    // second "Otros" becomes "Otros (2)", a third "Otros (3)".
    QString e = texto.simplified();
    if (e.size() > 16)
        e = e.left(15).trimmed() + QChar(0x2026);
    QString unica = e;
    for (int n = 2; usadas.contains(unica); ++n)
        unica = e + QStringLiteral(" (%1)").arg(n);
    return unica;
}

// A step of 1, 2 or 5 times a power of ten that cuts `rango` into about
// five parts.
double pasoRedondo(double rango)
{
    // A zero or negative range gives 1, so callers never divide by zero. Example: 730 gives crudo
    // 146 and potencia 100; 146 is above 100 but within 200, so the step is 200. A crudo of 600
    // exceeds 500 and gives 1000.
    if (rango <= 0)
        return 1;
    const double crudo = rango / 5;
    const double potencia = std::pow(10.0, std::floor(std::log10(crudo)));
    for (const double m : {1.0, 2.0, 5.0})
        if (crudo <= m * potencia)
            return m * potencia;
    return 10 * potencia;
}

double aDoble(const TDecimal &d)
{
    // Two decimals are enough to size a bar.
    return d.texto(2).toDouble();
}

} // namespace

TReportesFrm::TReportesFrm(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TReportesFrm>()), m_lector(std::make_unique<TLectorReportes>())
{
    // The host shows this panel; the generated form fills it with no margins.
    m_principal = new TTexto(this);
    m_principal->setObjectName(QStringLiteral("PnlReportes"));
    m_principal->setTextoVisible(false);
    m_principal->setMinimumHeight(700);
    m_principal->hide();
    auto *contenido = new QWidget(m_principal);
    m_ui->setupUi(contenido);
    auto *capa = new QVBoxLayout(m_principal);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido);

    // The item data is the enum as an int, and leeFiltro casts it back.
    for (const auto &[clase, texto] :
         {std::pair{Clase::Todas, "Todos"}, std::pair{Clase::Facturas, "Facturas"},
          std::pair{Clase::NotasCredito, "Notas de crédito"}, std::pair{Clase::Traslados, "Traslados"},
          std::pair{Clase::Nomina, "Nómina"}, std::pair{Clase::Pagos, "Pagos"}})
        m_ui->CmbTipo->addItem(QString::fromUtf8(texto), int(clase));
    for (const auto &[situacion, texto] :
         {std::pair{Situacion::Todas, "Todos"}, std::pair{Situacion::Vigentes, "Vigentes"},
          std::pair{Situacion::Canceladas, "Cancelados"}, std::pair{Situacion::PorTimbrar, "Por timbrar"}})
        m_ui->CmbEstatus->addItem(QString::fromUtf8(texto), int(situacion));
    // The logic's default filter: the documents in force.
    m_ui->CmbEstatus->setCurrentIndex(m_ui->CmbEstatus->findData(int(TFiltro().situacion)));
    // The error and SAT-failure widgets stay hidden until there is something to show.
    m_ui->TxErrorReportes->hide();
    m_ui->TxFallasSat->hide();
    m_ui->LstFallasSat->hide();

    // Only Total is right-aligned here; the headers follow ColumnaDocumento's order.
    preparaLista(m_documentos, m_ui->GrdDocumentos,
                 {QStringLiteral("Fecha"), QStringLiteral("Tipo"), QStringLiteral("Serie"), QStringLiteral("Folio"),
                  QStringLiteral("Total"), QStringLiteral("RFC receptor"), QStringLiteral("Receptor"),
                  QStringLiteral("Estatus"), QStringLiteral("Estado en el SAT"), QStringLiteral("Consultado el"),
                  QStringLiteral("Folio fiscal (UUID)")},
                 {ColTotal}, m_ui->BtAnteriorDocumentos, m_ui->BtSiguienteDocumentos, m_ui->TxPaginaDocumentos);
    // empiezaLectura calls each list's `lee` to fetch its current page.
    m_documentos.lee = [this] { leeDocumentos(); };
    // The first click on date or total sorts newest or largest first.
    m_documentos.modelo->ordenInicial(ColFecha, Qt::DescendingOrder);
    m_documentos.modelo->ordenInicial(ColTotal, Qt::DescendingOrder);
    QHeaderView *encabezado = m_ui->GrdDocumentos->horizontalHeader();
    encabezado->setSectionsClickable(true);
    encabezado->setSortIndicatorShown(true);
    {
        // Blocked so the initial indicator does not reach ordenCambiado and start a read before
        // abre.
        const QSignalBlocker bloqueo(encabezado);
        encabezado->setSortIndicator(columnaDe(m_orden), m_descendente ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    connect(encabezado, &QHeaderView::sortIndicatorChanged, this, &TReportesFrm::ordenCambiado);
    // Selecting rows re-evaluates which document actions apply.
    connect(m_ui->GrdDocumentos->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TReportesFrm::habilitaAcciones);
    connect(m_ui->GrdDocumentos, &QTableView::doubleClicked, this, &TReportesFrm::abreXml);

    // Columns 5 to 8 are the four amounts, Total through Otros pagos.
    preparaLista(m_nomina, m_ui->GrdNomina,
                 {QStringLiteral("Fecha de pago"), QStringLiteral("Empleado"), QStringLiteral("RFC"),
                  QStringLiteral("Periodo"), QStringLiteral("Serie y folio"), QStringLiteral("Total"),
                  QStringLiteral("Percepciones"), QStringLiteral("Deducciones"), QStringLiteral("Otros pagos"),
                  QStringLiteral("No. de empleado"), QStringLiteral("Estatus"), QStringLiteral("Folio fiscal (UUID)")},
                 {5, 6, 7, 8}, m_ui->BtAnteriorNomina, m_ui->BtSiguienteNomina, m_ui->TxPaginaNomina);
    m_nomina.lee = [this] { leeNomina(); };
    // Columns 4 to 9 are the amounts and the installment number.
    preparaLista(m_pagos, m_ui->GrdPagos,
                 {QStringLiteral("Fecha de pago"), QStringLiteral("Recibo"), QStringLiteral("RFC del cliente"),
                  QStringLiteral("Factura"), QStringLiteral("Pagado"), QStringLiteral("Saldo insoluto"),
                  QStringLiteral("Saldo actual"), QStringLiteral("Parcialidad"), QStringLiteral("Saldo anterior"),
                  QStringLiteral("Monto del pago"), QStringLiteral("Folio fiscal de la factura")},
                 {4, 5, 6, 7, 8, 9}, m_ui->BtAnteriorPagos, m_ui->BtSiguientePagos, m_ui->TxPaginaPagos);
    m_pagos.lee = [this] { leePagos(); };
    // Columns 4 to 8 are the three amounts, the credit notes and the installment count.
    preparaLista(m_pendientes, m_ui->GrdPendientes,
                 {QStringLiteral("Fecha"), QStringLiteral("Factura"), QStringLiteral("RFC"), QStringLiteral("Cliente"),
                  QStringLiteral("Saldo"), QStringLiteral("Total"), QStringLiteral("Pagado"),
                  QStringLiteral("Notas de crédito"), QStringLiteral("Parcialidades"),
                  QStringLiteral("Folio fiscal (UUID)")},
                 {4, 5, 6, 7, 8}, m_ui->BtAnteriorPendientes, m_ui->BtSiguientePendientes, m_ui->TxPaginaPendientes);
    m_pendientes.lee = [this] { leePendientes(); };

    // Starts with no columns; muestraTotales sets them from each result.
    m_modeloTotales = new TModeloTabla({}, this);
    m_ui->GrdTotales->setModel(m_modeloTotales);
    m_ui->GrdTotales->verticalHeader()->hide();
    m_ui->GrdTotales->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->GrdTotales->horizontalHeader()->setMaximumSectionSize(260);
    // The view takes the chart. The legend is hidden because there is only one bar set.
    m_grafica = new QChartView(new QChart, m_ui->PnlGrafica);
    m_grafica->setObjectName(QStringLiteral("GrfTotales"));
    m_grafica->setRenderHint(QPainter::Antialiasing);
    m_grafica->chart()->legend()->hide();
    m_ui->CapaGrafica->addWidget(m_grafica);

    connect(m_ui->BtAplicar, &QPushButton::clicked, this, &TReportesFrm::aplica);
    // Pressing Enter in any text filter applies the filter, like the button.
    for (QLineEdit *e : {m_ui->EdCliente, m_ui->EdSerie, m_ui->EdImporteMinimo, m_ui->EdImporteMaximo})
        connect(e, &QLineEdit::returnPressed, this, &TReportesFrm::aplica);
    connect(m_ui->TabReportes, &QTabWidget::currentChanged, this, &TReportesFrm::vistaCambiada);
    // The totals are read again only when that tab has been read since the last opening or filter;
    // otherwise the new grouping applies when the tab is first shown.
    connect(m_ui->RbCliente, &QRadioButton::toggled, this, [this] {
        if (m_permitido && m_leidas.contains(int(Vista::Totales)))
            leeTotales();
    });
    connect(m_ui->BtAbrirXml, &QPushButton::clicked, this, &TReportesFrm::abreXml);
    connect(m_ui->BtAbrirPdf, &QPushButton::clicked, this, &TReportesFrm::abrePdf);
    connect(m_ui->BtGuardarXml, &QPushButton::clicked, this, &TReportesFrm::guardaXml);
    connect(m_ui->BtExportarDocumentos, &QPushButton::clicked, this, &TReportesFrm::exportaDocumentos);
    connect(m_ui->BtExportarTotales, &QPushButton::clicked, this, &TReportesFrm::exportaTotales);
    connect(m_ui->BtConsultarSat, &QPushButton::clicked, this, [this] { consultaSat(false); });
    connect(m_ui->BtConsultarSatTodos, &QPushButton::clicked, this, [this] { consultaSat(true); });
    connect(m_principal, &TTexto::clic, this, [this] { abre(); });
    // m_permitido is still false here, so every action starts disabled.
    habilitaAcciones();

    // A single entry has nothing to configure; the panel is there for the host.
    m_configuracion = new TTexto(this);
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
}

// Destroying the reader waits for the read under way and drops the queued ones, so no answer runs
// against a half-destroyed window. A running task is then told to stop, disconnected so its end
// does not reach tareaTerminada, and waited for before it is deleted.
TReportesFrm::~TReportesFrm()
{
    // The reads first: none answers into a window half gone.
    m_lector.reset();
    if (m_tarea) {
        *m_cancelar = true;
        m_tarea->disconnect(this);
        m_tarea->wait();
        delete m_tarea;
    }
}

// The arguments are unused. The element is created on the first call and the same one is returned
// afterwards.
TElementoModulo *TReportesFrm::GetVentanaReportes(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                  TUsuarionegocio *, TTexto *, TTexto *, QLabel *)
{
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, nullptr, this);
    return m_elemento;
}

bool TReportesFrm::ocupado() const
{
    // Busy while any read awaits its answer or a task runs.
    return (m_lector && m_lector->pendientes() > 0) || m_tarea;
}

bool TReportesFrm::permitido() const
{
    // A connection, a business and the reports right are all required.
    return Sistema::Conexion && Sistema::Negocio && Sistema::getPermiso(CODIGO_REPORTES);
}

void TReportesFrm::abre()
{
    // The right is checked at every opening, for the user of now.
    m_permitido = permitido();
    // Cleared so each tab reads again the next time it is shown.
    m_leidas.clear();
    m_ui->TabReportes->setEnabled(m_permitido);
    m_ui->BtAplicar->setEnabled(m_permitido);
    ajustaFiltros();
    // A refused user gets every list's counter raised, which drops answers still on their way. The
    // lists, totals and chart are emptied, and only the permissions error is shown.
    if (!m_permitido) {
        for (TLista *l : {&m_documentos, &m_nomina, &m_pagos, &m_pendientes}) {
            ++l->lectura;
            l->leyendo = false;
            l->modelo->limpia();
            l->pagina->clear();
        }
        ++m_lecturaTotales;
        m_modeloTotales->ponEncabezados({});
        m_grafica->chart()->removeAllSeries();
        m_totalesListos = false;
        habilitaAcciones();
        ponEstado({});
        ponError(ERROR_PERMISOS);
        return;
    }
    // The session may have moved to another company since the last opening.
    m_lector->usa(*Sistema::Conexion);
    ponError({});
    ponEstado({});
    // A company made before the reports' index gets it now, ahead of the
    // first read (a refusal only makes the lists slower; it is logged).
    const int idNegocio = empresa();
    // The reader runs its work in order, so this preparation runs before any list read queued
    // after it. Both answers are ignored.
    m_lector->pide<bool>([idNegocio](TConexionSesion &c) { return preparaBase(c, idNegocio); }, [](const bool &) {},
                         [](const QString &) {});
    // An invalid filter shows its error and nothing is read.
    if (leeFiltro())
        actualizaVista(true);
}

bool TReportesFrm::leeFiltro()
{
    TFiltro f;
    // A date left at the edit's minimum means no bound on that side.
    const auto fecha = [](const QDateEdit *e) { return e->date() == e->minimumDate() ? QDate() : e->date(); };
    f.desde = fecha(m_ui->EdDesde);
    f.hasta = fecha(m_ui->EdHasta);
    // Each failed check shows its error and returns before m_filtro is assigned, so the lists keep
    // the former filter. Example: a minimum of "100" and a maximum of "50" give
    // ERR_REPORTES_IMPORTES.
    if (f.desde.isValid() && f.hasta.isValid() && f.desde > f.hasta) {
        ponError(ERR_REPORTES_FECHAS);
        return false;
    }
    f.cliente = m_ui->EdCliente->text().trimmed();
    f.clase = Clase(m_ui->CmbTipo->currentData().toInt());
    f.serie = m_ui->EdSerie->text().trimmed();
    f.situacion = Situacion(m_ui->CmbEstatus->currentData().toInt());
    bool valido = true;
    f.totalMinimo = leeImporte(m_ui->EdImporteMinimo->text(), valido);
    if (!valido) {
        ponError(ERR_REPORTES_IMPORTE.arg(QStringLiteral("mínimo"), m_ui->EdImporteMinimo->text().trimmed()));
        return false;
    }
    f.totalMaximo = leeImporte(m_ui->EdImporteMaximo->text(), valido);
    if (!valido) {
        ponError(ERR_REPORTES_IMPORTE.arg(QStringLiteral("máximo"), m_ui->EdImporteMaximo->text().trimmed()));
        return false;
    }
    if (f.totalMinimo && f.totalMaximo && *f.totalMinimo > *f.totalMaximo) {
        ponError(ERR_REPORTES_IMPORTES);
        return false;
    }
    m_filtro = f;
    return true;
}

// Only dates, person and status carry over. Type, series and amounts are dropped, matching the
// boxes ajustaFiltros disables on those tabs.
TFiltroPeriodo TReportesFrm::filtroPeriodo() const
{
    TFiltroPeriodo f;
    f.desde = m_filtro.desde;
    f.hasta = m_filtro.hasta;
    f.persona = m_filtro.cliente;
    f.situacion = m_filtro.situacion;
    return f;
}

void TReportesFrm::aplica()
{
    // A refused user who presses Apply goes through abre again, so a right granted since then
    // takes effect.
    if (!m_permitido) {
        abre();
        return;
    }
    ponError({});
    if (!leeFiltro())
        return;
    // A new filter makes every tab stale; only the visible one is read now.
    m_leidas.clear();
    actualizaVista(true);
}

void TReportesFrm::vistaCambiada()
{
    ajustaFiltros();
    // Switching tabs reads the tab only if it is not yet marked as read.
    if (m_permitido)
        actualizaVista(false);
}

void TReportesFrm::ajustaFiltros()
{
    // Payroll and payments are filtered by period, person and status only.
    const auto vista = Vista(m_ui->TabReportes->currentIndex());
    // The tab index is used as a Vista value, so the tabs must keep the enum's order.
    const bool porPeriodo = vista == Vista::Nomina || vista == Vista::Pagos;
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->EdDesde, m_ui->EdHasta, m_ui->EdCliente, m_ui->CmbEstatus})
        w->setEnabled(m_permitido);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_ui->CmbTipo, m_ui->EdSerie, m_ui->EdImporteMinimo, m_ui->EdImporteMaximo})
        w->setEnabled(m_permitido && !porPeriodo);
    // On the payroll tab the person filter is the employee.
    m_ui->TxClienteEtiqueta->setText(vista == Vista::Nomina ? QStringLiteral("Empleado") : QStringLiteral("Cliente"));
}

void TReportesFrm::actualizaVista(bool forzar)
{
    const int vista = m_ui->TabReportes->currentIndex();
    // Without forzar, a tab already read keeps its page.
    if (!forzar && m_leidas.contains(vista))
        return;
    if (forzar)
        m_leidas.clear();
    m_leidas.insert(vista);
    switch (Vista(vista)) {
    // The documents tab reads its page and, as a separate read, the count used in its label.
    case Vista::Documentos:
        reinicia(m_documentos);
        cuentaDocumentos();
        break;
    case Vista::Totales: leeTotales(); break;
    case Vista::Nomina: reinicia(m_nomina); break;
    // The payments tab shows two lists, and both start again at page one.
    case Vista::Pagos:
        reinicia(m_pagos);
        reinicia(m_pendientes);
        break;
    }
}

void TReportesFrm::ponError(const QString &texto)
{
    m_ui->TxErrorReportes->setText(texto);
    // An empty text hides the label.
    m_ui->TxErrorReportes->setVisible(!texto.isEmpty());
}

void TReportesFrm::ponEstado(const QString &texto)
{
    m_ui->TxEstadoReportes->setText(texto);
}

// The button lambdas keep a reference to `lista`. This is safe only because every TLista passed
// here is a member that lives as long as the window.
void TReportesFrm::preparaLista(TLista &lista, QTableView *tabla, const QStringList &encabezados,
                                const QSet<int> &derecha, QPushButton *anterior, QPushButton *siguiente, QLabel *pagina)
{
    lista.tabla = tabla;
    lista.modelo = new TModeloTabla(encabezados, this);
    lista.modelo->alineaDerecha(derecha);
    lista.anterior = anterior;
    lista.siguiente = siguiente;
    lista.pagina = pagina;
    // One default mark: the size of `inicios` is the current page number, 1 for the first page.
    lista.inicios = {TMarca{}};
    tabla->setModel(lista.modelo);
    tabla->verticalHeader()->hide();
    tabla->verticalHeader()->setDefaultSectionSize(24);
    tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabla->horizontalHeader()->setMaximumSectionSize(240);
    tabla->horizontalHeader()->setHighlightSections(false);
    anterior->setEnabled(false);
    siguiente->setEnabled(false);
    connect(anterior, &QPushButton::clicked, this, [this, &lista] { this->anterior(lista); });
    connect(siguiente, &QPushButton::clicked, this, [this, &lista] { this->siguiente(lista); });
}

void TReportesFrm::reinicia(TLista &lista)
{
    // Back to page one, with the total unknown (-1) until a count arrives.
    lista.inicios = {TMarca{}};
    lista.total = -1;
    empiezaLectura(lista);
}

void TReportesFrm::siguiente(TLista &lista)
{
    // Ignored during a read, on the last page, or without a valid mark from the page shown.
    if (lista.leyendo || !lista.hayMas || !lista.ultima.valida())
        return;
    // The next page starts after the last row shown.
    lista.inicios.append(lista.ultima);
    empiezaLectura(lista);
}

void TReportesFrm::anterior(TLista &lista)
{
    // Going back needs at least two starts.
    if (lista.leyendo || lista.inicios.size() < 2)
        return;
    lista.inicios.removeLast();
    empiezaLectura(lista);
}

void TReportesFrm::empiezaLectura(TLista &lista)
{
    // Raising the counter makes any answer still coming for the previous read stale.
    ++lista.lectura;
    lista.leyendo = true;
    // Both paging buttons stay disabled until the answer arrives.
    lista.anterior->setEnabled(false);
    lista.siguiente->setEnabled(false);
    rotulaPagina(lista);
    lista.lee();
}

void TReportesFrm::muestraPagina(TLista &lista, const QList<TModeloTabla::Fila> &filas, bool hayMas,
                                 const TMarca &ultima)
{
    // The buttons follow the new page: Previous when past page one, Next when more rows exist.
    lista.leyendo = false;
    lista.modelo->ponFilas(filas);
    lista.hayMas = hayMas;
    lista.ultima = ultima;
    lista.anterior->setEnabled(lista.inicios.size() > 1);
    lista.siguiente->setEnabled(hayMas);
    // A new page is shown from its top.
    lista.tabla->scrollToTop();
    rotulaPagina(lista);
    // The selection is gone with the rows, so the actions are re-evaluated.
    habilitaAcciones();
}

void TReportesFrm::fallaLectura(TLista &lista, const QString &error)
{
    // Next stays off because the failed page gives no mark to continue from.
    lista.leyendo = false;
    lista.modelo->limpia();
    lista.hayMas = false;
    // "Anterior" still goes back to the pages read before.
    lista.anterior->setEnabled(lista.inicios.size() > 1);
    lista.siguiente->setEnabled(false);
    rotulaPagina(lista);
    habilitaAcciones();
    ponError(error);
}

void TReportesFrm::rotulaPagina(const TLista &lista)
{
    if (lista.leyendo) {
        lista.pagina->setText(TEXTO_REPORTES_CONSULTANDO);
        return;
    }
    const int filas = lista.modelo->rowCount();
    if (filas == 0) {
        lista.pagina->setText(TEXTO_SIN_RESULTADOS);
        return;
    }
    // Example with 50 rows per page: page 3 (three starts) holding 20 rows gives primera 101 and
    // ultima 120. With a count of 120, or with no count and no more rows, the label reads 101–120
    // of 120. With more rows and no count, only the range is shown.
    const int primera = int(lista.inicios.size() - 1) * m_filasPorPagina + 1;
    const int ultima = primera + filas - 1;
    // Without a count, the last page tells how many there are.
    const int total = lista.total >= 0 ? lista.total : lista.hayMas ? -1 : ultima;
    lista.pagina->setText(total < 0 ? TEXTO_REPORTES_RANGO.arg(Formato::entero(primera), Formato::entero(ultima))
                                    : TEXTO_REPORTES_RANGO_DE.arg(Formato::entero(primera), Formato::entero(ultima),
                                                                  Formato::entero(total)));
}

// One page of `lista` read on the reader thread after its last start;
// an answer to a read the user has since replaced is dropped.
template <class Pagina, class Consulta, class Convierte>
void TReportesFrm::leeLista(TLista &lista, Consulta consulta, Convierte fila)
{
    // The counter, start mark and page size are taken now. An answer is checked against the
    // counter when it arrives.
    const int lectura = lista.lectura;
    const TMarca despues = lista.inicios.last();
    const int cuantos = m_filasPorPagina;
    // Runs on the reader's thread with its own connection; only copies are captured.
    m_lector->pide<Pagina>([consulta, despues, cuantos](TConexionSesion &c) { return consulta(c, despues, cuantos); },
                           [this, &lista, lectura, fila](const Pagina &p) {
                               if (lectura != lista.lectura)
                                   return;
                               QList<TModeloTabla::Fila> filas;
                               for (const auto &x : p.filas)
                                   filas.append(fila(x));
                               // Each raw row becomes a model row through `fila`, and the page's
                               // mark becomes the list's `ultima`.
                               muestraPagina(lista, filas, p.hayMas, p.ultima);
                           },
                           [this, &lista, lectura](const QString &error) {
                               // A failure of a replaced read is dropped like its answer.
                               if (lectura == lista.lectura)
                                   fallaLectura(lista, error);
                           });
}

void TReportesFrm::leeDocumentos()
{
    // The filter and order are copied so later changes in the window do not touch the read on the
    // other thread.
    const int idNegocio = empresa();
    const TFiltro filtro = m_filtro;
    const Orden orden = m_orden;
    const bool descendente = m_descendente;
    leeLista<TPaginaDocumentos>(
        m_documentos,
        [=](TConexionSesion &c, const TMarca &despues, int cuantos) {
            return documentos(c, idNegocio, filtro, orden, descendente, despues, cuantos);
        },
        [](const TDocumento &d) -> TModeloTabla::Fila {
            // The cells follow ColumnaDocumento. The consulted date is empty when the SAT has not
            // yet answered for that document.
            return {d.id,
                    {Formato::fechaHora(d.fecha), nombreClase(d.tipo, d.categoria), d.serie, d.folio,
                     dinero(d.total, d.moneda), d.rfcReceptor, d.nombreReceptor, nombreEstatus(d.estatus), d.sat.estado,
                     d.sat.vacio() ? QString() : Formato::fechaHora(d.sat.fecha), d.uuid},
                    false};
        });
}

void TReportesFrm::cuentaDocumentos()
{
    // Uses its own counter, so only the newest count sets the total.
    const int lectura = ++m_lecturaCuenta;
    const int idNegocio = empresa();
    const TFiltro filtro = m_filtro;
    m_lector->pide<int>([=](TConexionSesion &c) { return cuenta(c, idNegocio, filtro); },
                        [this, lectura](const int &n) {
                            if (lectura != m_lecturaCuenta)
                                return;
                            // With the total known, the label shows "of N" on every page.
                            m_documentos.total = n;
                            rotulaPagina(m_documentos);
                        },
                        // The page's own read tells what failed.
                        [](const QString &) {});
}

void TReportesFrm::ordenCambiado(int columna, Qt::SortOrder orden)
{
    const auto o = ordenDe(columna);
    // The indicator is restored under a blocker so resetting it does not call this method again.
    if (!o) {
        // A column the list cannot be sorted by keeps the former order.
        QHeaderView *encabezado = m_ui->GrdDocumentos->horizontalHeader();
        const QSignalBlocker bloqueo(encabezado);
        encabezado->setSortIndicator(columnaDe(m_orden), m_descendente ? Qt::DescendingOrder : Qt::AscendingOrder);
        return;
    }
    m_orden = *o;
    m_descendente = orden == Qt::DescendingOrder;
    // A new order restarts the documents at page one only when that tab has been read; otherwise
    // it applies at the next read.
    if (m_permitido && m_leidas.contains(int(Vista::Documentos)))
        reinicia(m_documentos);
}

void TReportesFrm::leeTotales()
{
    // The grouping is read now and stored with the result, so the table and chart follow the
    // grouping the figures were computed with.
    const int lectura = ++m_lecturaTotales;
    const int idNegocio = empresa();
    const TFiltro filtro = m_filtro;
    const Agrupacion agrupacion = m_ui->RbCliente->isChecked() ? Agrupacion::Cliente : Agrupacion::Mes;
    // Export stays off until this result arrives.
    m_totalesListos = false;
    habilitaAcciones();
    ponEstado(TEXTO_REPORTES_CALCULANDO);
    m_lector->pide<TTotales>([=](TConexionSesion &c) { return totales(c, idNegocio, filtro, agrupacion); },
                             [this, lectura, agrupacion](const TTotales &t) {
                                 if (lectura != m_lecturaTotales)
                                     return;
                                 ponEstado({});
                                 m_totales = t;
                                 m_agrupacionTotales = agrupacion;
                                 m_totalesListos = true;
                                 muestraTotales(t);
                                 habilitaAcciones();
                             },
                             [this, lectura](const QString &error) {
                                 if (lectura != m_lecturaTotales)
                                     return;
                                 // On failure the table and chart are emptied and m_totalesListos
                                 // stays false.
                                 ponEstado({});
                                 m_modeloTotales->limpia();
                                 m_grafica->chart()->removeAllSeries();
                                 ponError(error);
                             });
}

void TReportesFrm::muestraTotales(const TTotales &t)
{
    const bool porCliente = m_agrupacionTotales == Agrupacion::Cliente;
    QStringList encabezados{porCliente ? QStringLiteral("Cliente") : QStringLiteral("Mes")};
    if (porCliente)
        encabezados << QStringLiteral("RFC");
    // Example by client with one transferred and one withheld tax: Cliente, RFC, Comprobantes,
    // Total, Subtotal, Descuento and the two tax columns. The figures start at index 2 and all of
    // them are right-aligned. By month the figures start at 1.
    const int primeraCifra = int(encabezados.size());
    // The total first: the figure looked for, in sight however many taxes follow.
    encabezados << QStringLiteral("Comprobantes") << QStringLiteral("Total") << QStringLiteral("Subtotal")
                << QStringLiteral("Descuento");
    for (const QString &impuesto : t.impuestosTrasladados)
        encabezados << impuesto + QStringLiteral(" trasladado");
    for (const QString &impuesto : t.impuestosRetenidos)
        encabezados << impuesto + QStringLiteral(" retenido");
    QSet<int> derecha;
    for (int i = primeraCifra; i < encabezados.size(); ++i)
        derecha.insert(i);

    const auto fila = [&](const TTotal &g, const QString &nombre, bool resaltada) {
        QStringList celdas{nombre};
        // The total row leaves the RFC cell empty.
        if (porCliente)
            celdas << (resaltada ? QString() : g.clave);
        celdas << Formato::entero(g.documentos) << dinero(g.total) << dinero(g.subtotal) << dinero(g.descuento);
        // A group without a given tax shows a default TDecimal in that column.
        for (const QString &impuesto : t.impuestosTrasladados)
            celdas << dinero(g.trasladados.value(impuesto));
        for (const QString &impuesto : t.impuestosRetenidos)
            celdas << dinero(g.retenidos.value(impuesto));
        return TModeloTabla::Fila{0, celdas, resaltada};
    };
    QList<TModeloTabla::Fila> filas;
    for (const TTotal &g : t.grupos)
        filas << fila(g, g.etiqueta, false);
    // The grand total is added only when there is at least one group.
    if (!t.grupos.isEmpty())
        filas << fila(t.general, TEXTO_REPORTES_TOTAL_GENERAL, true);
    m_modeloTotales->ponEncabezados(encabezados);
    m_modeloTotales->alineaDerecha(derecha);
    m_modeloTotales->ponFilas(filas);
    dibujaGrafica(t);
}

void TReportesFrm::dibujaGrafica(const TTotales &t)
{
    QChart *grafica = m_grafica->chart();
    grafica->removeAllSeries();
    // removeAxis leaves each axis alive, so each is deleted here before the new axes are made.
    for (QAbstractAxis *eje : grafica->axes()) {
        grafica->removeAxis(eje);
        delete eje;
    }
    grafica->setAnimationOptions(QChart::NoAnimation);
    const bool porCliente = m_agrupacionTotales == Agrupacion::Cliente;

    // The bars: by client the largest ones and the rest together; by month
    // the latest ones.
    QList<QPair<QString, TDecimal>> barras;
    QString titulo = porCliente ? TEXTO_REPORTES_GRAFICA_CLIENTES : TEXTO_REPORTES_GRAFICA_MESES;
    if (porCliente) {
        for (int i = 0; i < t.grupos.size(); ++i) {
            const TTotal &g = t.grupos.at(i);
            // Example with BARRAS_CLIENTES of 10 and 14 groups: groups 0 to 8 get their own bars,
            // and index 9 opens "Otros", which adds up groups 9 to 13, for ten bars in all. With
            // ten groups or fewer, each group gets its own bar.
            if (t.grupos.size() > BARRAS_CLIENTES && i >= BARRAS_CLIENTES - 1) {
                if (i == BARRAS_CLIENTES - 1)
                    barras.append({TEXTO_REPORTES_OTROS, TDecimal()});
                barras.last().second += g.total;
            } else {
                barras.append({g.etiqueta.isEmpty() ? g.clave : g.etiqueta, g.total});
            }
        }
    } else {
        // "2026-03" as "03/2026": short enough for every month to keep its label.
        static const QRegularExpression mes(QStringLiteral("^(\\d{4})-(\\d{2})$"));
        // Only the last BARRAS_MESES groups get bars; the title says so only when some months were
        // left out.
        const qsizetype desde = std::max<qsizetype>(0, t.grupos.size() - BARRAS_MESES);
        for (qsizetype i = desde; i < t.grupos.size(); ++i) {
            const TTotal &g = t.grupos.at(i);
            const auto m = mes.match(g.clave);
            // A key that is not year-month shows the group's label instead.
            barras.append({m.hasMatch() ? m.captured(2) + QLatin1Char('/') + m.captured(1) : g.etiqueta, g.total});
        }
        if (desde > 0)
            titulo = TEXTO_REPORTES_GRAFICA_ULTIMOS_MESES.arg(BARRAS_MESES);
    }
    grafica->setTitle(titulo);
    // With no bars, only the title is shown.
    if (barras.isEmpty())
        return;

    auto *conjunto = new QBarSet(QStringLiteral("Total"));
    QStringList categorias;
    // Both bounds start at zero, so the value axis always includes zero. For example, totals
    // between 500 and 900 still give an axis from 0.
    double minimo = 0, maximo = 0;
    for (const auto &[etiqueta, total] : std::as_const(barras)) {
        const double v = aDoble(total);
        *conjunto << v;
        minimo = std::min(minimo, v);
        maximo = std::max(maximo, v);
        // The labels already built are passed along so that each new one is distinct.
        categorias << etiquetaBarra(etiqueta, categorias);
    }
    auto *serie = new QBarSeries;
    serie->append(conjunto);
    grafica->addSeries(serie);

    auto *ejeX = new QBarCategoryAxis;
    ejeX->append(categorias);
    ejeX->setTruncateLabels(false);
    // Many categories get turned labels so that none are cut.
    if (categorias.size() > 12)
        ejeX->setLabelsAngle(-90);
    else if (categorias.size() > 5)
        ejeX->setLabelsAngle(-45);
    grafica->addAxis(ejeX, Qt::AlignBottom);
    serie->attachAxis(ejeX);

    // Money on the value axis: a label at each round step.
    const double paso = pasoRedondo(maximo - minimo);
    const double desde = std::floor(minimo / paso) * paso;
    const double hasta = std::max(std::ceil(maximo / paso) * paso, desde + paso);
    auto *ejeY = new QCategoryAxis;
    ejeY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    ejeY->setRange(desde, hasta);
    // The first label sits on the axis' lowest value.
    ejeY->setStartValue(desde - paso / 1000);
    // Half a step of slack absorbs rounding, so the label at `hasta` is drawn. Whole amounts drop
    // their ".00".
    for (double v = desde; v <= hasta + paso / 2; v += paso) {
        QString texto = Formato::dinero(v);
        if (texto.endsWith(QLatin1String(".00")))
            texto.chop(3);
        ejeY->append(texto, v);
    }
    grafica->addAxis(ejeY, Qt::AlignLeft);
    serie->attachAxis(ejeY);
}

void TReportesFrm::leeNomina()
{
    const int idNegocio = empresa();
    // Payroll uses the period filter, so type, series and amounts do not apply.
    const TFiltroPeriodo filtro = filtroPeriodo();
    leeLista<TPaginaNomina>(
        m_nomina,
        [=](TConexionSesion &c, const TMarca &despues, int cuantos) {
            return recibosNomina(c, idNegocio, filtro, despues, cuantos);
        },
        [](const TReciboNomina &r) -> TModeloTabla::Fila {
            return {r.id,
                    {Formato::fecha(r.fechaPago), r.empleado, r.rfc,
                     Formato::fecha(r.inicio) + QStringLiteral(" – ") + Formato::fecha(r.fin),
                     serieFolio(r.serie, r.folio, r.uuid), dinero(r.total), dinero(r.percepciones),
                     dinero(r.deducciones), dinero(r.otrosPagos), r.numEmpleado, nombreEstatus(r.estatus), r.uuid},
                    false};
        });
}

void TReportesFrm::leePagos()
{
    const int idNegocio = empresa();
    const TFiltroPeriodo filtro = filtroPeriodo();
    leeLista<TPaginaPagos>(
        m_pagos,
        [=](TConexionSesion &c, const TMarca &despues, int cuantos) {
            return pagosAplicados(c, idNegocio, filtro, despues, cuantos);
        },
        [](const TPagoAplicado &a) -> TModeloTabla::Fila {
            // The row's id is the receipt's. Without a current balance, the cell shows
            // TEXTO_REPORTES_SIN_FACTURA.
            return {a.idRecibo,
                    {Formato::fecha(a.fechaPago), serieFolio(a.serieRecibo, a.folioRecibo, a.uuidRecibo), a.rfcReceptor,
                     serieFolio(a.serieFactura, a.folioFactura, a.uuidFactura), dinero(a.pagado, a.moneda),
                     dinero(a.insoluto, a.moneda),
                     a.saldoActual ? dinero(*a.saldoActual, a.moneda) : TEXTO_REPORTES_SIN_FACTURA,
                     Formato::entero(a.parcialidad), dinero(a.saldoAnterior, a.moneda), dinero(a.monto, a.moneda),
                     a.uuidFactura},
                    false};
        });
}

void TReportesFrm::leePendientes()
{
    const int idNegocio = empresa();
    const TFiltroPeriodo filtro = filtroPeriodo();
    leeLista<TPaginaPendientes>(
        m_pendientes,
        [=](TConexionSesion &c, const TMarca &despues, int cuantos) {
            return facturasPendientes(c, idNegocio, filtro, despues, cuantos);
        },
        [](const TFacturaPendiente &f) -> TModeloTabla::Fila {
            return {f.id,
                    {Formato::fechaHora(f.fecha), serieFolio(f.serie, f.folio, f.uuid), f.rfcReceptor, f.nombreReceptor,
                     dinero(f.saldo, f.moneda), dinero(f.total, f.moneda), dinero(f.pagado, f.moneda),
                     dinero(f.acreditado, f.moneda), Formato::entero(f.parcialidades), f.uuid},
                    false};
        });
}

QList<int> TReportesFrm::idsElegidos() const
{
    QList<int> ids;
    const auto filas = m_ui->GrdDocumentos->selectionModel()->selectedRows();
    // Rows with id 0, such as ones without a document, are skipped. The sort gives a fixed order.
    for (const QModelIndex &i : filas)
        if (const int id = m_documentos.modelo->id(i.row()))
            ids << id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TReportesFrm::habilitaAcciones()
{
    // While a task runs, every action is off.
    const bool libre = m_permitido && !m_tarea;
    const QModelIndexList filas = m_ui->GrdDocumentos->selectionModel()->selectedRows();
    const bool una = filas.size() == 1;
    // Querying the SAT needs at least one selected row with a UUID.
    const bool timbrada = std::any_of(filas.cbegin(), filas.cend(), [this](const QModelIndex &i) {
        return !m_documentos.modelo->filas().value(i.row()).celdas.value(ColUuid).isEmpty();
    });
    const bool hayDocumentos = m_documentos.modelo->rowCount() > 0;
    m_ui->BtAbrirXml->setEnabled(libre && una);
    m_ui->BtAbrirPdf->setEnabled(libre && una);
    m_ui->BtGuardarXml->setEnabled(libre && una);
    m_ui->BtConsultarSat->setEnabled(libre && timbrada);
    m_ui->BtExportarDocumentos->setEnabled(libre && hayDocumentos);
    m_ui->BtConsultarSatTodos->setEnabled(libre && hayDocumentos);
    m_ui->BtExportarTotales->setEnabled(libre && m_totalesListos && !m_totales.grupos.isEmpty());
}

void TReportesFrm::abreXml()
{
    const QList<int> ids = idsElegidos();
    // Reached from double-click too; acts only when exactly one document is selected.
    if (ids.size() != 1 || !m_permitido)
        return;
    ponError({});
    // Only one row is selected, as just checked, so the first is that row.
    const int fila = m_ui->GrdDocumentos->selectionModel()->selectedRows().constFirst().row();
    const QString uuid = m_documentos.modelo->filas().value(fila).celdas.value(ColUuid);
    try {
        // m_temporales failing to give a folder turns into the error shown below.
        if (!m_temporales.isValid())
            throw TError(ERR_REPORTES_COPIA_XML.arg(QDir::toNativeSeparators(m_temporales.path())));
        // A copy to open, under the window's own folder (0700, gone with it),
        // written whole by the reports' logic.
        const QString ruta = m_temporales.filePath(
            uuid.isEmpty() ? QStringLiteral("comprobante-%1.xml").arg(ids.first()) : uuid + QStringLiteral(".xml"));
        Reportes::guardaXml(*Sistema::Conexion, empresa(), ids.first(), ruta);
        QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner);
        abreArchivo(ruta);
    } catch (const std::exception &e) {
        ponError(QString::fromUtf8(e.what()));
    }
}

void TReportesFrm::abrePdf()
{
    const QList<int> ids = idsElegidos();
    if (ids.size() != 1 || !m_permitido)
        return;
    ponError({});
    ponEstado(TEXTO_REPORTES_PREPARANDO_PDF);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The work runs on the window's thread under a wait cursor. Errors are caught into `error` so
    // the cursor is restored on both paths.
    QString ruta;
    QString error;
    try {
        // Printed, when it must be, beside the program: the user opens it from there.
        const QString carpeta = Sistema::exePath + CARPETA_REPORTES_PDF;
        if (!QDir().mkpath(carpeta))
            throw TError(ERR_REPORTE_CARPETA.arg(QDir::toNativeSeparators(carpeta)));
        // For the account that runs the program only, as all it writes there.
        QString tramo = Sistema::exePath;
        // Each folder along the path under exePath is set owner-only. For example, "a/b" sets
        // exePath + "a/" and then exePath + "a/b/".
        for (const QString &parte : CARPETA_REPORTES_PDF.split(QLatin1Char('/'))) {
            tramo += parte + QLatin1Char('/');
            QFile::setPermissions(tramo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        ruta = pdf(*Sistema::Conexion, empresa(), ids.first(), carpeta);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    ponEstado({});
    if (!error.isEmpty())
        ponError(error);
    else
        abreArchivo(ruta);
}

bool TReportesFrm::abreArchivo(const QString &ruta)
{
    // On failure the error names the file; on success the status line does.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ruta))) {
        ponError(ERR_REPORTES_ABRIR.arg(QDir::toNativeSeparators(ruta)));
        return false;
    }
    ponEstado(MSG_REPORTES_ABIERTO.arg(QDir::toNativeSeparators(ruta)));
    return true;
}

void TReportesFrm::guardaXml()
{
    const QList<int> ids = idsElegidos();
    if (ids.size() != 1 || !m_permitido)
        return;
    QString ruta = TDialogos::actual().guardaArchivo(TITULO_REPORTES_GUARDAR_XML, FILTRO_REPORTES_XML, m_principal);
    // An empty path means the dialog was cancelled.
    if (ruta.isEmpty())
        return;
    // A name without an extension gets ".xml": "factura" becomes "factura.xml", while
    // "factura.txt" is kept.
    if (QFileInfo(ruta).suffix().isEmpty())
        ruta += QStringLiteral(".xml");
    ponError({});
    try {
        Reportes::guardaXml(*Sistema::Conexion, empresa(), ids.first(), ruta);
        ponEstado(MSG_REPORTES_XML_GUARDADO.arg(QDir::toNativeSeparators(ruta)));
    } catch (const std::exception &e) {
        ponEstado({});
        ponError(QString::fromUtf8(e.what()));
    }
}

void TReportesFrm::exportaDocumentos()
{
    if (!m_permitido || m_tarea)
        return;
    QString ruta = TDialogos::actual().guardaArchivo(TITULO_REPORTES_EXPORTAR, FILTRO_REPORTES_XLSX, m_principal);
    if (ruta.isEmpty())
        return;
    // Any extension other than xlsx, in any case, gets ".xlsx" appended: "lista.csv" becomes
    // "lista.csv.xlsx".
    if (QFileInfo(ruta).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        ruta += QStringLiteral(".xlsx");
    ponError({});
    // The list as it is shown: its filter and its order.
    const int idNegocio = empresa();
    const TFiltro filtro = m_filtro;
    const Orden orden = m_orden;
    const bool descendente = m_descendente;
    // Written from the worker's progress reports and read by the end callback on the window's
    // thread after the worker has finished.
    auto total = std::make_shared<std::atomic_int>(0);
    enSegundoPlano(
        TITULO_REPORTES_EXPORTANDO, TEXTO_REPORTES_EXPORTANDO,
        [=](TConexionSesion &c, const Avance &avance) {
            // The reference capture covers only `total` and `avance`, which outlive this call on
            // the worker.
            return Reportes::exportaDocumentos(c, idNegocio, filtro, orden, descendente, ruta, [&](int hechos, int de) {
                *total = de;
                return avance(hechos, de);
            });
        },
        [this, ruta, total](const QString &error, bool detenido) {
            // An error wins, then cancellation; otherwise the count reported by the export is
            // shown.
            if (!error.isEmpty()) {
                ponEstado({});
                ponError(error);
            } else if (detenido) {
                ponEstado(MSG_REPORTES_EXPORTACION_CANCELADA);
            } else {
                ponEstado(MSG_REPORTES_EXPORTADO.arg(
                    Formato::cantidad(*total, QStringLiteral("comprobante"), QStringLiteral("comprobantes")),
                    QDir::toNativeSeparators(ruta)));
            }
        });
}

void TReportesFrm::exportaTotales()
{
    if (!m_permitido || m_tarea || !m_totalesListos)
        return;
    QString ruta = TDialogos::actual().guardaArchivo(TITULO_REPORTES_EXPORTAR, FILTRO_REPORTES_XLSX, m_principal);
    if (ruta.isEmpty())
        return;
    if (QFileInfo(ruta).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        ruta += QStringLiteral(".xlsx");
    ponError({});
    // Runs on the window's thread from the totals already held.
    try {
        // The figures shown, already in memory: a few rows written at once.
        Reportes::exportaTotales(m_totales, m_agrupacionTotales, ruta);
        ponEstado(MSG_REPORTES_TOTALES_EXPORTADOS.arg(QDir::toNativeSeparators(ruta)));
    } catch (const std::exception &e) {
        ponEstado({});
        ponError(QString::fromUtf8(e.what()));
    }
}

void TReportesFrm::consultaSat(bool todos)
{
    if (!m_permitido || m_tarea)
        return;
    QList<int> ids;
    if (!todos) {
        const auto filas = m_ui->GrdDocumentos->selectionModel()->selectedRows();
        for (const QModelIndex &i : filas) {
            const TModeloTabla::Fila f = m_documentos.modelo->filas().value(i.row());
            if (f.id && !f.celdas.value(ColUuid).isEmpty())
                ids << f.id;
        }
        if (ids.isEmpty()) {
            ponEstado(MSG_REPORTES_SAT_NADA);
            return;
        }
    }
    ponError({});
    m_ui->TxFallasSat->hide();
    m_ui->LstFallasSat->clear();
    m_ui->LstFallasSat->hide();
    const int idNegocio = empresa();
    const TFiltro filtro = m_filtro;
    auto resultados = std::make_shared<QList<TResultadoSat>>();
    // Shared so the worker can replace the count when it takes the ids from the filter.
    auto pedidos = std::make_shared<int>(int(ids.size()));
    enSegundoPlano(
        TITULO_REPORTES_SAT, TEXTO_REPORTES_SAT_AVANCE,
        [=](TConexionSesion &c, const Avance &avance) {
            const QList<int> lista = todos ? TEstadosSat::idsDelFiltro(c, idNegocio, filtro) : ids;
            *pedidos = int(lista.size());
            // A false answer means the user cancelled before the first query.
            if (!avance(0, *pedidos))
                return false;
            TEstadosSat sat(c, idNegocio);
            bool seguir = true;
            int hechos = 0;
            *resultados = sat.consulta(lista, [&](const TResultadoSat &) {
                seguir = avance(++hechos, *pedidos);
                return seguir;
            });
            // The job is complete only if it was not cancelled and every id got a result.
            // Otherwise, with no error, it ends as stopped.
            return seguir && resultados->size() == lista.size();
        },
        [this, resultados, pedidos](const QString &error, bool detenido) {
            satTerminado(*resultados, *pedidos, detenido, error);
        });
}

void TReportesFrm::satTerminado(const QList<TResultadoSat> &resultados, int pedidos, bool detenido,
                                const QString &error)
{
    QStringList fallas;
    int hechos = 0;
    // Example: 10 asked, 8 done and 2 failed give a final count of 8 of 10, and two lines in the
    // failure list, each keyed by UUID or by id.
    for (const TResultadoSat &r : resultados) {
        if (r.hecho)
            ++hechos;
        else
            fallas << (r.uuid.isEmpty() ? QString::number(r.id) : r.uuid) + QStringLiteral(": ") + r.error;
    }
    if (!error.isEmpty())
        ponError(error);
    if (pedidos == 0 && error.isEmpty())
        ponEstado(MSG_REPORTES_SAT_NADA);
    else if (detenido)
        ponEstado(MSG_REPORTES_SAT_DETENIDA.arg(Formato::entero(hechos), Formato::entero(pedidos)));
    else if (error.isEmpty() || !resultados.isEmpty())
        ponEstado(MSG_REPORTES_SAT_FIN.arg(Formato::entero(hechos), Formato::entero(pedidos)));
    else
        ponEstado({});
    // Each document that failed, with its reason: the others were asked.
    m_ui->LstFallasSat->clear();
    m_ui->LstFallasSat->addItems(fallas);
    m_ui->TxFallasSat->setText(TEXTO_REPORTES_SAT_FALLAS.arg(
        Formato::cantidad(fallas.size(), QStringLiteral("comprobante"), QStringLiteral("comprobantes"))));
    m_ui->TxFallasSat->setVisible(!fallas.isEmpty());
    m_ui->LstFallasSat->setVisible(!fallas.isEmpty());
    // The page again, with the answers kept.
    if (m_leidas.contains(int(Vista::Documentos)) && !m_documentos.leyendo)
        empiezaLectura(m_documentos);
}

void TReportesFrm::enSegundoPlano(const QString &titulo, const QString &rotulo,
                                  std::function<bool(TConexionSesion &c, const Avance &avance)> trabajo,
                                  std::function<void(const QString &error, bool detenido)> alTerminar)
{
    // Only one task at a time, and it needs a session connection.
    if (m_tarea || !Sistema::Conexion)
        return;
    auto cancelar = std::make_shared<std::atomic_bool>(false);
    m_cancelar = cancelar;
    // A 0–0 range shows a busy bar until the first progress report sets a maximum.
    auto *avance = new QProgressDialog(rotulo.arg(QStringLiteral("0"), QStringLiteral("…")), QStringLiteral("Cancelar"),
                                       0, 0, m_principal);
    avance->setObjectName(QStringLiteral("DlgAvanceReportes"));
    avance->setWindowTitle(titulo);
    avance->setWindowModality(Qt::WindowModal);
    avance->setMinimumDuration(0);
    avance->setAutoClose(false);
    avance->setAutoReset(false);
    avance->setMinimumWidth(420);
    // Cancel ends the work at its next step; until then the window stays,
    // saying so, and Cancel is not offered twice.
    connect(avance, &QProgressDialog::canceled, this, [cancelar, avance] {
        *cancelar = true;
        avance->setLabelText(TEXTO_REPORTES_DETENIENDO);
        if (auto *boton = avance->findChild<QPushButton *>())
            boton->setEnabled(false);
        avance->show();
    });
    m_avance = avance;
    avance->show();

    // The session is copied on the window's thread, and the worker builds its own connection from
    // that copy.
    const TConexionSesion copia = *Sistema::Conexion;
    auto error = std::make_shared<QString>();
    auto completo = std::make_shared<bool>(false);
    QThread *hilo = QThread::create([this, copia, trabajo, cancelar, error, completo, rotulo] {
        TConexionSesion c(copia);
        const Avance aviso = [this, cancelar, rotulo](int hechos, int total) {
            QMetaObject::invokeMethod(
                this,
                [this, hechos, total, rotulo, cancelar] {
                    // Reports after a cancel are ignored so the stopping text stays.
                    if (!m_avance || *cancelar)
                        return;
                    // The value last: a modal progress window handles events in it.
                    m_avance->setLabelText(rotulo.arg(Formato::entero(hechos), Formato::entero(total)));
                    // A maximum of at least 1 keeps a zero total from turning the bar back into a
                    // busy indicator; the value is clamped to it.
                    m_avance->setMaximum(std::max(total, 1));
                    m_avance->setValue(std::min(hechos, std::max(total, 1)));
                },
                Qt::QueuedConnection);
            // Tells the work whether to go on.
            return !*cancelar;
        };
        try {
            *completo = trabajo(c, aviso);
        } catch (const std::exception &e) {
            *error = QString::fromUtf8(e.what());
        }
    });
    hilo->setObjectName(QStringLiteral("TareaReportes"));
    // Delivered on the window's thread because `this` is the context. The finished state is read
    // before tareaTerminada clears the task.
    connect(hilo, &QThread::finished, this, [this, error, completo, alTerminar] {
        const QString motivo = *error;
        // No error and no completion means the work was cancelled.
        const bool detenido = motivo.isEmpty() && !*completo;
        tareaTerminada();
        alTerminar(motivo, detenido);
    });
    m_tarea = hilo;
    habilitaAcciones();
    hilo->start();
}

void TReportesFrm::tareaTerminada()
{
    if (m_tarea) {
        // The thread has already finished, so the wait returns at once. deleteLater is used
        // because this runs inside the thread's own finished signal.
        m_tarea->wait();
        m_tarea->deleteLater();
    }
    m_tarea = nullptr;
    if (m_avance) {
        m_avance->close();
        m_avance->deleteLater();
    }
    m_avance = nullptr;
    habilitaAcciones();
}
