/*
 * Keeps a tree in which each node owns an ordered children array and holds an unowned link to its
 * parent. Every change to the structure goes through InsertChild, RemoveChild or
 * RemoveAllChildren. Each of these wraps the array edit in a TTreeNodeNotice so observers hear
 * before and after, and then runs the subclass hooks. Positions are found by pointer identity in
 * the parent's array, never by equality. Decoding and copying drop non-node entries and relink
 * each child's parent through AdoptChildren. Deallocation clears children's links so a surviving
 * child never points at the freed node.
 */
#include "TreeNode.h"

#include "Archiver.h"
#include "platform/Diagnostics.h"

namespace {

const QString kChildrenKey = QStringLiteral("children");
const QString kExpandedKey = QStringLiteral("expanded");

// Compares each stored pointer with node, so two distinct nodes that compare equal are still told
// apart. Gives -1 for a null array, a null node or no match, and takes time linear in the child
// count.
qint64 identityIndex(const TObjectArray* array, const TObject* node) {
    if (!array || !node) return -1;
    const QVariantList& values = array->CFType();
    for (qint64 i = 0; i < values.size(); ++i)
        if (values.at(i).value<void*>() == static_cast<const void*>(node)) return i;
    return -1;
}

// Where InsertChild on self's parent puts node just before (offset 0) or after (1) self. A sibling
// moving from before self leaves a gap InsertChild does not count; self beside itself stays put.
qint64 placeBeside(const TTreeNode* self, const TTreeNode* node, qint64 offset) {
    const qint64 index = self->GetIndex();
    // Gives -1 when self is not listed by its parent. The two-argument InsertChild appends in that
    // case.
    if (index < 0) return -1;
    if (node == self) return index;
    // A gap is counted only for a node already among self's siblings. A node coming from another
    // parent leaves no hole in this list.
    const qint64 from = node && node->GetParent() == self->GetParent() ? node->GetIndex() : -1;
    // Example: with self at 3, a sibling at 1 placed after self gives 3 + 1 - 1 = 3; once it is
    // removed, self sits at 2 and row 3 follows it. A sibling at 5 gives 4.
    return index + offset - (from >= 0 && from < index ? 1 : 0);
}

} // namespace

void TTreeNode::Initialize() {
    TObject::Initialize();
}

TObjectArray* TTreeNode::GetChildren() const {
    // The array is created lazily. m_children is mutable, so even a const reader may create it,
    // and a childless node that was asked holds an empty array afterwards.
    if (!m_children) m_children = TObjectArray::Create();
    return m_children;
}

void TTreeNode::Deallocate() {
    // Observers are told the node goes away first, while its children and parent links are still
    // intact.
    if (m_observers && !m_observers->empty()) DetachObservers();
    // Children that outlive this node must not follow the link; clearing it is not a parent change.
    if (m_children) {
        for (const QVariant& v : m_children->CFType()) {
            auto* child = static_cast<TTreeNode*>(static_cast<TObject*>(v.value<void*>()));
            if (child && child->m_parent == this) child->m_parent = nullptr;
        }
    }
    ReleaseObject(m_children);
    m_parent = nullptr;
    TObject::Deallocate();
}

void TTreeNode::AdoptChildren() {
    if (!m_children) return;
    // Only nodes can be children; anything else in the archive is dropped.
    for (qint64 i = m_children->Limit(); i >= 0; --i) {
        if (!MemberOfClass(m_children->GetObjectValue(i), TTreeNode::StaticClass())) {
            Diagnostics::warning(QStringLiteral("a tree node's children hold a non-node object; dropped."));
            TArchiveLosses::Note(QStringLiteral("a child that is no tree node"));
            m_children->RemoveValue(i);
        }
    }
    // SetParent runs each child's HandleParentChanged only when its link actually changes, for
    // example from null after a copy.
    for (qint64 i = 0; i < m_children->Count(); ++i) GetChild(i)->SetParent(this);
}

void TTreeNode::CopyInstanceVariables(TObject* source) {
    TObject::CopyInstanceVariables(source);
    auto* other = static_cast<TTreeNode*>(source);
    // A copy belongs to no parent until a caller inserts it.
    m_parent = nullptr;
    ReleaseObject(m_children);
    // AdoptChildren then points each listed child's parent link at this node.
    if (other->m_children) m_children = static_cast<TObjectArray*>(other->m_children->Copy());
    AdoptChildren();
    m_expanded = other->m_expanded;
    m_childrenUnstored = other->m_childrenUnstored;
}

void TTreeNode::EncodeData(TArchiver* archiver) {
    TObject::EncodeData(archiver);
    // The key is left out only when the node has no children and was read from an archive without
    // one, so such an archive comes back unchanged.
    if (HasChildren() || !m_childrenUnstored)
        TObjectArray::ArchiveOrEmpty(m_children, archiver, kChildrenKey);
    archiver->SetBooleanValue(kExpandedKey, m_expanded);
}

