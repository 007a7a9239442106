#pragma once
// The window method's types are complete here: the host finds the method by
// name and needs every argument and the result known to Qt's meta-types.
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "Usuario.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class TRespaldosFrm;
}

// The backup module's window: what the company folder holds, a backup of it
// written where the user chooses, a restore from a backup, and how the
// automatic backup is set. The work is CreaRespaldo's; this only shows it.
class TRespaldosFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TRespaldosFrm(QWidget *parent = nullptr);
    ~TRespaldosFrm() override;

    Q_INVOKABLE TElementoModulo *GetVentanaRespaldos(const QString &exePath, TNegocio *negocio, TUsuario *usuario,
                                                     TConexionSesion *conexion, TUsuarionegocio *usuarioNegocio,
                                                     TTexto *ventanaPrincipal, TTexto *menuLateral, QLabel *sucursal);

private:
    void actualiza();
    void BtCrearRespaldoClick();
    void BtRestaurarRespaldoClick();
    // Replaces the open company by the archive, once confirmed.
    void sustituye(const QString &archivo, const QString &rfc);
    void ocupado(bool ocupado);
    void muestraAvance(int porcentaje, const QString &fase);
    // Shows the outcome below the bar and in a message box.
    void informa(const QString &texto);

    std::unique_ptr<Ui::TRespaldosFrm> m_ui;
    TTexto *m_principal;
    TTexto *m_configuracion;
    TElementoModulo *m_elemento = nullptr;
    // The host's main area: told when the user must log in again.
    QPointer<TTexto> m_anfitrion;
};
