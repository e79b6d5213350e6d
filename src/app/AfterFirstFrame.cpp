#include "AfterFirstFrame.h"

#include "platform/Questions.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

const QString kDrawn = QStringLiteral("drawn");
const QString kLongest = QStringLiteral("longest");
const QString kQuestion = QStringLiteral("question");

} // namespace

void AfterFirstFrame::run(const QList<QPointer<QWidget>>& windows, std::function<void()> work) {
    new AfterFirstFrame(windows, std::move(work));
}

// Owned by the application until it ran: a program that ends before its windows drew lets it go.
AfterFirstFrame::AfterFirstFrame(const QList<QPointer<QWidget>>& windows, std::function<void()> work)
    : QObject(QCoreApplication::instance()), m_work(std::move(work)) {
    for (const QPointer<QWidget>& window : windows) {
        if (!window || !window->isVisible() || !window->windowHandle() || window->windowHandle()->isExposed())
            continue;
        m_windows.append(window);
        window->windowHandle()->installEventFilter(this);
    }
    if (m_windows.isEmpty()) {
        finish();
        return;
    }
    Scheduler::shared().performAfterDelay(this, kLongest, kLongestWait, [this] { finish(); });
}

AfterFirstFrame::~AfterFirstFrame() {
    Scheduler::shared().cancelAll(this);
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event) {
    // The expose draws the window's frame as it is handled: the work comes on the loop's next turn.
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        for (QPointer<QWidget>& window : m_windows)
            if (window && window->windowHandle() == watched) window = nullptr;
        if (allDrawn()) Scheduler::shared().performAfterDelay(this, kDrawn, 0, [this] { finish(); });
    }
    return false;
}

bool AfterFirstFrame::allDrawn() const {
    for (const QPointer<QWidget>& window : m_windows)
        if (window && window->isVisible()) return false;
    return true;
}

void AfterFirstFrame::finish() {
    if (m_finishing) return;
    m_finishing = true;
    Scheduler::shared().cancelAll(this);
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        if (window && window->windowHandle()) window->windowHandle()->removeEventFilter(this);
    const QPointer<AfterFirstFrame> self(this);
    const auto run = [self] {
        if (self) self->runWork();
    };
    Questions::whenNoneOpen(run);
    // A box left open, which takes no keys from the cards, holds it back a moment at most.
    if (!m_ran)
        Scheduler::shared().performAfterDelay(this, kQuestion, kLongestQuestionWait,
                                              [run] { Questions::whenNoModalOpen(run); });
}

void AfterFirstFrame::runWork() {
    if (std::exchange(m_ran, true)) return;
    Scheduler::shared().cancelAll(this);
    deleteLater();
    if (Questions::quitRequested() || QCoreApplication::closingDown()) return;
    std::exchange(m_work, {})();
}
