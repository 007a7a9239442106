#include "VerificaUpdate.h"

#include "Constantes.h"
#include "ListaVersiones.h"
#include "Log.h"
#include "ResourcesKmb.h"
#include "VersionArchivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

using namespace Constantes;

TVerificaUpdate::TVerificaUpdate(const QString &versionInstalada, const QString &carpetaPrograma, QObject *parent)
    : QThread(parent), m_instalada(versionInstalada), m_programa(carpetaPrograma)
{}

TVerificaUpdate::~TVerificaUpdate()
{
    requestInterruption();
    wait();
}

QString TVerificaUpdate::versionPropia()
{
    return versionDeArchivo(QCoreApplication::applicationFilePath());
}

void TVerificaUpdate::run()
{
    QDir().mkpath(QDir(m_programa).filePath(UPDATE_PATH));
    const QUrl direccion(getUpdatePath() + getUpdateName());
    const auto lista = ListaVersiones::descarga(direccion, [this] { return isInterruptionRequested(); });
    if (!lista.exito) {
        Log(QStringLiteral("Actualización: no se pudo consultar la lista de versiones: ") + lista.error, 3,
            QDir(m_programa).absolutePath() + QLatin1Char('/'));
        return;
    }
    const QStringList bloque = ListaVersiones::bloqueMasReciente(lista.lineas);
    if (bloque.isEmpty() || isInterruptionRequested())
        return;
    // Exact text: a stray blank after the number counts as a difference.
    emit visibilidad(ListaVersiones::versionDeLinea(bloque.first()) != m_instalada);
}
