#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QObject>
#include <QRect>

class QTextEdit;

// Draws an editable text view's caret in the colour of the view's "insertionPointColor" property, in
// place of Qt's, which takes the colour of the text. It blinks at the desktop's flash time while the
// view has the focus and no selection, and holds still while that time is 0 (CaretBlink at rest). A
// dark colour over light text (a dark card) gives way to the text's colour, so the caret stays in
// sight. Made by the view, owned by it; the view calls paint() at the end of its paintEvent. Main
// thread only.
class TextCaret : public QObject {
public:
    explicit TextCaret(QTextEdit* view);

    void paint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QColor colour() const;
    QRect caretRect() const;
    // The caret shows again and blinks from now.
    void restart();
    void refresh();

    QTextEdit* m_view;
    QBasicTimer m_timer;
    bool m_on = false;
    QRect m_drawn;
};
