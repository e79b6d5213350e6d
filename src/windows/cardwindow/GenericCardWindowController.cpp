#include "GenericCardWindowController.h"

#include "CardFrame.h"
#include "GenericCardWindow.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "platform/AlertPresenter.h"
#include "platform/DisplaySession.h"
#include "platform/ProcessMemory.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "toolkit/NSManagedWindowController.h"
#include "toolkit/ScreenProvider.h"

#include <QApplication>
#include <QEvent>
#include <QUndoStack>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {
const QString kPreviewKey = QStringLiteral("updatePreviewImageIfNeedsDisplay");
const QString kSnapSizeKey = QStringLiteral("snapSize");
constexpr int kGrid = 8;

QRectF mainScreen() {
    return QRectF(ScreenProvider::shared().mainScreenGeometry());
}

// The window's geometry for a frame in the card's coordinates.
QRect geometryOf(const QRectF& stored) {
    return CardFrame::toQt(stored, mainScreen()).toRect();
}

bool snapToGrid() {
    return NSPrefs().boolForKey(kPreferenceKeySnapToGrid);
}

// The card window last asked to come forward before the window system had put it on screen: it
// takes the focus once it is there. Windows come up in the window system's own time, so a window
// asked for earlier (the front card of a sheet just opened) must not take the focus from a later one
// (the card a link names) by coming up after it.
QPointer<QWidget> g_activateWhenExposed;

// Showing a window posts each of its widgets a request to be drawn. Taken at once, they are part of the
// window's first drawing when the window manager maps it; taken after that, they draw all of it again.
void takeRequestsToDraw() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}
} // namespace

TGenericCardWindowController::TGenericCardWindowController() {
    connect(&ScreenProvider::shared(), &ScreenProvider::screensChanged, this, [this] {
        if (!m_frameDidRestore && window() && hasScreen()) screensAppeared();
    });
    connect(&NSPrefs(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == kPreferenceKeySnapToGrid) applySizeIncrement();
    });
}

TGenericCardWindowController::~TGenericCardWindowController() {
    Scheduler::shared().cancelAll(this);
    delete window();
    setCard(nullptr);
}

TGenericCardWindowController* TGenericCardWindowController::controllerOfWidget(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    auto* cardWindow = qobject_cast<const TGenericCardWindow*>(window);
    return cardWindow ? cardWindow->windowController() : nullptr;
}

void TGenericCardWindowController::setCard(TCard* card) {
    if (m_card) m_card->Release();
    m_card = card;
    if (m_card) m_card->Retain();
}

void TGenericCardWindowController::setWindow(TGenericCardWindow* window) {
    m_window = window;
    m_windowObject = window;
    if (window) window->installEventFilter(this);
    applySizeIncrement();
}

// The grid as the window's size increment, so the window manager resizes in its steps.
void TGenericCardWindowController::applySizeIncrement() {
    if (!window()) return;
    const int step = snapToGrid() ? kGrid : 0;
    window()->setSizeIncrement(step, step);
}

bool TGenericCardWindowController::hasScreen() {
    return !ScreenProvider::shared().mainScreenGeometry().isEmpty();
}

QRectF TGenericCardWindowController::storedFrame() const {
    return window() ? CardFrame::fromQt(QRectF(window()->geometry()), mainScreen()) : QRectF();
}

void TGenericCardWindowController::setStoredFrame(const QRectF& frame) {
    if (window()) window()->setGeometry(geometryOf(frame));
}

QList<QRectF> TGenericCardWindowController::storedScreenFrames() {
    QList<QRectF> result;
    for (const QRect& screen : ScreenProvider::shared().availableGeometries())
        result << CardFrame::fromQt(QRectF(screen), mainScreen());
    return result;
}

QRectF TGenericCardWindowController::screenRelativeFrame() const {
    return CardFrame::screenRelative(storedFrame(), storedScreenFrames());
}

QRectF TGenericCardWindowController::restoredFrame(const TCard* card) const {
    QRectF frame = card->GetFrame();
    if (card->IsFrameScreenRelative()) frame = CardFrame::fromScreenRelative(frame, storedScreenFrames());
    // A damaged frame (not a number, no size, far beyond any screen) opens at the default size.
    if (!CardFrame::isUsable(frame)) frame = QRectF(0, 0, 400, 300);
    // Frames written on a screen that is gone, or by older versions, come back onto a visible screen.
    const QRectF geometry = CardFrame::toQt(frame, mainScreen());
    const QRect screen = ScreenProvider::shared().availableGeometryAt(geometry.center().toPoint());
    return CardFrame::fromQt(CardFrame::placeOnVisibleScreen(geometry, {QRectF(screen)}), mainScreen());
}

