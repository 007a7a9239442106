#pragma once
#include "Errores.h"
#include "Nomina.h"
#include "Usuario.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace Cfdv33 {
class Comprobante;
}
namespace Cfdv40 {
class Receptor;
}
namespace Nomina12 {
class Nomina;
}
namespace Implocal {
class ImpuestosLocales;
}

struct TCacheGuardado;

// Helpers shared by everything that stores imported documents: a failed write
// raises, so that the caller's transaction rolls the whole document back.
namespace Guardado {

template <class T>
std::unique_ptr<T> guarda(const T &e, TConexionSesion &c)
{
    auto r = T::saveOrUpdate(e, c);
    if (!r)
        throw TError(
            QStringLiteral("No se pudo guardar en %1: %2").arg(QLatin1String(e.tabla().nombre), c.ultimoError()));
    return r;
}

// The exact decimal text of a number written with "."; raises EConvertError
// for anything else (the empty text included).
QString decimal(const QString &texto, const QString &campo);
// A decimal text rounded (half away from zero) to the scale of the column
// that takes it: the engine refuses digits beyond a column's scale.
QString aEscala(const QString &texto, const Esquema::Columna &columna);
// The same, as a double (for comparisons only).
double numero(const QString &texto, const QString &campo);
// A 32-bit integer; raises EConvertError.
int entero(const QString &texto, const QString &campo);
// ISO date-time ("T" or a blank between date and time) and date; raise EConvertError.
QDateTime fechaHora(const QString &texto, const QString &campo);
QDate fecha(const QString &texto, const QString &campo);
// `id` when that user exists in the database of `c`, else 0 (no audit user):
// the audit column refers to USUARIO, and a user of another company's
// database would break the reference.
int usuarioAuditoria(int id, TConexionSesion &c, TCacheGuardado *cache = nullptr);
// A customs document number as the 15-character column takes it: as written
// when it fits, else without its blanks (the number is 15 digits; the blanks
// only group them).
QString numeroPedimento(const QString &numero);
// Stored taxes: found by abbreviation and rate, created when missing.
std::unique_ptr<TImpuesto> obtieneImpuesto(const QString &sigla, const QString &tasa, const QString &tipo,
                                           TConexionSesion &c, TCacheGuardado *cache = nullptr);
// One tax line of a document.
std::unique_ptr<TDesgloseimpuesto> creaDesglose(const TImpuesto &impuesto, const TComprobante &comprobante,
                                                const QString &importe, TConexionSesion &c);
// The local taxes of one implocal:ImpuestosLocales, each tax added to the
// catalogue on demand.
void guardaImpuestosLocales(const Implocal::ImpuestosLocales &locales, const TComprobante &comprobante,
                            TConexionSesion &c, TCacheGuardado *cache = nullptr);

std::unique_ptr<TConcepto> conceptoPorDescripcion(const QString &descripcion, int idNegocio, TConexionSesion &c,
                                                  TCacheGuardado *cache);
void anotaConcepto(TCacheGuardado *cache, const TConcepto &concepto);

// What a payroll receipt takes from its document: paths, XML, amounts, stamp.
void encabezadoRecibo(TNominacomprobante &recibo, const TComprobante &comprobante, const QString &version);
// One perception and one deduction of a stored receipt, as both payroll
// versions store them: amounts rounded to their columns, an empty amount
// left empty, no audit user when `auditor` is 0. A deduction row has one amount.
void guardaPercepcion(const TNominacomprobante &recibo, const QString &tipo, const QString &clave,
                      const QString &concepto, const QString &gravado, const QString &exento, int auditor,
                      TConexionSesion &c);
void guardaDeduccion(const TNominacomprobante &recibo, const QString &tipo, const QString &clave,
                     const QString &concepto, const QString &importe, int auditor, TConexionSesion &c);
// The employee's start date, whichever the payroll version: absent or empty is
// no date; anything but a date raises EConvertError.
QDate fechaInicioRelLaboral(const QString &texto);

// The parts of a line that the company's catalogue does not hold yet, as
// concepts of the company under `padre`. Parts with no quantity are skipped.
template <class Parte>
void guardaPartes(const QList<Parte> &partes, const std::shared_ptr<TConcepto> &padre, const TNegocio &negocio,
                  TConexionSesion &c, TCacheGuardado *cache = nullptr)
{
    for (const auto &parte : partes) {
        // The schema allows decimal quantities.
        if (numero(parte.getCantidad(), QStringLiteral("Parte cantidad")) <= 0)
            continue;
        if (conceptoPorDescripcion(parte.getDescripcion(), negocio.getIdnegocio(), c, cache))
            continue;
        TConcepto p;
        p.setDescripcion(parte.getDescripcion());
        p.setUnidad(parte.getUnidad());
        if (!parte.getValorUnitario().isEmpty())
            p.setPrecioventa(decimal(parte.getValorUnitario(), QStringLiteral("Parte valor unitario")));
        p.setNumidentificacion(parte.getNoIdentificacion());
        // Within the company, so that the next document finds it.
        p.setNegocio(negocio);
        p.setStatus(TConcepto::ESTADO_ACTIVO);
        p.setConceptoPadre(padre);
        anotaConcepto(cache, *guarda(p, c));
    }
}

} // namespace Guardado

