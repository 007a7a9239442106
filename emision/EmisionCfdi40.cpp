/*
 * Takes a CFDI 4.0 document from its data to a stamped, stored document in separate steps.
 * guardaSellado takes a folio and stores the sealed XML as "por timbrar" in one transaction. envia
 * sends it to the stamping service. guardaTimbrado checks that the answer is the same document,
 * stores it with a file copy and removes the "por timbrar" row, and confirma acknowledges it. A
 * send can succeed while its answer is lost, so reintenta, corrige, descarta and recupera first
 * look in the service's list of pending stamps, matched by Sello, before sending again. Receipts
 * and credit notes also lock and re-read, inside the folio transaction, the invoices they take
 * from.
 */
#include "EmisionCfdi40.h"

#include "Cfdi.h"
#include "Cfdv40.h"
#include "Clientes.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "Errores.h"
#include "Formato.h"
#include "ImpresionCfdi40.h"
#include "Log.h"
#include "MotorCfdi40.h"
#include "Negocio.h"
#include "NotaCredito.h"
#include "Privado.h"
#include "Revision.h"
#include "SaldoFactura.h"
#include "SaveComprobante.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Sistema.h"
#include "Validaciones.h"
#include "XmlElemento.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>

using namespace Constantes;

namespace {

// What the PAC answers for a document it stamped before: its first stamp.
const QString kCodigoPreviamenteTimbrado = QStringLiteral("307");

// what() is read as UTF-8, so messages thrown with accented text keep them.
QString textoError(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The root's Sello of a CFDI; empty when there is none.
QString selloDe(const QByteArray &xml)
{
    // Only the root is examined: the first start element returns, with or without a Sello. XML
    // that fails before any element ends the loop and gives an empty string.
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement)
            return r.attributes().value(QLatin1String("Sello")).toString();
    return QString();
}

// A query on the session connection; raises TError when it fails.
std::shared_ptr<QSqlQuery> ejecuta(TConexionSesion &c, const QString &sql, const QVariantList &parametros)
{
    // Every query in this file reports its failures through the ERR_EMISION_BASE message.
    return c.ejecuta(sql, parametros, ERR_EMISION_BASE);
}

// Only a DoctoRelacionado in this namespace counts as an invoice a pending receipt pays.
const QString kNsPagos20 = QStringLiteral("http://www.sat.gob.mx/Pagos20");

// "A-12", or the UUID of a document without a folio.
QString nombreDocumento(const QString &serie, const QString &folio, const QString &uuid)
{
    // ("A", "12") gives "A-12", ("", "12") gives "12", and an empty folio gives the UUID even when
    // a series is set.
    if (folio.isEmpty())
        return uuid;
    return serie.isEmpty() ? folio : serie + QLatin1Char('-') + folio;
}

// What the company left "por timbrar" on each invoice, by its UUID: a
// payment receipt paying it ("el recibo de pago P-3"), or a credit note
// relating it with 01 ("la nota de crédito NC-2"). A receipt has no PAGO rows
// yet, only its XML, and a second one beside it would repeat its instalment;
// a note not stamped yet is not in the balance, so a payment of all of it
// would take what the note is about to take.
QHash<QString, QString> pendientesPorFactura(TConexionSesion &c, int idNegocio)
{
    // Rows come oldest first, and an invoice already in the map is not replaced, so the oldest
    // pending document is the one named for each invoice.
    QHash<QString, QString> pendientes;
    const auto q = ejecuta(c,
                           QStringLiteral("SELECT SERIE, FOLIO, COMPROBANTEXML, TIPOCOMPROBANTE FROM COMPROBANTE WHERE "
                                          "IDNEGOCIOFK = ? AND ESTATUS = ? AND TIPOCOMPROBANTE IN (?, ?) ORDER BY "
                                          "IDCOMPROBANTE"),
                           {idNegocio, TComprobante::ESTADO_FACTURA_POR_TIMBRAR, TComprobante::TIPO_COMP_33_PAGO,
                            TComprobante::TIPO_COMP_33_EGRESO});
    while (q->next()) {
        const QString nombre = nombreDocumento(q->value(0).toString(), q->value(1).toString(), QString());
        const QByteArray xml = q->value(2).toByteArray();
        // The stored type is trimmed before comparing, so padding in the column does not stop a
        // credit note from being recognised.
        if (q->value(3).toString().trimmed() == TComprobante::TIPO_COMP_33_EGRESO) {
            for (const QString &uuid : NotaCredito::relacionados01(xml))
                if (!pendientes.contains(uuid))
                    pendientes.insert(uuid, QStringLiteral("la nota de crédito ") + nombre);
            continue;
        }
        // Every DoctoRelacionado in the receipt counts, under any of its Pago elements. Its UUID
        // is trimmed and upper-cased, as callers normalise the UUIDs they look up.
        QXmlStreamReader r(xml);
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.namespaceUri() == kNsPagos20
                && r.name() == QLatin1String("DoctoRelacionado")) {
                const QString uuid = r.attributes().value(QLatin1String("IdDocumento")).toString().trimmed().toUpper();
                if (!pendientes.contains(uuid))
                    pendientes.insert(uuid, QStringLiteral("el recibo de pago ") + nombre);
            }
    }
    return pendientes;
}

// Whether a failed statement met a row another transaction changed or holds.
bool esConflicto(const QString &error)
{
    // The caller has only the driver's error text, so the kind of failure is judged by
    // case-insensitive words in it.
    return error.contains(QLatin1String("conflict"), Qt::CaseInsensitive)
           || error.contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
}

// The invoices a document takes from (those a receipt pays, those a credit
// note relates with 01), locked for the transaction that takes its folio:
// two documents on one invoice are written one after the other, and the
// second, begun before the first was committed, is refused rather than
// reading a balance that no longer holds.
void bloqueaFacturas(const TFactura &f, TConexionSesion &c, int idNegocio)
{
    // Each UUID comes with the 1-based path of the field that names it, so a lock refusal points
    // at the exact entry.
    QList<std::pair<QString, QString>> facturas; // UUID, field
    if (f.pagos) {
        for (int p = 0; p < f.pagos->pagos.size(); ++p)
            for (int k = 0; k < f.pagos->pagos[p].documentos.size(); ++k)
                facturas.append({f.pagos->pagos[p].documentos[k].idDocumento.trimmed().toUpper(),
                                 QStringLiteral("Pago[%1]/DoctoRelacionado[%2]/@IdDocumento").arg(p + 1).arg(k + 1)});
    } else if (f.tipoDeComprobante == TComprobante::TIPO_COMP_33_EGRESO) {
        for (int k = 0; k < f.relacionados.size(); ++k)
            if (f.relacionados[k].tipoRelacion == QLatin1String("01"))
                for (int u = 0; u < f.relacionados[k].uuids.size(); ++u)
                    facturas.append(
                        {f.relacionados[k].uuids[u].trimmed().toUpper(),
                         QStringLiteral("CfdiRelacionados[%1]/CfdiRelacionado[%2]/@UUID").arg(k + 1).arg(u + 1)});
    }
    // Always in the same order, so two documents never wait for each other.
    std::sort(facturas.begin(), facturas.end());
    // Sorting by UUID and then field puts repeats side by side. Each invoice is locked once, and
    // the refusal names its first field.
    QString anterior;
    for (const auto &[uuid, campo] : std::as_const(facturas)) {
        if (uuid == anterior)
            continue;
        anterior = uuid;
        try {
            // The rows are fetched in the empty loop because Firebird's WITH LOCK takes each row's
            // lock as the row is fetched. An unknown UUID matches no row and locks nothing.
            const auto q = ejecuta(c,
                                   QStringLiteral("SELECT IDCOMPROBANTE FROM COMPROBANTE WHERE IDNEGOCIOFK = ? AND "
                                                  "UPPER(UUID) = ? WITH LOCK"),
                                   {idNegocio, uuid});
            while (q->next()) {
            }
        } catch (const TError &) {
            // Only a conflict or a deadlock becomes a refusal naming the field; every other
            // database failure propagates unchanged.
            if (!esConflicto(c.ultimoError()))
                throw;
            throw ECfdiRechazado({rechazo(campo, ERR_SALDO_CAMBIO.arg(uuid))});
        }
    }
}