void TTreeNode::DecodeData(TArchiver* archiver) {
    TObject::DecodeData(archiver);
    ReleaseObject(m_children);
    // Recorded before anything is allocated. A missing key is not counted as a loss at the note
    // below.
    m_childrenUnstored = !archiver->ContainsKey(kChildrenKey);
    TObject* children = AllocateFromArchive(archiver, kChildrenKey, GetInitializationParameters());
    // An object under the key that is not an array is released and treated like a missing list.
    if (children && !children->IsMember(TObjectArray::StaticClass())) {
        children->Release();
        children = nullptr;
    }
    if (!children && !m_childrenUnstored) TArchiveLosses::Note(QStringLiteral("children that are no list"));
    m_children = static_cast<TObjectArray*>(children);
    // When IsPlainEmpty holds for the stored list, the array is released, so m_children stays null
    // while there are no children.
    if (TObjectArray::IsPlainEmpty(m_children, archiver, kChildrenKey)) ReleaseObject(m_children);
    AdoptChildren();
    m_expanded = archiver->GetBooleanValue(kExpandedKey);
}

// Empty defaults; subclasses override them to react after the notices have been sent.
void TTreeNode::HandleParentChanged(TTreeNode*) {}
void TTreeNode::HandleChildrenChanged() {}
void TTreeNode::HandleExpandStateChanged() {}

// Follows parent links to the topmost node; a root returns itself.
TTreeNode* TTreeNode::GetRoot() {
    TTreeNode* node = this;
    while (node->m_parent) node = node->m_parent;
    return node;
}

TTreeNode* TTreeNode::GetChild(qint64 index) const {
    return m_children ? static_cast<TTreeNode*>(m_children->GetObjectValue(index)) : nullptr;
}

qint64 TTreeNode::GetIndex() const {
    return m_parent ? identityIndex(m_parent->m_children, this) : -1;
}

// Each child is appended before its own descendants. For A with children B (holding C) and D, the
// result is B, C, D.
void TTreeNode::CollectDescendants(TObjectArray* into) const {
    for (qint64 i = 0; i < ChildCount(); ++i) {
        TTreeNode* child = GetChild(i);
        into->AppendValue(child);
        child->CollectDescendants(into);
    }
}

TObjectArray* TTreeNode::GetAllChildren() {
    TObjectArray* all = TObjectArray::Instance();
    CollectDescendants(all);
    return all;
}

TObjectArray* TTreeNode::GetAllChildrenIncludingSelf() {
    TObjectArray* all = GetAllChildren();
    // Prepending self keeps the pre-order: self comes before every descendant.
    all->PrependValue(this);
    return all;
}

TObjectArray* TTreeNode::GetChildrenIncludingSelf() {
    // GetChildren creates the lazy array, so even a childless node gains an empty list here.
    auto* copy = static_cast<TObjectArray*>(GetChildren()->Copy());
    copy->AppendValue(this);
    copy->Autorelease();
    return copy;
}

// The shallow test looks for node by identity in the list. The deep test walks up from node
// through its parents looking for this node, so its cost follows node's depth, not the subtree's
// size.
bool TTreeNode::ContainsChild(const TTreeNode* node, bool deep) const {
    if (!node || node == this) return false;
    if (!deep) return identityIndex(m_children, node) >= 0;
    return node->IsAncestorOrSelf(this) && node != this;
}

bool TTreeNode::IsAncestorOrSelf(const TTreeNode* node) const {
    // True when node is this node or one of its ancestors.
    for (const TTreeNode* n = this; n; n = n->m_parent)
        if (n == node) return true;
    return false;
}

// Changes only the link. No children list is edited and no observer is told, so the caller keeps
// the lists in step.
void TTreeNode::SetParent(TTreeNode* parent) {
    TTreeNode* old = m_parent;
    m_parent = parent;
    if (old != parent) HandleParentChanged(old);
}

// The flag is stored before the early return. An unchanged value tells no one.
void TTreeNode::SetExpanded(bool expanded) {
    const bool old = m_expanded;
    m_expanded = expanded;
    if (old == expanded) return;
    const Ref<TTreeNode> self = Ref<TTreeNode>::retain(this); // an observer may let go of it
    // Observers hear DidChangeExpanded before the node's own hook runs.
    TTreeNodeNotice::ExpandedChanged(this);
    HandleExpandStateChanged();
}

void TTreeNode::AddChild(TTreeNode* node) {
    InsertChild(node, -1, true);
}

