#include "Aplicacion.h"

#include "AjustePantalla.h"
#include "ConfiguracionFicheralFrm.h"
#include "CreaEmpresa.h"
#include "FicheralLocalFrm.h"
#include "ImportarXMLFrm.h"
#include "MainFrm.h"
#include "SplashFrm.h"
#include "WizardFrm.h"

TAplicacion::TAplicacion()
    : m_splash(new TSplashFrm), m_registro(std::make_unique<TFicheralLocalFrm>()),
      m_configuracion(std::make_unique<TConfiguracionFicheralFrm>()),
      m_wizard(std::make_unique<TWizardFrm>(m_registro.get(), m_configuracion.get())),
      m_principal(std::make_unique<TMainFrm>(*m_registro, *m_wizard)),
      m_importacion(std::make_unique<TImportarXMLFrm>(*m_registro, m_wizard.get()))
{
    // Every window of the program fits the screen it opens on.
    AjustePantalla::instala();
    m_wizard->abreImportacionXML = [this] {
        m_importacion->initDatosXML();
        m_importacion->exec();
    };
    connect(m_splash, &TSplashFrm::terminado, this, [this] {
        m_splash = nullptr;
        // What a crash left is cleaned before any company is listed.
        CreaEmpresa::limpiaInconclusas(*m_registro);
        m_wizard->regresa();
        m_wizard->show();
    });
    connect(m_wizard.get(), &TWizardFrm::cerrado, this, [this](bool nextStep) {
        if (!nextStep) {
            emit termina();
            return;
        }
        m_principal->show(); // session start runs as it shows
    });
    connect(m_principal.get(), &TMainFrm::cerrada, this, &TAplicacion::termina);
}

TAplicacion::~TAplicacion()
{
    delete m_splash;
}

void TAplicacion::inicia()
{
    if (m_splash)
        m_splash->show();
}
