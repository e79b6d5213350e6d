/*
 * Reads the bytes of a regular file without blocking on pipes or devices, and caps how many it
 * reads. The path is checked with stat, or with lstat when links are refused, before it is opened
 * without waiting. The opened descriptor is checked again with fstat, because something else may
 * have been put at the path in between. Every failure goes through fail, which writes a sentence
 * naming the file when error is not null.
 */
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

// Words for a refusal message; a symbolic link only reaches here through lstat, that is with
// Links::Refuse.
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    return QStringLiteral("something other");
}

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error, Links links) {
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = QStringLiteral("\"%1\" %2.").arg(name, why);
        return std::nullopt;
    };
    auto failed = [&] {
        return fail(QStringLiteral("could not be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    };
    const QByteArray encoded = QFile::encodeName(path);
    const bool follow = links == Links::Follow;
    struct stat named;
    // With Links::Refuse, lstat reports a link as a link, so the S_ISREG check below refuses it.
    if ((follow ? ::stat(encoded.constData(), &named) : ::lstat(encoded.constData(), &named)) != 0)
        return failed();
    if (!S_ISREG(named.st_mode)) return fail(QStringLiteral("is %1, not a file").arg(kindOf(named.st_mode)));
    const QString tooLarge =
        QStringLiteral("is larger than %1, the most that is read")
            .arg(QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
    // Refuses before opening; the size may still change, which the read loop checks again.
    if (named.st_size > maxBytes) return fail(tooLarge);
    // Put in its place meanwhile, a named pipe or a device is not waited on either.
    const int fd =
        ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return failed();
    struct stat held;
    std::optional<QByteArray> data;
    // Checks what was actually opened, not the path checked earlier.
    if (::fstat(fd, &held) != 0) {
        data = failed();
    } else if (!S_ISREG(held.st_mode)) {
        data = fail(QStringLiteral("is %1, not a file").arg(kindOf(held.st_mode)));
    } else {
        // Read to one byte past the limit: a file that grew meanwhile is refused as well.
        QByteArray bytes;
        // Caps the reservation at the limit plus the one byte that shows a file grew; a 10-byte
        // file reserves 11.
        bytes.reserve(qsizetype(std::min<qint64>(held.st_size, maxBytes)) + 1);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            // A read interrupted by a signal is tried again rather than failed.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                data = failed();
                break;
            }
            if (got == 0) {
                data = std::move(bytes);
                break;
            }
            bytes.append(buffer, got);
            if (bytes.size() > maxBytes) {
                data = fail(tooLarge);
                break;
            }
        }
    }
    ::close(fd);
    return data;
}

} // namespace RegularFile
