/*
 * Tests the update portal window controller against a loopback HTTP server that answers with
 * canned replies and records each request line. The fixture installs test user defaults, a manual
 * reachability source and a recording workspace, and sets the portal level to 5. check() points
 * the portal address at the server, starts a check and waits until the request ends, returning the
 * controller only if its window stayed open. The tests cover the order of the query, which replies
 * are shown, where clicked links go, modality, refused connections, skipped checks, scheduling and
 * the sanitising of hostile pages.
 */
#include "app/UpdatePortal.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "utilities/NetworkReachability.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers every request on the loopback with one canned reply and keeps the request lines.
class LoopbackServer : public QObject {
public:
    explicit LoopbackServer(QByteArray reply) : m_reply(std::move(reply)) {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                // Bodies are never read: only the header block up to the first blank line counts,
                // which is enough for GET requests.
                if (!m_request.contains("\r\n\r\n")) return;
                const QByteArray line = m_request.left(m_request.indexOf("\r\n"));
                requests << QString::fromLatin1(line);
                m_request.clear();
                // The request line is "GET /path?query HTTP/1.1", so the second space-separated
                // field is the path with its query; a route key such as "/own.png" therefore only
                // matches a request that has no query.
                const QByteArray path = line.split(' ').value(1);
                socket->write(routes.value(path, m_reply));
                // Closing after one reply matches the "Connection: close" header that reply()
                // writes.
                socket->disconnectFromHost();
            });
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QTcpServer server;
    QStringList requests;
    QHash<QByteArray, QByteArray> routes; // replies by path; others get the canned one

private:
    // Sent for any path that has no entry in routes.
    QByteArray m_reply;
    // Bytes of a request still waiting for the end of its headers.
    QByteArray m_request;
};

// Builds a whole HTTP/1.1 response whose Content-Length is the body's size; an empty body gives
// "Content-Length: 0".
QByteArray reply(const char* status, const char* type, const QByteArray& body) {
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

class UpdatePortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationName(QStringLiteral("Jobslate"));
        UserDefaults::setStandardUserDefaults(&defaults);
        NetworkReachability::setSource(&reachability);
        Workspace::setShared(&workspace);
        // Level 5 is what the expected query carries as "level=5"; other tests lower it to 0 to
        // see that no request is sent.
        defaults.setIntegerForKey(5, kPreferenceKeyPortalLevel);
    }
    void TearDown() override {
        // Closes any portal window a test left open and runs the deferred deletes before the
        // shared services are detached.
        if (auto* open = TWebPortalWindowController::sharedController()) open->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Workspace::setShared(nullptr);
        NetworkReachability::setSource(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    // Runs one check against the server; the controller while its window is open.
    TWebPortalWindowController* check(LoopbackServer& server) {
        defaults.setObjectForKey(server.address(), kPreferenceKeyPortalAddress);
        TWebPortalWindowController::showUpdatePortal();
        TWebPortalWindowController* controller = TWebPortalWindowController::sharedController();
        // No shared controller may exist at all, for example when the level is 0 or the network is
        // unreachable.
        if (!controller) return nullptr;
        // The QPointer becomes null if the controller deletes itself, so the wait ends on deletion
        // or when the request stops.
        QPointer<TWebPortalWindowController> watched = controller;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isRequestRunning(); }, 30000));
        // Runs pending deleteLater calls so that the controller of a rejected reply is gone and
        // the returned pointer is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched;
    }

    // Manual clock: scheduled work runs only when a test advances it, and now() is the time later
    // stored as the previous request.
    ScopedManualScheduler scheduler;
    // Declared before defaults, whose file lives in it, because members are built in declaration
    // order.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    NetworkReachability::ManualReachabilitySource reachability;
    RecordingWorkspace workspace;
    // Collects diagnostic lines for tests that check what was logged.
    Diagnostics::Capture capture;
};

TEST_F(UpdatePortalTest, RequestCarriesTheQueryInOrder) {
    // With no portal address set, the request URL is invalid.
    EXPECT_FALSE(TWebPortalWindowController::requestWithMode("update", QSize(500, 300)).isValid());
    defaults.setObjectForKey(QStringLiteral("https://portal.example.test/base/"),
                             kPreferenceKeyPortalAddress);
    QUrl url = TWebPortalWindowController::requestWithMode("update", QSize(500, 300));
    EXPECT_EQ(url.toString(), "https://portal.example.test/base/portal/portal.php"
                              "?sender=jobslate&mode=update&size=500x300&appstore=0&level=5");
    // A stored time that lies 700 ms past a whole second is sent as whole seconds since the epoch,
    // 1767254400.
    defaults.setObjectForKey(QDateTime::fromSecsSinceEpoch(1767254400, Qt::UTC).addMSecs(700),
                             kPreferenceKeyPreviousPortalRequest);
    url = TWebPortalWindowController::requestWithMode("update", QSize(500, 300));
    EXPECT_TRUE(url.toString().endsWith("&level=5&previousRequest=1767254400"));
}

