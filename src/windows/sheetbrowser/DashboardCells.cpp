/*
 * Builds the cells of the dashboard's rows, one controller per row. A controller makes its view on
 * first use through loadView: a TDashboardCellView is created, wired back to the controller, and
 * handed to the subclass's awakeFromNib, which adds labels, icons or fields. The view reports
 * pointer entry, pointer exit and resizes to its controller. The controller then shows, hides and
 * places a hover bar of tool buttons at the row's right end, and a file-scope pointer keeps only
 * one bar shown at a time. The group, sheet, folder, task, attachment and search subclasses fill
 * their rows from the model object they were given. They act on it through alerts, the file
 * system, the sheet manager and the shared dashboard controller, which they ask to reload groups
 * afterwards.
 */
#include "DashboardCells.h"

#include "DashboardViewController.h"
#include "SheetBrowserWindowController.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ModelContracts.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/Workspace.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/NSBarItem.h"
#include "toolkit/NSItemBar.h"
#include "utilities/DateUtilities.h"
#include "utilities/widgets/ControlUtilities.h"
#include "windows/rows/LinkURL.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace {
// The shared controller is null until the dashboard controller's awakeFromNib has run and after it
// is destroyed, so every caller here checks the result.
TDashboardViewController* dashboard() {
    return TDashboardViewController::sharedController();
}

// Blocks in a modal critical alert until it is dismissed; the first argument is the headline and
// the second the reason below it.
void showError(const QString& what, const QString& why) {
    Alert alert;
    alert.messageText = what;
    alert.informativeText = why;
    alert.style = Alert::Style::Critical;
    AlertPresenter::shared().runModal(alert);
}

// Installs the view's only layout, so each awakeFromNib calls this once. The 4/2/4/2 margins must
// match the ones mouseExited restores and the left, top and bottom values mouseEntered sets, or a
// row would shift when the pointer passes over it.
QHBoxLayout* rowLayout(QWidget* view) {
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    return layout;
}

// Gives the label its picture when it is first drawn: a style's or a file's icon loads every image
// plugin, which rows under a closed group, as at a start, never need.
class PictureWhenShown : public QObject {
public:
    // Parented to the label, so it is deleted with the label even if the label is never painted;
    // the picture function runs at most once.
    PictureWhenShown(QLabel* label, std::function<QPixmap()> picture)
        : QObject(label), m_picture(std::move(picture)) {
        label->installEventFilter(this);
    }

    // On the first paint the filter takes itself off before setting the pixmap, so the repaint
    // that setPixmap asks for is not caught again. It uses deleteLater because it is still inside
    // its own eventFilter call. Returning false lets that first paint go ahead.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            static_cast<QLabel*>(watched)->setPixmap(m_picture());
            deleteLater();
        }
        return false;
    }

private:
    std::function<QPixmap()> m_picture;
};
} // namespace

// The cell view.

TDashboardCellView::TDashboardCellView(QWidget* parent) : QWidget(parent) {}

TDashboardCellViewController* TDashboardCellView::controller() const {
    return m_controller;
}

void TDashboardCellView::setController(TDashboardCellViewController* controller) {
    m_controller = controller;
}

// Forwards to the controller before the base handling; with no controller (it is held weakly and
// may be gone) the event only reaches QWidget.
void TDashboardCellView::enterEvent(QEnterEvent* event) {
    if (m_controller) m_controller->mouseEntered();
    QWidget::enterEvent(event);
}

void TDashboardCellView::leaveEvent(QEvent* event) {
    if (m_controller) m_controller->mouseExited();
    QWidget::leaveEvent(event);
}

// The base handler runs first so the view already has its new width when updateLayout reads
// view()->width() to pin the bar.
void TDashboardCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_controller) m_controller->updateLayout();
}

// The base controller.

TDashboardCellViewController::TDashboardCellViewController(QObject* parent) : NSViewController(parent) {}

