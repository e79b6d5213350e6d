#include "AppTestSupport.h"

#include "app/AboutWindow.h"
#include "app/AccessibleInterfaces.h"
#include "app/MainMenu.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Task.h"
#include "toolkit/NSPopover.h"
#include "windows/cardwindow/CardWindow.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/cardwindow/MainMenuButton.h"
#include "windows/outline/OutlineView.h"
#include "windows/outline/OutlineViewController.h"
#include "windows/richtext/MemoleafViewController.h"
#include "windows/richtext/TextStylePanelController.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/TextItemViewController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The pop-over on screen; null when none.
NSPopover* shownPopover() {
    for (QWidget* each : QApplication::topLevelWidgets())
        if (auto* popover = qobject_cast<NSPopover*>(each); popover && popover->isShown()) return popover;
    return nullptr;
}

// Every command of the main menu and its shortcut (empty: none).
struct Command {
    const char* name;
    const char* shortcut;
};
const Command kCommands[] = {
    {"about", ""},
    {"checkForUpdates", ""},
    {"preferences", "Ctrl+,"},
    {"terminate", "Ctrl+Q"},
    {"newDocument", "Ctrl+N"},
    {"newJobslate", ""},
    {"newListCard", ""},
    {"newMemoleaf", ""},
    {"newTab", "Ctrl+T"},
    {"newSheet", "Ctrl+Shift+N"},
    {"openDocument", "Ctrl+O"},
    {"importDocumentAsTasks", ""},
    {"importDocumentAsList", ""},
    {"importDocumentAsNote", ""},
    {"convertLegacySheets", ""},
    {"performClose", "Ctrl+W"},
    {"saveDocument", "Ctrl+S"},
    {"saveDocumentAs", "Ctrl+Shift+S"},
    {"exportDocumentAs", "Ctrl+Shift+E"},
    {"undo", "Ctrl+Z"},
    {"redo", "Ctrl+Shift+Z"},
    {"redo", "Ctrl+Y"},
    {"cut", "Ctrl+X"},
    {"copy", "Ctrl+C"},
    {"paste", "Ctrl+V"},
    {"pasteAsItems", "Ctrl+Shift+V"},
    {"selectAll", "Ctrl+A"},
    {"copyLinkAddress", "Ctrl+Shift+C"},
    {"performFindPanelAction", "Ctrl+F"},
    {"togglePasteAndMatchStyle", ""},
    {"addRow", ""},
    {"addRowInside", ""},
    {"addRowOutside", ""},
    {"addSeperator", ""},
    {"addFile", ""},
    {"addImage", ""},
    {"addURL", "Ctrl+K"},
    {"indentRowRight", "Alt+Right"},
    {"indentRowLeft", "Alt+Left"},
    {"moveRowUp", "Ctrl+Shift+Up"},
    {"moveRowDown", "Ctrl+Shift+Down"},
    {"groupRows", "Ctrl+G"},
    {"expandRow", ""},
    {"collapseRow", ""},
    {"expandAllRows", ""},
    {"collapseAllRows", ""},
    {"selectActiveRow", "Ctrl+L"},
    {"deselectActiveRow", ""},
    {"toggleTaskCompleted", ""},
    {"removeCompletedTasks", ""},
    {"rowNumberingChanged", ""},
    {"defaultItemChanged", ""},
    {"showInCalendar", ""},
    {"showInfo", "Ctrl+I"},
    {"orderFrontFontPanel", "Ctrl+Shift+T"},
    {"changeFont", "Ctrl+B"},
    {"underline", "Ctrl+U"},
    {"copyFont", ""},
    {"pasteFont", ""},
    {"orderFrontColorPanel", ""},
    {"toggleTextMode", "Ctrl+Shift+P"},
    {"changeBackgroundColor", ""},
    {"changeCardColor", ""},
    {"changeTheme", ""},
    {"duplicate", "Ctrl+D"},
    {"detachCard", ""},
    {"removeSelectedCard", ""},
    {"nextSheet", "Ctrl+]"},
    {"previousSheet", "Ctrl+["},
    {"addSheetGroup", ""},
    {"addSheetAsStack", ""},
    {"deleteSheet", ""},
    {"revealSheetInFinder", ""},
    {"openSheetFolder", ""},
    {"toggleSheetBrowser", "Ctrl+Shift+B"},
    {"autoHideSheetBrowser", ""},
    {"showSheetsAsDrawer", ""},
    {"showSheetsAsList", ""},
    {"showGroupRowsInBrowser", ""},
    {"sheetBrowserSideChanged", ""},
    {"toggleSideBar", "Ctrl+Alt+S"},
    {"toggleBottomBar", "Ctrl+Alt+B"},
    {"showTasks", "Ctrl+1"},
    {"showForecast", "Ctrl+2"},
    {"showImportant", "Ctrl+3"},
    {"toggleFullScreen", "F11"},
    {"toggleDashboardMode", ""},
    {"performMiniaturize", "Ctrl+M"},
    {"toggleFloating", "Ctrl+Alt+F"},
    {"nextCard", "Ctrl+PgDown"},
    {"previousCard", "Ctrl+PgUp"},
    {"onlineSupport", ""},
};

// An item's title as shown, without its mnemonic's mark.
QString shown(const QAction* action) {
    return QString(action->text()).remove(QLatin1Char('&'));
}

// Every command action under the menu, submenus opened as a person opens them.
QList<QAction*> reachable(QMenu* menu) {
    QList<QAction*> actions;
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu())
            actions += reachable(submenu);
        else if (!action->objectName().isEmpty())
            actions.append(action);
    }
    return actions;
}

class MainMenuTest : public AppControllerTest {
protected:
    void SetUp() override {
        AppControllerTest::SetUp();
        menu = std::make_unique<MainMenu>(*controller);
    }
    void TearDown() override {
        menu.reset();
        AppControllerTest::TearDown();
    }
    // A card of the home sheet in its window, shown and active.
    TCardWindowController* openCard(TCard* card) {
        auto* window = dynamic_cast<TCardWindowController*>(manager()->AddCard(card));
        if (!window) return nullptr;
        window->showWindow();
        window->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(window->window())));
        return window;
    }
    // An outline card in its active window, and the window; null when either is missing.
    TOutlineViewController* openOutline(TJobslate* card, TCardWindowController** window) {
        TOutlineViewController::registerForListCards();
        *window = openCard(card);
        return *window ? dynamic_cast<TOutlineViewController*>((*window)->contentControllerFor(card))
                       : nullptr;
    }
    // A rich-text card in its active window, its text focused; null when that is missing.
    QTextEdit* openNoteText(TMemoleaf* note) {
        note->SetRichText(true);
        TCardWindowController* window = openCard(note);
        if (!window) return nullptr;
        window->makeSelectedCardFirstResponder();
        return qobject_cast<QTextEdit*>(QApplication::focusWidget());
    }
    QAction* reachableAction(TCardWindowController* window, const QString& name, const QVariant& data = {}) {
        auto* button =
            static_cast<QWidget*>(window->window())->findChild<QToolButton*>(QStringLiteral("menuButton"));
        if (!button || !MainMenuButton::menu()) return nullptr;
        for (QAction* action : reachable(MainMenuButton::menu()))
            if (action->objectName() == name && (!data.isValid() || action->data() == data)) return action;
        return nullptr;
    }
    std::unique_ptr<MainMenu> menu;
};

