/*
 * Builds the text style bar over a QTextEdit and keeps it in step with the text. loadView makes
 * two font boxes and three segmented button groups, reflows them into rows on every resize through
 * eventFilter and arrangeRows, then awakeFromNib fills and connects them. Each control edits
 * either the selected runs, through NoteView::modifyRuns, or the typing format when nothing is
 * selected. updateTextControls then shows the caret's format again, and the m_updating flag stops
 * that refresh from writing its own changes back into the text. The table, list and link buttons
 * open small dialogs whose acceptance inserts plain text or link runs.
 */
#include "TextStylePanelController.h"

#include "utilities/FontUtilities.h"
#include "utilities/ImageUtilities.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// Image names indexed by segment number, so each list's order must match the segments that
// modifyTextStyle, alignmentOfSegment and addTextFeature act on.
const char* const kStyleImages[] = {"bold", "italic", "underline", "strikethrough"};
const char* const kAlignmentImages[] = {"align_left", "align_center", "align_justify", "align_right"};
const char* const kFeatureImages[] = {"table", "list", "link"};

// Segments 0 to 3 are left, center, justify and right. Left and right carry AlignAbsolute so they
// keep their side in right-to-left text; any other number gives plain AlignLeft, which follows the
// text's direction.
Qt::Alignment alignmentOfSegment(int segment) {
    switch (segment) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignJustify;
    case 3:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case 0:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    default:
        return Qt::AlignLeft; // the default: natural
    }
}

int segmentOfAlignment(Qt::Alignment alignment) {
    // The mask keeps AlignAbsolute and drops the vertical bits, so AlignRight | AlignAbsolute |
    // AlignTop still gives segment 3.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignHCenter) return 1;
    if (horizontal & Qt::AlignJustify) return 2;
    if (horizontal & Qt::AlignRight) return 3;
    return 0; // left and natural
}

// Installed, or a Mac family whose stand-in is (text from a Mac names "Helvetica").
bool fontExists(const QString& family) {
    return !FontUtilities::installedFamily(family).isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSegmentedControl::TSegmentedControl(int count, QWidget* parent) : QWidget(parent) {
    // One flat row of count buttons with no margins or spacing, so the group reads as a single
    // control.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        // The images at their own size, so they stay sharp.
        button->setIconSize(QSize(22, 22));
        // With a 22-pixel icon, a 24-pixel button leaves one pixel of frame on each side.
        button->setFixedSize(24, 24);
        // The segment index is captured by value, so each button reports its own index through
        // activated.
        connect(button, &QToolButton::clicked, this, [this, i] {
            m_selected = i;
            emit activated(i);
        });
        layout->addWidget(button);
        m_buttons.append(button);
    }
}

void TSegmentedControl::setSelected(int segment, bool selected) {
    // The selected state is a dynamic property, not the button's checked state. When button()
    // gives null, as for a segment outside the group, nothing happens.
    if (QToolButton* b = button(segment)) b->setProperty("segmentSelected", selected);
}

bool TSegmentedControl::isSelectedForSegment(int segment) const {
    QToolButton* b = button(segment);
    return b && b->property("segmentSelected").toBool();
}

void TSegmentedControl::setImage(int segment, const QImage& image) {
    QToolButton* b = button(segment);
    if (!b) return;
    // A disabled segment shows faded, plainly out of use: the style's own disabled picture of these
    // dark glyphs barely differs from the enabled one.
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The faded copy has the source's size and pixel ratio, so both icon states draw at the same
    // place on high-density screens.
    faded.setDevicePixelRatio(image.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        // The painter lives in its own scope so it has finished drawing into faded before the
        // image is turned into a pixmap.
        QPainter painter(&faded);
        painter.setOpacity(kDisabledOpacity);
        painter.drawImage(0, 0, image);
    }
    QIcon icon(QPixmap::fromImage(image));
    icon.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled);
    b->setIcon(icon);
}

