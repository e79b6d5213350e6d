/*
 * Builds and drives the dashboard-mode backdrop: a frameless window holding a content view that
 * paints the colour, with an image view inside it whose picture the content view draws into the
 * same layer. The controller picks the picture and its scaling in updatePicture, either from the
 * preferences or from DesktopPictureProvider. It runs that again when one of the desktop keys
 * changes or, while inheriting, when the program becomes active with a different desktop picture.
 * reposition keeps the window over the main screen.
 */
#include "DesktopWindowController.h"

#include "DesktopPicture.h"
#include "model/Preferences.h"
#include "platform/UserDefaults.h"
#include "toolkit/ScreenProvider.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/Compositor.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {
TDesktopWindowController* gShared = nullptr;
// The preferences' mode for no picture; imageScalingForMode has no scaling for it, so the view
// keeps the scaling it had.
constexpr qint64 kNoPictureMode = 4;

std::function<void()>& deactivateHandler() {
    // One handler serves every image view, set through the static setter.
    static std::function<void()> handler;
    return handler;
}

UserDefaults& defaults() {
    return UserDefaults::standardUserDefaults();
}
} // namespace

// The picture.

TDesktopImageView::TDesktopImageView(QWidget* parent) : QWidget(parent) {}

void TDesktopImageView::setImage(const QImage& image) {
    m_image = image;
    redisplay();
}

void TDesktopImageView::setImageScaling(qint32 scaling) {
    m_imageScaling = scaling;
    redisplay();
}

void TDesktopImageView::setDeactivateHandler(std::function<void()> handler) {
    deactivateHandler() = std::move(handler);
}

void TDesktopImageView::redisplay() {
    if (parentWidget()) parentWidget()->update();
}

void TDesktopImageView::drawPicture(QPainter& painter, const QRect& bounds) const {
    if (m_image.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = m_image.size();
    // Worked case for 0, 3 and unknown values: a 1920x1080 image in 1280x1024 bounds becomes
    // 1280x720, centred with 152 pixels above and below. Scaling 2 keeps the image's own size,
    // centred and cut off by the bounds when larger.
    switch (m_imageScaling) {
    case 1: // axes independently
        painter.drawImage(bounds, m_image);
        return;
    case 2: // none
        break;
    case 0: // proportionally down: drawn scaled to fit
    case 3: // proportionally up or down
    default:
        size = size.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    }
    QRect target(QPoint(), size);
    target.moveCenter(bounds.center());
    painter.drawImage(target, m_image);
}

void TDesktopImageView::mousePressEvent(QMouseEvent* event) {
    // The press is taken by this view in every mode; only dashboard mode with a handler set sends
    // the program away.
    event->accept();
    if (defaults().boolForKey(kPreferenceKeyDashboardMode) && deactivateHandler()) deactivateHandler()();
}

// The colour.

TDesktopBackgroundView::TDesktopBackgroundView(QWidget* parent) : QWidget(parent) {}

void TDesktopBackgroundView::setAlphaValue(double alpha) {
    // A non-finite alpha becomes fully opaque and anything else is held to 0..1, so 1.5 gives 1.0.
    m_alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    update();
}

void TDesktopBackgroundView::setPictureMissing(bool missing) {
    m_pictureMissing = missing;
    update();
}

void TDesktopBackgroundView::paintEvent(QPaintEvent*) {
    // The colour and the picture are composed first, so the alpha applies to the whole.
    QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
    QColor colour = UserDefaultsUtilities::colorForKey(defaults(), kPreferenceKeyDesktopColor)
                        .value_or(QColor(Qt::white));
    if (m_pictureMissing && colour == QColor(Qt::white)) colour = QColor(0x3b, 0x41, 0x4a);
    layer.fill(colour);
    if (m_imageView) {
        QPainter picture(&layer);
        // The image view's geometry inside this view is where the picture lands; reposition gives
        // both views the same full-screen rectangle.
        m_imageView->drawPicture(picture, m_imageView->geometry());
    }
    QPainter painter(this);
    painter.setOpacity(m_alpha);
    painter.drawImage(0, 0, layer);
}

// The controller.

TDesktopWindowController* TDesktopWindowController::sharedController() {
    // Made on first use; destroyShared or the destructor clears the pointer, so the next call
    // builds a new controller.
    if (!gShared) gShared = new TDesktopWindowController;
    return gShared;
}

void TDesktopWindowController::destroyShared() {
    delete gShared;
    gShared = nullptr;
}

TDesktopWindowController::TDesktopWindowController() {
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setObjectName(QStringLiteral("desktopWindow"));
    // The window is see-through only where a compositor can blend it; elsewhere updatePicture
    // forces the alpha to 1.
    if (Compositor::isRunning()) m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_contentView = new TDesktopBackgroundView(m_window);
    m_imageView = new TDesktopImageView(m_contentView);
    m_contentView->setImageView(m_imageView);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationWillBecomeActive();
    });
    connect(&defaults(), &UserDefaults::changed, this, &TDesktopWindowController::defaultsChanged);
    reposition();
    updatePicture();
}

