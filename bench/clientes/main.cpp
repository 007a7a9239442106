// bench-clientes [--clientes N] [--comprobantes M] [--repeticiones R]
// [--guarda ARCHIVO] (default 100,000 clients, no documents, 5 runs): the
// receiver's completer of the invoice window over a company with N clients.
// Each keystroke there calls Clientes::busca(conexión, empresa, texto, 0, 12);
// its time to the first suggestions is set against the bare SELECT of the
// same 12 rows (CLIENTE and DATOSFISCALES with busca's condition and order;
// no other joins or lookups, no rights, no transaction but the driver's own,
// on the session's connection), for a common part of a name, a rare one, the
// start of an RFC and a text found nowhere. Both must give the same ids.
// The medians of R interleaved runs (after one of each to warm the cache)
// are printed, in wall-clock time and in CPU time of the thread (the
// embedded engine works in it), with their ratio and the peak memory after
// each text.
//
// The company is made as the program makes it (the wizard's CreaEmpresa) in
// a scratch program folder; its clients are written straight into the tables
// the import and the clients window fill (CLIENTE, DATOSFISCALES, PERSONA,
// DIRECCION with its CODIGOPOSTAL; a third of them also as the window stores
// them: CONTACTO with one or two EMAIL rows, and the régimen and use of CFDI
// in VALORESEXTRACLIENTE), in transactions of 25,000 clients, timed apart.
// Names and RFCs come from a fixed seed: people (name and two surnames,
// weighted as Mexican surnames are, a few very rare) and companies, RFCs of
// the SAT's form with their check digit, all distinct. With --comprobantes,
// M documents (COMPROBANTE with a real 4.0 sample as its XML) are spread
// evenly over the clients: busca counts each client's.
//
// The owner logs in after that, as a user opens a company that has its
// clients: an attachment opened while the tables were nearly empty keeps
// planning the inner join of CLIENTE and DATOSFISCALES the other way round
// (the template's index statistics say every index is unique), which walks
// the whole company index once per matching client. The peak memory (VmHWM)
// is put back to the resident size then, so what is printed is that of the
// searches alone. --guarda copies the filled database to ARCHIVO, to look at
// its plans with isql-fb. Figures only; run it on an idle machine:
//     build-x/bench/bench-clientes
//     build-x/bench/bench-clientes --comprobantes 100000
#include "Clientes.h"
#include "Comprobante.h"
#include "Constantes.h"
#include "EmpresaConSesion.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Constantes;