void TSegmentedControl::clickSegment(int segment) {
    // Goes through the button's own clicked signal, so a programmatic click records the segment
    // and emits activated just as a user's click does.
    if (QToolButton* b = button(segment)) b->click();
}

// ---------------------------------------------------------------------------------------------

TTextStylePanelController::TTextStylePanelController(QTextEdit* textView, QObject* parent)
    : NSViewController(parent), m_textView(textView) {}

TTextStylePanelController::~TTextStylePanelController() {
    // Cuts every connection from the text view to this controller before its members are torn
    // down, so no textChanged or cursor signal reaches updateTextControls during destruction.
    if (m_textView) m_textView->disconnect(this);
}

const QList<int>& TTextStylePanelController::fontSizes() {
    // The sizes offered in the size box; each item also stores its number as item data.
    static const QList<int> sizes{9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 92};
    return sizes;
}

QImage TTextStylePanelController::buttonImage(const QString& name, bool selected) {
    // Images are cached for the whole run, keyed by resource path; for example ("bold", true)
    // reads "/TextStyleButtons/bold_selected.png" once and then comes from the cache.
    static QHash<QString, QImage> images;
    const QString path = QStringLiteral("/TextStyleButtons/") + name +
                         (selected ? QStringLiteral("_selected.png") : QStringLiteral(".png"));
    auto found = images.find(path);
    if (found == images.end()) found = images.insert(path, ImageUtilities::initWithResource(path));
    return *found;
}

QWidget* TTextStylePanelController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    for (int i = 0; i < kRows; ++i) {
        auto* row = new QHBoxLayout;
        // Each row starts with only a stretch, and arrangeRows inserts widgets before it, so the
        // controls sit at the row's left and the empty room gathers on the right.
        row->addStretch(0);
        layout->addLayout(row);
        m_rows.append(row);
    }
    m_fontPopupButton = new QComboBox(view);
    // Wide enough for a family name, and the size box for a size, however narrow the card.
    m_fontPopupButton->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontPopupButton->setMinimumContentsLength(9);
    m_fontSizeBox = new QComboBox(view);
    m_fontSizeBox->setEditable(true);
    // Typed sizes are read by fontSizeChanged but never added to the list, which keeps only the
    // fontSizes entries.
    m_fontSizeBox->setInsertPolicy(QComboBox::NoInsert);
    m_fontSizeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontSizeBox->setMinimumContentsLength(3);
    m_styleSegmentControl = new TSegmentedControl(4, view);
    m_alignmentSegmentControl = new TSegmentedControl(4, view);
    m_featuresSegmentControl = new TSegmentedControl(3, view);
    // With an unlimited width every group fits on the first row; this also sets the bar's first
    // minimum width, and because m_rowOfGroup starts empty the widgets are placed at once.
    arrangeRows(INT_MAX);
    view->installEventFilter(this);
    awakeFromNib();
    return view;
}

