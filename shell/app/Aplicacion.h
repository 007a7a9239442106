#pragma once
#include <QObject>
#include <memory>

class TConfiguracionFicheralFrm;
class TFicheralLocalFrm;
class TImportarXMLFrm;
class TMainFrm;
class TSplashFrm;
class TWizardFrm;

// The program's windows, created once in their fixed order, and the way the
// program moves between them: splash, wizard, main window.
class TAplicacion : public QObject
{
    Q_OBJECT
public:
    TAplicacion();
    ~TAplicacion() override;

    // Shows the splash; the rest follows from the windows' own events.
    void inicia();

    TFicheralLocalFrm &registro() { return *m_registro; }
    TConfiguracionFicheralFrm &configuracion() { return *m_configuracion; }
    TWizardFrm &wizard() { return *m_wizard; }
    TMainFrm &principal() { return *m_principal; }
    TImportarXMLFrm &importacion() { return *m_importacion; }
    TSplashFrm *splash() const { return m_splash; }

signals:
    // The program must end (the wizard closed without a login, the main
    // window closed).
    void termina();

private:
    TSplashFrm *m_splash; // frees itself when its time is up
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    std::unique_ptr<TConfiguracionFicheralFrm> m_configuracion;
    std::unique_ptr<TWizardFrm> m_wizard;
    std::unique_ptr<TMainFrm> m_principal;
    std::unique_ptr<TImportarXMLFrm> m_importacion; // "Restaurar desde archivos XML", modal over the wizard
};
