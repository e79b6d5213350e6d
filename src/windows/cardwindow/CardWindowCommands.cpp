// The card window's commands, their menu validation and the switching of the content area.
#include "CardSidebar.h"
#include "CardSplitView.h"
#include "CardThemedView.h"
#include "CardWindow.h"
#include "CardWindowController.h"
#include "SavePanelPresenter.h"
#include "foundation/Archiver.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "model/Task.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/text/RTFDCodec.h"
#include "toolkit/ScreenProvider.h"
#include "windows/Compositor.h"
#include "windows/rows/LinkURL.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Shows a modal alert with a single Ok button over the given window.
void showError(QObject* window, const QString& message) {
    Alert alert;
    alert.messageText = message;
    alert.buttons = {QStringLiteral("Ok")};
    AlertPresenter::shared().runModal(alert, window);
}

// Kinds 1 and 3 both create a TJobslate with default item 1 or 2, and kind 2 creates a TMemoleaf.
// Any other kind gives null, which newCard treats as nothing to do.
TCard* makeCard(qint32 kind) {
    switch (kind) {
    case 1:
    case 3: {
        TJobslate* card = TJobslate::Create(QStringLiteral("Untitled"));
        card->SetDefaultItem(kind == 1 ? 1 : 2);
        return card;
    }
    case 2:
        return TMemoleaf::Create(QStringLiteral("Untitled"));
    default:
        return nullptr;
    }
}

// A step made after its change, undone once: its redo would make the change again unasked. It knows how
// many steps the texts of its window had then, so that Undo takes whichever came last.
class UndoOnce : public QUndoCommand {
public:
    // Records the undo step count of every text document under the window, and watches every line
    // edit for edits the user types. Without a window nothing is recorded, so every document that
    // has any undo counts as newer later.
    UndoOnce(const QString& name, const QWidget* window, std::function<void()> undo)
        : QUndoCommand(name), m_undo(std::move(undo)) {
        if (!window) return;
        for (QTextEdit* text : window->findChildren<QTextEdit*>()) watch(text->document());
        for (QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>()) watch(text->document());
        for (QLineEdit* line : window->findChildren<QLineEdit*>()) {
            m_lines.append(line);
            // textEdited fires only for typed changes. Because m_watch is the connection's
            // context, the connection ends with this step and never reaches a deleted one.
            QObject::connect(line, &QLineEdit::textEdited, &m_watch, [this] { m_typedSince = true; });
        }
    }
    void undo() override {
        // Marking the step obsolete after its undo makes the undo stack drop it, so it is never
        // redone.
        m_undo();
        setObsolete(true);
    }
    // No text in the window has a step made since this one.
    bool isNewerThanTexts(const QWidget* window) const {
        if (m_typedSince) return false;
        // A recorded document is newer when it has more steps than recorded: 3 recorded and 4 now
        // means a text step came later. A document unknown at construction is newer as soon as it
        // has any undo. A deleted document's null pointer matches no live one.
        const auto newer = [this](QTextDocument* document) {
            for (const auto& [known, steps] : m_steps)
                if (known == document) return document->availableUndoSteps() > steps;
            return document->isUndoAvailable();
        };
        for (QTextEdit* text : window->findChildren<QTextEdit*>())
            if (newer(text->document())) return false;
        for (QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>())
            if (newer(text->document())) return false;
        for (QLineEdit* line : window->findChildren<QLineEdit*>())
            if (!m_lines.contains(line) && line->isUndoAvailable()) return false;
        return true;
    }

private:
    void watch(QTextDocument* document) {
        m_steps.append({document, document->availableUndoSteps()});
        // Typing from now on starts a step of its own, not joined to the typing before.
        document->setModified(false);
    }

    std::function<void()> m_undo;
    QObject m_watch; // ends the connections with the step
    // Each document with its step count at construction.
    QList<std::pair<QPointer<QTextDocument>, int>> m_steps;
    QList<QPointer<QLineEdit>> m_lines;
    bool m_typedSince = false;
};
} // namespace

// A controller already stored on the card as its view representation is reused. Otherwise a new
// one is parented to this controller, stored on the card and listed, so forgetControllers can find
// it later.
TCardContentViewController* TCardWindowController::contentControllerFor(TCard* shown) {
    if (!shown) return nullptr;
    if (auto* existing = dynamic_cast<TCardContentViewController*>(shown->GetViewRepresentation()))
        return existing;
    TCardContentViewController* made = CardViewControllers::make(shown);
    made->setParent(this);
    shown->SetViewRepresentation(made);
    m_contentControllers.append(made);
    return made;
}

