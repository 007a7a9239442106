#pragma once
#include "ConexionSesion.h"
#include "Esquema.gen.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One row of a company table. Values are kept per column as the metadata
// describes them; DECIMAL columns as exact text with their declared scale.
class TEntidad
{
public:
    explicit TEntidad(const Esquema::Tabla &tabla);
    virtual ~TEntidad();
    // The defaulted copy copies every column value and the m_tabla pointer, but only the
    // shared_ptr handles of linked records, so a copy and its source point at the same linked
    // objects; saveOrUpdate relies on this copy.
    TEntidad(const TEntidad &) = default;
    TEntidad &operator=(const TEntidad &) = default;

    const Esquema::Tabla &tabla() const { return *m_tabla; }
    // QList::value returns a null QVariant for any index outside the stored list, so reading a
    // column that was never assigned gives null rather than failing; esNulo follows the same rule.
    QVariant valor(int columna) const { return m_valores.value(columna); }
    void asigna(int columna, const QVariant &v);
    bool esNulo(int columna) const { return m_valores.value(columna).isNull(); }
    // Reads the key column through entero, so a row without a key reads as whatever entero makes
    // of a null value; check tieneClave first when that difference matters.
    int clave() const { return entero(m_tabla->indiceClave); }
    bool tieneClave() const { return !esNulo(m_tabla->indiceClave); }

    // A referenced record kept with this one: its key is copied into the
    // reference column whenever it changes.
    struct Enlace {
        // Position of the reference column in the owning table's column list.
        int columna;
        // Makes an empty record of the referenced type; enlaceA below builds it with
        // std::make_unique of the concrete class.
        std::function<std::unique_ptr<TEntidad>()> crea;
    };
    // Entity classes override this to list their reference columns; the base returns an empty
    // list, so a plain TEntidad declares no links.
    virtual std::vector<Enlace> enlaces() const { return {}; }
    // Returns an empty pointer when nothing is linked at that column.
    std::shared_ptr<TEntidad> enlazado(int columna) const { return m_enlazados.value(columna); }
    void enlaza(int columna, std::shared_ptr<TEntidad> e);
    // Lists only the columns that have an entry in m_enlazados, in hash order, not every column
    // that enlaces() declares.
    QList<int> columnasEnlazadas() const { return m_enlazados.keys(); }

    // Hooks of the record layer.
    virtual bool antesDeGuardar(TConexionSesion &) { return true; }
    // The default does nothing and returns true, like antesDeGuardar above.
    virtual bool despuesDeGuardar(TConexionSesion &) { return true; }
    virtual void cargaColecciones(TConexionSesion &) {}

protected:
    int entero(int i) const;
    QString texto(int i) const { return m_valores.value(i).toString(); }
    // DECIMAL values come back as the stored text, with no rounding or conversion here.
    QString decimal(int i) const { return m_valores.value(i).toString(); }
    QByteArray blob(int i) const { return m_valores.value(i).toByteArray(); }
    QDate fecha(int i) const { return m_valores.value(i).toDate(); }
    QTime hora(int i) const { return m_valores.value(i).toTime(); }
    QDateTime fechaHora(int i) const { return m_valores.value(i).toDateTime(); }
    double flotante(int i) const { return m_valores.value(i).toDouble(); }

    void asignaEntero(int i, int v);
    // A null QString stores a null value, while an empty but non-null one stores empty text:
    // asignaTexto(i, QString()) makes the column null, asignaTexto(i, "") does not.
    void asignaTexto(int i, const QString &v) { asigna(i, v.isNull() ? QVariant() : QVariant(v)); }
    void asignaDecimal(int i, const QString &v);
    void asignaDecimal(int i, double v);
    // Same rule as text: a null QByteArray clears the column, an empty non-null one is kept.
    void asignaBlob(int i, const QByteArray &v) { asigna(i, v.isNull() ? QVariant() : QVariant(v)); }
    // Invalid dates, including a default-constructed QDate, are stored as null; the time and
    // date-time setters below follow the same rule.
    void asignaFecha(int i, const QDate &v) { asigna(i, v.isValid() ? QVariant(v) : QVariant()); }
    void asignaHora(int i, const QTime &v) { asigna(i, v.isValid() ? QVariant(v) : QVariant()); }
    void asignaFechaHora(int i, const QDateTime &v) { asigna(i, v.isValid() ? QVariant(v) : QVariant()); }
    // Unlike the other setters, a double always stores a non-null value, so this setter cannot
    // clear the column.
    void asignaFlotante(int i, double v) { asigna(i, v); }

