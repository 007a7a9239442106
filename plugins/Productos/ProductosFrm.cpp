/*
 * Registers the products window under its class name and builds it: a host panel that, when
 * clicked, opens a paged list of the current business's products, and a form on a stacked page
 * that adds or edits one product. TListaPaginada drives search, paging, edit and activation
 * through the query and callbacks given here. Each of them calls Productos with the session's
 * connection and the business id. The product being edited is remembered in m_id:
 * muestraFormulario sets it and BtGuardarProductoClick reads it, so the form must be shown before
 * a save.
 */
#include "ProductosFrm.h"
#include "ui_ProductosFrm.h"

#include "CatalogosSat.h"
#include "ClassRegistry.h"
#include "Constantes.h"
#include "Formato.h"
#include "ListaPaginada.h"
#include "Sistema.h"
#include "Texto.h"

#include <QVBoxLayout>

using namespace Constantes;

namespace {
// The menu entry names this class with the same string, and the host creates the window through
// this factory.
const TRegistroClase registro(QStringLiteral("TProductosFrm"), [] { return new TProductosFrm; });

// Zero when no business is loaded; every Productos call in this file takes this value as the
// company key.
int empresa()
{
    return Sistema::Negocio ? Sistema::Negocio->getIdnegocio() : 0;
}

// Column of the unit value, against the right edge.
constexpr int kColumnaValor = 5;

// Fetches the rows matching `texto`, `cuantos` rows starting at `desde`. Each becomes a list row:
// its id, eight texts in the grid's column order, and its active flag. An empty unit value stays
// empty instead of being formatted as money.
TListaPaginada::Pagina consulta(const QString &texto, int desde, int cuantos)
{
    const Productos::TPagina pagina = Productos::busca(*Sistema::Conexion, empresa(), texto, desde, cuantos);
    TListaPaginada::Pagina r;
    // Passed through so the list knows whether a next page exists.
    r.hayMas = pagina.hayMas;
    for (const auto &f : pagina.filas)
        r.filas.append({f.id,
                        {f.noIdentificacion, f.descripcion, f.claveProdServ, f.claveUnidad, f.unidad,
                         f.valorUnitario.isEmpty() ? QString() : Formato::dinero(f.valorUnitario), f.objetoImp,
                         f.activo ? TEXTO_ACTIVO : TEXTO_INACTIVO},
                        f.activo});
    return r;
}
} // namespace

// The generated form is built inside `contenido`, which fills the panel with no margins. The host
// shows the panel, not this widget, and the panel stays hidden until the host places it.
TProductosFrm::TProductosFrm(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::TProductosFrm>())
{
    m_principal = new TTexto(this);
    m_principal->setObjectName(QStringLiteral("PnlProductos"));
    m_principal->setTextoVisible(false);
    m_principal->setMinimumHeight(520);
    m_principal->hide();
    auto *contenido = new QWidget(m_principal);
    m_ui->setupUi(contenido);
    auto *capa = new QVBoxLayout(m_principal);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido);
    // The list gets the stack, the list page, the search box, the grid, the paging buttons and
    // label, the edit and deactivate buttons, and the panel, plus the page size and the query
    // above.
    m_lista = new TListaPaginada({m_ui->PilaProductos, m_ui->PgListaProductos, m_ui->EdBuscarProductos,
                                  m_ui->GrdProductos, m_ui->BtAnteriorProductos, m_ui->BtSiguienteProductos,
                                  m_ui->TxPaginaProductos, m_ui->BtEditarProducto, m_ui->BtDesactivarProducto,
                                  m_principal},
                                 FILAS_POR_PAGINA, consulta, this);
    m_lista->estira(1);
    // Index 5 of the cells built in consulta is the formatted unit value.
    m_lista->alineaDerecha(kColumnaValor);
    // The product is read again by id before the form is filled, so the form shows the stored
    // values and not the grid's formatted texts.
    m_lista->alEditar([this](int id) { muestraFormulario(Productos::lee(*Sistema::Conexion, empresa(), id)); });
    // The state change goes straight to Productos; no row is updated here.
    m_lista->alCambiarEstado(
        [](int id, bool activo) { Productos::cambiaEstado(*Sistema::Conexion, empresa(), id, activo); });
    // Each field constant is paired with the label beside its input; the last argument is the
    // form's general error label.
    m_lista->ponErrores({{CAMPO_PRODUCTO_DESCRIPCION, m_ui->TxErrorDescripcionProducto},
                         {CAMPO_PRODUCTO_IDENTIFICACION, m_ui->TxErrorIdentificacionProducto},
                         {CAMPO_PRODUCTO_CLAVE, m_ui->TxErrorClaveProducto},
                         {CAMPO_PRODUCTO_UNIDAD_CLAVE, m_ui->TxErrorClaveUnidadProducto},
                         {CAMPO_PRODUCTO_UNIDAD, m_ui->TxErrorUnidadProducto},
                         {CAMPO_PRODUCTO_VALOR, m_ui->TxErrorValorProducto},
                         {CAMPO_PRODUCTO_OBJETO, m_ui->TxErrorObjetoProducto},
                         {CAMPO_PRODUCTO_IMPUESTOS, m_ui->TxErrorImpuestosProducto}},
                        m_ui->TxErrorGeneralProductos);
    // Each item holds the visible text and the stored rate as item data; "Sin IVA" stores an empty
    // string. muestraFormulario selects an item by this data, and the save reads it back.
    for (const auto &[texto, valor] :
         {std::pair{"Sin IVA", ""}, std::pair{"16 %", "0.160000"}, std::pair{"8 % (región fronteriza)", "0.080000"},
          std::pair{"0 %", "0.000000"}, std::pair{"Exento", "Exento"}})
        m_ui->CmbIvaProducto->addItem(QString::fromUtf8(texto), QString::fromUtf8(valor));
    // The panel's click re-runs abre on every opening, so the right is checked each time.
    connect(m_principal, &TTexto::clic, this, [this] { abre(); });
    // A new product has id 0, so the save adds it. Its defaults must equal a combo's item data to
    // be selected; otherwise the first item is shown.
    connect(m_ui->BtAgregarProducto, &QPushButton::clicked, this, [this] {
        Productos::TDatosProducto nuevo;
        nuevo.objetoImp = QStringLiteral("02");
        nuevo.iva = QStringLiteral("0.160000");
        muestraFormulario(nuevo);
    });
    connect(m_ui->BtGuardarProducto, &QPushButton::clicked, this, [this] { BtGuardarProductoClick(); });
    // Cancel only returns to the list. The form keeps its texts until the next muestraFormulario
    // replaces them.
    connect(m_ui->BtCancelarProducto, &QPushButton::clicked, m_lista, &TListaPaginada::muestraLista);

    // An empty, hidden panel that is only handed to the host.
    m_configuracion = new TTexto(this);
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
}

