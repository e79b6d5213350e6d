#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
    // GIVEN a running instance
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    // WHEN a second start forwards a folder, a link and a file (from a thread: it waits for the answer)
    const QStringList arguments{QStringLiteral("/home/me"), QStringLiteral("jobslate://goto?card=X"),
                                QStringLiteral("notes.txt")};
    bool forwarded = false;
    std::thread later([&] { forwarded = SingleInstance(name).forward(arguments, 20000); });
    const bool arrived = received.wait(20000);
    later.join();

    // THEN the running one got them and the later one knows it
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received.first().first().toStringList(), arguments);
}

TEST(SingleInstance, AQuestionAskedOverTheArgumentsOutlivesTheConnectionThatBroughtThem) {
    // GIVEN a running instance that asks a question about what it receives: an event loop that stays
    // open until the later start has ended and its connection is gone
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    std::atomic<bool> ended = false;
    QList<QStringList> handled;
    const auto ask = [&](const QStringList& arguments) {
        QEventLoop question;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &question, [&] {
            if (ended && running.findChildren<QSocketNotifier*>(SingleInstance::kConnectionName).isEmpty())
                question.quit();
        });
        answer.start(10);
        QTimer::singleShot(20000, &question, &QEventLoop::quit);
        question.exec();
        handled.append(arguments);
    };
    QObject::connect(&running, &SingleInstance::argumentsReceived, &running, ask);

    // WHEN later starts forward their files one after another
    const QList<QStringList> starts{{QStringLiteral("/home/me"), QStringLiteral("a.txt")},
                                    {QStringLiteral("/home/me"), QStringLiteral("b.txt")}};
    int forwarded = 0;
    for (const QStringList& arguments : starts) {
        ended = false;
        std::thread later([&] {
            forwarded += SingleInstance(name).forward(arguments, 20000) ? 1 : 0;
            ended = true;
        });
        const qsizetype before = handled.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return handled.size() > before; }, 30000));
        later.join();
    }

    // THEN each was answered and handled, and the running one outlived the sockets it read from
    EXPECT_EQ(forwarded, starts.size());
    EXPECT_EQ(handled, starts);
}

TEST(SingleInstance, NoRunningInstanceMeansNoForwardAndASecondListenerIsRefused) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    EXPECT_FALSE(SingleInstance(name).forward({QStringLiteral("x")}, 2000));
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    SingleInstance second(name);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.anotherInstanceRunning());
    EXPECT_FALSE(first.anotherInstanceRunning());
}

TEST(SingleInstance, ASocketLeftBehindByAnEndedInstanceIsReplaced) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    QFile left(name);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    SingleInstance instance(name);
    EXPECT_TRUE(instance.listen());
}

sockaddr_un addressOf(const QString& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

TEST(SingleInstance, ASocketOfAnotherUserIsNotTheRunningInstance) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to become another user";
    // Where the other user reaches too: the test's own temporary folder may lie in a private one.
    QTemporaryDir dir(QStringLiteral("/tmp/jobslate-instance-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    const sockaddr_un address = addressOf(name);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Another user listens at the path and says it took whatever it is sent.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 8) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            char buffer[4096];
            (void)!::recv(connection, buffer, sizeof(buffer), 0);
            (void)!::send(connection, "\x06", 1, MSG_NOSIGNAL);
            ::close(connection);
        }
    }
    // A child that could not listen ends without a word: the read then sees the pipe's end.
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(listening);
    if (listening) {
        EXPECT_FALSE(SingleInstance(name).forward({QStringLiteral("secret")}, 2000));
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

TEST(SingleInstance, ListeningPausesWhileNoDescriptorIsLeftAndThenServesTheQueuedStart) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    SingleInstance instance(name);
    ASSERT_TRUE(instance.listen());
    QSocketNotifier* listening = nullptr;
    for (auto* notifier : instance.findChildren<QSocketNotifier*>()) listening = notifier;
    ASSERT_NE(listening, nullptr);
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    const sockaddr_un address = addressOf(name);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filling;
    for (int fd = ::dup(client); fd >= 0; fd = ::dup(client)) filling.push_back(fd);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    QTest::qWait(100);
    // Looked at once descriptors are back (no event is handled meanwhile): the sanitizer's type check
    // of a member call needs a pipe.
    for (const int fd : filling) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const bool paused = !listening->isEnabled();
    const bool acceptedMeanwhile =
        instance.findChild<QSocketNotifier*>(QLatin1String(SingleInstance::kConnectionName));
    EXPECT_TRUE(paused);
    EXPECT_FALSE(acceptedMeanwhile);
    QTest::qWait(2 * SingleInstance::kAcceptPauseMs);
    EXPECT_TRUE(listening->isEnabled());
    EXPECT_NE(instance.findChild<QSocketNotifier*>(QLatin1String(SingleInstance::kConnectionName)), nullptr);
    ::close(client);
}

} // namespace

namespace {

// Sends raw bytes as a later start would, from a thread; true when the running instance answered.
bool sendRaw(const QString& name, const QByteArray& bytes) {
    std::atomic<bool> answered = false;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(20000)) {
            socket.write(bytes);
            socket.waitForBytesWritten(20000);
            answered = socket.waitForReadyRead(3000) && socket.bytesAvailable() > 0;
        }
        done = true;
    });
    // The running instance serves the sender meanwhile.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    sender.join();
    return answered;
}

QByteArray framed(const QByteArray& message) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << message;
    return bytes;
}

TEST(SingleInstance, MalformedOrHugeMessagesAreDroppedWithoutHarm) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("jobslate.instance"));
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    // A list claiming four billion entries, a string running past the end, a 2 GiB announcement
    const QByteArray hugeCount = framed(QByteArray::fromHex("fffffff0"));
    const QByteArray pastEnd = framed(QByteArray::fromHex("00000001000000ff0041"));
    const QByteArray hugeSize = QByteArray::fromHex("80000000") + QByteArray(64, 'x');
    for (const QByteArray& bytes : {hugeCount, pastEnd, hugeSize}) {
        EXPECT_FALSE(sendRaw(name, bytes));
        EXPECT_TRUE(received.isEmpty());
    }

    // A sound message still arrives afterwards
    QByteArray list;
    QDataStream writer(&list, QIODevice::WriteOnly);
    writer << QStringList{QStringLiteral("/home/me")};
    EXPECT_TRUE(sendRaw(name, framed(list)));
    ASSERT_TRUE(received.size() == 1 || received.wait(20000));
    EXPECT_EQ(received.first().first().toStringList(), QStringList{QStringLiteral("/home/me")});
}

} // namespace
