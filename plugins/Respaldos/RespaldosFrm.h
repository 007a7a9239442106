#pragma once
// The window method's types are complete here: the host finds the method by
// name and needs every argument and the result known to Qt's meta-types.
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "Usuario.h"

#include <QWidget>

class QLabel;
class QTableWidget;

// The backup module's window: what the company folder holds, to be copied.
class TRespaldosFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TRespaldosFrm(QWidget *parent = nullptr);

    Q_INVOKABLE TElementoModulo *GetVentanaRespaldos(const QString &exePath, TNegocio *negocio, TUsuario *usuario,
                                                     TConexionSesion *conexion, TUsuarionegocio *usuarioNegocio,
                                                     TTexto *ventanaPrincipal, TTexto *menuLateral, QLabel *sucursal);

private:
    void actualiza();

    TTexto *m_principal;
    TTexto *m_configuracion;
    QLabel *m_carpeta;
    QTableWidget *m_archivos;
    QLabel *m_total;
    TElementoModulo *m_elemento = nullptr;
};
