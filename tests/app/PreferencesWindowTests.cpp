/*
 * Exercises the shared preferences window controller against test doubles that SetUp installs: a
 * recording hot-key backend, a user-defaults store in a temporary folder, a fake event store, and
 * scripted alert and panel presenters. Most tests either work a control and read the stored
 * default, or write a default and check that the bound control follows it. Others check
 * accessibility names and roles, window level and centring, Escape, and hot-key registration.
 * TearDown closes the window and flushes deferred deletions so the shared controller is gone
 * before the next test, then uninstalls the doubles.
 */
#include "AppTestSupport.h"
#include "app/AccessibleInterfaces.h"
#include "app/PreferencesWindowController.h"
#include "model/Globals.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/FakeEventStore.h"
#include "platform/hotkeys/HotKeyBackend.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/WindowLevel.h"
#include "windows/side/DesktopPicture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Each test gets its own defaults file, event store and alert script, and a freshly created shared
// controller.
class PreferencesWindowTest : public ::testing::Test {
protected:
    // The order matters here: the hot-key backend, defaults and event store are installed before
    // sharedController builds the window, so its controls read these doubles from the start.
    void SetUp() override {
        RegisterModelClasses();
        HotKeyBackend::setShared(&hotKeys);
        UserDefaults::setStandardUserDefaults(&defaults);
        SetEventStore(store);
        // Seeding 7 makes all three portal boxes start checked. The later numbers (7 to 6 to 2,
        // and 5 checking the first and third boxes) fit one bit per box.
        defaults.setIntegerForKey(7, kPreferenceKeyPortalLevel);
        // Before the window's widgets: Qt keeps the interface it first made for each.
        AccessibleInterfaces::install();
        // The pointer is not owned by the fixture; closing the window is what ends the controller,
        // as TearDown checks.
        controller = TPreferenceWindowController::sharedController();
    }
    void TearDown() override {
        // Closing the window schedules its deletion, and the flushes below carry it out.
        controller->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // This is a second pass so that deletions scheduled while the first pass ran are also done
        // before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // If the controller outlived its window, the next test's sharedController would reuse it
        // with stale doubles.
        EXPECT_FALSE(TPreferenceWindowController::hasSharedController());
        // An empty map drops any activation key a test registered, so it does not carry over into
        // the next test's backend.
        TGlobalHotKey::SharedHandler()->UpdateGlobalHotKey(TGlobalHotKey::kActivationHotKey, QVariantMap());
        SetEventStore(nullptr);
        // These are uninstalled only after the window and controller are gone, since their
        // teardown could still reach them.
        UserDefaults::setStandardUserDefaults(nullptr);
        HotKeyBackend::setShared(nullptr);
    }
    void click(QCheckBox* box) { box->click(); }

    // This records registrations; reachesHidden is set per case in the Wayland hint test.
    RecordingHotKeyBackend hotKeys;
    // This must be declared before defaults: members are built in declaration order, and defaults
    // takes its file path from dir.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    // Answers are queued with setNextAnswer or whileAsking, and every alert shown is recorded for
    // questions().
    ScopedScriptedAlertPresenter alerts;
    Diagnostics::Capture capture;
    TPreferenceWindowController* controller = nullptr;
};

