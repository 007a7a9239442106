#pragma once
#include <QString>

// Published forms of identifiers that come from outside (certificates,
// archives, XML files). They are checked before they name a folder or file.

// RFC: 3 letters (legal person) or 4 (natural person), including Ñ and &,
// six digits of the date and a three-character check code.
bool esRfcValido(const QString &rfc);

// UUID of a stamp: 8-4-4-4-12 hexadecimal digits.
bool esUuidValido(const QString &uuid);
