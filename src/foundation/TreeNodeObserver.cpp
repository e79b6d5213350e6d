/*
 * Links tree nodes to their observers and delivers change notices. Each link is recorded on both
 * sides, in the node's m_observers and the observer's m_nodes, and is counted in g_links so that
 * changes made with no observer anywhere skip collecting. A TTreeNodeNotice gathers each observer
 * once from the changed parents up to their roots, together with the kind of change that observer
 * sees. Begin pushes the notice onto the g_telling chain and the destructor pops it. An observer
 * destroyed while a notice is active clears its entries in every notice on the chain, so Tell
 * skips it.
 */
#include "TreeNodeObserver.h"

#include "TreeNode.h"

#include <algorithm>

namespace {

// Links between nodes and observers in the process: with none, a change collects nothing.
qint64 g_links = 0;
// The innermost notice being told, linked to the outer ones, so an observer that goes away can
// take itself out of each.
TTreeNodeNotice* g_telling = nullptr;

// Removes only the first match. AddObserver refuses duplicates, so there is no second one.
template <class T> void eraseOne(std::vector<T*>& list, const T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

} // namespace

TTreeNodeObserver::~TTreeNodeObserver() {
    for (TTreeNode* node : m_nodes) {
        if (node->m_observers) eraseOne(*node->m_observers, this);
        // Each link was counted once when it was added, so each is uncounted once here.
        --g_links;
    }
    // Walks every active notice, from the innermost outward.
    for (TTreeNodeNotice* notice = g_telling; notice; notice = notice->m_outer)
        for (TTreeNodeNotice::Entry& entry : notice->m_entries)
            if (entry.observer == this) entry.observer = nullptr;
}

void TTreeNodeObserver::WillInsertChildren(TTreeNode*, qint64, qint64) {}
void TTreeNodeObserver::DidInsertChildren(TTreeNode*, qint64, qint64) {}
void TTreeNodeObserver::WillRemoveChildren(TTreeNode*, qint64, qint64) {}
void TTreeNodeObserver::DidRemoveChildren(TTreeNode*, qint64, qint64) {}
void TTreeNodeObserver::WillMoveChild(TTreeNode*, qint64, TTreeNode*, qint64) {}
void TTreeNodeObserver::DidMoveChild(TTreeNode*, qint64, TTreeNode*, qint64) {}
void TTreeNodeObserver::DidChangeExpanded(TTreeNode*) {}
void TTreeNodeObserver::ObservedNodeWillGoAway(TTreeNode*) {}

void TTreeNode::AddObserver(TTreeNodeObserver* observer) {
    if (!observer) return;
    if (!m_observers) m_observers = std::make_unique<std::vector<TTreeNodeObserver*>>();
    // A second add of the same observer changes nothing and is not counted.
    if (std::find(m_observers->begin(), m_observers->end(), observer) != m_observers->end()) return;
    m_observers->push_back(observer);
    observer->m_nodes.push_back(this);
    ++g_links;
}

void TTreeNode::RemoveObserver(TTreeNodeObserver* observer) {
    if (!m_observers) return;
    const auto it = std::find(m_observers->begin(), m_observers->end(), observer);
    if (it == m_observers->end()) return;
    m_observers->erase(it);
    eraseOne(observer->m_nodes, this);
    --g_links;
}

// Each observer is unlinked and uncounted before it is told. An observer that reacts by removing
// itself finds nothing left to remove. m_oldParent carries the departing node.
void TTreeNode::DetachObservers() {
    TTreeNodeNotice notice;
    notice.m_oldParent = this;
    if (m_observers) {
        for (TTreeNodeObserver* observer : *m_observers) {
            notice.m_entries.push_back({observer, TTreeNodeNotice::Kind::GoingAway});
            eraseOne(observer->m_nodes, this);
            --g_links;
        }
        m_observers.reset();
    }
    // Begin puts the notice on the chain, so an observer destroyed during the call is cleared. The
    // notice leaves the chain at the end of scope.
    notice.Begin();
    notice.Will();
}

TTreeNodeNotice::TTreeNodeNotice(TTreeNode* oldParent, qint64 oldFirst, qint64 oldLast, TTreeNode* newParent,
                                 qint64 newRow)
    : m_oldParent(oldParent), m_oldFirst(oldFirst), m_oldLast(oldLast), m_newParent(newParent),
      m_newRow(newRow) {
    // With no links anywhere nothing is collected and m_begun stays false, so the destructor
    // leaves the chain alone.
    if (g_links == 0) return;
    Collect(oldParent, Kind::Remove);
    // Old parent first, then new: an observer above both meets its own Remove entry and turns it
    // into Move.
    Collect(newParent, Kind::Insert);
    Begin();
}

TTreeNodeNotice::~TTreeNodeNotice() {
    if (m_begun) g_telling = m_outer;
}

// Only an after notice is sent; there is no before call for the expanded flag.
void TTreeNodeNotice::ExpandedChanged(TTreeNode* node) {
    if (g_links == 0) return;
    TTreeNodeNotice notice;
    notice.m_newParent = node;
    notice.Collect(node, Kind::Expanded);
    notice.Begin();
    notice.Did();
}

void TTreeNodeNotice::Collect(const TTreeNode* top, Kind kind) {
    // Ancestors' observers are included. An observer on the root, with a node moved from A to B
    // under that root, gets one Move entry.
    for (const TTreeNode* node = top; node; node = node->m_parent) {
        if (!node->m_observers) continue;
        for (TTreeNodeObserver* observer : *node->m_observers) {
            const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                         [observer](const Entry& e) { return e.observer == observer; });
            if (it == m_entries.end())
                m_entries.push_back({observer, kind});
            else if (it->kind != kind)
                it->kind = Kind::Move; // above the old parent and the new one
        }
    }
}

void TTreeNodeNotice::Begin() {
    // A notice with no entries never joins the chain.
    if (m_entries.empty()) return;
    m_outer = g_telling;
    g_telling = this;
    m_begun = true;
}

void TTreeNodeNotice::Tell(bool will) {
    using O = TTreeNodeObserver;
    // By index: an observer going away meanwhile clears its entry, the list itself stays.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        O* o = m_entries[i].observer;
        if (!o) continue;
        switch (m_entries[i].kind) {
        case Kind::Insert:
            (o->*(will ? &O::WillInsertChildren : &O::DidInsertChildren))(m_newParent, m_newRow, m_newRow);
            break;
        case Kind::Remove:
            (o->*(will ? &O::WillRemoveChildren : &O::DidRemoveChildren))(m_oldParent, m_oldFirst, m_oldLast);
            break;
        case Kind::Move:
            (o->*(will ? &O::WillMoveChild : &O::DidMoveChild))(m_oldParent, m_oldFirst, m_newParent,
                                                                m_newRow);
            break;
        case Kind::Expanded:
            // The Expanded kind carries its node in m_newParent, and GoingAway carries its node in
            // m_oldParent.
            o->DidChangeExpanded(m_newParent);
            break;
        case Kind::GoingAway:
            o->ObservedNodeWillGoAway(m_oldParent);
            break;
        }
    }
}