namespace {

constexpr quint32 kSemilla = 20250311;
constexpr int kSugerencias = 12; // what the invoice window asks for
constexpr int kLote = 25000;     // clients per transaction of the fill
const QString kRfcEmpresa = QStringLiteral("EKU9003173C9");
const QString kEmail = QStringLiteral("dueno@empresa.mx");
const QString kPassword = QStringLiteral("secreta");
const QString kMuestra = QStringLiteral("v40-ingreso-07-ret-isr-iva-finkok.xml");

// ── Names and RFCs ──

// Surnames by frequency: the k-th weighs 1/(k+1).
const char *const kApellidos[] = {
    "HERNANDEZ", "GARCIA",    "MARTINEZ",  "LOPEZ",   "GONZALEZ",   "RODRIGUEZ", "PEREZ",     "SANCHEZ", "RAMIREZ",
    "CRUZ",      "FLORES",    "GOMEZ",     "MORALES", "VAZQUEZ",    "REYES",     "JIMENEZ",   "TORRES",  "DIAZ",
    "GUTIERREZ", "RUIZ",      "MENDOZA",   "AGUILAR", "ORTIZ",      "MORENO",    "CASTILLO",  "ROMERO",  "ALVAREZ",
    "MENDEZ",    "CHAVEZ",    "RIVERA",    "JUAREZ",  "RAMOS",      "DOMINGUEZ", "HERRERA",   "MEDINA",  "CASTRO",
    "VARGAS",    "GUZMAN",    "VELAZQUEZ", "MUÑOZ",   "ROJAS",      "CONTRERAS", "SALAZAR",   "LUNA",    "ORTEGA",
    "SANTIAGO",  "GUERRERO",  "BAUTISTA",  "ESTRADA", "CORTES",     "NUÑEZ",     "PEÑA",      "CAMPOS",  "AVILA",
    "SOTO",      "ESPINOZA",  "CARDENAS",  "DELGADO", "VEGA",       "CABRERA",   "NAVARRO",   "FUENTES", "RIOS",
    "SANDOVAL",  "CERVANTES", "ROSALES",   "PACHECO", "SALINAS",    "CARRILLO",  "MIRANDA",   "IBARRA",  "SERRANO",
    "ACOSTA",    "OROZCO",    "ZAMORA",    "BECERRA", "VILLANUEVA", "OCHOA",     "ECHEVERRIA"};
// Surnames that one surname in 4,000 takes: a few clients each.
const char *const kApellidosRaros[] = {"ZUBIZARRETA", "XOCONOSTLE", "TLATELPA", "ICAZBALCETA", "OYARZABAL"};
const char *const kNombres[] = {
    "JOSE",      "MARIA",     "JUAN",     "GUADALUPE",        "FRANCISCO",   "ANTONIO",   "JESUS",
    "ALEJANDRO", "MIGUEL",    "PEDRO",    "MANUEL",           "JORGE",       "ROBERTO",   "LUIS",
    "CARLOS",    "RICARDO",   "FERNANDO", "SERGIO",           "EDUARDO",     "RAFAEL",    "ANA",
    "ROSA",      "MARTHA",    "LETICIA",  "PATRICIA",         "ELIZABETH",   "VERONICA",  "LAURA",
    "GABRIELA",  "ALEJANDRA", "ADRIANA",  "SILVIA",           "CLAUDIA",     "ARACELI",   "YOLANDA",
    "NORMA",     "XOCHITL",   "BERENICE", "JOSE LUIS",        "JUAN CARLOS", "ANA SOFIA", "MARIA JOSE",
    "IÑAKI",     "ANGELICA",  "OSCAR",    "MARIA DE LOURDES", "JOSE ANGEL",  "DIANA"};
const char *const kGiros[] = {"COMERCIALIZADORA", "DISTRIBUIDORA", "SERVICIOS",   "GRUPO",      "CONSTRUCTORA",
                              "TRANSPORTES",      "FERRETERIA",    "FARMACIAS",   "ABARROTES",  "INDUSTRIAS",
                              "CONSULTORES",      "AGRICOLA",      "IMPORTADORA", "AUTOPARTES", "PAPELERIA",
                              "ALIMENTOS",        "INMOBILIARIA",  "LOGISTICA",   "SOLUCIONES", "TALLERES",
                              "MAQUINARIA",       "ACEROS",        "PLASTICOS",   "TEXTILES",   "MUEBLES",
                              "REFACCIONES",      "LABORATORIOS",  "EDITORIAL",   "ESCUELA",    "CLINICA"};
const char *const kComplementos[] = {"DEL NORTE",   "DEL BAJIO",      "DEL PACIFICO",  "DEL GOLFO",    "PENINSULAR",
                                     "MEXICANA",    "INTEGRALES",     "DE OCCIDENTE",  "DEL CENTRO",   "DEL SURESTE",
                                     "UNIDOS",      "ESPECIALIZADOS", "Y ASOCIADOS",   "HERMANOS",     "INTERNACIONAL",
                                     "DE LA COSTA", "DEL VALLE",      "METROPOLITANA", "DE LA SIERRA", "AZTECA"};
// Empty: a name as CFDI 4.0 writes it, without the type of society.
const char *const kSociedades[] = {"", "", "", "SA DE CV", "SA DE CV", "S DE RL DE CV", "SC", "SAPI DE CV", "AC"};
const char *const kRegimenesFisica[] = {"612", "605", "626", "606"};
const char *const kRegimenesMoral[] = {"601", "603", "626"};
const char *const kUsos[] = {"G03", "G01", "S01", "CP01"};
const char *const kDominios[] = {"gmail.com", "hotmail.com", "outlook.com", "prodigy.net.mx", "yahoo.com.mx"};
const char kHomoclave[] = "ABCDEFGHIJKLMNPQRSTUVWXYZ123456789";

struct Cliente {
    QString rfc, nombre, regimen, uso;
    QStringList correos;  // none: stored as the import stores it
    int codigoPostal = 0; // index in the postal codes
    int comprobantes = 0;
};

class Generador
{
public:
    Generador() : m_azar(kSemilla)
    {
        double suma = 0;
        for (size_t k = 0; k < std::size(kApellidos); ++k)
            m_pesos.push_back(suma += 1.0 / double(k + 1));
    }

