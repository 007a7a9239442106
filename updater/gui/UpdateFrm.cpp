/*
 * Builds the Updater's fixed 640×480 window in code and drives a check-then-update flow. Each show
 * reloads the update location, system code, colours, images and installed version, then restyles
 * through the shared TEstiloComponentesUpdaterFrm. "Buscar Actualización" fetches the version
 * list, lists the newest block and enables "Actualizar" only when its version differs from the
 * installed one and no worker runs. "Actualizar" starts one TUpdateHilo, held in a QPointer that
 * reads null once the thread deletes itself. The worker's signals feed the progress bar and status
 * line, and its end is passed on through `actualizacionTerminada`.
 */
#include "UpdateFrm.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "EstiloComponentesUpdaterFrm.h"
#include "ListaVersiones.h"
#include "Privado.h"
#include "Rectangulo.h"
#include "ResourcesKmb.h"
#include "UpdateHilo.h"
#include "VersionArchivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

using namespace Constantes;

namespace {

// A width or height of 0 or less leaves that side to adjustSize; `puntos` of 0 keeps the inherited
// font size.
QLabel *texto(const QString &contenido, QWidget *padre, const char *nombre, int x, int y, int ancho = -1, int alto = -1,
              int puntos = 0)
{
    auto *t = new QLabel(contenido, padre);
    t->setObjectName(QString::fromLatin1(nombre));
    if (puntos > 0) {
        QFont f = t->font();
        f.setPointSize(puntos);
        t->setFont(f);
    }
    t->move(x, y);
    if (ancho > 0)
        t->setFixedWidth(ancho);
    if (alto > 0)
        t->setFixedHeight(alto);
    if (ancho <= 0 || alto <= 0)
        t->adjustSize();
    return t;
}

QPushButton *boton(const QString &contenido, QWidget *padre, const char *nombre, int x, int y, int ancho)
{
    auto *b = new QPushButton(contenido, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    // Every button is 25 pixels high; only position and width vary.
    b->setGeometry(x, y, ancho, 25);
    return b;
}

void cargaImagen(const QString &nombre, QLabel *destino)
{
    const auto flujo = getImage(nombre);
    QPixmap imagen;
    // A missing resource or bytes that fail to decode leave the label as it was, which is blank on
    // first show.
    if (flujo && imagen.loadFromData(flujo->readAll()))
        destino->setPixmap(imagen);
}

QString colorTexto(const QHash<QString, quint32> &colores, const QString &clave)
{
    // Missing keys fall back to opaque black; the result is an "#AARRGGBB" string for the style
    // sheets below.
    return QColor::fromRgba(colores.value(clave, 0xFF000000)).name(QColor::HexArgb);
}

} // namespace

// An empty folder means the running program's own folder; absolutePath makes a relative folder
// absolute before paths are joined to it with '/'.
TUpdateFrm::TUpdateFrm(TEstiloComponentesUpdaterFrm &estilo, const QString &carpetaPrograma, QWidget *parent)
    : QWidget(parent), m_estilo(estilo),
      m_programa(
          QDir(carpetaPrograma.isEmpty() ? QCoreApplication::applicationDirPath() : carpetaPrograma).absolutePath())
{
    setObjectName(QStringLiteral("UpdateFrm"));
    setWindowTitle(QStringLiteral("Actualizador"));
    setFixedSize(640, 480);

    Banner = new TRectangulo(this);
    Banner->setObjectName(QStringLiteral("Banner"));
    Banner->setGeometry(0, 0, 640, 57);
    Logo = new QLabel(Banner);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setGeometry(32, 8, 177, 42);
    Logo->setScaledContents(true);
    // Text5 lies inside the banner, so the banner's fill shows behind it, and its colour is set in
    // aplicaEstilo.
    Text5 = texto(QStringLiteral("Configuración"), Banner, "Text5", 248, 8, -1, -1, 18);

    Fondo1 = new TRectangulo(this);
    Fondo1->setObjectName(QStringLiteral("Fondo1"));
    Fondo1->setGeometry(0, 57, 640, 480 - 57);
    auto *columna = new QWidget(Fondo1);
    columna->setObjectName(QStringLiteral("Columna"));
    // The 497-pixel column is centred at x = (640 - 497) / 2 = 71, and every child below is placed
    // relative to it.
    columna->setGeometry((640 - 497) / 2, 0, 497, 480 - 57);

    Image7 = new QLabel(columna);
    Image7->setObjectName(QStringLiteral("Image7"));
    Image7->setGeometry(24, 32, 25, 25);
    Image7->setScaledContents(true);
    Text9 = texto(QStringLiteral("Bienvenido"), columna, "Text9", 56, 32, -1, -1, 17);
    Text4 = texto(QStringLiteral("Bienvenido al actualizador de su sistema de facturación, aquí encontrará la última "
                                 "actualización disponible."),
                  columna, "Text4", 24, 65, 449, 40);
    Text4->setWordWrap(true);
    CornerButton1 = boton(QStringLiteral("Buscar Actualización"), columna, "CornerButton1", 24, 112, 137);
    Text2 = texto(QStringLiteral("Versión Actual del Sistema:"), columna, "Text2", 24, 144);
    Text3 = texto(QString(), columna, "Text3", 208, 144, 180, 20);
    Text6 = texto(QStringLiteral("Última Versión del Sistema:"), columna, "Text6", 24, 168);
    Text7 = texto(QString(), columna, "Text7", 208, 168, 180, 20);
    CornerButton16 = boton(QStringLiteral("Actualizar"), columna, "CornerButton16", 400, 168, 79);
    ListBox1 = new QListWidget(columna);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(24, 192, 457, 105);

    // Grouping the caption, status line and bar lets them hide and show together; they stay hidden
    // until an update starts.
    Text8 = new QWidget(columna);
    Text8->setObjectName(QStringLiteral("Text8"));
    Text8->setGeometry(24, 304, 457, 65);
    Text10 = texto(QStringLiteral("Progreso"), Text8, "Text10", 8, 2);
    Text11 = texto(QString(), Text8, "Text11", 32, 22, 393, 18);
    ProgressBar1 = new QProgressBar(Text8);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(32, 40, 393, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    Text8->hide();

    CornerButton2 = boton(QStringLiteral("Salir"), columna, "CornerButton2", 400, 376, 81);

    connect(CornerButton1, &QPushButton::clicked, this, &TUpdateFrm::CornerButton1Click);
    connect(CornerButton16, &QPushButton::clicked, this, &TUpdateFrm::CornerButton16Click);
    connect(CornerButton2, &QPushButton::clicked, this, &QWidget::close);

    // screen() can be null before the widget is placed, and then the window keeps its default
    // position. Otherwise the available area's centre minus the window's own centre (about 320,
    // 240) puts the window in the middle.
    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
}

// QPointer reads null if the worker already deleted itself, and deleting null does nothing.
TUpdateFrm::~TUpdateFrm()
{
    // A running pass stops its download; an extraction under way finishes.
    delete UpdateHilo.data();
}

void TUpdateFrm::showEvent(QShowEvent *evento)
{
    // Calling FormShow on every show, not only the first, reloads the settings and resets the
    // progress state each time.
    QWidget::showEvent(evento);
    FormShow();
}

void TUpdateFrm::FormShow()
{
    updatePath = getUpdatePath();
    updateName = getUpdateName();
    nombreSistema = getSistema();
    listaColores = getColores();
    cargaImagen(QStringLiteral("LogoBanner"), Logo);
    cargaImagen(QStringLiteral("bandera"), Image7);
    // This must follow getColores, since the banner and text colours come from `listaColores`.
    aplicaEstilo();
    // The installed version is read from the Tabulo executable in the program folder.
    Text3->setText(versionDeArchivo(m_programa + QLatin1Char('/') + TABULO_EXE));
    // "Actualizar" stays off until a search finds a different version.
    CornerButton16->setEnabled(false);
    Text11->clear();
    ProgressBar1->setValue(0);
}

void TUpdateFrm::aplicaEstilo()
{
    Fondo1->setRelleno(m_estilo.getRectangleGradient());
    Banner->setRelleno(m_estilo.getBanner(listaColores));
    const QString estiloBoton = m_estilo.getButtonStyle();
    // White text only on the styled buttons: on the default look it would not show.
    const QString hoja = estiloBoton.isEmpty()
                             ? QString()
                             : estiloBoton
                                   + QStringLiteral("QPushButton{color:%1;}")
                                         .arg(colorTexto(listaColores, QStringLiteral("TextoBlanco")));
    // All three buttons get the same sheet; an empty one clears any earlier styling.
    for (QPushButton *b : {CornerButton1, CornerButton16, CornerButton2})
        b->setStyleSheet(hoja);
    Text5->setStyleSheet(QStringLiteral("color:%1;").arg(colorTexto(listaColores, QStringLiteral("TextoBlanco"))));
    Text4->setStyleSheet(QStringLiteral("color:%1;").arg(colorTexto(listaColores, QStringLiteral("TextoSubtitulos"))));
}

void TUpdateFrm::CornerButton1Click()
{
    Text8->hide();
    // The update folder under the program folder is created before anything is fetched.
    Privado::creaCarpeta(m_programa + QLatin1Char('/') + UPDATE_PATH);
    // descarga returns its result directly, so the button stays greyed for the whole fetch.
    CornerButton1->setEnabled(false);
    // The URL is the plain concatenation of `updatePath` and `updateName`, so a path without a
    // trailing separator runs straight into the name.
    const auto lista = ListaVersiones::descarga(QUrl(updatePath + updateName));
    CornerButton1->setEnabled(true);
    if (!lista.exito) {
        TDialogos::actual().mensaje(ERR_ACTUALIZA_LISTA.arg(lista.error), this);
        return;
    }
    // Only the newest block is listed, and its first line carries the version shown in Text7.
    const QStringList bloque = ListaVersiones::bloqueMasReciente(lista.lineas);
    if (bloque.isEmpty()) {
        TDialogos::actual().mensaje(ERR_ACTUALIZA_SIN_VERSION, this);
        return;
    }
    ListBox1->clear();
    ListBox1->addItems(bloque);
    Text7->setText(ListaVersiones::versionDeLinea(bloque.first()));
    // A second pass must not run over one under way.
    const bool difiere = ListaVersiones::recorta(Text7->text()) != ListaVersiones::recorta(Text3->text());
    CornerButton16->setEnabled(difiere && !UpdateHilo);
    Text11->clear();
    ProgressBar1->setValue(0);
}

void TUpdateFrm::CornerButton16Click()
{
    // Further clicks are ignored while a pass is running.
    if (UpdateHilo)
        return;
    Text8->show();
    CornerButton16->setEnabled(false);
    Text11->clear();
    ProgressBar1->setValue(0);

    // The worker gets the trimmed version, not the label's text, and this window as its parent.
    auto *hilo = new TUpdateHilo(ListaVersiones::recorta(Text7->text()), updatePath, nombreSistema, m_programa, this);
    connect(hilo, &TUpdateHilo::progreso, this, [this](int valor) {
        ProgressBar1->setValue(valor);
        // The label shows the bar's value rather than `valor`, so a value outside 0–100, which the
        // bar ignores, leaves the text consistent with the bar.
        Text11->setText(QString::number(ProgressBar1->value()) + QStringLiteral(" %"));
    });
    connect(hilo, &TUpdateHilo::terminado, this, [this](bool exito, const QString &mensaje) {
        // A long reason is cut to the line; whole in its tip and in the message box.
        Text11->setText(Text11->fontMetrics().elidedText(mensaje, Qt::ElideRight, Text11->width()));
        Text11->setToolTip(mensaje);
        if (!exito)
            TDialogos::actual().mensaje(mensaje, this);
        else // the installed version is now the new one: not offered again
            Text3->setText(versionDeArchivo(m_programa + QLatin1Char('/') + TABULO_EXE));
        emit actualizacionTerminada(exito);
    });
    // The thread deletes itself once its run ends; the QPointer then reads null, which allows a
    // new pass.
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // The pointer is stored before start, so the guard above already sees the worker.
    UpdateHilo = hilo;
    hilo->start();
}
