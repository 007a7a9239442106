#pragma once
#include "ClavesSat.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TClaveSatFrm;
}

// Picks a key for an invoice line: the list narrows as the user types, by
// the search it is given (ClavesSat), a screenful of rows at a time.
class TClaveSatFrm : public QDialog
{
    Q_OBJECT
public:
    using Busqueda = std::function<QList<ClavesSat::TClave>(const QString &texto, int cuantos)>;
    TClaveSatFrm(const QString &titulo, const QString &origen, Busqueda busqueda, const QString &inicial,
                 QWidget *parent = nullptr);
    ~TClaveSatFrm() override;

    // The lists a line's keys are picked from: the SAT's units, the
    // company's products' keys.
    static std::unique_ptr<TClaveSatFrm> deUnidades(const QString &inicial, QWidget *parent);
    static std::unique_ptr<TClaveSatFrm> deProductos(const QString &inicial, QWidget *parent);

    // The key chosen; empty when none.
    QString clave() const;

private:
    void busca(const QString &texto);

    std::unique_ptr<Ui::TClaveSatFrm> ui;
    Busqueda m_busqueda;
};
