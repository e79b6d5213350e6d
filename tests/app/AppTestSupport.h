/*
 * Shared support for the application tests: a check that walks a window for accessibility faults,
 * and a gtest fixture that builds an AppController over a temporary sheet folder with an open
 * sheet. SetUp registers the model, row and card classes, points the standard user defaults and
 * the shared workspace at fixture members, and stores the folder in the preferences. Only then
 * does it create the controller, make it the shared sheet manager's delegate and register and open
 * "Home". TearDown closes and unregisters the sheets before dropping the controller, then clears
 * the shared pointers.
 */
#pragma once

#include "app/AppController.h"

#include "model/ModelObject.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoreleasePool.h"
#include "platform/Diagnostics.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "windows/richtext/MemoleafViewController.h"
#include "windows/rows/RowControllers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

// What an accessibility walk of a window finds wrong: the window itself without a window's role, and
// each visible control a screen reader would read without a name ("class: object name").
inline QStringList accessibilityFaults(QWidget* window) {
    QStringList faults;
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(window);
    // A missing interface counts as a fault too, reported with role -1.
    if (!own || (own->role() != QAccessible::Window && own->role() != QAccessible::Dialog))
        faults << QStringLiteral("window %1 has role %2")
                      .arg(window->windowTitle())
                      .arg(own ? int(own->role()) : -1);
    // findChildren searches recursively, so controls nested inside layouts and group widgets are
    // checked as well.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisibleTo skips widgets that are hidden themselves or under a hidden ancestor, even
        // when the window itself has not been shown.
        if (!widget->isVisibleTo(window)) continue;
        // A line edit inside a combo box or spin box is that control's editor and is named through
        // it, so only standalone line edits count.
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
            (qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parent()) &&
             !qobject_cast<QAbstractSpinBox*>(widget->parent()));
        if (!control) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        // A combo box's list is read as a list of its own.
        if (auto* box = qobject_cast<QComboBox*>(widget); box && face && face->child(0))
            if (face->child(0)->text(QAccessible::Name).trimmed().isEmpty())
                faults << QStringLiteral("the list of %1 %2 of %3")
                              .arg(QStringLiteral("QComboBox"), box->objectName(), window->windowTitle());
        // A name made only of whitespace counts as missing. parentWidget is not null here because
        // every widget found descends from window.
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("%1 %2 in %3 of %4")
                          .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                               QString::fromLatin1(widget->parentWidget()->metaObject()->className()),
                               window->windowTitle());
    }
    // An empty list means the window passed.
    return faults;
}

// An application delegate over a temporary sheet folder with an open sheet "Home", scripted alerts,
// a recording workspace and the manual clock.
class AppControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        RowControllers::registerItemRows();
        TMemoleafViewController::registerForMemoleafCards();
        // The defaults file lives in the temporary directory, so tests never write to the user's
        // real preferences.
        UserDefaults::setStandardUserDefaults(&defaults);
        Workspace::setShared(&workspace);
        folder = dir.filePath(QStringLiteral("Sheets"));
        QDir().mkpath(folder);
        defaults.setObjectForKey(folder, kPreferenceKeySheetFolder);
        controller = std::make_unique<AppController>();
        // The delegate and the notification observers are in place before Home is registered and
        // opened.
        manager()->SetDelegate(controller.get());
        controller->observeNotifications();
        home = manager()->RegisterSheet(folder + QStringLiteral("/Home.qxsheet"));
        manager()->Open(home);
    }
    void TearDown() override {
        // The sheet manager is shared across tests, so its sheets must be closed and unregistered
        // or they would carry over into the next test.
        manager()->Close();
        manager()->UnregisterAllSheets();
        controller.reset();
        // Advancing the manual scheduler by one lets work still pending run while the shared
        // services are installed.
        scheduler.scheduler.advance(1);
        Workspace::setShared(nullptr);
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    static TSheetManager* manager() { return TSheetManager::SharedManager(); }
    // Writes to the root of the temporary directory, not the Sheets folder. An open failure is
    // recorded as a non-fatal expectation, and the path is still returned.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QStringList alertMessages() const {
        QStringList messages;
        for (const auto& question : alerts.questions()) messages.append(question.alert.messageText);
        return messages;
    }

    // dir is declared first so that defaults can build its path from it during construction;
    // members are destroyed in reverse order, so dir outlives them all.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    ScopedManualScheduler scheduler;
    ScopedScriptedAlertPresenter alerts;
    RecordingWorkspace workspace;
    Diagnostics::Capture capture;
    AutoreleasePool pool;
    QString folder;
    std::unique_ptr<AppController> controller;
    TSheet* home = nullptr;
};
