/*
 * Implements the rich-text row behind the text, list, image, attachment and task rows. loadView
 * creates the text view, and awakeFromNib, which must run after it, configures the view and wires
 * its signals. Edits reach textDidChange, which stores them into the item, either through the
 * outline's recordTextEdit or directly, and then lays the row out again. update and
 * applyTypingAttributes load the document from code under m_updating, so those loads never come
 * back as edits. The row's layout comes from textViewBounds, textViewFrame and recalculateRow,
 * which measure the text by setting the document's width. The moveInsertion methods hand the caret
 * to neighbouring rows at the edges of the text.
 */
#include "TextItemViewController.h"

#include "CardTextView.h"
#include "LinkURL.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/ui/ModelWidgets.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/text/TextDocumentConverter.h"
#include "utilities/widgets/TextViewUtilities.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The name under which focus schedules the removal of its highlight.
const QString kFindIndicator = QStringLiteral("findIndicator");

} // namespace

TTextItemViewController::TTextItemViewController(TCardItem* item, TCard* card)
    : TCardItemRowViewController(item, card) {}

TTextItem* TTextItemViewController::textItem() const {
    TCardItem* item = cardItem();
    // The IsMember check comes before the cast, so an item of another kind yields null rather than
    // a wrong pointer.
    return item && item->IsMember(TTextItem::StaticClass()) ? static_cast<TTextItem*>(item) : nullptr;
}

void TTextItemViewController::setText(const QString& text) {
    // Does nothing before loadView. The new text emits textChanged, so textDidChange stores it
    // into the item unless m_updating is set.
    if (m_textView) m_textView->setPlainText(text);
}

QWidget* TTextItemViewController::loadView() {
    QWidget* root = TCardItemRowViewController::loadView();
    // awakeFromNib dereferences this view without a check, so loadView must run first.
    m_textView = new TCardTextView(root);
    return root;
}

void TTextItemViewController::awakeFromNib() {
    TCardItemRowViewController::awakeFromNib();
    TCardTextView* text = m_textView;
    text->setKeyboardDelegate(this);
    // A click on the info button of a row being typed in leaves the keys in the text: else the
    // outline takes them before the click lands, which ends the typing and hides the button.
    infoButton()->setFocusProxy(text);
    text->setAcceptRichText(true);
    text->setReadOnly(false);
    text->setTextInteractionFlags(Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse);
    text->setFrameShape(QFrame::NoFrame);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setAutoFillBackground(false);
    text->viewport()->setAutoFillBackground(false);
    // A palette, not a style sheet: a style sheet would reach the field's context menu too.
    QPalette clear = text->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    text->setPalette(clear);
    // Typing is undone by the outline's steps, in one history with the rows added and removed.
    text->setUndoRedoEnabled(false);
    // Without a margin the measured document height is the text's own height, and the text starts
    // at the view's edge.
    text->document()->setDocumentMargin(0);
    // The filter on the viewport drives the link cursor and link clicks; see eventFilter.
    text->viewport()->installEventFilter(this);
    text->viewport()->setMouseTracking(true);
    // Records where the last edit happened; textDidChange reads these values to find the caret
    // before the edit.
    connect(text->document(), &QTextDocument::contentsChange, this, [this](int at, int removed, int added) {
        m_changeAt = at;
        m_changeRemoved = removed;
        m_changeAdded = added;
    });
    connect(text, &QTextEdit::textChanged, this, [this] { textDidChange(); });
    connect(text, &QTextEdit::cursorPositionChanged, this, [this] { textViewDidChangeSelection(); });

    ModelWidgets::UpdateTextViewPreferences(text);
    // Only changes to text preferences restyle the view; other keys are ignored.
    connect(&UserDefaults::standardUserDefaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (IsKeyTextPreference(key)) ModelWidgets::UpdateTextViewPreferences(m_textView);
    });
    // With wrapping off, textLayoutHeight also leaves the document's text width alone.
    if (!wrappingEnabled()) text->setLineWrapMode(QTextEdit::NoWrap);
    applyTypingAttributes();
}

void TTextItemViewController::setOutlineLevel(qint32 level) {
    // Returns early only when the level is unchanged and a name is already set, so the first call
    // always describes the row, even at level 0.
    if (level == m_outlineLevel && m_textView && !m_textView->accessibleName().isEmpty()) return;
    m_outlineLevel = level;
    describeForAccessibility();
}