// Only turning off the first portal level asks for confirmation; the other boxes change the stored
// value silently.
TEST_F(PreferencesWindowTest, PortalLevelsAskOnlyForTheFirst) {
    // With the buttons ordered "No", "Yes", the first button is the refusal.
    alerts.setNextAnswer(NSAlertFirstButtonReturn); // "No"
    click(controller->portalLevel1Button);
    // After a refusal the box stays checked and the stored 7 is untouched.
    EXPECT_TRUE(controller->portalLevel1Button->isChecked());
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyPortalLevel), 7);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].alert.messageText, "Are you sure you want to disable this notification?");
    EXPECT_EQ(alerts.questions()[0].alert.buttons, (QStringList{"No", "Yes"}));

    alerts.setNextAnswer(NSAlertSecondButtonReturn); // "Yes"
    click(controller->portalLevel1Button);
    // Accepting clears the first box's part of the value: 7 becomes 6.
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyPortalLevel), 6);
    click(controller->portalLevel3Button);
    // The third box clears without a question: 6 becomes 2. The count below stays at the two
    // questions from the first box.
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyPortalLevel), 2);
    EXPECT_EQ(alerts.questions().size(), 2u);

    // Set elsewhere: the boxes follow.
    defaults.setIntegerForKey(5, kPreferenceKeyPortalLevel);
    // From 5, the first and third boxes are checked and the second is not, without any click.
    EXPECT_TRUE(controller->portalLevel1Button->isChecked());
    EXPECT_FALSE(controller->portalLevel2Button->isChecked());
    EXPECT_TRUE(controller->portalLevel3Button->isChecked());
}

// "Random" is stored as the absence of the key, while a chosen colour is stored and selected in
// the popup.
TEST_F(PreferencesWindowTest, RandomColourRemovesTheKey) {
    QComboBox* popup = controller->defaultColorPopupButton;
    EXPECT_EQ(popup->currentText(), "Random");
    // This finds the first popup item whose data is a QColor; the "Random" item carries none.
    const int red = [&] {
        for (int i = 0; i < popup->count(); ++i)
            if (popup->itemData(i).typeId() == QMetaType::QColor) return i;
        return -1;
    }();
    ASSERT_GE(red, 0);
    // The slot reads the choice from the action's data, so an action holding that item's data acts
    // as picking it from the menu.
    QAction item;
    item.setData(popup->itemData(red));
    controller->defaultCardColorChanged(&item);
    EXPECT_TRUE(UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyDefaultCardColor).has_value());
    EXPECT_EQ(popup->currentIndex(), red);

    // An action with no data picks "Random", which removes the key rather than storing a value.
    QAction random;
    controller->defaultCardColorChanged(&random);
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeyDefaultCardColor).isValid());
    EXPECT_EQ(popup->currentText(), "Random");

    // A colour set through changeColor keeps its alpha: 128 survives the store and reload.
    controller->changeColor(QColor(10, 20, 30, 128));
    EXPECT_EQ(UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyDefaultCardColor)->alpha(), 128);
}

// Walks every pane and collects accessibility faults, then checks how combo boxes present their
// name, value and children.
TEST_F(PreferencesWindowTest, EveryPaneNamesItsControlsByTheirLabels) {
    controller->showWindow();
    QStringList faults;
    // Each pane is made current in turn so that its widgets are shown when their accessible
    // interfaces are inspected.
    for (int pane = 0; pane < controller->tabView->count(); ++pane) {
        controller->tabView->setCurrentIndex(pane);
        faults += accessibilityFaults(controller->window());
    }
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    // A combo box is read by its label, not by the value it shows.
    QAccessibleInterface* colour = QAccessible::queryAccessibleInterface(controller->defaultColorPopupButton);
    ASSERT_TRUE(colour);
    // The name comes from the row's label, while the current text appears only as the value.
    EXPECT_EQ(colour->text(QAccessible::Name), QStringLiteral("Default card colour"));
    EXPECT_EQ(colour->text(QAccessible::Value), controller->defaultColorPopupButton->currentText());
    // Its list of choices, and the field of an editable one, are found below it.
    for (QComboBox* box : controller->window()->findChildren<QComboBox*>()) {
        QAccessibleInterface* each = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(each);
        SCOPED_TRACE(each->text(QAccessible::Name).toStdString());
        // Every combo box has one child, its list; an editable one has a second child, its text
        // field.
        ASSERT_EQ(each->childCount(), box->isEditable() ? 2 : 1);
        QAccessibleInterface* list = each->child(0);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->role(), QAccessible::List);
        // indexOfChild must agree with child(), or assistive tools walking the tree would lose
        // their place.
        EXPECT_EQ(each->indexOfChild(list), 0);
        if (box->isEditable()) {
            EXPECT_EQ(each->child(1)->role(), QAccessible::EditableText);
            EXPECT_EQ(each->indexOfChild(each->child(1)), 1);
        }
    }
}

