/*
 * Draws the sheet browser's rows: a list-selection gradient, the rounded background of a preview
 * cell, and the row controllers that fill a row with a preview image and a title field. The
 * factory picks a controller by the item's class and the list flag. Each controller builds its
 * view in loadView, styles it in awakeFromNib and listens for the end of a title edit to rename
 * the item. TSheetTableRowView holds a controller's view, shifts it right by the indentation, puts
 * the disclosure button in the gap and paints selection and drop frames.
 */
#include "SheetBrowserRows.h"

#include "SheetBrowserWindowController.h"
#include "model/SheetManager.h"
#include "platform/NotificationCenter.h"
#include "toolkit/NSLabelField.h"
#include "utilities/NSDrawingThemes.h"
#include "windows/rows/DisclosureButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Adds amount to each red, green and blue channel in the 0 to 1 range and clamps each, keeping
// alpha; for example, red 0.95 lightened by 0.1 gives 1.0, not 1.05.
QColor adjusted(const QColor& colour, double amount) {
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(clamp(colour.redF() + amount)), float(clamp(colour.greenF() + amount)),
                            float(clamp(colour.blueF() + amount)), colour.alphaF());
}

// Painted only under selected rows in list mode.
const QColor kListSelectionColour(11, 91, 221);

} // namespace

void DrawListSelection(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.save();
    // The colour's alpha becomes the painter's opacity and the gradient is built from an opaque
    // copy, so the gradient, the edge lines and the shade all fade by the same amount.
    painter.setOpacity(colour.alphaF());
    QColor opaque = colour;
    opaque.setAlphaF(1.0);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, adjusted(opaque, 0.1));
    gradient.setColorAt(1, adjusted(opaque, -0.1));
    painter.fillRect(rect, gradient);
    const QColor line(0, 0, 0, 128);
    // One-pixel lines at the top edge and one pixel above the bottom edge.
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), line);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), line);
    // Shades the lower half; for a row 24 high at top 0 this covers y 12 to 24.
    painter.fillRect(QRectF(rect.left(), rect.center().y(), rect.width(), rect.height() / 2),
                     QColor(0, 0, 0, 26));
    painter.restore();
}

// TSheetCellView

TSheetCellView::TSheetCellView(QWidget* parent) : QWidget(parent) {}

// False with no browser, no selected item or no view representation; otherwise true only when the
// selected item's controller owns this very view.
bool TSheetCellView::isSelected() const {
    if (!m_browser) return false;
    TSheetManagerItem* selected = m_browser->selectedItem();
    const auto* controller =
        selected ? static_cast<TSheetCellViewController*>(selected->GetViewRepresentation()) : nullptr;
    return controller && controller->cellView() == this;
}

// The rounded rectangle is inset by half-pixel offsets so its one-pixel outline falls on pixel
// centres; at 208 by 92 it spans 4.5, 2.5 to 203.5, 89.5. The selected image has a lighter fill
// and a stronger outline.
QImage TSheetCellView::cellImage(bool selected, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(4.5, 2.5, size.width() - 9, size.height() - 5), 6, 6);
    painter.fillPath(path, selected ? QColor(255, 255, 255, 90) : QColor(0, 0, 0, 40));
    painter.setPen(QPen(selected ? QColor(255, 255, 255, 200) : QColor(255, 255, 255, 60), 1));
    painter.drawPath(path);
    return image;
}

void TSheetCellView::paintEvent(QPaintEvent*) {
    // In list mode the row view paints the selection, so the cell draws nothing.
    if (!m_browser || m_browser->isList()) return;
    QPainter painter(this);
    // A cell inside a group is narrower by its indentation.
    painter.drawImage(QPointF(0, 0), cellImage(isSelected(), QSize(width(), 92)));
}

// TSheetCellViewController

TSheetCellViewController::TSheetCellViewController(TSheetManagerItem* item,
                                                   SheetBrowserWindowController* browser)
    : m_item(item), m_browser(browser) {}

TSheetCellViewController::~TSheetCellViewController() {
    // Drops the title-edit observer added in awakeFromNib, whose lambda captures this.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TSheetCellViewController::detach() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // With the observer gone and the item null, titleChanged and awakeFromNib return early.
    m_item = nullptr;
}

