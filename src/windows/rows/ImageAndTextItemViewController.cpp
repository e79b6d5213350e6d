/*
 * Adds an image label left of a text row's text. loadView creates the label. update decodes the
 * item's image at the label's pixel bound and sizes the label to the item's image size.
 * textViewBounds moves the text right of the image, and recalculateRow centres both in a row as
 * high as rowHeight gives.
 */
#include "ImageAndTextItemViewController.h"

#include "CardTextView.h"
#include "model/CardItems.h"

#include <QLabel>
#include <QPixmap>

#include <cmath>

// Null when there is no item or it is not an image-and-text item; every caller checks for that.
TImageAndTextItem* TImageAndTextItemViewController::imageAndTextItem() const {
    TCardItem* item = cardItem();
    return item && item->IsMember(TImageAndTextItem::StaticClass()) ? static_cast<TImageAndTextItem*>(item)
                                                                    : nullptr;
}

QWidget* TImageAndTextItemViewController::loadView() {
    QWidget* root = TTextItemViewController::loadView();
    m_imageView = new QLabel(root);
    m_imageView->setScaledContents(true);
    return root;
}

void TImageAndTextItemViewController::setImage(const QImage& image) {
    m_image = image;
    m_imageView->setPixmap(QPixmap::fromImage(image));
}

QSizeF TImageAndTextItemViewController::imageSize() const {
    TImageAndTextItem* item = imageAndTextItem();
    return item ? item->GetImageSize() : QSizeF();
}

void TImageAndTextItemViewController::setImageSize(const QSizeF& size) {
    // Rounds up so a fractional size never clips: 20.5×10.2 becomes 21×11.
    m_imageView->resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void TImageAndTextItemViewController::update() {
    TTextItemViewController::update();
    // Before loadView there is no label to fill or size.
    if (!m_imageView) return;
    if (TImageAndTextItem* item = imageAndTextItem()) setImage(item->GetImage(imageBound()));
    setImageSize(imageSize());
}

QSize TImageAndTextItemViewController::imageBound() const {
    // Worked: a 16×16-point image on a ratio-2 screen asks for 32×32 pixels. The bound is at least
    // 1×1, so an empty size still asks for one pixel.
    const double ratio = m_imageView ? m_imageView->devicePixelRatioF() : 1.0;
    const QSizeF size = imageSize() * ratio;
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).expandedTo(QSize(1, 1));
}

QRectF TImageAndTextItemViewController::textViewBounds() const {
    QRectF frame = TTextItemViewController::textViewBounds();
    if (m_imageView && !m_imageView->isHidden()) {
        // The text starts just right of the image and loses the image width plus kRightMargin.
        // Worked: frame 300 wide, image at x 0 and 32 wide: the text starts at 32 and is 248 wide.
        const double right = m_imageView->geometry().right() + 1;
        frame.setWidth(frame.width() - (m_imageView->width() + kRightMargin));
        frame.moveLeft(right);
    } else {
        // With no visible image, kTextInset comes off both sides.
        frame.adjust(kTextInset, 0, -kTextInset, 0);
    }
    return frame;
}

double TImageAndTextItemViewController::rowHeight() const {
    const double text = TTextItemViewController::rowHeight();
    if (!m_imageView || m_imageView->isHidden()) return text;
    // Worked: text height 18 and image height 32 give 36; a hidden image leaves the text height.
    return std::max(text, m_imageView->height() + kImageGap);
}

void TImageAndTextItemViewController::recalculateRow() {
    TTextItemViewController::recalculateRow();
    // Centres each view on the row's mid-line, rounding down. Worked: in a row 36 high, an editor
    // 18 high goes to y 9.
    const double middle = rowView()->height() / 2.0;
    for (QWidget* view : {static_cast<QWidget*>(m_imageView), static_cast<QWidget*>(editor())})
        if (view) view->move(view->x(), int(std::floor(middle - view->height() / 2.0)));
}
