#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "EmpresaConSesion.h"
#include "Errores.h"
#include "Ingreso.h"
#include "Permisos.h"
#include "Signer.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Usuario.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kRfc = QStringLiteral("AAA010101AAA");
const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");
const QString kOtro = QStringLiteral("beto@ocelote.mx");

// Every right but the permissions one, and every one.
const Permisos::Banderas kSinPermisos{true, true, true, true, true, true, true, false};
const Permisos::Banderas kTodos{true, true, true, true, true, true, true, true};

} // namespace

// The users of a company and their rights, stored without a window, on a
// company made the way the program makes it.
class TstUsuarios : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::EmpresaConSesion> m_empresa;

    TConexionSesion &conexion() const { return *Sistema::Conexion; }

    void entra(const QString &email, const QString &password)
    {
        Sistema::cerrarSesion();
        auto sesion = Ingreso::ingresa(kRfc, email, password, m_empresa->registro());
        QVERIFY(sesion.exito());
        Ingreso::abreSesion(std::move(sesion));
        QVERIFY(Sistema::Negocio && Sistema::Conexion);
    }

    void agrega(const QString &email, const Permisos::Banderas &banderas)
    {
        ConfiguraEmpresa::TUsuarioNuevo d;
        d.email = email;
        d.password = kPassword;
        d.nombre = QStringLiteral("Beto");
        ConfiguraEmpresa::agregaUsuario(d, *Sistema::Negocio, Signer().crypt(Permisos::cadena(kRfc, banderas)),
                                        Sistema::Usuario->getIdusuario(), conexion());
    }

    // The rights stored for `email` in the company; nullopt when it has no access.
    std::optional<Permisos::Banderas> derechos(const QString &email) const
    {
        const auto u = TUsuario::getInfoByEmail(email, conexion());
        const auto enlace = u ? TUsuarionegocio::getByUsuarioAndNegocio(*u, *Sistema::Negocio, conexion()) : nullptr;
        if (!enlace)
            return std::nullopt;
        return Permisos::lee(Signer().decrypt(enlace->getNivelpermiso()));
    }

    int cuenta(const QString &tabla) const
    {
        QSqlQuery q(conexion().baseDatos());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + tabla) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    static QString refusal(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const TError &e) {
            return e.mensaje();
        }
        return {};
    }

private slots:
    void init()
    {
        m_empresa = std::make_unique<Soporte::EmpresaConSesion>(kRfc, kEmail, kPassword);
        QVERIFY2(m_empresa->lista(), qPrintable(m_empresa->error()));
    }
    void cleanup() { m_empresa.reset(); }

    // The owner adds a user and changes its rights; the user logs in with
    // them. Names stay when only the rights change.
    void agregaYCambiaDerechos()
    {
        agrega(kOtro, kSinPermisos);
        QCOMPARE(derechos(kOtro), std::optional(kSinPermisos));
        Permisos::Banderas pocos{};
        pocos[0] = true;
        ConfiguraEmpresa::actualizaPermisos(kOtro, *Sistema::Negocio, Signer().crypt(Permisos::cadena(kRfc, pocos)),
                                            Sistema::Usuario->getIdusuario(), conexion());
        QCOMPARE(derechos(kOtro), std::optional(pocos));
        QCOMPARE(TUsuario::getInfoByEmail(kOtro, conexion())->getPersona()->getNombre(), QStringLiteral("Beto"));
        entra(kOtro, kPassword);
        QVERIFY(Sistema::getPermiso(CODIGO_BRIDGE_TXT));
        QVERIFY(!Sistema::getPermiso(CODIGO_FACTURACION));
    }

    // What is refused writes nothing.
    void rechazos()
    {
        agrega(kOtro, kSinPermisos);
        const int usuarios = cuenta(QStringLiteral("USUARIO"));
        const QString todos = Signer().crypt(Permisos::cadena(kRfc, kTodos));
        const int yo = Sistema::Usuario->getIdusuario();

        // Nobody changes his own rights, whatever the letter case typed.
        QCOMPARE(refusal([&] {
                     ConfiguraEmpresa::actualizaPermisos(kEmail.toUpper(), *Sistema::Negocio, todos, yo, conexion());
                 }),
                 ERR_EDICION_PERMISOS);
        // An e-mail without access to the company.
        QVERIFY(refusal([&] {
                    ConfiguraEmpresa::actualizaPermisos(QStringLiteral("nadie@ocelote.mx"), *Sistema::Negocio, todos,
                                                        yo, conexion());
                }).contains(QStringLiteral("nadie@ocelote.mx")));
        // An e-mail already registered.
        QVERIFY(!refusal([&] { agrega(kOtro.toUpper(), kTodos); }).isEmpty());
        QCOMPARE(cuenta(QStringLiteral("USUARIO")), usuarios);

        // A user without the permissions right neither adds accounts nor
        // changes rights, his own or another's.
        entra(kOtro, kPassword);
        QCOMPARE(refusal([&] { agrega(QStringLiteral("carla@ocelote.mx"), kTodos); }), ERROR_PERMISOS);
        QCOMPARE(refusal([&] {
                     ConfiguraEmpresa::actualizaPermisos(kEmail, *Sistema::Negocio, todos,
                                                         Sistema::Usuario->getIdusuario(), conexion());
                 }),
                 ERROR_PERMISOS);
        QCOMPARE(cuenta(QStringLiteral("USUARIO")), usuarios);
        QCOMPARE(derechos(kOtro), std::optional(kSinPermisos));
    }

    // A user with the permissions right may change the owner's rights.
    void otroConDerechoCambiaAlDueno()
    {
        agrega(kOtro, kTodos);
        entra(kOtro, kPassword);
        ConfiguraEmpresa::actualizaPermisos(kEmail, *Sistema::Negocio,
                                            Signer().crypt(Permisos::cadena(kRfc, kSinPermisos)),
                                            Sistema::Usuario->getIdusuario(), conexion());
        QCOMPARE(derechos(kEmail), std::optional(kSinPermisos));
    }

    // The link is the last write of a new user: when it fails, no account,
    // person or contact of the new user stays.
    void altaFallidaNoDejaNada()
    {
        const QStringList tablas{QStringLiteral("USUARIO"), QStringLiteral("PERSONA"), QStringLiteral("CONTACTO"),
                                 QStringLiteral("USUARIONEGOCIO")};
        QList<int> antes;
        for (const QString &t : tablas)
            antes << cuenta(t);
        QSqlQuery q(conexion().baseDatos());
        QVERIFY2(q.exec(QStringLiteral("CREATE EXCEPTION E_SIN_ACCESOS 'sin accesos'")),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER T_SIN_ACCESOS FOR USUARIONEGOCIO BEFORE INSERT AS BEGIN "
                                       "EXCEPTION E_SIN_ACCESOS; END")),
                 qPrintable(q.lastError().text()));
        QVERIFY(refusal([&] { agrega(kOtro, kSinPermisos); }).contains(QStringLiteral("sin accesos")));
        for (int i = 0; i < tablas.size(); ++i)
            QCOMPARE(cuenta(tablas[i]), antes[i]);
        QVERIFY(!TUsuario::getInfoByEmail(kOtro, conexion()));
    }
};

QTEST_GUILESS_MAIN(TstUsuarios)
#include "tst_usuarios.moc"
