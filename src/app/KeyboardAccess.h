#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class MainMenu;
class QMenu;
class QWidget;

// The keys that reach what has no focus of its own: F10, or Alt pressed and released alone, opens the
// main menu of the active window with its first item active; Shift+F10 and the Menu key open the
// focused row's menu (its text commands and the row commands); F6 moves the focus into the sheet
// browser and back, Shift+F6 into the dock of minimised cards. Installed on the application by the
// main menu, which owns it. Main thread only.
class KeyboardAccess : public QObject {
    Q_OBJECT
public:
    explicit KeyboardAccess(MainMenu& menu);
    ~KeyboardAccess() override;

    // The main menu below the active window's menu button (at its top left without one).
    void openMainMenu();
    // The menu of the focused row or of the selected rows; null when the focus is in no outline. Opened by
    // a click (fromKeyboard false), it is the menu of the text at the click (global coordinates) and opens
    // there.
    QMenu* openRowMenu(QWidget* target, bool fromKeyboard, const QPoint& click = {});
    // Into the sheet browser, or back to the card the focus came from when the key came to the browser
    // (from: the window the key came to; null: the active one).
    void toggleBrowserFocus(QWidget* from = nullptr);
    void focusDock();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainMenu& m_menu;
    bool m_altAlone = false;
    QPointer<QWidget> m_beforeBrowser;
};