    Cliente siguiente(int numeroCodigos)
    {
        Cliente c;
        const bool moral = m_azar.bounded(100) < 35;
        QString letras;
        QDate fecha;
        if (moral) {
            const QString giro = QString::fromUtf8(kGiros[m_azar.bounded(int(std::size(kGiros)))]);
            // The core of the name: a surname half of the time.
            const QString nucleo = m_azar.bounded(2) ? apellido()
                                                     : QString::fromUtf8(
                                                         kComplementos[m_azar.bounded(int(std::size(kComplementos)))]);
            const QString sociedad = QString::fromUtf8(kSociedades[m_azar.bounded(int(std::size(kSociedades)))]);
            c.nombre = giro + u' ' + nucleo + (sociedad.isEmpty() ? QString() : u' ' + sociedad);
            letras = letrasMoral(giro + u' ' + nucleo);
            fecha = QDate(1980, 1, 1).addDays(m_azar.bounded(44 * 365));
            c.regimen = QLatin1String(kRegimenesMoral[m_azar.bounded(int(std::size(kRegimenesMoral)))]);
        } else {
            const QString nombre = QString::fromUtf8(kNombres[m_azar.bounded(int(std::size(kNombres)))]);
            const QString paterno = apellido(), materno = apellido();
            c.nombre = nombre + u' ' + paterno + u' ' + materno;
            letras = letrasFisica(nombre, paterno, materno);
            fecha = QDate(1950, 1, 1).addDays(m_azar.bounded(54 * 365));
            c.regimen = QLatin1String(kRegimenesFisica[m_azar.bounded(int(std::size(kRegimenesFisica)))]);
        }
        c.uso = QLatin1String(kUsos[m_azar.bounded(int(std::size(kUsos)))]);
        // Distinct RFCs, as a company holds them: another homoclave on a clash.
        do {
            QString base = letras + fecha.toString(QStringLiteral("yyMMdd"));
            base += QLatin1Char(kHomoclave[m_azar.bounded(int(sizeof kHomoclave - 1))]);
            base += QLatin1Char(kHomoclave[m_azar.bounded(int(sizeof kHomoclave - 1))]);
            c.rfc = base + Clientes::digitoVerificador(base);
        } while (m_rfcs.contains(c.rfc));
        m_rfcs.insert(c.rfc);
        c.codigoPostal = m_azar.bounded(numeroCodigos);
        if (m_azar.bounded(3) == 0) {
            const QString usuario = c.nombre.section(u' ', 0, 0).toLower() + u'.'
                                    + QString::number(m_azar.bounded(1000));
            c.correos << usuario + u'@' + QLatin1String(kDominios[m_azar.bounded(int(std::size(kDominios)))]);
            if (m_azar.bounded(2))
                c.correos << QStringLiteral("facturas") + QString::number(m_azar.bounded(100000))
                                 + QStringLiteral("@empresa.mx");
        }
        return c;
    }

