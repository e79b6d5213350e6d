#include "platform/hotkeys/PortalHotKeyBackend.h"

#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using Shortcut = GlobalShortcutsPortal::Shortcut;

// Records what the backend asks of the portal; the test answers for the portal.
class RecordingPortal : public GlobalShortcutsPortal {
public:
    int sessionsCreated = 0;
    QList<Shortcut> openedWith;
    QList<QPair<QString, QList<Shortcut>>> bindings;
    QStringList closed;

    void createSession(const QList<Shortcut>& shortcuts) override {
        ++sessionsCreated;
        openedWith = shortcuts;
    }
    void bindShortcuts(const QString& session, const QList<Shortcut>& shortcuts) override {
        bindings.append({session, shortcuts});
    }
    void closeSession(const QString& session) override { closed << session; }
};

class PressTarget : public QObject {
public:
    QList<EventHotKeyID> pressed;
    QList<HotKeyPress> presses;
    bool event(QEvent* event) override {
        if (event->type() != HotKeyPressEvent::eventType()) return QObject::event(event);
        pressed << static_cast<HotKeyPressEvent*>(event)->hotKeyID();
        presses << static_cast<HotKeyPressEvent*>(event)->press();
        return true;
    }
};

constexpr EventHotKeyID kActivation{0x7468746b, 1};

class PortalHotKeyBackendTest : public ::testing::Test {
protected:
    ScopedManualScheduler scheduler;
    Diagnostics::Capture capture;
    RecordingHotKeyBackend grabs;
    RecordingPortal* portal = new RecordingPortal;
    PortalHotKeyBackend backend{portal, [this] { return &grabs; }};
    PressTarget target;

    EventHotKeyRef registerKey(quint32 key, quint32 modifiers, EventHotKeyID id = kActivation) {
        EventHotKeyRef ref = 0;
        EXPECT_EQ(backend.registerHotKey(key, modifiers, id, &target, &ref), HotKeyStatus::noErr);
        return ref;
    }
    static void settle() { QCoreApplication::processEvents(); }
};

} // namespace

