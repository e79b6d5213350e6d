/*
 * Drives the program's dashboard mode through two cooperating parts. TEffectsWindowController
 * keeps a layer of card snapshots, files each zoom under a fresh id in m_animations and hands it
 * to an EffectsAnimator. The animator moves dashboardScale and dashboardOpacity and reports back
 * through animationDidStart and animationDidStop, which keep the running count and pass each
 * transition's start and end to the delegate. DashboardMode is that delegate: on the application's
 * activation notices it zooms the cards out or in, hides the program or lowers it behind the
 * others, and sets window levels so the cards sit above the desktop backdrop.
 */
#include "DashboardMode.h"

#include "model/Preferences.h"
#include "model/ui/ModelWidgets.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"
#include "windows/Compositor.h"
#include "windows/WindowLevel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVariantAnimation>

namespace {

// Dynamic property names set on card windows: the first marks a window to hide when the program
// resigns, the second marks one hidden that way so applicationDidBecomeActive shows it again.
const char* const kHidesOnDeactivate = "hidesOnDeactivate";
const char* const kHiddenOnDeactivate = "hiddenOnDeactivate";

// Read afresh on every call, so a changed preference counts from the next call on.
bool preference(const QString& key) {
    return UserDefaults::standardUserDefaults().boolForKey(key);
}

// Paints the dashboard layer's snapshots, scaled about the screen's centre.
class EffectsWindow : public QWidget {
public:
    // Frameless, on top and ignoring input and focus: the window only draws over the screen, and
    // clicks reach what lies beneath it.
    explicit EffectsWindow(TEffectsWindowController* controller)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
          m_controller(controller) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    // Draws nothing until the first zoom-out creates the layer. Translating to the centre, scaling
    // and translating back scales about the centre: at scale 5 with the centre at (960, 540), a
    // point at (1060, 540) lands at (1460, 540). Snapshot frames are in screen coordinates, so the
    // window's top-left is subtracted.
    void paintEvent(QPaintEvent*) override {
        const auto& layer = m_controller->dashboardLayer();
        if (!layer) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_controller->dashboardOpacity);
        const QPointF centre = rect().center();
        painter.translate(centre);
        painter.scale(m_controller->dashboardScale, m_controller->dashboardScale);
        painter.translate(-centre);
        for (const EffectsSnapshot& snapshot : *layer)
            painter.drawImage(snapshot.frame.translated(-geometry().topLeft()), snapshot.image);
    }

private:
    TEffectsWindowController* m_controller;
};

// Animates on Qt's animation clock where a compositor runs; elsewhere every animation ends at once.
class WidgetEffectsAnimator : public EffectsAnimator {
public:
    // The start is always reported first, so the count rises before any end. Without a compositor,
    // or with a zero duration, start and stop are both reported inside this call and the values
    // jump straight to the targets.
    void start(TEffectsWindowController* controller, int id, const EffectsAnimation& animation) override {
        controller->animationDidStart(id);
        if (!Compositor::isRunning() || animation.duration <= 0) {
            controller->dashboardScale = animation.toScale;
            controller->dashboardOpacity = animation.toOpacity;
            controller->animationDidStop(id, true);
            return;
        }
        auto* run = new QVariantAnimation(controller);
        // Captured once, so the run goes from wherever the layer stood: a zoom-in after a zoom-out
        // runs from 5.0 and 0.0 to 1.0 and 1.0, which at t = 0.5 gives a scale of 3.0 and an
        // opacity of 0.5.
        const double fromScale = controller->dashboardScale, fromOpacity = controller->dashboardOpacity;
        // Durations come in seconds: 0.25 becomes 250 ms.
        run->setDuration(static_cast<int>(animation.duration * 1000));
        run->setStartValue(0.0);
        run->setEndValue(1.0);
        QObject::connect(run, &QVariantAnimation::valueChanged, controller, [=](const QVariant& value) {
            const double t = value.toDouble();
            controller->dashboardScale = fromScale + (animation.toScale - fromScale) * t;
            controller->dashboardOpacity = fromOpacity + (animation.toOpacity - fromOpacity) * t;
            controller->window()->update();
        });
        // Finished or destroyed early: the controller hears the end either way.
        auto ended = std::make_shared<bool>(false);
        // Both lambdas hold copies of one shared flag, and DeleteWhenStopped deletes the run only
        // after it stops. A run that finished is therefore not reported a second time as
        // unfinished when it is destroyed.
        QObject::connect(run, &QVariantAnimation::finished, controller, [=] {
            *ended = true;
            controller->animationDidStop(id, true);
        });
        QObject::connect(run, &QObject::destroyed, controller, [=] {
            if (!*ended) controller->animationDidStop(id, false);
        });
        run->start(QAbstractAnimation::DeleteWhenStopped);
    }
};

} // namespace

