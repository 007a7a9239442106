#pragma once
// The keys the invoice window's picker offers for a line: the SAT's units
// (c_ClaveUnidad, in force today) and the product keys of the company's own
// products (the SAT's product catalogue is not shipped; see the README).
#include <QList>
#include <QString>

class TCatalogosCfdi40;
class TConexionSesion;

namespace ClavesSat {

struct TClave {
    QString clave;
    QString texto;
};

// Units in force whose key or name holds `texto` (case and accents aside),
// at most `cuantos`: the key or the name itself first, then the names that
// start with the text, then the others, each by key. An empty text lists from the first.
QList<TClave> unidades(const TCatalogosCfdi40 &catalogos, const QString &texto, int cuantos);

// The product keys of the company's products whose key or the product's
// description holds `texto`, each with one such description, by key, at
// most `cuantos`. Needs the Productos right; raises TError as Productos does.
QList<TClave> productos(TConexionSesion &c, int idNegocio, const QString &texto, int cuantos);

} // namespace ClavesSat