// setController comes before awakeFromNib so pointer events during setup reach the controller. The
// first height comes from the virtual rowHeight, so a task row starts 52 high and the others 24.
// The object name is the subclass's meta-object class name, since metaObject() is virtual.
QWidget* TDashboardCellViewController::loadView() {
    auto* view = new TDashboardCellView;
    view->setObjectName(QString::fromLatin1(metaObject()->className()));
    view->setController(this);
    view->resize(200, rowHeight());
    awakeFromNib(view);
    return view;
}

// Reports false while no outline view is set, so a group built before installCells reaches it
// shows "Show".
bool TDashboardCellViewController::isExpanded() const {
    return m_outlineView && m_outlineView->isItemExpanded(m_rowItem);
}

// Headers and ordinary rows share 11 pt; only the weight differs.
QFont TDashboardCellViewController::headerTextFont() {
    QFont font;
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

QFont TDashboardCellViewController::standardRowTextFont() {
    QFont font;
    font.setPointSizeF(11);
    return font;
}

namespace {
// The row whose bar shows: one at a time, whatever leave a row missed (a fast pointer, a reload).
QPointer<TDashboardCellViewController> g_barShown;
} // namespace

// Rows without a bar (folder, task, search) ignore the pointer. The row that last showed its bar
// is told to exit first, which keeps one bar visible even when its leave event was lost. The right
// margin grows by the bar's width plus 8; a 48-wide bar gives a right margin of 56.
void TDashboardCellViewController::mouseEntered() {
    if (!m_itemBar) return;
    if (g_barShown && g_barShown != this) g_barShown->mouseExited();
    g_barShown = this;
    m_itemBar->show();
    // The row's texts end before the bar (elided there) instead of running under it.
    if (isViewLoaded() && view()->layout())
        view()->layout()->setContentsMargins(4, 2, m_itemBar->width() + 8, 2);
}

// When the keyboard focus is inside the bar, nothing happens: the bar stays and so does the wider
// margin. The shared pointer is cleared only when it names this row, so a later entry elsewhere
// does not hide the wrong bar.
void TDashboardCellViewController::mouseExited() {
    // The bar the keys are in stays.
    if (!m_itemBar || m_itemBar->isAncestorOf(QApplication::focusWidget())) return;
    if (g_barShown == this) g_barShown = nullptr;
    m_itemBar->hide();
    if (isViewLoaded() && view()->layout()) view()->layout()->setContentsMargins(4, 2, 4, 2);
}

// Moves only the bar's x so that it ends 4 px from the right edge. In a 200-wide view with a
// 48-wide bar the new x is 200 - (48 + 4) = 148; y, width and height are kept.
void TDashboardCellViewController::updateLayout() {
    if (!m_itemBar || !isViewLoaded()) return;
    QRect frame = m_itemBar->geometry();
    frame.moveLeft(view()->width() - (frame.width() + 4));
    m_itemBar->setGeometry(frame);
}

// Must run from awakeFromNib, after the row's layout exists. The bar is a child of the view but
// lies outside its layout. It starts hidden and at zero width until the subclass's updateItemBar
// fills it, and then updateLayout pins it to the right.
void TDashboardCellViewController::setUpItemBar(TDashboardCellView* view) {
    m_itemBar = new NSItemBar(view);
    // The bar lies over the row's text at its right end; the text must not show through it.
    m_itemBar->setAutoFillBackground(true);
    m_itemBar->setGeometry(0, 0, 0, kRowHeight);
    m_itemBar->hide();
    m_itemBar->setAnimationDuration(0);
    m_itemBar->setResizeToWidth(true);
    // A bar kept for the keys goes once they leave it, unless its row is still the one shown.
    // (The view and its bar may go before the controller, or after it.)
    const QPointer<NSItemBar> bar(m_itemBar);
    // The bar is held through a QPointer because it may already be gone when focus changes. Giving
    // this as context drops the connection once the controller is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this, bar](QWidget* before, QWidget* now) {
        if (bar && bar->isVisible() && bar->isAncestorOf(before) && !bar->isAncestorOf(now) &&
            g_barShown != this)
            mouseExited();
    });
    updateItemBar();
    updateLayout();
}

