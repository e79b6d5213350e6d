/*
 * A single tool window previews the data source's current item. showCurrentItem asks kindOf what
 * the item's URL is, then either reads an image or the start of a text file into one of two
 * stacked pages, or hands the URL to the platform workspace and hides. The source and the
 * controller's object are held through QPointer, so a deleted one reads as null.
 * makeKeyAndOrderFront first lets the window's controller take control, and closeEvent gives
 * control back. The arrow keys move the index through setCurrentPreviewItemIndex, which redraws
 * only while the window is visible.
 */
#include "QuickLookPreview.h"

#include "platform/Workspace.h"
#include "windows/cardwindow/GenericCardWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Created by shared() and never deleted; exists() tests it without creating it.
QuickLookPreview* g_shared = nullptr;
// The largest size an image is scaled to, and the window's size for text.
const QSize kLargest(800, 600);
} // namespace

QString QuickLookDataSource::previewItemTitle(qint64 index) {
    return previewItemURL(index).fileName();
}

QuickLookPreview* QuickLookPreview::shared() {
    if (!g_shared) g_shared = new QuickLookPreview; // kept until exit
    return g_shared;
}

bool QuickLookPreview::exists() {
    return g_shared != nullptr;
}

QuickLookPreview::QuickLookPreview() : QWidget(nullptr, Qt::Tool) {
    // Closing this window never counts toward quitting the application when it is the last one
    // open.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_pages = new QStackedWidget(this);
    m_imageLabel = new QLabel(m_pages);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_textView = new QPlainTextEdit(m_pages);
    m_textView->setReadOnly(true);
    m_pages->addWidget(m_imageLabel);
    m_pages->addWidget(m_textView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // The starting size, kept only until an item sets its own.
    resize(480, 360);
}

// The checks run in order. An invalid or empty URL is None, and so is a local path that is not
// there. A non-local URL is External, as is a local entry that is not a plain file. A file
// QImageReader can read is Image, one whose MIME type inherits text/plain is Text, and anything
// else is External.
QuickLookPreview::Kind QuickLookPreview::kindOf(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return Kind::None;
    if (!url.isLocalFile()) return Kind::External;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) return Kind::None;
    if (!info.isFile()) return Kind::External;
    QImageReader reader(info.filePath());
    if (reader.canRead()) return Kind::Image;
    if (QMimeDatabase().mimeTypeForFile(info).inherits(QStringLiteral("text/plain"))) return Kind::Text;
    return Kind::External;
}

void QuickLookPreview::setDataSource(QObject* source) {
    m_source = source;
    // A new source starts at its first item, so an index left from the old source is not reused.
    m_index = 0;
}

QuickLookDataSource* QuickLookPreview::dataSource() const {
    // Null when the source was deleted or the object is not a QuickLookDataSource.
    return dynamic_cast<QuickLookDataSource*>(m_source.data());
}

void QuickLookPreview::setCurrentPreviewItemIndex(qint64 index) {
    m_index = index;
    if (isVisible()) showCurrentItem();
}

void QuickLookPreview::reloadData() {
    QuickLookDataSource* source = dataSource();
    const qint64 count = source ? source->numberOfPreviewItems() : 0;
    // Example: with 3 items and index 5 the index becomes 2; with no items or no source it becomes
    // 0.
    m_index = count > 0 ? std::clamp<qint64>(m_index, 0, count - 1) : 0;
    if (isVisible()) showCurrentItem();
}

void QuickLookPreview::makeKeyAndOrderFront(QWidget* from) {
    // The controller belongs to the given widget's window, or to the active window when none is
    // given.
    auto* controller = dynamic_cast<QuickLookPanelController*>(
        TGenericCardWindowController::controllerOfWidget(from ? from : QApplication::activeWindow()));
    if (controller && controller->acceptsPreviewPanelControl()) {
        // A different earlier controller that still exists is told to end first; the same
        // controller is just told to begin again.
        if (m_controllerObject && m_controller != controller) m_controller->endPreviewPanelControl(this);
        m_controller = controller;
        // When the controller is not a QObject this stays null, and closeEvent then never calls
        // it.
        m_controllerObject = dynamic_cast<QObject*>(controller);
        controller->beginPreviewPanelControl(this);
    }
    // Shows the item even when no controller took control.
    showCurrentItem();
}

void QuickLookPreview::orderOut() {
    close();
}

QString QuickLookPreview::shownText() const {
    return m_shownKind == Kind::Text ? m_textView->toPlainText() : QString();
}

void QuickLookPreview::showCurrentItem() {
    // Reset first, so every early return below leaves no shown kind and no image.
    m_shownKind = Kind::None;
    m_shownImage = QImage();
    QuickLookDataSource* source = dataSource();
    // No source or an index outside its items hides the window.
    if (!source || m_index < 0 || m_index >= source->numberOfPreviewItems()) {
        hide();
        return;
    }
    const QUrl url = source->previewItemURL(m_index);
    const Kind kind = kindOf(url);
    if (kind == Kind::Image) {
        QImageReader reader(url.toLocalFile());
        // Applies the file's orientation metadata, so the image shows upright.
        reader.setAutoTransform(true);
        m_shownImage = reader.read();
        if (m_shownImage.isNull()) {
            hide();
            return;
        }
        // Each side is capped separately, then the scale keeps the ratio. Example: 1000 x 500 is
        // bounded to 800 x 500, the pixmap is scaled to 800 x 400, and the window becomes 800 x
        // 500.
        const QSize size = m_shownImage.size().boundedTo(kLargest);
        m_imageLabel->setPixmap(
            QPixmap::fromImage(m_shownImage.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_pages->setCurrentWidget(m_imageLabel);
        // The window never gets smaller than 160 x 120, even for a tiny image.
        resize(size.expandedTo(QSize(160, 120)));
    } else if (kind == Kind::Text) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            hide();
            return;
        }
        // Reads at most kTextLimit bytes and decodes them as UTF-8, so a longer file shows cut.
        m_textView->setPlainText(QString::fromUtf8(file.read(kTextLimit)));
        m_pages->setCurrentWidget(m_textView);
        resize(kLargest);
    } else {
        // Only External opens in the default program; None, such as a missing file, just hides the
        // window.
        if (kind == Kind::External) Workspace::shared().openURL(url);
        hide();
        return;
    }
    // Recorded only once the item is really on screen.
    m_shownKind = kind;
    setWindowTitle(source->previewItemTitle(m_index));
    show();
    raise();
    activateWindow();
}

void QuickLookPreview::keyPressEvent(QKeyEvent* event) {
    QuickLookDataSource* source = dataSource();
    const qint64 count = source ? source->numberOfPreviewItems() : 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // The index stops at the first and last items; it does not wrap around.
        if (m_index > 0) setCurrentPreviewItemIndex(m_index - 1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (m_index + 1 < count) setCurrentPreviewItemIndex(m_index + 1);
        return;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // Goes through closeEvent, so the controller gets control back.
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void QuickLookPreview::closeEvent(QCloseEvent* event) {
    // The QPointer check keeps a deleted controller from being called. Both fields are then
    // cleared, so the next opening starts with no controller.
    if (m_controllerObject) m_controller->endPreviewPanelControl(this);
    m_controller = nullptr;
    m_controllerObject = nullptr;
    QWidget::closeEvent(event);
}