// A receipt's balances read again inside the transaction that takes its
// folio: what another receipt or credit note stored since they were read,
// or a receipt left "por timbrar", refuses it.
void exigeSaldosDelRecibo(const TPagos20 &pagos, TConexionSesion &c, int idNegocio)
{
    // Chains each invoice's entries in the receipt. An invoice with balance 1000 and 2 instalments
    // expects ImpSaldoAnt 1000 and NumParcialidad 3. After it pays 400, a second entry for the
    // same invoice in this receipt must carry 600 and 4. Every refusal is collected before any is
    // raised.
    QList<TRechazo> rechazos;
    const QHash<QString, QString> pendientes = pendientesPorFactura(c, idNegocio);
    // Per invoice: the balance and instalment its next document must carry.
    QHash<QString, std::pair<TDecimal, int>> esperado;
    for (int p = 0; p < pagos.pagos.size(); ++p)
        for (int k = 0; k < pagos.pagos[p].documentos.size(); ++k) {
            const TDocumentoPagado &d = pagos.pagos[p].documentos[k];
            const QString uuid = d.idDocumento.trimmed().toUpper();
            const QString campo = QStringLiteral("Pago[%1]/DoctoRelacionado[%2]/@IdDocumento").arg(p + 1).arg(k + 1);
            const QString nombre = nombreDocumento(d.serie, d.folio, uuid);
            if (!esperado.contains(uuid)) {
                // A pending or unreadable invoice takes the entry's own values as expected. That
                // way it gets one refusal for its cause rather than a second one for a balance
                // mismatch, and any later entries are still chained.
                if (pendientes.contains(uuid)) {
                    rechazos.append(rechazo(campo, ERR_PAGO_POR_TIMBRAR.arg(nombre, pendientes.value(uuid))));
                    esperado.insert(uuid, {d.impSaldoAnt, d.numParcialidad});
                } else {
                    try {
                        const TSaldoFactura s = saldoFactura(uuid, c);
                        esperado.insert(uuid, {s.saldo, s.parcialidades + 1});
                    } catch (const TError &e) {
                        rechazos.append(rechazo(campo, e.mensaje()));
                        esperado.insert(uuid, {d.impSaldoAnt, d.numParcialidad});
                    }
                }
            }
            // The references point into esperado itself, so the updates below carry on to the next
            // entry for the same invoice.
            auto &[saldo, parcialidad] = esperado[uuid];
            if (saldo != d.impSaldoAnt || parcialidad != d.numParcialidad)
                rechazos.append(rechazo(campo, ERR_SALDO_CAMBIO.arg(nombre)));
            saldo -= d.impPagado;
            ++parcialidad;
        }
    if (!rechazos.isEmpty())
        throw ECfdiRechazado(rechazos);
}

} // namespace

// The state behind TEmisionCfdi40. The engine and the service are borrowed references and must
// outlive the object; everything else is settings the setters fill and helpers the public methods
// share.
struct TEmisionCfdi40::Privado {
    const TMotorCfdi40 &motor;
    IServicioEscritorio &servicio;
    QString carpetaFacturas;
    QString usuario, password;
    // Set by setCuenta. Until then cuentaUsuario and cuentaPassword read the settings on every
    // call, so a change of settings takes effect without a new object.
    bool cuentaDada = false;
    // Gives the issue instant, UTC by default. setReloj replaces it, and guardaSellado, resella
    // and vistaPrevia each read it once per document.
    std::function<QDateTime()> reloj = [] { return QDateTime::currentDateTimeUtc(); };
    // Optional. avisa calls it with each step reached and the result as it stands at that step.
    std::function<void(PasoEmision, const TResultadoEmision &)> observador;

    Privado(const TMotorCfdi40 &m, IServicioEscritorio &s) : motor(m), servicio(s) {}

    TConexionSesion &conexion() const
    {
        // Both a session connection and a loaded company are required; either missing raises
        // before any query.
        if (!Sistema::Conexion || !Sistema::Negocio)
            throw TError(ERR_EMISION_SIN_SESION);
        return *Sistema::Conexion;
    }
    const TNegocio &negocio() const
    {
        // conexion() is called only for its check, so negocio() raises the same error instead of
        // dereferencing a missing company.
        conexion();
        return *Sistema::Negocio;
    }
    int idNegocio() const { return negocio().getIdnegocio(); }
    // 0 when no user is logged in, and guardaSellado then leaves the audit user unset.
    int idUsuario() const { return Sistema::Usuario ? Sistema::Usuario->getIdusuario() : 0; }
    QString rfc() const
    {
        const auto datos = negocio().getDatosfiscales();
        return datos ? datos->getRfc() : QString();
    }
    void exigePermiso() const
    {
        conexion();
        if (!Sistema::getPermiso(CODIGO_FACTURACION))
            throw TError(ERROR_PERMISOS);
    }
    QString cuentaUsuario() const { return cuentaDada ? usuario : TSettings::texto(Ajuste::WsUsuario); }
    QString cuentaPassword() const { return cuentaDada ? password : TSettings::texto(Ajuste::WsPassword); }
    QString carpetaXml() const
    {
        // setCarpetaFacturas always leaves a trailing '/', so plain concatenation builds the path.
        const QString base = carpetaFacturas.isEmpty() ? Sistema::exePath + FACTURAS_PATH + QLatin1Char('/')
                                                       : carpetaFacturas;
        return base + XML_PATH + QLatin1Char('/');
    }
    void avisa(PasoEmision paso, const TResultadoEmision &r) const
    {
        if (observador)
            observador(paso, r);
    }

    // The series of the company by its text (and branch), locked for the
    // transaction by the update that takes its folio.
    struct Serie {
        int id = 0;
        QString serie;
        QString paquete;      // the PAC's name of the series
        int actual = 1;       // the next folio
        int final = 0;        // 0: none
        QString codigoPostal; // the branch's: the place of issue
        QString sucursal;
    };
    Serie serie(const QString &texto, const QString &sucursal) const;
    // The PAC's name of the series of a stored document.
    QString paqueteDe(const QString &serie) const;

    TEmisorFactura emisor() const;
    TPorTimbrar leePorTimbrar(int id) const;

    // A: the folio taken and the sealed document kept, in one transaction.
    TResultadoEmision guardaSellado(TFactura factura, const QString &sucursal);
    // A again for a refused document: the same folio, a new document.
    void resella(const TPorTimbrar &previo, TFactura factura);
    // B to D for a document kept "por timbrar".
    TResultadoEmision envia(const TPorTimbrar &doc, const QString &paquete);
    // C and D with the bytes the PAC gave for `doc`.
    TResultadoEmision guardaTimbrado(const TPorTimbrar &doc, const QByteArray &timbrado, const QString &paquete);
    void confirma(TResultadoEmision &r, const QString &paquete);
    QString carpetaPdf() const
    {
        const QString base = carpetaFacturas.isEmpty() ? Sistema::exePath + FACTURAS_PATH + QLatin1Char('/')
                                                       : carpetaFacturas;
        return base + QStringLiteral("PDF/");
    }
    // The copy of stored bytes, written again when it is missing; its path.
    QString copia(const QString &uuid, const QByteArray &guardado) const
    {
        // An existing file is returned without comparing its content with the stored bytes.
        const QString ruta = carpetaXml() + uuid + QStringLiteral(".xml");
        if (QFileInfo::exists(ruta))
            return ruta;
        if (!::Privado::creaCarpeta(carpetaXml()))
            throw TError(ERR_EMISION_COPIA_CARPETA.arg(carpetaXml()));
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial copy.
        QSaveFile archivo(ruta);
        if (!archivo.open(QIODevice::WriteOnly) || archivo.write(guardado) != guardado.size()
            || !archivo.setPermissions(::Privado::kArchivo) || !archivo.commit())
            throw TError(ERR_EMISION_COPIA.arg(ruta, archivo.errorString()));
        Log(QStringLiteral("Emisión: copia escrita de nuevo: ") + ruta, 1, Sistema::exePath);
        return ruta;
    }
    // The stored bytes of a stamped document, in force or cancelled, by its UUID.
    QByteArray guardado(const QString &uuid, bool *cancelado = nullptr) const
    {
        // Only the column is upper-cased, not the argument, so callers pass the UUID upper-cased
        // already, as pdf and xml do. Documents "por timbrar" or discarded are never returned.
        const auto q = ejecuta(conexion(),
                               QStringLiteral("SELECT COMPROBANTEXML, ESTATUS FROM COMPROBANTE WHERE IDNEGOCIOFK = ? "
                                              "AND UPPER(UUID) = ? AND ESTATUS IN (?, ?, ?, ?)"),
                               {idNegocio(), uuid, TComprobante::ESTADO_FACTURA_ACTIVA,
                                TComprobante::ESTADO_FACTURA_CANCELACION_SOLICITADA,
                                TComprobante::ESTADO_FACTURA_CANCELACION_EN_PROCESO,
                                TComprobante::ESTADO_FACTURA_CANCELADA});
        if (!q->next())
            throw TError(ERR_EMISION_NO_GUARDADO.arg(uuid));
        if (cancelado)
            *cancelado = q->value(1).toInt() == TComprobante::ESTADO_FACTURA_CANCELADA;
        return q->value(0).toByteArray();
    }
    // Writes the printout of the stamped bytes; its path.
    QString imprime(const QString &uuid, const QByteArray &timbrado, bool cancelado = false) const
    {
        // Always writes, replacing any earlier printout at that path.
        if (!::Privado::creaCarpeta(carpetaPdf()))
            throw TError(ERR_EMISION_COPIA_CARPETA.arg(carpetaPdf()));
        TDatosImpresion datos;
        datos.cancelado = cancelado;
        // Without a loaded company the printout has no logo.
        datos.logo = Sistema::Negocio ? Sistema::Negocio->getLogonegocio() : QByteArray();
        datos.catalogos = &motor.catalogos();
        const QString ruta = carpetaPdf() + uuid + QStringLiteral(".pdf");
        ImpresionCfdi40::escribe(timbrado, datos, ruta);
        return ruta;
    }
    // The stamp the PAC holds for `doc`, from its list of pending ones.
    std::optional<QByteArray> timbreRetenido(const TPorTimbrar &doc, const QString &paquete);
    QList<DatosTimbre> pendientes(const QString &paquete);
    TResultadoEmision resultadoDe(const TPorTimbrar &doc) const
    {
        // Carries only the document's id, series and folio. The caller fills in the UUID, the
        // state and the message.
        TResultadoEmision r;
        r.idComprobante = doc.idComprobante;
        r.serie = doc.serie;
        r.folio = doc.folio;
        return r;
    }
};

