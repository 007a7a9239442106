// What Qt itself shows is Spanish once the programs' start-up function has
// run: standard buttons, file dialogs, network errors, dates and numbers of
// the default locale. Qt's catalogue comes from qt6-translations-l10n, which
// tools/setup.sh installs; without it this fails, it is not skipped.
#include "Traducciones.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTranslator>
#include <QtTest>

#include <memory>

class TstTraducciones : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString motivo;
        QVERIFY2(instalaTraducciones(*qApp, &motivo), qPrintable(motivo));
        // A second call (a test, a restart of the windows) adds nothing.
        QVERIFY(instalaTraducciones(*qApp));
        QCOMPARE(qApp->findChildren<QTranslator *>().size(), 1);
    }

    void botonesEstandar()
    {
        QMessageBox caja;
        caja.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(caja.button(QMessageBox::Ok)->text(), QStringLiteral("Aceptar"));
        QCOMPARE(caja.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(caja.button(QMessageBox::Yes)->text(), QStringLiteral("&Sí"));
        QDialogButtonBox botones(QDialogButtonBox::Save | QDialogButtonBox::Close);
        QCOMPARE(botones.button(QDialogButtonBox::Save)->text(), QStringLiteral("Guardar"));
        QCOMPARE(botones.button(QDialogButtonBox::Close)->text(), QStringLiteral("Cerrar"));
    }

    void dialogoDeArchivos()
    {
        QFileDialog dialogo;
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        dialogo.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList botones;
        for (QAbstractButton *b : dialogo.findChild<QDialogButtonBox *>()->buttons())
            botones << b->text();
        botones.sort();
        QCOMPARE(botones, QStringList({QStringLiteral("&Abrir"), QStringLiteral("Cancelar")}));
        QVERIFY(!dialogo.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text().contains(QStringLiteral("Look")));
    }

    void fechasYNumerosDelLocalPorOmision()
    {
        QCOMPARE(QLocale(), QLocale(QLocale::Spanish, QLocale::Mexico));
        QCOMPARE(QLocale().toString(QDate(2027, 5, 18), QLocale::LongFormat),
                 QStringLiteral("martes, 18 de mayo de 2027"));
        QCOMPARE(QLocale().toString(1234567.891, 'f', 2), QStringLiteral("1,234,567.89"));
    }

    // The technical text after our own sentence comes in Spanish too.
    void erroresDeRed()
    {
        quint16 puerto = 0;
        {
            QTcpServer cerrado;
            QVERIFY(cerrado.listen(QHostAddress::LocalHost));
            puerto = cerrado.serverPort();
        }
        QNetworkAccessManager red;
        red.setProxy(QNetworkProxy::NoProxy);
        std::unique_ptr<QNetworkReply> respuesta(
            red.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(puerto)))));
        QEventLoop ciclo;
        connect(respuesta.get(), &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
        if (!respuesta->isFinished())
            ciclo.exec();
        QCOMPARE(respuesta->error(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(respuesta->errorString(), QStringLiteral("Conexión rechazada"));
    }
};

QTEST_MAIN(TstTraducciones)
#include "tst_traducciones.moc"
