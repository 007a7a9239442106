#include "ClientesFrm.h"
#include "ui_ClientesFrm.h"

#include "CatalogosSat.h"
#include "ClassRegistry.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "ListaPaginada.h"
#include "Sistema.h"
#include "Texto.h"

#include <QVBoxLayout>

using namespace Constantes;

namespace {
const TRegistroClase registro(QStringLiteral("TClientesFrm"), [] { return new TClientesFrm; });

int empresa()
{
    return Sistema::Negocio ? Sistema::Negocio->getIdnegocio() : 0;
}

TListaPaginada::Pagina consulta(const QString &texto, int desde, int cuantos)
{
    const Clientes::TPagina pagina = Clientes::busca(*Sistema::Conexion, empresa(), texto, desde, cuantos);
    TListaPaginada::Pagina r;
    r.hayMas = pagina.hayMas;
    for (const auto &f : pagina.filas)
        r.filas.append({f.id,
                        {f.rfc, f.nombre, f.regimen, f.codigoPostal, f.usoCfdi, f.correos.join(QStringLiteral(", ")),
                         f.activo ? TEXTO_ACTIVO : TEXTO_INACTIVO},
                        f.activo});
    return r;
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
    m_lista = new TListaPaginada({m_ui->PilaClientes, m_ui->PgListaClientes, m_ui->EdBuscarClientes, m_ui->GrdClientes,
                                  m_ui->BtAnteriorClientes, m_ui->BtSiguienteClientes, m_ui->TxPaginaClientes,
                                  m_ui->BtEditarCliente, m_ui->BtDesactivarCliente, m_principal},
                                 FILAS_POR_PAGINA, consulta, this);
    m_lista->estira(1);
    m_lista->alEditar([this](int id) { muestraFormulario(Clientes::lee(*Sistema::Conexion, empresa(), id)); });
    m_lista->alCambiarEstado(
        [](int id, bool activo) { Clientes::cambiaEstado(*Sistema::Conexion, empresa(), id, activo); });
    m_lista->ponErrores({{CAMPO_CLIENTE_RFC, m_ui->TxErrorRfcCliente},
                         {CAMPO_CLIENTE_NOMBRE, m_ui->TxErrorNombreCliente},
                         {CAMPO_CLIENTE_REGIMEN, m_ui->TxErrorRegimenCliente},
                         {CAMPO_CLIENTE_CODIGO_POSTAL, m_ui->TxErrorCodigoPostalCliente},
                         {CAMPO_CLIENTE_USO, m_ui->TxErrorUsoCliente},
                         {CAMPO_CLIENTE_CORREOS, m_ui->TxErrorCorreosCliente}},
                        m_ui->TxErrorGeneralClientes);
    connect(m_principal, &TTexto::clic, this, [this] { abre(); });
    connect(m_ui->BtAgregarCliente, &QPushButton::clicked, this, [this] { muestraFormulario({}); });
    connect(m_ui->BtGuardarCliente, &QPushButton::clicked, this, [this] { BtGuardarClienteClick(); });
    connect(m_ui->BtEliminarCliente, &QPushButton::clicked, this, [this] { BtEliminarClienteClick(); });
    connect(m_ui->BtCancelarCliente, &QPushButton::clicked, m_lista, &TListaPaginada::muestraLista);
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

void TClientesFrm::abre()
{
    m_lista->abre(Sistema::Conexion && Sistema::getPermiso(CODIGO_CLIENTES));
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

void TClientesFrm::muestraFormulario(const Clientes::TDatosCliente &d)
{
    m_id = d.id;
    m_lista->limpiaErrores();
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

void TClientesFrm::BtGuardarClienteClick()
{
    Clientes::TDatosCliente d;
    d.id = m_id;
    d.rfc = m_ui->EdRfcCliente->text();
    d.nombre = m_ui->EdNombreCliente->text();
    d.regimen = m_ui->CmbRegimenCliente->currentData().toString();
    d.codigoPostal = m_ui->EdCodigoPostalCliente->text();
    d.usoCfdi = m_ui->CmbUsoCliente->currentData().toString();
    d.correos = m_ui->EdCorreosCliente->toPlainText().split(QRegularExpression(QStringLiteral("[\\n,;]")));
    const bool guardado = m_lista->guarda<ECampos>([&] {
        if (m_id)
            Clientes::edita(*Sistema::Conexion, empresa(), d);
        else
            Clientes::agrega(*Sistema::Conexion, empresa(), d);
    });
    if (!guardado)
        return;
    m_lista->avisa(MSG_CLIENTE_GUARDADO);
    m_lista->muestraLista();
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
        m_lista->muestraError(e.mensaje());
        return;
    }
    m_lista->avisa(MSG_CLIENTE_ELIMINADO);
    m_lista->muestraLista();
}
