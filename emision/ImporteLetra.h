#pragma once
// An amount in words, as Mexican invoices print their total:
//   MXN:   "MIL DOSCIENTOS TREINTA Y CUATRO PESOS 56/100 M.N."
//          "UN PESO 00/100 M.N.", "UN MILLÓN DE PESOS 00/100 M.N."
//   other: the words, the cents over 100 and the ISO code, then the SAT's
//          name of the currency (c_Moneda) in parentheses:
//          "MIL DOSCIENTOS TREINTA Y CUATRO 56/100 USD (DÓLAR AMERICANO)".
// The SAT's names are singular and some are not a noun ("Zimbabwe Dólar"),
// so they are not put in agreement with the number: the code is the unit and
// the name says which currency it is. Without a name, the code alone.
// The fraction has the currency's decimals (never fewer than two: 56/100,
// 500/1000 for dinars); the amount is first rounded half up to them.
#include "Decimal.h"

#include <QString>

namespace ImporteLetra {

QString texto(const TDecimal &importe, const QString &moneda, const QString &nombreMoneda);
// Only the words of a whole number: 21 → "VEINTIÚN" (before a noun), 0 → "CERO".
QString numero(quint64 n);

} // namespace ImporteLetra
