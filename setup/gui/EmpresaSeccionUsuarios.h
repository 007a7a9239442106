#pragma once
#include "Negocio.h"
#include "Permisos.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Administra tus Usuarios": the company's users with their rights in a
// grid, and the editor that adds a user or changes another user's rights.
class TEmpresaSeccionUsuarios : public QWidget
{
    Q_OBJECT
public:
    // `valores` holds the grid's values (the view's matrix B).
    TEmpresaSeccionUsuarios(TMatriz &valores, QWidget *parent);

    // What opening the section does: the editor reset and disabled, the
    // grid reloaded.
    void abre();

private:
    void recargaUsuarios();
    void filaUsuarioElegida(int fila);
    void reiniciaEditor(bool habilitado);
    void BtAgregarUsuarioClick();
    void BtEditarUsuarioClick();
    void BtGuardarUsuarioClick();
    void BtCancelarClick();
    Permisos::Banderas banderas() const;
    bool guardaUsuarioNuevo();
    bool actualizaPermisos();

    TMatriz &B;
    QTableWidget *GrPermisos = nullptr;
    QPushButton *BtEditarUsuario = nullptr;
    QWidget *m_editor = nullptr;
    QLineEdit *EdUsrEmail = nullptr;
    QLineEdit *EdUsrNombre = nullptr;
    QLineEdit *EdUsrApellidoPaterno = nullptr;
    QLineEdit *EdUsrApellidoMaterno = nullptr;
    QLineEdit *EdUsrPassword = nullptr;
    QLineEdit *EdUsrRepitePassword = nullptr;
    std::array<QCheckBox *, Permisos::NUMERO> m_permisos{};
    QPushButton *BtGuardarUsuario = nullptr;
};
