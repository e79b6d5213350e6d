// The card window's tabs: the tab bar's data source and delegate, opening, closing and moving tabs,
// and how closing the window deals with them.
#include "CardSidebar.h"
#include "CardTabs.h"
#include "CardWindow.h"
#include "CardWindowController.h"
#include "foundation/NSObjectWrapper.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/SheetManager.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"

#include <QMimeData>

namespace {
// The key under which the sheet manager deletes a controller it let go.
const QString kRetireKey = QStringLiteral("TSheetManager.retire");
} // namespace

QStringList TCardWindowController::tabIdentifiers() const {
    // Tab identifiers are card UUIDs stored in the window's card; without a card the list is
    // empty.
    return card() ? card()->GetTabIdentifiers() : QStringList();
}

TCard* TCardWindowController::selectedCard() const {
    if (!card()) return nullptr;
    // Falls back to the window's own card when the stored selected identifier is empty or names no
    // card found in this window.
    TCard* selected = cardForUUID(card()->GetSelectedTabIdentifier());
    return selected ? selected : card();
}

TCard* TCardWindowController::cardForUUID(const QString& uuid) const {
    if (!card() || uuid.isEmpty()) return nullptr;
    // Searches the card tree first, then the attachment rows of list cards, so a card shown only
    // as an embedded row can still have a tab.
    if (TCard* found = card()->FindCard(uuid)) return found;
    TCardAttachment* attachment = attachmentForUUID(uuid);
    return attachment ? attachment->GetCard() : nullptr;
}

TCardAttachment* TCardWindowController::attachmentForUUID(const QString& uuid) const {
    if (!card()) return nullptr;
    // Linear search over every list card in the tree and all its items; the first attachment whose
    // card has the uuid wins.
    for (TObject* object : *card()->GetAllChildrenIncludingSelf()) {
        if (!object->IsMember(TListCard::StaticClass())) continue;
        for (TObject* row : *static_cast<TListCard*>(object)->GetAllItems()) {
            if (!row->IsMember(TCardAttachment::StaticClass())) continue;
            auto* attachment = static_cast<TCardAttachment*>(row);
            if (attachment->GetCard() && attachment->GetCard()->GetUUID() == uuid) return attachment;
        }
    }
    return nullptr;
}

void TCardWindowController::reloadTabs() {
    m_tabBar->reloadData();
}

qint32 TCardWindowController::itemBarItemCount(NSItemBar*) {
    return static_cast<qint32>(tabIdentifiers().size());
}

NSBarItem* TCardWindowController::itemBarCreateItemForIndex(NSItemBar*, qint32 index) {
    // Past the end, value() gives an empty string, which cardForUUID maps to null; an identifier
    // with no card gives no item and a warning.
    TCard* tabCard = cardForUUID(tabIdentifiers().value(index));
    if (!tabCard) {
        Diagnostics::warning(QStringLiteral("no associated card found for tab #%1").arg(index));
        return nullptr;
    }
    return CardTabs::makeTab(tabCard);
}

void TCardWindowController::willSelectItem(NSTabbedBar* bar, NSTabbedBarItem*) {
    // Recorded before the bar changes its selection.
    m_previouslySelectedCard = selectedCard();
    m_previousSelectionIndex = bar->indexOfSelectedItem();
}

void TCardWindowController::didSelectItem(NSTabbedBar* bar, NSTabbedBarItem* item) {
    if (!item) return;
    // The bar's selection becomes the card's stored selected tab, which selectedCard then reads.
    card()->SetSelectedTabIdentifier(bar->selectedItemIdentifier());
    // When a caller set the flag, the sidebar row follows the new tab here and the flag is
    // cleared.
    if (m_ignoreSelectionChanged) {
        selectCard(selectedCard());
        m_ignoreSelectionChanged = false;
    }
    updateContentView();
    setUINeedsDisplay();
    // The first selection only shows the content; each later one also asks the content to
    // recalculate its rows on the next turn of the event loop.
    if (!m_selectedCardFirstTime) {
        m_selectedCardFirstTime = true;
        return;
    }
    TCardContentViewController* content = contentControllerFor(selectedCard());
    if (content && content->respondsToRecalculateRows()) {
        // Guarded because the content controller may be deleted before the deferred call runs.
        QPointer<TCardContentViewController> guarded(content);
        Scheduler::shared().performAfterDelay(this, QStringLiteral("recalculateRows"), 0, [guarded] {
            if (guarded) guarded->recalculateRows();
        });
    }
}

