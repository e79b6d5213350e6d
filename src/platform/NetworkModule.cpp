#include "NetworkModule.h"

#include "Diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace NetworkModule {

namespace {

const QString kFileName = QStringLiteral("libjobslate-network.so");

const Functions* load() {
    // Beside the program (the build tree), then where an install put it; the module just built only
    // for a program of that build (the tests).
    QStringList candidates;
    const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!bin.isEmpty())
        candidates << QDir(bin).filePath(kFileName)
                   << QDir::cleanPath(bin +
                                      QStringLiteral("/../" JOBSLATE_NETWORK_MODULE_LIBDIR "/jobslate/") +
                                      kFileName);
    const QString buildRoot = QDir::cleanPath(QStringLiteral(JOBSLATE_BUILD_ROOT));
    if (bin.isEmpty() || bin == buildRoot || bin.startsWith(buildRoot + QLatin1Char('/')))
        candidates << QStringLiteral(JOBSLATE_NETWORK_MODULE_BUILT);
    QString reasons;
    // Kept loaded for the process's lifetime: the replies' code lives in it.
    static QLibrary library;
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        library.setFileName(path);
        using Entry = const Functions* (*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(kEntryPoint));
        const Functions* found = entry ? entry() : nullptr;
        if (found && found->version == kVersion) return found;
        reasons += QLatin1Char(' ') + path + QStringLiteral(": ") +
                   (entry ? QStringLiteral("another version") : library.errorString());
        library.unload();
    }
    Diagnostics::line(QStringLiteral("No network module, nothing is sent:") +
                      (reasons.isEmpty() ? QStringLiteral(" not found") : reasons));
    return nullptr;
}

} // namespace

const Functions* functions() {
    static const Functions* loaded = load();
    return loaded;
}

Session::Session() : m_functions(functions()) {
    if (m_functions) m_session = m_functions->beginSession();
}

Session::~Session() {
    if (m_session) m_functions->endSession(m_session);
}

bool Session::get(const QUrl& url, int timeoutMs, qint64 limit, std::function<void(const Reply&)> done) {
    if (!m_session) return false;
    m_functions->get(m_session, url, timeoutMs, limit, std::move(done));
    return true;
}

} // namespace NetworkModule
