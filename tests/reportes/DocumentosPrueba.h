#pragma once
#include "EmpresaConSesion.h"

#include <QHash>
#include <QString>

// A company with its owner's session open and real documents stored the way
// the import stores them: invoices (one in dollars), a credit note, payroll
// receipts and payment receipts, each under its sample's name.
class DocumentosPrueba
{
public:
    DocumentosPrueba();
    // Empty when every sample is stored, else what failed.
    QString error() const { return m_error; }
    Soporte::EmpresaConSesion &empresa() { return m_empresa; }
    int idNegocio() const { return m_empresa.idNegocio(); }
    // The key of a stored sample (its file name without folder).
    int id(const QString &muestra) const { return m_ids.value(muestra); }
    const QHash<QString, int> &ids() const { return m_ids; }
    // Stores one more sample from the test data's cfdi/ folder; its key, or 0
    // with error() set.
    int importa(const QString &muestra);
    // Sets a document's status as the program would (cancelled, por timbrar …).
    bool ponEstatus(int id, int estatus);

    static const QStringList &muestras();

private:
    Soporte::EmpresaConSesion m_empresa;
    QHash<QString, int> m_ids;
    QString m_error;
};