TDesktopWindowController::~TDesktopWindowController() {
    // Deleting the shared controller directly also forgets it, so sharedController never hands
    // back a deleted object.
    if (gShared == this) gShared = nullptr;
    // The window has no parent, so it is deleted here; both views are its descendants and go with
    // it.
    delete m_window;
}

bool TDesktopWindowController::isVisible() const {
    return m_window->isVisible();
}

void TDesktopWindowController::reposition() {
    const QRect screen = ScreenProvider::shared().mainScreenGeometry();
    m_window->setGeometry(screen);
    m_contentView->setGeometry(QRect(QPoint(), screen.size()));
    m_imageView->setGeometry(QRect(QPoint(), screen.size()));
}

// Modes 0 to 3 map to image scalings 0, 3, 1 and 2. modeForSystemScaling is the inverse, so the
// desktop's stretched (scaling 1) becomes mode 2 and comes back here as 1.
std::optional<qint32> TDesktopWindowController::imageScalingForMode(qint64 mode) {
    switch (mode) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return std::nullopt;
    }
}

qint64 TDesktopWindowController::modeForSystemScaling(std::optional<qint32> scaling) {
    switch (scaling.value_or(0)) {
    case 3:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 0;
    }
}

void TDesktopWindowController::updatePicture() {
    qint64 mode = kNoPictureMode;
    QString path;
    const bool inherit = defaults().boolForKey(kPreferenceKeyDesktopInheritFromSystem);
    if (inherit) {
        if (const std::optional<DesktopPicture> picture = DesktopPictureProvider::shared().current()) {
            path = picture->path;
            // The desktop's scaling goes through the preferences' table first, so it is drawn as
            // the desktop draws it.
            mode = modeForSystemScaling(picture->scaling);
        }
    } else if (defaults().objectForKey(kPreferenceKeyDesktopBackgroundImage).typeId() == QMetaType::QString) {
        mode = defaults().integerForKey(kPreferenceKeyDesktopBackgroundImageMode);
        if (mode != kNoPictureMode) path = defaults().stringForKey(kPreferenceKeyDesktopBackgroundImage);
    }
    // With mode 4, or a stored mode outside 0 to 3, the previous scaling stays.
    if (const std::optional<qint32> scaling = imageScalingForMode(mode))
        m_imageView->setImageScaling(*scaling);
    if (!path.isEmpty()) {
        // Recorded only for a non-empty path; applicationWillBecomeActive compares the desktop's
        // current path against it.
        m_desktopImagePath = path;
        QImageReader reader(path);
        // Auto-transform turns the image by its stored orientation. A file that cannot be read
        // gives a null image, which drawPicture skips.
        reader.setAutoTransform(true);
        m_imageView->setImage(reader.read());
    } else {
        m_imageView->setImage(QImage());
    }
    // The grey fallback applies only when the desktop's picture was asked for and none came.
    m_contentView->setPictureMissing(inherit && path.isEmpty());
    const double alpha =
        Compositor::isRunning() ? defaults().doubleForKey(kPreferenceKeyDesktopTransparency) : 1.0;
    m_contentView->setAlphaValue(alpha);
}

void TDesktopWindowController::applicationWillBecomeActive() {
    // Each check may run gsettings, so it is done only while inheriting, and the picture is
    // reloaded only when the path differs.
    if (!defaults().boolForKey(kPreferenceKeyDesktopInheritFromSystem)) return;
    const std::optional<DesktopPicture> picture = DesktopPictureProvider::shared().current();
    if ((picture ? picture->path : QString()) != m_desktopImagePath) updatePicture();
}

void TDesktopWindowController::defaultsChanged(const QString& key) {
    // Only the four desktop keys trigger a redraw and recompute; every other preference change is
    // ignored.
    if (key != kPreferenceKeyDesktopBackgroundImage && key != kPreferenceKeyDesktopBackgroundImageMode &&
        key != kPreferenceKeyDesktopColor && key != kPreferenceKeyDesktopTransparency)
        return;
    m_contentView->update();
    updatePicture();
}
