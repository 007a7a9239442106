// Writes a PNG of every window of the program, as a user sees it, to OUTDIR.
#include "Dialogos.h"
#include "DireccionesFrm.h"
#include "Settings.h"
#include "SplashFrm.h"
#include "Sistema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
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
    {
        // The address panel on a white page, as the company page holds it:
        // empty, then with a street typed in and the postal code 06600.
        QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/Catalogos.db"), programa.filePath(QStringLiteral("Catalogos.db")));
        const QString exePath = Sistema::exePath;
        Sistema::exePath = programa.path() + QLatin1Char('/');
        QWidget pagina;
        pagina.setAutoFillBackground(true);
        pagina.setPalette(QPalette(Qt::white));
        pagina.setFixedWidth(680);
        new QVBoxLayout(&pagina);
        pagina.layout()->setContentsMargins(24, 20, 24, 24);
        TDireccionesFrm *panel = TDireccionesFrm::compartido();
        panel->insertaEn(&pagina);
        panel->inicializaDireccion(true);
        ok &= guarda(&pagina, salida, QStringLiteral("direcciones-vacia"));

        panel->edCalle()->setText(QStringLiteral("Paseo de la Reforma"));
        panel->edNoExterior()->setText(QStringLiteral("222"));
        panel->edNoInterior()->setText(QStringLiteral("Piso 5"));
        panel->edReferencia()->setText(QStringLiteral("Entre Havre y Nápoles, frente a la glorieta"));
        QLineEdit *cp = panel->cmbCodigoPostal()->lineEdit();
        cp->selectAll();
        for (const QChar digito : QStringLiteral("06600")) {
            QKeyEvent tecla(QEvent::KeyPress, Qt::Key_0 + digito.digitValue(), Qt::NoModifier, QString(digito));
            QCoreApplication::sendEvent(cp, &tecla);
        }
        ok &= guarda(&pagina, salida, QStringLiteral("direcciones-llena"));
        delete panel;
        Sistema::exePath = exePath;
    }
    return ok ? 0 : 1;
}
