#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Runs work once the windows given have drawn their first frame, so that what a start does for windows
// not yet seen comes after the ones a person looks at first. The work never runs inside a question: it
// waits until none is open. A window that never draws (hidden, gone, never mapped) is waited for
// kLongestWait at most. Deletes itself once the work ran. Main thread only.
class AfterFirstFrame : public QObject {
public:
    static constexpr double kLongestWait = 1.0;
    static void run(const QList<QPointer<QWidget>>& windows, std::function<void()> work);

private:
    AfterFirstFrame(const QList<QPointer<QWidget>>& windows, std::function<void()> work);
    ~AfterFirstFrame() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether every window still shown has drawn.
    bool allDrawn() const;
    void finish();

    QList<QPointer<QWidget>> m_windows;
    std::function<void()> m_work;
    bool m_finishing = false;
};