void TSheetCellViewController::makeContentView() {
    m_contentView = new TSheetCellView;
    m_contentView->setBrowser(m_browser);
    // rowHeight is virtual, so the view is 96 high for a cell, 24 for a list line or group and 9
    // for a separator.
    m_contentView->setFixedHeight(rowHeight());
}

QWidget* TSheetCellViewController::loadView() {
    makeContentView();
    // The preview centred over the title, both across the cell's width.
    auto* layout = new QVBoxLayout(m_contentView);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    m_imageView = new QLabel;
    m_imageView->setFixedSize(100, 62);
    m_imageView->setScaledContents(true);
    m_labelField = new NSLabelField;
    m_labelField->setAccessibleName(QStringLiteral("Sheet Title"));
    m_labelField->setFixedHeight(20);
    layout->addWidget(m_imageView, 0, Qt::AlignHCenter);
    layout->addWidget(m_labelField);
    // Called only after the label and image exist, since it styles them.
    awakeFromNib();
    return m_contentView;
}

void TSheetCellViewController::awakeFromNib() {
    if (!m_item) return;
    // setPreviewImage does nothing if no image view was made.
    setPreviewImage(m_item->GetImage());
    if (!m_labelField) return;
    QFont font = m_labelField->font();
    font.setBold(true);
    font.setPointSizeF(12);
    m_labelField->setFont(font);
    QPalette palette = m_labelField->palette();
    palette.setColor(QPalette::Text, Qt::white);
    m_labelField->setPalette(palette);
    m_labelField->setAlignment(Qt::AlignCenter);
    m_labelField->setText(m_item->GetTitle());
    m_labelField->setAcceptDrops(false);
    // The observer reacts only to notifications sent by this controller's own label field.
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kNSLabelFieldDidResignActiveNotification), m_labelField,
        [this](const Notification&) { titleChanged(); });
}

void TSheetCellViewController::setPreviewImage(const QImage& image) {
    if (m_imageView) m_imageView->setPixmap(QPixmap::fromImage(image));
}

void TSheetCellViewController::editTitle() {
    view();
    // Returns when no label field exists, as for a separator.
    if (!m_labelField) return;
    m_labelField->makeFirstResponder();
    // Typing replaces the name.
    m_labelField->selectAll();
}

QRectF TSheetCellViewController::scaledRectForWindow(const QRectF& windowFrame,
                                                     const QRectF& screenFrame) const {
    // An empty screen frame would make the scale factors divide by zero, so an empty rectangle
    // comes back instead.
    if (!m_imageView || screenFrame.isEmpty()) return {};
    // Example: a 1920 by 1080 screen at x 1920 and a 100 by 62 preview give sx about 0.052 and sy
    // about 0.057; a 960 by 540 window at 2880, 540 maps to 50, 31, 50, 31.
    const double sx = m_imageView->width() / screenFrame.width();
    const double sy = m_imageView->height() / screenFrame.height();
    // The window's place on its own screen, so a window on a second monitor lands in the preview too.
    const QRectF inPreview((windowFrame.x() - screenFrame.x()) * sx, (windowFrame.y() - screenFrame.y()) * sy,
                           windowFrame.width() * sx, windowFrame.height() * sy);
    // Shifts from preview-local to global coordinates by the preview's top-left on screen.
    return inPreview.translated(m_imageView->mapToGlobal(QPoint(0, 0)));
}

void TSheetCellViewController::titleChanged() {
    if (!m_labelField || !m_browser || !m_item) return;
    // When the browser refuses the name, the field goes back to the item's current title.
    if (!m_browser->renameItem(m_item, m_labelField->text())) m_labelField->setText(m_item->GetTitle());
}

// List, group and separator rows

QWidget* TSheetListViewController::loadView() {
    makeContentView();
    auto* layout = new QHBoxLayout(m_contentView);
    layout->setContentsMargins(6, 2, 6, 2);
    m_imageView = new QLabel;
    m_imageView->setFixedSize(18, 18);
    m_imageView->setScaledContents(true);
    m_labelField = new NSLabelField;
    m_labelField->setAccessibleName(QStringLiteral("Sheet Title"));
    layout->addWidget(m_imageView);
    // Stretch 1 lets the title take all the width the 18 by 18 icon leaves.
    layout->addWidget(m_labelField, 1);
    awakeFromNib();
    return m_contentView;
}

