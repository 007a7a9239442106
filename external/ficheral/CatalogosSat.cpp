#include "CatalogosSat.h"

#include "Constantes.h"
#include "Log.h"
#include "Sistema.h"

#include <QAtomicInt>
#include <QCollator>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

namespace {

const QString kPaisMexico = QStringLiteral("MEX");

// The connection of the calling thread. Removed when a worker thread ends, so
// a later thread never meets a connection it does not own.
struct ConexionDelHilo {
    QString nombre;
    bool principal = false;
    ~ConexionDelHilo()
    {
        // The main thread's connection lives until Qt's own clean-up.
        if (!nombre.isEmpty() && !principal)
            QSqlDatabase::removeDatabase(nombre);
    }
};
thread_local ConexionDelHilo t_conexion;
QAtomicInt g_conexiones;

void registraError(const QString &operacion, const QString &error)
{
    Log(QStringLiteral("Catálogos SAT, %1: %2").arg(operacion, error), 3, Sistema::exePath);
}

QSqlDatabase conexion()
{
    const QString ruta = TCatalogosSat::rutaCatalogo();
    if (t_conexion.nombre.isEmpty()) {
        t_conexion.nombre = QStringLiteral("TabuloCatalogos-%1").arg(g_conexiones.fetchAndAddOrdered(1));
        t_conexion.principal = QCoreApplication::instance()
                               && QThread::currentThread() == QCoreApplication::instance()->thread();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), t_conexion.nombre);
        // Read only: a missing file must not be created empty.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    QSqlDatabase db = QSqlDatabase::database(t_conexion.nombre, false);
    // The program folder may change (tests, a second program folder).
    if (db.databaseName() != ruta) {
        db.close();
        db.setDatabaseName(ruta);
    }
    if (!db.isOpen() && !db.open())
        registraError(QStringLiteral("abrir ") + ruta, db.lastError().text());
    return db;
}

// Runs a prepared statement with its values; the query is positioned before
// the first row, or inactive on failure (logged).
QSqlQuery consulta(const QString &sql, const QVariantList &valores)
{
    QSqlDatabase db = conexion();
    QSqlQuery q(db);
    if (!db.isOpen())
        return q;
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        registraError(sql, q.lastError().text());
        return q;
    }
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec())
        registraError(sql, q.lastError().text());
    return q;
}

TListaCatalogo lista(const QString &sql, const QVariantList &valores)
{
    TListaCatalogo salida;
    QSqlQuery q = consulta(sql, valores);
    while (q.isActive() && q.next())
        salida.append({q.value(0).toString(), q.value(1).toString()});
    return salida;
}

void ordenaPorNombre(TListaCatalogo &lista)
{
    QCollator orden{QLocale(QLocale::Spanish, QLocale::Mexico)};
    orden.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(lista.begin(), lista.end(), [&orden](const TElementoCatalogo &a, const TElementoCatalogo &b) {
        return orden.compare(a.nombre, b.nombre) < 0;
    });
}

QString hoy()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

QString TElementoCatalogo::texto() const
{
    return nombre.isEmpty() ? clave : clave + QStringLiteral(" - ") + nombre;
}

QString TCatalogosSat::rutaCatalogo()
{
    return Sistema::exePath + QStringLiteral("Catalogos.db");
}

bool TCatalogosSat::disponible()
{
    return QFileInfo(rutaCatalogo()).isFile() && conexion().isOpen();
}

TListaCatalogo TCatalogosSat::getRegimenes(const QString &rfc)
{
    // 12 characters: legal persons; 13: natural persons. Without an RFC the
    // list offers every régimen, so the form can be filled in before the
    // certificate gives the RFC.
    const qsizetype largo = rfc.trimmed().size();
    QString filtro;
    if (largo == 12)
        filtro = QStringLiteral(" AND aplica_moral = 1");
    else if (largo == 13)
        filtro = QStringLiteral(" AND aplica_fisica = 1");
    return lista(QStringLiteral("SELECT id, texto FROM cfdi_regimenes_fiscales"
                                " WHERE vigencia_desde <= ? AND (vigencia_hasta = '' OR vigencia_hasta >= ?)")
                     + filtro + QStringLiteral(" ORDER BY id"),
                 {hoy(), hoy()});
}

QStringList TCatalogosSat::getCodigoPostalByCP(const QString &cp)
{
    QSqlQuery q = consulta(
        QStringLiteral("SELECT c.cp, c.estado, e.texto, c.municipio, m.texto, c.localidad, l.texto"
                       " FROM codigos_postales c"
                       " LEFT JOIN cfdi_40_estados e ON e.estado = c.estado AND e.pais = ?"
                       " LEFT JOIN cfdi_40_municipios m ON m.estado = c.estado AND m.municipio = c.municipio"
                       " LEFT JOIN cfdi_40_localidades l ON l.estado = c.estado AND l.localidad = c.localidad"
                       " WHERE c.cp = ?"),
        {kPaisMexico, cp.trimmed()});
    if (!q.isActive() || !q.next())
        return {};
    static const char *const nombres[] = {"CODIGOPOSTAL", "ESTADOCLAVE",    "ESTADO",   "MUNICIPIOCLAVE",
                                          "MUNICIPIO",    "LOCALIDADCLAVE", "LOCALIDAD"};
    QStringList lineas;
    for (int i = 0; i < int(std::size(nombres)); ++i)
        lineas.append(QLatin1String(nombres[i]) + QLatin1Char('=') + q.value(i).toString());
    return lineas;
}