// One engine per process, created on the first call under the mutex so two threads never build
// two. Later calls return the same instance built from the first exePath.
const TMotorCfdi40 &motorDelPrograma()
{
    static QMutex candado;
    static std::unique_ptr<TMotorCfdi40> motor;
    const QMutexLocker bloqueo(&candado);
    if (!motor)
        motor = std::make_unique<TMotorCfdi40>(Sistema::exePath);
    return *motor;
}

QString TResultadoEmision::linea() const
{
    // The result is named by series and folio, else by UUID. A stamped result shows its UUID and
    // any other its message: "A-12: " followed by the UUID.
    const QString documento = serie.isEmpty() ? folio : serie + QLatin1Char('-') + folio;
    return (documento.isEmpty() ? uuid : documento) + QStringLiteral(": ")
           + (estado == Estado::Timbrado ? uuid : mensaje);
}

// Recovery runs only with a session, a company, the invoicing right and at least one document "por
// timbrar". Any exception becomes one line instead of escaping to the login.
QStringList recuperaAlIngresar()
{
    QStringList lineas;
    try {
        if (Sistema::Conexion && Sistema::Negocio && Sistema::getPermiso(CODIGO_FACTURACION)) {
            if (TComprobante::cuenta(Sistema::Negocio->getIdnegocio(), TComprobante::ESTADO_FACTURA_POR_TIMBRAR,
                                     *Sistema::Conexion)
                > 0) {
                const auto servicio = GetIServicioEscritorio();
                TEmisionCfdi40 emision(motorDelPrograma(), *servicio);
                for (const TResultadoEmision &r : emision.recupera())
                    lineas << r.linea();
            }
        }
    } catch (const std::exception &e) {
        lineas << textoError(e);
    }
    // The session connection is closed whether or not recovery ran or failed.
    if (Sistema::Conexion)
        Sistema::Conexion->cierra();
    return lineas;
}

TEmisionCfdi40::TEmisionCfdi40(const TMotorCfdi40 &motor, IServicioEscritorio &servicio)
    : d(std::make_unique<Privado>(motor, servicio))
{}

TEmisionCfdi40::~TEmisionCfdi40() = default;

void TEmisionCfdi40::setCarpetaFacturas(const QString &carpeta)
{
    // Appends '/' only when it is missing, so every later path is built by concatenation.
    d->carpetaFacturas = carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
}

void TEmisionCfdi40::setCuenta(const QString &usuario, const QString &password)
{
    d->usuario = usuario;
    d->password = password;
    d->cuentaDada = true;
}

void TEmisionCfdi40::setReloj(std::function<QDateTime()> reloj)
{
    d->reloj = std::move(reloj);
}

void TEmisionCfdi40::setObservador(std::function<void(PasoEmision, const TResultadoEmision &)> observador)
{
    d->observador = std::move(observador);
}

// Matches the series by its exact text, narrowed to the branch name when one is given. No match,
// matches on several branches or a series without the service's name each raise a TError naming
// the cause.
TEmisionCfdi40::Privado::Serie TEmisionCfdi40::Privado::serie(const QString &texto, const QString &sucursal) const
{
    TConexionSesion &c = conexion();
    QString sql = QStringLiteral("SELECT S.IDSERIE, S.SERIE, L.RFC, S.NOFOLIOACTUAL, S.NOFOLIOFINAL, CP.CP, U.NOMBRE "
                                 "FROM SERIE S JOIN SUCURSAL U ON U.IDSUCURSAL = S.IDSUCURSALFK "
                                 "LEFT JOIN LICENCIASERIE L ON L.IDLICENCIASERIE = S.IDLICENCIASERIEFK "
                                 "LEFT JOIN DIRECCION D ON D.IDDIRECCION = U.IDDIRECCIONFK "
                                 "LEFT JOIN CODIGOPOSTAL CP ON CP.IDCODIGOPOSTAL = D.IDCODIGOPOSTALFK "
                                 "WHERE U.IDNEGOCIOFK = ? AND S.SERIE = ?");
    QVariantList parametros{idNegocio(), texto};
    if (!sucursal.isEmpty()) {
        sql += QStringLiteral(" AND U.NOMBRE = ?");
        parametros << sucursal;
    }
    const auto q = ejecuta(c, sql + QStringLiteral(" ORDER BY S.IDSERIE"), parametros);
    QList<Serie> halladas;
    while (q->next()) {
        Serie s;
        s.id = q->value(0).toInt();
        s.serie = q->value(1).toString();
        s.paquete = q->value(2).toString();
        // A NULL current folio counts as 1 and a NULL final folio as no limit (0).
        s.actual = q->value(3).isNull() ? 1 : q->value(3).toInt();
        s.final = q->value(4).isNull() ? 0 : q->value(4).toInt();
        s.codigoPostal = q->value(5).toString().trimmed();
        s.sucursal = q->value(6).toString();
        halladas << s;
    }
    if (halladas.isEmpty())
        throw TError(sucursal.isEmpty() ? ERR_EMISION_SERIE.arg(texto)
                                        : ERR_EMISION_SERIE_SUCURSAL.arg(texto, sucursal));
    if (halladas.size() > 1) {
        QStringList nombres;
        for (const Serie &s : std::as_const(halladas))
            nombres << s.sucursal;
        throw TError(ERR_EMISION_SERIE_VARIAS.arg(texto, nombres.join(QStringLiteral(", "))));
    }
    if (halladas.first().paquete.isEmpty())
        throw TError(ERR_EMISION_SIN_PAQUETE.arg(texto));
    return halladas.first();
}

QString TEmisionCfdi40::Privado::paqueteDe(const QString &texto) const
{
    const auto q = ejecuta(conexion(),
                           QStringLiteral("SELECT L.RFC FROM SERIE S JOIN SUCURSAL U ON U.IDSUCURSAL = S.IDSUCURSALFK "
                                          "JOIN LICENCIASERIE L ON L.IDLICENCIASERIE = S.IDLICENCIASERIEFK "
                                          "WHERE U.IDNEGOCIOFK = ? AND S.SERIE = ? ORDER BY S.IDSERIE"),
                           {idNegocio(), texto});
    if (!q->next() || q->value(0).toString().isEmpty())
        throw TError(ERR_EMISION_SIN_PAQUETE.arg(texto));
    return q->value(0).toString();
}

TEmisorFactura TEmisionCfdi40::Privado::emisor() const
{
    // RFC and name come from the company's fiscal data and stay empty when it has none.
    TEmisorFactura e;
    const auto datos = negocio().getDatosfiscales();
    if (datos) {
        e.rfc = datos->getRfc();
        e.nombre = datos->getRazon();
    }
    // The régimen chosen last in the company's configuration.
    const auto q = ejecuta(conexion(),
                           QStringLiteral("SELECT R.CLAVE, R.DESCRIPCION FROM REGIMENNEGOCIO RN "
                                          "JOIN REGIMEN R ON R.IDREGIMEN = RN.IDREGIMENFK WHERE RN.IDNEGOCIOFK = ? "
                                          "ORDER BY RN.FECHAULTIMASELECCION DESC NULLS LAST, RN.IDREGIMENNEGOCIO DESC"),
                           {idNegocio()});
    // A stored key is used as is. Without one, the text before the first '-' of the description is
    // taken; a company with no régimen at all gets an empty one.
    if (q->next()) {
        const QString clave = q->value(0).toString().trimmed();
        // The list names a régimen "601 - General de Ley Personas Morales".
        e.regimenFiscal = clave.isEmpty() ? q->value(1).toString().section(QLatin1Char('-'), 0, 0).trimmed() : clave;
    }
    return e;
}

