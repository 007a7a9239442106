/*
 * Maps one stamped CFDI 3.2 document onto the rows of the company database reached through
 * ctx.conn. procesaReceptor finds or creates the client, storing a new client's address and postal
 * code first. creaComprobante then stores the header and, in this order, the lines with their
 * parts and customs data, the taxes and the local taxes, each of which needs the stored header.
 * The lookups share the caches in TContextoImportacion, kept per database file, and every new row
 * is also noted in ctx.guardado so that later lookups in the same file can find it.
 */
#include "MapeoCfdi32.h"

#include "CatalogosSat.h"
#include "Constantes.h"
#include "Fechas.h"
#include "GuardaPagos.h"
#include "Log.h"
#include "SaveComprobante.h"
#include "Sistema.h"

#include <QFile>

using namespace Guardado;

namespace MapeoCfdi32 {

namespace {

// Each stage name goes to the log kept beside the executable, so the log shows which stage a
// failing file had reached.
void registra(const QString &mensaje)
{
    Log(mensaje, 1, Sistema::exePath);
}

// Every write in this mapping gets its connection here, so a context without one fails with TError
// before any row is touched.
TConexionSesion &conexion(TContextoImportacion &ctx)
{
    if (!ctx.conn)
        throw TError(QStringLiteral("No hay conexión con la base de datos de la empresa"));
    return *ctx.conn;
}

// "clave - nombre", as the address panel shows catalogue entries; nothing
// when the catalogue has neither.
QString claveNombre(const QString &clave, const QString &nombre)
{
    // Example: clave "01" and nombre "X" give "01 - X"; if only the clave is present the result is
    // "01 - ", so only an entry with neither part comes out empty.
    if (clave.isEmpty() && nombre.isEmpty())
        return QString();
    return clave + QStringLiteral(" - ") + nombre;
}

// Returns a copy; tieneNomina keeps it in a local so that both of its getters read the same
// object.
Cfdi::Complemento complemento(const Cfdv32::Comprobante &doc)
{
    return doc.getComplemento();
}

// A copy of the row cached under `clave` for the connection's database, else
// what `busca` finds (then cached). A row not found is looked up again unless
// `ausenciaFija` (tables the import never writes).
template <class T, class F>
std::unique_ptr<T> enCache(TContextoImportacion::Cache<T> &cache, TConexionSesion &c, const QString &clave, F &&busca,
                           bool ausenciaFija = false)
{
    // operator[] creates an empty map the first time a database is seen.
    auto &porClave = cache[c.getDatabase()];
    // On a hit, a cached null (stored only with ausenciaFija) returns nullptr without any lookup.
    // Any other hit returns a fresh copy, so the caller can change it without touching the cache.
    if (const auto it = porClave.constFind(clave); it != porClave.cend())
        return *it ? std::make_unique<T>(**it) : nullptr;
    // A miss without ausenciaFija caches nothing, so the next call runs busca again and can find a
    // row that was created in the meantime.
    std::unique_ptr<T> r = busca();
    if (r)
        porClave.insert(clave, std::make_shared<const T>(*r));
    else if (ausenciaFija)
        porClave.insert(clave, nullptr);
    return r;
}

} // namespace

bool tieneNomina(const Cfdv32::Comprobante &doc)
{
    const auto c = complemento(doc);
    // A payroll complement of either version counts.
    return !c.getNominas12().isEmpty() || !c.getNominas11().isEmpty();
}

bool tieneDonatarias(const Cfdv32::Comprobante &doc)
{
    return !complemento(doc).getDonatarias().isEmpty();
}

std::unique_ptr<TCodigopostal> codigoPostalDelCatalogo(const QString &cp)
{
    auto r = std::make_unique<TCodigopostal>();
    r->setCp(cp);
    // The catalogue answers with "KEY=value" lines, which are read into v.
    const QStringList lineas = TCatalogosSat::getCodigoPostalByCP(cp);
    if (lineas.isEmpty())
        return r;
    QHash<QString, QString> v;
    for (const QString &l : lineas) {
        // A line with no '=' or with an empty key is skipped; the value keeps any further '='
        // after the first one.
        const qsizetype igual = l.indexOf(QLatin1Char('='));
        if (igual > 0)
            v.insert(l.left(igual), l.mid(igual + 1));
    }
    // This replaces the code set above with the catalogue's own CODIGOPOSTAL value.
    r->setCp(v.value(QStringLiteral("CODIGOPOSTAL")));
    r->setEstado(claveNombre(v.value(QStringLiteral("ESTADOCLAVE")), v.value(QStringLiteral("ESTADO"))));
    r->setMunicipio(claveNombre(v.value(QStringLiteral("MUNICIPIOCLAVE")), v.value(QStringLiteral("MUNICIPIO"))));
    r->setLocalidad(claveNombre(v.value(QStringLiteral("LOCALIDADCLAVE")), v.value(QStringLiteral("LOCALIDAD"))));
    return r;
}

std::unique_ptr<TCodigopostal> obtieneCodigoPostal(const QString &cp, TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    // The company's existing record comes first, so the catalogue is consulted only for a code the
    // company does not yet have.
    if (auto r = codigoPostalPorCp(cp, c, ctx.guardado))
        return r;
    // This fallback, holding only the code, is what is returned when the catalogue read or the
    // save throws.
    auto r = std::make_unique<TCodigopostal>();
    r->setCp(cp);
    try {
        r = codigoPostalDelCatalogo(cp);
        // Stored in the document's company, where the address that uses it lives.
        if (auto guardado = TCodigopostal::saveOrUpdate(*r, c)) {
            // The new record is noted in ctx.guardado, so later lookups made through it can see
            // this code.
            anotaCodigoPostal(ctx.guardado, *guardado);
            return guardado;
        }
    } catch (const std::exception &) {
        // The address then gets the record as built.
    }
    // Also reached when saveOrUpdate gives null: the catalogue record is returned without being
    // stored.
    return r;
}

std::unique_ptr<TDireccion> direccionDe(const Cfdv32::Ubicacion &ubicacion)
{
    // An absent element gives nullptr rather than an empty address.
    if (!ubicacion.existe())
        return nullptr;
    auto d = std::make_unique<TDireccion>();
    d->setCalle(ubicacion.getCalle());
    d->setNoexterior(ubicacion.getNoExterior());
    d->setNointerior(ubicacion.getNoInterior());
    d->setReferencia(ubicacion.getReferencia());
    d->setColonia(ubicacion.getColonia());
    const QString cp = ubicacion.getCodigoPostal();
    if (!cp.isEmpty()) {
        // The country is set only when there is a postal code, in the same "clave - nombre" form
        // as the other catalogue fields.
        d->setPais(QStringLiteral("MEX - México"));
        // Built from the catalogue alone and never stored, so this function needs no connection.
        std::shared_ptr<TCodigopostal> registro = codigoPostalDelCatalogo(cp);
        d->setCodigopostal(registro);
        d->setLocalidad(registro->getLocalidad());
        d->setMunicipio(registro->getMunicipio());
        d->setEstado(registro->getEstado());
    }
    return d;
}

std::unique_ptr<TDireccion> creaDireccion(const Cfdv32::Ubicacion &ubicacion, TContextoImportacion &ctx)
{
    std::unique_ptr<TDireccion> d = direccionDe(ubicacion);
    if (!d)
        return nullptr;
    // The catalogue record is replaced by the company's stored one, and locality, municipality and
    // state are copied again from it, because it may differ from the catalogue's.
    if (const auto cp = d->getCodigopostal()) {
        std::shared_ptr<TCodigopostal> registro = obtieneCodigoPostal(cp->getCp(), ctx);
        d->setCodigopostal(registro);
        d->setLocalidad(registro->getLocalidad());
        d->setMunicipio(registro->getMunicipio());
        d->setEstado(registro->getEstado());
    }
    return guarda(*d, conexion(ctx));
}

std::unique_ptr<TCliente> procesaReceptor(const Cfdv32::Comprobante &doc, TNegocio &negocio, TContextoImportacion &ctx)
{
    registra(QStringLiteral("Procesa Receptor"));
    TConexionSesion &c = conexion(ctx);
    const auto receptor = doc.getReceptor();
    // The key includes the company, e.g. company 7 and RFC "XAXX010101000" give "7|XAXX010101000",
    // so the same RFC in two companies sharing a database stays separate.
    const QString clave = QString::number(negocio.getIdnegocio()) + QLatin1Char('|') + receptor.getRfc();
    // A client that is found is returned unchanged; this document's name and address are not
    // applied to it.
    if (auto cliente = enCache(ctx.clientes, c, clave, [&] {
            return clientePorRfc(receptor.getRfc(), negocio.getIdnegocio(), c, ctx.guardado);
        }))
        return cliente;

    // An address is stored only when the client is new.
    const std::shared_ptr<TDireccion> direccion = creaDireccion(receptor.getDomicilio(), ctx);
    return creaCliente(receptor.getRfc(), receptor.getNombre(), direccion, std::make_shared<TNegocio>(negocio), c,
                       ctx.guardado);
}

QString obtieneTipo(const Cfdv32::Comprobante &doc)
{
    // Payroll is checked first, so a payroll document gets the 3.3 payroll type whatever its
    // tipoDeComprobante says.
    if (tieneNomina(doc))
        return TComprobante::TIPO_COMP_33_NOMINA;
    const QString tipo = doc.getTipoDeComprobante();
    if (tipo == TComprobante::TIPO_COMP_TRASLADO)
        return TComprobante::TIPO_COMP_33_TRASLADO;
    if (tipo == TComprobante::TIPO_COMP_INGRESO)
        return TComprobante::TIPO_COMP_33_INGRESO;
    // Any other value, including an empty one, maps to egreso.
    return TComprobante::TIPO_COMP_33_EGRESO;
}

QString obtieneCategoria(const Cfdv32::Comprobante &doc)
{
    const QString tipo = doc.getTipoDeComprobante();
    // The category follows tipoDeComprobante first and payroll only afterwards. So an ingreso
    // carrying a payroll complement gets the payroll type from obtieneTipo but the factura (or
    // donation) category.
    if (tipo == TComprobante::TIPO_COMP_INGRESO)
        return tieneDonatarias(doc) ? TComprobante::CATEGORIA_RECIBO_DONATARIA : TComprobante::CATEGORIA_FACTURA;
    if (tipo == TComprobante::TIPO_COMP_TRASLADO)
        return TComprobante::CATEGORIA_CARTA_PORTE;
    return tieneNomina(doc) ? TComprobante::CATEGORIA_NOMINA : TComprobante::CATEGORIA_NOTA_CREDITO;
}

std::unique_ptr<TDonataria> creaDonataria(const Cfdv32::Comprobante &doc)
{
    auto d = std::make_unique<TDonataria>();
    const auto todas = complemento(doc).getDonatarias();
    // With no donation element an empty record is returned, not nullptr.
    if (todas.isEmpty())
        return d;
    // When several donation elements are present, only the last one is used.
    const auto &don = todas.last();
    d->setVersion(don.getVersion());
    d->setNoautorizacion(don.getNoAutorizacion());
    d->setLeyenda(don.getLeyenda());
    d->setFechaautorizacion(convierteFechaHora(don.getFechaAutorizacion()));
    return d;
}

std::unique_ptr<TComprobante> creaComprobante(const Cfdv32::Comprobante &doc, TNegocio &negocio, const QString &uuid,
                                              const TCliente &cliente, TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    TComprobante comp;
    comp.setCliente(cliente);
    comp.setNegocio(negocio);
    // As the SAT writes it, whatever case the document used.
    const QString uuidSat = uuid.toUpper();
    comp.setUuid(uuidSat);
    const QString forma = doc.getFormaDePago();
    // Only a text equal, in either case, to the FORMAPAGO_UNASOLA_EX constants links a payment
    // form, and a missing catalogue row is cached as absent. Any other text leaves the header
    // without a payment form.
    if (forma.toUpper() == TFormapago::FORMAPAGO_UNASOLA_EX_UPPER
        || forma.toLower() == TFormapago::FORMAPAGO_UNASOLA_EX_LOWER) {
        if (auto fp = enCache(
                ctx.formasPago, c, TFormapago::FORMAPAGO_UNASOLA_EX_LOWER,
                [&] { return TFormapago::getByDescripcion(TFormapago::FORMAPAGO_UNASOLA_EX_LOWER, c); }, true))
            comp.setFormapago(std::shared_ptr<TFormapago>(std::move(fp)));
    }
    // A total that does not convert raises EConvertError, and the whole file fails.
    comp.setTotal(decimal(doc.getTotal(), QStringLiteral("total")));
    comp.setSubtotal(decimal(doc.getSubTotal(), QStringLiteral("subTotal")));
    if (!doc.getDescuento().isEmpty())
        comp.setDescuentogeneral(decimal(doc.getDescuento(), QStringLiteral("descuento")));
    comp.setMoneda(doc.getMoneda());
    comp.setSerie(doc.getSerie());
    comp.setFolio(doc.getFolio());
    // The receptor's RFC is written only when the client has fiscal data, either loaded or through
    // its foreign key.
    if (cliente.getDatosfiscales() || cliente.getIddatosfiscalesfk() > 0)
        comp.setRfcreceptor(doc.getReceptor().getRfc());
    comp.setEstatus(TComprobante::ESTADO_FACTURA_ACTIVA);
    // Creation and stamping times both come from the stamp's FechaTimbrado, not from the
    // document's own date.
    const QDateTime timbrado = convierteFechaHora(complemento(doc).getTimbreFiscalDigital().getFechaTimbrado());
    comp.setFechacreacion(timbrado);
    comp.setFechatimbrado(timbrado);
    if (!doc.getTipoCambio().isEmpty())
        comp.setTipodecambio(decimal(doc.getTipoCambio(), QStringLiteral("TipoCambio")));
    comp.setVersion(decimal(doc.getVersion(), QStringLiteral("version")));
    comp.setTipocomprobante(obtieneTipo(doc));
    const QString categoria = obtieneCategoria(doc);
    comp.setCategoriacomprobante(categoria);
    comp.setNumerocuentapago(doc.getNumCtaPago());
    comp.setLugarexpedicion(doc.getLugarExpedicion());
    // An unknown method code is cached as absent and leaves the header without a payment method.
    if (auto mp = enCache(
            ctx.metodosPago, c, doc.getMetodoDePago(),
            [&] { return TMetodopago::getByCodigo(doc.getMetodoDePago(), c); }, true))
        comp.setMetodopago(std::shared_ptr<TMetodopago>(std::move(mp)));
    if (categoria == TComprobante::CATEGORIA_RECIBO_DONATARIA)
        comp.setDonataria(std::shared_ptr<TDonataria>(creaDonataria(doc)));
    // The bytes that were parsed, not a second reading: the file may have
    // changed since.
    if (!ctx.xmlOriginal.isEmpty()) {
        comp.setComprobantexml(ctx.xmlOriginal);
    } else {
        QFile fuente(ctx.nombreArchivoXML);
        if (!fuente.open(QIODevice::ReadOnly))
            throw TError(QStringLiteral("No se puede leer %1: %2").arg(ctx.nombreArchivoXML, fuente.errorString()));
        comp.setComprobantexml(fuente.readAll());
    }
    // Not cancelled: no cancellation time (the record's column stays empty).
    comp.setFechacancelacion(TComprobante::FECHA_SIN_CANCELAR);
    // The path the copy was really written to (below the issuer's RFC).
    QString ruta = ctx.rutaCopiaXML;
    // Example: company RFC R and UUID U give FACTURAS_PATH/R/XML_PATH/U.xml. The company's fiscal
    // RFC is preferred over the issuer RFC found in the document.
    if (ruta.isEmpty()) {
        const QString rfc = negocio.getDatosfiscales() ? negocio.getDatosfiscales()->getRfc()
                                                       : doc.getEmisor().getRfc();
        ruta = Constantes::FACTURAS_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + Constantes::XML_PATH
               + QLatin1Char('/') + uuidSat + QStringLiteral(".xml");
    }
    comp.setPathxml(ruta);
    // The header must be stored before it is noted and before pending payments are linked, since
    // both use the stored record.
    auto guardado = guarda(comp, c);
    anotaComprobante(ctx.guardado, *guardado);
    // A payment stored before this invoice now points at it.
    Guardado::enlazaPagosPendientes(*guardado, c, ctx.guardado);

    registra(QStringLiteral("Procesa Conceptos"));
    // The lines and taxes refer to the stored header, so they are processed only after it has been
    // saved.
    procesaConceptos(doc, negocio, *guardado, ctx);
    registra(QStringLiteral("Procesa Impuestos"));
    procesaImpuestos(doc, negocio, *guardado, ctx);
    procesaImpuestosLocales(doc, negocio, *guardado, ctx);
    return guardado;
}

std::shared_ptr<TUnidadmedida> obtieneUnidad(const QString &nombre, TContextoImportacion &ctx)
{
    // An empty name gives no unit, so the concept or line is left without a unit object.
    if (nombre.isEmpty())
        return nullptr;
    TConexionSesion &c = conexion(ctx);
    // Each company has its own database, so the cache is kept per database.
    auto &cache = ctx.unidades[c.getDatabase()];
    // The key is upper case, so "pieza" and "PIEZA" share one entry, while the database lookup
    // still uses the name as written.
    const QString clave = nombre.toUpper();
    if (auto u = cache.value(clave))
        return u;
    std::shared_ptr<TUnidadmedida> u = TUnidadmedida::getByNombreUnidadMedida(nombre, c);
    // A unit not found is created in the company. It is cached either way, so until the caches are
    // dropped each name is read at most once per database.
    if (!u) {
        TUnidadmedida nueva;
        nueva.setNombreunidadmedida(nombre);
        u = guarda(nueva, c);
    }
    cache.insert(clave, u);
    return u;
}

void procesaConceptos(const Cfdv32::Comprobante &doc, TNegocio &negocio, const TComprobante &comprobante,
                      TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    for (const auto &concepto : doc.getConceptos()) {
        // A concept already catalogued is also the parent of parts new to the company.
        const QString clave = QString::number(negocio.getIdnegocio()) + QLatin1Char('|') + concepto.getDescripcion();
        std::shared_ptr<TConcepto> padre = enCache(ctx.conceptos, c, clave, [&] {
            return conceptoPorDescripcion(concepto.getDescripcion(), negocio.getIdnegocio(), c, ctx.guardado);
        });
        // With neither a cached nor a found concept, one is created with this line's unit and
        // active status, and noted in ctx.guardado so that later lines in the same file find it.
        if (!padre) {
            TConcepto nuevo;
            nuevo.setDescripcion(concepto.getDescripcion());
            nuevo.setUnidad(concepto.getUnidad());
            // The second call, for the line below, is then answered from the unit cache.
            nuevo.setUnidadObj(obtieneUnidad(concepto.getUnidad(), ctx));
            nuevo.setNegocio(negocio);
            nuevo.setStatus(TConcepto::ESTADO_ACTIVO);
            padre = guarda(nuevo, c);
            anotaConcepto(ctx.guardado, *padre);
        }
        const int idConcepto = padre->getIdconcepto();

        // Parts are stored under the concept that was found or created.
        guardaPartes(concepto.getParte(), padre, negocio, c, ctx.guardado);

        TComprobanteconcepto linea;
        linea.setIdcomprobante(comprobante);
        linea.setIdconcepto(idConcepto);
        linea.setImporte(decimal(concepto.getImporte(), QStringLiteral("importe")));
        linea.setPreciounitario(decimal(concepto.getValorUnitario(), QStringLiteral("valorUnitario")));
        linea.setCuentapredial(concepto.getCuentaPredial().getNumero());
        linea.setIdunidad(obtieneUnidad(concepto.getUnidad(), ctx));
        linea.setCantidad(decimal(concepto.getCantidad(), QStringLiteral("cantidad")));
        const auto guardada = guarda(linea, c);

        const auto aduanas = concepto.getInformacionAduanera();
        if (!aduanas.isEmpty()) {
            // Only the first customs entry of each concept is stored.
            const auto &a = aduanas.first();
            TPedimentoaduanal ped;
            ped.setNombreaduana(a.getAduana());
            // The customs date is stored as the start of that day.
            ped.setFechaautorizacionaduana(convierteFecha(a.getFecha()).startOfDay());
            ped.setNumeropedimento(numeroPedimento(a.getNumero()));
            ped.setIdcomprobante(comprobante);
            ped.setIdcomprobanteconcepto(*guardada);
            guarda(ped, c);
        }
    }
}

void creaDesglose(const TImpuesto &impuesto, const TComprobante &comprobante, const QString &importe,
                  TContextoImportacion &ctx)
{
    Guardado::creaDesglose(impuesto, comprobante, importe, conexion(ctx));
}

void procesaImpuestos(const Cfdv32::Comprobante &doc, TNegocio &, const TComprobante &comprobante,
                      TContextoImportacion &ctx)
{
    TConexionSesion &c = conexion(ctx);
    const auto impuestos = doc.getImpuestos();
    // Withheld taxes are catalogued with rate -1, whatever the document says.
    // A tax the company's catalogue lacks is added to it, as local taxes are:
    // a new company's catalogue is empty, and its history must keep its taxes.
    const auto impuesto = [&](const QString &sigla, const QString &tasa, const QString &tipo) {
        // The key is sigla|tasa, so a withheld tax (rate -1) and a transferred tax with the same
        // sigla are separate cache entries.
        return enCache(ctx.impuestos, c, sigla + QLatin1Char('|') + tasa,
                       [&] { return obtieneImpuesto(sigla, tasa, tipo, c); });
    };
    // Withholdings are broken down before transfers.
    for (const auto &r : impuestos.getRetenciones())
        creaDesglose(*impuesto(r.getImpuesto(), QStringLiteral("-1"), TImpuesto::TIPO_IMPUESTO_RETENIDO), comprobante,
                     r.getImporte(), ctx);
    for (const auto &t : impuestos.getTraslados())
        creaDesglose(*impuesto(t.getImpuesto(), decimal(t.getTasa(), QStringLiteral("tasa")),
                               TImpuesto::TIPO_IMPUESTO_TRASLADADO),
                     comprobante, t.getImporte(), ctx);
}

void procesaImpuestosLocales(const Cfdv32::Comprobante &doc, TNegocio &, const TComprobante &comprobante,
                             TContextoImportacion &ctx)
{
    // One call per local-tax element; a document without any stores nothing here.
    for (const auto &locales : complemento(doc).getImpuestosLocales())
        guardaImpuestosLocales(locales, comprobante, conexion(ctx), ctx.guardado);
}

} // namespace MapeoCfdi32
