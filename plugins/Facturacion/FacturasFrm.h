#pragma once
// The window method's types are complete here: the host finds the method by
// name and needs every argument and the result known to Qt's meta-types.
#include "ConexionSesion.h"
#include "ElementoModulo.h"
#include "Usuario.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTableWidget;

// The invoicing module's window: a main panel that starts a new invoice or
// lists the company's documents, its configuration panel and its side menu.
class TFacturasFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TFacturasFrm(QWidget *parent = nullptr);

    // The session values are those of the moment of the call; the window
    // reads the session again whenever it acts.
    Q_INVOKABLE TElementoModulo *GetVentanaFacturas(const QString &exePath, TNegocio *negocio, TUsuario *usuario,
                                                    TConexionSesion *conexion, TUsuarionegocio *usuarioNegocio,
                                                    TTexto *ventanaPrincipal, TTexto *menuLateral, QLabel *sucursal);

private:
    void creaPrincipal();
    void creaConfiguracion();
    void creaSubMenu();
    void principalClick();
    void configuracionClick();
    void muestraNueva();
    void muestraConsulta();
    // Tells the main window something through its host text.
    void avisa(const QString &aviso);

    TTexto *m_principal = nullptr;
    TTexto *m_configuracion = nullptr;
    QWidget *m_subMenu = nullptr;
    TElementoModulo *m_elemento = nullptr;

    QStackedWidget *m_paginas = nullptr;
    QLabel *m_titulo = nullptr;
    QLabel *m_sucursalNueva = nullptr;
    QComboBox *m_series = nullptr;
    QTableWidget *m_documentos = nullptr;
    QListWidget *m_seriesConfiguradas = nullptr;

    QPointer<TTexto> m_anfitrion;
    QPointer<QLabel> m_sucursal;
};
