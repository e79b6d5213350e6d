/*
 * Checks that the Qt network library is mapped only when NetworkModule::functions() is first
 * called, and that later calls return the same table. It also checks that a request to a server
 * that accepts the connection but never answers ends as a failed reply, with status 0 and an empty
 * body, and prints no message.
 */
#include "platform/NetworkModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool networkLibraryMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
}

} // namespace

TEST(NetworkModule, TheNetworkLibraryComesInOnlyWithTheModule) {
    // This expectation holds only while nothing earlier in the process has loaded the network
    // module.
    EXPECT_FALSE(networkLibraryMapped());
    const NetworkModule::Functions* module = NetworkModule::functions();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->version, NetworkModule::kVersion);
    EXPECT_TRUE(networkLibraryMapped());
    // Loaded once.
    EXPECT_EQ(NetworkModule::functions(), module);
}

TEST(NetworkModule, ARequestThatTimesOutFailsWithoutAWordOnTheTerminal) {
    // A server that takes the connection and never answers.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port lets the kernel pick a free port on loopback, and getsockname reads it back
    // into address so the URL can name it.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/slow").arg(ntohs(address.sin_port)));

    // It is static so that the capture-less lambda, which converts to the plain function pointer
    // qInstallMessageHandler takes, can reach it.
    static QStringList printed;
    printed.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { printed.append(text); });
    std::optional<NetworkModule::Reply> answer;
    {
        NetworkModule::Session session;
        ASSERT_TRUE(session.get(url, 300, 1024, [&](const NetworkModule::Reply& reply) { answer = reply; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    }
    // The session has been destroyed by now. Delivering pending DeferredDelete events deletes
    // objects scheduled with deleteLater, so anything they print while being torn down still
    // reaches the capturing handler before the previous one is restored.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(previous);
    ::close(listening);

    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->failed);
    EXPECT_EQ(answer->status, 0);
    EXPECT_TRUE(answer->body.isEmpty());
    EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('\n')).toStdString();
}
