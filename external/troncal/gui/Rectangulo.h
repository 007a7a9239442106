#pragma once
#include <QBrush>
#include <QColor>
#include <QWidget>

// A filled area with an optional border on its right side only, the way the
// program draws its panels and menu rows.
class TRectangulo : public QWidget
{
public:
    explicit TRectangulo(QWidget *parent = nullptr);

    void setRelleno(const QBrush &relleno);
    QBrush relleno() const { return m_relleno; }
    // A border of that colour and thickness drawn along the right side.
    void setBordeDerecho(const QColor &color, int grosor);

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QBrush m_relleno;
    QColor m_borde;
    int m_grosor = 0;
};
