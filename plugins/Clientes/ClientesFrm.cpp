#include "ClientesFrm.h"
#include "ui_ClientesFrm.h"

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
const TRegistroClase registro(QStringLiteral("TClientesFrm"), [] { return new TClientesFrm; });

int empresa()
{
    return Sistema::Negocio ? Sistema::Negocio->getIdnegocio() : 0;
}
} // namespace

TClientesFrm::TClientesFrm(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::TClientesFrm>())
{
    m_principal = new TTexto(this);
    m_principal->setObjectName(QStringLiteral("PnlClientes"));
    m_principal->setTextoVisible(false);
    m_principal->setMinimumHeight(520);
    m_principal->hide();
    auto *contenido = new QWidget(m_principal);
    m_ui->setupUi(contenido);
    auto *capa = new QVBoxLayout(m_principal);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido);
    QHeaderView *encabezado = m_ui->GrdClientes->horizontalHeader();
    encabezado->setSectionResizeMode(QHeaderView::ResizeToContents);
    encabezado->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(m_principal, &TTexto::clic, this, [this] { abre(); });
    connect(m_ui->EdBuscarClientes, &QLineEdit::textChanged, this, [this] {
        m_desde = 0;
        recarga();
    });
    connect(m_ui->BtAnteriorClientes, &QPushButton::clicked, this, [this] {
        m_desde = std::max(0, m_desde - FILAS_POR_PAGINA);
        recarga();
    });
    connect(m_ui->BtSiguienteClientes, &QPushButton::clicked, this, [this] {
        m_desde += FILAS_POR_PAGINA;
        recarga();
    });
    connect(m_ui->GrdClientes, &QTableWidget::itemSelectionChanged, this, [this] {
        const int fila = elegido();
        m_ui->BtEditarCliente->setEnabled(fila >= 0);
        m_ui->BtDesactivarCliente->setEnabled(fila >= 0);
        m_ui->BtDesactivarCliente->setText(fila >= 0 && !m_pagina.filas.at(fila).activo ? TEXTO_ACTIVAR
                                                                                        : TEXTO_DESACTIVAR);
    });
    connect(m_ui->GrdClientes, &QTableWidget::cellDoubleClicked, this, [this] { BtEditarClienteClick(); });
    connect(m_ui->BtAgregarCliente, &QPushButton::clicked, this, [this] { BtAgregarClienteClick(); });
    connect(m_ui->BtEditarCliente, &QPushButton::clicked, this, [this] { BtEditarClienteClick(); });
    connect(m_ui->BtDesactivarCliente, &QPushButton::clicked, this, [this] { BtDesactivarClienteClick(); });
    connect(m_ui->BtGuardarCliente, &QPushButton::clicked, this, [this] { BtGuardarClienteClick(); });
    connect(m_ui->BtEliminarCliente, &QPushButton::clicked, this, [this] { BtEliminarClienteClick(); });
    connect(m_ui->BtCancelarCliente, &QPushButton::clicked, this, [this] { muestraLista(); });
    // The régimes offered follow the kind of RFC, the uses the régimen.
    connect(m_ui->EdRfcCliente, &QLineEdit::editingFinished, this,
            [this] { llenaRegimenes(m_ui->CmbRegimenCliente->currentData().toString()); });
    connect(m_ui->CmbRegimenCliente, &QComboBox::currentIndexChanged, this,
            [this] { llenaUsos(m_ui->CmbUsoCliente->currentData().toString()); });

    m_configuracion = new TTexto(this);
    m_configuracion->setTextoVisible(false);
    m_configuracion->hide();
}

TClientesFrm::~TClientesFrm() = default;

TElementoModulo *TClientesFrm::GetVentanaClientes(const QString &, TNegocio *, TUsuario *, TConexionSesion *,
                                                  TUsuarionegocio *, TTexto *, TTexto *, QLabel *)
{
    if (!m_elemento)
        m_elemento = new TElementoModulo(m_principal, m_configuracion, nullptr, this);
    return m_elemento;
}

void TClientesFrm::avisa(const QString &texto)
{
    TDialogos::actual().mensaje(texto, m_principal);
}