// Stores a version 3.3 or 4.0 document (a Cfdv40::Comprobante is a
// Cfdv33::Comprobante), with its payroll complement 1.2, in the company
// database of the connection, the way imported version 3.2 documents are
// stored: client, header, concepts and lines, parts, customs data, taxes,
// local taxes, donation data and payroll receipt. What 4.0 adds and has no
// column stays in the stored XML.
//
// Opens no transaction and commits nothing: the caller does. Raises TError
// on any failed write and EConvertError on a value that does not convert.
// The keys one company holds in a table (an RFC, a description, a UUID), each
// as a 64-bit hash of its text with the lowest row id that has it, read once
// from the table: a key not here is not stored, so the lookup needs no scan of
// the table; one here is confirmed by reading its row by key. Keys added while
// documents are stored are journaled, so that a document or batch rolled back
// takes its keys back with it.
class TIndiceClaves
{
public:
    bool cargado(int ambito) const { return m_cargado && m_ambito == ambito; }
    // Rows (id, key text) in ascending id order.
    void carga(int ambito, QSqlQuery &filas, bool mayusculas = false);
    // The lowest id stored under the key's hash, 0 for none.
    int candidato(const QString &clave) const { return m_ids.value(huella(clave)); }
    void agrega(const QString &clave, int id);
    void finDocumento(bool confirmado);
    void finLote(bool confirmado);
    void descarta();
    static quint64 huella(const QString &clave);
    qsizetype tamano() const { return m_ids.size(); }

private:
    bool m_cargado = false;
    int m_ambito = 0;
    QHash<quint64, int> m_ids;
    QList<quint64> m_documento; // added by the document being stored
    QList<quint64> m_lote;      // added by documents stored since the last commit
};

// Upper case of ASCII letters only, as the engine's UPPER on texts of
// character set NONE.
QString mayusculasAscii(const QString &texto);

// Rows the saver finds again and again in one import run, for one company
// database. The caller keeps it across documents. The rows kept by value are
// forgotten (olvida) when a document rolls back, since a row may have been
// created inside it; the key indexes follow the document and batch outcomes.
struct TCacheGuardado {
    QHash<QString, std::shared_ptr<const TCliente>> clientes;
    QHash<QString, std::shared_ptr<const TConcepto>> conceptos;
    QHash<QString, std::shared_ptr<TUnidadmedida>> unidades;
    QHash<QString, std::shared_ptr<const TImpuesto>> impuestos;
    // Catalogues the import never writes: an absence is kept too (nullptr).
    QHash<QString, std::shared_ptr<const TFormapago>> formasPago;
    QHash<QString, std::shared_ptr<const TMetodopago>> metodosPago;
    QHash<int, bool> usuarios;
    TIndiceClaves clientesPorRfc;          // CLIENTE by its fiscal data's RFC
    TIndiceClaves conceptosPorDescripcion; // CONCEPTO by DESCRIPCION
    TIndiceClaves comprobantesPorUuid;     // COMPROBANTE by UPPER(UUID)
    TIndiceClaves codigosPostales;         // CODIGOPOSTAL by CP
    TIndiceClaves pagosPendientes;         // paid documents not linked yet, by UPPER(UUID)
    void olvida()
    {
        clientes.clear();
        conceptos.clear();
        unidades.clear();
        impuestos.clear();
        formasPago.clear();
        metodosPago.clear();
        usuarios.clear();
    }
    void finDocumento(bool confirmado);
    void finLote(bool confirmado);
};

namespace Guardado {
// The lookups of the saver and of the 3.2 mapping, answered from `cache` when
// there is one (same rows, same matching as the plain lookups: exact text,
// lowest key first), else straight from the database.
std::unique_ptr<TCliente> clientePorRfc(const QString &rfc, int idNegocio, TConexionSesion &c, TCacheGuardado *cache);
std::unique_ptr<TConcepto> conceptoPorDescripcion(const QString &descripcion, int idNegocio, TConexionSesion &c,
                                                  TCacheGuardado *cache);
// The lowest id of the company's documents whose UUID matches without regard
// to case, 0 for none.
int comprobantePorUuid(const QString &uuid, int idNegocio, TConexionSesion &c, TCacheGuardado *cache);
std::unique_ptr<TCodigopostal> codigoPostalPorCp(const QString &cp, TConexionSesion &c, TCacheGuardado *cache);
std::unique_ptr<TFormapago> formaPagoPorClave(const QString &clave, TConexionSesion &c, TCacheGuardado *cache);
std::unique_ptr<TMetodopago> metodoPagoPorCodigo(const QString &codigo, TConexionSesion &c, TCacheGuardado *cache);
// A new client of the company: fiscal data with the RFC and name, a person
// with the name, and the client, all at `direccion` when there is one; the
// cache's index learns it.
std::unique_ptr<TCliente> creaCliente(const QString &rfc, const QString &nombre,
                                      const std::shared_ptr<TDireccion> &direccion, std::shared_ptr<TNegocio> negocio,
                                      TConexionSesion &c, TCacheGuardado *cache);
// Records a row created by the caller, so that the cache's indexes know it.
void anotaConcepto(TCacheGuardado *cache, const TConcepto &concepto);
void anotaComprobante(TCacheGuardado *cache, const TComprobante &comprobante);
void anotaCodigoPostal(TCacheGuardado *cache, const TCodigopostal &cp);
// Loads `indice` from `sql` (parameters `params`) when it is not loaded for
// `ambito`; keys in upper case with `mayusculas`.
void asegura(TIndiceClaves &indice, int ambito, const QString &sql, const QVariantList &params, TConexionSesion &c,
             bool mayusculas = false);
// Only ASCII: the engine's UPPER and mayusculasAscii agree on it.
bool esAscii(const QString &texto);
} // namespace Guardado