// The buttons are 4 px shorter than a standard row (24 - 4 = 20), and 24 wide unless a width is
// given. They have no parent until fillBar or the caller places them.
QToolButton* TDashboardCellViewController::makeButton(const QString& text, const QString& toolTip,
                                                      int width) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setFixedSize(width, kRowHeight - 4);
    return button;
}

// The result is always an ElidedLabel, and updateDate's cast of the status label depends on this.
QLabel* TDashboardCellViewController::makeLabel(QWidget* parent, const QString& text, const QFont& font,
                                                QPalette::ColorRole role) {
    // Cut with an ellipsis where the column is too narrow ("Due 14 Dec 20…", never "Due 14 Dec 202").
    auto* label = new ElidedLabel(text, parent);
    label->setFont(font);
    label->setForegroundRole(role);
    // A dimmer role (the headers' and the card names' grey) still reads on the browser in every scheme.
    label->setMinimumContrast(4.5);
    return label;
}

namespace {
// Sets the buttons as the bar's items and arranges it.
void fillBar(NSItemBar* bar, const QList<QToolButton*>& buttons) {
    QList<NSBarItem*> items;
    for (QToolButton* button : buttons) {
        NSBarItem* item = NSBarItem::initWithView(button);
        item->setWidth(button->width());
        items.append(item);
    }
    bar->setItems(items);
    bar->arrangeItems();
}
} // namespace

// Group rows.

TDashboardGroupCellViewController::TDashboardGroupCellViewController(TDashboardGroupRowItem* group)
    : m_group(group) {}

// The title is upper-cased here and in accessibleText, so the screen and the accessible name read
// alike.
void TDashboardGroupCellViewController::awakeFromNib(TDashboardCellView* view) {
    m_textField = makeLabel(view, m_group->GetTitle().toUpper(), headerTextFont(), QPalette::PlaceholderText);
    rowLayout(view)->addWidget(m_textField, 1);
    setUpItemBar(view);
}

QString TDashboardGroupCellViewController::accessibleText() const {
    return m_group->GetTitle().toUpper();
}

// Builds all three buttons again on each call, and m_toggleButton then points at the newest one.
// The toggle's label is read from isExpanded at this moment, so this must run again after each
// expand or collapse, which toggleState and itemDidExpand/itemDidCollapse do.
void TDashboardGroupCellViewController::updateItemBar() {
    QToolButton* action = makeButton(QStringLiteral("\u2699"), QStringLiteral("Actions"));
    QToolButton* add = makeButton(QStringLiteral("+"), QStringLiteral("New Folder"));
    connect(add, &QToolButton::clicked, this, [this] { addFolder(); });
    m_toggleButton =
        makeButton(isExpanded() ? QStringLiteral("Hide") : QStringLiteral("Show"), QString(), 46);
    QFont bold = m_toggleButton->font();
    bold.setBold(true);
    bold.setPointSizeF(11);
    m_toggleButton->setFont(bold);
    connect(m_toggleButton, &QToolButton::clicked, this, [this] { toggleState(); });
    fillBar(m_itemBar, {action, add, m_toggleButton});
}

// Without an outline view nothing changes. Expanding or collapsing also emits the view's signal,
// which reaches itemDidExpand or itemDidCollapse and rebuilds the bar again, so the label follows
// whichever way the state was changed.
void TDashboardGroupCellViewController::toggleState() {
    if (!outlineView()) return;
    if (isExpanded())
        outlineView()->collapseItem(m_group);
    else
        outlineView()->expandItem(m_group);
    updateItemBar();
}

