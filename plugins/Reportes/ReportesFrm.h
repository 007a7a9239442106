#pragma once
// The window method's types are complete here: the host finds the method by
// name and needs every argument and the result known to Qt's meta-types.
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "EstadosSat.h"
#include "ModeloTabla.h"
#include "NominaPagos.h"
#include "Totales.h"
#include "Usuario.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QChartView;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTableView;
class QThread;
class TLectorReportes;

namespace Ui {
class TReportesFrm;
}

// The reports module's window: one filter bar over four views of the
// company's documents (the documents themselves, their totals with a chart,
// payroll receipts, payments and the PPD invoices still owed), their export
// to Excel and the SAT's status of each. The work is the reports' logic
// (TabuloReportes); this only shows it. Reads run on a thread of their own,
// exports and SAT queries on one each with a progress window and Cancel.
class TReportesFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TReportesFrm(QWidget *parent = nullptr);
    // Stops a long task (it ends at its next step) and waits for it.
    ~TReportesFrm() override;

    Q_INVOKABLE TElementoModulo *GetVentanaReportes(const QString &exePath, TNegocio *negocio, TUsuario *usuario,
                                                    TConexionSesion *conexion, TUsuarionegocio *usuarioNegocio,
                                                    TTexto *ventanaPrincipal, TTexto *menuLateral, QLabel *sucursal);

    // Rows in a page of every list.
    static constexpr int FILAS_POR_PAGINA = 50;
    // Bars of the chart: the largest clients (the rest add up to one more
    // bar), the latest months.
    static constexpr int BARRAS_CLIENTES = 12;
    static constexpr int BARRAS_MESES = 24;

    // Whether a read, an export or a SAT query is under way.
    bool ocupado() const;
    // For tests: smaller pages.
    void setFilasPorPagina(int filas) { m_filasPorPagina = filas; }

private:
    // One list read a page at a time by keyset: the mark each page shown so
    // far started after, so "Anterior" goes back without counting rows.
    struct TLista {
        QTableView *tabla = nullptr;
        TModeloTabla *modelo = nullptr;
        QPushButton *anterior = nullptr;
        QPushButton *siguiente = nullptr;
        QLabel *pagina = nullptr;
        QList<Reportes::TMarca> inicios;
        Reportes::TMarca ultima;
        bool hayMas = false;
        int total = -1;  // how many the filter takes; -1 while unknown
        int lectura = 0; // answers of an older read are dropped
        bool leyendo = false;
        std::function<void()> lee;
    };
    enum class Vista { Documentos, Totales, Nomina, Pagos };

    void abre();
    bool permitido() const;
    // The filter bar read into m_filtro; false, with the reason shown, when
    // something in it is not valid.
    bool leeFiltro();
    Reportes::TFiltroPeriodo filtroPeriodo() const;
    void aplica();
    void vistaCambiada();
    // The filters that apply to the view shown, enabled.
    void ajustaFiltros();
    void actualizaVista(bool forzar);
    void ponError(const QString &texto);
    void ponEstado(const QString &texto);

    void preparaLista(TLista &lista, QTableView *tabla, const QStringList &encabezados, const QSet<int> &derecha,
                      QPushButton *anterior, QPushButton *siguiente, QLabel *pagina);
    void reinicia(TLista &lista);
    void siguiente(TLista &lista);
    void anterior(TLista &lista);
    // Starts reading the page after the list's last start.
    void empiezaLectura(TLista &lista);
    void muestraPagina(TLista &lista, const QList<TModeloTabla::Fila> &filas, bool hayMas,
                       const Reportes::TMarca &ultima);
    void fallaLectura(TLista &lista, const QString &error);
    void rotulaPagina(const TLista &lista);

    template <class Pagina, class Consulta, class Convierte>
    void leeLista(TLista &lista, Consulta consulta, Convierte fila);
    void leeDocumentos();
    void cuentaDocumentos();
    void ordenCambiado(int columna, Qt::SortOrder orden);
    void leeTotales();
    void muestraTotales(const Reportes::TTotales &t);
    void dibujaGrafica(const Reportes::TTotales &t);
    void leeNomina();
    void leePagos();
    void leePendientes();

    QList<int> idsElegidos() const;
    void habilitaAcciones();
    void abreXml();
    void abrePdf();
    void guardaXml();
    bool abreArchivo(const QString &ruta);
    void exportaDocumentos();
    void exportaTotales();
    void consultaSat(bool todos);
    void satTerminado(const QList<Reportes::TResultadoSat> &resultados, int pedidos, bool detenido,
                      const QString &error);

    // Runs `trabajo` on a thread of its own with its own copy of the session's
    // connection (a connection belongs to the thread that opened it), while
    // a progress window titled `titulo` shows `rotulo` (%1 done of %2) and
    // offers Cancel. `trabajo` hears Cancel through `avance` and returns
    // whether it went to the end. Then `alTerminar` on this thread, with the
    // reason when it failed and whether it was stopped.
    using Avance = std::function<bool(int hechos, int total)>;
    void enSegundoPlano(const QString &titulo, const QString &rotulo,
                        std::function<bool(TConexionSesion &c, const Avance &avance)> trabajo,
                        std::function<void(const QString &error, bool detenido)> alTerminar);
    void tareaTerminada();

    std::unique_ptr<Ui::TReportesFrm> m_ui;
    TTexto *m_principal;
    TTexto *m_configuracion;
    TElementoModulo *m_elemento = nullptr;
    QChartView *m_grafica;
    TModeloTabla *m_modeloTotales;
    TLista m_documentos, m_nomina, m_pagos, m_pendientes;
    Reportes::Orden m_orden = Reportes::Orden::Fecha;
    bool m_descendente = true;
    Reportes::TFiltro m_filtro;
    Reportes::TTotales m_totales;
    Reportes::Agrupacion m_agrupacionTotales = Reportes::Agrupacion::Mes;
    int m_lecturaTotales = 0;
    bool m_totalesListos = false;
    // Views read since the filter last changed.
    QSet<int> m_leidas;
    bool m_permitido = false;
    int m_lecturaCuenta = 0;
    int m_filasPorPagina = FILAS_POR_PAGINA;
    // Where "Abrir XML" writes the copies it opens; gone with the window.
    QTemporaryDir m_temporales;

    // The long task under way, its progress window and its stop flag.
    QPointer<QThread> m_tarea;
    QPointer<QProgressDialog> m_avance;
    std::shared_ptr<std::atomic_bool> m_cancelar;
    // Last: it goes first, so no read answers into a window half gone.
    std::unique_ptr<TLectorReportes> m_lector;
};