    // Returns null both when the column has no link and when the linked object is not a T, since
    // dynamic_pointer_cast gives an empty pointer on a failed cast.
    template <class T>
    std::shared_ptr<T> enlace(int columna) const
    {
        return std::dynamic_pointer_cast<T>(m_enlazados.value(columna));
    }

private:
    // Non-owning pointer; tabla() and clave() dereference it, so the metadata must outlive every
    // entity and every copy of one.
    const Esquema::Tabla *m_tabla;
    // One slot per column position, read by index, in the same order as the table's columns array.
    QList<QVariant> m_valores;
    // Linked records keyed by reference column; shared ownership lets several entities, and their
    // copies, hold the same linked record.
    QHash<int, std::shared_ptr<TEntidad>> m_enlazados;
};

// The record layer: every statement is built here from the metadata, with
// parameters only.
namespace Registro {

// A condition "column = ?" on a table of the query (alias T for the main table).
struct Condicion {
    // Qualifies the column in the built query; "T" names the main table, as porClave uses it.
    QString alias;
    // Table whose metadata names the column at position columna.
    const Esquema::Tabla *tabla;
    int columna;
    QVariant valor;
};
// A join "JOIN tabla alias ON alias.clave = T.columnaRef" (or the reverse with
// `haciaPrincipal`: alias.columna = T.clave).
struct Union {
    const Esquema::Tabla *tabla;
    QString alias;
    int columna;
    bool haciaPrincipal;
};

QString columna(const Esquema::Tabla &t, int i);

// Inserts (no key) or updates (key set; inserts with that key when no row has
// it). Reads the stored row back into `e`.
bool guarda(TEntidad &e, TConexionSesion &c);
// Rows matching every condition, ordered by key (descending when asked).
std::vector<QList<QVariant>> busca(TConexionSesion &c, const Esquema::Tabla &t, const std::vector<Union> &uniones,
                                   const std::vector<Condicion> &condiciones, bool descendente = false, int limite = 0);
bool borra(TConexionSesion &c, const Esquema::Tabla &t, const std::vector<Condicion> &condiciones);
void llena(TEntidad &e, const QList<QVariant> &fila);
// Loads the referenced records of `e` (and theirs, down to `profundidad`).
void cargaEnlaces(TEntidad &e, TConexionSesion &c, int profundidad = 3);

template <class T>
std::unique_ptr<T> primero(TConexionSesion &c, const std::vector<Union> &u, const std::vector<Condicion> &cond,
                           bool descendente = false)
{
    // The default-constructed prototype only serves to reach the table metadata of T, so T must be
    // default-constructible, as FICHERAL_ENTIDAD makes it.
    T proto;
    // Asks busca for one row; with descendente set, this is the first row in descending order.
    const auto filas = busca(c, proto.tabla(), u, cond, descendente, 1);
    if (filas.empty())
        return nullptr;
    auto e = std::make_unique<T>();
    llena(*e, filas.front());
    // Links are loaded after llena has set the columns, at the default depth of 3.
    cargaEnlaces(*e, c);
    return e;
}

template <class T>
std::vector<std::unique_ptr<T>> todos(TConexionSesion &c, const std::vector<Union> &u,
                                      const std::vector<Condicion> &cond)
{
    T proto;
    std::vector<std::unique_ptr<T>> r;
    // No order flag or limit is passed, so busca's defaults (not descending, limite 0) apply, and
    // each row gets its own llena and cargaEnlaces call.
    for (const auto &fila : busca(c, proto.tabla(), u, cond)) {
        auto e = std::make_unique<T>();
        llena(*e, fila);
        cargaEnlaces(*e, c);
        r.push_back(std::move(e));
    }
    return r;
}

template <class T>
std::unique_ptr<T> porClave(int id, TConexionSesion &c)
{
    T proto;
    // Builds a single equality condition on the key column of the main table under alias T; the
    // result is null when no row has that id.
    return primero<T>(c, {}, {{QStringLiteral("T"), &proto.tabla(), proto.tabla().indiceClave, id}});
}

template <class T>
std::unique_ptr<T> saveOrUpdate(const T &e, TConexionSesion &c)
{
    // Works on a copy, so the caller's object is left as passed; on success the returned copy
    // holds the row as guarda read it back, and on failure null is returned.
    auto r = std::make_unique<T>(e);
    if (!guarda(*r, c))
        return nullptr;
    return r;
}

} // namespace Registro

// ── Accessors generated from the column lists ──
#define FICHERAL_ACC_Entero(N, i)                                                                                      \
    int get##N() const                                                                                                 \
    {                                                                                                                  \
        return entero(i);                                                                                              \
    }                                                                                                                  \
    void set##N(int v)                                                                                                 \
    {                                                                                                                  \
        asignaEntero(i, v);                                                                                            \
    }
#define FICHERAL_ACC_Texto(N, i)                                                                                       \
    QString get##N() const                                                                                             \
    {                                                                                                                  \
        return texto(i);                                                                                               \
    }                                                                                                                  \
    void set##N(const QString &v)                                                                                      \
    {                                                                                                                  \
        asignaTexto(i, v);                                                                                             \
    }
