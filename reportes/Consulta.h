#pragma once
// What the reports' queries share: the filter as SQL conditions with their
// values bound (never spliced into the text), the SAT status tag, amounts.
#include "Documentos.h"

#include <QVariantList>

class TConexionSesion;

namespace Reportes::Consulta {

// FROM and joins every document query uses: C the document, D the client's
// fiscal data, E the SAT status kept for it.
extern const QString DESDE_DOCUMENTOS;
// Statuses of a document in force (cancellation asked but not done included).
extern const QString EN_VIGOR;

struct TCondiciones {
    QString sql; // " AND …" for each condition
    QVariantList valores;
    void agrega(const QString &condicion, const QVariantList &v = {})
    {
        sql += QStringLiteral(" AND ") + condicion;
        valores += v;
    }
};

// A part of the receiver's RFC or name (D the fiscal data), any letter case;
// `otra`, with one "?" for the text, is one more way to match it.
void condicionPersona(TCondiciones &w, const QString &texto, const QString &otra = QString());
// The filter on C and D.
TCondiciones condiciones(const TFiltro &filtro);
// The condition of a status choice on the column given.
QString condicionSituacion(Situacion s, const QString &columna);
// Issue dates from `desde` and before the day after `hasta`, on the column given.
void condicionFechas(TCondiciones &w, const QDate &desde, const QDate &hasta, const QString &columna);

// The company's ETIQUETA for the SAT status; 0 when there is none and
// `crea` is false. Created in the caller's transaction otherwise.
int etiquetaSat(TConexionSesion &c, int idNegocio, bool crea);
// "Estado|EsCancelable|EstatusCancelacion|ValidacionEFOS" and back.
QString valorSat(const TEstadoGuardado &e);
TEstadoGuardado estadoSat(const QVariant &valor, const QVariant &fecha);

// A stored amount (DECIMAL read exactly as text); zero for NULL.
TDecimal importe(const QVariant &v);

} // namespace Reportes::Consulta
