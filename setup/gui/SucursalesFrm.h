#pragma once
#include "Negocio.h"

#include <QDialog>
#include <memory>

namespace Ui {
class SucursalesFrm;
}

// "Sucursales": adding a branch, or editing one (the main office keeps its
// name). The shared address panel is moved in on every showing.
class TSucursalesFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TSucursalesFrm(QWidget *parent = nullptr);
    ~TSucursalesFrm() override;

    void inicializaAgregar();
    // The caller keeps its branch; the dialog works on a copy.
    void inicializaEditar(const TSucursal &sucursal);

    bool isAgregar = true;
    std::unique_ptr<TSucursal> sucursal; // the branch being edited

private:
    void copiaDireccionCambiada(bool copiar);
    void llenaDireccion(const TDireccion *direccion);
    // The address as the panel shows it, with its postal code's record.
    TDireccion direccionCapturada() const;
    void BtGuardarClick();

    std::unique_ptr<Ui::SucursalesFrm> ui;
};