void TCardWindowController::forgetControllers(TCard* leaving) {
    // Covers the leaving card and every card below it. A loaded view is deleted before its
    // controller, since a view retired from the container has no widget parent. The deletions null
    // the QPointers in m_contentControllers, and the last line sweeps those entries out.
    for (TObject* object : *leaving->GetAllChildrenIncludingSelf()) {
        auto* each = static_cast<TCard*>(object);
        for (const QPointer<TCardContentViewController>& content : std::as_const(m_contentControllers))
            if (content && content->card() == each) {
                if (content->isViewLoaded()) delete content->view();
                delete content.data();
            }
        for (auto it = m_rowControllers.begin(); it != m_rowControllers.end();) {
            if ((*it)->card() == each) {
                delete *it;
                it = m_rowControllers.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_contentControllers.removeAll(nullptr);
}

void TCardWindowController::updateContentView() {
    TCard* selected = selectedCard();
    TCardContentViewController* content = contentControllerFor(selected);
    if (!content) return;
    // A running slide is landed first, so the layout read below holds the settled view.
    finishContentTransition();
    auto* layout = qobject_cast<QVBoxLayout*>(m_cardContainer->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_cardContainer);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget* shown = layout->count() ? layout->itemAt(0)->widget() : nullptr;
    // Nothing to do when the selected card's view is already the one shown.
    if (shown && shown == content->view()) return;
    if (shown) layout->removeWidget(shown);
    if (m_previouslySelectedCard && m_previouslySelectedCard != selected)
        if (auto* previous =
                dynamic_cast<TCardContentViewController*>(m_previouslySelectedCard->GetViewRepresentation()))
            previous->cardWillResignActive();
    m_previouslySelectedCard = nullptr;

    m_lastTransition = 0;
    // The direction, traced for 4 tabs where last is 3. Moving from 3 to 0 gives 1, wrapping
    // forward. Moving from 0 to 3 gives -1. Moving from 1 to 2 gives 1, and from 2 to 1 gives -1.
    // Staying on the same index gives 2, which never pushes. With the preference off or no earlier
    // index, the value stays 0.
    if (NSPrefs().boolForKey(kPreferenceKeyAnimateCardTransitions) && m_previousSelectionIndex != -1) {
        const qint64 now = m_tabBar->indexOfSelectedItem();
        const qint64 last = m_tabBar->count() - 1;
        m_lastTransition = 2;
        if (m_previousSelectionIndex == last && now == 0)
            m_lastTransition = 1;
        else if (m_previousSelectionIndex == 0 && now == last && last > 0)
            m_lastTransition = -1;
        else if (now > m_previousSelectionIndex)
            m_lastTransition = 1;
        else if (now < m_previousSelectionIndex)
            m_lastTransition = -1;
    }
    QWidget* view = content->view();
    // The push runs only where a compositor draws it smoothly; elsewhere the view changes at once.
    const bool push = shown && shown->isVisible() && (m_lastTransition == 1 || m_lastTransition == -1) &&
                      Compositor::isRunning() && m_cardContainer->width() > 0;
    if (push) {
        startContentTransition(shown, view, m_lastTransition);
    } else {
        // Without a push, the old view is retired and the new one is placed in the layout at once.
        if (shown) retireContentView(shown);
        layout->addWidget(view);
        view->show();
    }
    content->cardDidBecomeActive();

    // A selected card without a tab gets the tabs rebuilt and its own tab selected.
    if (!tabIdentifiers().contains(selected->GetUUID())) {
        reloadTabs();
        m_tabBar->selectItemWithIdentifier(selected->GetUUID());
    }
    // The three filter buttons show only for cards whose filters apply; see
    // filtersAvailableForSelectedCard.
    const bool filters = filtersAvailableForSelectedCard();
    m_toggleListButton->setVisible(filters);
    m_toggleForecastButton->setVisible(filters);
    m_toggleImportantButton->setVisible(filters);
    updateApperance();
}

void TCardWindowController::beginPreviewPanelControl(QuickLookPreview* panel) {
    TCardContentViewController* content = contentControllerFor(selectedCard());
    // The content becomes the data source only if it implements QuickLookDataSource; otherwise the
    // panel gets null.
    panel->setDataSource(dynamic_cast<QuickLookDataSource*>(content) ? content : nullptr);
    panel->reloadData();
}

void TCardWindowController::retireContentView(QWidget* view) {
    // The view stays its controller's, which still owns it.
    view->hide();
    // Unparenting takes the view out of the container and its layout without deleting it.
    view->setParent(nullptr);
}

// The incoming view starts one container width to the side given by the direction, and both views
// slide over 150 ms. For a width of 400 and direction 1: at 0.5 the incoming view is at x 200 and
// the outgoing at -200; at 1 they are at 0 and -400.
void TCardWindowController::startContentTransition(QWidget* outgoing, QWidget* incoming, int direction) {
    const QRect bounds = m_cardContainer->rect();
    incoming->setParent(m_cardContainer);
    incoming->setGeometry(bounds.translated(direction * bounds.width(), 0));
    incoming->show();
    auto* animation = new QVariantAnimation(m_cardContainer);
    animation->setDuration(150);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> out(outgoing);
    // Guarded pointers, since either view may be deleted during the slide, for instance by
    // forgetControllers.
    QPointer<QWidget> in(incoming);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [bounds, direction, out, in](const QVariant& value) {
                const double t = value.toDouble();
                const int width = bounds.width();
                if (in) in->move(qRound(direction * width * (1.0 - t)), 0);
                if (out) out->move(qRound(-direction * width * t), 0);
            });
    // The outgoing view is retired, and the incoming one joins the layout and fills the container.
    // Clearing m_contentTransition lets the next finishContentTransition know there is nothing
    // left to land.
    connect(animation, &QVariantAnimation::finished, this, [this, out, in] {
        if (out) retireContentView(out);
        if (in) {
            if (auto* layout = qobject_cast<QVBoxLayout*>(m_cardContainer->layout())) layout->addWidget(in);
            in->setGeometry(m_cardContainer->rect());
        }
        if (m_contentTransition) m_contentTransition->deleteLater();
        m_contentTransition = nullptr;
    });
    m_contentTransition = animation;
    animation->start();
}

void TCardWindowController::finishContentTransition() {
    if (!m_contentTransition) return;
    // Jumping to the end runs the finishing step at once.
    m_contentTransition->setCurrentTime(m_contentTransition->duration());
}

void TCardWindowController::newCard(qint32 kind) {
    TCard* made = makeCard(kind);
    if (!made) return;
    addAndOpenNewCard(made);
}

void TCardWindowController::newTab() {
    // The new card has the class of the window's card. If it cannot be allocated, nothing happens.
    auto* made = static_cast<TCard*>(AllocateClass(card()->ClassName()));
    if (!made) return;
    made->Initialize();
    made->SetTitle(QStringLiteral("Untitled"));
    addAndOpenNewCard(made);
}

void TCardWindowController::addAndOpenNewCard(TCard* made) {
    // The parent holds the card after AddChild, so the creation reference is released. The sidebar
    // is reloaded before selectCard so that a row exists for the new card.
    card()->AddChild(made);
    made->Release();
    reloadSidebar();
    selectCard(made);
    openCardWithUUID(made->GetUUID());
    renameCard();
}

void TCardWindowController::duplicate() {
    TCard* source = selectedOrClickedCard();
    if (!source) return;
    // Adopted because Copy hands over its reference; the Ref releases it at the end of scope. A
    // copy of the window's own card opens as a separate window, placed 22 pixels right and below
    // this one. A copy of any other card joins this window's tree.
    Ref<TCard> copy = Ref<TCard>::adopt(static_cast<TCard*>(source->Copy()));
    copy->SetTitle(source->GetTitle() + QStringLiteral(" copy"));
    if (source == card()) {
        if (TCardControllerProtocol* controller = TSheetManager::SharedManager()->AddCard(copy.get())) {
            if (auto* other = dynamic_cast<TGenericCardWindowController*>(controller);
                other && other->window())
                other->window()->move(window()->pos() + QPoint(22, 22));
            controller->showWindow();
        }
        return;
    }
    card()->AddChild(copy.get());
    reloadSidebar();
}

void TCardWindowController::detachCard() {
    TCard* detached = selectedOrClickedCard();
    // The window's own card cannot be detached from itself, so it only beeps.
    if (!detached || detached == card()) {
        QApplication::beep();
        return;
    }
    Diagnostics::line(QStringLiteral("detach ") + detached->GetTitle());
    // The index is taken before removal so the selection can move to a neighbour afterwards.
    const qint64 index = m_tabBar->indexOfSelectedItem();
    // Holds the card through takeOutAttachmentRow and removeCard until the sheet manager has it.
    Ref<TCard> keep = Ref<TCard>::retain(detached);
    takeOutAttachmentRow(detached);
    removeCard(detached);
    selectIndexAfterRemoval(index);
    Diagnostics::line(QStringLiteral("add card to sheet ") + detached->GetTitle());
    if (TCardControllerProtocol* controller = TSheetManager::SharedManager()->AddCard(detached)) {
        if (auto* window = dynamic_cast<TGenericCardWindowController*>(controller))
            window->placeClearOfOtherWindows();
        controller->showWindow();
    }
}

void TCardWindowController::removeSelectedCard() {
    TCard* removed = selectedOrClickedCard();
    if (!removed) return;
    // Removing the window's own card closes the window instead of asking.
    if (removed == card()) {
        performClose();
        return;
    }
    Alert alert;
    alert.messageText = QStringLiteral("Remove the card \"%1\"?").arg(removed->GetTitle());
    alert.informativeText = QStringLiteral("Undo right after brings it back.");
    // Return keeps the card: removing takes the button that says so.
    alert.buttons = {QStringLiteral("Remove Card"), QStringLiteral("Cancel")};
    alert.defaultButton = 1;
    alert.style = Alert::Style::Warning;
    const QString uuid = removed->GetUUID();
    QPointer<TCardWindowController> self(this);
    // The sheet answers later, so the card is found again by its uuid; by then it, or this
    // controller, may be gone.
    AlertPresenter::shared().beginSheet(alert, window(), [self, uuid](int code) {
        if (self) self->removeSelectedCardAlertDidEnd(self->cardForUUID(uuid), code);
    });
}

void TCardWindowController::removeSelectedCardAlertDidEnd(TCard* removed, int returnCode) {
    // Any button other than the first, or a card gone meanwhile, cancels.
    if (returnCode != NSAlertFirstButtonReturn || !removed) {
        cancelClose();
        return;
    }
    const QModelIndex index = m_listModel->indexOfCard(removed);
    // A selected row is kept only for top-level rows: the row above the removed one. Removing row
    // 3 selects row 2. Removing row 0, or a nested row, gives -1 and the selection is cleared.
    const int row = index.isValid() && !index.parent().isValid() ? index.row() - 1 : -1;
    // What undo puts back: the card in its place, the row that shows it in an outline, the tabs.
    const Ref<TCard> taken = Ref<TCard>::retain(removed);
    const Ref<TTreeNode> parent = Ref<TTreeNode>::retain(removed->GetParent());
    const qint64 place = removed->GetIndex();
    const Ref<TCardAttachment> attachment = Ref<TCardAttachment>::retain(removed->GetAttachedParent());
    const Ref<TTreeNode> attachmentParent =
        Ref<TTreeNode>::retain(attachment ? attachment->GetParent() : nullptr);
    const qint64 attachmentPlace = attachment ? attachment->GetIndex() : -1;
    // Parent, places, attachment and tabs are all read before the removal changes them.
    const QStringList tabs = card()->GetTabIdentifiers();
    removed->PerformClose();
    takeOutAttachmentRow(removed);
    removeCard(removed);
    if (row >= 0)
        selectCard(m_listModel->cardAt(m_listModel->index(row, 0)));
    else
        m_outlineView->clearSelection();
    // Pushed after the removal, which clears the steps of the removed card's rows.
    const QPointer<TCardWindowController> self(this);
    // The lambda copies the Refs, which keep the card, its parent and its attachment alive for as
    // long as the step stays on the stack.
    undoStack()->push(new UndoOnce(QStringLiteral("Remove Card"), window(), [=] {
        // An embedded card has no tree parent: its outline row holds it.
        const bool heldByRow = attachment && attachmentParent;
        // Nothing is restored when the window has gone or nothing is left to hold the card.
        if (!self || !self->card() || (!parent && !heldByRow)) return;
        // A parent card detached since is another window's now: the card comes back into this one.
        if (parent && !self->card()->ContainsCard(dynamic_cast<TCard*>(parent.get())))
            self->card()->AddChild(taken.get());
        else if (parent)
            parent->InsertChild(taken.get(), place);
        if (heldByRow) {
            attachmentParent->InsertChild(attachment.get(), attachmentPlace);
            taken->SetAttachedParent(attachment.get());
        }
        // Only the card's own tab goes back: tabs opened or closed since stay as they are.
        const QString id = taken->GetUUID();
        QStringList now = self->card()->GetTabIdentifiers();
        if (tabs.contains(id) && !now.contains(id)) {
            // With tabs [A, B, C] and B removed, now is [A, C]; B goes back at min(1, 2), giving
            // [A, B, C]. If only [A] remains, min(1, 1) gives [A, B].
            now.insert(qMin(tabs.indexOf(id), now.size()), id);
            self->card()->SetTabIdentifiers(now);
        }
        // Pairs with the PerformClose made before the removal.
        taken->PerformReopen();
        self->reloadSidebar();
        self->reloadTabs();
        self->openCardWithUUID(id);
    }));
}

void TCardWindowController::pushUndoStep(const QString& name, std::function<void()> undo) {
    // Every step pushed this way watches the window's texts, as removal does.
    undoStack()->push(new UndoOnce(name, window(), std::move(undo)));
}

bool TCardWindowController::undoStepIsNewest() {
    QUndoStack* stack = undoStack();
    if (!stack->canUndo() || !window()) return false;
    // The step about to be undone is the one at index minus 1. Only an UndoOnce with no later text
    // steps counts as newest.
    const auto* step = dynamic_cast<const UndoOnce*>(stack->command(stack->index() - 1));
    return step && step->isNewerThanTexts(window());
}

void TCardWindowController::contextualMenuDetach() {
    detachCard();
}

void TCardWindowController::contextualMenuDuplicate() {
    duplicate();
}

void TCardWindowController::contextualMenuRemove() {
    // Only a row below the window's own card: the window's own row is closed with the window.
    if (!m_clickedCard || m_clickedCard == card()) {
        QApplication::beep();
        return;
    }
    removeSelectedCard();
}

void TCardWindowController::validateSidebarMenu() {
    for (QAction* action : m_sidebarMenu->actions()) {
        if (action->isSeparator()) continue;
        // Each action's data carries its action name, and separators are skipped.
        MenuItemState item{action->data().toString(), false, action->text(), QVariant()};
        action->setEnabled(validateMenuItem(item));
    }
}

void TCardWindowController::setButtonStates(bool list, bool forecast, bool important) {
    m_toggleListButton->setChecked(list);
    m_toggleForecastButton->setChecked(forecast);
    m_toggleImportantButton->setChecked(important);
}

void TCardWindowController::showTasks() {
    setButtonStates(true, false, false);
    // Filter kinds 0, 1 and 2 are tasks, forecast and important; validateMenuItem checks the items
    // by the same numbers.
    if (TCardContentViewController* content = contentControllerFor(selectedCard())) content->applyFilter(0);
    setUINeedsDisplay();
}

void TCardWindowController::showForecast() {
    setButtonStates(false, true, false);
    if (TCardContentViewController* content = contentControllerFor(selectedCard())) content->applyFilter(1);
    setUINeedsDisplay();
}

void TCardWindowController::showImportant() {
    setButtonStates(false, false, true);
    if (TCardContentViewController* content = contentControllerFor(selectedCard())) content->applyFilter(2);
    setUINeedsDisplay();
}

bool TCardWindowController::filtersAvailableForSelectedCard() const {
    TCard* selected = selectedCard();
    if (!selected || !selected->IsMember(TJobslate::StaticClass())) return false;
    const qint32 kind = static_cast<TJobslate*>(selected)->GetDefaultItem();
    // Only a TJobslate qualifies. Its default item must be 2, or 3 when the defaults' new item
    // kind is 2. A default item of 3 with the preference at 1 shows no filters.
    return kind == 2 || (kind == 3 && NSPrefs().integerForKey(kPreferenceKeyDefaultNewItemKind) == 2);
}

bool TCardWindowController::forwardToContent(const QString& action, const QVariant& argument) {
    TCardContentViewController* content = contentControllerFor(selectedCard());
    // False when there is no content controller or it declines the action.
    return content && content->performCommand(action, argument);
}

bool TCardWindowController::performMenuCommand(const QString& action, const QVariant& argument) {
    using Command = void (TCardWindowController::*)();
    static const QHash<QString, Command> own = {
        {QStringLiteral("toggleFloating"), &TCardWindowController::toggleFloating},
        {QStringLiteral("toggleFullScreen"), &TCardWindowController::toggleFullScreen},
        {QStringLiteral("toggleSideBar"), &TCardWindowController::toggleSideBar},
        {QStringLiteral("toggleBottomBar"), &TCardWindowController::toggleBottomBar},
        {QStringLiteral("nextCard"), &TCardWindowController::nextCard},
        {QStringLiteral("previousCard"), &TCardWindowController::previousCard},
        {QStringLiteral("newTab"), &TCardWindowController::newTab},
        {QStringLiteral("duplicate"), &TCardWindowController::duplicate},
        {QStringLiteral("detachCard"), &TCardWindowController::detachCard},
        {QStringLiteral("removeSelectedCard"), &TCardWindowController::removeSelectedCard},
        {QStringLiteral("showTasks"), &TCardWindowController::showTasks},
        {QStringLiteral("showForecast"), &TCardWindowController::showForecast},
        {QStringLiteral("showImportant"), &TCardWindowController::showImportant},
        {QStringLiteral("saveDocumentAs"), &TCardWindowController::saveDocumentAs},
        {QStringLiteral("exportDocumentAs"), &TCardWindowController::exportDocumentAs},
        {QStringLiteral("makeSelectedCardFirstResponder"),
         &TCardWindowController::makeSelectedCardFirstResponder},
    };
    // Order of dispatch: copyLinkAddress is offered to the content first. Then come the
    // argument-free commands in the table, then those that take an argument. Anything else goes to
    // the content, whose answer is returned; everything handled here returns true.
    if (action == QLatin1String("copyLinkAddress")) {
        // A focused row's link comes before the card's.
        if (!forwardToContent(action, argument)) copyLinkAddress();
    } else if (const auto found = own.constFind(action); found != own.constEnd()) {
        (this->*(*found))();
    } else if (action == QLatin1String("saveDocument")) {
        saveDocument();
    } else if (action == QLatin1String("changeBackgroundColor")) {
        changeBackgroundColor(argument);
    } else if (action == QLatin1String("changeTheme")) {
        changeTheme(argument.toString());
    } else if (action == QLatin1String("newCard")) {
        newCard(argument.toInt());
    } else if (action == QLatin1String("performClose")) {
        // The menu's Close (Ctrl+W) deletes nothing: a selected tab closes alone, else the card goes into
        // the dock as minimising puts it (deleting is the close button's question).
        TGenericCardWindow::holdReturnAfterClose();
        // With one tab, or with the window's own card selected, Close minimises the window
        // instead.
        if (m_tabBar->count() > 1 && selectedCard() != card())
            closeTabWithUndo(selectedCard());
        else
            cardWindow()->performMiniaturize();
    } else if (action == QLatin1String("performMiniaturize")) {
        cardWindow()->performMiniaturize();
    } else {
        return forwardToContent(action, argument);
    }
    return true;
}

void TCardWindowController::closeTabWithUndo(TCard* tabCard) {
    // What was typed in the tab reaches the file before the tab goes; undo opens the tab again.
    const QString uuid = tabCard->GetUUID();
    const QPointer<TCardWindowController> self(this);
    // The save runs its own questions, so the guarded pointer is checked afterwards.
    saveDocument();
    // The save's questions may have retired this window (its card was replaced): nothing is left to close.
    if (!self) return;
    // The full tab list is kept, so undo restores the tabs exactly as they were before the close.
    const QStringList tabs = card()->GetTabIdentifiers();
    removeTabAndRepair(uuid, true);
    undoStack()->push(new UndoOnce(QStringLiteral("Close Tab"), window(), [=] {
        // Nothing happens if the window or the card has gone since.
        if (!self || !self->card() || !self->cardForUUID(uuid)) return;
        self->card()->SetTabIdentifiers(tabs);
        self->reloadTabs();
        self->openCardWithUUID(uuid);
    }));
}

void TCardWindowController::changeBackgroundColor(const QVariant& colour) {
    // A value that is not a valid colour only beeps.
    if (!colour.canConvert<QColor>() || !colour.value<QColor>().isValid()) {
        QApplication::beep();
        return;
    }
    selectedCard()->SetColor(colour.value<QColor>());
    updateApperance();
    updatePreviewImage();
}

void TCardWindowController::changeTheme(const QString& themeName) {
    auto* theme = dynamic_cast<TCardTheme*>(TTheme::FindTheme(themeName));
    // An unknown name, or a theme that is not a card theme, changes nothing.
    if (!theme) return;
    selectedCard()->SetTheme(theme);
    updateApperance();
    updatePreviewImage();
}

bool TCardWindowController::saveDocument() {
    // A save already scheduled for later is cancelled, since this one covers it.
    Scheduler::shared().cancelPrevious(this, QStringLiteral("saveDocument"));
    bool modified = false;
    // The whole tree counts: a single modified card below the window's card is enough to save.
    for (TObject* object : *card()->GetAllChildrenIncludingSelf())
        modified = modified || static_cast<TCard*>(object)->IsModified();
    if (!modified) return true;
    // The sheet clears the flags only once the file is written. Its questions' event loops may
    // retire this window's controller.
    const QPointer<TCardWindowController> self(this);
    TSheetManager* manager = TSheetManager::SharedManager();
    // Outcomes after a failed SaveCard: the window gone, or the sheet already saving, returns
    // false quietly. A save waiting on its file explains itself. Any other failure shows the
    // error.
    if (manager->SaveCard(card())) return true;
    if (!self) return false;
    const TSheet* sheet = manager->GetActiveSheet();
    // Asked for while the sheet's save waits on a question: that save ends with this one.
    if (sheet && sheet->IsSaving()) return false;
    // Nothing failed: the save waits for the folder or the file, away for a moment.
    if (sheet && sheet->WaitsToSave(card())) {
        Alert alert;
        alert.messageText = QStringLiteral("The card will be saved when its file is back.");
        alert.informativeText =
            QStringLiteral("The sheet's folder or the card's file is away for the moment (another device may "
                           "be moving it). The changes stay here and are saved then.");
        alert.buttons = {QStringLiteral("Ok")};
        alert.style = Alert::Style::Informational;
        AlertPresenter::shared().runModal(alert, window());
        return false;
    }
    showError(window(), QStringLiteral("There was an error saving the card file."));
    return false;
}

bool TCardWindowController::runSavePanel(SavePanel& panel, TCard*& selected) {
    // The panel runs its own event loop: the window or the card may go before it ends.
    const QString uuid = selected->GetUUID();
    const QPointer<TCardWindowController> self(this);
    // The panel may close the window or remove the card, so the card is found again by uuid and
    // written back through the reference. Cancel, a closed window or a removed card all give
    // false.
    if (SavePanelPresenter::shared().runModal(panel, window()) != NSModalResponseOK || !self) return false;
    selected = cardForUUID(uuid);
    return selected != nullptr;
}

void TCardWindowController::saveDocumentAs() {
    TCard* selected = selectedCard();
    SavePanel panel;
    panel.title = QStringLiteral("Save As");
    panel.allowedExtension = QStringLiteral("qxcard");
    panel.nameFieldStringValue = QStringLiteral("%1.%2").arg(selected->GetTitle(), panel.allowedExtension);
    if (!runSavePanel(panel, selected)) return;
    // A copy is saved with its tabs cleared, so the open card keeps its tabs. A nonzero result
    // from the archiver is shown in the error message.
    Ref<TCard> copy = Ref<TCard>::adopt(static_cast<TCard*>(selected->Copy()));
    copy->ClearTabs();
    TArchiver* archiver = copy->CopyArchive();
    const int result = archiver->Save(panel.chosenPath, true);
    archiver->Release();
    if (result != 0)
        showError(window(), QStringLiteral("There was an error %1 saving the card file.").arg(result));
}

void TCardWindowController::exportDocumentAs() {
    TCard* selected = selectedCard();
    SavePanel panel;
    panel.title = QStringLiteral("Export");
    panel.allowedExtension = QStringLiteral("rtfd");
    panel.nameFieldStringValue = QStringLiteral("%1.%2").arg(selected->GetTitle(), panel.allowedExtension);
    if (!runSavePanel(panel, selected)) return;
    const std::optional<AttributedString> text = selected->ExportText();
    // A card that gives no text exports nothing, without a message.
    if (!text) return;
    if (QFileInfo::exists(panel.chosenPath)) {
        QString trashed;
        // What is there is never written over: when it cannot go to the Trash, nothing is exported.
        if (!Workspace::shared().moveToTrash(panel.chosenPath, &trashed) ||
            QFileInfo::exists(panel.chosenPath)) {
            Diagnostics::line(QStringLiteral("could not move to the Trash: ") + panel.chosenPath);
            showError(window(), QStringLiteral(
                                    "The document could not be exported: %1 could not be moved to the Trash.")
                                    .arg(panel.chosenPath));
            return;
        }
    }
    QString error;
    if (!RTFDCodec::writeFolder(*text, panel.chosenPath, &error))
        showError(window(), QStringLiteral("The document could not be exported: %1").arg(error));
}

void TCardWindowController::copyLinkAddress() {
    TCard* selected = selectedCard();
    // The clipboard takes ownership of the mime data.
    auto* data = new QMimeData;
    LinkURL::writeLink(*data, CardLink(selected->GetUUID()), selected->GetTitle());
    QGuiApplication::clipboard()->setMimeData(data);
}

void TCardWindowController::makeSelectedCardFirstResponder() {
    if (TCardContentViewController* content = contentControllerFor(selectedCard()))
        content->makePrimaryInputFirstResponder();
}

void TCardWindowController::prepareForEntry(bool rename) {
    const QRect screen = ScreenProvider::shared().availableGeometry(window());
    // Centred, then stepped clear of the other windows, so a second new card does not hide the first.
    if (!screen.isEmpty()) window()->move(screen.center() - window()->rect().center());
    placeClearOfOtherWindows();
    if (rename) renameCard();
    showWindow();
}

bool TCardWindowController::validateMenuItem(MenuItemState& item) {
    static const QStringList known = {QStringLiteral("toggleFloating"),
                                      QStringLiteral("nextCard"),
                                      QStringLiteral("previousCard"),
                                      QStringLiteral("showTasks"),
                                      QStringLiteral("showForecast"),
                                      QStringLiteral("showImportant"),
                                      QStringLiteral("toggleSideBar"),
                                      QStringLiteral("toggleBottomBar"),
                                      QStringLiteral("changeTheme"),
                                      QStringLiteral("changeBackgroundColor"),
                                      QStringLiteral("removeSelectedCard"),
                                      QStringLiteral("detachCard"),
                                      QStringLiteral("contextualMenuDetach"),
                                      QStringLiteral("contextualMenuRemove"),
                                      QStringLiteral("contextualMenuDuplicate"),
                                      QStringLiteral("newCard"),
                                      QStringLiteral("newTab"),
                                      QStringLiteral("duplicate"),
                                      QStringLiteral("saveDocument"),
                                      QStringLiteral("saveDocumentAs"),
                                      QStringLiteral("exportDocumentAs"),
                                      QStringLiteral("copyLinkAddress"),
                                      QStringLiteral("toggleFullScreen"),
                                      QStringLiteral("performClose"),
                                      QStringLiteral("performMiniaturize"),
                                      QStringLiteral("makeSelectedCardFirstResponder")};
    // Starts from whether the action is known at all. The cases below may then disable it or set
    // its checkmark and title.
    bool answer = known.contains(item.action);
    const QString& action = item.action;
    TCard* selected = selectedCard();
    const bool filters = filtersAvailableForSelectedCard();
    qint32 filterKind = -1;
    // filterKind stays -1 without filters, so no filter item is shown checked.
    if (filters)
        if (TCardContentViewController* content = contentControllerFor(selected))
            filterKind = content->filterKind();
    const bool severalTabs = m_tabBar->count() > 1;
    if (action == QLatin1String("toggleFloating")) {
        // Disabled in dashboard mode, yet the check still shows whether the card floats.
        answer = !NSPrefs().boolForKey(kPreferenceKeyDashboardMode);
        item.checked = card()->IsFloating();
    } else if (action == QLatin1String("nextCard") || action == QLatin1String("previousCard")) {
        answer = severalTabs;
    } else if (action == QLatin1String("showTasks")) {
        answer = answer && filters;
        item.checked = filterKind == 0;
    } else if (action == QLatin1String("showForecast")) {
        answer = answer && filters;
        item.checked = filterKind == 1;
    } else if (action == QLatin1String("showImportant")) {
        answer = answer && filters;
        item.checked = filterKind == 2;
    } else if (action == QLatin1String("toggleSideBar")) {
        item.title = isSideBarHidden() ? QStringLiteral("Show Side Bar") : QStringLiteral("Hide Side Bar");
    } else if (action == QLatin1String("toggleBottomBar")) {
        item.title =
            isBottomBarHidden() ? QStringLiteral("Show Bottom Bar") : QStringLiteral("Hide Bottom Bar");
    } else if (action == QLatin1String("changeTheme")) {
        item.checked = selected && selected->GetTheme() &&
                       item.representedObject.toString() == selected->GetTheme()->GetName();
    } else if (action == QLatin1String("changeBackgroundColor")) {
        item.checked = selected && item.representedObject.value<QColor>() == selected->GetColor();
    } else if (action == QLatin1String("removeSelectedCard")) {
        // The window's own card asks to be deleted, as the close button does.
        answer = selected != nullptr;
    } else if (action == QLatin1String("detachCard")) {
        // Matches detachCard, which beeps for the window's own card.
        answer = severalTabs && selected != card();
    } else if (action == QLatin1String("contextualMenuDetach") ||
               action == QLatin1String("contextualMenuRemove")) {
        answer = m_clickedCard && m_clickedCard != card();
    } else if (action == QLatin1String("contextualMenuDuplicate")) {
        answer = m_clickedCard != nullptr;
    }
    // Anything not enabled here goes to the content's validation, which may enable it. An unknown
    // action such as a text command is decided entirely by the content.
    if (!answer)
        if (TCardContentViewController* content = contentControllerFor(selected))
            return content->validateMenuItem(item);
    return answer;
}