// Created once, parented to the application and driven by the real animator.
TEffectsWindowController* TEffectsWindowController::sharedController() {
    static auto* shared = new TEffectsWindowController(std::make_unique<WidgetEffectsAnimator>(), qApp);
    return shared;
}

// The screen-change hookup is made only when the instance is a QGuiApplication.
TEffectsWindowController::TEffectsWindowController(std::unique_ptr<EffectsAnimator> animator, QObject* parent)
    : QObject(parent), m_animator(std::move(animator)) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::primaryScreenChanged, this,
                &TEffectsWindowController::applicationDidChangeScreenParameters);
}

// The effects window is created without a parent, so the controller deletes it itself; the
// QPointer turns this into a null delete if the window is already gone.
TEffectsWindowController::~TEffectsWindowController() {
    delete m_window;
}

// Created lazily and fitted to the primary screen at once.
QWidget* TEffectsWindowController::window() {
    if (!m_window) {
        m_window = new EffectsWindow(this);
        applicationDidChangeScreenParameters();
    }
    return m_window;
}

// Does nothing before the window exists; afterwards the window follows the primary screen's
// geometry.
void TEffectsWindowController::applicationDidChangeScreenParameters() {
    if (!m_window) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) m_window->setGeometry(screen->geometry());
    m_window->update();
}

void TEffectsWindowController::orderOut() {
    if (m_window) m_window->hide();
}

void TEffectsWindowController::dashboardTransitionWindows(const QList<QPointer<QWidget>>& windows, bool in,
                                                          double duration) {
    window()->show();
    if (!m_dashboardLayer) {
        m_dashboardLayer.emplace();
        dashboardScale = 1.0;
        dashboardOpacity = 1.0;
    }
    EffectsAnimation animation;
    animation.windows = windows;
    animation.duration = duration;
    if (!in) {
        for (const QPointer<QWidget>& shown : windows)
            if (shown) m_dashboardLayer->append({shown->frameGeometry(), shown->grab().toImage()});
        animation.marker = kDashboardTransitionOutKey;
        animation.toScale = 5.0;
        animation.toOpacity = 0.0;
    } else {
        animation.marker = kDashboardTransitionInKey;
    }
    const int id = m_nextId++;
    m_animations[id] = animation;
    m_animator->start(this, id, animation);
}

// Unknown ids are ignored. A transition with neither marker counts but tells the delegate nothing.
void TEffectsWindowController::animationDidStart(int id) {
    const auto found = m_animations.find(id);
    if (found == m_animations.end()) return;
    ++m_animationCount;
    window()->setWindowOpacity(1.0);
    if (!m_delegate) return;
    if (found->second.marker == kDashboardTransitionOutKey)
        m_delegate->dashboardWillTransitionOut(this, found->second.windows);
    else if (found->second.marker == kDashboardTransitionInKey)
        m_delegate->dashboardWillTransitionIn(this, found->second.windows);
}

