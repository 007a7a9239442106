#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class ConfiguracionFicheralFrm;
}

// Connection parameters from which a new company's connection string is
// built: the embedded engine ("Local") or a database on a server ("MySQL").
// Boxes: Edit1 user, Edit2 password, Edit3 port, Edit4 server, Edit5
// database; buttons: CornerButton1 "Guardar", CornerButton2 "Cancelar",
// CornerButton3 "Probar Conexión".
class TConfiguracionFicheralFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfiguracionFicheralFrm(QWidget *parent = nullptr);
    ~TConfiguracionFicheralFrm() override;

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

    std::unique_ptr<Ui::ConfiguracionFicheralFrm> ui;
};
