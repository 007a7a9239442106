#pragma once
#include "EmpresaControles.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class TSucursalesFrm;

// "Sucursales": a branch chosen from the list shows its name and address;
// the dialog adds and edits branches.
class TEmpresaSeccionSucursales : public QWidget
{
    Q_OBJECT
public:
    // `ejecuta` runs the dialog modally.
    TEmpresaSeccionSucursales(TSucursalesFrm &dialogo, std::function<void(QWidget *)> ejecuta, QWidget *parent);

    // Details emptied; the list refilled from the stored branches, none chosen.
    void reinicia();

signals:
    // A branch was edited: the main office's address may have changed.
    void sucursalEditada();
    void sucursalesCambiadas();

private:
    void sucursalElegida();
    void BtAgregarSucursalClick();
    void BtEditarSucursalClick();

    TSucursalesFrm &m_dialogo;
    std::function<void(QWidget *)> m_ejecuta;
    QComboBox *CmbSucursales = nullptr;
    QLineEdit *EdSucNombre = nullptr;
    EmpresaControles::TCajasDireccion m_direccion{};
};