class TSaveComprobante
{
public:
    // `rutaCopia`: the copy of the XML file kept by the import (becomes PATHXML
    // and, without setXml, gives COMPROBANTEXML); `segundoTexto` is kept for
    // the caller.
    explicit TSaveComprobante(const QString &rutaCopia = QString(), const QString &segundoTexto = QString());

    void setConexion(TConexionSesion *conexion) { m_conexion = conexion; }
    void setNegocio(const TNegocio &negocio) { m_negocio = std::make_shared<TNegocio>(negocio); }
    void setNegocio(std::shared_ptr<TNegocio> negocio) { m_negocio = std::move(negocio); }
    // The session user, or nullptr.
    void setUsuario(const TUsuario *usuario) { m_idUsuario = usuario ? usuario->getIdusuario() : 0; }
    // The tax catalogue connection. The SAT codes this saver needs are few and
    // fixed, so it is not read.
    void setUni(const QSqlDatabase &uni) { m_uni = uni; }
    // The document's bytes as read from its file: they become COMPROBANTEXML
    // (and the payroll receipt's XML) unchanged, so the seal still verifies.
    // Without them the copy at `rutaCopia` is read.
    void setXml(const QByteArray &xml) { m_xml = xml; }
    // Lookups shared with the other documents of the run (optional).
    void setCache(TCacheGuardado *cache) { m_cache = cache; }

    // Stores the document; `nomina` may be nullptr. Returns the stored header.
    std::unique_ptr<TComprobante> SaveBD(const Cfdv33::Comprobante &comprobante, const Nomina12::Nomina *nomina);
    // Stores a payroll complement 1.2 of a stored document. Returns the receipt.
    std::unique_ptr<TNominacomprobante> guardarNomina(const Nomina12::Nomina &nomina, const TComprobante &comprobante,
                                                      const TNegocio &negocio);

    // Category of a version 3.3 payment receipt (tipo P); the 3.2 categories
    // have none for it.
    static inline const QString CATEGORIA_RECEPCION_PAGO = QStringLiteral("Recepción de pago");
    // Federal tax abbreviation of a SAT tax code (001 ISR, 002 IVA, 003 IEPS),
    // the code itself otherwise: version 3.2 documents name taxes this way.
    static QString siglaImpuesto(const QString &codigo);

    QString getRutaCopia() const { return m_rutaCopia; }
    QString getSegundoTexto() const { return m_segundoTexto; }

private:
    TConexionSesion &conexion() const;
    std::unique_ptr<TCliente> buscaOCreaCliente(const Cfdv33::Comprobante &doc);
    std::unique_ptr<TCliente> procesaReceptor(const Cfdv33::Comprobante &doc);
    void procesaConceptos(const Cfdv33::Comprobante &doc, const TComprobante &comprobante);
    void procesaImpuestos(const Cfdv33::Comprobante &doc, const TComprobante &comprobante);
    std::shared_ptr<TUnidadmedida> obtieneUnidad(const QString &nombre);
    // A new client's address from a 4.0 receiver's postal code; nullptr without one.
    std::unique_ptr<TDireccion> domicilioFiscal(const Cfdv40::Receptor &receptor);
    std::unique_ptr<TEmpleado> creaEmpleado(const Nomina12::Nomina &nomina, const TComprobante &comprobante,
                                            const TNegocio &negocio);

    QString m_rutaCopia;
    QString m_segundoTexto;
    QByteArray m_xml;
    TConexionSesion *m_conexion = nullptr;
    std::shared_ptr<TNegocio> m_negocio;
    int m_idUsuario = 0;
    QSqlDatabase m_uni;
    QHash<QString, std::shared_ptr<TUnidadmedida>> m_unidades;
    TCacheGuardado *m_cache = nullptr;
    // Key of a cached row: the company's database, then `clave`.
    QString claveCache(const QString &clave) const;
};
