/*
 * Drawing helpers on QPainter with Core Graphics style names: gradients limited to the band
 * between their end points, rounded rects, ovals and arcs, pen and brush setters, flips and turns,
 * tiling, a three-pass box blur and shadows. A shadow is made by painting the shape into a
 * device-space layer, tinting it with SourceIn, blurring it and drawing it back with the transform
 * reset. Offscreen compositing makes a premultiplied bitmap through CGBitmapContextCreate, with a
 * painter held by the record until CGContextEndCompositing ends it and hands the image back. A
 * stack of painters, pushed by NSGraphicsContextOpenCGContext and popped by its Close, answers
 * NSGraphicsContextCurrent, so each open needs a close on the same painter.
 */
#include "CGDrawing.h"

#include "CGUtilities.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace CGUtilities {

namespace {

// The painters opened by NSGraphicsContextOpenCGContext, most recent last; a function-local
// static, so it exists on first use.
std::vector<QPainter*>& currentPainters() {
    static std::vector<QPainter*> stack;
    return stack;
}

// Values of any size as whole pixels for a bitmap; 0 for NaN, negative or beyond a bitmap's reach.
int pixels(double v) {
    // The negated test also catches NaN, and values below 1 give 0 too; others are truncated, so
    // 2.7 becomes 2.
    if (!(v >= 1) || v > 1e6) return 0;
    return static_cast<int>(v);
}

// A radius of zero, negative or NaN gives the plain rectangle; a positive one gives equal corner
// radii on both axes.
QPainterPath roundedOrPlain(const QRectF& rect, double radius) {
    QPainterPath path;
    if (radius > 0)
        CGContextAddRoundedRect(path, rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

// One running-sum box pass over the rows (or the columns) of a premultiplied image.
void boxPass(QImage& image, int half, bool vertical) {
    // Vertical walks the columns: each line is a column, stepped by bytesPerLine along it and by 4
    // bytes from one column to the next; horizontal swaps the two strides.
    const int w = image.width(), h = image.height();
    const int lines = vertical ? w : h, length = vertical ? h : w;
    // The pixels as one block (detached once), walked along a line and from line to line.
    uchar* bits = image.bits();
    const qsizetype along = vertical ? image.bytesPerLine() : 4;
    const qsizetype across = vertical ? 4 : image.bytesPerLine();
    // Each line is copied out first, so the running sum reads the unblurred values while the
    // results are written back in place.
    std::vector<quint32> line(static_cast<size_t>(length));
    const int window = 2 * half + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* first = bits + l * across;
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = *reinterpret_cast<const quint32*>(first + i * along);
        // The four 8-bit channels of a pixel are summed separately. As the image is premultiplied
        // and each colour channel is at most alpha, each averaged colour stays at most the
        // averaged alpha.
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            // Positions past either end count as transparent, so edges fade toward nothing rather
            // than repeating their last pixel.
            if (i < 0 || i >= length) return;
            const quint32 p = line[static_cast<size_t>(i)];
            sum[0] += sign * static_cast<int>(p & 0xff);
            sum[1] += sign * static_cast<int>((p >> 8) & 0xff);
            sum[2] += sign * static_cast<int>((p >> 16) & 0xff);
            sum[3] += sign * static_cast<int>(p >> 24);
        };
        // Primes the sum with the window's first half; each step then adds the pixel entering at
        // i+half, writes the average and drops the one at i-half. With half 1 the window is 3 and
        // pixel 0 becomes (p0+p1)/3.
        for (int i = -half; i < half; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + half, 1);
            *reinterpret_cast<quint32*>(first + i * along) =
                static_cast<quint32>(sum[0] / window) | static_cast<quint32>(sum[1] / window) << 8 |
                static_cast<quint32>(sum[2] / window) << 16 | static_cast<quint32>(sum[3] / window) << 24;
            add(i - half, -1);
        }
    }
}

QRectF deviceBounds(const QPainter& context, const QRectF& userRect, double margin) {
    // The margin is added after mapping, so it is in device pixels whatever the painter's scale.
    return context.transform().mapRect(userRect).adjusted(-margin, -margin, margin, margin);
}

