#pragma once
// The payment of a PPD invoice: its balance and next instalment, the
// payment's data, and "Registrar pago", which issues the receipt (CFDI type
// P) through TEmisionCfdi40::emitePago and shows how it ended.
#include "SaldoFactura.h"

#include <QDialog>
#include <QPointer>
#include <QScopedPointer>
#include <QString>
#include <QThread>

namespace Ui {
class TPagoFrm;
}

class TPagoFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TPagoFrm(const QString &uuid, QWidget *parent = nullptr);
    ~TPagoFrm() override;
    // A receipt being stamped.
    bool trabajando() const { return m_hilo != nullptr; }

private:
    void muestraSaldo();
    void registra();
    void monedaCambiada();
    void alTerminar(const QString &texto);

    QScopedPointer<Ui::TPagoFrm> m_ui;
    QString m_uuid;
    TSaldoFactura m_saldo;
    bool m_saldoLeido = false;
    QPointer<QThread> m_hilo;
};