QSizeF TGenericCardWindowController::windowWillResize(const QSizeF& proposed) const {
    return snapToGrid() ? CardFrame::snapSize(proposed) : proposed;
}

void TGenericCardWindowController::writeFrameBack() {
    if (!m_card) return;
    if (!DisplaySession::windowPlacesKnown()) return writeSizeBack();
    // A window standing where the card's frame puts it is no change: a frame kept in another form (not
    // relative to its screen, or made on other screens) stays as it was read, and the file with it.
    if (window() && window()->geometry() == geometryOf(restoredFrame(m_card))) return;
    m_card->SetScreenRelativeFrame(true);
    m_card->SetFrame(screenRelativeFrame());
}

// Where the compositor alone knows the window's place, the stored place stays as it was read: a size
// the window took replaces the stored size, and the origin moves only so that the top edge stays where
// it was (stored frames count y up from their bottom edge).
void TGenericCardWindowController::writeSizeBack() {
    if (!window()) return;
    const QSizeF size(window()->size());
    // The size the window opened with is no change of the person's.
    if (size.isEmpty() || restoredFrame(m_card).size().toSize() == window()->size()) return;
    const QRectF stored = m_card->GetFrame();
    double rise = stored.height() - size.height();
    if (m_card->IsFrameScreenRelative()) {
        const double height = mainScreen().height();
        rise = height > 0 ? rise / height : 0;
    }
    m_card->SetFrame(QRectF(QPointF(stored.x(), stored.y() + rise), size));
}

void TGenericCardWindowController::windowDidMove() {
    if (!m_frameDidRestore || m_snapping) return;
    if (snapToGrid()) {
        m_snapping = true;
        setStoredFrame(CardFrame::snapRect(storedFrame()));
        m_snapping = false;
    }
    writeFrameBack();
}

void TGenericCardWindowController::windowDidResize() {
    if (m_frameDidRestore && !m_snapping && window()) {
        const QSizeF size(window()->size());
        if (windowWillResize(size) != size)
            Scheduler::shared().performAfterDelay(this, kSnapSizeKey, kResizeSnapDelay,
                                                  [this] { snapSize(); });
    }
    if (m_frameDidRestore) writeFrameBack();
    setUINeedsDisplay();
}

// The top left corner stays where it is.
void TGenericCardWindowController::snapSize() {
    if (!window() || !snapToGrid()) return;
    m_snapping = true;
    window()->resize(windowWillResize(QSizeF(window()->size())).toSize());
    m_snapping = false;
}

void TGenericCardWindowController::screensAppeared() {
    if (m_card) setStoredFrame(restoredFrame(m_card));
    m_frameDidRestore = true;
}

bool TGenericCardWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && window() && watched == window()->windowHandle() &&
        window()->windowHandle()->isExposed()) {
        window()->windowHandle()->removeEventFilter(this);
        m_exposedOnce = true;
        // A question opened meanwhile keeps the keys.
        if (g_activateWhenExposed == window() && !QApplication::activeModalWidget())
            window()->activateWindow();
        if (g_activateWhenExposed == window()) g_activateWhenExposed = nullptr;
    }
    if (watched == m_windowObject && watched) {
        if (event->type() == QEvent::Show) {
            m_shown = true;
            watchExposure();
        }
        if (event->type() == QEvent::Move) windowDidMove();
        if (event->type() == QEvent::Resize) windowDidResize();
    }
    return QObject::eventFilter(watched, event);
}

QImage TGenericCardWindowController::capturePreviewImage() {
    if (!window()) return {};
    return window()->grab().toImage();
}

void TGenericCardWindowController::updatePreviewImage() {
    const QImage image = capturePreviewImage();
    if (!image.isNull() && m_card) m_card->SetPreviewImage(image);
    m_uiNeedsDisplay = false;
    // The window has settled after a change; drawing it for the preview needed its picture meanwhile.
    ProcessMemory::releaseFreedWhenIdle();
}

void TGenericCardWindowController::updatePreviewImageIfNeedsDisplay() {
    if (m_uiNeedsDisplay) updatePreviewImage();
}

