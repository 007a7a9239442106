#include "SucursalesFrm.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "DireccionesFrm.h"
#include "LimiteBytes.h"
#include "Sistema.h"
#include "UtileriasGui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;

namespace {

const QSize kTamanoBoton(110, 30);

TDatosDireccion datosDe(const TDireccion &d)
{
    TDatosDireccion r;
    r.calle = d.getCalle();
    r.noExterior = d.getNoexterior();
    r.noInterior = d.getNointerior();
    r.referencia = d.getReferencia();
    r.colonia = d.getColonia();
    r.localidad = d.getLocalidad();
    r.municipio = d.getMunicipio();
    r.estado = d.getEstado();
    r.pais = d.getPais();
    if (const auto cp = d.getCodigopostal())
        r.codigoPostal = cp->getCp();
    return r;
}

} // namespace

TSucursalesFrm::TSucursalesFrm(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("SucursalesFrm"));
    setWindowTitle(QStringLiteral("Sucursales"));
    setModal(true);
    resize(620, 420);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(tituloDialogo(QStringLiteral("Ingresa la información de la sucursal"), this));

    EdNombreSucursal = new QLineEdit(this);
    EdNombreSucursal->setObjectName(QStringLiteral("EdNombreSucursal"));
    EdNombreSucursal->setPlaceholderText(QStringLiteral("Nombre de la Sucursal"));
    EdNombreSucursal->setMaxLength(255);
    limitaBytes(EdNombreSucursal, Esquema::SUCURSAL_COLUMNAS[Esquema::SUCURSAL_NOMBRE].longitud);
    v->addWidget(EdNombreSucursal);
    CkCopiarDireccion = new QCheckBox(QStringLiteral("Copiar dirección de la Matriz"), this);
    CkCopiarDireccion->setObjectName(QStringLiteral("CkCopiarDireccion"));
    connect(CkCopiarDireccion, &QCheckBox::toggled, this, &TSucursalesFrm::copiaDireccionCambiada);
    v->addWidget(CkCopiarDireccion);
    m_areaDireccion = new QWidget(this);
    m_areaDireccion->setObjectName(QStringLiteral("RcDireccion"));
    auto *area = new QVBoxLayout(m_areaDireccion);
    area->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_areaDireccion, 1);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = botonMarca(QStringLiteral("Cancelar"), this, "BtCancelar", kTamanoBoton);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    BtGuardar = botonMarca(BTN_GUARDAR, this, "BtGuardar", kTamanoBoton);
    connect(BtGuardar, &QPushButton::clicked, this, &TSucursalesFrm::BtGuardarClick);
    botones->addWidget(cancelar);
    botones->addWidget(BtGuardar);
    v->addLayout(botones);
}

TSucursalesFrm::~TSucursalesFrm()
{
    // The shared panel outlives this dialog.
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    if (panel->parentWidget() == m_areaDireccion)
        panel->setParent(nullptr);
}

void TSucursalesFrm::inicializaAgregar()
{
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    panel->inicializaDireccion(false);
    panel->insertaEn(m_areaDireccion);
    sucursal.reset();
    const QSignalBlocker bloqueo(CkCopiarDireccion);
    CkCopiarDireccion->setEnabled(true);
    CkCopiarDireccion->setChecked(false);
    EdNombreSucursal->clear();
    EdNombreSucursal->setReadOnly(false);
    EdNombreSucursal->setEnabled(true);
    EdNombreSucursal->setToolTip(QString());
    isAgregar = true;
    BtGuardar->setText(BTN_GUARDAR);
}

void TSucursalesFrm::inicializaEditar(const TSucursal &s)
{
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    panel->inicializaDireccion(false);
    panel->insertaEn(m_areaDireccion);
    const bool matriz = s.getTipo() == TSucursal::TIPO_MATRIZ;
    {
        const QSignalBlocker bloqueo(CkCopiarDireccion);
        CkCopiarDireccion->setEnabled(!matriz);
        CkCopiarDireccion->setChecked(false);
    }
    isAgregar = false;
    sucursal = std::make_unique<TSucursal>(s);
    EdNombreSucursal->setText(s.getNombre());
    llenaDireccion(s.getDireccion().get());
    BtGuardar->setText(BTN_ACTUALIZAR);
    // Shown as what it is: the main office's name is not changed here.
    EdNombreSucursal->setReadOnly(matriz);
    EdNombreSucursal->setEnabled(!matriz);
    EdNombreSucursal->setToolTip(matriz ? AYUDA_NOMBRE_MATRIZ : QString());
}

