/*
 * Builds the profile page: the owner's e-mail, the password with its repetition, the names, and a
 * list of up to kMaxTelefonos phone rows. valida accepts the e-mail through
 * AltaEmpresa::correoTitular and requires both password boxes to match. llenaDatos then copies
 * everything, the phones in row order, into TDatosEmpresaNueva. Phone rows are TTelefonoBean
 * widgets kept in lTelefono by name. Their container's fixed height follows the row count, and the
 * "Agregar Teléfono" link is disabled while the list is full.
 */
#include "WizardPaginaPerfil.h"

#include "AltaEmpresa.h"
#include "Constantes.h"
#include "Controles.h"
#include "CreaEmpresa.h"
#include "Entidad.h"
#include "LimiteBytes.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "TelefonoBean.h"
#include "UtileriasGui.h"
#include "WizardComun.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;
using namespace WizardComun;

namespace {
constexpr int kMaxTelefonos = 4;
// The container is sized by hand: its height is 34 px per row, so 3 rows give 102 px.
constexpr int kAltoFilaTelefono = 34;
} // namespace

TWizardPaginaPerfil::TWizardPaginaPerfil(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabPerfil"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(8);

    m_titulo = titulo(QString(), this, 22, RS_TEXTOTITULO);
    m_titulo->setObjectName(QStringLiteral("TxBienvenidaPerfil"));
    v->addWidget(m_titulo);
    v->addWidget(titulo(QStringLiteral("Paso 1 de 2"), this, 14, RS_TEXTOSECCION));
    v->addWidget(titulo(QStringLiteral("Edita tu Perfil"), this, 17, RS_TEXTOTITULO));
    m_leyendaUsoExclusivo = nota(QString(), this);
    m_leyendaUsoExclusivo->setObjectName(QStringLiteral("TxLeyendaUsoExclusivo"));
    v->addWidget(m_leyendaUsoExclusivo);
    v->addWidget(Controles::separador(this));

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(6);
    EdCorreoElectronico = campo(QStringLiteral("Correo Electrónico"), Esquema::USUARIO_COLUMNAS[Esquema::USUARIO_EMAIL],
                                this, "EdCorreoElectronico");
    instalaFiltroCorreo(EdCorreoElectronico);
    // Besides the e-mail filter, the page watches the box so that entering it clears the error
    // mark valida set.
    EdCorreoElectronico->installEventFilter(this);
    g->addWidget(EdCorreoElectronico, 0, 0, 1, 2);
    g->addWidget(nota(QStringLiteral("Tu correo electrónico será tu \"Usuario\" para ingresar al sistema"), this), 1, 0,
                 1, 2);
    EdContrasena = campo(QStringLiteral("Contraseña"), 100, this, "EdContrasena");
    EdContrasena->setEchoMode(QLineEdit::Password);
    EdRepetirContrasena = campo(QStringLiteral("Repetir Contraseña"), 100, this, "EdRepetirContrasena");
    EdRepetirContrasena->setEchoMode(QLineEdit::Password);
    g->addWidget(EdContrasena, 2, 0);
    g->addWidget(EdRepetirContrasena, 2, 1);
    g->addWidget(nota(QStringLiteral("Para utilizar el sistema sin contraseña, deja los campos en blanco."), this), 3,
                 0, 1, 2);
    EdNombre = campo(QStringLiteral("Nombre"), Esquema::PERSONA_COLUMNAS[Esquema::PERSONA_NOMBRE], this, "EdNombre");
    g->addWidget(EdNombre, 4, 0, 1, 2);
    EdApellidoPaterno = campo(QStringLiteral("Apellido Paterno"),
                              Esquema::PERSONA_COLUMNAS[Esquema::PERSONA_APELLIDOPATERNO], this, "EdApellidoPaterno");
    EdApellidoMaterno = campo(QStringLiteral("Apellido Materno"),
                              Esquema::PERSONA_COLUMNAS[Esquema::PERSONA_APELLIDOMATERNO], this, "EdApellidoMaterno");
    g->addWidget(EdApellidoPaterno, 5, 0);
    g->addWidget(EdApellidoMaterno, 5, 1);
    v->addLayout(g);
    v->addWidget(nota(QStringLiteral("Este será el usuario titular del sistema."), this));

    m_contenedorTelefonos = new QWidget(this);
    m_contenedorTelefonos->setObjectName(QStringLiteral("RcTelefonos"));
    m_areaTelefonos = new QVBoxLayout(m_contenedorTelefonos);
    m_areaTelefonos->setContentsMargins(0, 0, 0, 0);
    m_areaTelefonos->setSpacing(0);
    // Zero height until the first phone row, so no empty band shows.
    m_contenedorTelefonos->setFixedHeight(0);
    v->addWidget(m_contenedorTelefonos);

    auto *filaAgregar = new QHBoxLayout;
    auto *icono = new QLabel(this);
    cargaImagen(IMG_TELEFONO, icono, Sistema::exePath);
    TxAgregarTelefono = enlace(QStringLiteral("Agregar Teléfono"), this, "TxAgregarTelefono");
    alClic(TxAgregarTelefono, [this] { agregaTelefono(); });
    filaAgregar->addWidget(icono);
    filaAgregar->addWidget(TxAgregarTelefono, 1);
    v->addLayout(filaAgregar);
    v->addStretch();

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *siguiente = botonMarca(QStringLiteral("Siguiente"), this, "BtSiguiente", kTamanoBoton);
    connect(siguiente, &QPushButton::clicked, this, &TWizardPaginaPerfil::siguiente);
    botones->addWidget(siguiente);
    v->addLayout(botones);
}

