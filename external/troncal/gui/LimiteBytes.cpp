#include "LimiteBytes.h"

#include <QLineEdit>

TLimiteBytes::TLimiteBytes(int maximo, QObject *parent) : QValidator(parent), m_maximo(maximo) {}

QValidator::State TLimiteBytes::validate(QString &texto, int & /*posicion*/) const
{
    return texto.toUtf8().size() <= m_maximo ? Acceptable : Invalid;
}

void limitaBytes(QLineEdit *campo, int maximo)
{
    if (!campo)
        return;
    campo->setMaxLength(qMin(campo->maxLength(), maximo));
    campo->setValidator(new TLimiteBytes(maximo, campo));
}