void TTextItemViewController::describeForAccessibility() {
    if (!m_textView) return;
    m_textView->setAccessibleName(accessibleKind());
    // The level is spoken from 1: level 0 with describeRow giving {"completed"} reads "level 1,
    // completed".
    const QStringList parts = QStringList{QStringLiteral("level %1").arg(m_outlineLevel + 1)} + describeRow();
    m_textView->setAccessibleDescription(parts.join(QStringLiteral(", ")));
}

void TTextItemViewController::applyTypingAttributes() {
    TTextItem* item = textItem();
    if (!item) return;
    // Font and colour changes made here must not count as edits of the item.
    m_updating = true;
    const QFont font = item->GetDefaultFont();
    m_textView->document()->setDefaultFont(font);
    QTextCharFormat format = m_textView->currentCharFormat();
    format.setFont(font);
    if (card() && card()->IsDarkStyle()) format.setForeground(Qt::white);
    // Only an empty document takes the format as its typing format, so the first characters typed
    // get the item's font while existing text keeps its own formats.
    if (m_textView->document()->isEmpty()) m_textView->setCurrentCharFormat(format);
    if (card()) TextViewUtilities::setTextColorForBackground(m_textView, card()->GetColor());
    // On a dark card links are white, as its text; elsewhere in the link colour.
    const bool dark =
        (card() && card()->IsDarkStyle()) || m_textView->palette().color(QPalette::Text).lightness() > 127;
    m_textView->setLinkColor(dark ? QColor(Qt::white) : m_textView->palette().color(QPalette::Link));
    m_updating = false;
}

void TTextItemViewController::update() {
    TCardItemRowViewController::update();
    TTextItem* item = textItem();
    if (!m_textView || !item) return;
    const AttributedString text = item->GetText();
    // An item with empty text leaves whatever the view already shows.
    if (text.isEmpty()) return;
    m_updating = true;
    TextDocumentConverter::toDocument(text, m_textView->document());
    m_updating = false;
}

void TTextItemViewController::replaceText(const AttributedString& text, qint64 caret) {
    TTextItem* item = textItem();
    if (!m_textView || !item) return;
    // An empty text clears the view; otherwise the converter rebuilds the document.
    changeTextWithoutUndoStep([&] {
        if (text.isEmpty())
            m_textView->clear();
        else
            TextDocumentConverter::toDocument(text, m_textView->document());
    });
    // Stores the given text itself, not the one read back from the document, and then places the
    // caret, which setSelectedRange clamps into the text.
    item->SetText(text);
    applyTypingAttributes();
    setSelectedRange(caret, 0);
    recalculateRow();
}

void TTextItemViewController::changeTextWithoutUndoStep(const std::function<void()>& change) {
    // Restores the previous flag rather than clearing it, so a nested call keeps the outer call's
    // state.
    const bool unrecorded = m_unrecorded;
    m_unrecorded = true;
    change();
    m_unrecorded = unrecorded;
}

void TTextItemViewController::textDidChange() {
    if (m_updating) return;
    if (TTextItem* item = textItem()) {
        const AttributedString text = TextDocumentConverter::fromDocument(*m_textView->document());
        // An unrecorded change skips the outline and is stored directly.
        TListKeyboardProtocol* outline = m_unrecorded ? nullptr : keyboardDelegate();
        const AttributedString before = item->GetText(); // decoded once per keystroke
        const bool typing = text.plainText() != before.plainText();
        const qint64 caretAfter = m_textView->textCursor().position();
        // A change of style alone (a link made) leaves the caret where it was.
        const qint64 caretBefore =
            typing ? std::min<qint64>(m_changeAt + m_changeRemoved, before.length()) : caretAfter;
        // The same text again (the row laid out or marked anew) is no change of the card.
        if (text != before &&
            (!outline || !outline->recordTextEdit(item, before, text, caretBefore, caretAfter, typing)))
            item->SetText(text);
    }
    // The row is relaid even when nothing was stored, for example after a layout-only change.
    recalculateRow();
    setUINeedsDisplay();
}