// The checks run in order and only the first failing reason is shown. A missing sheet folder comes
// before an existing "Untitled", which comes before a failed mkdir. A second click after a success
// therefore reports that "Untitled" already exists.
void TDashboardGroupCellViewController::addFolder() {
    TDashboardViewController* shared = dashboard();
    const QString folder = shared ? shared->sheetFolderPath() : QString();
    const QString path = QDir(folder).filePath(QStringLiteral("Untitled"));
    QString why;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        why = QStringLiteral("the sheet folder does not exist");
    else if (QFileInfo::exists(path))
        why = QStringLiteral("an item named \u201cUntitled\u201d already exists");
    else if (!QDir(folder).mkdir(QStringLiteral("Untitled")))
        why = QStringLiteral("the folder could not be created");
    if (!why.isEmpty()) {
        showError(QStringLiteral("The folder \u201cUntitled\u201d could not be made."), why);
        return;
    }
    // Here the shared controller is non-null: with no controller the folder string is empty, and
    // the empty-folder check has already returned. The reload is queued so the tree changes after
    // the click handler returns.
    shared->reloadGroupLater(TDashboardViewController::kSheets);
}

// Sheet rows.

TDashboardSheetCellViewController::TDashboardSheetCellViewController(TSheet* sheet)
    : m_sheet(Ref<TSheet>::retain(sheet)) {}

TDashboardSheetCellViewController::~TDashboardSheetCellViewController() = default;

