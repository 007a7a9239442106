#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

// One phone row: type list, number, extension and a delete image. The row
// container is named "Cont"<n> and its delete image "TCont"<n>.
class TTelefonoBean : public QWidget
{
    Q_OBJECT
public:
    explicit TTelefonoBean(int numero, QWidget *parent = nullptr);

    QComboBox *tipo() const { return m_tipo; }
    QLineEdit *numero() const { return m_numero; }
    QLineEdit *extension() const { return m_extension; }
    QLabel *imagenBorrar() const { return m_borrar; }

signals:
    // The delete image was clicked; carries the image's name.
    void borrarClick(const QString &nombreImagen);

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QComboBox *m_tipo;
    QLineEdit *m_numero;
    QLineEdit *m_extension;
    QLabel *m_borrar;
};