// The entry is erased before any delegate call, so a second stop for the same id is ignored, and
// the count never goes below 0.
void TEffectsWindowController::animationDidStop(int id, bool finished) {
    const auto found = m_animations.find(id);
    if (found == m_animations.end()) return;
    const EffectsAnimation animation = found->second;
    m_animations.erase(found);
    m_animationCount = std::max(0, m_animationCount - 1);
    if (!finished) {
        // The cards come back as they were: no layer, no effects window.
        m_dashboardLayer.reset();
        orderOut();
        if (m_delegate) m_delegate->dashboardTransitionInterrupted(this, animation.windows);
        return;
    }
    // A finished zoom-out keeps the layer and pins the final values, so the dashboard stays open.
    // A zoom-in drops the layer and hides the window. Any other animation hides the window only
    // when it was the last one running.
    if (animation.marker == kDashboardTransitionOutKey) {
        dashboardScale = 5.0;
        dashboardOpacity = 0.0;
        if (m_delegate) m_delegate->dashboardDidTransitionOut(this, animation.windows);
    } else if (animation.marker == kDashboardTransitionInKey) {
        m_dashboardLayer.reset();
        orderOut();
        if (m_delegate) m_delegate->dashboardDidTransitionIn(this, animation.windows);
    } else if (m_animationCount == 0) {
        Diagnostics::line(QStringLiteral("all animations ended"));
        orderOut();
    }
}

// Logs only; it is called on every path by which the program gets out of the way.
void DashboardMode::saySteppedAside() {
    Diagnostics::line(QStringLiteral("stepped aside for the other programs"));
}

DashboardMode::DashboardMode(DashboardHost* host, TEffectsWindowController* effects, QObject* parent)
    : QObject(parent), m_host(host), m_effects(effects) {}

// An unset property reads as false.
bool DashboardMode::hidesOnDeactivate(const QWidget* window) {
    return window->property(kHidesOnDeactivate).toBool();
}

void DashboardMode::setHidesOnDeactivate(bool hides) {
    for (const QPointer<QWidget>& window : m_host->cardWindows())
        if (window) window->setProperty(kHidesOnDeactivate, hides);
}

// Only the dashboard-mode key is acted on, and a write that leaves the value equal to m_enabled is
// ignored.
void DashboardMode::followPreference() {
    connect(&UserDefaults::standardUserDefaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key != kPreferenceKeyDashboardMode) return;
        const bool enabled = preference(kPreferenceKeyDashboardMode);
        if (enabled != m_enabled) setDashboardModeEnabled(enabled);
    });
}

// The target is worked out each time as one above the desktop's level, and nothing happens while
// the desktop is missing or hidden.
void DashboardMode::windowDidBecomeKey(QWidget* window) {
    QWidget* desktop = m_host->desktopWindow();
    if (!window || !desktop || !desktop->isVisible()) return;
    // Only when it changes: the window manager is told of every change.
    const qint32 above = WindowLevel::level(desktop) + 1;
    if (WindowLevel::level(window) != above) WindowLevel::setLevel(window, above);
}

// Enabling remembers the raised window in m_raisedWindow, so disabling can put it back at the
// normal level. The desktop and the cards are never taken for it.
void DashboardMode::setDashboardModeEnabled(bool enabled) {
    m_enabled = enabled;
    QWidget* desktop = m_host->desktopWindow();
    if (enabled) {
        // The window the mode was turned on from (the preferences) stays in front of the backdrop.
        QWidget* active = QApplication::activeWindow();
        m_host->repositionDesktop();
        desktop->setProperty(ModelWidgets::kStaysHiddenProperty, false);
        desktop->show();
        placeWindowsAboveDesktop(true);
        if (active && active != desktop && !m_host->cardWindows().contains(active)) {
            m_raisedWindow = active;
            WindowLevel::setLevel(active, WindowLevel::level(desktop) + 1);
            active->raise();
            active->activateWindow();
        }
    } else {
        placeWindowsAboveDesktop(false);
        if (m_raisedWindow) WindowLevel::setLevel(m_raisedWindow, WindowLevel::kNormalLevel);
        m_raisedWindow = nullptr;
        // Hidden at the time, it would otherwise come back with the program's windows.
        desktop->setProperty(ModelWidgets::kStaysHiddenProperty, true);
        desktop->hide();
    }
}