TPorTimbrar TEmisionCfdi40::Privado::leePorTimbrar(int id) const
{
    // The row must belong to this company and still be "por timbrar", so a document stamped or
    // discarded in the meantime raises. Its Sello is read from the stored XML for matching against
    // the service's pending list.
    const auto q = ejecuta(conexion(),
                           QStringLiteral("SELECT IDCOMPROBANTE, SERIE, FOLIO, COMPROBANTEXML FROM COMPROBANTE "
                                          "WHERE IDCOMPROBANTE = ? AND IDNEGOCIOFK = ? AND ESTATUS = ?"),
                           {id, idNegocio(), TComprobante::ESTADO_FACTURA_POR_TIMBRAR});
    if (!q->next())
        throw TError(ERR_EMISION_NO_POR_TIMBRAR);
    TPorTimbrar p;
    p.idComprobante = q->value(0).toInt();
    p.serie = q->value(1).toString();
    p.folio = q->value(2).toString();
    p.xml = q->value(3).toByteArray();
    p.sello = selloDe(p.xml);
    return p;
}

TResultadoEmision TEmisionCfdi40::Privado::guardaSellado(TFactura factura, const QString &sucursal)
{
    TConexionSesion &c = conexion();
    // Series, issuer, place of issue and certificate are all resolved before the transaction
    // opens, and any of them failing raises with nothing written.
    const Serie s = serie(factura.serie, sucursal);
    factura.serie = s.serie;
    factura.emisor = emisor();
    if (factura.lugarExpedicion.isEmpty())
        factura.lugarExpedicion = s.codigoPostal;
    if (factura.lugarExpedicion.isEmpty())
        throw TError(ERR_EMISION_SIN_CP.arg(s.sucursal));
    const auto registro = TCertificado::getByNegocio(idNegocio(), c);
    // A company without a stored certificate passes the empty object to the engine as is.
    const TCertificadoSello certificado = registro ? TCertificadoSello::desdeRegistro(*registro) : TCertificadoSello();
    // Read once, so the sealed XML and the stored FECHACREACION hold the same instant.
    const QDateTime fecha = reloj();
    // A refusal of the engine rolls the folio back with the transaction.
    TTransaccion transaccion(c);
    if (!transaccion.activa())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
    // A folio on a document already (one imported with this series) is passed over.
    int folio = s.actual;
    // Skips folios already used. With actual 5 and folios 5 and 6 already taken, folio 7 is used
    // and NOFOLIOACTUAL becomes 8. With a final folio of 6 it raises on reaching 7.
    for (;; ++folio) {
        if (s.final > 0 && folio > s.final)
            throw TError(ERR_EMISION_FOLIO_FINAL.arg(s.serie).arg(s.final));
        const auto q = ejecuta(c,
                               QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE IDNEGOCIOFK = ? AND SERIE = ? "
                                              "AND FOLIO = ?"),
                               {idNegocio(), s.serie, QString::number(folio)});
        // A COUNT that returns no row is treated as taken and the loop moves on.
        if (q->next() && q->value(0).toInt() == 0)
            break;
    }
    // Only if no one took it meanwhile: the update holds the row to the commit.
    const auto tomado = ejecuta(
        c,
        QStringLiteral("UPDATE SERIE SET NOFOLIOACTUAL = ?, FECHAMODIFICACION = ?, ULTIMAMODIFICACIONPOR = ? "
                       "WHERE IDSERIE = ? AND (NOFOLIOACTUAL = ? OR NOFOLIOACTUAL IS NULL)"),
        {folio + 1, QDateTime::currentDateTime(), idUsuario(), s.id, s.actual});
    // The WHERE compares with the value read before the transaction. Zero rows means another
    // issuer moved the series in between, and raising here leaves the transaction uncommitted.
    if (tomado->numRowsAffected() != 1)
        throw TError(ERR_EMISION_FOLIO_OCUPADO.arg(s.serie));
    // Coming after the folio update, in the same transaction, these locks hold until commit, so
    // the balances exigeSaldosDelRecibo reads cannot change before this document is stored.
    bloqueaFacturas(factura, c, idNegocio());
    if (factura.pagos)
        exigeSaldosDelRecibo(*factura.pagos, c, idNegocio());

    // The engine builds and seals with the folio just taken. A refusal from either raises before
    // commit, and the folio update is lost with the transaction.
    const TCfdiConstruido construido = motor.construye(factura, QString::number(folio), fecha, certificado);
    const TCfdiSellado sellado = motor.sella(construido, certificado);
    // A credit note never credits more than is left of its invoices; refused, the folio goes back.
    NotaCredito::exigeLimite(factura, sellado.importes.total, c);

    TComprobante comp;
    comp.setNegocio(*Sistema::Negocio);
    comp.setSerie(s.serie);
    comp.setFolio(QString::number(folio));
    comp.setEstatus(TComprobante::ESTADO_FACTURA_POR_TIMBRAR);
    comp.setFechacancelacion(TComprobante::FECHA_SIN_CANCELAR);
    // Stored in local time, while fecha itself is UTC.
    comp.setFechacreacion(fecha.toLocalTime());
    comp.setVersion(QStringLiteral("4.0"));
    comp.setTipocomprobante(factura.tipoDeComprobante);
    // The category follows the type: egreso is a credit note, P is a payment receipt, and anything
    // else is an invoice.
    comp.setCategoriacomprobante(
        factura.tipoDeComprobante == TComprobante::TIPO_COMP_33_EGRESO ? TComprobante::CATEGORIA_NOTA_CREDITO
        : factura.tipoDeComprobante == TComprobante::TIPO_COMP_33_PAGO ? TSaveComprobante::CATEGORIA_RECEPCION_PAGO
                                                                       : TComprobante::CATEGORIA_FACTURA);
    comp.setMoneda(factura.moneda);
    comp.setSubtotal(sellado.importes.subTotal.texto(6));
    comp.setTotal(sellado.importes.total.texto(6));
    comp.setRfcreceptor(factura.receptor.rfc);
    comp.setLugarexpedicion(factura.lugarExpedicion);
    comp.setComprobantexml(sellado.xml);
    // The audit user is recorded only when a user is logged in.
    if (idUsuario() > 0)
        comp.setUltimamodificacionpor(Guardado::usuarioAuditoria(idUsuario(), c));
    comp.setFechamodificacion(QDateTime::currentDateTime());
    const auto guardado = Guardado::guarda(comp, c);
    // The folio is spent only once this commit succeeds. Observers and the log hear of the
    // document only after that.
    if (!transaccion.commit())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));

    // The result has no UUID yet; the caller sends the document next.
    TResultadoEmision r;
    r.idComprobante = guardado->getIdcomprobante();
    r.serie = s.serie;
    r.folio = QString::number(folio);
    Log(QStringLiteral("Emisión: %1-%2 sellado, por timbrar").arg(r.serie, r.folio), 1, Sistema::exePath);
    avisa(PasoEmision::Sellado, r);
    return r;
}

void TEmisionCfdi40::Privado::resella(const TPorTimbrar &previo, TFactura factura)
{
    // Keeps the series and folio of the stored document, so no new folio is taken.
    TConexionSesion &c = conexion();
    factura.serie = previo.serie;
    factura.emisor = emisor();
    if (factura.lugarExpedicion.isEmpty())
        factura.lugarExpedicion = serie(previo.serie, QString()).codigoPostal;
    const auto registro = TCertificado::getByNegocio(idNegocio(), c);
    const TCertificadoSello certificado = registro ? TCertificadoSello::desdeRegistro(*registro) : TCertificadoSello();
    const QDateTime fecha = reloj();
    // Built and sealed before the transaction opens, so the engine's refusals raise with nothing
    // changed.
    const TCfdiSellado sellado = motor.sella(motor.construye(factura, previo.folio, fecha, certificado), certificado);
    TTransaccion transaccion(c);
    if (!transaccion.activa())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
    // A corrected credit note meets the limit as a new one does, its own first
    // version aside, with its invoices held as a new one holds them.
    bloqueaFacturas(factura, c, idNegocio());
    NotaCredito::exigeLimite(factura, sellado.importes.total, c, previo.idComprobante);
    // The status condition makes the update change nothing when the document was stamped or
    // discarded since it was read, and the check below then raises.
    const auto q = ejecuta(c,
                           QStringLiteral("UPDATE COMPROBANTE SET COMPROBANTEXML = ?, TOTAL = ?, SUBTOTAL = ?, "
                                          "MONEDA = ?, RFCRECEPTOR = ?, TIPOCOMPROBANTE = ?, LUGAREXPEDICION = ?, "
                                          "FECHACREACION = ?, FECHAMODIFICACION = ? "
                                          "WHERE IDCOMPROBANTE = ? AND ESTATUS = ?"),
                           {sellado.xml, sellado.importes.total.texto(6), sellado.importes.subTotal.texto(6),
                            factura.moneda, factura.receptor.rfc, factura.tipoDeComprobante, factura.lugarExpedicion,
                            fecha.toLocalTime(), QDateTime::currentDateTime(), previo.idComprobante,
                            TComprobante::ESTADO_FACTURA_POR_TIMBRAR});
    // Anything but exactly one row raises before commit, leaving the stored version untouched.
    if (q->numRowsAffected() != 1)
        throw TError(ERR_EMISION_NO_POR_TIMBRAR);
    if (!transaccion.commit())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
}

