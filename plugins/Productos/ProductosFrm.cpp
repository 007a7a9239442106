#include "ProductosFrm.h"
#include "ui_ProductosFrm.h"

#include "CatalogosSat.h"
#include "ClassRegistry.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "Formato.h"
#include "Sistema.h"
#include "Texto.h"

#include <QHeaderView>
#include <QVBoxLayout>

using namespace Constantes;

namespace {
const TRegistroClase registro(QStringLiteral("TProductosFrm"), [] { return new TProductosFrm; });

int empresa()
{
    return Sistema::Negocio ? Sistema::Negocio->getIdnegocio() : 0;
}
} // namespace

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
    QHeaderView *encabezado = m_ui->GrdProductos->horizontalHeader();
    encabezado->setSectionResizeMode(QHeaderView::ResizeToContents);
    encabezado->setSectionResizeMode(1, QHeaderView::Stretch);
    for (const auto &[texto, valor] :
         {std::pair{"Sin IVA", ""}, std::pair{"16 %", "0.160000"}, std::pair{"8 % (región fronteriza)", "0.080000"},
          std::pair{"0 %", "0.000000"}, std::pair{"Exento", "Exento"}})
        m_ui->CmbIvaProducto->addItem(QString::fromUtf8(texto), QString::fromUtf8(valor));
    connect(m_principal, &TTexto::clic, this, [this] { abre(); });
    connect(m_ui->EdBuscarProductos, &QLineEdit::textChanged, this, [this] {
        m_desde = 0;
        recarga();
    });
    connect(m_ui->BtAnteriorProductos, &QPushButton::clicked, this, [this] {
        m_desde = std::max(0, m_desde - FILAS_POR_PAGINA);
        recarga();
    });
    connect(m_ui->BtSiguienteProductos, &QPushButton::clicked, this, [this] {
        m_desde += FILAS_POR_PAGINA;
        recarga();
    });
    connect(m_ui->GrdProductos, &QTableWidget::itemSelectionChanged, this, [this] {
        const int fila = elegido();
        m_ui->BtEditarProducto->setEnabled(fila >= 0);
        m_ui->BtDesactivarProducto->setEnabled(fila >= 0);
        m_ui->BtDesactivarProducto->setText(fila >= 0 && !m_pagina.filas.at(fila).activo ? TEXTO_ACTIVAR
                                                                                         : TEXTO_DESACTIVAR);
    });
    connect(m_ui->GrdProductos, &QTableWidget::cellDoubleClicked, this, [this] { BtEditarProductoClick(); });
    connect(m_ui->BtAgregarProducto, &QPushButton::clicked, this, [this] {
        Productos::TDatosProducto nuevo;
        nuevo.objetoImp = QStringLiteral("02");
        nuevo.iva = QStringLiteral("0.160000");
        muestraFormulario(nuevo);
    });
    connect(m_ui->BtEditarProducto, &QPushButton::clicked, this, [this] { BtEditarProductoClick(); });
    connect(m_ui->BtDesactivarProducto, &QPushButton::clicked, this, [this] { BtDesactivarProductoClick(); });
    connect(m_ui->BtGuardarProducto, &QPushButton::clicked, this, [this] { BtGuardarProductoClick(); });
    connect(m_ui->BtCancelarProducto, &QPushButton::clicked, this, [this] { muestraLista(); });

    m_configuracion = new TTexto(this);
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
}

TProductosFrm::~TProductosFrm() = default;

TElementoModulo *TProductosFrm::GetVentanaProductos(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                    TUsuarionegocio *, TTexto *, TTexto *, QLabel *)
{
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, nullptr, this);
    return m_elemento;
}

void TProductosFrm::avisa(const QString &texto)
{
    TDialogos::actual().mensaje(texto, m_principal);
}

void TProductosFrm::abre()
{
    m_ui->GrdProductos->setRowCount(0);
    if (!Sistema::Conexion || !Sistema::getPermiso(CODIGO_PRODUCTOS)) {
        m_ui->PilaProductos->setCurrentWidget(m_ui->PgListaProductos);
        m_ui->PilaProductos->setEnabled(false);
        avisa(ERROR_PERMISOS);
        return;
    }
    m_ui->PilaProductos->setEnabled(true);
    if (m_ui->CmbObjetoProducto->count() == 0)
        for (const auto &o : TCatalogosSat::getObjetosImpuesto())
            m_ui->CmbObjetoProducto->addItem(o.texto(), o.clave);
    m_desde = 0;
    muestraLista();
}

void TProductosFrm::muestraLista()
{
    m_ui->PilaProductos->setCurrentWidget(m_ui->PgListaProductos);
    recarga();
}