void TTreeNode::InsertChild(TTreeNode* node, qint64 index, bool appendOutside) {
    // A node can be neither its own child nor the child of one of its descendants.
    if (!node || IsAncestorOrSelf(node)) return;
    TTreeNode* oldParent = node->m_parent;
    // -1 when node has no parent or its parent does not list it. Then nothing is removed and the
    // notice names no old parent.
    const qint64 oldRow = oldParent ? identityIndex(oldParent->m_children, node) : -1;
    const bool movingWithin = oldParent == this && oldRow >= 0;
    // For a move within this node the count leaves the node out. With children A, B, C, moving A
    // to 2 gives count 2 and row 2, and the result is B, C, A.
    const qint64 count = ChildCount() - (movingWithin ? 1 : 0);
    // Without appendOutside, an index of -1 or one past the count rejects the whole call.
    if (!appendOutside && (index < 0 || index > count)) return;
    // An index equal to the count, or any out-of-range index that got through, appends.
    const qint64 row = index < 0 || index >= count ? count : index;

    // An observer or a hook may let go of any of the three (an emptied parent may leave its own);
    // each stays alive until the hooks have run.
    const Ref<TTreeNode> keep[] = {Ref<TTreeNode>::retain(node), Ref<TTreeNode>::retain(this),
                                   Ref<TTreeNode>::retain(oldParent)};
    // A node moved onto its own place changes nothing and tells no observer, but
    // HandleChildrenChanged still runs.
    if (!movingWithin || row != oldRow) {
        TTreeNodeNotice notice(oldRow >= 0 ? oldParent : nullptr, oldRow, oldRow, this, row);
        notice.Will();
        // Removal comes first so that row refers to the shortened list.
        if (oldRow >= 0) oldParent->m_children->RemoveValue(oldRow);
        node->m_parent = this;
        GetChildren()->InsertValue(row, node);
        notice.Did();
    }
    if (oldRow >= 0 && oldParent != this) oldParent->HandleChildrenChanged();
    if (oldParent != this) node->HandleParentChanged(oldParent);
    HandleChildrenChanged();
}

void TTreeNode::InsertChildBefore(TTreeNode* node) {
    // A root has no siblings to sit beside, so node becomes its last child.
    if (m_parent)
        m_parent->InsertChild(node, placeBeside(this, node, 0));
    else
        AddChild(node);
}

void TTreeNode::InsertChildAfter(TTreeNode* node) {
    if (m_parent)
        m_parent->InsertChild(node, placeBeside(this, node, 1));
    else
        AddChild(node);
}

void TTreeNode::RemoveChild(TTreeNode* node) {
    // The node is looked up by identity, and the resulting -1 for an unlisted node is passed to
    // the index overload.
    RemoveChild(identityIndex(m_children, node));
}

void TTreeNode::RemoveChild(qint64 index) {
    TTreeNode* node = GetChild(index);
    if (!node) return;
    const Ref<TTreeNode> keep[] = {Ref<TTreeNode>::retain(node), Ref<TTreeNode>::retain(this)};
    // A listed child whose link points elsewhere leaves the list, but its link is kept and its
    // hook does not run.
    const bool linked = node->m_parent == this;
    TTreeNodeNotice notice(this, index, index, nullptr, -1);
    notice.Will();
    if (linked) node->m_parent = nullptr;
    m_children->RemoveValue(index);
    notice.Did();
    if (linked) node->HandleParentChanged(this);
    HandleChildrenChanged();
}

void TTreeNode::RemoveAllChildren() {
    if (!m_children) return;
    const Ref<TTreeNode> self = Ref<TTreeNode>::retain(this); // a child's hook may let go of it
    // The copy keeps the children alive until their hooks have run.
    Ref<TObjectArray> children = Ref<TObjectArray>::adopt(TObjectArray::CreateWithArray(m_children));
    std::vector<TTreeNode*> unlinked;
    if (children->Count() > 0) {
        // A single notice covers the whole range of rows instead of one notice per child.
        TTreeNodeNotice notice(this, 0, children->Limit(), nullptr, -1);
        notice.Will();
        for (qint64 i = 0; i < children->Count(); ++i) {
            auto* child = static_cast<TTreeNode*>(children->GetObjectValue(i));
            // Children linked to another parent lose their list entry but keep their link, as in
            // RemoveChild.
            if (child->m_parent != this) continue;
            child->m_parent = nullptr;
            unlinked.push_back(child);
        }
        m_children->RemoveAllValues();
        notice.Did();
    }
    // The hooks run after Did, in the old list order, while the copy still holds each child.
    for (TTreeNode* child : unlinked) child->HandleParentChanged(this);
    HandleChildrenChanged();
}

void TTreeNode::RemoveFromParent() {
    if (m_parent) m_parent->RemoveChild(this);
}

void TTreeNode::Show(const QString& prefix) const {
    // Each depth adds two spaces to the prefix.
    Diagnostics::line(prefix + CopyDescription());
    for (qint64 i = 0; i < ChildCount(); ++i) GetChild(i)->Show(prefix + QStringLiteral("  "));
}
