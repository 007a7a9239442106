#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// Connection parameters from which a new company's connection string is
// built: the embedded engine ("Local") or a database on a server ("MySQL").
class TConfiguracionFicheralFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfiguracionFicheralFrm(QWidget *parent = nullptr);

    QString getMotorFicheral() const;
    QString getFicheral(const QString &rfc) const;
    QString getUsuario() const;
    QString getPassword() const;
    QString getServidor() const;
    QString getPuerto() const;

protected:
    void showEvent(QShowEvent *evento) override;
    void paintEvent(QPaintEvent *evento) override;

private:
    void FormCreate();
    void ComboBox1Change();
    void CornerButton3Click(); // "Probar Conexión"
    void modoLocal(bool local);
    bool esLocal() const;

    QComboBox *ComboBox1;
    QLineEdit *Edit1;           // user
    QLineEdit *Edit2;           // password
    QLineEdit *Edit3;           // port
    QLineEdit *Edit4;           // server
    QLineEdit *Edit5;           // database
    QPushButton *CornerButton1; // "Guardar"
    QPushButton *CornerButton2; // "Cancelar"
    QPushButton *CornerButton3; // "Probar Conexión"
};
