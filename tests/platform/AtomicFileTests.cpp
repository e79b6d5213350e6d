/*
 * Tests AtomicFile, which saves through a hidden temporary file beside the target and then renames
 * it into place. The helpers read files back, write without AtomicFile, list the names AtomicFile
 * takes for its own temporaries, cap file sizes to act like a full disk, and install a hook that
 * stops saves before the rename. The hook and the without-links switch are process-wide, so each
 * test that sets one puts it back before it ends.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>

namespace {

// Returns a marker when the file can't be opened, so a missing file never equals an expected empty
// content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes directly, not through AtomicFile, for files the tests prepare themselves.
void writePlain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Hidden files are listed too, since the temporaries' names start with a dot.
QStringList temporariesIn(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (AtomicFile::isTemporaryName(name)) found << name;
    return found;
}

// What write returns with files limited to limit bytes, as on a disk that fills (the limit binds the
// superuser too).
bool writtenWithinLimit(rlim_t limit, const std::function<bool()>& write) {
    rlimit saved{};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return true;
    // SIGXFSZ would end the process once a write passes the limit; while it is ignored, the write
    // fails with an error the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    // write runs only while the lower limit is in force; the old limit and handler come back
    // whatever it returns.
    const bool written = !limited || write();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return written;
}

// Stops every save of its lifetime just before the rename, as a crash would; records the temporaries.
struct CrashBeforeRename {
    // The hook returns false for each save, which stops that save before its rename and leaves its
    // temporary on disk.
    CrashBeforeRename() {
        AtomicFile::setBeforeRenameHook([this](const QString& temporary) {
            temporaries << temporary;
            return false;
        });
    }
    // Clears the hook so that saves after this object's scope rename again.
    ~CrashBeforeRename() { AtomicFile::setBeforeRenameHook({}); }
    QStringList temporaries;
};

} // namespace

// The replaced file keeps its permission bits, a save through a symlink writes to the link's
// target, and a 255-character name still saves with no temporaries left over.
TEST(AtomicFile, ReplacesTheFileKeepingItsModeAndLinks) {
    QTemporaryDir dir;
    const QString path = dir.filePath("card.qxcard");
    QString error;
    ASSERT_TRUE(AtomicFile::write(path, "first", &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), "first");

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    // Only the owner, group and other bits are compared; Qt also reports bits for the current
    // user, which depend on who runs the test.
    const auto modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                          QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // Through a link (as a linked settings file): the link stays, its target gets the bytes.
    const QString link = dir.filePath("link.qxcard");
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(AtomicFile::write(link, "third"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(path), "third");

    // The longest file name still leaves room for its temporary.
    const QString longName = dir.filePath(QString(249, u'n') + ".plist");
    ASSERT_TRUE(AtomicFile::write(longName, "long", &error)) << error.toStdString();
    EXPECT_EQ(readAll(longName), "long");
    EXPECT_TRUE(temporariesIn(dir.path()).isEmpty());
}

// A trailing slash is accepted and an existing folder counts as success. A file, a path below a
// file and an empty path fail with an error naming the path, and the file is left as it was.
TEST(AtomicFile, MakesAFolderWithItsMissingParents) {
    QTemporaryDir dir;
    const QString nested = dir.filePath("sheets/Work.qxsheet/cards");
    QString error;
    ASSERT_TRUE(AtomicFile::makeFolder(nested + '/', &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(AtomicFile::makeFolder(nested)); // there already
    EXPECT_TRUE(AtomicFile::write(nested + "/card.qxcard", "card"));

    const QString file = nested + "/card.qxcard";
    for (const QString& path : {file, file + "/inside", QString()}) {
        EXPECT_FALSE(AtomicFile::makeFolder(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.startsWith("Cannot make the folder " + path)) << error.toStdString();
    }
    EXPECT_EQ(readAll(file), "card");
}

TEST(AtomicFile, RecognisesOnlyItsOwnTemporaryNames) {
    // The accepted form, as these cases show: a leading dot, the file name, ".jobslate-tmp-" and
    // exactly six letters or digits; a hidden file's temporary simply gains a second dot.
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".card.qxcard.jobslate-tmp-a1B2c3", true},
        {"..alarm-state.json.jobslate-tmp-zzzzzz", true},
        {"card.qxcard.jobslate-tmp-a1B2c3", false}, // not hidden
        {".card.qxcard.jobslate-tmp-a1B2c", false}, // suffix too short
        {".card.qxcard.jobslate-tmp-a1B2c3d", false},
        {".card.qxcard.jobslate-tmp-a1B-c3", false},
        {".jobslate-tmp-a1B2c3", false}, // no file name in it
        {".card.qxcard.a1B2c3", false},  // another program's temporary
        {".card.ics", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AtomicFile::isTemporaryName(c.name), c.temporary) << c.name;
}

// Two saves stopped before their rename each leave a temporary with the new bytes, while the files
// keep the old ones. The next save of one file removes only its own leftover, and
// removeLeftoversIn returns how many it removed.
TEST(AtomicFile, ASaveInterruptedBeforeItsRenameLeavesTheFileWholeAndTheNextSaveCleansUp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("info.plist");
    const QString other = dir.filePath("other.plist");
    ASSERT_TRUE(AtomicFile::write(path, "old"));
    ASSERT_TRUE(AtomicFile::write(other, "other"));
    QStringList leftovers;
    {
        // Scoped so that the hook is gone before the saves below.
        CrashBeforeRename crash;
        QString error;
        EXPECT_FALSE(AtomicFile::write(path, "new", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(AtomicFile::write(other, "other, new"));
        leftovers = crash.temporaries;
    }
    ASSERT_EQ(leftovers.size(), 2);
    EXPECT_EQ(readAll(path), "old");
    // The temporary is what a crash leaves: hidden, recognisable, beside the file, with the new bytes.
    const QFileInfo leftover(leftovers[0]);
    EXPECT_EQ(leftover.absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(leftover.fileName().startsWith(".info.plist."));
    EXPECT_TRUE(AtomicFile::isTemporaryName(leftover.fileName()));
    EXPECT_EQ(readAll(leftovers[0]), "new");
    EXPECT_EQ(temporariesIn(dir.path()).size(), 2);

    // The next save of the file removes its own leftover and no other.
    ASSERT_TRUE(AtomicFile::write(path, "newer"));
    EXPECT_EQ(readAll(path), "newer");
    EXPECT_EQ(temporariesIn(dir.path()), QStringList{QFileInfo(leftovers[1]).fileName()});

    // A read of the folder removes the rest; the files themselves stay.
    EXPECT_EQ(AtomicFile::removeLeftoversIn(dir.path()), 1);
    EXPECT_TRUE(temporariesIn(dir.path()).isEmpty());
    EXPECT_EQ(readAll(other), "other");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A cleanup run from inside a save, while its temporary is open, removes nothing; the hook returns
// whether the temporary survived, so the save succeeds only if it did.
TEST(AtomicFile, ATemporaryBeingWrittenIsNeverRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("card.qxcard");
    QString seen;
    int removedDuringSave = -1;
    AtomicFile::setBeforeRenameHook([&](const QString& temporary) {
        seen = temporary;
        removedDuringSave = AtomicFile::removeLeftovers(path) + AtomicFile::removeLeftoversIn(dir.path());
        return QFile::exists(temporary);
    });
    const bool saved = AtomicFile::write(path, "bytes");
    AtomicFile::setBeforeRenameHook({});
    EXPECT_TRUE(saved);
    EXPECT_EQ(removedDuringSave, 0);
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_EQ(readAll(path), "bytes");

    // Another process's save holds a lock on its temporary the same way.
    const QString foreign = dir.filePath(".card.qxcard.jobslate-tmp-Other1");
    writePlain(foreign, "theirs");
    QFile held(foreign);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    // An exclusive flock held elsewhere marks the temporary as in use: both a save of the same
    // file and a folder cleanup leave it until the lock is released.
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(AtomicFile::write(path, "again"));
    EXPECT_EQ(AtomicFile::removeLeftoversIn(dir.path()), 0);
    EXPECT_TRUE(QFile::exists(foreign));
    held.close();
    EXPECT_EQ(AtomicFile::removeLeftoversIn(dir.path()), 1);
    EXPECT_FALSE(QFile::exists(foreign));
}

// A path below a file, a folder, a missing parent, a temporary-shaped name and an empty path all
// fail with the path in the error and touch nothing.
TEST(AtomicFile, AFailedWriteReportsItAndLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString file = dir.filePath("file");
    writePlain(file, "plain");
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    // A name like a temporary's is refused too: the next cleanup would remove the file.
    const QString temporaryName = dir.filePath(".card.qxcard.jobslate-tmp-a1B2c3");
    for (const QString& path :
         {file + "/card.qxcard", folder, dir.filePath("missing/card.qxcard"), temporaryName, QString()}) {
        QString error;
        EXPECT_FALSE(AtomicFile::write(path, "bytes", &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(temporaryName));
    EXPECT_EQ(readAll(file), "plain");
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());

    // A full disk (a file-size limit binds the superuser too): the old file stays, no temporary.
    const QString target = dir.filePath("card.qxcard");
    ASSERT_TRUE(AtomicFile::write(target, "old"));
    QString error;
    // 4096 bytes against a 1024-byte limit: the save fails, the error names the file, the old
    // bytes stay and the partial temporary is removed.
    EXPECT_FALSE(
        writtenWithinLimit(1024, [&] { return AtomicFile::write(target, QByteArray(4096, 'x'), &error); }));
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_EQ(readAll(target), "old");
    EXPECT_TRUE(temporariesIn(dir.path()).isEmpty());
}

// Bytes made as they are written land whole, and the file is read back as written before its rename;
// contents that can't be made, or a disk that fills, leave the old file whole and no temporary.
TEST(AtomicFile, BytesMadeInPiecesAreWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    ASSERT_TRUE(AtomicFile::writeInFolder(dir.path(), "card.qxcard", QByteArray("old")));
    // Makes a producer that hands count 1000-byte pieces, lettered a, b, c and so on, to put. It
    // stops early if put refuses one, and at the end it reports failure when fails is set.
    const auto pieces = [](int count, bool fails) {
        return [count, fails](const std::function<bool(QByteArrayView)>& put) {
            for (int i = 0; i < count; ++i)
                if (!put(QByteArray(1000, char('a' + i % 26)))) return false;
            return !fails;
        };
    };
    QByteArray expected;
    // 300 pieces make 300,000 bytes, with the letters cycling every 26 pieces.
    for (int i = 0; i < 300; ++i) expected += QByteArray(1000, char('a' + i % 26));
    QByteArray readBack;
    qint64 size = -1;
    // Starts true so the check below fails if seen is never called.
    bool renamedYet = true;
    // Gets each piece read back from the temporary together with the whole size, and a new size
    // starts a new read-back. It also notes whether the target already holds new bytes, which
    // would mean the rename came before the read-back.
    const auto seen = [&](QByteArrayView piece, qint64 whole) {
        if (size != whole) readBack.clear();
        size = whole;
        readBack += piece;
        renamedYet = readAll(dir.filePath("card.qxcard")) != "old";
    };
    ASSERT_TRUE(AtomicFile::writeInFolder(dir.path(), "card.qxcard", pieces(300, false), seen));
    EXPECT_EQ(readAll(dir.filePath("card.qxcard")), expected);
    EXPECT_EQ(readBack, expected);
    EXPECT_EQ(size, expected.size());
    EXPECT_FALSE(renamedYet);

    // With no pieces, readBack ends empty only if seen is still called with size 0, since it is
    // cleared only on a change of size; the file is created empty.
    ASSERT_TRUE(AtomicFile::writeInFolder(dir.path(), "empty", pieces(0, false), seen));
    EXPECT_TRUE(readBack.isEmpty());
    EXPECT_EQ(size, 0);
    EXPECT_EQ(readAll(dir.filePath("empty")), QByteArray());

    QString error;
    // The producer fails after three pieces, so the save fails and the earlier content stays.
    EXPECT_FALSE(AtomicFile::writeInFolder(dir.path(), "card.qxcard", pieces(3, true), seen, &error));
    EXPECT_TRUE(error.contains("card.qxcard")) << error.toStdString();
    EXPECT_EQ(readAll(dir.filePath("card.qxcard")), expected);

    // 10,000 bytes against a 4096-byte limit.
    EXPECT_FALSE(writtenWithinLimit(4096, [&] {
        return AtomicFile::writeInFolder(dir.path(), "card.qxcard", pieces(10, false), seen, &error);
    }));
    EXPECT_EQ(readAll(dir.filePath("card.qxcard")), expected);
    EXPECT_TRUE(temporariesIn(dir.path()).isEmpty());
}

// Creating a file and renaming one never replace what is there, on a file system with
// RENAME_NOREPLACE and on one with neither it nor hard links (FAT, some network shares).
TEST(AtomicFile, NewNamesNeverReplaceAnythingWithOrWithoutLinks) {
    // What stands at the target name before the call.
    enum class At { Nothing, File, DanglingLink };
    struct Case {
        const char* name;
        bool rename; // renameInFolder; else create
        At at;
        bool done;
    };
    const Case cases[] = {
        {"create at a free name", false, At::Nothing, true},
        {"create over a file", false, At::File, false},
        {"create over a dangling link", false, At::DanglingLink, false},
        {"rename to a free name", true, At::Nothing, true},
        {"rename over a file", true, At::File, false},
        {"rename over a dangling link", true, At::DanglingLink, false},
    };
    // Each case runs twice, once with the switch that makes AtomicFile act as without links, each
    // time in a fresh folder.
    for (const bool withoutLinks : {false, true}) {
        AtomicFile::setWithoutLinksForTests(withoutLinks);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withoutLinks ? ", without links" : ""));
            QTemporaryDir dir;
            const QString target = dir.filePath("target");
            if (c.at == At::File) writePlain(target, "theirs");
            if (c.at == At::DanglingLink) {
                ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), target));
            }
            writePlain(dir.filePath("source"), "mine");
            bool taken = false;
            QString error;
            const bool done = c.rename
                                  ? AtomicFile::renameInFolder(dir.path(), "source", "target", &error, &taken)
                                  : AtomicFile::create(target, "mine", &error, &taken);
            EXPECT_EQ(done, c.done) << error.toStdString();
            // taken is set exactly when the name was occupied, and error is filled only on a
            // refusal.
            EXPECT_EQ(taken, !c.done);
            EXPECT_EQ(error.isEmpty(), c.done);
            if (c.at == At::File) {
                EXPECT_EQ(readAll(target), c.done ? "mine" : "theirs");
            } else if (c.at == At::DanglingLink) {
                // The link is neither replaced nor followed: it still points at nowhere, and
                // nothing was created there.
                EXPECT_EQ(QFileInfo(target).symLinkTarget(), dir.filePath("nowhere"));
                EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
            } else {
                EXPECT_EQ(readAll(target), "mine");
            }
            // A rename refused leaves the source; a rename done takes it away.
            if (c.rename) {
                EXPECT_EQ(QFileInfo::exists(dir.filePath("source")), !c.done);
            }
            EXPECT_TRUE(temporariesIn(dir.path()).isEmpty());
        }
    }
    // Back to normal behaviour for later tests.
    AtomicFile::setWithoutLinksForTests(false);
}
