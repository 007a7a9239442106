/*
 * One line edit for the company's name and a save button. inicializa copies the session company's
 * name into the box. Saving stores a non-empty name through ConfiguraEmpresa, replaces the session
 * company with the returned object, and emits empresaCambiada so the view can refresh what shows
 * the name.
 */
#include "EmpresaSeccionNombre.h"

#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "EmpresaControles.h"
#include "LimiteBytes.h"
#include "Sistema.h"
#include "UtileriasGui.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;
using namespace EmpresaControles;

TEmpresaSeccionNombre::TEmpresaSeccionNombre(QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 8);
    EdNombreNegocio = campo(QStringLiteral("Nombre del Negocio"), 300, this, "EdNombreNegocio");
    // On top of the 300 passed to campo, limitaBytes is given the byte length of the schema's name
    // column.
    limitaBytes(EdNombreNegocio, Esquema::NEGOCIO_COLUMNAS[Esquema::NEGOCIO_NOMBRE].longitud);
    v->addWidget(EdNombreNegocio);
    auto *guardar = boton(QStringLiteral("Guardar"), this, "BtGuardar");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaSeccionNombre::BtGuardarClick);
    v->addWidget(guardar, 0, Qt::AlignRight);
    v->addStretch(1);
}

void TEmpresaSeccionNombre::inicializa()
{
    EdNombreNegocio->setText(Sistema::Negocio ? Sistema::Negocio->getNombre() : QString());
}

void TEmpresaSeccionNombre::aplicaPermisos(bool administra)
{
    EdNombreNegocio->setReadOnly(!administra);
}

void TEmpresaSeccionNombre::BtGuardarClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !administra())
        return;
    // The text is not trimmed, so a name made only of spaces passes this check.
    if (EdNombreNegocio->text().isEmpty()) {
        muestraMensaje(ERR_NOMBRE_NEGOCIO_VACIO, MSG_ERROR);
        return;
    }
    std::unique_ptr<TNegocio> guardado;
    try {
        guardado = ConfiguraEmpresa::guardaNombre(*Sistema::Negocio, EdNombreNegocio->text(), modificador(),
                                                  *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    // Reached only when guardaNombre did not throw; the returned object becomes the session
    // company.
    Sistema::Negocio = std::move(guardado);
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
    emit empresaCambiada();
}
