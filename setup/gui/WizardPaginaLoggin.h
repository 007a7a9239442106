#pragma once
#include "Ingreso.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TFicheralLocalFrm;

// The wizard's login page: the registered companies to choose from, the
// user's e-mail and password, "Olvidé mi contraseña" and "Ingresar".
class TWizardPaginaLoggin : public QWidget
{
    Q_OBJECT
public:
    TWizardPaginaLoggin(TFicheralLocalFrm &registro, QWidget *parent);

    void ponTextos(const QString &bienvenida);
    // One row per company ("RFC|name", in the registry's order), none
    // chosen; no rows for an empty list.
    void muestraEmpresas(const QStringList &empresas);
    // The RFC of the company chosen; empty while none is.
    QString empresaSeleccionada() const;
    // The login e-mail as typed.
    QString correo() const;
    // A company chosen and an e-mail typed; otherwise the reason is shown.
    bool compruebaEntrada();
    // "Ingresar": after the brake's wait, the login with what was typed, its
    // messages shown. None when the attempt did not take place.
    std::optional<Ingreso::TResultado> ingresa();
    void limpiaContrasena();
    void quitaMarcas();

signals:
    void ingresar();
    void olvideContrasena();

private:
    // Waits `ms` before a login attempt, counting down on the page; false
    // when the attempt no longer applies (window closed, page left).
    bool esperaIngreso(qint64 ms);

    TFicheralLocalFrm &m_registro;
    // The rows of the company list: row name → row.
    QList<QPair<QString, QWidget *>> listaEmpresas;

    QLabel *m_titulo = nullptr;
    QScrollArea *m_listaEmpresas = nullptr;
    QWidget *m_contenidoEmpresas = nullptr;
    QButtonGroup *m_grupoEmpresas = nullptr;
    QLabel *TxSeleccion = nullptr;
    QLineEdit *EdCorreoElectronicoLoggin = nullptr;
    QLineEdit *EdPasswordLoggin = nullptr;
    QLabel *TxEsperaIngreso = nullptr;
    QPushButton *BtIngresar = nullptr;
    bool m_esperandoIngreso = false;
};
