#pragma once
// The CFDI 4.0 issuing engine: from an invoice given as values to a sealed
// document, in three steps a caller may take apart:
//   1. calcula: the checks and the amounts (nothing built yet);
//   2. construye: the XML with its series, folio, date and the company's
//      certificate, checked against the SAT's schema;
//   3. sella: the cadena original by the SAT's stylesheet, signed with the
//      company's key; the sealed bytes and the values computed.
// Stamping and storing come after, on top of these.
//
// One object per run: making it compiles the schema and the stylesheet and
// reads the catalogues (a second or so); its calls are const and may come
// from any thread.
#include "CatalogosCfdi40.h"
#include "CertificadoSello.h"
#include "Factura.h"
#include "Importes.h"
#include "RecursosSat.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

// Step 2's document: not sealed yet (Sello="").
struct TCfdiConstruido {
    TFactura factura;
    TImportesCfdi importes;
    QString folio;
    QDateTime fecha;    // the instant given
    QString fechaTexto; // as written: the clock time of the place of issue
    QString noCertificado;
    QString certificado; // base64 DER, as written
    QByteArray xml;
};

// Step 3's document, ready for the PAC.
struct TCfdiSellado {
    QByteArray xml;            // UTF-8, as sealed: store and send these bytes
    QByteArray cadenaOriginal; // what the seal signs
    QString sello;             // base64, as in the document
    QString noCertificado;
    QString serie, folio, fechaTexto;
    TImportesCfdi importes;
};

class TMotorCfdi40
{
public:
    // carpetaPrograma: the program folder (ending with "/"), holding sat/
    // and Catalogos.db. Raises TError (ERR_CFDI_ARCHIVOS_SAT or
    // ERR_CFDI_CATALOGOS) when they cannot be read or compiled.
    explicit TMotorCfdi40(const QString &carpetaPrograma);
    // Separate places, for tools and tests.
    TMotorCfdi40(const QString &carpetaSat, const QString &rutaCatalogos);

    const TCatalogosCfdi40 &catalogos() const { return m_catalogos; }
    const TRecursosSat &recursos() const { return m_recursos; }

    // The time zone of a place of issue, from the SAT's description of its
    // postal code (Mexico City's when unknown).
    QTimeZone zonaHoraria(const QString &codigoPostal) const;
    // The CFDI's Fecha of an instant at that place: "2025-02-19T08:32:29".
    QString fechaTexto(const QDateTime &fecha, const QString &lugarExpedicion) const;

    // 1. Every refusal of the invoice at that instant (catalogue keys in
    // force on the place's date); empty: it may be issued.
    QList<TRechazo> revisa(const TFactura &factura, const QDateTime &fecha) const;
    // 1. The amounts, after the checks; raises ECfdiRechazado with every refusal.
    TImportesCfdi calcula(const TFactura &factura, const QDateTime &fecha) const;

    // 2. The document with the invoice's series, that folio (empty: none)
    // and that instant, carrying the certificate. Raises ECfdiRechazado: the
    // invoice's refusals, the certificate's (none, unreadable, an e.firma,
    // another RFC than the issuer's, not in force at `fecha`, a key that does
    // not open or is not its own), or the schema's.
    TCfdiConstruido construye(const TFactura &factura, const QString &folio, const QDateTime &fecha,
                              const TCertificadoSello &certificado) const;

    // 3. The sealed document. Raises ECfdiRechazado when the key does not
    // sign, or the signature does not verify with the certificate.
    TCfdiSellado sella(const TCfdiConstruido &cfdi, const TCertificadoSello &certificado) const;

    // The cadena original of any CFDI 4.0 (a stamp, if present, is not part
    // of it). Raises TError with the reason.
    QByteArray cadenaOriginal(const QByteArray &xml) const { return m_recursos.cadenaOriginal(xml); }
    // The schema's complaints; none when valid.
    QStringList validaEsquema(const QByteArray &xml) const { return m_recursos.validaEsquema(xml); }

private:
    TRecursosSat m_recursos;
    TCatalogosCfdi40 m_catalogos;
};
