/*
 * Checks, through a table of cases, which Qt platform request DisplaySession::platformToRequest
 * gives for a session's environment and arguments. In these cases only a Wayland session that also
 * has an X display, with no platform chosen by QT_QPA_PLATFORM or by a -platform or --platform
 * argument, gets "xcb;wayland"; every other case gets an empty request.
 */
#include "platform/DisplaySession.h"

#include <gtest/gtest.h>

TEST(DisplaySession, WaylandWithXWaylandRunsOnX11UnlessThePersonChoseAPlatform) {
    const QStringList plain{QStringLiteral("jobslate")};
    struct Case {
        const char* name;
        QByteArray qpaPlatform;
        QByteArray waylandDisplay;
        QByteArray display;
        QStringList arguments;
        QByteArray expected;
    };
    // A plain path argument such as a card file is no platform choice, so the "files only" row
    // still gets the X11-first request.
    const Case cases[] = {
        {"Wayland with XWayland", "", "wayland-0", ":0", plain, "xcb;wayland"},
        {"Wayland without XWayland", "", "wayland-0", "", plain, ""},
        {"X11 session", "", "", ":0", plain, ""},
        {"no display", "", "", "", plain, ""},
        {"QT_QPA_PLATFORM chosen", "wayland", "wayland-0", ":0", plain, ""},
        {"QT_QPA_PLATFORM xcb", "xcb", "wayland-0", ":0", plain, ""},
        {"-platform argument", "", "wayland-0", ":0", {"jobslate", "-platform", "wayland"}, ""},
        {"--platform argument", "", "wayland-0", ":0", {"jobslate", "--platform", "wayland"}, ""},
        {"files only", "", "wayland-0", ":0", {"jobslate", "/home/a/Card.qxcard"}, "xcb;wayland"},
    };
    // Each row's name is streamed into its failure message, so a failing row is named in the
    // output.
    for (const Case& c : cases)
        EXPECT_EQ(DisplaySession::platformToRequest(c.qpaPlatform, c.waylandDisplay, c.display, c.arguments),
                  c.expected)
            << c.name;
}
