#include "MapeoNomina.h"

#include "SaveComprobante.h"
#include "Sistema.h"

using namespace Esquema;
using namespace Guardado;

namespace MapeoNomina {

namespace {

TConexionSesion &conexion(TContextoImportacion &ctx)
{
    if (!ctx.conn)
        throw TError(QStringLiteral("No hay conexión con la base de datos de la empresa"));
    return *ctx.conn;
}

Nomina12::Nomina ultima(const QList<Cfdi::Complemento> &complementos)
{
    Nomina12::Nomina r;
    for (const auto &c : complementos) {
        const auto nominas = c.getNominas12();
        if (!nominas.isEmpty())
            r = nominas.last();
    }
    return r;
}

// The session user's id, for the audit column of payroll rows.
int usuarioSesion()
{
    return Sistema::Usuario ? Sistema::Usuario->getIdusuario() : 0;
}

// A guarded read: skipped when absent or when it fails.
template <class F>
void siPresente(const Nomina11::Nomina &n, const char *atributo, F &&f)
{
    if (!n.tieneAtributo(QLatin1String(atributo)))
        return;
    try {
        f();
    } catch (const std::exception &) {
    }
}

} // namespace

Nomina12::Nomina obtieneNomina12(const Cfdv33::Comprobante &doc)
{
    return ultima(doc.getComplemento());
}

Nomina12::Nomina obtieneNomina12(const Cfdv32::Comprobante &doc)
{
    return ultima({doc.getComplemento()});
}

void procesaNomina(const TComprobante &comprobante, const TNegocio &negocio, const Cfdv32::Comprobante &doc,
                   TContextoImportacion &ctx)
{
    Nomina12::Nomina nomina12;
    for (const QDomElement &e : doc.getComplemento().hijos()) {
        if (Xml::es(e, Xml::nsNomina12(), QStringLiteral("Nomina")))
            nomina12 = Nomina12::getNomina(e);
        else if (Xml::es(e, Xml::nsNomina11(), QStringLiteral("Nomina")))
            creaNominacomprobante(Nomina11::getNomina(e), comprobante, negocio, ctx);
    }
    if (nomina12.existe()) {
        TSaveComprobante saver{QString(), QString()};
        saver.setNegocio(negocio);
        saver.setUsuario(Sistema::Usuario.get());
        saver.setConexion(ctx.conn);
        saver.setCache(ctx.guardado);
        saver.guardarNomina(nomina12, comprobante, negocio);
    }
}

std::unique_ptr<TNominacomprobante> creaNominacomprobante(const Nomina11::Nomina &nomina,
                                                          const TComprobante &comprobante, const TNegocio &negocio,
                                                          TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    TNominacomprobante recibo;
    encabezadoRecibo(recibo, comprobante, nomina.getVersion());
    recibo.setIdmetodopagofk(comprobante.getIdmetodopagofk());
    recibo.setNegocio(negocio);
    siPresente(nomina, "Banco", [&] {
        if (const int b = nomina.getBanco(); b > 0)
            recibo.setBanco(b);
    });
    // An 18-digit CLABE does not fit an integer: kept as written.
    siPresente(nomina, "CLABE", [&] { recibo.setClabe(nomina.atributo(QStringLiteral("CLABE")).trimmed()); });
    if (!comprobante.getDescuentogeneral().isEmpty() && comprobante.getDescuentogeneral().toDouble() > 0)
        recibo.setDescuento(
            aEscala(comprobante.getDescuentogeneral(), NOMINACOMPROBANTE_COLUMNAS[NOMINACOMPROBANTE_DESCUENTO]));
    recibo.setEstatus(comprobante.getEstatus());
    recibo.setFechacancelacion(TComprobante::FECHA_SIN_CANCELAR);
    recibo.setEmpleadonomina(std::shared_ptr<TEmpleado>(creaEmpleado(nomina, comprobante, negocio, ctx)));
    auto guardado = guarda(recibo, c);
    creaPercepciones(*guardado, nomina, ctx);
    creaDeducciones(*guardado, nomina, ctx);
    return guardado;
}

std::unique_ptr<TEmpleado> creaEmpleado(const Nomina11::Nomina &nomina, const TComprobante &comprobante,
                                        const TNegocio &negocio, TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    if (auto e = TEmpleado::getByCURP(nomina.getCURP(), c))
        return e;
    TEmpleado e;
    e.setTipoconrato(nomina.getTipoContrato());
    siPresente(nomina, "CLABE", [&] { e.setClabe(nomina.atributo(QStringLiteral("CLABE")).trimmed()); });
    e.setNumempleado(nomina.getNumEmpleado());
    e.setSalariobasecotapor(nomina.getSalarioBaseCotApor());
    e.setTiporegimen(QString::number(nomina.getTipoRegimen()));
    siPresente(nomina, "NumSeguridadSocial", [&] { e.setNumsegurosocial(nomina.getNumSeguridadSocial()); });
    siPresente(nomina, "Departamento", [&] { e.setDepartamento(nomina.getDepartamento()); });
    e.setCurp(nomina.getCURP());
    // A bad date fails the document, as any other value that does not convert.
    if (const QDate inicio = fechaInicioRelLaboral(nomina.getFechaInicioRelLaboral()); inicio.isValid())
        e.setFechainiciorelacionlaboral(inicio);
    siPresente(nomina, "Puesto", [&] { e.setPuesto(nomina.getPuesto()); });
    siPresente(nomina, "Banco", [&] { e.setBanco(nomina.getBanco()); });
    siPresente(nomina, "TipoJornada", [&] { e.setTipojornada(nomina.getTipoJornada()); });
    e.setUltimamodificacionpor(usuarioAuditoria(1, c, ctx.guardado));
    e.setPeriodicidadpago(nomina.getPeriodicidadPago());
    siPresente(nomina, "RiesgoPuesto", [&] { e.setRiesgopuesto(nomina.getRiesgoPuesto()); });
    // The document's company: the import need not have a session company.
    e.setIdnegocio(negocio.getIdnegocio());
    // The receptor's fiscal data, read from the stored client.
    if (const int idCliente = comprobante.getIdclientefk(); idCliente > 0)
        if (const auto cliente = TCliente::getById(idCliente, c))
            e.setDatosfiscalesfk(cliente->getIddatosfiscalesfk());
    return guarda(e, c);
}

void creaPercepciones(const TNominacomprobante &recibo, const Nomina11::Nomina &nomina, TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    const int auditor = usuarioAuditoria(usuarioSesion(), c, ctx.guardado);
    for (const auto &p : nomina.getPercepciones().getPercepcion())
        guardaPercepcion(recibo, QString::number(p.getTipoPercepcion()), p.getClave(), p.getConcepto(),
                         p.getImporteGravado(), p.getImporteExento(), auditor, c);
}

void creaDeducciones(const TNominacomprobante &recibo, const Nomina11::Nomina &nomina, TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    const int auditor = usuarioAuditoria(usuarioSesion(), c, ctx.guardado);
    for (const auto &d : nomina.getDeducciones().getDeduccion()) {
        // One amount per row: the exempt one when the document gives it, unless
        // it is zero and the taxed one is not (a zero would hide the deduction).
        QString importe = QStringLiteral("0");
        if (!d.getImporteGravado().isEmpty())
            importe = decimal(d.getImporteGravado(), QStringLiteral("ImporteGravado"));
        if (!d.getImporteExento().isEmpty()) {
            const QString exento = decimal(d.getImporteExento(), QStringLiteral("ImporteExento"));
            if (exento.toDouble() != 0 || importe.toDouble() == 0)
                importe = exento;
        }
        guardaDeduccion(recibo, QString::number(d.getTipoDeduccion()), d.getClave(), d.getConcepto(), importe, auditor,
                        c);
    }
}

} // namespace MapeoNomina
