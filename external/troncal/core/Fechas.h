#pragma once
// The one reader of the SAT's date and date-time texts, used by every layer
// that stores them.
#include <QDate>
#include <QDateTime>
#include <QString>

// "yyyy-MM-dd", optionally followed by "T" (or blanks) and "hh:mm",
// "hh:mm:ss" or "hh:mm:ss.fff…"; a date alone reads as midnight. Fractions
// beyond milliseconds are cut; a zone designator ("Z", "-06:00") is allowed
// and ignored: the document's own clock time is stored. Blanks around the
// text are ignored. Raises EConvertError on any other text.
QDateTime convierteFechaHora(const QString &texto);
// "yyyy-MM-dd" alone; raises EConvertError on any other text.
QDate convierteFecha(const QString &texto);
