#pragma once

#include <QString>

// Posted when a sheet is registered, unregistered or reloaded from its folder.
inline const QString kSheetsChangedNotification = QStringLiteral("TSheetManager.sheetsChanged");
// Posted (object: the manager) when a card of the active sheet was deleted, before its window goes.
inline const QString kCardDeletedNotification = QStringLiteral("TSheetManager.cardDeleted");
