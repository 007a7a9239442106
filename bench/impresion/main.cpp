// The printout's cost: a one-page invoice (a real stamped sample) and a
// twenty-page one (the same document with as many lines as twenty pages
// take), each written R times to a temporary folder. Prints the median time
// per document and per page, and the process's peak memory (VmHWM) after
// each size. Figures only; run it on an idle machine:
//     build-x/bench/bench-impresion [--repeticiones R] [--guarda CARPETA]
// --guarda leaves the two PDFs in CARPETA (1-pagina.pdf, 20-paginas.pdf) to look at.
#include "CatalogosCfdi40.h"
#include "ImpresionCfdi40.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray lee(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process's peak resident memory, in KiB.
long picoMemoria()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The sample with its one line repeated n times.
QByteArray conLineas(const QByteArray &muestra, int n)
{
    const qsizetype inicio = muestra.indexOf("<cfdi:Concepto ");
    const qsizetype fin = muestra.indexOf("</cfdi:Conceptos>");
    const QByteArray una = muestra.mid(inicio, fin - inicio);
    QByteArray todas;
    for (int i = 0; i < n; ++i)
        todas += una;
    QByteArray xml = muestra;
    return xml.replace(inicio, fin - inicio, todas);
}

void mide(const char *nombre, const QByteArray &xml, const TDatosImpresion &datos, const QString &carpeta, int veces,
          const QString &guarda)
{
    const int paginas = ImpresionCfdi40::cuentaPaginas(xml, datos);
    std::vector<double> ms;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer t;
        t.start();
        ImpresionCfdi40::escribe(xml, datos, carpeta + QStringLiteral("/factura.pdf"));
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const double mediana = ms[ms.size() / 2];
    const qint64 bytes = QFile(carpeta + QStringLiteral("/factura.pdf")).size();
    std::printf("%-10s %3d páginas  %8.1f ms por documento  %7.1f ms por página  (mín %.1f, máx %.1f)  "
                "%7lld bytes  VmHWM %ld KiB\n",
                nombre, paginas, mediana, mediana / paginas, ms.front(), ms.back(), static_cast<long long>(bytes),
                picoMemoria());
    if (!guarda.isEmpty()) {
        const QString destino = guarda + u'/' + QString::fromUtf8(nombre).replace(u' ', u'-') + QStringLiteral(".pdf");
        QFile::remove(destino);
        QFile::copy(carpeta + QStringLiteral("/factura.pdf"), destino);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int veces = 5;
    const QStringList args = app.arguments();
    const qsizetype r = args.indexOf(QStringLiteral("--repeticiones"));
    if (r > 0 && r + 1 < args.size())
        veces = std::max(1, args.at(r + 1).toInt());
    const qsizetype g = args.indexOf(QStringLiteral("--guarda"));
    const QString guarda = g > 0 && g + 1 < args.size() ? args.at(g + 1) : QString();

    const QByteArray muestra = lee(QStringLiteral(TABULO_TESTDATA "/cfdi/v40-ingreso-07-ret-isr-iva-finkok.xml"));
    if (muestra.isEmpty()) {
        std::fprintf(stderr, "No se leyó la muestra de %s\n", TABULO_TESTDATA);
        return 1;
    }
    TCatalogosCfdi40 catalogos(QStringLiteral(TABULO_PROGRAM_DIR "/Catalogos.db"));
    TDatosImpresion datos;
    datos.catalogos = &catalogos;
    datos.logo = lee(QStringLiteral(TABULO_SOURCE_DIR "/resources/images/EMPRESADEFAULT.jpg"));
    QTemporaryDir dir;

    std::printf("bench-impresion: %d repeticiones, mediana\n", veces);
    std::printf("VmHWM al empezar: %ld KiB\n", picoMemoria());
    mide("1 página", muestra, datos, dir.path(), veces, guarda);
    // As many lines as twenty pages hold.
    int n = 1;
    while (ImpresionCfdi40::cuentaPaginas(conLineas(muestra, n * 2), datos) <= 20)
        n *= 2;
    int bajo = n, alto = n * 2;
    while (alto - bajo > 1) {
        const int medio = (bajo + alto) / 2;
        (ImpresionCfdi40::cuentaPaginas(conLineas(muestra, medio), datos) <= 20 ? bajo : alto) = medio;
    }
    mide("20 páginas", conLineas(muestra, bajo), datos, dir.path(), veces, guarda);
    std::printf("(%d conceptos)\n", bajo);
    return 0;
}
