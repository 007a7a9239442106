#include "Constantes.h"
#include "Dialogos.h"
#include "Errores.h"
#include "EstiloComponentesUpdaterFrm.h"
#include "ExtraeActualizacion.h"
#include "IdHTTPProgress.h"
#include "ListaVersiones.h"
#include "ResourcesKmb.h"
#include "ServidorPrueba.h"
#include "Settings.h"
#include "Soporte.h"
#include "UpdateFrm.h"
#include "UpdateHilo.h"
#include "VersionArchivo.h"

#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace Constantes;
using namespace Qt::StringLiterals;

namespace {

struct Entrada {
    QByteArray nombre;
    QByteArray datos;
    quint32 modo = 0; // Unix mode with its type bits; 0: none stored
};

// A real ZIP archive, each file encrypted with `password` (AES-256).
QByteArray archivoZip(const QList<Entrada> &entradas, const char *password = "Kolibri#Tango")
{
    QTemporaryDir dir;
    const QByteArray ruta = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
    int error = 0;
    zip_t *z = zip_open(ruta.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const Entrada &e : entradas) {
        zip_int64_t i;
        if (e.nombre.endsWith('/')) {
            i = zip_dir_add(z, e.nombre.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t *s = zip_source_buffer(z, e.datos.constData(), zip_uint64_t(e.datos.size()), 0);
            i = zip_file_add(z, e.nombre.constData(), s, ZIP_FL_ENC_UTF_8);
            zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, password);
        }
        if (e.modo)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, e.modo << 16);
    }
    zip_close(z);
    return Soporte::leeArchivo(QString::fromUtf8(ruta));
}

void escribe(const QString &ruta, const QByteArray &datos)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(datos);
}

// Only the changes in a row of values.
QList<int> sinRepetir(const QList<int> &valores)
{
    QList<int> r;
    for (int v : valores)
        if (r.isEmpty() || r.last() != v)
            r.append(v);
    return r;
}

// Every file below a folder, relative, with its bytes.
QMap<QString, QByteArray> contenido(const QString &carpeta)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        r.insert(QDir(carpeta).relativeFilePath(ruta), Soporte::leeArchivo(ruta));
    }
    return r;
}

const QString kArchivo = QStringLiteral("KMBUpdate-ESC.1.0.0.6.zip");
const QByteArray kRuta = "/updates/KMBUpdate-ESC.1.0.0.6.zip";

} // namespace

class TstUpdater : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_programa;
    std::unique_ptr<ServidorPrueba> m_servidor;
    TDialogosGrabados *m_dialogos = nullptr;

    QString programa(const QString &relativa = QString()) const
    {
        return relativa.isEmpty() ? m_programa->path() : m_programa->filePath(relativa);
    }

    // A pass of the worker for version 1.0.0.6; its outcome.
    QPair<bool, QString> pasada(QList<int> *progresos = nullptr)
    {
        TUpdateHilo hilo(QStringLiteral("1.0.0.6"), m_servidor->base() + QStringLiteral("/updates/"),
                         QStringLiteral("KMB"), programa());
        QSignalSpy terminado(&hilo, &TUpdateHilo::terminado);
        QSignalSpy progreso(&hilo, &TUpdateHilo::progreso);
        hilo.start();
        if (!QTest::qWaitFor([&] { return hilo.isFinished(); }, 20000))
            return {false, QStringLiteral("sin terminar")};
        QCoreApplication::processEvents();
        if (terminado.size() != 1)
            return {false, QStringLiteral("terminado %1 veces").arg(terminado.size())};
        if (progresos)
            for (const auto &p : progreso)
                progresos->append(p.at(0).toInt());
        return {terminado.at(0).at(0).toBool(), terminado.at(0).at(1).toString()};
    }