// Packs the groups greedily. Worked example, with 200 pixels available and group widths 150, 90,
// 100 and 80: the first goes on row 0; 150+90 is over 200, so the second starts row 1; 90+100 fits
// beside it; 190+80 does not, so the last moves to row 2 if kRows allows, else it stays on the
// final row. A group wider than the whole bar still gets a row of its own, since a new row starts
// only when the current one is already used.
void TTextStylePanelController::arrangeRows(int width) {
    // The groups in order, each kept whole on one row: the font boxes, style, alignment, features.
    const QList<QList<QWidget*>> groups{{m_fontPopupButton, m_fontSizeBox},
                                        {m_styleSegmentControl},
                                        {m_alignmentSegmentControl},
                                        {m_featuresSegmentControl}};
    QWidget* bar = m_rows.first()->parentWidget(); // called while the view is made, too
    const QMargins margins = bar->layout()->contentsMargins();
    const int available = width - margins.left() - margins.right();
    const int spacing = m_rows.first()->spacing();
    QList<int> rowOfGroup;
    int row = 0;
    int used = 0;
    int widest = 0;
    for (const QList<QWidget*>& group : groups) {
        int groupWidth = 0;
        // Each widget counts with one spacing added, trailing spacing included, and uses its
        // minimum size hint, so a row is filled only as far as its controls can shrink.
        for (QWidget* widget : group) groupWidth += widget->minimumSizeHint().width() + spacing;
        widest = std::max(widest, groupWidth);
        if (used > 0 && used + groupWidth > available && row + 1 < kRows) {
            ++row;
            used = 0;
        }
        rowOfGroup.append(row);
        used += groupWidth;
    }
    // As narrow as the widest group, the groups flowing onto the next rows.
    bar->setMinimumWidth(margins.left() + margins.right() + widest);
    // An unchanged assignment skips the layout work, so most resizes cost only the measuring
    // above.
    if (rowOfGroup == m_rowOfGroup) return;
    m_rowOfGroup = rowOfGroup;
    // A widget's current row is not stored, so it is taken out of every row before being placed
    // again.
    for (const QList<QWidget*>& group : groups)
        for (QWidget* widget : group)
            for (QHBoxLayout* each : m_rows) each->removeWidget(widget);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QHBoxLayout* target = m_rows[rowOfGroup[i]];
        // Before the row's closing stretch; the family box takes what room is left.
        for (QWidget* widget : groups[i])
            target->insertWidget(target->count() - 1, widget, widget == m_fontPopupButton ? 1 : 0);
    }
    bar->updateGeometry();
}

bool TTextStylePanelController::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the loaded bar reflow it, and the event is still passed on so the view
    // handles it as usual.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize)
        arrangeRows(static_cast<QResizeEvent*>(event)->size().width());
    return NSViewController::eventFilter(watched, event);
}

QFont TTextStylePanelController::shownFont(const QTextCharFormat& format) const {
    // Properties the run leaves unset come from the document's default font, so a run with no size
    // of its own shows the document's size.
    return format.font().resolve(m_textView->document()->defaultFont());
}

void TTextStylePanelController::awakeFromNib() {
    // What a screen reader calls each control.
    m_fontPopupButton->setAccessibleName(QStringLiteral("Font"));
    m_fontSizeBox->setAccessibleName(QStringLiteral("Font Size"));
    m_fontSizeBox->lineEdit()->setAccessibleName(QStringLiteral("Font Size"));
    const QStringList styles{QStringLiteral("Bold"), QStringLiteral("Italic"), QStringLiteral("Underline"),
                             QStringLiteral("Strikethrough")};
    const QStringList alignments{QStringLiteral("Align Left"), QStringLiteral("Center"),
                                 QStringLiteral("Justify"), QStringLiteral("Align Right")};
    const QStringList features{QStringLiteral("Table"), QStringLiteral("List"), QStringLiteral("Link")};
    for (const auto& [control, names] :
         {std::pair{m_styleSegmentControl, styles}, std::pair{m_alignmentSegmentControl, alignments},
          std::pair{m_featuresSegmentControl, features}})
        for (int i = 0; i < names.size(); ++i)
            if (QToolButton* b = control->button(i)) b->setAccessibleName(names[i]);
    // The family list is read once here; a font installed later does not appear in it.
    m_fontPopupButton->addItems(QFontDatabase::families());
    for (int size : fontSizes()) m_fontSizeBox->addItem(QString::number(size), size);
    // Feature buttons are never shown selected, so their images are set only once; style and
    // alignment images are set by every updateTextControls.
    for (int i = 0; i < 3; ++i)
        m_featuresSegmentControl->setImage(i, buttonImage(QString::fromLatin1(kFeatureImages[i]), false));
    // activated fires only on a user's choice, so updateTextControls setting the index does not
    // lead back into fontChanged.
    connect(m_fontPopupButton, &QComboBox::activated, this, [this] { fontChanged(); });
    connect(m_fontSizeBox, &QComboBox::activated, this, [this] { fontSizeChanged(); });
    // A typed size takes effect on Return, since typing alone sends no activated signal.
    connect(m_fontSizeBox->lineEdit(), &QLineEdit::returnPressed, this, [this] { fontSizeChanged(); });
    connect(m_styleSegmentControl, &TSegmentedControl::activated, this,
            &TTextStylePanelController::modifyTextStyle);
    connect(m_alignmentSegmentControl, &TSegmentedControl::activated, this,
            &TTextStylePanelController::modifyTextAlignment);
    connect(m_featuresSegmentControl, &TSegmentedControl::activated, this,
            &TTextStylePanelController::addTextFeature);
    // Run once before the text view's signals are connected, so the bar shows the caret's format
    // from the start.
    updateTextControls();
    if (m_textView) {
        connect(m_textView, &QTextEdit::textChanged, this, &TTextStylePanelController::updateTextControls);
        connect(m_textView, &QTextEdit::currentCharFormatChanged, this,
                &TTextStylePanelController::updateTextControls);
        connect(m_textView, &QTextEdit::cursorPositionChanged, this,
                &TTextStylePanelController::updateTextControls);
        connect(m_textView, &QTextEdit::selectionChanged, this,
                &TTextStylePanelController::updateTextControls);
    }
}

