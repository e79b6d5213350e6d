// The sheet browser's drag and drop and its item commands: renames, deletes, new groups.

#include "SheetBrowserRows.h"
#include "SheetBrowserWindowController.h"
#include "SheetOutlineView.h"
#include "SheetTree.h"
#include "foundation/NSObjectWrapper.h"
#include "model/Globals.h"
#include "platform/AlertPresenter.h"
#include "platform/Diagnostics.h"
#include "platform/Workspace.h"
#include "utilities/PasteboardUtilities.h"
#include "utilities/StringPathUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace {

// Every sheet lookup, open, close and unregister below goes through this shared manager.
TSheetManager* manager() {
    return TSheetManager::SharedManager();
}

// Group rows are recognised by SheetTree's test, not by their class, so every group check in this
// file agrees with the tree's own idea of a group.
bool isGroup(const TSheetManagerItem* item) {
    return SheetTree::isGroupItem(item);
}

// writeItems stores the encoded rows under this MIME type and itemsForPasteboard reads them back
// under it, so both go through the same PasteboardUtilities mapping of the browser's item type.
QString itemMimeType() {
    return PasteboardUtilities::mimeTypeForType(SheetBrowserWindowController::kItemPasteboardType);
}

// The card entry, under the type's own name or its MIME type.
QByteArray cardPayload(const QMimeData* pasteboard) {
    // A null pasteboard gives a null array, and callers treat a null result as no card at all.
    if (!pasteboard) return {};
    // The raw type name is tried before its MIME form and the first format present wins, so a card
    // written under either name is found.
    for (const QString& format :
         {NSPasteboardTypeCardWrapper, PasteboardUtilities::mimeTypeForType(NSPasteboardTypeCardWrapper)})
        if (pasteboard->hasFormat(format)) return pasteboard->data(format);
    return {};
}

// Runs a critical alert with a single OK button; the call blocks until it is dismissed.
void showError(const QString& message, const QString& informative = {}) {
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.buttons = {QStringLiteral("OK")};
    alert.style = Alert::Style::Critical;
    AlertPresenter::shared().runModal(alert);
}

// Why a name can't be a file name here; empty when it can.
QString nameProblem(const QString& name) {
    // Checks run in order and the first reason found is returned: "  " gives the empty-name
    // reason, ".notes" the dot reason, "a/b" the slash reason.
    if (name.trimmed().isEmpty()) return QStringLiteral("the name is empty");
    if (name == QStringLiteral(".") || name == QStringLiteral("..") || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("a name may not start with a dot");
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("a name may not contain \"/\"");
    return {};
}

// Moves a file or folder; false with a reason when the target exists or the move fails.
bool moveItem(const QString& from, const QString& to, QString* error) {
    // An existing target is refused before any rename is tried, so a move never replaces a file;
    // the reason names the target's file name.
    if (QFileInfo::exists(to)) {
        *error = QStringLiteral("\"%1\" already exists").arg(QFileInfo(to).fileName());
        return false;
    }
    // A failed rename reports the source's file name instead, so the two failures can be told
    // apart in the message.
    if (!QDir().rename(from, to)) {
        *error = QStringLiteral("\"%1\" could not be moved").arg(QFileInfo(from).fileName());
        return false;
    }
    return true;
}

// The item's sheets, itself first.
QList<TSheet*> sheetsOf(TSheetManagerItem* item) {
    // The item's own sheet comes first, then each child's from GetAllChildren; rows without a
    // sheet add nothing.
    QList<TSheet*> sheets;
    if (item->GetSheet()) sheets.append(item->GetSheet());
    for (TObject* child : *item->GetAllChildren())
        if (TSheet* sheet = static_cast<TSheetManagerItem*>(child)->GetSheet()) sheets.append(sheet);
    return sheets;
}

} // namespace

// Dragging

