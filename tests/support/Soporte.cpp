#include "Soporte.h"

#include <QProcess>

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>

namespace Soporte {

QString carpetaPrograma()
{
    return QStringLiteral(TABULO_PROGRAM_DIR);
}

QString datos(const QString &relativa)
{
    return QDir(QStringLiteral(TABULO_TESTDATA)).filePath(relativa);
}

QString paquetePrueba(const QString &nombre)
{
    return QDir(QStringLiteral(TABULO_TEST_PACKAGES)).filePath(nombre + QStringLiteral(".so"));
}

ProgramaTemporal::ProgramaTemporal()
{
    usaPaquete(QDir(carpetaPrograma()).filePath(QStringLiteral("Resources.so")));
}

QString ProgramaTemporal::ruta() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString ProgramaTemporal::archivo(const QString &relativa) const
{
    return m_dir.filePath(relativa);
}

void ProgramaTemporal::usaPaquete(const QString &origen)
{
    const QString destino = archivo(QStringLiteral("Resources.so"));
    QFile::remove(destino);
    if (!origen.isEmpty())
        QFile::link(origen, destino);
}

QByteArray leeArchivo(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ajustesRapidos(const QString &carpeta)
{
    TSettings::setCarpeta(carpeta);
    TSettings::guarda(Ajuste::DigestoIteraciones, 1000);
}

QSqlDatabase baseEmpresa(const QString &archivo, const QString &nombreConexion)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nombreConexion);
    db.setDatabaseName(archivo);
    db.setUserName(TSettings::texto(Ajuste::DbUsuarioAdmin));
    db.setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
    return db;
}

Corrida corre(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno,
              const QByteArray &teclado, const QString &carpetaTrabajo)
{
    QProcess p;
    p.setProcessEnvironment(entorno);
    if (!carpetaTrabajo.isEmpty())
        p.setWorkingDirectory(carpetaTrabajo);
    p.start(programa, argumentos);
    Corrida c;
    if (!p.waitForStarted(30000))
        return c;
    p.write(teclado);
    p.closeWriteChannel();
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return c;
    }
    c.muerto = p.exitStatus() != QProcess::NormalExit;
    c.codigo = c.muerto ? -2 : p.exitCode();
    c.salida = QString::fromUtf8(p.readAllStandardOutput());
    c.errores = QString::fromUtf8(p.readAllStandardError());
    return c;
}

QProcessEnvironment entorno(const QStringList &variables, const QStringList &quitar)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &v : quitar)
        e.remove(v);
    for (const QString &v : variables)
        e.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    return e;
}

QString describe(const Corrida &c)
{
    return QStringLiteral("código %1%2\n%3%4")
        .arg(c.codigo)
        .arg(c.muerto ? QStringLiteral(" (muerto)") : QString(), c.salida, c.errores);
}

QByteArray herramienta(const QString &programa, const QStringList &argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(programa), qPrintable(argumentos.join(u' ')),
                 p.readAllStandardError().constData());
        return QByteArray("<<falló>>");
    }
    return p.readAllStandardOutput();
}

QString qrPagina1(const QString &pdf, const QString &carpeta)
{
    const QString base = carpeta + QStringLiteral("/pagina");
    herramienta(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    return QString::fromUtf8(herramienta(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                                     base + QStringLiteral(".png")}))
        .trimmed();
}

namespace {

// Reads a message from standard input with the standard library's parser and
// prints what a mail reader sees, with every defect the parser noted.
const char *const kLectorCorreo = R"(
import base64, email, json, sys
from email import policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
defectos = []
for p in m.walk():
    defectos += [type(d).__name__ for d in p.defects]
    for _, v in p.items():
        defectos += [type(d).__name__ for d in getattr(v, 'defects', ())]
de = m['From'].addresses[0]
cuerpo = m.get_body(('plain',))
print(json.dumps({
    'defectos': defectos,
    'encabezados': [k.lower() for k in m.keys()],
    'nombreRemitente': de.display_name,
    'remitente': de.addr_spec,
    'para': [a.addr_spec for a in m['To'].addresses],
    'asunto': str(m['Subject']),
    'fecha': m['Date'] is not None and m['Date'].datetime is not None,
    'cuerpo': cuerpo.get_content() if cuerpo is not None else None,
    'adjuntos': [{'nombre': p.get_filename(), 'tipo': p.get_content_type(),
                  'datos': base64.b64encode(p.get_payload(decode=True)).decode()}
                 for p in m.iter_attachments()],
}))
)";

} // namespace

QJsonObject leeCorreo(const QByteArray &mensaje)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("python3 no está instalado")}};
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kLectorCorreo)});
    p.write(mensaje);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(p.readAllStandardOutput(), &e);
    if (!d.isObject())
        return {{QStringLiteral("error"), e.errorString()}};
    return d.object();
}

LimiteArchivos::LimiteArchivos(quint64 bytes)
{
    rlimit antes{};
    getrlimit(RLIMIT_FSIZE, &antes);
    m_antes = antes.rlim_cur;
    m_maximo = antes.rlim_max;
    m_senal = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{rlim_t(bytes), antes.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limite);
}

LimiteArchivos::~LimiteArchivos()
{
    const rlimit antes{rlim_t(m_antes), rlim_t(m_maximo)};
    setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, m_senal);
}

} // namespace Soporte
