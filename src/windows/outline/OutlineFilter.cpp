/*
 * Builds and maintains the view behind an outline card's forecast or important filter. The
 * constructor observes the card's root and the task-changed and calendar-store notifications, and
 * each of these leads to rebuild(). rebuild() walks the card's tasks, sorts the retained tasks
 * into group lists or the flat important list, and emits changed(). rows(), tasks() and
 * groupOfTask() only read those lists, so they reflect the last rebuild. Group rows are new
 * objects on each rebuild, so the filter observes each new row again and carries a closed group
 * over by its text.
 */
#include "OutlineFilter.h"

#include "model/CardItems.h"
#include "model/ListCard.h"
#include "model/Task.h"
#include "platform/NotificationCenter.h"
#include "platform/calendar/EKEventStore.h"
#include "utilities/DateUtilities.h"

namespace {

// The enumerator order matches groupNames() and indexes the groups vector in rebuild(), so the two
// must change together.
enum GroupIndex { kOverdue, kDueToday, kDueTomorrow, kDueYesterday, kDueInTheFuture };

// Today before overdue, so a task due earlier today is due today, and one due yesterday is never
// overdue.
GroupIndex groupForDueDate(const QDateTime& due) {
    if (DateUtilities::isToday(due)) return kDueToday;
    if (DateUtilities::isTomorrow(due)) return kDueTomorrow;
    if (DateUtilities::isYesterday(due)) return kDueYesterday;
    // Reached only for past dates before yesterday: a task due three days ago is overdue, while
    // one due next week falls through to the future.
    if (DateUtilities::occurredAlready(due)) return kOverdue;
    return kDueInTheFuture;
}

} // namespace

const QStringList& OutlineFilter::groupNames() {
    // A function-local static: built on the first call and shared by every later call.
    static const QStringList names = {QStringLiteral("Overdue"), QStringLiteral("Due Today"),
                                      QStringLiteral("Due Tomorrow"), QStringLiteral("Due Yesterday"),
                                      QStringLiteral("Due In The Future")};
    return names;
}

OutlineFilter::OutlineFilter(TListCard* card, TFilterKind kind, QObject* parent)
    : QObject(parent), m_card(card), m_kind(kind) {
    // Without a card or root, m_observed stays null, the destructor skips RemoveObserver, and
    // cardTasks() lists nothing.
    if (m_card && m_card->GetRoot()) {
        m_observed = m_card->GetRoot();
        m_observed->AddObserver(this);
    }
    auto& center = NotificationCenter::defaultCenter();
    // Either notification rebuilds the whole view; the destructor removes these observers before
    // this goes away.
    center.addObserver(this, kTaskChangedNotification, nullptr, [this](const Notification&) { rebuild(); });
    center.addObserver(this, EKEventStoreChangedNotification, nullptr,
                       [this](const Notification&) { rebuild(); });
    // Fills the lists at once, so the first reads after construction see the card's tasks.
    rebuild();
}

OutlineFilter::~OutlineFilter() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_observed) m_observed->RemoveObserver(this);
    // The group rows are still retained by m_groups here, so each can be unregistered.
    for (const Group& group : m_groups) group.row->RemoveObserver(this);
}

QList<TTask*> OutlineFilter::cardTasks() const {
    QList<TTask*> tasks;
    TListItem* root = m_card ? m_card->GetRoot() : nullptr;
    if (!root) return tasks;
    // Descendants that are not tasks are skipped by the dynamic_cast below.
    TObjectArray* all = root->GetAllChildren();
    for (qint64 i = 0; i < all->Count(); ++i)
        if (auto* task = dynamic_cast<TTask*>(all->GetObjectValue(i))) tasks.append(task);
    return tasks;
}

void OutlineFilter::rebuild() {
    // Expansion survives a rebuild by group name, because the row objects are replaced: if "Due
    // Today" was closed, its new row is made closed.
    QStringList closed;
    for (const Group& group : m_groups) {
        if (!group.row->IsExpanded()) closed << group.row->GetPlainText();
        // Old rows stop being observed before m_groups.clear() releases them.
        group.row->RemoveObserver(this);
    }
    m_groups.clear();
    m_important.clear();
    if (m_kind == kFilterKindForecast) {
        // One slot per group name, indexed by GroupIndex; tasks without an event are left out of
        // every group.
        std::vector<Group> groups(groupNames().size());
        for (TTask* task : cardTasks()) {
            if (!task->HasEvent()) continue;
            groups[groupForDueDate(task->GetDueDate())].tasks.push_back(Ref<TTask>::retain(task));
        }
        for (qsizetype i = 0; i < groupNames().size(); ++i) {
            // Empty groups get no row and are not kept, so positions in m_groups do not follow
            // GroupIndex.
            if (groups[i].tasks.empty()) continue;
            groups[i].row = Ref<TGroupRowItem>::adopt(TGroupRowItem::Create());
            groups[i].row->SetText(groupNames()[i]);
            // A group not remembered as closed, new ones included, starts expanded.
            groups[i].row->SetExpanded(!closed.contains(groupNames()[i]));
            groups[i].row->AddObserver(this);
            m_groups.push_back(std::move(groups[i]));
        }
    } else if (m_kind == kFilterKindImportant) {
        for (TTask* task : cardTasks())
            if (task->IsImportant()) m_important.push_back(Ref<TTask>::retain(task));
    }
    // Emitted for every kind, including kFilterKindNone, where both lists stay empty.
    emit changed();
}

QList<TTask*> OutlineFilter::tasks() const {
    QList<TTask*> result;
    // Groups in order, then each group's tasks in order; only one of the two lists can hold tasks
    // for a given kind.
    for (const Group& group : m_groups)
        for (const Ref<TTask>& task : group.tasks) result.append(task.get());
    for (const Ref<TTask>& task : m_important) result.append(task.get());
    return result;
}

QList<OutlineFilter::Row> OutlineFilter::rows() const {
    QList<Row> result;
    for (const Group& group : m_groups) {
        result.append({group.row.get(), 0});
        // A collapsed group contributes only its own row.
        if (!group.row->IsExpanded()) continue;
        for (const Ref<TTask>& task : group.tasks) result.append({task.get(), 1});
    }
    for (const Ref<TTask>& task : m_important) result.append({task.get(), 0});
    return result;
}

TGroupRowItem* OutlineFilter::groupOfTask(const TTask* task) const {
    for (const Group& group : m_groups)
        for (const Ref<TTask>& listed : group.tasks)
            if (listed.get() == task) return group.row.get();
    return nullptr;
}

bool OutlineFilter::isItemExpandable(const TCardItem* item) const {
    for (const Group& group : m_groups)
        if (group.row.get() == item) return !group.tasks.empty();
    return false;
}

// Any change to the observed tree rebuilds the whole view rather than adjusting it.
void OutlineFilter::DidInsertChildren(TTreeNode*, qint64, qint64) {
    rebuild();
}

void OutlineFilter::DidRemoveChildren(TTreeNode*, qint64, qint64) {
    rebuild();
}

void OutlineFilter::DidMoveChild(TTreeNode*, qint64, TTreeNode*, qint64) {
    rebuild();
}

// Opening or closing a group only re-emits changed(): the lists stay the same, and rows() reads
// expansion when called.
void OutlineFilter::DidChangeExpanded(TTreeNode* node) {
    for (const Group& group : m_groups)
        if (group.row.get() == node) {
            emit changed();
            return;
        }
}

void OutlineFilter::ObservedNodeWillGoAway(TTreeNode* node) {
    // Cleared so the destructor does not unregister from a root that is going away.
    if (node == m_observed) m_observed = nullptr;
}
