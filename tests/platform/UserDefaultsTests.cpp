/*
 * Checks UserDefaults, a key-value settings store kept as an XML property list at a given path.
 * Values survive new instances; registered defaults sit beneath stored values and are never
 * written; the changed signal and per-key observers fire only when a visible value changes. The
 * tests also cover conversion in the typed readers, setting aside a file that cannot be read, the
 * lock file beside the settings, and two instances on one path merging each other's writes. A
 * final test checks that Workspace::shared can be replaced by a recording fake and that
 * DesktopWorkspace hands files to open to the handler through the event loop.
 */
#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPoint>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <tuple>
#include <utility>

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Each test gets a fresh directory, removed when the test ends, so no settings carry over
    // between tests.
    QTemporaryDir dir;
    // The subdirectory does not exist at first; a test that writes the file itself must create it.
    QString path() const { return dir.filePath("Jobslate/defaults.plist"); }
};

TEST_F(UserDefaultsTest, ValuesSurviveARestart) {
    {
        // The inner block destroys this instance before reopening, so the reopened one can only
        // know what reached the file.
        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.setObjectForKey("/home/me/Sheets", "sheetFolder"));
        EXPECT_TRUE(defaults.setIntegerForKey(3, "count"));
        EXPECT_TRUE(defaults.setObjectForKey(QVariantMap{{"name", "Sans"}, {"size", 13.5}}, "listFont"));
    }
    UserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("sheetFolder"), "/home/me/Sheets");
    EXPECT_EQ(reopened.integerForKey("count"), 3);
    EXPECT_EQ(reopened.dictionaryForKey("listFont").value("size").toDouble(), 13.5);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<?xml")) << "stored as an XML property list";
}

TEST_F(UserDefaultsTest, RegisteredDefaultsYieldUntilAValueIsSet) {
    UserDefaults defaults(path());
    // Registrations live only in this object: the file is not written, and a fresh instance does
    // not see them.
    defaults.registerDefaults({{"dashboardMode", true}, {"interval", 30}});
    EXPECT_TRUE(defaults.boolForKey("dashboardMode"));
    EXPECT_FALSE(QFile::exists(path())) << "registered defaults are not stored";
    defaults.setBoolForKey(false, "dashboardMode");
    EXPECT_FALSE(defaults.boolForKey("dashboardMode"));
    defaults.removeObjectForKey("dashboardMode");
    EXPECT_TRUE(defaults.boolForKey("dashboardMode"));
    EXPECT_EQ(UserDefaults(path()).objectForKey("interval"), QVariant())
        << "a new object has no registrations";
}

TEST_F(UserDefaultsTest, RemovingTheDomainKeepsOnlyRegisteredDefaults) {
    UserDefaults defaults(path());
    defaults.registerDefaults({{"a", 1}});
    defaults.setIntegerForKey(2, "a");
    defaults.setObjectForKey("x", "b");
    ASSERT_TRUE(QFile::exists(path()));
    // The spy starts after the setup writes, so it counts only changes made by removing the
    // domain.
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    // Afterwards the file is gone and only registered values show.
    EXPECT_TRUE(defaults.removePersistentDomain());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(defaults.integerForKey("a"), 1);
    EXPECT_FALSE(defaults.objectForKey("b").isValid());
    // One signal per key whose visible value changed: "a" goes from 2 back to 1, and "b" from "x"
    // to nothing.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(UserDefaults(path()).persistentDomain().isEmpty());
}

TEST_F(UserDefaultsTest, ChangeSignalPerKey) {
    UserDefaults defaults(path());
    QObject context;
    int fontChanges = 0;
    // The observer fires only for "listFont", while changed carries the key of every change.
    defaults.observe("listFont", &context, [&] { ++fontChanges; });
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setObjectForKey("Sans", "listFont");
    defaults.setObjectForKey("Sans", "listFont"); // the same value: no change
    defaults.setObjectForKey("y", "other");
    defaults.registerDefaults({{"listFont", "Serif"}}); // hidden by the set value
    EXPECT_EQ(fontChanges, 1);
    defaults.removeObjectForKey("listFont"); // the registered one shows
    EXPECT_EQ(fontChanges, 2);
    EXPECT_EQ(defaults.stringForKey("listFont"), "Serif");
    // Three changes: the first set, the set of "other", and the removal that uncovered "Serif";
    // the repeated set and the hidden registration emit nothing.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(1).at(0).toString(), "other");
}