void TProductosFrm::recarga()
{
    QTableWidget *tabla = m_ui->GrdProductos;
    tabla->setRowCount(0);
    m_pagina = {};
    try {
        m_pagina = Productos::busca(*Sistema::Conexion, empresa(), m_ui->EdBuscarProductos->text(), m_desde,
                                    FILAS_POR_PAGINA);
    } catch (const TError &e) {
        avisa(e.mensaje());
    }
    tabla->setRowCount(int(m_pagina.filas.size()));
    for (int i = 0; i < m_pagina.filas.size(); ++i) {
        const auto &f = m_pagina.filas.at(i);
        const QStringList celdas{
            f.noIdentificacion, f.descripcion,
            f.claveProdServ,    f.claveUnidad,
            f.unidad,           f.valorUnitario.isEmpty() ? QString() : Formato::dinero(f.valorUnitario),
            f.objetoImp,        f.activo ? TEXTO_ACTIVO : TEXTO_INACTIVO};
        for (int j = 0; j < celdas.size(); ++j) {
            auto *celda = new QTableWidgetItem(celdas.at(j));
            if (j == 5)
                celda->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tabla->setItem(i, j, celda);
        }
    }
    m_ui->TxPaginaProductos->setText(
        m_pagina.filas.isEmpty()
            ? TEXTO_SIN_RESULTADOS
            : TEXTO_PAGINA.arg(Formato::entero(m_desde + 1), Formato::entero(m_desde + m_pagina.filas.size())));
    m_ui->BtAnteriorProductos->setEnabled(m_desde > 0);
    m_ui->BtSiguienteProductos->setEnabled(m_pagina.hayMas);
    m_ui->BtEditarProducto->setEnabled(false);
    m_ui->BtDesactivarProducto->setEnabled(false);
}

int TProductosFrm::elegido() const
{
    const auto filas = m_ui->GrdProductos->selectionModel()->selectedRows();
    return filas.isEmpty() || filas.first().row() >= m_pagina.filas.size() ? -1 : filas.first().row();
}

void TProductosFrm::limpiaErrores()
{
    for (QLabel *error :
         {m_ui->TxErrorDescripcionProducto, m_ui->TxErrorIdentificacionProducto, m_ui->TxErrorClaveProducto,
          m_ui->TxErrorClaveUnidadProducto, m_ui->TxErrorUnidadProducto, m_ui->TxErrorValorProducto,
          m_ui->TxErrorObjetoProducto, m_ui->TxErrorImpuestosProducto, m_ui->TxErrorIepsProducto,
          m_ui->TxErrorRetIsrProducto, m_ui->TxErrorRetIvaProducto, m_ui->TxErrorGeneralProductos})
        error->clear();
}

void TProductosFrm::muestraFormulario(const Productos::TDatosProducto &d)
{
    m_id = d.id;
    limpiaErrores();
    m_ui->TxTituloEdicionProductos->setText(d.id ? QStringLiteral("Editar producto o servicio")
                                                 : QStringLiteral("Nuevo producto o servicio"));
    m_ui->EdDescripcionProducto->setText(d.descripcion);
    m_ui->EdIdentificacionProducto->setText(d.noIdentificacion);
    m_ui->EdClaveProducto->setText(d.claveProdServ);
    m_ui->EdClaveUnidadProducto->setText(d.claveUnidad);
    m_ui->EdUnidadProducto->setText(d.unidad);
    m_ui->EdValorProducto->setText(d.valorUnitario);
    m_ui->CmbObjetoProducto->setCurrentIndex(std::max(0, m_ui->CmbObjetoProducto->findData(d.objetoImp)));
    m_ui->CmbIvaProducto->setCurrentIndex(std::max(0, m_ui->CmbIvaProducto->findData(d.iva)));
    m_ui->EdIepsProducto->setText(d.ieps);
    m_ui->EdRetIsrProducto->setText(d.retencionIsr);
    m_ui->EdRetIvaProducto->setText(d.retencionIva);
    m_ui->PilaProductos->setCurrentWidget(m_ui->PgEdicionProductos);
    m_ui->EdDescripcionProducto->setFocus();
}

void TProductosFrm::BtEditarProductoClick()
{
    const int fila = elegido();
    if (fila < 0)
        return;
    try {
        muestraFormulario(Productos::lee(*Sistema::Conexion, empresa(), m_pagina.filas.at(fila).id));
    } catch (const TError &e) {
        avisa(e.mensaje());
        recarga();
    }
}

void TProductosFrm::BtDesactivarProductoClick()
{
    const int fila = elegido();
    if (fila < 0)
        return;
    const auto &f = m_pagina.filas.at(fila);
    try {
        Productos::cambiaEstado(*Sistema::Conexion, empresa(), f.id, !f.activo);
    } catch (const TError &e) {
        avisa(e.mensaje());
    }
    recarga();
}

void TProductosFrm::BtGuardarProductoClick()
{
    limpiaErrores();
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
    try {
        if (m_id)
            Productos::edita(*Sistema::Conexion, empresa(), d);
        else
            Productos::agrega(*Sistema::Conexion, empresa(), d);
    } catch (const ECampos &e) {
        const QList<QPair<QString, QLabel *>> campos{
            {CAMPO_PRODUCTO_DESCRIPCION, m_ui->TxErrorDescripcionProducto},
            {CAMPO_PRODUCTO_IDENTIFICACION, m_ui->TxErrorIdentificacionProducto},
            {CAMPO_PRODUCTO_CLAVE, m_ui->TxErrorClaveProducto},
            {CAMPO_PRODUCTO_UNIDAD_CLAVE, m_ui->TxErrorClaveUnidadProducto},
            {CAMPO_PRODUCTO_UNIDAD, m_ui->TxErrorUnidadProducto},
            {CAMPO_PRODUCTO_VALOR, m_ui->TxErrorValorProducto},
            {CAMPO_PRODUCTO_OBJETO, m_ui->TxErrorObjetoProducto},
            {CAMPO_PRODUCTO_IMPUESTOS, m_ui->TxErrorImpuestosProducto}};
        for (const auto &[campo, etiqueta] : campos)
            etiqueta->setText(e.de(campo));
        return;
    } catch (const TError &e) {
        m_ui->TxErrorGeneralProductos->setText(e.mensaje());
        return;
    }
    avisa(MSG_PRODUCTO_GUARDADO);
    muestraLista();
}
