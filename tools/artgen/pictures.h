// The table of pictures that artgen draws.
#pragma once

#include <QPainter>
#include <QSize>

#include <vector>

namespace artgen {

enum class Format {
    Png,    // PNG with an alpha channel (colour type 6)
    PngRgb, // PNG without alpha (colour type 2)
    Jpeg,
};

struct Picture {
    const char *name;
    QSize size;
    Format format;
    void (*draw)(QPainter &p);
    // When non-zero, the PNG is padded to exactly this many bytes: the
    // resource package documents the length of its SPLASH item.
    qint64 fileSize = 0;
};

const std::vector<Picture> &pictures();

} // namespace artgen