QMimeData* SheetBrowserWindowController::writeItems(const QList<TSheetManagerItem*>& items) const {
    // Each row is encoded through an object wrapper and the list is packed into one MIME entry;
    // the caller owns the returned QMimeData.
    QList<QByteArray> entries;
    for (TSheetManagerItem* item : items) entries.append(NSObjectWrapper::wrapperWithObject(item)->encode());
    auto* data = new QMimeData;
    data->setData(itemMimeType(), PasteboardUtilities::writeByteArrayList(entries));
    return data;
}

QList<Ref<TSheetManagerItem>>
SheetBrowserWindowController::itemsForPasteboard(const QMimeData* pasteboard) const {
    // Rows come from the encoded entries first, then from local file URLs, with a URL for an
    // already shown bundle folded into its row.
    QList<Ref<TSheetManagerItem>> items;
    if (!pasteboard) return items;
    if (pasteboard->hasFormat(itemMimeType())) {
        const QList<QByteArray> entries =
            PasteboardUtilities::readByteArrayList(pasteboard->data(itemMimeType()))
                .value_or(QList<QByteArray>());
        for (const QByteArray& entry : entries) {
            // Entries that do not decode, or decode to something other than a sheet-manager item,
            // are skipped without failing the whole drag.
            const NSObjectWrapperPtr wrapper = NSObjectWrapper::decode(entry);
            auto* item = wrapper ? wrapper->wrapped<TSheetManagerItem>() : nullptr;
            // Only rows of this tree move.
            if (item && root() && root()->ContainsChild(item, true))
                items.append(Ref<TSheetManagerItem>::retain(item));
        }
    }
    // URLs that are not local files, or whose suffix is not SheetTree::kSheetExtension, are
    // ignored; paths are cleaned before they are compared.
    for (const QUrl& url : pasteboard->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (QFileInfo(path).suffix() != SheetTree::kSheetExtension) continue;
        // A bundle the tree already shows moves as its row, so its sheet follows it.
        TSheetManagerItem* shown = nullptr;
        // A linear search over every row of the tree; the first row whose non-empty path compares
        // equal is taken.
        for (TSheetManagerItem* row : SheetTree::descendants(root()))
            if (!row->GetPath().isEmpty() && StringPathUtilities::comparePaths(row->GetPath(), path)) {
                shown = row;
                break;
            }
        if (shown) {
            // A bundle dragged both as a row and as a URL is added once, so it is not inserted
            // twice.
            if (std::none_of(items.cbegin(), items.cend(),
                             [&](const auto& item) { return item.get() == shown; }))
                items.append(Ref<TSheetManagerItem>::retain(shown));
            continue;
        }
        // A new item with no parent, owned by the list through adopt; it joins the tree only if
        // the drop accepts it.
        Ref<TSheetManagerItem> item = Ref<TSheetManagerItem>::adopt(TSheetManagerItem::Create(nullptr));
        item->SetPath(path);
        // A sheet open from there moves with its bundle, so its next save finds the folder.
        item->SetSheet(manager()->FindSheet(path));
        items.append(item);
    }
    return items;
}

// Cards may land only on a non-group row, anything may land with no target row, a group takes
// anything but other groups, and every other row refuses the drop.
int SheetBrowserWindowController::validateDrop(const QMimeData* pasteboard,
                                               TSheetManagerItem* proposedItem) const {
    if (!cardPayload(pasteboard).isNull())
        return proposedItem && !isGroup(proposedItem) ? NSDragOperationGeneric : NSDragOperationNone;
    if (!proposedItem) return NSDragOperationGeneric;
    if (isGroup(proposedItem)) {
        for (const Ref<TSheetManagerItem>& item : itemsForPasteboard(pasteboard))
            if (isGroup(item.get())) return NSDragOperationNone;
        return NSDragOperationGeneric;
    }
    return NSDragOperationNone;
}

