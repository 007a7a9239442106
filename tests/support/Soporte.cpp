#include "Soporte.h"

#include <QProcess>

#include "Settings.h"

#include <QDir>
#include <QFile>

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

} // namespace Soporte
