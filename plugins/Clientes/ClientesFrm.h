#pragma once
// The window method's types are complete here: the host finds the method by
// name and needs every argument and the result known to Qt's meta-types.
#include "Clientes.h"
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "Usuario.h"

#include <QWidget>

#include <memory>

class QLabel;
class TListaPaginada;

namespace Ui {
class TClientesFrm;
}

// The clients module's window: the list with its search and pages, and the
// form that adds or edits one. The work is Clientes's; this only shows it.
class TClientesFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TClientesFrm(QWidget *parent = nullptr);
    ~TClientesFrm() override;

    Q_INVOKABLE TElementoModulo *GetVentanaClientes(const QString &exePath, TNegocio *negocio, TUsuario *usuario,
                                                    TConexionSesion *conexion, TUsuarionegocio *usuarioNegocio,
                                                    TTexto *ventanaPrincipal, TTexto *menuLateral, QLabel *sucursal);

    // Rows shown in one page of the list.
    static constexpr int FILAS_POR_PAGINA = 50;

private:
    void abre();
    void muestraFormulario(const Clientes::TDatosCliente &datos);
    void llenaRegimenes(const QString &elegido);
    void llenaUsos(const QString &elegido);
    void BtGuardarClienteClick();
    void BtEliminarClienteClick();

    std::unique_ptr<Ui::TClientesFrm> m_ui;
    TTexto *m_principal;
    TTexto *m_configuracion;
    TElementoModulo *m_elemento = nullptr;
    TListaPaginada *m_lista;
    int m_id = 0; // the client in the form, 0 for a new one
};