void TCardWindowController::itemBarItemsArranged(NSItemBar* bar) {
    itemBarItemsChanged(bar);
}

void TCardWindowController::itemBarItemsChanged(NSItemBar*) {
    // Changes reported while the bar is reloading from the stored list only echo that list, so
    // they are skipped.
    if (m_tabBar->isReloadingData()) return;
    // Tabs the bar could not show (their card is gone) keep their place in the stored list.
    QStringList shown = m_tabBar->tabIdentifiers();
    QStringList stored = tabIdentifiers();
    QStringList merged;
    for (const QString& uuid : stored)
        if (!cardForUUID(uuid)) merged << uuid;
    merged = shown + merged;
    // The card is written only when the order really changed.
    if (merged != stored) card()->SetTabIdentifiers(merged);
    setUINeedsDisplay();
}

void TCardWindowController::itemDoubleClicked(NSItemBar*, NSBarItem*) {
    renameCard();
}

void TCardWindowController::openCardWithUUID(const QString& uuid) {
    if (!card()) return;
    // Nothing to do when both the bar and the card already have this tab selected.
    if (m_tabBar->selectedItemIdentifier() == uuid && card()->GetSelectedTabIdentifier() == uuid) return;
    // A card without a tab gets one appended at the end, and the bar is rebuilt before the
    // selection.
    if (!tabIdentifiers().contains(uuid)) {
        card()->SetTabIdentifiers(tabIdentifiers() << uuid);
        reloadTabs();
    }
    m_tabBar->selectItemWithIdentifier(uuid);
}

void TCardWindowController::selectIndexAfterRemoval(qint64 previousIndex) {
    // Runs only when the removal left no selected item: picks the tab before the removed one, e.g.
    // 3 gives 2, and 0 stays at 0.
    if (m_tabBar->indexOfSelectedItem() < 0 || !m_tabBar->selectedItem())
        m_tabBar->selectItemAtIndex(std::max<qint64>(previousIndex - 1, 0));
}

void TCardWindowController::removeTabAndRepair(const QString& uuid, bool always) {
    // The selected index is read before the list changes. With always false an unlisted uuid
    // changes nothing; with always true the bar is reloaded and repaired anyway.
    const qint64 index = m_tabBar->indexOfSelectedItem();
    QStringList ids = tabIdentifiers();
    const bool listed = ids.removeAll(uuid) > 0;
    if (!listed && !always) return;
    if (listed) card()->SetTabIdentifiers(ids);
    reloadTabs();
    // A selected identifier with no item left is cleared, so selectIndexAfterRemoval picks a
    // neighbour.
    if (!m_tabBar->itemWithIdentifier(m_tabBar->selectedItemIdentifier())) m_tabBar->selectItemAtIndex(-1);
    selectIndexAfterRemoval(index);
}

void TCardWindowController::removeTab(const QString& uuid) {
    removeTabAndRepair(uuid, false);
}

void TCardWindowController::closeTab(TCard* tabCard) {
    // Closing the tab of the window's own card closes the whole window.
    if (tabCard == card()) {
        performClose();
        return;
    }
    closeTabWithUndo(tabCard);
}

void TCardWindowController::removeCard(TCard* removed) {
    // Two cases: the window's own card leaves this window through the sheet manager, or a card
    // inside it leaves its tree and its tab.
    if (!removed || !card()) return;
    if (removed == card()) {
        // The card may go on in another window: it keeps none of this window's controllers.
        forgetControllers(removed);
        TSheetManager::SharedManager()->CloseCard(removed, false);
        if (m_sourceDrags > 0) {
            // Dropped elsewhere during a drag from this window: the drag loop still runs in this
            // window's widgets, so the controller is deleted only after the drag.
            const void* retired = static_cast<TCardControllerProtocol*>(this);
            // Only when the sheet manager had queued this controller's deletion under kRetireKey:
            // that is cancelled, the window is hidden, and sourceDragEnded deletes the controller
            // after the drag.
            if (Scheduler::shared().isPending(retired, kRetireKey)) {
                Scheduler::shared().cancelPrevious(retired, kRetireKey);
                m_retireAfterDrag = true;
                if (window()) window()->hide();
            }
        }
        return;
    }
    // Kept alive through forgetControllers and removal, as its uuid is still read for the tab
    // afterwards.
    Ref<TCard> keep = Ref<TCard>::retain(removed);
    forgetControllers(removed);
    // A card not in the tree (e.g. one reached through an attachment row) is not detached here;
    // only its controllers and tab go.
    if (card()->ContainsCard(removed)) removed->RemoveFromParent();
    reloadSidebar();
    removeTabAndRepair(removed->GetUUID(), true);
}

