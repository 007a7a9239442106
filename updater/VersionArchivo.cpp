/*
 * Reads the version embedded in an ELF64 file. It maps the whole file, walks the section header
 * table and passes each note section to `buscaEnNotas`, which scans for a note owned by "Tabulo"
 * of type 1 holding four 16-bit numbers. The first match is returned. Every read goes through
 * `lee`, which checks bounds against the mapped size.
 */
#include "VersionArchivo.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace {

constexpr char kDueno[] = "Tabulo";
constexpr quint32 kTipoVersion = 1;

template <class T>
bool lee(const uchar *datos, qint64 tamano, quint64 posicion, T &valor)
{
    // Written as a subtraction so a huge offset cannot wrap. With size 100, offset 98 and a 4-byte
    // T, 100 − 98 = 2 < 4, so the read is refused.
    if (posicion > quint64(tamano) || quint64(tamano) - posicion < sizeof(T))
        return false;
    std::memcpy(&valor, datos + posicion, sizeof(T));
    return true;
}

// The notes of one note area [inicio, inicio + largo).
QString buscaEnNotas(const uchar *datos, qint64 tamano, quint64 inicio, quint64 largo)
{
    if (inicio > quint64(tamano) || largo > quint64(tamano) - inicio)
        return {};
    // Note fields are padded to 4 bytes. The owner "Tabulo" plus its NUL is 7 bytes, which aligns
    // to 8.
    const auto alinea = [](quint64 v) { return (v + 3) & ~quint64(3); };
    quint64 p = inicio;
    const quint64 fin = inicio + largo;
    while (p + sizeof(Elf64_Nhdr) <= fin) {
        Elf64_Nhdr nota;
        if (!lee(datos, tamano, p, nota))
            return {};
        const quint64 nombre = p + sizeof nota;
        const quint64 descripcion = nombre + alinea(nota.n_namesz);
        const quint64 siguiente = descripcion + alinea(nota.n_descsz);
        // `siguiente <= p` catches sizes so large that the sum wrapped around.
        if (siguiente > fin || siguiente <= p)
            return {};
        if (nota.n_type == kTipoVersion && nota.n_namesz == sizeof kDueno
            && std::memcmp(datos + nombre, kDueno, sizeof kDueno) == 0 && nota.n_descsz == 4 * sizeof(quint16)) {
            quint16 v[4];
            // The four numbers are copied as stored, so they are read in the machine's own byte
            // order.
            std::memcpy(v, datos + descripcion, sizeof v);
            return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
        }
        p = siguiente;
    }
    return {};
}

} // namespace

QString versionDeArchivo(const QString &ruta)
{
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    const qint64 tamano = archivo.size();
    // An empty file is not mapped and yields an empty result.
    const uchar *datos = tamano > 0 ? archivo.map(0, tamano) : nullptr;
    if (!datos)
        return {};
    Elf64_Ehdr cabecera;
    // Our own builds only: 64-bit, the machine's byte order.
    if (!lee(datos, tamano, 0, cabecera) || std::memcmp(cabecera.e_ident, ELFMAG, SELFMAG) != 0
        || cabecera.e_ident[EI_CLASS] != ELFCLASS64 || cabecera.e_shentsize != sizeof(Elf64_Shdr))
        return {};
    for (quint64 i = 0; i < cabecera.e_shnum; ++i) {
        Elf64_Shdr seccion;
        if (!lee(datos, tamano, cabecera.e_shoff + i * sizeof seccion, seccion))
            return {};
        if (seccion.sh_type != SHT_NOTE)
            continue;
        const QString version = buscaEnNotas(datos, tamano, seccion.sh_offset, seccion.sh_size);
        if (!version.isEmpty())
            return version;
    }
    return {};
}