private slots:
    void init()
    {
        m_programa = std::make_unique<QTemporaryDir>();
        m_servidor = std::make_unique<ServidorPrueba>();
        TSettings::setCarpeta(programa());
        TSettings::guarda(Ajuste::ActualizacionDireccion, m_servidor->base() + QStringLiteral("/updates"));
        TSettings::guarda(Ajuste::ActualizacionLista, QStringLiteral("Versiones.txt"));
        TSettings::guarda(Ajuste::ActualizacionPermiteHttp, true);
        m_dialogos = &instalaDialogosGrabados();
    }

    // ── The version list ──

    void bloque_data()
    {
        QTest::addColumn<QByteArray>("lista");
        QTest::addColumn<QStringList>("bloque");
        QTest::newRow("versión con dos notas")
            << QByteArray("Versión 1.0.0.5\r\n- Arreglo\r\nVersión 1.0.0.6\r\n- Nueva factura\r\n- Corrección de "
                          "folios\r\n")
            << QStringList{u"Versión 1.0.0.6"_s, u"- Nueva factura"_s, u"- Corrección de folios"_s};
        QTest::newRow("líneas vacías entre notas")
            << QByteArray("Versión 1.0.0.6\n\n- Nueva factura\n\n\n- Corrección de folios\n\n")
            << QStringList{u"Versión 1.0.0.6"_s, u"- Nueva factura"_s, u"- Corrección de folios"_s};
        QTest::newRow("sin notas") << QByteArray("Versión 1.0.0.5\n- a\nVersión 1.0.0.6")
                                   << QStringList{u"Versión 1.0.0.6"_s};
        QTest::newRow("solo notas") << QByteArray("- a\n- b\n") << QStringList{};
        QTest::newRow("vacía") << QByteArray("\n\n") << QStringList{};
    }
    void bloque()
    {
        QFETCH(QByteArray, lista);
        QFETCH(QStringList, bloque);
        QCOMPARE(ListaVersiones::bloqueMasReciente(ListaVersiones::lineas(lista)), bloque);
    }

    void version_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("version");
        QTest::newRow("con espacio") << u"Versión 1.0.0.6"_s << u"1.0.0.6"_s;
        QTest::newRow("sin espacio") << u"1.0.0.6"_s << u"1.0.0.6"_s;
        QTest::newRow("espacio final") << u"Versión 1.0.0.6 "_s << u"1.0.0.6 "_s;
        QTest::newRow("dos espacios") << u"Versión  1.0.0.6"_s << u" 1.0.0.6"_s;
    }
    void version()
    {
        QFETCH(QString, linea);
        QFETCH(QString, version);
        QCOMPARE(ListaVersiones::versionDeLinea(linea), version);
    }

    void direccionesPermitidas()
    {
        QVERIFY(ListaVersiones::direccionPermitida(QUrl(u"https://a.mx/u/"_s)));
        QVERIFY(ListaVersiones::direccionPermitida(QUrl(u"http://127.0.0.1/u/"_s)));
        TSettings::guarda(Ajuste::ActualizacionPermiteHttp, false);
        QVERIFY(!ListaVersiones::direccionPermitida(QUrl(u"http://127.0.0.1/u/"_s)));
        QVERIFY(!ListaVersiones::direccionPermitida(QUrl(u"file:///etc/passwd"_s)));
        // By default the published address is HTTPS.
        QVERIFY(TSettings::porDefecto(Ajuste::ActualizacionDireccion).toString().startsWith(u"https://"_s));
    }

    // ── The resource library ──

    void bibliotecaDeRecursos()
    {
        QCOMPARE(getUpdatePath(), m_servidor->base() + QStringLiteral("/updates/"));
        QCOMPARE(getUpdateName(), u"Versiones.txt"_s);
        QCOMPARE(getSistema(), u"KMB"_s);
        const auto colores = getColores();
        for (const char *clave : {"Banner", "BannerGradiente", "TextoBlanco", "TextoSubtitulos"})
            QVERIFY2(colores.contains(QString::fromLatin1(clave)), clave);
        for (const QString &nombre : {u"LogoBanner"_s, u"bandera"_s}) {
            const auto flujo = getImage(nombre);
            QVERIFY(flujo);
            QVERIFY(!QImage::fromData(flujo->readAll()).isNull());
        }
        QVERIFY(!getImage(u"../LOGOBANNER"_s));
        QVERIFY(!getImage(u"NOEXISTE"_s));
    }

    // ── The installed version read from the executable ──

    void versionEmbebida()
    {
        QCOMPARE(versionDeArchivo(QStringLiteral(CON_VERSION_1005)), u"1.0.0.5"_s);
        QCOMPARE(versionDeArchivo(QStringLiteral(CON_VERSION_1006)), u"1.0.0.6"_s);
        QCOMPARE(versionDeArchivo(Soporte::carpetaPrograma() + QStringLiteral("/Tabulo")),
                 QStringLiteral(TABULO_VERSION));
        // This test program carries none; a text file is no executable.
        QCOMPARE(versionDeArchivo(QCoreApplication::applicationFilePath()), QString());
        escribe(programa(u"texto"_s), "Versión 1.0.0.6");
        QCOMPARE(versionDeArchivo(programa(u"texto"_s)), QString());
        QCOMPARE(versionDeArchivo(programa(u"no existe"_s)), QString());
    }

    // ── Progress of the download ──

    void porcentaje_data()
    {
        QTest::addColumn<qint64>("recibidos");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("esperado");
        QTest::newRow("333 de 1000") << qint64(333) << qint64(1000) << 33;
        QTest::newRow("666 de 1000") << qint64(666) << qint64(1000) << 67;
        QTest::newRow("1000 de 1000") << qint64(1000) << qint64(1000) << 100;
        QTest::newRow("media a par hacia abajo") << qint64(5) << qint64(1000) << 0;
        QTest::newRow("media a par hacia arriba") << qint64(15) << qint64(1000) << 2;
        QTest::newRow("media 12.5") << qint64(25) << qint64(200) << 12;
        QTest::newRow("sin total") << qint64(10) << qint64(0) << 0;
        QTest::newRow("grande") << qint64(3) << qint64(1) << 300;
    }
    void porcentaje()
    {
        QFETCH(qint64, recibidos);
        QFETCH(qint64, total);
        QFETCH(int, esperado);
        QCOMPARE(TIdHTTPProgress::porcentaje(recibidos, total), esperado);
    }

    void progresoPorTrozos_data()
    {
        QTest::addColumn<bool>("conLongitud");
        QTest::addColumn<QList<int>>("esperado");
        QTest::newRow("con longitud") << true << QList<int>{0, 33, 67, 100};
        // Without a length only the end of the transfer moves it.
        QTest::newRow("sin longitud") << false << QList<int>{0, 100};
    }
    void progresoPorTrozos()
    {
        QFETCH(bool, conLongitud);
        QFETCH(QList<int>, esperado);
        const QByteArray cuerpo(1000, 'x');
        m_servidor->rutas.insert("/a.bin", {200, cuerpo, conLongitud, {333, 333, 334}, {}});
        TIdHTTPProgress http;
        QList<int> valores;
        QList<qint64> tamanos;
        connect(&http, &TIdHTTPProgress::OnChange, this, [&] {
            valores.append(http.Progress());
            tamanos.append(http.BytesToTransfer());
        });
        const QString destino = programa(u"sub/carpeta/a.bin"_s);
        QVERIFY2(http.DownloadFile(QUrl(m_servidor->base() + u"/a.bin"_s), destino), qPrintable(http.errorString()));
        QCOMPARE(sinRepetir(valores), esperado);
        QCOMPARE(tamanos.first(), 0);
        if (conLongitud)
            QVERIFY(tamanos.contains(1000));
        else
            QVERIFY(!tamanos.contains(1000));
        QCOMPARE(http.BytesToTransfer(), 0);
        http.freeStream();
        QCOMPARE(Soporte::leeArchivo(destino), cuerpo);
    }

    void descargaSigueRedireccionesYRechazaErrores()
    {
        m_servidor->rutas.insert("/viejo", {302, {}, true, {}, "/nuevo"});
        m_servidor->rutas.insert("/nuevo", {200, "contenido", true, {}, {}});
        TIdHTTPProgress http;
        QVERIFY(http.DownloadFile(QUrl(m_servidor->base() + u"/viejo"_s), programa(u"r.bin"_s)));
        http.freeStream();
        QCOMPARE(Soporte::leeArchivo(programa(u"r.bin"_s)), QByteArray("contenido"));
        QCOMPARE(m_servidor->peticiones, (QList<QByteArray>{"/viejo", "/nuevo"}));

        // An error page is not the file: the earlier file stays, nothing partial.
        escribe(programa(u"e.bin"_s), "anterior");
        QVERIFY(!http.DownloadFile(QUrl(m_servidor->base() + u"/falta"_s), programa(u"e.bin"_s)));
        QVERIFY(!http.errorString().isEmpty());
        QCOMPARE(Soporte::leeArchivo(programa(u"e.bin"_s)), QByteArray("anterior"));
        QVERIFY(!QFileInfo::exists(programa(u"e.bin.part"_s)));
    }

    // ── The worker's pass ──

    void pasadaCompleta()
    {
        escribe(programa(u"Tabulo"_s), "viejo");
        escribe(programa(u"Plugins/Facturacion.so"_s), "viejo");
        escribe(programa(u"Tabulo.ini.extra"_s), "queda");
        const QByteArray zip = archivoZip({
            {"Tabulo", "nuevo ejecutable", 0100755},
            {"Plugins/", {}, 040755},
            {"Plugins/Facturacion.so", "nuevo modulo", 0100644},
            {"docs/notas/LEEME.txt", "léeme", 0},
        });
        m_servidor->rutas.insert(kRuta, {200, zip, true, {4096}, {}});
        QList<int> progresos;
        const auto [exito, mensaje] = pasada(&progresos);
        QVERIFY2(exito, qPrintable(mensaje));
        QCOMPARE(mensaje, MSG_ACTUALIZA_FINALIZADO);
        QCOMPARE(m_servidor->peticiones, QList<QByteArray>{kRuta});
        QCOMPARE(Soporte::leeArchivo(programa(u"Update/"_s + kArchivo)), zip);
        QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo"_s)), QByteArray("nuevo ejecutable"));
        QCOMPARE(Soporte::leeArchivo(programa(u"Plugins/Facturacion.so"_s)), QByteArray("nuevo modulo"));
        QCOMPARE(Soporte::leeArchivo(programa(u"docs/notas/LEEME.txt"_s)), u"léeme"_s.toUtf8());
        QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo.ini.extra"_s)), QByteArray("queda"));
        QVERIFY(QFileInfo(programa(u"Tabulo"_s)).permissions() & QFile::ExeOwner);
        QVERIFY(!(QFileInfo(programa(u"Plugins/Facturacion.so"_s)).permissions() & QFile::ExeOwner));
        // Nothing of the work folder stays.
        QCOMPARE(QDir(programa(u"Update"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{kArchivo});
        QVERIFY(!progresos.isEmpty());
        QCOMPARE(progresos.last(), 100);
    }

    void sinLongitudMuestraCero()
    {
        const QByteArray zip = archivoZip({{"a.txt", QByteArray(3000, 'a'), 0}});
        m_servidor->rutas.insert(kRuta, {200, zip, false, {100, 100}, {}});
        QList<int> progresos;
        const auto [exito, mensaje] = pasada(&progresos);
        QVERIFY2(exito, qPrintable(mensaje));
        QCOMPARE(sinRepetir(progresos), QList<int>{0});
    }

    // Refused archives change nothing in the program folder.
    void archivoRechazado_data()
    {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        const Entrada buena{"Tabulo", "nuevo", 0100755};
        QTest::newRow("contraseña equivocada")
            << archivoZip({buena, {"b.txt", "b", 0}}, "otra") << ERR_ACTUALIZA_CONTRASENA;
        QTest::newRow("página de error") << QByteArray("<html>Error</html>") << ERR_ACTUALIZA_ARCHIVO;
        QTest::newRow("sube de carpeta") << archivoZip({buena, {"../fuera.txt", "x", 0}})
                                         << ERR_ACTUALIZA_ENTRADA.arg(u"../fuera.txt"_s);
        QTest::newRow("en medio") << archivoZip({buena, {"Plugins/../../fuera.txt", "x", 0}})
                                  << ERR_ACTUALIZA_ENTRADA.arg(u"Plugins/../../fuera.txt"_s);
        QTest::newRow("absoluta") << archivoZip({buena, {"/tmp/fuera.txt", "x", 0}})
                                  << ERR_ACTUALIZA_ENTRADA.arg(u"/tmp/fuera.txt"_s);
        QTest::newRow("enlace") << archivoZip({buena, {"Lib", "/etc", 0120777}}) << ERR_ACTUALIZA_ENTRADA.arg(u"Lib"_s);
    }
    void archivoRechazado()
    {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        escribe(programa(u"Tabulo"_s), "viejo");
        const auto antes = contenido(programa());
        m_servidor->rutas.insert(kRuta, {200, cuerpo, true, {}, {}});
        const auto [exito, texto] = pasada();
        QVERIFY(!exito);
        QCOMPARE(texto, mensaje);
        auto despues = contenido(programa());
        QCOMPARE(despues.take(u"Update/"_s + kArchivo), cuerpo);
        QCOMPARE(despues, antes);
        QVERIFY(!QFileInfo::exists(QFileInfo(programa()).absolutePath() + u"/fuera.txt"_s));
        QCOMPARE(QDir(programa(u"Update"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{kArchivo});
    }

    // Sound archives whose files cannot all be put in place: a failure
    // between two moves, or a file where a folder goes. The program folder is
    // left exactly as it was, and nothing of the work stays below Update/.
    void reemplazoCortado_data()
    {
        QTest::addColumn<QString>("fallaEn");
        QTest::addColumn<QString>("ocupado");
        QTest::newRow("falla entre dos archivos") << u"Plugins/Facturacion.so"_s << QString();
        QTest::newRow("un archivo donde va una carpeta") << QString() << u"docs"_s;
    }
    void reemplazoCortado()
    {
        QFETCH(QString, fallaEn);
        QFETCH(QString, ocupado);
        escribe(programa(u"Tabulo"_s), "viejo");
        escribe(programa(u"Plugins/Facturacion.so"_s), "viejo");
        if (!ocupado.isEmpty())
            escribe(programa(ocupado), "un archivo");
        const auto antes = contenido(programa());
        const QByteArray zip = archivoZip({{"Tabulo", "nuevo", 0100755},
                                           {"Lib/nueva.so", "nueva", 0100644},
                                           {"Plugins/Facturacion.so", "nuevo modulo", 0100644},
                                           {"docs/notas/LEEME.txt", "léeme", 0}});
        m_servidor->rutas.insert(kRuta, {200, zip, true, {}, {}});
        ExtraeActualizacion::antesDeColocar = [fallaEn](const QString &nombre) {
            if (nombre == fallaEn)
                throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(nombre));
        };
        const auto [exito, texto] = pasada();
        ExtraeActualizacion::antesDeColocar = nullptr;
        QVERIFY(!exito);
        QVERIFY2(texto.startsWith(ERR_ACTUALIZA_INCOMPLETA.left(20)), qPrintable(texto));
        auto despues = contenido(programa());
        QCOMPARE(despues.take(u"Update/"_s + kArchivo), zip);
        QVERIFY(despues.take(u"Tabulo.log"_s).contains("incompleta")); // the reason, logged
        QCOMPARE(despues, antes);
        QVERIFY(!QFileInfo::exists(programa(u"Lib/nueva.so"_s)));
        QCOMPARE(QDir(programa(u"Update"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{kArchivo});
    }

    // A process killed while it replaced files left the old ones below
    // Update/: they are put back when the Updater starts again. One killed
    // while it removed them after a whole update left them renamed away: they
    // are removed, never put back. The work of a process still running is
    // left alone.
    void recuperaTrasCorte()
    {
        escribe(programa(u"Tabulo"_s), "nuevo");
        escribe(programa(u"Plugins/Facturacion.so"_s), "nuevo");
        escribe(programa(u"Lib/otra.so"_s), "nueva");
        escribe(programa(u"Update/.respaldo-2147483000/Tabulo"_s), "viejo");
        escribe(programa(u"Update/.respaldo-2147483000/Plugins/Facturacion.so"_s), "viejo");
        escribe(programa(u"Update/.extraccion-2147483000/Lib/x.so"_s), "x");
        escribe(programa(u"Update/.descarte-2147483001/Lib/otra.so"_s), "vieja");
        const QString propio = u"Update/.respaldo-"_s + QString::number(QCoreApplication::applicationPid());
        escribe(programa(propio + u"/Tabulo"_s), "de otra pasada");
        ExtraeActualizacion::recupera(programa());
        QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo"_s)), QByteArray("viejo"));
        QCOMPARE(Soporte::leeArchivo(programa(u"Plugins/Facturacion.so"_s)), QByteArray("viejo"));
        QCOMPARE(Soporte::leeArchivo(programa(u"Lib/otra.so"_s)), QByteArray("nueva"));
        QCOMPARE(QDir(programa(u"Update"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{propio.mid(7)});
    }

    void servidorInalcanzable()
    {
        quint16 puerto;
        {
            ServidorPrueba cerrado;
            puerto = cerrado.puerto();
        }
        m_servidor.reset();
        TUpdateHilo hilo(u"1.0.0.6"_s, u"http://127.0.0.1:%1/updates/"_s.arg(puerto), u"KMB"_s, programa());
        QSignalSpy terminado(&hilo, &TUpdateHilo::terminado);
        hilo.start();
        QVERIFY(QTest::qWaitFor([&] { return hilo.isFinished(); }, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(terminado.size(), 1);
        QVERIFY(!terminado.at(0).at(0).toBool());
        QVERIFY(terminado.at(0).at(1).toString().startsWith(ERR_ACTUALIZA_DESCARGA.arg(QString())));
        QVERIFY(!QFileInfo::exists(programa(u"Update/"_s + kArchivo)));
    }

    void servidorQueCierra()
    {
        // One pass, one request: the worker does not try again.
        m_servidor->rutas.insert(kRuta, {500, "fallo", true, {}, {}});
        const auto [exito, mensaje] = pasada();
        QVERIFY(!exito);
        QVERIFY(mensaje.startsWith(ERR_ACTUALIZA_DESCARGA.arg(QString())));
        QCOMPARE(m_servidor->peticiones.size(), 1);
    }

    void nombreDelArchivo()
    {
        QCOMPARE(TUpdateHilo::nombreArchivo(u"KMB"_s, u"1.0.0.6"_s), kArchivo);
        // Both name a file: nothing else passes.
        QCOMPARE(TUpdateHilo::nombreArchivo(u"KMB"_s, u"1.0.0.6/../../x"_s), QString());
        QCOMPARE(TUpdateHilo::nombreArchivo(u"KMB"_s, u"1.0.0.6 "_s), QString());
        QCOMPARE(TUpdateHilo::nombreArchivo(u"K/B"_s, u"1.0.0.6"_s), QString());
        TUpdateHilo hilo(u"../1.0.0.6"_s, m_servidor->base() + u"/updates/"_s, u"KMB"_s, programa());
        QSignalSpy terminado(&hilo, &TUpdateHilo::terminado);
        hilo.start();
        QVERIFY(hilo.wait(10000));
        QCOMPARE(terminado.size(), 1);
        QCOMPARE(terminado.at(0).at(1).toString(), ERR_ACTUALIZA_VERSION.arg(u"../1.0.0.6"_s));
        QVERIFY(m_servidor->peticiones.isEmpty());
    }

    void soloHttpsPorDefecto()
    {
        TSettings::guarda(Ajuste::ActualizacionPermiteHttp, false);
        m_servidor->rutas.insert(kRuta, {200, archivoZip({{"a", "a", 0}}), true, {}, {}});
        const auto [exito, mensaje] = pasada();
        QVERIFY(!exito);
        QVERIFY(mensaje.startsWith(ERR_ACTUALIZA_DIRECCION.section(QLatin1Char('"'), 0, 0)));
        QVERIFY(m_servidor->peticiones.isEmpty());
    }

    // ── The Updater's window ──

    void buscaActualizacion_data()
    {
        QTest::addColumn<QString>("tabulo");
        QTest::addColumn<QByteArray>("lista");
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<QStringList>("bloque");
        QTest::addColumn<QString>("ofrecida");
        QTest::addColumn<bool>("habilitado");
        const QByteArray lista = "Versión 1.0.0.5\r\n- Arreglo\r\nVersión 1.0.0.6\r\n- Nueva factura\r\n\r\n- "
                                 "Corrección de folios\r\n";
        const QStringList bloque{u"Versión 1.0.0.6"_s, u"- Nueva factura"_s, u"- Corrección de folios"_s};
        const QString v5 = QStringLiteral(CON_VERSION_1005);
        const QString v6 = QStringLiteral(CON_VERSION_1006);
        QTest::newRow("más nueva") << v5 << lista << u"1.0.0.5"_s << bloque << u"1.0.0.6"_s << true;
        QTest::newRow("la misma") << v6 << lista << u"1.0.0.6"_s << bloque << u"1.0.0.6"_s << false;
        QTest::newRow("espacio final, recortado") << v6 << QByteArray("Versión 1.0.0.6 \n") << u"1.0.0.6"_s
                                                  << QStringList{u"Versión 1.0.0.6 "_s} << u"1.0.0.6 "_s << false;
        QTest::newRow("sin espacio") << v5 << QByteArray("1.0.0.5\n- a\n1.0.0.6\n") << u"1.0.0.5"_s
                                     << QStringList{u"1.0.0.6"_s} << u"1.0.0.6"_s << true;
        QTest::newRow("más antigua") << v6 << QByteArray("Versión 1.0.0.5\n") << u"1.0.0.6"_s
                                     << QStringList{u"Versión 1.0.0.5"_s} << u"1.0.0.5"_s << true;
        QTest::newRow("Tabulo sin versión") << QString() << QByteArray("Versión 1.0.0.6\n") << QString()
                                            << QStringList{u"Versión 1.0.0.6"_s} << u"1.0.0.6"_s << true;
    }
    void buscaActualizacion()
    {
        QFETCH(QString, tabulo);
        QFETCH(QByteArray, lista);
        QFETCH(QString, instalada);
        QFETCH(QStringList, bloque);
        QFETCH(QString, ofrecida);
        QFETCH(bool, habilitado);
        if (tabulo.isEmpty())
            escribe(programa(u"Tabulo"_s), "#!/bin/sh\n");
        else
            QVERIFY(QFile::copy(tabulo, programa(u"Tabulo"_s)));
        m_servidor->rutas.insert("/updates/Versiones.txt", {200, lista, true, {}, {}});

        TEstiloComponentesUpdaterFrm estilo;
        TUpdateFrm ventana(estilo, programa());
        ventana.show();
        auto *actualizar = ventana.findChild<QPushButton *>(u"CornerButton16"_s);
        QCOMPARE(ventana.findChild<QLabel *>(u"Text3"_s)->text(), instalada);
        QVERIFY(!actualizar->isEnabled());
        QVERIFY(!ventana.findChild<QWidget *>(u"Text8"_s)->isVisible());

        ventana.findChild<QPushButton *>(u"CornerButton1"_s)->click();
        QCOMPARE(m_servidor->peticiones, QList<QByteArray>{"/updates/Versiones.txt"});
        QVERIFY(m_dialogos->mensajes.isEmpty());
        auto *lista1 = ventana.findChild<QListWidget *>(u"ListBox1"_s);
        QStringList mostrado;
        for (int i = 0; i < lista1->count(); ++i)
            mostrado << lista1->item(i)->text();
        QCOMPARE(mostrado, bloque);
        QCOMPARE(ventana.findChild<QLabel *>(u"Text7"_s)->text(), ofrecida);
        QCOMPARE(actualizar->isEnabled(), habilitado);
        QVERIFY(QFileInfo(programa(u"Update"_s)).isDir());
        QVERIFY(!QFileInfo::exists(programa(u"Update/Versiones.txt"_s)));
    }

    void busquedaFallidaConservaLoMostrado()
    {
        QVERIFY(QFile::copy(QStringLiteral(CON_VERSION_1005), programa(u"Tabulo"_s)));
        m_servidor->rutas.insert("/updates/Versiones.txt", {200, "Versión 1.0.0.6\n- a\n", true, {}, {}});
        TEstiloComponentesUpdaterFrm estilo;
        TUpdateFrm ventana(estilo, programa());
        ventana.show();
        auto *buscar = ventana.findChild<QPushButton *>(u"CornerButton1"_s);
        buscar->click();
        m_servidor->rutas.insert("/updates/Versiones.txt", {404, "no", true, {}, {}});
        buscar->click();
        QCOMPARE(m_dialogos->mensajes.size(), 1);
        QVERIFY(m_dialogos->mensajes.first().startsWith(ERR_ACTUALIZA_LISTA.arg(QString())));
        QCOMPARE(ventana.findChild<QLabel *>(u"Text7"_s)->text(), u"1.0.0.6"_s);
        QCOMPARE(ventana.findChild<QListWidget *>(u"ListBox1"_s)->count(), 2);
        m_servidor->rutas.insert("/updates/Versiones.txt", {200, "- solo notas\n", true, {}, {}});
        buscar->click();
        QCOMPARE(m_dialogos->mensajes.last(), ERR_ACTUALIZA_SIN_VERSION);
        QCOMPARE(ventana.findChild<QListWidget *>(u"ListBox1"_s)->count(), 2);
    }

    void actualizaDesdeLaVentana_data()
    {
        QTest::addColumn<bool>("buena");
        QTest::newRow("éxito") << true;
        QTest::newRow("contraseña equivocada") << false;
    }
    void actualizaDesdeLaVentana()
    {
        QFETCH(bool, buena);
        QVERIFY(QFile::copy(QStringLiteral(CON_VERSION_1005), programa(u"Tabulo"_s)));
        m_servidor->rutas.insert("/updates/Versiones.txt", {200, "Versión 1.0.0.6 \n- a\n", true, {}, {}});
        const QByteArray nuevoTabulo = Soporte::leeArchivo(QStringLiteral(CON_VERSION_1006));
        QVERIFY(!nuevoTabulo.isEmpty());
        const QByteArray zip = archivoZip({{"Plugins/Nuevo.so", "nuevo", 0}, {"Tabulo", nuevoTabulo, 0100755}},
                                          buena ? "Kolibri#Tango" : "otra");
        // Slow enough for a search to happen during the pass.
        m_servidor->rutas.insert(kRuta, {200, zip, true, {16, 16, 16}, {}});
        TEstiloComponentesUpdaterFrm estilo;
        TUpdateFrm ventana(estilo, programa());
        QSignalSpy terminada(&ventana, &TUpdateFrm::actualizacionTerminada);
        ventana.show();
        ventana.findChild<QPushButton *>(u"CornerButton1"_s)->click();
        auto *actualizar = ventana.findChild<QPushButton *>(u"CornerButton16"_s);
        QVERIFY(actualizar->isEnabled());
        actualizar->click();
        QVERIFY(!actualizar->isEnabled());
        QVERIFY(ventana.findChild<QWidget *>(u"Text8"_s)->isVisible());
        // A search meanwhile does not offer a second pass.
        ventana.findChild<QPushButton *>(u"CornerButton1"_s)->click();
        QVERIFY(!actualizar->isEnabled());
        QVERIFY(terminada.wait(20000));
        QCOMPARE(terminada.at(0).at(0).toBool(), buena);
        auto *estado = ventana.findChild<QLabel *>(u"Text11"_s);
        if (buena) {
            QCOMPARE(estado->text(), MSG_ACTUALIZA_FINALIZADO);
            QCOMPARE(ventana.findChild<QProgressBar *>(u"ProgressBar1"_s)->value(), 100);
            QCOMPARE(Soporte::leeArchivo(programa(u"Plugins/Nuevo.so"_s)), QByteArray("nuevo"));
            QVERIFY(m_dialogos->mensajes.isEmpty());
            // The installed version shown is the new one; it is not offered again.
            QCOMPARE(ventana.findChild<QLabel *>(u"Text3"_s)->text(), u"1.0.0.6"_s);
            ventana.findChild<QPushButton *>(u"CornerButton1"_s)->click();
            QVERIFY(!actualizar->isEnabled());
        } else {
            QCOMPARE(estado->toolTip(), ERR_ACTUALIZA_CONTRASENA);
            QVERIFY(estado->text() != MSG_ACTUALIZA_FINALIZADO);
            QCOMPARE(m_dialogos->mensajes, QStringList{ERR_ACTUALIZA_CONTRASENA});
            QVERIFY(!QFileInfo::exists(programa(u"Plugins/Nuevo.so"_s)));
        }
    }

    void estiloPorSistema()
    {
        TEstiloComponentesUpdaterFrm estilo;
        QCOMPARE(estilo.windowTitle(), u"Estilo"_s);
        QString codigo = u"QPL"_s;
        estilo.sistema = [&] { return codigo; };
        const QHash<QString, quint32> colores{{u"Banner"_s, 0xFF112233}, {u"BannerGradiente"_s, 0xFFFFFFFF}};
        QCOMPARE(estilo.getRectangleGradient(), QBrush(Qt::white));
        QCOMPARE(estilo.getBanner(colores), QBrush(QColor::fromRgba(0xFF112233)));
        QVERIFY(estilo.getButtonStyle().contains(u"#009c80"_s));
        codigo = u"KMB"_s;
        QCOMPARE(estilo.getRectangleGradient().gradient()->stops().first().second, QColor::fromRgba(0xFFE8ECED));
        QCOMPARE(estilo.getBanner(colores).gradient()->stops().first().second, QColor::fromRgba(0xFF112233));
        QVERIFY(estilo.getButtonStyle().contains(u"#fbbe00"_s));
        codigo = u"XYZ"_s;
        QCOMPARE(estilo.getButtonStyle(), QString());
        QCOMPARE(estilo.getBanner(colores).gradient()->stops().first().second, QColor(Qt::black));
        codigo = u"VSN"_s;
        QVERIFY(!estilo.getButtonStyle().isEmpty());
        QCOMPARE(estilo.getRectangleGradient().gradient()->stops().size(), 7);
    }
};

QTEST_MAIN(TstUpdater)
#include "tst_updater.moc"