QList<DatosTimbre> TEmisionCfdi40::Privado::pendientes(const QString &paquete)
{
    // A missing answer and an unsuccessful one both raise, so callers can tell "nothing pending"
    // from "could not ask".
    const auto r = servicio.ObtieneXMLPendientes(cuentaUsuario(), cuentaPassword(), rfc(), paquete);
    if (!r)
        throw TError(ERR_EMISION_PENDIENTES.arg(QStringLiteral("sin respuesta")));
    if (!r->OperacionExitosa)
        throw TError(ERR_EMISION_PENDIENTES.arg(
            Formato::conDetalle(r->Codigo + QStringLiteral(" ") + r->MensajeError, r->MensajeErrorDetalle)));
    return r->Comprobantes;
}

std::optional<QByteArray> TEmisionCfdi40::Privado::timbreRetenido(const TPorTimbrar &doc, const QString &paquete)
{
    // Each entry's Sello comes from SelloCFD when the service gives it, otherwise from its XML's
    // root.
    for (const DatosTimbre &p : pendientes(paquete)) {
        const QByteArray xml = p.XMLResultado.toUtf8();
        const QString sello = p.SelloCFD.isEmpty() ? selloDe(xml) : p.SelloCFD;
        // A document with an empty Sello never matches, so two empty values cannot pair unrelated
        // documents.
        if (!doc.sello.isEmpty() && sello == doc.sello)
            return xml;
    }
    return std::nullopt;
}

TResultadoEmision TEmisionCfdi40::Privado::envia(const TPorTimbrar &doc, const QString &paquete)
{
    // Every path that returns this r unchanged leaves the document "por timbrar", for a later
    // reintenta or recupera.
    TResultadoEmision r = resultadoDe(doc);
    std::optional<RespuestaTimbrado> respuesta;
    try {
        // An exception here means the request may have been stamped with the answer lost, so the
        // pending list is checked before reporting a failure.
        respuesta = servicio.ConsumeTimbre(cuentaUsuario(), cuentaPassword(), rfc(), paquete,
                                           QString::fromUtf8(doc.xml));
    } catch (const std::exception &e) {
        // Sent, perhaps stamped, answer lost: the PAC's pending list tells.
        Log(QStringLiteral("Emisión: %1-%2 sin respuesta del timbrado: %3").arg(doc.serie, doc.folio, textoError(e)), 3,
            Sistema::exePath);
        // Set before the recovery attempt, so if the pending list fails or holds nothing the
        // caller still gets the lost-answer message.
        r.mensaje = ERR_EMISION_SIN_RESPUESTA.arg(doc.serie + QLatin1Char('-') + doc.folio, textoError(e));
        try {
            // A stamp found in the pending list is stored exactly as a direct answer would be.
            if (const auto retenido = timbreRetenido(doc, paquete))
                return guardaTimbrado(doc, *retenido, paquete);
        } catch (const std::exception &e2) {
            Log(QStringLiteral("Emisión: %1-%2 sin recuperar: %3").arg(doc.serie, doc.folio, textoError(e2)), 3,
                Sistema::exePath);
        }
        return r;
    }
    // An empty answer is neither a stamp nor a rejection; the document stays pending.
    if (!respuesta) {
        r.mensaje = ERR_EMISION_SIN_RESPUESTA.arg(doc.serie + QLatin1Char('-') + doc.folio,
                                                  QStringLiteral("respuesta vacía"));
        return r;
    }
    // The XML inside Timbre wins when present and non-empty; otherwise the one at the top of the
    // answer is used.
    const QString xmlTimbrado = respuesta->Timbre && !respuesta->Timbre->XMLResultado.isEmpty()
                                    ? respuesta->Timbre->XMLResultado
                                    : respuesta->XMLResultado;
    // Observers hear Timbrado before storing starts, so a failure in guardaTimbrado comes after
    // it.
    if (respuesta->OperacionExitosa && !xmlTimbrado.isEmpty()) {
        avisa(PasoEmision::Timbrado, r);
        return guardaTimbrado(doc, xmlTimbrado.toUtf8(), paquete);
    }
    // Success without XML is reported as an unknown outcome, not as a rejection.
    if (respuesta->OperacionExitosa) {
        // A success without a document is no stamp; the pending list tells.
        r.mensaje = ERR_EMISION_SIN_RESPUESTA.arg(doc.serie + QLatin1Char('-') + doc.folio,
                                                  QStringLiteral("el servicio no devolvió el comprobante timbrado"));
        return r;
    }
    // Only a definite refusal from the service marks the result Rechazado, keeping its code. The
    // row stays "por timbrar" to be corrected with corrige or discarded with descarta.
    r.estado = TResultadoEmision::Estado::Rechazado;
    r.codigo = respuesta->Codigo;
    r.mensaje = ERR_EMISION_RECHAZO_PAC.arg(
        doc.serie + QLatin1Char('-') + doc.folio, respuesta->Codigo,
        Formato::conDetalle(respuesta->MensajeError, respuesta->MensajeErrorDetalle));
    Log(QStringLiteral("Emisión: %1-%2 rechazado: %3").arg(doc.serie, doc.folio, r.mensaje), 2, Sistema::exePath);
    return r;
}

TResultadoEmision TEmisionCfdi40::Privado::guardaTimbrado(const TPorTimbrar &doc, const QByteArray &timbrado,
                                                          const QString &paquete)
{
    // Raises rather than returning when the answer cannot be kept, so callers reach no stored
    // state for a document that is not ours.
    TConexionSesion &c = conexion();
    TResultadoEmision r = resultadoDe(doc);
    // Only our document, with its stamp, is stored as ours: the same cadena
    // original (every value we sealed) and a stamp of the published form.
    QDomDocument documento;
    try {
        documento = Xml::cargaTexto(timbrado);
    } catch (const std::exception &e) {
        throw TError(ERR_EMISION_OTRO_DOCUMENTO.arg(textoError(e)));
    }
    // Upper-cased once here, so file names, lookups and the result all use the same UUID.
    const QString uuid = Cfdi::leeUUID(documento).toUpper();
    if (!esUuidValido(uuid))
        throw TError(ERR_EMISION_OTRO_DOCUMENTO.arg(QStringLiteral("sin timbre fiscal válido")));
    // Both sides go through the same engine. Any value changed between what was sent and what came
    // back, or a different document, gives a different cadena.
    if (motor.cadenaOriginal(timbrado) != motor.cadenaOriginal(doc.xml))
        throw TError(ERR_EMISION_OTRO_DOCUMENTO.arg(QStringLiteral("no es el comprobante enviado")));
    // Parsed before any file or row is written, so a document the parser rejects leaves nothing
    // behind.
    const Cfdv33::Comprobante c33 = Cfdv40::getComprobante(documento);
    r.uuid = uuid;

    // The copy is named after the UUID, which is how copia, xml and recupera find it later.
    const QString carpeta = carpetaXml();
    const QString ruta = carpeta + uuid + QStringLiteral(".xml");
    if (!::Privado::creaCarpeta(carpeta))
        throw TError(ERR_EMISION_COPIA_CARPETA.arg(carpeta));
    // Written before the commit, in place after it: a failed write stores
    // nothing, and a committed document whose copy did not land gets it
    // again from the database.
    QSaveFile copia(ruta);
    if (!copia.open(QIODevice::WriteOnly) || copia.write(timbrado) != timbrado.size())
        throw TError(ERR_EMISION_COPIA.arg(ruta, copia.errorString()));

    TTransaccion transaccion(c);
    if (!transaccion.activa())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
    // A UUID already stored is reused instead of saved twice. This happens when an earlier run
    // committed but failed afterwards. Either way the "por timbrar" row goes in the same
    // transaction.
    int id = Guardado::comprobantePorUuid(uuid, idNegocio(), c, nullptr);
    if (id == 0) {
        TSaveComprobante saver(ruta);
        saver.setXml(timbrado);
        saver.setNegocio(std::make_shared<TNegocio>(*Sistema::Negocio));
        saver.setUsuario(Sistema::Usuario.get());
        saver.setConexion(&c);
        id = saver.SaveBD(c33, nullptr)->getIdcomprobante();
    }
    // The status condition keeps this from deleting a row that has already left "por timbrar".
    ejecuta(c, QStringLiteral("DELETE FROM COMPROBANTE WHERE IDCOMPROBANTE = ? AND ESTATUS = ?"),
            {doc.idComprobante, TComprobante::ESTADO_FACTURA_POR_TIMBRAR});
    r.idComprobante = id;
    avisa(PasoEmision::Guardando, r);
    // From this commit on, the document is stored as stamped even if the file copy or the
    // acknowledgement fails.
    if (!transaccion.commit())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
    r.estado = TResultadoEmision::Estado::Timbrado;
    r.mensaje.clear();
    Log(QStringLiteral("Emisión: %1-%2 timbrado, folio fiscal %3").arg(doc.serie, doc.folio, uuid), 1,
        Sistema::exePath);
    avisa(PasoEmision::Guardado, r);
    // The permission result is not checked; only the commit below decides whether the copy counts
    // as written.
    copia.setPermissions(::Privado::kArchivo);
    // The commit moves the temporary file into place. r.rutaXml is set only when that succeeds.
    if (copia.commit()) {
        r.rutaXml = ruta;
        // The printout is made from the stored bytes whenever it is missing:
        // one that could not be written now is no reason to hold the stamp back.
        try {
            r.rutaPdf = imprime(uuid, timbrado);
        } catch (const std::exception &e) {
            r.mensaje = textoError(e);
            Log(QStringLiteral("Emisión: PDF de %1: %2").arg(uuid, r.mensaje), 3, Sistema::exePath);
        }
        avisa(PasoEmision::Copiado, r);
    } else {
        // The document is stamped and stored but has no copy. The result stays Timbrado with this
        // message, and confirma is skipped.
        r.mensaje = ERR_EMISION_COPIA.arg(ruta, copia.errorString());
        Log(r.mensaje, 3, Sistema::exePath);
        // Not acknowledged: the next recovery writes it again.
        return r;
    }
    // The acknowledgement is sent only once the file copy has landed.
    confirma(r, paquete);
    return r;
}