// Draws a coverage image (already tinted and blurred) at its device origin moved by the offset.
void drawAtDevice(QPainter& context, const QImage& image, const QPointF& origin, const QPointF& offset) {
    // With the transform reset, image pixels land one to one on device pixels at the given device
    // origin.
    context.save();
    context.resetTransform();
    context.drawImage(origin + offset, image);
    context.restore();
}

// The shape drawn by paint into a device-space image around bounds, tinted and blurred.
void drawShadow(QPainter& context, const QRectF& userBounds, const CGShadow& shadow,
                const std::function<void(QPainter&)>& paint) {
    // A fully transparent shadow colour draws nothing at all.
    if (shadow.colour.alpha <= 0) return;
    // Room for the blur to spread inside the layer: blur 3 gives a box half of 2, three passes
    // spread 6 pixels, and the margin is ceil(6)+2 = 8 per side.
    const double margin = std::ceil(std::max(0.0, shadow.blur) * 2) + 2;
    QRectF device = deviceBounds(context, userBounds, margin);
    // Only the part that can reach the painter's device: a shape far larger than the device would
    // need a layer too big to make (no shadow) or to blur in reasonable time.
    if (const QPaintDevice* target = context.device()) {
        // The offset moves the layer after blurring, so part of a shape outside the device by up
        // to the offset can still throw its shadow onto it.
        const double reach = margin + std::abs(shadow.offset.x()) + std::abs(shadow.offset.y());
        device &= QRectF(0, 0, target->width(), target->height()).adjusted(-reach, -reach, reach, reach);
    }
    // Grown to whole pixels so the layer lies on the device grid.
    device = device.toAlignedRect();
    // A null layer (empty bounds, or more than 2^28 pixels) means no shadow.
    QImage layer = CGBitmapContextCreate(device.size());
    if (layer.isNull()) return;
    {
        // The painter's scope ends it before the layer is blurred.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter's own transform, then a shift so the layer's device top-left becomes the
        // layer origin.
        p.setTransform(context.transform() * QTransform::fromTranslate(-device.x(), -device.y()));
        paint(p);
        // SourceIn keeps only the coverage of what was drawn and replaces its colour with the
        // shadow colour, so the shape's own colours never matter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.resetTransform();
        p.fillRect(layer.rect(), CGColorCreateRGB(shadow.colour));
    }
    // The offset is applied in device pixels, not scaled by the painter's transform.
    drawAtDevice(context, CGImageCreateBlurred(layer, shadow.blur), device.topLeft(), shadow.offset);
}

} // namespace

QImage CGBitmapContextCreate(const QSizeF& size) {
    const int w = pixels(size.width()), h = pixels(size.height());
    // Sizes below one pixel, NaN or over 2^28 pixels give a null image; exactly 16384×16384 is
    // still allowed.
    if (w == 0 || h == 0 || static_cast<qint64>(w) * h > (qint64{1} << 28)) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Allocation of a large QImage can fail and give a null image, which is returned as it is.
    if (!image.isNull()) image.fill(Qt::transparent);
    return image;
}

CGCompositingContext::~CGCompositingContext() {
    // A record still open when destroyed has its painter ended and deleted; the image returned by
    // the end is dropped.
    if (context) CGContextEndCompositing(*this);
}

