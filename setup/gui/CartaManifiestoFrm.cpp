#include "CartaManifiestoFrm.h"

#include "CartaManifiesto.h"
#include "Constantes.h"
#include "Direccion.h"
#include "Log.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "Texto.h"
#include "UtileriasGui.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;

TCartaManifiestoFrm::TCartaManifiestoFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CartaManifiestoFrm"));
    abreDireccion = [](const QUrl &u) { return QDesktopServices::openUrl(u); };
    const QString seccion = TStyleFrm::instancia().color(RS_SECCION, QColor(0x3C, 0x3C, 0x3C)).name();
    const QString blanco = TStyleFrm::instancia().color(RS_TEXTOBLANCO, Qt::white).name();

    TxFondo = new QWidget(this);
    TxFondo->setObjectName(QStringLiteral("TxFondoCarta"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(TxFondo);
    auto *capa = new QVBoxLayout(TxFondo);
    capa->setContentsMargins(60, 30, 60, 30);
    capa->setSpacing(12);

    auto *fila = new QHBoxLayout;
    auto *lapiz = new QLabel(TxFondo);
    lapiz->setFixedSize(20, 20);
    lapiz->setScaledContents(true);
    cargaImagen(IMG_LAPIZ, lapiz, Sistema::exePath);
    auto *titulo = new QLabel(QStringLiteral("Firma de Carta Manifiesto"), TxFondo);
    titulo->setObjectName(QStringLiteral("TxTituloCarta"));
    QFont f = titulo->font();
    f.setPointSize(15);
    f.setBold(true);
    titulo->setFont(f);
    titulo->setStyleSheet(QStringLiteral("color:%1;").arg(seccion));
    fila->addWidget(lapiz);
    fila->addWidget(titulo, 1);
    capa->addLayout(fila);

    auto *linea = new QFrame(TxFondo);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background:%1;").arg(blanco));
    capa->addWidget(linea);

    auto *leyenda = new QLabel(REGLA_LYENDA_FISCAL, TxFondo);
    leyenda->setObjectName(QStringLiteral("TxLeyendaCarta"));
    leyenda->setWordWrap(true);
    capa->addWidget(leyenda);

    TxURL = new TTexto(TxFondo);
    TxURL->setObjectName(QStringLiteral("TxURL"));
    TxURL->setWordWrap(true);
    TxURL->setCursor(Qt::PointingHandCursor);
    TxURL->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont negrita = TxURL->font();
    negrita.setBold(true);
    TxURL->setFont(negrita);
    TxURL->setStyleSheet(QStringLiteral("color:%1;").arg(seccion));
    capa->addWidget(TxURL);

    BtNuevaEmpresa = new QPushButton(QStringLiteral("Nueva Empresa"), TxFondo);
    BtNuevaEmpresa->setObjectName(QStringLiteral("BtNuevaEmpresa"));
    BtNuevaEmpresa->setStyleSheet(TStyleFrm::instancia().getButtonFactStyle(Sistema::claveMarca)
                                  + QStringLiteral("QPushButton{color:%1;}").arg(blanco));
    BtNuevaEmpresa->setMinimumHeight(32);
    capa->addWidget(BtNuevaEmpresa, 0, Qt::AlignLeft);
    capa->addStretch();

    connect(TxURL, &TTexto::clic, this, [this] { TxURLClick(); });
    connect(BtNuevaEmpresa, &QPushButton::clicked, this, [this] { BtNuevaEmpresaClick(); });
}

void TCartaManifiestoFrm::inicializa()
{
    const auto fiscales = Sistema::Negocio ? Sistema::Negocio->getDatosfiscales() : nullptr;
    const CartaManifiesto::TEnlace enlace = CartaManifiesto::arma(
        obtenTokenCartaManifiesto(Sistema::exePath), obtenURLCartaManifiesto(Sistema::exePath),
        fiscales ? fiscales->getRfc() : QString(), fiscales ? fiscales->getRazon() : QString());
    // Opened as shown: encoded, so that what the template holds that an
    // address may not does not make it invalid.
    m_url = enlace.etiqueta;
    // The address has no blanks: it may break after "?" and "&" to fit.
    TxURL->setText(QString(enlace.etiqueta)
                       .replace(QLatin1Char('?'), QStringLiteral("?\u200B"))
                       .replace(QLatin1Char('&'), QStringLiteral("&\u200B")));
    TxURL->setAccessibleName(enlace.etiqueta);
}

void TCartaManifiestoFrm::TxURLClick()
{
    // The program ends whether or not a browser opened.
    if (!abreDireccion || !abreDireccion(QUrl::fromEncoded(m_url.toLatin1(), QUrl::StrictMode))) {
        Log(QStringLiteral("No se pudo abrir la página de firma de la Carta Manifiesto."), 3, Sistema::exePath);
        muestraMensaje(ERR_ABRIR_CARTA_MANIFIESTO.arg(m_url), MSG_WARNING);
    }
    emit salir();
}

void TCartaManifiestoFrm::BtNuevaEmpresaClick()
{
    emit nuevaEmpresa();
}
