#include "ExportaLibro.h"

#include "Constantes.h"
#include "Errores.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Constantes;

namespace Reportes {

namespace {

// Documents read per query: a page of the list, never the whole of it.
constexpr int kPagina = 2000;

QString enTexto(int n)
{
    return QLocale(QLocale::Spanish, QLocale::Mexico).toString(n);
}

// libxlsxwriter's codes in the user's words.
QString razon(lxw_error e)
{
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return ERR_LIBRO_MEMORIA;
    case LXW_ERROR_CREATING_XLSX_FILE: return ERR_LIBRO_CREAR;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE: return ERR_LIBRO_TEMPORAL;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return ERR_LIBRO_COMPRIMIR;
    default: return ERR_LIBRO_DATO.arg(QString::fromUtf8(lxw_strerror(e)));
    }
}

double enNumero(const TDecimal &v)
{
    return v.texto(TDecimal::kDecimales).toDouble();
}

// A workbook written to a hidden file beside `ruta` and put in its place by
// cierra(); until then, and whatever goes wrong, the destructor takes away
// everything it wrote. libxlsxwriter writes by path, so the file is made here
// with a name no other file has, then handed to it.
//
// In constant-memory mode each sheet's rows go to a temporary file (in the
// target's folder, unlinked as soon as it is made), and the library does not
// check those writes: a full disk would lose rows without a word. Each row
// is checked here on that stream, which the library's sheet exposes.
class TLibro
{
public:
    explicit TLibro(const QString &ruta)
    {
        const QFileInfo info(ruta);
        m_ruta = info.absoluteFilePath();
        m_carpeta = QFile::encodeName(info.absolutePath());
        for (int intento = 0; m_fd < 0; ++intento) {
            m_temporal = QFile::encodeName(
                info.absolutePath() + QStringLiteral("/.") + info.fileName().left(64)
                + QStringLiteral(".%1.parcial").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            // As QSaveFile makes a file: the user's umask decides who reads it.
            m_fd = ::open(m_temporal.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && (errno != EEXIST || intento == 100)) {
                m_temporal.clear();
                falla(ERR_LIBRO_CREAR, errno);
            }
        }
        lxw_workbook_options opciones{};
        opciones.constant_memory = LXW_TRUE;
        opciones.tmpdir = m_carpeta.data();
        m_libro = workbook_new_opt(m_temporal.constData(), &opciones);
        if (!m_libro) {
            // The destructor does not run for an object never made.
            ::close(m_fd);
            ::unlink(m_temporal.constData());
            falla(ERR_LIBRO_MEMORIA);
        }
    }

    ~TLibro()
    {
        if (m_hecho)
            return;
        if (m_libro) {
            // Never closed: the rows written so far are dropped with it.
            for (const Hoja &h : m_hojas)
                if (h.hoja->optimize_tmpfile) {
                    std::fclose(h.hoja->optimize_tmpfile);
                    h.hoja->optimize_tmpfile = nullptr;
                    h.hoja->file = nullptr;
                }
            lxw_workbook_free(m_libro);
        }
        // A failed close can leave the library's own handles open on these
        // files; emptied through ours, they hold no disk space.
        for (const Hoja &h : m_hojas)
            if (h.copia >= 0) {
                vacia(h.copia);
                ::close(h.copia);
            }
        if (m_fd >= 0) {
            vacia(m_fd);
            ::close(m_fd);
        }
        if (!m_temporal.isEmpty())
            ::unlink(m_temporal.constData());
    }

    TLibro(const TLibro &) = delete;
    TLibro &operator=(const TLibro &) = delete;

    lxw_worksheet *hoja(const QString &nombre)
    {
        errno = 0;
        lxw_worksheet *h = workbook_add_worksheet(m_libro, nombre.toUtf8().constData());
        if (!h || !h->optimize_tmpfile)
            falla(ERR_LIBRO_TEMPORAL, errno);
        m_hojas.push_back({h, ::fcntl(fileno(h->optimize_tmpfile), F_DUPFD_CLOEXEC, 0)});
        return h;
    }

    lxw_format *formato(const char *cifras, bool negrita)
    {
        lxw_format *f = workbook_add_format(m_libro);
        if (!f)
            falla(ERR_LIBRO_MEMORIA);
        if (cifras)
            format_set_num_format(f, cifras);
        if (negrita)
            format_set_bold(f);
        return f;
    }

    void revisa(lxw_error e)
    {
        if (e != LXW_NO_ERROR)
            falla(razon(e));
    }

    void texto(lxw_worksheet *h, lxw_row_t fila, lxw_col_t columna, const QString &s, lxw_format *f = nullptr)
    {
        if (!s.isEmpty())
            revisa(worksheet_write_string(h, fila, columna, s.toUtf8().constData(), f));
    }
    void numero(lxw_worksheet *h, lxw_row_t fila, lxw_col_t columna, double v, lxw_format *f)
    {
        revisa(worksheet_write_number(h, fila, columna, v, f));
    }
    void fecha(lxw_worksheet *h, lxw_row_t fila, lxw_col_t columna, const QDateTime &momento, lxw_format *f)
    {
        if (!momento.isValid())
            return;
        const QDate d = momento.date();
        const QTime t = momento.time();
        // Excel counts days from 1900; anything earlier stays as it reads.
        if (d.year() < 1900) {
            texto(h, fila, columna, momento.toString(Qt::ISODate));
            return;
        }
        lxw_datetime x{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
        revisa(worksheet_write_datetime(h, fila, columna, &x, f));
    }

    // Rows the library wrote and lost stop the export at once.
    void revisaFilas(bool escribe = false)
    {
        for (const Hoja &h : m_hojas) {
            FILE *f = h.hoja->optimize_tmpfile;
            if (escribe && std::fflush(f) != 0)
                falla(ERR_LIBRO_TEMPORAL, errno);
            if (std::ferror(f)) {
                // The write that failed is long past: trying again says why.
                errno = 0;
                std::fflush(f);
                falla(ERR_LIBRO_TEMPORAL, errno);
            }
        }
    }

    // The workbook written, on the disk, and in its place.
    void cierra()
    {
        revisaFilas(true);
        errno = 0;
        const lxw_error e = workbook_close(m_libro);
        const int error = errno;
        m_libro = nullptr; // freed by the close, whatever its result
        if (e != LXW_NO_ERROR)
            falla(razon(e), error);
        for (Hoja &h : m_hojas)
            if (h.copia >= 0) {
                ::close(h.copia);
                h.copia = -1;
            }
        if (::fsync(m_fd) != 0)
            falla(ERR_LIBRO_DISCO, errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            falla(ERR_LIBRO_DISCO, errno);
        if (std::rename(m_temporal.constData(), QFile::encodeName(m_ruta).constData()) != 0)
            falla(ERR_LIBRO_LUGAR, errno);
        m_hecho = true;
        // The new name on the disk too; the file is whole either way.
        const int carpeta = ::open(m_carpeta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (carpeta >= 0) {
            (void)::fsync(carpeta);
            ::close(carpeta);
        }
    }

private:
    struct Hoja {
        lxw_worksheet *hoja;
        int copia; // another descriptor of its temporary file
    };

    // Nothing more can be done when it fails: the file goes anyway.
    static void vacia(int fd)
    {
        if (::ftruncate(fd, 0) != 0)
            return;
    }

    [[noreturn]] void falla(const QString &motivo, int error = 0) const
    {
        QString texto = motivo;
        if (error != 0)
            texto += QStringLiteral(" (") + qt_error_string(error) + QLatin1Char(')');
        throw TError(ERR_LIBRO_ARCHIVO.arg(m_ruta, texto));
    }

    QString m_ruta;
    QByteArray m_carpeta, m_temporal; // the library keeps pointers to both
    int m_fd = -1;
    lxw_workbook *m_libro = nullptr;
    std::vector<Hoja> m_hojas;
    bool m_hecho = false;
};

struct TColumna {
    const char *titulo;
    double ancho;
};

const TColumna kDocumentos[] = {{"Fecha", 19},      {"Tipo", 16},         {"Serie", 8},     {"Folio", 12},
                                {"UUID", 38},       {"RFC receptor", 15}, {"Receptor", 42}, {"Subtotal", 15},
                                {"Descuento", 13},  {"Total", 15},        {"Moneda", 8},    {"Estatus", 22},
                                {"Estado SAT", 15}, {"Consultado el", 19}};
constexpr lxw_col_t kColumnasDocumentos = lxw_col_t(std::size(kDocumentos));
// Rows of data a sheet holds below its header.
constexpr lxw_row_t kFilasDatos = LXW_ROW_MAX - 1;

const char *const kFormatoImporte = "#,##0.00";
const char *const kFormatoEntero = "#,##0";
const char *const kFormatoFecha = "dd/mm/yyyy hh:mm:ss";

void encabezado(TLibro &libro, lxw_worksheet *h, const QStringList &titulos, lxw_format *negrita)
{
    for (qsizetype i = 0; i < titulos.size(); ++i)
        libro.texto(h, 0, lxw_col_t(i), titulos.at(i), negrita);
    worksheet_freeze_panes(h, 1, 0);
}

} // namespace

bool exportaDocumentos(TConexionSesion &c, int idNegocio, const TFiltro &filtro, Orden orden, bool descendente,
                       const QString &ruta, const std::function<bool(int hechos, int total)> &avance)
{
    const int total = cuenta(c, idNegocio, filtro);
    if (lxw_row_t(total) > kFilasDatos)
        throw TError(ERR_LIBRO_FILAS.arg(enTexto(total), enTexto(int(kFilasDatos))));

    TLibro libro(ruta);
    lxw_worksheet *h = libro.hoja(QStringLiteral("Documentos"));
    lxw_format *negrita = libro.formato(nullptr, true);
    lxw_format *importe = libro.formato(kFormatoImporte, false);
    lxw_format *fecha = libro.formato(kFormatoFecha, false);
    QStringList titulos;
    for (lxw_col_t i = 0; i < kColumnasDocumentos; ++i) {
        titulos << QString::fromUtf8(kDocumentos[i].titulo);
        libro.revisa(worksheet_set_column(h, i, i, kDocumentos[i].ancho, nullptr));
    }
    encabezado(libro, h, titulos, negrita);

    lxw_row_t fila = 1;
    int hechos = 0;
    TMarca marca;
    for (;;) {
        const TPaginaDocumentos pagina = documentos(c, idNegocio, filtro, orden, descendente, marca, kPagina);
        for (const TDocumento &d : pagina.filas) {
            // Documents stored since they were counted.
            if (fila > kFilasDatos)
                throw TError(
                    ERR_LIBRO_FILAS.arg(enTexto(hechos + int(pagina.filas.size())), enTexto(int(kFilasDatos))));
            libro.fecha(h, fila, 0, d.fecha, fecha);
            libro.texto(h, fila, 1, nombreClase(d.tipo, d.categoria));
            libro.texto(h, fila, 2, d.serie);
            libro.texto(h, fila, 3, d.folio);
            libro.texto(h, fila, 4, d.uuid);
            libro.texto(h, fila, 5, d.rfcReceptor);
            libro.texto(h, fila, 6, d.nombreReceptor);
            libro.numero(h, fila, 7, enNumero(d.subtotal), importe);
            libro.numero(h, fila, 8, enNumero(d.descuento), importe);
            libro.numero(h, fila, 9, enNumero(d.total), importe);
            libro.texto(h, fila, 10, d.moneda);
            libro.texto(h, fila, 11, nombreEstatus(d.estatus));
            if (!d.sat.vacio()) {
                libro.texto(h, fila, 12, d.sat.estado);
                libro.fecha(h, fila, 13, d.sat.fecha.toLocalTime(), fecha);
            }
            libro.revisaFilas();
            ++fila;
        }
        hechos += int(pagina.filas.size());
        libro.revisaFilas(true);
        if (avance && !avance(hechos, total))
            return false;
        if (!pagina.hayMas || !pagina.ultima.valida())
            break;
        marca = pagina.ultima;
    }
    libro.revisa(worksheet_autofilter(h, 0, 0, fila - 1, kColumnasDocumentos - 1));
    libro.cierra();
    return true;
}

void exportaTotales(const TTotales &totales, Agrupacion agrupacion, const QString &ruta)
{
    TLibro libro(ruta);
    const bool porMes = agrupacion == Agrupacion::Mes;
    lxw_worksheet *h = libro.hoja(porMes ? QStringLiteral("Totales por mes") : QStringLiteral("Totales por cliente"));
    lxw_format *negrita = libro.formato(nullptr, true);
    lxw_format *importe = libro.formato(kFormatoImporte, false);
    lxw_format *entero = libro.formato(kFormatoEntero, false);
    lxw_format *importeGeneral = libro.formato(kFormatoImporte, true);
    lxw_format *enteroGeneral = libro.formato(kFormatoEntero, true);

    QStringList titulos = porMes ? QStringList{QStringLiteral("Mes")}
                                 : QStringList{QStringLiteral("RFC"), QStringLiteral("Cliente")};
    const lxw_col_t primeraCifra = lxw_col_t(titulos.size());
    titulos << QStringLiteral("Subtotal") << QStringLiteral("Descuento");
    for (const QString &t : totales.impuestosTrasladados)
        titulos << t + QStringLiteral(" trasladado");
    for (const QString &t : totales.impuestosRetenidos)
        titulos << t + QStringLiteral(" retenido");
    titulos << QStringLiteral("Total") << QStringLiteral("Documentos");
    const lxw_col_t columnas = lxw_col_t(titulos.size());
    libro.revisa(worksheet_set_column(h, 0, 0, porMes ? 16 : 15, nullptr));
    if (!porMes)
        libro.revisa(worksheet_set_column(h, 1, 1, 42, nullptr));
    libro.revisa(worksheet_set_column(h, primeraCifra, columnas - 1, 16, nullptr));
    encabezado(libro, h, titulos, negrita);

    lxw_row_t fila = 1;
    const auto escribe = [&](const TTotal &t, const QString &nombre, bool general) {
        lxw_format *texto = general ? negrita : nullptr;
        if (porMes) {
            libro.texto(h, fila, 0, nombre, texto);
        } else {
            libro.texto(h, fila, 0, general ? nombre : t.clave, texto);
            if (!general)
                libro.texto(h, fila, 1, t.etiqueta);
        }
        lxw_format *f = general ? importeGeneral : importe;
        lxw_col_t col = primeraCifra;
        libro.numero(h, fila, col++, enNumero(t.subtotal), f);
        libro.numero(h, fila, col++, enNumero(t.descuento), f);
        for (const QString &i : totales.impuestosTrasladados)
            libro.numero(h, fila, col++, enNumero(t.trasladados.value(i)), f);
        for (const QString &i : totales.impuestosRetenidos)
            libro.numero(h, fila, col++, enNumero(t.retenidos.value(i)), f);
        libro.numero(h, fila, col++, enNumero(t.total), f);
        libro.numero(h, fila, col, t.documentos, general ? enteroGeneral : entero);
        libro.revisaFilas();
        ++fila;
    };
    for (const TTotal &t : totales.grupos)
        escribe(t, t.etiqueta, false);
    escribe(totales.general, QStringLiteral("Total general"), true);
    libro.cierra();
}

} // namespace Reportes
