#include "BloqueoPrograma.h"

#include <QDir>

TBloqueoPrograma::TBloqueoPrograma(const QString &carpeta)
    : m_candado(QDir(carpeta).filePath(QStringLiteral("Tabulo.lock")))
{
    // No age makes a lock stale: a long import holds it for hours.
    m_candado.setStaleLockTime(0);
    m_tomado = m_candado.tryLock(0);
}

QString TBloqueoPrograma::mensajeOcupado()
{
    return QStringLiteral("Esta carpeta del programa ya está en uso por otro Tabulo o por una importación de XML. "
                          "Ciérrelo o espere a que termine e intente de nuevo.");
}
