/*
 * Picks the shared alert presenter and implements two of them. shared() returns the presenter
 * installed through setShared (not owned), or else a function-static fallback that logs each alert
 * and answers its default button. The scripted presenter records each question, runs one queued
 * action while the question is open, then answers from the queue.
 */
#include "AlertPresenter.h"

#include "Diagnostics.h"
#include "Questions.h"

namespace {

AlertPresenter* g_installed = nullptr;

// Writes the alert out and answers its default button.
class DiagnosticAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert, QObject*) override {
        Diagnostics::line(
            QStringLiteral("Alert: %1 %2").arg(alert.messageText, alert.informativeText).trimmed());
        // For example, defaultButton 1 gives 1001, NSAlertSecondButtonReturn.
        return Questions::quitRequested() ? NSModalResponseAbort
                                          : NSAlertFirstButtonReturn + alert.defaultButton;
    }
    void beginSheet(const Alert& alert, QObject* window, std::function<void(int)> done) override {
        const int answer = runModal(alert, window);
        if (done) done(answer);
    }
};

} // namespace

AlertPresenter& AlertPresenter::shared() {
    if (g_installed) return *g_installed;
    static DiagnosticAlertPresenter fallback;
    return fallback;
}

void AlertPresenter::setShared(AlertPresenter* presenter) {
    g_installed = presenter;
}

int ScriptedAlertPresenter::answer(const Alert& alert) {
    bool ended = false;
    if (!m_meanwhile.empty()) {
        // The callback given to Open sets ended if the question is ended while the action runs.
        const Questions::Open open([&ended] { ended = true; });
        const auto action = std::move(m_meanwhile.front());
        m_meanwhile.pop_front();
        if (action) action();
    }
    if (m_answers.empty())
        return ended ? NSModalResponseAbort : NSAlertFirstButtonReturn + alert.defaultButton;
    const int next = m_answers.front();
    m_answers.pop_front();
    // A question that was ended still uses up one queued answer.
    return ended ? NSModalResponseAbort : next;
}

int ScriptedAlertPresenter::runModal(const Alert& alert, QObject* window) {
    // Once a quit was asked for, nothing is shown.
    if (Questions::quitRequested()) return NSModalResponseAbort;
    m_questions.push_back({alert, window, false});
    return answer(alert);
}

void ScriptedAlertPresenter::beginSheet(const Alert& alert, QObject* window, std::function<void(int)> done) {
    const bool shown = !Questions::quitRequested();
    // After a quit request a sheet is not recorded, but done still hears NSModalResponseAbort.
    if (shown) m_questions.push_back({alert, window, true});
    const int chosen = shown ? answer(alert) : NSModalResponseAbort;
    if (done) done(chosen);
}