// The preview is optional; without one the 20x20 slot stays empty but keeps its place in the
// layout.
void TDashboardSheetCellViewController::awakeFromNib(TDashboardCellView* view) {
    auto* image = new QLabel(view);
    image->setFixedSize(20, 20);
    const QImage preview = m_sheet->GetPreviewImage();
    if (!preview.isNull()) {
        // In the screen's pixels, sharp at any scale.
        const double scale = view->devicePixelRatioF();
        // Scaled in device pixels with the aspect kept: a 400x200 preview on a screen of ratio 2
        // becomes 40x20 pixels. The ratio is then set on it so it draws 20x10 in layout units.
        QImage icon = preview.scaled(QSize(20, 20) * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon.setDevicePixelRatio(scale);
        image->setPixmap(QPixmap::fromImage(icon));
    }
    m_labelField = makeLabel(view, m_sheet->GetTitle(), standardRowTextFont());
    QHBoxLayout* layout = rowLayout(view);
    layout->addWidget(image);
    layout->addWidget(m_labelField, 1);
    setUpItemBar(view);
}

QString TDashboardSheetCellViewController::accessibleText() const {
    return m_sheet->GetTitle();
}

// The delete and favourite buttons are not auto-raised, so their frames show.
void TDashboardSheetCellViewController::updateItemBar() {
    QToolButton* remove = makeButton(QStringLiteral("\u2212"), QStringLiteral("Delete Sheet"));
    remove->setAutoRaise(false);
    connect(remove, &QToolButton::clicked, this, [this] { deleteSheet(); });
    m_favoriteButton = makeButton(QString(), QStringLiteral("Favorite"));
    m_favoriteButton->setAutoRaise(false);
    connect(m_favoriteButton, &QToolButton::clicked, this, [this] { toggleFavorite(); });
    updateFavoriteButton();
    fillBar(m_itemBar, {remove, m_favoriteButton});
}

// Called before the button is placed in the bar. It reads IsFavorite from the model rather than
// from the button, so text and object name both follow the sheet even after another row changed
// it.
void TDashboardSheetCellViewController::updateFavoriteButton() {
    if (!m_favoriteButton) return;
    m_favoriteButton->setText(m_sheet->IsFavorite() ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    m_favoriteButton->setObjectName(m_sheet->IsFavorite() ? QStringLiteral("FavoriteTemplate")
                                                          : QStringLiteral("ImportantTemplate"));
}

// The model is changed first, then this row's star, then a reload of the favourites group is
// queued. This row may itself be in that group, so the rebuild waits until the click has returned.
void TDashboardSheetCellViewController::toggleFavorite() {
    m_sheet->SetFavorite(!m_sheet->IsFavorite());
    updateFavoriteButton();
    if (TDashboardViewController* shared = dashboard())
        shared->reloadGroupLater(TDashboardViewController::kFavorites);
}

void TDashboardSheetCellViewController::deleteSheet() {
    // The question runs its own loop, in which the rows may be built again and this one go: from
    // here on only the sheet is used.
    const Ref<TSheet> sheet = m_sheet;
    // Only the first button (OK) goes on; Cancel or closing the alert leaves everything as it was.
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    alert.messageText = QStringLiteral("Delete the sheet \"%1\"?").arg(sheet->GetTitle());
    alert.informativeText =
        QStringLiteral("The sheet will be moved to the trash and can be recovered later.");
    if (AlertPresenter::shared().runModal(alert) != NSAlertFirstButtonReturn) return;

    // The sheet's files go first, the active sheet closed without writing into them: when they
    // cannot be trashed, nothing else changes.
    if (!SheetBrowserWindowController::trashSheets(sheet->GetPath(), sheet->GetTitle(), {sheet.get()}))
        return;
    // The sheet browser reloads at once and the dashboard later; without a shared controller
    // neither reloads, though the sheet was trashed.
    if (TDashboardViewController* shared = dashboard()) {
        if (TSheetBrowserWindowController* browser = shared->sheetBrowser()) browser->reload();
        shared->reloadLater();
    }
}

// Folder rows.

TDashboardFolderCellViewController::TDashboardFolderCellViewController(const QString& path) : m_path(path) {
    // Folder rows are draggable; the model gives drag flags and mime data only to rows marked this
    // way.
    setDraggable(true);
}

// Folder rows have no hover bar; their name is an editable field instead of a label.
void TDashboardFolderCellViewController::awakeFromNib(TDashboardCellView* view) {
    auto* image = new QLabel(view);
    image->setFixedSize(16, 16);
    // Draws the style's folder icon at 16x16 on the label's first paint.
    new PictureWhenShown(image,
                         [image] { return image->style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16); });
    m_labelField = new QLineEdit(QFileInfo(m_path).fileName(), view);
    m_labelField->setAccessibleName(QStringLiteral("File"));
    m_labelField->setFont(standardRowTextFont());
    m_labelField->setFrame(false);
    // A transparent base lets the row's background show through the borderless field.
    QPalette palette = m_labelField->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_labelField->setPalette(palette);
    // Return or leaving the field sends the text to titleChanged. Unchanged text returns at once,
    // so a repeated signal does nothing.
    connect(m_labelField, &QLineEdit::editingFinished, this, [this] { titleChanged(m_labelField->text()); });
    QHBoxLayout* layout = rowLayout(view);
    layout->addWidget(image);
    layout->addWidget(m_labelField, 1);
}

QString TDashboardFolderCellViewController::accessibleText() const {
    return QFileInfo(m_path).fileName();
}

// Leading and trailing spaces are dropped. Text equal to the current name counts as success with
// no change.
bool TDashboardFolderCellViewController::titleChanged(const QString& edited) {
    const QFileInfo old(m_path);
    const QString name = edited.trimmed();
    if (name == old.fileName()) return true;
    // These names are refused before any file is touched, and the field is reset to the old name.
    const bool unsafe = name.isEmpty() || name.startsWith(QLatin1Char('.')) ||
                        name.contains(QLatin1Char('/')) || name.contains(QChar(0));
    if (unsafe) {
        if (m_labelField) m_labelField->setText(old.fileName());
        showError(QStringLiteral("The folder \u201c%1\u201d could not be renamed.").arg(old.fileName()),
                  QStringLiteral("the name \u201c%1\u201d cannot be used").arg(edited));
        return false;
    }
    // The new name stays in the folder's parent directory; old.dir() is that parent.
    QString newPath = old.dir().filePath(name);
    const QString extension = old.suffix();
    // The old suffix is kept unless the user typed it. Renaming "Work.v2" to "Old" gives "Old.v2",
    // and typing "Old.v2" also gives "Old.v2". A folder without a dot keeps the name as typed.
    if (!extension.isEmpty() && !name.endsWith(QLatin1Char('.') + extension))
        newPath += QLatin1Char('.') + extension;
    Diagnostics::line(QStringLiteral("move ") + m_path + QStringLiteral(" to ") + newPath);
    QString why;
    // An existing item at the target is refused rather than replaced. A failed rename also
    // restores the field and shows the alert.
    if (QFileInfo::exists(newPath))
        why = QStringLiteral("an item with that name already exists");
    else if (!QDir().rename(m_path, newPath))
        why = QStringLiteral("the folder could not be moved");
    if (!why.isEmpty()) {
        Diagnostics::line(why);
        if (m_labelField) m_labelField->setText(old.fileName());
        showError(QStringLiteral("The folder \u201c%1\u201d could not be renamed.").arg(old.fileName()), why);
        return false;
    }
    // The registered sheets inside the folder follow it.
    const QString prefix = m_path + QLatin1Char('/');
    for (TObject* object : *TSheetManager::SharedManager()->GetSheets()) {
        auto* sheet = static_cast<TSheet*>(object);
        if (sheet->GetPath().startsWith(prefix))
            sheet->SetPath(newPath + sheet->GetPath().mid(m_path.size()));
    }
    // The row now stands for the new path, so a later rename starts from it.
    m_path = newPath;
    if (m_labelField) m_labelField->setText(QFileInfo(newPath).fileName());
    return true;
}

// Task rows.

TDashboardTaskCellViewController::TDashboardTaskCellViewController(TTask* task, TJobslate* card)
    : m_task(Ref<TTask>::retain(task)), m_card(Ref<TJobslate>::retain(card)) {}

TDashboardTaskCellViewController::~TDashboardTaskCellViewController() = default;

// Task rows have no hover bar; the go-to button is a fixed child in the row's layout.
void TDashboardTaskCellViewController::awakeFromNib(TDashboardCellView* view) {
    auto* gotoButton = makeButton(QStringLiteral("\u276F"), QStringLiteral("Show the Task"));
    gotoButton->setParent(view);
    connect(gotoButton, &QToolButton::clicked, this, [this] { gotoEvent(); });
    m_textField = makeLabel(view, m_task->GetPlainText(), standardRowTextFont());
    // makeLabel always makes an ElidedLabel, which this cast and the one in updateDate rely on.
    // The status is set in updateDate below, after the field is stored.
    auto* status = static_cast<ElidedLabel*>(makeLabel(view, QString(), headerTextFont()));
    // The due time is what the row is for: a "Due …" too long for the row loses words before it (see
    // updateDate); the task's text and the card's name give way at their ends.
    m_statusField = status;
    m_labelField = makeLabel(view, QStringLiteral("In \"%1\"").arg(m_card->GetTitle()), standardRowTextFont(),
                             QPalette::PlaceholderText);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_textField);
    column->addWidget(m_statusField);
    column->addWidget(m_labelField);
    QHBoxLayout* layout = rowLayout(view);
    layout->addLayout(column, 1);
    layout->addWidget(gotoButton);
    updateDate();
}

