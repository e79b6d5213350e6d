// The card window's sidebar: the split view, selection, renaming, date captions and dropped cards.
#include "CardSidebar.h"
#include "CardSplitView.h"
#include "CardWindowController.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QToolButton>

// Walks the window's card and all its descendants. A card that already has a row is only
// refreshed; a card without one gets a new row controller, which starts with the current
// show-dates preference. The model is reloaded only after every card has its row.
void TCardWindowController::reloadSidebar() {
    if (!card()) return;
    const bool hideCaptions = !NSPrefs().boolForKey(kPreferenceKeyShowDatesInSideBar);
    for (TObject* object : *card()->GetAllChildrenIncludingSelf()) {
        auto* each = static_cast<TCard*>(object);
        // The card's list representation is the row controller made here, so a card is never given
        // a second row.
        if (auto* existing = static_cast<CardRowController*>(each->GetListRepresentation())) {
            existing->update();
            continue;
        }
        auto* row = new CardRowController(each, this);
        row->setCaptionHidden(hideCaptions);
        // The card points at its row while m_rowControllers owns it; forgetControllers is what
        // deletes it again.
        each->SetListRepresentation(row);
        m_rowControllers.append(row);
    }
    // Reloading the model and restoring the expanded rows change the outline's selection; the flag
    // keeps sidebarSelectionChanged from opening tabs for those changes.
    m_ignoreSelectionChanged = true;
    m_listModel->reload();
    m_outlineView->restoreExpandedState();
    m_ignoreSelectionChanged = false;
}

bool TCardWindowController::isSideBarHidden() const {
    // A slider position of zero or less means the sidebar has no width and counts as hidden.
    return m_splitView->sliderPosition() <= 0;
}

void TCardWindowController::toggleSideBar() {
    if (isSideBarHidden()) {
        // The width stored at the last hide comes back; when none was stored (0), 120 is used
        // instead.
        const qint32 restore = card()->GetSplitViewRestorePosition();
        m_splitView->setSliderPosition(restore > 0 ? restore : 120.0);
    } else {
        // Stored before hiding, so the next toggle restores the same width.
        card()->SetSplitViewRestorePosition(static_cast<qint32>(m_splitView->sliderPosition()));
        m_splitView->setSliderPosition(0);
    }
    // Called by hand so the card's stored position and the toggle button follow the change made
    // here.
    splitViewDidResizeSubviews();
}

void TCardWindowController::splitViewDidResizeSubviews() {
    // The card's stored position is written only once the frame has been restored; the button is
    // updated either way.
    if (frameDidRestore()) {
        card()->SetSplitViewPosition(static_cast<qint32>(m_splitView->sliderPosition()));
        setUINeedsDisplay();
    }
    m_toggleSideBarButton->setChecked(m_splitView->sliderPosition() > 0);
}

void TCardWindowController::selectCard(TCard* selected) {
    const QModelIndex index = m_listModel->indexOfCard(selected);
    // The old flag value is put back rather than cleared, so a caller that had already set it
    // keeps it set.
    const bool ignoring = m_ignoreSelectionChanged;
    m_ignoreSelectionChanged = true;
    // A card without a row in the model leaves no row selected.
    if (index.isValid())
        m_outlineView->setCurrentIndex(index);
    else
        m_outlineView->clearSelection();
    m_ignoreSelectionChanged = ignoring;
}

TCard* TCardWindowController::clickedCard() const {
    return m_clickedCard;
}

TCard* TCardWindowController::selectedOrClickedCard() const {
    return m_clickedCard ? m_clickedCard : selectedCard();
}

void TCardWindowController::sidebarSelectionChanged() {
    // With no row selected, the tab of the window's own card is selected; otherwise the card of
    // the first selected row is opened, which adds a tab for it when it has none.
    if (m_ignoreSelectionChanged) return;
    setUINeedsDisplay();
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    m_removeCardButton->setEnabled(!rows.isEmpty());
    if (rows.isEmpty()) {
        m_tabBar->selectItemWithIdentifier(card()->GetUUID());
        return;
    }
    if (TCard* chosen = m_listModel->cardAt(rows.first())) openCardWithUUID(chosen->GetUUID());
}

