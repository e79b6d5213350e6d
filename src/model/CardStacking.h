#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>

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
// Forgets the order held in memory and drops a pending write: the next order() reads the settings
// again (tests).
void reset();

// The items sorted back first: those of cards never brought to the front first, in their given order,
// then the others as they were stacked.
template <typename Item>
void sortBackToFront(QList<Item>& items, const std::function<QString(const Item&)>& uuidOf) {
    const QStringList stacked = order();
    QHash<QString, qsizetype> place;
    place.reserve(stacked.size());
    for (qsizetype i = 0; i < stacked.size(); ++i) place.insert(stacked[i], i);
    QList<std::pair<qsizetype, Item>> placed;
    placed.reserve(items.size());
    for (const Item& item : std::as_const(items)) placed.append({place.value(uuidOf(item), -1), item});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < items.size(); ++i) items[i] = placed[i].second;
}

} // namespace CardStacking
