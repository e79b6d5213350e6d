/*
 * Checks that installing translations for a locale makes Qt's own dialog strings and the
 * application's layout direction follow it: each case installs a locale, looks up Qt's "Cancel"
 * and compares it and the direction with what is expected.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(Translations, QtsOwnStringsFollowTheLocaleAndItsDirection) {
    const struct {
        QLocale locale;
        const char* cancel; // Qt's "Cancel" in the locale
        Qt::LayoutDirection direction;
    } cases[] = {{QLocale(QLocale::German, QLocale::Germany), "Abbrechen", Qt::LeftToRight},
                 {QLocale(QLocale::Arabic, QLocale::Egypt), nullptr, Qt::RightToLeft},
                 {QLocale(QLocale::Hebrew, QLocale::Israel), nullptr, Qt::RightToLeft},
                 {QLocale::c(), "Cancel", Qt::LeftToRight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.locale.name()));
        Translations::install(c.locale);
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        // Arabic and Hebrew give no exact word to expect; any text other than the English one
        // shows a translation was loaded.
        if (c.cancel)
            EXPECT_EQ(cancel, QString::fromUtf8(c.cancel));
        else
            EXPECT_NE(cancel, QStringLiteral("Cancel"));
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
    }
}

} // namespace