QTextCharFormat TTextStylePanelController::currentFormat() const {
    const QTextCursor cursor = m_textView->textCursor();
    // A cursor's charFormat is the format of the character before it, hence the +1. For a
    // selection of positions 5 to 9, the cursor stands at 6 and reports the character at 5, the
    // first one selected.
    if (!cursor.hasSelection()) return m_textView->currentCharFormat();
    QTextCursor first(m_textView->document());
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

void TTextStylePanelController::modifyCharacters(const std::function<void(QTextCharFormat&)>& edit) {
    // Selected text is edited run by run, each run keeping its other attributes; with no selection
    // the typing format changes instead, so only text typed next gets the edit.
    if (m_textView->textCursor().hasSelection()) {
        NoteView::modifyRuns(m_textView->document(), m_textView->textCursor().selectionStart(),
                             m_textView->textCursor().selectionEnd(), edit);
    } else {
        QTextCharFormat typing = m_textView->currentCharFormat();
        edit(typing);
        m_textView->setCurrentCharFormat(typing);
    }
    updateTextControls();
}

void TTextStylePanelController::fontChanged() {
    // While updateTextControls is setting the boxes, m_updating makes this ignore them; a family
    // that fontExists cannot find changes nothing.
    if (!m_textView || m_updating) return;
    const QString family = m_fontPopupButton->currentText();
    if (!fontExists(family)) return;
    modifyCharacters([&family](QTextCharFormat& format) { format.setFontFamilies(QStringList{family}); });
}

void TTextStylePanelController::fontSizeChanged() {
    if (!m_textView || m_updating) return;
    bool ok = false;
    // The typed text is trimmed before parsing, so " 14 " gives 14. Non-numbers, zero and negative
    // sizes are dropped, and so is any size while the shown family is not found.
    const int size = m_fontSizeBox->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0 || !fontExists(shownFont(currentFormat()).family())) return;
    modifyCharacters([size](QTextCharFormat& format) { format.setFontPointSize(size); });
}

void TTextStylePanelController::modifyTextStyle(int segment) {
    if (!m_textView) return;
    // The toggle is decided by the first selected character and then applied to the whole
    // selection: a selection that starts bold becomes entirely non-bold even where the rest was
    // plain.
    const QTextCharFormat first = currentFormat();
    switch (segment) {
    case 0: {
        const bool bold = !first.font().bold();
        modifyCharacters([bold](QTextCharFormat& f) { f.setFontWeight(bold ? QFont::Bold : QFont::Normal); });
        break;
    }
    case 1: {
        const bool italic = !first.font().italic();
        modifyCharacters([italic](QTextCharFormat& f) { f.setFontItalic(italic); });
        break;
    }
    case 2: {
        const bool underline = !first.fontUnderline();
        modifyCharacters([underline](QTextCharFormat& f) {
            if (underline) {
                f.setFontUnderline(true);
            } else {
                // Turning underline off clears both properties that can mark it, so neither
                // remains on the run to keep it underlined.
                f.clearProperty(QTextFormat::TextUnderlineStyle);
                f.clearProperty(QTextFormat::FontUnderline);
            }
        });
        break;
    }
    case 3: {
        const bool strike = !first.fontStrikeOut();
        modifyCharacters([strike](QTextCharFormat& f) {
            if (strike)
                f.setFontStrikeOut(true);
            else
                f.clearProperty(QTextFormat::FontStrikeOut);
        });
        break;
    }
    default:
        break;
    }
}

