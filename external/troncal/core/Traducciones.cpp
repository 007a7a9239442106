#include "Traducciones.h"

#include "Constantes.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool instalaTraducciones(QCoreApplication &app, QString *motivo)
{
    const QLocale mexico(QLocale::Spanish, QLocale::Mexico);
    QLocale::setDefault(mexico);
    // Once per application object: a second call finds it installed.
    if (app.findChild<QTranslator *>(QStringLiteral("TraduccionQt"), Qt::FindDirectChildrenOnly))
        return true;
    // qtbase holds the texts of every Qt module the programs use.
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *qt = new QTranslator(&app);
    qt->setObjectName(QStringLiteral("TraduccionQt"));
    if (!qt->load(mexico, QStringLiteral("qtbase"), QStringLiteral("_"), carpeta) || !app.installTranslator(qt)) {
        delete qt;
        if (motivo)
            *motivo = Constantes::ERR_TRADUCCIONES.arg(carpeta);
        return false;
    }
    return true;
}
