#include "Clientes.h"

#include "Busqueda.h"
#include "CatalogosSat.h"
#include "Comprobante.h"
#include "Constantes.h"
#include "Direccion.h"
#include "Formato.h"
#include "SaveComprobante.h"
#include "Sistema.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

using namespace Constantes;

ECampos::ECampos(const QList<QPair<QString, QString>> &errores)
    : TError([&] {
          QStringList m;
          for (const auto &e : errores)
              m << e.second;
          return MENSAJE_ERROR + m.join(SALTO);
      }()),
      m_errores(errores)
{}

ECampos::~ECampos() = default;

QString ECampos::de(const QString &campo) const
{
    for (const auto &e : m_errores)
        if (e.first == campo)
            return e.second;
    return QString();
}

namespace Clientes {

namespace {

const QString kGenericoNacional = QStringLiteral("XAXX010101000");
const QString kGenericoExtranjero = QStringLiteral("XEXX010101000");

void exigePermiso(int idNegocio)
{
    Sistema::exigePermiso(CODIGO_CLIENTES, idNegocio);
}

std::shared_ptr<QSqlQuery> ejecuta(TConexionSesion &c, const QString &sql, const QVariantList &valores)
{
    return c.ejecuta(sql, valores, ERR_CLIENTE_GUARDAR);
}

int entero(TConexionSesion &c, const QString &sql, const QVariantList &valores)
{
    const auto q = ejecuta(c, sql, valores);
    const int n = q->next() ? q->value(0).toInt() : 0;
    q->finish();
    return n;
}

template <class T>
std::shared_ptr<T> guarda(const T &e, TConexionSesion &c)
{
    auto r = T::saveOrUpdate(e, c);
    if (!r)
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
    return r;
}

bool esCorreo(const QString &correo)
{
    static const QRegularExpression forma(QStringLiteral("^[^@\\s|]+@[^@\\s|]+\\.[^@\\s|.]+$"));
    return forma.match(correo).hasMatch() && correo.toUtf8().size() <= 100;
}

TDatosCliente normaliza(const TDatosCliente &d)
{
    TDatosCliente r = d;
    r.rfc = d.rfc.trimmed().toUpper();
    r.nombre = d.nombre.trimmed();
    r.regimen = TCatalogosSat::claveDe(d.regimen);
    r.codigoPostal = d.codigoPostal.trimmed();
    r.usoCfdi = TCatalogosSat::claveDe(d.usoCfdi);
    r.correos.clear();
    for (const QString &correo : d.correos) {
        const QString limpio = correo.trimmed();
        if (!limpio.isEmpty() && !r.correos.contains(limpio, Qt::CaseInsensitive))
            r.correos << limpio;
    }
    return r;
}

QString requerido(const QString &campo)
{
    return QString(CAMPO_REQUERIDO).replace(CAMPO, campo);
}

// The id of the company's extra client field `nombre`; created when `crea`.
int campoExtra(TConexionSesion &c, int idNegocio, const QString &nombre, bool crea)
{
    const int id = entero(
        c,
        QStringLiteral("SELECT FIRST 1 IDCAMPOEXTRACLIENTE FROM CAMPOEXTRACLIENTE WHERE IDNEGOCIOFK = ? "
                       "AND NOMBRECAMPO = ? ORDER BY IDCAMPOEXTRACLIENTE"),
        {idNegocio, nombre});
    if (id > 0 || !crea)
        return id;
    ejecuta(c,
            QStringLiteral("INSERT INTO CAMPOEXTRACLIENTE (ESTATUS, NOMBRECAMPO, FECHAMODIFICACION, IDNEGOCIOFK) "
                           "VALUES (0, ?, CURRENT_TIMESTAMP, ?)"),
            {nombre, idNegocio});
    return campoExtra(c, idNegocio, nombre, false);
}

void guardaExtra(TConexionSesion &c, int idNegocio, int idCliente, const QString &campo, const QString &valor)
{
    const int idCampo = campoExtra(c, idNegocio, campo, true);
    ejecuta(c, QStringLiteral("DELETE FROM VALORESEXTRACLIENTE WHERE IDCLIENTEFK = ? AND IDCAMPOEXTRACLIENTEFK = ?"),
            {idCliente, idCampo});
    ejecuta(c,
            QStringLiteral("INSERT INTO VALORESEXTRACLIENTE (VALOR, FECHAMODIFICACION, ULTIMAMODIFICACIONPOR, "
                           "IDCAMPOEXTRACLIENTEFK, IDCLIENTEFK) VALUES (?, CURRENT_TIMESTAMP, ?, ?, ?)"),
            {valor, Sistema::Usuario ? QVariant(Sistema::Usuario->getIdusuario()) : QVariant(), idCampo, idCliente});
}

std::shared_ptr<TCodigopostal> codigoPostal(TConexionSesion &c, const QString &cp)
{
    if (auto r = TCodigopostal::getByCP(cp, c))
        return r;
    TCodigopostal nuevo;
    nuevo.setCp(cp);
    return guarda(nuevo, c);
}

int documentos(TConexionSesion &c, int idCliente)
{
    return entero(c, QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE WHERE IDCLIENTEFK = ?"), {idCliente});
}

// The company's client with that RFC other than `excepto`, 0 for none.
int clienteConRfc(TConexionSesion &c, int idNegocio, const QString &rfc, int excepto)
{
    return entero(c,
                  QStringLiteral("SELECT FIRST 1 T.IDCLIENTE FROM CLIENTE T JOIN DATOSFISCALES D ON "
                                 "D.IDDATOSFISCALES = T.IDDATOSFISCALESFK WHERE T.IDNEGOCIOFK = ? AND D.RFC = ? "
                                 "AND T.IDCLIENTE <> ?"),
                  {idNegocio, rfc, excepto});
}

std::unique_ptr<TCliente> cliente(TConexionSesion &c, int idNegocio, int id)
{
    auto k = TCliente::getById(id, c);
    if (!k || k->getIdnegociofk() != idNegocio)
        throw TError(ERR_CLIENTE_NO_EXISTE);
    return k;
}

const QString kSelect = QStringLiteral(
    "SELECT T.IDCLIENTE, D.RFC, D.RAZON, CP.CP, T.STATUS, P.IDCONTACTOFK, "
    "(SELECT FIRST 1 V.VALOR FROM VALORESEXTRACLIENTE V WHERE V.IDCLIENTEFK = T.IDCLIENTE AND "
    "V.IDCAMPOEXTRACLIENTEFK = ? ORDER BY V.IDVALORCAMPOEXTRACLIENTE DESC), "
    "(SELECT FIRST 1 V.VALOR FROM VALORESEXTRACLIENTE V WHERE V.IDCLIENTEFK = T.IDCLIENTE AND "
    "V.IDCAMPOEXTRACLIENTEFK = ? ORDER BY V.IDVALORCAMPOEXTRACLIENTE DESC), "
    "(SELECT COUNT(*) FROM COMPROBANTE K WHERE K.IDCLIENTEFK = T.IDCLIENTE) "
    "FROM CLIENTE T LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = T.IDDATOSFISCALESFK "
    "LEFT JOIN DIRECCION DI ON DI.IDDIRECCION = D.IDDIRECCIONFK "
    "LEFT JOIN CODIGOPOSTAL CP ON CP.IDCODIGOPOSTAL = DI.IDCODIGOPOSTALFK "
    "LEFT JOIN PERSONA P ON P.IDPERSONA = T.IDPERSONAFK "
    "WHERE T.IDNEGOCIOFK = ?");

QList<TDatosCliente> filas(TConexionSesion &c, QSqlQuery &q)
{
    QList<TDatosCliente> r;
    QList<int> contactos;
    while (q.next()) {
        TDatosCliente d;
        d.id = q.value(0).toInt();
        d.rfc = q.value(1).toString();
        d.nombre = q.value(2).toString();
        d.codigoPostal = q.value(3).toString();
        d.activo = q.value(4).toInt() != TCliente::ESTATUS_INACTIVO;
        contactos << (q.value(5).isNull() ? 0 : q.value(5).toInt());
        d.regimen = q.value(6).toString();
        d.usoCfdi = q.value(7).toString();
        d.documentos = q.value(8).toInt();
        r << d;
    }
    q.finish();
    for (int i = 0; i < r.size(); ++i) {
        if (contactos.at(i) == 0)
            continue;
        const auto correos = ejecuta(
            c, QStringLiteral("SELECT EMAIL FROM EMAIL WHERE IDCONTACTOFK = ? ORDER BY IDEMAIL"), {contactos.at(i)});
        while (correos->next())
            r[i].correos << correos->value(0).toString();
        correos->finish();
    }
    return r;
}

} // namespace

QChar digitoVerificador(const QString &rfcSinDigito)
{
    // The SAT's table: digits, A to N, &, O to Z, blank, Ñ; a legal person's
    // RFC is taken with a blank in front, so both weigh 12 characters.
    static const QString tabla = QStringLiteral("0123456789ABCDEFGHIJKLMN&OPQRSTUVWXYZ Ñ");
    const QString t = rfcSinDigito.size() == 11 ? QLatin1Char(' ') + rfcSinDigito : rfcSinDigito;
    if (t.size() != 12)
        return QChar();
    int suma = 0;
    for (int i = 0; i < 12; ++i) {
        const qsizetype valor = tabla.indexOf(t.at(i));
        if (valor < 0)
            return QChar();
        suma += int(valor) * (13 - i);
    }
    const int resto = suma % 11;
    if (resto == 0)
        return QLatin1Char('0');
    const int digito = 11 - resto;
    return digito == 10 ? QLatin1Char('A') : QChar(QLatin1Char(char('0' + digito)));
}

QString validaRfc(const QString &rfc, bool conDigito)
{
    if (rfc == kGenericoNacional || rfc == kGenericoExtranjero)
        return QString();
    static const QRegularExpression forma(
        QStringLiteral("^[A-ZÑ&]{3,4}([0-9]{2})([0-9]{2})([0-9]{2})[A-Z0-9]{2}[0-9A]$"));
    const auto m = forma.match(rfc);
    if (!m.hasMatch())
        return ERR_RFC_FORMA.arg(rfc);
    const int aa = m.captured(1).toInt(), mm = m.captured(2).toInt(), dd = m.captured(3).toInt();
    // The century is not written: a date of either one will do (29 February).
    if (!QDate(2000 + aa, mm, dd).isValid() && !QDate(1900 + aa, mm, dd).isValid())
        return ERR_RFC_FORMA.arg(rfc);
    if (!conDigito)
        return QString();
    const QChar digito = digitoVerificador(rfc.left(rfc.size() - 1));
    if (digito.isNull() || digito != rfc.back())
        return ERR_RFC_DIGITO.arg(rfc, digito.isNull() ? QStringLiteral("?") : QString(digito));
    return QString();
}

QList<QPair<QString, QString>> valida(const TDatosCliente &entrada, const QString &rfcGuardado)
{
    const TDatosCliente d = normaliza(entrada);
    QList<QPair<QString, QString>> e;
    if (d.rfc.isEmpty())
        e.append({CAMPO_CLIENTE_RFC, requerido(CAMPO_CLIENTE_RFC)});
    else if (const QString error = validaRfc(d.rfc, rfcGuardado.isEmpty() || d.rfc != rfcGuardado); !error.isEmpty())
        e.append({CAMPO_CLIENTE_RFC, error});
    if (d.nombre.isEmpty())
        e.append({CAMPO_CLIENTE_NOMBRE, requerido(CAMPO_CLIENTE_NOMBRE)});
    else if (d.nombre.contains(QLatin1Char('|')))
        e.append({CAMPO_CLIENTE_NOMBRE, ERR_CAMPO_BARRA.arg(CAMPO_CLIENTE_NOMBRE)});
    else if (d.nombre.toUtf8().size() > 255)
        e.append({CAMPO_CLIENTE_NOMBRE, ERR_CAMPO_LARGO.arg(CAMPO_CLIENTE_NOMBRE).arg(255)});
    bool regimenValido = false;
    if (d.regimen.isEmpty()) {
        e.append({CAMPO_CLIENTE_REGIMEN, requerido(CAMPO_CLIENTE_REGIMEN)});
    } else {
        for (const auto &r : TCatalogosSat::getRegimenes(d.rfc))
            regimenValido |= r.clave == d.regimen;
        if (!regimenValido)
            e.append({CAMPO_CLIENTE_REGIMEN, ERR_REGIMEN_CLAVE.arg(d.regimen, d.rfc)});
    }
    if (d.codigoPostal.isEmpty())
        e.append({CAMPO_CLIENTE_CODIGO_POSTAL, requerido(CAMPO_CLIENTE_CODIGO_POSTAL)});
    else if (TCatalogosSat::getCodigoPostalByCP(d.codigoPostal).isEmpty())
        e.append({CAMPO_CLIENTE_CODIGO_POSTAL, ERR_CODIGO_POSTAL_CATALOGO.arg(d.codigoPostal)});
    if (d.usoCfdi.isEmpty()) {
        e.append({CAMPO_CLIENTE_USO, requerido(CAMPO_CLIENTE_USO)});
    } else if (regimenValido) {
        bool usoValido = false;
        for (const auto &u : TCatalogosSat::getUsosCfdi(d.rfc, d.regimen))
            usoValido |= u.clave == d.usoCfdi;
        if (!usoValido)
            e.append({CAMPO_CLIENTE_USO, ERR_CLIENTE_USO.arg(d.usoCfdi, d.rfc, d.regimen)});
    }
    for (const QString &correo : d.correos)
        if (!esCorreo(correo)) {
            e.append({CAMPO_CLIENTE_CORREOS, ERR_CLIENTE_CORREO.arg(correo)});
            break;
        }
    return e;
}

TPagina busca(TConexionSesion &c, int idNegocio, const QString &texto, int desde, int cuantos)
{
    exigePermiso(idNegocio);
    TTransaccion t(c);
    const int regimen = campoExtra(c, idNegocio, CAMPO_REGIMEN, false);
    const int uso = campoExtra(c, idNegocio, CAMPO_USO, false);
    // The page is chosen, sorted and cut on the clients' own rows first; the
    // address, the contact and the extra fields are joined for its rows only.
    QString pagina = QStringLiteral("SELECT T.IDCLIENTE, D.RFC, D.RAZON, D.IDDIRECCIONFK, T.STATUS, T.IDPERSONAFK "
                                    "FROM CLIENTE T LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
                                    "T.IDDATOSFISCALESFK WHERE T.IDNEGOCIOFK = ?");
    QVariantList valores{regimen, uso, idNegocio};
    const QString buscado = texto.trimmed();
    if (!buscado.isEmpty()) {
        QStringList condiciones;
        for (const QString &v : Busqueda::variantes(buscado)) {
            condiciones << QStringLiteral("D.RFC CONTAINING ?") << QStringLiteral("D.RAZON CONTAINING ?");
            valores << v << v;
        }
        pagina += QStringLiteral(" AND (") + condiciones.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // One row beyond the page says whether another follows.
    pagina += QStringLiteral(" ORDER BY D.RAZON, T.IDCLIENTE ROWS ? TO ?");
    valores << std::max(0, desde) + 1 << std::max(0, desde) + std::max(1, cuantos) + 1;
    const QString sql =
        QStringLiteral("SELECT X.IDCLIENTE, X.RFC, X.RAZON, CP.CP, X.STATUS, P.IDCONTACTOFK, "
                       "(SELECT FIRST 1 V.VALOR FROM VALORESEXTRACLIENTE V WHERE V.IDCLIENTEFK = X.IDCLIENTE AND "
                       "V.IDCAMPOEXTRACLIENTEFK = ? ORDER BY V.IDVALORCAMPOEXTRACLIENTE DESC), "
                       "(SELECT FIRST 1 V.VALOR FROM VALORESEXTRACLIENTE V WHERE V.IDCLIENTEFK = X.IDCLIENTE AND "
                       "V.IDCAMPOEXTRACLIENTEFK = ? ORDER BY V.IDVALORCAMPOEXTRACLIENTE DESC), 0 FROM (")
        + pagina
        + QStringLiteral(") X LEFT JOIN DIRECCION DI ON DI.IDDIRECCION = X.IDDIRECCIONFK "
                         "LEFT JOIN CODIGOPOSTAL CP ON CP.IDCODIGOPOSTAL = DI.IDCODIGOPOSTALFK "
                         "LEFT JOIN PERSONA P ON P.IDPERSONA = X.IDPERSONAFK ORDER BY X.RAZON, X.IDCLIENTE");
    TPagina p;
    p.filas = filas(c, *ejecuta(c, sql, valores));
    if (p.filas.size() > std::max(1, cuantos)) {
        p.filas.removeLast();
        p.hayMas = true;
    }
    // The page's documents in one pass over them (COMPROBANTE has no index by client).
    if (!p.filas.isEmpty()) {
        QStringList marcas;
        QVariantList ids;
        for (const TDatosCliente &d : std::as_const(p.filas)) {
            marcas << QStringLiteral("?");
            ids << d.id;
        }
        const auto cuenta = ejecuta(c,
                                    QStringLiteral("SELECT IDCLIENTEFK, COUNT(*) FROM COMPROBANTE WHERE IDCLIENTEFK "
                                                   "IN (%1) GROUP BY IDCLIENTEFK")
                                        .arg(marcas.join(QLatin1Char(','))),
                                    ids);
        QHash<int, int> documentos;
        while (cuenta->next())
            documentos.insert(cuenta->value(0).toInt(), cuenta->value(1).toInt());
        for (TDatosCliente &d : p.filas)
            d.documentos = documentos.value(d.id);
    }
    t.commit();
    return p;
}

TDatosCliente lee(TConexionSesion &c, int idNegocio, int id)
{
    exigePermiso(idNegocio);
    TTransaccion t(c);
    const int regimen = campoExtra(c, idNegocio, CAMPO_REGIMEN, false);
    const int uso = campoExtra(c, idNegocio, CAMPO_USO, false);
    const auto r = filas(c,
                         *ejecuta(c, kSelect + QStringLiteral(" AND T.IDCLIENTE = ?"), {regimen, uso, idNegocio, id}));
    t.commit();
    if (r.isEmpty())
        throw TError(ERR_CLIENTE_NO_EXISTE);
    return r.first();
}

namespace {

void guardaCorreos(TConexionSesion &c, TPersona &persona, const QStringList &correos)
{
    std::shared_ptr<TContacto> contacto = persona.getContacto();
    if (!contacto) {
        TContacto nuevo;
        if (Sistema::Usuario)
            nuevo.setUltimamodificacionpor(Sistema::Usuario->getIdusuario());
        contacto = guarda(nuevo, c);
        persona.setContacto(contacto);
    }
    if (!TEmail::actualizaListaEmail(*contacto, correos, c))
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
}

} // namespace

int agrega(TConexionSesion &c, int idNegocio, const TDatosCliente &datos)
{
    exigePermiso(idNegocio);
    const TDatosCliente d = normaliza(datos);
    auto errores = valida(d);
    TTransaccion t(c);
    if (!t.activa())
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
    if (!d.rfc.isEmpty() && clienteConRfc(c, idNegocio, d.rfc, 0) > 0)
        errores.append({CAMPO_CLIENTE_RFC, ERR_CLIENTE_RFC_REPETIDO.arg(d.rfc)});
    if (!errores.isEmpty())
        throw ECampos(errores);

    // As the import makes a client: its fiscal address holds the postal code.
    TDireccion direccion;
    direccion.setCodigopostal(codigoPostal(c, d.codigoPostal));
    const std::shared_ptr<TDireccion> guardada = guarda(direccion, c);
    auto negocio = std::make_shared<TNegocio>();
    negocio->setIdnegocio(idNegocio);
    std::unique_ptr<TCliente> nuevo = Guardado::creaCliente(d.rfc, d.nombre, guardada, negocio, c, nullptr);
    std::shared_ptr<TPersona> persona = nuevo->getPersona();
    guardaCorreos(c, *persona, d.correos);
    guarda(*persona, c);
    guardaExtra(c, idNegocio, nuevo->getIdcliente(), CAMPO_REGIMEN, d.regimen);
    guardaExtra(c, idNegocio, nuevo->getIdcliente(), CAMPO_USO, d.usoCfdi);
    if (!t.commit())
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
    return nuevo->getIdcliente();
}

void edita(TConexionSesion &c, int idNegocio, const TDatosCliente &datos)
{
    exigePermiso(idNegocio);
    const TDatosCliente d = normaliza(datos);
    TTransaccion t(c);
    if (!t.activa())
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
    std::unique_ptr<TCliente> k = cliente(c, idNegocio, d.id);
    std::shared_ptr<TDatosfiscales> fiscales = k->getDatosfiscales();
    if (!fiscales)
        fiscales = std::make_shared<TDatosfiscales>();
    const QString anterior = fiscales->getRfc();
    auto errores = valida(d, anterior);
    if (!d.rfc.isEmpty() && d.rfc != anterior) {
        if (documentos(c, d.id) > 0)
            errores.append({CAMPO_CLIENTE_RFC, ERR_CLIENTE_RFC_DOCUMENTOS.arg(anterior)});
        else if (clienteConRfc(c, idNegocio, d.rfc, d.id) > 0)
            errores.append({CAMPO_CLIENTE_RFC, ERR_CLIENTE_RFC_REPETIDO.arg(d.rfc)});
    }
    if (!errores.isEmpty())
        throw ECampos(errores);

    // The fiscal address: its postal code changes in place, so the person and
    // the shipping address that share it follow.
    std::shared_ptr<TDireccion> direccion = fiscales->getDireccion();
    if (!direccion)
        direccion = std::make_shared<TDireccion>();
    direccion->setCodigopostal(codigoPostal(c, d.codigoPostal));
    direccion = guarda(*direccion, c);
    fiscales->setRfc(d.rfc);
    fiscales->setRazon(d.nombre);
    fiscales->setDireccion(direccion);
    fiscales = guarda(*fiscales, c);

    std::shared_ptr<TPersona> persona = k->getPersona();
    if (!persona)
        persona = std::make_shared<TPersona>();
    persona->setNombre(d.nombre);
    if (!persona->getDireccion())
        persona->setDireccion(direccion);
    guardaCorreos(c, *persona, d.correos);
    persona = guarda(*persona, c);

    k->setDatosfiscales(fiscales);
    k->setPersona(persona);
    if (!k->getDireccionEnvio())
        k->setDireccionEnvio(direccion);
    if (Sistema::Usuario)
        k->setUltimamodificacionpor(Guardado::usuarioAuditoria(Sistema::Usuario->getIdusuario(), c));
    guarda(*k, c);
    guardaExtra(c, idNegocio, d.id, CAMPO_REGIMEN, d.regimen);
    guardaExtra(c, idNegocio, d.id, CAMPO_USO, d.usoCfdi);
    if (!t.commit())
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
}

void cambiaEstado(TConexionSesion &c, int idNegocio, int id, bool activo)
{
    exigePermiso(idNegocio);
    TTransaccion t(c);
    const auto q = ejecuta(c,
                           QStringLiteral("UPDATE CLIENTE SET STATUS = ?, FECHAMODIFICACION = CURRENT_TIMESTAMP "
                                          "WHERE IDCLIENTE = ? AND IDNEGOCIOFK = ?"),
                           {activo ? TCliente::ESTATUS_ACTIVO : TCliente::ESTATUS_INACTIVO, id, idNegocio});
    if (q->numRowsAffected() != 1)
        throw TError(ERR_CLIENTE_NO_EXISTE);
    if (!t.commit())
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
}

void elimina(TConexionSesion &c, int idNegocio, int id)
{
    exigePermiso(idNegocio);
    TTransaccion t(c);
    const std::unique_ptr<TCliente> k = cliente(c, idNegocio, id);
    if (const int n = documentos(c, id); n > 0)
        throw TError(ERR_CLIENTE_CON_DOCUMENTOS.arg(
            Formato::cantidad(n, QStringLiteral("comprobante"), QStringLiteral("comprobantes"))));
    ejecuta(c, QStringLiteral("DELETE FROM VALORESEXTRACLIENTE WHERE IDCLIENTEFK = ?"), {id});
    ejecuta(c, QStringLiteral("DELETE FROM CLIENTE WHERE IDCLIENTE = ?"), {id});
    QList<int> direcciones;
    if (k->getDireccionEnvio())
        direcciones << k->getDireccionEnvio()->getIddireccion();
    if (const auto p = k->getPersona()) {
        if (p->getDireccion())
            direcciones << p->getDireccion()->getIddireccion();
        ejecuta(c, QStringLiteral("DELETE FROM PERSONA WHERE IDPERSONA = ?"), {p->getIdpersona()});
        if (const auto contacto = p->getContacto()) {
            ejecuta(c, QStringLiteral("DELETE FROM EMAIL WHERE IDCONTACTOFK = ?"), {contacto->getIdcontacto()});
            ejecuta(c, QStringLiteral("DELETE FROM CONTACTO WHERE IDCONTACTO = ?"), {contacto->getIdcontacto()});
        }
    }
    if (const auto f = k->getDatosfiscales()) {
        if (f->getDireccion())
            direcciones << f->getDireccion()->getIddireccion();
        ejecuta(c, QStringLiteral("DELETE FROM DATOSFISCALES WHERE IDDATOSFISCALES = ?"), {f->getIddatosfiscales()});
    }
    // Its addresses go too, unless another record still uses one.
    for (const int dir : direcciones) {
        const int usos = entero(c,
                                QStringLiteral("SELECT (SELECT COUNT(*) FROM CLIENTE WHERE IDDIRECCIONENVIOFK = ?) + "
                                               "(SELECT COUNT(*) FROM DATOSFISCALES WHERE IDDIRECCIONFK = ?) + "
                                               "(SELECT COUNT(*) FROM PERSONA WHERE IDDIRECCIONFK = ?) + "
                                               "(SELECT COUNT(*) FROM NEGOCIO WHERE IDDIRECCIONFK = ?) + "
                                               "(SELECT COUNT(*) FROM SUCURSAL WHERE IDDIRECCIONFK = ?) "
                                               "FROM RDB$DATABASE"),
                                {dir, dir, dir, dir, dir});
        if (usos == 0)
            ejecuta(c, QStringLiteral("DELETE FROM DIRECCION WHERE IDDIRECCION = ?"), {dir});
    }
    if (!t.commit())
        throw TError(ERR_CLIENTE_GUARDAR.arg(c.ultimoError()));
}

} // namespace Clientes