bool CGContextBeginCompositing(const QRectF& rect, quint32 options, CGCompositingContext& record) {
    // Without kCGCompositingBackingScale, or with no primary screen, the default scale is used.
    double scale = defaultbackingScaleFactor;
    if ((options & kCGCompositingBackingScale) && QGuiApplication::primaryScreen())
        scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    record.options = options;
    // Width, height and bounds are in device pixels, the user rect times the scale.
    record.width = rect.width() * scale;
    record.height = rect.height() * scale;
    record.image = CGBitmapContextCreate({record.width, record.height});
    record.bounds = QRectF(0, 0, record.width, record.height);
    // A null image leaves the context null, which CGContextEndCompositing and the destructor treat
    // as nothing to end.
    if (record.image.isNull()) {
        record.context = nullptr;
        return false;
    }
    record.context = new QPainter(&record.image);
    record.context->setRenderHint(QPainter::Antialiasing);
    record.context->setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling before translating keeps the shift in user units: rect (10,20,100,50) at scale 2
    // gives a 200×100 image with user (10,20) at its origin and (110,70) at its far corner.
    if (options & kCGCompositingBackingScale) record.context->scale(scale, scale);
    record.context->translate(-rect.x(), -rect.y());
    // With the Cocoa option the painter also becomes NSGraphicsContextCurrent until the end.
    if (options & kCGCompositingCocoaContext) NSGraphicsContextOpenCGContext(*record.context, true);
    return true;
}

bool CGContextBeginCompositing(const QSizeF& size, quint32 options, CGCompositingContext& record) {
    return CGContextBeginCompositing(QRectF(QPointF(0, 0), size), options, record);
}

QImage CGContextEndCompositing(CGCompositingContext& record) {
    if (!record.context) return {};
    // Closed before end(), since the close restores painter state and needs the painter still
    // active.
    if (record.options & kCGCompositingCocoaContext) NSGraphicsContextCloseCGContext(*record.context);
    record.context->end();
    delete record.context;
    record.context = nullptr;
    // The image moves out to the caller, leaving the record with a null image and no painter.
    return std::exchange(record.image, QImage());
}

void NSGraphicsContextOpenCGContext(QPainter& context, bool) {
    context.save();
    // Each open saves the painter's state, so opens and closes on a painter must pair up for its
    // save and restore to match.
    currentPainters().push_back(&context);
}

void NSGraphicsContextCloseCGContext(QPainter& context) {
    context.restore();
    auto& stack = currentPainters();
    // Removes only the last entry for this painter, so nested opens of one painter unwind one at a
    // time; a painter not on the stack is only restored.
    const auto it = std::find(stack.rbegin(), stack.rend(), &context);
    // std::next(it).base() turns the reverse iterator into a forward one on the same element.
    if (it != stack.rend()) stack.erase(std::next(it).base());
}

void CGContextOpenCocoaContext(QPainter& context, bool flipped) {
    NSGraphicsContextOpenCGContext(context, flipped);
}

void CGContextCloseCocoaContext(QPainter& context) {
    NSGraphicsContextCloseCGContext(context);
}

QPainter* NSGraphicsContextCurrent() {
    // Null when no painter is open.
    return currentPainters().empty() ? nullptr : currentPainters().back();
}

void CGContextDrawRGBGradient(QPainter& context, const ATSURGBAlphaColor& startColour,
                              const ATSURGBAlphaColor& endColour, const QPointF& startPoint,
                              const QPointF& endPoint) {
    const QLineF axis(startPoint, endPoint);
    // A zero-length axis, or NaN end points, draws nothing.
    if (!(axis.length() > 0)) return;
    QLinearGradient gradient(startPoint, endPoint);
    gradient.setColorAt(0, CGColorCreateRGB(startColour));
    gradient.setColorAt(1, CGColorCreateRGB(endColour));
    // Only the band between the lines through the two ends, across everything the painter can reach.
    QTransform toAxis;
    toAxis.translate(startPoint.x(), startPoint.y());
    // Maps axis coordinates to user coordinates: x runs from the start point toward the end point,
    // y across the axis.
    toAxis.rotate(-axis.angle());
    // Clipped to a rectangle wholly inside the band, or wholly beside it by a pixel (a row drawn again
    // on a card): the rectangle filled, or nothing, gives the band's pixels there.
    if (context.hasClipping()) {
        const QRectF clip = context.clipBoundingRect();
        const QTransform fromAxis = toAxis.inverted();
        double first = std::numeric_limits<double>::max(), last = std::numeric_limits<double>::lowest();
        for (const QPointF& corner :
             {clip.topLeft(), clip.topRight(), clip.bottomLeft(), clip.bottomRight()}) {
            // Each clip corner's distance along the axis; clipBoundingRect is in the painter's
            // logical coordinates, as the axis is.
            const double along = fromAxis.map(corner).x();
            first = std::min(first, along);
            last = std::max(last, along);
        }
        // The clip lies at least a pixel before the start or beyond the end: nothing of the band
        // shows. With an axis of length 100 along x, a clip from x 150 to 160 returns here.
        if (last <= -1 || first >= axis.length() + 1) return;
        // With that axis a clip from x 10 to 20 lies wholly inside the band and takes this path.
        if (first >= 1 && last <= axis.length() - 1) {
            // A pixel wider than the clip, whose edges decide (they may fall between device pixels).
            context.fillRect(clip.adjusted(-1, -1, 1, 1), gradient);
            return;
        }
    }
    const double reach = 1e6;
    QPainterPath band;
    // A rectangle of the axis' length and ±1e6 wide across it, turned onto the axis, so the
    // gradient fills only between the two ends.
    band.addPolygon(toAxis.map(QPolygonF(QRectF(0, -reach, axis.length(), 2 * reach))));
    context.fillPath(band, gradient);
}

