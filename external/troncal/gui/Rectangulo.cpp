#include "Rectangulo.h"

#include <QPainter>

TRectangulo::TRectangulo(QWidget *parent) : QWidget(parent) {}

void TRectangulo::setRelleno(const QBrush &relleno)
{
    m_relleno = relleno;
    update();
}

void TRectangulo::setBordeDerecho(const QColor &color, int grosor)
{
    m_borde = color;
    m_grosor = grosor;
    update();
}

void TRectangulo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_relleno);
    if (m_grosor > 0)
        p.fillRect(QRect(width() - m_grosor, 0, m_grosor, height()), m_borde);
}