// A combo box shows its choice as its text, beside its name, and Down on it shows the next. (That the
// change is told over the accessibility bus is the accessibility journey's to see.)
TEST_F(PreferencesWindowTest, AComboBoxShowsItsChoiceAsItsText) {
    // Each visible, non-editable combo with at least two items is checked for text that follows
    // the selection.
    controller->showWindow();
    for (int pane = 0; pane < controller->tabView->count(); ++pane) {
        controller->tabView->setCurrentIndex(pane);
        for (QComboBox* box : controller->tabView->currentWidget()->findChildren<QComboBox*>()) {
            // Hidden, editable or single-item boxes are skipped: the Down key below needs a second
            // item to move to.
            if (!box->isVisibleTo(controller->window()) || box->isEditable() || box->count() < 2) continue;
            QAccessibleInterface* each = QAccessible::queryAccessibleInterface(box);
            ASSERT_TRUE(each);
            SCOPED_TRACE(each->text(QAccessible::Name).toStdString());
            ASSERT_TRUE(each->textInterface());
            EXPECT_EQ(each->textInterface()->text(0, -1), box->currentText());
            // Its list is named after it.
            EXPECT_EQ(each->child(0)->text(QAccessible::Name), each->text(QAccessible::Name));
            // Starting from index 0 makes Down land on item 1, so the text interface can be
            // compared with itemText(1).
            box->setCurrentIndex(0);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(box->currentIndex(), 1);
            EXPECT_EQ(each->textInterface()->text(0, -1), box->itemText(1));
            // The character count must match the new text's length, not the old selection's.
            EXPECT_EQ(each->textInterface()->characterCount(), box->itemText(1).size());
        }
    }
}