void TCardWindowController::draggingItemWillBeginAtPoint(NSItemBar*, NSBarItem*, NSDraggingSession*,
                                                         const QPointF&) {
    sourceDragBegan();
}

bool TCardWindowController::draggingItemEndedAtPoint(NSItemBar*, NSBarItem*, NSDraggingSession*,
                                                     const QPointF&, quint64) {
    sourceDragEnded();
    return false;
}

void TCardWindowController::sourceDragEnded() {
    // Counted, so with overlapping drags the controller is retired only after the last one ends,
    // and only if removeCard marked it.
    if (m_sourceDrags > 0) --m_sourceDrags;
    // The deletion is queued under the same object and key the sheet manager uses, so Scheduler
    // sees it as the pending retirement.
    if (m_sourceDrags > 0 || !m_retireAfterDrag) return;
    // A later turn of the event loop, when the drag's frames have left the stack.
    Scheduler::shared().performAfterDelay(static_cast<TCardControllerProtocol*>(this), kRetireKey, 0,
                                          [this] { delete this; });
}

void TCardWindowController::insertCard(TCard* inserted, TCard* parent, qint64 index) {
    if (!inserted || !parent) return;
    // An index out of range, including -1, appends: e.g. 5 in a parent with 3 children adds it as
    // the fourth.
    if (index >= 0 && index < parent->ChildCount())
        parent->InsertChild(inserted, index);
    else
        parent->AddChild(inserted);
    reloadSidebar();
}

void TCardWindowController::nextCard() {
    const qint64 count = m_tabBar->count();
    if (count == 0) return;
    // Wraps from last to first: with 3 tabs, index 2 goes to 0, and no selection (-1) selects 0.
    m_tabBar->selectItemAtIndex((m_tabBar->indexOfSelectedItem() + 1) % count);
}

void TCardWindowController::previousCard() {
    const qint64 count = m_tabBar->count();
    if (count == 0) return;
    const qint64 index = m_tabBar->indexOfSelectedItem();
    // Wraps from first to last; no selection (-1) also selects the last tab.
    m_tabBar->selectItemAtIndex(index <= 0 ? count - 1 : index - 1);
}

void TCardWindowController::performClose() {
    if (!card()) return;
    Diagnostics::line(QStringLiteral("performClose: ") + card()->GetUUID());
    // A call while m_performingClose is set clears it and lets the base class close; otherwise the
    // close is marked as one of all tabs and the window asks windowShouldClose.
    if (m_performingClose) {
        m_performingClose = false;
        TGenericCardWindowController::performClose();
        return;
    }
    m_closeAllTabs = true;
    m_performingClose = true;
    window()->performClose();
}

bool TCardWindowController::windowShouldClose() {
    if (m_closeAllTabs) {
        m_closeAllTabs = false;
        return TGenericCardWindowController::windowShouldClose();
    }
    // A close not started by performClose, while another card's tab is selected, closes only that
    // tab and keeps the window.
    if (m_tabBar->count() > 1 && selectedCard() != card()) {
        const qint64 index = m_tabBar->indexOfSelectedItem();
        m_tabBar->removeItemAtIndex(index);
        // The stored order is taken from the bar after the removal.
        card()->SetTabIdentifiers(m_tabBar->tabIdentifiers());
        // Clearing the selection first lets selectIndexAfterRemoval pick the neighbour.
        m_tabBar->selectItemAtIndex(-1);
        selectIndexAfterRemoval(index);
        m_tabBar->arrangeItems();
        return false;
    }
    m_performingClose = true;
    return TGenericCardWindowController::windowShouldClose();
}

