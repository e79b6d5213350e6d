/*
 * Counts the overdue tasks of every sheet and shows that count on a tray icon and, over the
 * session bus, on the desktop's launcher entry. It also builds a menu with a new-card command, the
 * sheets and the tasks. TDockBadge::start creates the tray once and subscribes to task, card,
 * sheet and calendar changes. Each of those changes schedules a recount a second later under one
 * scheduler key. A recount runs CollectTasks, redraws the icon and tooltip, publishes the count
 * and schedules itself again for the next moment a task may fall overdue. The tray menu object
 * persists, but its items are moved in from a fresh applicationDockMenu each time it opens.
 */
#include "DockMenu.h"

#include "ApplicationIcon.h"

#include "model/Card.h"
#include "model/Globals.h"
#include "model/SheetManager.h"
#include "model/SheetNotifications.h"
#include "model/Task.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/calendar/EKEventStore.h"
#include "utilities/Clock.h"
#include "utilities/DateUtilities.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace DockMenu {

// Sheets are walked in order and cards in each sheet's order, so both lists keep that order. Cards
// that are not TJobslate are skipped. With no sheet array, the lists are empty and nextOverdue is
// invalid.
TaskLists CollectTasks() {
    TaskLists lists;
    QList<TTask*> events;
    TObjectArray* sheets = TSheetManager::SharedManager()->GetSheets();
    for (qint64 i = 0; sheets && i < sheets->Count(); ++i) {
        auto* sheet = static_cast<TSheet*>(sheets->GetObjectValue(i));
        if (!sheet->IsLoaded()) sheet->LoadCards();
        TObjectArray* cards = sheet->GetAllCards();
        for (qint64 j = 0; j < cards->Count(); ++j) {
            auto* card = dynamic_cast<TJobslate*>(cards->GetObjectValue(j));
            if (!card) continue;
            lists.overdue += card->GetOverdueTasks();
            events += card->GetEvents();
        }
    }
    // Every event's due date is collected, the overdue ones included; NextOverdueTime drops any
    // time that is already past.
    QList<QDateTime> dueDates;
    for (TTask* task : events) {
        const QDateTime due = task->GetDueDate();
        dueDates += due;
        // A task due tomorrow at 09:00 that is not overdue goes into dueSoon; one already in
        // overdue stays only there. The contains check scans the overdue list for each event.
        if ((DateUtilities::isToday(due) || DateUtilities::isTomorrow(due)) && !lists.overdue.contains(task))
            lists.dueSoon += task;
    }
    lists.nextOverdue = NextOverdueTime(dueDates, Clock::shared().now(), Clock::shared().timeZone());
    return lists;
}

// Each valid date gives two candidate times: one second after the due time, and midnight starting
// the next day in the zone. The earliest candidate strictly after now is kept. For example, with
// now at 10:00 and a task due today at 14:00, the candidates are 14:00:01 and tomorrow 00:00, so
// the result is 14:00:01. For a task due yesterday at 14:00, both candidates are at or before now
// and are dropped. An empty list gives an invalid result.
QDateTime NextOverdueTime(const QList<QDateTime>& dueDates, const QDateTime& now, const QTimeZone& zone) {
    QDateTime next;
    for (const QDateTime& due : dueDates) {
        if (!due.isValid()) continue;
        for (const QDateTime& edge :
             {due.addSecs(1), due.toTimeZone(zone).date().addDays(1).startOfDay(zone)})
            if (edge > now && (!next.isValid() || edge < next)) next = edge;
    }
    return next;
}

// Today and tomorrow are tested on the due time as given, while the time shown is converted into
// the clock's zone. Any other day shows the short date with no time.
QString DueDateText(const QDateTime& due) {
    const QLocale locale;
    const QDateTime local = due.toTimeZone(Clock::shared().timeZone());
    const QString time = locale.toString(local.time(), DateUtilities::shortTimeFormat(locale));
    if (DateUtilities::isToday(due))
        return QCoreApplication::translate("DockMenu", "Today") + QLatin1Char(' ') + time;
    if (DateUtilities::isTomorrow(due))
        return QCoreApplication::translate("DockMenu", "Tomorrow") + QLatin1Char(' ') + time;
    return locale.toString(local.date(), QLocale::ShortFormat);
}

