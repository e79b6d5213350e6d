/*
 * Checks that PngWriter::encode turns images of many formats into PNG bytes that read back with
 * the same pixels, alpha, resolution, colour space, text and offset, and that match Qt's own PNG
 * writer byte for byte at the default quality and at 80. It also checks that encoding with the
 * third argument true keeps a decoded picture for the last bytes written. takeWritten hands that
 * picture out once, and ImageReading::fromData takes it instead of decoding. Helpers build the
 * test pictures, read the row filter bytes back out of the IDAT chunks, and save through Qt for
 * reference.
 */
#include "platform/ImageReading.h"
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A picture with opaque, half-transparent and clear pixels and a resolution of its own.
QImage picture(QImage::Format format) {
    // Alpha is 0 in column 0, 255 in odd columns and 128 in the others, so x=2 gives red 72 at
    // alpha 128 and x=3 gives red 108 at alpha 255; every channel stays within 0..255 (red at most
    // 216, blue at least 80).
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 36, y * 60, 200 - x * 20, x == 0 ? 0 : (x % 2 ? 255 : 128)));
    // The two resolutions differ so a writer that swapped x and y would fail the checks below.
    image.setDotsPerMeterX(5000);
    image.setDotsPerMeterY(4000);
    // Converting to a format without alpha drops the transparency, so the alpha check below
    // compares against whatever the converted image holds.
    return image.convertToFormat(format);
}

TEST(PngWriter, EveryFormatReadsBackAsItWas) {
    // Only this picture carries an sRGB colour space; the others keep the default one, which must
    // read back unchanged too.
    QImage withProfile = picture(QImage::Format_RGB32);
    withProfile.setColorSpace(QColorSpace::SRgb);
    QImage withText = picture(QImage::Format_ARGB32);
    withText.setText(QStringLiteral("Title"), QStringLiteral("Card"));
    const QList<QImage> pictures{picture(QImage::Format_ARGB32),
                                 picture(QImage::Format_ARGB32_Premultiplied),
                                 picture(QImage::Format_RGB32),
                                 picture(QImage::Format_RGB888),
                                 picture(QImage::Format_RGBA8888),
                                 picture(QImage::Format_Grayscale8),
                                 picture(QImage::Format_RGBA64),
                                 picture(QImage::Format_Indexed8),
                                 withProfile,
                                 withText};
    for (const QImage& image : pictures) {
        const QByteArray png = PngWriter::encode(image);
        ASSERT_TRUE(ImageReading::isPng(png)) << image.format();
        const QImage read = ImageReading::fromData(png);
        ASSERT_EQ(read.size(), image.size()) << image.format();
        EXPECT_EQ(read.hasAlphaChannel(), image.hasAlphaChannel()) << image.format();
        // Both sides are brought to premultiplied ARGB32 so images whose formats store pixels
        // differently compare on the same terms.
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << image.format();
        // The resolution from picture() must survive every format, including indexed and 16-bit
        // ones.
        EXPECT_EQ(read.dotsPerMeterX(), 5000) << image.format();
        EXPECT_EQ(read.dotsPerMeterY(), 4000) << image.format();
        EXPECT_EQ(read.colorSpace(), image.colorSpace()) << image.format();
        EXPECT_EQ(read.text(QStringLiteral("Title")), image.text(QStringLiteral("Title"))) << image.format();
    }
}