// Above puts each card one level over the desktop and clears its hide-on-deactivate mark; below
// gives each card the host's floating level.
void DashboardMode::placeWindowsAboveDesktop(bool above) {
    for (const QPointer<QWidget>& window : m_host->cardWindows()) {
        if (!window) continue;
        if (above) {
            WindowLevel::setLevel(window, WindowLevel::level(m_host->desktopWindow()) + 1);
            window->setProperty(kHidesOnDeactivate, false);
        } else {
            WindowLevel::setLevel(window, m_host->floatingLevel(window));
        }
    }
}

// The backdrop over the other programs' windows, directly under the program's own: those kept above it
// (the cards of dashboard mode) stay there, the program's other windows are raised over it again, the
// active one last (a card not kept above, in the cards' order).
void DashboardMode::raiseDesktopUnderWindows() {
    QWidget* desktop = m_host->desktopWindow();
    if (!desktop || !desktop->isVisible()) return;
    desktop->raise();
    // The list order is the raise order, so the last one raised ends on top: cards first, then the
    // other top-level windows except popups and tooltips, with the active window moved to the end.
    // With no active window a null is appended and skipped, and stay-on-top windows are never
    // raised.
    QList<QWidget*> over;
    for (const QPointer<QWidget>& card : m_host->cardWindows())
        if (card) over.append(card);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!over.contains(window) && window->windowType() != Qt::Popup &&
            window->windowType() != Qt::ToolTip)
            over.append(window);
    QWidget* active = QApplication::activeWindow();
    over.removeAll(active);
    over.append(active);
    for (QWidget* window : std::as_const(over))
        if (window && window != desktop && window->isVisible() &&
            !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            window->raise();
}

// Fades over 250 ms only when the preference is set and a compositor runs; otherwise the opacity
// is set at once. The animation starts from the current opacity and deletes itself when done.
void DashboardMode::setDesktopAlpha(double alpha) {
    QWidget* desktop = m_host->desktopWindow();
    if (preference(kPreferenceKeyDashboardDesktopFading) && Compositor::isRunning()) {
        auto* fade = new QPropertyAnimation(desktop, "windowOpacity", desktop);
        fade->setDuration(250);
        fade->setEndValue(alpha);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        desktop->setWindowOpacity(alpha);
    }
}

// Refused with a beep while any zoom runs. Becomes the controller's delegate only if it has none.
// An open dashboard gets its desktop back at opacity 1 and a 0.4 s zoom-in; a closed one fades the
// desktop to 0 and zooms out over 0.25 s. Without the animate preference only the desktop opacity
// changes, so isDashboardOpen stays as it was.
void DashboardMode::toggleDashboardState() {
    if (m_effects->isAnimating()) {
        m_host->beep();
        return;
    }
    const QList<QPointer<QWidget>> windows = m_host->cardWindows();
    if (!m_effects->delegate()) m_effects->setDelegate(this);
    const bool animate = preference(kPreferenceKeyAnimateDashboardTransitions);
    if (m_effects->isDashboardOpen()) {
        setDesktopAlpha(1.0);
        if (animate) m_effects->dashboardTransitionWindows(windows, true, 0.4);
    } else {
        setDesktopAlpha(0.0);
        if (animate) m_effects->dashboardTransitionWindows(windows, false, 0.25);
    }
}

// m_deactivating blocks repeat calls until applicationDidResignActive, dashboardDidTransitionOut
// or dashboardTransitionInterrupted clears it.
void DashboardMode::deactivate() {
    if (m_deactivating) return;
    if (!m_host->hasWayBackWhenHidden()) {
        // Hidden, nothing on screen would bring the program back: it steps behind the others instead, its
        // cards too (above the backdrop they would stay above every other program).
        placeWindowsAboveDesktop(false);
        m_steppedBehind = true;
        m_host->lowerApplication();
        // The backdrop lowest, under its cards.
        if (QWidget* desktop = m_host->desktopWindow()) desktop->lower();
        saySteppedAside();
        return;
    }
    // With both preferences on, the program leaves by the zoom-out; dashboardDidTransitionOut then
    // hides it. Otherwise it hides at once.
    if (preference(kPreferenceKeyDashboardMode) && preference(kPreferenceKeyAnimateDashboardTransitions)) {
        // A zoom still running refuses the toggle; no deactivation is left pending to block later ones.
        if (m_effects->isAnimating()) {
            m_host->beep();
            return;
        }
        m_deactivating = true;
        toggleDashboardState();
    } else {
        m_deactivating = true;
        advanceCurrentProcess();
        saySteppedAside();
    }
}