bool SheetBrowserWindowController::acceptDrop(const QMimeData* pasteboard, TSheetManagerItem* item,
                                              qint64 childIndex) {
    // A drop with no row goes to the root; without a root nothing is accepted.
    TSheetManagerItem* target = item ? item : root();
    if (!target) return false;
    // The card test comes first, so a pasteboard holding a card and rows is handled only as a card
    // drop.
    if (!cardPayload(pasteboard).isNull()) return acceptCardDrop(pasteboard, item);
    bool result = false;
    // A negative child index is passed on as it is and never adjusted by the loop.
    qint64 index = childIndex;
    for (const Ref<TSheetManagerItem>& dragged : itemsForPasteboard(pasteboard)) {
        TSheetManagerItem* d = dragged.get();
        // A group never goes into itself or below itself.
        if (d == target || d->ContainsChild(target, true)) continue;
        // Files move on disk only while group rows are shown; otherwise only the tree order
        // changes.
        if (m_tree->showGroupRows()) {
            // The root stands for the sheet folder itself; a group's folder is its own path.
            const QString destination = target == root() ? sheetFolderPath() : target->GetPath();
            const QString from = QFileInfo(d->GetPath()).path();
            Diagnostics::line(QStringLiteral("move to ") + destination + QStringLiteral(" from ") + from);
            // A row dropped within its own folder is only reordered, and no file is moved.
            if (!StringPathUtilities::comparePaths(from, destination)) {
                const QString to = destination + QLatin1Char('/') + QFileInfo(d->GetPath()).fileName();
                QString error;
                if (!moveItem(d->GetPath(), to, &error)) {
                    Diagnostics::line(error);
                    // What moved before stays moved: the tree is stored and shown as it now is.
                    if (result) {
                        m_tree->saveState();
                        reloadBrowser();
                    }
                    const QString message = (QStringLiteral("There sheet \"") + d->GetTitle() +
                                             QStringLiteral("\" can't be moved into the group \"") +
                                             target->GetTitle() + QStringLiteral("\"."))
                                                .left(255);
                    showError(message, QStringLiteral("Please try another group"));
                    return false;
                }
                d->SetPath(to);
            }
        }
        // The shown index counts the dragged row where it stood: one less below it.
        if (index >= 0 && d->GetParent() == target && d->GetIndex() < index) --index;
        target->InsertChild(d, index);
        // Each later row goes straight after the one before it; for example, a row at 1 dropped at
        // 4 under its own parent goes in at 3, and the next row is placed at 4.
        if (index >= 0) ++index;
        result = true;
    }
    // The tree is saved and redrawn once, and only when at least one row moved.
    if (result) {
        m_tree->saveState();
        reloadBrowser();
    }
    return result;
}

bool SheetBrowserWindowController::acceptCardDrop(const QMimeData* pasteboard, TSheetManagerItem* target) {
    // The card is taken from the payload; a missing card or a target row without a sheet refuses
    // the drop.
    const NSObjectWrapperPtr wrapper = NSObjectWrapper::decode(cardPayload(pasteboard));
    TCard* card = wrapper ? wrappedCard(wrapper) : nullptr;
    TSheet* sheet = target ? target->GetSheet() : nullptr;
    // A card already in the sheet stays where it is.
    if (!card || !sheet || sheet->FindCardWithUUID(card->GetUUID()) ||
        (sheet == manager()->GetActiveSheet() && manager()->FindCard(card->GetUUID())))
        return false;
    // The target's cards are loaded before the card is added to it.
    sheet->LoadCards();
    // Holding a reference keeps the card alive between leaving its window and joining the sheet.
    Ref<TCard> keep = Ref<TCard>::retain(card);
    // When a window shows the card, its preview is captured before the card is removed from that
    // window.
    if (TCardControllerProtocol* window = manager()->GetController(card)) {
        card->SetPreviewImage(window->capturePreviewImage());
        window->removeCard(card);
    }
    sheet->AddCard(card);
    m_tree->updateSheetPreview(manager()->GetActiveSheet());
    card->SetModified(true);
    // The card is marked modified, then the target sheet is opened by its path.
    OpenSheetAsFile(sheet->GetPath());
    updateSheetPreview();
    return true;
}

// Item commands

TSheetManagerItem* SheetBrowserWindowController::commandItem() const {
    // A row clicked for a context menu wins over the selection.
    if (TSheetManagerItem* clicked = clickedItem()) return clicked;
    return selectedItem();
}

