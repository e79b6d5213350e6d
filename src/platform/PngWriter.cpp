#include "PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QThread>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <utility>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The rows last written on the main thread and their bytes, until those bytes are read back or
// others are written; none beyond the pixels of a large window, which a preview is.
struct Written {
    QByteArray bytes;
    QImage rows;
};
constexpr qint64 kKeptPixels = 4096 * 2160;

Written& lastWritten() {
    static Written written;
    return written;
}

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The row filters in the order libpng tries them, with the flags that ask for each.
enum Filter { None, Sub, Up, Average, Paeth, FilterCount };
constexpr int kFilterFlags[FilterCount] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                           PNG_FILTER_PAETH};

// What libpng counts of a filtered byte: its distance from zero, the byte taken as signed.
inline quint32 cost(int filtered) {
    const quint32 v = quint32(filtered) & 0xff;
    return v < 128 ? v : 256 - v;
}

inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Adds the cost of bytes [from, to) of a row under each filter to sums. row and above (the row
// before it, zeros for the first) are each preceded by bpp zero bytes, the pixel left of the row.
void addCosts(const uchar* row, const uchar* above, int bpp, int from, int to, quint64* sums) {
    for (int i = from; i < to; ++i) {
        const int x = row[i], a = row[i - bpp], b = above[i], c = above[i - bpp];
        sums[None] += cost(x);
        sums[Sub] += cost(x - a);
        sums[Up] += cost(x - b);
        sums[Average] += cost(x - ((a + b) >> 1));
        sums[Paeth] += cost(x - paeth(a, b, c));
    }
}

#ifdef __SSE2__
// The same sixteen bytes at a time; answers where it stopped.
int addCostsWide(const uchar* row, const uchar* above, int bpp, int bytes, quint64* sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(1);
    __m128i total[FilterCount] = {zero, zero, zero, zero, zero};
    // Each byte's cost (at most 128), summed eight bytes at a time into the two 64-bit halves.
    const auto add = [&](Filter filter, __m128i filtered) {
        const __m128i costs = _mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered));
        total[filter] = _mm_add_epi64(total[filter], _mm_sad_epu8(costs, zero));
    };
    const auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    // Paeth's prediction for eight pixels' bytes widened to 16 bits.
    const auto predict = [&](__m128i a, __m128i b, __m128i c) {
        const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
        const __m128i pa = absolute(p), pb = absolute(q), pc = absolute(_mm_add_epi16(p, q));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i cOverB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(cOverB, c), _mm_andnot_si128(cOverB, b));
        return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    };
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - bpp));
        add(None, x);
        add(Sub, _mm_sub_epi8(x, a));
        add(Up, _mm_sub_epi8(x, b));
        // The mean rounded down: the rounded-up one less the halves' lost bit.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
        add(Average, _mm_sub_epi8(x, mean));
        const __m128i low =
            predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i high =
            predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        add(Paeth, _mm_sub_epi8(x, _mm_packus_epi16(low, high)));
    }
    for (int f = 0; f < FilterCount; ++f) {
        alignas(16) quint64 halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), total[f]);
        sums[f] += halves[0] + halves[1];
    }
    return i;
}
#endif

// The filter libpng's own choice takes for a row: the one whose filtered bytes cost least, the
// first of equals.
Filter chosenFilter(const uchar* row, const uchar* above, int bpp, int bytes) {
    quint64 sums[FilterCount] = {};
    int from = 0;
#ifdef __SSE2__
    from = addCostsWide(row, above, bpp, bytes, sums);
#endif
    addCosts(row, above, bpp, from, bytes, sums);
    int best = None;
    for (int f = Sub; f < FilterCount; ++f)
        if (sums[f] < sums[best]) best = f;
    return Filter(best);
}

// Room for two rows, each after a pixel of zeros, for the filters' choice; null when there is none.
std::vector<uchar> filterRoom(const QImage& rows, int bpp) {
    if (rows.width() < 2 || rows.height() < 2) return {};
    return std::vector<uchar>(2 * size_t(bpp + rows.width() * bpp));
}

// libpng tries every filter on every row, which costs more than compressing the rows. With room,
// each row's filter is chosen here as libpng would choose it, and handed to it, so the bytes are the
// same. The first row goes through libpng's own choice: libpng keeps the row above only for filters
// asked for before the first row.
void writeRows(png_structp png, const QImage& rows, int bpp, uchar* room) {
    const int bytes = rows.width() * bpp;
    uchar* above = room;
    uchar* current = room ? room + bpp + bytes : nullptr;
    for (int y = 0; y < rows.height(); ++y) {
        const uchar* line = rows.constScanLine(y);
        if (room) {
            std::memcpy(current + bpp, line, size_t(bytes));
            if (y > 0)
                png_set_filter(png, PNG_FILTER_TYPE_BASE,
                               kFilterFlags[chosenFilter(current + bpp, above + bpp, bpp, bytes)]);
            std::swap(above, current);
        }
        png_write_row(png, line);
    }
}

// libpng returns here through longjmp on an error: nothing in this frame needs destroying (room, for
// the filters' choice, belongs to the caller).
bool write(const QImage& rows, bool alpha, int level, int dotsX, int dotsY, uchar* room, QByteArray* out) {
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
    writeRows(png, rows, alpha ? 4 : 3, room);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encode(const QImage& image, int quality, bool keep) {
    QByteArray bytes;
    if (onMainThread()) lastWritten() = {};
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
    std::vector<uchar> room = filterRoom(rows, alpha ? 4 : 3);
    if (!write(rows, alpha, level, image.dotsPerMeterX(), image.dotsPerMeterY(),
               room.empty() ? nullptr : room.data(), &bytes))
        bytes.clear();
    if (keep && !bytes.isEmpty() && onMainThread() && qint64(rows.width()) * rows.height() <= kKeptPixels)
        lastWritten() = {bytes, rows};
    return bytes;
}

QImage takeWritten(const QByteArray& bytes) {
    if (bytes.isEmpty() || !onMainThread()) return {};
    Written& written = lastWritten();
    // The bytes held, or the same bytes held elsewhere (a preview taken again of a window unchanged).
    if (written.rows.isNull() || bytes.size() != written.bytes.size() ||
        (bytes.constData() != written.bytes.constData() &&
         std::memcmp(bytes.constData(), written.bytes.constData(), size_t(bytes.size())) != 0))
        return {};
    // As Qt's reader gives back 8-bit RGB or RGBA rows: the same bytes, at a pixel ratio of 1.
    QImage picture = written.rows.convertToFormat(written.rows.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                 : QImage::Format_RGB32);
    picture.setDevicePixelRatio(1);
    written = {};
    return picture;
}

} // namespace PngWriter
