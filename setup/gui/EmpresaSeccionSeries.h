#pragma once
#include "Negocio.h"

#include <QWidget>

#include <functional>

class QTableWidget;
class TSeriesFoliosFrm;

// "Series y folios": the company's series in a grid, and the dialog that
// adds one.
class TEmpresaSeccionSeries : public QWidget
{
    Q_OBJECT
public:
    // `valores` holds the grid's values (the view's matrix A); `ejecuta`
    // runs the dialog modally.
    TEmpresaSeccionSeries(TMatriz &valores, TSeriesFoliosFrm &dialogo, std::function<void(QWidget *)> ejecuta,
                          QWidget *parent);

    // The grid from the stored series.
    void recarga();

signals:
    void seriesCambiadas();

private:
    void BtAgregarSerieClick();

    TMatriz &A;
    TSeriesFoliosFrm &m_dialogo;
    std::function<void(QWidget *)> m_ejecuta;
    QTableWidget *GrSeriesFolios = nullptr;
};
