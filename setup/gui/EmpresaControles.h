#pragma once
#include <QColor>
#include <QString>

#include <array>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TDireccion;

// The pieces the sections of the company configuration view are built from,
// made alike in every section, and the session values they share.
namespace EmpresaControles {

// The style's colour under `clave`, as a style-sheet name.
QString colorDe(const QString &clave, const QColor &porDefecto);
QLabel *etiqueta(const QString &texto, QWidget *padre, int puntos, bool negrita, const QString &claveColor);
QLineEdit *campo(const QString &prompt, int maximo, QWidget *padre, const char *nombre, bool soloLectura = false);
QPushButton *boton(const QString &texto, QWidget *padre, const char *nombre);
// A list chosen with the mouse only: it takes no keys.
QComboBox *lista(QWidget *padre, const char *nombre, const QString &prompt);
// A read-only grid chosen by whole rows.
QTableWidget *rejilla(QWidget *padre, const char *nombre, int columnas);

// The ten read-only address boxes: street, exterior and interior number,
// colonia, postal code, reference, locality, municipality, state, country.
using TCajasDireccion = std::array<QLineEdit *, 10>;
// Made in rows of three from `fila` of `g`, named `prefijo` + "Calle"...
TCajasDireccion cajasDireccion(QWidget *padre, QGridLayout *g, int fila, const char *prefijo);
// Empties the boxes and shows `d` in them (nothing when null).
void muestraDireccion(const TDireccion *d, const TCajasDireccion &cajas);

// The session user's id, written as the modifier of what is stored.
int modificador();
// The session company's RFC.
QString rfcEmpresa();
// Whether the session user may change the company; when not, says so.
bool administra();

} // namespace EmpresaControles
