#include "CatalogosCfdi40.h"

#include "Constantes.h"
#include "Errores.h"
#include "Formato.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

QAtomicInt g_conexiones;

QDate fechaCatalogo(const QString &texto)
{
    return QDate::fromString(texto, Qt::ISODate);
}

bool verdadero(const QVariant &v)
{
    // The catalogue writes its flags as 1 or as an empty text.
    return v.toString().trimmed() == QLatin1String("1");
}

std::optional<quint32> numeroPostal(const QString &cp)
{
    if (cp.size() != 5)
        return std::nullopt;
    quint32 n = 0;
    for (const QChar c : cp) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + quint32(c.unicode() - '0');
    }
    return n;
}

} // namespace

bool TCatalogosCfdi40::Fila::vigente(const QDate &fecha) const
{
    return (!desde.isValid() || desde <= fecha) && (!hasta.isValid() || fecha <= hasta);
}

QString TCatalogosCfdi40::nombre(Catalogo c)
{
    switch (c) {
    case Catalogo::FormaPago: return QStringLiteral("c_FormaPago");
    case Catalogo::MetodoPago: return QStringLiteral("c_MetodoPago");
    case Catalogo::Moneda: return QStringLiteral("c_Moneda");
    case Catalogo::TipoDeComprobante: return QStringLiteral("c_TipoDeComprobante");
    case Catalogo::Exportacion: return QStringLiteral("c_Exportacion");
    case Catalogo::ObjetoImp: return QStringLiteral("c_ObjetoImp");
    case Catalogo::Impuesto: return QStringLiteral("c_Impuesto");
    case Catalogo::TipoFactor: return QStringLiteral("c_TipoFactor");
    case Catalogo::TipoRelacion: return QStringLiteral("c_TipoRelacion");
    case Catalogo::Periodicidad: return QStringLiteral("c_Periodicidad");
    case Catalogo::Meses: return QStringLiteral("c_Meses");
    case Catalogo::RegimenFiscal: return QStringLiteral("c_RegimenFiscal");
    case Catalogo::UsoCFDI: return QStringLiteral("c_UsoCFDI");
    case Catalogo::ClaveUnidad: return QStringLiteral("c_ClaveUnidad");
    case Catalogo::Pais: return QStringLiteral("c_Pais");
    }
    return {};
}