TEST_F(MainMenuTest, EveryCommandIsReachableFromACardWindowsMenuButtonWithItsShortcut) {
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    TCardWindowController* window = openCard(card.get());
    ASSERT_TRUE(window);
    auto* button =
        static_cast<QWidget*>(window->window())->findChild<QToolButton*>(QStringLiteral("menuButton"));
    ASSERT_TRUE(button);
    ASSERT_EQ(MainMenuButton::menu(), menu->menu());

    const QList<QAction*> actions = reachable(MainMenuButton::menu());
    QSet<QString> listed;
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        const QString name = QString::fromLatin1(command.name);
        listed.insert(name);
        QList<QKeySequence> shortcuts;
        for (QAction* action : actions)
            if (action->objectName() == name) shortcuts << action->shortcut() << action->shortcuts();
        ASSERT_FALSE(shortcuts.isEmpty()) << "not in the menu";
        EXPECT_TRUE(shortcuts.contains(QKeySequence(QString::fromLatin1(command.shortcut))))
            << qPrintable(shortcuts.first().toString());
    }
    // No key is two commands': an ambiguous key runs neither.
    QHash<QKeySequence, QString> owners;
    for (QAction* action : actions)
        for (const QKeySequence& key : action->shortcuts()) {
            const QString owner = owners.value(key, action->objectName());
            EXPECT_EQ(owner, action->objectName()) << qPrintable(key.toString());
            owners.insert(key, action->objectName());
        }
    // Nothing in the menu escapes the table (the sheets are the registered sheets).
    for (QAction* action : actions)
        EXPECT_TRUE(listed.contains(action->objectName()) ||
                    action->objectName() == QLatin1String("openSheet"))
            << qPrintable(action->objectName());
}

TEST_F(MainMenuTest, CardCommandsReachTheActiveCardWindowAndItsContent) {
    // GIVEN a rich-text card in its active window with the bottom bar hidden
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    card->SetRichText(true);
    card->SetBottomBarHidden(true);
    TCardWindowController* window = openCard(card.get());
    ASSERT_TRUE(window);
    ASSERT_EQ(controller->frontController(), window);

    // WHEN the menu opens, THEN the window's and the content's titles show
    QAction* bottomBar = reachableAction(window, QStringLiteral("toggleBottomBar"));
    QAction* textMode = reachableAction(window, QStringLiteral("toggleTextMode"));
    ASSERT_TRUE(bottomBar && textMode);
    EXPECT_EQ(shown(bottomBar), QStringLiteral("Show Bottom Bar"));
    EXPECT_EQ(shown(textMode), QStringLiteral("Make Plain Text"));
    EXPECT_TRUE(textMode->isEnabled());
    // and outline commands are disabled on a rich-text card
    QAction* moveUp = reachableAction(window, QStringLiteral("moveRowUp"));
    ASSERT_TRUE(moveUp);
    EXPECT_FALSE(moveUp->isEnabled());

    // WHEN they are chosen, THEN the card follows
    bottomBar->trigger();
    EXPECT_FALSE(window->isBottomBarHidden());
    EXPECT_FALSE(card->IsBottomBarHidden());
    textMode->trigger();
    EXPECT_FALSE(card->IsRichText());
    reachableAction(window, QStringLiteral("toggleTextMode"));
    EXPECT_EQ(shown(textMode), QStringLiteral("Make Rich Text"));
}

TEST_F(MainMenuTest, CardCommandsAreDisabledWithoutAnActiveCardWindow) {
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    TCardWindowController* window = openCard(card.get());
    ASSERT_TRUE(window);
    QAction* bottomBar = reachableAction(window, QStringLiteral("toggleBottomBar"));
    static_cast<QWidget*>(window->window())->hide();
    ASSERT_EQ(controller->frontController(), nullptr);
    menu->validate(qobject_cast<QMenu*>(bottomBar->associatedObjects().first()));
    EXPECT_FALSE(bottomBar->isEnabled());
    const bool hidden = card->IsBottomBarHidden();
    bottomBar->trigger();
    EXPECT_EQ(card->IsBottomBarHidden(), hidden);
}

} // namespace

namespace {

// A card deleted by mistake comes back with Undo right after; once the front card changed since, Undo
// is that card's and the deleted card stays in the Trash.
TEST_F(MainMenuTest, UndoRightAfterDeletingACardBringsItBack) {
    const Ref<TJobslate> kept = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Kept")));
    TCardWindowController* keptWindow = nullptr;
    TOutlineViewController* outline = openOutline(kept.get(), &keptWindow);
    ASSERT_TRUE(outline);
    outline->insertItemAtRow(-1);
    const Ref<TJobslate> deleted = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Deleted")));
    for (bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince ? "a row added since" : "right after");
        // The second time round the card is the one Undo brought back.
        auto* window = changedSince
                           ? dynamic_cast<TCardWindowController*>(manager()->GetController(deleted.get()))
                           : openCard(deleted.get());
        ASSERT_TRUE(window);
        alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Delete Card"
        window->performClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(manager()->FindCard(deleted->GetUUID()), nullptr);
        keptWindow->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(keptWindow->window())));
        if (changedSince) outline->insertItemAtRow(-1);
        const qint64 rows = kept->GetRoot()->ChildCount();

        menu->action(QStringLiteral("undo"))->trigger();
        EXPECT_EQ(manager()->FindCard(deleted->GetUUID()) != nullptr, !changedSince);
        EXPECT_EQ(kept->GetRoot()->ChildCount(), changedSince ? rows - 1 : rows);
    }
}

