#include "Translations.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QTranslator>

namespace Translations {

bool install(const QLocale& locale) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Set after the translations, which may carry a direction of their own.
    const auto direction =
        qScopeGuard([&locale] { QGuiApplication::setLayoutDirection(locale.textDirection()); });
    auto* translator = new QTranslator(qApp);
    // "qt" names the catalogue of every Qt module.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace Translations