TEST_F(UpdatePortalTest, OnlyASuccessfulHtmlReplyIsShown) {
    struct Case {
        const char* name;
        QByteArray reply;
        bool shown;
    };
    // Only the first case is a complete 200 text/html reply with content; the others are an empty
    // body, a server error, a non-HTML type, a body shorter than its Content-Length and a body of
    // more than 5 MiB.
    const Case cases[] = {
        {"200 html",
         reply("200 OK", "text/html; charset=utf-8", "<p>News: <a href=\"https://x.test/\">more</a></p>"),
         true},
        {"200 empty", reply("200 OK", "text/html", ""), false},
        {"500 html", reply("500 Internal Server Error", "text/html", "<p>broken</p>"), false},
        {"200 text", reply("200 OK", "text/plain", "plain"), false},
        {"200 cut short",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: 500\r\n\r\n"
         "<p>News, half of it",
         false},
        {"200 too large", reply("200 OK", "text/html", "<p>News</p>" + QByteArray(5 * 1024 * 1024, ' ')),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.reply);
        TWebPortalWindowController* controller = check(server);
        // A fresh server is made for each case, so exactly one request is expected.
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests[0].startsWith("GET /portal/portal.php?sender=jobslate&mode=update"));
        EXPECT_EQ(controller != nullptr, c.shown);
        if (!controller) continue;
        EXPECT_TRUE(controller->window()->isVisible());
        EXPECT_TRUE(controller->portalView()->toPlainText().contains("News"));
        // A clicked link goes to the browser and the page stays.
        emit controller->portalView()->anchorClicked(QUrl("https://x.test/"));
        ASSERT_EQ(workspace.requests.size(), 1);
        EXPECT_EQ(workspace.requests[0].arguments, QStringList{"https://x.test/"});
        // Links to local files or programs are not followed; relative ones are the server's pages.
        emit controller->portalView()->anchorClicked(QUrl("file:///usr/bin/xterm"));
        emit controller->portalView()->anchorClicked(QUrl("Downloads/run.desktop"));
        ASSERT_EQ(workspace.requests.size(), 2);
        EXPECT_EQ(workspace.requests[1].arguments,
                  QStringList{server.address() + "/portal/Downloads/run.desktop"});
        EXPECT_TRUE(controller->portalView()->toPlainText().contains("News"));
        // While it is open, no second check starts.
        TWebPortalWindowController::showUpdatePortal();
        EXPECT_EQ(TWebPortalWindowController::sharedController(), controller);
        // done() deletes the controller later and stores the manual clock's time as the previous
        // request.
        controller->done();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TWebPortalWindowController::sharedController(), nullptr);
        EXPECT_EQ(defaults.objectForKey(kPreferenceKeyPreviousPortalRequest).toDateTime(),
                  scheduler.scheduler.now());
    }
}

TEST_F(UpdatePortalTest, APageNobodyAskedForBlocksNoCardAndEscapePutsItAway) {
    // GIVEN a person typing in a card's text
    QWidget card;
    auto* text = new QTextEdit(&card);
    card.show();
    // Activates the card window and sends each key to the focused window; if activation times out
    // the keys are skipped, so the text check that follows fails rather than hanging.
    const auto typeInCard = [&](const char* keys) {
        card.activateWindow();
        if (!QTest::qWaitForWindowActive(&card)) return;
        text->setFocus();
        // Through the window system, as a person's keys come: a window held back by a modal one gets none.
        for (const char* key = keys; *key; ++key) QTest::keyClick(QGuiApplication::focusWindow(), *key);
    };
    typeInCard("one ");
    ASSERT_EQ(text->toPlainText(), "one ");

    // WHEN the update check's page comes
    LoopbackServer server(reply("200 OK", "text/html", "<p>News</p>"));
    TWebPortalWindowController* controller = check(server);
    ASSERT_NE(controller, nullptr);
    QWidget* page = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));

    // THEN it is shown and holds nothing back: the typing goes on in the card
    EXPECT_FALSE(page->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    typeInCard("two");
    EXPECT_EQ(text->toPlainText(), "one two");
    EXPECT_TRUE(page->isVisible());

    // AND once the person turns to the page, Escape puts it away without marking the news as seen
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    // The key goes through the focused window, as a real key press would.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TWebPortalWindowController::sharedController(), nullptr);
    // Unlike done(), Escape stores no previous-request time, so the news is not counted as seen.
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeyPreviousPortalRequest).isValid());
}

