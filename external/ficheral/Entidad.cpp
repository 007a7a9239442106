/*
 * Maps TEntidad objects onto rows of an Esquema::Tabla, one QVariant per column. Registro::guarda
 * writes with UPDATE or INSERT … RETURNING, busca builds a SELECT with joins and conditions, borra
 * deletes, llena copies a row in, and cargaEnlaces follows foreign keys level by level. Decimals
 * cross to and from the engine as text, and null parameters are typed by column. Every statement
 * goes through TConexionSesion::prepara, so inside a transaction each SQL text is prepared once.
 * After a write, guarda rereads the row only when some value might come back changed.
 */
#include "Entidad.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using Esquema::Tipo;

namespace {

// Keys and references: the generators start at 1, so 0 or less means "none"
// and is stored as NULL (a 0 would break the declared foreign keys).
bool esReferencia(const Esquema::Tabla &t, int i)
{
    // A reference is the key column, any column whose name ends in FK, or ULTIMAMODIFICACIONPOR.
    const QLatin1String n(t.columnas[i].nombre);
    return i == t.indiceClave || n.endsWith(QLatin1String("FK")) || n == QLatin1String("ULTIMAMODIFICACIONPOR");
}

// DECIMAL values travel as text in both directions so that no digit goes
// through a double.
QString expresionLectura(const Esquema::Tabla &t, int i, const QString &alias)
{
    const auto &c = t.columnas[i];
    const QString n = alias + QLatin1Char('.') + QLatin1String(c.nombre);
    if (c.tipo == Tipo::Decimal)
        return QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(n);
    return n;
}

// Matches expresionLectura: decimal parameters are bound as text and cast by the engine, so no
// digit goes through a double.
QString parametro(const Esquema::Columna &c)
{
    if (c.tipo == Tipo::Decimal)
        return QStringLiteral("CAST(? AS VARCHAR(40))");
    return QStringLiteral("?");
}

// A null parameter still carries the column's type, so the driver binds a typed NULL; for example,
// a null Entero becomes a null int.
QVariant aParametro(const Esquema::Columna &c, const QVariant &v)
{
    if (!v.isNull())
        return v;
    switch (c.tipo) {
    case Tipo::Entero: return QVariant(QMetaType::fromType<int>());
    case Tipo::Texto:
    case Tipo::Decimal: return QVariant(QMetaType::fromType<QString>());
    case Tipo::Blob: return QVariant(QMetaType::fromType<QByteArray>());
    case Tipo::Fecha: return QVariant(QMetaType::fromType<QDate>());
    case Tipo::Hora: return QVariant(QMetaType::fromType<QTime>());
    case Tipo::FechaHora: return QVariant(QMetaType::fromType<QDateTime>());
    case Tipo::Flotante: return QVariant(QMetaType::fromType<double>());
    }
    return v;
}

// Gives each column one fixed C++ type whatever the driver returned. Decimals arrive as text
// because of the CAST in expresionLectura.
QVariant deFila(const Esquema::Columna &c, const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (c.tipo) {
    case Tipo::Entero: return v.toInt();
    case Tipo::Texto:
    case Tipo::Decimal: return v.toString();
    case Tipo::Blob: return v.toByteArray();
    case Tipo::Fecha: return v.toDate();
    case Tipo::Hora: return v.toTime();
    case Tipo::FechaHora: return v.toDateTime();
    case Tipo::Flotante: return v.toDouble();
    }
    return v;
}

// The exact decimal text of `texto` with the column's scale; empty when it is not a number.
QString normalizaDecimal(const Esquema::Columna &c, QString texto)
{
    texto = texto.trimmed();
    bool negativo = false;
    if (texto.startsWith(QLatin1Char('-')) || texto.startsWith(QLatin1Char('+'))) {
        negativo = texto.startsWith(QLatin1Char('-'));
        texto.remove(0, 1);
    }
    const qsizetype punto = texto.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? texto : texto.left(punto);
    QString fraccion = punto < 0 ? QString() : texto.mid(punto + 1);
    if (entera.isEmpty() && fraccion.isEmpty())
        return {};
    // isDigit alone would accept digits from other scripts; the upper bound rejects them.
    for (const QChar ch : entera + fraccion)
        if (!ch.isDigit() || ch.unicode() > '9')
            return {};
    if (entera.isEmpty())
        entera = QStringLiteral("0");
    // Rounding beyond the scale is left to the engine: keep every digit given.
    if (fraccion.size() < c.escala)
        fraccion += QString(c.escala - fraccion.size(), QLatin1Char('0'));
    QString r = entera;
    if (!fraccion.isEmpty())
        r += QLatin1Char('.') + fraccion;
    return negativo ? QLatin1Char('-') + r : r;
}

// Texts are stored as UTF-8 bytes in columns of character set NONE.
bool cabe(const Esquema::Columna &c, const QVariant &v)
{
    // Counts UTF-8 bytes, so "ñ" takes 2 of the length. Values that are not text always fit.
    return c.tipo != Tipo::Texto || v.isNull() || v.toString().toUtf8().size() <= c.longitud;
}

// True when the engine would give `v` back exactly as it is held (no trigger
// changes a stored value: the _BI triggers only number the key).
bool vuelveIgual(const Esquema::Columna &c, const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (c.tipo) {
    case Tipo::Entero: return v.metaType() == QMetaType::fromType<int>();
    case Tipo::Texto: return v.metaType() == QMetaType::fromType<QString>();
    case Tipo::Blob: return v.metaType() == QMetaType::fromType<QByteArray>() && !v.toByteArray().isEmpty();
    case Tipo::Fecha: return v.metaType() == QMetaType::fromType<QDate>();
    case Tipo::Hora: return v.metaType() == QMetaType::fromType<QTime>();
    case Tipo::FechaHora:
        // The engine keeps the wall-clock time and gives it back as local time.
        return v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().timeSpec() == Qt::LocalTime;
    case Tipo::Flotante: {
        // FLOAT columns keep single precision.
        if (v.metaType() != QMetaType::fromType<double>())
            return false;
        const double d = v.toDouble();
        // True for 0.5; false for 0.1, which single precision cannot hold exactly.
        return double(float(d)) == d;
    }
    case Tipo::Decimal: {
        // The engine's text: no sign for zero, no leading zeros, exactly the column's scale.
        if (v.metaType() != QMetaType::fromType<QString>())
            return false;
        const QString t = v.toString();
        const qsizetype inicio = t.startsWith(QLatin1Char('-')) ? 1 : 0;
        const qsizetype punto = t.indexOf(QLatin1Char('.'));
        const qsizetype finEntera = punto < 0 ? t.size() : punto;
        if (finEntera == inicio || (finEntera - inicio > 1 && t.at(inicio) == QLatin1Char('0')))
            return false;
        if (c.escala == 0 ? punto >= 0 : t.size() - punto - 1 != c.escala)
            return false;
        bool cero = true;
        for (qsizetype i = inicio; i < t.size(); ++i) {
            if (i == punto)
                continue;
            const char16_t ch = t.at(i).unicode();
            if (ch < u'0' || ch > u'9')
                return false;
            cero = cero && ch == u'0';
        }
        return !(cero && inicio == 1);
    }
    }
    return false;
}

bool ejecuta(QSqlQuery &q, TConexionSesion &c, const QString &operacion)
{
    if (q.exec())
        return true;
    c.registraError(operacion, q.lastError().text());
    return false;
}

// Parameters are appended in the order their placeholders appear, and a null value adds none.
// Example: text "ab " gives "(T.X = ? AND OCTET_LENGTH(T.X) = ?)" with parameters "ab " and 3.
QString textoCondiciones(const std::vector<Registro::Condicion> &cond, QVariantList &params)
{
    QStringList partes;
    for (const auto &k : cond) {
        const auto &col = k.tabla->columnas[k.columna];
        const QString n = k.alias + QLatin1Char('.') + QLatin1String(col.nombre);
        if (k.valor.isNull()) {
            partes << n + QStringLiteral(" IS NULL");
        } else if (col.tipo == Tipo::Decimal) {
            // Compared as numbers of the column's own type.
            partes << n
                          + QStringLiteral(" = CAST(CAST(? AS VARCHAR(40)) AS DECIMAL(%1,%2))")
                                .arg(col.precision)
                                .arg(col.escala);
            params << k.valor;
        } else if (col.tipo == Tipo::Texto) {
            // Exact: VARCHAR comparison ignores trailing blanks, the length does not.
            partes << QStringLiteral("(%1 = ? AND OCTET_LENGTH(%1) = ?)").arg(n);
            params << k.valor << int(k.valor.toString().toUtf8().size());
        } else {
            partes << n + QStringLiteral(" = ?");
            params << k.valor;
        }
    }
    return partes.join(QStringLiteral(" AND "));
}

} // namespace

