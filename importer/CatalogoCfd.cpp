#include "CatalogoCfd.h"

#include "Constantes.h"
#include "Log.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <ibase.h>

using namespace Constantes;

namespace {

struct Fila {
    const char *clave;
    const char *descripcion;
};

// SAT codes that are fixed and few (c_Impuesto, c_TipoDeComprobante, c_TipoFactor, c_UsoCFDI of 3.3).
const Fila kImpuestos[] = {{"001", "ISR"}, {"002", "IVA"}, {"003", "IEPS"}};
const Fila kTiposComprobante[] = {
    {"I", "Ingreso"}, {"E", "Egreso"}, {"T", "Traslado"}, {"N", "Nómina"}, {"P", "Pago"}};
const Fila kTiposFactor[] = {{"Tasa", "Tasa"}, {"Cuota", "Cuota"}, {"Exento", "Exento"}};
const Fila kUsosCfdi[] = {
    {"G01", "Adquisición de mercancias"},
    {"G02", "Devoluciones, descuentos o bonificaciones"},
    {"G03", "Gastos en general"},
    {"I01", "Construcciones"},
    {"I02", "Mobilario y equipo de oficina por inversiones"},
    {"I03", "Equipo de transporte"},
    {"I04", "Equipo de computo y accesorios"},
    {"I05", "Dados, troqueles, moldes, matrices y herramental"},
    {"I06", "Comunicaciones telefónicas"},
    {"I07", "Comunicaciones satelitales"},
    {"I08", "Otra maquinaria y equipo"},
    {"D01", "Honorarios médicos, dentales y gastos hospitalarios."},
    {"D02", "Gastos médicos por incapacidad o discapacidad"},
    {"D03", "Gastos funerales."},
    {"D04", "Donativos."},
    {"D05", "Intereses reales efectivamente pagados por créditos hipotecarios (casa habitación)."},
    {"D06", "Aportaciones voluntarias al SAR."},
    {"D07", "Primas por seguros de gastos médicos."},
    {"D08", "Gastos de transportación escolar obligatoria."},
    {"D09", "Depósitos en cuentas para el ahorro, primas que tengan como base planes de pensiones."},
    {"D10", "Pagos por servicios educativos (colegiaturas)"},
    {"P01", "Por definir"},
};

// Catalogues copied from Catalogos.db: target table, source table.
const std::pair<const char *, const char *> kDeCatalogos[] = {
    {"C_FORMAPAGO", "cfdi_formas_pago"},
    {"C_METODOPAGO", "cfdi_metodos_pago"},
    {"C_REGIMENFISCAL", "cfdi_regimenes_fiscales"},
    {"C_PAIS", "cfdi_paises"},
};

QString textoSql(const QString &s)
{
    return QString(s).replace(QLatin1Char('\''), QStringLiteral("''"));
}

// CREATE DATABASE goes through the client library: Qt SQL can only open files.
bool creaArchivo(const QString &ruta, QString &error)
{
    const QString sql = QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3' PAGE_SIZE 8192 "
                                       "DEFAULT CHARACTER SET UTF8")
                            .arg(textoSql(ruta), textoSql(TSettings::texto(Ajuste::DbUsuarioAdmin)),
                                 textoSql(TSettings::texto(Ajuste::DbPasswordAdmin)));
    const QByteArray utf8 = sql.toUtf8();
    ISC_STATUS_ARRAY estado = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(estado, &db, &tr, 0, utf8.constData(), SQL_DIALECT_V6, nullptr)) {
        char texto[512];
        const ISC_STATUS *p = estado;
        QStringList partes;
        while (fb_interpret(texto, sizeof texto, &p))
            partes.append(QString::fromLocal8Bit(texto));
        error = partes.join(QStringLiteral("; "));
        return false;
    }
    isc_detach_database(estado, &db);
    return true;
}

bool ejecuta(QSqlQuery &q, const QString &sql, QString &error)
{
    if (q.exec(sql))
        return true;
    error = q.lastError().text();
    return false;
}

