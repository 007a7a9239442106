#pragma once
#include <QString>

#include <array>

// The permissions of a user in a company, as the user-company link keeps them
// (encrypted): RFC + USR_PASS, then the eight flags "-1" granted / "0" denied
// in CODIGO_ order (Bridge Txt, Reportes, Productos, Nómina, Facturación,
// Clientes, Respaldos, Permisos), then four "TRUE" fields.
namespace Permisos {

constexpr int NUMERO = 8;
using Banderas = std::array<bool, NUMERO>;

// The plain string.
QString cadena(const QString &rfc, const Banderas &banderas);
// Fields 1 to 8 of a plain string ("-1" and "TRUE" grant, anything else denies).
Banderas lee(const QString &cadenaPlana);
// The same on the stored (encrypted) form; all denied when it cannot be read.
Banderas leeCifrada(const QString &cifrada);

} // namespace Permisos
