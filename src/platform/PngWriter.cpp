#include "PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <csetjmp>
#include <png.h>

namespace PngWriter {

namespace {

// Formats whose every value survives as 8-bit RGB or RGBA.
bool writtenHere(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    default:
        return false;
    }
    return !image.colorSpace().isValid() && image.textKeys().isEmpty() && image.offset().isNull();
}

void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flush(png_structp) {}

// libpng returns here through longjmp on an error: nothing in this frame needs destroying.
bool write(const QImage& rows, bool alpha, int level, int dotsX, int dotsY, QByteArray* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, &append, &flush);
    if (level >= 0) png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (dotsX > 0 && dotsY > 0)
        png_set_pHYs(png, info, png_uint_32(dotsX), png_uint_32(dotsY), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y) png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encode(const QImage& image, int quality) {
    QByteArray bytes;
    if (image.isNull()) return bytes;
    if (!writtenHere(image)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG", quality)) bytes.clear();
        return bytes;
    }
    const bool alpha = image.hasAlphaChannel();
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Qt's mapping of quality to zlib's levels.
    const int level = quality < 0 ? -1 : (100 - qMin(quality, 100)) * 9 / 91;
    if (!write(rows, alpha, level, image.dotsPerMeterX(), image.dotsPerMeterY(), &bytes)) bytes.clear();
    return bytes;
}

} // namespace PngWriter
