#pragma once
#include "EmpresaControles.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// "Información Fiscal (Matriz)": RFC, razón social and the main office's
// address, read only, and the régimen, which may be changed.
class TEmpresaSeccionFiscal : public QWidget
{
    Q_OBJECT
public:
    explicit TEmpresaSeccionFiscal(QWidget *parent);

    // From the session company; loads its régimen when it holds none.
    void inicializa();
    void aplicaPermisos(bool administra);
    // The address boxes from the main office as stored now.
    void muestraDireccionMatriz();
    // Empties RFC and razón social ("Limpiar Campos" of the certificate).
    void limpiaRfcRazon();

private:
    void BtGuardarIFClick();

    QLineEdit *EdRFC = nullptr;
    QLineEdit *EdRazon = nullptr;
    EmpresaControles::TCajasDireccion m_direccion{};
    QComboBox *CmbRegimen = nullptr;
};
