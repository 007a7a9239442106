/*
 * Builds the candidate lists for the key picker. unidades ranks the catalogue's current unit rows
 * against text folded for case and accents. productos asks the database for the product keys used
 * on the company's own product lines.
 */
#include "ClavesSat.h"

#include "CatalogosCfdi40.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Sistema.h"

#include <QSqlQuery>

namespace {

// Lower case without accents: "Kilogramo" is found by "kilógramo" and the reverse.
QString llano(const QString &texto)
{
    // NFD splits an accented letter into its base letter plus a combining mark, and the marks are
    // dropped, so "ó" becomes "o" before lower-casing.
    QString r;
    for (const QChar ch : texto.normalized(QString::NormalizationForm_D))
        if (ch.category() != QChar::Mark_NonSpacing)
            r += ch.toLower();
    return r;
}

} // namespace

namespace ClavesSat {

QList<TClave> unidades(const TCatalogosCfdi40 &catalogos, const QString &texto, int cuantos)
{
    // The key or the name itself first, then names that start with the text, then the rest.
    const QString buscado = llano(texto.trimmed());
    QList<std::pair<int, TClave>> halladas;
    for (const auto &f : catalogos.vigentes(TCatalogosCfdi40::Catalogo::ClaveUnidad, QDate::currentDate())) {
        const QString clave = llano(f.clave), nombre = llano(f.texto);
        // The rank is 0 for the exact key, and every unit gets 0 when the search is empty. It is 1
        // for the exact name, 2 for a name that starts with the text and 3 for a substring of
        // either. A row left at 4 matched nothing and is not kept.
        int rango = 4;
        if (buscado.isEmpty() || clave == buscado)
            rango = 0;
        else if (nombre == buscado)
            rango = 1;
        else if (nombre.startsWith(buscado))
            rango = 2;
        else if (clave.contains(buscado) || nombre.contains(buscado))
            rango = 3;
        if (rango < 4)
            halladas.append({rango, TClave{f.clave, f.texto}});
    }
    // The sort is stable, so rows of equal rank keep the order vigentes returned them in.
    std::stable_sort(halladas.begin(), halladas.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TClave> r;
    for (const auto &[rango, clave] : std::as_const(halladas)) {
        // With cuantos at 0 or less this breaks at once and returns an empty list.
        if (r.size() >= cuantos)
            break;
        r.append(clave);
    }
    return r;
}

QList<TClave> productos(TConexionSesion &c, int idNegocio, const QString &texto, int cuantos)
{
    // The invoice window's list: whoever issues may read the keys.
    Sistema::exigePermiso(Constantes::CODIGO_FACTURACION, idNegocio);
    const QString buscado = texto.trimmed();
    // MIN picks one description per code, so GROUP BY gives one row per key. CONTAINING is
    // Firebird's case-insensitive substring test, matched against either the code or a
    // description.
    QString sql = QStringLiteral("SELECT P.CODIGO, MIN(C.DESCRIPCION) FROM CONCEPTO C "
                                 "JOIN CLAVEPRODSERV P ON P.IDCLAVEPRODSERV = C.IDCLAVEPRODSERVFK "
                                 "WHERE C.IDNEGOCIOFK = ? AND P.CODIGO IS NOT NULL");
    QVariantList valores{idNegocio};
    if (!buscado.isEmpty()) {
        sql += QStringLiteral(" AND (P.CODIGO CONTAINING ? OR C.DESCRIPCION CONTAINING ?)");
        valores << buscado << buscado;
    }
    sql += QStringLiteral(" GROUP BY P.CODIGO ORDER BY P.CODIGO ROWS ?");
    // ROWS needs at least 1, so a cuantos of 0 or less still returns up to one key, whereas
    // unidades returns none in that case.
    valores << std::max(1, cuantos);
    const auto q = c.ejecuta(sql, valores, QStringLiteral("No se pudieron leer las claves de los productos: %1"));
    QList<TClave> r;
    while (q->next())
        r.append({q->value(0).toString(), q->value(1).toString()});
    return r;
}

} // namespace ClavesSat
