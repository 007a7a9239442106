/*
 * Shows the company's series and folios in a five-column grid, backed by the matrix A that the
 * view owns and shares by reference. recarga rebuilds A through TSerie::inicializaSeriesFolios and
 * copies it cell by cell into the grid. Adding runs the shared series dialog through the given
 * runner, then reloads and emits seriesCambiadas.
 */
#include "EmpresaSeccionSeries.h"

#include "Constantes.h"
#include "EmpresaControles.h"
#include "SeriesFoliosFrm.h"
#include "Sistema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Constantes;
using namespace EmpresaControles;

TEmpresaSeccionSeries::TEmpresaSeccionSeries(TMatriz &valores, TSeriesFoliosFrm &dialogo,
                                             std::function<void(QWidget *)> ejecuta, QWidget *parent)
    : QWidget(parent), A(valores), m_dialogo(dialogo), m_ejecuta(std::move(ejecuta))
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->addWidget(etiqueta(QStringLiteral("Series y Folios"), this, 12, true, RS_COLORTEXTO));
    fila->addStretch();
    auto *agregar = boton(QStringLiteral("+ Agregar"), this, "BtAgregarSerie");
    connect(agregar, &QPushButton::clicked, this, &TEmpresaSeccionSeries::BtAgregarSerieClick);
    fila->addWidget(agregar);
    v->addLayout(fila);
    GrSeriesFolios = rejilla(this, "GrSeriesFolios", 5);
    GrSeriesFolios->setHorizontalHeaderLabels({GRID_SUCURSAL, GRID_PAQUETE, GRID_SERIE, GRID_TIPO, GRID_FOLIO_ACTUAL});
    GrSeriesFolios->setColumnWidth(0, 150);
    for (int i = 1; i < 5; ++i)
        GrSeriesFolios->setColumnWidth(i, 86);
    v->addWidget(GrSeriesFolios, 1);
}

void TEmpresaSeccionSeries::recarga()
{
    GrSeriesFolios->setRowCount(0);
    // A is reset to five empty columns before the session check. With no company or connection,
    // both the grid and the matrix end up empty.
    A = TMatriz(5);
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    TSerie::inicializaSeriesFolios(A, *Sistema::Negocio, *Sistema::Conexion);
    // The row count is taken from column 0, and the loop reads A[col][fila] up to it, so every
    // column must have at least that many entries.
    const int filas = int(A[0].size());
    GrSeriesFolios->setRowCount(filas);
    for (int col = 0; col < 5; ++col)
        for (int fila = 0; fila < filas; ++fila)
            GrSeriesFolios->setItem(fila, col, new QTableWidgetItem(A[col][fila].toString()));
}

void TEmpresaSeccionSeries::BtAgregarSerieClick()
{
    if (!administra())
        return;
    m_dialogo.inicializa();
    m_ejecuta(&m_dialogo);
    // The reload and the signal follow whatever the dialog did, a cancel included.
    recarga();
    emit seriesCambiadas();
}