void TTextStylePanelController::applyFont(const QFont& font) {
    if (!m_textView) return;
    modifyCharacters([&font](QTextCharFormat& format) {
        format.setFontFamilies(QStringList{font.family()});
        // QFont gives a point size of -1 when it was set in pixels; then the runs keep their own
        // sizes, while family, weight and italic are always set.
        if (font.pointSizeF() > 0) format.setFontPointSize(font.pointSizeF());
        format.setFontWeight(font.weight());
        format.setFontItalic(font.italic());
    });
}

void TTextStylePanelController::applyTextColor(const QColor& colour) {
    // An invalid colour, such as one from a cancelled picker, leaves the text unchanged.
    if (!m_textView || !colour.isValid()) return;
    modifyCharacters([&colour](QTextCharFormat& format) { format.setForeground(colour); });
}

void TTextStylePanelController::modifyTextAlignment(int segment) {
    if (!m_textView || m_textView->document()->isEmpty()) return;
    // The new paragraph format holds only the alignment, and the cursor applies it to every
    // paragraph the selection touches, or to the caret's paragraph alone.
    QTextBlockFormat paragraph;
    paragraph.setAlignment(alignmentOfSegment(segment));
    m_textView->textCursor().setBlockFormat(paragraph);
    updateTextControls();
}

void TTextStylePanelController::addTextFeature(int segment) {
    if (!m_textView) return;
    QWidget* parent = m_textView->window();
    // The dialog belongs to the text view's window, opens without blocking, and deletes itself
    // when it is closed; the work happens only in the slot connected to accepted.
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    switch (segment) {
    case 0: {
        dialog->setWindowTitle(tr("Table"));
        auto* rows = new QSpinBox(dialog);
        auto* columns = new QSpinBox(dialog);
        // Rows may be 1 to 100 and columns 1 to 20, both starting at 2.
        rows->setRange(1, 100);
        columns->setRange(1, 20);
        rows->setValue(2);
        columns->setValue(2);
        form->addRow(tr("Rows:"), rows);
        form->addRow(tr("Columns:"), columns);
        connect(dialog, &QDialog::accepted, this,
                [this, rows, columns] { insertTable(rows->value(), columns->value()); });
        break;
    }
    case 1: {
        dialog->setWindowTitle(tr("List"));
        auto* markers = new QComboBox(dialog);
        // Each choice stores a marker template that markerText fills in for each paragraph.
        const QList<QPair<QString, QString>> kinds{{tr("Bullets"), QStringLiteral("{disc}")},
                                                   {tr("Hyphens"), QStringLiteral("{hyphen}")},
                                                   {tr("Numbers"), QStringLiteral("{decimal}.")},
                                                   {tr("Letters"), QStringLiteral("{lower-alpha}.")},
                                                   {tr("Capital Letters"), QStringLiteral("{upper-alpha}.")}};
        for (const auto& [title, marker] : kinds) markers->addItem(title, marker);
        form->addRow(tr("Markers:"), markers);
        connect(dialog, &QDialog::accepted, this,
                [this, markers] { insertList(markers->currentData().toString()); });
        break;
    }
    case 2: {
        dialog->setWindowTitle(tr("Link"));
        auto* address = new QLineEdit(dialog);
        // Prefilled with the first selected character's link address; accepting an empty field
        // removes links from the selection.
        address->setText(currentFormat().anchorHref());
        form->addRow(tr("Address:"), address);
        connect(dialog, &QDialog::accepted, this, [this, address] { addLink(address->text().trimmed()); });
        break;
    }
    default:
        // Any other segment builds no dialog, so the unused one is deleted before it is shown.
        delete dialog;
        return;
    }
    form->addRow(buttons);
    dialog->open();
}

