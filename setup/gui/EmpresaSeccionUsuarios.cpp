/*
 * Manages the company's users: a grid with each user's email and one icon column per permission,
 * and an editor below for adding a user or changing an existing user's permissions. The grid is
 * filled from the matrix B that the view owns, built from TUsuario::getUsuariosAndPermisos, whose
 * entries split at the first '|' into email and an encrypted permission string. Pressing a row
 * loads that user into the editor. Agregar and Editar need the permissions right and set the save
 * button's text, and on save that text decides between updating permissions and creating a user.
 * Permission strings are built from the company's RFC and the checked boxes, then encrypted with
 * Signer.
 */
#include "EmpresaSeccionUsuarios.h"

#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "EmpresaControles.h"
#include "Errores.h"
#include "LimiteBytes.h"
#include "Signer.h"
#include "Sistema.h"
#include "Utilerias.h"
#include "UtileriasGui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Constantes;
using namespace EmpresaControles;

namespace {

// Name, label and icon of one permission check box. Index i of this table, of Permisos' flags, of
// m_permisos and of the grid's columns from 1 are used together, so the order here is the flag
// order.
struct Permiso {
    const char *nombre;
    const char *titulo;
    const QString &imagen;
};
const Permiso kPermisos[Permisos::NUMERO] = {
    {"CkBridgeTxt", "Bridge Txt", IMG_BRIDGE_TXT},       {"CkReportes", "Reportes", IMG_REPORTES},
    {"CkProductos", "Productos", IMG_PRODUCTOSERVICIOS}, {"CkNomina", "Nomina", IMG_NOMINA},
    {"CkFacturacion", "Facturación", IMG_FACTURACION},   {"CkClientes", "Clientes", IMG_CLIENTES},
    {"CkRespaldos", "Respaldos", IMG_RESPALDO},          {"CkPermisos", "Permisos", IMG_CANDADO_LOGGIN},
};

// Loads a resource picture once per name through a temporary label and caches it shrunk to fit
// 20x20, keeping its aspect ratio. Later calls for the same name return the cached pixmap. A name
// that fails to load caches an empty pixmap and is not retried.
QPixmap imagenRecurso(const QString &nombre)
{
    static QHash<QString, QPixmap> cache;
    if (!cache.contains(nombre)) {
        QLabel l;
        cargaImagen(nombre, &l, Sistema::exePath);
        cache.insert(nombre, l.pixmap().scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return cache.value(nombre);
}

} // namespace

TEmpresaSeccionUsuarios::TEmpresaSeccionUsuarios(TMatriz &valores, QWidget *parent) : QWidget(parent), B(valores)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 6);
    v->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->addStretch();
    auto *agregar = boton(QStringLiteral("+ Agregar"), this, "BtAgregarUsuario");
    connect(agregar, &QPushButton::clicked, this, &TEmpresaSeccionUsuarios::BtAgregarUsuarioClick);
    BtEditarUsuario = boton(QStringLiteral("Editar"), this, "BtEditarUsuario");
    // Editar stays disabled until a row is pressed; reiniciaEditor disables it again.
    BtEditarUsuario->setEnabled(false);
    connect(BtEditarUsuario, &QPushButton::clicked, this, &TEmpresaSeccionUsuarios::BtEditarUsuarioClick);
    fila->addWidget(agregar);
    fila->addWidget(BtEditarUsuario);
    v->addLayout(fila);

    // Column 0 holds the email and columns 1 to NUMERO one permission each, the same layout as B;
    // the permission columns have blank headers and show only icons.
    GrPermisos = rejilla(this, "GrPermisos", 1 + Permisos::NUMERO);
    QStringList cabeceras{QStringLiteral("Usuario")};
    for (int i = 0; i < Permisos::NUMERO; ++i)
        cabeceras << QString();
    GrPermisos->setHorizontalHeaderLabels(cabeceras);
    GrPermisos->setColumnWidth(0, 295);
    for (int i = 1; i <= Permisos::NUMERO; ++i)
        GrPermisos->setColumnWidth(i, 25);
    GrPermisos->setIconSize(QSize(20, 20));
    GrPermisos->setFixedHeight(110);
    // The column is ignored, so pressing any cell of a row loads that user.
    connect(GrPermisos, &QTableWidget::cellPressed, this, [this](int f, int) { filaUsuarioElegida(f); });
    v->addWidget(GrPermisos);