// Rows of noise, ramps, repeats, shifts and means of their neighbours, so that each row filter is the
// best one for some rows.
QImage rowsOfEveryKind() {
    // With y % 6 choosing the row kind, each of the six kinds appears in ten of the 60 rows.
    QImage image(151, 60, QImage::Format_ARGB32);
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A linear congruential step that wraps modulo 2^32; starting from seed 7, the picture
            // is the same on every run.
            seed = seed * 1103515245 + 12345;
            // Bits 16 to 23 of the state make a byte of noise.
            const int noise = int(seed >> 16) & 0xff;
            // The first row and the first column use 0 for the pixel that is not there.
            const QRgb up = y ? image.pixel(x, y - 1) : 0, left = x ? image.pixel(x - 1, y) : 0;
            const auto mean = [&](int shift) {
                // Per channel: the mean of the pixels above and to the left, plus 0 to 2 of noise,
                // kept to a byte; red 100 above and 51 to the left give 75 plus the noise.
                return ((((up >> shift) & 0xff) + ((left >> shift) & 0xff)) / 2 + noise % 3) & 0xff;
            };
            QRgb pixel = 0;
            switch (y % 6) {
            case 0:
                // qRgba keeps only the low byte of each channel, so noise * 3 and noise * 7 wrap
                // instead of overflowing.
                pixel = qRgba(noise, noise * 3, noise * 7, 255);
                break;
            case 1:
                pixel = qRgba(x * 4, x * 4 + 1, x * 4 + 2, 200);
                break;
            case 2:
                // These rows are exact copies of the row above; y % 6 == 2 means y is at least 2,
                // so a row above exists.
                pixel = up;
                break;
            case 3:
                // The row above shifted right by one pixel; the first pixel is fixed because it
                // has nothing to its upper left.
                pixel = x ? image.pixel(x - 1, y - 1) : qRgba(1, 2, 3, 4);
                break;
            case 4:
                // Alpha 128 + x passes 255 at x = 128 and wraps to a small value there.
                pixel = qRgba(x * 3 + y * 5, (x + y) * 2, x * y, 128 + x);
                break;
            default:
                pixel = qRgba(mean(16), mean(8), mean(0), mean(24));
                break;
            }
            image.setPixel(x, y, pixel);
        }
    return image;
}

// The filter type of each row of a PNG of 8-bit RGB or RGBA rows.
QSet<int> rowFilters(const QByteArray& png, int rowBytes, int rows) {
    QByteArray compressed;
    // Skips the 8-byte signature; each chunk is a 4-byte length, a 4-byte type, its data and a
    // 4-byte CRC, hence the 12 + length step.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT") compressed += png.mid(at + 8, length);
        at += 12 + length;
    }
    // qUncompress expects the uncompressed size as 4 big-endian bytes in front of the zlib stream,
    // and the joined IDAT data is such a stream.
    QByteArray sized(4, 0);
    // Each row is a filter byte followed by rowBytes of pixels; for the 151 by 60 RGBA picture
    // that is 60 * 605 = 36300 bytes.
    qToBigEndian<quint32>(quint32(rows * (rowBytes + 1)), sized.data());
    const QByteArray filtered = qUncompress(sized + compressed);
    QSet<int> filters;
    // The bound on filtered.size() stops early if decompression gives back less, so a failed
    // decompression yields an empty set.
    for (int y = 0; y < rows && (y + 1) * (rowBytes + 1) <= filtered.size(); ++y)
        filters.insert(filtered.at(y * (rowBytes + 1)));
    return filters;
}

// The reference bytes: Qt's own writer saving into memory at the same quality.
QByteArray writtenByQt(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", quality);
    return bytes;
}

