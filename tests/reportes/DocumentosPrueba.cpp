/*
 * Builds a company with its owner's session and stores each sample CFDI through the same
 * parse-and-save path the import uses, keeping each sample's stored key. The constructor opens the
 * company, then imports the samples in list order. It stops at the first failure with m_error set,
 * so the samples after it are absent from m_ids. importa parses the XML, reads it as 4.0 or 3.3,
 * extracts any payroll complement and saves inside a transaction through the shared
 * Sistema::Conexion. ponEstatus changes one stored row's status directly in that database.
 */
#include "DocumentosPrueba.h"

#include "Cfdv33.h"
#include "Cfdv40.h"
#include "ConexionSesion.h"
#include "MapeoNomina.h"
#include "SaveComprobante.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QDomDocument>
#include <QSqlQuery>

const QStringList &DocumentosPrueba::muestras()
{
    // Each name is a file under the test data's cfdi/ folder; the order is the import order, and
    // it also gives the order in which the keys are assigned.
    static const QStringList m = {
        QStringLiteral("v40-ingreso-01-real-2conceptos.xml"),
        QStringLiteral("v40-ingreso-02-valid-eku-finkok.xml"),
        QStringLiteral("v40-ingreso-04-iva-exento-ret-isr.xml"),
        QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml"),
        QStringLiteral("v40-ingreso-08-moneda-amd-single-quotes.xml"),
        QStringLiteral("v40-egreso-01-nota-credito-demo.xml"),
        QStringLiteral("v40-nomina12-01-ordinaria.xml"),
        QStringLiteral("v40-nomina12-02-otrospagos-fonacot.xml"),
        QStringLiteral("v40-pagos20-01-iva16-sat970701.xml"),
        QStringLiteral("v40-pagos20-02-2pagos-retenciones.xml"),
        QStringLiteral("v33-ingreso-02-valid.xml"),
    };
    return m;
}

DocumentosPrueba::DocumentosPrueba()
    : m_empresa(QStringLiteral("EKU9003173C9"), QStringLiteral("dueno@ocelote.test"), QStringLiteral("Clave#Segura1"))
{
    // If the company cannot be prepared, no sample is imported and error() carries the company's
    // own reason.
    if (!m_empresa.lista()) {
        m_error = m_empresa.error();
        return;
    }
    // importa has already set m_error when it returns 0, so the loop only needs to stop.
    for (const QString &m : muestras())
        if (!importa(m))
            return;
}

int DocumentosPrueba::importa(const QString &muestra)
{
    const QByteArray xml = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + muestra));
    QDomDocument dom;
    // A file that is not well-formed XML, or is missing, is reported by the sample's name, not
    // thrown.
    if (!dom.setContent(xml)) {
        m_error = muestra + QStringLiteral(": no se leyó");
        return 0;
    }
    try {
        // Only the exact text "4.0" selects the 4.0 reader; any other Version goes to the 3.3
        // reader.
        const bool v40 = dom.documentElement().attribute(QStringLiteral("Version")) == QLatin1String("4.0");
        const Cfdv33::Comprobante c = v40 ? Cfdv40::getComprobante(dom) : Cfdv33::getComprobante(dom);
        const Nomina12::Nomina nomina = MapeoNomina::obtieneNomina12(c);
        TSaveComprobante saver;
        saver.setConexion(Sistema::Conexion.get());
        saver.setNegocio(*Sistema::Negocio);
        saver.setXml(xml);
        TTransaccion t(*Sistema::Conexion);
        // The payroll complement is passed only when the mapping found one; every other document
        // is saved with none.
        const auto guardado = saver.SaveBD(c, nomina.existe() ? &nomina : nullptr);
        // On a failed commit the sample is not recorded in m_ids, so id() gives 0 for it.
        if (!t.commit()) {
            m_error = muestra + QStringLiteral(": no se confirmó");
            return 0;
        }
        m_ids.insert(muestra, guardado->getIdcomprobante());
        return guardado->getIdcomprobante();
    } catch (const std::exception &e) {
        m_error = muestra + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return 0;
    }
}

bool DocumentosPrueba::ponEstatus(int id, int estatus)
{
    QSqlQuery q(Sistema::Conexion->baseDatos());
    q.prepare(QStringLiteral("UPDATE COMPROBANTE SET ESTATUS = ? WHERE IDCOMPROBANTE = ?"));
    q.addBindValue(estatus);
    q.addBindValue(id);
    // The result is true only when exactly one row changed, so an unknown id gives false even
    // though the statement ran.
    return q.exec() && q.numRowsAffected() == 1;
}