QString TaskMenuTitle(const TTask* task) {
    return QStringLiteral("%1 (%2)").arg(task->GetTitle(), DueDateText(task->GetDueDate()));
}

} // namespace DockMenu

namespace {

// The program's icon with the count in a red disc at its top right; the plain icon without one.
QIcon badgedIcon(const QString& label) {
    // The window icon is preferred and the program's own icon is used when none is set.
    const QIcon base =
        QGuiApplication::windowIcon().isNull() ? ApplicationIcon() : QGuiApplication::windowIcon();
    // An empty label, which is what a count of zero becomes, returns the icon without a disc.
    if (label.isEmpty()) return base;
    constexpr int kSize = 64;
    QPixmap pixmap = base.pixmap(kSize, kSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 64 px the disc spans x 25.6–64 and y 0–38.4, touching the top and right edges.
    const QRectF disc(kSize * 0.4, 0, kSize * 0.6, kSize * 0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd9, 0x2b, 0x2b));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setBold(true);
    // Labels of three or more characters are drawn at 12 px and shorter ones at 21 px, so that
    // counts such as "100" fit in the disc.
    font.setPixelSize(label.size() > 2 ? kSize / 5 : kSize / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, label);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

TDockBadge::TDockBadge(DockMenuHost* host, QObject* parent) : QObject(parent), m_host(host) {}

// Removing the observers and cancelling every scheduled recount stops callbacks that capture this
// from running afterwards. The tray menu has no parent, so it is deleted here; the tray icon is a
// child of this object.
TDockBadge::~TDockBadge() {
    NotificationCenter::defaultCenter().removeObserver(this);
    Scheduler::shared().cancelAll(this);
    delete m_trayMenu;
}

namespace {
const QString kRecountKey = QStringLiteral("taskManagerTimerFired");
}

void TDockBadge::start() {
    if (QSystemTrayIcon::isSystemTrayAvailable() && !m_tray) {
        m_tray = new QSystemTrayIcon(badgedIcon(QString()), this);
        // The menu is created without a parent, so the destructor deletes it.
        m_trayMenu = new QMenu;
        // Built afresh each time the tray opens it.
        connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
            // clear deletes the actions this menu owns, which are the ones moved in at the last
            // opening. Main-menu actions it does not own stay alive.
            m_trayMenu->clear();
            // The submenus of the last opening go with their items.
            qDeleteAll(m_trayMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
            // Actions created by the fresh menu are its children. Reparenting them to the tray
            // menu keeps them alive when fresh is deleted below.
            QMenu* fresh = applicationDockMenu();
            for (QAction* action : fresh->actions()) {
                action->setParent(m_trayMenu);
                m_trayMenu->addAction(action);
            }
            // Submenus are moved for the same reason. The window flags are passed along because a
            // plain setParent would drop their popup flags.
            for (QMenu* submenu : fresh->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
                submenu->setParent(m_trayMenu, submenu->windowFlags());
            delete fresh;
            m_trayMenu->addSeparator();
            // Entries whose menu or action has been destroyed come back as null through QPointer
            // and are skipped.
            for (QMenu* menu : m_mainMenus)
                if (menu) m_trayMenu->addMenu(menu);
            m_trayMenu->addSeparator();
            for (QAction* action : m_mainActions)
                if (action) m_trayMenu->addAction(action);
        });
        m_tray->setContextMenu(m_trayMenu);
        updateToolTip();
        // Only a plain click runs the handler; the context menu is shown by the tray itself.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_activated) m_activated();
        });
        m_tray->show();
    }
    // A change that may make a task overdue or not (done, moved, given another date, changed in the
    // calendar) is counted a moment later, once for a burst of changes.
    const auto recountLater = [this](const Notification&) { countLater(); };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kTaskChangedNotification, nullptr, recountLater);
    center.addObserver(this, kCardModifiedNotification, nullptr, recountLater);
    center.addObserver(this, kSheetsChangedNotification, nullptr, recountLater);
    center.addObserver(this, EKEventStoreChangedNotification, nullptr, recountLater);
}

bool TDockBadge::isTrayShown() const {
    return m_tray && m_tray->isVisible();
}

