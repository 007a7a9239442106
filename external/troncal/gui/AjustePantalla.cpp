#include "AjustePantalla.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace AjustePantalla {

void ajusta(QWidget *ventana)
{
    if (!ventana || !ventana->isWindow())
        return;
    const QScreen *pantalla = ventana->screen() ? ventana->screen() : QGuiApplication::primaryScreen();
    if (!pantalla)
        return;
    const QRect libre = pantalla->availableGeometry();
    // The window manager's frame counts too, once the window has one.
    const QMargins marco = ventana->windowHandle() ? ventana->windowHandle()->frameMargins() : QMargins();
    const QSize cabe(libre.width() - marco.left() - marco.right(), libre.height() - marco.top() - marco.bottom());
    QSize tamano = ventana->size();
    const bool reducida = tamano.width() > cabe.width() || tamano.height() > cabe.height();
    if (reducida) {
        tamano = tamano.boundedTo(cabe).expandedTo(ventana->minimumSize());
        ventana->resize(tamano);
    }
    const QRect exterior(ventana->pos(), QSize(tamano.width() + marco.left() + marco.right(),
                                               tamano.height() + marco.top() + marco.bottom()));
    if (reducida || !libre.contains(exterior))
        ventana->move(libre.center() - exterior.center() + exterior.topLeft());
}

namespace {

class TFiltro : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Show && objeto->isWidgetType()) {
            auto *w = static_cast<QWidget *>(objeto);
            // Menus, tooltips and pop-ups place themselves by what opened them.
            if (w->isWindow()
                && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip
                     || w->windowType() == Qt::SplashScreen))
                ajusta(w);
        }
        return QObject::eventFilter(objeto, evento);
    }
};

} // namespace

void instala()
{
    static QPointer<TFiltro> filtro;
    if (filtro || !qApp)
        return;
    filtro = new TFiltro(qApp);
    qApp->installEventFilter(filtro);
}

} // namespace AjustePantalla