void TTextStylePanelController::insertTable(int rows, int columns) {
    if (!m_textView || rows <= 0 || columns <= 0) return;
    // Attributed text holds no tables: the cells become tab-separated rows.
    QStringList lines;
    // Each row is columns-1 tabs with empty cells between them; two rows of three columns give
    // "\t\t\n\t\t".
    for (int r = 0; r < rows; ++r) lines.append(QString(columns - 1, QLatin1Char('\t')));
    QTextCursor cursor = m_textView->textCursor();
    cursor.beginEditBlock();
    // A table started in the middle of a paragraph first gets a paragraph of its own.
    if (!cursor.atBlockStart()) cursor.insertBlock();
    cursor.insertText(lines.join(QLatin1Char('\n')));
    cursor.endEditBlock();
    // The caret is moved after the inserted rows, and the edit block makes the insert a single
    // undo step.
    m_textView->setTextCursor(cursor);
}

namespace {
QString markerText(const QString& format, int number) {
    QString marker = format;
    marker.replace(QStringLiteral("{disc}"), QStringLiteral("\u2022"));
    marker.replace(QStringLiteral("{hyphen}"), QStringLiteral("-"));
    marker.replace(QStringLiteral("{decimal}"), QString::number(number));
    // Letters wrap after 26, so number 27 gives 'a' again; with "{lower-alpha}." and number 3 the
    // marker is "c.".
    const QChar letter = QChar(u'a' + (number - 1) % 26);
    marker.replace(QStringLiteral("{lower-alpha}"), letter);
    marker.replace(QStringLiteral("{upper-alpha}"), letter.toUpper());
    return marker;
}
} // namespace

// Every paragraph from the selection's first to its last gets tab, marker and tab at its start,
// numbered from 1 as one undo step; with three paragraphs and "{decimal}." they get "\t1.\t",
// "\t2.\t" and "\t3.\t".
void TTextStylePanelController::insertList(const QString& marker) {
    if (!m_textView) return;
    const QTextCursor selection = m_textView->textCursor();
    QTextDocument* document = m_textView->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    int number = 1;
    const int last = document->findBlock(selection.selectionEnd()).blockNumber();
    for (int i = document->findBlock(selection.selectionStart()).blockNumber(); i <= last; ++i) {
        // Positions shift with each insert, so each paragraph is found again by number; the
        // numbers stay put because no paragraph break is inserted.
        cursor.setPosition(document->findBlockByNumber(i).position());
        cursor.insertText(QLatin1Char('\t') + markerText(marker, number++) + QLatin1Char('\t'));
    }
    cursor.endEditBlock();
}

void TTextStylePanelController::addLink(const QString& address) {
    if (!m_textView) return;
    // With no selection the address itself is inserted as a linked run in the typing format; an
    // empty address then does nothing.
    if (!m_textView->textCursor().hasSelection()) {
        if (address.isEmpty()) return;
        QTextCharFormat format = m_textView->currentCharFormat();
        format.setAnchor(true);
        format.setAnchorHref(address);
        m_textView->textCursor().insertText(address, format);
        return;
    }
    // With a selection, each run becomes a link to the address, or loses its link and address when
    // the field was left empty.
    NoteView::modifyRuns(m_textView->document(), m_textView->textCursor().selectionStart(),
                         m_textView->textCursor().selectionEnd(), [&address](QTextCharFormat& f) {
                             f.setAnchor(!address.isEmpty());
                             if (address.isEmpty())
                                 f.clearProperty(QTextFormat::AnchorHref);
                             else
                                 f.setAnchorHref(address);
                         });
}