void TDockBadge::countLater() {
    // The delay is one second. It shares kRecountKey with the timer that taskManagerTimerFired
    // sets for the next overdue moment.
    Scheduler::shared().performAfterDelay(this, kRecountKey, 1.0, [this] { taskManagerTimerFired(); });
}

void TDockBadge::taskManagerTimerFired() {
    const DockMenu::TaskLists lists = DockMenu::CollectTasks();
    const qint64 count = lists.overdue.size();
    Diagnostics::line(QStringLiteral("overdue tasks counted: %1").arg(count));
    // With three overdue tasks the label is "3"; with none it is empty, which hides the disc and
    // the launcher count.
    m_label = count > 0 ? QString::number(count) : QString();
    publishCount(count);
    // With no task left to fall overdue, any pending recount under the key is cancelled, so
    // nothing runs until the next change.
    if (lists.nextOverdue.isValid())
        Scheduler::shared().performAt(this, kRecountKey, lists.nextOverdue,
                                      [this] { taskManagerTimerFired(); });
    else
        Scheduler::shared().cancelPrevious(this, kRecountKey);
}

// Replaces the earlier lists. The change is picked up the next time the tray menu is rebuilt, when
// it opens.
void TDockBadge::setMainMenu(const QList<QMenu*>& menus, const QList<QAction*>& actions) {
    m_mainMenus.clear();
    m_mainActions.clear();
    for (QMenu* menu : menus) m_mainMenus.append(menu);
    for (QAction* action : actions) m_mainActions.append(action);
}

void TDockBadge::updateToolTip() {
    if (m_tray) m_tray->setIcon(badgedIcon(m_label));
    if (m_tray)
        m_tray->setToolTip(m_label.isEmpty()
                               ? NSBundleName()
                               : NSBundleName() + QStringLiteral(" (") + m_label + QLatin1Char(')'));
}

// The tray is updated even when there is no session bus. The launcher signal then needs a
// desktop-file id: with no desktop file name set, a bundle name of "My App" gives
// "my-app.desktop".
void TDockBadge::publishCount(qint64 count) {
    updateToolTip();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QString desktopFile = QGuiApplication::desktopFileName();
    if (desktopFile.isEmpty())
        desktopFile = NSBundleName().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    if (!desktopFile.endsWith(QLatin1String(".desktop"))) desktopFile += QLatin1String(".desktop");
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/"), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QStringLiteral("application://") + desktopFile
           << QVariantMap{{QStringLiteral("count"), count}, {QStringLiteral("count-visible"), count > 0}};
    bus.send(signal);
}

QMenu* TDockBadge::taskSubmenu(const QString& title, const QList<TTask*>& tasks, QMenu* parent) {
    QMenu* submenu = parent->addMenu(title);
    for (TTask* task : tasks) {
        QAction* item = submenu->addAction(DockMenu::TaskMenuTitle(task));
        const QString identifier = task->GetEventIdenfitier();
        item->setData(identifier);
        // The identifier is copied into the lambda, so a click never reads the task pointer.
        connect(item, &QAction::triggered, this, [this, identifier] { m_host->gotoEvent(identifier); });
    }
    return submenu;
}

// Tasks are collected afresh on every build. Each task submenu is added only when its list is
// non-empty, and its title carries the list's size.
QMenu* TDockBadge::applicationDockMenu() {
    auto* menu = new QMenu;
    QAction* newCard = menu->addAction(QCoreApplication::translate("DockMenu", "New Card..."));
    connect(newCard, &QAction::triggered, this, [this] { m_host->newDocument(); });
    // A new card goes into the active sheet: without one the command has nothing to do.
    newCard->setEnabled(TSheetManager::SharedManager()->GetActiveSheet() != nullptr);
    menu->addSeparator();
    // The sheet items get the new menu as their parent, so they go wherever its other actions go.
    menu->addActions(m_host->sheetsMenuItems(menu));
    menu->addSeparator();
    const DockMenu::TaskLists lists = DockMenu::CollectTasks();
    if (!lists.overdue.isEmpty())
        taskSubmenu(QStringLiteral("Overdue (%1)").arg(lists.overdue.size()), lists.overdue, menu);
    if (!lists.dueSoon.isEmpty())
        taskSubmenu(QStringLiteral("Due Soon (%1)").arg(lists.dueSoon.size()), lists.dueSoon, menu);
    return menu;
}
