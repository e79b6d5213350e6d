#include "ChoiceDialogs.h"

#include "GenericCardWindowController.h"

#include <QColorDialog>
#include <QEvent>
#include <QFontDialog>
#include <QPointer>
#include <QWindow>

namespace ChoiceDialogs {

namespace {

// The window manager's frame of the last dialog shown, until this one's is known.
QMargins& lastFrame() {
    static QMargins frame;
    return frame;
}

// Over its card, clear of the sheet browser and the other windows that stay above the cards, and
// with its frame on the screen: a window moves by its frame's corner.
void place(QDialog* dialog, const QMargins& frame) {
    const QWidget* parent = dialog->parentWidget();
    if (!parent) return;
    QRect proposed = QRect(QPoint(), dialog->size()).marginsAdded(frame);
    proposed.moveCenter(parent->window()->geometry().center());
    dialog->move(TGenericCardWindowController::clearPlace(dialog, proposed, false).topLeft());
}

// Places the dialog again once the window manager has framed it, then goes.
class PlaceWhenFramed : public QObject {
public:
    explicit PlaceWhenFramed(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::Move) &&
            m_dialog->windowHandle()) {
            const QMargins frame = m_dialog->windowHandle()->frameMargins();
            if (!frame.isNull()) {
                m_dialog->removeEventFilter(this);
                deleteLater();
                if (frame != lastFrame()) {
                    lastFrame() = frame;
                    place(m_dialog, frame);
                }
            }
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

// Runs the dialog (made on the heap, so that it can go with its parent while it runs); whether it was
// accepted and is still there.
bool run(QDialog* dialog, const QString& title) {
    dialog->setWindowTitle(title);
    // Above the cards, floating ones too.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->adjustSize();
    place(dialog, lastFrame());
    new PlaceWhenFramed(dialog);
    const QPointer<QDialog> guard(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    return accepted && guard;
}

} // namespace

std::optional<QFont> chooseFont(const QFont& initial, QWidget* parent) {
    auto* dialog = new QFontDialog(initial, parent);
    const QPointer<QFontDialog> guard(dialog);
    std::optional<QFont> chosen;
    if (run(dialog, QStringLiteral("Fonts"))) chosen = dialog->selectedFont();
    delete guard.data();
    return chosen;
}

std::optional<QColor> chooseColor(const QColor& initial, QWidget* parent) {
    auto* dialog = new QColorDialog(initial, parent);
    const QPointer<QColorDialog> guard(dialog);
    std::optional<QColor> chosen;
    if (run(dialog, QStringLiteral("Colors")) && dialog->selectedColor().isValid())
        chosen = dialog->selectedColor();
    delete guard.data();
    return chosen;
}

} // namespace ChoiceDialogs