// Opens the window beside another tool window at a given level and checks its stay-on-top flag,
// its level and its centring.
TEST_F(PreferencesWindowTest, OpensCentredInFrontOfTheWindowsItOverlaps) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        qint32 otherLevel;
        QRect otherFrame;
        bool staysOnTop;
    };
    // Only a window covering the centre, where the preferences window opens, makes it stay on top.
    // A 60 by 300 strip at the corner does not.
    const Case cases[] = {
        {"a side window over the centre", WindowLevel::kStatusLevel, area, true},
        {"a card kept above the others over the centre", WindowLevel::kFloatingLevel, area, true},
        {"a side window at the edge", WindowLevel::kStatusLevel, QRect(area.topLeft(), QSize(60, 300)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A frameless tool window given a stack level through WindowLevel stands in for a side
        // window or a floating card.
        QWidget other(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        WindowLevel::setLevel(&other, c.otherLevel);
        other.setGeometry(c.otherFrame);
        other.show();
        controller->showWindow();
        QWidget* window = controller->window();
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.staysOnTop);
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
        // When kept on top, the window's level is at least the other window's; otherwise it is at
        // least the normal level.
        EXPECT_GE(WindowLevel::level(window), c.staysOnTop ? c.otherLevel : WindowLevel::kNormalLevel);
        // The frame's centre is within 10 pixels, measured as Manhattan distance, of the available
        // area's centre.
        EXPECT_LE((window->frameGeometry().center() - area.center()).manhattanLength(), 10);
        EXPECT_GE(window->frameGeometry().top(), area.top());
        window->close();
        // Closing deletes the controller, so a new shared one is fetched for the next case.
        // TearDown closes the last one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller = TPreferenceWindowController::sharedController();
    }
}

// Kept above an overlapped window only while the program is in front.
TEST_F(PreferencesWindowTest, KeptAboveOnlyWhileInFrontAndOverlapping) {
    // Stay-on-top is dropped while the application is inactive and worked out again on activation
    // and on each pane change.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget other(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    WindowLevel::setLevel(&other, WindowLevel::kFloatingLevel);
    other.setGeometry(area);
    other.show();
    controller->showWindow();
    QWidget* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The application-state signal is emitted directly, without switching focus away, to drive the
    // controller's handler.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(WindowLevel::level(window), WindowLevel::kNormalLevel);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Worked out again as another pane is chosen: here after the other window moved off it.
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // The other window is shrunk to a 60 by 60 square at the corner; it no longer overlaps, but
    // nothing changes until a pane is chosen.
    other.setGeometry(QRect(area.topLeft(), QSize(60, 60)));
    controller->tabView->setCurrentIndex(1);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    other.setGeometry(area);
    // The overlap is restored, and the next pane change turns stay-on-top back on.
    controller->tabView->setCurrentIndex(2);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PreferencesWindowTest, EscapeClosesTheWindow) {
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    // The shortcut recorder takes Escape as a key like any other.
    controller->shortcutRecorder->setFocus();
    // While the recorder has focus, Escape is recorded as a key and leaves the window open.
    QTest::keyClick(controller->shortcutRecorder, Qt::Key_Escape);
    EXPECT_TRUE(controller->window()->isVisible());
    // Sent to the window itself, Escape closes it.
    QTest::keyClick(controller->window(), Qt::Key_Escape);
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(PreferencesWindowTest, HotKeyIsStoredAndRegisteredAndClearingUnregisters) {
    // Setting the sequence on the recorder is enough to store the key and register it; no confirm
    // step is needed.
    controller->shortcutRecorder->setKeySequence(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    const QVariantMap stored = defaults.dictionaryForKey(kPreferenceKeyActivationHotKey);
    // The key is stored as a map holding the key code and the modifier flags as an integer.
    EXPECT_EQ(stored.value("keyCode").toInt(), Qt::Key_J);
    EXPECT_EQ(stored.value("modifierFlags").toInt(), (Qt::ControlModifier | Qt::AltModifier).toInt());
    EXPECT_TRUE(TGlobalHotKey::SharedHandler()->IsRegistered(TGlobalHotKey::kActivationHotKey));

    // Clearing the recorder removes the default entirely, not just empties it, and unregisters the
    // key.
    controller->shortcutRecorder->clear();
    EXPECT_FALSE(defaults.objectForKey(kPreferenceKeyActivationHotKey).isValid());
    EXPECT_FALSE(TGlobalHotKey::SharedHandler()->IsRegistered(TGlobalHotKey::kActivationHotKey));
}

// The hot-key field takes the keys itself (its line inside only shows them): a screen reader finds it
// a text field by its row's name, reading the key recorded as its text and value.
TEST_F(PreferencesWindowTest, TheHotKeyFieldIsReadAsAFieldWithItsKey) {
    controller->showWindow();
    QKeySequenceEdit* recorder = controller->shortcutRecorder;
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(recorder);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_TRUE(field->state().editable);
    EXPECT_TRUE(field->state().focusable);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Activation hot key"));
    ASSERT_TRUE(field->textInterface());
    // Before any key is recorded, the field's text is empty.
    EXPECT_EQ(field->textInterface()->text(0, -1), QString());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    recorder->setFocus();
    QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    // NativeText is the form the field shows and reads out, so it is what the value and text must
    // equal.
    const QString keys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J).toString(QKeySequence::NativeText);
    EXPECT_EQ(field->text(QAccessible::Value), keys);
    EXPECT_EQ(field->textInterface()->text(0, -1), keys);
    EXPECT_EQ(field->textInterface()->characterCount(), keys.size());
}

// Where the desktop decides which keys come through (a Wayland session), or the key comes only while a
// window of the program has the keyboard, the hot-key field says how to bind the key in the desktop.
TEST_F(PreferencesWindowTest, TheHotKeyFieldSaysHowToBindTheKeyWhereTheProgramCannotGrabIt) {
    // The session variables are saved before the cases overwrite them; restore below puts back or
    // unsets each one.
    const auto keep = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    };
    const std::optional<QByteArray> waylandDisplay = keep("WAYLAND_DISPLAY");
    const std::optional<QByteArray> sessionType = keep("XDG_SESSION_TYPE");
    struct Case {
        const char* what;
        bool waylandSession;
        bool reachesHidden;
        bool hint;
    };
    const Case cases[] = {
        {"X11 session, key grabbed", false, true, false},
        {"key seen only while in front", false, false, true},
        {"Wayland session", true, true, true},
    };
    // Only EXPECT checks run inside the loop, so the environment is always restored after the
    // loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // WAYLAND_DISPLAY is unset so that XDG_SESSION_TYPE alone decides whether the session
        // counts as Wayland.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", c.waylandSession ? "wayland" : "x11");
        // This tells the recording backend whether a grabbed key reaches the program while none of
        // its windows is in front.
        hotKeys.reachesHidden = c.reachesHidden;
        controller->showWindow();
        EXPECT_EQ(controller->hotKeyHint->isVisible(), c.hint);
        // The hint is also given as the recorder's accessible description, so a screen reader
        // hears it too.
        EXPECT_EQ(controller->shortcutRecorder->accessibleDescription().contains("custom shortcut"), c.hint);
        if (c.hint) {
            EXPECT_TRUE(controller->hotKeyHint->text().contains("custom shortcut"));
        }
    }
    restore("WAYLAND_DISPLAY", waylandDisplay);
    restore("XDG_SESSION_TYPE", sessionType);
}