// Cards are placed above the backdrop on the first activation, when transitions are not animated,
// or after stepping behind. After that, each card hidden on deactivate is shown again and every
// card loses its hide mark.
void DashboardMode::applicationDidBecomeActive() {
    m_steppedAside = false;
    if (preference(kPreferenceKeyDashboardMode)) {
        const bool animate = preference(kPreferenceKeyAnimateDashboardTransitions);
        if (!m_becameActiveFirstTime || !animate || m_steppedBehind) placeWindowsAboveDesktop(true);
        raiseDesktopUnderWindows();
        // Zoomed out when the program left: zoomed in again. A program that left without the zoom (stepped
        // behind the others, or activated another way) has its windows in place already.
        if (animate && m_becameActiveFirstTime && m_effects->isDashboardOpen()) toggleDashboardState();
    }
    for (const QPointer<QWidget>& window : m_host->cardWindows()) {
        if (!window) continue;
        if (window->property(kHiddenOnDeactivate).toBool()) {
            window->setProperty(kHiddenOnDeactivate, false);
            window->show();
        }
        window->setProperty(kHidesOnDeactivate, false);
    }
    // Set after the first activation, so the zoom-in toggle above is skipped on the very first
    // one.
    m_becameActiveFirstTime = true;
    m_steppedBehind = false;
}

// m_steppedAside is set by dashboardDidTransitionOut and cleared on the next activation, so the
// resign that follows the program's own hiding does not start another deactivation.
void DashboardMode::applicationWillResignActive() {
    if (preference(kPreferenceKeyDashboardMode)) {
        // Hidden after the zoom out: zooming again would bring the windows back in while hidden, and the
        // next activation would zoom them out and hide them again.
        if (!m_steppedAside) deactivate();
    } else if (preference(kPreferenceHideOnDeactive) && m_host->hasWayBackWhenHidden()) {
        setHidesOnDeactivate(true);
    }
}

// Only visible cards marked to hide are hidden, and each is flagged so it can be shown again on
// activation.
void DashboardMode::applicationDidResignActive() {
    for (const QPointer<QWidget>& window : m_host->cardWindows()) {
        if (window && hidesOnDeactivate(window) && window->isVisible()) {
            window->setProperty(kHiddenOnDeactivate, true);
            window->hide();
        }
    }
    m_host->saveActiveSheet();
    m_deactivating = false;
}

// Restores the opacity that dashboardWillTransitionOut set to 0.
void DashboardMode::dashboardDidTransitionIn(TEffectsWindowController*,
                                             const QList<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& window : windows)
        if (window) window->setWindowOpacity(1.0);
}

// The real cards turn invisible while their snapshots are drawn zooming away in their place.
void DashboardMode::dashboardWillTransitionOut(TEffectsWindowController*,
                                               const QList<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& window : windows)
        if (window) window->setWindowOpacity(0.0);
}

void DashboardMode::dashboardDidTransitionOut(TEffectsWindowController*, const QList<QPointer<QWidget>>&) {
    // Cleared here too: the resign notice may never come when the desktop keeps the program active.
    m_deactivating = false;
    m_steppedAside = true;
    advanceCurrentProcess();
    saySteppedAside();
}

// An interrupted zoom leaves the cards and the desktop at whatever opacity the toggle and
// dashboardWillTransitionOut set, so both are brought back to 1 and the pending deactivation is
// dropped.
void DashboardMode::dashboardTransitionInterrupted(TEffectsWindowController*,
                                                   const QList<QPointer<QWidget>>& windows) {
    dashboardDidTransitionIn(m_effects, windows);
    m_host->desktopWindow()->setWindowOpacity(1.0);
    m_deactivating = false;
}
