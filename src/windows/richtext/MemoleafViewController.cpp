/*
 * Holds the rich or plain text editor of a note card and the controller that ties it to the card.
 * The view pastes with its own style rules, reads and writes RTF, embeds pasted pictures, follows
 * links on a click that does not drag, wraps searches from a find field and puts spelling
 * suggestions into its context menu. The controller builds the view lazily: editor(),
 * stylePanelController() and the other accessors call view() first, which runs loadView and then
 * awakeFromNib. Edits reach the card through textDidChange. Preference changes, the rich/plain
 * switch (one undo step) and menu commands are routed from the controller to the editor. The font
 * taken by Copy Font is a single value shared by every note card.
 */
#include "MemoleafViewController.h"

#include "TextSpellChecker.h"
#include "TextStylePanelController.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/Memoleaf.h"
#include "model/Preferences.h"
#include "model/Themes.h"
#include "model/ui/ModelWidgets.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "platform/text/RTFCodec.h"
#include "platform/text/TextDocumentConverter.h"
#include "utilities/UserDefaultsUtilities.h"
#include "utilities/widgets/ControlUtilities.h"
#include "utilities/widgets/NSColoredScroller.h"
#include "utilities/widgets/TextCaret.h"
#include "utilities/widgets/TextSubstitutions.h"
#include "utilities/widgets/TextViewUtilities.h"
#include "windows/cardwindow/ChoiceDialogs.h"
#include "windows/rows/LinkURL.h"

#include <QAbstractUndoItem>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <optional>

