#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QLabel;
class QWidget;
class TConexionSesion;
class TTexto;

// One company of the main window's company list: its RFC and name, its logo,
// and the session object of its database.
class TEmpresaBean : public QObject
{
    Q_OBJECT
public:
    static constexpr int ALTO = 119;

    TEmpresaBean(const QString &rfc, const QString &nombre, QWidget *owner);
    ~TEmpresaBean() override;

    // Frees the four controls and then the row.
    void DestroyEmpresaBean();

    QLabel *txFondo;
    TTexto *txRFC;
    QLabel *txRazon;
    TTexto *imLogo;
    std::unique_ptr<TConexionSesion> conexion;
};
