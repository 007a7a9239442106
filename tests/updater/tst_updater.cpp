#include "BloqueoPrograma.h"
#include "CandadoPrograma.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "Errores.h"
#include "EstiloComponentesUpdaterFrm.h"
#include "ExtraeActualizacion.h"
#include "FirmaActualizacion.h"
#include "IdHTTPProgress.h"
#include "ListaVersiones.h"
#include "Reemplazo.h"
#include "ResourcesKmb.h"
#include "ServidorPrueba.h"
#include "Settings.h"
#include "Soporte.h"
#include "UpdateFrm.h"
#include "UpdateHilo.h"
#include "VersionArchivo.h"

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace Constantes;
using namespace Qt::StringLiterals;

namespace {

struct Entrada {
    QByteArray nombre;
    QByteArray datos;
    quint32 modo = 0; // Unix mode with its type bits; 0: none stored
    bool cifrada = true;
};

// A real ZIP archive, each file encrypted with `password` (AES-256) unless
// the entry says otherwise.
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
            if (e.cifrada)
                zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, password);
        }
        if (e.modo)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, e.modo << 16);
    }
    zip_close(z);
    return Soporte::leeArchivo(QString::fromUtf8(ruta));
}

// The archive with the uncompressed size of entry `nombre` rewritten in its
// local header and in the central directory, both alike.
QByteArray declaraTamano(QByteArray zip, const QByteArray &nombre, quint32 tamano)
{
    const auto pon32 = [&](qsizetype en) {
        for (int b = 0; b < 4; ++b)
            zip[en + b] = char((tamano >> (8 * b)) & 0xFF);
    };
    const auto lee16 = [&](qsizetype en) { return int(quint8(zip.at(en))) | (int(quint8(zip.at(en + 1))) << 8); };
    for (qsizetype i = zip.indexOf("PK\x03\x04"); i >= 0; i = zip.indexOf("PK\x03\x04", i + 4))
        if (zip.mid(i + 30, lee16(i + 26)) == nombre)
            pon32(i + 22);
    for (qsizetype i = zip.indexOf("PK\x01\x02"); i >= 0; i = zip.indexOf("PK\x01\x02", i + 4))
        if (zip.mid(i + 46, lee16(i + 28)) == nombre)
            pon32(i + 24);
    return zip;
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

// Everything below a program folder but Update/ and the log: each entry's
// kind, permissions and bytes, or a link's target.
QMap<QString, QByteArray> estado(const QString &carpeta)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QString relativa = QDir(carpeta).relativeFilePath(ruta);
        if (relativa == UPDATE_PATH || relativa.startsWith(UPDATE_PATH + QLatin1Char('/'))
            || relativa == u"Tabulo.log"_s)
            continue;
        const QFileInfo info(ruta);
        const QByteArray permisos = QByteArray::number(int(info.permissions()), 16);
        if (info.isSymLink()) {
            char destino[4096];
            const ssize_t n = ::readlink(QFile::encodeName(ruta).constData(), destino, sizeof destino);
            r.insert(relativa, "enlace " + QByteArray(destino, qMax<ssize_t>(0, n)));
        } else if (info.isDir()) {
            r.insert(relativa, "carpeta " + permisos);
        } else {
            r.insert(relativa, "archivo " + permisos + ' ' + Soporte::leeArchivo(ruta));
        }
    }
    return r;
}