void TClientesFrm::abre()
{
    m_ui->GrdClientes->setRowCount(0);
    if (!Sistema::Conexion || !Sistema::getPermiso(CODIGO_CLIENTES)) {
        m_ui->PilaClientes->setCurrentWidget(m_ui->PgListaClientes);
        m_ui->PilaClientes->setEnabled(false);
        avisa(ERROR_PERMISOS);
        return;
    }
    m_ui->PilaClientes->setEnabled(true);
    m_desde = 0;
    muestraLista();
}

void TClientesFrm::muestraLista()
{
    m_ui->PilaClientes->setCurrentWidget(m_ui->PgListaClientes);
    recarga();
}

void TClientesFrm::recarga()
{
    QTableWidget *tabla = m_ui->GrdClientes;
    tabla->setRowCount(0);
    m_pagina = {};
    try {
        m_pagina = Clientes::busca(*Sistema::Conexion, empresa(), m_ui->EdBuscarClientes->text(), m_desde,
                                   FILAS_POR_PAGINA);
    } catch (const TError &e) {
        avisa(e.mensaje());
    }
    tabla->setRowCount(int(m_pagina.filas.size()));
    for (int i = 0; i < m_pagina.filas.size(); ++i) {
        const auto &f = m_pagina.filas.at(i);
        const QStringList celdas{f.rfc,
                                 f.nombre,
                                 f.regimen,
                                 f.codigoPostal,
                                 f.usoCfdi,
                                 f.correos.join(QStringLiteral(", ")),
                                 f.activo ? TEXTO_ACTIVO : TEXTO_INACTIVO};
        for (int j = 0; j < celdas.size(); ++j)
            tabla->setItem(i, j, new QTableWidgetItem(celdas.at(j)));
    }
    m_ui->TxPaginaClientes->setText(
        m_pagina.filas.isEmpty()
            ? TEXTO_SIN_RESULTADOS
            : TEXTO_PAGINA.arg(Formato::entero(m_desde + 1), Formato::entero(m_desde + m_pagina.filas.size())));
    m_ui->BtAnteriorClientes->setEnabled(m_desde > 0);
    m_ui->BtSiguienteClientes->setEnabled(m_pagina.hayMas);
    m_ui->BtEditarCliente->setEnabled(false);
    m_ui->BtDesactivarCliente->setEnabled(false);
}

int TClientesFrm::elegido() const
{
    const auto filas = m_ui->GrdClientes->selectionModel()->selectedRows();
    return filas.isEmpty() || filas.first().row() >= m_pagina.filas.size() ? -1 : filas.first().row();
}

void TClientesFrm::llenaRegimenes(const QString &elegido)
{
    QComboBox *lista = m_ui->CmbRegimenCliente;
    const QSignalBlocker bloqueo(lista);
    lista->clear();
    lista->addItem(QString(), QString());
    for (const auto &r : TCatalogosSat::getRegimenes(m_ui->EdRfcCliente->text().trimmed()))
        lista->addItem(r.texto(), r.clave);
    lista->setCurrentIndex(std::max(0, lista->findData(elegido)));
    llenaUsos(m_ui->CmbUsoCliente->currentData().toString());
}

void TClientesFrm::llenaUsos(const QString &elegido)
{
    QComboBox *lista = m_ui->CmbUsoCliente;
    lista->clear();
    lista->addItem(QString(), QString());
    const QString regimen = m_ui->CmbRegimenCliente->currentData().toString();
    for (const auto &u : TCatalogosSat::getUsosCfdi(m_ui->EdRfcCliente->text().trimmed(), regimen))
        lista->addItem(u.texto(), u.clave);
    lista->setCurrentIndex(std::max(0, lista->findData(elegido)));
}

void TClientesFrm::limpiaErrores()
{
    for (QLabel *error : {m_ui->TxErrorRfcCliente, m_ui->TxErrorNombreCliente, m_ui->TxErrorRegimenCliente,
                          m_ui->TxErrorCodigoPostalCliente, m_ui->TxErrorUsoCliente, m_ui->TxErrorCorreosCliente,
                          m_ui->TxErrorGeneralClientes})
        error->clear();
}

