/*
 * Implements the table rows that show a card's attachments (links, files, mail, images and other
 * cards) and registers a maker for each row kind by class name. Each row's update() fills its
 * read-only text editor through replaceContent with the editor's signals blocked, and
 * recalculateRow() lays the row out again once widths are known. File rows make thumbnails on the
 * global thread pool and hand the result back to the application object's thread, where a QPointer
 * drops it if the row was deleted. Image rows take their size from the picture's pixel size and
 * re-decode only when the frame changes enough. Card rows catch clicks on their link and open the
 * linked card by its uuid.
 */
#include "AttachmentRowViewControllers.h"

#include "CardTextView.h"
#include "LinkInfoPopovers.h"
#include "LinkURL.h"
#include "RowControllers.h"
#include "TaskRowViewController.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Task.h"
#include "model/Themes.h"
#include "platform/Workspace.h"
#include "utilities/FileObjectUtilities.h"
#include "utilities/ImageUtilities.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>

#include <cmath>

namespace {

// Packs four characters into one number, the first in the top byte: "abcd" gives 0x61626364. The
// parameter type accepts only a literal of exactly four characters plus its terminator.
constexpr quint32 fourCharCode(const char (&code)[5]) {
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// One handler shared by every URL row, made on first use; until setPreviewHandler sets one it is
// empty and showPreview falls through to opening the URL.
TURLAttachmentViewController::PreviewHandler& previewHandler() {
    static TURLAttachmentViewController::PreviewHandler handler;
    return handler;
}

// The bundled resource is tried first; the theme's link icon at 32 pixels is used only when the
// resource loads as a null image.
QImage hyperLinkImage() {
    const QImage image = ImageUtilities::imageWithResource(QStringLiteral("images/HyperLink.png"));
    if (!image.isNull()) return image;
    return QIcon::fromTheme(QStringLiteral("insert-link")).pixmap(32).toImage();
}

// Replaces the editor's content without it counting as an edit of the item.
void replaceContent(TCardTextView* editor, const std::function<void(QTextCursor&)>& fill) {
    // The blocker lives until the function returns, so both the clear and the fill happen while
    // the editor's signals are held; the document's own signals are not blocked.
    const QSignalBlocker blocker(editor);
    QTextDocument* document = editor->document();
    document->clear();
    QTextCursor cursor(document);
    fill(cursor);
}

// An empty href gives a format that carries only the font, so the text shows as plain text.
QTextCharFormat linkFormat(const QFont& font, const QString& href) {
    QTextCharFormat format;
    format.setFont(font);
    if (!href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(href); // drawn as a link by the text view
    }
    return format;
}

// The row's item as the kind T; null for an item of another kind.
template <class T> T* itemAs(TCardItem* item) {
    // The kind is checked before the static_cast; a null item also yields null.
    return item && item->IsMember(T::StaticClass()) ? static_cast<T*>(item) : nullptr;
}

} // namespace

// TURLAttachmentViewController

TURLAttachment* TURLAttachmentViewController::urlAttachment() const {
    return itemAs<TURLAttachment>(cardItem());
}

// Builds a new info widget on every call; returns null when the row's item is not a URL
// attachment.
QWidget* TURLAttachmentViewController::infoController() {
    return urlAttachment() ? new TURLInfoViewController(urlAttachment()) : nullptr;
}

void TURLAttachmentViewController::awakeFromNib() {
    TAttachmentViewController::awakeFromNib();
    // The text cannot be edited, but it can still be selected and its link clicked.
    editor()->setReadOnly(true);
    editor()->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
}

// A positive width elides the text in the middle to fit that width in the item's font; a width of
// zero or less shows it whole. An empty link gives no anchor.
void TURLAttachmentViewController::setLinkText(const QString& text, const QUrl& link, double width) {
    TURLAttachment* item = urlAttachment();
    if (!item || !editor()) return;
    const QFont font = item->GetDefaultFont();
    const QString shown = width > 0 ? QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width) : text;
    replaceContent(editor(), [&](QTextCursor& cursor) {
        cursor.insertText(shown, linkFormat(font, link.isEmpty() ? QString() : link.toString()));
    });
}

