#pragma once
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The logged-in user's own profile: password, names, phones, e-mails and
// picture. The window is never shown; the main window takes its panel TxFondo
// into its main area and follows its height.
class TPerfilFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TPerfilFrm(QWidget *parent = nullptr);
    ~TPerfilFrm() override;

    QWidget *TxFondo; // the panel

    // Fills the panel from the session user; rows not saved are dropped.
    void inicializa();
    int getHeight() const;

signals:
    // The main window's host grows (or shrinks, negative) by this much.
    void alturaCambiada(int diferencia);
    // The picture to show as the main window's user picture.
    void imagenUsuarioCambiada(const QPixmap &imagen);

private:
    // Rows by key, kept in the order they were added (the order they are
    // shown and stored in).
    template <class T>
    class TRenglones
    {
    public:
        void agrega(const QString &clave, T *valor)
        {
            m_claves.append(clave);
            m_valores.insert(clave, valor);
        }
        T *quita(const QString &clave)
        {
            m_claves.removeOne(clave);
            return m_valores.take(clave);
        }
        T *valor(const QString &clave) const { return m_valores.value(clave); }
        const QStringList &claves() const { return m_claves; }
        int size() const { return int(m_claves.size()); }
        void limpia()
        {
            m_claves.clear();
            m_valores.clear();
        }

    private:
        QStringList m_claves;
        QHash<QString, T *> m_valores;
    };

    QWidget *creaTop();
    QWidget *creaArea(const char *nombre, const char *centro, QVBoxLayout *&filas);
    QWidget *creaBarraAgregar(const char *nombre, const QString &imagen, const char *nombreImagen, const QString &texto,
                              const char *nombreTexto, const std::function<void()> &accion);
    QWidget *creaImagenPerfil();

    QWidget *creaRenglonTelefono(int numero, const QLineEdit *numeroDado = nullptr);
    QWidget *creaRenglonCorreo(int numero, const QLineEdit *correoDado = nullptr);
    QLabel *creaImagenBorrar(QWidget *renglon, int numero, bool telefono);
    void agregaTelefono(const QString &numero);
    void agregaCorreo(const QString &correo);
    void quitaTelefono(const QString &clave);
    void quitaCorreo(const QString &clave);
    void cambiaAltura(QWidget *area, int diferencia);
    void muestraImagenPerfil(const QPixmap &imagen);

    void TxAgregarTelefonoClick();
    void TxAgregarCorreoClick();
    void ImgBorrarTelefonoClick(QObject *imagen);
    void ImgBorrarCorreoClick(QObject *imagen);
    void BtPerfilClick();
    void BtGuardarClick();

    QWidget *TxTop;
    QLabel *ImgLapiz;
    QLabel *TxLeyendaUsoExclusivo;
    QLineEdit *EdContraseñaAnterior;
    QLineEdit *EdNuevaContraseña;
    QLineEdit *EdRepetirContraseña;
    QLineEdit *EdNombre;
    QLineEdit *EdApellidoPaterno;
    QLineEdit *EdApellidoMaterno;
    QWidget *TxTelefono;
    QWidget *TxTelefonoCent;
    QVBoxLayout *m_filasTelefono;
    QWidget *TxBottom;
    QWidget *TxEmail;
    QWidget *TxEmailCent;
    QVBoxLayout *m_filasCorreo;
    QWidget *TxBottomCorreo;
    QWidget *TxImagenPerfil;
    QLabel *ImgPerfil;
    QPushButton *BtPerfil;
    QPushButton *BtGuardar;

    int contTelefonos = 0;
    TRenglones<QLineEdit> listaTelefonos;
    TRenglones<QWidget> listaLineaTelefonos;
    int contEmail = 0;
    TRenglones<QLineEdit> listaEmail;
    TRenglones<QWidget> listaLineaEmail;
    QString pathImagenPefil;

    QString m_leyenda; // the legend before the brand is put in
};
