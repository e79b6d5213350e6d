#include "app/AccessibleInterfaces.h"
#include "app/ApplicationIcon.h"
#include "app/InputSync.h"
#include "app/Launcher.h"
#include "app/Translations.h"

#include "model/Globals.h"
#include "platform/DisplaySession.h"
#include "platform/app/AutoreleasingApplication.h"
#include "platform/app/WindowBuffers.h"
#include "utilities/FontUtilities.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    // A crash ends the program with the system's report rather than a handler of a library.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) std::signal(signal, SIG_DFL);
    // On a Wayland session that offers XWayland the windows go through X11, where the program places them.
    QStringList given;
    for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    QByteArray platformOption("-platform");
    QByteArray platform = DisplaySession::platformToRequest(given);
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.isEmpty()) arguments.insert(arguments.end(), {platformOption.data(), platform.data()});
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    AutoreleasingApplication app(count, arguments.data());
    // The executable's name tells the editions apart; it sets the name before any setting is read.
    QCoreApplication::setApplicationName(
        BundleNameForExecutable(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()));
    QGuiApplication::setDesktopFileName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setWindowIcon(ApplicationIcon());
    Translations::install();
    AccessibleInterfaces::install();
    // Text from a Mac names its fonts; their metric-compatible stand-ins keep its line breaks.
    FontUtilities::installMacFamilySubstitutes();
    WindowBuffers windowBuffers;
    InputSync::install();

    int code = 0;
    {
        Launcher launcher;
        QString error;
        if (const std::optional<int> early =
                launcher.start(app.arguments().mid(1), QDir::currentPath(), &error)) {
            if (*early != 0)
                std::fprintf(stderr, "%s could not start: %s\n",
                             qPrintable(QCoreApplication::applicationName()),
                             qPrintable(error.isEmpty() ? QStringLiteral("unknown reason") : error));
            return *early;
        }
        code = app.exec();
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The launcher has saved and closed the sheets and the calendar store. What is left is the toolkit
    // taking down its windows and caches, which the system does at once; unless this program holds the
    // clipboard, which the toolkit first hands to a clipboard manager.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard() && !clipboard->ownsSelection()) {
        std::fflush(nullptr);
        ::_exit(code);
    }
#endif
    // Windows nobody owns any longer go while the display connection is whole: the Wayland client's
    // window decorations can't be taken down from inside the application's own teardown.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parent()) windows.append(window);
    for (const QPointer<QWidget>& window : windows) delete window.data();
    return code;
}