void TCardWindowController::alertDidEnd(int returnCode) {
    // Any button but the first cancels, which also resets both close flags.
    if (returnCode != NSAlertFirstButtonReturn) {
        cancelClose();
        return;
    }
    // The flag is cleared before the card closes and the base class carries out the close.
    m_performingClose = false;
    card()->PerformClose();
    TGenericCardWindowController::performClose();
}

void TCardWindowController::cancelClose() {
    TGenericCardWindowController::cancelClose();
    m_closeAllTabs = false;
    m_performingClose = false;
}

void TCardWindowController::writeCardToPasteboard(TCard* dragged, QMimeData* pasteboard) {
    if (!dragged || !pasteboard) return;
    // Two representations: the encoded card for card drops and a card link as text for other
    // targets.
    pasteboard->setData(NSPasteboardTypeCardWrapper, dragged->GetCocoaObject()->encode());
    pasteboard->setText(CardLink(dragged->GetUUID()));
}

TCard* TCardWindowController::cardFromPasteboard(const QMimeData* pasteboard) {
    if (!pasteboard || !pasteboard->hasFormat(NSPasteboardTypeCardWrapper)) return nullptr;
    const NSObjectWrapperPtr wrapper = NSObjectWrapper::decode(pasteboard->data(NSPasteboardTypeCardWrapper));
    // A payload that fails to decode gives null.
    return wrapper ? wrapper->wrapped<TCard>() : nullptr;
}

bool TCardWindowController::canReceiveCard(const TCard* dropped) const {
    return dropped && card() && !dropped->ContainsCard(card());
}

bool TCardWindowController::acceptDrop(NSItemBar*, const NSDraggingInfo& info, NSBarItem* item) {
    const bool carriesCard = info.pasteboard && info.pasteboard->hasFormat(NSPasteboardTypeCardWrapper);
    // Over an existing tab, only drops without a card payload are accepted; a card is taken only
    // between tabs and only when it may come into this window.
    if (item) return !carriesCard;
    return carriesCard && canReceiveCard(cardFromPasteboard(info.pasteboard));
}

void TCardWindowController::addDataForItemAtIndex(NSItemBar*, NSBarItem* item, qint64,
                                                  QMimeData* pasteboard) {
    writeCardToPasteboard(CardTabs::cardOfTab(item), pasteboard);
}

void TCardWindowController::takeOutAttachmentRow(TCard* embedded) {
    TCardAttachment* row = embedded->GetAttachedParent();
    if (!row) return;
    // The row is retained while it leaves its list, and the card's link back to it is cleared.
    Ref<TCardAttachment> keep = Ref<TCardAttachment>::retain(row);
    row->RemoveFromParent();
    embedded->SetAttachedParent(nullptr);
}

bool TCardWindowController::insertObjectForPasteboardItem(NSItemBar*, const QMimeData* pasteboard,
                                                          qint64 index) {
    TCard* dropped = cardFromPasteboard(pasteboard);
    // Without a card payload the drop is refused with an alert.
    if (!dropped) {
        Alert alert;
        alert.messageText = QStringLiteral(
            "Cards must be added to a sheet before they can be dragged as tabs to other cards.");
        AlertPresenter::shared().runModal(alert, window());
        return false;
    }
    if (!canReceiveCard(dropped)) return false;
    Ref<TCard> keep = Ref<TCard>::retain(dropped);
    // Both branches take out the attachment row; a card shown in another window is also removed
    // from that window first.
    if (TCardControllerProtocol* other = dropped->GetWindowController()) {
        takeOutAttachmentRow(dropped);
        other->removeCard(dropped);
    } else {
        takeOutAttachmentRow(dropped);
    }
    insertCard(dropped, card(), index);
    QStringList ids = tabIdentifiers();
    // Any old entry is removed first so the uuid appears once; an index out of range appends.
    ids.removeAll(dropped->GetUUID());
    if (index >= 0 && index < ids.size())
        ids.insert(index, dropped->GetUUID());
    else
        ids.append(dropped->GetUUID());
    card()->SetTabIdentifiers(ids);
    const QString uuid = dropped->GetUUID();
    // Selected on the next turn of the event loop, once the bar has finished handling the drop.
    Scheduler::shared().performAfterDelay(this, QStringLiteral("selectItemWithIdentifier"), 0,
                                          [this, uuid] { m_tabBar->selectItemWithIdentifier(uuid); });
    return true;
}