// Undo follows the order of each card's changes: typing in a note after a delete is undone first, and the
// delete is undone only from the window it left the person in.
TEST_F(MainMenuTest, UndoBringsADeletedCardBackOnlyBeforeLaterTypingAndWhereTheDeleteLeftThePerson) {
    const struct {
        const char* name;
        bool typeSince;
        bool otherWindowSince;
        bool restores;
    } cases[] = {{"right after", false, false, true},
                 {"typed in the note since", true, false, false},
                 {"another card taken to the front since", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<TJobslate> other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Other")));
        TCardWindowController* otherWindow = openCard(other.get());
        const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
        QTextEdit* text = openNoteText(note.get());
        ASSERT_TRUE(text);
        QTest::keyClicks(text, QStringLiteral("Old"));
        auto* noteWindow = dynamic_cast<TCardWindowController*>(manager()->GetController(note.get()));
        const Ref<TJobslate> deleted = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Deleted")));
        TCardWindowController* window = openCard(deleted.get());
        ASSERT_TRUE(noteWindow && otherWindow && window);
        alerts.setNextAnswer(NSAlertFirstButtonReturn); // "Delete Card"
        window->performClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(manager()->FindCard(deleted->GetUUID()), nullptr);
        noteWindow->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(noteWindow->window())));
        noteWindow->makeSelectedCardFirstResponder();
        if (c.typeSince) QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" new"));
        if (c.otherWindowSince) {
            otherWindow->showWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(otherWindow->window())));
        }

        menu->action(QStringLiteral("undo"))->trigger();
        EXPECT_EQ(manager()->FindCard(deleted->GetUUID()) != nullptr, c.restores);
        EXPECT_FALSE(note->GetText().plainText().contains(QStringLiteral("new")));
        if (!c.typeSince) {
            EXPECT_EQ(note->GetText().plainText(), QStringLiteral("Old"));
        }
        for (TCard* card : {static_cast<TCard*>(note.get()), static_cast<TCard*>(other.get()),
                            static_cast<TCard*>(deleted.get())})
            if (manager()->FindCard(card->GetUUID())) manager()->CloseCard(card, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainMenuTest, UndoTakesBackTheRowAddedInTheActiveCard) {
    const Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Tasks")));
    TCardWindowController* window = nullptr;
    TOutlineViewController* outline = openOutline(card.get(), &window);
    ASSERT_TRUE(outline);

    // GIVEN a row added with Return, its text focused and empty
    outline->insertItemAtRow(-1);
    ASSERT_EQ(card->GetRoot()->ChildCount(), 1);

    // WHEN Undo is chosen, THEN the row goes; Redo brings it back
    QAction* undo = reachableAction(window, QStringLiteral("undo"));
    ASSERT_TRUE(undo && undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(card->GetRoot()->ChildCount(), 0);
    QAction* redo = reachableAction(window, QStringLiteral("redo"));
    ASSERT_TRUE(redo && redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(card->GetRoot()->ChildCount(), 1);
}

} // namespace

namespace {

TEST_F(MainMenuTest, AShortcutFollowsTheActiveWindowNotTheMenuLastOpened) {
    const Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    TCardWindowController* window = openCard(card.get());
    ASSERT_TRUE(window);
    auto* widget = static_cast<QWidget*>(window->window());
    QAction* bottomBar = reachableAction(window, QStringLiteral("toggleBottomBar"));
    ASSERT_TRUE(bottomBar);

    // GIVEN the View menu opened while another window was active (the sheet browser, say)
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(controller->frontController(), nullptr);
    menu->validate(qobject_cast<QMenu*>(bottomBar->associatedObjects().first()));
    ASSERT_FALSE(bottomBar->isEnabled());

    // WHEN the card window is active again and its key is pressed, THEN the command runs
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    ASSERT_EQ(controller->frontController(), window);
    const bool hidden = card->IsBottomBarHidden();
    QTest::keyClick(widget, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NE(card->IsBottomBarHidden(), hidden);
    // and once, however many windows carry the key
    QTest::keyClick(widget, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(card->IsBottomBarHidden(), hidden);
}

TEST_F(MainMenuTest, AboutIsOneWindowThatEscapeCloses) {
    QPointer<AboutWindow> about = AboutWindow::showAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(AboutWindow::showAbout(), about.data());
    QTest::keyClick(about.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(about);
}

std::string rowTexts(TListCard* card) {
    QStringList texts;
    for (TObject* child : *card->GetRoot()->GetChildren())
        texts << (static_cast<TTextItem*>(child)->GetPlainText().isEmpty()
                      ? QStringLiteral("_")
                      : static_cast<TTextItem*>(child)->GetPlainText());
    return texts.join(QLatin1Char('|')).toStdString();
}

// One history for the rows and their typing, walked with the keys a person presses.
TEST_F(MainMenuTest, UndoAndRedoKeysWalkTheRowsAndTheirTypingAsOneHistory) {
    // Steps: "type:TEXT", "Return", "Backspace", "home", "^Z" (undo), "^+Z" and "^Y" (redo), "click" (an
    // empty part of the outline). Each step names the rows' texts after it ("_" an empty row).
    struct Step {
        const char* action;
        const char* rows;
    };
    struct Case {
        const char* name;
        const char* firstRow; // null: the card starts empty, the outline has the focus
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"redo brings back the row, then its typing",
         "first",
         {{"type:second", "first|second"},
          {"^Z", "first|_"},
          {"^Z", "first"},
          {"^+Z", "first|_"},
          {"^+Z", "first|second"},
          {"^+Z", "first|second"},
          {"^Z", "first|_"},
          {"^Y", "first|second"},
          {"^Y", "first|second"},
          {"^Z", "first|_"},
          {"^+Z", "first|second"}}},
        {"redo after a click in an empty part of the card",
         "first",
         {{"type:second", "first|second"},
          {"click", "first|second"},
          {"^Z", "first|_"},
          {"^Z", "first"},
          {"^+Z", "first|_"},
          {"^Y", "first|second"}}},
        {"the first row of a new card goes like any other",
         nullptr,
         {{"Return", "_"},
          {"type:Buy milk", "Buy milk"},
          {"^Z", "_"},
          {"^Z", ""},
          {"^Y", "_"},
          {"^Y", "Buy milk"}}},
        {"typing into a new card starts its first row, and goes as the row's typing",
         nullptr,
         {{"type:Buy milk", "Buy milk"}, {"^Z", "_"}, {"^Z", ""}, {"^+Z", "_"}, {"^+Z", "Buy milk"}}},
        {"typing after the new row is taken back goes on in the row Return was pressed in",
         "first",
         {{"^Z", "first"},
          {"type:YY", "firstYY"},
          {"Return", "firstYY|_"},
          {"^Z", "firstYY"},
          {"type:Z", "firstYYZ"}}},
        {"typing after the emptied row is taken out again goes on in the row above",
         "first",
         {{"Backspace", "first"}, {"^Z", "first|_"}, {"^+Z", "first"}, {"type:Q", "firstQ"}}},
        {"typing goes on where it left off in one step; elsewhere in a new one",
         "first",
         {{"type:ab", "first|ab"},
          {"type:cd", "first|abcd"},
          {"home", "first|abcd"},
          {"type:x", "first|xabcd"},
          {"^Z", "first|abcd"},
          {"^Z", "first|_"},
          {"^+Z", "first|abcd"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Tasks")));
        TCardWindowController* window = nullptr;
        TOutlineViewController* outline = openOutline(card.get(), &window);
        ASSERT_TRUE(outline);
        // GIVEN a row typed into the card and Return pressed in it, or an empty card
        if (c.firstRow) {
            outline->insertItemAtRow(-1);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.firstRow));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_EQ(rowTexts(card.get()), std::string(c.firstRow) + "|_");
        } else {
            outline->makePrimaryInputFirstResponder();
        }
        for (const Step& step : c.steps) {
            const QString action = QString::fromLatin1(step.action);
            SCOPED_TRACE(qPrintable(action));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            // WHEN the person presses the keys
            if (action.startsWith(QLatin1String("type:")))
                for (const QChar c : action.mid(5)) QTest::keyClicks(QApplication::focusWidget(), QString(c));
            else if (action == QLatin1String("Return"))
                QTest::keyClick(focus, Qt::Key_Return);
            else if (action == QLatin1String("Backspace"))
                QTest::keyClick(focus, Qt::Key_Backspace);
            else if (action == QLatin1String("home"))
                QTest::keyClick(focus, Qt::Key_Home);
            else if (action == QLatin1String("^Z"))
                QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
            else if (action == QLatin1String("^+Z"))
                QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else if (action == QLatin1String("^Y"))
                QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
            else if (action == QLatin1String("click"))
                QTest::mouseClick(outline->browser()->viewport(), Qt::LeftButton, {},
                                  QPoint(10, outline->browser()->viewport()->height() - 5));
            // THEN the rows and their texts are those of that point in the history
            EXPECT_EQ(rowTexts(card.get()), step.rows);
        }
        static_cast<QWidget*>(window->window())->hide();
    }
}

TEST_F(MainMenuTest, UndoOfALinkMadeByTypingKeepsTheCaretAfterIt) {
    const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    QTextEdit* text = openNoteText(note.get());
    ASSERT_TRUE(text);
    text->setProperty("automaticLinkDetectionEnabled", true);
    // GIVEN an address typed with a space after it, made a link
    QTest::keyClicks(text, QStringLiteral("go www.a.com "));
    ASSERT_TRUE(text->toHtml().contains(QStringLiteral("href")));
    // WHEN Undo takes the link back and the person types on
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_FALSE(text->toHtml().contains(QStringLiteral("href")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("XYZ"));
    // THEN the typing lands after the space
    EXPECT_EQ(text->toPlainText(), QStringLiteral("go www.a.com XYZ"));
}

TEST_F(MainMenuTest, UndoOfTypingPutsTheTextBackInTheRowOnScreen) {
    const Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Tasks")));
    TCardWindowController* window = nullptr;
    TOutlineViewController* outline = openOutline(card.get(), &window);
    ASSERT_TRUE(outline);
    outline->insertItemAtRow(-1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("milk"));
    auto* item = static_cast<TTextItem*>(card->GetRoot()->GetChild(0));
    auto* row = dynamic_cast<TTextItemViewController*>(outline->browser()->controllerForItem(item));
    ASSERT_TRUE(row);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(row->editor()->toPlainText(), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(row->editor()->toPlainText(), QStringLiteral("milk"));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(row->editor()));
    EXPECT_EQ(row->editor()->textCursor().position(), 4);
    // The redo steps are used up: Redo is off
    QAction* redo = reachableAction(window, QStringLiteral("redo"));
    ASSERT_TRUE(redo);
    EXPECT_FALSE(redo->isEnabled());
}

} // namespace

namespace {

TEST_F(MainMenuTest, CtrlIShowsTheEditedRowsInfoAndStaysItalicInRichText) {
    // GIVEN two task rows in an outline card
    const Ref<TJobslate> tasks = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Tasks")));
    tasks->SetDefaultItem(kItemKindTask);
    TCardWindowController* window = nullptr;
    TOutlineViewController* outline = openOutline(tasks.get(), &window);
    ASSERT_TRUE(outline);
    for (const QString& title : {QStringLiteral("Call"), QStringLiteral("Mail")}) {
        outline->insertItemAtRow(outline->browser()->numberOfRows() - 1);
        QTest::keyClicks(QApplication::focusWidget(), title);
    }
    // and the Card menu opened once while no row had the focus (Show Info was off then)
    outline->makePrimaryInputFirstResponder();
    QAction* info = reachableAction(window, QStringLiteral("showInfo"));
    ASSERT_TRUE(info);
    ASSERT_FALSE(info->isEnabled());

    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "the row being edited" : "the row selected");
        TCardItem* task = static_cast<TCardItem*>(tasks->GetRoot()->GetChild(edited ? 0 : 1));
        TCardItemRowViewController* row = outline->browser()->controllerForItem(task);
        ASSERT_TRUE(row && dynamic_cast<TTask*>(task));
        if (edited) {
            outline->makeItemFirstResponder(task);
        } else {
            outline->makePrimaryInputFirstResponder();
            outline->browser()->selectRow(1, false);
        }
        // WHEN Ctrl+I is pressed, THEN the row's info opens and its text stays as it was
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
        EXPECT_TRUE(row->isInfoPopoverOpen());
        EXPECT_EQ(static_cast<TTextItem*>(task)->GetPlainText(),
                  edited ? QStringLiteral("Call") : QStringLiteral("Mail"));
        if (NSPopover* popover = shownPopover()) popover->closePopover();
    }

    // GIVEN a rich-text card with its text selected, WHEN Ctrl+I is pressed, THEN it turns italic
    const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    QTextEdit* text = openNoteText(note.get());
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QStringLiteral("Word"));
    text->selectAll();
    QTest::keyClick(text, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(note->GetText().attributesAt(0).font.italic);
}

} // namespace

namespace {

// Formatting a note from its style bar is a step of the card's own: Ctrl+Z takes it back even while the
// focus is still in the bar's size box, one change at a time (a size given with Return is one), and
// leaves the text.
TEST_F(MainMenuTest, UndoTakesBackANotesFormattingWithTheFocusInItsStyleBar) {
    const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    QTextEdit* text = openNoteText(note.get());
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QStringLiteral("Word"));
    text->selectAll();
    auto* window = dynamic_cast<TCardWindowController*>(manager()->GetController(note.get()));
    auto* content = dynamic_cast<TMemoleafViewController*>(window->contentControllerFor(note.get()));
    ASSERT_TRUE(content);
    TTextStylePanelController* panel = content->stylePanelController();
    const double size = note->GetText().attributesAt(0).font.pointSize;
    panel->styleSegmentControl()->clickSegment(0);
    ASSERT_TRUE(note->GetText().attributesAt(0).font.bold);
    QComboBox* sizeBox = panel->fontSizeBox();
    sizeBox->setFocus();
    sizeBox->lineEdit()->selectAll();
    QTest::keyClicks(sizeBox->lineEdit(), QStringLiteral("31"));
    QTest::keyClick(sizeBox->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(note->GetText().attributesAt(0).font.pointSize, 31);

    // Ctrl+Z with the focus still in the size box.
    ASSERT_EQ(QApplication::focusWidget(), sizeBox);
    QTest::keyClick(sizeBox, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(note->GetText().attributesAt(0).font.pointSize, size);
    EXPECT_TRUE(note->GetText().attributesAt(0).font.bold);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(note->GetText().attributesAt(0).font.bold);
    EXPECT_EQ(note->GetText().plainText(), QStringLiteral("Word"));

    // Digits typed in the box and not yet given are the box's own last change: Ctrl+Z takes them back
    // and leaves the note alone.
    sizeBox->setFocus();
    const QString given = sizeBox->lineEdit()->text();
    QTest::keyClicks(sizeBox->lineEdit(), QStringLiteral("4"));
    QTest::keyClick(sizeBox, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sizeBox->lineEdit()->text(), given);
    EXPECT_EQ(note->GetText().plainText(), QStringLiteral("Word"));
}

TEST_F(MainMenuTest, UndoAndRedoKeysReachTheRichTextCardsText) {
    const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    QTextEdit* text = openNoteText(note.get());
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QStringLiteral("Word"));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } keys[] = {{Qt::Key_Z, Qt::ControlModifier, ""},
                {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Word"},
                {Qt::Key_Z, Qt::ControlModifier, ""},
                {Qt::Key_Y, Qt::ControlModifier, "Word"}};
    for (const auto& press : keys) {
        QTest::keyClick(text, press.key, press.modifiers);
        EXPECT_EQ(note->GetText().plainText().toStdString(), press.text)
            << qPrintable(QKeySequence(press.key | press.modifiers).toString());
    }
}

// Undo takes the newest change first: right after Remove Card, from the menu or by the key with the caret
// in the note shown next, the card comes back before typing older than the removal; typing since goes
// first.
TEST_F(MainMenuTest, UndoAfterRemovingATabCardTakesTheNewestChangeFirst) {
    for (const bool typedSince : {false, true}) {
        SCOPED_TRACE(typedSince ? "typed since the removal" : "right after the removal");
        const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
        TMemoleaf* tab = TMemoleaf::Create(QStringLiteral("Tab"));
        note->AddChild(tab);
        tab->Release();
        note->AddTabIdentifier(note->GetUUID());
        note->AddTabIdentifier(tab->GetUUID());
        QTextEdit* text = openNoteText(note.get());
        ASSERT_TRUE(text);
        QTest::keyClicks(text, QStringLiteral("Word"));
        auto* window = dynamic_cast<TCardWindowController*>(manager()->GetController(note.get()));
        ASSERT_TRUE(window);
        window->openCardWithUUID(tab->GetUUID());
        alerts.setNextAnswer(NSAlertFirstButtonReturn);
        window->removeSelectedCard();
        ASSERT_EQ(note->ChildCount(), 0);
        ASSERT_EQ(window->selectedCard(), note.get());
        window->makeSelectedCardFirstResponder();
        text = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(text);
        if (typedSince) {
            text->moveCursor(QTextCursor::End);
            QTest::keyClicks(text, QStringLiteral("!"));
            QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(note->GetText().plainText(), QStringLiteral("Word"));
            EXPECT_EQ(note->ChildCount(), 0);
            QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        } else {
            menu->action(QStringLiteral("undo"))->trigger();
        }
        EXPECT_EQ(note->ChildCount(), 1);
        EXPECT_EQ(note->GetText().plainText(), QStringLiteral("Word"));
    }
}

} // namespace

namespace {

// The rows of an outline card, each indented by a '>' per level below the top.
std::string rowShape(TListCard* card) {
    QStringList rows;
    std::function<void(TTreeNode*, int)> walk = [&](TTreeNode* parent, int level) {
        for (TObject* child : *parent->GetChildren()) {
            rows << QString(level, QLatin1Char('>')) + static_cast<TTextItem*>(child)->GetPlainText();
            walk(static_cast<TTreeNode*>(child), level + 1);
        }
    };
    walk(card->GetRoot(), 0);
    return rows.join(QLatin1Char('|')).toStdString();
}

// An outline card with typed rows in its active window, the caret at the end of the last row.
class MainMenuKeysTest : public MainMenuTest {
protected:
    TOutlineViewController* openRows(const QStringList& titles, bool tasks = false) {
        card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Rows")));
        if (tasks) card->SetDefaultItem(kItemKindTask);
        outline = openOutline(card.get(), &window);
        if (!outline) return nullptr;
        for (const QString& title : titles) {
            outline->insertItemAtRow(outline->browser()->numberOfRows() - 1);
            QTest::keyClicks(QApplication::focusWidget(), title);
        }
        return outline;
    }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (NSPopover* popover = shownPopover()) popover->closePopover();
        MainMenuTest::TearDown();
    }
    // The editor of a row of the card.
    QTextEdit* rowText(int index) const {
        auto* row = dynamic_cast<TTextItemViewController*>(
            outline->browser()->controllerForItem(static_cast<TCardItem*>(card->GetRoot()->GetChild(index))));
        return row ? qobject_cast<QTextEdit*>(row->editor()) : nullptr;
    }
    Ref<TJobslate> card;
    TCardWindowController* window = nullptr;
    TOutlineViewController* outline = nullptr;
};

TEST_F(MainMenuKeysTest, F10AndAltAloneOpenTheMenuWithItsFirstItemActive) {
    ASSERT_TRUE(openRows({QStringLiteral("first")}));
    const struct {
        const char* keys;
        bool opens;
    } cases[] = {{"F10", true}, {"Alt", true}, {"Alt+Up", false}, {"Ctrl+F10", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        const QString keys = QString::fromLatin1(c.keys);
        if (keys == QLatin1String("F10")) {
            QTest::keyClick(focus, Qt::Key_F10);
        } else if (keys == QLatin1String("Ctrl+F10")) {
            QTest::keyClick(focus, Qt::Key_F10, Qt::ControlModifier);
        } else {
            QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
            if (keys == QLatin1String("Alt+Up")) QTest::keyClick(focus, Qt::Key_Up, Qt::AltModifier);
            QTest::keyRelease(focus, Qt::Key_Alt);
        }
        EXPECT_EQ(QApplication::activePopupWidget() == menu->menu(), c.opens);
        if (c.opens) {
            EXPECT_EQ(menu->menu()->activeAction(), menu->menu()->actions().first());
            menu->menu()->close();
        }
        EXPECT_EQ(rowShape(card.get()), "first");
    }
}

// Each item gets a letter of its own, unless every letter of its title went to items above it.
TEST_F(MainMenuKeysTest, EveryItemOfEachMenuHasAMnemonicOfItsOwn) {
    ASSERT_TRUE(openRows({QStringLiteral("first")}));
    const QRegularExpression mark(QStringLiteral("&([^&])"));
    std::function<void(QMenu*)> check = [&](QMenu* each) {
        emit each->aboutToShow();
        QSet<QChar> taken;
        QStringList without;
        for (QAction* action : each->actions()) {
            // A disabled placeholder ("Nothing") is never chosen.
            if (action->isSeparator() || !action->isVisible() ||
                (action->objectName().isEmpty() && !action->menu()))
                continue;
            const QRegularExpressionMatch found = mark.match(action->text());
            if (!found.hasMatch()) {
                without << action->text();
            } else {
                const QChar letter = found.captured(1).at(0).toLower();
                EXPECT_FALSE(taken.contains(letter)) << qPrintable(action->text());
                taken.insert(letter);
            }
            if (action->menu()) check(action->menu());
        }
        for (const QString& title : std::as_const(without))
            for (const QChar c : title)
                EXPECT_TRUE(!c.isLetterOrNumber() || taken.contains(c.toLower())) << qPrintable(title);
    };
    check(menu->menu());
}

// Opened while typing, the menu offers what applies to the row typed in and runs it there, even
// when the desktop took the focus from the row while the menu was open.
TEST_F(MainMenuKeysTest, TheMenuOpenedWhileTypingActsOnTheRowTypedIn) {
    ASSERT_TRUE(openRows({QStringLiteral("first"), QStringLiteral("second")}));
    auto* text = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(text);
    QTest::keyClick(text, Qt::Key_F10);
    ASSERT_EQ(QApplication::activePopupWidget(), menu->menu());
    text->clearFocus();
    for (const char* name :
         {"indentRowRight", "indentRowLeft", "moveRowUp", "moveRowDown", "expandRow", "collapseRow",
          "showInfo", "copyFont", "toggleTaskCompleted", "cut", "copy", "paste", "selectAll"}) {
        QAction* action = reachableAction(window, QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        // A list card's rows are no tasks.
        EXPECT_EQ(action->isEnabled(), std::string(name) != "toggleTaskCompleted") << name;
    }
    reachableAction(window, QStringLiteral("indentRowRight"))->trigger();
    EXPECT_EQ(rowShape(card.get()), "first|>second");
    menu->menu()->close();

    // Row Numbering chosen while typing in a row numbers that row's rows, not the card's.
    auto* first = static_cast<TListItem*>(card->GetRoot()->GetChild(0));
    outline->makeItemFirstResponder(first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    QApplication::focusWidget()->clearFocus();
    QAction* numbers = reachableAction(window, QStringLiteral("rowNumberingChanged"), 1);
    ASSERT_TRUE(numbers && numbers->isEnabled());
    numbers->trigger();
    EXPECT_EQ(first->GetRowNumbering(), 1);
    EXPECT_EQ(static_cast<TListItem*>(card->GetRoot())->GetRowNumbering(), 0);
}

TEST_F(MainMenuKeysTest, EachShortcutTheMenuShowsWorksWhileTyping) {
    ASSERT_TRUE(openRows({QStringLiteral("first"), QStringLiteral("second")}));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shape;
    } keys[] = {{Qt::Key_Right, Qt::AltModifier, "first|>second"},
                {Qt::Key_Left, Qt::AltModifier, "first|second"},
                {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, "second|first"},
                {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, "first|second"}};
    for (const auto& press : keys) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QTextEdit*>(focus));
        QTest::keyClick(focus, press.key, press.modifiers);
        EXPECT_EQ(rowShape(card.get()), press.shape) << QKeySequence(press.key).toString().toStdString();
        // Nothing selected in the row: the key was the command's, not a word selection.
        EXPECT_FALSE(qobject_cast<QTextEdit*>(QApplication::focusWidget())->textCursor().hasSelection());
    }
    // Ctrl+Shift+Right and Left select by word in the row, as in any text field; the rows stay.
    auto* row = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(row);
    row->moveCursor(QTextCursor::Start);
    QTest::keyClick(row, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rowShape(card.get()), "first|second");
    EXPECT_TRUE(row->textCursor().hasSelection());
}

TEST_F(MainMenuKeysTest, CtrlCWithRowsSelectedCopiesTheirTexts) {
    ASSERT_TRUE(openRows({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    outline->makePrimaryInputFirstResponder();
    outline->browser()->selectRow(0, false);
    outline->browser()->selectRow(1, true);
    outline->browser()->selectRow(2, true);
    QApplication::clipboard()->clear();
    QTest::keyClick(outline->browser(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\nsecond\n\tthird"));
}

// A row copied with Ctrl+C comes whole (with its rows inside) into another card with Ctrl+V, after
// the row selected there, as one step that Undo takes back.
TEST_F(MainMenuKeysTest, CtrlVWithARowSelectedPastesTheRowsCopiedInAnotherCard) {
    ASSERT_TRUE(openRows({QStringLiteral("Milk"), QStringLiteral("Oat")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    outline->makePrimaryInputFirstResponder();
    outline->browser()->selectRow(0, false);
    QTest::keyClick(outline->browser(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Milk"));

    const Ref<TJobslate> other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Shopping")));
    TCardWindowController* otherWindow = nullptr;
    TOutlineViewController* into = openOutline(other.get(), &otherWindow);
    ASSERT_TRUE(into);
    for (const QString& title : {QStringLiteral("Bread"), QStringLiteral("Eggs")}) {
        into->insertItemAtRow(into->browser()->numberOfRows() - 1);
        QTest::keyClicks(QApplication::focusWidget(), title);
    }
    into->makePrimaryInputFirstResponder();
    into->browser()->selectRow(0, false);
    QAction* paste = reachableAction(otherWindow, QStringLiteral("paste"));
    ASSERT_TRUE(paste);
    QTest::keyClick(into->browser(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(rowShape(other.get()), "Bread|Milk|>Oat|Eggs");
    EXPECT_EQ(rowShape(card.get()), "Milk|>Oat");
    QTest::keyClick(into->browser(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rowShape(other.get()), "Bread|Eggs");
}

// Ctrl+V pastes the rows as they were when copied: a change to them since, or their removal, keeps
// neither from coming whole, tasks as tasks, with their rows inside.
TEST_F(MainMenuKeysTest, CtrlVPastesTheRowsAsTheyWereCopied) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "copied rows removed" : "copied row renamed");
        ASSERT_TRUE(openRows({QStringLiteral("Milk"), QStringLiteral("Oat")}, true));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        outline->makePrimaryInputFirstResponder();
        outline->browser()->selectRow(0, false);
        QTest::keyClick(outline->browser(), Qt::Key_C, Qt::ControlModifier);
        auto* milk = static_cast<TTextItem*>(card->GetRoot()->GetChild(0));
        if (removed) {
            QTest::keyClick(outline->browser(), Qt::Key_Delete);
            ASSERT_EQ(rowShape(card.get()), "");
        } else {
            milk->SetText(QStringLiteral("Soy"));
        }

        const Ref<TJobslate> other = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Shopping")));
        TCardWindowController* otherWindow = nullptr;
        TOutlineViewController* into = openOutline(other.get(), &otherWindow);
        ASSERT_TRUE(into);
        into->insertItemAtRow(-1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bread"));
        into->makePrimaryInputFirstResponder();
        into->browser()->selectRow(0, false);
        QTest::keyClick(into->browser(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(rowShape(other.get()), "Bread|Milk|>Oat");
        TTreeNode* pasted = other->GetRoot()->ChildCount() > 1 ? other->GetRoot()->GetChild(1) : nullptr;
        ASSERT_TRUE(pasted && pasted->ChildCount() == 1);
        EXPECT_EQ(pasted->ClassName(), QStringLiteral("TTask"));
        EXPECT_EQ(pasted->GetChild(0)->ClassName(), QStringLiteral("TTask"));
    }
}

TEST_F(MainMenuKeysTest, SpaceAndTheMenuTickTheSelectedTasks) {
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail")}, true));
    auto task = [this](int index) { return static_cast<TTask*>(card->GetRoot()->GetChild(index)); };
    outline->makePrimaryInputFirstResponder();
    outline->browser()->selectRow(1, false);
    // The selected row is what a screen reader hears of the outline.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(outline->browser())->text(QAccessible::Name),
              QStringLiteral("Mail, not completed"));
    // Space ticks and clears the selected task.
    QTest::keyClick(outline->browser(), Qt::Key_Space);
    EXPECT_TRUE(task(1)->IsCompleted());
    QTest::keyClick(outline->browser(), Qt::Key_Space);
    EXPECT_FALSE(task(1)->IsCompleted());
    // The menu's command does it for the task typed in, its mark telling the state.
    outline->makeItemFirstResponder(task(0));
    QAction* completed = reachableAction(window, QStringLiteral("toggleTaskCompleted"));
    ASSERT_TRUE(completed && completed->isEnabled());
    EXPECT_FALSE(completed->isChecked());
    completed->trigger();
    EXPECT_TRUE(task(0)->IsCompleted());
    EXPECT_FALSE(task(1)->IsCompleted());
    reachableAction(window, QStringLiteral("toggleTaskCompleted"));
    EXPECT_TRUE(completed->isChecked());
    // One undo step takes the tick back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(task(0)->IsCompleted());
}

// What the outline says of its selected row follows a tick and its undo, and so does the row itself:
// a tick taken back is heard as such.
TEST_F(MainMenuKeysTest, TheOutlineSaysATickAndItsUndo) {
    AccessibleInterfaces::install();
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail")}, true));
    outline->makePrimaryInputFirstResponder();
    outline->browser()->selectRow(1, false);
    auto* mail = static_cast<TCardItem*>(card->GetRoot()->GetChild(1));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(
        outline->browser()->controllerForItem(mail)->view()->parentWidget());
    ASSERT_TRUE(row);
    const auto heard = [this, row] {
        const QString said =
            QAccessible::queryAccessibleInterface(outline->browser())->text(QAccessible::Name);
        EXPECT_EQ(row->text(QAccessible::Name), said);
        return said;
    };
    EXPECT_EQ(heard(), QStringLiteral("Mail, not completed"));
    QTest::keyClick(outline->browser(), Qt::Key_Space);
    EXPECT_EQ(heard(), QStringLiteral("Mail, completed"));
    QTest::keyClick(outline->browser(), Qt::Key_Space);
    EXPECT_EQ(heard(), QStringLiteral("Mail, not completed"));
    // Undo and redo with the outline focused are said too.
    QTest::keyClick(outline->browser(), Qt::Key_Space);
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* said;
    } steps[] = {{Qt::ControlModifier, "Mail, not completed"},
                 {Qt::ControlModifier | Qt::ShiftModifier, "Mail, completed"},
                 {Qt::ControlModifier, "Mail, not completed"}};
    for (const auto& step : steps) {
        QTest::keyClick(outline->browser(), Qt::Key_Z, step.modifiers);
        EXPECT_EQ(heard(), QLatin1String(step.said)) << step.said;
    }
}

// A screen reader finds the outline a list, named by its selected row, and each row in it an item of
// that list, read by its text, a task's state and a nested row's level, and selected with the row.
TEST_F(MainMenuKeysTest, TheOutlineIsAListOfItsRows) {
    AccessibleInterfaces::install();
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail"), QString()}, true));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    outline->makePrimaryInputFirstResponder();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(outline->browser());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Rows"));
    static_cast<TTask*>(card->GetRoot()->GetChild(0))->SetCompleted(true);
    const struct {
        int row;
        const char* said;
    } rows[] = {{0, "Call, completed"}, {1, "Mail, not completed"}, {2, "Empty row, not completed, level 2"}};
    for (const auto& each : rows) {
        SCOPED_TRACE(each.said);
        TCardItem* item = outline->browser()->itemAtRow(each.row);
        ASSERT_TRUE(item && outline->browser()->controllerForItem(item));
        QWidget* view = outline->browser()->controllerForItem(item)->view()->parentWidget();
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), QLatin1String(each.said));
        // Inside the list.
        QAccessibleInterface* above = row->parent();
        while (above && above != list) above = above->parent();
        EXPECT_EQ(above, list);
        EXPECT_TRUE(row->state().selectable);
        EXPECT_FALSE(row->state().selected);
        outline->browser()->selectRow(each.row, false);
        EXPECT_TRUE(row->state().selected);
        EXPECT_EQ(list->text(QAccessible::Name), QLatin1String(each.said));
    }
}

// Moving onto another row with an arrow, a screen reader hears of that row, not of the row left: the
// focus has moved when the row left puts its caret back at its start, and a caret move told to a
// screen reader then is read as the line arrived on. The editor's text control tells Qt's
// accessibility of each caret move; the row left tells only the program.
TEST_F(MainMenuKeysTest, AnArrowOntoAnotherRowIsNotHeardAsTheRowLeft) {
    ASSERT_TRUE(openRows({QStringLiteral("Call the office"), QStringLiteral("Mail")}));
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key);
        QTextEdit* left = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(left);
        left->moveCursor(QTextCursor::End);
        QObject* control = nullptr;
        for (QObject* child : left->children())
            if (child->inherits("QWidgetTextControl")) control = child;
        ASSERT_TRUE(control);
        const QSignalSpy toldToTools(control, SIGNAL(cursorPositionChanged()));
        const QSignalSpy toldToProgram(left, &QTextEdit::cursorPositionChanged);
        QTest::keyClick(left, key);
        QWidget* entered = QApplication::focusWidget();
        EXPECT_TRUE(entered != left && (entered == rowText(0) || entered == rowText(1)));
        EXPECT_EQ(toldToTools.count(), 0);
        // At once, and the program hears of it.
        EXPECT_EQ(left->textCursor().position(), 0);
        EXPECT_GE(toldToProgram.count(), 1);
    }
}

// Ctrl+L selects the row typed in for Space to complete, also once the events queued meanwhile have
// run: the row left goes back to its start at once, not later over the selection.
TEST_F(MainMenuKeysTest, CtrlLSelectsTheRowForSpaceToComplete) {
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail")}, true));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(outline->browser()->selectedRow(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(static_cast<TTask*>(card->GetRoot()->GetChild(1))->IsCompleted());
    EXPECT_FALSE(static_cast<TTask*>(card->GetRoot()->GetChild(0))->IsCompleted());
}

TEST_F(MainMenuKeysTest, ShiftF10OpensTheRowsMenuWithTheRowCommands) {
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail")}, true));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("s"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->objectName(), QStringLiteral("rowMenu"));
    QStringList enabled;
    for (QAction* action : popup->actions())
        if (action->isEnabled() && !action->objectName().isEmpty()) enabled << action->objectName();
    // Undo takes back what was typed, as the Edit menu's does.
    for (const char* name :
         {"select-all", "toggleTaskCompleted", "indentRowRight", "moveRowUp", "showInfo", "undo"})
        EXPECT_TRUE(enabled.contains(QString::fromLatin1(name))) << name << qPrintable(enabled.join(' '));
    // Its command acts on the row it was opened on.
    for (QAction* action : popup->actions())
        if (action->objectName() == QLatin1String("toggleTaskCompleted")) action->trigger();
    EXPECT_TRUE(static_cast<TTask*>(card->GetRoot()->GetChild(1))->IsCompleted());
    // Its Undo takes back the card's last change.
    for (QAction* action : popup->actions())
        if (action->objectName() == QLatin1String("undo")) action->trigger();
    EXPECT_FALSE(static_cast<TTask*>(card->GetRoot()->GetChild(1))->IsCompleted());
}

// Every window a person meets with the demo's kinds of cards: a window role, and no control without a name.
TEST_F(MainMenuKeysTest, AScreenReaderFindsEveryControlNamedAndEveryWindowAWindow) {
    AccessibleInterfaces::install();
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail")}, true));
    outline->browser()->expandItem(static_cast<TCardItem*>(card->GetRoot()->GetChild(0)));
    const Ref<TMemoleaf> note = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("Note")));
    ASSERT_TRUE(openNoteText(note.get()));
    QStringList faults;
    for (QWidget* each : QApplication::topLevelWidgets())
        if (each->isVisible() && each->windowType() != Qt::Popup) faults += accessibilityFaults(each);
    // The task's pop-over, a dialog of its own.
    static_cast<QWidget*>(window->window())->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(window->window())));
    outline->makeItemFirstResponder(static_cast<TCardItem*>(card->GetRoot()->GetChild(0)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
    NSPopover* popover = shownPopover();
    ASSERT_TRUE(popover);
    faults += accessibilityFaults(popover);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    // The pop-over is one of the program's windows a screen reader lists, as a dialog.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_TRUE(application);
    QAccessibleInterface* listed = nullptr;
    for (int index = 0; index < application->childCount(); ++index)
        if (QAccessibleInterface* each = application->child(index); each && each->object() == popover)
            listed = each;
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->role(), QAccessible::Dialog);
    // A row tells its kind, level and state beside its text.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rowText(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Task"));
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("level 1, not completed"));
}

TEST_F(MainMenuKeysTest, TheTaskPopoverTakesTheKeysAndGivesThemBackOnEscape) {
    ASSERT_TRUE(openRows({QStringLiteral("Call")}, true));
    QWidget* row = QApplication::focusWidget();
    QTest::keyClick(row, Qt::Key_I, Qt::ControlModifier);
    NSPopover* popover = shownPopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popover; }));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->window(), popover);
    // Its letters are its own: Alt+D ticks its due date and opens no menu when Alt goes up.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    auto* dueDate = popover->findChild<QCheckBox*>();
    ASSERT_TRUE(dueDate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dueDate->isChecked(); })); // a mnemonic's click takes a moment
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(shownPopover(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == row->window(); }));
    EXPECT_EQ(QApplication::focusWidget(), row);
    // with the caret where it was: typing goes on at the row's end
    EXPECT_EQ(qobject_cast<QTextEdit*>(row)->textCursor().position(), 4);
}

