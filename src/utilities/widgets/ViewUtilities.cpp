/*
 * Implements the view helpers and the fades on them. The command focus lives in one static record:
 * keepCommandFocus stores a widget, releaseCommandFocus marks it for release on the next
 * event-loop turn, and commandFocusWidget prefers that kept widget over the application's focus.
 * Snapshots grab the widget and viewImage passes the grab through ImageUtilities for its opacity.
 * Each fade is a repeating scheduler task keyed by the view and "alphaValue" that steps the
 * opacity through setAlphaValue, so a new fade of a view cancels its running one.
 */
#include "ViewUtilities.h"

#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "utilities/CGDrawing.h"
#include "utilities/ImageUtilities.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ViewUtilities {

bool hasWindow(const QWidget* view) {
    return view && (view->parentWidget() || view->windowHandle());
}

namespace {
// The QPointer turns null by itself when the widget is destroyed, so a kept widget never dangles;
// releasing marks a release waiting for the event loop.
struct CommandFocus {
    QPointer<QWidget> widget;
    bool releasing = false;
};
CommandFocus& commandFocus() {
    static CommandFocus focus;
    return focus;
}
} // namespace

QWidget* keptCommandFocusWidget() {
    const CommandFocus& focus = commandFocus();
    // A stored widget answers only while a release is pending or a popup is open; at any other
    // time this is null.
    return focus.releasing || QApplication::activePopupWidget() ? focus.widget.data() : nullptr;
}

QWidget* commandFocusWidget() {
    if (QWidget* kept = keptCommandFocusWidget()) return kept;
    return QApplication::focusWidget();
}

void keepCommandFocus(QWidget* view) {
    // Also clears a pending release, so when a menu opens before the queued release runs, that
    // release leaves the new widget in place.
    commandFocus() = {view, false};
}

void releaseCommandFocus() {
    commandFocus().releasing = true;
    // A zero-delay timer runs once control is back in the event loop, after the chosen command has
    // used the kept widget. If keepCommandFocus ran in between, releasing is false and nothing
    // changes; if a popup is still open, the widget stays stored and keeps answering while that
    // popup lasts.
    QTimer::singleShot(0, qApp, [] {
        CommandFocus& focus = commandFocus();
        if (!focus.releasing) return;
        focus.releasing = false;
        if (!QApplication::activePopupWidget()) focus.widget = nullptr;
    });
}

bool isFirstResponder(const QWidget* view) {
    // Compares with the window's own focus widget, not the application's, so this also holds in an
    // inactive window.
    return hasWindow(view) && view->window()->focusWidget() == view;
}

void makeFirstResponder(QWidget* view) {
    if (!hasWindow(view)) {
        Diagnostics::warning(QStringLiteral("view can't become first responder until a window is set."));
        return;
    }
    view->setFocus(Qt::OtherFocusReason);
}

void setNeedsDisplay(QWidget* view) {
    if (view) view->update();
}

// The view argument is not used.
QPainter* CGContext(const QWidget*) {
    return CGUtilities::NSGraphicsContextCurrent();
}

QPainter* flippedContext(const QWidget* view) {
    return CGContext(view);
}

QImage copyCGImage(QWidget* view) {
    return view ? copyCGImage(view, view->rect()) : QImage();
}