void TURLAttachmentViewController::update() {
    TAttachmentViewController::update();
    TURLAttachment* item = urlAttachment();
    if (!item) return;
    // The full text is kept so that recalculateRow elides from it each time, not from an already
    // shortened string.
    m_linkText = item->GetPlainText();
    // Width 0 shows the whole text for now; recalculateRow cuts it once the editor has a width.
    setLinkText(m_linkText, item->GetURL(), 0);
    // Own links in any letter case, as the link handling takes them.
    const QImage icon = LinkURL::isOwnScheme(item->GetURL())
                            ? hyperLinkImage()
                            : ImageUtilities::imageWithSystemIcon(fourCharCode("ilht"));
    // A null icon leaves the image that was shown before.
    if (!icon.isNull()) setImage(icon);
    describeForAccessibility();
}

QStringList TURLAttachmentViewController::describeRow() const {
    TURLAttachment* item = urlAttachment();
    return item ? QStringList{item->GetURL().toString()} : QStringList();
}

void TURLAttachmentViewController::recalculateRow() {
    TAttachmentViewController::recalculateRow();
    if (!editor() || !urlAttachment()) return;
    // One line, cut in the middle to the text view's width.
    setLinkText(m_linkText, urlAttachment()->GetURL(), editor()->width());
    // Centres the info button vertically: a 40-pixel row and a 22-pixel button give floor(20 − 11)
    // = 9.
    if (QAbstractButton* button = infoButton()) {
        const double middle = rowView()->height() / 2.0;
        button->move(button->x(), int(std::floor(middle - button->height() / 2.0)));
    }
}

QUrl TURLAttachmentViewController::previewItemURL() const {
    TURLAttachment* item = urlAttachment();
    return item ? item->GetURL() : QUrl();
}

// Only the last path segment of the URL, which is empty for a URL ending in a slash.
QString TURLAttachmentViewController::previewItemTitle() const {
    return previewItemURL().fileName();
}

// The image view's rectangle in global screen coordinates; empty when there is no image view.
QRectF TURLAttachmentViewController::sourceFrameOnScreenForPreviewItem() const {
    QLabel* view = imageView();
    if (!view) return {};
    return QRectF(view->mapToGlobal(QPoint(0, 0)), QSizeF(view->size()));
}

// Order: empty URL gives false; the app's own scheme always goes to LinkURL::open; then the shared
// handler if one is set; otherwise the URL's openable form is opened.
bool TURLAttachmentViewController::showPreview() const {
    const QUrl url = previewItemURL();
    if (url.isEmpty()) return false;
    if (LinkURL::isOwnScheme(url)) return LinkURL::open(url);
    if (previewHandler()) return previewHandler()(url, previewItemTitle());
    return LinkURL::open(LinkURL::openable(url));
}

// Replaces the handler for every URL row at once, since the handler is shared.
void TURLAttachmentViewController::setPreviewHandler(PreviewHandler handler) {
    previewHandler() = std::move(handler);
}

// TFileAttachmentViewController

TFileAttachment* TFileAttachmentViewController::fileAttachment() const {
    return itemAs<TFileAttachment>(cardItem());
}

QWidget* TFileAttachmentViewController::infoController() {
    return fileAttachment() ? new TFileInfoViewController(fileAttachment()) : nullptr;
}

// Runs the URL row's update first, then replaces its icon with the file's own image, or the
// unknown-file icon.
void TFileAttachmentViewController::update() {
    TURLAttachmentViewController::update();
    TFileAttachment* item = fileAttachment();
    if (!item) return;
    const QString path = item->GetPath();
    const QSizeF size = imageSize();
    // Rounds up and keeps at least one pixel each way: 15.2 × 0 becomes 16 × 1.
    const QSize pixels(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
    // A file that is gone (a path from another machine) stays as stored and shows as missing.
    m_missing = path.isEmpty() || !QFileInfo::exists(path);
    const QImage icon = m_missing ? QImage() : StringFileObjectUtilities::fileImage(path, pixels);
    setImage(icon.isNull() ? UnknownFileIcon() : icon);
    setImageSize(size);
    editor()->setToolTip(m_missing ? tr("The file can't be found: %1").arg(path) : path);
    // Only frames wider than 16 points ask for a preview; the preview then replaces the icon once
    // it is ready.
    if (size.width() > 16.0) generateQuickLookPreview();
}

// Runs on a pool thread and uses only the path and size it is given. Images are decoded scaled to
// fit while keeping their aspect ratio (4000 × 3000 into 64 × 64 gives 64 × 48), with orientation
// metadata applied. Other files, or images that fail to decode, get only their MIME icon name.
TFileAttachmentViewController::Thumbnail TFileAttachmentViewController::makeThumbnail(const QString& path,
                                                                                      const QSize& size) {
    Thumbnail thumbnail;
    if (!QFileInfo::exists(path) || size.isEmpty()) return thumbnail;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.name().startsWith(QLatin1String("image/"))) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize own = reader.size();
        // When the reader cannot tell the picture's size, it is read at full size.
        if (own.isValid()) reader.setScaledSize(own.scaled(size, Qt::KeepAspectRatio));
        thumbnail.image = reader.read();
    }
    if (thumbnail.image.isNull()) thumbnail.iconName = type.iconName();
    return thumbnail;
}