void TSucursalesFrm::llenaDireccion(const TDireccion *direccion)
{
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    if (!direccion) {
        panel->inicializaDireccion(false);
        return;
    }
    panel->setDireccion(datosDe(*direccion));
}

void TSucursalesFrm::copiaDireccionCambiada(bool copiar)
{
    if (copiar) {
        if (!Sistema::Negocio || !Sistema::Conexion)
            return;
        const auto matrices = TSucursal::getByTipoAndNegocio(TSucursal::TIPO_MATRIZ, *Sistema::Negocio,
                                                             *Sistema::Conexion);
        if (!matrices.empty())
            llenaDireccion(matrices.front()->getDireccion().get());
        return;
    }
    if (sucursal)
        llenaDireccion(sucursal->getDireccion().get());
    else
        TDireccionesFrm::compartido()->inicializaDireccion(false);
}

TDireccion TSucursalesFrm::direccionCapturada() const
{
    const TDireccionesFrm *panel = TDireccionesFrm::compartido();
    TDireccion d;
    d.setCalle(panel->edCalle()->text().trimmed());
    d.setNoexterior(panel->edNoExterior()->text().trimmed());
    d.setNointerior(panel->edNoInterior()->text().trimmed());
    d.setReferencia(panel->edReferencia()->text().trimmed());
    // Lists as shown: one still on its placeholder gives the placeholder's text.
    d.setColonia(panel->cmbColonia()->currentText().trimmed());
    d.setLocalidad(panel->cmbLocalidad()->currentText().trimmed());
    d.setMunicipio(panel->cmbMunicipio()->currentText().trimmed());
    d.setEstado(panel->cmbEstado()->currentText().trimmed());
    d.setPais(panel->cmbPais()->currentText().trimmed());
    const QString codigo = panel->codigoPostal();
    if (!codigo.isEmpty() && codigo != CMB_CODIGOPOSTAL) {
        // Stored only when the database has no record of that code yet.
        TCodigopostal cp;
        cp.setCp(codigo);
        cp.setEstado(d.getEstado().section(QLatin1Char(' '), 0, 0));
        cp.setMunicipio(d.getMunicipio());
        d.setCodigopostal(cp);
    }
    return d;
}

void TSucursalesFrm::BtGuardarClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    TConexionSesion &c = *Sistema::Conexion;
    const QString nombre = EdNombreSucursal->text().trimmed();
    Sistema::actualizaSucursales();
    if (nombre.isEmpty()) {
        muestraMensaje(ERR_NOMBRE_SUCURSAL_VACIO, MSG_ERROR);
        return;
    }
    const auto existente = TSucursal::getByNombreAndNegocio(nombre, *Sistema::Negocio, c);
    if (existente && (isAgregar || !sucursal || existente->getIdsucursal() != sucursal->getIdsucursal())) {
        muestraMensaje(ERR_SUCURSAL_YA_EXISTENTE, MSG_ERROR);
        return;
    }
    TSucursal datos;
    if (isAgregar) {
        datos.setTipo(TSucursal::TIPO_SUCURSAL);
        datos.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
        datos.setNegocio(*Sistema::Negocio);
    } else {
        datos = *sucursal;
    }
    datos.setNombre(nombre);
    std::unique_ptr<TSucursal> guardada;
    try {
        guardada = ConfiguraEmpresa::guardaSucursal(datos, direccionCapturada(),
                                                    Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1, c);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    if (!isAgregar) {
        sucursal = std::move(guardada);
        // The fiscal section shows the main office's address.
        if (sucursal->getTipo() == TSucursal::TIPO_MATRIZ && Sistema::Negocio->getDatosfiscales()) {
            if (const auto direccion = sucursal->getDireccion())
                Sistema::Negocio->getDatosfiscales()->setDireccion(*direccion);
        }
    }
    Sistema::actualizaSucursales();
    muestraMensaje(MSG_SUCURSAL_GUARDADA, MSG_INFORMATION);
    accept();
}