void TTextItemViewController::textViewDidChangeSelection() {
    if (m_updating) return;
    // A selection change in the text hides the info buttons and clears the outline's row
    // selection.
    NotificationCenter::defaultCenter().post(QStringLiteral("hideInfoButtons"));
    if (TRowBrowser* outline = browser()) outline->deselectAll();
    setUINeedsDisplay();
}

double TTextItemViewController::textLayoutHeight() const {
    QTextDocument* document = m_textView->document();
    // Setting a width lays the whole text out again, also the width it has: only a new one is set.
    // An edit lays out what it changed by itself.
    const double width = std::max(1, m_textView->width());
    if (wrappingEnabled() && document->textWidth() != width) document->setTextWidth(width);
    return document->documentLayout()->documentSize().height();
}

double TTextItemViewController::textHeight() const {
    // The result is never below kMinimumTextHeight (15): an empty text measuring 12 yields 15.
    return std::max(textLayoutHeight(), kMinimumTextHeight);
}

double TTextItemViewController::textHeightAtWidth(double width) const {
    // Resizing the text view is a side effect of this const method, so textLayoutHeight then
    // measures at the new width.
    m_textView->resize(int(std::max(1.0, width)), m_textView->height());
    return textHeight();
}

QRectF TTextItemViewController::textViewBounds() const {
    auto* self = const_cast<TTextItemViewController*>(this);
    QRectF frame = m_textView->geometry();
    frame.setX(0);
    // The text runs from 0 to the row's width, less the info button when one is shown. For
    // example, a 300-wide row with a 16-wide button gives 284.
    frame.setWidth(self->rowView()->width() - frame.x() - (displayInfoButton() ? infoButton()->width() : 0));
    return frame;
}

QRectF TTextItemViewController::textViewFrame() const {
    QRectF frame = textViewBounds();
    if (frame.width() > 0) return measuredFrame(frame);
    // When a kind leaves no width, the height is measured at the base class's bounds, called
    // explicitly so the override's zero width is avoided; the width stays as the kind set it.
    frame.setHeight(measuredFrame(TTextItemViewController::textViewBounds()).height());
    return frame;
}

// Measured once, at the width in whole pixels the row then gives the text view: each width the text
// is set to lays it out whole.
QRectF TTextItemViewController::measuredFrame(const QRectF& bounds) const {
    // Rounds outward to whole pixels: a width of 283.5 at x 0 becomes 284.
    QRectF frame = bounds.toAlignedRect();
    frame.setHeight(textHeightAtWidth(frame.width()));
    return frame;
}

double TTextItemViewController::rowHeight() const {
    return m_textView->height();
}

void TTextItemViewController::recalculateRow() {
    TCardItemRowViewController::recalculateRow();
    if (!m_textView) return;
    QRect frame = textViewFrame().toAlignedRect();
    // The kinds narrow the frame for their marker, image or bar: the text wraps at the final width.
    if (!frame.isEmpty()) frame.setHeight(int(std::ceil(textHeightAtWidth(frame.width()))));
    // The geometry is set before the row is resized, because rowHeight reads the text view's
    // height.
    m_textView->setGeometry(frame);
    QWidget* row = rowView();
    row->resize(row->width(), int(std::ceil(rowHeight())));
    // The outline relays the row at this index for its new height.
    if (TRowBrowser* outline = browser()) outline->noteHeightOfRowChanged(rowIndex());
    m_textView->move(m_textView->x(), 0);
    m_didCalculateSize = true;
}

void TTextItemViewController::makeFirstResponder() {
    TCardItemRowViewController::makeFirstResponder();
    m_textView->setFocus(Qt::OtherFocusReason);
}

void TTextItemViewController::focus() {
    // Marks the whole text for a moment.
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(m_textView->document());
    mark.cursor.select(QTextCursor::Document);
    // A translucent yellow mark over the whole text, cleared one second later under
    // kFindIndicator.
    mark.format.setBackground(QColor(255, 230, 0, 160));
    m_textView->setExtraSelections({mark});
    Scheduler::shared().performAfterDelay(this, kFindIndicator, 1.0,
                                          [this] { m_textView->setExtraSelections({}); });
}

bool TTextItemViewController::isSelectable() const {
    // A row is selectable only once it is loaded and editable.
    return m_textView && !m_textView->isReadOnly();
}

