#pragma once
#include <QWidget>

class TPanelCertificado;

// The company's seal certificate: the stored one's number and expiry, and a
// new one of the same RFC taken in and stored. The boxes are the intake
// panel the wizard shows too.
class TEmpresaSeccionCertificado : public QWidget
{
    Q_OBJECT
public:
    explicit TEmpresaSeccionCertificado(QWidget *parent);

    // Boxes emptied; the labels show the stored certificate, if any.
    void muestraCertificadoGuardado();
    void aplicaPermisos(bool administra);

signals:
    // "Limpiar Campos": the fiscal section empties its RFC and razón social.
    void camposLimpiados();

private:
    void SearchEditButton1Click();
    void SearchEditButton2Click();
    void BtLimpiarCamposClick();
    void BtGuardarCSDClick();

    TPanelCertificado *m_panel = nullptr;
};
