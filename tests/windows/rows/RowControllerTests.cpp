/*
 * Tests the row view controllers of a list card's outline. It covers which controller class each
 * item class gets, the delayed info button, typing that stores text and sends outline commands,
 * how often and how faithfully a row's text is laid out, text and link colours against the card
 * colour, links however they arrive, and list markers from the parent's numbering. FakeOutline
 * maps items to row indexes from its rows list and logs each command as a string in calls. addRow
 * adds an item to the card and to that list, and host builds, keeps and lays out the item's
 * controller. The controllers are declared last, so they are destroyed before the outline and the
 * card.
 */
#include "foundation/Object.h"
#include "model/CardItems.h"
#include "model/ListCard.h"
#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "platform/AutoreleasePool.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/text/AttributedString.h"
#include "utilities/ColorUtilities.h"
#include "windows/rows/CardTextView.h"
#include "windows/rows/GroupRowViewController.h"
#include "windows/rows/LinkURL.h"
#include "windows/rows/ListItemRowViewController.h"
#include "windows/rows/RowControllers.h"
#include "windows/rows/SeperatorViewController.h"
#include "windows/rows/TextItemViewController.h"

#include "RowTyping.h"

#include "utilities/ColorUtilities.h"
#include <QAbstractButton>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An outline stand-in: hosts row views and records what the rows ask of it.
class FakeOutline : public QWidget, public TRowBrowser, public TListKeyboardProtocol {
public:
    // An item's row is its place in rows, in the order addRow added it; an item not added gives
    // -1.
    qint32 rowForItem(TCardItem* item) const override { return rows.indexOf(item); }
    // keyboardDelegate is const but must hand back a mutable delegate, hence the const_cast of
    // this.
    TListKeyboardProtocol* keyboardDelegate() const override { return const_cast<FakeOutline*>(this); }
    QWidget* browserWidget() override { return this; }
    // Commands are logged as text so a test can compare them whole, e.g. "setInsertion 2147483647
    // -1".
    void setInsertion(qint64 location, qint32 row) override {
        calls << QStringLiteral("setInsertion %1 %2").arg(location).arg(row);
    }
    void setInsertionWithColumn(const QRectF&, bool end, qint32 row) override {
        calls << QStringLiteral("column %1 %2").arg(end).arg(row);
    }
    void indentRow(qint32 row) override { calls << QStringLiteral("indent %1").arg(row); }
    void insertItemAtRow(qint32 row) override { calls << QStringLiteral("insert %1").arg(row); }
    void insertItemInside(TCardItem*) override { calls << QStringLiteral("inside"); }
    void insertItemOutside(TCardItem*) override { calls << QStringLiteral("outside"); }
    void removeItemAtRow(qint32 row) override { calls << QStringLiteral("remove %1").arg(row); }
    void removeSelectedRows() override {}

    QList<TCardItem*> rows;
    QStringList calls;
};

// A row kind that offers an info popover.
class InfoRow : public TTextItemViewController {
public:
    using TTextItemViewController::TTextItemViewController;
    // Forces the info button on for a text row; infoController makes a new label on each call.
    bool displayInfoButton() const override { return true; }
    QWidget* infoController() override { return new QLabel(QStringLiteral("info")); }
};

// Returns the item with the reference from Create still held; addRow releases it.
TGroupRowItem* groupRow(const QString& text) {
    TGroupRowItem* item = TGroupRowItem::Create();
    item->SetText(text);
    return item;
}

class RowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        RowControllers::registerItemRows();
        card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("List")));
        outline.resize(400, 300);
    }
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }

    // The template keeps the item's own type for the caller. The reference from Create is released
    // after AddChild, and the item is appended to outline.rows, so its row index follows the order
    // of addRow calls.
    template <class T> T* addRow(TTreeNode* parent, T* item) {
        parent->AddChild(item);
        item->Release();
        outline.rows << item;
        return item;
    }
    // A controller hosted in the outline, owned by the test.
    TCardItemRowViewController* host(TCardItem* item) {
        // make hands back a raw pointer; it goes into controllers at once, so the fixture owns it
        // even if a later check fails.
        auto* controller = RowControllers::make(item, card.get());
        controllers.emplace_back(controller);
        controller->view()->setParent(&outline);
        // Only the width is set to the outline's 400; the height stays what the view chose.
        controller->view()->resize(400, controller->view()->height());
        controller->recalculateRow();
        return controller;
    }

    AutoreleasePool pool;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler manual;
    Ref<TListCard> card;
    FakeOutline outline;
    std::vector<std::unique_ptr<TCardItemRowViewController>> controllers;
};

TEST_F(RowControllerTest, EveryItemClassGetsItsRowKindAndUnknownClassesTheNearest) {
    struct Case {
        TCardItem* item;
        const char* controller;
    };
    TTreeNode* root = card->GetRoot();
    const Case cases[] = {
        {addRow(root, TListItem::Create(QStringLiteral("a"))), "TListItemViewController"},
        {addRow(root, groupRow(QStringLiteral("g"))), "TGroupRowViewController"},
        {addRow(root, TSeperatorItem::Create()), "TSeperatorViewController"},
        {addRow(root, TTextItem::Create(QStringLiteral("t"))), "TTextItemViewController"},
        {addRow(root, TURLAttachment::Create()), "TURLAttachmentViewController"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowControllers::controllerClassFor(c.item), QString::fromLatin1(c.controller))
            << c.item->ClassName().toStdString();
        TCardItemRowViewController* controller = host(c.item);
        // Hosting links the item to its controller through the item's view representation.
        EXPECT_EQ(c.item->GetViewRepresentation(), static_cast<TCardItemViewController*>(controller));
        EXPECT_NE(qobject_cast<TCardItemBackgroundView*>(controller->view()), nullptr);
    }
    EXPECT_NE(dynamic_cast<TListItemRowViewController*>(controllers[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TGroupRowViewController*>(controllers[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<TSeperatorViewController*>(controllers[2].get()), nullptr);
    // The class for file attachments is looked up by name only, without making a controller.
    EXPECT_EQ(TCardItem::GetViewRepresentationClass(TFileAttachment::StaticClass()),
              "TFileAttachmentViewController");
    // A controller that goes clears the item's pointer to it.
    TCardItem* first = cases[0].item;
    // Destroying the first controller must clear its item's pointer to it.
    controllers[0].reset();
    EXPECT_EQ(first->GetViewRepresentation(), nullptr);
}

TEST_F(RowControllerTest, InfoButtonShowsAfterTheDelayAndHidesForOtherRows) {
    defaults.setBoolForKey(true, kPreferenceKeyAutoHideInfoButton);
    TTreeNode* root = card->GetRoot();
    std::vector<InfoRow*> rows;
    for (int i = 0; i < 2; ++i) {
        auto* row = new InfoRow(addRow(root, TTextItem::Create(QStringLiteral("row"))), card.get());
        row->load();
        controllers.emplace_back(row);
        row->view()->setParent(&outline);
        row->view()->setGeometry(0, i * 30, 400, 20);
        rows.push_back(row);
    }
    outline.show();
    QApplication::setActiveWindow(&outline);

    // In and out within the delay: nothing.
    rows[0]->mouseEntered(QPointF(10, 10));
    manual.scheduler.advance(0.3);
    rows[0]->mouseExited();
    manual.scheduler.advance(1);
    EXPECT_TRUE(rows[0]->infoButton()->isHidden());

    rows[0]->mouseEntered(QPointF(10, 10));
    manual.scheduler.advance(0.5);
    EXPECT_FALSE(rows[0]->infoButton()->isHidden());
    // The 0.5 delay has passed. right() + 1 is the button's exclusive right edge: 394, a 6-pixel
    // margin inside the 400-wide row.
    EXPECT_EQ(rows[0]->infoButton()->geometry().right() + 1, 400 - 6);

    // Hovering the second row hides the first one's button.
    rows[1]->mouseEntered(QPointF(10, 40));
    manual.scheduler.advance(0.5);
    EXPECT_TRUE(rows[0]->infoButton()->isHidden());
    EXPECT_FALSE(rows[1]->infoButton()->isHidden());

    // An open popover keeps its button through the notice and the pointer leaving.
    rows[0]->showInfo();
    EXPECT_TRUE(rows[0]->isInfoPopoverOpen());
    NotificationCenter::defaultCenter().post(QStringLiteral("hideInfoButtons"));
    rows[0]->mouseExited();
    EXPECT_FALSE(rows[0]->infoButton()->isHidden());
    EXPECT_TRUE(rows[1]->infoButton()->isHidden());
    // Closing the popover clears the open state, so later hovering behaves as usual.
    rows[0]->popoverControllerWillClose(nullptr);
    EXPECT_FALSE(rows[0]->isInfoPopoverOpen());

    // With the preference off hovering shows nothing.
    defaults.setBoolForKey(false, kPreferenceKeyAutoHideInfoButton);
    rows[1]->mouseEntered(QPointF(12, 40));
    manual.scheduler.advance(1);
    EXPECT_TRUE(rows[1]->infoButton()->isHidden());

    // Kinds without an info button never show one.
    defaults.setBoolForKey(true, kPreferenceKeyAutoHideInfoButton);
    // The pointer crossing a window that is not active starts nothing.
    QApplication::setActiveWindow(nullptr);
    rows[1]->mouseEntered(QPointF(14, 40));
    EXPECT_FALSE(manual.scheduler.isPending(static_cast<TCardItemRowViewController*>(rows[1]),
                                            QStringLiteral("showInfoButton")));
    QApplication::setActiveWindow(&outline);
    // A group row has no info button, so hovering leaves it hidden and showInfo opens nothing.
    TCardItemRowViewController* group = host(addRow(root, groupRow(QStringLiteral("g"))));
    group->mouseEntered(QPointF(5, 5));
    manual.scheduler.advance(1);
    group->showInfo();
    EXPECT_TRUE(group->infoButton()->isHidden());
    EXPECT_FALSE(group->isInfoPopoverOpen());
}

// Typing in a row hides its info button; the pointer moving on within the row and resting there shows
// it again, and its first click opens the popover while the row is still being typed in.
TEST_F(RowControllerTest, TheInfoButtonOfARowBeingTypedInComesBackWhereThePointerRests) {
    defaults.setBoolForKey(true, kPreferenceKeyAutoHideInfoButton);
    auto* row = new InfoRow(addRow(card->GetRoot(), TTextItem::Create(QStringLiteral("Milk"))), card.get());
    row->load();
    controllers.emplace_back(row);
    row->view()->setParent(&outline);
    row->view()->setGeometry(0, 0, 400, 20);
    row->recalculateRow();
    outline.show();
    QApplication::setActiveWindow(&outline);
    row->mouseEntered(QPointF(10, 10));
    manual.scheduler.advance(0.5);
    ASSERT_FALSE(row->infoButton()->isHidden());

    // Typing hides the button even though the pointer is still over the row.
    row->makeFirstResponder();
    QTest::keyClicks(row->editor(), QStringLiteral(" and eggs"));
    EXPECT_TRUE(row->infoButton()->isHidden());
    QWidget* text = row->editor()->viewport();
    // A point 4 pixels in from the right edge of the text, close to where the button sits; the
    // move event carries its local, outline and global positions.
    const QPointF at(text->width() - 4, 5);
    QMouseEvent move(QEvent::MouseMove, at, text->mapTo(&outline, at), text->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(text, &move);
    // After the same 0.5 delay the button is back, and its first click opens the popover while the
    // editor keeps the focus.
    manual.scheduler.advance(0.5);
    ASSERT_FALSE(row->infoButton()->isHidden());
    QTest::mouseClick(row->infoButton(), Qt::LeftButton);
    EXPECT_TRUE(row->isInfoPopoverOpen());
    // Closes the popover so no state is left open for the fixture's teardown.
    row->popoverControllerWillClose(nullptr);
}

TEST_F(RowControllerTest, TypingStoresTheTextAndMarksTheCardOnce) {
    TTreeNode* root = card->GetRoot();
    auto* item = addRow(root, TTextItem::Create(QStringLiteral("Milk")));
    auto* row = static_cast<TTextItemViewController*>(host(item));
    EXPECT_EQ(row->editor()->toPlainText(), "Milk");
    // Marks the card as saved so the test can watch typing mark it again.
    card->SetModified(false);
    int notices = 0;
    NotificationCenter::defaultCenter().addObserver(this, kCardModifiedNotification, nullptr,
                                                    [&](const Notification&) { ++notices; });
    outline.show();
    QApplication::setActiveWindow(&outline);
    row->makeFirstResponder();
    row->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(row->editor(), QStringLiteral(" and eggs"));
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(item->GetPlainText(), "Milk and eggs");
    EXPECT_TRUE(card->IsModified());
    // Nine keystrokes store the text each time but send the modified notice only once.
    EXPECT_EQ(notices, 1);
    EXPECT_GE(row->view()->height(), 15);

    // Return asks the outline for a new row after this one.
    QTest::keyClick(row->editor(), Qt::Key_Return);
    // Return asks for a new row after this one; the item is the first in outline.rows, so the
    // logged row is 0.
    EXPECT_EQ(outline.calls.value(0), "insert 0");
    // Left at the start hands the caret to the row above (row -1: the outline decides).
    row->setSelectedRange(0, 0);
    QTest::keyClick(row->editor(), Qt::Key_Left);
    // Left at offset 0 asks the outline to put the caret at location INT_MAX in row -1.
    EXPECT_EQ(outline.calls.value(1), QStringLiteral("setInsertion %1 -1").arg(INT_MAX));
    // An offset past the end is clamped to the text length, 13 for "Milk and eggs".
    row->setSelectedRange(100, 100);
    EXPECT_EQ(row->editor()->textCursor().selectionStart(), item->GetPlainText().size());
}

// Each layout of a row's text lays all of it out again: a keystroke that leaves the row as high as it
// was lays the text out once, also where the row's marker leaves the text a width that is no whole
// number of pixels.
TEST_F(RowControllerTest, AKeystrokeLaysTheRowsTextOutOnce) {
    TTreeNode* root = card->GetRoot();
    const QList<TCardItem*> items{addRow(root, TListItem::Create(QStringLiteral("Milk"))),
                                  addRow(root, TTextItem::Create(QStringLiteral("Milk")))};
    outline.show();
    QApplication::setActiveWindow(&outline);
    // A list row and a text row are both tried; the list row's marker takes part of the width, so
    // its text width need not be a whole number.
    for (TCardItem* item : items) {
        auto* row = static_cast<TTextItemViewController*>(host(item));
        // TypingInRow counts the row's text layouts; the nine characters of " and eggs" must give
        // nine, one per keystroke.
        const TypingInRow typing(row);
        QTest::keyClicks(row->editor(), QStringLiteral(" and eggs"));
        EXPECT_EQ(static_cast<TTextItem*>(item)->GetPlainText(), "Milk and eggs")
            << item->ClassName().toStdString();
        EXPECT_EQ(typing.layouts, 9) << item->ClassName().toStdString();
    }
}

// The text of a row typed in, once restyled, given another font, another width or taken back, is laid
// out (lines, their widths, the caret's place) as a fresh copy of the same text is.
TEST_F(RowControllerTest, ARowTypedInIsLaidOutAsAFreshCopyAfterRestylingUndoAndWidth) {
    TTreeNode* root = card->GetRoot();
    TTextItem* item = addRow(root, TTextItem::Create(QStringLiteral("Milk")));
    outline.show();
    QApplication::setActiveWindow(&outline);
    auto* row = static_cast<TTextItemViewController*>(host(item));
    TypingInRow typing(row);
    QTest::keyClicks(row->editor(), QStringLiteral(" and eggs and bread and butter and jam"));
    QTextDocument* live = row->editor()->document();
    // Lays out the live document, clones it at the same text width and lays out the clone. Then,
    // block by block, it compares line counts, each line's natural width and the caret's x at the
    // start, middle and end of the block.
    const auto same = [&](const char* step) {
        // documentSize makes the layout run, so the comparison sees finished lines.
        live->documentLayout()->documentSize(); // laid out
        std::unique_ptr<QTextDocument> fresh(live->clone());
        fresh->setTextWidth(live->textWidth());
        fresh->documentLayout()->documentSize();
        for (QTextBlock a = live->begin(), b = fresh->begin(); a.isValid() && b.isValid();
             a = a.next(), b = b.next()) {
            ASSERT_EQ(a.layout()->lineCount(), b.layout()->lineCount()) << step;
            for (int i = 0; i < a.layout()->lineCount(); ++i)
                EXPECT_EQ(a.layout()->lineAt(i).naturalTextWidth(), b.layout()->lineAt(i).naturalTextWidth())
                    << step << " line " << i;
            // A block's length counts its separator, so length - 1 is the place just after the
            // last character.
            for (int at : {0, int(a.length() / 2), int(a.length() - 1)}) {
                EXPECT_EQ(a.layout()->lineForTextPosition(at).cursorToX(at),
                          b.layout()->lineForTextPosition(at).cursorToX(at))
                    << step << " at " << at;
            }
        }
    };
    EXPECT_TRUE(live->begin().layout()->cacheEnabled()); // the shapes are kept while typing
    same("typed");
    QTextCursor all(live);
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(22);
    row->editor()->setTextCursor(all);
    // Bold 22 pt over the whole text changes every glyph, so any layout kept from before the
    // change would now differ.
    row->editor()->mergeCurrentCharFormat(bold);
    same("bold");
    // Undo puts the old formats back; the layout must follow as a fresh copy would.
    live->undo();
    same("undone");
    QFont font = live->defaultFont();
    font.setPointSize(font.pointSize() + 9);
    live->setDefaultFont(font);
    same("font");
    row->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(row->editor(), QStringLiteral(" xx"));
    same("typed again");
    // The outline and the row are made narrower so the lines wrap at 250 pixels.
    outline.resize(250, 300);
    row->view()->resize(250, row->view()->height());
    row->recalculateRow();
    same("narrower");
    // Redo then undo leaves the text as it was; the layout must come out the same.
    live->redo();
    live->undo();
    same("redo undo");
}

// A dark desktop palette gives white text and a light link colour; on a pastel card the row's text
// and links stay dark, and light on a deep one.
TEST_F(RowControllerTest, RowTextIsChosenAgainstTheCardColourNotTheDesktopPalette) {
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Link, QColor(29, 153, 243));
    // The dark palette is installed for the whole application; the desktop palette is put back at
    // the end.
    QApplication::setPalette(dark);
    // A pale yellow and a pale blue card, where the text must be dark, and a deep blue one, where
    // it must be light.
    for (const QColor& colour : {QColor(255, 250, 160), QColor(200, 230, 255), QColor(40, 40, 90)}) {
        SCOPED_TRACE(qPrintable(colour.name()));
        card->SetColor(colour);
        auto* item = addRow(card->GetRoot(), TTextItem::Create(QStringLiteral("Milk")));
        auto* row = static_cast<TTextItemViewController*>(host(item));
        const QColor text = row->editor()->palette().color(QPalette::Text);
        // 4.5:1 is the contrast asked of both the text and the link colour.
        EXPECT_GE(ColorUtilities::contrastRatio(text, colour), 4.5) << qPrintable(text.name());
        const QColor link = row->editor()->linkColor();
        EXPECT_GE(ColorUtilities::contrastRatio(link, colour), 4.5) << qPrintable(link.name());
    }
    QApplication::setPalette(desktop);
}

// The drawn look of the editor's first link: the layout's format over its characters, or none.
struct DrawnLink {
    QString text;
    QTextCharFormat look;
};
// Walks the blocks and their fragments until the first anchor fragment. Its start is made relative
// to the block so it matches the layout's format ranges. A range that covers the whole fragment
// gives the drawn look; with none, an empty format comes back. No anchor at all gives nullopt.
std::optional<DrawnLink> firstDrawnLink(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor()) continue;
            const int start = fragment.position() - block.position();
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.start <= start && range.start + range.length >= start + fragment.length())
                    return DrawnLink{fragment.text(), range.format};
            return DrawnLink{fragment.text(), {}};
        }
    }
    return std::nullopt;
}

