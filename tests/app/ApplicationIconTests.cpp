/*
 * Checks the application icon: every size it offers paints at exactly that size, clear at the
 * corner and opaque in the middle, and the disabled mode is grey. Larger requests are capped at
 * 256.
 */
#include "app/ApplicationIcon.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

TEST(ApplicationIconTest, PaintsEverySizeItOffers) {
    const QIcon icon = ApplicationIcon();
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_TRUE(sizes.contains(QSize(16, 16)));
    ASSERT_TRUE(sizes.contains(QSize(64, 64)));
    for (const QSize& size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), size);
        // Transparent at the corner, the card's face in the middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size.width();
        EXPECT_EQ(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255) << size.width();
    }
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
    // QIcon never scales a pixmap up beyond the sizes it has, so a request for 512 still yields
    // 256.
    EXPECT_EQ(icon.pixmap(QSize(512, 512)).size(), QSize(256, 256));
    // Disabled, the picture is greyed.
    const QImage disabled = icon.pixmap(QSize(64, 64), QIcon::Disabled).toImage();
    const QColor band = disabled.pixelColor(32, 10);
    // Grey means red equals green at that pixel. The next check shows the enabled picture differs
    // there, so this test can fail.
    EXPECT_EQ(band.red(), band.green()) << band.name().toStdString();
    EXPECT_NE(icon.pixmap(QSize(64, 64)).toImage().pixelColor(32, 10).red(),
              icon.pixmap(QSize(64, 64)).toImage().pixelColor(32, 10).green());
}
