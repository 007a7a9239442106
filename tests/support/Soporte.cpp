#include "Soporte.h"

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

} // namespace Soporte