TEST_F(PreferencesWindowTest, FontsFolderAndBoundControlsFollowTheirKeys) {
    controller->chooseFont(kPreferenceKeyTaskFont);
    // The font dialog is a child of the window whose object name is the preference key it edits.
    auto* dialog = controller->window()->findChild<QFontDialog*>(kPreferenceKeyTaskFont);
    ASSERT_NE(dialog, nullptr);
    QFont font(QStringLiteral("DejaVu Serif"), 15);
    // Changing the dialog's current font stores it at once; the dialog is not accepted.
    dialog->setCurrentFont(font);
    const std::optional<QFont> stored = UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyTaskFont);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->pointSize(), 15);
    // The field names the font and ends with its point size, for example "15pt".
    EXPECT_TRUE(controller->fontFields[kPreferenceKeyTaskFont]->text().endsWith("15pt"));
    // A face other than the regular one is kept, and named in the field.
    ASSERT_TRUE(QFontDatabase::styles(QStringLiteral("DejaVu Sans")).contains(QStringLiteral("Bold")))
        << "the test needs the DejaVu fonts installed";
    dialog->setCurrentFont(QFontDatabase::font(QStringLiteral("DejaVu Sans"), QStringLiteral("Bold"), 15));
    const std::optional<QFont> bold = UserDefaultsUtilities::fontForKey(defaults, kPreferenceKeyTaskFont);
    ASSERT_TRUE(bold.has_value());
    EXPECT_TRUE(QFontInfo(*bold).bold());
    // A non-regular face is stored as bold and shown in the field as family, style and size.
    EXPECT_EQ(controller->fontFields[kPreferenceKeyTaskFont]->text(), "DejaVu Sans Bold 15pt");
    dialog->close();

    ScopedScriptedPanelPresenter panels;
    // Only one choice is queued, so the second chooseSheetFolder meets an empty script and counts
    // as cancelled.
    panels.setNextChoice({dir.filePath("Sheets")});
    controller->chooseSheetFolder();
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), dir.filePath("Sheets"));
    // The panel is asked for folders only.
    EXPECT_TRUE(panels.panels()[0].canChooseDirectories && !panels.panels()[0].canChooseFiles);
    controller->chooseSheetFolder(); // cancelled: unchanged
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeySheetFolder), dir.filePath("Sheets"));
    EXPECT_EQ(controller->sheetFolderField->text(), dir.filePath("Sheets"));

    // Completed-task style 0 disables the colour well and 3 enables it; the state follows the
    // default directly.
    defaults.setIntegerForKey(0, kPreferenceKeyCompletedTaskStyle);
    EXPECT_FALSE(controller->completedTaskStyleColorWell->isEnabled());
    defaults.setIntegerForKey(3, kPreferenceKeyCompletedTaskStyle);
    EXPECT_TRUE(controller->completedTaskStyleColorWell->isEnabled());

    // The Dashboard box is found by its label; if several matched, the last one found would be
    // used.
    QCheckBox* dashboard = nullptr;
    for (QCheckBox* box : controller->window()->findChildren<QCheckBox*>())
        if (box->text() == "Dashboard mode") dashboard = box;
    ASSERT_NE(dashboard, nullptr);
    dashboard->click();
    EXPECT_TRUE(defaults.boolForKey(kPreferenceKeyDashboardMode));
    // Writing the default elsewhere unchecks the box, which shows the binding works in both
    // directions.
    defaults.setBoolForKey(false, kPreferenceKeyDashboardMode);
    EXPECT_FALSE(dashboard->isChecked());
}