// Edit Title, Delete and Show in File Manager need a clicked row in the browser, and are off
// without a browser; every other title is always enabled.
bool SheetBrowserWindowController::validateMenuItem(const QString& title) const {
    if (title == QStringLiteral("Edit Title") || title == QStringLiteral("Delete") ||
        title == QStringLiteral("Show in File Manager"))
        return m_browser && m_browser->clickedRow() >= 0;
    return true;
}

void SheetBrowserWindowController::editTitle() {
    TSheetManagerItem* item = commandItem();
    if (!item) return;
    // The row's view representation is cast to a sheet cell controller, and a row without one does
    // nothing.
    if (auto* controller = static_cast<TSheetCellViewController*>(item->GetViewRepresentation()))
        controller->editTitle();
}

void SheetBrowserWindowController::revealSheetInFinder() {
    if (TSheetManagerItem* item = commandItem(); item && !item->GetPath().isEmpty())
        Workspace::shared().selectFile(item->GetPath());
}

void SheetBrowserWindowController::deleteSheet() {
    // Retained so the item outlives the modal alert, the trashing and its removal from the parent.
    Ref<TSheetManagerItem> item = Ref<TSheetManagerItem>::retain(commandItem());
    if (!item) return;
    Alert alert;
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    alert.style = Alert::Style::Warning;
    // Three wordings: an item without a path, a group with its sheets, and a single sheet.
    if (item->GetPath().isEmpty()) {
        alert.messageText = QStringLiteral("Delete the item?");
        alert.informativeText = QStringLiteral("This action can not be undone.");
    } else if (isGroup(item.get())) {
        alert.messageText =
            QStringLiteral("Delete the group \"%1\" and all sheets inside?").arg(item->GetTitle());
        alert.informativeText =
            QStringLiteral("The group folder will be moved to the trash and can be recovered later.");
    } else {
        alert.messageText = QStringLiteral("Delete the sheet \"%1\"?").arg(item->GetTitle());
        alert.informativeText =
            QStringLiteral("The sheet will be moved to the trash and can be recovered later.");
    }
    // Only the first button goes on, and the tree is changed only after the trashing succeeds.
    if (AlertPresenter::shared().runModal(alert) != NSAlertFirstButtonReturn) return;
    if (!trashItem(item.get())) return;
    item->RemoveFromParent();
    sheetsChanged();
}

bool SheetBrowserWindowController::trashItem(TSheetManagerItem* item) {
    // The sheets are gathered before trashing; afterwards each row whose sheet was among them
    // drops it, so no row keeps a sheet that has left the manager.
    const QList<TSheet*> sheets = sheetsOf(item);
    if (!trashSheets(item->GetPath(), item->GetTitle(), sheets)) return false;
    for (TObject* node : *item->GetAllChildrenIncludingSelf())
        if (sheets.contains(static_cast<TSheetManagerItem*>(node)->GetSheet()))
            static_cast<TSheetManagerItem*>(node)->SetSheet(nullptr);
    return true;
}