qint64 TTextItemViewController::textLength() const {
    // characterCount includes the final paragraph separator: an empty document counts 1, giving 0,
    // and "abc" counts 4, giving 3.
    return m_textView->document()->characterCount() - 1;
}

void TTextItemViewController::setSelectedRange(qint64 location, qint64 length) {
    const qint64 size = textLength();
    const qint64 start = std::clamp<qint64>(location, 0, size);
    // Both ends are clamped into the text. With size 3, location 5 and length 2 give 3 to 3;
    // location 1 and length 10 give 1 to 3.
    const qint64 end = std::min(size, start + std::clamp<qint64>(length, 0, size));
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
}

std::optional<QRectF> TTextItemViewController::caretRectOnEdgeLine(bool last) const {
    const QTextCursor cursor = m_textView->textCursor();
    const QTextBlock block = cursor.block();
    QTextDocument* document = m_textView->document();
    // Returns null unless the caret is in the first (or last) block and on that block's first (or
    // last) line. A block without laid-out lines skips the line check.
    if (block != (last ? document->lastBlock() : document->firstBlock())) return std::nullopt;
    const QTextLayout* layout = block.layout();
    if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
        if (line.isValid() && line.lineNumber() != (last ? layout->lineCount() - 1 : 0)) return std::nullopt;
    }
    QRectF rect = m_textView->cursorRect(cursor);
    if (TRowBrowser* outline = browser())
        rect.moveTopLeft(m_textView->viewport()->mapTo(outline->browserWidget(), rect.topLeft().toPoint()));
    return rect;
}

bool TTextItemViewController::moveInsertionUp(QObject*) {
    TListKeyboardProtocol* delegate = keyboardDelegate();
    // Returning false leaves the key to the text view, which moves the caret within the row
    // itself.
    if (!delegate) return false;
    const std::optional<QRectF> rect = caretRectOnEdgeLine(false);
    if (!rect) return false;
    // The row above receives the caret rectangle.
    delegate->setInsertionWithColumn(*rect, true, rowIndex() - 1);
    return true;
}

bool TTextItemViewController::moveInsertionDown(QObject*) {
    TListKeyboardProtocol* delegate = keyboardDelegate();
    if (!delegate) return false;
    const std::optional<QRectF> rect = caretRectOnEdgeLine(true);
    if (!rect) return false;
    delegate->setInsertionWithColumn(*rect, false, rowIndex() + 1);
    return true;
}

bool TTextItemViewController::moveInsertionRight(QObject*) {
    TListKeyboardProtocol* delegate = keyboardDelegate();
    // Fires only when the selection starts at the end of the text; the caret then goes to the
    // start of the next row.
    if (!delegate || m_textView->textCursor().selectionStart() != textLength()) return false;
    delegate->setInsertion(0, rowIndex() + 1);
    return true;
}

bool TTextItemViewController::moveInsertionLeft(QObject*) {
    TListKeyboardProtocol* delegate = keyboardDelegate();
    if (!delegate || m_textView->textCursor().selectionStart() != 0) return false;
    // The largest int lies past the end of any text in the row above.
    delegate->setInsertion(INT_MAX, rowIndex() - 1);
    return true;
}

bool TTextItemViewController::clickedOnLink(const QUrl& link) {
    // The result is LinkURL::open's result.
    return LinkURL::open(link);
}

bool TTextItemViewController::eventFilter(QObject* watched, QEvent* event) {
    if (m_textView && watched == m_textView->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QString anchor = m_textView->anchorAt(mouse->position().toPoint());
            // The cursor is a pointing hand over a link and an I-beam elsewhere.
            m_textView->viewport()->setCursor(anchor.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
            mouseMoved(mouse->scenePosition());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QString anchor = m_textView->anchorAt(mouse->position().toPoint());
            // Only a left-button release with no selection opens a link, so dragging a selection
            // across a link does not open it.
            if (mouse->button() == Qt::LeftButton && !anchor.isEmpty() &&
                !m_textView->textCursor().hasSelection())
                clickedOnLink(QUrl(anchor));
        }
    }
    // Every event is passed on to the base class; none is consumed here.
    return TCardItemRowViewController::eventFilter(watched, event);
}
