#include "ApplicationIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace {

// The picture on a 128 x 128 grid.
void paint(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(22, 14, 84, 100);
    painter.save();
    painter.translate(64, 64);
    painter.rotate(-8);
    painter.translate(-64, -64);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc9, 0xd7, 0xe8));
    painter.drawRoundedRect(card, 8, 8);
    painter.restore();

    painter.setPen(QPen(QColor(0x8a, 0x96, 0xa6), 2));
    painter.setBrush(QColor(0xfd, 0xfb, 0xf3));
    painter.drawRoundedRect(card, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawRoundedRect(QRectF(22, 14, 84, 18), 8, 8);
    painter.drawRect(QRectF(22, 24, 84, 8));

    QPen tick(QColor(0x3d, 0x6f, 0xa8), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    for (double y : {50.0, 72.0}) {
        QPainterPath path(QPointF(34, y));
        path.lineTo(39, y + 5);
        path.lineTo(48, y - 5);
        painter.drawPath(path);
    }
    tick.setWidth(3);
    painter.setPen(tick);
    painter.drawRoundedRect(QRectF(34, 88, 14, 12), 2, 2);

    painter.setPen(QPen(QColor(0x6b, 0x73, 0x80), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QLineF(58, 50, 92, 50));
    painter.drawLine(QLineF(58, 72, 88, 72));
    painter.drawLine(QLineF(58, 94, 84, 94));
}

// Paints the picture at each size asked for and keeps none: every window hands the desktop the
// icon at all its sizes once, and nothing needs them again.
// The icon drawn at 128 points, scaled into rect.
void paintIn(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 128.0, rect.height() / 128.0);
    paint(painter);
    painter.restore();
}

// Each window shown hands the window system the icon at every size, which costs more to paint than
// the window itself: what was painted is kept while windows are being shown, and let go two seconds
// after the last use.
QImage painted(const QSize& size) {
    static QHash<quint64, QImage> images;
    static QPointer<QTimer> release;
    if (!release && QCoreApplication::instance()) {
        release = new QTimer(QCoreApplication::instance());
        release->setSingleShot(true);
        release->setInterval(2000);
        QObject::connect(release, &QTimer::timeout, [] { images = {}; });
    }
    if (release) release->start();
    const quint64 key = quint64(quint32(size.width())) << 32 | quint32(size.height());
    if (const auto kept = images.constFind(key); kept != images.cend()) return *kept;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIn(painter, image.rect());
    painter.end();
    if (release) images.insert(key, image);
    return image;
}

class ApplicationIconEngine : public QIconEngine {
public:
    static constexpr int kLargest = 256;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        paintIn(*painter, rect);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return size.boundedTo(QSize(kLargest, kLargest));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pixmap = QPixmap::fromImage(painted(actualSize(size, mode, state)));
        // Greyed when disabled, tinted when selected, as the style makes them.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }
    // What each window hands the window system, converted and sent again for every window: the
    // sizes a desktop shows, larger ones drawn on request only.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : {16, 24, 32, 48, 64}) sizes.append(QSize(size, size));
        return sizes;
    }
    QIconEngine* clone() const override { return new ApplicationIconEngine; }
    QString key() const override { return QStringLiteral("ApplicationIconEngine"); }
};

} // namespace

QIcon ApplicationIcon() {
    return QIcon(new ApplicationIconEngine);
}
