#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Runs work once the windows given have drawn their first frame, so that what a start does for windows
// not yet seen comes after the ones a person looks at first. The work waits for the questions open to
// be answered, kLongestQuestionWait at most, but never runs inside a modal one's loop. A window that
// never draws (hidden, gone, never mapped) is waited for kLongestWait at most. A program asked to end
// meanwhile drops the work. Deletes itself once done. Main thread only.
class AfterFirstFrame : public QObject {
public:
    static constexpr double kLongestWait = 1.0;
    static constexpr double kLongestQuestionWait = 3.0;
    static void run(const QList<QPointer<QWidget>>& windows, std::function<void()> work);

private:
    AfterFirstFrame(const QList<QPointer<QWidget>>& windows, std::function<void()> work);
    ~AfterFirstFrame() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether every window still shown has drawn.
    bool allDrawn() const;
    void finish();
    void runWork();

    QList<QPointer<QWidget>> m_windows;
    std::function<void()> m_work;
    bool m_finishing = false;
    bool m_ran = false;
};