void TEmisionCfdi40::Privado::confirma(TResultadoEmision &r, const QString &paquete)
{
    // Never raises. Failures are logged and leave r.confirmado false, so the stamp stays in the
    // service's pending list and the next recupera writes the copy if missing and acknowledges it.
    try {
        const auto respuesta = servicio.ConfirmaRecepcion(cuentaUsuario(), cuentaPassword(), rfc(), paquete, r.uuid);
        // A null answer counts as not acknowledged, the same as an explicit failure.
        r.confirmado = respuesta && respuesta->OperacionExitosa;
        if (!r.confirmado && respuesta)
            Log(QStringLiteral("Emisión: acuse de %1 rechazado: %2 %3")
                    .arg(r.uuid, respuesta->Codigo, respuesta->MensajeError),
                3, Sistema::exePath);
    } catch (const std::exception &e) {
        Log(QStringLiteral("Emisión: acuse de %1 sin respuesta: %2").arg(r.uuid, textoError(e)), 3, Sistema::exePath);
    }
    if (r.confirmado)
        avisa(PasoEmision::Confirmado, r);
}

// guardaSellado commits before anything is sent, so a failed send still leaves the document stored
// "por timbrar" under its folio.
TResultadoEmision TEmisionCfdi40::emite(const TFactura &factura, const QString &sucursal)
{
    d->exigePermiso();
    // The document is read back from the database so that exactly the stored bytes and their Sello
    // are sent.
    TResultadoEmision r = d->guardaSellado(factura, sucursal);
    const TPorTimbrar doc = d->leePorTimbrar(r.idComprobante);
    return d->envia(doc, d->paqueteDe(doc.serie));
}

namespace {

// The receiver of a receipt: the one the invoice names. An invoice of
// before CFDI 4.0 says neither the receiver's régimen nor its postal code
// (nor always its name): those come from the invoice's client, and when the
// client lacks them too the receipt is refused saying which.
TReceptorFactura receptorDelRecibo(const TSaldoFactura &f, TConexionSesion &c, const QString &campo,
                                   QList<TRechazo> &rechazos)
{
    // The subquery takes the client's newest value of the extra field named by CAMPO_REGIMEN. The
    // joins are all LEFT, so an invoice without a client still returns its XML.
    const auto q = ejecuta(
        c,
        QStringLiteral("SELECT C.COMPROBANTEXML, D.RFC, D.RAZON, CP.CP, "
                       "(SELECT FIRST 1 V.VALOR FROM VALORESEXTRACLIENTE V JOIN CAMPOEXTRACLIENTE K "
                       "ON K.IDCAMPOEXTRACLIENTE = V.IDCAMPOEXTRACLIENTEFK WHERE V.IDCLIENTEFK = T.IDCLIENTE "
                       "AND K.NOMBRECAMPO = ? ORDER BY V.IDVALORCAMPOEXTRACLIENTE DESC) "
                       "FROM COMPROBANTE C LEFT JOIN CLIENTE T ON T.IDCLIENTE = C.IDCLIENTEFK "
                       "LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = T.IDDATOSFISCALESFK "
                       "LEFT JOIN DIRECCION DI ON DI.IDDIRECCION = D.IDDIRECCIONFK "
                       "LEFT JOIN CODIGOPOSTAL CP ON CP.IDCODIGOPOSTAL = DI.IDCODIGOPOSTALFK "
                       "WHERE C.IDCOMPROBANTE = ?"),
        {Clientes::CAMPO_REGIMEN, f.idComprobante});
    TReceptorFactura r;
    // An unknown invoice gives an empty receiver and no refusals of its own.
    if (!q->next())
        return r;
    // Attributes come from the first Receptor in either the 4.0 or the 3.3 namespace; any other
    // Receptor is ignored.
    QXmlStreamReader x(q->value(0).toByteArray());
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Receptor")
            || (x.namespaceUri() != QLatin1String("http://www.sat.gob.mx/cfd/4")
                && x.namespaceUri() != QLatin1String("http://www.sat.gob.mx/cfd/3")))
            continue;
        const auto a = x.attributes();
        r.rfc = a.value(QLatin1String("Rfc")).toString().trimmed();
        r.nombre = a.value(QLatin1String("Nombre")).toString();
        r.domicilioFiscal = a.value(QLatin1String("DomicilioFiscalReceptor")).toString().trimmed();
        r.regimenFiscal = a.value(QLatin1String("RegimenFiscalReceptor")).toString().trimmed();
        r.residenciaFiscal = a.value(QLatin1String("ResidenciaFiscal")).toString();
        r.numRegIdTrib = a.value(QLatin1String("NumRegIdTrib")).toString();
        break;
    }
    // An XML without a receiver RFC falls back to the RFC the balance row carries.
    if (r.rfc.isEmpty())
        r.rfc = f.rfcReceptor;
    // The client's data only when it is the invoice's receiver.
    if (q->value(1).toString().trimmed().compare(r.rfc, Qt::CaseInsensitive) == 0) {
        if (r.nombre.trimmed().isEmpty())
            r.nombre = q->value(2).toString();
        if (r.domicilioFiscal.isEmpty())
            r.domicilioFiscal = q->value(3).toString().trimmed();
        if (r.regimenFiscal.isEmpty())
            // The client list keeps the key, or "601 - General de Ley …".
            r.regimenFiscal = q->value(4).toString().section(QLatin1Char('-'), 0, 0).trimmed();
    }
    const QString nombre = nombreDocumento(f.serie, f.folio, f.uuid);
    // Each missing item adds its own refusal naming the invoice and what is missing, so one call
    // reports every gap.
    for (const auto &[valor, falta] :
         {std::pair{r.nombre.trimmed(), TEXTO_RECEPTOR_NOMBRE}, std::pair{r.regimenFiscal, TEXTO_RECEPTOR_REGIMEN},
          std::pair{r.domicilioFiscal, TEXTO_RECEPTOR_CP}})
        if (valor.isEmpty())
            rechazos.append(rechazo(campo, ERR_PAGO_RECEPTOR_FALTA.arg(nombre, falta, r.rfc)));
    return r;
}

} // namespace

