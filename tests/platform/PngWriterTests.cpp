#include "platform/ImageReading.h"
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <gtest/gtest.h>

namespace {

// A picture with opaque, half-transparent and clear pixels and a resolution of its own.
QImage picture(QImage::Format format) {
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 36, y * 60, 200 - x * 20, x == 0 ? 0 : (x % 2 ? 255 : 128)));
    image.setDotsPerMeterX(5000);
    image.setDotsPerMeterY(4000);
    return image.convertToFormat(format);
}

TEST(PngWriter, EveryFormatReadsBackAsItWas) {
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
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << image.format();
        EXPECT_EQ(read.dotsPerMeterX(), 5000) << image.format();
        EXPECT_EQ(read.dotsPerMeterY(), 4000) << image.format();
        EXPECT_EQ(read.colorSpace(), image.colorSpace()) << image.format();
        EXPECT_EQ(read.text(QStringLiteral("Title")), image.text(QStringLiteral("Title"))) << image.format();
    }
}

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
    large.setDevicePixelRatio(2);
    QImage shifted = picture(QImage::Format_ARGB32);
    shifted.setOffset(QPoint(12, -3));
    const QList<QImage> pictures{picture(QImage::Format_ARGB32),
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

TEST(PngWriter, QualityTradesSizeAndANullPictureWritesNothing) {
    QImage flat(200, 200, QImage::Format_RGB32);
    flat.fill(Qt::darkCyan);
    const QByteArray smallest = PngWriter::encode(flat, 0);
    const QByteArray stored = PngWriter::encode(flat, 100);
    EXPECT_LT(smallest.size(), stored.size());
    EXPECT_EQ(ImageReading::fromData(smallest), ImageReading::fromData(stored));
    EXPECT_TRUE(PngWriter::encode(QImage()).isEmpty());
}

} // namespace