QStringList enUpdate(const QString &programa)
{
    return QDir(programa + QLatin1Char('/') + UPDATE_PATH)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The permission bits, as ls shows them.
int modo(const QString &ruta)
{
    struct stat st {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QString kArchivo = QStringLiteral("KMBUpdate-ESC.1.0.0.6.zip");
const QString kFirma = kArchivo + QStringLiteral(".sig");
const QByteArray kRuta = "/updates/KMBUpdate-ESC.1.0.0.6.zip";
const QByteArray kRutaFirma = kRuta + ".sig";

QString script()
{
    return QStringLiteral(TABULO_SOURCE_DIR "/tools/firma-actualizacion.sh");
}

// The release script, as a publisher runs it; its output, or empty on failure.
QByteArray ejecutaScript(const QStringList &argumentos)
{
    QProcess p;
    p.start(script(), argumentos);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << script() << argumentos << p.readAllStandardError();
        return {};
    }
    return p.readAllStandardOutput().trimmed();
}

// `datos` signed with the private key in `llave` by the release script.
QByteArray firma(const QByteArray &datos, const QString &llave)
{
    QTemporaryDir dir;
    const QString archivo = dir.filePath(kArchivo);
    escribe(archivo, datos);
    if (ejecutaScript({archivo, llave}).isEmpty())
        return {};
    return Soporte::leeArchivo(archivo + QStringLiteral(".sig"));
}

// ── Child processes: the test program run again with TST_HIJO ──

QString nombrePaso(Reemplazo::Paso paso)
{
    switch (paso) {
    case Reemplazo::Paso::Diario: return u"Diario"_s;
    case Reemplazo::Paso::AntesDeColocar: return u"AntesDeColocar"_s;
    case Reemplazo::Paso::Apartado: return u"Apartado"_s;
    case Reemplazo::Paso::Colocado: return u"Colocado"_s;
    case Reemplazo::Paso::Confirmado: return u"Confirmado"_s;
    case Reemplazo::Paso::Limpiando: return u"Limpiando"_s;
    }
    return {};
}

// Replaces the files of TST_PROGRAMA from Update/ as the Updater does, and
// is killed (SIGKILL) at the TST_VEZ-th step named TST_PASO, or at that
// step of the file TST_VEZ.
int reemplazaYMuere()
{
    const QString programa = qEnvironmentVariable("TST_PROGRAMA");
    const QString paso = qEnvironmentVariable("TST_PASO");
    const QString vez = qEnvironmentVariable("TST_VEZ");
    TSettings::setCarpeta(programa);
    int veces = 0;
    Reemplazo::alAvanzar = [&](Reemplazo::Paso p, const QString &nombre) {
        if (nombrePaso(p) == paso && (++veces == vez.toInt() || nombre == vez))
            ::kill(::getpid(), SIGKILL);
    };
    const TCandadoPrograma candado(programa);
    try {
        ExtraeActualizacion::extrae(candado, programa + QLatin1Char('/') + UPDATE_PATH + QLatin1Char('/') + kArchivo,
                                    ExtraeActualizacion::instaladas());
    } catch (const TError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

// Waits, saying "listo" once ready, until its standard input ends or it is
// killed: holding the lock of TST_PROGRAMA as Tabulo and tabulo-import do
// (TST_HIJO=candado; with TST_SOLO_CANDADO only the lock, as the Updater's
// pass; with TST_FINGE the lock file then names that text), or holding
// nothing (TST_HIJO=espera).
int espera(bool conCandado)
{
    const QString programa = qEnvironmentVariable("TST_PROGRAMA");
    // As Tabulo takes it, or as the Updater does for its pass.
    std::unique_ptr<TBloqueoPrograma> bloqueo;
    std::unique_ptr<TCandadoPrograma> candadoSolo;
    if (conCandado) {
        if (qEnvironmentVariableIsSet("TST_SOLO_CANDADO"))
            candadoSolo = std::make_unique<TCandadoPrograma>(programa);
        else
            bloqueo = std::make_unique<TBloqueoPrograma>(programa);
        if (bloqueo ? !bloqueo->tomado() : !candadoSolo->tomado())
            return 3;
        if (qEnvironmentVariableIsSet("TST_FINGE")) {
            QFile candado(programa + QLatin1Char('/') + TCandadoPrograma::nombreArchivo());
            if (!candado.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 4;
            candado.write(qgetenv("TST_FINGE"));
        }
    }
    std::fputs("listo\n", stdout);
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

int hijo(const QString &papel)
{
    if (papel == u"corte"_s)
        return reemplazaYMuere();
    return espera(papel == u"candado"_s);
}

// A child of this program in the role `papel`, on the program folder `programa`.
std::unique_ptr<QProcess> lanzaHijo(const QString &papel, const QString &programa,
                                    const QList<QPair<QString, QString>> &mas = {})
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(u"TST_HIJO"_s, papel);
    entorno.insert(u"TST_PROGRAMA"_s, programa);
    for (const auto &[clave, valor] : mas)
        entorno.insert(clave, valor);
    p->setProcessEnvironment(entorno);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {});
    return p;
}

// A child that waits: started and ready.
std::unique_ptr<QProcess> hijoListo(const QString &papel, const QString &programa,
                                    const QList<QPair<QString, QString>> &mas = {})
{
    auto p = lanzaHijo(papel, programa, mas);
    if (!p->waitForStarted(30000) || !p->waitForReadyRead(30000) || p->readLine().trimmed() != "listo")
        return nullptr;
    return p;
}

void mata(QProcess &p)
{
    p.kill(); // SIGKILL
    p.waitForFinished(30000);
}

} // namespace

class TstUpdater : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_programa;
    std::unique_ptr<ServidorPrueba> m_servidor;
    TDialogosGrabados *m_dialogos = nullptr;
    // Two key pairs made by the release script: the installation trusts the first.
    QTemporaryDir m_llaves;
    QString m_privada;
    QString m_otraPrivada;
    QString m_publica;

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

    // The archive of version 1.0.0.6 and its signature, on the server.
    void publica(const QByteArray &zip, const QList<int> &trozos = {}, bool conLongitud = true)
    {
        const QByteArray sig = firma(zip, m_privada);
        QCOMPARE(sig.size(), FirmaActualizacion::kTamanoFirma);
        m_servidor->rutas.insert(kRuta, {200, zip, conLongitud, trozos, {}});
        m_servidor->rutas.insert(kRutaFirma, {200, sig, true, {}, {}});
    }

    // A program folder as an update finds it, and the signed archive that
    // replaces three files (one of them a link), adds one beside them and
    // one in new folders, waiting in Update/ as a download leaves it.
    void preparaCorte(const QString &carpeta)
    {
        escribe(carpeta + u"/Tabulo"_s, "Tabulo 1.0.0.5");
        QFile::setPermissions(carpeta + u"/Tabulo"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        escribe(carpeta + u"/Plugins/Facturacion.so"_s, "Facturacion 1.0.0.5");
        escribe(carpeta + u"/Lib/ResourcesKmb.so"_s, "ResourcesKmb 1.0.0.5");
        QVERIFY(QFile::link(u"Lib/ResourcesKmb.so"_s, carpeta + u"/Resources.so"_s));
        if (carpeta != programa())
            QVERIFY(QFile::copy(TSettings::archivo(), carpeta + u"/Tabulo.ini"_s));
        const QByteArray zip = archivoZip({
            {"Tabulo", "Tabulo 1.0.0.6", 0100755},
            {"Plugins/Facturacion.so", "Facturacion 1.0.0.6", 0100644},
            {"Plugins/Nuevo.so", "Nuevo 1.0.0.6", 0100644},
            {"docs/", {}, 040755},
            {"docs/notas/LEEME.txt", "léeme", 0100644},
            {"Lib/ResourcesKmb.so", "ResourcesKmb 1.0.0.6", 0100644},
            {"Resources.so", "Resources 1.0.0.6", 0100644},
        });
        escribe(carpeta + u"/Update/"_s + kArchivo, zip);
        escribe(carpeta + u"/Update/"_s + kFirma, firma(zip, m_privada));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_llaves.isValid());
        m_privada = m_llaves.filePath(u"privada.pem"_s);
        m_otraPrivada = m_llaves.filePath(u"otra.pem"_s);
        m_publica = QString::fromLatin1(ejecutaScript({u"--genera"_s, m_privada}));
        QVERIFY(!ejecutaScript({u"--genera"_s, m_otraPrivada}).isEmpty());
        QCOMPARE(QByteArray::fromBase64(m_publica.toLatin1()).size(), FirmaActualizacion::kTamanoLlave);
        QCOMPARE(modo(m_privada), 0600);
        // The script refuses to write a new key over one.
        QVERIFY(ejecutaScript({u"--genera"_s, m_privada}).isEmpty());
        QCOMPARE(QString::fromLatin1(ejecutaScript({u"--publica"_s, m_privada})), m_publica);
    }

    void init()
    {
        m_programa = std::make_unique<QTemporaryDir>();
        m_servidor = std::make_unique<ServidorPrueba>();
        TSettings::setCarpeta(programa());
        TSettings::guarda(Ajuste::ActualizacionDireccion, m_servidor->base() + QStringLiteral("/updates"));
        TSettings::guarda(Ajuste::ActualizacionLista, QStringLiteral("Versiones.txt"));
        TSettings::guarda(Ajuste::ActualizacionPermiteHttp, true);
        TSettings::guarda(Ajuste::ActualizacionLlavePublica, m_publica);
        m_dialogos = &instalaDialogosGrabados();
    }

    void cleanup() { Reemplazo::alAvanzar = nullptr; }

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
        // The key that checks updates; its private half is not in this build.
        QCOMPARE(getUpdatePublicKey().size(), FirmaActualizacion::kTamanoLlave);
        TSettings::guarda(Ajuste::ActualizacionLlavePublica, QString());
        QCOMPARE(FirmaActualizacion::llaveInstalada().value_or(QByteArray()), getUpdatePublicKey());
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
        // Update/ as something else left it, open to others: made the owner's only.
        QVERIFY(QDir().mkdir(programa(u"Update"_s), QFile::Permissions(0x7755)));
        const QByteArray zip = archivoZip({
            {"Tabulo", "nuevo ejecutable", 0100755},
            {"Plugins/", {}, 040755},
            {"Plugins/Facturacion.so", "nuevo modulo", 0100644},
            {"docs/notas/LEEME.txt", "léeme", 0},
        });
        publica(zip, {4096});
        QList<int> progresos;
        const auto [exito, mensaje] = pasada(&progresos);
        QVERIFY2(exito, qPrintable(mensaje));
        QCOMPARE(mensaje, MSG_ACTUALIZA_FINALIZADO);
        // The signature first: without it the archive is not worth fetching.
        QCOMPARE(m_servidor->peticiones, (QList<QByteArray>{kRutaFirma, kRuta}));
        QCOMPARE(Soporte::leeArchivo(programa(u"Update/"_s + kArchivo)), zip);
        QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo"_s)), QByteArray("nuevo ejecutable"));
        QCOMPARE(Soporte::leeArchivo(programa(u"Plugins/Facturacion.so"_s)), QByteArray("nuevo modulo"));
        QCOMPARE(Soporte::leeArchivo(programa(u"docs/notas/LEEME.txt"_s)), u"léeme"_s.toUtf8());
        QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo.ini.extra"_s)), QByteArray("queda"));
        QVERIFY(QFileInfo(programa(u"Tabulo"_s)).permissions() & QFile::ExeOwner);
        QVERIFY(!(QFileInfo(programa(u"Plugins/Facturacion.so"_s)).permissions() & QFile::ExeOwner));
        // Nothing of the work stays; what stays is the owner's only.
        QCOMPARE(enUpdate(programa()), (QStringList{kArchivo, kFirma}));
        QCOMPARE(modo(programa(u"Update"_s)), 0700);
        QCOMPARE(modo(programa(u"Update/"_s + kArchivo)), 0600);
        QCOMPARE(modo(programa(u"Update/"_s + kFirma)), 0600);
        QVERIFY(!QFileInfo::exists(programa(TCandadoPrograma::nombreArchivo())));
        QVERIFY(!progresos.isEmpty());
        QCOMPARE(progresos.last(), 100);
    }

    void sinLongitudMuestraCero()
    {
        publica(archivoZip({{"a.txt", QByteArray(3000, 'a'), 0}}), {100, 100}, false);
        QList<int> progresos;
        const auto [exito, mensaje] = pasada(&progresos);
        QVERIFY2(exito, qPrintable(mensaje));
        QCOMPARE(sinRepetir(progresos), QList<int>{0});
    }

    // Only an archive signed with the installation's key is unpacked. The
    // signature is checked before anything else: every refused archive here
    // would also fail its password, and is refused for its signature. A
    // refused archive and its signature do not stay.
    void firmaDelArchivo_data()
    {
        QTest::addColumn<QString>("llave"); // actualizacion/llavePublica: the test's, the library's (empty), or this
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje"); // how the refusal begins; empty: installed
        QTest::newRow("buena") << u"de la prueba"_s << u"buena"_s << QString();
        QTest::newRow("de otra llave") << u"de la prueba"_s << u"otra llave"_s << ERR_ACTUALIZA_FIRMA;
        QTest::newRow("alterada") << u"de la prueba"_s << u"alterada"_s << ERR_ACTUALIZA_FIRMA;
        QTest::newRow("archivo cambiado tras firmar") << u"de la prueba"_s << u"cambiado"_s << ERR_ACTUALIZA_FIRMA;
        QTest::newRow("sin firma") << u"de la prueba"_s << u"falta"_s << ERR_ACTUALIZA_SIN_FIRMA.section(u'(', 0, 0);
        QTest::newRow("corta") << u"de la prueba"_s << u"corta"_s << ERR_ACTUALIZA_FIRMA;
        QTest::newRow("en base64") << u"de la prueba"_s << u"base64"_s << ERR_ACTUALIZA_FIRMA;
        // The library's key is not the test's: its private half is not here.
        QTest::newRow("llave de la biblioteca") << QString() << u"buena"_s << ERR_ACTUALIZA_FIRMA;
        QTest::newRow("llave configurada no válida") << u"AAAA"_s << u"buena"_s << ERR_ACTUALIZA_LLAVE;
    }
    void firmaDelArchivo()
    {
        QFETCH(QString, llave);
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        if (llave != u"de la prueba"_s)
            TSettings::guarda(Ajuste::ActualizacionLlavePublica, llave);
        escribe(programa(u"Tabulo"_s), "viejo");
        const auto antes = estado(programa());
        const bool instala = mensaje.isEmpty();
        const QByteArray zip = archivoZip({{"Tabulo", "nuevo", 0100755}}, instala ? "Kolibri#Tango" : "otra");
        QByteArray sig = firma(zip, caso == u"otra llave"_s ? m_otraPrivada : m_privada);
        QCOMPARE(sig.size(), FirmaActualizacion::kTamanoFirma);
        QByteArray servido = zip;
        if (caso == u"alterada"_s)
            sig[10] = char(sig.at(10) ^ 1);
        else if (caso == u"cambiado"_s)
            servido[servido.size() / 2] = char(servido.at(servido.size() / 2) ^ 1);
        else if (caso == u"corta"_s)
            sig.chop(1);
        else if (caso == u"base64"_s)
            sig = sig.toBase64();
        m_servidor->rutas.insert(kRuta, {200, servido, true, {}, {}});
        if (caso != u"falta"_s)
            m_servidor->rutas.insert(kRutaFirma, {200, sig, true, {}, {}});

        const auto [exito, texto] = pasada();
        QCOMPARE(exito, instala);
        if (instala) {
            QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo"_s)), QByteArray("nuevo"));
            QCOMPARE(enUpdate(programa()), (QStringList{kArchivo, kFirma}));
            return;
        }
        QVERIFY2(texto.startsWith(mensaje), qPrintable(texto));
        QCOMPARE(estado(programa()), antes);
        QCOMPARE(enUpdate(programa()), QStringList());
        if (caso == u"falta"_s)
            QCOMPARE(m_servidor->peticiones, QList<QByteArray>{kRutaFirma});
        if (mensaje == ERR_ACTUALIZA_LLAVE)
            QVERIFY(m_servidor->peticiones.isEmpty());
    }

    // Archives refused for what they hold, signed as published: nothing in
    // the program folder changes, and neither the archive nor its signature
    // stays. The largest size is 1 MiB here.
    void archivoRechazado_data()
    {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        const Entrada buena{"Tabulo", "nuevo", 0100755};
        const QByteArray dosMiB(2 << 20, '\0');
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
        QTest::newRow("entrada sin cifrar") << archivoZip({buena, {"Lib/otra.so", "sin cifrar", 0100644, false}})
                                            << ERR_ACTUALIZA_SIN_CIFRAR.arg(u"Lib/otra.so"_s);
        // Sizes: as the directory declares them, and as the bytes turn out.
        QTest::newRow("entrada mayor que el máximo")
            << archivoZip({buena, {"grande.bin", dosMiB, 0}}) << ERR_ACTUALIZA_TAMANO.arg(u"grande.bin"_s, u"1"_s);
        QTest::newRow("juntas mayores que el máximo")
            << archivoZip({buena, {"a.bin", QByteArray(600 << 10, '\0'), 0}, {"b.bin", QByteArray(600 << 10, 'b'), 0}})
            << ERR_ACTUALIZA_TAMANO_TOTAL.arg(u"1"_s);
        QTest::newRow("más bytes que los declarados")
            << declaraTamano(archivoZip({buena, {"grande.bin", dosMiB, 0}}), "grande.bin", 100)
            << ERR_ACTUALIZA_DANADO.arg(u"grande.bin"_s);
        // One file replaced twice would lose the kept original.
        QTest::newRow("nombre repetido") << archivoZip({buena, {"Tabulx", "otro", 0100755}}).replace("Tabulx", "Tabulo")
                                         << ERR_ACTUALIZA_ARCHIVO;
        QTest::newRow("archivo y carpeta del mismo nombre")
            << archivoZip({buena, {"docs", "x", 0}, {"docs/", {}, 040755}}) << ERR_ACTUALIZA_REPETIDA.arg(u"docs"_s);
    }
    void archivoRechazado()
    {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        TSettings::guarda(Ajuste::ActualizacionTamanoMaximoMiB, 1);
        escribe(programa(u"Tabulo"_s), "viejo");
        const auto antes = estado(programa());
        publica(cuerpo);
        const auto [exito, texto] = pasada();
        QVERIFY(!exito);
        QCOMPARE(texto, mensaje);
        QCOMPARE(estado(programa()), antes);
        QVERIFY(!QFileInfo::exists(QFileInfo(programa()).absolutePath() + u"/fuera.txt"_s));
        QCOMPARE(enUpdate(programa()), QStringList());
    }

    // The download is held to the size it announces and to
    // actualizacion/tamanoMaximoMiB (an unannounced length to the maximum
    // alone), and to the free space of Update/; whatever it fetched goes.
    void descargaAcotada_data()
    {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("conLongitud");
        QTest::addColumn<qint64>("longitud"); // announced instead of the body's own size
        QTest::addColumn<bool>("sinFin");
        QTest::addColumn<int>("maximoMiB");
        QTest::addColumn<QString>("motivo"); // how the reason begins
        const QString maximo = ERR_DESCARGA_MAXIMO.arg(1);
        QTest::newRow("anuncia más que el máximo")
            << QByteArray(2 << 20, 'x') << true << qint64(-1) << false << 1 << maximo;
        QTest::newRow("sin longitud, más que el máximo")
            << QByteArray(3 << 20, 'x') << false << qint64(-1) << false << 1 << maximo;
        QTest::newRow("sin longitud ni fin") << QByteArray() << false << qint64(-1) << true << 1 << maximo;
        QTest::newRow("no cabe en el disco") << QByteArray("x") << true << (qint64(1) << 50) << false << (1 << 30)
                                             << ERR_ACTUALIZA_ESPACIO.section(u' ', 0, 3);
        QTest::newRow("más corta que lo anunciado")
            << QByteArray(1000, 'x') << true << qint64(5000) << false << 512 << QString();
    }
    void descargaAcotada()
    {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, conLongitud);
        QFETCH(qint64, longitud);
        QFETCH(bool, sinFin);
        QFETCH(int, maximoMiB);
        QFETCH(QString, motivo);
        TSettings::guarda(Ajuste::ActualizacionTamanoMaximoMiB, maximoMiB);
        m_servidor->rutas.insert(kRuta, {200, cuerpo, conLongitud, {}, {}, longitud, sinFin});
        // Never checked: the archive does not arrive whole.
        m_servidor->rutas.insert(kRutaFirma, {200, QByteArray(FirmaActualizacion::kTamanoFirma, 's'), true, {}, {}});
        const auto [exito, texto] = pasada();
        QVERIFY(!exito);
        QVERIFY2(texto.startsWith(ERR_ACTUALIZA_DESCARGA.arg(motivo)), qPrintable(texto));
        QCOMPARE(m_servidor->peticiones, (QList<QByteArray>{kRutaFirma, kRuta}));
        QCOMPARE(enUpdate(programa()), QStringList());
        // Cut once past the limit: what the server got out is the limit and
        // the sockets' buffers, not what it would go on sending.
        if (sinFin)
            QVERIFY2(m_servidor->enviados < (32 << 20), qPrintable(QString::number(m_servidor->enviados)));
    }

    // Sound archives whose files cannot all be put in place: a failure
    // between two moves, or a file where a folder goes. The program folder is
    // left exactly as it was, and nothing of the work stays below Update/
    // (the archive does: it is sound).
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
        const auto antes = estado(programa());
        const QByteArray zip = archivoZip({{"Tabulo", "nuevo", 0100755},
                                           {"Lib/nueva.so", "nueva", 0100644},
                                           {"Plugins/Facturacion.so", "nuevo modulo", 0100644},
                                           {"docs/notas/LEEME.txt", "léeme", 0}});
        publica(zip);
        Reemplazo::alAvanzar = [fallaEn](Reemplazo::Paso paso, const QString &nombre) {
            if (paso == Reemplazo::Paso::AntesDeColocar && nombre == fallaEn)
                throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(nombre));
        };
        const auto [exito, texto] = pasada();
        QVERIFY(!exito);
        QVERIFY2(texto.startsWith(ERR_ACTUALIZA_INCOMPLETA.left(20)), qPrintable(texto));
        QVERIFY(Soporte::leeArchivo(programa(u"Tabulo.log"_s)).contains("incompleta")); // the reason, logged
        QCOMPARE(estado(programa()), antes);
        QVERIFY(!QFileInfo::exists(programa(u"Lib/nueva.so"_s)));
        QCOMPARE(enUpdate(programa()), (QStringList{kArchivo, kFirma}));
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
        const QString mensaje = terminado.at(0).at(1).toString();
        QVERIFY(mensaje.startsWith(ERR_ACTUALIZA_SIN_FIRMA.section(u'(', 0, 0)));
        // What failed in words first, then Qt's own text.
        QVERIFY2(mensaje.contains(ERR_RED_CONEXION + u". "_s + DETALLE_TECNICO.arg(QString())), qPrintable(mensaje));
        QCOMPARE(enUpdate(programa()), QStringList());
    }

    void servidorQueCierra()
    {
        // One pass, one request for each file: the worker does not try again.
        publica(archivoZip({{"a", "a", 0}}));
        m_servidor->rutas.insert(kRuta, {500, "fallo", true, {}, {}});
        const auto [exito, mensaje] = pasada();
        QVERIFY(!exito);
        QVERIFY(mensaje.startsWith(ERR_ACTUALIZA_DESCARGA.arg(QString())));
        QVERIFY2(mensaje.contains(ERR_RED_HTTP.arg(500) + u". "_s + DETALLE_TECNICO.arg(QString())),
                 qPrintable(mensaje));
        QCOMPARE(m_servidor->peticiones, (QList<QByteArray>{kRutaFirma, kRuta}));
        QCOMPARE(enUpdate(programa()), QStringList());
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
        QVERIFY(m_dialogos->mensajes.first().startsWith(ERR_ACTUALIZA_LISTA.arg(ERR_RED_HTTP.arg(404))));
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
        publica(zip, {16, 16, 16});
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
            QCOMPARE(enUpdate(programa()), QStringList());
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

    // ── The program folder's lock ──

    // While Tabulo or tabulo-import holds the lock (here a process that took
    // it as they do), the update is refused before anything is fetched and
    // nothing moves. Once that process is killed, the lock file it left does
    // not block.
    void actualizacionConProgramaAbierto()
    {
        escribe(programa(u"Tabulo"_s), "viejo");
        publica(archivoZip({{"Tabulo", "nuevo", 0100755}}));
        auto tabulo = hijoListo(u"candado"_s, programa());
        QVERIFY(tabulo);
        const auto antes = contenido(programa());
        const auto [exito, texto] = pasada();
        QVERIFY(!exito);
        QCOMPARE(texto, ERR_ACTUALIZA_EN_USO);
        QVERIFY(m_servidor->peticiones.isEmpty());
        auto despues = contenido(programa());
        despues.remove(u"Tabulo.log"_s);
        QCOMPARE(despues, antes);
        {
            const TBloqueoPrograma otroTabulo(programa());
            QVERIFY(!otroTabulo.tomado());
            QCOMPARE(otroTabulo.mensaje(), TBloqueoPrograma::mensajeOcupado());
        }

        mata(*tabulo);
        QVERIFY(QFileInfo::exists(programa(TCandadoPrograma::nombreArchivo())));
        const auto [exito2, texto2] = pasada();
        QVERIFY2(exito2, qPrintable(texto2));
        QCOMPARE(Soporte::leeArchivo(programa(u"Tabulo"_s)), QByteArray("nuevo"));
    }

    // A replacement cut short is judged only by whoever takes the lock: while
    // another process holds it (an Updater in the middle of its own pass, say)
    // neither the Updater's start nor Tabulo's touches the folder.
    void cortePendienteConCandadoAjeno()
    {
        preparaCorte(programa());
        const auto antes = estado(programa());
        auto corte = lanzaHijo(u"corte"_s, programa(), {{u"TST_PASO"_s, u"Colocado"_s}, {u"TST_VEZ"_s, u"2"_s}});
        QVERIFY(corte->waitForFinished(60000));
        QCOMPARE(corte->exitStatus(), QProcess::CrashExit);
        auto actualizador = hijoListo(u"candado"_s, programa(), {{u"TST_SOLO_CANDADO"_s, u"1"_s}});
        QVERIFY(actualizador);
        const auto cortado = estado(programa());
        QVERIFY(cortado != antes);
        QVERIFY(ExtraeActualizacion::recupera(programa()).completo);
        QVERIFY(!TBloqueoPrograma(programa()).tomado());
        QCOMPARE(estado(programa()), cortado);
        QVERIFY(QFileInfo::exists(programa(u"Update/.diario"_s)));

        mata(*actualizador);
        QVERIFY(ExtraeActualizacion::recupera(programa()).completo);
        QCOMPARE(estado(programa()), antes);
    }

    // A lock file is judged by whether a process holds it, never by the
    // process number it names. PID 1 runs, but no process holds the file:
    // it is taken over. QLockFile alone would take that one too (PID 1 runs
    // another program), but would wait as long as a process of the same name
    // lives under the number, and for good on a file naming another host.
    void candadoDejado_data()
    {
        QTest::addColumn<QByteArray>("nombra"); // "PID": a live process of this program that holds nothing
        QTest::addColumn<int>("edad");          // seconds since the file was written
        QTest::addColumn<bool>("conDueno");     // a live process holds it, and wrote `nombra` over it
        QTest::addColumn<bool>("tomado");
        const QByteArray maquina = QSysInfo::machineHostName().toUtf8();
        const QByteArray esta = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        QTest::newRow("PID 1, otro programa") << "1\nTabulo\n" + maquina + '\n' << 0 << false << true;
        QTest::newRow("PID vivo del mismo programa") << "PID\n" + esta + '\n' + maquina + '\n' << 0 << false << true;
        QTest::newRow("otra máquina") << QByteArray("1\nTabulo\notra-maquina\n") << 0 << false << true;
        QTest::newRow("vacío y viejo") << QByteArray() << 3600 << false << true;
        // A lock being made this instant: its maker writes it under its flock.
        QTest::newRow("vacío, recién hecho") << QByteArray() << 0 << false << false;
        QTest::newRow("con dueño que dice ser PID 1") << "1\nTabulo\n" + maquina + '\n' << 0 << true << false;
    }
    void candadoDejado()
    {
        QFETCH(QByteArray, nombra);
        QFETCH(int, edad);
        QFETCH(bool, conDueno);
        QFETCH(bool, tomado);
        const QString ruta = programa(TCandadoPrograma::nombreArchivo());
        std::unique_ptr<QProcess> otro;
        if (conDueno) {
            otro = hijoListo(u"candado"_s, programa(), {{u"TST_FINGE"_s, QString::fromUtf8(nombra)}});
            QVERIFY(otro);
            QCOMPARE(Soporte::leeArchivo(ruta), nombra);
        } else {
            if (nombra.startsWith("PID")) {
                otro = hijoListo(u"espera"_s, programa());
                QVERIFY(otro);
                nombra.replace("PID", QByteArray::number(otro->processId()));
            }
            escribe(ruta, nombra);
            const time_t cuando = ::time(nullptr) - edad;
            const utimbuf tiempos{cuando, cuando};
            QCOMPARE(::utime(QFile::encodeName(ruta).constData(), &tiempos), 0);
        }
        {
            const TCandadoPrograma candado(programa());
            QCOMPARE(candado.tomado(), tomado);
        }
        // Its own file goes with the lock; another's stays.
        QCOMPARE(QFileInfo::exists(ruta), !tomado);
        if (otro)
            mata(*otro);
    }

    // ── A replacement killed halfway ──

    // The replacement runs in a child process, killed (SIGKILL) at a point of
    // its work. The next start, of the Updater or of Tabulo, leaves the folder
    // byte for byte as before the update, or as after it once the journal was
    // gone: never a mix. Until then, even a folder whose every new file is in
    // place goes back. The dead child's lock does not stand in the way.
    void cortado_data()
    {
        QTest::addColumn<QString>("paso");
        QTest::addColumn<QString>("vez");     // which time the step comes, or for which file
        QTest::addColumn<QString>("alMorir"); // the files when killed: "antes", "mezcla" or "despues"
        QTest::addColumn<bool>("entera");     // the journal was gone: the update is kept
        QTest::addColumn<bool>("porTabulo");  // recovered by Tabulo's start check, else by the Updater's start
        const struct {
            const char *nombre;
            const char *paso;
            const char *vez;
            const char *alMorir;
            bool entera;
        } puntos[] = {
            {"tras el diario", "Diario", "1", "antes", false},
            {"con un archivo apartado", "Apartado", "1", "mezcla", false},
            {"tras dos archivos", "Colocado", "2", "mezcla", false},
            {"tras un archivo añadido", "Colocado", "Plugins/Nuevo.so", "mezcla", false},
            {"tras un archivo en carpetas nuevas", "Colocado", "docs/notas/LEEME.txt", "mezcla", false},
            {"todo en su lugar, sin confirmar", "Colocado", "Resources.so", "despues", false},
            {"recién confirmada", "Confirmado", "1", "despues", true},
            {"durante la limpieza final", "Limpiando", "1", "despues", true},
        };
        for (const auto &p : puntos)
            for (const bool porTabulo : {false, true})
                QTest::newRow(qPrintable(QString::fromUtf8(p.nombre) + (porTabulo ? u", Tabulo"_s : u", Updater"_s)))
                    << QString::fromLatin1(p.paso) << QString::fromUtf8(p.vez) << QString::fromLatin1(p.alMorir)
                    << p.entera << porTabulo;
    }
    void cortado()
    {
        QFETCH(QString, paso);
        QFETCH(QString, vez);
        QFETCH(QString, alMorir);
        QFETCH(bool, entera);
        QFETCH(bool, porTabulo);
        // The same update run whole on a twin folder: what "after" is.
        QTemporaryDir gemela;
        preparaCorte(gemela.path());
        {
            const TCandadoPrograma candado(gemela.path());
            ExtraeActualizacion::extrae(candado, gemela.filePath(u"Update/"_s + kArchivo),
                                        ExtraeActualizacion::instaladas());
        }
        const auto despues = estado(gemela.path());
        preparaCorte(programa());
        const auto antes = estado(programa());
        QVERIFY(despues != antes);

        auto hijo = lanzaHijo(u"corte"_s, programa(), {{u"TST_PASO"_s, paso}, {u"TST_VEZ"_s, vez}});
        QVERIFY(hijo->waitForFinished(60000));
        QCOMPARE(hijo->exitStatus(), QProcess::CrashExit);
        auto cortado = estado(programa());
        QVERIFY(cortado.remove(TCandadoPrograma::nombreArchivo()) == 1); // the dead child's
        if (alMorir == u"antes"_s)
            QCOMPARE(cortado, antes);
        else if (alMorir == u"despues"_s)
            QCOMPARE(cortado, despues);
        else
            QVERIFY(cortado != antes && cortado != despues);
        QCOMPARE(QFileInfo::exists(programa(u"Update/.diario"_s)), !entera);
        // The files it replaced, still kept.
        QVERIFY(QFileInfo(programa(u"Update/.respaldo"_s)).isDir());

        if (porTabulo) {
            const TBloqueoPrograma bloqueo(programa());
            QVERIFY2(bloqueo.tomado(), qPrintable(bloqueo.mensaje()));
        } else {
            const Reemplazo::Resultado r = ExtraeActualizacion::recupera(programa());
            QVERIFY2(r.completo, qPrintable(r.mensaje));
        }
        QCOMPARE(estado(programa()), entera ? despues : antes);
        QCOMPARE(enUpdate(programa()), (QStringList{kArchivo, kFirma}));
    }

    // A folder left half replaced that cannot be put back is not run: Tabulo
    // refuses to start and says why, the Updater reports it and refuses to
    // update over it. The journal stays for another try, which undoes it
    // whole once the obstacle is gone. A journal that cannot be read is
    // refused the same way.
    void recuperacionImposible()
    {
        preparaCorte(programa());
        const auto antes = estado(programa());
        auto hijo = lanzaHijo(u"corte"_s, programa(),
                              {{u"TST_PASO"_s, u"Colocado"_s}, {u"TST_VEZ"_s, u"Plugins/Nuevo.so"_s}});
        QVERIFY(hijo->waitForFinished(60000));
        QCOMPARE(hijo->exitStatus(), QProcess::CrashExit);
        // Where the update added a file now stands a folder, which is not removed as one.
        QVERIFY(QFile::remove(programa(u"Plugins/Nuevo.so"_s)));
        escribe(programa(u"Plugins/Nuevo.so/x"_s), "x");
        const QString esperado = ERR_ACTUALIZA_A_MEDIAS.arg(ERR_RESTAURA_ARCHIVO.arg(programa(u"Plugins/Nuevo.so"_s)));
        {
            const TBloqueoPrograma tabulo(programa());
            QVERIFY(!tabulo.tomado());
            QCOMPARE(tabulo.mensaje(), esperado);
        }
        QCOMPARE(ExtraeActualizacion::recupera(programa()).mensaje, esperado);
        publica(archivoZip({{"Tabulo", "otro", 0100755}}));
        const auto [exito, texto] = pasada();
        QVERIFY(!exito);
        QCOMPARE(texto, esperado);
        QVERIFY(m_servidor->peticiones.isEmpty());
        QVERIFY(QFileInfo::exists(programa(u"Update/.diario"_s)));

        QVERIFY(QDir(programa(u"Plugins/Nuevo.so"_s)).removeRecursively());
        QVERIFY(ExtraeActualizacion::recupera(programa()).completo);
        QCOMPARE(estado(programa()), antes);

        escribe(programa(u"Update/.diario"_s), "no es un registro\n");
        const TBloqueoPrograma tabulo(programa());
        QVERIFY(!tabulo.tomado());
        QCOMPARE(tabulo.mensaje(),
                 ERR_ACTUALIZA_A_MEDIAS.arg(ERR_RESTAURA_REGISTRO.arg(programa(u"Update/.diario"_s))));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A child process of one of the tests.
    if (qEnvironmentVariableIsSet("TST_HIJO"))
        return hijo(qEnvironmentVariable("TST_HIJO"));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstUpdater prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_updater.moc"
