#pragma once
#include "ConexionSesion.h"
#include "Errores.h"

#include <QString>
#include <memory>

// Stores `e`; a refused write raises TError "No se pudo guardar <que>: <motivo>",
// so that the caller's transaction takes everything back.
template <class T>
std::shared_ptr<T> guardaRegistro(const T &e, TConexionSesion &c, const char *que)
{
    std::shared_ptr<T> r = T::saveOrUpdate(e, c);
    if (!r)
        throw TError(QStringLiteral("No se pudo guardar ") + QString::fromUtf8(que) + QStringLiteral(": ")
                     + c.ultimoError());
    return r;
}