TCatalogosCfdi40::TCatalogosCfdi40(const QString &rutaCatalogo)
{
    const QString nombreConexion = QStringLiteral("TabuloCatalogosCfdi40-%1").arg(g_conexiones.fetchAndAddOrdered(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombreConexion);
        // Read only: a missing file must not be created empty.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(rutaCatalogo);
        if (!QFileInfo(rutaCatalogo).isFile())
            error = QStringLiteral("no existe el archivo");
        else if (!db.open())
            error = db.lastError().text();
        const auto consulta = [&](const QString &sql, const auto &fila) {
            if (!error.isEmpty())
                return;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(sql)) {
                error = q.lastError().text();
                return;
            }
            while (q.next())
                fila(q);
        };
        // Key, text and validity of each catalogue; the tables of the 4.0 release.
        struct Tabla {
            Catalogo catalogo;
            const char *sql;
        };
        static const Tabla tablas[] = {
            {Catalogo::FormaPago, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_formas_pago"},
            {Catalogo::MetodoPago, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_metodos_pago"},
            {Catalogo::Moneda, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_monedas"},
            {Catalogo::TipoDeComprobante,
             "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_tipos_comprobantes"},
            {Catalogo::Exportacion, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_exportaciones"},
            {Catalogo::ObjetoImp, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_objetos_impuestos"},
            {Catalogo::Impuesto, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_impuestos"},
            {Catalogo::TipoFactor, "SELECT id, id, vigencia_desde, vigencia_hasta FROM cfdi_40_tipos_factores"},
            {Catalogo::TipoRelacion, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_tipos_relaciones"},
            {Catalogo::Periodicidad, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_periodicidades"},
            {Catalogo::Meses, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_meses"},
            {Catalogo::RegimenFiscal,
             "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_regimenes_fiscales"},
            {Catalogo::UsoCFDI, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_usos_cfdi"},
            {Catalogo::ClaveUnidad, "SELECT id, texto, vigencia_desde, vigencia_hasta FROM cfdi_40_claves_unidades"},
            // The countries of CFDI 3.3 and 4.0 are the same rows.
            {Catalogo::Pais, "SELECT id, texto, '', '' FROM cfdi_paises"},
        };
        for (const Tabla &t : tablas) {
            auto &filas = m_filas[t.catalogo];
            consulta(QLatin1String(t.sql), [&](const QSqlQuery &q) {
                const QString clave = q.value(0).toString();
                filas.insert(clave, {clave, q.value(1).toString(), fechaCatalogo(q.value(2).toString()),
                                     fechaCatalogo(q.value(3).toString())});
            });
        }
        consulta(QStringLiteral("SELECT id, decimales FROM cfdi_40_monedas"),
                 [&](const QSqlQuery &q) { m_decimalesMoneda.insert(q.value(0).toString(), q.value(1).toInt()); });
        consulta(QStringLiteral("SELECT id, aplica_fisica, aplica_moral FROM cfdi_40_regimenes_fiscales"),
                 [&](const QSqlQuery &q) {
                     m_regimenFisica.insert(q.value(0).toString(), verdadero(q.value(1)));
                     m_regimenMoral.insert(q.value(0).toString(), verdadero(q.value(2)));
                 });
        consulta(QStringLiteral(
                     "SELECT id, aplica_fisica, aplica_moral, regimenes_fiscales_receptores FROM cfdi_40_usos_cfdi"),
                 [&](const QSqlQuery &q) {
                     const QString uso = q.value(0).toString();
                     m_usoFisica.insert(uso, verdadero(q.value(1)));
                     m_usoMoral.insert(uso, verdadero(q.value(2)));
                     // A comma list with uneven blanks ("625,626" next to "625, 626").
                     QStringList regimenes;
                     for (const QString &r : q.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                         regimenes.append(r.trimmed());
                     m_regimenesUso.insert(uso, regimenes);
                 });
        consulta(QStringLiteral("SELECT id, retencion, traslado FROM cfdi_40_impuestos"), [&](const QSqlQuery &q) {
            m_impuestoRetencion.insert(q.value(0).toString(), verdadero(q.value(1)));
            m_impuestoTraslado.insert(q.value(0).toString(), verdadero(q.value(2)));
        });
        consulta(QStringLiteral("SELECT tipo, minimo, valor, impuesto, factor, traslado, retencion, vigencia_desde, "
                                "vigencia_hasta FROM cfdi_40_reglas_tasa_cuota"),
                 [&](const QSqlQuery &q) {
                     m_reglasTasa.append({q.value(0).toString() == QLatin1String("Rango"), q.value(1).toString(),
                                          q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                                          verdadero(q.value(5)), verdadero(q.value(6)),
                                          fechaCatalogo(q.value(7).toString()), fechaCatalogo(q.value(8).toString())});
                 });
        consulta(QStringLiteral("SELECT cp, COALESCE(huso, '') FROM codigos_postales ORDER BY cp"),
                 [&](const QSqlQuery &q) {
                     const auto n = numeroPostal(q.value(0).toString());
                     if (!n)
                         return;
                     const QString huso = q.value(1).toString();
                     qsizetype i = m_husos.indexOf(huso);
                     if (i < 0) {
                         m_husos.append(huso);
                         i = m_husos.size() - 1;
                     }
                     m_codigosPostales.emplace_back(*n, quint8(i));
                 });
        if (error.isEmpty() && (m_codigosPostales.empty() || m_filas.value(Catalogo::Moneda).isEmpty()))
            error = QStringLiteral("el archivo no tiene los catálogos del CFDI 4.0");
        db.close();
    }
    QSqlDatabase::removeDatabase(nombreConexion);
    if (!error.isEmpty())
        throw TError(Formato::conDetalle(Constantes::ERR_CFDI_CATALOGOS.arg(rutaCatalogo), error));
}

std::optional<TCatalogosCfdi40::Fila> TCatalogosCfdi40::fila(Catalogo c, const QString &clave) const
{
    const auto &filas = m_filas[c];
    const auto i = filas.constFind(clave);
    if (i == filas.cend())
        return std::nullopt;
    return *i;
}

int TCatalogosCfdi40::decimalesMoneda(const QString &moneda) const
{
    return m_decimalesMoneda.value(moneda, -1);
}

bool TCatalogosCfdi40::existeCodigoPostal(const QString &cp) const
{
    return !husoCodigoPostal(cp).isNull();
}

QString TCatalogosCfdi40::husoCodigoPostal(const QString &cp) const
{
    const auto n = numeroPostal(cp);
    if (!n)
        return {};
    const auto i = std::lower_bound(m_codigosPostales.begin(), m_codigosPostales.end(), std::make_pair(*n, quint8(0)));
    if (i == m_codigosPostales.end() || i->first != *n)
        return {};
    // Never a null text for a known code, so existeCodigoPostal can tell.
    const QString huso = m_husos.value(i->second);
    return huso.isNull() ? QStringLiteral("") : huso;
}
