#pragma once
// The window method's types are complete here: the host finds the method by
// name and needs every argument and the result known to Qt's meta-types.
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "Productos.h"
#include "Usuario.h"

#include <QWidget>

#include <memory>

class QLabel;
class TListaPaginada;

namespace Ui {
class TProductosFrm;
}

// The products module's window: the list with its search and pages, and the
// form that adds or edits one. The work is Productos's; this only shows it.
class TProductosFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TProductosFrm(QWidget *parent = nullptr);
    ~TProductosFrm() override;

    Q_INVOKABLE TElementoModulo *GetVentanaProductos(const QString &exePath, TNegocio *negocio, TUsuario *usuario,
                                                     TConexionSesion *conexion, TUsuarionegocio *usuarioNegocio,
                                                     TTexto *ventanaPrincipal, TTexto *menuLateral, QLabel *sucursal);

    static constexpr int FILAS_POR_PAGINA = 50;

private:
    void abre();
    void muestraFormulario(const Productos::TDatosProducto &datos);
    void BtGuardarProductoClick();

    std::unique_ptr<Ui::TProductosFrm> m_ui;
    TTexto *m_principal;
    TTexto *m_configuracion;
    TElementoModulo *m_elemento = nullptr;
    TListaPaginada *m_lista;
    int m_id = 0;
};