// However a link came into a row (stored in the card and read at a start, typed, pasted from Copy
// Link, dropped), it is drawn underlined in the link colour, and the row's text stores no more than
// the link.
TEST_F(RowControllerTest, LinksAreDrawnAsLinksHoweverTheyCameIn) {
    // Read before any palette change, this is the colour links must be drawn in on the default
    // card.
    const QColor linkColour = QApplication::palette().color(QPalette::Link);
    outline.show();
    QApplication::setActiveWindow(&outline);
    struct Case {
        const char* how;
        AttributedString stored;
        std::function<void(TCardTextView*)> put;
        const char* link;
    };
    // "see " is plain; "the site" carries the link, as a row read from a saved card would.
    AttributedString stored(QStringLiteral("see "));
    TextAttributes linked;
    linked.link = QStringLiteral("https://example.org/");
    stored.append(QStringLiteral("the site"), linked);
    const QString file = folder.filePath(QStringLiteral("plan.txt"));
    const Case cases[] = {
        {"stored", stored, [](TCardTextView*) {}, "the site"},
        {"typed",
         {},
         [](TCardTextView* text) { QTest::keyClicks(text, QStringLiteral("see www.example.com ")); },
         "www.example.com"},
        {"pasted",
         {},
         [](TCardTextView* text) {
             // The clipboard takes ownership of data once setMimeData is called.
             auto* data = new QMimeData;
             LinkURL::writeLink(*data, QStringLiteral("jobslate://goto?card=C1"), QStringLiteral("Shopping"));
             QGuiApplication::clipboard()->setMimeData(data);
             text->paste();
         },
         "Shopping"},
        {"dropped",
         {},
         [&file](TCardTextView* text) {
             QMimeData data;
             // The file's URL is the only payload, as a file manager gives it.
             data.setUrls({QUrl::fromLocalFile(file)});
             // As a drag from a file manager arrives: entering, moving, dropping.
             QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(text->viewport(), &enter);
             QDragMoveEvent move(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(text->viewport(), &move);
             QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(text->viewport(), &drop);
         },
         "plan.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case gets its own empty row; only the stored case fills it before the controller is
        // made.
        auto* item = addRow(card->GetRoot(), TTextItem::Create(QString()));
        if (!c.stored.isEmpty()) item->SetText(c.stored);
        auto* row = static_cast<TTextItemViewController*>(host(item));
        row->makeFirstResponder();
        c.put(row->editor());
        const std::optional<DrawnLink> link = firstDrawnLink(*row->editor()->document());
        ASSERT_TRUE(link) << qPrintable(row->editor()->toPlainText());
        EXPECT_EQ(link->text, QString::fromLatin1(c.link));
        // On screen the link is underlined and in the link colour.
        EXPECT_TRUE(link->look.fontUnderline());
        EXPECT_EQ(link->look.foreground().color(), linkColour);
        const AttributedString text = item->GetText();
        const qsizetype at = text.string().indexOf(QString::fromLatin1(c.link));
        ASSERT_GE(at, 0) << qPrintable(text.string());
        // The stored text keeps only the link: the underline and colour are drawing, not part of
        // the item's text.
        EXPECT_FALSE(text.attributesAt(at).link.isEmpty());
        EXPECT_EQ(text.attributesAt(at).underline, UnderlineStyle::None);
        EXPECT_FALSE(text.attributesAt(at).foregroundColor);
    }
    // Clears the link the pasted case left on the clipboard.
    QGuiApplication::clipboard()->clear();
    // On a dark card links are white, as its text.
    card->SetColor(QColor(40, 40, 90));
    auto* item = addRow(card->GetRoot(), TTextItem::Create(QString()));
    item->SetText(stored);
    auto* row = static_cast<TTextItemViewController*>(host(item));
    // On this deep card the link takes the same white as the text, not the palette's link colour.
    EXPECT_EQ(firstDrawnLink(*row->editor()->document())->look.foreground().color(), QColor(Qt::white));
}

TEST_F(RowControllerTest, ListMarkersFollowTheParentsNumbering) {
    TListItem* root = card->GetRoot();
    struct Case {
        qint32 numbering;
        int position;
        const char* suffix;
        const char* marker;
    };
    // Letters run on past z, so the 28th row is "ab". Outline numbering at the root gives the
    // plain position. With no numbering the prefix "-" shows and the suffix is not added.
    const Case cases[] = {
        {kRowNumberingNone, 1, ")", "-"},          {kRowNumberingDecimal, 2, "", "2"},
        {kRowNumberingDecimal, 1, ")", "1)"},      {kRowNumberingUpperLetters, 3, ")", "C)"},
        {kRowNumberingLowerLetters, 28, "", "ab"}, {kRowNumberingUpperRoman, 4, ".", "IV."},
        {kRowNumberingLowerRoman, 9, "", "ix"},    {kRowNumberingOutline, 2, "", "2"},
    };
    std::vector<TListItem*> items;
    // 28 rows, enough for the case at position 28.
    for (int i = 0; i < 28; ++i) items.push_back(addRow(root, TListItem::Create(QStringLiteral("row"))));
    for (const Case& c : cases) {
        // Drops the earlier controllers, so only the current case's row is hosted.
        controllers.clear();
        root->SetRowNumbering(c.numbering);
        defaults.setObjectForKey(QString::fromLatin1(c.suffix), kPreferenceKeyListSuffix);
        auto* row = static_cast<TListItemRowViewController*>(host(items[c.position - 1]));
        EXPECT_EQ(row->markerString(), QString::fromLatin1(c.marker)) << c.numbering << " " << c.position;
        EXPECT_EQ(items[c.position - 1]->GetMarkerString(), QString::fromLatin1(c.marker));
        // The editor sits to the right of the marker, so the marker takes space ahead of the text.
        EXPECT_GT(row->editor()->x(), row->markerView()->x());
    }
    // A new prefix renews the shown marker at once.
    controllers.clear();
    root->SetRowNumbering(kRowNumberingNone);
    auto* row = static_cast<TListItemRowViewController*>(host(items[0]));
    // A prefix change renews the shown marker with no recalculateRow call.
    defaults.setObjectForKey(QStringLiteral("*"), kPreferenceKeyListPrefix);
    EXPECT_EQ(row->markerString(), "*");

    // A numbering change numbers the rows below that have children.
    auto* child = addRow(items[2], TListItem::Create(QStringLiteral("child")));
    row = static_cast<TListItemRowViewController*>(host(items[2]));
    // The change applies to items[2] alone; items[0] keeps no numbering, and the child of the
    // third row is shown as "3.1".
    row->rowNumberingChanged(kRowNumberingOutline);
    EXPECT_EQ(items[2]->GetRowNumbering(), kRowNumberingOutline);
    EXPECT_EQ(items[0]->GetRowNumbering(), kRowNumberingNone);
    auto* childRow = static_cast<TListItemRowViewController*>(host(child));
    EXPECT_EQ(childRow->markerString(), QStringLiteral("3.1"));
    // The menu item carries the numbering it stands for; validating it against a row with that
    // numbering checks it.
    MenuItemState menu{QStringLiteral("rowNumberingChanged:"), false, {}, kRowNumberingOutline};
    EXPECT_TRUE(row->validateMenuItem(menu));
    EXPECT_TRUE(menu.checked);
}

} // namespace
