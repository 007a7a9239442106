#include "MenuModulo.h"

#include "Paquete.h"
#include "Texto.h"

#include <QVBoxLayout>

TPaqueteBean::TPaqueteBean() = default;

TPaqueteBean::~TPaqueteBean()
{
    // The instance's code lives in the package: it goes first.
    NewForm.reset();
}

TMenuModulo::TMenuModulo(QWidget *owner)
{
    contenedor = new QWidget(owner);
    auto *capa = new QVBoxLayout(contenedor);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->setAlignment(Qt::AlignTop);
    contenedor->setFixedHeight(5);

    encabezado = new QWidget(contenedor);
    auto *filas = new QVBoxLayout(encabezado);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(0);
    filas->setAlignment(Qt::AlignTop);

    subMenu = new QWidget(contenedor);
    auto *sub = new QVBoxLayout(subMenu);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(0);
    sub->setAlignment(Qt::AlignTop);
    subMenu->setFixedHeight(0);
    subMenu->hide();

    ventana = new TTexto(contenedor);
    ventana->hide();
}

TMenuModulo::~TMenuModulo()
{
    delete contenedor; // with the header, the sub-menu and their rows
}

void TMenuModulo::expande(bool expandido)
{
    isExpanded = expandido;
    auto *capa = contenedor->layout();
    if (expandido) {
        capa->addWidget(subMenu);
        subMenu->show();
        contenedor->setFixedHeight(encabezado->height() + subMenu->height());
    } else {
        capa->removeWidget(subMenu);
        subMenu->hide();
        contenedor->setFixedHeight(encabezado->height());
    }
}
