// Writes a PNG of every window of the program, as a user sees it, to OUTDIR.
#include "AjustePantalla.h"
#include "CapturaFactura.h"
#include "CartaManifiestoFrm.h"
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "ClaveSatFrm.h"
#include "Clientes.h"
#include "Comprobante.h"
#include "ConexionSesion.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Dialogos.h"
#include "DireccionesFrm.h"
#include "EmpresaFrm.h"
#include "Errores.h"
#include "EstiloComponentesUpdaterFrm.h"
#include "FicheralLocalFrm.h"
#include "ImportarXMLFrm.h"
#include "ImpresionCfdi40.h"
#include "Ingreso.h"
#include "MainFrm.h"
#include "MapeoNomina.h"
#include "NuevaFacturaFrm.h"
#include "Productos.h"
#include "ResourceStream.h"
#include "SaveComprobante.h"
#include "SeriesFoliosFrm.h"
#include "ServidorPrueba.h"
#include "Settings.h"
#include "Sistema.h"
#include "SplashFrm.h"
#include "SucursalesFrm.h"
#include "Texto.h"
#include "Traducciones.h"
#include "UpdateFrm.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "WizardFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>

#include <zip.h>

namespace {

// Captures one window as it stands: shows it, lets pending events settle, grabs it into a pixmap
// and saves it to salida as nombre.png. It logs the outcome to stdout and returns whether the save
// succeeded, so callers can collect the results with ok &=. The window is left shown.
bool guarda(QWidget *ventana, const QDir &salida, const QString &nombre)
{
    ventana->show();
    // What the events bring may ask for a new layout: that one too.
    QCoreApplication::processEvents();
    // Layout requests posted while the first batch ran are delivered here, and the second
    // processEvents handles the resizes and repaints they cause; otherwise the grab could catch
    // the old geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const bool ok = ventana->grab().save(salida.filePath(nombre + QStringLiteral(".png")));
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << nombre << ".png\n";
    return ok;
}

// The first page of the printout of a stamped invoice, as poppler renders it.
bool guardaImpresion(const QDir &salida, const QString &nombre, bool vistaPrevia = false)
{
    const QByteArray xml = [] {
        QFile f(QStringLiteral(TABULO_TESTDATA "/cfdi/v40-ingreso-07-ret-isr-iva-finkok.xml"));
        // If the sample cannot be opened, an empty array is passed on as it is.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString pdf = salida.filePath(nombre + QStringLiteral(".pdf"));
    // A printing exception counts as a failed PNG, and conversion is skipped because no PDF was
    // written.
    try {
        if (vistaPrevia)
            ImpresionCfdi40::escribeVistaPrevia(xml, TDatosImpresion(), pdf);
        else
            ImpresionCfdi40::escribe(xml, TDatosImpresion(), pdf);
    } catch (const std::exception &e) {
        QTextStream(stdout) << "FAILED " << nombre << ".png: " << e.what() << "\n";
        return false;
    }
    QProcess pdftoppm;
    // pdftoppm renders only page 1 (-f 1 -l 1) at 110 dpi. With -singlefile it writes
    // salida/nombre.png without a page-number suffix, the same name guarda would use.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-singlefile"),
                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                    salida.filePath(nombre)});
    // Success means the process finished within 60 s, exited normally and returned 0; the
    // intermediate PDF is removed in every case.
    const bool ok = pdftoppm.waitForFinished(60000) && pdftoppm.exitStatus() == QProcess::NormalExit
                    && pdftoppm.exitCode() == 0;
    QFile::remove(pdf);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED (pdftoppm, from poppler-utils) ") << nombre << ".png\n";
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Exactly one argument is expected. Usage errors exit with 2, setup failures with 1, and the
    // final result is 1 if any capture failed.
    if (argc != 2) {
        QTextStream(stderr) << "usage: tabulo-screenshots OUTDIR\n";
        return 2;
    }
    // The windows as a user sees them: Qt's own texts in Spanish too.
    QString sinTraducciones;
    // On failure, sinTraducciones carries the message that is printed before exiting.
    if (!instalaTraducciones(app, &sinTraducciones)) {
        QTextStream(stderr) << sinTraducciones << "\n";
        return 1;
    }
    const QDir salida(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parents. Its result is not checked; an unusable folder shows up
    // as failed saves.
    QDir().mkpath(salida.path());
    instalaDialogosGrabados();
    // Every window fitted to the screen, as the program does.
    AjustePantalla::instala();

    // A scratch program folder with the real resource package.
    QTemporaryDir programa;
    // The scratch folder disappears when programa goes out of scope at the end of main; the
    // resource package is linked into it, not copied.
    QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/Resources.so"), programa.filePath(QStringLiteral("Resources.so")));
    TSettings::setCarpeta(programa.path());
    QDir::setCurrent(programa.path());
    TSplashFrm::setCarpetaParaPruebas(programa.path());
    // An interval of one hour (3,600,000 ms), far longer than any capture takes.
    TSplashFrm::setIntervaloParaPruebas(60 * 60 * 1000);

    // Each capture clears ok on failure without stopping the later ones, so one run reports every
    // failed picture.
    bool ok = true;
    {
        TSplashFrm splash;
        ok &= guarda(&splash, salida, QStringLiteral("splash"));
    }
    {
        // The address panel on a white page, as the company page holds it:
        // empty, then with a street typed in and the postal code 06600.
        QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/Catalogos.db"),
                    programa.filePath(QStringLiteral("Catalogos.db")));
        const QString exePath = Sistema::exePath;
        // exePath ends in a slash because file names are appended to it directly (as with
        // DB_USUARIOS below); the old value is restored at the end of the block.
        Sistema::exePath = programa.path() + QLatin1Char('/');
        QWidget pagina;
        pagina.setAutoFillBackground(true);
        pagina.setPalette(QPalette(Qt::white));
        pagina.setFixedWidth(680);
        new QVBoxLayout(&pagina);
        pagina.layout()->setContentsMargins(24, 20, 24, 24);
        TDireccionesFrm *panel = TDireccionesFrm::compartido();
        panel->insertaEn(&pagina);
        panel->inicializaDireccion(true);
        ok &= guarda(&pagina, salida, QStringLiteral("direcciones-vacia"));

        panel->edCalle()->setText(QStringLiteral("Paseo de la Reforma"));
        panel->edNoExterior()->setText(QStringLiteral("222"));
        panel->edNoInterior()->setText(QStringLiteral("Piso 5"));
        panel->edReferencia()->setText(QStringLiteral("Entre Havre y Nápoles, frente a la glorieta"));
        QLineEdit *cp = panel->cmbCodigoPostal()->lineEdit();
        cp->selectAll();
        // The postal code is typed as key presses rather than set with setText, so the line edit's
        // key handling runs as it would for a user; selectAll makes the first key replace any
        // existing text. Qt::Key_0 + digitValue maps '6' to Key_6.
        for (const QChar digito : QStringLiteral("06600")) {
            QKeyEvent tecla(QEvent::KeyPress, Qt::Key_0 + digito.digitValue(), Qt::NoModifier, QString(digito));
            QCoreApplication::sendEvent(cp, &tecla);
        }
        ok &= guarda(&pagina, salida, QStringLiteral("direcciones-llena"));
        delete panel;
        Sistema::exePath = exePath;
    }
    {
        // The setup wizard: its four pages empty, then as a user fills them,
        // and the connection settings window.
        QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/Catalogos.db"),
                    programa.filePath(QStringLiteral("Catalogos.db")));
        Sistema::exePath = programa.path() + QLatin1Char('/');
        TDialogosGrabados &dialogos = instalaDialogosGrabados();
        QDir().mkpath(programa.filePath(Constantes::DB_PATH));
        // The user database template is written out only if the resource is found.
        if (const auto plantilla = obtenRecurso(Constantes::RS_USRDB, Sistema::exePath))
            guardaStream(plantilla.get(), Sistema::exePath + Constantes::DB_USUARIOS);
        TFicheralLocalFrm registro;
        TConfiguracionFicheralFrm configuracion;
        // The connection settings window is captured on its own before the wizard is built, then
        // hidden.
        ok &= guarda(&configuracion, salida, QStringLiteral("configuracion-base-datos"));
        configuracion.hide();
        TWizardFrm wizard(&registro, &configuracion);
        // Both helpers look widgets up by object name; pagina switches the wizard to a page and
        // captures it in one step.
        const auto edit = [&](const char *n) { return wizard.findChild<QLineEdit *>(QString::fromLatin1(n)); };
        const auto pagina = [&](TWizardFrm::Pagina p, const QString &nombre) {
            wizard.seleccionaPagina(p);
            ok &= guarda(&wizard, salida, nombre);
        };
        wizard.regresa();
        pagina(TWizardFrm::PaginaPerfil, QStringLiteral("wizard-perfil"));
        pagina(TWizardFrm::PaginaEmpresa, QStringLiteral("wizard-empresa"));

