#pragma once
#include <QValidator>

class QLineEdit;

// Refuses, as it is typed or pasted, text whose UTF-8 form is longer than the
// column it fills: the company databases store text as bytes, so a column of
// 255 holds fewer than 255 characters once accents come in.
class TLimiteBytes : public QValidator
{
    Q_OBJECT
public:
    TLimiteBytes(int maximo, QObject *parent);
    State validate(QString &texto, int &posicion) const override;
    int maximo() const { return m_maximo; }

private:
    int m_maximo;
};

// Gives the box that limit (and a character limit no greater).
void limitaBytes(QLineEdit *campo, int maximo);
