#include "EmpresaConSesion.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Ingreso.h"
#include "ResourceStream.h"
#include "Sistema.h"
#include "Usuario.h"
#include "Utilerias.h"

#include <QDir>
#include <QFile>

using namespace Constantes;

namespace Soporte {

TDatosEmpresaNueva datosEmpresa(const QString &rfc, const QString &email, const QString &password)
{
    TDatosEmpresaNueva d;
    d.email = email;
    d.password = password;
    d.nombreEmpresa = QStringLiteral("Ocelote");
    d.rfc = rfc;
    d.razon = QStringLiteral("ACCEM SERVICIOS EMPRESARIALES SC");
    return d;
}

EmpresaConSesion::EmpresaConSesion(const QString &rfc, const QString &email, const QString &password, Sesion sesion)
    : EmpresaConSesion(datosEmpresa(rfc, email, password), sesion)
{}

EmpresaConSesion::EmpresaConSesion(const TDatosEmpresaNueva &datos, Sesion sesion) : m_datos(datos)
{
    Sistema::cerrarSesion();
    ajustesRapidos(m_programa.ruta());
    Sistema::exePath = m_programa.ruta();
    QFile::link(QDir(carpetaPrograma()).filePath(QStringLiteral("Catalogos.db")),
                m_programa.archivo(QStringLiteral("Catalogos.db")));
    QDir().mkpath(m_programa.archivo(DB_PATH));
    if (!guardaStream(obtenRecurso(RS_USRDB, Sistema::exePath).get(), Sistema::exePath + DB_USUARIOS)) {
        m_error = QStringLiteral("No se escribió el registro de empresas.");
        return;
    }
    m_registro = std::make_unique<TFicheralLocalFrm>();
    TParametrosConexion p;
    p.motor = DB_SQLITE;
    p.base = base();
    try {
        const TEmpresaCreada creada = CreaEmpresa::creaEmpresa(m_datos, nullptr, p, *m_registro);
        m_idNegocio = creada.enlace->getIdnegociofk();
        creada.conexion->cierra();
    } catch (const std::exception &e) {
        m_error = QStringLiteral("No se creó la empresa: ") + QString::fromUtf8(e.what());
        return;
    }
    if (sesion == Sesion::Abierta)
        abreSesion();
}

EmpresaConSesion::~EmpresaConSesion()
{
    // Only a session on this company: a test may have opened another since.
    if (Sistema::Conexion && QDir::cleanPath(Sistema::Conexion->getDatabase()) == QDir::cleanPath(base()))
        Sistema::cerrarSesion();
    m_registro.reset();
}

bool EmpresaConSesion::abreSesion()
{
    if (!m_registro)
        return false;
    Ingreso::TResultado r = Ingreso::ingresa(m_datos.rfc, m_datos.email, m_datos.password, *m_registro);
    if (!r.exito()) {
        m_error = QStringLiteral("No se ingresó: ") + r.mensajes.join(QLatin1Char(' '));
        return false;
    }
    Ingreso::abreSesion(std::move(r));
    return true;
}

QString EmpresaConSesion::base() const
{
    return m_programa.archivo(DB_PATH + QLatin1Char('/') + m_datos.rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
}

} // namespace Soporte