// The active sheet among the sheets is closed without writing into the folder about to go; the
// folder goes to the Trash, and only then do the sheets drop their events and leave the manager.
// When the Trash refuses, the sheet opens again with its unsaved changes and nothing else changes.
bool SheetBrowserWindowController::trashSheets(const QString& path, const QString& title,
                                               const QList<TSheet*>& sheets) {
    // References to each sheet keep them alive through closing and unregistering until the loop
    // ends.
    QList<Ref<TSheet>> kept;
    for (TSheet* sheet : sheets) kept.append(Ref<TSheet>::retain(sheet));
    Ref<TSheet> reopen;
    bool wasModified = false;
    if (TSheet* active = manager()->GetActiveSheet(); active && sheets.contains(active)) {
        // Its save waits on a question: closing waits too, and the folder would go while it is written.
        if (active->IsSaving()) {
            showError(
                QStringLiteral("\"%1\" could not be moved to the trash.").arg(title),
                QStringLiteral("The sheet is being saved. Nothing was deleted; try again once it is saved."));
            return false;
        }
        reopen = Ref<TSheet>::retain(active);
        wasModified = active->IsModified();
        // Clearing the modified flags leaves Close nothing to write; wasModified lets a failed
        // trash restore them before reopening.
        active->SetAllModified(false);
        manager()->Close();
    }
    // A pathless item, or a path that no longer exists, skips the Trash and goes straight to
    // deleting its sheets.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QString trashed;
        if (!Workspace::shared().moveToTrash(path, &trashed)) {
            Diagnostics::line(QStringLiteral("could not move to the trash: ") + path);
            if (reopen) {
                if (wasModified) reopen->SetAllModified(true);
                manager()->Open(reopen.get());
            }
            showError(QStringLiteral("\"%1\" could not be moved to the trash.").arg(title),
                      QStringLiteral("Nothing was deleted."));
            return false;
        }
    }
    // Reached only when the Trash accepted the path or there was nothing to trash.
    for (TSheet* sheet : sheets) {
        sheet->PerformDelete();
        manager()->UnregisterSheet(sheet);
    }
    return true;
}

void SheetBrowserWindowController::addSheet() {
    // Passes the request to the new-sheet callback when one is set; without one nothing happens.
    if (m_newSheet) m_newSheet();
}

void SheetBrowserWindowController::addGroup() {
    // The name is always "Untitled", so a second new group fails with the already-exists message
    // until the first one is renamed.
    const QString path = sheetFolderPath() + QStringLiteral("/Untitled");
    if (QFileInfo::exists(path) || !QDir().mkdir(path)) {
        showError(QStringLiteral("The folder \"Untitled\" couldn't be created."),
                  QFileInfo::exists(path)
                      ? QStringLiteral("A file or folder with the same name already exists.")
                      : QStringLiteral("The sheet folder can't be written."));
        return;
    }
    // The group row is added under the root, then the reference from Create is released.
    TSheetManagerGroupItem* group = TSheetManagerGroupItem::Create(path);
    root()->AddChild(group);
    group->Release();
    m_tree->saveState();
    reloadBrowser();
}

bool SheetBrowserWindowController::renameItem(TSheetManagerItem* item, const QString& title) {
    // A null item or an unchanged title leaves the disk alone but still reports sheetsChanged and
    // succeeds.
    if (!item || title == item->GetTitle()) {
        sheetsChanged();
        return true;
    }
    const QString oldPath = item->GetPath();
    QString error = nameProblem(title);
    // The old extension is kept: "/f/Old.sheet" renamed to "New" becomes "/f/New.sheet", and a
    // folder "/f/G" becomes "/f/New".
    const QString extension = QFileInfo(oldPath).suffix();
    const QString newPath = QFileInfo(oldPath).path() + QLatin1Char('/') + title +
                            (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    if (error.isEmpty()) {
        Diagnostics::line(QStringLiteral("move ") + oldPath + QStringLiteral(" to ") + newPath);
        // moveItem fills error when it fails, so error alone decides what happens next.
        if (oldPath.isEmpty())
            error = QStringLiteral("the item has no file");
        else
            moveItem(oldPath, newPath, &error);
    }
    if (!error.isEmpty()) {
        Diagnostics::line(error);
        showError(QStringLiteral("\"%1\" can't be renamed to \"%2\".").arg(item->GetTitle(), title),
                  error + QLatin1Char('.'));
        return false;
    }
    item->SetPath(newPath);
    // Every item below a renamed group lies in the new folder, at any depth.
    for (TObject* node : *item->GetAllChildren()) {
        auto* below = static_cast<TSheetManagerItem*>(node);
        if (below->GetPath().isEmpty()) continue;
        const auto* parent = static_cast<TSheetManagerItem*>(below->GetParent());
        below->SetPath(parent->GetPath() + QLatin1Char('/') + QFileInfo(below->GetPath()).fileName());
        Diagnostics::line(below->GetPath());
    }
    sheetsChanged();
    return true;
}
