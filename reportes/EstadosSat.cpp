/*
 * Asks the status service about stored documents and keeps each answer. consulta reads a
 * document's UUID and XML within the company and takes the emitter RFC, receiver RFC, total and
 * seal from the XML. It waits the pause between requests, asks the service through the caller's
 * transport or one made for that call, and stores the answer in a transaction as the document's
 * row under the SAT tag. A document that fails keeps its reason as its result's error and the loop
 * goes on. idsDelFiltro picks which documents to ask about, and estadoGuardado reads a stored
 * answer back.
 */
#include "EstadosSat.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Consulta.h"
#include "ConsultaEstadoSat.h"
#include "Errores.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Sistema.h"

#include <QSqlQuery>
#include <QThread>
#include <QXmlStreamReader>

#include <memory>

using namespace Constantes;

namespace Reportes {

namespace {

using namespace Consulta;

// What the status service is asked with, read from the stored XML (3.2
// names its attributes in lower case).
struct TDatosConsulta {
    QString emisor, receptor, total, uuid, sello;
};

// Only the first Comprobante with a total, the first Emisor and the first Receptor in a namespace
// starting with the cfd address are taken. Anything not found stays empty, and consulta refuses a
// document missing the emitter, receiver or total.
TDatosConsulta datosConsulta(const QByteArray &xml)
{
    TDatosConsulta d;
    QXmlStreamReader r(xml);
    // The capitalised name wins, and the lower-case 3.2 name is read only when the first is empty
    // or absent.
    const auto atributo = [&r](const char *nuevo, const char *viejo) {
        const auto a = r.attributes();
        const QString v = a.value(QLatin1String(nuevo)).toString();
        return v.isEmpty() ? a.value(QLatin1String(viejo)).toString() : v;
    };
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto nombre = r.name();
        if (nombre == QLatin1String("Comprobante") && d.total.isEmpty()) {
            d.total = atributo("Total", "total");
            d.sello = atributo("Sello", "sello");
        } else if (nombre == QLatin1String("Emisor") && d.emisor.isEmpty()) {
            d.emisor = atributo("Rfc", "rfc");
        } else if (nombre == QLatin1String("Receptor") && d.receptor.isEmpty()
                   && r.namespaceUri().startsWith(QLatin1String("http://www.sat.gob.mx/cfd/"))) {
            d.receptor = atributo("Rfc", "rfc");
        } else if (nombre == QLatin1String("TimbreFiscalDigital")) {
            // Reading stops at the first TimbreFiscalDigital, so no element after it is looked at.
            d.uuid = r.attributes().value(QLatin1String("UUID")).toString();
            break;
        }
    }
    return d;
}

} // namespace

// A negative pause setting becomes 0. setPausa does not clamp, but only a pause above 0 is ever
// waited.
TEstadosSat::TEstadosSat(TConexionSesion &c, int idNegocio, const QString &direccion, TTransporteSoap *transporte)
    : m_c(c), m_idNegocio(idNegocio), m_direccion(direccion), m_transporte(transporte),
      m_pausa(std::max(0, TSettings::entero(Ajuste::SatConsultaPausaMs)))
{}

// The permission check throws before any result exists. Past it, the loop appends exactly one
// result, so value(0) is that result.
TResultadoSat TEstadosSat::consulta(int id)
{
    const QList<TResultadoSat> r = consulta(QList<int>{id});
    return r.value(0);
}