// A click into another window closes the pop-over and leaves the keys where the person clicked.
TEST_F(MainMenuKeysTest, APopoverClosedByAClickElsewhereLeavesTheFocusThere) {
    ASSERT_TRUE(openRows({QStringLiteral("Call")}, true));
    QWidget* row = QApplication::focusWidget();
    QTest::keyClick(row, Qt::Key_I, Qt::ControlModifier);
    QPointer<NSPopover> popover = shownPopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popover; }));
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.setGeometry(700, 500, 200, 60);
    other.show();
    // The desktop makes the clicked window active as the button goes down.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover || !popover->isShown(); }));
    QTest::qWait(50);
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// A right-click on a row other than the one typed in opens that row's menu, whose commands act on it.
TEST_F(MainMenuKeysTest, ARightClickOpensTheMenuOfTheRowClicked) {
    ASSERT_TRUE(openRows({QStringLiteral("Call"), QStringLiteral("Mail")}, true));
    QTextEdit* call = rowText(0);
    ASSERT_TRUE(call);
    ASSERT_NE(QApplication::focusWidget(), call);
    // The button goes down on the row's text, which then hears the menu's request, as the desktop sends them.
    const QPoint at(5, call->viewport()->height() / 2);
    QTest::mousePress(call->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, call->viewport()->mapToGlobal(at));
    QApplication::sendEvent(call->viewport(), &request);
    QTest::mouseRelease(call->viewport(), Qt::RightButton, {}, at);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->objectName(), QStringLiteral("rowMenu"));
    QAction* completed = nullptr;
    for (QAction* action : popup->actions())
        if (action->objectName() == QLatin1String("toggleTaskCompleted")) completed = action;
    ASSERT_TRUE(completed && completed->isEnabled());
    // It opens where the click was (moved up when the screen has no room below).
    EXPECT_EQ(popup->x(), call->viewport()->mapToGlobal(at).x());
    completed->trigger();
    popup->close();
    EXPECT_TRUE(static_cast<TTask*>(card->GetRoot()->GetChild(0))->IsCompleted());
    EXPECT_FALSE(static_cast<TTask*>(card->GetRoot()->GetChild(1))->IsCompleted());
}

// Closing the pop-over renews the row's badges: a click on one of them must not reach a freed button.
TEST_F(MainMenuKeysTest, AClickOnTheTasksOwnBadgeClosesItsPopover) {
    ASSERT_TRUE(openRows({QStringLiteral("Call")}, true));
    auto* task = static_cast<TTask*>(card->GetRoot()->GetChild(0));
    task->SetImportant(true);
    task->NotifyChanged();
    QCoreApplication::processEvents();
    QWidget* row = QApplication::focusWidget();
    auto* badge = row->window()->findChild<QToolButton*>(QStringLiteral("StatusImportant"));
    ASSERT_TRUE(badge);
    QTest::keyClick(row, Qt::Key_I, Qt::ControlModifier);
    QPointer<NSPopover> popover = shownPopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popover; }));
    const QPointer<QToolButton> pressed(badge);
    QTest::mousePress(badge, Qt::LeftButton);
    if (pressed) QTest::mouseRelease(badge, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover || !popover->isShown(); }));
}

} // namespace