// Every value starts null, one per column.
TEntidad::TEntidad(const Esquema::Tabla &tabla) : m_tabla(&tabla)
{
    m_valores.resize(tabla.numColumnas);
}

TEntidad::~TEntidad() = default;

// Indexes out of range are ignored silently.
void TEntidad::asigna(int columna, const QVariant &v)
{
    if (columna >= 0 && columna < m_valores.size())
        m_valores[columna] = v;
}

// A null value or an index out of range reads as 0.
int TEntidad::entero(int i) const
{
    return m_valores.value(i).toInt();
}

// For a reference, 0 or less is stored as NULL. A linked object is dropped unless it has a key
// equal to `v`: linked to key 5, setting 7 drops the link, and setting 5 keeps it.
void TEntidad::asignaEntero(int i, int v)
{
    if (esReferencia(*m_tabla, i) && v <= 0) {
        asigna(i, QVariant());
    } else {
        asigna(i, v);
    }
    // A reference set by its number no longer follows another object.
    const auto e = m_enlazados.value(i);
    if (e && (!e->tieneClave() || e->clave() != v))
        m_enlazados.remove(i);
}

// Blank text clears the value to NULL.
void TEntidad::asignaDecimal(int i, const QString &v)
{
    if (v.trimmed().isEmpty()) {
        asigna(i, QVariant());
        return;
    }
    const QString n = normalizaDecimal(m_tabla->columnas[i], v);
    // Not a number: kept as given, so that saving fails loudly rather than storing something else.
    asigna(i, n.isEmpty() ? v : n);
}

