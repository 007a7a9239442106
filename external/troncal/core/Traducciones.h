#pragma once
#include <QString>

class QCoreApplication;

// Spanish for everything Qt itself shows (standard buttons, file dialogs,
// network and file errors) and the es-MX locale as the default, so dates and
// numbers Qt writes are Mexican Spanish. Every program with windows calls it
// right after creating its application object, before any window exists.
// Qt's catalogue comes from Qt's translations folder (Debian's
// qt6-translations-l10n). Without it the locale is still set and the program
// goes on with Qt's English; false then, with the reason in `motivo`.
bool instalaTraducciones(QCoreApplication &app, QString *motivo = nullptr);