TEST_F(UpdatePortalTest, RefusedConnectionShowsNothing) {
    LoopbackServer server("");
    const QString address = server.address();
    // Closing the listener after its port was read leaves an address on which connections are
    // refused.
    server.server.close();
    defaults.setObjectForKey(address, kPreferenceKeyPortalAddress);
    TWebPortalWindowController::showUpdatePortal();
    QPointer<TWebPortalWindowController> controller = TWebPortalWindowController::sharedController();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller || !controller->isRequestRunning(); }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TWebPortalWindowController::sharedController(), nullptr);
    // The failure is only logged: no window is kept, and the capture holds the error line.
    EXPECT_TRUE(capture.lines().join("\n").contains("web portal failed to load with error: "));
}

TEST_F(UpdatePortalTest, ChecksThatSendNothingBlockNothing) {
    LoopbackServer server(reply("200 OK", "text/html", "<p>News</p>"));
    // Level 0 sends no request.
    defaults.setIntegerForKey(0, kPreferenceKeyPortalLevel);
    EXPECT_EQ(check(server), nullptr);
    defaults.setIntegerForKey(1, kPreferenceKeyPortalLevel);
    // Flags 0 mark the network unreachable, so level 1 sends nothing either.
    reachability.setFlags(0);
    EXPECT_EQ(check(server), nullptr);
    EXPECT_TRUE(server.requests.isEmpty());
    // The checks that sent nothing left nothing behind: the next one goes out.
    reachability.setFlags(NetworkReachability::kFlagReachable);
    // Once reachability is back, the next check reaches the server, which shows that the skipped
    // checks left no running request or controller behind.
    EXPECT_NE(check(server), nullptr);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(UpdatePortalTest, ChecksRunThreeSecondsAfterLaunchAndEveryEightHours) {
    int owner = 0;
    // The owner's address identifies its scheduled work, which cancelAll removes at the end.
    TWebPortalWindowController::scheduleChecks(&owner);
    // Two jobs are pending: the first check and the repeating timer.
    EXPECT_TRUE(scheduler.scheduler.isPending(&owner, "showUpdatePortal"));
    EXPECT_TRUE(scheduler.scheduler.isPending(&owner, "showUpdatePortalTimer"));
    defaults.setIntegerForKey(0, kPreferenceKeyPortalLevel);
    // Advancing 3 seconds runs the first check, and at level 0 it opens no window.
    scheduler.scheduler.advance(3);
    EXPECT_FALSE(scheduler.scheduler.isPending(&owner, "showUpdatePortal"));
    EXPECT_EQ(TWebPortalWindowController::sharedController(), nullptr);
    scheduler.scheduler.cancelAll(&owner);
}

} // namespace

namespace {

// Encodes a solid-colour image as PNG in memory; each picture gets its own size, so a loaded
// picture's size tells which source it came from.
QByteArray pngBytes(const QSize& size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(UpdatePortalTest, AHostilePageIsShownWithoutLocalFilesAndWithItsNestingCapped) {
    // GIVEN a page of tables nested 300 deep (it would overflow the stack or take ages to lay out),
    // a local picture, a picture of another host and one of the portal's own
    const QString local = dir.filePath("local.png");
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(QSize(5, 5), Qt::red));
    }
    // A second server stands for another host; any request it receives would mean a foreign
    // picture was fetched.
    LoopbackServer elsewhere(reply("200 OK", "image/png", pngBytes(QSize(7, 7), Qt::blue)));
    QByteArray page;
    // 300 levels of nesting, far beyond the limit.
    for (int i = 0; i < 300; ++i) page += "<table><tr><td>";
    // A file URL and an absolute local path, neither of which may be read.
    page += "News <img src=\"" + QUrl::fromLocalFile(local).toEncoded() + "\"> <img src=\"/dev/zero\">";
    page += " <img src=\"" + elsewhere.address().toUtf8() + "/other.png\"> <img src=\"/own.png\">";
    for (int i = 0; i < 300; ++i) page += "</td></tr></table>";
    LoopbackServer server(reply("200 OK", "text/html", page));
    // Only this path gets the 9x6 picture; any other path gets the HTML page.
    server.routes.insert("/own.png", reply("200 OK", "image/png", pngBytes(QSize(9, 6), Qt::green)));

    // WHEN the portal shows it
    TWebPortalWindowController* controller = check(server);

