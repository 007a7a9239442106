#include "Utilerias.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Errores.h"
#include "Log.h"
#include "Paquete.h"
#include "Privado.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Validaciones.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <dlfcn.h>

using namespace Constantes;

namespace {

QString rutaPaquete(const QString &folder)
{
    return QDir(folder).filePath(RS_PATH);
}

// Packages used by the text getters stay loaded for the rest of the run.
TPaquete *paqueteResidente(const QString &ruta)
{
    static QHash<QString, TPaquete *> residentes;
    TPaquete *&p = residentes[ruta];
    if (!p)
        p = new TPaquete(ruta);
    if (!p->carga())
        return nullptr;
    // Other users of the same file load and unload it through their own
    // handles; pinned, it stays mapped whatever they do.
    static QSet<QString> fijados;
    if (!fijados.contains(ruta) && dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        fijados.insert(ruta);
    return p;
}

// The resource package's class without a window: nothing the helpers do
// needs widgets, so the programs without windows use them as they are.
std::unique_ptr<QObject> creaRecursos()
{
    return creaObjetoRegistrado(RS_CLASS_NAME_DATOS, RS_CLASS_NAME);
}

// A method of an instance `crea` makes once `paquete` is loaded, to stay.
template <class Crea>
TMetodoPaquete metodoResidente(const QString &paquete, Crea crea, const QString &metodo)
{
    TMetodoPaquete r;
    if (!paqueteResidente(paquete))
        return r;
    r.instancia = crea();
    r.metodo = buscaMetodo(r.instancia.get(), metodo);
    if (!r.metodo.isValid())
        r.instancia.reset();
    return r;
}

QString llamaTexto(const QString &folder, const QString &metodo)
{
    try {
        TMetodoPaquete m = metodoResidente(rutaPaquete(folder), creaRecursos, metodo);
        if (!m)
            return {};
        bool ok = false;
        const QVariant r = invocaMetodo(m.instancia.get(), m.metodo, {}, &ok);
        return ok ? r.toString() : QString();
    } catch (const std::exception &e) {
        Log(metodo + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3, folder);
        return {};
    }
}

} // namespace

std::unique_ptr<QIODevice> obtenRecurso(const QString &nombre, const QString &folder)
{
    const QString ruta = rutaPaquete(folder);
    TPaquete paquete(ruta);
    if (!paquete.carga())
        return nullptr;
    std::unique_ptr<QIODevice> stream;
    {
        std::unique_ptr<QObject> instancia = creaRecursos();
        const QMetaMethod metodo = buscaMetodo(instancia.get(), RS_METHOD_GETRESOURCE, 1);
        if (!instancia || !metodo.isValid()) {
            Log(ruta + QStringLiteral(": no class or method for ") + RS_METHOD_GETRESOURCE, 3, folder);
            return nullptr;
        }
        bool ok = false;
        const QVariant r = invocaMetodo(instancia.get(), metodo, {nombre}, &ok);
        if (!ok)
            Log(ruta + QStringLiteral(": the call of ") + RS_METHOD_GETRESOURCE + QStringLiteral(" failed"), 3, folder);
        stream.reset(r.value<QIODevice *>());
    }
    // The bytes live in the package: the stream holds its own reference so
    // that unloading ours below cannot pull them away.
    if (auto *rs = qobject_cast<TResourceStream *>(stream.get()))
        rs->retienePaquete(ruta);
    return stream;
}

TMetodoPaquete obtenMetodoPaquete(const QString &paquete, const QString &clase, const QString &metodo)
{
    return metodoResidente(
        paquete, [&clase] { return creaVentanaRegistrada(clase); }, metodo);
}

QString obtenSistema(const QString &folder)
{
    return llamaTexto(folder, RS_METHOD_GETSISTEMA);
}
QString obtenMarcaMail(const QString &folder)
{
    return llamaTexto(folder, RS_METHOD_MARCA_MAIL);
}
QString obtenMailHTML(const QString &folder)
{
    return llamaTexto(folder, RS_METHOD_GET_HTML);
}
QString obtenURLCartaManifiesto(const QString &folder)
{
    return llamaTexto(folder, RS_METHOD_GETURLCARTAMANIFIESTO);
}
QString obtenTokenCartaManifiesto(const QString &folder)
{
    return llamaTexto(folder, RS_METHOD_GETTOKENCARTAMANIFIESTO);
}

QHash<QString, quint32> obtenListaColores(const QString &folder)
{
    try {
        TMetodoPaquete m = metodoResidente(rutaPaquete(folder), creaRecursos, RS_METHOD_GETLISTACOLORES);
        if (!m)
            return {};
        return invocaMetodo(m.instancia.get(), m.metodo).value<QHash<QString, quint32>>();
    } catch (const std::exception &e) {
        Log(RS_METHOD_GETLISTACOLORES + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3, folder);
        return {};
    }
}

QString codificaConexion(const QStringList &datos)
{
    return datos.mid(3, 6).join(QLatin1Char('|'));
}

QStringList decodificaConexion(const QString &almacenado)
{
    return Signer().decrypt(almacenado).split(QLatin1Char('|'));
}

QString campoConexion(const QStringList &campos, int n)
{
    return campos.value(n - 1);
}

std::unique_ptr<TConexionSesion> conexionEmbebida(const QString &base)
{
    auto conexion = std::make_unique<TConexionSesion>();
    conexion->setProvider(DB_INTERBASE);
    conexion->setUsername(TSettings::texto(Ajuste::DbUsuarioAdmin));
    conexion->setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
    conexion->setServer(Sistema::exePath + DB_SPECIFI_COPTIONS);
    conexion->setDatabase(base);
    return conexion;
}

QString rutaBaseEmpresa(const QString &almacenada)
{
    const QStringList partes = QDir::fromNativeSeparators(almacenada).split(QLatin1Char('/'));
    const qsizetype n = partes.size();
    if (n >= 3 && partes.at(n - 3) == DB_PATH && esRfcValido(partes.at(n - 2)) && !partes.at(n - 1).isEmpty()
        && partes.at(n - 1) != QLatin1String(".."))
        return Sistema::exePath + DB_PATH + QLatin1Char('/') + partes.at(n - 2) + QLatin1Char('/') + partes.at(n - 1);
    return almacenada;
}

bool evaluaConexion(std::unique_ptr<TConexionSesion> &conexion, const QString &almacenado)
{
    const QStringList campos = decodificaConexion(almacenado);
    // Every company is opened with the embedded engine, whatever the stored
    // engine, user, password and server say.
    conexion = conexionEmbebida(rutaBaseEmpresa(campoConexion(campos, 5)));
    conexion->setPuerto(campoConexion(campos, 6));
    const QString base = conexion->getDatabase();
    return !base.isEmpty() && QFileInfo(base).isFile();
}

bool creaDirectorio(const QString &ruta)
{
    const QFileInfo info(ruta);
    if (info.isDir())
        return true;
    return QDir().mkdir(ruta, Privado::kCarpeta);
}

QStringList listaPaquetes(const QString &folder)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList paquetes;
    const QDir dir(base);
    const auto entradas = dir.entryInfoList({QStringLiteral("*.so")},
                                            QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &e : entradas)
        if (e.isFile() && !e.isSymLink())
            paquetes.append(base + e.fileName());
    return paquetes;
}

bool filtraCaracterCorreo(QChar c)
{
    return c.unicode() <= 32 || c.unicode() > 254;
}

bool validaCorreo(const QString &texto)
{
    if (texto.isEmpty())
        return false;
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty())
        return false;
    static const QRegularExpression patron(ER_EMAIL, QRegularExpression::CaseInsensitiveOption);
    return patron.match(limpio).hasMatch();
}

bool esIgualSinEspacios(const QString &a, const QString &b)
{
    return a.trimmed() == b;
}
