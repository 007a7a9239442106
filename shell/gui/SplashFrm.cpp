/*
 * Builds a borderless splash window holding one picture label and starts a single-shot timer. The
 * constructor runs FormCreate right away. FormCreate fills the shared Sistema values: the program
 * folder, the style colours, the brand identity and the system name. It also sizes and centres the
 * window and creates the working folders. When the timer fires, the window schedules its own
 * deletion. The destructor then runs FormDestroy, which makes sure the users database exists and
 * emits terminado. So terminado is emitted while the splash is being torn down.
 */
#include "SplashFrm.h"

#include "Constantes.h"
#include "Log.h"
#include "Privado.h"
#include "ResourceStream.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Constantes;

namespace {
// The constructor reads this value once, so setIntervaloParaPruebas only affects splash windows
// built after it is called.
int intervalo = 3000;
QString carpetaPruebas;
} // namespace

void TSplashFrm::setCarpetaParaPruebas(const QString &carpeta)
{
    carpetaPruebas = carpeta;
}

void TSplashFrm::setIntervaloParaPruebas(int ms)
{
    intervalo = ms;
}

TSplashFrm::TSplashFrm(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashFrm"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);

    TimerSplash = new QTimer(this);
    TimerSplash->setObjectName(QStringLiteral("TimerSplash"));
    TimerSplash->setSingleShot(true);
    TimerSplash->setInterval(intervalo);
    connect(TimerSplash, &QTimer::timeout, this, &TSplashFrm::TimerSplashTimer);

    FormCreate();
    TimerSplash->start();
}

TSplashFrm::~TSplashFrm()
{
    FormDestroy();
}

void TSplashFrm::FormCreate()
{
    // Everything after this reads Sistema::exePath, so it is set first; the trailing slash lets
    // later code append plain file names such as DB_USUARIOS.
    Sistema::exePath = (carpetaPruebas.isEmpty() ? QCoreApplication::applicationDirPath() : carpetaPruebas);
    if (!Sistema::exePath.endsWith(QLatin1Char('/')))
        Sistema::exePath += QLatin1Char('/');
    // Colours are set only when no style instance exists yet, so an instance created earlier keeps
    // its colours.
    if (!TStyleFrm::existe())
        TStyleFrm::instancia().setColores(obtenListaColores(Sistema::exePath));
    Log(objectName() + INICIO_SISTEMA, 1, Sistema::exePath);

    // The identity string is split on '|'; value() gives an empty string for a missing field, so a
    // short identity leaves the later fields empty instead of failing.
    const QStringList identidad = obtenSistema(Sistema::exePath).split(QLatin1Char('|'));
    Sistema::claveMarca = identidad.value(0);
    Sistema::marca = identidad.value(1);
    Sistema::numeroAutorizacionPac = identidad.value(2);

    setFixedSize(SPLASH_ANCHO, SPLASH_LARGO);
    // Centres the window on the screen's usable area; with no screen it stays where Qt placed it.
    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
    cargaImagen(IMG_SPLASH, Image1, Sistema::exePath);

    Sistema::nameSistema = NOMBRE_SISTEMA;
    Log(objectName() + QStringLiteral(": ") + SPLASH_NOMBRE_SISTEMA + Sistema::nameSistema, 1, Sistema::exePath);

    // Relative names resolve against the current folder, as they always have.
    creaDirectorio(SPLASH_DB);
    creaDirectorio(SPLASH_TEMP);
    creaDirectorio(SPLASH_TEMP + QLatin1Char('/') + SPLASH_ZIP);
}

void TSplashFrm::TimerSplashTimer()
{
    TimerSplash->stop();
    Log(SPLASH_SPLASH, 1, Sistema::exePath);
    // Deleting the window runs the destructor, which runs FormDestroy and so emits terminado.
    deleteLater();
}

void TSplashFrm::FormDestroy()
{
    Log(SPLASH_NEXT_FORM, 1, Sistema::exePath);
    Sistema::dbUsuariosSistema = Sistema::exePath + DB_USUARIOS;
    // The template resource is written only when the database file is missing; if the resource is
    // not found, no file is created.
    if (!QFileInfo::exists(Sistema::dbUsuariosSistema)) {
        Privado::creaCarpeta(QFileInfo(Sistema::dbUsuariosSistema).path());
        if (const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath))
            guardaStream(plantilla.get(), Sistema::dbUsuariosSistema);
    }
    emit terminado();
}
