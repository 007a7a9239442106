/*
 * A label that can hide its text while still painting its frame, and that emits clic both when
 * click is called and on a left release inside it.
 */
#include "Texto.h"

#include <QMouseEvent>

// What a text shows is plain text (company and user names among it), never
// markup.
TTexto::TTexto(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

TTexto::TTexto(const QString &texto, QWidget *parent) : QLabel(texto, parent)
{
    setTextFormat(Qt::PlainText);
}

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
    // Releasing with another button, or after dragging off the control, is no click.
    if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint()))
        click(this);
}