void TGenericCardWindowController::setUINeedsDisplay() {
    // Making and placing the window is no change to show: a stored preview stands, and a missing
    // one is taken when it is asked for (AppController::previewForController).
    if (!m_shown) return;
    m_uiNeedsDisplay = true;
    Scheduler::shared().performAfterDelay(this, kPreviewKey, 1.0,
                                          [this] { updatePreviewImageIfNeedsDisplay(); });
}

bool TGenericCardWindowController::windowShouldClose() {
    Alert alert;
    alert.messageText =
        QStringLiteral("Delete the card \"%1\"?").arg(m_card ? m_card->GetTitle() : QString());
    alert.informativeText =
        QStringLiteral("The card's file goes to the Trash. Undo right after brings it back.");
    // Return keeps the card: deleting takes the button that says so.
    alert.buttons = {QStringLiteral("Delete Card"), QStringLiteral("Cancel")};
    alert.defaultButton = 1;
    alert.style = Alert::Style::Warning;
    QPointer<TGenericCardWindowController> self(this);
    AlertPresenter::shared().beginSheet(alert, window(), [self](int code) {
        if (self) self->alertDidEnd(code);
    });
    return false;
}

void TGenericCardWindowController::alertDidEnd(int returnCode) {
    if (returnCode == NSAlertFirstButtonReturn)
        performClose();
    else
        cancelClose();
}

void TGenericCardWindowController::performClose() {
    if (m_card) TSheetManager::SharedManager()->CloseCard(m_card, true);
}

void TGenericCardWindowController::showWindow() {
    QWidget* own = window();
    if (!own) return;
    const QWindow* handle = own->windowHandle();
    // A window that was on screen comes forward at once, also from being minimised or on another
    // desktop, where no expose would come to wait for.
    if (own->isVisible() && handle && (handle->isExposed() || m_exposedOnce)) {
        g_activateWhenExposed = nullptr;
        if (own->isMinimized()) own->setWindowState(own->windowState() & ~Qt::WindowMinimized);
        own->raise();
        own->activateWindow();
        return;
    }
    // Not on screen yet: it takes the focus once it is, unless another card is asked for meanwhile.
    g_activateWhenExposed = own;
    NSManagedWindowController::showWithoutFocus(own);
    takeRequestsToDraw();
    own->raise();
    watchExposure();
}

void TGenericCardWindowController::watchExposure() {
    QWidget* own = window();
    QWindow* handle = own ? own->windowHandle() : nullptr;
    if (!handle) return;
    handle->removeEventFilter(this);
    handle->installEventFilter(this);
}

void TGenericCardWindowController::showWindowWithoutFocus() {
    NSManagedWindowController::showWithoutFocus(window());
    takeRequestsToDraw();
}

void TGenericCardWindowController::placeClearOfOtherWindows() {
    if (QWidget* own = window()) own->move(clearPlace(own, own->geometry(), true).topLeft());
}

QRect TGenericCardWindowController::clearPlace(const QWidget* own, const QRect& proposed, bool besideCards) {
    const QRect screen = ScreenProvider::shared().availableGeometryAt(proposed.center());
    QList<QRect> clear;
    QList<QRect> others;
    // In the order the windows were made, which stands for their stacking: the newer over the older.
    QWidgetList windows = QApplication::topLevelWidgets();
    const QWindowList made = QGuiApplication::topLevelWindows();
    std::stable_sort(windows.begin(), windows.end(), [&made](const QWidget* a, const QWidget* b) {
        return made.indexOf(a->windowHandle()) < made.indexOf(b->windowHandle());
    });
    for (const QWidget* other : std::as_const(windows)) {
        if (other == own || !other->isVisible() || other->isMinimized() || other->windowType() == Qt::Popup ||
            other->windowType() == Qt::ToolTip)
            continue;
        if (other->windowFlags() & Qt::WindowStaysOnTopHint)
            clear << other->geometry();
        else if (besideCards && qobject_cast<const TGenericCardWindow*>(other))
            others << other->geometry();
    }
    return CardFrame::placeClear(proposed, screen, clear, others);
}

QUndoStack* TGenericCardWindowController::undoStack() {
    auto* stack = findChild<QUndoStack*>(QString(), Qt::FindDirectChildrenOnly);
    return stack ? stack : new QUndoStack(this);
}

QRectF TGenericCardWindowController::windowFrame() const {
    return window() ? QRectF(window()->geometry()) : QRectF();
}

void TGenericCardWindowController::close() {
    if (window()) window()->closeWithoutAsking();
}