    m_editor = new QWidget(this);
    m_editor->setObjectName(QStringLiteral("RcEditorUsuario"));
    auto *g = new QGridLayout(m_editor);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    using namespace Esquema;
    EdUsrEmail = campo(QStringLiteral("EMail"), USUARIO_COLUMNAS[USUARIO_EMAIL].longitud, m_editor, "EdUsrEmail");
    instalaFiltroCorreo(EdUsrEmail);
    limitaBytes(EdUsrEmail, USUARIO_COLUMNAS[USUARIO_EMAIL].longitud);
    // These boxes get 0 as campo's length and are bounded through limitaBytes with the persona
    // columns' lengths.
    EdUsrNombre = campo(QStringLiteral("Nombre"), 0, m_editor, "EdUsrNombre");
    limitaBytes(EdUsrNombre, PERSONA_COLUMNAS[PERSONA_NOMBRE].longitud);
    EdUsrApellidoPaterno = campo(QStringLiteral("Apellido Paterno"), 0, m_editor, "EdUsrApellidoPaterno");
    limitaBytes(EdUsrApellidoPaterno, PERSONA_COLUMNAS[PERSONA_APELLIDOPATERNO].longitud);
    EdUsrApellidoMaterno = campo(QStringLiteral("Apellido Materno"), 0, m_editor, "EdUsrApellidoMaterno");
    limitaBytes(EdUsrApellidoMaterno, PERSONA_COLUMNAS[PERSONA_APELLIDOMATERNO].longitud);
    EdUsrPassword = campo(QStringLiteral("Password"), 100, m_editor, "EdUsrPassword");
    EdUsrPassword->setEchoMode(QLineEdit::Password);
    EdUsrRepitePassword = campo(QStringLiteral("Repite Password"), 100, m_editor, "EdUsrRepitePassword");
    EdUsrRepitePassword->setEchoMode(QLineEdit::Password);
    g->addWidget(EdUsrEmail, 0, 0, 1, 4);
    g->addWidget(EdUsrNombre, 1, 0, 1, 2);
    g->addWidget(EdUsrApellidoPaterno, 1, 2);
    g->addWidget(EdUsrApellidoMaterno, 1, 3);
    g->addWidget(EdUsrPassword, 2, 0, 1, 2);
    g->addWidget(EdUsrRepitePassword, 2, 2, 1, 2);
    for (int i = 0; i < Permisos::NUMERO; ++i) {
        auto *ck = new QCheckBox(QString::fromUtf8(kPermisos[i].titulo), m_editor);
        ck->setObjectName(QString::fromUtf8(kPermisos[i].nombre));
        ck->setIcon(QIcon(imagenRecurso(kPermisos[i].imagen)));
        m_permisos[i] = ck;
        // Box i sits at row 3 + i / 4, column i % 4: boxes 0 to 3 on row 3 and 4 to 7 on row 4,
        // leaving row 5 for the buttons.
        g->addWidget(ck, 3 + i / 4, i % 4);
    }
    BtGuardarUsuario = boton(CONCEPTO_GUARDAR, m_editor, "BtGuardarUsuario");
    connect(BtGuardarUsuario, &QPushButton::clicked, this, &TEmpresaSeccionUsuarios::BtGuardarUsuarioClick);
    auto *cancelar = boton(QStringLiteral("Cancelar"), m_editor, "BtCancelar");
    connect(cancelar, &QPushButton::clicked, this, &TEmpresaSeccionUsuarios::BtCancelarClick);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BtGuardarUsuario);
    botones->addWidget(cancelar);
    g->addLayout(botones, 5, 0, 1, 4);
    v->addWidget(m_editor);
    v->addStretch(1);
    // The editor starts disabled; reiniciaEditor(true) from Agregar and the Editar button are what
    // enable it.
    m_editor->setEnabled(false);
}

void TEmpresaSeccionUsuarios::abre()
{
    // Opening the section always starts from an empty, disabled editor and a freshly read grid.
    reiniciaEditor(false);
    recargaUsuarios();
}