// Decimal getters return QString, while the setters accept either text or a double; both go
// through the asignaDecimal overloads.
#define FICHERAL_ACC_Decimal(N, i)                                                                                     \
    QString get##N() const                                                                                             \
    {                                                                                                                  \
        return decimal(i);                                                                                             \
    }                                                                                                                  \
    void set##N(const QString &v)                                                                                      \
    {                                                                                                                  \
        asignaDecimal(i, v);                                                                                           \
    }                                                                                                                  \
    void set##N(double v)                                                                                              \
    {                                                                                                                  \
        asignaDecimal(i, v);                                                                                           \
    }
#define FICHERAL_ACC_Blob(N, i)                                                                                        \
    QByteArray get##N() const                                                                                          \
    {                                                                                                                  \
        return blob(i);                                                                                                \
    }                                                                                                                  \
    void set##N(const QByteArray &v)                                                                                   \
    {                                                                                                                  \
        asignaBlob(i, v);                                                                                              \
    }
#define FICHERAL_ACC_Fecha(N, i)                                                                                       \
    QDate get##N() const                                                                                               \
    {                                                                                                                  \
        return fecha(i);                                                                                               \
    }                                                                                                                  \
    void set##N(const QDate &v)                                                                                        \
    {                                                                                                                  \
        asignaFecha(i, v);                                                                                             \
    }
#define FICHERAL_ACC_Hora(N, i)                                                                                        \
    QTime get##N() const                                                                                               \
    {                                                                                                                  \
        return hora(i);                                                                                                \
    }                                                                                                                  \
    void set##N(const QTime &v)                                                                                        \
    {                                                                                                                  \
        asignaHora(i, v);                                                                                              \
    }
#define FICHERAL_ACC_FechaHora(N, i)                                                                                   \
    QDateTime get##N() const                                                                                           \
    {                                                                                                                  \
        return fechaHora(i);                                                                                           \
    }                                                                                                                  \
    void set##N(const QDateTime &v)                                                                                    \
    {                                                                                                                  \
        asignaFechaHora(i, v);                                                                                         \
    }
#define FICHERAL_ACC_Flotante(N, i)                                                                                    \
    double get##N() const                                                                                              \
    {                                                                                                                  \
        return flotante(i);                                                                                            \
    }                                                                                                                  \
    void set##N(double v)                                                                                              \
    {                                                                                                                  \
        asignaFlotante(i, v);                                                                                          \
    }
// Pastes the type token onto FICHERAL_ACC_, so the third argument must be one of Entero, Texto,
// Decimal, Blob, Fecha, Hora, FechaHora or Flotante; for example, FICHERAL_ACCESOR(Monto, 3,
// Decimal) gives getMonto returning QString and two setMonto overloads. FICHERAL_ENTIDAD passes
// this macro to ESQUEMA_COLUMNAS_<TABLA>, so each entry there supplies (name, index, type token),
// and that macro leaves the class in public access.
#define FICHERAL_ACCESOR(N, i, tipo) FICHERAL_ACC_##tipo(N, i)

// Constructor, one accessor pair per column, saveOrUpdate and getById.
#define FICHERAL_ENTIDAD(Clase, TABLA)                                                                                 \
public:                                                                                                                \
    Clase() : TEntidad(Esquema::TABLA) {}                                                                              \
    ESQUEMA_COLUMNAS_##TABLA(FICHERAL_ACCESOR) static std::unique_ptr<Clase> saveOrUpdate(const Clase &e,              \
                                                                                          TConexionSesion &c)          \
    {                                                                                                                  \
        return Registro::saveOrUpdate(e, c);                                                                           \
    }                                                                                                                  \
    static std::unique_ptr<Clase> getById(int id, TConexionSesion &c)                                                  \
    {                                                                                                                  \
        return Registro::porClave<Clase>(id, c);                                                                       \
    }

// A referenced record as an object: get<Nombre>() / set<Nombre>(object).
#define FICHERAL_ENLACE(Tipo, Nombre, COLUMNA)                                                                         \
    std::shared_ptr<Tipo> get##Nombre() const                                                                          \
    {                                                                                                                  \
        return enlace<Tipo>(COLUMNA);                                                                                  \
    }                                                                                                                  \
    void set##Nombre(std::shared_ptr<Tipo> v)                                                                          \
    {                                                                                                                  \
        enlaza(COLUMNA, std::move(v));                                                                                 \
    }                                                                                                                  \
    void set##Nombre(const Tipo &v)                                                                                    \
    {                                                                                                                  \
        enlaza(COLUMNA, std::make_shared<Tipo>(v));                                                                    \
    }

// Helper for enlaces() overrides: the lambda captures nothing and returns a fresh
// default-constructed T as a TEntidad, so T must derive from TEntidad and be
// default-constructible; enlaceA<T>(3) gives an Enlace for column 3.
template <class T>
TEntidad::Enlace enlaceA(int columna)
{
    return {columna, [] { return std::make_unique<T>(); }};
}
