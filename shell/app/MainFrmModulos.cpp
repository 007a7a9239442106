// The main window as host of the plug-in modules: loading the packages of
// the Plugins folder, the side menu built from what they offer, and the
// panels moved into the main and side areas.
#include "Anfitrion.h"
#include "CargaModulo.h"
#include "ClassRegistry.h"
#include "ConexionSesion.h"
#include "Constantes.h"
#include "ElementoModulo.h"
#include "Errores.h"
#include "Log.h"
#include "MainFrm.h"
#include "MenuModulo.h"
#include "Paquete.h"
#include "Rectangulo.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "Texto.h"
#include "Usuario.h"
#include "UtileriasGui.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Constantes;

namespace {

constexpr int kAltoFila = 22;
const char *const kNombreMenu = "tabuloNombreMenu";
// The group an entry's caption belongs to (a TMenuModulo *), whose right it needs.
const char *const kGrupo = "tabuloGrupo";

// Number of arguments every window method of a module takes.
constexpr int kArgumentosVentana = 8;

} // namespace

quint8 TMainFrm::codigoPermiso(const QString &modulo)
{
    static const QList<QPair<QString, quint8>> codigos = {
        {NOMBRE_BRIDGE_TXT, CODIGO_BRIDGE_TXT},   {NOMBRE_REPORTES, CODIGO_REPORTES},
        {NOMBRE_PRODUCTOS, CODIGO_PRODUCTOS},     {NOMBRE_NOMINA, CODIGO_NOMINA},
        {NOMBRE_FACTURACION, CODIGO_FACTURACION}, {NOMBRE_CLIENTES, CODIGO_CLIENTES},
        {NOMBRE_RESPALDOS, CODIGO_RESPALDOS},
    };
    for (const auto &[nombre, codigo] : codigos)
        if (nombre == modulo)
            return codigo;
    return 0;
}

void TMainFrm::cargaPlugins()
{
    // The types a module's methods take and give are registered here first,
    // so Qt's type registry never keeps a description that lives in a
    // package's memory.
    static const bool registrados = [] {
        qRegisterMetaType<QList<QObject *>>();
        qRegisterMetaType<TElementoModulo *>();
        qRegisterMetaType<TElementoMenuModulo *>();
        qRegisterMetaType<TNegocio *>();
        qRegisterMetaType<TUsuario *>();
        qRegisterMetaType<TConexionSesion *>();
        qRegisterMetaType<TUsuarionegocio *>();
        qRegisterMetaType<TTexto *>();
        qRegisterMetaType<QLabel *>();
        return true;
    }();
    Q_UNUSED(registrados);

    for (const QString &ruta : listaPaquetes(Sistema::exePath + QStringLiteral("Plugins/"))) {
        QString nombre = QFileInfo(ruta).fileName();
        nombre.remove(QStringLiteral(".so"));
        if (lBpl.contains(nombre))
            continue;
        auto bean = std::make_unique<TPaqueteBean>();
        bean->Bpl = ruta;
        bean->NombreBPL = nombre;
        TPaqueteBean &paquete = *bean;
        // Recorded before anything is tried: a package is tried once per run.
        lBpl.insert(nombre, bean.get());
        m_paquetes.push_back(std::move(bean));

        if (CargaModulo::pendiente(Sistema::exePath, nombre, ruta)) {
            const QString texto = ERR_MODULO_PENDIENTE.arg(nombre);
            Log(texto, 3, Sistema::exePath);
            muestraMensaje(texto, MSG_ERROR);
            continue;
        }
        CargaModulo::inicia(Sistema::exePath, nombre, ruta);
        // A package that fails is reported and left out; the others and the
        // session go on.
        llamaModulo(nombre, [&] {
            paquete.H = std::make_unique<TPaquete>(ruta);
            if (!paquete.H->carga())
                throw TError(QStringLiteral("No se pudo cargar el módulo %1: %2").arg(nombre, paquete.H->error()));
            paquete.ObjClass = QStringLiteral("TMenu") + nombre + QStringLiteral("Frm");
            paquete.NewForm = creaVentanaRegistrada(paquete.ObjClass);
            if (!paquete.NewForm) {
                Log(QStringLiteral("El módulo %1 no tiene la clase %2.").arg(nombre, paquete.ObjClass), 3,
                    Sistema::exePath);
                return;
            }
            paquete.Routine = buscaMetodo(paquete.NewForm.get(), QStringLiteral("GetMenuItems"), 0);
            if (!paquete.Routine.isValid()) {
                Log(QStringLiteral("El módulo %1 no ofrece GetMenuItems.").arg(nombre), 3, Sistema::exePath);
                return;
            }
            bool hecho = false;
            const QVariant lista = invocaMetodo(paquete.NewForm.get(), paquete.Routine, {}, &hecho);
            if (!hecho)
                throw TError(QStringLiteral("El módulo %1 no entregó su menú.").arg(nombre));
            menuElementos = lista.value<QList<QObject *>>();
            creaMenuModulo(menuElementos, paquete);
        });
        CargaModulo::termina(Sistema::exePath, nombre);
    }
}