void TEmpresaSeccionUsuarios::recargaUsuarios()
{
    GrPermisos->setRowCount(0);
    // B is reset to 1 + NUMERO empty columns before the session check, so without a company or
    // connection both B and the grid are empty.
    B = TMatriz(1 + Permisos::NUMERO);
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const QStringList usuarios = TUsuario::getUsuariosAndPermisos(Sistema::Negocio->getIdnegocio(), *Sistema::Conexion);
    for (const QString &u : usuarios) {
        // Each entry is the email, a bar and the encrypted flags. Without a bar, the whole entry
        // is the email and leeCifrada receives an empty string.
        const qsizetype barra = u.indexOf(QLatin1Char('|'));
        B[0] << (barra < 0 ? u : u.left(barra));
        const auto banderas = Permisos::leeCifrada(barra < 0 ? QString() : u.mid(barra + 1));
        for (int i = 0; i < Permisos::NUMERO; ++i)
            B[i + 1] << (banderas[i] ? kPermisos[i].imagen : QString());
    }
    const int filas = int(B[0].size());
    GrPermisos->setRowCount(filas);
    for (int fila = 0; fila < filas; ++fila) {
        GrPermisos->setItem(fila, 0, new QTableWidgetItem(B[0][fila].toString()));
        for (int i = 1; i <= Permisos::NUMERO; ++i) {
            auto *celda = new QTableWidgetItem;
            const QString imagen = B[i][fila].toString();
            if (!imagen.isEmpty())
                celda->setIcon(QIcon(imagenRecurso(imagen)));
            GrPermisos->setItem(fila, i, celda);
        }
    }
}

void TEmpresaSeccionUsuarios::filaUsuarioElegida(int fila)
{
    if (fila < 0 || fila >= B[0].size() || !Sistema::Negocio || !Sistema::Conexion)
        return;
    // The user is fetched again by email rather than read from B, so the editor shows the stored
    // name and the flags for this company.
    const auto usuario = TUsuario::getInfoByEmail(B[0][fila].toString(), *Sistema::Conexion);
    if (!usuario)
        return;
    EdUsrEmail->setText(usuario->getEmail());
    const auto persona = usuario->getPersona();
    EdUsrNombre->setText(persona ? persona->getNombre() : QString());
    EdUsrApellidoPaterno->setText(persona ? persona->getApellidopaterno() : QString());
    EdUsrApellidoMaterno->setText(persona ? persona->getApellidomaterno() : QString());
    const auto enlace = TUsuarionegocio::getByUsuarioAndNegocio(*usuario, *Sistema::Negocio, *Sistema::Conexion);
    // The flags come from the link between the user and this company; with no link, leeCifrada
    // receives an empty string.
    const auto banderas = Permisos::leeCifrada(enlace ? enlace->getNivelpermiso() : QString());
    for (int i = 0; i < Permisos::NUMERO; ++i)
        m_permisos[i]->setChecked(banderas[i]);
    // Loading a row does not itself enable the editor; the boxes only show the user until Editar
    // is pressed.
    BtEditarUsuario->setEnabled(true);
}

void TEmpresaSeccionUsuarios::reiniciaEditor(bool habilitado)
{
    for (QLineEdit *e :
         {EdUsrEmail, EdUsrNombre, EdUsrApellidoPaterno, EdUsrApellidoMaterno, EdUsrPassword, EdUsrRepitePassword})
        e->clear();
    // The email box becomes writable again, undoing the lock that Editar sets.
    EdUsrEmail->setReadOnly(false);
    // The first six follow; "Respaldos" and "Permisos" keep their marks.
    for (int i = 0; i < 6; ++i)
        m_permisos[i]->setChecked(habilitado);
    // After any reset, a row must be pressed again before Editar can be used.
    BtEditarUsuario->setEnabled(false);
    m_editor->setEnabled(habilitado);
}

void TEmpresaSeccionUsuarios::BtAgregarUsuarioClick()
{
    // Whoever adds an account chooses its rights: only a user who holds the
    // permissions right may do it.
    if (!Sistema::getPermiso(CODIGO_PERMISOS)) {
        muestraMensaje(ERROR_PERMISOS, MSG_ERROR);
        return;
    }
    reiniciaEditor(true);
    BtGuardarUsuario->setText(CONCEPTO_GUARDAR);
}

