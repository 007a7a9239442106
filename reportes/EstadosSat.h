#pragma once
// Asks the SAT's public CFDI status service for documents of the company and
// keeps each answer with the date asked (a COMPROBANTEETIQUETA row under the
// company's ETIQUETA "EstadoSat"). Requests are paced (setting
// sat/consultaPausa, milliseconds between two), each one under the
// transport's time limit; a document that fails is reported with its reason
// and the rest go on. Rights as in Documentos.h.
#include "Documentos.h"

#include <functional>

class TTransporteSoap;

namespace Reportes {

struct TResultadoSat {
    int id = 0;
    QString uuid;
    bool hecho = false;
    TEstadoGuardado estado; // when hecho
    QString error;          // otherwise, the reason
};

class TEstadosSat
{
public:
    // An empty address: the setting sat/consulta. A transport of the
    // caller's (tests), or one of its own with the stamping service's limits.
    explicit TEstadosSat(TConexionSesion &c, int idNegocio, const QString &direccion = QString(),
                         TTransporteSoap *transporte = nullptr);
    // Milliseconds between two requests (the setting's by default).
    void setPausa(int ms) { m_pausa = ms; }
    int pausa() const { return m_pausa; }

    // One document: asked and stored.
    TResultadoSat consulta(int id);
    // Each of them in turn; `avance` hears each result and stops the run by
    // returning false. Returns every result heard.
    QList<TResultadoSat> consulta(const QList<int> &ids, const std::function<bool(const TResultadoSat &)> &avance = {});
    // The keys of every document the filter takes that has a UUID (stamped),
    // in the list's default order.
    static QList<int> idsDelFiltro(TConexionSesion &c, int idNegocio, const TFiltro &filtro);

private:
    TConexionSesion &m_c;
    int m_idNegocio;
    QString m_direccion;
    TTransporteSoap *m_transporte;
    int m_pausa;
};

// The answer kept for that document; empty when it was never asked.
TEstadoGuardado estadoGuardado(TConexionSesion &c, int idNegocio, int id);

} // namespace Reportes