bool TMainFrm::llamaModulo(const QString &modulo, const std::function<void()> &llamada)
{
    QString motivo;
    try {
        llamada();
        return true;
    } catch (const TError &e) {
        // Our own refusals already name the module.
        motivo = e.mensaje();
    } catch (const std::exception &e) {
        motivo = ERR_MODULO_FALLA.arg(modulo, QString::fromUtf8(e.what()));
    } catch (...) {
        motivo = ERR_MODULO_FALLA.arg(modulo, ERR_MODULO_FALLA_DESCONOCIDA);
    }
    Log(motivo, 3, Sistema::exePath);
    muestraMensaje(motivo, MSG_ERROR);
    return false;
}

void TMainFrm::creaMenuModulo(const QList<QObject *> &menu, TPaqueteBean &paquete)
{
    auto grupo = std::make_unique<TMenuModulo>(this);
    grupo->contenedor->setObjectName(QStringLiteral("Menu") + paquete.NombreBPL);
    QString titulo; // caption under which the group is registered
    const QColor separador = TStyleFrm::instancia().color(RS_SEPARADOR, QColor(0xD0, 0xD0, 0xD0));
    const QColor fondo = TStyleFrm::instancia().color(QStringLiteral("TextoBlanco"), Qt::white);

    for (QObject *objeto : menu) {
        auto *elemento = qobject_cast<TElementoMenuModulo *>(objeto);
        if (!elemento)
            continue;
        auto *fila = new TRectangulo(grupo->contenedor);
        fila->setFixedHeight(kAltoFila);
        fila->setRelleno(fondo);
        fila->setBordeDerecho(separador, 2);
        auto *icono = new QLabel(fila);
        icono->setFixedWidth(27);
        icono->setCursor(Qt::PointingHandCursor);
        auto *leyenda = new TTexto(elemento->getNombreMenu(), fila);
        leyenda->setProperty(kNombreMenu, elemento->getNombreMenu());
        leyenda->setProperty(kGrupo, QVariant::fromValue(static_cast<QObject *>(grupo.get())));
        leyenda->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        leyenda->setCursor(Qt::PointingHandCursor);
        QFont f = leyenda->font();
        f.setBold(true);
        leyenda->setFont(f);
        leyenda->setMinimumWidth(0);
        auto *capa = new QHBoxLayout(fila);
        capa->setContentsMargins(0, 0, 2, 0);
        capa->setSpacing(0);
        capa->addWidget(icono);
        capa->addWidget(leyenda, 1);

        auto *imagen = new QLabel(icono);
        imagen->setScaledContents(true);
        cargaImagen(elemento->getImagen(), imagen, Sistema::exePath);

        const int tipo = elemento->getTipo();
        if (tipo == TElementoMenuModulo::TIPO_MENU_UNICO || tipo == TElementoMenuModulo::TIPO_MENU_PRINCIPAL) {
            if (dElementosExpandibles.contains(elemento->getNombreMenu()) || titulo == elemento->getNombreMenu()) {
                throw TError(QStringLiteral("El menú \"%1\" del módulo %2 ya existe.")
                                 .arg(elemento->getNombreMenu(), paquete.NombreBPL));
            }
            imagen->setGeometry(7, 2, 20, 20);
            icono->setFixedWidth(30);
            if (tipo == TElementoMenuModulo::TIPO_MENU_UNICO)
                conectaElemento(*elemento, leyenda);
            else
                connect(leyenda, &TTexto::clic, this, [this, leyenda] { expandeMenuClick(leyenda); });
            grupo->encabezado->layout()->addWidget(fila);
            grupo->encabezado->setFixedHeight(kAltoFila);
            titulo = elemento->getNombreMenu();
        } else {
            imagen->setGeometry(25, 4, 15, 15);
            icono->setFixedWidth(43);
            grupo->subMenu->layout()->addWidget(fila);
            grupo->elementosSubMenu.append(fila);
            grupo->subMenu->setFixedHeight(grupo->subMenu->height() + kAltoFila);
            conectaElemento(*elemento, leyenda);
        }
    }
    grupo->codigo = codigoPermiso(titulo);
    grupo->contenedor->layout()->addWidget(grupo->encabezado);
    grupo->contenedor->setFixedHeight(grupo->encabezado->height());
    m_menuPrincipal->addWidget(grupo->contenedor);
    if (!titulo.isEmpty())
        dElementosExpandibles.insert(titulo, grupo.get());
    m_grupos.push_back(std::move(grupo));
}