// Runs in three steps: the balances of every invoice, then the receipt built by calculaPagos20,
// then the branch's receipt series. Refusals are raised after each step before anything is stored.
TResultadoEmision TEmisionCfdi40::emitePago(const TCapturaPago &pago, const QString &sucursal)
{
    d->exigePermiso();
    TConexionSesion &c = d->conexion();
    const TCatalogosCfdi40 &catalogos = d->motor.catalogos();
    // A currency the catalogue gives no decimals for is treated as having 2.
    const auto decimales = [&](const QString &moneda) {
        const int n = catalogos.decimalesMoneda(moneda);
        return n < 0 ? 2 : n;
    };

    // The balances as they stand now; an invoice that is not one to pay is a
    // refusal, and so is one with a receipt still "por timbrar".
    TCapturaPago captura = pago;
    captura.decimales = decimales(captura.monedaP);
    QList<TRechazo> rechazos;
    TReceptorFactura receptor;
    // Read once before the loop, so every invoice of the capture is checked against the same
    // pending list.
    const QHash<QString, QString> pendientes = pendientesPorFactura(c, d->idNegocio());
    for (int k = 0; k < captura.abonos.size(); ++k) {
        TAbono &a = captura.abonos[k];
        const QString uuid = a.factura.uuid;
        const QString campo = QStringLiteral("Pago[1]/DoctoRelacionado[%1]/@IdDocumento").arg(k + 1);
        try {
            // The captured balance is replaced by the stored one. An invoice that cannot be read
            // adds a refusal and is skipped for the rest of this loop.
            a.factura = saldoFactura(uuid, c);
        } catch (const TError &e) {
            rechazos.append(rechazo(campo, e.mensaje()));
            continue;
        }
        a.decimales = decimales(a.factura.moneda);
        const TSaldoFactura &f = a.factura;
        if (pendientes.contains(f.uuid))
            rechazos.append(rechazo(
                campo, ERR_PAGO_POR_TIMBRAR.arg(nombreDocumento(f.serie, f.folio, f.uuid), pendientes.value(f.uuid))));
        // The receiver comes from the first invoice whose balance could be read; later invoices
        // are not used for it.
        if (receptor.rfc.isEmpty())
            receptor = receptorDelRecibo(f, c, campo, rechazos);
    }
    // Any refusal from the invoices stops here, before the receipt is built.
    if (!rechazos.isEmpty())
        throw ECfdiRechazado(rechazos);
    // A receipt carries fixed values: type P, currency XXX, export 01, use CP01, and a single
    // concept with quantity 1 that is not subject to tax.
    receptor.usoCfdi = QStringLiteral("CP01");

    TFactura recibo;
    recibo.tipoDeComprobante = QStringLiteral("P");
    recibo.moneda = QStringLiteral("XXX");
    recibo.exportacion = QStringLiteral("01");
    recibo.receptor = receptor;
    TConceptoFactura linea;
    linea.claveProdServ = QStringLiteral("84111506");
    linea.cantidad = TDecimal::unidades(1);
    linea.claveUnidad = QStringLiteral("ACT");
    linea.descripcion = QStringLiteral("Pago");
    linea.objetoImp = QStringLiteral("01");
    recibo.conceptos = {linea};
    // calculaPagos20 appends its own refusals to the same list, which is raised before any series
    // is looked up.
    recibo.pagos = calculaPagos20({captura}, receptor.rfc, rechazos);
    if (!rechazos.isEmpty())
        throw ECfdiRechazado(rechazos);

    // The series of receipts: the branch's of type P.
    QString sql = QStringLiteral(
        "SELECT S.SERIE, U.NOMBRE FROM SERIE S JOIN SUCURSAL U ON U.IDSUCURSAL = S.IDSUCURSALFK "
        "WHERE U.IDNEGOCIOFK = ? AND S.TIPODECOMPROBANTE = ?");
    // Series are ordered default-first, then by id, so with several series in one branch the
    // default one is used.
    QVariantList parametros{d->idNegocio(), TComprobante::TIPO_COMP_33_PAGO};
    if (!sucursal.isEmpty()) {
        sql += QStringLiteral(" AND U.NOMBRE = ?");
        parametros << sucursal;
    }
    // All branches with a receipt series are gathered so that an ambiguous choice can be refused.
    const auto q = ejecuta(c, sql + QStringLiteral(" ORDER BY S.ISDEFAULT DESC NULLS LAST, S.IDSERIE"), parametros);
    QString serie, sucursalSerie;
    QStringList sucursales;
    while (q->next()) {
        // Only the first row's series and branch are kept; every row still adds its branch to
        // sucursales.
        if (serie.isEmpty()) {
            serie = q->value(0).toString();
            sucursalSerie = q->value(1).toString();
        }
        if (!sucursales.contains(q->value(1).toString()))
            sucursales << q->value(1).toString();
    }
    if (serie.isEmpty())
        throw TError(sucursal.isEmpty() ? ERR_EMISION_SIN_SERIE_PAGO_EMPRESA
                                        : ERR_EMISION_SIN_SERIE_PAGO.arg(sucursal));
    // Receipt series in more than one branch are refused, listing the branches, instead of
    // choosing one.
    if (sucursales.size() > 1)
        throw TError(ERR_EMISION_SERIE_PAGO_VARIAS.arg(sucursales.join(QStringLiteral(", "))));
    recibo.serie = serie;

    // Passing the chosen series' own branch means guardaSellado's serie() finds exactly that
    // series.
    TResultadoEmision r = d->guardaSellado(recibo, sucursalSerie);
    const TPorTimbrar doc = d->leePorTimbrar(r.idComprobante);
    return d->envia(doc, d->paqueteDe(doc.serie));
}

// Resolves series, issuer and place as emite does, then only builds the XML, without a folio or a
// seal. Nothing is stored and no transaction is opened.
void TEmisionCfdi40::vistaPrevia(const TFactura &factura, const QString &ruta, const QString &sucursal) const
{
    d->exigePermiso();
    TFactura f = factura;
    const Privado::Serie s = d->serie(f.serie, sucursal);
    f.serie = s.serie;
    f.emisor = d->emisor();
    if (f.lugarExpedicion.isEmpty())
        f.lugarExpedicion = s.codigoPostal;
    if (f.lugarExpedicion.isEmpty())
        throw TError(ERR_EMISION_SIN_CP.arg(s.sucursal));
    const auto registro = TCertificado::getByNegocio(d->idNegocio(), d->conexion());
    const TCertificadoSello certificado = registro ? TCertificadoSello::desdeRegistro(*registro) : TCertificadoSello();
    // An empty folio is passed, so the preview shows none.
    const TCfdiConstruido construido = d->motor.construye(f, QString(), d->reloj(), certificado);
    TDatosImpresion datos;
    datos.logo = Sistema::Negocio ? Sistema::Negocio->getLogonegocio() : QByteArray();
    datos.catalogos = &d->motor.catalogos();
    // The preview is drawn from the unsealed XML.
    ImpresionCfdi40::escribeVistaPrevia(construido.xml, datos, ruta);
}

// Errors in reading the document or its series name propagate to the caller.
TResultadoEmision TEmisionCfdi40::reintenta(int idComprobante)
{
    d->exigePermiso();
    const TPorTimbrar doc = d->leePorTimbrar(idComprobante);
    const QString paquete = d->paqueteDe(doc.serie);
    // What the PAC holds first: a document is sent again only when it holds none.
    if (const auto retenido = d->timbreRetenido(doc, paquete))
        return d->guardaTimbrado(doc, *retenido, paquete);
    // Sent again only after the pending list has been read successfully and shows nothing for this
    // Sello.
    return d->envia(doc, paquete);
}