    QString codigoPostal() { return QStringLiteral("%1").arg(1000 + m_azar.bounded(98000), 5, 10, QLatin1Char('0')); }

private:
    QString apellido()
    {
        if (m_azar.bounded(4000) == 0)
            return QString::fromUtf8(kApellidosRaros[m_azar.bounded(int(std::size(kApellidosRaros)))]);
        const double x = m_azar.generateDouble() * m_pesos.back();
        return QString::fromUtf8(kApellidos[std::lower_bound(m_pesos.begin(), m_pesos.end(), x) - m_pesos.begin()]);
    }
    // The RFC writes an Ñ as X.
    static QString sinEnie(const QString &s) { return QString(s).replace(QStringLiteral("Ñ"), QStringLiteral("X")); }
    static QString letrasFisica(const QString &nombre, const QString &paterno, const QString &materno)
    {
        const QString p = sinEnie(paterno);
        QChar vocal = QLatin1Char('X');
        for (qsizetype i = 1; i < p.size(); ++i)
            if (QStringLiteral("AEIOU").contains(p.at(i))) {
                vocal = p.at(i);
                break;
            }
        // José and María give way to the second name when there is one.
        QStringList nombres = sinEnie(nombre).split(u' ');
        if (nombres.size() > 1
            && (nombres.first() == QLatin1String("JOSE") || nombres.first() == QLatin1String("MARIA")))
            nombres.removeFirst();
        return p.left(1) + vocal + sinEnie(materno).left(1) + nombres.first().left(1);
    }
    static QString letrasMoral(const QString &nombre)
    {
        static const QStringList vacias{QStringLiteral("DE"), QStringLiteral("DEL"), QStringLiteral("LA"),
                                        QStringLiteral("Y")};
        QStringList palabras;
        for (const QString &p : sinEnie(nombre).split(u' '))
            if (!vacias.contains(p))
                palabras << p;
        QString r;
        for (const QString &p : std::as_const(palabras))
            r += p.at(0);
        return (r.size() >= 3 ? r : r + palabras.first().mid(1)).left(3);
    }

    QRandomGenerator m_azar;
    std::vector<double> m_pesos;
    QSet<QString> m_rfcs;
};

// ── The fill ──

class Relleno
{
public:
    explicit Relleno(QSqlDatabase db) : m_db(db) {}

    QSqlQuery prepara(const char *sql)
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QString::fromLatin1(sql)))
            qFatal("no se preparó %s: %s", sql, qPrintable(q.lastError().text()));
        return q;
    }
    static void corre(QSqlQuery &q, const QVariantList &valores)
    {
        for (int i = 0; i < valores.size(); ++i)
            q.bindValue(i, valores.at(i));
        if (!q.exec())
            qFatal("%s: %s", qPrintable(q.lastQuery()), qPrintable(q.lastError().text()));
    }
    // The first of `n` ids taken from the generator, as the tables' triggers take them.
    int reserva(const char *generador, int n)
    {
        QSqlQuery q(m_db);
        if (n == 0)
            return 0;
        if (!q.exec(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(QLatin1String(generador)).arg(n))
            || !q.next())
            qFatal("generador %s: %s", generador, qPrintable(q.lastError().text()));
        return q.value(0).toInt() - n + 1;
    }

private:
    QSqlDatabase m_db;
};

struct Conteo {
    qint64 clientes = 0, filas = 0, contactos = 0, correos = 0, comprobantes = 0;
};

