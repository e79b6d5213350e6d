#pragma once

#include <functional>

// Knows which questions (alerts, panels) are open and whether the program was asked to end while
// one was. A question nobody answered counts as its cancel answer: a quit asked for while one is
// open ends every open question unanswered, and questions asked after it are answered unanswered
// without being shown, so the save that runs at the end asks nothing. Presenters register each
// question they show with a Questions::Open for its lifetime. Main thread only.
namespace Questions {

// Marks the program as ending and ends every open question unanswered, innermost first.
void requestQuit();
// Whether the program was asked to end; questions are answered unanswered from then on.
bool quitRequested();
// Whether a question is open now.
bool isOpen();
// Whether a modal question is open now: code run from the event loop runs inside its loop.
bool isModalOpen();
// Forgets a quit request (tests, and a program object made again in one process).
void reset();
// Runs the work now when no question is open; otherwise on the event loop once the last one closed
// (never inside a question's own event loop, where it would run in the middle of the asking code).
void whenNoneOpen(std::function<void()> work);
// As whenNoneOpen, but a question that leaves the program's loop free (a window-modal box) does not
// hold the work back.
void whenNoModalOpen(std::function<void()> work);

// How the asking code waits for the answer: in a loop of its own (exec), or not at all (open()).
enum class Asked { Modal, Modeless };

class Open {
public:
    // end: ends the question unanswered (closes its dialog); may be empty.
    explicit Open(std::function<void()> end = {}, Asked asked = Asked::Modal);
    ~Open();
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

private:
    friend void requestQuit();
    friend bool isModalOpen();
    std::function<void()> m_end;
    Asked m_asked;
    Open* m_outer;
};

} // namespace Questions