// Runs in two passes. The first stores or acknowledges whatever the service's pending lists hold
// for this company. The second sends again every document "por timbrar" the first pass did not
// resolve. A failure on one entry becomes a result line, and the remaining entries are still
// processed.
QList<TResultadoEmision> TEmisionCfdi40::recupera()
{
    d->exigePermiso();
    TConexionSesion &c = d->conexion();
    QList<TResultadoEmision> resultados;
    // Read once at the start, so documents stamped during the first pass are still in this list
    // and are skipped by id in the second.
    const QList<TPorTimbrar> documentos = porTimbrar();
    // Every series of the company: a stamp stored but not acknowledged may
    // be on any of them.
    QStringList paquetes;
    {
        // Only series with a non-empty service name are asked, each name once.
        const auto q = ejecuta(c,
                               QStringLiteral("SELECT DISTINCT L.RFC FROM SERIE S "
                                              "JOIN SUCURSAL U ON U.IDSUCURSAL = S.IDSUCURSALFK "
                                              "JOIN LICENCIASERIE L ON L.IDLICENCIASERIE = S.IDLICENCIASERIEFK "
                                              "WHERE U.IDNEGOCIOFK = ?"),
                               {d->idNegocio()});
        while (q->next())
            if (!q->value(0).toString().isEmpty())
                paquetes << q->value(0).toString();
    }
    // Two documents with the same Sello keep only the later one in the map. An empty Sello is a
    // key here too, but an empty Sello is never matched below.
    QHash<QString, TPorTimbrar> porSello;
    for (const TPorTimbrar &doc : documentos)
        porSello.insert(doc.sello, doc);
    // Ids of documents stored as stamped in the first pass, so the second pass does not send them
    // again.
    QSet<int> resueltos;
    // A series whose pending stamps could not be listed: its documents are
    // not sent again, since the PAC may hold their stamps.
    QHash<QString, QString> sinLista;
    // A series whose list fails is remembered with its error and skipped; the other series are
    // still asked.
    for (const QString &paquete : std::as_const(paquetes)) {
        QList<DatosTimbre> lista;
        try {
            lista = d->pendientes(paquete);
        } catch (const std::exception &e) {
            Log(textoError(e), 3, Sistema::exePath);
            sinLista.insert(paquete, textoError(e));
            continue;
        }
        for (const DatosTimbre &p : std::as_const(lista)) {
            const QByteArray xml = p.XMLResultado.toUtf8();
            const QString sello = p.SelloCFD.isEmpty() ? selloDe(xml) : p.SelloCFD;
            try {
                // A pending stamp for one of our "por timbrar" documents is stored exactly as a
                // direct answer.
                if (const auto it = porSello.constFind(sello); it != porSello.cend() && !sello.isEmpty()) {
                    resultados << d->guardaTimbrado(*it, xml, paquete);
                    resueltos.insert(it->idComprobante);
                    continue;
                }
                // Stored before, not acknowledged: the copy checked, then the acknowledgement.
                const QString uuid = p.UUID.toUpper();
                // A pending stamp whose UUID is not stored for this company is ignored, as not
                // belonging to this company.
                if (!esUuidValido(uuid) || Guardado::comprobantePorUuid(uuid, d->idNegocio(), c, nullptr) == 0)
                    continue; // not ours
                TResultadoEmision r;
                r.estado = TResultadoEmision::Estado::Timbrado;
                r.uuid = uuid;
                const auto q = ejecuta(c,
                                       QStringLiteral("SELECT IDCOMPROBANTE, SERIE, FOLIO, COMPROBANTEXML FROM "
                                                      "COMPROBANTE WHERE IDNEGOCIOFK = ? AND UPPER(UUID) = ?"),
                                       {d->idNegocio(), uuid});
                if (!q->next())
                    continue;
                r.idComprobante = q->value(0).toInt();
                r.serie = q->value(1).toString();
                r.folio = q->value(2).toString();
                // The file copy is written again from the stored bytes only when it is missing.
                r.rutaXml = d->copia(uuid, q->value(3).toByteArray());
                // Failures in confirma are only logged, so the result is listed either way with
                // confirmado set accordingly.
                d->confirma(r, paquete);
                resultados << r;
            } catch (const std::exception &e) {
                // Told to the caller as well: a stamp the PAC holds and we could not take stays owed.
                Log(QStringLiteral("Emisión: recuperación de %1: %2").arg(p.UUID, textoError(e)), 3, Sistema::exePath);
                // The entry is named by the service's UUID, since no document of ours may be known
                // for it.
                TResultadoEmision r;
                r.uuid = p.UUID.toUpper();
                r.mensaje = textoError(e);
                resultados << r;
            }
        }
    }
    // What the PAC holds none of is sent again.
    for (const TPorTimbrar &doc : documentos) {
        // Documents already stored from a pending stamp are not sent again.
        if (resueltos.contains(doc.idComprobante))
            continue;
        try {
            const QString paquete = d->paqueteDe(doc.serie);
            // The document is not sent while its series' pending list is unknown, and it is
            // reported with that list's error instead.
            if (sinLista.contains(paquete)) {
                TResultadoEmision r = d->resultadoDe(doc);
                r.mensaje = sinLista.value(paquete);
                resultados << r;
                continue;
            }
            resultados << d->envia(doc, paquete);
        } catch (const std::exception &e) {
            TResultadoEmision r = d->resultadoDe(doc);
            r.mensaje = textoError(e);
            resultados << r;
        }
    }
    return resultados;
}

// The old version is looked for in the pending list first. If the service already stamped it, that
// stamp is stored and the correction is refused with its UUID.
TResultadoEmision TEmisionCfdi40::corrige(int idComprobante, const TFactura &factura)
{
    d->exigePermiso();
    const TPorTimbrar doc = d->leePorTimbrar(idComprobante);
    const QString paquete = d->paqueteDe(doc.serie);
    if (const auto retenido = d->timbreRetenido(doc, paquete)) {
        const TResultadoEmision r = d->guardaTimbrado(doc, *retenido, paquete);
        throw TError(ERR_EMISION_YA_TIMBRADO.arg(doc.serie + QLatin1Char('-') + doc.folio, r.uuid));
    }
    // Same folio, new content: resella replaces the stored XML within its own transaction.
    d->resella(doc, factura);
    // Read back so that the new bytes and their new Sello are what is sent.
    return d->envia(d->leePorTimbrar(idComprobante), paquete);
}

// Discarding needs the pending list to show no stamp for the document. A stamped one is stored and
// the discard is refused with its UUID.
TResultadoEmision TEmisionCfdi40::descarta(int idComprobante)
{
    d->exigePermiso();
    TConexionSesion &c = d->conexion();
    const TPorTimbrar doc = d->leePorTimbrar(idComprobante);
    const QString paquete = d->paqueteDe(doc.serie);
    // If the pending list cannot be read, this raises and the document stays "por timbrar".
    if (const auto retenido = d->timbreRetenido(doc, paquete)) {
        const TResultadoEmision r = d->guardaTimbrado(doc, *retenido, paquete);
        throw TError(ERR_EMISION_YA_TIMBRADO.arg(doc.serie + QLatin1Char('-') + doc.folio, r.uuid));
    }
    TTransaccion transaccion(c);
    if (!transaccion.activa())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
    // The status condition refuses a document that left "por timbrar" since it was read.
    const auto q = ejecuta(c,
                           QStringLiteral("UPDATE COMPROBANTE SET ESTATUS = ?, FECHAMODIFICACION = ? "
                                          "WHERE IDCOMPROBANTE = ? AND ESTATUS = ?"),
                           {TComprobante::ESTADO_FACTURA_DESCARTADA, QDateTime::currentDateTime(), idComprobante,
                            TComprobante::ESTADO_FACTURA_POR_TIMBRAR});
    // Anything but one row raises before commit, leaving the document as it was.
    if (q->numRowsAffected() != 1)
        throw TError(ERR_EMISION_NO_POR_TIMBRAR);
    if (!transaccion.commit())
        throw TError(ERR_EMISION_BASE.arg(c.ultimoError()));
    TResultadoEmision r = d->resultadoDe(doc);
    r.estado = TResultadoEmision::Estado::Descartado;
    // The message tells the user the folio stays unused; the series counter is not moved back.
    r.mensaje = AVISO_EMISION_FOLIO_SIN_USO.arg(doc.serie + QLatin1Char('-') + doc.folio);
    Log(QStringLiteral("Emisión: %1-%2 descartado").arg(doc.serie, doc.folio), 1, Sistema::exePath);
    return r;
}

// Both the file name and the database lookup use the upper-cased UUID.
QString TEmisionCfdi40::pdf(const QString &uuid, bool deNuevo) const
{
    d->exigePermiso();
    const QString ruta = d->carpetaPdf() + uuid.toUpper() + QStringLiteral(".pdf");
    // An existing printout is returned as is unless deNuevo asks for a fresh one.
    if (!deNuevo && QFileInfo::exists(ruta))
        return ruta;
    bool cancelado = false;
    // The cancelled status comes from the database, so a regenerated printout shows the
    // cancellation.
    const QByteArray timbrado = d->guardado(uuid.toUpper(), &cancelado);
    return d->imprime(uuid.toUpper(), timbrado, cancelado);
}

// An existing file is returned as is, without comparing it with the stored bytes.
QString TEmisionCfdi40::xml(const QString &uuid) const
{
    d->exigePermiso();
    const QString ruta = d->carpetaXml() + uuid.toUpper() + QStringLiteral(".xml");
    if (QFileInfo::exists(ruta))
        return ruta;
    // A missing copy is written from the stored bytes. A document not stored as stamped raises
    // from guardado.
    return d->copia(uuid.toUpper(), d->guardado(uuid.toUpper()));
}

// Lists the company's documents still "por timbrar", oldest first by id.
QList<TPorTimbrar> TEmisionCfdi40::porTimbrar() const
{
    const auto q = ejecuta(d->conexion(),
                           QStringLiteral("SELECT IDCOMPROBANTE, SERIE, FOLIO, COMPROBANTEXML FROM COMPROBANTE "
                                          "WHERE IDNEGOCIOFK = ? AND ESTATUS = ? ORDER BY IDCOMPROBANTE"),
                           {d->idNegocio(), TComprobante::ESTADO_FACTURA_POR_TIMBRAR});
    QList<TPorTimbrar> lista;
    while (q->next()) {
        TPorTimbrar p;
        p.idComprobante = q->value(0).toInt();
        p.serie = q->value(1).toString();
        p.folio = q->value(2).toString();
        p.xml = q->value(3).toByteArray();
        // The Sello is taken from each stored XML, so recupera can match the documents against the
        // service's pending stamps.
        p.sello = selloDe(p.xml);
        lista << p;
    }
    return lista;
}