// The observer checks the lock file and then writes a key of its own; the check passes only if the
// lock is already released when observers run.
TEST_F(UserDefaultsTest, AnObserverMayChangeTheDefaultsInTurn) {
    UserDefaults defaults(path());
    QObject context;
    bool lockFree = false;
    defaults.observe("sheetFolder", &context, [&] {
        QLockFile lock(path() + ".lock");
        lockFree = lock.tryLock(0);
        lock.unlock();
        defaults.setObjectForKey("derived", "activeSheet");
    });
    EXPECT_TRUE(defaults.setObjectForKey("/home/me/Sheets", "sheetFolder"));
    EXPECT_TRUE(lockFree) << "the file is unlocked before observers hear of a change";
    // A fresh instance reads the value set inside the observer, so the nested write reached the
    // file.
    EXPECT_EQ(UserDefaults(path()).stringForKey("activeSheet"), "derived");
}

TEST_F(UserDefaultsTest, TypedReadersConvertAndRefuseWhatNoListHolds) {
    UserDefaults defaults(path());
    defaults.setObjectForKey("YES", "flag");
    defaults.setObjectForKey("42", "number");
    defaults.setObjectForKey(QVariantList{"a", "b"}, "list");
    // The string "YES" reads as true and "42" as 42.
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.integerForKey("number"), 42);
    EXPECT_EQ(defaults.stringArrayForKey("list"), QStringList({"a", "b"}));
    // A string is not a list, so arrayForKey gives an empty one.
    EXPECT_TRUE(defaults.arrayForKey("number").isEmpty());
    defaults.setObjectForKey("1e300", "huge");
    defaults.setDoubleForKey(-1e300, "tiny");
    // Values beyond the qint64 range clamp to its limits rather than wrapping, whether the value
    // is stored as a string or as a double.
    EXPECT_EQ(defaults.integerForKey("huge"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(defaults.integerForKey("tiny"), std::numeric_limits<qint64>::min());
    QString error;
    // A QPoint is not a property-list type: the set fails, error explains why, and nothing is
    // stored.
    EXPECT_FALSE(defaults.setObjectForKey(QVariant::fromValue(QPoint(1, 2)), "point", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(defaults.objectForKey("point").isValid());
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAside) {
    QDir().mkpath(dir.filePath("Jobslate"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
    file.close();
    // The garbage file loads as an empty domain instead of failing.
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
    // The next write moves the old content aside to the ".unreadable" file before the new settings
    // are written.
    defaults.setObjectForKey(1, "a");
    QFile aside(path() + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "not a property list");
}

TEST_F(UserDefaultsTest, ValuesReadTheSameBeforeAndAfterARestart) {
    UserDefaults defaults(path());
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0, 0, 250), QTimeZone::utc());
    defaults.setObjectForKey(QStringList{"a", "b"}, "names");
    // A float, an unsigned int and a string list are stored here; check() expects them back as a
    // double, an integer and a string array both before and after reopening.
    defaults.setObjectForKey(QVariant(float(1.5f)), "scale");
    defaults.setObjectForKey(QVariant(uint(7)), "count");
    defaults.setObjectForKey(noon, "when");
    defaults.setBoolForKey(true, "flag");
    const auto check = [&](const UserDefaults& d, const char* when) {
        EXPECT_EQ(d.stringArrayForKey("names"), QStringList({"a", "b"})) << when;
        EXPECT_EQ(d.doubleForKey("scale"), 1.5) << when;
        EXPECT_EQ(d.integerForKey("count"), 7) << when;
        // The stored value is still a date-time, both in memory and after a reload.
        EXPECT_EQ(d.objectForKey("when"), d.objectForKey("when").toDateTime()) << when;
        // A boolean stays a boolean and is not turned into a number.
        EXPECT_EQ(d.objectForKey("flag").metaType().id(), QMetaType::Bool) << when;
    };
    check(defaults, "before");
    check(UserDefaults(path()), "after");
    EXPECT_EQ(defaults.persistentDomain(), UserDefaults(path()).persistentDomain());

    // A number and a boolean of equal value are different settings.
    defaults.setIntegerForKey(1, "mode");
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    // Integer 1 and bool true count as different values, so this set writes the file and emits
    // once.
    defaults.setBoolForKey(true, "mode");
    EXPECT_EQ(UserDefaults(path()).objectForKey("mode").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(UserDefaultsTest, TwoInstancesKeepEachOthersSettings) {
    UserDefaults first(path());
    UserDefaults second(path());
    // The spy on the second instance also counts the key it takes in from the first instance's
    // write.
    QSignalSpy spy(&second, &UserDefaults::changed);
    EXPECT_TRUE(first.setObjectForKey("Sans", "listFont"));
    EXPECT_TRUE(second.setIntegerForKey(5, "interval"));
    UserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("listFont"), "Sans");
    EXPECT_EQ(reopened.integerForKey("interval"), 5);
    // The second instance read the file before writing, which brought in the first instance's
    // value.
    EXPECT_EQ(second.stringForKey("listFont"), "Sans") << "a write takes in what the other wrote";
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(first.removeObjectForKey("listFont"));
    // The first instance merges the file before removing, so the other instance's interval is not
    // lost.
    EXPECT_EQ(UserDefaults(path()).integerForKey("interval"), 5) << "a removal keeps the other's value";
}

TEST_F(UserDefaultsTest, SettingWhatItHoldsWritesNothingUnlessAnotherInstanceWroteMeanwhile) {
    // The file's inode and modification time: a write makes another file.
    const auto fileId = [this] {
        struct stat status {};
        ::stat(QFile::encodeName(path()).constData(), &status);
        // An atomic write replaces the file, so a new inode or a new modification time shows that
        // a write happened.
        return std::tuple(status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    };
    UserDefaults first(path());
    ASSERT_TRUE(first.setIntegerForKey(1, "interval"));
    UserDefaults second(path());
    const auto written = fileId();
    // The same value again: the file stays the one written.
    QSignalSpy spy(&second, &UserDefaults::changed);
    // Setting the value already held and removing a key never set both report success without
    // touching the file.
    EXPECT_TRUE(second.setIntegerForKey(1, "interval"));
    EXPECT_TRUE(second.removeObjectForKey("never set"));
    EXPECT_EQ(fileId(), written);
    EXPECT_EQ(spy.count(), 0);
    // Written elsewhere meanwhile: the value it holds is written again over the other's.
    ASSERT_TRUE(first.setIntegerForKey(2, "interval"));
    // The file changed since this instance last saw it, so setting the value it holds must still
    // write, replacing the other's 2 with 1.
    EXPECT_TRUE(second.setIntegerForKey(1, "interval"));
    EXPECT_EQ(UserDefaults(path()).integerForKey("interval"), 1);
}

TEST_F(UserDefaultsTest, AWriteMadeWithoutTheLockIsCheckedAgainstTheFileNextTime) {
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.setIntegerForKey(1, "interval"));
    // What another instance writes: the same settings with another interval.
    QByteArray theirs;
    {
        // Another instance in a separate directory produces a valid file that differs only in its
        // interval, to stand in for a peer's save.
        QTemporaryDir elsewhere;
        UserDefaults other(elsewhere.filePath("defaults.plist"));
        ASSERT_TRUE(other.setIntegerForKey(2, "interval"));
        QFile file(elsewhere.filePath("defaults.plist"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        theirs = file.readAll();
    }
    {
        // A stuck peer holds the lock; another instance saves just after this one does.
        QLockFile stuck(path() + ".lock");
        // The test holds the lock, so the set below must go ahead without it.
        ASSERT_TRUE(stuck.tryLock(0));
        bool saved = false;
        AtomicFile::setWrittenHook([&] {
            // std::exchange lets the hook act only once, so its own AtomicFile::write does not set
            // it off again.
            if (!std::exchange(saved, true)) AtomicFile::write(path(), theirs);
        });
        EXPECT_TRUE(defaults.setObjectForKey("Sans", "listFont"));
        // Clearing the hook keeps later writes in this test from being intercepted.
        AtomicFile::setWrittenHook({});
        ASSERT_TRUE(saved);
    }
    // The value it holds, set again, is written over the other's.
    EXPECT_TRUE(defaults.setIntegerForKey(1, "interval"));
    EXPECT_EQ(UserDefaults(path()).integerForKey("interval"), 1);
}

TEST(Workspace, RecordingFakeAndQueuedOpenFiles) {
    // The fake records each request as a kind and its arguments instead of acting on them.
    RecordingWorkspace fake;
    Workspace::setShared(&fake);
    Workspace::shared().openFile("/tmp/a b.txt");
    Workspace::shared().selectFile("/tmp/c");
    EXPECT_TRUE(Workspace::shared().moveToTrash("/tmp/d"));
    ASSERT_EQ(fake.requests.size(), 3);
    EXPECT_EQ(fake.requests[0].kind, "openURL");
    // openFile is passed on as an openURL request with a file URL.
    EXPECT_EQ(fake.requests[0].arguments, QStringList{"file:///tmp/a b.txt"});
    EXPECT_EQ(fake.requests[2], (RecordingWorkspace::Request{"moveToTrash", {"/tmp/d"}}));
    // Passing nullptr ends the fake's use as the shared workspace.
    Workspace::setShared(nullptr);

    QStringList opened;
    Workspace::setOpenFilesHandler([&](const QStringList& paths) { opened = paths; });
    DesktopWorkspace desktop;
    desktop.openFilesWithThisApplication({"/x/y.qxsheet"});
    // The handler is not called inside openFilesWithThisApplication; processEvents delivers it.
    EXPECT_TRUE(opened.isEmpty()) << "delivered later, on the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList{"/x/y.qxsheet"});
    Workspace::setOpenFilesHandler({});
}

} // namespace