bool llenaTabla(QSqlDatabase &db, const QString &tabla, const QList<std::pair<QString, QString>> &filas, QString &error)
{
    QSqlQuery q(db);
    // Table names are ours, never from outside.
    if (!ejecuta(q, QStringLiteral("CREATE TABLE %1 (CLAVE VARCHAR(20) NOT NULL PRIMARY KEY, "
                                   "DESCRIPCION VARCHAR(300))").arg(tabla), error))
        return false;
    if (!db.commit() || !db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    q.prepare(QStringLiteral("INSERT INTO %1 (CLAVE, DESCRIPCION) VALUES (?, ?)").arg(tabla));
    for (const auto &[clave, descripcion] : filas) {
        q.addBindValue(clave);
        q.addBindValue(descripcion);
        if (!q.exec()) {
            error = q.lastError().text();
            return false;
        }
    }
    return true;
}

template <std::size_t N>
QList<std::pair<QString, QString>> filasDe(const Fila (&tabla)[N])
{
    QList<std::pair<QString, QString>> r;
    for (const Fila &f : tabla)
        r.append({QString::fromUtf8(f.clave), QString::fromUtf8(f.descripcion)});
    return r;
}

QList<std::pair<QString, QString>> filasDeCatalogos(const QString &archivo, const QString &tabla)
{
    QList<std::pair<QString, QString>> r;
    const QString nombre = QStringLiteral("cfdcat-fuente-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(archivo);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT id, texto FROM %1 ORDER BY id").arg(tabla)))
                while (q.next())
                    r.append({q.value(0).toString(), q.value(1).toString()});
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(nombre);
    return r;
}

bool llena(const QString &ruta, const QString &programa, QString &error)
{
    const QString nombre = QStringLiteral("cfdcat-crea-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nombre);
        db.setDatabaseName(ruta);
        db.setUserName(TSettings::texto(Ajuste::DbUsuarioAdmin));
        db.setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
        if (!db.open() || !db.transaction()) {
            error = db.lastError().text();
        } else {
            ok = llenaTabla(db, QStringLiteral("C_IMPUESTO"), filasDe(kImpuestos), error)
                && llenaTabla(db, QStringLiteral("C_TIPODECOMPROBANTE"), filasDe(kTiposComprobante), error)
                && llenaTabla(db, QStringLiteral("C_TIPOFACTOR"), filasDe(kTiposFactor), error)
                && llenaTabla(db, QStringLiteral("C_USOCFDI"), filasDe(kUsosCfdi), error);
            const QString catalogos = programa + QStringLiteral("Catalogos.db");
            for (const auto &[destino, fuente] : kDeCatalogos) {
                if (!ok)
                    break;
                ok = llenaTabla(db, QLatin1String(destino), filasDeCatalogos(catalogos, QLatin1String(fuente)), error);
            }
            if (ok && !db.commit()) {
                error = db.lastError().text();
                ok = false;
            }
            if (!ok)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(nombre);
    return ok;
}

} // namespace

namespace CatalogoCfd {

QString ruta(const QString &programa)
{
    return programa + DB_PATH + QStringLiteral("/CFDCAT.DB");
}

bool asegura(const QString &programa)
{
    const QString destino = ruta(programa);
    if (QFileInfo(destino).isFile())
        return true;
    QDir().mkpath(programa + DB_PATH);
    const QString temporal = destino + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile::remove(temporal);
    QString error;
    bool ok = creaArchivo(temporal, error) && llena(temporal, programa, error);
    if (ok && !QFile::rename(temporal, destino)) {
        // Another process may have built it meanwhile.
        ok = QFileInfo(destino).isFile();
        error = QStringLiteral("no se pudo renombrar ") + temporal;
    }
    QFile::remove(temporal);
    if (!ok)
        Log(QStringLiteral("No se pudo crear el catálogo CFDCAT.DB: ") + error, 3, programa);
    return ok;
}

} // namespace CatalogoCfd
