// Every window on a laptop's 1366 × 768 screen: whole, inside the free area,
// wherever it was designed larger. The screen is the offscreen platform's,
// configured to that size before the application starts.
#include "AjustePantalla.h"
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "EmpresaConSesion.h"
#include "EmpresaFrm.h"
#include "ImportarXMLFrm.h"
#include "MainFrm.h"
#include "SeriesFoliosFrm.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SucursalesFrm.h"
#include "Texto.h"
#include "WizardFrm.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

using namespace Constantes;

namespace {

const QString kRfc = QStringLiteral("AAA010101AAA");
const QString kEmail = QStringLiteral("ana@ocelote.mx");
const QString kPassword = QStringLiteral("secreta");

// The frame of a shown window lies inside the screen's free area.
bool completa(QWidget *ventana, QString *detalle)
{
    const QRect libre = ventana->screen()->availableGeometry();
    const QRect marco = ventana->frameGeometry();
    *detalle = QStringLiteral("%1: %2,%3 %4×%5 en %6×%7")
                   .arg(ventana->objectName())
                   .arg(marco.x())
                   .arg(marco.y())
                   .arg(marco.width())
                   .arg(marco.height())
                   .arg(libre.width())
                   .arg(libre.height());
    return libre.contains(marco);
}

} // namespace

class TstPantalla : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::EmpresaConSesion> m_empresa;
    std::unique_ptr<TConfiguracionFicheralFrm> m_configuracion;
    std::unique_ptr<TWizardFrm> m_wizard;

    void verifica(QWidget *ventana)
    {
        QVERIFY(QTest::qWaitForWindowExposed(ventana));
        QString detalle;
        QVERIFY2(completa(ventana, &detalle), qPrintable(detalle));
    }

    // A modal dialog checked while it runs, then closed.
    void verificaModal(QDialog *dialogo)
    {
        bool visto = false;
        QString detalle;
        QTimer::singleShot(0, dialogo, [&] {
            visto = QTest::qWaitForWindowExposed(dialogo) && completa(dialogo, &detalle);
            dialogo->reject();
        });
        dialogo->exec();
        QVERIFY2(visto, qPrintable(detalle));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
        AjustePantalla::instala();
        // The main window's test logs in by itself.
        m_empresa = std::make_unique<Soporte::EmpresaConSesion>(kRfc, kEmail, kPassword,
                                                                Soporte::EmpresaConSesion::Sesion::SinAbrir);
        QVERIFY2(m_empresa->lista(), qPrintable(m_empresa->error()));
        m_configuracion = std::make_unique<TConfiguracionFicheralFrm>();
        m_wizard = std::make_unique<TWizardFrm>(&m_empresa->registro(), m_configuracion.get());
        instalaDialogosGrabados();
    }
    void cleanupTestCase()
    {
        m_wizard.reset();
        m_empresa.reset();
    }

    // The wizard on each of its pages.
    void wizard_data()
    {
        QTest::addColumn<int>("pagina");
        QTest::newRow("perfil") << int(TWizardFrm::PaginaPerfil);
        QTest::newRow("empresa") << int(TWizardFrm::PaginaEmpresa);
        QTest::newRow("ingreso") << int(TWizardFrm::PaginaLoggin);
        QTest::newRow("recuperación") << int(TWizardFrm::PaginaRecupera);
    }
    void wizard()
    {
        QFETCH(int, pagina);
        m_wizard->seleccionaPagina(TWizardFrm::Pagina(pagina));
        m_wizard->show();
        verifica(m_wizard.get());
        m_wizard->hide();
    }

    // The main window, designed 1044 × 959, with the company view in it.
    void principal()
    {
        QVERIFY2(m_empresa->abreSesion(), qPrintable(m_empresa->error()));
        TMainFrm principal(m_empresa->registro(), *m_wizard);
        principal.show();
        verifica(&principal);
        // "Cerrar Sesión" and the company name are on the screen.
        for (const char *nombre : {"TxUser", "TxNombreEmpresa"}) {
            auto *control = principal.findChild<QWidget *>(QString::fromUtf8(nombre));
            QVERIFY(control);
            const QRect enPantalla(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(principal.screen()->availableGeometry().contains(enPantalla), nombre);
        }
        principal.findChild<TTexto *>(QStringLiteral("TxEditar"))->click(nullptr);
        verifica(&principal);
        Sistema::cerrarSesion();
    }

    // Dialogs, and Qt's own message boxes.
    void dialogos()
    {
        TSucursalesFrm sucursales;
        verificaModal(&sucursales);
        TSeriesFoliosFrm series;
        verificaModal(&series);
        TImportarXMLFrm importacion(m_empresa->registro(), m_wizard.get());
        importacion.initDatosXML();
        verificaModal(&importacion);
        // The import's summary, the longest message the program shows.
        QMessageBox caja(QMessageBox::NoIcon, QString(), QStringLiteral("Proceso Terminado\n").repeated(12),
                         QMessageBox::Ok);
        verificaModal(&caja);
    }

    // Whatever its designed size, a window is fitted and centred; one that
    // fits keeps its size and is only moved inside.
    void ajuste()
    {
        QWidget grande;
        grande.resize(2000, 1500);
        grande.move(-300, -200);
        grande.show();
        verifica(&grande);
        QWidget chica;
        chica.resize(400, 300);
        chica.move(1300, 700);
        chica.show();
        verifica(&chica);
        QCOMPARE(chica.size(), QSize(400, 300));
    }
};

int main(int argc, char *argv[])
{
    // A laptop's screen, before the platform starts.
    QTemporaryFile configuracion;
    if (!configuracion.open())
        return 1;
    configuracion.write(R"({"screens": [{"name": "portatil", "x": 0, "y": 0, "width": 1366, "height": 768}]})");
    configuracion.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configuracion.fileName()));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstPantalla prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_pantalla.moc"
