#include "MainFrm.h"

#include "Banner.h"
#include "Constantes.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "Usuario.h"
#include "UtileriasGui.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;

TMainFrm::TMainFrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("MainFrm"));
    resize(1100, 677);

    auto *banner = new TBanner(Sistema::claveMarca, this);
    auto *logo = new QLabel(banner);
    cargaImagen(IMG_LOGO, logo, Sistema::exePath);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar Sesión"), banner);
    cerrar->setObjectName(QStringLiteral("BtCerrarSesion"));
    cerrar->setStyleSheet(TStyleFrm::instancia().getButtonStyle(Sistema::claveMarca));
    auto *filaBanner = new QHBoxLayout(banner);
    filaBanner->setContentsMargins(12, 1, 12, 1);
    filaBanner->addWidget(logo);
    filaBanner->addStretch();
    filaBanner->addWidget(cerrar);

    auto *lateral = new QWidget(this);
    lateral->setObjectName(QStringLiteral("RcLateral"));
    lateral->setFixedWidth(220);
    lateral->setStyleSheet(QStringLiteral("#RcLateral{background:%1;} QLabel{color:#ffffff;}")
                               .arg(TStyleFrm::instancia().color(RS_SECCION, QColor(0x3C, 0x3C, 0x3C)).name()));
    ImgLogoEmpresa = new QLabel(lateral);
    ImgLogoEmpresa->setObjectName(QStringLiteral("ImgLogoEmpresa"));
    ImgLogoEmpresa->setFixedSize(170, 85);
    ImgLogoEmpresa->setScaledContents(true);
    TxEmpresa = new QLabel(lateral);
    TxEmpresa->setObjectName(QStringLiteral("TxEmpresa"));
    TxEmpresa->setWordWrap(true);
    QFont negrita = TxEmpresa->font();
    negrita.setBold(true);
    TxEmpresa->setFont(negrita);
    TxUsuario = new QLabel(lateral);
    TxUsuario->setObjectName(QStringLiteral("TxUsuario"));
    auto *columna = new QVBoxLayout(lateral);
    columna->setContentsMargins(24, 20, 24, 20);
    columna->addWidget(ImgLogoEmpresa, 0, Qt::AlignHCenter);
    columna->addWidget(TxEmpresa);
    columna->addWidget(TxUsuario);
    columna->addStretch();

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("RcAreaTrabajo"));
    area->setStyleSheet(QStringLiteral("#RcAreaTrabajo{background:%1;}")
                            .arg(TStyleFrm::instancia().color(RS_FONDO, QColor(0xEB, 0xEB, 0xEB)).name()));
    auto *cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(0);
    cuerpo->addWidget(lateral);
    cuerpo->addWidget(area, 1);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(banner);
    raiz->addLayout(cuerpo, 1);

    connect(cerrar, &QPushButton::clicked, this, [this] {
        m_cerrandoSesion = true;
        hide();
        m_cerrandoSesion = false;
        Sistema::cerrarSesion();
        emit cerrarSesion();
    });
}

void TMainFrm::inicializa()
{
    if (Sistema::Negocio) {
        const auto fiscales = Sistema::Negocio->getDatosfiscales();
        TxEmpresa->setText(fiscales ? fiscales->getRazon() : Sistema::Negocio->getNombre());
        QPixmap logo;
        if (logo.loadFromData(Sistema::Negocio->getLogonegocio()))
            ImgLogoEmpresa->setPixmap(logo);
    }
    TxUsuario->setText(Sistema::Usuario ? Sistema::Usuario->getEmail() : QString());
    setWindowTitle(Sistema::marca
                   + (TxEmpresa->text().isEmpty() ? QString() : QStringLiteral(" - ") + TxEmpresa->text()));
}

void TMainFrm::closeEvent(QCloseEvent *evento)
{
    QWidget::closeEvent(evento);
    if (!m_cerrandoSesion)
        emit cerrada();
}
