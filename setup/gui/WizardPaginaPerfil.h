#pragma once
#include <QList>
#include <QPair>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class TTelefonoBean;
struct TDatosEmpresaNueva;

// The wizard's profile page ("Paso 1 de 2"): the owner's e-mail, password,
// names and up to four phone rows.
class TWizardPaginaPerfil : public QWidget
{
    Q_OBJECT
public:
    explicit TWizardPaginaPerfil(QWidget *parent);

    // The welcome title and the brand's legend.
    void ponTextos(const QString &bienvenida);
    // Every box emptied and the phone rows removed.
    void limpia();
    // The error marks of the e-mail and password boxes removed.
    void quitaMarcas();
    // The checks of "Siguiente": false, with the box marked and the reason
    // shown, when the e-mail or the repeated password is refused.
    bool valida();
    // The owner as typed: e-mail, password, names and phones.
    void llenaDatos(TDatosEmpresaNueva &datos) const;
    // The boxes in focus order.
    QList<QWidget *> ordenDeFoco() const;

signals:
    void siguiente();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void limpiaTelefonos();
    void agregaTelefono();
    void eliminaTelefono(const QString &nombreImagen);

    // Phone rows in order: container name → row.
    QList<QPair<QString, TTelefonoBean *>> lTelefono;
    // Names the rows: never goes back, so names stay unique.
    int cTelefonos = 0;

    QLabel *m_titulo = nullptr;
    QLabel *m_leyendaUsoExclusivo = nullptr;
    QLineEdit *EdCorreoElectronico = nullptr;
    QLineEdit *EdContrasena = nullptr;
    QLineEdit *EdRepetirContrasena = nullptr;
    QLineEdit *EdNombre = nullptr;
    QLineEdit *EdApellidoPaterno = nullptr;
    QLineEdit *EdApellidoMaterno = nullptr;
    QVBoxLayout *m_areaTelefonos = nullptr;
    QWidget *m_contenedorTelefonos = nullptr;
    QLabel *TxAgregarTelefono = nullptr;
};