// With an invalid due date or no status field, the status label stays empty. The clock time is
// shown only for today and tomorrow.
void TDashboardTaskCellViewController::updateDate() {
    const QDateTime due = m_task->GetDueDate();
    if (!due.isValid() || !m_statusField) return;
    const bool withTime = DateUtilities::isToday(due) || DateUtilities::isTomorrow(due);
    const QString text =
        DateUtilities::dateString(due, DateUtilities::kShortStyle,
                                  withTime ? DateUtilities::kShortStyle : DateUtilities::kNoStyle, true);
    if (text.isEmpty()) return;
    // Too narrow, it drops "Due ", then "at"; only then is the day cut, the time kept whole.
    QStringList shorter{text};
    qsizetype keptEnd = 0;
    if (withTime) {
        const QString day =
            DateUtilities::dateString(due, DateUtilities::kShortStyle, DateUtilities::kNoStyle, true);
        const QString time =
            DateUtilities::dateString(due, DateUtilities::kNoStyle, DateUtilities::kShortStyle, true);
        shorter << day + QLatin1Char(' ') + time;
        // keptEnd counts the time and the space before it, so they are never cut: a 5-character
        // time gives 6.
        keptEnd = time.size() + 1;
    }
    static_cast<ElidedLabel*>(m_statusField)->setText(QStringLiteral("Due ") + text, shorter, keptEnd);
}

