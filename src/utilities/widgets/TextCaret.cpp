/*
 * Paints a text view's caret itself, with Qt's caret set to zero width. Focus, key, mouse,
 * input-method and read-only events, along with cursor moves, call restart. Restart shows the
 * caret and starts a timer at half the flash time. Each tick toggles m_on, and refresh repaints
 * both the last drawn rectangle and the current caret rectangle. The view's paintEvent then calls
 * paint, which draws only while the caret is on, focused, editable and without a selection.
 */
#include "TextCaret.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimerEvent>

TextCaret::TextCaret(QTextEdit* view) : QObject(view), m_view(view) {
    // Qt's caret, drawn in the text's colour, goes; this one takes its place.
    view->setCursorWidth(0);
    view->installEventFilter(this);
    connect(view, &QTextEdit::cursorPositionChanged, this, &TextCaret::restart);
    connect(view, &QTextEdit::selectionChanged, this, &TextCaret::refresh);
}

QColor TextCaret::colour() const {
    const QColor text = m_view->palette().color(QPalette::Text);
    const QColor chosen = m_view->property("insertionPointColor").value<QColor>();
    // An invalid or unset property falls back to the text colour. So does a chosen colour below
    // 0.3 lightness over text above 0.6, such as black on a dark card.
    if (!chosen.isValid() || (chosen.lightnessF() < 0.3f && text.lightnessF() > 0.6f)) return text;
    return chosen;
}

QRect TextCaret::caretRect() const {
    // The rectangle is centred on the caret's place whatever width Qt gives it.
    const QRect around = m_view->cursorRect();
    return QRect(around.center().x(), around.top(), 1, around.height());
}

bool TextCaret::eventFilter(QObject* watched, QEvent* event) {
    // Nothing once the view is being taken down to a plain widget (its focus goes last).
    if (!qobject_cast<QTextEdit*>(watched)) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::ReadOnlyChange:
        restart();
        break;
    case QEvent::FocusOut:
        m_timer.stop();
        m_on = false;
        refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TextCaret::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) return;
    // A flash time of 0 or less stops the blinking, and the caret stays shown.
    if (QApplication::cursorFlashTime() <= 0) {
        m_timer.stop();
        m_on = true;
    } else {
        m_on = !m_on;
    }
    refresh();
}

void TextCaret::restart() {
    m_on = m_view->hasFocus() && !m_view->isReadOnly();
    // With a 1000 ms flash time, the caret toggles every 500 ms, so one full on-off cycle takes
    // the flash time.
    const int half = QApplication::cursorFlashTime() / 2;
    if (m_on && half > 0)
        m_timer.start(half, this);
    else
        m_timer.stop();
    refresh();
}

void TextCaret::refresh() {
    // The old rectangle is repainted too, so a caret that moved or went off leaves no mark behind.
    m_view->viewport()->update(m_drawn);
    m_view->viewport()->update(caretRect());
}

void TextCaret::paint() {
    // The rectangle is cleared first, so after a skipped paint the next refresh repaints only the
    // current caret place.
    m_drawn = QRect();
    if (!m_on || !m_view->hasFocus() || m_view->isReadOnly() || m_view->textCursor().hasSelection()) return;
    m_drawn = caretRect();
    QPainter painter(m_view->viewport());
    painter.fillRect(m_drawn, colour());
}