void TWizardPaginaPerfil::ponTextos(const QString &bienvenida)
{
    m_titulo->setText(bienvenida);
    m_leyendaUsoExclusivo->setText(
        QStringLiteral("Esta información es para uso exclusivo de [marca].").replace(MARCA_SUST, Sistema::marca));
}

QList<QWidget *> TWizardPaginaPerfil::ordenDeFoco() const
{
    return {EdCorreoElectronico, EdContrasena, EdRepetirContrasena, EdNombre, EdApellidoPaterno, EdApellidoMaterno};
}

bool TWizardPaginaPerfil::eventFilter(QObject *objeto, QEvent *evento)
{
    // Entering a marked box removes its mark.
    if (objeto == EdCorreoElectronico && evento->type() == QEvent::FocusIn)
        TStyleFrm::marcaError(EdCorreoElectronico, false);
    // The event is always passed on, so the box still takes focus normally.
    return QWidget::eventFilter(objeto, evento);
}

void TWizardPaginaPerfil::limpia()
{
    for (QLineEdit *e :
         {EdCorreoElectronico, EdContrasena, EdRepetirContrasena, EdNombre, EdApellidoPaterno, EdApellidoMaterno})
        e->clear();
    // Clearing the rows also resets the row counter and re-enables the link.
    limpiaTelefonos();
}

void TWizardPaginaPerfil::quitaMarcas()
{
    for (QLineEdit *e : {EdCorreoElectronico, EdContrasena, EdRepetirContrasena})
        TStyleFrm::marcaError(e, false);
}

bool TWizardPaginaPerfil::valida()
{
    QString errorCorreo;
    // An empty result from correoTitular means the e-mail was refused, with the reason in
    // errorCorreo.
    if (AltaEmpresa::correoTitular(EdCorreoElectronico->text(), errorCorreo).isEmpty()) {
        TStyleFrm::marcaError(EdCorreoElectronico, true);
        muestraMensaje(errorCorreo, MSG_ERROR);
        return false;
    }
    // Two empty boxes are equal, so a profile without a password passes. Only equality is checked
    // here.
    if (EdContrasena->text() != EdRepetirContrasena->text()) {
        TStyleFrm::marcaError(EdContrasena, true);
        TStyleFrm::marcaError(EdRepetirContrasena, true);
        muestraMensaje(ERR_CONTRASENA, MSG_ERROR);
        return false;
    }
    return true;
}

void TWizardPaginaPerfil::llenaDatos(TDatosEmpresaNueva &datos) const
{
    datos.email = EdCorreoElectronico->text();
    datos.password = EdContrasena->text();
    datos.nombre = EdNombre->text();
    datos.apellidoPaterno = EdApellidoPaterno->text();
    datos.apellidoMaterno = EdApellidoMaterno->text();
    // Phones are appended to whatever datos.telefonos already holds, one per row in display order,
    // with the type as the combo's index.
    for (const auto &[nombre, fila] : lTelefono)
        datos.telefonos.append({fila->numero()->text(), fila->extension()->text(), fila->tipo()->currentIndex()});
}

// ── Phone rows ──

void TWizardPaginaPerfil::limpiaTelefonos()
{
    for (const auto &[nombre, fila] : std::as_const(lTelefono))
        delete fila;
    lTelefono.clear();
    // The counter goes back to zero only here, once no rows remain, so a new name cannot clash
    // with a live row.
    cTelefonos = 0;
    m_contenedorTelefonos->setFixedHeight(0);
    TxAgregarTelefono->setEnabled(true);
}

void TWizardPaginaPerfil::agregaTelefono()
{
    // Guards a call that comes while the list is full, in addition to the disabled link.
    if (lTelefono.size() >= kMaxTelefonos)
        return;
    // Numbers only grow: with rows 1 and 2, removing 1 and adding gives row 3, never a second row
    // 2.
    ++cTelefonos;
    auto *fila = new TTelefonoBean(cTelefonos, m_contenedorTelefonos);
    limitaBytes(fila->numero(), Esquema::TELEFONO_COLUMNAS[Esquema::TELEFONO_NUMERO].longitud);
    limitaBytes(fila->extension(), Esquema::TELEFONO_COLUMNAS[Esquema::TELEFONO_EXTENCION].longitud);
    cargaImagen(IMG_DELETE, fila->imagenBorrar(), Sistema::exePath);
    connect(fila, &TTelefonoBean::borrarClick, this, &TWizardPaginaPerfil::eliminaTelefono);
    // The row's object name is the key that eliminaTelefono matches.
    lTelefono.append({fila->objectName(), fila});
    m_areaTelefonos->addWidget(fila);
    m_contenedorTelefonos->setFixedHeight(kAltoFilaTelefono * int(lTelefono.size()));
    // The fourth row disables the link.
    TxAgregarTelefono->setEnabled(lTelefono.size() < kMaxTelefonos);
}

void TWizardPaginaPerfil::eliminaTelefono(const QString &nombreImagen)
{
    // The key sought is the signal's name without its first character. A name that matches no row
    // changes nothing.
    const QString contenedor = nombreImagen.mid(1);
    for (qsizetype i = 0; i < lTelefono.size(); ++i) {
        if (lTelefono.at(i).first != contenedor)
            continue;
        TTelefonoBean *fila = lTelefono.takeAt(i).second;
        m_areaTelefonos->removeWidget(fila);
        // deleteLater, because this runs inside the row's own borrarClick. Deleting it at once
        // would destroy the sender while it is still emitting.
        fila->deleteLater();
        m_contenedorTelefonos->setFixedHeight(kAltoFilaTelefono * int(lTelefono.size()));
        // A removal always leaves room below the cap, so the link is enabled again.
        TxAgregarTelefono->setEnabled(true);
        return;
    }
}