void TMainFrm::conectaElemento(TElementoMenuModulo &elemento, TTexto *leyenda)
{
    if (!elemento.getClase().isEmpty() && !elemento.getVentana().isEmpty()) {
        std::unique_ptr<QObject> ventana = creaVentanaRegistrada(elemento.getClase());
        const QMetaMethod metodo = ventana ? buscaMetodo(ventana.get(), elemento.getVentana(), kArgumentosVentana)
                                           : QMetaMethod();
        if (!metodo.isValid()) {
            Log(QStringLiteral("El menú \"%1\" no tiene ventana: %2.%3")
                    .arg(elemento.getNombreMenu(), elemento.getClase(), elemento.getVentana()),
                3, Sistema::exePath);
            return;
        }
        if (!dVentanas.contains(elemento.getVentana())) {
            // The session values are those of now: a module reads the
            // session again (Sistema) whenever it acts.
            const QVariantList argumentos = {
                Sistema::exePath,
                QVariant::fromValue(Sistema::Negocio.get()),
                QVariant::fromValue(Sistema::Usuario.get()),
                QVariant::fromValue(Sistema::Conexion.get()),
                QVariant::fromValue(Sistema::UsuarioNegocio.get()),
                QVariant::fromValue(static_cast<TTexto *>(TxVentanaPrincipal)),
                QVariant::fromValue(static_cast<TTexto *>(TxMenuLateral)),
                QVariant::fromValue(TxSucursal),
            };
            bool hecho = false;
            const QVariant resultado = invocaMetodo(ventana.get(), metodo, argumentos, &hecho);
            auto *modulo = hecho ? qobject_cast<TElementoModulo *>(resultado.value<QObject *>()) : nullptr;
            if (!modulo)
                throw TError(QStringLiteral("La ventana %1.%2 no se pudo crear.")
                                 .arg(elemento.getClase(), elemento.getVentana()));
            dVentanas.insert(elemento.getVentana(), modulo);
            m_ventanasModulo.push_back(std::move(ventana));
        }
    }
    leyenda->setObjectName(elemento.getNombreComponente());
    connect(leyenda, &TTexto::clic, this, [this, leyenda] { elementoMenuClick(leyenda); });
}

void TMainFrm::expandeMenuClick(QObject *emisor)
{
    const QString titulo = emisor ? emisor->property(kNombreMenu).toString() : QString();
    if (!Sistema::getPermiso(codigoPermiso(titulo))) {
        muestraMensaje(ERROR_PERMISOS, MSG_WARNING);
        return;
    }
    TMenuModulo *grupo = dElementosExpandibles.value(titulo);
    if (!grupo)
        return;
    grupo->expande(!grupo->isExpanded);
}

void TMainFrm::cierraGrupos()
{
    for (const auto &grupo : m_grupos)
        if (grupo->isExpanded)
            grupo->expande(false);
}

