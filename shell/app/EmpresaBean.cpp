#include "EmpresaBean.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "Texto.h"
#include "UtileriasGui.h"

#include <QVBoxLayout>

using namespace Constantes;

TEmpresaBean::TEmpresaBean(const QString &rfc, const QString &nombre, QWidget *owner) : QObject(owner)
{
    const QString azul = TStyleFrm::instancia().color(RS_TEXTOAZUL, QColor(0x1F, 0x5F, 0xA8)).name();
    txFondo = new QLabel(owner);
    txFondo->setFixedHeight(ALTO);
    auto *capa = new QVBoxLayout(txFondo);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    txRFC = new TTexto(QStringLiteral("  ") + rfc + QStringLiteral(" - ") + nombre, txFondo);
    txRFC->setObjectName(QStringLiteral("Tx") + rfc);
    txRFC->setFixedHeight(17);
    QFont f = txRFC->font();
    f.setPointSizeF(10);
    txRFC->setFont(f);
    txRFC->setStyleSheet(QStringLiteral("color:%1;").arg(azul));
    txRFC->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    txRFC->setWordWrap(false);
    txRFC->setCursor(Qt::PointingHandCursor);

    imLogo = new TTexto(txFondo);
    imLogo->setObjectName(QStringLiteral("Im") + rfc);
    imLogo->setAlignment(Qt::AlignCenter);
    imLogo->setCursor(Qt::PointingHandCursor);
    cargaImagen(IMG_EMPRESA_DEFAULT, imLogo, Sistema::exePath);

    txRazon = new QLabel(txFondo);
    txRazon->setFixedHeight(17);
    txRazon->setStyleSheet(QStringLiteral("color:%1;").arg(azul));

    capa->addWidget(txRFC);
    capa->addWidget(imLogo, 1);
    capa->addWidget(txRazon);
}

TEmpresaBean::~TEmpresaBean() = default;

void TEmpresaBean::DestroyEmpresaBean()
{
    delete txFondo; // and the three controls inside it
    txFondo = nullptr;
    txRFC = nullptr;
    imLogo = nullptr;
    txRazon = nullptr;
    delete this;
}
