#include "Modules.h"

#include "Diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <memory>
#include <vector>

namespace Modules {

const void* load(const QString& fileName, const char* entryPoint, int version, const QString& builtPath,
                 const QString& lost) {
    // Beside the program (the build tree), then where an install put it; the module just built only
    // for a program of that build (the tests).
    QStringList candidates;
    const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!bin.isEmpty())
        candidates << QDir(bin).filePath(fileName)
                   << QDir::cleanPath(bin + QStringLiteral("/../" JOBSLATE_MODULE_LIBDIR "/jobslate/") +
                                      fileName);
    const QString buildRoot = QDir::cleanPath(QStringLiteral(JOBSLATE_BUILD_ROOT));
    if (bin.isEmpty() || bin == buildRoot || bin.startsWith(buildRoot + QLatin1Char('/')))
        candidates << builtPath;
    QString reasons;
    // Kept loaded for the process's lifetime: the code of what a module hands out lives in it.
    static std::vector<std::unique_ptr<QLibrary>> kept;
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        auto library = std::make_unique<QLibrary>(path);
        using Entry = const void* (*)();
        const auto entry = reinterpret_cast<Entry>(library->resolve(entryPoint));
        const void* found = entry ? entry() : nullptr;
        if (found && *static_cast<const int*>(found) == version) {
            kept.push_back(std::move(library));
            return found;
        }
        reasons += QLatin1Char(' ') + path + QStringLiteral(": ") +
                   (entry ? QStringLiteral("another version") : library->errorString());
        library->unload();
    }
    Diagnostics::line(QStringLiteral("No module %1, %2:").arg(fileName, lost) +
                      (reasons.isEmpty() ? QStringLiteral(" not found") : reasons));
    return nullptr;
}

} // namespace Modules