void TMainFrm::elementoMenuClick(QObject *emisor)
{
    const QString nombre = emisor ? emisor->objectName() : QString();
    QString modulo = nombre;
    modulo.remove(QStringLiteral("GetVentana"));
    modulo.remove(QStringLiteral("Frm"));
    // Every entry needs the right of its group's module, checked now for the
    // user of now: an expanded group says nothing about who opened it. An
    // entry named after a module needs that module's right as well.
    const auto *grupo = emisor ? qobject_cast<TMenuModulo *>(emisor->property(kGrupo).value<QObject *>()) : nullptr;
    const quint8 codigo = codigoPermiso(modulo);
    if (!grupo || !Sistema::getPermiso(grupo->codigo) || (codigo != 0 && !Sistema::getPermiso(codigo))) {
        muestraMensaje(ERROR_PERMISOS, MSG_WARNING);
        return;
    }
    const int guion = nombre.indexOf(QLatin1Char('_'));
    const QString clave = guion < 0 ? nombre : nombre.left(guion);
    const QString accion = guion < 0 ? QString() : nombre.mid(guion + 1);

    if (TElementoModulo *ventana = dVentanas.value(clave)) {
        TxVentanaPrincipal->devuelve();
        if (accion == QLatin1String("Configuracion")) {
            TTexto *panel = ventana->getConfiguracion();
            TxVentanaPrincipal->setFixedHeight(VENTANA_CONFIGURACION_HEIGHT);
            TxVentanaPrincipal->presta(panel);
            if (panel) {
                panel->setText(QStringLiteral("Limpia"));
                llamaModulo(clave, [panel] { panel->click(panel); });
            }
            TxMenuLateral->devuelve();
        } else {
            TTexto *panel = ventana->getModuloPrincipal();
            TxVentanaPrincipal->presta(panel);
            if (panel) {
                TxVentanaPrincipal->setFixedHeight(qMax(panel->sizeHint().height(), panel->minimumHeight()));
                panel->setText(accion);
                panel->update();
                llamaModulo(clave, [this, panel] { panel->click(this); });
            }
            TxMenuLateral->devuelve();
            TxMenuLateral->setFixedHeight(0);
            SBMenuLateral->hide();
            if (QWidget *sub = ventana->getSubMenu()) {
                TxMenuLateral->setFixedHeight(sub->sizeHint().height());
                TxMenuLateral->presta(sub);
                SBMenuLateral->show();
                sub->update();
            }
        }
    }
    fondoPrincipal(false);
    SBPrincipal->verticalScrollBar()->setValue(0);
    SBPrincipal->horizontalScrollBar()->setValue(0);
}

void TMainFrm::TxVentanaPrincipalClick()
{
    const QString texto = TxVentanaPrincipal->text();
    TxVentanaPrincipal->clear();
    if (texto == QLatin1String("1")) {
        actualizaSeries();
        return;
    }
    // The module replaced the session's company: its user logs in again.
    if (texto == AVISO_INGRESAR_DE_NUEVO) {
        saleAlWizard();
        return;
    }
    if (!texto.startsWith(QLatin1String("02")))
        return;
    bool ok = false;
    const int numero = texto.mid(3).toInt(&ok);
    if (!ok) {
        muestraMensaje(QStringLiteral("'%1' no es un número entero válido.").arg(texto.mid(3)), MSG_ERROR);
        return;
    }
    QString tipo;
    switch (numero) {
    case 1:
    case 3:
    case 4: tipo = QStringLiteral("I"); break;
    case 2: tipo = QStringLiteral("E"); break;
    case 5: tipo = QStringLiteral("T"); break;
    case 6: tipo = QStringLiteral("P"); break;
    default: tipo = texto;
    }
    const auto &lista = Sistema::Negocio ? Sistema::Negocio->getSucursales()
                                         : std::vector<std::shared_ptr<TSucursal>>();
    if (Sistema::sucursalIndex >= 0 && Sistema::sucursalIndex < int(lista.size()))
        InicializaSeries(*lista[Sistema::sucursalIndex], tipo);
}
