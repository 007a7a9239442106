#pragma once
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

// The SAT catalogues of CFDI 4.0 that issuing checks against, read once from
// the program's Catalogos.db (built from external/ficheral/catalogos) and
// kept in memory: small tables whole, the postal codes as numbers. Read only
// after construction, so any thread may ask.
class TCatalogosCfdi40
{
public:
    enum class Catalogo {
        FormaPago,
        MetodoPago,
        Moneda,
        TipoDeComprobante,
        Exportacion,
        ObjetoImp,
        Impuesto,
        TipoFactor,
        TipoRelacion,
        Periodicidad,
        Meses,
        RegimenFiscal,
        UsoCFDI,
        ClaveUnidad,
        Pais,
    };
    // One row: its key, its text and when it is in force (an invalid date: no bound).
    struct Fila {
        QString clave;
        QString texto;
        QDate desde;
        QDate hasta;
        bool vigente(const QDate &fecha) const;
    };
    // A row of c_TasaOCuota: a fixed value or a range, for a tax and factor,
    // in transfers and/or retentions.
    struct ReglaTasa {
        bool rango = false;
        QString minimo;   // six-decimal text; empty for a fixed value
        QString valor;    // the fixed value, or the range's maximum
        QString impuesto; // the tax's name as the catalogue writes it ("IVA", "IEPS", "ISR", …)
        QString factor;
        bool traslado = false;
        bool retencion = false;
        QDate desde, hasta;
    };

    // Reads the catalogue file; raises TError (ERR_CFDI_CATALOGOS) when it
    // cannot be read or lacks a table.
    explicit TCatalogosCfdi40(const QString &rutaCatalogo);

    // SAT name of a catalogue: "c_UsoCFDI".
    static QString nombre(Catalogo c);

    std::optional<Fila> fila(Catalogo c, const QString &clave) const;
    // The rows of a catalogue in force on `fecha`, by key: what a list offers.
    QList<Fila> vigentes(Catalogo c, const QDate &fecha) const
    {
        QList<Fila> r;
        for (const Fila &f : m_filas.value(c))
            if (f.vigente(fecha))
                r << f;
        std::sort(r.begin(), r.end(), [](const Fila &a, const Fila &b) { return a.clave < b.clave; });
        return r;
    }

    int decimalesMoneda(const QString &moneda) const; // -1 when unknown
    // Columns "Física"/"Moral" of c_RegimenFiscal and c_UsoCFDI.
    bool regimenAplicaFisica(const QString &regimen) const { return m_regimenFisica.value(regimen); }
    bool regimenAplicaMoral(const QString &regimen) const { return m_regimenMoral.value(regimen); }
    bool usoAplicaFisica(const QString &uso) const { return m_usoFisica.value(uso); }
    bool usoAplicaMoral(const QString &uso) const { return m_usoMoral.value(uso); }
    // The receivers' régimes c_UsoCFDI allows for a use.
    QStringList regimenesDeUso(const QString &uso) const { return m_regimenesUso.value(uso); }
    // Columns "Retención"/"Traslado" of c_Impuesto.
    bool impuestoSeRetiene(const QString &impuesto) const { return m_impuestoRetencion.value(impuesto); }
    bool impuestoSeTraslada(const QString &impuesto) const { return m_impuestoTraslado.value(impuesto); }
    const QList<ReglaTasa> &reglasTasa() const { return m_reglasTasa; }

    bool existeCodigoPostal(const QString &cp) const;
    // The SAT's time-zone description of a postal code ("Tiempo del Centro"); empty when unknown.
    QString husoCodigoPostal(const QString &cp) const;

private:
    QHash<Catalogo, QHash<QString, Fila>> m_filas;
    QHash<QString, int> m_decimalesMoneda;
    QHash<QString, bool> m_regimenFisica, m_regimenMoral, m_usoFisica, m_usoMoral;
    QHash<QString, QStringList> m_regimenesUso;
    QHash<QString, bool> m_impuestoRetencion, m_impuestoTraslado;
    QList<ReglaTasa> m_reglasTasa;
    // Postal codes as numbers, sorted, each with its index in m_husos.
    std::vector<std::pair<quint32, quint8>> m_codigosPostales;
    QStringList m_husos;
};
