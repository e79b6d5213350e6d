#include "BarItemPasteboard.h"

#include "NSBarItem.h"
#include "foundation/NSObjectWrapper.h"

#include <QHash>

namespace {

const QByteArray kPayloadTag = QByteArrayLiteral("NSBarItem/1");

QHash<quint64, NSBarItem*>& liveItems() {
    static QHash<quint64, NSBarItem*> items;
    return items;
}

} // namespace

const QString BarItemPasteboard::kPasteboardType = QStringLiteral("NSBarItem.pasteboardType");

QStringList BarItemPasteboard::dragTypes() {
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list"), kPasteboardType};
}

bool BarItemPasteboard::containsType(const QMimeData* pasteboard) {
    return pasteboard && pasteboard->hasFormat(kPasteboardType);
}

bool BarItemPasteboard::acceptsAny(const QMimeData* pasteboard) {
    if (!pasteboard) return false;
    for (const QString& type : dragTypes())
        if (pasteboard->hasFormat(type)) return true;
    return false;
}

QByteArray BarItemPasteboard::payload(const QByteArray& token, quint64 serial) {
    return NSObjectWrapper::serialPayload(kPayloadTag, serial, token);
}

void BarItemPasteboard::write(QMimeData* pasteboard, const NSBarItem* item) {
    pasteboard->setData(kPasteboardType, payload(NSObjectWrapper::processToken(), item->m_serial));
}

NSBarItem* BarItemPasteboard::read(const QMimeData* pasteboard) {
    if (!containsType(pasteboard)) return nullptr;
    const quint64 serial = NSObjectWrapper::serialOf(pasteboard->data(kPasteboardType), kPayloadTag);
    return serial ? liveItems().value(serial) : nullptr;
}

quint64 BarItemPasteboard::enter(NSBarItem* item) {
    static quint64 next = 1;
    const quint64 serial = next++;
    liveItems().insert(serial, item);
    return serial;
}

void BarItemPasteboard::leave(quint64 serial) {
    liveItems().remove(serial);
}
