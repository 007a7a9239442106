#include "StyleFrm.h"

#include <QLinearGradient>
#include <QStyle>
#include <QWidget>

#include <memory>

namespace {
std::unique_ptr<TStyleFrm> &unico()
{
    static std::unique_ptr<TStyleFrm> s;
    return s;
}
const char *const kPropiedadError = "tabuloError";
} // namespace

bool TStyleFrm::existe()
{
    return unico() != nullptr;
}

TStyleFrm &TStyleFrm::instancia()
{
    if (!unico())
        unico() = std::make_unique<TStyleFrm>();
    return *unico();
}

QColor TStyleFrm::color(const QString &clave, const QColor &porDefecto) const
{
    const auto it = m_colores.constFind(clave);
    return it == m_colores.cend() ? porDefecto : QColor::fromRgba(*it);
}

bool TStyleFrm::esMarca(const QString &claveMarca) const
{
    // The brand styles belong to system code KMB; any other code gets the
    // neutral grey look.
    return claveMarca.compare(QLatin1String("KMB"), Qt::CaseInsensitive) == 0;
}

QString TStyleFrm::hex(const QString &clave, const QColor &porDefecto) const
{
    return color(clave, porDefecto).name(QColor::HexRgb);
}

QString TStyleFrm::getButtonStyle(const QString &claveMarca) const
{
    const QString arriba = esMarca(claveMarca) ? hex(QStringLiteral("GradienteBoton1"), Qt::white)
                                               : QStringLiteral("#fafafa");
    const QString abajo = esMarca(claveMarca) ? hex(QStringLiteral("GradienteBoton2"), QColor(0xF4, 0x95, 0x06))
                                              : QStringLiteral("#c8c8c8");
    const QString texto = hex(QStringLiteral("ColorTexto"), QColor(0x60, 0x60, 0x60));
    return QStringLiteral("QPushButton{border:1px solid %3;border-radius:4px;padding:4px 14px;color:%4;"
                          "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %1,stop:1 %2);}"
                          "QPushButton:hover{background:%2;color:#ffffff;}"
                          "QPushButton:pressed{background:%3;color:#ffffff;}"
                          "QPushButton:disabled{background:#e0e0e0;color:#a0a0a0;border-color:#c8c8c8;}")
        .arg(arriba, abajo, QColor(abajo).darker(115).name(), texto);
}

QString TStyleFrm::getButtonFactStyle(const QString &claveMarca) const
{
    const QString fondo = esMarca(claveMarca) ? hex(QStringLiteral("TextoNaranja"), QColor(0xF6, 0x92, 0x1E))
                                              : QStringLiteral("#808080");
    return QStringLiteral("QPushButton{border:none;border-radius:4px;padding:6px 18px;color:#ffffff;font-weight:bold;"
                          "background:%1;}"
                          "QPushButton:hover{background:%2;}"
                          "QPushButton:disabled{background:#c8c8c8;}")
        .arg(fondo, QColor(fondo).darker(112).name());
}

QBrush TStyleFrm::getBannerGradient(const QString &claveMarca) const
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    if (esMarca(claveMarca)) {
        g.setColorAt(0, color(QStringLiteral("Seccion"), QColor(0x3C, 0x3C, 0x3C)));
        g.setColorAt(1, color(QStringLiteral("Banner"), QColor(0x1C, 0x1C, 0x1C)));
    } else {
        g.setColorAt(0, QColor(0x70, 0x70, 0x70));
        g.setColorAt(1, QColor(0x40, 0x40, 0x40));
    }
    return QBrush(g);
}

QBrush TStyleFrm::getRectangleGradient(const QString &claveMarca) const
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    if (esMarca(claveMarca)) {
        g.setColorAt(0, color(QStringLiteral("GradienteColor2"), QColor(0xE8, 0xEC, 0xED)));
        g.setColorAt(1, color(QStringLiteral("Fondo"), QColor(0xEB, 0xEB, 0xEB)));
    } else {
        g.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
        g.setColorAt(1, QColor(0xE4, 0xE4, 0xE4));
    }
    return QBrush(g);
}

void TStyleFrm::marcaError(QWidget *campo, bool error)
{
    if (!campo || tieneError(campo) == error)
        return;
    campo->setProperty(kPropiedadError, error);
    // A red frame that leaves the rest of the field's look alone.
    const QString marca = QStringLiteral("border:1px solid #ff0000;");
    QString hoja = campo->styleSheet();
    if (error)
        hoja += marca;
    else
        hoja.remove(marca);
    campo->setStyleSheet(hoja);
    campo->style()->unpolish(campo);
    campo->style()->polish(campo);
}

bool TStyleFrm::tieneError(const QWidget *campo)
{
    return campo && campo->property(kPropiedadError).toBool();
}
