#include "platform/scene/Object.h"

#include "platform/scene/LiveObjects.h"

#include <algorithm>
#include <atomic>

namespace orb {

namespace {
// Scenes live on the UI thread, but a tool may build one elsewhere.
std::atomic<std::size_t> liveComponents{0};
} // namespace

std::size_t LiveComponents()
{
    return liveComponents.load(std::memory_order_relaxed);
}

ObjectGuard::ObjectGuard(const TComponent *c)
{
    if (c)
        m_token = c->m_alive;
}

TComponent::TComponent(TComponent *owner)
{
    liveComponents.fetch_add(1, std::memory_order_relaxed);
    SetOwner(owner);
}

TComponent::~TComponent()
{
    // Kill the guard first: callbacks run by the destruction of owned objects
    // must already see this object as gone.
    m_alive.reset();
    while (!m_owned.empty()) {
        TComponent *c = m_owned.back();
        m_owned.pop_back();
        c->m_owner = nullptr;
        delete c;
    }
    SetOwner(nullptr);
    liveComponents.fetch_sub(1, std::memory_order_relaxed);
}

void TComponent::SetOwner(TComponent *owner)
{
    if (owner == m_owner)
        return;
    if (m_owner) {
        auto &list = m_owner->m_owned;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_owner = owner;
    if (m_owner)
        m_owner->m_owned.push_back(this);
}

TFmxObject::TFmxObject(TComponent *owner) : TComponent(owner) {}

TFmxObject::~TFmxObject()
{
    // Children go with their parent, first to last.
    while (!m_children.empty()) {
        TFmxObject *c = m_children.front();
        c->SetParent(nullptr);
        delete c;
    }
    SetParent(nullptr);
}

void TFmxObject::SetParent(TFmxObject *parent)
{
    if (parent == this)
        return;
    if (m_parent) {
        auto &list = m_parent->m_children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_parent->ChildrenChanged();
    }
    m_parent = parent;
    if (m_parent) {
        m_parent->m_children.push_back(this);
        m_parent->ChildrenChanged();
    }
}

TFmxObject *TFmxObject::CloneSelf(TComponent *owner) const
{
    auto *copy = new TFmxObject(owner);
    CopyTagsTo(copy);
    return copy;
}

void TFmxObject::CopyTagsTo(TFmxObject *other) const
{
    other->Tag = Tag;
    other->TagFloat = TagFloat;
    other->TagObject = TagObject;
    other->TagString = TagString;
}

TFmxObject *TFmxObject::Clone(TComponent *owner) const
{
    TFmxObject *copy = CloneSelf(owner);
    for (const TFmxObject *child : m_children) {
        // Children of a clone belong to the clone: they go when it goes.
        TFmxObject *c = child->Clone(copy);
        c->SetParent(copy);
    }
    return copy;
}

void ForEachInTree(TFmxObject *root, const std::function<void(TFmxObject *)> &fn)
{
    if (!root)
        return;
    fn(root);
    for (TFmxObject *c : root->Children())
        ForEachInTree(c, fn);
}

} // namespace orb
