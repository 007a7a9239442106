#pragma once
#include "ConexionSesion.h"
#include "Errores.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The company's clients, as the import stores them: CLIENTE with its fiscal
// data (DATOSFISCALES: RFC and name), its person (PERSONA, same name), the
// fiscal address (DIRECCION with only the postal code, CODIGOPOSTAL), the
// e-mails (EMAIL rows of the person's CONTACTO). What CFDI 4.0 asks of a
// receiver and has no column (the régimen and the default use of CFDI) goes
// into the company's extra client fields: a CAMPOEXTRACLIENTE row per company
// named RegimenFiscalReceptor or UsoCFDI, and a VALORESEXTRACLIENTE row per
// client holding the SAT key.
//
// Every function works for the session user in the session company: without
// the clients right (CODIGO_CLIENTES) it raises TError(ERROR_PERMISOS). Each
// write is one transaction: done whole or not at all. Values refused raise
// ECampos with every reason found, by field; a failed write raises TError.
namespace Clientes {

// Field names of CAMPOEXTRACLIENTE.
inline const QString CAMPO_REGIMEN = QStringLiteral("RegimenFiscalReceptor");
inline const QString CAMPO_USO = QStringLiteral("UsoCFDI");

struct TDatosCliente {
    int id = 0; // 0: a new client
    QString rfc;
    QString nombre;
    QString regimen;      // SAT key (c_RegimenFiscal)
    QString codigoPostal; // fiscal address (c_CodigoPostal)
    QString usoCfdi;      // SAT key (c_UsoCFDI)
    QStringList correos;
    bool activo = true;
    int documentos = 0; // documents issued to it (read only)
};

struct TPagina {
    QList<TDatosCliente> filas;
    bool hayMas = false; // another page follows
};

// Clients whose RFC or name holds `texto` (without regard to case; all of
// them when it is empty), by name, `cuantos` of them after the first `desde`.
TPagina busca(TConexionSesion &c, int idNegocio, const QString &texto, int desde, int cuantos);
// One client of the company; raises TError(ERR_CLIENTE_NO_EXISTE).
TDatosCliente lee(TConexionSesion &c, int idNegocio, int id);
// A new client; returns its id.
int agrega(TConexionSesion &c, int idNegocio, const TDatosCliente &datos);
// Rewrites client `datos.id`; its documents stay with it. The RFC of a client
// with documents does not change.
void edita(TConexionSesion &c, int idNegocio, const TDatosCliente &datos);
// Active clients are offered for new documents; inactive ones keep theirs.
void cambiaEstado(TConexionSesion &c, int idNegocio, int id, bool activo);
// Removes a client without documents, with its records; one with documents is
// refused (ERR_CLIENTE_CON_DOCUMENTOS).
void elimina(TConexionSesion &c, int idNegocio, int id);

// The RFC in the form the SAT publishes, with its date and check digit right;
// the generic RFCs (XAXX010101000, XEXX010101000) pass. Empty when valid, else
// the reason (ERR_RFC_FORMA, ERR_RFC_DIGITO). Without `digito` the check digit
// is not checked.
QString validaRfc(const QString &rfc, bool digito = true);
// The check digit of the first 11 (legal person) or 12 characters of an RFC,
// by the SAT's algorithm; a null QChar for characters it does not take.
QChar digitoVerificador(const QString &rfcSinDigito);
// The reasons a client would be refused, by field (prompts CAMPO_CLIENTE_…),
// checked against the SAT catalogues; none when it is fine. An RFC equal to
// `rfcGuardado` (the one the client has) is checked for its form only: some
// RFCs the SAT gave long ago do not meet the check digit, and a stamped
// document of the client already carries it.
QList<QPair<QString, QString>> valida(const TDatosCliente &datos, const QString &rfcGuardado = QString());

} // namespace Clientes

// Values refused, each with its field: the window shows each message next to
// its field; mensaje() has them all, as a validation box shows them.
class ECampos : public TError
{
public:
    explicit ECampos(const QList<QPair<QString, QString>> &errores);
    ~ECampos() override;
    const QList<QPair<QString, QString>> &errores() const { return m_errores; }
    // The message of `campo`, empty when it has none.
    QString de(const QString &campo) const;

private:
    QList<QPair<QString, QString>> m_errores;
};
