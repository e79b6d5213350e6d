#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

// Lets go of the drawing buffers of windows at rest. Every top-level window draws into an image of
// its own size (170 KiB for a small card, 920 KiB for a long one) that Qt keeps for as long as the
// window lives; here the buffer of each window but the active one goes once no window but the active
// one has drawn for kQuietTime, the active window's once it has drawn nothing for kQuietTime (its caret
// rests from 10 s after the last key), and Qt makes it anew, drawing the whole window, when the window
// is next exposed or changed.
//
// Made once by the program's start, owned by the caller; watches every window of the application
// through an event filter. Main thread only.
class WindowBuffers : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kQuietTime{5};

    explicit WindowBuffers(QObject* parent = nullptr);
    ~WindowBuffers() override;

    // Lets go of the buffers of every visible or hidden window but the active one, now. A developer line
    // names them, by title or else by class: "Window buffers: let go of Ideas, Notes, QWidget"; another
    // one each as it draws into a new buffer: "Window buffers: Ideas draws anew".
    static void releaseInactive();
    // Lets go of the active window's buffer, now, with the same developer line.
    static void releaseActive();
    // Whether a window holds a drawing buffer.
    static bool holdsBuffer(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_quiet;       // windows but the active one have drawn nothing for kQuietTime
    QTimer m_activeQuiet; // the active window has drawn nothing for kQuietTime
};
