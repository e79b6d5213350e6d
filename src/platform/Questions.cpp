#include "Questions.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace Questions {

namespace {
Open* g_innermost = nullptr;
bool g_quitRequested = false;
std::vector<std::function<void()>> g_waiting;

void runWaiting() {
    for (std::function<void()>& work : std::exchange(g_waiting, {})) whenNoneOpen(std::move(work));
}
} // namespace

Open::Open(std::function<void()> end) : m_end(std::move(end)), m_outer(g_innermost) {
    g_innermost = this;
}

Open::~Open() {
    // Questions end innermost first; one ended out of order is taken out where it stands.
    for (Open** link = &g_innermost; *link; link = &(*link)->m_outer)
        if (*link == this) {
            *link = m_outer;
            break;
        }
    // After the asking code has gone on from its answer; a question asked meanwhile is waited for too.
    if (!g_innermost && !g_waiting.empty() && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), runWaiting);
}

bool isOpen() {
    return g_innermost != nullptr;
}

bool quitRequested() {
    return g_quitRequested;
}

void requestQuit() {
    g_quitRequested = true;
    // Gathered first: ending a question may close others.
    std::vector<std::function<void()>> ends;
    for (Open* open = g_innermost; open; open = open->m_outer)
        if (open->m_end) ends.push_back(std::exchange(open->m_end, {}));
    for (const auto& end : ends) end();
}

void whenNoneOpen(std::function<void()> work) {
    if (!work) return;
    if (isOpen())
        g_waiting.push_back(std::move(work));
    else
        work();
}

void reset() {
    g_quitRequested = false;
}

} // namespace Questions