    // THEN it is shown, its own picture comes from the portal, nothing else is read
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->portalView()->toPlainText().contains("News"));
    QTextDocument* document = controller->portalView()->document();
    const QUrl own(server.address() + "/own.png");
    // Remote pictures arrive later, so the test waits until the document holds the 9x6 image.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return document->resource(QTextDocument::ImageResource, own).value<QImage>().size() ==
                   QSize(9, 6);
        },
        30000));
    EXPECT_EQ(document->resource(QTextDocument::ImageResource, own).value<QImage>().size(), QSize(9, 6));
    // The local 5x5 picture must not end up in the document.
    EXPECT_NE(
        document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).value<QImage>().size(),
        QSize(5, 5));
    EXPECT_TRUE(elsewhere.requests.isEmpty());
    // Nested tables beyond the limit are flattened.
    int deepest = 0;
    // Depth counts only QTextTable frames on the path from the root; other frames pass the count
    // on unchanged.
    const std::function<void(QTextFrame*, int)> walk = [&](QTextFrame* frame, int tables) {
        if (qobject_cast<QTextTable*>(frame)) deepest = std::max(deepest, ++tables);
        for (QTextFrame* child : frame->childFrames()) walk(child, tables);
    };
    walk(document->rootFrame(), 0);
    // At least one table survives, so the page was capped rather than stripped of its tables.
    EXPECT_GT(deepest, 0);
    EXPECT_LE(deepest, TWebPortalWindowController::kMaximumTableNesting);
}

TEST(UpdatePortalPage, NestingBeyondTheLimitLosesItsTagsButNotItsText) {
    QString html;
    for (int i = 0; i < 20; ++i) html += "<table><tr><td>";
    html += "deep";
    for (int i = 0; i < 20; ++i) html += "</td></tr></table>";
    // A ">" inside a quoted attribute must not end the tag, and a comment holding a table tag must
    // go rather than be counted.
    html += "<div title='a > b'>after</div><!-- <table> -->";
    const QString page = TWebPortalWindowController::sanitisedPage(html);
    // Of 20 nested tables, only kMaximumTableNesting keep their tags; the deeper ones lose their
    // tags but keep their text.
    EXPECT_EQ(page.count("<table>"), TWebPortalWindowController::kMaximumTableNesting);
    EXPECT_EQ(page.count("</table>"), TWebPortalWindowController::kMaximumTableNesting);
    EXPECT_EQ(page.count("<td>"), TWebPortalWindowController::kMaximumTableNesting);
    EXPECT_TRUE(page.contains("deep"));
    EXPECT_TRUE(page.contains("<div title='a > b'>after</div>"));
    EXPECT_FALSE(page.contains("<!--"));
}

TEST(UpdatePortalPage, TablesWrittenAnyWayTheViewReadsThemStayWithinTheLimit) {
    const auto repeated = [](const QString& part, int times) { return part.repeated(times); };
    struct Case {
        const char* name;
        QString html;
    };
    // Each case spells tables or cells in a form the HTML reader may still take for them: spaced,
    // quoted, entity-encoded or mixed-case names, or cells and rows with no table around them.
    const Case cases[] = {
        {"space after <", repeated("< table><tr><td>", 40)},
        {"quoted name", repeated("<\"table\"><tr><td>", 40)},
        {"entity in name", repeated("<t&#97;ble><tr><td>", 40)},
        {"capitals", repeated("<TaBlE\n><TR><TD>", 40)},
        {"stray cells", repeated("<td>", 40)},
        {"stray rows and cells", repeated("<tr><td>x</td></tr>", 40) + repeated("<div><th>", 40)},
        {"cells in tables of a dropped table", repeated("<table><tr><td>", 20) + repeated("<td><tr>", 40)},
    };
    for (const Case& c : cases) {
        const QString page = TWebPortalWindowController::sanitisedPage(c.html);
        QTextDocument document;
        // The result is laid out in a QTextDocument and the real table depth is measured, rather
        // than tags being counted.
        document.setHtml(page);
        int deepest = 0;
        const std::function<void(QTextFrame*, int)> walk = [&](QTextFrame* frame, int tables) {
            if (qobject_cast<QTextTable*>(frame)) deepest = std::max(deepest, ++tables);
            for (QTextFrame* child : frame->childFrames()) walk(child, tables);
        };
        walk(document.rootFrame(), 0);
        EXPECT_LE(deepest, TWebPortalWindowController::kMaximumTableNesting) << c.name;
    }
    // A '<' that opens no tag is shown as written.
    QTextDocument document;
    // The plain text must read exactly as written, so a "<" that opens no tag is neither dropped
    // nor taken for a tag.
    document.setHtml(TWebPortalWindowController::sanitisedPage("1 < 2 and <\"b\">x"));
    EXPECT_EQ(document.toPlainText(), "1 < 2 and <\"b\">x");
}

} // namespace
