#include "Texto.h"

#include <QMouseEvent>

TTexto::TTexto(QWidget *parent) : QLabel(parent) {}

TTexto::TTexto(const QString &texto, QWidget *parent) : QLabel(texto, parent) {}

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