        edit("EdCorreoElectronico")->setText(QStringLiteral("ana.lopez@ocelote.mx"));
        edit("EdContrasena")->setText(QStringLiteral("secreta"));
        edit("EdRepetirContrasena")->setText(QStringLiteral("secreta"));
        edit("EdNombre")->setText(QStringLiteral("Ana"));
        edit("EdApellidoPaterno")->setText(QStringLiteral("López"));
        edit("EdApellidoMaterno")->setText(QStringLiteral("Núñez"));
        QLabel *agregar = wizard.findChild<QLabel *>(QStringLiteral("TxAgregarTelefono"));
        // Two release events at (2, 2) on the "add phone" label, with no press before them;
        // afterwards the fields numbered 1 and 2 are filled.
        for (int i = 0; i < 2; ++i) {
            QMouseEvent clic(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(agregar, &clic);
        }
        edit("EdNumero1")->setText(QStringLiteral("55 5207 1234"));
        wizard.findChild<QComboBox *>(QStringLiteral("CmbTipo1"))->setCurrentIndex(2);
        edit("EdExtension1")->setText(QStringLiteral("104"));
        edit("EdNumero2")->setText(QStringLiteral("55 3120 9876"));
        wizard.findChild<QComboBox *>(QStringLiteral("CmbTipo2"))->setCurrentIndex(3);
        pagina(TWizardFrm::PaginaPerfil, QStringLiteral("wizard-perfil-lleno"));

        edit("EdNombreEmpresa")->setText(QStringLiteral("Accem Servicios"));
        const QString certs = QStringLiteral(TABULO_TESTDATA "/certs/csd/");
        // Each path is handed to the recorded dialogs just before the search action that asks for
        // a file is triggered: the .cer for button 2, the .key for button 1.
        dialogos.siguienteArchivo(certs + QStringLiteral("CSD01_AAA010101AAA.cer"));
        wizard.findChild<QAction *>(QStringLiteral("SearchEditButton2"))->trigger();
        dialogos.siguienteArchivo(certs + QStringLiteral("CSD01_AAA010101AAA.key"));
        wizard.findChild<QAction *>(QStringLiteral("SearchEditButton1"))->trigger();
        edit("EdCSDPass")->setText(QStringLiteral("12345678a"));
        TDireccionesFrm *panel = TDireccionesFrm::compartido();
        panel->edCalle()->setText(QStringLiteral("Paseo de la Reforma"));
        panel->edNoExterior()->setText(QStringLiteral("222"));
        QLineEdit *cp = panel->cmbCodigoPostal()->lineEdit();
        cp->selectAll();
        for (const QChar digito : QStringLiteral("06600")) {
            QKeyEvent tecla(QEvent::KeyPress, Qt::Key_0 + digito.digitValue(), Qt::NoModifier, QString(digito));
            QCoreApplication::sendEvent(cp, &tecla);
        }
        wizard.findChild<QComboBox *>(QStringLiteral("CmbRegimen"))->setCurrentIndex(1);
        pagina(TWizardFrm::PaginaEmpresa, QStringLiteral("wizard-empresa-llena"));

        wizard.regresa();
        pagina(TWizardFrm::PaginaLoggin, QStringLiteral("wizard-ingreso-vacio"));
        const QStringList empresas = {QStringLiteral("AAA010101AAA|ACCEM SERVICIOS EMPRESARIALES SC"),
                                      QStringLiteral("CACX7605101P8|XOCHILT CASAS CHAVEZ"),
                                      QStringLiteral("EKU9003173C9|ESCUELA KEMPER URGATE")};
        // Each entry is "RFC|name": section 1 gives the name, section 0 the RFC, stored as a
        // SQLite login entry.
        for (const QString &e : empresas)
            registro.usuarioLogginInsert({QString(), e.section(QLatin1Char('|'), 1), e.section(QLatin1Char('|'), 0, 0),
                                          Constantes::DB_SQLITE, QString(), QString(), QString(), QStringLiteral("x"),
                                          QString()});
        wizard.regresa();
        // After regresa, the radio button for an entry is found by an object name equal to its
        // RFC.
        wizard.findChild<QRadioButton *>(QStringLiteral("CACX7605101P8"))->click();
        edit("EdCorreoElectronicoLoggin")->setText(QStringLiteral("ana.lopez@ocelote.mx"));
        edit("EdPasswordLoggin")->setText(QStringLiteral("secreta"));
        pagina(TWizardFrm::PaginaLoggin, QStringLiteral("wizard-ingreso"));
        wizard.findChild<QLabel *>(QStringLiteral("TxRecuperaEmail"))->setText(QStringLiteral("ana.lopez@ocelote.mx"));
        pagina(TWizardFrm::PaginaRecupera, QStringLiteral("wizard-recupera"));
        // The shared panel is taken out of its parent before it is deleted.
        panel->setParent(nullptr);
        delete panel;
    }
    {
        // The XML import dialog: its data face filled in, then its progress face
        // part-way through an import.
        Sistema::exePath = programa.path() + QLatin1Char('/');
        // A brand name is set only if none is present.
        if (Sistema::marca.isEmpty())
            Sistema::marca = QStringLiteral("Ocelote");
        TFicheralLocalFrm registroImportacion;
        TImportarXMLFrm importacion(registroImportacion);
        importacion.initDatosXML();
        importacion.findChild<QLineEdit *>(QStringLiteral("EdEmail"))->setText(QStringLiteral("ana.lopez@ocelote.mx"));
        importacion.findChild<QLineEdit *>(QStringLiteral("EdPass"))->setText(QStringLiteral("secreta"));
        importacion.findChild<QLineEdit *>(QStringLiteral("EdRepitePass"))->setText(QStringLiteral("secreta"));
        ok &= guarda(&importacion, salida, QStringLiteral("importar-datos"));
        importacion.initProgresoXML();
        importacion.findChild<QLabel *>(QStringLiteral("TxNumeroXML"))->setText(QStringLiteral("37"));
        importacion.findChild<QLabel *>(QStringLiteral("TxTotalXML"))->setText(QStringLiteral("120"));
        auto *barra = importacion.findChild<QProgressBar *>(QStringLiteral("PBProgreso"));
        barra->setRange(0, 120);
        // 37 of 120, so the bar stands at about 31%.
        barra->setValue(37);
        ok &= guarda(&importacion, salida, QStringLiteral("importar-progreso"));
        importacion.hide();
    }
    {
        // The main window of a company with two branches and series, the
        // modules built with the program, the company list and the profile.
        Sistema::exePath = programa.path() + QLatin1Char('/');
        QDir().mkpath(programa.filePath(QStringLiteral("Plugins")));
        // The module libraries are copied into the scratch Plugins folder, not linked.
        for (const QString &modulo :
             {QStringLiteral("Facturacion.so"), QStringLiteral("Respaldos.so"), QStringLiteral("Clientes.so"),
              QStringLiteral("Productos.so"), QStringLiteral("Reportes.so")})
            QFile::copy(QStringLiteral(TABULO_PROGRAM_DIR "/Plugins/") + modulo,
                        programa.filePath(QStringLiteral("Plugins/") + modulo));
        TFicheralLocalFrm registro;
        TConfiguracionFicheralFrm configuracion;
        TWizardFrm wizard(&registro, &configuracion);
        TDatosEmpresaNueva d;
        d.email = QStringLiteral("ana.lopez@ocelote.mx");
        d.password = QStringLiteral("secreta");
        d.nombre = QStringLiteral("Ana");
        d.apellidoPaterno = QStringLiteral("López");
        d.nombreEmpresa = QStringLiteral("Ocelote Servicios");
        d.rfc = QStringLiteral("OCE010101AB1");
        d.razon = QStringLiteral("OCELOTE SERVICIOS EMPRESARIALES SA DE CV");
        TParametrosConexion p;
        p.motor = Constantes::DB_SQLITE;
        p.base = programa.filePath(QStringLiteral("db/OCE010101AB1/CFDIDB.FDB"));
        try {
            // The company is created and its creation connection closed, then the login below
            // opens the session; any failure ends the program with 1, since the main window needs
            // a company.
            CreaEmpresa::creaEmpresa(d, nullptr, p, registro).conexion->cierra();
            Ingreso::TResultado r = Ingreso::ingresa(d.rfc, d.email, d.password, registro);
            if (!r.exito())
                throw TError(r.mensajes.join(QLatin1Char(' ')));
            Ingreso::abreSesion(std::move(r));
            TConexionSesion &c = *Sistema::Conexion;
            TSucursal norte;
            norte.setNombre(QStringLiteral("Sucursal Norte"));
            norte.setTipo(TSucursal::TIPO_SUCURSAL);
            norte.setIdnegociofk(Sistema::Negocio->getIdnegocio());
            const auto guardada = TSucursal::saveOrUpdate(norte, c);
            // The series go to the main office found by its legal name, or to the new branch if
            // that lookup returns nothing. F and FA are income series with F the default, NC is
            // for expenses, P for payments.
            const auto matriz = TSucursal::getByNombreAndNegocio(d.razon, Sistema::Negocio->getIdnegocio(), c);
            for (auto [serie, tipo, porDefecto] : {std::tuple{"F", "I", 1}, std::tuple{"FA", "I", 0},
                                                   std::tuple{"NC", "E", 1}, std::tuple{"P", "P", 1}}) {
                TSerie x;
                x.setSerie(QString::fromUtf8(serie));
                x.setTipodecomprobante(QString::fromUtf8(tipo));
                x.setIsdefault(porDefecto);
                x.setIdsucursalfk(matriz ? matriz->getIdsucursal() : guardada->getIdsucursal());
                TSerie::saveOrUpdate(x, c);
            }
        } catch (const std::exception &e) {
            QTextStream(stderr) << "no company for the main window: " << e.what() << "\n";
            return 1;
        }
        TMainFrm principal(registro, wizard);
        ok &= guarda(&principal, salida, QStringLiteral("principal"));
        const auto clic = [&](const QString &nombre) {
            if (auto *t = principal.findChild<TTexto *>(nombre))
                t->click(t);
        };
        // The entry whose text is the invoicing module's name is clicked first, before the
        // invoicing entries are clicked by object name.
        for (TTexto *t : principal.findChildren<TTexto *>())
            if (t->text() == Constantes::NOMBRE_FACTURACION)
                t->click(t);
        clic(QStringLiteral("GetVentanaFacturas_Nueva"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-factura"));
        clic(QStringLiteral("GetVentanaFacturas_Configuracion"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-configuracion-modulo"));
        clic(QStringLiteral("GetVentanaRespaldos"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-respaldos"));
        // Clients and products: empty, with rows, and the form showing its
        // messages next to the fields.
        clic(QStringLiteral("GetVentanaClientes"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-clientes"));
        clic(QStringLiteral("GetVentanaProductos"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-productos"));
        // Clients and products are added only after the empty-list shots, so the later "-lista"
        // shots show rows.
        try {
            const int empresa = Sistema::Negocio->getIdnegocio();
            for (const auto &[rfc, nombre, regimen, cp] :
                 {std::tuple{"URE180429TM6", "UNIVERSIDAD ROBOTICA ESPAÑOLA", "601", "86991"},
                  std::tuple{"CACX7605101P8", "Xochitl Casas Chavez", "612", "06600"},
                  std::tuple{"KIJ0906199R1", "KIJ, S.A DE C.V.", "601", "59820"}}) {
                Clientes::TDatosCliente k;
                k.rfc = QString::fromUtf8(rfc);
                k.nombre = QString::fromUtf8(nombre);
                k.regimen = QString::fromUtf8(regimen);
                k.codigoPostal = QString::fromUtf8(cp);
                k.usoCfdi = QStringLiteral("G03");
                // The mail address is built from the lower-cased RFC.
                k.correos = {QStringLiteral("facturas@") + k.rfc.toLower() + QStringLiteral(".mx")};
                Clientes::agrega(*Sistema::Conexion, empresa, k);
            }
            for (const auto &[descripcion, clave, unidad, valor] :
                 {std::tuple{"Licencia anual del sistema de facturación", "43232408", "H87", "1250.30"},
                  std::tuple{"Consultoría para la implantación", "81111500", "E48", "800.00"}}) {
                Productos::TDatosProducto p;
                p.descripcion = QString::fromUtf8(descripcion);
                p.claveProdServ = QString::fromUtf8(clave);
                p.claveUnidad = QString::fromUtf8(unidad);
                // Unit key H87 gets the unit "Pieza"; any other gets "Servicio".
                p.unidad = p.claveUnidad == QLatin1String("H87") ? QStringLiteral("Pieza") : QStringLiteral("Servicio");
                p.valorUnitario = QString::fromUtf8(valor);
                p.objetoImp = QStringLiteral("02");
                p.iva = QStringLiteral("0.16");
                Productos::agrega(*Sistema::Conexion, empresa, p);
            }
        } catch (const std::exception &e) {
            QTextStream(stderr) << "no clients or products: " << e.what() << "\n";
            return 1;
        }
        // Like clic, these helpers silently skip a widget that is not found.
        const auto boton = [&](const char *nombre) {
            if (auto *b = principal.findChild<QPushButton *>(QString::fromLatin1(nombre)))
                b->click();
        };
        const auto escribe = [&](const char *nombre, const QString &texto) {
            if (auto *e = principal.findChild<QLineEdit *>(QString::fromLatin1(nombre)))
                e->setText(texto);
        };
        clic(QStringLiteral("GetVentanaClientes"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-clientes-lista"));
        boton("BtAgregarCliente");
        escribe("EdRfcCliente", QStringLiteral("EKU9003173C8"));
        escribe("EdNombreCliente", QStringLiteral("Escuela Kemper Urgate"));
        escribe("EdCodigoPostalCliente", QStringLiteral("00000"));
        // The form is saved with these values and captured straight away, so its messages show
        // next to the fields.
        boton("BtGuardarCliente");
        ok &= guarda(&principal, salida, QStringLiteral("principal-clientes-formulario"));
        clic(QStringLiteral("GetVentanaProductos"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-productos-lista"));
        boton("BtAgregarProducto");
        escribe("EdDescripcionProducto", QStringLiteral("Soporte mensual"));
        escribe("EdClaveProducto", QStringLiteral("8111"));
        escribe("EdClaveUnidadProducto", QStringLiteral("E48"));
        escribe("EdValorProducto", QStringLiteral("1,500"));
        boton("BtGuardarProducto");
        ok &= guarda(&principal, salida, QStringLiteral("principal-productos-formulario"));
        {
            // "Consultar" of the invoicing module: stamped documents of the
            // company's clients, one left "por timbrar" (so "Reintentar" shows)
            // and one given up, the first one chosen.
            struct Documento {
                const char *folio;
                const char *uuid;
                const char *rfc;
                const char *total;
                QDateTime fecha;
                int estatus;
            };
            // Folios 4 and 5 have no UUID and carry the discarded and "por timbrar" states; all
            // the others are active.
            const QList<Documento> documentos{
                {"1", "5FB2822E-396D-4725-8521-CDC4BDD20CCF", "URE180429TM6", "2900.70",
                 QDateTime(QDate(2025, 3, 3), QTime(10, 12)), TComprobante::ESTADO_FACTURA_ACTIVA},
                {"2", "C2832671-DA6D-11EF-A83D-00155D012007", "CACX7605101P8", "928.00",
                 QDateTime(QDate(2025, 3, 5), QTime(17, 40)), TComprobante::ESTADO_FACTURA_ACTIVA},
                {"3", "0B8E2E3A-4C1F-4F7B-9D2E-61A7C3B5E9F0", "KIJ0906199R1", "13920.00",
                 QDateTime(QDate(2025, 3, 7), QTime(9, 5)), TComprobante::ESTADO_FACTURA_ACTIVA},
                {"4", "", "URE180429TM6", "1160.00", QDateTime(QDate(2025, 3, 8), QTime(12, 30)),
                 TComprobante::ESTADO_FACTURA_DESCARTADA},
                {"5", "", "CACX7605101P8", "580.00", QDateTime(QDate(2025, 3, 10), QTime(11, 15)),
                 TComprobante::ESTADO_FACTURA_POR_TIMBRAR},
                {"6", "7A1C9E44-2B3D-4E5F-8A6B-9C0D1E2F3A4B", "KIJ0906199R1", "34800.00",
                 QDateTime(QDate(2025, 3, 11), QTime(16, 50)), TComprobante::ESTADO_FACTURA_ACTIVA},
            };
            for (const Documento &d : documentos) {
                TComprobante c;
                c.setIdnegociofk(Sistema::Negocio->getIdnegocio());
                c.setUuid(QString::fromLatin1(d.uuid));
                c.setSerie(QStringLiteral("F"));
                c.setFolio(QString::fromLatin1(d.folio));
                c.setTotal(QString::fromLatin1(d.total));
                c.setMoneda(QStringLiteral("MXN"));
                c.setFechacreacion(d.fecha);
                c.setEstatus(d.estatus);
                c.setRfcreceptor(QString::fromLatin1(d.rfc));
                c.setTipocomprobante(TComprobante::TIPO_COMP_33_INGRESO);
                // A failed save ends the program with 1 and prints the connection's last error.
                if (!TComprobante::saveOrUpdate(c, *Sistema::Conexion)) {
                    QTextStream(stderr) << "no documents for Consultar: " << Sistema::Conexion->ultimoError() << "\n";
                    return 1;
                }
            }
            clic(QStringLiteral("GetVentanaFacturas_Consulta"));
            if (auto *lista = principal.findChild<QTableWidget *>(QStringLiteral("GrdDocumentos")))
                lista->selectRow(0);
            ok &= guarda(&principal, salida, QStringLiteral("principal-facturas-consulta"));
        }
        {
            // The reports module over those documents and the test data's
            // CFDI 3.3 and 4.0 samples, stored as the import stores them:
            // its list, the totals with their chart by month and by client,
            // payroll and payments.
            QDir muestras(QStringLiteral(TABULO_TESTDATA "/cfdi"));
            // Only v33-* and v40-* files are taken, sorted by name.
            for (const QString &nombre : muestras.entryList({QStringLiteral("v33-*.xml"), QStringLiteral("v40-*.xml")},
                                                            QDir::Files, QDir::Name)) {
                const QByteArray xml = [&] {
                    QFile f(muestras.filePath(nombre));
                    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                }();
                QDomDocument dom;
                try {
                    if (!dom.setContent(xml))
                        throw TError(QStringLiteral("no se leyó"));
                    // The root element's Version attribute picks the parser; anything but "4.0"
                    // goes to the 3.3 reader.
                    const bool v40 = dom.documentElement().attribute(QStringLiteral("Version")) == QLatin1String("4.0");
                    const Cfdv33::Comprobante c = v40 ? Cfdv40::getComprobante(dom) : Cfdv33::getComprobante(dom);
                    const Nomina12::Nomina nomina = MapeoNomina::obtieneNomina12(c);
                    TSaveComprobante guardado;
                    guardado.setConexion(Sistema::Conexion.get());
                    guardado.setNegocio(*Sistema::Negocio);
                    guardado.setXml(xml);
                    TTransaccion t(*Sistema::Conexion);
                    // Payroll data is passed only when the document holds some, and the save
                    // counts only once the transaction commits.
                    guardado.SaveBD(c, nomina.existe() ? &nomina : nullptr);
                    if (!t.commit())
                        throw TError(Sistema::Conexion->ultimoError());
                } catch (const std::exception &e) {
                    // A sample that fails is reported and left out, without clearing ok.
                    QTextStream(stdout) << "sample left out of the reports: " << nombre << ": " << e.what() << "\n";
                }
            }
            // Reads run on the module's own thread: a view is drawn once its
            // labels no longer say they are reading.
            const auto muestra = [&](const QString &nombre) {
                // Waits up to 60 s until all four page labels exist and none shows the
                // "consulting" text, and the status label exists and no longer shows
                // "calculating". A missing label keeps the wait going until it times out, and then
                // no capture is made.
                const bool leido = QTest::qWaitFor(
                    [&] {
                        const auto *estado = principal.findChild<QLabel *>(QStringLiteral("TxEstadoReportes"));
                        for (const char *pagina :
                             {"TxPaginaDocumentos", "TxPaginaNomina", "TxPaginaPagos", "TxPaginaPendientes"})
                            if (const auto *l = principal.findChild<QLabel *>(QString::fromLatin1(pagina));
                                !l || l->text() == Constantes::TEXTO_REPORTES_CONSULTANDO)
                                return false;
                        return estado && estado->text() != Constantes::TEXTO_REPORTES_CALCULANDO;
                    },
                    60000);
                if (!leido)
                    QTextStream(stdout) << "FAILED " << nombre << ".png: the reports kept reading\n";
                return leido && guarda(&principal, salida, nombre);
            };
            const auto pestana = [&](const char *pagina) {
                auto *pestanas = principal.findChild<QTabWidget *>(QStringLiteral("TabReportes"));
                // The tab is switched only when both the tab widget and the page are found.
                if (auto *p = principal.findChild<QWidget *>(QString::fromLatin1(pagina)); pestanas && p)
                    pestanas->setCurrentWidget(p);
            };
            clic(QStringLiteral("GetVentanaReportes"));
            // A document chosen, so that its buttons show enabled.
            auto *panel = principal.findChild<QWidget *>(QStringLiteral("PnlReportes"));
            if (auto *lista = panel ? panel->findChild<QTableView *>(QStringLiteral("GrdDocumentos")) : nullptr) {
                // Waits until the list has at least two rows, then selects the second.
                if (QTest::qWaitFor([lista] { return lista->model()->rowCount() > 1; }, 60000))
                    lista->selectRow(1);
            }
            ok &= muestra(QStringLiteral("principal-reportes"));
            pestana("PgTotales");
            ok &= muestra(QStringLiteral("principal-reportes-totales"));
            if (auto *cliente = principal.findChild<QRadioButton *>(QStringLiteral("RbCliente")))
                cliente->click();
            ok &= muestra(QStringLiteral("principal-reportes-totales-clientes"));
            pestana("PgNomina");
            ok &= muestra(QStringLiteral("principal-reportes-nomina"));
            pestana("PgPagos");
            ok &= muestra(QStringLiteral("principal-reportes-pagos"));
            pestana("PgDocumentos");
        }
        {
            // The invoice window, empty and filled; the engine reads the SAT's
            // files of the program folder.
            for (const QString &archivo : {QStringLiteral("sat"), QStringLiteral("Catalogos.db")})
                QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/") + archivo, programa.filePath(archivo));
            TNuevaFacturaFrm factura({QStringLiteral("F"), QStringLiteral("FA")}, QStringLiteral("F"),
                                     QStringLiteral("I"), &principal);
            ok &= guarda(&factura, salida, QStringLiteral("factura-nueva"));
            const auto escribeEn = [&factura](const char *nombre, const QString &texto) {
                if (auto *e = factura.findChild<QLineEdit *>(QString::fromLatin1(nombre)))
                    e->setText(texto);
            };
            escribeEn("EdRfcReceptor", QStringLiteral("URE180429TM6"));
            escribeEn("EdNombreReceptor", QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA"));
            escribeEn("EdCpReceptor", QStringLiteral("86991"));
            escribeEn("EdCorreoReceptor", QStringLiteral("compras@ure.example"));
            if (auto *regimen = factura.findChild<QComboBox *>(QStringLiteral("CmbRegimenReceptor")))
                regimen->setCurrentIndex(regimen->findData(QStringLiteral("601")));
            if (auto *t = factura.findChild<QTableWidget *>(QStringLiteral("TblConceptos"))) {
                for (const auto &[columna, texto] :
                     {std::pair{0, "43232408"}, std::pair{1, "LIC-ANUAL"}, std::pair{2, "2"}, std::pair{3, "H87"},
                      std::pair{4, "Licencia anual del sistema de facturación"}, std::pair{5, "1250.30"}})
                    t->item(0, columna)->setText(QString::fromUtf8(texto));
                // The button adds row 1, which is filled next. Column 1 of that row stays empty,
                // and its tax combo in column 7 is set to index 4.
                factura.findChild<QPushButton *>(QStringLiteral("BtAgregarConcepto"))->click();
                for (const auto &[columna, texto] : {std::pair{0, "81111500"}, std::pair{2, "1"}, std::pair{3, "E48"},
                                                     std::pair{4, "Consultoría para la implantación"},
                                                     std::pair{5, "8000.00"}, std::pair{6, "500.00"}})
                    t->item(1, columna)->setText(QString::fromUtf8(texto));
                if (auto *impuestos = qobject_cast<QComboBox *>(t->cellWidget(1, 7)))
                    impuestos->setCurrentIndex(4);
            }
            ok &= guarda(&factura, salida, QStringLiteral("factura-llena"));
            // The code-search dialog is held by the returned pointer and lives until the block
            // ends.
            const auto unidades = TClaveSatFrm::deUnidades(QStringLiteral("kilo"), &factura);
            ok &= guarda(unidades.get(), salida, QStringLiteral("factura-clave-unidad"));
            unidades->hide();
            factura.hide();
            // A credit note of an invoice: its lines to return, or an amount.
            TCapturaFactura devolucion;
            devolucion.tipoDeComprobante = QStringLiteral("E");
            devolucion.formaPago = QStringLiteral("03");
            devolucion.metodoPago = QStringLiteral("PUE");
            devolucion.receptor = {QStringLiteral("URE180429TM6"),
                                   QStringLiteral("UNIVERSIDAD ROBOTICA ESPAÑOLA"),
                                   QStringLiteral("601"),
                                   QStringLiteral("86991"),
                                   QStringLiteral("G02"),
                                   {},
                                   {},
                                   {}};
            devolucion.tipoRelacion = QStringLiteral("01");
            // The credit note refers back to folio 1 of the documents stored above, by its UUID.
            devolucion.uuidsRelacionados = QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF");
            TConceptoCaptura licencia{QStringLiteral("43232408"),
                                      QStringLiteral("LIC-ANUAL"),
                                      QStringLiteral("2"),
                                      QStringLiteral("H87"),
                                      QString(),
                                      QStringLiteral("Licencia anual del sistema"),
                                      QStringLiteral("1250.30"),
                                      QString(),
                                      0};
            devolucion.conceptos << licencia;
            // The discount variant copies the whole capture and replaces only its lines, so both
            // faces share the receiver and the relation.
            TCapturaFactura descuento = devolucion;
            descuento.conceptos = {TConceptoCaptura{
                QStringLiteral("84111506"), QString(), QStringLiteral("1"), QStringLiteral("ACT"), QString(),
                QStringLiteral("Descuento o bonificación"), QStringLiteral("300.00"), QString(), 0}};
            TNuevaFacturaFrm nota({QStringLiteral("NC")}, QStringLiteral("NC"), QStringLiteral("E"), &principal);
            nota.notaCredito(devolucion, descuento);
            ok &= guarda(&nota, salida, QStringLiteral("factura-nota-credito"));
            nota.hide();
            // A global invoice: the period and the sales tickets.
            TNuevaFacturaFrm global({QStringLiteral("F")}, QStringLiteral("F"), QStringLiteral("I"), &principal);
            TCapturaFactura ventas = CapturaFactura::global(QStringLiteral("42501"), QDate(2025, 3, 31));
            ventas.conceptos = {CapturaFactura::ticket(QStringLiteral("T-000101"), QStringLiteral("845.00")),
                                CapturaFactura::ticket(QStringLiteral("T-000102"), QStringLiteral("1290.50")),
                                CapturaFactura::ticket(QStringLiteral("T-000103"), QStringLiteral("312.00"))};
            global.global(ventas);
            ok &= guarda(&global, salida, QStringLiteral("factura-global"));
            global.hide();
        }
        clic(QStringLiteral("TxUserEmail"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-perfil"));
        // The company configuration, each section open in turn.
        clic(QStringLiteral("TxEditar"));
        ok &= guarda(&principal, salida, QStringLiteral("empresa"));
        // Each section is opened by clicking its title, and its picture is named "empresa-"
        // followed by that title's object name.
        for (const char *seccion : {"TxNombreNegocioTitulo", "TxTopCSDTiuloLeyenda", "TxTopDatosFiscalesTituloLeyenda",
                                    "TxTopLogoNegocioTituloLeyenda", "TxTopSeriesFoliosTituloLeyenda",
                                    "TxTopSucursalesTituloLeyenda", "TxUsuariosTituloLeyenda"}) {
            clic(QString::fromLatin1(seccion));
            ok &= guarda(&principal, salida, QStringLiteral("empresa-") + QString::fromLatin1(seccion));
        }
        // The branch dialog on the main office, and the series dialog.
        if (const auto &sucursales = Sistema::Negocio->getSucursales(); !sucursales.empty()) {
            TSucursalesFrm *dialogoSucursal = principal.empresa().sucursalesFrm();
            dialogoSucursal->inicializaEditar(*sucursales.front());
            ok &= guarda(dialogoSucursal, salida, QStringLiteral("empresa-sucursal"));
            dialogoSucursal->hide();
        }
        TSeriesFoliosFrm *dialogoSeries = principal.empresa().seriesFoliosFrm();
        dialogoSeries->inicializa();
        ok &= guarda(dialogoSeries, salida, QStringLiteral("empresa-series"));
        dialogoSeries->hide();
        clic(QStringLiteral("TxListaNegocios"));
        // The company list is a separate popup widget, so it is grabbed by itself rather than
        // through the main window.
        ok &= guarda(principal.popupNegocios(), salida, QStringLiteral("principal-lista-empresas"));
        principal.popupNegocios()->hide();
        clic(QStringLiteral("TxNuevaEmpresa"));
        ok &= guarda(&principal, salida, QStringLiteral("principal-nueva-empresa"));
        principal.limpiaVentanaPrincipalYSubmenu();
        // The page shown while the manifest is not signed.
        TCartaManifiestoFrm &carta = principal.cartaManifiesto();
        carta.inicializa();
        carta.resize(820, 420);
        ok &= guarda(&carta, salida, QStringLiteral("carta-manifiesto"));
        ok &= guardaImpresion(salida, QStringLiteral("factura-impresa"));
        ok &= guardaImpresion(salida, QStringLiteral("factura-vista-previa"), true);
        carta.hide();
        principal.hide();
        // The session opened at login is closed before the update block starts.
        Sistema::cerrarSesion();
    }
    {
        // Updates: the Updater as it searches, downloads (half-way), ends
        // well and fails, against a small server on loopback; then the
        // wizard with its update indicator shown.
        ServidorPrueba servidor;
        TSettings::guarda(Ajuste::ActualizacionDireccion, servidor.base() + QStringLiteral("/act/"));
        TSettings::guarda(Ajuste::ActualizacionPermiteHttp, true);
        // Served with status 200: the version history, in lines ending with CRLF.
        servidor.rutas.insert("/act/Versiones.txt",
                              {200,
                               QStringLiteral("Versión 1.0.0.1\r\n- Primera versión\r\nVersión 1.0.0.2\r\n- Nueva "
                                              "factura con complemento de pagos\r\n- Corrección de folios por "
                                              "serie\r\n- Respaldo más rápido\r\n")
                                   .toUtf8(),
                               true,
                               {},
                               {}});
        const auto zipDe = [&](const char *password) {
            const QByteArray ruta = QFile::encodeName(programa.filePath(QStringLiteral("a.zip")));
            int error = 0;
            zip_t *z = zip_open(ruta.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
            // 400,000 bytes following (i * 7919) % 251, e.g. 0, 138, …; the buffer is not handed
            // over to libzip (freep 0) and stays alive until zip_close has read it.
            QByteArray datos(400000, '\0');
            for (qsizetype i = 0; i < datos.size(); ++i)
                datos[i] = char((i * 7919) % 251);
            zip_source_t *fuente = zip_source_buffer(z, datos.constData(), zip_uint64_t(datos.size()), 0);
            const zip_int64_t i = zip_file_add(z, "Plugins/Notas.txt", fuente, ZIP_FL_ENC_UTF_8);
            // The single entry is AES-256 encrypted with the given password, and the whole archive
            // is read back from disk.
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, password);
            zip_close(z);
            QFile f(QString::fromUtf8(ruta));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        const QByteArray ruta = "/act/KMBUpdate-ESC.1.0.0.2.zip";
        // Published signed, as the Updater requires: a key of its own, trusted through the setting.
        const QString firma = QStringLiteral(TABULO_TESTDATA "/../../tools/firma-actualizacion.sh");
        const QString llave = programa.filePath(QStringLiteral("firma.pem"));
        QProcess genera;
        // The script run with --genera writes the private key to llave; its trimmed standard
        // output becomes the public-key setting.
        genera.start(firma, {QStringLiteral("--genera"), llave});
        ok &= genera.waitForFinished(60000) && genera.exitCode() == 0;
        TSettings::guarda(Ajuste::ActualizacionLlavePublica,
                          QString::fromLatin1(genera.readAllStandardOutput().trimmed()));
        // Writes the archive, signs it with the script into a .sig beside it, then serves both at
        // ruta and ruta.sig. The archive is sent in the given pieces; any failing step clears ok.
        const auto publica = [&](const QByteArray &zip, const QList<int> &trozos) {
            const QString archivo = programa.filePath(QStringLiteral("publicado.zip"));
            QFile f(archivo);
            ok &= f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(zip) == zip.size();
            f.close();
            QProcess firmado;
            firmado.start(firma, {archivo, llave});
            ok &= firmado.waitForFinished(60000) && firmado.exitCode() == 0;
            QFile sig(archivo + QStringLiteral(".sig"));
            ok &= sig.open(QIODevice::ReadOnly);
            servidor.rutas.insert(ruta, {200, zip, true, trozos, {}});
            servidor.rutas.insert(ruta + ".sig", {200, sig.readAll(), true, {}, {}});
        };
        QFile::link(QStringLiteral(TABULO_PROGRAM_DIR "/Tabulo"), programa.filePath(QStringLiteral("Tabulo")));
        TEstiloComponentesUpdaterFrm estilo;
        TUpdateFrm updater(estilo, programa.path());
        ok &= guarda(&updater, salida, QStringLiteral("updater"));
        updater.findChild<QPushButton *>(QStringLiteral("CornerButton1"))->click();
        ok &= guarda(&updater, salida, QStringLiteral("updater-buscada"));

        // Sent in pieces, so that the window is caught half-way.
        const QByteArray bueno = zipDe("Kolibri#Tango");
        // Eight pieces, each an eighth of the archive, so that the progress bar can be caught
        // part-way.
        publica(bueno, QList<int>(8, int(bueno.size() / 8)));
        auto *barra = updater.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        // The spy is attached before the download starts, so the end signal cannot be missed.
        QSignalSpy terminada(&updater, &TUpdateFrm::actualizacionTerminada);
        updater.findChild<QPushButton *>(QStringLiteral("CornerButton16"))->click();
        // Waits up to 20 s for the bar to reach 40 or for the update to end, whichever comes
        // first.
        ok &= QTest::qWaitFor([&] { return barra->value() >= 40 || !terminada.isEmpty(); }, 20000);
        ok &= guarda(&updater, salida, QStringLiteral("updater-progreso"));
        ok &= terminada.wait(20000);
        ok &= guarda(&updater, salida, QStringLiteral("updater-finalizado"));

        // A second archive with another password, published and signed the same way, for the run
        // captured as failed.
        publica(zipDe("otra"), {});
        updater.findChild<QPushButton *>(QStringLiteral("CornerButton1"))->click();
        // Cleared between the search and the download, so the wait below counts only this run's
        // end signal.
        terminada.clear();
        updater.findChild<QPushButton *>(QStringLiteral("CornerButton16"))->click();
        ok &= terminada.wait(20000);
        ok &= guarda(&updater, salida, QStringLiteral("updater-fallida"));
        updater.hide();

        const QString exePath = Sistema::exePath;
        Sistema::exePath = programa.path() + QLatin1Char('/');
        TFicheralLocalFrm registro;
        TConfiguracionFicheralFrm configuracion;
        TWizardFrm wizard(&registro, &configuracion);
        // The spy is attached before the wizard is shown; the capture waits up to 20 s for the
        // update-available signal.
        QSignalSpy disponible(&wizard, &TWizardFrm::actualizacionDisponible);
        wizard.regresa();
        wizard.show();
        ok &= disponible.wait(20000);
        ok &= guarda(&wizard, salida, QStringLiteral("wizard-actualizacion"));
        wizard.hide();
        Sistema::exePath = exePath;
    }
    // 0 only if every capture and step above succeeded.
    return ok ? 0 : 1;
}
