#include "SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\x06';
// Far beyond any command line; a larger message is not read.
constexpr quint32 kMaxMessage = 16 * 1024 * 1024;

// The forwarded list, read without trusting its counts; nothing when the message is malformed.
std::optional<QStringList> readArguments(const QByteArray& message) {
    QDataStream reader(message);
    quint32 count = 0;
    reader >> count;
    // Each string takes at least its four-byte length.
    if (reader.status() != QDataStream::Ok || count > quint32(message.size() / 4)) return std::nullopt;
    QStringList arguments;
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        reader >> argument;
        if (reader.status() != QDataStream::Ok) return std::nullopt;
        arguments.append(argument);
    }
    return arguments;
}

// A plain name stands in the temporary folder.
QString socketPath(const QString& name) {
    return QFileInfo(name).isAbsolute() ? name : QDir::temp().filePath(name);
}

bool socketAddress(const QString& path, sockaddr_un* address) {
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// Waits for the socket to be ready for events; false at the deadline.
bool waitFor(int socket, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int result = ::poll(&entry, 1, int(qMin<qint64>(deadline.remainingTime(), 1000000)));
        if (result > 0) return true;
        if (result == 0 || errno != EINTR) return false;
    }
}

// A socket connected to the listener at path, or -1 when none answers in time.
int connectTo(const QString& path, int timeoutMs) {
    sockaddr_un address;
    if (!socketAddress(path, &address)) return -1;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return -1;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            // A socket another user made at this path is not this user's instance.
            ucred peer{};
            socklen_t length = sizeof(peer);
            if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid())
                return socket;
            break;
        }
        // A listener whose queue is full takes the connection once it has accepted others.
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) break;
        ::usleep(10000);
    }
    ::close(socket);
    return -1;
}

// A lock on a file, let go with its descriptor or the process: nothing is written, so taking it never
// waits for the disk, and a lock of an instance that died is no lock.
class FileLock {
public:
    explicit FileLock(const QString& path)
        : m_descriptor(
              ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
    ~FileLock() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool tryLock(int timeoutMs) {
        if (m_descriptor < 0) return false;
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0) return true;
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) return false;
            ::usleep(10000);
        }
    }

private:
    int m_descriptor;
};

bool sendAll(int socket, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written =
            ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!waitFor(socket, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

SingleInstance::~SingleInstance() {
    for (auto connection = m_connections.cbegin(); connection != m_connections.cend(); ++connection)
        ::close(connection.key());
    if (m_listener >= 0) {
        ::close(m_listener);
        QFile::remove(m_listeningPath);
    }
}

QString SingleInstance::socketName(const QString& scheme) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + scheme + QStringLiteral(".instance");
    // Qt's private runtime folder of this user (made 0700 and checked to be the user's own), never a
    // name in the shared temporary folder that another user could take first.
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!fallback.isEmpty() && QDir().mkpath(fallback))
        return fallback + QLatin1Char('/') + scheme + QStringLiteral(".instance");
    return QStringLiteral("%1-%2.instance").arg(scheme).arg(getuid());
}

bool SingleInstance::forward(const QStringList& arguments, int timeoutMs) {
    const int socket = connectTo(socketPath(m_name), timeoutMs);
    if (socket < 0) return false;
    QByteArray message;
    QDataStream writer(&message, QIODevice::WriteOnly);
    writer << arguments;
    QByteArray framed;
    QDataStream out(&framed, QIODevice::WriteOnly);
    out << message;
    bool answered = false;
    if (sendAll(socket, framed, QDeadlineTimer(timeoutMs))) {
        // The answer tells that the running instance read the whole message.
        const QDeadlineTimer deadline(timeoutMs);
        char answer = 0;
        for (;;) {
            const ssize_t got = ::recv(socket, &answer, 1, 0);
            if (got == 1) {
                answered = answer == kAck;
                break;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN && waitFor(socket, POLLIN, deadline)) continue;
            break;
        }
    }
    ::close(socket);
    return answered;
}

bool SingleInstance::listen(QString* error) {
    if (m_listener >= 0) return true;
    // Two starts at once take turns, so the later one finds the earlier one's socket rather than
    // replacing it.
    const QString path = socketPath(m_name);
    FileLock lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10000)) {
        if (error) *error = QStringLiteral("the instance lock %1.lock can't be taken").arg(path);
        return false;
    }
    // A socket nobody answers on was left by an instance that ended without removing it.
    if (const int probe = connectTo(path, 1000); probe >= 0) {
        ::close(probe);
        m_anotherRunning = true;
        if (error) *error = QStringLiteral("another instance is running");
        return false;
    }
    QFile::remove(path);
    sockaddr_un address;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool listening =
        listener >= 0 && socketAddress(path, &address) &&
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) == 0 && ::listen(listener, SOMAXCONN) == 0;
    if (!listening) {
        if (error)
            *error = QStringLiteral("the socket %1 can't be made: %2")
                         .arg(path, QString::fromLocal8Bit(strerror(errno)));
        if (listener >= 0) ::close(listener);
        return false;
    }
    m_listener = listener;
    m_listeningPath = path;
    m_accepting = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

// Runs when no descriptor may be left, and the sanitizer's type check of a member call probes memory
// through a pipe: it would report the notifier as no object at all.
__attribute__((no_sanitize("vptr"))) void SingleInstance::accept() {
    for (;;) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors the connection stays queued and the notifier would fire at once
            // again: pause listening until some may have been freed.
            if (errno == EMFILE || errno == ENFILE) {
                m_accepting->setEnabled(false);
                QTimer::singleShot(kAcceptPauseMs, m_accepting,
                                   [notifier = m_accepting] { notifier->setEnabled(true); });
            }
            return;
        }
        // Only this user's starts are heard, whatever the socket's permissions were a moment ago.
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
            ::close(socket);
            continue;
        }
        auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        notifier->setObjectName(QLatin1String(kConnectionName));
        // Served from the event loop with the notifier quiet, so serving may end the notifier.
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, socket] {
            notifier->setEnabled(false);
            QMetaObject::invokeMethod(
                this, [this, socket] { serve(socket); }, Qt::QueuedConnection);
        });
        m_connections.insert(socket, {notifier, {}});
    }
}

void SingleInstance::serve(int socket) {
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    QByteArray& received = found->received;
    bool ended = false;
    for (;;) {
        char buffer[65536];
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        if (got > 0) {
            received.append(buffer, got);
            if (received.size() > qsizetype(kMaxMessage) + 4) break;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            ended = got == 0 || errno != EAGAIN;
            break;
        }
    }
    if (received.size() >= 4) {
        const quint32 size = qFromBigEndian<quint32>(received.constData());
        if (size != 0xffffffff && size > kMaxMessage) {
            close(socket);
            return;
        }
        const qsizetype whole = 4 + (size == 0xffffffff ? 0 : qsizetype(size));
        if (received.size() >= whole) {
            const std::optional<QStringList> arguments = readArguments(received.mid(4, whole - 4));
            // One message per connection: answer and let the socket go.
            if (arguments) ::send(socket, &kAck, 1, MSG_NOSIGNAL);
            close(socket);
            // Handled after this event: a question opens an event loop.
            if (arguments)
                QMetaObject::invokeMethod(
                    this, [this, arguments = *arguments] { emit argumentsReceived(arguments); },
                    Qt::QueuedConnection);
            return;
        }
    }
    if (ended) {
        close(socket);
        return;
    }
    found->notifier->setEnabled(true);
}

void SingleInstance::close(int socket) {
    const Connection connection = m_connections.take(socket);
    delete connection.notifier;
    ::close(socket);
}
