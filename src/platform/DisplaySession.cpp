/*
 * Decides whether windows can be placed from environment variables and Qt's platform name. A test
 * override, held in an optional, wins over every check while it is set. The window-flag and
 * content-room helpers both go through windowPlacesKnown(), so forcing it changes both.
 */
#include "DisplaySession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <optional>

namespace DisplaySession {
namespace {

std::optional<bool> forcedPlacesKnown;

bool choosesPlatform(const QStringList& arguments) {
    // Starts at 1 to skip the program's name; only an exact "-platform" or "--platform" counts, so
    // a form such as "-platform=xcb" is not taken as a choice.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            return true;
    return false;
}

} // namespace

QByteArray platformToRequest(const QByteArray& qpaPlatform, const QByteArray& waylandDisplay,
                             const QByteArray& display, const QStringList& arguments) {
    if (!qpaPlatform.isEmpty() || choosesPlatform(arguments)) return {};
    // With only one of the two displays set, Qt is left to choose on its own.
    if (waylandDisplay.isEmpty() || display.isEmpty()) return {};
    // Wayland itself when XWayland cannot be reached (a DISPLAY left over from another session).
    return QByteArrayLiteral("xcb;wayland");
}

QByteArray platformToRequest(const QStringList& arguments) {
    return platformToRequest(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
                             arguments);
}

bool isWaylandSession() {
    return !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

bool windowPlacesKnown() {
    if (forcedPlacesKnown) return *forcedPlacesKnown;
    // Without a QGuiApplication (a QCoreApplication or none) there is no platform name, so places
    // count as known.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void forceWindowPlacesKnown(bool known) {
    forcedPlacesKnown = known;
}

void clearForced() {
    forcedPlacesKnown.reset();
}

Qt::WindowFlags sideWindowFlags(Qt::WindowFlags placed) {
    return windowPlacesKnown() ? placed : Qt::WindowFlags(Qt::Window);
}

QRect roomForContents(const QRect& available) {
    // A title bar and frame (some 40 pixels) and a panel along one edge (some 50).
    constexpr int kUnknownFrameAndPanels = 96;
    if (windowPlacesKnown()) return available;
    // Takes at most a quarter of the height off the bottom: with a height of 1080, 96 pixels come
    // off; with 200, only 50 come off.
    return available.adjusted(0, 0, 0, -std::min(kUnknownFrameAndPanels, available.height() / 4));
}

} // namespace DisplaySession
