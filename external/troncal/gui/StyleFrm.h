#pragma once
#include <QBrush>
#include <QColor>
#include <QHash>
#include <QString>

class QWidget;

// Shared look of every window: the colour dictionary of the resource package
// and the gradients and button styles of each system code. Created once, on
// first use, and shared by the whole program.
class TStyleFrm
{
public:
    using Colores = QHash<QString, quint32>;

    static bool existe();
    static TStyleFrm &instancia();

    void setColores(const Colores &colores) { m_colores = colores; }
    const Colores &colores() const { return m_colores; }
    // The colour of a key of the table; `porDefecto` when the key is unknown.
    QColor color(const QString &clave, const QColor &porDefecto = Qt::black) const;

    QString getButtonStyle(const QString &claveMarca) const;
    QString getButtonFactStyle(const QString &claveMarca) const;
    QBrush getBannerGradient(const QString &claveMarca) const;
    QBrush getRectangleGradient(const QString &claveMarca) const;

    // Error look of an input field: marked until it is entered again.
    static void marcaError(QWidget *campo, bool error);
    static bool tieneError(const QWidget *campo);

private:
    bool esMarca(const QString &claveMarca) const;
    QString hex(const QString &clave, const QColor &porDefecto) const;
    Colores m_colores;
};