void CGContextDrawRGBGradient(QPainter& context, bool horizontal, const ATSURGBAlphaColor& startColour,
                              const ATSURGBAlphaColor& endColour, const QRectF& rect) {
    // Horizontal runs left to right along the top edge; vertical runs from the bottom up, so the
    // start colour is at the bottom.
    if (horizontal)
        CGContextDrawRGBGradient(context, startColour, endColour, rect.topLeft(), rect.topRight());
    else
        CGContextDrawRGBGradient(context, startColour, endColour, QPointF(rect.center().x(), rect.bottom()),
                                 QPointF(rect.center().x(), rect.top()));
}

void CGContextFillRectWithGradient(QPainter& context, bool horizontal, const ATSURGBAlphaColor& startColour,
                                   const ATSURGBAlphaColor& endColour, const QRectF& rect) {
    context.save();
    // Intersected with any clip already set, so the band is cut to the rect inside it; the restore
    // removes the clip again.
    context.setClipRect(rect, Qt::IntersectClip);
    CGContextDrawRGBGradient(context, horizontal, startColour, endColour, rect);
    context.restore();
}

void CGContextDrawRadialRGBGradient(QPainter& context, const ATSURGBAlphaColor& innerColour,
                                    const ATSURGBAlphaColor& outerColour, const QRectF& rect) {
    // Centred on the rect's top-left corner with a radius of the shorter side: a 40×30 rect gives
    // radius 30.
    QRadialGradient gradient(rect.topLeft(), std::min(rect.width(), rect.height()));
    gradient.setColorAt(0, CGColorCreateRGB(innerColour));
    gradient.setColorAt(1, CGColorCreateRGB(outerColour));
    if (!context.device()) return;
    const QRectF device(0, 0, context.device()->width(), context.device()->height());
    // The whole device mapped back into user space is filled, so the outer colour pads out over
    // everything beyond the radius.
    context.fillRect(context.transform().inverted().mapRect(device), gradient);
}

void CGContextAddRoundedRect(QPainterPath& path, const QRectF& rect, double ovalWidth, double ovalHeight,
                             double arcRadius) {
    // Both sizes zero give a plain rectangle; otherwise the radii are the sizes times arcRadius,
    // made positive, in absolute units. The shape is added to what the path holds already.
    if (ovalWidth == 0 && ovalHeight == 0) {
        path.addRect(rect);
        return;
    }
    path.addRoundedRect(rect, std::abs(ovalWidth * arcRadius), std::abs(ovalHeight * arcRadius));
}

void CGContextAddRoundedRect(QPainterPath& path, const QRectF& rect, double ovalWidth, double ovalHeight) {
    CGContextAddRoundedRect(path, rect, ovalWidth, ovalHeight, 1.0);
}

void CGContextAddRoundedRect(QPainterPath& path, const QRectF& rect, double oval) {
    CGContextAddRoundedRect(path, rect, oval, oval, 1.0);
}