void TSheetListViewController::awakeFromNib() {
    TSheetCellViewController::awakeFromNib();
    // Runs after the base class centres the title, so the left alignment wins.
    m_labelField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QWidget* TSheetSeperatorViewController::loadView() {
    makeContentView();
    auto* line = new QWidget(m_contentView);
    line->setGeometry(8, 4, 192, 1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 60);"));
    return m_contentView;
}

TSheetCellViewController* makeSheetRowController(TSheetManagerItem* item, bool list,
                                                 SheetBrowserWindowController* browser) {
    // Separators and groups are tested before the list flag, so a group gets its group controller
    // even in cell mode.
    if (MemberOfClass(item, TSheetManagerSeperatorItem::StaticClass()))
        return new TSheetSeperatorViewController(item, browser);
    if (MemberOfClass(item, TSheetManagerGroupItem::StaticClass()))
        return new TSheetGroupViewController(item, browser);
    if (list) return new TSheetListViewController(item, browser);
    return new TSheetCellViewController(item, browser);
}

// TSheetTableRowView

TSheetTableRowView::TSheetTableRowView(qint32 mode, QWidget* parent) : QWidget(parent), m_mode(mode) {}

TSheetTableRowView* TSheetTableRowView::viewWithMode(qint32 mode, QWidget* parent) {
    return new TSheetTableRowView(mode, parent);
}

void TSheetTableRowView::setSelected(bool selected) {
    // Unchanged state triggers no repaint.
    if (selected == m_selected) return;
    m_selected = selected;
    QWidget::update();
    // The content is repainted too, since a preview cell draws its own selected look.
    if (m_content) m_content->update();
}

void TSheetTableRowView::setDropTarget(bool target) {
    if (target == m_dropTarget) return;
    m_dropTarget = target;
    QWidget::update();
}

QImage TSheetTableRowView::disclosureArrowImage(bool expanded) {
    QImage image(kIndentationPerLevel, kIndentationPerLevel, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow fills an 8 by 8 square centred in the 16 by 16 image.
    const QRectF area(4, 4, 8, 8);
    QPainterPath arrow = NSDrawingThemes::NSDisclosureTrianglePath(area);
    // Pointing down when open, to the right when closed.
    if (!expanded) {
        QTransform turn;
        // Rotates about the square's centre so the turned arrow stays in place.
        turn.translate(area.center().x(), area.center().y())
            .rotate(-90)
            .translate(-area.center().x(), -area.center().y());
        arrow = turn.map(arrow);
    }
    painter.fillPath(arrow, QColor(255, 255, 255, 220));
    return image;
}

void TSheetTableRowView::setContent(QWidget* view) {
    m_content = view;
    // Passing null only forgets the current content; it is not reparented or hidden.
    if (!view) return;
    view->setParent(this);
    layoutContent();
    view->show();
}

void TSheetTableRowView::setIndentation(int indentation) {
    // Negative values are clamped to 0.
    m_indentation = std::max(0, indentation);
    layoutContent();
}

DisclosureButton* TSheetTableRowView::makeDisclosureButton(bool expanded) {
    // The button is made once and reused on later calls; only its checked state changes.
    if (!m_disclosureButton) {
        m_disclosureButton = new DisclosureButton(this);
        m_disclosureButton->setImages(disclosureArrowImage(false), disclosureArrowImage(true));
        m_disclosureButton->setAccessibleName(QStringLiteral("Show Sheets in Group"));
    }
    m_disclosureButton->setChecked(expanded);
    layoutContent();
    m_disclosureButton->show();
    return m_disclosureButton;
}

void TSheetTableRowView::layoutContent() {
    // Example: indentation 32, height 24 puts the content from x 32 and the button at 16, 4, 16 by
    // 16; at indentation 0 the button lies left of the row.
    if (m_content) m_content->setGeometry(rect().adjusted(m_indentation, 0, 0, 0));
    if (m_disclosureButton) {
        const int size = kIndentationPerLevel;
        m_disclosureButton->setGeometry(m_indentation - size, (height() - size) / 2, size, size);
    }
}

void TSheetTableRowView::resizeEvent(QResizeEvent*) {
    layoutContent();
}

void TSheetTableRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The selection is drawn only in list mode; in cell mode the cell paints its own.
    if (m_mode == List && m_selected) DrawListSelection(painter, rect(), kListSelectionColour);
    if (m_dropTarget) {
        painter.setPen(QPen(Qt::white, 2));
        // Inset by 1 so the 2-pixel pen stays inside the row.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
