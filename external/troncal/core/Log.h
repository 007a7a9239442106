#pragma once
#include <QString>

// Appends one time-stamped line to the log kept in `folder`.
// Levels: 1 information and progress, 3 errors. Never pass a secret.
void Log(const QString &message, int level, const QString &folder);

// File the log of `folder` is written to.
QString archivoLog(const QString &folder);