QPainterPath CGPathCreateRoundedRect(const QRectF& rect, double ovalWidth, double ovalHeight) {
    QPainterPath path;
    CGContextAddRoundedRect(path, rect, ovalWidth, ovalHeight);
    return path;
}

void CGContextFillRoundedRect(QPainter& context, const QRectF& rect, double ovalWidth, double ovalHeight) {
    // Fills with the painter's current brush; the stroke variant below uses its current pen.
    context.fillPath(CGPathCreateRoundedRect(rect, ovalWidth, ovalHeight), context.brush());
}

void CGContextStrokeRoundedRect(QPainter& context, const QRectF& rect, double ovalWidth, double ovalHeight) {
    context.strokePath(CGPathCreateRoundedRect(rect, ovalWidth, ovalHeight), context.pen());
}

void CGContextAddOvalToPath(QPainterPath& path, const QRectF& rect) {
    // Unlike the rounded-rect helpers this replaces the path's contents instead of adding to them.
    path = QPainterPath();
    path.addEllipse(rect);
}

void CGContextFillOval(QPainter& context, const QRectF& rect) {
    QPainterPath path;
    CGContextAddOvalToPath(path, rect);
    context.fillPath(path, context.brush());
}

void CGContextStrokeOval(QPainter& context, const QRectF& rect) {
    QPainterPath path;
    CGContextAddOvalToPath(path, rect);
    context.strokePath(path, context.pen());
}

void CGContextPathForArc(QPainterPath& path, const QRectF& rect, qint32 startAngle, qint32 arcAngle) {
    // QPainterPath angles run counter-clockwise from three o'clock.
    const double from = 90.0 - startAngle;
    // Moving to the arc's start opens a new subpath, so no line joins it to earlier path content.
    path.arcMoveTo(rect, from);
    path.arcTo(rect, from, -static_cast<double>(arcAngle));
}

void CGContextStrokeArc(QPainter& context, const QRectF& rect, qint32 startAngle, qint32 arcAngle) {
    QPainterPath path;
    CGContextPathForArc(path, rect, startAngle, arcAngle);
    context.strokePath(path, context.pen());
}

void CGContextFillArc(QPainter& context, const QRectF& rect, qint32 startAngle, qint32 arcAngle) {
    // A pie slice: from the centre out along the arc and closed back to the centre.
    QPainterPath path(rect.center());
    path.arcTo(rect, 90.0 - startAngle, -static_cast<double>(arcAngle));
    path.closeSubpath();
    context.fillPath(path, context.brush());
}

void CGContextSetRGBFillColor(QPainter& context, const ATSURGBAlphaColor& colour) {
    context.setBrush(CGColorCreateRGB(colour));
}

void CGContextSetRGBStrokeColor(QPainter& context, const ATSURGBAlphaColor& colour) {
    CGContextSetRGBStrokeColor(context, CGColorCreateRGB(colour));
}

void CGContextSetRGBFillColor(QPainter& context, const QColor& colour) {
    // An invalid colour leaves the brush as it was.
    if (colour.isValid()) context.setBrush(colour.toRgb());
}

void CGContextSetRGBStrokeColor(QPainter& context, const QColor& colour) {
    if (!colour.isValid()) return;
    QPen pen = context.pen();
    // A NoPen pen becomes solid so the new colour shows; its width and other settings stay.
    if (pen.style() == Qt::NoPen) pen.setStyle(Qt::SolidLine);
    pen.setColor(colour.toRgb());
    context.setPen(pen);
}

void CGContextStrokePlainRect(QPainter& context, const QRectF& rect) {
    context.save();
    QPen pen = context.pen();
    // One pixel wide without antialiasing for a crisp line; the save and restore give the caller
    // back its pen, brush and hints.
    pen.setWidthF(1);
    context.setPen(pen);
    context.setBrush(Qt::NoBrush);
    context.setRenderHint(QPainter::Antialiasing, false);
    context.drawRect(rect);
    context.restore();
}

