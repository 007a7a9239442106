// artgen OUTDIR: draws the pictures of the resource package into OUTDIR,
// one file per picture (<NAME>.png, or <NAME>.jpg for JPEG pictures).
// It needs no display; it uses the offscreen platform unless told otherwise.

#include "pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

using namespace artgen;

namespace {

// One function-local static stream over stderr, created on first call, so every message goes
// through the same QTextStream.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Fonts come from fonts-dejavu-core only, so every machine draws the same.
bool loadFonts()
{
    const QString dir = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    for (const char *file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(dir + QLatin1String(file));
    for (bool bold : {false, true}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(bold);
        // QFontInfo reports the family actually matched, so a missing face shows up here as
        // another name instead of as different pixels.
        if (QFontInfo(font).family() != QLatin1String("DejaVu Sans")) {
            err() << "artgen: font DejaVu Sans" << (bold ? " Bold" : "") << " not found (install fonts-dejavu-core)\n";
            return false;
        }
    }
    return true;
}

// CRC-32 as PNG chunks use it: reflected polynomial, start value all ones, result inverted; 0u -
// (crc & 1u) is all ones when the low bit is set, so the polynomial is XORed in without a branch.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray *out, quint32 value)
{
    // Most significant byte first, as PNG stores lengths and CRCs: 300 gives 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(char((value >> shift) & 0xFF));
}

// Pads a PNG to `size` bytes with a tEXt chunk placed before IEND.
bool padPng(QByteArray *png, qint64 size)
{
    const qint64 missing = size - png->size();
    if (missing == 0)
        return true;
    const QByteArray keyword("Comment");
    const qint64 overhead = 12 + keyword.size() + 1; // length, type, CRC, NUL
    // A negative gap, where the PNG is already too large, fails here too, as does one smaller than
    // an empty chunk, 12 + 7 + 1 = 20 bytes.
    if (missing < overhead)
        return false;
    QByteArray body = keyword + '\0' + QByteArray("Ocelote, sistema de escritorio.");
    // Truncation on, so the body is exactly missing - 12 bytes; missing = 100 gives an 88 byte
    // body and a 4 + 4 + 88 + 4 = 100 byte chunk.
    body = body.leftJustified(int(missing - 12), ' ', true);
    const QByteArray typed = QByteArray("tEXt") + body;
    QByteArray chunk;
    appendBigEndian(&chunk, quint32(body.size()));
    chunk += typed;
    // The CRC covers type and data, not the length field.
    appendBigEndian(&chunk, crc32(typed));
    png->insert(png->size() - 12, chunk); // IEND is the last 12 bytes
    return png->size() == size;
}

QImage render(const Picture &pic)
{
    // Only Format::Png keeps alpha; PngRgb and Jpeg draw on opaque white.
    const bool alpha = pic.format == Format::Png;
    QImage image(pic.size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : Qt::white);
    // 96 dpi, fixed, so the files do not depend on the screen.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    pic.draw(painter);
    painter.end();
    // Painting happens on premultiplied pixels; the conversion gives the writer straight alpha,
    // and check() expects colour type 6.
    return alpha ? image.convertToFormat(QImage::Format_ARGB32) : image;
}

QByteArray encode(const Picture &pic, const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, pic.format == Format::Jpeg ? "jpeg" : "png");
    writer.setQuality(pic.format == Format::Jpeg ? 92 : 0); // PNG: 0 = smallest
    if (!writer.write(image))
        return {};
    return bytes;
}

// Reads the file back: size, format and alpha must be what the table says.
bool check(const Picture &pic, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QImage image;
    if (!image.loadFromData(bytes) || image.size() != pic.size)
        return false;
    if (pic.format == Format::Jpeg)
        return bytes.startsWith("\xFF\xD8\xFF");
    if (!bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.size() < 26)
        return false;
    // The IHDR colour type follows the 8 signature bytes, four 4-byte fields and the bit depth; 6
    // is RGB with alpha, 2 is RGB.
    const int colourType = quint8(bytes.at(25));
    if (colourType != (pic.format == Format::Png ? 6 : 2))
        return false;
    return pic.fileSize == 0 || bytes.size() == pic.fileSize;
}

} // namespace

int main(int argc, char **argv)
{
    // Draws into images only: no display needed, whatever the session has.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this constructor runs; fonts and painting need the
    // application to exist.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() has Qt's own options removed, so only the program name plus OUTDIR is accepted.
    if (args.size() != 2) {
        err() << "usage: artgen OUTDIR\n";
        return 2;
    }
    if (!loadFonts())
        return 1;

    const QDir out(args.at(1));
    if (!QDir().mkpath(out.absolutePath())) {
        err() << "artgen: cannot create " << out.absolutePath() << '\n';
        return 1;
    }

    int failures = 0;
    for (const Picture &pic : pictures()) {
        const QString name = QLatin1String(pic.name) + QLatin1String(pic.format == Format::Jpeg ? ".jpg" : ".png");
        const QString path = out.filePath(name);
        QByteArray bytes = encode(pic, render(pic));
        if (bytes.isEmpty()) {
            err() << "artgen: cannot encode " << name << '\n';
            ++failures;
            continue;
        }
        // The unpadded file is still written, and check() then fails it on size too, so the
        // picture counts twice.
        if (pic.fileSize > 0 && !padPng(&bytes, pic.fileSize)) {
            err() << "artgen: " << name << " is " << bytes.size() << " bytes, cannot pad to " << pic.fileSize << '\n';
            ++failures;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            err() << "artgen: cannot write " << path << '\n';
            ++failures;
            continue;
        }
        file.close();
        if (!check(pic, path)) {
            err() << "artgen: " << name << " does not have the expected size or format\n";
            ++failures;
        }
    }
    // Every picture is tried despite earlier failures; any failure exits 1, a usage error 2.
    return failures == 0 ? 0 : 1;
}