void TCardWindowController::renameCard() {
    if (isSideBarHidden()) {
        // Marks the sidebar as shown only for this rename, so sidebarEditingEnded hides it again.
        m_restoreSideBar = true;
        toggleSideBar();
    }
    TCard* renamed = selectedCard();
    // Deferred to the next turn of the event loop; the card is looked up again then, and nothing
    // happens when it no longer has a row.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("editTitle"), 0, [this, renamed] {
        const QModelIndex index = m_listModel->indexOfCard(renamed);
        if (!index.isValid()) return;
        m_outlineView->setCurrentIndex(index);
        m_outlineView->edit(index);
        Diagnostics::line(QStringLiteral("card title being edited"));
    });
}

void TCardWindowController::sidebarEditingEnded() {
    // Runs only after renameCard showed the sidebar; the flag is cleared first so the deferred
    // hide is scheduled once.
    if (!m_restoreSideBar) return;
    m_restoreSideBar = false;
    // The sidebar goes again, and with it the focus: typing goes on in the card.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("toggleSideBar"), 0, [this] {
        // Toggled only while the sidebar is still shown, since toggling a hidden sidebar would
        // show it.
        if (!isSideBarHidden()) toggleSideBar();
        makeSelectedCardFirstResponder();
    });
}

void TCardWindowController::showDatesChanged() {
    const bool hidden = !NSPrefs().boolForKey(kPreferenceKeyShowDatesInSideBar);
    // Only rows that already exist get the new flag here; reloadSidebar then makes rows for the
    // other cards with the same value.
    for (TObject* object : *card()->GetAllChildrenIncludingSelf())
        if (auto* row = static_cast<CardRowController*>(static_cast<TCard*>(object)->GetListRepresentation()))
            row->setCaptionHidden(hidden);
    reloadSidebar();
}

bool TCardWindowController::acceptSidebarDrop(const QMimeData* pasteboard, TCard* parent, qint64 index,
                                              bool copy) {
    TCard* dropped = cardFromPasteboard(pasteboard);
    // Refuses a payload from another process or naming a gone card, and any card that contains the
    // window's card.
    if (!dropped || !canReceiveCard(dropped)) return false;
    if (!parent) parent = card();
    // A card cannot be placed under itself or under one of its own descendants.
    if (parent == dropped || dropped->ContainsCard(parent)) return false;
    if (copy) {
        // Copy hands back a new reference, which adopt takes over.
        Ref<TCard> duplicate = Ref<TCard>::adopt(static_cast<TCard*>(dropped->Copy()));
        insertCard(duplicate.get(), parent, index);
        return true;
    }
    // Keeps the card alive while it is out of any parent.
    Ref<TCard> keep = Ref<TCard>::retain(dropped);
    // Example of the index shift: a child at 1 dropped at row 4 of the same parent goes in at 3
    // after its removal, which is still just before the card that was at 4.
    if (card()->ContainsCard(dropped)) {
        // A move within one parent counts the children without the card.
        if (dropped->GetParent() == parent && index > dropped->GetIndex()) --index;
        // The old parent and index are taken before removal so the undo step can put the card back
        // where it was.
        const Ref<TCard> from = Ref<TCard>::retain(dynamic_cast<TCard*>(dropped->GetParent()));
        const qint64 place = dropped->GetIndex();
        dropped->RemoveFromParent();
        insertCard(dropped, parent, index);
        const QPointer<TCardWindowController> self(this);
        // The step holds a guarded pointer and retained references, so it can run safely after the
        // window or either card has gone and then does nothing.
        pushUndoStep(QStringLiteral("Move Card"), [self, keep, from, place] {
            // Back in its place while both are still in this window.
            if (!self || !self->card() || !from || !self->card()->ContainsCard(keep.get()) ||
                !self->card()->ContainsCard(from.get()) || keep->ContainsCard(from.get()))
                return;
            from->InsertChild(keep.get(), place);
            self->reloadSidebar();
        });
        return true;
    }
    // The card's other window is looked up before its attachment row is taken out; that window
    // drops the card before it goes under parent here.
    TCardControllerProtocol* other = dropped->GetWindowController();
    takeOutAttachmentRow(dropped);
    if (other) other->removeCard(dropped);
    insertCard(dropped, parent, index);
    return true;
}