void CGContextFlipVertically(QPainter& context, const QRectF& rect) {
    // Mirrors y about the rect's middle: y becomes 2·top+height−y, so for top 10 and height 20 a
    // point at 10 moves to 30 and one at 30 to 10.
    context.translate(0, 2 * rect.y() + rect.height());
    context.scale(1, -1);
}

void CGContextRotateCW(QPainter& context, const QRectF& rect) {
    const QPointF c = rect.center();
    // Turns about the rect's centre, so the centre itself stays where it is.
    context.translate(c);
    context.rotate(-90);
    context.translate(-c);
}

void CGContextRotateCCW(QPainter& context, const QRectF& rect) {
    const QPointF c = rect.center();
    context.translate(c);
    context.rotate(90);
    context.translate(-c);
}

void CGContextDrawFlippedImage(QPainter& context, const QRectF& rect, const QImage& image) {
    if (!image.isNull()) context.drawImage(rect, image);
}

void CGContextFillRectWithPattern(QPainter& context, const QRectF& rect, const QSizeF& tileSize,
                                  const QImage& image) {
    // A zero, negative or NaN tile step would never finish the loops, so such a tile draws
    // nothing.
    if (image.isNull() || !(tileSize.width() > 0) || !(tileSize.height() > 0)) return;
    context.save();
    context.setClipRect(rect, Qt::IntersectClip);
    // Tiles run from the rect's top-left; the clip cuts the last row and column. Width 100 with
    // tiles 30 wide draws at 0, 30, 60 and 90, the last cut to 10.
    for (double y = rect.top(); y < rect.bottom(); y += tileSize.height())
        for (double x = rect.left(); x < rect.right(); x += tileSize.width())
            context.drawImage(QRectF(QPointF(x, y), tileSize), image);
    context.restore();
}

void CGContextFillRectWithPattern(QPainter& context, const QRectF& rect, const QImage& image) {
    CGContextFillRectWithPattern(context, rect, QSizeF(image.size()), image);
}

void CGContextDrawIcon(QPainter& context, const QRectF& rect, const QIcon& icon, bool, qint16 transform) {
    // Bit 0x4000 of transform selects the icon's disabled mode; otherwise it is painted normally.
    const QIcon::Mode mode = (transform & 0x4000) ? QIcon::Disabled : QIcon::Normal;
    icon.paint(&context, rect.toAlignedRect(), Qt::AlignCenter, mode);
}