// N clients of company `idNegocio` in the company database `archivo`, and M
// documents spread over them.
Conteo llena(const QString &archivo, int idNegocio, int n, qint64 m)
{
    Conteo conteo;
    {
        QSqlDatabase db = Soporte::baseEmpresa(archivo, QStringLiteral("relleno"));
        if (!db.open())
            qFatal("no se abrió %s: %s", qPrintable(archivo), qPrintable(db.lastError().text()));
        Relleno r(db);
        Generador g;
        // Its own seed: the clients are the same with documents or without.
        QRandomGenerator azar(kSemilla + 1);
        const QByteArray xml = Soporte::leeArchivo(Soporte::datos(QStringLiteral("cfdi/") + kMuestra));
        if (m > 0 && xml.isEmpty())
            qFatal("no se leyó la muestra %s", qPrintable(kMuestra));
        if (!db.transaction())
            qFatal("%s", qPrintable(db.lastError().text()));
        // The company's extra client fields, as Clientes::agrega makes them.
        const int idCampos = r.reserva("GEN_IDCAMPOEXTRACLIENTE", 2);
        QSqlQuery campo = r.prepara(
            "INSERT INTO CAMPOEXTRACLIENTE (IDCAMPOEXTRACLIENTE, ESTATUS, NOMBRECAMPO, FECHAMODIFICACION, "
            "IDNEGOCIOFK) VALUES (?, 0, ?, CURRENT_TIMESTAMP, ?)");
        Relleno::corre(campo, {idCampos, Clientes::CAMPO_REGIMEN, idNegocio});
        Relleno::corre(campo, {idCampos + 1, Clientes::CAMPO_USO, idNegocio});
        // A few hundred postal codes, shared as the import shares them.
        QStringList codigos;
        QSet<QString> vistos;
        while (codigos.size() < 300)
            if (const QString cp = g.codigoPostal(); !vistos.contains(cp)) {
                vistos.insert(cp);
                codigos << cp;
            }
        const int idCodigos = r.reserva("GEN_IDCODIGOPOSTAL", int(codigos.size()));
        QSqlQuery cp = r.prepara("INSERT INTO CODIGOPOSTAL (IDCODIGOPOSTAL, CP) VALUES (?, ?)");
        for (int i = 0; i < codigos.size(); ++i)
            Relleno::corre(cp, {idCodigos + i, codigos.at(i)});
        conteo.filas += 2 + codigos.size();

        if (!db.commit())
            qFatal("%s", qPrintable(db.lastError().text()));

        for (int desde = 0; desde < n; desde += kLote) {
            std::vector<Cliente> lote;
            int contactos = 0, correos = 0, documentos = 0;
            for (int i = desde; i < std::min(n, desde + kLote); ++i) {
                lote.push_back(g.siguiente(int(codigos.size())));
                contactos += lote.back().correos.isEmpty() ? 0 : 1;
                correos += int(lote.back().correos.size());
                // Client i gets the documents numbered from M·i/N up to M·(i+1)/N.
                lote.back().comprobantes = int(m * (i + 1) / n - m * i / n);
                documentos += lote.back().comprobantes;
            }
            const int k = int(lote.size());
            int idDireccion = r.reserva("GEN_IDDIRECCION", k), idFiscales = r.reserva("GEN_IDDATOSFISCALES", k),
                idPersona = r.reserva("GEN_IDPERSONA", k), idCliente = r.reserva("GEN_IDCLIENTE", k),
                idContacto = r.reserva("GEN_IDCONTACTO", contactos), idCorreo = r.reserva("GEN_IDEMAIL", correos),
                idExtra = r.reserva("GET_IDVALORESEXTRACLIENTE", 2 * contactos),
                idComprobante = r.reserva("GEN_IDCOMPROBANTE", documentos);
            // The driver ties a prepared statement to the transaction it was prepared in.
            if (!db.transaction())
                qFatal("%s", qPrintable(db.lastError().text()));
            QSqlQuery direccion = r.prepara("INSERT INTO DIRECCION (IDDIRECCION, IDCODIGOPOSTALFK, FECHAMODIFICACION) "
                                            "VALUES (?, ?, CURRENT_TIMESTAMP)");
            QSqlQuery fiscales = r.prepara(
                "INSERT INTO DATOSFISCALES (IDDATOSFISCALES, RAZON, RFC, FECHAMODIFICACION, IDDIRECCIONFK) "
                "VALUES (?, ?, ?, CURRENT_TIMESTAMP, ?)");
            QSqlQuery contacto = r.prepara(
                "INSERT INTO CONTACTO (IDCONTACTO, FECHAMODIFICACION) VALUES (?, CURRENT_TIMESTAMP)");
            QSqlQuery correo = r.prepara("INSERT INTO EMAIL (IDEMAIL, EMAIL, FECHAMODIFICACION, IDCONTACTOFK) "
                                         "VALUES (?, ?, CURRENT_TIMESTAMP, ?)");
            QSqlQuery persona = r.prepara("INSERT INTO PERSONA (IDPERSONA, NOMBRE, FECHAMODIFICACION, IDCONTACTOFK, "
                                          "IDDIRECCIONFK) VALUES (?, ?, CURRENT_TIMESTAMP, ?, ?)");
            QSqlQuery cliente = r.prepara("INSERT INTO CLIENTE (IDCLIENTE, STATUS, FECHAMODIFICACION, IDNEGOCIOFK, "
                                          "IDDATOSFISCALESFK, IDPERSONAFK, IDDIRECCIONENVIOFK) "
                                          "VALUES (?, ?, CURRENT_TIMESTAMP, ?, ?, ?, ?)");
            QSqlQuery extra = r.prepara("INSERT INTO VALORESEXTRACLIENTE (IDVALORCAMPOEXTRACLIENTE, VALOR, "
                                        "FECHAMODIFICACION, IDCAMPOEXTRACLIENTEFK, IDCLIENTEFK) "
                                        "VALUES (?, ?, CURRENT_TIMESTAMP, ?, ?)");
            QSqlQuery comprobante = r.prepara(
                "INSERT INTO COMPROBANTE (IDCOMPROBANTE, COMPROBANTEXML, FECHACREACION, SUBTOTAL, MONEDA, "
                "LUGAREXPEDICION, PATHXML, RFCRECEPTOR, VERSION, UUID, TOTAL, TIPOCOMPROBANTE, ESTATUS, FOLIO, "
                "FECHATIMBRADO, SERIE, FECHAMODIFICACION, IDNEGOCIOFK, IDCLIENTEFK) VALUES (?, ?, CURRENT_TIMESTAMP, "
                "?, 'MXN', '86000', ?, ?, 4.0, ?, ?, 'I', 0, ?, CURRENT_TIMESTAMP, 'A', CURRENT_TIMESTAMP, ?, ?)");
            for (const Cliente &c : lote) {
                const int dir = idDireccion++;
                Relleno::corre(direccion, {dir, idCodigos + c.codigoPostal});
                Relleno::corre(fiscales, {idFiscales, c.nombre, c.rfc, dir});
                QVariant idContactoCliente(QMetaType::fromType<int>());
                if (!c.correos.isEmpty()) {
                    idContactoCliente = idContacto++;
                    Relleno::corre(contacto, {idContactoCliente});
                    for (const QString &e : c.correos)
                        Relleno::corre(correo, {idCorreo++, e, idContactoCliente});
                }
                Relleno::corre(persona, {idPersona, c.nombre, idContactoCliente, dir});
                Relleno::corre(cliente, {idCliente, TCliente::ESTATUS_ACTIVO, idNegocio, idFiscales, idPersona, dir});
                if (!c.correos.isEmpty()) {
                    Relleno::corre(extra, {idExtra++, c.regimen, idCampos, idCliente});
                    Relleno::corre(extra, {idExtra++, c.uso, idCampos + 1, idCliente});
                }
                for (int j = 0; j < c.comprobantes; ++j) {
                    const QString uuid = QUuid(azar.generate(), quint16(azar.generate()), quint16(azar.generate()),
                                               uchar(azar.generate()), uchar(azar.generate()), uchar(azar.generate()),
                                               uchar(azar.generate()), uchar(azar.generate()), uchar(azar.generate()),
                                               uchar(azar.generate()), uchar(azar.generate()))
                                             .toString(QUuid::WithoutBraces)
                                             .toUpper();
                    const double subtotal = double(100 + azar.bounded(500000)) / 100;
                    Relleno::corre(comprobante,
                                   {idComprobante, xml, subtotal,
                                    QStringLiteral("Facturas/XML/") + uuid + QStringLiteral(".xml"), c.rfc, uuid,
                                    subtotal * 1.16, QString::number(idComprobante), idNegocio, idCliente});
                    ++idComprobante;
                }
                ++idFiscales;
                ++idPersona;
                ++idCliente;
            }
            if (!db.commit())
                qFatal("%s", qPrintable(db.lastError().text()));
            conteo.clientes += k;
            conteo.contactos += contactos;
            conteo.correos += correos;
            conteo.comprobantes += documentos;
            conteo.filas += qint64(k) * 4 + contactos * 3 + correos + documentos;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("relleno"));
    return conteo;
}

// ── Measures ──

// A line of /proc/self/status, in KiB.
long estado(const char *clave)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(clave))
            return l.mid(qsizetype(qstrlen(clave))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Puts the peak resident size back to the current one (Linux 4.0 and later).
bool reiniciaPico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double mib(long kib)
{
    return double(kib) / 1024.0;
}

qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Tiempo {
    double pared = 0, cpu = 0; // ms
};

template <class F>
Tiempo mide(F &&f)
{
    QElapsedTimer t;
    const qint64 c0 = cpuNs();
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e6, double(cpuNs() - c0) / 1e6};
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The same rows as busca's first page, with nothing else: client and fiscal
// data, the same condition and order.
const QString kSelectDesnudo = QStringLiteral(
    "SELECT T.IDCLIENTE, D.RFC, D.RAZON FROM CLIENTE T JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
    "T.IDDATOSFISCALESFK WHERE T.IDNEGOCIOFK = ? AND (D.RFC CONTAINING ? OR D.RAZON CONTAINING ?) "
    "ORDER BY D.RAZON, T.IDCLIENTE ROWS ?");

QList<int> desnudo(QSqlDatabase db, int idNegocio, const QString &texto)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(kSelectDesnudo))
        qFatal("%s", qPrintable(q.lastError().text()));
    q.addBindValue(idNegocio);
    q.addBindValue(texto);
    q.addBindValue(texto);
    q.addBindValue(kSugerencias);
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