void TClientesFrm::muestraFormulario(const Clientes::TDatosCliente &d)
{
    m_id = d.id;
    limpiaErrores();
    m_ui->TxTituloEdicionClientes->setText(d.id ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente"));
    m_ui->EdRfcCliente->setText(d.rfc);
    m_ui->EdNombreCliente->setText(d.nombre);
    m_ui->EdCodigoPostalCliente->setText(d.codigoPostal);
    m_ui->EdCorreosCliente->setPlainText(d.correos.join(QLatin1Char('\n')));
    {
        // The use is chosen once the régimes are in.
        const QSignalBlocker bloqueo(m_ui->CmbRegimenCliente);
        llenaRegimenes(d.regimen);
    }
    llenaUsos(d.usoCfdi);
    m_ui->BtEliminarCliente->setVisible(d.id != 0 && d.documentos == 0);
    m_ui->PilaClientes->setCurrentWidget(m_ui->PgEdicionClientes);
    m_ui->EdRfcCliente->setFocus();
}

void TClientesFrm::BtAgregarClienteClick()
{
    muestraFormulario({});
}

void TClientesFrm::BtEditarClienteClick()
{
    const int fila = elegido();
    if (fila < 0)
        return;
    try {
        muestraFormulario(Clientes::lee(*Sistema::Conexion, empresa(), m_pagina.filas.at(fila).id));
    } catch (const TError &e) {
        avisa(e.mensaje());
        recarga();
    }
}

void TClientesFrm::BtDesactivarClienteClick()
{
    const int fila = elegido();
    if (fila < 0)
        return;
    const auto &f = m_pagina.filas.at(fila);
    try {
        Clientes::cambiaEstado(*Sistema::Conexion, empresa(), f.id, !f.activo);
    } catch (const TError &e) {
        avisa(e.mensaje());
    }
    recarga();
}

void TClientesFrm::BtGuardarClienteClick()
{
    limpiaErrores();
    Clientes::TDatosCliente d;
    d.id = m_id;
    d.rfc = m_ui->EdRfcCliente->text();
    d.nombre = m_ui->EdNombreCliente->text();
    d.regimen = m_ui->CmbRegimenCliente->currentData().toString();
    d.codigoPostal = m_ui->EdCodigoPostalCliente->text();
    d.usoCfdi = m_ui->CmbUsoCliente->currentData().toString();
    d.correos = m_ui->EdCorreosCliente->toPlainText().split(QRegularExpression(QStringLiteral("[\\n,;]")));
    try {
        if (m_id)
            Clientes::edita(*Sistema::Conexion, empresa(), d);
        else
            Clientes::agrega(*Sistema::Conexion, empresa(), d);
    } catch (const ECampos &e) {
        // Each message next to its field.
        const QList<QPair<QString, QLabel *>> campos{{CAMPO_CLIENTE_RFC, m_ui->TxErrorRfcCliente},
                                                     {CAMPO_CLIENTE_NOMBRE, m_ui->TxErrorNombreCliente},
                                                     {CAMPO_CLIENTE_REGIMEN, m_ui->TxErrorRegimenCliente},
                                                     {CAMPO_CLIENTE_CODIGO_POSTAL, m_ui->TxErrorCodigoPostalCliente},
                                                     {CAMPO_CLIENTE_USO, m_ui->TxErrorUsoCliente},
                                                     {CAMPO_CLIENTE_CORREOS, m_ui->TxErrorCorreosCliente}};
        for (const auto &[campo, etiqueta] : campos)
            etiqueta->setText(e.de(campo));
        return;
    } catch (const TError &e) {
        m_ui->TxErrorGeneralClientes->setText(e.mensaje());
        return;
    }
    avisa(MSG_CLIENTE_GUARDADO);
    muestraLista();
}

void TClientesFrm::BtEliminarClienteClick()
{
    if (!m_id
        || !TDialogos::actual().confirma(CONFIRMA_ELIMINAR_CLIENTE.arg(m_ui->EdNombreCliente->text()), m_principal,
                                         true))
        return;
    try {
        Clientes::elimina(*Sistema::Conexion, empresa(), m_id);
    } catch (const TError &e) {
        m_ui->TxErrorGeneralClientes->setText(e.mensaje());
        return;
    }
    avisa(MSG_CLIENTE_ELIMINADO);
    muestraLista();
}
