#include "TelefonoBean.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

TTelefonoBean::TTelefonoBean(int numero, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Cont%1").arg(numero));
    m_tipo = new QComboBox(this);
    m_tipo->setObjectName(QStringLiteral("CmbTipo%1").arg(numero));
    m_tipo->addItems(
        {QStringLiteral("Tipo"), QStringLiteral("Casa"), QStringLiteral("Trabajo"), QStringLiteral("Celular")});
    m_tipo->setCurrentIndex(0);
    m_numero = new QLineEdit(this);
    m_numero->setObjectName(QStringLiteral("EdNumero%1").arg(numero));
    m_numero->setPlaceholderText(QStringLiteral("Número"));
    m_extension = new QLineEdit(this);
    m_extension->setObjectName(QStringLiteral("EdExtension%1").arg(numero));
    m_extension->setPlaceholderText(QStringLiteral("Ext."));
    m_extension->setMaximumWidth(70);
    m_borrar = new QLabel(this);
    m_borrar->setObjectName(QStringLiteral("TCont%1").arg(numero));
    m_borrar->setCursor(Qt::PointingHandCursor);
    m_borrar->setFixedSize(18, 18);
    m_borrar->setAlignment(Qt::AlignCenter);
    m_borrar->installEventFilter(this);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 2, 0, 2);
    fila->addWidget(m_tipo, 2);
    fila->addWidget(m_numero, 3);
    fila->addWidget(m_extension, 1);
    fila->addWidget(m_borrar);
}

bool TTelefonoBean::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == m_borrar && evento->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(evento)->button() == Qt::LeftButton) {
        emit borrarClick(m_borrar->objectName());
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}