TProductosFrm::~TProductosFrm() = default;

// The arguments are unused. The element is created on the first call, owned by this widget, and
// the same one is returned afterwards.
TElementoModulo *TProductosFrm::GetVentanaProductos(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                    TUsuarionegocio *, TTexto *, TTexto *, QLabel *)
{
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, nullptr, this);
    return m_elemento;
}

void TProductosFrm::abre()
{
    // Without a connection or the right, the list opens in its refused state. The tax-object combo
    // is filled from the SAT catalog only on the first permitted opening; later openings find it
    // non-empty and skip the fill.
    const bool permitido = Sistema::Conexion && Sistema::getPermiso(CODIGO_PRODUCTOS);
    if (permitido && m_ui->CmbObjetoProducto->count() == 0)
        for (const auto &o : TCatalogosSat::getObjetosImpuesto())
            m_ui->CmbObjetoProducto->addItem(o.texto(), o.clave);
    m_lista->abre(permitido);
}

void TProductosFrm::muestraFormulario(const Productos::TDatosProducto &d)
{
    // Set first: a later save edits when this is nonzero and adds when it is zero.
    m_id = d.id;
    m_lista->limpiaErrores();
    m_ui->TxTituloEdicionProductos->setText(d.id ? QStringLiteral("Editar producto o servicio")
                                                 : QStringLiteral("Nuevo producto o servicio"));
    m_ui->EdDescripcionProducto->setText(d.descripcion);
    m_ui->EdIdentificacionProducto->setText(d.noIdentificacion);
    m_ui->EdClaveProducto->setText(d.claveProdServ);
    m_ui->EdClaveUnidadProducto->setText(d.claveUnidad);
    m_ui->EdUnidadProducto->setText(d.unidad);
    m_ui->EdValorProducto->setText(d.valorUnitario);
    // findData gives -1 for a value that is not an item, and std::max turns it into index 0. For
    // example, a stored IVA of "0.050000" would show "Sin IVA" and be saved back as empty.
    m_ui->CmbObjetoProducto->setCurrentIndex(std::max(0, m_ui->CmbObjetoProducto->findData(d.objetoImp)));
    m_ui->CmbIvaProducto->setCurrentIndex(std::max(0, m_ui->CmbIvaProducto->findData(d.iva)));
    m_ui->EdIepsProducto->setText(d.ieps);
    m_ui->EdRetIsrProducto->setText(d.retencionIsr);
    m_ui->EdRetIvaProducto->setText(d.retencionIva);
    m_ui->PilaProductos->setCurrentWidget(m_ui->PgEdicionProductos);
    m_ui->EdDescripcionProducto->setFocus();
}

void TProductosFrm::BtGuardarProductoClick()
{
    // The fields are read into a fresh record. m_id chooses between edita and agrega.
    Productos::TDatosProducto d;
    d.id = m_id;
    d.descripcion = m_ui->EdDescripcionProducto->text();
    d.noIdentificacion = m_ui->EdIdentificacionProducto->text();
    d.claveProdServ = m_ui->EdClaveProducto->text();
    d.claveUnidad = m_ui->EdClaveUnidadProducto->text();
    d.unidad = m_ui->EdUnidadProducto->text();
    d.valorUnitario = m_ui->EdValorProducto->text();
    d.objetoImp = m_ui->CmbObjetoProducto->currentData().toString();
    d.iva = m_ui->CmbIvaProducto->currentData().toString();
    d.ieps = m_ui->EdIepsProducto->text();
    d.retencionIsr = m_ui->EdRetIsrProducto->text();
    d.retencionIva = m_ui->EdRetIvaProducto->text();
    const bool guardado = m_lista->guarda<ECampos>([&] {
        if (m_id)
            Productos::edita(*Sistema::Conexion, empresa(), d);
        else
            Productos::agrega(*Sistema::Conexion, empresa(), d);
    });
    // When guarda reports false, the form stays as it is so the user can correct it.
    if (!guardado)
        return;
    m_lista->avisa(MSG_PRODUCTO_GUARDADO);
    m_lista->muestraLista();
}
