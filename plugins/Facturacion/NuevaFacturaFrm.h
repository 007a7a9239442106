#pragma once
#include "EmisionCfdi40.h"

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <memory>

namespace Ui {
class TNuevaFacturaFrm;
}
class QStandardItemModel;
struct TCapturaFactura;

// "Nueva factura": the receiver (chosen from the company's clients as the
// RFC or name is typed, or written on the spot), payment, currency and the
// lines, with the totals recomputed as the user types by the engine's rules.
// "Timbrar" issues it through TEmisionCfdi40 on a thread of its own, so the
// window keeps painting; every refusal is marked on the field it names and
// what was typed stays. Once stamped it offers the PDF, the XML and the mail.
class TNuevaFacturaFrm : public QDialog
{
    Q_OBJECT
public:
    // `series`: the branch's series of the voucher type; `serie` the chosen one.
    TNuevaFacturaFrm(const QStringList &series, const QString &serie, const QString &tipo, QWidget *parent = nullptr);
    ~TNuevaFacturaFrm() override;

    // What is typed, as the engine's input takes it.
    TCapturaFactura captura() const;
    // Whether an issue is under way.
    bool timbrando() const { return m_hilo != nullptr; }
    const TResultadoEmision &resultado() const { return m_resultado; }

private:
    void llenaCatalogos();
    void agregaConcepto();
    void quitaConcepto();
    void recalcula();
    void sugiereClientes(const QString &texto);
    void eligeCliente(const QString &sugerencia);
    void timbra();
    void alTerminar(const TResultadoEmision &r, const QString &error, const QList<TRechazo> &rechazos);
    void marcaRechazos(const QList<TRechazo> &rechazos);
    void limpiaMarcas();
    void abrePdf();
    void abreXml();
    void enviaCorreo();
    void bloquea(bool bloqueado);
    QString rutaXml() const;
    QString rutaPdf() const;

    std::unique_ptr<Ui::TNuevaFacturaFrm> ui;
    QStandardItemModel *m_sugerencias = nullptr;
    QHash<QString, int> m_idsSugeridos; // suggestion text → client id
    QString m_tipo;
    QPointer<QThread> m_hilo;
    TResultadoEmision m_resultado;
    QList<QWidget *> m_marcados;
};
