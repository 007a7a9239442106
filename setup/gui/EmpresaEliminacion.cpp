#include "EmpresaEliminacion.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "EliminaEmpresa.h"
#include "EmpresaControles.h"
#include "Log.h"
#include "Settings.h"
#include "Sistema.h"
#include "UtileriasGui.h"

using namespace Constantes;

namespace EmpresaEliminacion {

bool elimina(TFicheralLocalFrm &registro, QWidget *padre)
{
    if (!Sistema::Negocio || !Sistema::Conexion || !Sistema::Usuario || !Sistema::UsuarioNegocio
        || !EmpresaControles::administra())
        return false;
    // What cannot be undone is not done by a stray Enter: Cancel is the default.
    if (!TDialogos::actual().confirma(CONFIRMA_ELIMINAR_EMPRESA, padre, true))
        return false;
    const std::optional<QString> password = TDialogos::actual().pideContrasena(MSG_CONTRASENA_ELIMINAR, padre);
    if (!password)
        return false;
    try {
        EliminaEmpresa::autoriza(*Sistema::Usuario, *password, *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return false;
    }
    const QString rfc = EmpresaControles::rfcEmpresa();
    // Nothing is deactivated unless the copy of the company is on disk.
    try {
        EliminaEmpresa::escribeArchivo(Sistema::exePath, rfc, TSettings::texto(Ajuste::EmpresaBorradaPassword));
    } catch (const std::exception &e) {
        Log(QStringLiteral("Archivo de la empresa eliminada ") + rfc + QStringLiteral(": ")
                + QString::fromUtf8(e.what()),
            3, Sistema::exePath);
        muestraMensaje(ERR_ARCHIVO_ELIMINACION + QString::fromUtf8(e.what()), MSG_ERROR);
        return false;
    }
    try {
        EliminaEmpresa::desactiva(*Sistema::Negocio, *Sistema::Usuario, *Sistema::UsuarioNegocio, *password,
                                  *Sistema::Conexion, registro);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Eliminar la empresa ") + rfc + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3,
            Sistema::exePath);
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return false;
    }
    return true;
}

} // namespace EmpresaEliminacion