QString TCatalogosSat::getFormaPago(const QString &clave)
{
    const TListaCatalogo r = lista(QStringLiteral("SELECT id, texto FROM cfdi_formas_pago WHERE id = ?"), {clave});
    return r.isEmpty() ? QString() : r.first().nombre;
}

QString TCatalogosSat::getMetodoPago(const QString &clave)
{
    const TListaCatalogo r = lista(QStringLiteral("SELECT id, texto FROM cfdi_metodos_pago WHERE id = ?"), {clave});
    return r.isEmpty() ? QString() : r.first().nombre;
}

TListaCatalogo TCatalogosSat::getUsosCfdi(const QString &rfc, const QString &regimen)
{
    const qsizetype largo = rfc.trimmed().size();
    QString filtro;
    if (largo == 12)
        filtro = QStringLiteral(" AND aplica_moral = 1");
    else if (largo == 13)
        filtro = QStringLiteral(" AND aplica_fisica = 1");
    QVariantList valores{hoy(), hoy()};
    if (!regimen.isEmpty()) {
        // The allowed régimes are a comma-separated list of keys.
        filtro += QStringLiteral(" AND (',' || replace(regimenes_fiscales_receptores, ' ', '') || ',') LIKE ?");
        valores.append(QStringLiteral("%,") + claveDe(regimen) + QStringLiteral(",%"));
    }
    return lista(QStringLiteral("SELECT id, texto FROM cfdi_40_usos_cfdi"
                                " WHERE vigencia_desde <= ? AND (vigencia_hasta = '' OR vigencia_hasta >= ?)")
                     + filtro + QStringLiteral(" ORDER BY id"),
                 valores);
}

QString TCatalogosSat::getClaveUnidad(const QString &clave)
{
    const TListaCatalogo r = lista(QStringLiteral("SELECT id, texto FROM cfdi_40_claves_unidades WHERE id = ?"
                                                  " AND vigencia_desde <= ? AND (vigencia_hasta = '' OR "
                                                  "vigencia_hasta >= ?)"),
                                   {clave, hoy(), hoy()});
    return r.isEmpty() ? QString() : r.first().nombre;
}

TListaCatalogo TCatalogosSat::getObjetosImpuesto()
{
    return lista(QStringLiteral("SELECT id, texto FROM cfdi_40_objetos_impuestos"
                                " WHERE vigencia_desde <= ? AND (vigencia_hasta = '' OR vigencia_hasta >= ?)"
                                " ORDER BY id"),
                 {hoy(), hoy()});
}

TListaCatalogo TCatalogosSat::getPaises()
{
    TListaCatalogo paises = lista(QStringLiteral("SELECT id, texto FROM cfdi_paises"), {});
    ordenaPorNombre(paises);
    std::stable_partition(paises.begin(), paises.end(),
                          [](const TElementoCatalogo &p) { return p.clave == kPaisMexico; });
    return paises;
}

TListaCatalogo TCatalogosSat::getEstados(const QString &pais)
{
    TListaCatalogo estados = lista(QStringLiteral("SELECT estado, texto FROM cfdi_40_estados WHERE pais = ?"),
                                   {claveDe(pais)});
    ordenaPorNombre(estados);
    return estados;
}

TListaCatalogo TCatalogosSat::getMunicipios(const QString &estado)
{
    TListaCatalogo municipios = lista(
        QStringLiteral("SELECT municipio, texto FROM cfdi_40_municipios WHERE estado = ?"), {claveDe(estado)});
    ordenaPorNombre(municipios);
    return municipios;
}

TListaCatalogo TCatalogosSat::getLocalidades(const QString &estado)
{
    TListaCatalogo localidades = lista(
        QStringLiteral("SELECT localidad, texto FROM cfdi_40_localidades WHERE estado = ?"), {claveDe(estado)});
    ordenaPorNombre(localidades);
    return localidades;
}

TListaCatalogo TCatalogosSat::getCodigosPostales(const QString &estado, const QString &municipio,
                                                 const QString &localidad)
{
    const QString e = claveDe(estado), m = claveDe(municipio), l = claveDe(localidad);
    // A whole state holds thousands of codes: too many for a list.
    if (e.isEmpty() || (m.isEmpty() && l.isEmpty()))
        return {};
    QString sql = QStringLiteral("SELECT cp, '' FROM codigos_postales WHERE estado = ?");
    QVariantList valores{e};
    if (!m.isEmpty()) {
        sql += QStringLiteral(" AND municipio = ?");
        valores.append(m);
    }
    if (!l.isEmpty()) {
        sql += QStringLiteral(" AND localidad = ?");
        valores.append(l);
    }
    return lista(sql + QStringLiteral(" ORDER BY cp"), valores);
}

TListaCatalogo TCatalogosSat::getColonias(const QString &cp)
{
    TListaCatalogo colonias = lista(
        QStringLiteral("SELECT MIN(colonia), texto FROM colonias WHERE cp = ? GROUP BY texto"), {cp.trimmed()});
    ordenaPorNombre(colonias);
    return colonias;
}

QString TCatalogosSat::claveDe(const QString &texto)
{
    const qsizetype i = texto.indexOf(QStringLiteral(" - "));
    return (i < 0 ? texto : texto.left(i)).trimmed();
}
