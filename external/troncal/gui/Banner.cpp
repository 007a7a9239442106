#include "Banner.h"

#include "StyleFrm.h"

#include <QPainter>

TBanner::TBanner(const QString &claveMarca, QWidget *parent) : QWidget(parent), m_claveMarca(claveMarca)
{
    setObjectName(QStringLiteral("RcBanner"));
    setFixedHeight(41);
}

void TBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), TStyleFrm::instancia().getBannerGradient(m_claveMarca));
}
