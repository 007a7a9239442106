// The connection settings window: its two engines, the connection test that
// lets "Guardar" through, what it hands to company creation, and where it
// opens.
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SoporteVentanas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace Constantes;

class TstConfiguracion : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TDialogosGrabados *m_dialogos = nullptr;
    std::unique_ptr<TConfiguracionFicheralFrm> m_frm;

    template <class T>
    T *control(const QString &nombre) const
    {
        return Soporte::control<T>(m_frm.get(), nombre);
    }
    QComboBox *motor() const { return control<QComboBox>(QStringLiteral("ComboBox1")); }
    QLineEdit *usuario() const { return control<QLineEdit>(QStringLiteral("Edit1")); }
    QLineEdit *password() const { return control<QLineEdit>(QStringLiteral("Edit2")); }
    QLineEdit *puerto() const { return control<QLineEdit>(QStringLiteral("Edit3")); }
    QLineEdit *servidor() const { return control<QLineEdit>(QStringLiteral("Edit4")); }
    QLineEdit *base() const { return control<QLineEdit>(QStringLiteral("Edit5")); }
    QPushButton *guardar() const { return control<QPushButton>(QStringLiteral("CornerButton1")); }
    QPushButton *cancelar() const { return control<QPushButton>(QStringLiteral("CornerButton2")); }
    QPushButton *probar() const { return control<QPushButton>(QStringLiteral("CornerButton3")); }

    QString rutaLocal(const QString &rfc) const
    {
        return m_dir.filePath(DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE);
    }

    void eligeMotor(const QString &texto)
    {
        const int i = motor()->findText(texto);
        QVERIFY(i >= 0);
        motor()->setCurrentIndex(i);
    }

    // What the user types into the server boxes.
    void llena(const QString &baseDeDatos)
    {
        const std::pair<QLineEdit *, QString> textos[] = {{usuario(), QStringLiteral(" ana ")},
                                                          {password(), QStringLiteral("secreta ")},
                                                          {puerto(), QStringLiteral("3306")},
                                                          {servidor(), QStringLiteral("servidor.local")},
                                                          {base(), baseDeDatos}};
        for (const auto &[caja, texto] : textos) {
            caja->clear();
            QTest::keyClicks(caja, texto);
            QCOMPARE(caja->text(), texto);
        }
    }

    // Local: the boxes read-only, no connection test, "Guardar" at hand, and
    // the company's own database file. Server: the boxes editable and empty,
    // "Guardar" only after a successful test.
    void compruebaModo(bool local)
    {
        for (QLineEdit *caja : {usuario(), password(), puerto(), servidor(), base()})
            QVERIFY2(caja->isReadOnly() == local, qPrintable(caja->objectName()));
        for (QLineEdit *caja : {usuario(), password(), puerto(), servidor()})
            QVERIFY2(caja->text().isEmpty(), qPrintable(caja->objectName()));
        QCOMPARE(base()->text(), local ? DB_SISTEMA_NOMBRE : QString());
        QCOMPARE(probar()->isVisibleTo(m_frm.get()), !local);
        QCOMPARE(guardar()->isEnabled(), local);
        QCOMPARE(m_frm->getMotorFicheral(), local ? DB_SQLITE : DB_MySQL);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Soporte::ajustesRapidos(m_dir.path());
        Sistema::exePath = m_dir.path() + QLatin1Char('/');
        m_dialogos = &instalaDialogosGrabados();
        QFile existe(m_dir.filePath(QStringLiteral("existe.fdb")));
        QVERIFY(existe.open(QIODevice::WriteOnly));
    }

    void init()
    {
        m_frm = std::make_unique<TConfiguracionFicheralFrm>();
        m_dialogos->mensajes.clear();
    }
    void cleanup() { m_frm.reset(); }

    // What company creation reads from a window that was never shown.
    void sinMostrar()
    {
        QCOMPARE(motor()->currentText(), CBD_LOCAL);
        QCOMPARE(motor()->count(), 2);
        QCOMPARE(motor()->itemText(1), DB_MySQL);
        compruebaModo(true);
        QCOMPARE(m_frm->getFicheral(QStringLiteral("AAA010101AAA")), rutaLocal(QStringLiteral("AAA010101AAA")));
        QCOMPARE(m_frm->getUsuario(), QString());
        QCOMPARE(m_frm->getPassword(), QString());
        QCOMPARE(m_frm->getServidor(), QString());
        QCOMPARE(m_frm->getPuerto(), QString());

        // The program folder without its trailing delimiter gives the same path.
        Sistema::exePath = m_dir.path();
        QCOMPARE(m_frm->getFicheral(QStringLiteral("AAA010101AAA")), rutaLocal(QStringLiteral("AAA010101AAA")));
        Sistema::exePath = m_dir.path() + QLatin1Char('/');
    }

    // Local and server mode, back and forth; the getters hand the typed
    // texts as they are, only the database name trimmed.
    void cambioDeMotor()
    {
        m_frm->show();
        compruebaModo(true);
        eligeMotor(DB_MySQL);
        compruebaModo(false);
        llena(QStringLiteral(" empresa "));
        QCOMPARE(m_frm->getMotorFicheral(), DB_MySQL);
        QCOMPARE(m_frm->getUsuario(), QStringLiteral(" ana "));
        QCOMPARE(m_frm->getPassword(), QStringLiteral("secreta "));
        QCOMPARE(m_frm->getPuerto(), QStringLiteral("3306"));
        QCOMPARE(m_frm->getServidor(), QStringLiteral("servidor.local"));
        QCOMPARE(m_frm->getFicheral(QStringLiteral("AAA010101AAA")), QStringLiteral("empresa"));

        eligeMotor(CBD_LOCAL);
        compruebaModo(true);
        QCOMPARE(m_frm->getFicheral(QStringLiteral("AAA010101AAA")), rutaLocal(QStringLiteral("AAA010101AAA")));
        eligeMotor(DB_MySQL);
        compruebaModo(false); // nothing typed before comes back
    }

    // "Cancelar" closes and keeps what was typed; showing again starts from Local.
    void cancelarYMostrarDeNuevo()
    {
        m_frm->show();
        eligeMotor(DB_MySQL);
        llena(QStringLiteral("empresa"));
        QTest::mouseClick(cancelar(), Qt::LeftButton);
        QVERIFY(!m_frm->isVisible());
        QCOMPARE(m_frm->result(), int(QDialog::Rejected));
        QCOMPARE(m_frm->getMotorFicheral(), DB_MySQL);
        QCOMPARE(m_frm->getServidor(), QStringLiteral("servidor.local"));
        QCOMPARE(m_frm->getFicheral(QStringLiteral("AAA010101AAA")), QStringLiteral("empresa"));

        m_frm->show();
        compruebaModo(true);
        QTest::mouseClick(guardar(), Qt::LeftButton);
        QVERIFY(!m_frm->isVisible());
        QCOMPARE(m_frm->result(), int(QDialog::Accepted));
    }

    // "Probar Conexión" with what the boxes hold. The list offers only
    // "Local" and "MySQL", and a MySQL server is not probed; adding an
    // engine to the list is how a test reaches the check of a database file
    // (the local engine's name) and the refusal of an unknown engine.
    void probarConexion_data()
    {
        QTest::addColumn<QString>("nombreMotor");
        QTest::addColumn<QString>("baseDeDatos");
        QTest::addColumn<bool>("exito");
        QTest::addColumn<QStringList>("mensajes");
        const QString existe = m_dir.filePath(QStringLiteral("existe.fdb"));
        const QString falta = m_dir.filePath(QStringLiteral("falta.fdb"));
        QTest::newRow("MySQL") << DB_MySQL << QStringLiteral("empresa") << true
                               << QStringList{MSG_INFORMATION_CONEXION_EXITO};
        QTest::newRow("archivo que existe")
            << DB_SQLITE << existe << true << QStringList{MSG_INFORMATION_CONEXION_EXITO};
        QTest::newRow("archivo que falta")
            << DB_SQLITE << falta << false << QStringList{ERR_EXISTE_NEGOCIO, MSG_ERROR_CONEXION};
        QTest::newRow("motor desconocido")
            << QStringLiteral("Oracle") << QStringLiteral("empresa") << false << QStringList{MSG_ERROR_CONEXION};
    }
    void probarConexion()
    {
        QFETCH(QString, nombreMotor);
        QFETCH(QString, baseDeDatos);
        QFETCH(bool, exito);
        QFETCH(QStringList, mensajes);
        m_frm->show();
        if (motor()->findText(nombreMotor) < 0)
            motor()->addItem(nombreMotor);
        eligeMotor(nombreMotor);
        llena(baseDeDatos);
        QVERIFY(!guardar()->isEnabled());
        QTest::mouseClick(probar(), Qt::LeftButton);
        QCOMPARE(m_dialogos->mensajes, mensajes);
        QCOMPARE(guardar()->isEnabled(), exito);
    }

    // A test that fails after one that succeeded takes "Guardar" away again.
    void fallaTrasExito()
    {
        m_frm->show();
        motor()->addItem(DB_SQLITE);
        eligeMotor(DB_SQLITE);
        const QString archivo = m_dir.filePath(QStringLiteral("se-borra.fdb"));
        QFile f(archivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        llena(archivo);
        QTest::mouseClick(probar(), Qt::LeftButton);
        QVERIFY(guardar()->isEnabled());
        QVERIFY(QFile::remove(archivo));
        QTest::mouseClick(probar(), Qt::LeftButton);
        QVERIFY(!guardar()->isEnabled());
        QCOMPARE(m_dialogos->mensajes,
                 QStringList({MSG_INFORMATION_CONEXION_EXITO, ERR_EXISTE_NEGOCIO, MSG_ERROR_CONEXION}));
    }

    // Every showing puts it in the middle of its screen, also after it was moved.
    void centradaEnLaPantalla()
    {
        m_frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
        QScreen *pantalla = m_frm->screen();
        QVERIFY(pantalla);
        QCOMPARE(m_frm->geometry().center(), pantalla->availableGeometry().center());

        m_frm->hide();
        m_frm->move(pantalla->availableGeometry().topLeft());
        m_frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
        QCOMPARE(m_frm->geometry().center(), pantalla->availableGeometry().center());
    }
};

QTEST_MAIN(TstConfiguracion)
#include "tst_configuracion.moc"