// Stored previews stay byte for byte what they were, so saving an unchanged card rewrites nothing.
TEST(PngWriter, WritesTheSameBytesAsQtsWriterAndKeepsAnOffset) {
    QImage large(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            large.setPixel(x, y, qRgba(x, y, (x * y) % 256, (x + y) % 256));
    // A device pixel ratio other than 1 must not change the bytes written.
    large.setDevicePixelRatio(2);
    QImage shifted = picture(QImage::Format_ARGB32);
    shifted.setOffset(QPoint(12, -3));
    const QImage everyKind = rowsOfEveryKind();
    // The rows take each of the five filters, in either form.
    EXPECT_EQ(rowFilters(PngWriter::encode(everyKind), everyKind.width() * 4, everyKind.height()),
              QSet<int>({0, 1, 2, 3, 4}));
    const QImage opaque = everyKind.convertToFormat(QImage::Format_RGB32);
    // Opaque rows are written as RGB, 3 bytes per pixel, not 4.
    EXPECT_EQ(rowFilters(PngWriter::encode(opaque), opaque.width() * 3, opaque.height()),
              QSet<int>({0, 1, 2, 3, 4}));
    const QList<QImage> pictures{everyKind,
                                 opaque,
                                 picture(QImage::Format_ARGB32),
                                 picture(QImage::Format_ARGB32_Premultiplied),
                                 picture(QImage::Format_RGB32),
                                 picture(QImage::Format_RGB888),
                                 picture(QImage::Format_RGBX8888),
                                 picture(QImage::Format_RGBA8888_Premultiplied),
                                 large,
                                 shifted};
    for (const QImage& image : pictures)
        for (const int quality : {-1, 80})
            EXPECT_EQ(PngWriter::encode(image, quality), writtenByQt(image, quality))
                << image.format() << " " << image.width() << " " << image.offset().x() << " " << quality;
    EXPECT_EQ(ImageReading::fromData(PngWriter::encode(shifted)).offset(), QPoint(12, -3));
}

// Bytes just written to be kept read back as the picture kept from writing them, exactly as Qt's
// reader decodes them; once, and only the bytes written last. Others are not held on to.
TEST(PngWriter, BytesJustWrittenReadBackAsDecodingThemGivesOnce) {
    // Premultiplied, with a device pixel ratio of 2: the kept picture must match Qt's decode in
    // format and ratio, not just in pixels.
    QImage translucent = rowsOfEveryKind().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    translucent.setDevicePixelRatio(2);
    QImage unusual = picture(QImage::Format_RGB888);
    // A horizontal resolution that differs from the vertical one checks that both are kept
    // separately.
    unusual.setDotsPerMeterX(1234);
    const QList<QImage> pictures{translucent, rowsOfEveryKind().convertToFormat(QImage::Format_RGB32),
                                 picture(QImage::Format_RGBA8888), unusual,
                                 QImage(1, 1, QImage::Format_ARGB32)};
    for (const QImage& image : pictures) {
        // The third argument asks encode to keep the decoded picture for these bytes.
        const QByteArray png = PngWriter::encode(image, 80, true);
        // Qt's reader, called directly, is the reference the kept picture must equal in every
        // respect checked below.
        const QImage decoded = QImage::fromData(png, "PNG");
        // QByteArray(const char*, size) makes its own copy, so takeWritten has to recognise the
        // bytes by content, not by sharing a buffer with them.
        const QImage kept = PngWriter::takeWritten(QByteArray(png.constData(), png.size()));
        ASSERT_FALSE(kept.isNull()) << image.format();
        EXPECT_EQ(kept, decoded) << image.format();
        EXPECT_EQ(kept.format(), decoded.format()) << image.format();
        EXPECT_EQ(kept.devicePixelRatio(), decoded.devicePixelRatio()) << image.format();
        EXPECT_EQ(kept.dotsPerMeterX(), decoded.dotsPerMeterX()) << image.format();
        EXPECT_EQ(kept.dotsPerMeterY(), decoded.dotsPerMeterY()) << image.format();
        EXPECT_EQ(kept.colorSpace(), decoded.colorSpace()) << image.format();
        EXPECT_EQ(kept.textKeys(), decoded.textKeys()) << image.format();
        EXPECT_EQ(kept.offset(), decoded.offset()) << image.format();
        EXPECT_TRUE(PngWriter::takeWritten(png).isNull()) << "handed out once";
        // Once handed out, the picture is gone and fromData decodes the bytes itself, with the
        // same result.
        EXPECT_EQ(ImageReading::fromData(png), decoded) << image.format();
        // Reading the bytes just written takes the picture kept.
        const QByteArray again = PngWriter::encode(image, 80, true);
        EXPECT_EQ(ImageReading::fromData(again), decoded) << image.format();
        EXPECT_TRUE(PngWriter::takeWritten(again).isNull()) << image.format();
    }
    // Bytes written before others are read by decoding them.
    const QByteArray first = PngWriter::encode(picture(QImage::Format_ARGB32), -1, true);
    PngWriter::encode(picture(QImage::Format_RGB32), -1, true);
    EXPECT_TRUE(PngWriter::takeWritten(first).isNull());
    EXPECT_EQ(ImageReading::fromData(first).size(), QSize(7, 5));
    // A picture stored in a card (not a preview) is not held once written.
    const QByteArray stored = PngWriter::encode(picture(QImage::Format_ARGB32));
    EXPECT_TRUE(PngWriter::takeWritten(stored).isNull());
}

TEST(PngWriter, QualityTradesSizeAndANullPictureWritesNothing) {
    QImage flat(200, 200, QImage::Format_RGB32);
    flat.fill(Qt::darkCyan);
    // Quality 0 gives the smallest output and 100 a larger one, yet both decode to the same
    // pixels.
    const QByteArray smallest = PngWriter::encode(flat, 0);
    const QByteArray stored = PngWriter::encode(flat, 100);
    EXPECT_LT(smallest.size(), stored.size());
    EXPECT_EQ(ImageReading::fromData(smallest), ImageReading::fromData(stored));
    // A null image encodes to empty bytes.
    EXPECT_TRUE(PngWriter::encode(QImage()).isEmpty());
}

} // namespace