void TFileAttachmentViewController::generateQuickLookPreview() {
    TFileAttachment* item = fileAttachment();
    if (!item) return;
    // Read here: the item is not touched off the main thread.
    const QString path = item->GetPath();
    const QSizeF points = imageSize();
    const QSize size(int(std::ceil(points.width())), int(std::ceil(points.height())));
    // Guards against the row being deleted while the thumbnail is being made; it is checked after
    // the result is queued back.
    const QPointer<TFileAttachmentViewController> row(this);
    QThreadPool::globalInstance()->start([row, path, size] {
        const Thumbnail thumbnail = makeThumbnail(path, size);
        // When neither a picture nor an icon name was found, nothing is posted back.
        if (thumbnail.image.isNull() && thumbnail.iconName.isEmpty()) return;
        // Queued to the application object, so the lambda runs on its thread, where widgets and
        // pixmaps may be used; the theme icon is also turned into an image there.
        QMetaObject::invokeMethod(
            qApp,
            [row, thumbnail, size] {
                if (!row) return; // the row went meanwhile
                QImage image = thumbnail.image;
                if (image.isNull()) {
                    const QIcon icon = QIcon::fromTheme(thumbnail.iconName);
                    if (!icon.isNull()) image = icon.pixmap(size).toImage();
                }
                if (!image.isNull()) row->quickLookPreviewChanged(image);
            },
            Qt::QueuedConnection);
    });
}

void TFileAttachmentViewController::quickLookPreviewChanged(const QImage& image) {
    // The picture is swapped first, then the row's current image size is passed back in.
    setImage(image);
    setImageSize(imageSize());
}

// TMailAttachmentViewController

void TMailAttachmentViewController::awakeFromNib() {
    TURLAttachmentViewController::awakeFromNib();
    // Set once, when the row's view is loaded; a null icon keeps the default one.
    const QImage icon = ImageUtilities::imageWithSystemIcon(fourCharCode("ilma"));
    if (!icon.isNull()) setImage(icon);
}

// TImageAttachmentViewController

TImageAttachment* TImageAttachmentViewController::imageAttachment() const {
    return itemAs<TImageAttachment>(cardItem());
}

void TImageAttachmentViewController::awakeFromNib() {
    TAttachmentViewController::awakeFromNib();
    // The picture sits at the bottom left and starts with an empty frame until recalculateRow
    // sizes it. The editor is hidden because the picture fills the row.
    imageView()->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    imageView()->setGeometry(0, 0, 0, 0);
    editor()->hide();
}

QSizeF TImageAttachmentViewController::shownSize() const {
    TImageAttachment* item = imageAttachment();
    if (!item) return {};
    // From the picture's header: nothing is decoded to lay the row out.
    const QSize pixels = item->GetImagePixelSize();
    if (pixels.isEmpty()) return {};
    auto* self = const_cast<TImageAttachmentViewController*>(this);
    // Fits the picture to the row's width minus the margin without ever enlarging it. An 800 × 600
    // picture with 400 of room shows as 400 × 300, while a 200 × 100 picture stays 200 × 100. When
    // there is no room at all, both sizes are 0.
    const double room = self->rowView()->width() - kImageMargin;
    const double width = std::max(0.0, std::min(room, double(pixels.width())));
    const double height =
        std::max(0.0, std::min(double(pixels.height()), room / pixels.width() * pixels.height()));
    return {width, height};
}

double TImageAttachmentViewController::rowHeight() const {
    return shownSize().height();
}

QSize TImageAttachmentViewController::imageBound() const {
    // Converts the shown size to device pixels: 400 × 300 at ratio 2 gives 800 × 600. The result
    // is never smaller than 1 × 1.
    const double ratio = imageView() ? imageView()->devicePixelRatioF() : 1.0;
    const QSizeF size = shownSize() * ratio;
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).expandedTo(QSize(1, 1));
}

