/*
 * Checks that the calendar module and libical are mapped into the process only once an event is
 * first parsed, and that loading a module that is absent from disk gives a null pointer.
 */
#include "platform/Modules.h"
#include "platform/calendar/ICalendarCodec.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Searches the whole memory map for the name as a substring; if the map cannot be opened, the
// library counts as not mapped.
bool mapped(const QByteArray& library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(Modules, LibicalComesInOnlyWithTheFirstEventRead) {
    // This holds only if nothing earlier in this process has parsed calendar text, since after
    // that the library is already mapped.
    EXPECT_FALSE(mapped("libical"));
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                            "UID:one@example.org\r\nDTSTAMP:20260105T080000Z\r\nDTSTART:20260105T093000Z\r\n"
                            "SUMMARY:Stand-up\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ICalendarCodec::ParsedEvent event;
    QString reason;
    ASSERT_EQ(ICalendarCodec::parse(text, &event, &reason), ICalendarCodec::ParseResult::Event)
        << qPrintable(reason);
    EXPECT_EQ(event.data.title, QStringLiteral("Stand-up"));
    EXPECT_TRUE(mapped("libjobslate-calendar"));
    EXPECT_TRUE(mapped("libical"));
}

TEST(Modules, AModuleNotFoundGivesNothing) {
    // The fallback path lies under a folder that does not exist, so every place the load tries
    // fails and nullptr comes back.
    EXPECT_EQ(Modules::load(QStringLiteral("libjobslate-none.so"), "jobslate_none_functions", 1,
                            QStringLiteral("/nonexistent/libjobslate-none.so"), QStringLiteral("nothing")),
              nullptr);
}