TEST_F(PreferencesWindowTest, SystemDesktopPictureDisablesTheControlsAndIsStored) {
    // A reader returning a fixed picture replaces the system query, so the stored values below are
    // known in advance.
    TPreferenceWindowController::setSystemDesktopPictureReader([] {
        return SystemDesktopPicture{QStringLiteral("/nowhere/picture.png"), 1, QColor(Qt::black)};
    });
    defaults.setBoolForKey(true, kPreferenceKeyDesktopInheritFromSystem);
    // Queued reactions to the changed default run here before the controls and stored values are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->desktopImageView->isEnabled());
    EXPECT_FALSE(controller->desktopImageModeButton->isEnabled());
    EXPECT_FALSE(controller->desktopColorWell->isEnabled());
    // While inheriting from the system, the picture path and colour are copied from the reader
    // into the defaults.
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyDesktopBackgroundImageMode), 2);
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyDesktopBackgroundImage), "/nowhere/picture.png");
    EXPECT_EQ(UserDefaultsUtilities::colorForKey(defaults, kPreferenceKeyDesktopColor), QColor(Qt::black));
    defaults.setBoolForKey(false, kPreferenceKeyDesktopInheritFromSystem);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->desktopImageModeButton->isEnabled());
    // The default reader is put back for later tests; only EXPECT checks come before this line, so
    // it always runs.
    TPreferenceWindowController::setSystemDesktopPictureReader(nullptr);
}

TEST_F(PreferencesWindowTest, UsingTheDesktopsPictureTakesTheOneTheDesktopShows) {
    // The picture the desktop window draws, not none: the user's stored picture is not dropped for
    // nothing.
    FixedDesktopPictureProvider provider;
    provider.picture = DesktopPicture{QStringLiteral("/nowhere/desktop.jpg"), 3};
    // The shared provider supplies the picture the desktop window draws, which is what inheriting
    // takes over.
    DesktopPictureProvider::setShared(&provider);
    defaults.setObjectForKey(QStringLiteral("/nowhere/mine.png"), kPreferenceKeyDesktopBackgroundImage);
    defaults.setBoolForKey(true, kPreferenceKeyDesktopInheritFromSystem);
    QCoreApplication::processEvents();
    // The stored picture is replaced by the provider's, not cleared.
    EXPECT_EQ(defaults.stringForKey(kPreferenceKeyDesktopBackgroundImage), "/nowhere/desktop.jpg");
    EXPECT_EQ(defaults.integerForKey(kPreferenceKeyDesktopBackgroundImageMode), 1);
    // The shared provider is reset so that no later test sees this local object after it goes out
    // of scope.
    DesktopPictureProvider::setShared(nullptr);
}

} // namespace