void TImageAttachmentViewController::recalculateRow() {
    TAttachmentViewController::recalculateRow();
    TImageAttachment* item = imageAttachment();
    if (!item || !imageView()) return;
    QWidget* row = rowView();
    const QSizeF shown = shownSize();
    // Keeps the view's x and centres the picture vertically in the row.
    const QRectF frame(imageView()->x(), (row->height() - shown.height()) / 2.0, shown.width(),
                       shown.height());
    imageView()->setGeometry(frame.toAlignedRect());
    // Decoded again only when the frame outgrew the decoded picture or shrank well below it.
    const QSize bound = imageBound();
    const QSize decoded = image().size();
    // With a bound of 800 wide, a decoded width of 799 is kept and 798 is re-decoded; widths up to
    // 1000 (1.25 times the bound) are kept, and 1001 is re-decoded.
    if (decoded.width() < bound.width() - 1 || decoded.height() < bound.height() - 1 ||
        decoded.width() * 4 > bound.width() * 5 || decoded.height() * 4 > bound.height() * 5)
        setImage(item->GetImage(bound));
}

// TCardAttachmentViewController

TCardAttachment* TCardAttachmentViewController::cardAttachment() const {
    return itemAs<TCardAttachment>(cardItem());
}

void TCardAttachmentViewController::awakeFromNib() {
    TAttachmentViewController::awakeFromNib();
    editor()->setReadOnly(true);
    editor()->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
}

void TCardAttachmentViewController::update() {
    TAttachmentViewController::update();
    TCardAttachment* item = cardAttachment();
    TCard* attached = item ? item->GetCard() : nullptr;
    if (!attached || !editor()) return;
    // The link's href is the attached card's uuid; clicks on it are handled by eventFilter.
    const QTextCharFormat format = linkFormat(item->GetDefaultFont(), attached->GetUUID());
    replaceContent(editor(), [&](QTextCursor& cursor) { cursor.insertText(attached->GetTitle(), format); });
    TCardTheme* theme = attached->GetTheme();
    if (!theme) return;
    QImage icon;
    // A memoleaf card gets the note image; otherwise the list image is used only when the card
    // this row sits in is a list card; any other case keeps the current icon.
    if (attached->IsMember(TMemoleaf::StaticClass()))
        icon = theme->GetImage(QStringLiteral("noteRowImage"));
    else if (card() && card()->IsMember(TListCard::StaticClass()))
        icon = theme->GetImage(QStringLiteral("listRowImage"));
    if (!icon.isNull()) setImage(icon);
}

// For a non-empty uuid this returns true even when there is no owner, so the click counts as
// handled either way.
bool TCardAttachmentViewController::clickedOnCardLink(const QString& uuid) {
    if (uuid.isEmpty()) return false;
    if (TCardControllerProtocol* controller = owner()) controller->openCardWithUUID(uuid);
    return true;
}

bool TCardAttachmentViewController::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release over an anchor in the editor's viewport is taken here; every
    // other event goes to the base class.
    if (editor() && watched == editor()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QString anchor = editor()->anchorAt(mouse->position().toPoint());
        // The link names the card by its uuid: it never goes to the desktop.
        if (mouse->button() == Qt::LeftButton && !anchor.isEmpty()) return clickedOnCardLink(anchor);
    }
    return TAttachmentViewController::eventFilter(watched, event);
}

namespace RowControllers {

// Registers TTask's view class under its name, then a maker for each row controller name. Each
// maker builds a new row of its kind from the item and card.
void registerAttachmentAndTaskRows() {
    TCardItem::RegisterViewRepresentationClass(TTask::StaticClass(), QStringLiteral("TTaskViewController"));
    // The typed null pointer only carries the row type into the generic lambda and is never
    // dereferenced.
    const auto maker = [](auto* tag) -> Maker {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [](TCardItem* item, TCard* card) -> TCardItemRowViewController* { return new T(item, card); };
    };
    registerMaker(QStringLiteral("TTaskViewController"), maker(static_cast<TTaskViewController*>(nullptr)));
    registerMaker(QStringLiteral("TURLAttachmentViewController"),
                  maker(static_cast<TURLAttachmentViewController*>(nullptr)));
    registerMaker(QStringLiteral("TFileAttachmentViewController"),
                  maker(static_cast<TFileAttachmentViewController*>(nullptr)));
    registerMaker(QStringLiteral("TMailAttachmentViewController"),
                  maker(static_cast<TMailAttachmentViewController*>(nullptr)));
    registerMaker(QStringLiteral("TImageAttachmentViewController"),
                  maker(static_cast<TImageAttachmentViewController*>(nullptr)));
    registerMaker(QStringLiteral("TCardAttachmentViewController"),
                  maker(static_cast<TCardAttachmentViewController*>(nullptr)));
}

} // namespace RowControllers
