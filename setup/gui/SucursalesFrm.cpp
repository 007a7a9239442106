/*
 * Adds a branch or edits one, borrowing the shared address panel by inserting it into RcDireccion.
 * Either inicializaAgregar or inicializaEditar must run first. They set isAgregar and the kept
 * copy in sucursal, which the copy checkbox and the save path both read. Checking the box loads
 * the main office's address into the panel, and unchecking it restores the edited branch's own
 * address or an empty one. BtGuardarClick checks that the name is present and unique, builds the
 * record and passes it with the address read from the panel to ConfiguraEmpresa::guardaSucursal.
 * It then refreshes the system's branch list.
 */
#include "SucursalesFrm.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "DireccionesFrm.h"
#include "LimiteBytes.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "ui_SucursalesFrm.h"

#include <QComboBox>

using namespace Constantes;

namespace {

// Converts a stored address into the panel's data. The postal code is filled only when the address
// has a postal code record.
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

TSucursalesFrm::TSucursalesFrm(QWidget *parent) : QDialog(parent, Qt::Tool), ui(std::make_unique<Ui::SucursalesFrm>())
{
    ui->setupUi(this);
    // Keeps the name within the byte length of the branch name column.
    limitaBytes(ui->EdNombreSucursal, Esquema::SUCURSAL_COLUMNAS[Esquema::SUCURSAL_NOMBRE].longitud);
    const QString estilo = TStyleFrm::instancia().getButtonStyle(Sistema::claveMarca);
    for (QPushButton *b : {ui->BtCancelar, ui->BtGuardar})
        b->setStyleSheet(estilo);
    connect(ui->CkCopiarDireccion, &QCheckBox::toggled, this, &TSucursalesFrm::copiaDireccionCambiada);
    connect(ui->BtCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BtGuardar, &QPushButton::clicked, this, &TSucursalesFrm::BtGuardarClick);
}

TSucursalesFrm::~TSucursalesFrm()
{
    // The shared panel outlives this dialog.
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    // The panel is detached only if it still sits in this dialog. If another holder has since
    // inserted it elsewhere, it is left alone.
    if (panel->parentWidget() == ui->RcDireccion)
        panel->setParent(nullptr);
}

void TSucursalesFrm::inicializaAgregar()
{
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    panel->inicializaDireccion(false);
    panel->insertaEn(ui->RcDireccion);
    // With no kept branch, the save path treats the record as new, and unchecking the copy box
    // empties the panel.
    sucursal.reset();
    // Blocks the toggled signal so that unchecking here does not run copiaDireccionCambiada over
    // the freshly reset panel.
    const QSignalBlocker bloqueo(ui->CkCopiarDireccion);
    ui->CkCopiarDireccion->setEnabled(true);
    ui->CkCopiarDireccion->setChecked(false);
    ui->EdNombreSucursal->clear();
    ui->EdNombreSucursal->setReadOnly(false);
    ui->EdNombreSucursal->setEnabled(true);
    ui->EdNombreSucursal->setToolTip(QString());
    isAgregar = true;
    ui->BtGuardar->setText(BTN_GUARDAR);
}

void TSucursalesFrm::inicializaEditar(const TSucursal &s)
{
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    panel->inicializaDireccion(false);
    panel->insertaEn(ui->RcDireccion);
    // The main office cannot copy its own address, so the checkbox is disabled for it.
    const bool matriz = s.getTipo() == TSucursal::TIPO_MATRIZ;
    {
        const QSignalBlocker bloqueo(ui->CkCopiarDireccion);
        ui->CkCopiarDireccion->setEnabled(!matriz);
        ui->CkCopiarDireccion->setChecked(false);
    }
    isAgregar = false;
    // The copy lets unchecking the copy box restore this branch's address, and lets the save start
    // from the stored record.
    sucursal = std::make_unique<TSucursal>(s);
    ui->EdNombreSucursal->setText(s.getNombre());
    llenaDireccion(s.getDireccion().get());
    ui->BtGuardar->setText(BTN_ACTUALIZAR);
    // Shown as what it is: the main office's name is not changed here.
    ui->EdNombreSucursal->setReadOnly(matriz);
    ui->EdNombreSucursal->setEnabled(!matriz);
    ui->EdNombreSucursal->setToolTip(matriz ? AYUDA_NOMBRE_MATRIZ : QString());
}

void TSucursalesFrm::llenaDireccion(const TDireccion *direccion)
{
    TDireccionesFrm *panel = TDireccionesFrm::compartido();
    // A branch without an address leaves the panel empty.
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
        // Uses the first main office returned. If there is none, the panel keeps what it shows.
        if (!matrices.empty())
            llenaDireccion(matrices.front()->getDireccion().get());
        return;
    }
    // Unchecking goes back to the edited branch's own address, or to an empty panel when adding.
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
    // An empty code, or the list's placeholder, sets no postal code record on the address.
    if (!codigo.isEmpty() && codigo != CMB_CODIGOPOSTAL) {
        // Stored only when the database has no record of that code yet.
        TCodigopostal cp;
        cp.setCp(codigo);
        // The state of the postal code record is only the first space-separated word of the state
        // text.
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
    const QString nombre = ui->EdNombreSucursal->text().trimmed();
    Sistema::actualizaSucursales();
    if (nombre.isEmpty()) {
        muestraMensaje(ERR_NOMBRE_SUCURSAL_VACIO, MSG_ERROR);
        return;
    }
    const auto existente = TSucursal::getByNombreAndNegocio(nombre, *Sistema::Negocio, c);
    // When adding, any branch with this name blocks the save. When editing, only a branch with a
    // different id does, so branch 7 keeping its own name passes.
    if (existente && (isAgregar || !sucursal || existente->getIdsucursal() != sucursal->getIdsucursal())) {
        muestraMensaje(ERR_SUCURSAL_YA_EXISTENTE, MSG_ERROR);
        return;
    }
    TSucursal datos;
    // A new branch gets the ordinary type and the default number. An edit starts from the kept
    // record, so its id and type carry over.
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
        // The address is read from the panel only at this point, so what is on screen when Guardar
        // is pressed is what gets saved.
        guardada = ConfiguraEmpresa::guardaSucursal(datos, direccionCapturada(),
                                                    Sistema::Usuario ? Sistema::Usuario->getIdusuario() : -1, c);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    // In edit mode the returned record replaces the kept one. When adding, it is dropped.
    if (!isAgregar) {
        sucursal = std::move(guardada);
        // The fiscal section shows the main office's address.
        if (sucursal->getTipo() == TSucursal::TIPO_MATRIZ && Sistema::Negocio->getDatosfiscales()) {
            // The fiscal data is updated only when the saved main office has an address.
            if (const auto direccion = sucursal->getDireccion())
                Sistema::Negocio->getDatosfiscales()->setDireccion(*direccion);
        }
    }
    Sistema::actualizaSucursales();
    muestraMensaje(MSG_SUCURSAL_GUARDADA, MSG_INFORMATION);
    // Reached only after a save that did not throw.
    accept();
}
