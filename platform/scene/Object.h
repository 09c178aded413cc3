#pragma once
// The object tree every scene piece lives in.
//
// TComponent: name, tags and ownership. An owner destroys what it owns when it is
// destroyed; an owned object leaves its owner's list when it goes first.
// TFmxObject: a parent and ordered children (scene objects and animations alike).
// Destroying an object destroys its children, in order, and detaches it from its
// parent and owner, so a raw pointer is never deleted twice.
//
// Callbacks may destroy objects while the caller still holds a pointer; code that
// calls out and then touches `this` again checks an ObjectGuard first.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orb {

class TComponent;

// Says whether a component still exists; cheap to copy, never dangling.
class ObjectGuard {
public:
    ObjectGuard() = default;
    explicit ObjectGuard(const TComponent *c);
    bool alive() const { return !m_token.expired(); }
    explicit operator bool() const { return alive(); }

private:
    std::weak_ptr<int> m_token;
};

// A reference that turns null when its object is destroyed.
template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(T *p) : m_ptr(p), m_guard(p) {} // NOLINT: implicit on purpose
    T *get() const { return m_guard.alive() ? m_ptr : nullptr; }
    T *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T *m_ptr = nullptr;
    ObjectGuard m_guard;
};

class TComponent {
public:
    explicit TComponent(TComponent *owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    QString Name;
    int Tag = 0;
    float TagFloat = 0;
    ObjectRef<TComponent> TagObject;
    QString TagString;

    TComponent *Owner() const { return m_owner; }
    void SetOwner(TComponent *owner);
    const std::vector<TComponent *> &Owned() const { return m_owned; }

    // Short kind name for dumps and messages ("Image3D", "FloatAnimation", ...).
    virtual const char *KindName() const { return "Component"; }

private:
    friend class ObjectGuard;
    TComponent *m_owner = nullptr;
    std::vector<TComponent *> m_owned;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class TFmxObject : public TComponent {
public:
    explicit TFmxObject(TComponent *owner = nullptr);
    ~TFmxObject() override;

    TFmxObject *Parent() const { return m_parent; }
    // Moves the object to the end of the new parent's children (nullptr detaches).
    void SetParent(TFmxObject *parent);

    const std::vector<TFmxObject *> &Children() const { return m_children; }
    int ChildrenCount() const { return int(m_children.size()); }
    TFmxObject *Child(int i) const { return m_children.at(std::size_t(i)); }

    // Copy of this object and of its children, in order, per the clone contract:
    // every property is copied; names, handlers, running state and the parent are not.
    // The copy is owned by `owner` and has no parent until the caller gives it one.
    TFmxObject *Clone(TComponent *owner) const;

    const char *KindName() const override { return "FmxObject"; }

    // Visibility as animations see it: plain objects count as visible.
    virtual bool IsVisibleForAnimation() const { return true; }

protected:
    // A new object of this kind with this object's own properties (no children).
    virtual TFmxObject *CloneSelf(TComponent *owner) const;
    void CopyTagsTo(TFmxObject *other) const;
    virtual void ChildrenChanged() {}

private:
    TFmxObject *m_parent = nullptr;
    std::vector<TFmxObject *> m_children;
};

// Walks the subtree rooted at `root` (root first, children in order).
void ForEachInTree(TFmxObject *root, const std::function<void(TFmxObject *)> &fn);

} // namespace orb
