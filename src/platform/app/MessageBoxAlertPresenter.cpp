#include "MessageBoxAlertPresenter.h"

#include "platform/Questions.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// Escape and the close button answer Cancel where there is one; otherwise they end the question
// unanswered, never with a button Qt picks on its own.
class AlertBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Return, Enter and space (typing meant for a card) answer nothing.
    bool typingAnswersNothing = false;
    // The buttons take the focus (Tab reaches them) only from now on.
    void letButtonsTakeFocus() {
        for (QAbstractButton* button : buttons()) button->setFocusPolicy(Qt::TabFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (typingAnswersNothing) letButtonsTakeFocus();
        QMessageBox::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (typingAnswersNothing && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            event->accept();
            return;
        }
        if (!escapeButton() && event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Over its window; a question about a window that is not shown (one answered without being
        // shown) stands in the middle of the screen, not over the place that window never took.
        const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        if (event->spontaneous() || !over || over->isVisible()) return;
        const QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        // move() places the frame: its middle, not the text area's, goes to the screen's.
        const QSize frame = frameGeometry().size();
        move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
        setAttribute(Qt::WA_Moved, false);
    }
    void closeEvent(QCloseEvent* event) override {
        // Clicked, so the answer is known when the box reports it has finished.
        if (QAbstractButton* cancel = escapeButton()) {
            cancel->click();
            event->accept();
        } else {
            QDialog::closeEvent(event);
        }
    }
};

// When a key was last pressed anywhere in the program.
class TypingWatch : public QObject {
public:
    static TypingWatch& shared() {
        static TypingWatch* watch = [] {
            auto* made = new TypingWatch;
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *watch;
    }
    // Milliseconds since the last key; -1 when none was pressed.
    qint64 sinceKey() const { return m_lastKey.isValid() ? m_lastKey.elapsed() : -1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) m_lastKey.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_lastKey;
};

// Lets the person finish typing: returns once no key was pressed for the pause (or a quit was asked for).
void waitForTypingPause() {
    QEventLoop loop;
    bool ended = false;
    const Questions::Open open([&] {
        ended = true;
        loop.quit();
    });
    for (qint64 since = TypingWatch::shared().sinceKey();
         !ended && !Questions::quitRequested() && since >= 0 &&
         since < MessageBoxAlertPresenter::kTypingPauseMs;
         since = TypingWatch::shared().sinceKey()) {
        QTimer::singleShot(int(MessageBoxAlertPresenter::kTypingPauseMs - since), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QMessageBox* makeBox(const Alert& alert, QObject* window) {
    auto* box = new AlertBox(qobject_cast<QWidget*>(window));
    box->typingAnswersNothing = alert.unprompted;
    switch (alert.style) {
    case Alert::Style::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Alert::Style::Informational:
        box->setIcon(QMessageBox::Information);
        break;
    case Alert::Style::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // QMessageBox shows the informative text in a label of its own; keep that plain too.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList{QStringLiteral("Ok")} : alert.buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* button =
            box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setProperty("alertAnswer", NSAlertFirstButtonReturn + i);
        if (alert.unprompted) {
            // No button holds the keys: Return and space answer nothing, and Tab reaches none until
            // the person paused with the question shown, or clicked it.
            button->setAutoDefault(false);
            button->setFocusPolicy(Qt::NoFocus);
        } else if (i == alert.defaultButton) {
            box->setDefaultButton(button);
        }
        if (buttons[i] == QLatin1String("Cancel")) box->setEscapeButton(button);
    }
    if (alert.unprompted) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->setFocus();
        auto* wait = new QTimer(box);
        wait->setInterval(100);
        auto shown = std::make_shared<QElapsedTimer>();
        QObject::connect(wait, &QTimer::timeout, box, [box, wait, shown] {
            if (!box->isVisible()) return;
            if (!shown->isValid()) shown->start();
            const qint64 sinceKey = TypingWatch::shared().sinceKey();
            const qint64 quiet = sinceKey < 0 ? shown->elapsed() : std::min(sinceKey, shown->elapsed());
            if (quiet < MessageBoxAlertPresenter::kTypingPauseMs) return;
            wait->stop();
            box->letButtonsTakeFocus();
        });
        wait->start();
    }
    return box;
}

// No button clicked (the box was closed or its loop ended): not answered.
int answerOf(QMessageBox* box) {
    QAbstractButton* clicked = box->clickedButton();
    return clicked ? clicked->property("alertAnswer").toInt() : NSModalResponseAbort;
}

} // namespace

MessageBoxAlertPresenter::MessageBoxAlertPresenter() {
    TypingWatch::shared();
}

int MessageBoxAlertPresenter::runModal(const Alert& alert, QObject* window) {
    const QPointer<QObject> guard = window;
    if (alert.unprompted) waitForTypingPause();
    // The window went while the person typed: not answered.
    if (Questions::quitRequested() || (window && !guard)) return NSModalResponseAbort;
    const QPointer<QMessageBox> box = makeBox(alert, window);
    int answer = NSModalResponseAbort;
    {
        bool ended = false;
        const Questions::Open open([box, &ended] {
            ended = true;
            if (box) box->done(QDialog::Rejected);
        });
        box->exec();
        // The window may have gone while the box was open, and the box with it: not answered.
        if (box && !ended) answer = answerOf(box);
    }
    delete box;
    return answer;
}

void MessageBoxAlertPresenter::beginSheet(const Alert& alert, QObject* window,
                                          std::function<void(int)> done) {
    const QPointer<QObject> guard = window;
    if (alert.unprompted) waitForTypingPause();
    if (Questions::quitRequested() || (window && !guard)) {
        if (done) done(NSModalResponseAbort);
        return;
    }
    QMessageBox* box = makeBox(alert, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Open while the box is: a quit asked for meanwhile closes it unanswered.
    auto open = std::make_shared<std::unique_ptr<Questions::Open>>(std::make_unique<Questions::Open>(
        [guard = QPointer<QMessageBox>(box)] {
            if (guard) guard->done(QDialog::Rejected);
        },
        Questions::Asked::Modeless));
    QObject::connect(box, &QMessageBox::finished, box, [box, done, open] {
        open->reset();
        if (done) done(Questions::quitRequested() ? NSModalResponseAbort : answerOf(box));
    });
    QObject::connect(box, &QObject::destroyed, [open] { open->reset(); });
    box->open();
}
