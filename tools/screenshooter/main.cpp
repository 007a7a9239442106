// Writes a PNG of every window of the program, as a user sees it, to OUTDIR.
#include "Dialogos.h"
#include "Settings.h"
#include "SplashFrm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

bool guarda(QWidget *ventana, const QDir &salida, const QString &nombre)
{
    ventana->show();
    QCoreApplication::processEvents();
    const bool ok = ventana->grab().save(salida.filePath(nombre + QStringLiteral(".png")));
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << nombre << ".png\n";
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tabulo-screenshots OUTDIR\n";
        return 2;
    }
    const QDir salida(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(salida.path());
    instalaDialogosGrabados();

    // A scratch program folder with the real resource package.
    QTemporaryDir programa;
    QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/Resources.so"), programa.filePath(QStringLiteral("Resources.so")));
    TSettings::setCarpeta(programa.path());
    QDir::setCurrent(programa.path());
    TSplashFrm::setCarpetaParaPruebas(programa.path());
    TSplashFrm::setIntervaloParaPruebas(60 * 60 * 1000);

    bool ok = true;
    {
        TSplashFrm splash;
        ok &= guarda(&splash, salida, QStringLiteral("splash"));
    }
    return ok ? 0 : 1;
}