void TEmpresaSeccionUsuarios::BtEditarUsuarioClick()
{
    if (!Sistema::getPermiso(CODIGO_PERMISOS)) {
        muestraMensaje(ERROR_PERMISOS, MSG_ERROR);
        return;
    }
    // The session user cannot change their own permissions; the comparison uses the email loaded
    // in the editor.
    if (Sistema::Usuario && EdUsrEmail->text() == Sistema::Usuario->getEmail()) {
        muestraMensaje(ERR_EDICION_PERMISOS, MSG_ERROR);
        return;
    }
    // The button's text is the mode switch: BtGuardarUsuarioClick compares it with ACTUALIZAR to
    // choose between update and create.
    BtGuardarUsuario->setText(ACTUALIZAR);
    // The update goes to the user chosen, not to whatever is typed afterwards.
    EdUsrEmail->setReadOnly(true);
    m_editor->setEnabled(true);
}

// Reads the check boxes in flag order, index i standing for kPermisos[i].
Permisos::Banderas TEmpresaSeccionUsuarios::banderas() const
{
    Permisos::Banderas r{};
    for (int i = 0; i < Permisos::NUMERO; ++i)
        r[i] = m_permisos[i]->isChecked();
    return r;
}

void TEmpresaSeccionUsuarios::BtGuardarUsuarioClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    // A refused or failed save keeps what was typed, to correct it.
    if (!(BtGuardarUsuario->text() == ACTUALIZAR ? actualizaPermisos() : guardaUsuarioNuevo()))
        return;
    // After a success, the editor is emptied and disabled and the grid is reloaded to show the
    // stored flags.
    reiniciaEditor(false);
    recargaUsuarios();
}

bool TEmpresaSeccionUsuarios::actualizaPermisos()
{
    try {
        // The stored string is Permisos::cadena of the company's RFC and the checked flags,
        // encrypted by Signer. The email box is read-only in this mode, so it names the user
        // pressed in the grid. Only TError is caught here, and its mensaje() is shown.
        ConfiguraEmpresa::actualizaPermisos(EdUsrEmail->text(), *Sistema::Negocio,
                                            Signer().crypt(Permisos::cadena(rfcEmpresa(), banderas())), modificador(),
                                            *Sistema::Conexion);
    } catch (const TError &e) {
        muestraMensaje(e.mensaje(), MSG_ERROR);
        return false;
    }
    muestraMensaje(MSG_USUARIO_ACTUALIZADO_EXITO, MSG_INFORMATION);
    return true;
}

bool TEmpresaSeccionUsuarios::guardaUsuarioNuevo()
{
    // The email is trimmed before checking and storing it; the passwords are compared and stored
    // as typed.
    const QString email = EdUsrEmail->text().trimmed();
    QString error;
    // Checks run in order and only the first failure is reported: empty email, invalid email,
    // empty password, then a repeat that differs. The required-field message names the box by its
    // placeholder text.
    if (email.isEmpty())
        error = QString(CAMPO_REQUERIDO).replace(CAMPO, EdUsrEmail->placeholderText());
    else if (!validaCorreo(email))
        error = ERR_MAIL_NO_VALIDO;
    else if (EdUsrPassword->text().isEmpty())
        error = QString(CAMPO_REQUERIDO).replace(CAMPO, EdUsrPassword->placeholderText());
    else if (EdUsrPassword->text() != EdUsrRepitePassword->text())
        error = ERR_CONTRASENA;
    if (!error.isEmpty()) {
        muestraMensaje(MENSAJE_ERROR + SALTO + error, MSG_ERROR);
        return false;
    }
    ConfiguraEmpresa::TUsuarioNuevo datos;
    datos.email = email;
    datos.password = EdUsrPassword->text();
    // Name and surnames are not checked here and are passed as typed.
    datos.nombre = EdUsrNombre->text();
    datos.apellidoPaterno = EdUsrApellidoPaterno->text();
    datos.apellidoMaterno = EdUsrApellidoMaterno->text();
    try {
        ConfiguraEmpresa::agregaUsuario(datos, *Sistema::Negocio,
                                        Signer().crypt(Permisos::cadena(rfcEmpresa(), banderas())), modificador(),
                                        *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(MENSAJE_ERROR + SALTO + QString::fromUtf8(e.what()), MSG_ERROR);
        return false;
    }
    muestraMensaje(MSG_USUARIO_GUARDADO_EXITO, MSG_INFORMATION);
    return true;
}

void TEmpresaSeccionUsuarios::BtCancelarClick()
{
    // Cancel drops anything typed and returns to the disabled editor without reloading the grid.
    reiniciaEditor(false);
}