QImage copyCGImage(QWidget* view, const QRectF& rect) {
    // Rounds outward to whole pixels: (0.5, 0.5, 10, 10) becomes (0, 0, 11, 11).
    const QRect area = rect.toAlignedRect();
    if (!view || area.isEmpty()) return {};
    return view->grab(area).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage viewImage(QWidget* view, double fraction) {
    return ImageUtilities::imageWithTransparency(ImageUtilities::imageWithCGImage(copyCGImage(view)),
                                                 fraction);
}

QRectF convertRectToScreen(const QWidget* view, const QRectF& rect) {
    // Only the top-left corner is mapped; the size is carried over as it stands.
    return QRectF(convertPointToScreen(view, rect.topLeft()), rect.size());
}

QRectF convertRectFromScreen(const QWidget* view, const QRectF& rect) {
    return QRectF(convertPointFromScreen(view, rect.topLeft()), rect.size());
}

QPointF convertPointToScreen(const QWidget* view, const QPointF& point) {
    // Without a view the point is returned unchanged.
    return view ? view->mapToGlobal(point) : point;
}

QPointF convertPointFromScreen(const QWidget* view, const QPointF& point) {
    return view ? view->mapFromGlobal(point) : point;
}

QRectF convertRectToWindow(const QWidget* view, const QRectF& rect, const QWidget* window) {
    // A null window leaves the rect in screen coordinates.
    return convertRectFromScreen(window, convertRectToScreen(view, rect));
}

QWidget* superviewOfClass(const QWidget* view, const std::type_info& type) {
    for (QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        // typeid of the dereferenced widget is its dynamic class. The search starts at the parent,
        // so the view itself never matches.
        if (typeid(*ancestor) == type) return ancestor;
    }
    return nullptr;
}

} // namespace ViewUtilities

namespace ViewFading {

namespace {

// With the view as owner, this key names the fade task; fade-in and fade-out share it, so each
// cancels the other.
const QString kFadeKey = QStringLiteral("alphaValue");
constexpr double kTick = 1.0 / 60.0;

void fade(QWidget* view, bool in, const Delegate& delegate, double duration) {
    if (!view) return;
    Scheduler* scheduler = &Scheduler::shared();
    // Cancels a running fade of this view before its last tick, so that fade's delegate is never
    // called.
    scheduler->cancelPrevious(view, kFadeKey);
    // A fade-in always starts from 0, whatever the opacity was; a fade-out starts from the current
    // opacity.
    if (in) setAlphaValue(view, 0);
    const double from = alphaValue(view);
    const double to = in ? 1 : 0;
    // Written as a negation so that NaN also takes the immediate path.
    if (!(duration > 0)) {
        setAlphaValue(view, to);
        if (delegate) delegate(true);
        return;
    }
    // One tick per 1/60 s, at least 1 and at most 1e6: 0.01 s gives a single step.
    const int steps = static_cast<int>(std::clamp(std::ceil(duration / kTick), 1.0, 1e6));
    // Shared so the tick count survives copies of the lambda.
    auto done = std::make_shared<int>(0);
    const void* owner = view;
    // owner stays a raw pointer, so the task can still be cancelled after the view is destroyed
    // and guard has turned null.
    QPointer<QWidget> guard(view);
    scheduler->scheduleRepeating(owner, kFadeKey, duration / steps, [=] {
        // Tick k sets from + (to − from)·k/steps, so the last tick lands exactly on the target. A
        // fade-out from 1 over 30 steps sets 0.5 at tick 15.
        if (guard) setAlphaValue(guard, from + (to - from) * ++*done / steps);
        if (guard && *done < steps) return;
        // Reached on the last step or once the view is gone. The task cancels itself and reports
        // finished only if the view still exists.
        scheduler->cancelPrevious(owner, kFadeKey);
        if (delegate) delegate(!guard.isNull());
    });
}

} // namespace

void fadeIn(QWidget* view) {
    fadeIn(view, {}, kDefaultDuration);
}

void fadeOut(QWidget* view) {
    fadeOut(view, {}, kDefaultDuration);
}

void fadeIn(QWidget* view, const Delegate& delegate, double duration) {
    fade(view, true, delegate, duration);
}

void fadeOut(QWidget* view, const Delegate& delegate, double duration) {
    fade(view, false, delegate, duration);
}

double alphaValue(const QWidget* view) {
    if (!view) return 1;
    if (view->isWindow()) return view->windowOpacity();
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

void setAlphaValue(QWidget* view, double alpha) {
    if (!view) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (view->isWindow()) {
        view->setWindowOpacity(alpha);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        if (view->graphicsEffect() || alpha >= 1) return; // another effect stays; opaque needs none
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect); // owned by the view
    }
    effect->setOpacity(alpha);
}

} // namespace ViewFading