TEST(PortalHotKeyTrigger, CombinationsInTheDesktopsNotation) {
    using namespace HotKeyModifiers;
    struct Case {
        quint32 key;
        quint32 modifiers;
        const char* expected;
    };
    const Case cases[] = {
        {Qt::Key_J, cmdKey | optionKey, "CTRL+ALT+j"},
        {Qt::Key_F5, controlKey, "LOGO+F5"},
        {Qt::Key_Space, shiftKey | cmdKey, "CTRL+SHIFT+space"},
        {Qt::Key_Comma, optionKey, "ALT+comma"},
        {Qt::Key_BracketRight, cmdKey, "CTRL+bracketright"},
        {Qt::Key_7, cmdKey | shiftKey | optionKey | controlKey, "CTRL+ALT+SHIFT+LOGO+7"},
        {Qt::Key_PageDown, 0, "Page_Down"},
        {Qt::Key_A, alphaLock | cmdKey, "CTRL+a"},
        {Qt::Key_Eacute, cmdKey, ""},
        {Qt::Key_VolumeUp, cmdKey, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalHotKeyBackend::triggerFor(c.key, c.modifiers), QString::fromLatin1(c.expected))
            << std::hex << c.key << " " << c.modifiers;
}

TEST_F(PortalHotKeyBackendTest, ARegistrationIsBoundInASessionAndItsActivationPressesTheKey) {
    // GIVEN a hot key registered
    registerKey(Qt::Key_J, HotKeyModifiers::cmdKey | HotKeyModifiers::optionKey);
    settle();
    ASSERT_EQ(portal->sessionsCreated, 1);
    // WHEN the portal opens the session
    emit portal->sessionCreated(QStringLiteral("/session/1"));
    // THEN the key is bound there with its combination as the preferred trigger
    ASSERT_EQ(portal->bindings.size(), 1);
    EXPECT_EQ(portal->bindings[0].first, QStringLiteral("/session/1"));
    ASSERT_EQ(portal->bindings[0].second.size(), 1);
    const Shortcut shortcut = portal->bindings[0].second[0];
    EXPECT_EQ(shortcut.preferredTrigger, QStringLiteral("CTRL+ALT+j"));
    EXPECT_FALSE(shortcut.description.isEmpty());
    // AND the session was opened with it (some desktops register only those)
    EXPECT_EQ(portal->openedWith, QList<Shortcut>{shortcut});
    // WHEN the portal activates it with an activation token, and a shortcut of another session
    emit portal->activated(QStringLiteral("/session/1"), shortcut.id, QStringLiteral("token-1"));
    emit portal->activated(QStringLiteral("/session/other"), shortcut.id, {});
    emit portal->activated(QStringLiteral("/session/1"), QStringLiteral("unknown"), {});
    settle();
    // THEN the target gets one press of its key, with the token to come forward with
    ASSERT_EQ(target.pressed.size(), 1);
    EXPECT_EQ(target.pressed[0], kActivation);
    EXPECT_EQ(target.presses[0], (HotKeyPress{0, QStringLiteral("token-1")}));
}

TEST_F(PortalHotKeyBackendTest, ChangingTheKeyBindsItInANewSessionAndTheOldOneGoes) {
    const EventHotKeyRef first = registerKey(Qt::Key_J, HotKeyModifiers::cmdKey);
    settle();
    emit portal->sessionCreated(QStringLiteral("/session/1"));
    const QString id = portal->bindings[0].second[0].id;
    // WHEN the key is replaced (unregistered and registered in one turn)
    EXPECT_EQ(backend.unregisterHotKey(first), HotKeyStatus::noErr);
    registerKey(Qt::Key_K, HotKeyModifiers::shiftKey);
    settle();
    // THEN the old session is closed and one new session binds the new key under the same id
    EXPECT_EQ(portal->closed, QStringList{QStringLiteral("/session/1")});
    ASSERT_EQ(portal->sessionsCreated, 2);
    emit portal->sessionCreated(QStringLiteral("/session/2"));
    ASSERT_EQ(portal->bindings.size(), 2);
    EXPECT_EQ(portal->bindings[1].second,
              (QList<Shortcut>{{id, portal->bindings[0].second[0].description, "SHIFT+k"}}));
    // AND only the new session's activation presses
    emit portal->activated(QStringLiteral("/session/1"), id, {});
    emit portal->activated(QStringLiteral("/session/2"), id, {});
    settle();
    EXPECT_EQ(target.pressed.size(), 1);
}

TEST_F(PortalHotKeyBackendTest, ChangesWhileASessionOpensAreBoundWhenItArrives) {
    const EventHotKeyRef first = registerKey(Qt::Key_J, HotKeyModifiers::cmdKey);
    settle();
    backend.unregisterHotKey(first);
    registerKey(Qt::Key_L, HotKeyModifiers::cmdKey);
    settle();
    EXPECT_EQ(portal->sessionsCreated, 1);
    emit portal->sessionCreated(QStringLiteral("/session/1"));
    ASSERT_EQ(portal->bindings.size(), 1);
    EXPECT_EQ(portal->bindings[0].second[0].preferredTrigger, QStringLiteral("CTRL+l"));
}

TEST_F(PortalHotKeyBackendTest, UnregisteringTheLastKeyClosesTheSession) {
    const EventHotKeyRef ref = registerKey(Qt::Key_J, HotKeyModifiers::cmdKey);
    settle();
    emit portal->sessionCreated(QStringLiteral("/session/1"));
    EXPECT_EQ(backend.unregisterHotKey(ref), HotKeyStatus::noErr);
    settle();
    EXPECT_EQ(portal->closed, QStringList{QStringLiteral("/session/1")});
    EXPECT_EQ(portal->sessionsCreated, 1);
    EXPECT_EQ(backend.unregisterHotKey(ref), HotKeyStatus::eventHotKeyInvalidErr);
}

TEST_F(PortalHotKeyBackendTest, RefusesWhatCannotBeBound) {
    registerKey(Qt::Key_J, HotKeyModifiers::cmdKey);
    EventHotKeyRef ref = 7;
    EXPECT_EQ(backend.registerHotKey(Qt::Key_J, HotKeyModifiers::cmdKey, {1, 2}, &target, &ref),
              HotKeyStatus::eventHotKeyExistsErr);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(backend.registerHotKey(Qt::Key_Eacute, HotKeyModifiers::cmdKey, {1, 3}, &target, &ref),
              HotKeyStatus::eventHotKeyInvalidErr);
    EXPECT_EQ(backend.registerHotKey(Qt::Key_K, HotKeyModifiers::cmdKey, {1, 4}, nullptr, &ref),
              HotKeyStatus::paramErr);
    EXPECT_EQ(backend.registerHotKey(0, HotKeyModifiers::cmdKey, {1, 5}, &target, &ref),
              HotKeyStatus::paramErr);
}

TEST_F(PortalHotKeyBackendTest, APortalThatFailsOrKeepsSilentLeavesTheKeysToTheFallbackForGood) {
    using namespace HotKeyModifiers;
    struct Case {
        const char* what;
        std::function<void(RecordingPortal&, ManualScheduler&)> portalFails;
        qsizetype sessionsBound;
    };
    const Case cases[] = {
        {"no session in time",
         [](RecordingPortal&, ManualScheduler& clock) { clock.advance(PortalHotKeyBackend::kSessionWait); },
         0},
        {"session refused",
         [](RecordingPortal& p, ManualScheduler&) { emit p.failed(QStringLiteral("refused")); }, 0},
        {"shortcuts refused",
         [](RecordingPortal& p, ManualScheduler&) {
             emit p.sessionCreated(QStringLiteral("/session/0"));
             emit p.failed(QStringLiteral("refused"));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHotKeyBackend fallback;
        auto* failing = new RecordingPortal;
        PortalHotKeyBackend keys(failing, [&fallback] { return &fallback; });
        const auto registerOn = [&](quint32 key) {
            EventHotKeyRef ref = 0;
            EXPECT_EQ(keys.registerHotKey(key, cmdKey, kActivation, &target, &ref), HotKeyStatus::noErr);
            return ref;
        };
        const EventHotKeyRef first = registerOn(Qt::Key_J);
        settle();
        ASSERT_EQ(failing->sessionsCreated, 1);
        scheduler.scheduler.advance(PortalHotKeyBackend::kSessionWait - 1);
        EXPECT_FALSE(keys.fellBack());
        // WHEN the portal fails
        c.portalFails(*failing, scheduler.scheduler);
        // THEN the key is grabbed by the fallback, and a session of the portal is closed
        EXPECT_TRUE(keys.fellBack());
        EXPECT_TRUE(fallback.press(Qt::Key_J, cmdKey));
        EXPECT_EQ(failing->bindings.size(), c.sessionsBound);
        EXPECT_EQ(failing->closed.size(), c.sessionsBound);
        // AND a change of the key later goes to the fallback alone
        EXPECT_EQ(keys.unregisterHotKey(first), HotKeyStatus::noErr);
        registerOn(Qt::Key_K);
        settle();
        EXPECT_FALSE(fallback.press(Qt::Key_J, cmdKey));
        EXPECT_TRUE(fallback.press(Qt::Key_K, cmdKey));
        EXPECT_EQ(failing->sessionsCreated, 1);
        // AND a session the portal opens at last is closed unused
        emit failing->sessionCreated(QStringLiteral("/session/late"));
        EXPECT_TRUE(failing->closed.contains(QStringLiteral("/session/late")));
        EXPECT_EQ(failing->bindings.size(), c.sessionsBound);
        settle();
        EXPECT_EQ(target.pressed.size(), 2);
        target.pressed.clear();
    }
}

// A binding answered with success but without the key is no binding: the key is grabbed as well, the
// session stays for the activations the desktop may still send, and the person is told once.
TEST_F(PortalHotKeyBackendTest, AKeyTheAnswerDoesNotListIsGrabbedAsWellAndThePersonToldOnce) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        RecordingHotKeyBackend fallback;
        QStringList notices;
        auto* answering = new RecordingPortal;
        PortalHotKeyBackend keys(
            answering, [&fallback] { return &fallback; }, nullptr,
            [&notices](const QString&, const QString& body) { notices << body; });
        EventHotKeyRef ref = 0;
        ASSERT_EQ(keys.registerHotKey(Qt::Key_J, HotKeyModifiers::cmdKey, kActivation, &target, &ref),
                  HotKeyStatus::noErr);
        settle();
        emit answering->sessionCreated(QStringLiteral("/session/1"));
        ASSERT_EQ(answering->bindings.size(), 1);
        const QString id = answering->bindings[0].second[0].id;
        // WHEN the portal answers the binding, and again
        for (int answer = 0; answer < 2; ++answer)
            emit answering->bound(QStringLiteral("/session/1"), listed ? QStringList{id} : QStringList{});
        // THEN a key it did not list is grabbed, the person told once, and the session kept
        EXPECT_EQ(keys.fellBack(), !listed);
        EXPECT_EQ(keys.reachesHiddenProgram(), listed);
        EXPECT_EQ(fallback.press(Qt::Key_J, HotKeyModifiers::cmdKey), !listed);
        EXPECT_EQ(notices.size(), listed ? 0 : 1);
        EXPECT_TRUE(answering->closed.isEmpty());
        emit answering->activated(QStringLiteral("/session/1"), id, {});
        settle();
        EXPECT_EQ(target.pressed.size(), listed ? 1 : 2);
        target.pressed.clear();
    }
}

TEST_F(PortalHotKeyBackendTest, ASessionInTimeKeepsTheKeysOnThePortal) {
    registerKey(Qt::Key_J, HotKeyModifiers::cmdKey);
    settle();
    emit portal->sessionCreated(QStringLiteral("/session/1"));
    scheduler.scheduler.advance(PortalHotKeyBackend::kSessionWait * 2);
    EXPECT_FALSE(backend.fellBack());
    EXPECT_TRUE(grabs.registrations().isEmpty());
    EXPECT_TRUE(portal->closed.isEmpty());
}
