#pragma once

#include <QLocale>

// Qt's own strings (context menus, file dialogs, standard buttons) in the person's language, and
// the layout of every window right to left where that language is written so.
namespace Translations {

// Loads Qt's translations for the locale from Qt's translations folder (false when there are none;
// English needs none) and sets the application's layout direction from the locale.
bool install(const QLocale& locale = QLocale());

} // namespace Translations