void TEntidad::asignaDecimal(int i, double v)
{
    // Rounded to the column's scale; for example, 1.5 at scale 2 is stored as "1.50".
    asigna(i, QString::number(v, 'f', m_tabla->columnas[i].escala));
}

// A linked object without a key leaves the column NULL for now. guarda fills the column from the
// object's key when it is saved.
void TEntidad::enlaza(int columna, std::shared_ptr<TEntidad> e)
{
    if (e) {
        asigna(columna, e->tieneClave() ? QVariant(e->clave()) : QVariant());
        m_enlazados.insert(columna, std::move(e));
    } else {
        m_enlazados.remove(columna);
        asigna(columna, QVariant());
    }
}

namespace Registro {

QString columna(const Esquema::Tabla &t, int i)
{
    return QLatin1String(t.columnas[i].nombre);
}

// Overwrites every value of `e` with the stored row found by its key.
static bool lee(TEntidad &e, TConexionSesion &c)
{
    const auto &t = e.tabla();
    const auto filas = busca(c, t, {}, {{QStringLiteral("T"), &t, t.indiceClave, e.clave()}}, false, 1);
    if (filas.empty())
        return false;
    llena(e, filas.front());
    return true;
}

// The order matters. References are refreshed first, so antesDeGuardar sees current keys and may
// still change values. The audit time is then set, and validation runs last on the final values.
// It is followed by the write, a reread if needed, and despuesDeGuardar.
bool guarda(TEntidad &e, TConexionSesion &c)
{
    QSqlDatabase db = c.baseDatos();
    if (!db.isOpen())
        return false;
    const auto &t = e.tabla();

    // References follow the objects they were given as (these may have been stored since).
    for (const int col : e.columnasEnlazadas()) {
        const auto obj = e.enlazado(col);
        e.asigna(col, obj && obj->tieneClave() ? QVariant(obj->clave()) : QVariant());
    }
    if (!e.antesDeGuardar(c))
        return false;
    // The audit time is the time of this write.
    for (int i = 0; i < t.numColumnas; ++i) {
        // Matched by column name. A Fecha column gets only the date. The local QDateTime passes
        // vuelveIgual, so it alone does not force a reread.
        if (qstrcmp(t.columnas[i].nombre, "FECHAMODIFICACION") == 0) {
            const QDateTime ahora = QDateTime::currentDateTime();
            e.asigna(i, t.columnas[i].tipo == Tipo::Fecha ? QVariant(ahora.date()) : QVariant(ahora));
        }
    }

    const QString nombreTabla = QLatin1String(t.nombre);
    const QString clave = QLatin1String(t.clave().nombre);
    // Checked here because the driver would silently cut a long text and send
    // 0 for a missing value of a NOT NULL column.
    for (int i = 0; i < t.numColumnas; ++i) {
        const auto &col = t.columnas[i];
        const QString donde = nombreTabla + QLatin1Char('.') + QLatin1String(col.nombre);
        if (!cabe(col, e.valor(i))) {
            c.registraError(QStringLiteral("guardar en ") + nombreTabla,
                            donde + QStringLiteral(": texto más largo que la columna"));
            return false;
        }
        // The key is exempt: without one, the insert leaves it to the trigger.
        if (col.noNulo && i != t.indiceClave && e.esNulo(i)) {
            c.registraError(QStringLiteral("guardar en ") + nombreTabla, donde + QStringLiteral(": falta el valor"));
            return false;
        }
    }
    bool insertar = !e.tieneClave();
    if (!insertar) {
        QStringList sets;
        QVariantList params;
        for (int i = 0; i < t.numColumnas; ++i) {
            if (i == t.indiceClave)
                continue;
            sets << QLatin1String(t.columnas[i].nombre) + QStringLiteral(" = ") + parametro(t.columnas[i]);
            params << aParametro(t.columnas[i], e.valor(i));
        }
        QString error;
        const auto pq = c.prepara(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(nombreTabla, sets.join(QStringLiteral(", ")), clave),
            error);
        if (!pq) {
            c.registraError(QStringLiteral("actualizar ") + nombreTabla, error);
            return false;
        }
        QSqlQuery &q = *pq;
        for (const auto &p : std::as_const(params))
            q.addBindValue(p);
        // The key binds last because its placeholder follows all the SET placeholders.
        q.addBindValue(e.clave());
        if (!ejecuta(q, c, QStringLiteral("actualizar ") + nombreTabla))
            return false;
        // A key given for a row that does not exist yet (tables numbered by hand).
        insertar = q.numRowsAffected() == 0;
    }
    if (insertar) {
        QStringList cols, marcas;
        QVariantList params;
        for (int i = 0; i < t.numColumnas; ++i) {
            // When the key is set by hand, it is inserted as given.
            if (i == t.indiceClave && !e.tieneClave())
                continue; // numbered by the table's _BI trigger
            cols << QLatin1String(t.columnas[i].nombre);
            marcas << parametro(t.columnas[i]);
            params << aParametro(t.columnas[i], e.valor(i));
        }
        QString error;
        const auto pq = c.prepara(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                .arg(nombreTabla, cols.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")), clave),
            error);
        if (!pq) {
            c.registraError(QStringLiteral("insertar en ") + nombreTabla, error);
            return false;
        }
        QSqlQuery &q = *pq;
        for (const auto &p : std::as_const(params))
            q.addBindValue(p);
        if (!ejecuta(q, c, QStringLiteral("insertar en ") + nombreTabla))
            return false;
        // RETURNING yields one row that next() must reach. A null there means no key was produced.
        if (!q.next() || q.value(0).isNull()) {
            c.registraError(QStringLiteral("insertar en ") + nombreTabla, QStringLiteral("no se obtuvo la clave"));
            return false;
        }
        // From now on tieneClave is true, so other objects linked to this one pick up the key when
        // they are saved.
        e.asigna(t.indiceClave, q.value(0).toInt());
    }
    // Read back only when a value could come back different.
    bool igual = true;
    // Stops at the first column whose value might come back different.
    for (int i = 0; i < t.numColumnas && igual; ++i)
        igual = vuelveIgual(t.columnas[i], e.valor(i));
    if (!igual && !lee(e, c)) {
        c.registraError(QStringLiteral("releer ") + nombreTabla, QStringLiteral("el registro guardado no se encontró"));
        return false;
    }
    return e.despuesDeGuardar(c);
}

// A limite of 0 or less adds no FIRST clause. Only T's columns are selected; joins serve
// conditions on other aliases. With haciaPrincipal, the joined table's column points at T's key;
// otherwise T's column points at the joined table's key. Rows come in key order, descending on
// request.
std::vector<QList<QVariant>> busca(TConexionSesion &c, const Esquema::Tabla &t, const std::vector<Union> &uniones,
                                   const std::vector<Condicion> &condiciones, bool descendente, int limite)
{
    std::vector<QList<QVariant>> r;
    // A text longer than its column matches nothing (the driver would cut it to fit).
    for (const auto &k : condiciones)
        if (!cabe(k.tabla->columnas[k.columna], k.valor))
            return r;
    QSqlDatabase db = c.baseDatos();
    if (!db.isOpen())
        return r;
    QStringList cols;
    for (int i = 0; i < t.numColumnas; ++i)
        cols << expresionLectura(t, i, QStringLiteral("T"));
    QString sql = QStringLiteral("SELECT %1%2 FROM %3 T")
                      .arg(limite > 0 ? QStringLiteral("FIRST %1 ").arg(limite) : QString(),
                           cols.join(QStringLiteral(", ")), QLatin1String(t.nombre));
    for (const auto &u : uniones) {
        const QString a = u.alias;
        if (u.haciaPrincipal)
            sql += QStringLiteral(" JOIN %1 %2 ON %2.%3 = T.%4")
                       .arg(QLatin1String(u.tabla->nombre), a, columna(*u.tabla, u.columna),
                            QLatin1String(t.clave().nombre));
        else
            sql += QStringLiteral(" JOIN %1 %2 ON %2.%3 = T.%4")
                       .arg(QLatin1String(u.tabla->nombre), a, QLatin1String(u.tabla->clave().nombre),
                            columna(t, u.columna));
    }
    QVariantList params;
    if (!condiciones.empty())
        sql += QStringLiteral(" WHERE ") + textoCondiciones(condiciones, params);
    sql += QStringLiteral(" ORDER BY T.%1%2")
               .arg(QLatin1String(t.clave().nombre), descendente ? QStringLiteral(" DESC") : QString());
    QString error;
    const auto pq = c.prepara(sql, error);
    if (!pq) {
        c.registraError(QStringLiteral("consultar ") + QLatin1String(t.nombre), error);
        return r;
    }
    QSqlQuery &q = *pq;
    for (const auto &p : std::as_const(params))
        q.addBindValue(p);
    if (!ejecuta(q, c, QStringLiteral("consultar ") + QLatin1String(t.nombre)))
        return r;
    while (q.next()) {
        QList<QVariant> fila;
        fila.reserve(t.numColumnas);
        for (int i = 0; i < t.numColumnas; ++i)
            fila << deFila(t.columnas[i], q.value(i));
        r.push_back(std::move(fila));
    }
    return r;
}

bool borra(TConexionSesion &c, const Esquema::Tabla &t, const std::vector<Condicion> &condiciones)
{
    QSqlDatabase db = c.baseDatos();
    // Empty conditions are refused, so a whole table is never deleted.
    if (!db.isOpen() || condiciones.empty())
        return false;
    QVariantList params;
    const QString sql =
        QStringLiteral("DELETE FROM %1 T WHERE %2").arg(QLatin1String(t.nombre), textoCondiciones(condiciones, params));
    QString error;
    const auto pq = c.prepara(sql, error);
    if (!pq) {
        c.registraError(QStringLiteral("borrar de ") + QLatin1String(t.nombre), error);
        return false;
    }
    QSqlQuery &q = *pq;
    for (const auto &p : std::as_const(params))
        q.addBindValue(p);
    return ejecuta(q, c, QStringLiteral("borrar de ") + QLatin1String(t.nombre));
}

// Copies the smaller of the column count and the row size. It bypasses asignaEntero, so stored
// values are taken as they are and links are left untouched.
void llena(TEntidad &e, const QList<QVariant> &fila)
{
    const auto &t = e.tabla();
    for (int i = 0; i < t.numColumnas && i < fila.size(); ++i)
        e.asigna(i, fila.at(i));
}

// profundidad 1 loads only direct links. Null references, links already holding the same key, and
// keys with no stored row are skipped. cargaColecciones runs at every level, depth 0 included.
// Example: a TImagen at depth 2 loads its Persona, then that Persona's Contacto (with phones and
// e-mails) and Direccion, but not the Direccion's Codigopostal.
void cargaEnlaces(TEntidad &e, TConexionSesion &c, int profundidad)
{
    if (profundidad > 0) {
        for (const auto &enl : e.enlaces()) {
            if (e.esNulo(enl.columna))
                continue;
            const auto actual = e.enlazado(enl.columna);
            if (actual && actual->tieneClave() && actual->clave() == e.valor(enl.columna).toInt())
                continue;
            std::shared_ptr<TEntidad> obj = enl.crea();
            const auto &tt = obj->tabla();
            const auto filas = busca(c, tt, {}, {{QStringLiteral("T"), &tt, tt.indiceClave, e.valor(enl.columna)}},
                                     false, 1);
            if (filas.empty())
                continue;
            llena(*obj, filas.front());
            cargaEnlaces(*obj, c, profundidad - 1);
            e.enlaza(enl.columna, obj);
        }
    }
    e.cargaColecciones(c);
}

} // namespace Registro
