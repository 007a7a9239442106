#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class SeriesFoliosFrm;
}

// "Configuración de series y folios": a series of the PAC's list set up for
// a branch and a voucher type with its first folio.
class TSeriesFoliosFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TSeriesFoliosFrm(QWidget *parent = nullptr);
    ~TSeriesFoliosFrm() override;

    // Lists filled from the database; no service call.
    void inicializa();

    static const QStringList TIPOS; // "I - Ingreso", …

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void BtActualizarClick();
    void BtGuardarClick();

    std::unique_ptr<Ui::SeriesFoliosFrm> ui;
};