QImage CGImageCreateBlurred(const QImage& image, double radius) {
    // The result is always a premultiplied copy; a radius of zero, negative or NaN returns it
    // unblurred.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(radius > 0) || out.isNull()) return out;
    // Three box passes each way come close to a Gaussian of about the radius.
    const int half = std::max(1, static_cast<int>(std::lround(std::min(radius, 1000.0) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(out, half, false);
        boxPass(out, half, true);
    }
    return out;
}

void CGContextDrawShadowOfPath(QPainter& context, const QPainterPath& path, const CGShadow& shadow) {
    // Filled black because the SourceIn tint replaces the colour and only the coverage counts.
    drawShadow(context, path.boundingRect(), shadow, [&](QPainter& p) { p.fillPath(path, Qt::black); });
}

void CGContextDrawShadowOfImage(QPainter& context, const QRectF& rect, const QImage& image,
                                const CGShadow& shadow) {
    drawShadow(context, rect, shadow, [&](QPainter& p) { p.drawImage(rect, image); });
}

void CGContextDrawShadowOfDrawing(QPainter& context, const QRectF& bounds, const CGShadow& shadow,
                                  const std::function<void(QPainter&)>& paint) {
    // An empty function draws no shadow.
    if (paint) drawShadow(context, bounds, shadow, paint);
}

void CGContextDrawInnerShadow(QPainter& context, const QPainterPath& path, const CGShadow& shadow) {
    const double grow =
        std::max(0.0, shadow.blur) * 2 + std::abs(shadow.offset.x()) + std::abs(shadow.offset.y()) + 1;
    QPainterPath ring;
    ring.addRect(path.boundingRect().adjusted(-grow, -grow, grow, grow));
    ring.addPath(path);
    // Odd-even fill leaves the path as a hole in the big rectangle, and the clip to the path then
    // shows only the shadow the ring throws inward.
    ring.setFillRule(Qt::OddEvenFill);
    context.save();
    context.setClipPath(path, Qt::IntersectClip);
    CGContextDrawShadowOfPath(context, ring, shadow);
    context.restore();
}

void CGContextClearShadow(CGShadow& shadow) {
    // The colour stays, so a shadow drawn later with this record is a sharp copy under the shape
    // unless the colour's alpha is zero.
    shadow.offset = QPointF(0, 0);
    shadow.blur = 0;
}

void CGContextDrawCIImage(QPainter& context, const QRectF& rect, const QImage& image) {
    // Draws the image's top-left part, of the rect's size, unscaled at the rect's corner; a larger
    // image is cropped, not shrunk.
    if (!image.isNull()) context.drawImage(rect.topLeft(), image, QRectF(0, 0, rect.width(), rect.height()));
}

void CGContextDrawCIImage(QPainter& context, const QPointF& point, const QRectF& sourceRect,
                          const QImage& image) {
    if (!image.isNull()) context.drawImage(point, image, sourceRect);
}

CGRectBlendingOptions CGRectBlendingDefaultOptions() {
    return {};
}

void CGRectDraw(QPainter& context, const QRectF& rect, const CGRectBlendingOptions& options) {
    context.save();
    const QPainterPath shape = roundedOrPlain(rect, options.cornerRadius);
    // A gradient fill counts as opaque; a flat fill lowers the shadows' alpha by its own, so a
    // half-transparent fill casts a half-strength shadow.
    const double shapeAlpha = options.gradientFill ? 1.0 : options.fillColour.alpha;
    auto shadowOf = [&](const QSizeF& offset, double blur, ATSURGBAlphaColor colour) {
        // A shadow with no positive blur is skipped, whatever its offset.
        if (!(blur > 0)) return;
        colour.alpha = static_cast<float>(colour.alpha * std::clamp(shapeAlpha, 0.0, 1.0));
        CGContextDrawShadowOfPath(context, shape, {QPointF(offset.width(), offset.height()), blur, colour});
    };
    // Both shadows are drawn before the fill, so the shape covers them where it is opaque.
    shadowOf(options.outerShadowOffset, options.outerShadowBlur, options.outerShadowColour);
    shadowOf(options.innerShadowOffset, options.innerShadowBlur, options.innerShadowColour);
    if (options.gradientFill) {
        context.save();
        context.setClipPath(shape, Qt::IntersectClip);
        // A vertical gradient from the fill colour adjusted by +gradientAmount at the bottom to
        // −gradientAmount at the top, clipped to the shape.
        CGContextDrawRGBGradient(context, false,
                                 CGRGBColorAdjustValues(options.fillColour, options.gradientAmount),
                                 CGRGBColorAdjustValues(options.fillColour, -options.gradientAmount), rect);
        context.restore();
    } else {
        context.fillPath(shape, CGColorCreateRGB(options.fillColour));
    }
    if (options.strokeWidth > 0) {
        const double w = options.strokeWidth;
        // Inside with width over 1 insets by half the width, so the pen spans the inner width;
        // outside grows by half the width, or by 1 for width 1 or less. Width 4 inside gives inset
        // 2.
        const double inset = options.strokeInside ? (w > 1 ? w / 2 : 0) : (w > 1 ? -w / 2 : -1);
        const QRectF strokeRect = rect.adjusted(inset, inset, -inset, -inset);
        QPen pen(CGColorCreateRGB(options.strokeColour), w);
        if (options.cornerRadius > 0) {
            context.strokePath(roundedOrPlain(strokeRect, options.cornerRadius), pen);
        } else {
            // The clip to the stroke rectangle leaves only the inner half of the pen; rounded
            // corners get the full pen width.
            context.setClipRect(strokeRect, Qt::IntersectClip);
            context.strokePath(roundedOrPlain(strokeRect, 0), pen);
        }
    }
    // The outer restore also drops the stroke clip.
    context.restore();
}

} // namespace CGUtilities
