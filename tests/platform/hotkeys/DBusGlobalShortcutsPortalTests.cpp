// The portal's client over a bus daemon of the test's own, with a stand-in portal on a second
// connection of this process. Without dbus-daemon the tests are skipped.

#include "platform/hotkeys/GlobalShortcutsPortal.h"

#include "platform/Scheduler.h"
#include "platform/hotkeys/PortalHotKeyBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// A shortcut as the portal takes it: (sa{sv}). Outside the anonymous namespace: the bus finds a slot's
// types by the names the slot's signature writes.
struct StandInShortcut {
    QString id;
    QVariantMap options;
};

static QDBusArgument& operator<<(QDBusArgument& argument, const StandInShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, StandInShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(StandInShortcut)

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

// A portal with sessions and bindings, as the portal's documentation has it, or as Plasma 5.27's
// portal behaves: it registers only the shortcuts CreateSession names and answers BindShortcuts with
// success and no shortcut. Activations come only for shortcuts it registered. With holdAnswers, each
// answer waits for release.
class ShortcutsStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
public:
    enum Kind { Documented, Plasma527 };
    Kind kind = Documented;
    bool holdAnswers = false;
    QStringList openedWith; // the ids CreateSession named
    QStringList registered;
    QString session;
    int bindings = 0;
    QList<QDBusMessage> held;

    ShortcutsStandIn() {
        qDBusRegisterMetaType<StandInShortcut>();
        qDBusRegisterMetaType<QList<StandInShortcut>>();
    }

    void release(QDBusConnection portalSide) {
        for (const QDBusMessage& answer : std::exchange(held, {})) portalSide.send(answer);
    }
    // Activated for the session, sent on the given connection (the portal's, or another program's).
    static void activate(QDBusConnection from, const QString& session, const QString& id,
                         const QVariantMap& options = {}) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPortalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                       QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(0) << options;
        from.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        for (const StandInShortcut& s :
             qdbus_cast<QList<StandInShortcut>>(options.value(QStringLiteral("shortcuts"))))
            openedWith << s.id;
        if (kind == Plasma527) registered = openedWith;
        session = kPortalPath + QStringLiteral("/session/") +
                  options.value(QStringLiteral("session_handle_token")).toString();
        return answer(options,
                      {{QStringLiteral("session_handle"), QVariant::fromValue(QDBusObjectPath(session))}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath&, const QList<StandInShortcut>& shortcuts,
                                  const QString&, const QVariantMap& options) {
        ++bindings;
        QList<StandInShortcut> bound;
        if (kind == Documented) {
            bound = shortcuts;
            for (const StandInShortcut& s : shortcuts) registered << s.id;
        }
        return answer(options, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
    }

private:
    QDBusObjectPath answer(const QVariantMap& options, const QVariantMap& results) {
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << 0u << results;
        if (holdAnswers)
            held << response;
        else
            connection().send(response);
        return QDBusObjectPath(request);
    }
};

class PressTarget : public QObject {
public:
    int presses = 0;
    QString lastToken;
    bool event(QEvent* event) override {
        if (event->type() != HotKeyPressEvent::eventType()) return QObject::event(event);
        ++presses;
        lastToken = static_cast<HotKeyPressEvent*>(event)->press().activationToken;
        return true;
    }
};

// The hot keys over a portal on a bus of the test's own: the portal's connection, another program's,
// and the program's backend with a recording fallback.
class PortalOnBus {
public:
    PrivateBus bus;
    ShortcutsStandIn standIn;
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    QDBusConnection intruder = bus.connect(QStringLiteral("intruder"));
    QDBusConnection clientSide = bus.connect(QStringLiteral("client"));
    ScopedManualScheduler scheduler;
    RecordingHotKeyBackend grabs;
    QStringList notices;
    PortalHotKeyBackend keys{new DBusGlobalShortcutsPortal(clientSide), [this] { return &grabs; }, nullptr,
                             [this](const QString&, const QString& body) { notices << body; }};
    PressTarget target;

    bool start() {
        return bus.isRunning() &&
               portalSide.registerObject(kPortalPath, &standIn, QDBusConnection::ExportAllSlots) &&
               portalSide.registerService(kPortalName);
    }
    void registerKey() {
        EventHotKeyRef ref = 0;
        EXPECT_EQ(keys.registerHotKey(Qt::Key_J, HotKeyModifiers::cmdKey | HotKeyModifiers::optionKey,
                                      {0x7468746b, 1}, &target, &ref),
                  HotKeyStatus::noErr);
    }
    // What the connection sent so far reaches the client before what any connection sends after.
    static void roundTrip(QDBusConnection connection) { connection.interface()->serviceOwner(kPortalName); }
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
        portal.createSession({});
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
    portal->createSession({});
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

// The desktop registers the shortcuts the session was opened with (Plasma 5.27) or those bound (the
// portal's documentation); either way the key's activation comes through. A binding answered without
// the key is no binding: the key is grabbed as well, and the person told once where to set it.
TEST(DBusGlobalShortcutsPortal, TheKeyComesThroughOnEitherDesktopAndAnUnboundKeyFallsBackWithANotice) {
    for (const auto kind : {ShortcutsStandIn::Documented, ShortcutsStandIn::Plasma527}) {
        const bool plasma = kind == ShortcutsStandIn::Plasma527;
        SCOPED_TRACE(plasma ? "Plasma 5.27" : "documented");
        PortalOnBus portal;
        if (!portal.bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
        portal.standIn.kind = kind;
        ASSERT_TRUE(portal.start());
        portal.registerKey();
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.standIn.bindings > 0; }, 5000));
        EXPECT_EQ(portal.standIn.openedWith, QStringList{QStringLiteral("hotkey-1953002603-1")});
        // WHEN the desktop activates the key, with a token to come forward with
        ShortcutsStandIn::activate(portal.portalSide, portal.standIn.session,
                                   QStringLiteral("hotkey-1953002603-1"),
                                   {{QStringLiteral("activation_token"), QStringLiteral("kwin-token-1")}});
        // THEN it is pressed, and the press carries the token
        EXPECT_TRUE(QTest::qWaitFor([&] { return portal.target.presses == 1; }, 5000));
        EXPECT_EQ(portal.target.lastToken, QStringLiteral("kwin-token-1"));
        // AND a key the desktop did not bind is grabbed too, and the person hears of it once
        EXPECT_EQ(portal.keys.fellBack(), plasma);
        EXPECT_EQ(portal.keys.reachesHiddenProgram(), !plasma);
        EXPECT_EQ(portal.grabs.registrations().size(), plasma ? 1 : 0);
        EXPECT_EQ(portal.notices.size(), plasma ? 1 : 0);
        if (plasma) {
            EXPECT_TRUE(portal.notices[0].contains(QStringLiteral("CTRL+ALT+j")));
        }
    }
}

// Another program on the bus can neither open a session for us nor press the key; the portal's name
// passing to another owner is followed.
TEST(DBusGlobalShortcutsPortal, OnlyThePortalsOwnerAnswersAndActivates) {
    PortalOnBus portal;
    if (!portal.bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    ASSERT_TRUE(portal.start());
    portal.standIn.holdAnswers = true;
    portal.registerKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.standIn.held.isEmpty(); }, 5000));
    // WHEN another program answers the session's request first
    QDBusMessage forged = QDBusMessage::createSignal(portal.standIn.held[0].path(),
                                                     QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    forged << 0u
           << QVariantMap{{QStringLiteral("session_handle"),
                           QVariant::fromValue(QDBusObjectPath(QStringLiteral("/forged/session")))}};
    portal.intruder.send(forged);
    PortalOnBus::roundTrip(portal.intruder);
    portal.standIn.holdAnswers = false;
    portal.standIn.release(portal.portalSide);
    // THEN the portal's own answer opens the session the key is bound in
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.standIn.bindings > 0; }, 5000));
    const QString id = QStringLiteral("hotkey-1953002603-1");
    // WHEN another program sends an activation, then the portal does
    ShortcutsStandIn::activate(portal.intruder, portal.standIn.session, id);
    ShortcutsStandIn::activate(portal.intruder, QStringLiteral("/forged/session"), id);
    PortalOnBus::roundTrip(portal.intruder);
    ShortcutsStandIn::activate(portal.portalSide, portal.standIn.session, id);
    // THEN only the portal's presses the key
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.target.presses > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(portal.target.presses, 1);
    EXPECT_FALSE(portal.keys.fellBack());

    // WHEN the portal's name passes to another connection
    QDBusConnection successor = portal.bus.connect(QStringLiteral("successor"));
    ASSERT_TRUE(portal.portalSide.unregisterService(kPortalName));
    ASSERT_TRUE(successor.registerService(kPortalName));
    ShortcutsStandIn::activate(portal.portalSide, portal.standIn.session, id);
    PortalOnBus::roundTrip(portal.portalSide);
    ShortcutsStandIn::activate(successor, portal.standIn.session, id);
    // THEN the name's new owner is heard, and the old one no longer
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.target.presses > 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(portal.target.presses, 2);
}

#include "DBusGlobalShortcutsPortalTests.moc"
