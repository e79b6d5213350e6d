// The outline controller's attachment rows (files, pictures, links), their preview and the card
// colour.

#include "OutlineViewController.h"

#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "platform/PanelPresenter.h"
#include "platform/Scheduler.h"
#include "windows/cardwindow/CardWindowController.h"
#include "windows/rows/CardItemRowViewController.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Key for the deferred popover call that addURL hands the scheduler, scoped to this controller.
const QString kShowLinkInfo = QStringLiteral("showLinkInfo");
// Edited at once in the link popover.
const QUrl kPlaceholderURL(QStringLiteral("https://www.example.com/"));

// Settings shared by addFile and addImage: files can be picked, several at once, and no folders
// can be created. Each caller then decides whether folders may be chosen.
OpenPanel attachmentPanel() {
    OpenPanel panel;
    panel.canChooseFiles = true;
    panel.allowsMultipleSelection = true;
    panel.canCreateDirectories = false;
    return panel;
}

} // namespace

// Turns each selected row index into its item, in the order selectedRows gives them. A row with no
// item is dropped, so the list can be shorter than the selection. browser() loads the view before
// m_browser is read.
QList<TCardItem*> TOutlineViewController::selectedItems() {
    QList<TCardItem*> items;
    for (qint32 row : browser()->selectedRows())
        if (TCardItem* item = m_browser->itemAtRow(row)) items << item;
    return items;
}

// With nothing selected and no text row focused, the list is empty and the caller does nothing.
QList<TCardItem*> TOutlineViewController::styledItems() {
    QList<TCardItem*> items = selectedItems();
    if (items.isEmpty())
        if (TCardItem* focused = itemForFirstResponder()) items << focused;
    return items;
}

// The guard is taken before the modal run so that, afterwards, the code can tell whether this
// controller was deleted while the panel's loop ran.
void TOutlineViewController::insertChosenPaths(OpenPanel& panel,
                                               const std::function<TCardItem*(const QString&)>& make) {
    QPointer<TOutlineViewController> self(this);
    const int answer = PanelPresenter::shared().runModal(panel, view());
    // The panel ran its own event loop: the card may have closed or a filter come up meanwhile.
    if (!self || answer != NSModalResponseOK || !isBrowserEditable()) return;
    // Paths are taken in the order the panel gives them, and insertionParent and insertionIndex
    // are read again for each one. With row 2 of a parent focused, the first path goes to index 3
    // and the second to 4. A null from make leaves the Ref empty and that path is skipped.
    for (const QString& path : panel.chosenPaths) {
        Ref<TCardItem> item = Ref<TCardItem>::adopt(make(path));
        // Each row goes after the one inserted before it, which now has the focus.
        if (item) insertItem(item.get(), insertionParent(), insertionIndex() + 1);
    }
}

// Folders may be chosen as well, so a folder can become a file row.
void TOutlineViewController::addFile() {
    if (refuseWhenNotEditable()) return;
    OpenPanel panel = attachmentPanel();
    panel.canChooseDirectories = true;
    insertChosenPaths(panel, [](const QString& path) -> TCardItem* { return TFileAttachment::Create(path); });
}

// The panel offers only the MIME types QImageReader can decode. A file of such a type that still
// fails to decode gives a null image and no row.
void TOutlineViewController::addImage() {
    if (refuseWhenNotEditable()) return;
    OpenPanel panel = attachmentPanel();
    panel.canChooseDirectories = false;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        panel.allowedMimeTypes << QString::fromLatin1(type);
    insertChosenPaths(panel, [](const QString& path) -> TCardItem* {
        // Only a regular file is read: a pipe or a device would block or never end.
        if (!QFileInfo(path).isFile()) return nullptr;
        const QImage image = QImageReader(path).read();
        return image.isNull() ? nullptr : TImageAttachment::Create(image);
    });
}

// The row is inserted and selected at once. The popover opens only after a zero delay, on a later
// turn of the event loop. The lambda checks that the controller still exists and that the item
// still has a row; ensureController then builds the row's controller if it is missing.
void TOutlineViewController::addURL() {
    if (refuseWhenNotEditable()) return;
    Ref<TCardItem> item = Ref<TCardItem>::adopt(TURLAttachment::Create(kPlaceholderURL));
    insertItem(item.get(), insertionParent(), insertionIndex() + 1);
    selectItem(item.get());
    QPointer<TOutlineViewController> self(this);
    Scheduler::shared().performAfterDelay(this, kShowLinkInfo, 0.0, [self, item] {
        if (!self || self->browser()->rowForItem(item.get()) < 0) return;
        if (TCardItemRowViewController* row = self->browser()->ensureController(item.get())) row->showInfo();
    });
}

// Each selected row gets its own undo step. Only with no rows selected, and a card present, does
// the colour go to the card window's background, and then only when the owner is a
// TCardWindowController. A focused row with nothing selected therefore colours the card, not the
// row.
void TOutlineViewController::changeColor(const QColor& color) {
    const QList<TCardItem*> items = selectedItems();
    for (TCardItem* item : items) changeColor(color, item);
    if (!items.isEmpty() || !card()) return;
    if (auto* window = dynamic_cast<TCardWindowController*>(owner()))
        window->changeBackgroundColor(QVariant::fromValue(color));
}

// Rows are deselected so the panel's first colours go to the card. The panel has no buttons: each
// currentColorChanged is applied at once through changeColor, which reads the selection at that
// moment. The panel opens on the card's colour, or white without a card, and deletes itself when
// closed.
void TOutlineViewController::changeCardColor() {
    browser()->deselectAll();
    auto* panel = new QColorDialog(card() ? card()->GetColor() : QColor(Qt::white), view());
    panel->setOption(QColorDialog::ShowAlphaChannel);
    panel->setOption(QColorDialog::NoButtons);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QColorDialog::currentColorChanged, this,
            [this](const QColor& color) { changeColor(color); });
    panel->show();
}

// When toggleTaskCompletion ticks tasks, no preview opens. Otherwise the shared panel takes this
// controller as its source and starts at item 0.
void TOutlineViewController::previewSelectedRows() {
    if (toggleTaskCompletion()) return;
    QuickLookPreview* panel = QuickLookPreview::shared();
    // A card window hands the preview to its content, which is this outline; the same outside one.
    panel->setDataSource(this);
    panel->setCurrentPreviewItemIndex(0);
    panel->makeKeyAndOrderFront(browser());
}

// Only link attachments among the selected rows are counted; file and picture rows add nothing.
qint64 TOutlineViewController::numberOfPreviewItems() {
    qint64 count = 0;
    for (TCardItem* item : selectedItems())
        if (dynamic_cast<TURLAttachment*>(item)) ++count;
    return count;
}

// index is decremented only on link rows. With the selection [text, link A, link B] and index 1, A
// moves index to 0 and B is returned. An index beyond the links gives an empty QUrl.
QUrl TOutlineViewController::previewItemURL(qint64 index) {
    for (TCardItem* item : selectedItems()) {
        auto* link = dynamic_cast<TURLAttachment*>(item);
        if (link && index-- == 0) return link->GetURL();
    }
    return QUrl();
}
