/*
 * Finds the desktop's background picture by running the gsettings tool for GNOME's background keys
 * and turning the printed answers into a path and a scaling. current() checks the desktop name,
 * reads the picture options, then reads the picture URI for the colour scheme in force; each
 * answer goes through parseString, and the options through scalingForPictureOptions. shared()
 * hands out an installed provider, or else one GNOME provider.
 */
#include "DesktopPicture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {
DesktopPictureProvider* gShared = nullptr;
constexpr int kTimeoutMs = 2000;
const QString kBackgroundSchema = QStringLiteral("org.gnome.desktop.background");

bool isGnomeLikeDesktop() {
    const QString desktop =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // XDG_CURRENT_DESKTOP may list several names joined by colons, and a match on any one counts,
    // so "ubuntu:GNOME" passes.
    for (const QString& name : desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (name.compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("Unity"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("Budgie"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

DesktopPictureProvider& DesktopPictureProvider::shared() {
    static GnomeDesktopPictureProvider gnome;
    // The GNOME provider is built on the first call and kept; an installed provider wins while it
    // is set.
    return gShared ? *gShared : gnome;
}

void DesktopPictureProvider::setShared(DesktopPictureProvider* provider) {
    gShared = provider;
}

QString GnomeDesktopPictureProvider::parseString(const QByteArray& printed) {
    const QString text = QString::fromUtf8(printed).trimmed();
    if (text.size() < 2) return {};
    const QChar quote = text.front();
    if ((quote != QLatin1Char('\'') && quote != QLatin1Char('"')) || text.back() != quote) return {};
    QString value;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        // A backslash makes the next character literal unless that character is the closing quote:
        // 'a\'b' gives a'b, while 'a\' keeps its backslash and gives a\.
        if (text.at(i) == QLatin1Char('\\') && i + 2 < text.size()) ++i;
        value += text.at(i);
    }
    return value;
}

std::optional<qint32> GnomeDesktopPictureProvider::scalingForPictureOptions(const QString& options) {
    if (options == QStringLiteral("stretched")) return 1;
    if (options == QStringLiteral("centered") || options == QStringLiteral("wallpaper")) return 2;
    if (options == QStringLiteral("scaled") || options == QStringLiteral("zoom") ||
        options == QStringLiteral("spanned"))
        return 3;
    return std::nullopt;
}

std::optional<QString> GnomeDesktopPictureProvider::read(const QString& schema, const QString& key) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(tool, {QStringLiteral("get"), schema, key});
    // A tool that runs past the two seconds is killed and waited for once more, and the key counts
    // as unreadable.
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished(kTimeoutMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return parseString(process.readAllStandardOutput());
}

std::optional<DesktopPicture> GnomeDesktopPictureProvider::current() {
    if (!isGnomeLikeDesktop()) return std::nullopt;
    const std::optional<QString> options = read(kBackgroundSchema, QStringLiteral("picture-options"));
    // No options, or "none", means the desktop shows no picture, so the URI is not read.
    if (!options || *options == QStringLiteral("none")) return std::nullopt;
    QString key = QStringLiteral("picture-uri");
    if (read(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")) ==
        QStringLiteral("prefer-dark"))
        key = QStringLiteral("picture-uri-dark");
    std::optional<QString> uri = read(kBackgroundSchema, key);
    // An empty or unreadable dark URI falls back to the light one.
    if ((!uri || uri->isEmpty()) && key != QStringLiteral("picture-uri"))
        uri = read(kBackgroundSchema, QStringLiteral("picture-uri"));
    if (!uri || uri->isEmpty()) return std::nullopt;
    const QUrl url(*uri);
    const QString path = url.isLocalFile() ? url.toLocalFile() : (url.scheme().isEmpty() ? *uri : QString());
    if (path.isEmpty()) return std::nullopt;
    return DesktopPicture{path, scalingForPictureOptions(*options)};
}