QString TDashboardTaskCellViewController::accessibleText() const {
    return m_task->GetPlainText();
}

// The link is the program's own scheme followed by "goto?item=" and the task's UUID. It is logged
// before it is opened.
void TDashboardTaskCellViewController::gotoEvent() {
    const QString link = URISchemeProtocol() + QStringLiteral("goto?item=%1").arg(m_task->GetUUID());
    Diagnostics::line(link);
    LinkURL::open(QUrl(link));
}

// Attachment rows.

TDashboardAttachmentCellViewController::TDashboardAttachmentCellViewController(TAttachment* attachment)
    : m_attachment(Ref<TAttachment>::retain(attachment)) {}

TDashboardAttachmentCellViewController::~TDashboardAttachmentCellViewController() = default;

// The icon and text are set only for file and URL attachments; any other kind shows an empty row
// with its reveal button.
void TDashboardAttachmentCellViewController::awakeFromNib(TDashboardCellView* view) {
    m_imageView = new QLabel(view);
    m_imageView->setFixedSize(16, 16);
    m_textField = makeLabel(view, QString(), standardRowTextFont());
    if (m_attachment->IsMember(TFileAttachment::StaticClass())) {
        const QString path = static_cast<TFileAttachment*>(m_attachment.get())->GetPath();
        // The path is copied into the lambda, so the icon does not depend on the attachment at
        // paint time.
        new PictureWhenShown(m_imageView,
                             [path] { return QFileIconProvider().icon(QFileInfo(path)).pixmap(16, 16); });
        m_textField->setText(m_attachment->GetPlainText());
    } else if (m_attachment->IsMember(TURLAttachment::StaticClass())) {
        // The label is captured directly; the filter is the label's child, so the label is still
        // alive whenever the lambda runs.
        new PictureWhenShown(m_imageView, [label = m_imageView] {
            return label->style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16);
        });
        m_textField->setText(m_attachment->GetPlainText());
    }
    QHBoxLayout* layout = rowLayout(view);
    layout->addWidget(m_imageView);
    layout->addWidget(m_textField, 1);
    setUpItemBar(view);
}

// One button, whose action depends on the attachment's kind in reveal.
void TDashboardAttachmentCellViewController::updateItemBar() {
    QToolButton* reveal = makeButton(QStringLiteral("\u2192"), QStringLiteral("Show"));
    connect(reveal, &QToolButton::clicked, this, [this] { this->reveal(); });
    fillBar(m_itemBar, {reveal});
}

QString TDashboardAttachmentCellViewController::accessibleText() const {
    return m_attachment->GetPlainText();
}

// A file attachment with an empty path does nothing. A URL attachment is handed to the platform to
// open.
void TDashboardAttachmentCellViewController::reveal() {
    if (m_attachment->IsMember(TFileAttachment::StaticClass())) {
        const QString path = static_cast<TFileAttachment*>(m_attachment.get())->GetPath();
        if (!path.isEmpty()) Workspace::shared().selectFile(path);
    } else if (m_attachment->IsMember(TURLAttachment::StaticClass())) {
        Workspace::shared().openURL(static_cast<TURLAttachment*>(m_attachment.get())->GetURL());
    }
}

// The search row.

TDashboardFilterCellViewController::TDashboardFilterCellViewController()
    : m_recentSearches{QStringLiteral("a"), QStringLiteral("b")} {}

// The completer is parented to the field and offers the recent searches as they stand when the row
// is built.
void TDashboardFilterCellViewController::awakeFromNib(TDashboardCellView* view) {
    m_searchField = new QLineEdit(view);
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setAccessibleName(QStringLiteral("Search"));
    SearchFieldUtilities::addClearButtonWithFirstText(m_searchField);
    m_searchField->setCompleter(new QCompleter(m_recentSearches, m_searchField));
    rowLayout(view)->addWidget(m_searchField, 1);
}
