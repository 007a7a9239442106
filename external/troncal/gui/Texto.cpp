#include "Texto.h"

#include <QMouseEvent>

TTexto::TTexto(QWidget *parent) : QLabel(parent) {}

TTexto::TTexto(const QString &texto, QWidget *parent) : QLabel(texto, parent) {}

void TTexto::setTextoVisible(bool visible)
{
    m_textoVisible = visible;
    update();
}

void TTexto::paintEvent(QPaintEvent *evento)
{
    if (m_textoVisible)
        QLabel::paintEvent(evento);
    else
        QFrame::paintEvent(evento);
}

void TTexto::click(QObject *emisor)
{
    emit clic(emisor);
}

void TTexto::mouseReleaseEvent(QMouseEvent *evento)
{
    QLabel::mouseReleaseEvent(evento);
    if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint()))
        click(this);
}
