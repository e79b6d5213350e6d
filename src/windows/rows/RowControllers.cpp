/*
 * Picks and builds each outline item's row controller from two tables. The model's table names a
 * controller class per item class, and this file's table maps each such name to a maker function.
 * registerItemRows fills both tables. controllerClassFor walks an item's class chain to the first
 * name that has a maker, or falls back to the plain text row. make then builds, loads, sizes and
 * lays out the controller and attaches it to the item.
 */
#include "RowControllers.h"

#include "AttachmentRowViewControllers.h"
#include "GroupRowViewController.h"
#include "ListItemRowViewController.h"
#include "SeperatorViewController.h"
#include "TextItemViewController.h"
#include "model/CardItems.h"
#include "model/ListCard.h"

#include <QHash>

namespace {

// The fallback row's name, also its key in the makers table.
const QString kTextRow = QStringLiteral("TTextItemViewController");

QHash<QString, RowControllers::Maker>& makers() {
    // A function-local static, so the table exists on first use whatever the order of static
    // initialisation.
    static QHash<QString, RowControllers::Maker> table;
    return table;
}

template <class T> RowControllers::Maker makerOf() {
    // Each call creates a new T for the item and card; the caller owns it.
    return [](TCardItem* item, TCard* card) -> TCardItemRowViewController* { return new T(item, card); };
}

} // namespace

namespace RowControllers {

void registerMaker(const QString& controllerClass, Maker maker) {
    makers().insert(controllerClass, std::move(maker));
}

void registerItemRows() {
    // The list item is entered under the name TListItemViewController, and that name's maker
    // builds a TListItemRowViewController.
    const std::pair<TObjectClass, const char*> rows[] = {
        {TGroupRowItem::StaticClass(), "TGroupRowViewController"},
        {TFileAttachment::StaticClass(), "TFileAttachmentViewController"},
        {TURLAttachment::StaticClass(), "TURLAttachmentViewController"},
        {TMailAttachment::StaticClass(), "TMailAttachmentViewController"},
        {TImageAttachment::StaticClass(), "TImageAttachmentViewController"},
        {TCardAttachment::StaticClass(), "TCardAttachmentViewController"},
        {TListItem::StaticClass(), "TListItemViewController"},
        {TSeperatorItem::StaticClass(), "TSeperatorViewController"},
    };
    // The attachment names are entered here, but their makers come from
    // registerAttachmentAndTaskRows.
    for (const auto& [itemClass, controllerClass] : rows)
        TCardItem::RegisterViewRepresentationClass(itemClass, QString::fromLatin1(controllerClass));
    // QHash::insert replaces an existing key, so registering again still leaves one maker per
    // name.
    registerMaker(kTextRow, makerOf<TTextItemViewController>());
    registerMaker(QStringLiteral("TGroupRowViewController"), makerOf<TGroupRowViewController>());
    registerMaker(QStringLiteral("TListItemViewController"), makerOf<TListItemRowViewController>());
    registerMaker(QStringLiteral("TSeperatorViewController"), makerOf<TSeperatorViewController>());
    registerAttachmentAndTaskRows();
}

QString controllerClassFor(const TCardItem* item) {
    if (!item) return {};
    // Example: for an item of a subclass of TListItem with no entry of its own, its own class
    // gives an empty name, and the parent TListItem gives TListItemViewController, which has a
    // maker.
    for (TObjectClass cls = item->GetClass(); cls; cls = cls->parent) {
        const QString name = TCardItem::GetViewRepresentationClass(cls);
        if (!name.isEmpty() && makers().contains(name)) return name;
    }
    return kTextRow;
}

TCardItemRowViewController* make(TCardItem* item, TCard* card, int width) {
    if (!item) return nullptr;
    // The default maker covers a name that has no maker, such as before registerItemRows has run.
    const Maker maker = makers().value(controllerClassFor(item), makerOf<TTextItemViewController>());
    TCardItemRowViewController* controller = maker(item, card);
    // The view must be loaded before it can be resized and laid out.
    controller->load();
    // Measured at the width it will have: each other width lays its text out once more.
    if (width > 0) controller->view()->resize(width, controller->view()->height());
    // Lays the row out once, at its final width when one was given.
    controller->recalculateRow();
    // The item now refers to its new controller.
    item->SetViewRepresentation(controller);
    return controller;
}

} // namespace RowControllers
