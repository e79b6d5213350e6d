/*
 * Checks the pieces of a row's status bar through their widgets. A badge made from an image name
 * alone is a 16 by 16 icon-only button that runs its action on a click; given a title, it shows
 * text beside the icon, carries the help as its tooltip and is the button's parent. The date field
 * widens to its text and keeps its origin and height. The bar paints a panel under its items, and
 * badges show that panel through their own area. Each bar test sets up a manual scheduler before
 * it makes the bar.
 */
#include "platform/Scheduler.h"
#include "windows/rows/DateTextField.h"
#include "windows/rows/StatusBar.h"
#include "windows/rows/StatusBarBadge.h"

#include <QFontMetricsF>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(StatusBarBadge, ImageAloneOrFittedToItsTitleWithHelpAndAction) {
    int clicks = 0;
    // Empty title and help and a false flag give the bare image form; the lambda counts clicks so
    // the action can be checked.
    std::unique_ptr<TStatusBarBadge> plain(TStatusBarBadge::badgeWithImageNamed(
        QStringLiteral("icons/UnknownFile.png"), {}, {}, false, [&] { ++clicks; }));
    EXPECT_EQ(plain->button()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(plain->button()->size(), QSize(16, 16));
    EXPECT_TRUE(plain->button()->toolTip().isEmpty());
    plain->button()->click();
    EXPECT_EQ(clicks, 1);

    std::unique_ptr<TStatusBarBadge> titled(TStatusBarBadge::badgeWithImageNamed(
        QStringLiteral("icons/UnknownFile.png"), QStringLiteral("Tomorrow"), QStringLiteral("Due date"), true,
        {}));
    EXPECT_EQ(titled->button()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GT(titled->button()->width(), 16);
    EXPECT_EQ(titled->button()->toolTip(), "Due date");
    EXPECT_EQ(titled->button()->parentWidget(), titled.get());
}

TEST(DateTextField, FitsItsWidthToItsTextKeepingOriginAndHeight) {
    NSDateTextField field;
    field.setGeometry(5, 6, 10, 18);
    field.setText(QStringLiteral("Tomorrow, 9:00"));
    // Expected width is the text's advance in the field's own font plus four; for an advance of
    // 80.3 the field should be about 84.3 wide, and the tolerance of one absorbs rounding to whole
    // pixels.
    const double expected = QFontMetricsF(field.font()).horizontalAdvance(field.text()) + 4.0;
    EXPECT_NEAR(field.width(), expected, 1.0);
    EXPECT_EQ(field.geometry().topLeft(), QPoint(5, 6));
    EXPECT_EQ(field.height(), 18);
    EXPECT_TRUE(field.textShouldEndEditing());
}

TEST(StatusBar, DrawsItsPanelUnderItsItems) {
    ScopedManualScheduler manual; // the bar's animations run on it
    TStatusBar bar;
    bar.resize(60, 20);
    const QImage image = bar.grab().toImage();
    // Only the bar's own painting is grabbed, so a non-zero alpha at the centre of the 60 by 20
    // bar shows the panel was drawn there.
    EXPECT_GT(qAlpha(image.pixel(30, 10)), 0);
}

TEST(StatusBar, BadgesSitOnThePanelWithoutABackgroundOfTheirOwn) {
    ScopedManualScheduler manual;
    TStatusBar bar;
    bar.resize(120, 24);
    auto* badge = TStatusBarBadge::badgeWithImageNamed(QStringLiteral("icons/UnknownFile.png"),
                                                       QStringLiteral("Tomorrow"), {}, false, {});
    bar.addItem(badge);
    bar.show();
    const QImage panel = bar.grab().toImage();
    const QToolButton* button = badge->button();
    // Above the button's title, clear of the panel's rounded corners.
    const QPoint onBadge = button->mapTo(&bar, QPoint(button->width() / 2, 2));
    ASSERT_TRUE(bar.rect().contains(onBadge));
    const QPoint beside(bar.width() - 8, bar.height() / 2);
    // Guards the comparison: the second sample must lie right of the button, on bare panel, or
    // equal colours would prove nothing.
    ASSERT_GE(beside.x(), button->mapTo(&bar, QPoint(button->width(), 0)).x());
    EXPECT_EQ(panel.pixelColor(onBadge), panel.pixelColor(beside));
}

} // namespace
