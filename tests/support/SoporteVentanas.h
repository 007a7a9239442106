#pragma once
// Helpers of the tests that drive windows (TabuloTestSupportGui): only those
// tests link Qt Widgets.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace Soporte {

// The child of `dentro` of that type and object name. A missing one (or a
// missing `dentro`) stops the test there, naming it, rather than failing later
// on a null pointer.
template <class T>
T *control(const QObject *dentro, const QString &nombre)
{
    T *c = dentro ? dentro->findChild<T *>(nombre) : nullptr;
    if (!c)
        qFatal("no control %s", qPrintable(nombre));
    return c;
}

} // namespace Soporte