int coincidencias(QSqlDatabase db, int idNegocio, const QString &texto)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM CLIENTE T JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
                             "T.IDDATOSFISCALESFK WHERE T.IDNEGOCIOFK = ? AND (D.RFC CONTAINING ? OR D.RAZON "
                             "CONTAINING ?)"));
    q.addBindValue(idNegocio);
    q.addBindValue(texto);
    q.addBindValue(texto);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

QString cargaMedia()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

// `texto` padded to `ancho` characters (printf counts bytes).
QByteArray columna(const QString &texto, int ancho)
{
    return texto.leftJustified(ancho).toUtf8();
}

// Times busca against the bare SELECT for each typed text and prints the table.
bool mideBusquedas(TConexionSesion &conexion, int idNegocio, int n, int veces)
{
    QSqlDatabase db = conexion.baseDatos();
    // The start of the RFC of a client of the middle.
    QString rfcMedio;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT D.RFC FROM CLIENTE T JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
                                 "T.IDDATOSFISCALESFK WHERE T.IDNEGOCIOFK = ? ORDER BY T.IDCLIENTE ROWS ? TO ?"));
        q.addBindValue(idNegocio);
        q.addBindValue(n / 2 + 1);
        q.addBindValue(n / 2 + 1);
        if (q.exec() && q.next())
            rfcMedio = q.value(0).toString().left(7);
    }
    struct Caso {
        const char *que;
        QString texto;
    };
    const QList<Caso> casos{{"nombre común", QStringLiteral("garc")},
                            {"nombre raro", QStringLiteral("zubiza")},
                            {"parte de RFC", rfcMedio},
                            {"sin resultado", QStringLiteral("xyzw")}};

    std::printf("\nmediana de %d corridas (tras una de calentamiento), tiempo de pared y, entre paréntesis, de CPU\n",
                veces);
    std::printf("%s %s %9s %6s %20s %20s %16s %10s\n", columna(QStringLiteral("caso"), 14).constData(),
                columna(QStringLiteral("texto"), 10).constData(), "coinciden", "filas", "busca ms", "SELECT ms",
                "busca / SELECT", "VmHWM MiB");
    for (const Caso &caso : casos) {
        // Same rows from both, before timing.
        const Clientes::TPagina pagina = Clientes::busca(conexion, idNegocio, caso.texto, 0, kSugerencias);
        QList<int> ids;
        for (const auto &f : pagina.filas)
            ids << f.id;
        const QList<int> idsDesnudo = desnudo(db, idNegocio, caso.texto);
        const int total = coincidencias(db, idNegocio, caso.texto);
        if (ids != idsDesnudo || pagina.hayMas != (total > kSugerencias)) {
            std::fprintf(stderr, "\"%s\": busca y el SELECT no dan las mismas filas (%lld y %lld de %d)\n",
                         qPrintable(caso.texto), static_cast<long long>(ids.size()),
                         static_cast<long long>(idsDesnudo.size()), total);
            return false;
        }
        std::vector<double> buscaPared, buscaCpu, desnudoPared, desnudoCpu;
        for (int r = 0; r < veces; ++r) {
            // Alternate which goes first, so neither always finds the other's pages.
            const auto uno = [&] {
                const Tiempo t = mide([&] { Clientes::busca(conexion, idNegocio, caso.texto, 0, kSugerencias); });
                buscaPared.push_back(t.pared);
                buscaCpu.push_back(t.cpu);
            };
            const auto otro = [&] {
                const Tiempo t = mide([&] { desnudo(db, idNegocio, caso.texto); });
                desnudoPared.push_back(t.pared);
                desnudoCpu.push_back(t.cpu);
            };
            if (r % 2) {
                otro();
                uno();
            } else {
                uno();
                otro();
            }
        }
        const double bp = mediana(buscaPared), bc = mediana(buscaCpu), dp = mediana(desnudoPared),
                     dc = mediana(desnudoCpu);
        std::printf("%s %s %9d %6lld %10.1f (%7.1f) %10.1f (%7.1f) %7.2f (%5.2f) %10.1f\n",
                    columna(QString::fromUtf8(caso.que), 14).constData(),
                    columna(QLatin1Char('"') + caso.texto + QLatin1Char('"'), 10).constData(), total,
                    static_cast<long long>(ids.size()), bp, bc, dp, dc, bp / dp, bc / dc, mib(estado("VmHWM:")));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto opcion = [&](const char *nombre) {
        const qsizetype i = args.indexOf(QLatin1String(nombre));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    const int n = opcion("--clientes").isEmpty() ? 100000 : std::max(1, opcion("--clientes").toInt());
    const qint64 m = std::max(0LL, opcion("--comprobantes").toLongLong());
    const int veces = opcion("--repeticiones").isEmpty() ? 5 : std::max(1, opcion("--repeticiones").toInt());
    const QString guarda = opcion("--guarda");

    std::printf("bench-clientes: %d clientes, %lld comprobantes, %d repeticiones; build %s; carga media al empezar "
                "%s\n",
                n, static_cast<long long>(m), veces, TABULO_BUILD_TYPE, qPrintable(cargaMedia()));

    // ── The company, as the program makes it ──
    // The owner logs in only once the clients are there (see above).
    TDatosEmpresaNueva d = Soporte::datosEmpresa(kRfcEmpresa, kEmail, kPassword);
    d.nombre = QStringLiteral("Ana");
    d.apellidoPaterno = QStringLiteral("López");
    d.nombreEmpresa = QStringLiteral("Escuela Kemper");
    d.razon = QStringLiteral("ESCUELA KEMPER URGATE");
    d.regimen = QStringLiteral("601 - General de Ley Personas Morales");
    Soporte::EmpresaConSesion empresa(d, Soporte::EmpresaConSesion::Sesion::SinAbrir);
    if (!empresa.lista()) {
        std::fprintf(stderr, "%s\n", qPrintable(empresa.error()));
        return 1;
    }
    const QString archivo = empresa.base();
    const int idNegocio = empresa.idNegocio();

    // ── The clients ──
    QElapsedTimer reloj;
    reloj.start();
    const Conteo conteo = llena(archivo, idNegocio, n, m);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    std::printf("relleno: %lld clientes (%lld con contacto, %lld correos), %lld comprobantes, %lld filas en %.1f s: "
                "%.0f clientes/s; base de datos %.1f MiB; VmHWM %.1f MiB\n",
                conteo.clientes, conteo.contactos, conteo.correos, conteo.comprobantes, conteo.filas, segundos,
                double(conteo.clientes) / segundos, double(QFileInfo(archivo).size()) / 1048576.0,
                mib(estado("VmHWM:")));
    if (!guarda.isEmpty()) {
        QFile::remove(guarda);
        if (!QFile::copy(archivo, guarda))
            std::fprintf(stderr, "No se copió la base de datos a %s\n", qPrintable(guarda));
    }

    // ── The owner's session and the searches ──
    if (!empresa.abreSesion()) {
        std::fprintf(stderr, "%s\n", qPrintable(empresa.error()));
        return 1;
    }
    const bool reiniciado = reiniciaPico();
    std::printf("memoria antes de buscar: VmRSS %.1f MiB%s\n", mib(estado("VmRSS:")),
                reiniciado ? " (VmHWM puesto en ella)" : " (VmHWM no se pudo reiniciar: incluye el relleno)");
    const bool hecho = mideBusquedas(*Sistema::Conexion, idNegocio, n, veces);
    if (hecho) {
        std::printf("\nmemoria de las búsquedas: VmHWM %.1f MiB, VmRSS %.1f MiB (base de datos %.1f MiB)\n",
                    mib(estado("VmHWM:")), mib(estado("VmRSS:")), double(QFileInfo(archivo).size()) / 1048576.0);
        std::printf("carga media al terminar %s\n", qPrintable(cargaMedia()));
    }
    Sistema::cerrarSesion();
    return hecho ? 0 : 1;
}
