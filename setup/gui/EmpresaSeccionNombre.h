#pragma once
#include <QWidget>

class QLineEdit;

// The company's name in "Configura tu Cuenta de Negocio".
class TEmpresaSeccionNombre : public QWidget
{
    Q_OBJECT
public:
    explicit TEmpresaSeccionNombre(QWidget *parent);

    // The session company's name.
    void inicializa();
    void aplicaPermisos(bool administra);

signals:
    void empresaCambiada();

private:
    void BtGuardarClick();

    QLineEdit *EdNombreNegocio = nullptr;
};
