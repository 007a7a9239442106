/*
 * Lists the company's branches by name in a combo box; choosing one looks it up by name and fills
 * the name box and the address boxes. Adding and editing run the shared branches dialog through
 * the given runner. After the dialog, reinicia rebuilds the list from the database, and the
 * signals tell the view that branches changed.
 */
#include "EmpresaSeccionSucursales.h"

#include "Constantes.h"
#include "Sistema.h"
#include "SucursalesFrm.h"
#include "UtileriasGui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Constantes;
using namespace EmpresaControles;

TEmpresaSeccionSucursales::TEmpresaSeccionSucursales(TSucursalesFrm &dialogo, std::function<void(QWidget *)> ejecuta,
                                                     QWidget *parent)
    : QWidget(parent), m_dialogo(dialogo), m_ejecuta(std::move(ejecuta))
{
    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 8);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(4);
    CmbSucursales = lista(this, "CmbSucursales", QStringLiteral("Sucursales"));
    CmbSucursales->setPlaceholderText(QStringLiteral("Sucursales"));
    // activated fires only when the user chooses an entry, not on the setCurrentIndex call in
    // reinicia, so refilling the list does not fill the details.
    connect(CmbSucursales, &QComboBox::activated, this, [this] { sucursalElegida(); });
    g->addWidget(CmbSucursales, 0, 0);
    auto *agregar = boton(QStringLiteral("+ Agregar"), this, "BtAgregarSucursal");
    connect(agregar, &QPushButton::clicked, this, &TEmpresaSeccionSucursales::BtAgregarSucursalClick);
    auto *editar = boton(QStringLiteral("Editar"), this, "BtEditarSucursal");
    connect(editar, &QPushButton::clicked, this, &TEmpresaSeccionSucursales::BtEditarSucursalClick);
    auto *botones = new QHBoxLayout;
    botones->addWidget(agregar);
    botones->addWidget(editar);
    g->addLayout(botones, 0, 1, 1, 2);
    EdSucNombre = campo(QStringLiteral("Nombre de la Sucursal"), 255, this, "EdSucNombre", true);
    g->addWidget(EdSucNombre, 1, 0, 1, 3);
    m_direccion = cajasDireccion(this, g, 2, "EdSuc");
    g->setRowStretch(6, 1);
}

void TEmpresaSeccionSucursales::reinicia()
{
    EdSucNombre->clear();
    muestraDireccion(nullptr, m_direccion);
    CmbSucursales->clear();
    if (Sistema::Negocio && Sistema::Conexion)
        for (const auto &s : TSucursal::getArrayByNegocio(*Sistema::Negocio, *Sistema::Conexion))
            CmbSucursales->addItem(s->getNombre());
    // -1 leaves the placeholder shown and nothing chosen; the details were already emptied above.
    CmbSucursales->setCurrentIndex(-1);
}

void TEmpresaSeccionSucursales::sucursalElegida()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto s = TSucursal::getByNombreAndNegocio(CmbSucursales->currentText(), *Sistema::Negocio,
                                                    *Sistema::Conexion);
    // A name the lookup no longer finds leaves the details as they were.
    if (!s)
        return;
    EdSucNombre->setText(s->getNombre());
    muestraDireccion(s->getDireccion().get(), m_direccion);
}

void TEmpresaSeccionSucursales::BtAgregarSucursalClick()
{
    if (!administra())
        return;
    m_dialogo.inicializaAgregar();
    m_ejecuta(&m_dialogo);
    reinicia();
    emit sucursalesCambiadas();
}

void TEmpresaSeccionSucursales::BtEditarSucursalClick()
{
    if (!administra())
        return;
    // An empty current text means no branch is chosen, the state reinicia leaves.
    if (CmbSucursales->currentText().isEmpty()) {
        muestraMensaje(ERR_SELECCIONA_SUCURSAL, MSG_WARNING);
        return;
    }
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto s = TSucursal::getByNombreAndNegocio(CmbSucursales->currentText(), *Sistema::Negocio,
                                                    *Sistema::Conexion);
    if (!s)
        return;
    m_dialogo.inicializaEditar(*s);
    m_ejecuta(&m_dialogo);
    // The list is rebuilt after the dialog whether or not anything was saved, so a renamed branch
    // appears under its new name and the choice is cleared.
    reinicia();
    // sucursalEditada goes out before sucursalesCambiadas, and only from the edit path.
    emit sucursalEditada();
    emit sucursalesCambiadas();
}
