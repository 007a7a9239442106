#pragma once
#include "CreaEmpresa.h"
#include "FicheralLocalFrm.h"
#include "Soporte.h"

#include <QString>
#include <memory>

namespace Soporte {

// What a test company needs: its RFC and its owner's e-mail and password,
// with "Ocelote" as trade name and "ACCEM SERVICIOS EMPRESARIALES SC" as
// razón social. A test sets whatever else it looks at.
TDatosEmpresaNueva datosEmpresa(const QString &rfc, const QString &email, const QString &password);

// A company with an open session, made the way the program makes it: a
// scratch program folder becomes the one in use (fast settings, the SAT
// catalogue beside it, the company registry from its template), the company
// is created there by CreaEmpresa, and its owner logs in as the login page
// does (Ingreso::ingresa and abreSesion). A session still open on this
// company is closed when the object goes, then the folder is removed.
class EmpresaConSesion
{
public:
    enum class Sesion { Abierta, SinAbrir };

    explicit EmpresaConSesion(const TDatosEmpresaNueva &datos, Sesion sesion = Sesion::Abierta);
    EmpresaConSesion(const QString &rfc, const QString &email, const QString &password,
                     Sesion sesion = Sesion::Abierta);
    ~EmpresaConSesion();
    EmpresaConSesion(const EmpresaConSesion &) = delete;
    EmpresaConSesion &operator=(const EmpresaConSesion &) = delete;

    // Empty when the company (and the session asked for) is in place;
    // otherwise what failed, for the test to stop there.
    QString error() const { return m_error; }
    bool lista() const { return m_error.isEmpty(); }

    // The owner logs in and the session opens; false, with error() saying
    // why, when the login refuses.
    bool abreSesion();

    ProgramaTemporal &programa() { return m_programa; }
    TFicheralLocalFrm &registro() { return *m_registro; }
    const TDatosEmpresaNueva &datos() const { return m_datos; }
    // The company database file.
    QString base() const;
    int idNegocio() const { return m_idNegocio; }

private:
    ProgramaTemporal m_programa;
    std::unique_ptr<TFicheralLocalFrm> m_registro;
    TDatosEmpresaNueva m_datos;
    int m_idNegocio = 0;
    QString m_error;
};

} // namespace Soporte