QList<TResultadoSat> TEstadosSat::consulta(const QList<int> &ids,
                                           const std::function<bool(const TResultadoSat &)> &avance)
{
    Sistema::exigePermiso(CODIGO_REPORTES, m_idNegocio);
    // A transport made here lasts only for this call. Its limit is the setting in seconds, at
    // least 1: a setting of 0 gives 1000 ms.
    std::unique_ptr<TTransporteSoap> propio;
    TTransporteSoap *transporte = m_transporte;
    if (!transporte) {
        propio = std::make_unique<TTransporteSoap>();
        propio->setTiempoLimiteMs(std::max(1, TSettings::entero(Ajuste::SatConsultaTiempoLimiteSegundos)) * 1000);
        transporte = propio.get();
    }
    const TConsultaEstadoSat servicio(m_direccion, transporte);
    QList<TResultadoSat> resultados;
    // The pause falls only between two requests: with three documents asked and a 500 ms pause,
    // there are two waits and none before the first. A document that fails before its request
    // spends no pause.
    bool primera = true;
    for (const int id : ids) {
        TResultadoSat r;
        r.id = id;
        try {
            const auto q = m_c.ejecuta(
                QStringLiteral("SELECT COMPROBANTEXML, UUID FROM COMPROBANTE WHERE IDCOMPROBANTE = ? AND "
                               "IDNEGOCIOFK = ?"),
                {id, m_idNegocio}, QStringLiteral("No se pudo leer el comprobante: %1"));
            if (!q->next())
                throw TError(ERR_REPORTE_SIN_COMPROBANTE);
            // The stored UUID column comes first, and the stamp's UUID in the XML is used only
            // when the column is empty.
            r.uuid = q->value(1).toString().trimmed();
            const TDatosConsulta d = datosConsulta(q->value(0).toByteArray());
            if (r.uuid.isEmpty())
                r.uuid = d.uuid;
            if (r.uuid.isEmpty())
                throw TError(ERR_REPORTE_SIN_UUID);
            if (d.emisor.isEmpty() || d.receptor.isEmpty() || d.total.isEmpty())
                throw TError(ERR_REPORTE_XML_SAT);
            if (!primera && m_pausa > 0)
                QThread::msleep(ulong(m_pausa));
            primera = false;
            const TEstadoSat e = servicio.consulta(expresionImpresa(d.emisor, d.receptor, d.total, r.uuid, d.sello));
            r.estado = {e.estado, e.esCancelable, e.estatusCancelacion, e.validacionEfos, QDateTime::currentDateTime()};
            // The time is cut to whole seconds: 12:00:05.734 is kept as 12:00:05.
            r.estado.fecha = r.estado.fecha.addMSecs(-r.estado.fecha.time().msec());
            // One row per document under the company's tag, rewritten on each answer.
            TTransaccion t(m_c);
            const int etiqueta = etiquetaSat(m_c, m_idNegocio, true);
            const QVariantList v{valorSat(r.estado), r.estado.fecha, id, etiqueta};
            const auto u = m_c.ejecuta(QStringLiteral("UPDATE COMPROBANTEETIQUETA SET VALOR = ?, FECHAMODIFICACION = "
                                                      "? WHERE IDCOMPROBANTEFK = ? AND IDETIQUETAFK = ?"),
                                       v, QStringLiteral("No se pudo guardar el estado ante el SAT: %1"));
            // No row updated means the document was never asked, so one is inserted with the same
            // values.
            if (u->numRowsAffected() == 0)
                m_c.ejecuta(QStringLiteral("INSERT INTO COMPROBANTEETIQUETA (VALOR, FECHAMODIFICACION, "
                                           "IDCOMPROBANTEFK, IDETIQUETAFK) VALUES (?, ?, ?, ?)"),
                            v, QStringLiteral("No se pudo guardar el estado ante el SAT: %1"));
            if (!t.commit())
                throw TError(QStringLiteral("No se pudo guardar el estado ante el SAT: ") + m_c.ultimoError());
            // A result counts as done only after the commit succeeds.
            r.hecho = true;
        } catch (const TError &e) {
            // Only TError is caught; any other exception ends the whole run.
            r.error = e.mensaje();
        }
        resultados.append(r);
        // The result is appended before `avance` is asked, so the result that stops the run is
        // still returned.
        if (avance && !avance(r))
            break;
    }
    return resultados;
}

QList<int> TEstadosSat::idsDelFiltro(TConexionSesion &c, int idNegocio, const TFiltro &filtro)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    const TCondiciones w = condiciones(filtro);
    // The values follow the placeholders' order: the tag's key (the first one in the SQL is inside
    // DESDE_DOCUMENTOS), then the company, then the filter's.
    QVariantList v{etiquetaSat(c, idNegocio, false), idNegocio};
    v += w.valores;
    const auto q = c.ejecuta(QStringLiteral("SELECT C.IDCOMPROBANTE") + DESDE_DOCUMENTOS
                                 + QStringLiteral("WHERE C.IDNEGOCIOFK = ? AND C.UUID IS NOT NULL") + w.sql
                                 + QStringLiteral(" ORDER BY C.FECHACREACION DESC, C.IDCOMPROBANTE DESC"),
                             v, QStringLiteral("No se pudieron leer los comprobantes: %1"));
    QList<int> ids;
    while (q->next())
        ids << q->value(0).toInt();
    return ids;
}

TEstadoGuardado estadoGuardado(TConexionSesion &c, int idNegocio, int id)
{
    Sistema::exigePermiso(CODIGO_REPORTES, idNegocio);
    const auto q = c.ejecuta(
        QStringLiteral("SELECT E.VALOR, E.FECHAMODIFICACION FROM COMPROBANTEETIQUETA E JOIN ETIQUETA T ON "
                       "T.IDETIQUETA = E.IDETIQUETAFK JOIN COMPROBANTE C ON C.IDCOMPROBANTE = E.IDCOMPROBANTEFK "
                       "WHERE E.IDCOMPROBANTEFK = ? AND C.IDNEGOCIOFK = ? AND T.IDNEGOCIOFK = C.IDNEGOCIOFK "
                       "AND T.IDETIQUETA = ?"),
        {id, idNegocio, etiquetaSat(c, idNegocio, false)},
        QStringLiteral("No se pudo leer el estado ante el SAT guardado: %1"));
    // The joins require both the document and the tag to be the company's. With no row, the empty
    // TEstadoGuardado has an invalid date, so vacio() is true.
    return q->next() ? estadoSat(q->value(0), q->value(1)) : TEstadoGuardado{};
}

} // namespace Reportes