void TTextStylePanelController::updateTextControls() {
    // m_updating makes a nested call return at once and keeps fontChanged and fontSizeChanged from
    // acting on the values set here.
    if (!m_textView || !isViewLoaded() || m_updating) return;
    m_updating = true;
    const QTextCharFormat format = currentFormat();
    const bool rich = m_textView->acceptRichText();
    for (QWidget* control :
         {static_cast<QWidget*>(m_styleSegmentControl), static_cast<QWidget*>(m_alignmentSegmentControl),
          static_cast<QWidget*>(m_featuresSegmentControl), static_cast<QWidget*>(m_fontPopupButton),
          static_cast<QWidget*>(m_fontSizeBox)})
        control->setEnabled(rich);
    for (int i = 0; i < 4; ++i) m_alignmentSegmentControl->setSelected(i, false);
    const QTextBlockFormat paragraph = m_textView->textCursor().blockFormat();
    // A paragraph with no alignment of its own shows as left, segment 0.
    m_alignmentSegmentControl->setSelected(
        paragraph.hasProperty(QTextFormat::BlockAlignment) ? segmentOfAlignment(paragraph.alignment()) : 0,
        true);
    const QFont font = shownFont(format);
    m_styleSegmentControl->setSelected(0, font.bold());
    m_styleSegmentControl->setSelected(1, font.italic());
    const int familyIndex = m_fontPopupButton->findText(font.family());
    // A family missing from the list leaves the box on its previous entry.
    if (familyIndex >= 0) m_fontPopupButton->setCurrentIndex(familyIndex);
    // The size shows truncated, so 10.5 points reads as "10".
    m_fontSizeBox->setEditText(QString::number(static_cast<int>(font.pointSizeF())));
    m_styleSegmentControl->setSelected(2, format.fontUnderline());
    m_styleSegmentControl->setSelected(3, format.fontStrikeOut());
    // Images are set after the selected flags because the selected image depends on them; both
    // groups have four segments, so one loop serves them.
    for (int i = 0; i < 4; ++i) {
        const bool on = m_alignmentSegmentControl->isSelectedForSegment(i);
        m_alignmentSegmentControl->setImage(i, buttonImage(QString::fromLatin1(kAlignmentImages[i]), on));
        const bool styled = m_styleSegmentControl->isSelectedForSegment(i);
        m_styleSegmentControl->setImage(i, buttonImage(QString::fromLatin1(kStyleImages[i]), styled));
    }
    m_updating = false;
}

namespace NoteView {
// Edits every run that meets the range from start up to end, clipped to it, as one undo step.
// Worked example: with start 3 and end 8, a run covering 0 to 5 has only 3 to 5 edited.
void modifyRuns(QTextDocument* document, int start, int end,
                const std::function<void(QTextCharFormat&)>& edit) {
    QTextCursor batch(document);
    batch.beginEditBlock();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = qMax(fragment.position(), start);
            const int to = qMin(fragment.position() + fragment.length(), end);
            if (from >= to) continue;
            QTextCharFormat format = fragment.charFormat();
            edit(format);
            // A run already so makes no undo step of its own.
            if (format == fragment.charFormat()) continue;
            QTextCursor part(document);
            part.setPosition(from);
            part.setPosition(to, QTextCursor::KeepAnchor);
            part.setCharFormat(format);
        }
    }
    batch.endEditBlock();
}

// The first argument is ignored. An empty paragraph, whose length of 1 is only its separator,
// becomes the list's item; otherwise the list starts in a new paragraph.
void InsertEmptyList(const QString& /*unused*/, const QString& text, QTextEdit* textView) {
    if (!textView) return;
    // A new numbered list whose first item holds the text; the list draws its marker, 1.
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDecimal);
    // The empty suffix makes the first marker read "1" rather than Qt's default "1.".
    list.setNumberSuffix(QString());
    QTextCursor cursor = textView->textCursor();
    cursor.beginEditBlock();
    if (cursor.block().length() <= 1)
        cursor.createList(list);
    else
        cursor.insertList(list);
    // The text and the list form one undo step, and the caret ends after the inserted text.
    cursor.insertText(text);
    cursor.endEditBlock();
    textView->setTextCursor(cursor);
}
} // namespace NoteView
