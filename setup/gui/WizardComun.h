#pragma once
// The pieces the setup wizard's pages are built from, alike on every page.
#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
namespace Esquema {
struct Columna;
}

namespace WizardComun {

inline const QSize kTamanoBoton(120, 32);

// A word-wrapped text shown as written, named when `nombre` is given.
QLabel *etiqueta(const QString &texto, QWidget *padre, const char *nombre = nullptr);
// A bold heading of `puntos` pixels in the style's colour `claveColor`.
QLabel *titulo(const QString &texto, QWidget *padre, int puntos, const QString &claveColor);
// A small note in the style's text colour.
QLabel *nota(const QString &texto, QWidget *padre);
// A named box with its prompt: at most `maximo` characters when positive.
QLineEdit *campo(const QString &prompt, int maximo, QWidget *padre, const char *nombre);
// A box that fills a column of the company database: its limit is the
// column's, counted in bytes as stored.
QLineEdit *campo(const QString &prompt, const Esquema::Columna &columna, QWidget *padre, const char *nombre);
// A clickable text in the style's link colour.
QLabel *enlace(const QString &texto, QWidget *padre, const char *nombre);

} // namespace WizardComun
