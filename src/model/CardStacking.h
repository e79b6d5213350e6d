#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

// Which card window is in front of which, kept over a restart in the program's settings
// (kPreferenceKeyCardStackingOrder). The order is held in memory and written a
// moment after it changes, and at quit. Main thread only.
namespace CardStacking {

// The uuids of the cards whose windows came to the front, back first.
QStringList order();
// The card's window came in front of the others.
void bringToFront(const QString& uuid);
// Writes a changed order now (at quit; tests).
void save();
// Forgets the order held in memory: the next order() reads the settings again (tests).
void reset();

// The items sorted back first: those of cards never brought to the front first, in their given order,
// then the others as they were stacked.
template <typename Item>
void sortBackToFront(QList<Item>& items, const std::function<QString(const Item&)>& uuidOf) {
    const QStringList stacked = order();
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return stacked.indexOf(uuidOf(a)) < stacked.indexOf(uuidOf(b));
    });
}

} // namespace CardStacking
