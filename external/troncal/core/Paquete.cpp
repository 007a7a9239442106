#include "Paquete.h"

#include "ClassRegistry.h"
#include "Errores.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaquete, "tabulo.paquete")

namespace {

// Qt keeps the first description registered for a type name. Types that
// cross into packages are registered here, in the run time that is never
// unloaded, so that a package's own copy never becomes the registered one
// and dangles after the package is unloaded.
void registraTiposDePaquete()
{
    static const bool hecho = [] {
        qRegisterMetaType<QIODevice *>();
        qRegisterMetaType<QHash<QString, quint32>>();
        qRegisterMetaType<QObject *>();
        return true;
    }();
    Q_UNUSED(hecho);
}

// The registered (host) description of a type a package method names.
QMetaType tipoRegistrado(QMetaType tipo)
{
    return tipo.isValid() ? QMetaType(tipo.id()) : tipo;
}

} // namespace

TPaquete::TPaquete(const QString &ruta) : m_lib(ruta)
{
    m_lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

TPaquete::~TPaquete()
{
    descarga();
}

bool TPaquete::carga()
{
    registraTiposDePaquete();
    if (m_cargado)
        return true;
    if (!QFileInfo::exists(m_lib.fileName())) {
        m_error = QStringLiteral("No existe el paquete ") + m_lib.fileName();
        qCInfo(lcPaquete) << m_error;
        return false;
    }
    m_cargado = m_lib.load();
    if (!m_cargado) {
        m_error = m_lib.errorString();
        qCWarning(lcPaquete) << "No se pudo cargar" << m_lib.fileName() << m_error;
    }
    return m_cargado;
}

void TPaquete::descarga()
{
    if (m_cargado) {
        m_lib.unload();
        m_cargado = false;
    }
}

std::unique_ptr<QObject> creaVentanaRegistrada(const QString &clase)
{
    std::unique_ptr<QObject> instancia(TClassRegistry::crea(clase));
    if (instancia && !instancia->isWidgetType())
        throw EInvalidCast(QStringLiteral("La clase %1 no es una ventana").arg(clase));
    return instancia;
}

std::unique_ptr<QObject> creaObjetoRegistrado(const QString &clase, const QString &ventana)
{
    if (std::unique_ptr<QObject> instancia{TClassRegistry::crea(clase)})
        return instancia;
    // A widget made without an application object of widgets ends the process.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication")) {
        qCInfo(lcPaquete) << "Sin la clase" << clase << "ni ventanas para" << ventana;
        return nullptr;
    }
    return creaVentanaRegistrada(ventana);
}

QMetaMethod buscaMetodo(const QObject *objeto, const QString &metodo, int argumentos)
{
    if (!objeto)
        return {};
    const QMetaObject *mo = objeto->metaObject();
    const QByteArray nombre = metodo.toLatin1();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.name() == nombre && (argumentos < 0 || m.parameterCount() == argumentos))
            return m;
    }
    return {};
}

QVariant invocaMetodo(QObject *objeto, const QMetaMethod &metodo, const QVariantList &argumentos, bool *ok)
{
    if (ok)
        *ok = false;
    if (!objeto || !metodo.isValid() || argumentos.size() != metodo.parameterCount() || argumentos.size() > 10)
        return {};

    QVariantList args = argumentos;
    QGenericArgument g[10];
    for (int i = 0; i < args.size(); ++i) {
        const QMetaType tipo = tipoRegistrado(metodo.parameterMetaType(i));
        if (args[i].metaType() != tipo && !args[i].convert(tipo))
            return {};
        g[i] = QGenericArgument(tipo.name(), args[i].constData());
    }

    QVariant resultado;
    QGenericReturnArgument ret;
    const QMetaType tipoResultado = tipoRegistrado(metodo.returnMetaType());
    if (tipoResultado.isValid() && tipoResultado.id() != QMetaType::Void) {
        resultado = QVariant(tipoResultado);
        ret = QGenericReturnArgument(metodo.typeName(), resultado.data());
    }
    const bool hecho = metodo.invoke(objeto, Qt::DirectConnection, ret, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7],
                                     g[8], g[9]);
    if (ok)
        *ok = hecho;
    if (!hecho)
        return {};
    // A text the package returns may be a literal in the package's memory,
    // which goes when the package is unloaded: the caller gets its own copy.
    const auto propio = [](const QString &t) { return QString(t.constData(), t.size()); };
    if (resultado.metaType() == QMetaType::fromType<QString>())
        return propio(resultado.toString());
    if (resultado.metaType() == QMetaType::fromType<QStringList>()) {
        QStringList lista;
        for (const QString &t : resultado.toStringList())
            lista << propio(t);
        return lista;
    }
    if (resultado.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray b = resultado.toByteArray();
        return QByteArray(b.constData(), b.size());
    }
    return resultado;
}