namespace {

// The rich-text commands of the Font menu.
const QSet<QString>& textCommands() {
    // Built once on first use; names are compared after strippedAction has removed any trailing
    // colon.
    static const QSet<QString> names{QStringLiteral("changeFont"),
                                     QStringLiteral("underline"),
                                     QStringLiteral("copyFont"),
                                     QStringLiteral("pasteFont"),
                                     QStringLiteral("orderFrontFontPanel"),
                                     QStringLiteral("orderFrontColorPanel")};
    return names;
}

// The font Copy Font took, for every rich-text card of the program.
std::optional<QFont>& copiedFont() {
    // Empty until the first Copy Font, and while it is empty Paste Font stays disabled.
    static std::optional<QFont> font;
    return font;
}

// Tried in this order by rtfType, so the first listed type that the data holds is the one read.
const QStringList kRTFTypes{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                            QStringLiteral("text/richtext")};

// A null source or data without any listed type gives an empty string, which callers read as "no
// RTF".
QString rtfType(const QMimeData* source) {
    for (const QString& type : kRTFTypes)
        if (source && source->hasFormat(type)) return type;
    return {};
}

// The keys whose changes reach an open editor.
bool isObservedKey(const QString& key) {
    // Changes to any other preference key are ignored by the editor.
    return IsKeyTextPreference(key) || key == kPreferenceKeyPlainTextFont;
}

// For example "toggleTextMode:" becomes "toggleTextMode"; at most one trailing colon is removed.
QString strippedAction(QString action) {
    if (action.endsWith(QLatin1Char(':'))) action.chop(1);
    return action;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TNoteTextView

TNoteTextView::TNoteTextView(QWidget* parent) : QTextEdit(parent), m_caret(new TextCaret(this)) {
    m_spellChecker = new TTextSpellChecker(this);
}

void TNoteTextView::paste() {
    // Keyboard paste and the context menu's Paste both end here, so every paste from the clipboard
    // follows the same style rule.
    pasteFromMimeData(QApplication::clipboard()->mimeData());
}

void TNoteTextView::pasteFromMimeData(const QMimeData* source) {
    // A read-only editor or missing data leaves the text unchanged.
    if (!source || isReadOnly()) return;
    // Non-RTF data, or RTF in plain mode, is inserted without the restyling below.
    if (rtfType(source).isEmpty() || !acceptRichText()) {
        insertFromMimeData(source);
        return;
    }
    // The typing style before the paste, without background and paragraph style.
    QTextCharFormat typing = currentCharFormat();
    typing.clearBackground();
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    // This is the length the document will have once the selection is replaced. For example, with
    // 101 characters and the selection 10 to 20 it is 91; a 30-character paste then gives 121, so
    // pasted is 30.
    const int lengthBefore = document()->characterCount() - (cursor.selectionEnd() - start);
    // Insertion and restyling form one edit block, so a single undo takes back the whole paste.
    cursor.beginEditBlock();
    insertFromMimeData(source);
    // Clamped at zero so the range below can never end before it starts.
    const int pasted = qMax(0, document()->characterCount() - lengthBefore);
    QTextCursor range(document());
    range.setPosition(start);
    // characterCount includes the final paragraph separator, so the last valid cursor position is
    // characterCount - 1.
    range.setPosition(qMin(start + pasted, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    if (NSPrefs().boolForKey(kPreferenceKeyAlwaysPasteAndMatchStyle)) {
        // The typing style over the pasted text; pasted pictures stay.
        NoteView::modifyRuns(document(), range.selectionStart(), range.selectionEnd(),
                             [&typing](QTextCharFormat& format) {
                                 if (!format.isImageFormat()) format = typing;
                             });
    } else {
        // Keeps every pasted attribute but the background.
        NoteView::modifyRuns(document(), range.selectionStart(), range.selectionEnd(),
                             [](QTextCharFormat& format) { format.clearBackground(); });
    }
    // Paragraphs that begin inside the pasted range lose their paragraph style.
    for (QTextBlock block = document()->findBlock(range.selectionStart());
         block.isValid() && block.position() <= range.selectionEnd(); block = block.next()) {
        if (block.position() < range.selectionStart()) continue;
        // An empty QTextBlockFormat resets alignment, indents and spacing to the defaults.
        QTextCursor(block).setBlockFormat(QTextBlockFormat());
    }
    cursor.endEditBlock();
    // Without this, text typed after the paste would take the format of the pasted text's last
    // character.
    setCurrentCharFormat(typing);
}

// Returns true only when a link was inserted. Only the first URL is looked at, and only a local
// file is taken; other URLs fall through to the card-link check and then to false.
bool TNoteTextView::readSelectionFromPasteboard(const QMimeData* source) {
    if (!source) return false;
    if (source->hasUrls()) {
        const QUrl url = source->urls().value(0);
        if (url.isValid() && url.isLocalFile()) {
            // The visible text is the file name, for example "b.txt" for /tmp/a/b.txt, and the
            // href is the full URL.
            insertLink(QFileInfo(url.toLocalFile()).fileName(), url.toString());
            return true;
        }
    }
    if (const std::optional<QString> name = LinkURL::linkName(*source)) {
        insertLink(*name, source->text());
        return true; // the card link was inserted, like a file link
    }
    return false;
}

void TNoteTextView::insertLink(const QString& text, const QString& link) {
    // Starting from the current format makes the link keep the surrounding font and colour.
    QTextCharFormat format = currentCharFormat();
    format.setAnchor(true);
    format.setAnchorHref(link);
    textCursor().insertText(text, format);
}

void TNoteTextView::insertRTF(const QMimeData* source) {
    // On a parse failure QTextEdit's own insertion handles the same data.
    const std::optional<AttributedString> read = RTFCodec::read(source->data(rtfType(source)));
    if (!read) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Converting into a scratch document and inserting it as a fragment places the text at the
    // cursor, replacing any selection.
    QTextDocument scratch;
    TextDocumentConverter::toDocument(*read, &scratch);
    textCursor().insertFragment(QTextDocumentFragment(&scratch));
}

bool TNoteTextView::canInsertFromMimeData(const QMimeData* source) const {
    // Accepts RTF, card links, anything QTextEdit takes, and images when the editor is in rich
    // mode.
    return !rtfType(source).isEmpty() || LinkURL::linkName(*source) ||
           QTextEdit::canInsertFromMimeData(source) || (acceptRichText() && source->hasImage());
}

void TNoteTextView::insertFromMimeData(const QMimeData* source) {
    TextSubstitutions::insertSmartly(this, [this, source] {
        // The checks run in order: links first, then RTF in rich mode, then a picture, and finally
        // QTextEdit's default.
        if (readSelectionFromPasteboard(source)) return;
        if (acceptRichText() && !rtfType(source).isEmpty()) {
            insertRTF(source);
            return;
        }
        // A picture is embedded only when QTextEdit would refuse the data, so data that also
        // carries text goes the default way.
        if (acceptRichText() && !QTextEdit::canInsertFromMimeData(source) && insertPicture(source)) return;
        QTextEdit::insertFromMimeData(source);
    });
}

void TNoteTextView::cut() {
    TextSubstitutions::deleteSmartly(this, [this] { QTextEdit::cut(); });
}

void TNoteTextView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    // The caret is painted after the text so it is drawn on top.
    m_caret->paint();
}

bool TNoteTextView::insertPicture(const QMimeData* source) {
    if (!source->hasImage()) return false;
    const QImage picture = qvariant_cast<QImage>(source->imageData());
    if (picture.isNull()) return false;
    // Named like the pictures read from the card; saved with the text as PNG.
    const QUrl name(QStringLiteral("attachment:pasted/%1/Picture").arg(++m_pastedPictures));
    document()->addResource(QTextDocument::ImageResource, name, picture);
    QTextImageFormat format;
    // Merging the current format lets the picture carry the surrounding character attributes.
    format.merge(currentCharFormat());
    format.setName(name.toString());
    // The picture is shown at its natural pixel size.
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    textCursor().insertImage(format);
    return true;
}

QMimeData* TNoteTextView::createMimeDataFromSelection() const {
    // The plain and HTML forms from QTextEdit are kept; RTF is added only in rich mode when there
    // is a selection.
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    if (!acceptRichText() || !cursor.hasSelection()) return data;
    QTextDocument scratch;
    // The selection is copied into a scratch document because the converter reads a whole
    // document.
    QTextCursor(&scratch).insertFragment(cursor.selection());
    data->setData(QStringLiteral("text/rtf"), RTFCodec::write(TextDocumentConverter::fromDocument(scratch)));
    return data;
}

void TNoteTextView::showFindBar() {
    // Before setFindField has been called there is no bar to show.
    if (!m_findField) return;
    m_findField->show();
    m_findField->setFocus();
    // The old search text is selected so that typing replaces it.
    m_findField->selectAll();
}

void TNoteTextView::setFindField(QLineEdit* field) {
    m_findField = field;
}

bool TNoteTextView::findNext(const QString& text) {
    // An empty search returns false without moving the cursor.
    if (text.isEmpty()) return false;
    if (find(text)) return true;
    QTextCursor cursor = textCursor();
    // On a miss the search wraps to the start once. If the text is not there either, the cursor
    // stays at the start and false is returned.
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    return find(text);
}

bool TNoteTextView::event(QEvent* event) {
    // Taken before the application's shortcut of the same key.
    if (event->type() == QEvent::ShortcutOverride && acceptRichText() &&
        static_cast<QKeyEvent*>(event) == QKeySequence::Italic) {
        // Accepting the override keeps the application shortcut from firing and delivers the key
        // to keyPressEvent instead.
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void TNoteTextView::keyPressEvent(QKeyEvent* event) {
    // The controller maps this signal to changeFont with tag 1, the italic trait.
    if (acceptRichText() && event == QKeySequence::Italic) {
        emit italicKeyPressed();
        event->accept();
        return;
    }
    // Routed through paste() so the style rule applies and not QTextEdit's own handler.
    if (event == QKeySequence::Paste) {
        paste();
        event->accept();
        return;
    }
    // The Find key opens this editor's find field.
    if (event == QKeySequence::Find) {
        showFindBar();
        event->accept();
        return;
    }
    TextSubstitutions::typeKey(this, *event, [this, event] { QTextEdit::keyPressEvent(event); });
}

void TNoteTextView::focusOutEvent(QFocusEvent* event) {
    if (TextSubstitutions::endsEditing(*event)) TextSubstitutions::wordEnded(this);
    QTextEdit::focusOutEvent(event);
}

void TNoteTextView::mousePressEvent(QMouseEvent* event) {
    // Only recorded here; the link is followed on release, so a press that becomes a drag or
    // selection opens nothing.
    m_pressPosition = event->position().toPoint();
    m_pressedAnchor = anchorAt(m_pressPosition);
    QTextEdit::mousePressEvent(event);
}

void TNoteTextView::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const QPoint position = event->position().toPoint();
    // A link opens only for a left-button click that started on an anchor, moved no more than the
    // drag distance (Manhattan) and ended on the same anchor. For example, with a distance of 10,
    // a press at (5,5) and a release at (12,9) measure 7+4 = 11, so nothing opens.
    if (event->button() != Qt::LeftButton || m_pressedAnchor.isEmpty() ||
        (position - m_pressPosition).manhattanLength() > QApplication::startDragDistance() ||
        anchorAt(position) != m_pressedAnchor)
        return;
    const QUrl url(m_pressedAnchor);
    // Cleared before the signal is sent, so a handler that triggers another release cannot reopen
    // the link.
    m_pressedAnchor.clear();
    emit linkClicked(url);
}

void TNoteTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    // Pasting from the menu follows the paste rule too.
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // Removing QTextEdit's own handler leaves paste() as the only slot of the menu's Paste.
        paste->disconnect();
        connect(paste, &QAction::triggered, this, &TNoteTextView::paste);
    }
    // The word under the click is used, not the current selection.
    QTextCursor word = cursorForPosition(event->pos());
    word.select(QTextCursor::WordUnderCursor);
    const QString text = word.selectedText();
    if (property("continuousSpellCheckingEnabled").toBool() && TTextSpellChecker::isMisspelled(text)) {
        QAction* first = menu->actions().value(0);
        // At most 8 suggestions are offered.
        const QStringList suggestions = TTextSpellChecker::suggestions(text).mid(0, 8);
        for (const QString& suggestion : suggestions) {
            auto* action = new QAction(suggestion, menu);
            // The lambda owns a copy of the word's cursor, so choosing a suggestion replaces that
            // word and leaves the caret after it.
            connect(action, &QAction::triggered, this, [this, word, suggestion]() mutable {
                word.insertText(suggestion);
                setTextCursor(word);
            });
            // Each item goes in before the menu's original first action, so suggestions keep their
            // order at the top of the menu.
            menu->insertAction(first, action);
        }
        if (suggestions.isEmpty()) {
            auto* none = new QAction(tr("No Guesses Found"), menu);
            none->setEnabled(false);
            menu->insertAction(first, none);
        }
        // The separator parts the suggestions, or the disabled "No Guesses Found" item, from the
        // standard actions.
        menu->insertSeparator(first);
    }
    // The menu deletes itself once it closes, since popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// TMemoleafViewController

TMemoleafViewController::TMemoleafViewController(TCard* card, QObject* parent)
    : TCardContentViewController(card, parent) {}

TMemoleafViewController::~TMemoleafViewController() {
    // Drops the preferences connection made in awakeFromNib; the style panel controller made in
    // loadView is deleted here.
    QObject::disconnect(m_defaultsObservation);
    delete m_stylePanelController;
}

void TMemoleafViewController::registerForMemoleafCards() {
    // Each TMemoleaf card gets its own controller, made with no parent.
    CardViewControllers::registerMaker(TMemoleaf::StaticClass(),
                                       [](TCard* card) { return new TMemoleafViewController(card); });
}

TMemoleaf* TMemoleafViewController::memoleaf() const {
    // Null when the card is not a TMemoleaf, which every caller checks.
    return dynamic_cast<TMemoleaf*>(card());
}

TNoteTextView* TMemoleafViewController::editor() {
    // view() is called for its side effect: the first call loads the view, which sets m_editor.
    view();
    return m_editor;
}

QWidget* TMemoleafViewController::stylePanelContainer() {
    view();
    return m_stylePanelContainer;
}

TTextStylePanelController* TMemoleafViewController::stylePanelController() {
    view();
    return m_stylePanelController;
}

// Lays out, top to bottom, the style panel, the hidden find field and the editor; the editor's
// stretch of 1 gives it all spare height. awakeFromNib runs last, once every member exists.
QWidget* TMemoleafViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stylePanelContainer = new QWidget(view);
    auto* containerLayout = new QVBoxLayout(m_stylePanelContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto* findField = new QLineEdit(view);
    findField->setPlaceholderText(tr("Find"));
    SearchFieldUtilities::addClearButtonWithFirstText(findField);
    findField->hide();
    m_editor = new TNoteTextView(view);
    m_editor->setAccessibleName(QStringLiteral("Note"));
    m_editor->setFindField(findField);
    connect(findField, &QLineEdit::returnPressed, m_editor.data(),
            [this, findField] { m_editor->findNext(findField->text()); });
    auto* escape = new QAction(findField);
    escape->setShortcut(Qt::Key_Escape);
    // With a widget shortcut, Escape hides the field only while the field itself has focus.
    escape->setShortcutContext(Qt::WidgetShortcut);
    connect(escape, &QAction::triggered, findField, [this, findField] {
        findField->hide();
        m_editor->setFocus();
    });
    findField->addAction(escape);
    layout->addWidget(m_stylePanelContainer);
    layout->addWidget(findField);
    layout->addWidget(m_editor, 1);
    m_stylePanelController = new TTextStylePanelController(m_editor);
    containerLayout->addWidget(m_stylePanelController->view());
    awakeFromNib();
    return view;
}

QFont TMemoleafViewController::fontForKey(const QString& key) const {
    // A stored preference wins. Otherwise plain text falls back to the system's fixed-width font
    // and rich text to a default QFont.
    if (const std::optional<QFont> font = UserDefaultsUtilities::fontForKey(NSPrefs(), key)) return *font;
    return key == kPreferenceKeyPlainTextFont ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
}

void TMemoleafViewController::awakeFromNib() {
    TMemoleaf* note = memoleaf();
    m_editor->setFrameShape(QFrame::NoFrame);
    // The viewport, the widget and the Base colour are all made transparent so the card's colour
    // shows through the editor.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(palette);
    m_editor->setUndoRedoEnabled(true);
    // With no note the editor starts in plain mode.
    m_editor->setAcceptRichText(note && note->IsRichText());
    ModelWidgets::UpdateTextViewPreferences(m_editor);
    // The connection is kept so the destructor can remove it.
    m_defaultsObservation = connect(&NSPrefs(), &UserDefaults::changed, this, [this](const QString& key) {
        if (isObservedKey(key)) preferenceChanged(key);
    });
    // A themed card gets a themed scroll bar; otherwise the default one stays.
    if (note && note->GetTheme()) {
        NSColoredScroller* scroller = ModelWidgets::GetVerticalScroller(*note->GetTheme(), m_editor);
        m_editor->setVerticalScrollBar(scroller);
    }
    if (note) {
        // Loading is not an edit. Clearing the undo stacks keeps the first undo from removing the
        // loaded text.
        QSignalBlocker blocker(m_editor);
        TextDocumentConverter::toDocument(note->GetText(), m_editor->document());
        m_editor->document()->clearUndoRedoStacks();
    }
    // Set after loading, so new typing uses the preference font, not the format at the end of the
    // loaded text.
    applyTypingAttributes();
    connect(m_editor, &QTextEdit::textChanged, this, &TMemoleafViewController::textDidChange);
    connect(m_editor, &TNoteTextView::italicKeyPressed, this,
            [this] { performTextCommand(QStringLiteral("changeFont"), 1); });
    connect(m_editor, &TNoteTextView::linkClicked, this, [this](const QUrl& url) { clickedOnLink(url); });
}

void TMemoleafViewController::applyTypingAttributes() {
    QTextCharFormat typing;
    // Rich mode takes the note font and plain mode the plain-text font.
    typing.setFont(
        fontForKey(m_editor->acceptRichText() ? kPreferenceKeyNoteFont : kPreferenceKeyPlainTextFont));
    const bool dark = card() && card()->IsDarkStyle();
    // White text on a dark card and black otherwise, then adjusted for the card's colour.
    typing.setForeground(dark ? QColor(Qt::white) : QColor(Qt::black));
    m_editor->setCurrentCharFormat(typing);
    if (card()) TextViewUtilities::setTextColorForBackground(m_editor, card()->GetColor());
}

void TMemoleafViewController::preferenceChanged(const QString& key) {
    // A preference change before the view has loaded has nothing to update.
    if (!m_editor) return;
    if (IsKeyTextPreference(key)) {
        ModelWidgets::UpdateTextViewPreferences(m_editor);
        m_editor->spellChecker()->update();
    }
    // A plain-text note shows one font, so changing that preference rewrites the font of every run
    // without an undo step. Rich text keeps its own fonts.
    if (key == kPreferenceKeyPlainTextFont && !m_editor->acceptRichText()) {
        const TextFont font = TextDocumentConverter::textFont(fontForKey(kPreferenceKeyPlainTextFont));
        replaceText([&font](AttributedString& text) {
            text.modifyAttributes(0, text.length(), [&font](TextAttributes& a) { a.font = font; });
        });
        applyTypingAttributes();
    }
}

// The document is read whole into an AttributedString, edited, and written back. The caret is then
// restored, clamped; for example, a caret at 50 in text shrunk to 31 characters (characterCount
// 32) ends at 31.
void TMemoleafViewController::replaceText(const std::function<void(AttributedString&)>& edit, bool undoable) {
    AttributedString text = TextDocumentConverter::fromDocument(*m_editor->document());
    edit(text);
    const int position = m_editor->textCursor().position();
    {
        // Signals are blocked during the rewrite, and textDidChange is called once explicitly
        // after it.
        QSignalBlocker blocker(m_editor);
        if (undoable) {
            // replaceDocument keeps the change in the document's undo stack.
            TextDocumentConverter::replaceDocument(text, m_editor->document());
        } else {
            TextDocumentConverter::toDocument(text, m_editor->document());
            // The text is rebuilt, not edited: undoing the rebuild's steps would empty the card.
            m_editor->document()->clearUndoRedoStacks();
        }
    }
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(qMin(position, m_editor->document()->characterCount() - 1));
    m_editor->setTextCursor(cursor);
    textDidChange();
}

void TMemoleafViewController::textDidChange() {
    TMemoleaf* note = memoleaf();
    if (!note || !m_editor) return;
    const AttributedString text = TextDocumentConverter::fromDocument(*m_editor->document());
    if (text == note->GetText()) return; // a layout pass, not an edit
    // Only real changes reach the card and ask for a redraw.
    note->SetText(text);
    setUINeedsDisplay();
}

void TMemoleafViewController::cardDidBecomeActive() {
    TCardContentViewController::cardDidBecomeActive();
    // The editor takes the focus each time the card becomes active, after the base class has run.
    makePrimaryInputFirstResponder();
}

void TMemoleafViewController::makePrimaryInputFirstResponder() {
    if (editor()) m_editor->setFocus(Qt::OtherFocusReason);
}

bool TMemoleafViewController::clickedOnLink(const QUrl& url) {
    // The result is whether LinkURL could open the URL.
    return LinkURL::open(url);
}

namespace {

// The switch between rich and plain text, in the same undo step of the document as the text it
// rebuilds: undo takes back both.
class TextModeStep : public QAbstractUndoItem {
public:
    // The QPointer makes undo and redo do nothing once the controller is deleted.
    TextModeStep(TMemoleafViewController* controller, bool rich) : m_controller(controller), m_rich(rich) {}
    void undo() override {
        // Only the mode is switched here; the text is restored by the document's own undo of the
        // replaceText done in the same block.
        if (m_controller) m_controller->setTextMode(!m_rich);
    }
    void redo() override {
        if (m_controller) m_controller->setTextMode(m_rich);
    }

private:
    QPointer<TMemoleafViewController> m_controller;
    bool m_rich;
};

} // namespace

// Undoable as one step, so it asks nothing.
void TMemoleafViewController::toggleTextMode() {
    TMemoleaf* note = memoleaf();
    if (!note || !editor()) return;
    // The new mode is the opposite of the current one.
    const bool rich = !m_editor->acceptRichText();
    QTextCursor step(m_editor->document());
    // Everything up to endEditBlock, the mode step included, is grouped into one undo step of the
    // document.
    step.beginEditBlock();
    m_editor->document()->appendUndoItem(new TextModeStep(this, rich));
    if (rich) {
        // One font over the whole text; a dark card keeps its light text.
        TextAttributes attributes;
        attributes.font = TextDocumentConverter::textFont(fontForKey(kPreferenceKeyNoteFont));
        if (note->IsDarkStyle()) attributes.foregroundColor = ATSURGBAlphaColor{1, 1, 1, 1};
        replaceText(
            [&attributes](AttributedString& text) {
                text.modifyAttributes(0, text.length(), [&attributes](TextAttributes& a) {
                    // Only the attachment is carried over, so pictures survive while every other
                    // attribute is replaced.
                    const auto attachment = a.attachment;
                    a = attributes;
                    a.attachment = attachment;
                });
            },
            true);
    } else {
        // Switching to plain only resets fonts; the other attributes stay in the text.
        const TextFont font = TextDocumentConverter::textFont(fontForKey(kPreferenceKeyPlainTextFont));
        replaceText(
            [&font](AttributedString& text) {
                text.modifyAttributes(0, text.length(), [&font](TextAttributes& a) { a.font = font; });
            },
            true);
    }
    // The mode changes after the text and still inside the edit block.
    setTextMode(rich);
    step.endEditBlock();
}

void TMemoleafViewController::setTextMode(bool rich) {
    TMemoleaf* note = memoleaf();
    if (!note || !editor()) return;
    m_editor->setAcceptRichText(rich);
    // The editor and the card are switched together so they never disagree.
    note->SetRichText(rich);
    // The typing format goes to the caret only, never to selected text (this may run within an undo).
    QTextCursor caret = m_editor->textCursor();
    if (caret.hasSelection()) {
        caret.clearSelection();
        m_editor->setTextCursor(caret);
    }
    applyTypingAttributes();
    // The style controls are refreshed to match the new mode.
    if (m_stylePanelController) m_stylePanelController->updateTextControls();
}

bool TMemoleafViewController::validateMenuItem(MenuItemState& item) {
    const QString action = strippedAction(item.action);
    if (action == QLatin1String("toggleTextMode")) {
        // The title names the mode the command will switch to.
        item.title = editor() && m_editor->acceptRichText() ? QStringLiteral("Make Plain Text")
                                                            : QStringLiteral("Make Rich Text");
        return true;
    }
    if (action == QLatin1String("changeCardColor")) {
        // The card's current colour is shown as the item's image.
        if (card()) item.representedObject = ColorWellImage(card()->GetColor());
        return true;
    }
    if (textCommands().contains(action)) {
        const bool rich = editor() && m_editor->acceptRichText();
        // Text commands are enabled only in rich mode; Paste Font also needs a font taken by Copy
        // Font.
        return rich && (action != QLatin1String("pasteFont") || copiedFont().has_value());
    }
    // Any action not matched above is enabled only if it is changeColor or performFindPanelAction.
    return action == QLatin1String("changeColor") || action == QLatin1String("performFindPanelAction");
}

bool TMemoleafViewController::performCommand(const QString& action, const QVariant& argument) {
    const QString name = strippedAction(action);
    if (name == QLatin1String("toggleTextMode")) {
        toggleTextMode();
        return true;
    }
    if (name == QLatin1String("changeCardColor")) {
        changeCardColor();
        return true;
    }
    if (name == QLatin1String("performFindPanelAction")) {
        editor()->showFindBar();
        return true;
    }
    if (textCommands().contains(name)) {
        // A non-numeric argument gives tag 0, which changeFont ignores.
        performTextCommand(name, argument.toInt());
        return true;
    }
    // Unhandled names return false so the command can go elsewhere.
    return false;
}

// The font and colour commands of the main menu, on the selection or the text typed next.
void TMemoleafViewController::performTextCommand(const QString& name, int tag) {
    TTextStylePanelController* styles = stylePanelController();
    if (!styles || !m_editor->acceptRichText()) return;
    if (name == QLatin1String("changeFont")) {
        // The font menu's traits: 2 bold, 1 italic.
        if (tag == 2 || tag == 1) styles->modifyTextStyle(tag == 2 ? 0 : 1);
    } else if (name == QLatin1String("underline")) {
        styles->modifyTextStyle(2);
    } else if (name == QLatin1String("copyFont")) {
        // Takes the font of the current format, and the copy is shared by every note card.
        copiedFont() = styles->currentFormat().font();
    } else if (name == QLatin1String("pasteFont")) {
        if (copiedFont()) styles->applyFont(*copiedFont());
    } else if (name == QLatin1String("orderFrontFontPanel") ||
               name == QLatin1String("orderFrontColorPanel")) {
        // The dialog runs its own loop: the card may go before it ends, and this with it.
        const QPointer<TMemoleafViewController> self(this);
        const QPointer<TTextStylePanelController> panel(styles);
        if (name == QLatin1String("orderFrontFontPanel")) {
            const std::optional<QFont> font =
                ChoiceDialogs::chooseFont(styles->currentFormat().font(), view());
            // Applied only when a font was chosen and both the controller and the panel outlived
            // the dialog.
            if (font && self && panel) panel->applyFont(*font);
        } else {
            const QBrush current = styles->currentFormat().foreground();
            const std::optional<QColor> colour = ChoiceDialogs::chooseColor(
                current.style() == Qt::NoBrush ? m_editor->palette().color(QPalette::Text) : current.color(),
                view());
            if (colour && self && panel) panel->applyTextColor(*colour);
        }
        // Stops here if the controller was deleted, before m_editor is touched.
        if (!self) return;
    }
    // The editor gets the focus back after every command.
    m_editor->setFocus(Qt::OtherFocusReason);
}

void TMemoleafViewController::changeCardColor() {
    Diagnostics::line(QStringLiteral("changeCardColor"));
    // The view takes the focus before the panel opens.
    view()->setFocus(Qt::OtherFocusReason);
    auto* panel = new QColorDialog(card() ? card()->GetColor() : QColor(Qt::white), view());
    panel->setOption(QColorDialog::ShowAlphaChannel);
    // With no buttons the panel acts live: every change applies at once and nothing is confirmed,
    // and it deletes itself when closed.
    panel->setOption(QColorDialog::NoButtons);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Each colour the user moves through is applied immediately.
    connect(panel, &QColorDialog::currentColorChanged, this, &TMemoleafViewController::changeColor);
    panel->show();
}

void TMemoleafViewController::changeColor(const QColor& colour) {
    if (!card()) return;
    // The colour takes effect only when the card's window controller is a TCardWindowController.
    forwardBackgroundColor(card()->GetWindowController(), colour);
}
