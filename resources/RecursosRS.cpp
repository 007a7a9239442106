/*
 * Serves the package's embedded items by name, and fixed texts and colours, with no widget
 * application. Items come from the generated rows of name, start and end pointers. The static
 * registration lets other code create the class by the name "TRecursosRS".
 */
#include "RecursosRS.h"

#include "ClassRegistry.h"
#include "Errores.h"
#include "MailTemplate.h"
#include "ResourceStream.h"

#include <cstring>
#include <utility>

#include "ResourceDecls.inc"

namespace {

// An item spans inicio up to fin, with fin excluded. Names are compared against the upper-cased
// request, so only upper-case names can match.
struct Item {
    const char *nombre;
    const char *inicio;
    const char *fin;
};

const Item kItems[] = {
#include "ResourceRows.inc"
};

// Registered when the program loads. The factory returns a new object that the caller owns.
const TRegistroClase registro(QStringLiteral("TRecursosRS"), [] { return new TRecursosRS; });

} // namespace

TRecursosRS::TRecursosRS(QObject *parent) : QObject(parent) {}

QIODevice *TRecursosRS::getResource(const QString &nombreRS) const
{
    // Linear scan; the first item whose name matches wins.
    const QByteArray buscado = nombreRS.toUpper().toLatin1();
    for (const Item &item : kItems)
        if (buscado == item.nombre)
            return new TResourceStream(item.inicio, item.fin - item.inicio);
    throw EResNotFound(QStringLiteral("Resource %1 not found").arg(nombreRS));
}

QString TRecursosRS::getSistema() const
{
    return QStringLiteral("KMB|Ocelote|69135");
}

// Each call builds a new hash from the static table.
QHash<QString, quint32> TRecursosRS::getListaColores() const
{
    static const std::pair<const char *, quint32> tabla[] = {
        {"Banner", 0xFF1C1C1C},
        {"TextoBlanco", 0xFFFFFFFF},
        {"Fondo", 0xFFEBEBEB},
        {"GradienteColor2", 0xFFE8ECED},
        {"GradienteColor1", 0xFFA0A0A0},
        {"TextoSubtitulos", 0xFFFBBE00},
        {"ColorTexto", 0xFF606060},
        {"GradienteBoton1", 0xFFFFFFFF},
        {"GradienteBoton2", 0xFFF49506},
        {"BarMenu", 0xFFFBBE00},
        {"Separador", 0xFFBDBDBD},
        {"CallOut", 0xFF878787},
        {"Seccion", 0xFF3C3C3C},
        {"Rojo", 0xFFFF0000},
        {"Negro", 0xFF000000},
        {"Blanco", 0xFFFFFFFF},
        {"BannerGradiente", 0xFFFFFFFF},
        {"BotonSeleccionado", 0xFFFBBE00},
        {"BarraPeriodo", 0xFFFBBE00},
        {"TextoMenu", 0xFFFFFFFF},
        {"TextoMenuLateral", 0xFFFFFFFF},
        {"TextoMenuLateralSeleccionado", 0xFFFFFFFF},
        {"EncabezadoGrid", 0xFF64C7EE},
        {"TextoAzul", 0xFF26ABE3},
        {"TextoNaranja", 0xFFF6921E},
        {"TextoTitulo", 0xFF000000},
        {"TextoSeccion", 0xFFF6921E},
        {"TextoURL", 0xFF26ABE3},
    };
    QHash<QString, quint32> colores;
    colores.reserve(int(std::size(tabla)));
    for (const auto &[clave, argb] : tabla)
        colores.insert(QString::fromLatin1(clave), argb);
    return colores;
}

QString TRecursosRS::getURLCartaManifiesto() const
{
    return QStringLiteral("https://www.ocelote.mx/ManifiestoSAT/Default.aspx?RFC=[RFC]&TC=2&Cli=[CLIENTE]&T=[HASH]");
}

QString TRecursosRS::getTokenCartaManifiesto() const
{
    return QStringLiteral("2|[RFC]|[CLIENTE]|Rb8%kuTorna!Px");
}

QString TRecursosRS::getMarcaMail() const
{
    return QStringLiteral("no-responder@ocelote.mx");
}

QString TRecursosRS::getMailHTML() const
{
    // Decoded as UTF-8 because the template contains accented characters.
    return QString::fromUtf8(kMailHTML);
}
