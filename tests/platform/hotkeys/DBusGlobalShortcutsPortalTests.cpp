// The portal's client over a bus daemon of the test's own, with a stand-in portal on a second
// connection of this process. Without dbus-daemon the tests are skipped.

#include "platform/hotkeys/GlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A bus daemon that starts no service on demand, so the desktop's own portal stays out.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write("<busconfig><type>session</type><listen>unix:dir=" + m_dir.path().toUtf8() +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=") + config});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Answers CreateSession as told: the answer on the request object, and the call's reply or an error
// after it.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
public:
    enum Behaviour { Answer, AnswerThenError, ErrorOnly, Silent };
    Behaviour behaviour = Answer;

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        if (behaviour == Answer || behaviour == AnswerThenError) {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << 0u
                     << QVariantMap{{QStringLiteral("session_handle"),
                                     QVariant::fromValue(QDBusObjectPath(kPortalPath + "/session/1"))}};
            connection().send(response);
        }
        if (behaviour == AnswerThenError || behaviour == ErrorOnly) {
            setDelayedReply(true);
            // The error comes after the answer has been handled and its request has gone.
            QTimer::singleShot(100, this, [connection = connection(), call = message()] {
                connection.send(call.createErrorReply(QDBusError::Failed, QStringLiteral("refused late")));
            });
        }
        return QDBusObjectPath(request);
    }
};

} // namespace

TEST(DBusGlobalShortcutsPortal, EachRequestEndsOnceWhateverThePortalSendsAndNothingWaits) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    StandInPortal standIn;
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalSide.registerObject(kPortalPath, &standIn, QDBusConnection::ExportAllSlots));
    QDBusConnection clientSide = bus.connect(QStringLiteral("client"));

    struct Case {
        const char* what;
        StandInPortal::Behaviour behaviour;
        bool portalOnBus;
        int sessions, failures;
    };
    const Case cases[] = {
        {"answered", StandInPortal::Answer, true, 1, 0},
        {"answered, then an error", StandInPortal::AnswerThenError, true, 1, 0},
        {"an error alone", StandInPortal::ErrorOnly, true, 0, 1},
        {"no portal on the bus", StandInPortal::Answer, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standIn.behaviour = c.behaviour;
        if (c.portalOnBus)
            ASSERT_TRUE(portalSide.registerService(kPortalName));
        else
            portalSide.unregisterService(kPortalName);
        DBusGlobalShortcutsPortal portal(clientSide);
        QSignalSpy sessions(&portal, &GlobalShortcutsPortal::sessionCreated);
        QSignalSpy failures(&portal, &GlobalShortcutsPortal::failed);
        portal.createSession();
        EXPECT_EQ(sessions.size() + failures.size(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sessions.size() + failures.size() > 0; }, 5000));
        QTest::qWait(300); // the late error, and anything after it
        EXPECT_EQ(sessions.size(), c.sessions);
        EXPECT_EQ(failures.size(), c.failures);
        if (c.sessions) {
            EXPECT_EQ(sessions[0][0].toString(), kPortalPath + QStringLiteral("/session/1"));
        }
    }
}

TEST(DBusGlobalShortcutsPortal, AnAnswerAfterThePortalWentIsIgnored) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    StandInPortal standIn;
    standIn.behaviour = StandInPortal::Silent;
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalSide.registerObject(kPortalPath, &standIn, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(kPortalName));
    QDBusConnection clientSide = bus.connect(QStringLiteral("client"));
    auto* portal = new DBusGlobalShortcutsPortal(clientSide);
    portal->createSession();
    QTest::qWait(200);
    const QString sender = clientSide.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    delete portal;
    // WHEN the answer comes after the client has gone
    QDBusMessage response = QDBusMessage::createSignal(
        kPortalPath + QStringLiteral("/request/") + sender + QStringLiteral("/jobslate2"),
        QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response << 0u << QVariantMap{{QStringLiteral("session_handle"), QStringLiteral("/session/late")}};
    portalSide.send(response);
    // THEN nothing is touched (the sanitizer watches)
    QTest::qWait(200);
}

// A refusal that comes for a session closed meanwhile (the keys were changed while the desktop asked)
// is no failure of the session that followed it. The stand-in knows no BindShortcuts: every binding
// fails.
TEST(DBusGlobalShortcutsPortal, ARefusalForAClosedSessionIsNoFailure) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    StandInPortal standIn;
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalSide.registerObject(kPortalPath, &standIn, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(kPortalName));
    QDBusConnection clientSide = bus.connect(QStringLiteral("client"));
    const QList<GlobalShortcutsPortal::Shortcut> shortcuts{
        {QStringLiteral("hot-key-1"), QStringLiteral("Hot key"), QStringLiteral("CTRL+ALT+j")}};
    for (const bool closedMeanwhile : {true, false}) {
        SCOPED_TRACE(closedMeanwhile ? "closed meanwhile" : "still open");
        DBusGlobalShortcutsPortal portal(clientSide);
        QSignalSpy failures(&portal, &GlobalShortcutsPortal::failed);
        const QString session = kPortalPath + QStringLiteral("/session/1");
        portal.bindShortcuts(session, shortcuts);
        if (closedMeanwhile) portal.closeSession(session);
        QTest::qWait(400);
        EXPECT_EQ(failures.size(), closedMeanwhile ? 0 : 1);
    }
}

#include "DBusGlobalShortcutsPortalTests.moc"
