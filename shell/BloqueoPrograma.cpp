/*
 * Takes the folder's lock and, only once it is held, lets Reemplazo::recupera restore the folder.
 * tomado() then follows whether recovery left the folder complete, with recovery's message.
 */
#include "BloqueoPrograma.h"

#include "Reemplazo.h"

TBloqueoPrograma::TBloqueoPrograma(const QString &carpeta) : m_candado(carpeta)
{
    if (!m_candado.tomado()) {
        // Not held: m_tomado stays false and recovery never runs.
        m_mensaje = mensajeOcupado();
        return;
    }
    const Reemplazo::Resultado carpetaEntera = Reemplazo::recupera(m_candado);
    m_tomado = carpetaEntera.completo;
    m_mensaje = carpetaEntera.mensaje;
}

QString TBloqueoPrograma::mensajeOcupado()
{
    return QStringLiteral("Esta carpeta del programa ya está en uso por otro Tabulo, por una importación de XML o por "
                          "el actualizador. Ciérrelo o espere a que termine e intente de nuevo.");
}
