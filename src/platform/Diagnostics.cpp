#include "Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace Diagnostics {
namespace {

Capture* g_capture = nullptr;

// The layer of "<source root>/src/<layer>/[<part>/]File.cpp": the part where there is one. The rooms of
// the windows layer are not parts: their lines stay in "jobslate.windows". The build takes the source
// root off the paths it compiles in ("src/model/Card.cpp"), so that an object compiled in another clone
// names the same file; a path ccache made relative is taken from the build folder, where the compiler
// ran. Only the project's own src/ counts, wherever the tree is checked out.
QByteArray categoryName(const char* sourcePath) {
    static const QString root = QDir::cleanPath(QStringLiteral(JOBSLATE_SOURCE_ROOT)) + QLatin1Char('/');
    const QString given = QDir::cleanPath(QFile::decodeName(sourcePath));
    QString path = given.startsWith(QLatin1String("src/"))
                       ? given
                       : QDir::cleanPath(QDir(QStringLiteral(JOBSLATE_BUILD_ROOT)).filePath(given));
    if (path.startsWith(root)) path = path.mid(root.size());
    if (!path.startsWith(QLatin1String("src/"))) return QByteArrayLiteral("jobslate");
    const QStringList folders = path.mid(4).split(u'/');
    if (folders.size() < 2) return QByteArrayLiteral("jobslate");
    const bool part = folders.size() > 2 && folders.first() != QLatin1String("windows");
    const QString& folder = part ? folders[folders.size() - 2] : folders.first();
    return QByteArrayLiteral("jobslate.") + folder.toUtf8();
}

void write(QtMsgType type, const QString& text, const SourceLocation& where) {
    const QLoggingCategory& category = categoryFor(where.file_name());
    if (!category.isEnabled(type)) return;
    QMessageLogger logger(where.file_name(), static_cast<int>(where.line()), where.function_name(),
                          category.categoryName());
    if (type == QtWarningMsg)
        logger.warning("%s", qUtf8Printable(text));
    else
        logger.info("%s", qUtf8Printable(text));
}

} // namespace

const QLoggingCategory& categoryFor(const char* sourcePath) {
    // A category keeps a pointer to its name, so names and categories live for the whole run.
    // Never destroyed: lines may be written while static objects end.
    static QMutex mutex;
    static auto* categories = new QHash<QByteArray, const QLoggingCategory*>;
    const QByteArray name = categoryName(sourcePath);
    QMutexLocker locker(&mutex);
    const QLoggingCategory*& category = (*categories)[name];
    if (!category) {
        // Off by default: only a logging rule turns these on.
        category = new QLoggingCategory(qstrdup(name.constData()), QtCriticalMsg);
    }
    return *category;
}

Capture::Capture() : m_outer(g_capture) {
    g_capture = this;
}
Capture::~Capture() {
    g_capture = m_outer;
}

void line(const QString& text, SourceLocation where) {
    if (g_capture) {
        g_capture->m_lines.append(text);
        return;
    }
    write(QtInfoMsg, text, where);
}

void warning(const QString& text, SourceLocation where) {
    const QString full = QStringLiteral("Warning: ") + text;
    if (g_capture) {
        g_capture->m_lines.append(full);
        return;
    }
    write(QtWarningMsg, full, where);
}

} // namespace Diagnostics
