#include "Questions.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace Questions {

namespace {
Open* g_innermost = nullptr;
bool g_quitRequested = false;
struct Waiting {
    std::function<void()> work;
    bool modalOnly; // held back by modal questions alone
};
std::vector<Waiting> g_waiting;

void runWhenFree(std::function<void()> work, bool modalOnly) {
    if (!work) return;
    if (modalOnly ? isModalOpen() : isOpen())
        g_waiting.push_back({std::move(work), modalOnly});
    else
        work();
}

void runWaiting() {
    for (Waiting& waiting : std::exchange(g_waiting, {}))
        runWhenFree(std::move(waiting.work), waiting.modalOnly);
}
} // namespace

Open::Open(std::function<void()> end, Asked asked)
    : m_end(std::move(end)), m_asked(asked), m_outer(g_innermost) {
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
    if (!isModalOpen() && !g_waiting.empty() && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), runWaiting);
}

bool isOpen() {
    return g_innermost != nullptr;
}

bool isModalOpen() {
    for (const Open* open = g_innermost; open; open = open->m_outer)
        if (open->m_asked == Asked::Modal) return true;
    return false;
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
    runWhenFree(std::move(work), false);
}

void whenNoModalOpen(std::function<void()> work) {
    runWhenFree(std::move(work), true);
}

void reset() {
    g_quitRequested = false;
}

} // namespace Questions
