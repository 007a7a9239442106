/*
 * Lays out the fiscal section on one grid: RFC and razón social on row 0, the address boxes from
 * row 1, and the régimen list with the save button on row 5. inicializa reads the session
 * company's fiscal data, the main office's address and its régimen. It loads régimenes from the
 * database only when the company holds none. Saving writes the chosen régimen through
 * ConfiguraEmpresa and makes it the only régimen the company holds.
 */
#include "EmpresaSeccionFiscal.h"

#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "FicheralCatalogosFrm.h"
#include "Sistema.h"
#include "UtileriasGui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Constantes;
using namespace EmpresaControles;

TEmpresaSeccionFiscal::TEmpresaSeccionFiscal(QWidget *parent) : QWidget(parent)
{
    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 4, 0, 8);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(4);
    EdRFC = campo(QStringLiteral("RFC"), 13, this, "EdRFC", true);
    EdRazon = campo(QStringLiteral("Razón Social"), 255, this, "EdRazon", true);
    g->addWidget(EdRFC, 0, 0);
    g->addWidget(EdRazon, 0, 1, 1, 2);
    m_direccion = cajasDireccion(this, g, 1, "Ed");
    CmbRegimen = lista(this, "CmbRegimen", REGIMEN_FISCAL);
    g->addWidget(CmbRegimen, 5, 0, 1, 2);
    auto *guardar = boton(QStringLiteral("Guardar"), this, "BtGuardarIF");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaSeccionFiscal::BtGuardarIFClick);
    g->addWidget(guardar, 5, 2, Qt::AlignRight);
    // Row 6 takes the spare height so the boxes stay packed at the top.
    g->setRowStretch(6, 1);
}

void TEmpresaSeccionFiscal::inicializa()
{
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    TNegocio &negocio = *Sistema::Negocio;
    const auto fiscales = negocio.getDatosfiscales();
    EdRFC->setText(fiscales ? fiscales->getRfc() : QString());
    EdRazon->setText(fiscales ? fiscales->getRazon() : QString());
    muestraDireccionMatriz();
    // The régimen list held by the company is filled only when empty. A régimen saved earlier in
    // this session is therefore not replaced by a reload.
    if (negocio.getRegimenes().empty())
        for (auto &r : TRegimennegocio::getRegimenesByNegocio(negocio, *Sistema::Conexion))
            negocio.getRegimenes().push_back(std::shared_ptr<TRegimen>(std::move(r)));
    // The list is filled, with the RFC shown passed along, before the stored régimen is looked up
    // in it.
    TFicheralCatalogosFrm::inicializaRegimenFiscal(CmbRegimen, EdRFC->text().trimmed());
    if (!negocio.getRegimenes().empty() && negocio.getRegimenes().front())
        CmbRegimen->setCurrentIndex(CmbRegimen->findText(negocio.getRegimenes().front()->getDescripcion()));
    else
        CmbRegimen->setCurrentIndex(-1);
}

void TEmpresaSeccionFiscal::aplicaPermisos(bool administra)
{
    CmbRegimen->setEnabled(administra);
}

void TEmpresaSeccionFiscal::limpiaRfcRazon()
{
    EdRFC->clear();
    EdRazon->clear();
}

void TEmpresaSeccionFiscal::muestraDireccionMatriz()
{
    std::unique_ptr<TSucursal> matriz;
    if (Sistema::Negocio && Sistema::Conexion) {
        auto matrices = TSucursal::getByTipoAndNegocio(TSucursal::TIPO_MATRIZ, *Sistema::Negocio, *Sistema::Conexion);
        if (!matrices.empty())
            matriz = std::move(matrices.front());
    }
    muestraDireccion(matriz ? matriz->getDireccion().get() : nullptr, m_direccion);
}

void TEmpresaSeccionFiscal::BtGuardarIFClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !administra())
        return;
    // Indexes below 1 are refused: -1 is no choice, and index 0 is treated as no choice too.
    if (CmbRegimen->currentIndex() < 1) {
        muestraMensaje(ERR_REGIMEN, MSG_ERROR);
        return;
    }
    std::shared_ptr<TRegimen> elegido;
    try {
        elegido = ConfiguraEmpresa::guardaRegimen(*Sistema::Negocio, CmbRegimen->currentText(), modificador(),
                                                  *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    // A null result leaves the held régimenes untouched. Otherwise the list holds exactly the
    // saved one, which inicializa then keeps because the list is not empty.
    if (elegido) {
        Sistema::Negocio->getRegimenes().clear();
        Sistema::Negocio->getRegimenes().push_back(elegido);
    }
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
}
