/*
 * Keeps the scene tree: an attached object sits in one sibling list, its parent's children or the
 * world's roots, and moving it means Take from one list and Attach to another. SetParent and
 * SetActive compare whether the object is active in the hierarchy before and after, and call
 * Lifecycle::SyncTree on a difference so that components catch up. Destruction marks the whole
 * subtree dead before its hooks run, then parks the object in the world's graveyard. Clone builds
 * its copy detached and inactive, and activates it last. Sibling lists close the gaps left by Take
 * lazily, on a later read.
 */
#include "platform/core/scene_object.h"

#include <algorithm>
#include <array>

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace platform {
namespace {

// Entries past the listed names are empty views, which is why NameToLayer refuses an empty name
// before it searches.
constexpr std::array<std::string_view, kLayerCount> kLayerNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI",
};

ComponentCloner* g_cloner = nullptr;
PlacementKeeper* g_placement = nullptr;

// A null parent stands for the world's root list, so moving, indexing and destroying need no
// separate case for roots.
detail::SiblingList* Siblings(detail::World& w, SceneObject* parent);

bool FindFirst(SceneObject* o, const std::function<bool(SceneObject*)>& match, SceneObject*& found) {
    // Pruning at an inactive object means a match is active in the hierarchy, since the search
    // starts at the roots and reaches an object only through active ancestors.
    if (!o->IsAlive() || !o->IsActiveSelf()) return false;
    if (match(o)) {
        found = o;
        return true;
    }
    for (int i = 0; i < o->ChildCount(); ++i)
        if (FindFirst(o->Child(i), match, found)) return true;
    return false;
}

SceneObject* FindActive(const std::function<bool(SceneObject*)>& match) {
    detail::World* w = detail::CurrentWorld();
    if (!w) return nullptr;
    SceneObject* found = nullptr;
    for (const auto& root : w->roots.Items())
        if (FindFirst(root.get(), match, found)) break;
    return found;
}

}  // namespace

std::string_view LayerToName(int layer) {
    return layer >= 0 && layer < kLayerCount ? kLayerNames[std::size_t(layer)] : std::string_view{};
}

int NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (kLayerNames[std::size_t(i)] == name) return i;
    return -1;
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
    detail::World* w = detail::CurrentWorld();
    if (!w || (parent && !parent->IsAlive())) {
        LogError("SceneObject::Create: no engine is running or the parent is destroyed");
        return nullptr;
    }
    const int scene = w->buildingScene >= 0 ? w->buildingScene : w->activeScene;
    return detail::Lifecycle::Attach(detail::Lifecycle::MakeDetached(std::move(name)), parent, scene);
}

SceneObject* SceneObject::Find(std::string_view name) {
    return FindActive([name](SceneObject* o) { return o->Name() == name; });
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
    return FindActive([tag](SceneObject* o) { return o->Tag() == tag; });
}

std::vector<SceneObject*> SceneObject::Roots() {
    std::vector<SceneObject*> roots;
    if (const detail::World* w = detail::CurrentWorld())
        for (const auto& r : w->roots.Items())
            if (r->IsAlive()) roots.push_back(r.get());
    return roots;
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

SceneObject* SceneObject::Child(int index) const {
    return index >= 0 && index < ChildCount() ? children_.Items()[std::size_t(index)].get() : nullptr;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    const SceneObject* o = this;
    while (o && !path.empty()) {
        // For "a/b" the first round takes step "a" and leaves "b"; the second finds no slash and
        // empties the path. Among siblings of equal name the first live one wins, with no
        // backtracking if a later step fails.
        const auto slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const SceneObject* next = nullptr;
        for (const auto& child : o->children_.Items())
            if (child->IsAlive() && child->Name() == step) {
                next = child.get();
                break;
            }
        o = next;
    }
    return const_cast<SceneObject*>(o);
}

std::vector<SceneObject*> SceneObject::ChildrenSnapshot() const {
    std::vector<SceneObject*> out;
    out.reserve(children_.Size());
    for (const auto& c : children_.Items())
        if (c->IsAlive()) out.push_back(c.get());
    return out;
}

bool SceneObject::SetParent(SceneObject* parent) {
    detail::World* w = detail::CurrentWorld();
    if (!w || !IsAlive() || (parent && !parent->IsAlive())) {
        LogError("SetParent: an object is destroyed or no engine is running");
        return false;
    }
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) {
            LogError("SetParent: '" + Name() + "' cannot be placed under itself");
            return false;
        }
    if (parent == parent_) return true;
    const bool wasActive = IsActiveInHierarchy();
    // Read before the move, as Attach updates scene_ for roots only and the old root cannot be
    // reached once parent_ changes.
    const int scene = Root()->scene_;
    detail::Lifecycle::Attach(Siblings(*w, parent_)->Take(*this), parent, scene);
    if (IsActiveInHierarchy() != wasActive) detail::Lifecycle::SyncTree(this);
    return true;
}

bool SceneObject::SetParent(SceneObject* parent, bool keepWorldPlace) {
    if (!keepWorldPlace || !g_placement || !IsAlive() || parent == parent_) return SetParent(parent);
    // Hold must run while the old parent is still in place; the function it returns is called
    // after the move.
    const std::function<void()> restore = g_placement->Hold(*this);
    if (!SetParent(parent)) return false;
    if (restore) restore();
    return true;
}

int SceneObject::SiblingIndex() const {
    detail::World* w = detail::CurrentWorld();
    if (!w || !IsAlive()) return 0;
    return int(Siblings(*w, parent_)->IndexOf(*this));
}

void SceneObject::SetSiblingIndex(int index) {
    detail::World* w = detail::CurrentWorld();
    if (!w || !IsAlive()) return;
    detail::SiblingList& list = *Siblings(*w, parent_);
    list.Move(list.IndexOf(*this), std::size_t(std::clamp(index, 0, int(list.Size()) - 1)));
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active || !IsAlive()) return;
    const bool wasActive = IsActiveInHierarchy();
    activeSelf_ = active;
    // Under an inactive parent only the flag changes; hooks wait until the ancestors become
    // active.
    if (IsActiveInHierarchy() != wasActive) detail::Lifecycle::SyncTree(this);
}

bool SceneObject::IsActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer >= kLayerCount) {
        LogWarning("SetLayer: layer " + std::to_string(layer) + " is out of range");
        return;
    }
    layer_ = layer;
}

void SceneObject::MarkSurviveSceneLoad() {
    SceneObject* root = Root();
    // The flag stays on the object, so Attach gives it kSurvivorScene again if it is later
    // parented and then made a root once more.
    root->survivesSceneLoad_ = true;
    root->scene_ = detail::kSurvivorScene;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component || component->owner_ || !component->IsAlive() || !IsAlive()) {
        LogError("AddComponent: the object is destroyed or the component is missing or already attached");
        return nullptr;
    }
    Component* c = component.get();
    // Owner and list entry are set before Sync, whose hooks may look the component up or add
    // others; c stays valid because growing the vector moves only the unique_ptrs.
    c->owner_ = this;
    components_.push_back(std::move(component));
    detail::Lifecycle::Sync(c);
    return c;
}

bool SceneObject::VisitComponentsImpl(bool includeInactive,
                                      const std::function<bool(Component*)>& visit) const {
    // The callback must not add components or change the tree, because these loops run over the
    // vectors themselves.
    if (!IsAlive() || (!includeInactive && !IsActiveInHierarchy())) return false;
    for (const auto& c : components_)
        if (c->IsAlive() && visit(c.get())) return true;
    for (const auto& child : children_.Items())
        if (child->VisitComponentsImpl(includeInactive, visit)) return true;
    return false;
}

void SceneObject::DestroyNow() {
    std::vector<SceneObject*> tree;
    detail::Lifecycle::CollectTree(this, tree);
    // Dead objects refuse new components, children and activation, so the hooks below cannot grow
    // the tree.
    for (SceneObject* o : tree) o->MarkDead();
    std::vector<Component*> comps;
    for (SceneObject* o : tree)
        for (const auto& c : o->components_) comps.push_back(c.get());
    // TurnOff covers the whole tree before the first OnDestroy; both loops check liveness again
    // because a hook may destroy further components.
    for (Component* c : comps)
        if (c->IsAlive() && c->on_) detail::Lifecycle::TurnOff(c);
    for (Component* c : comps) {
        if (!c->IsAlive()) continue;
        c->MarkDead();
        c->StopAllRoutines();
        if (c->created_) detail::Guarded([c] { c->OnDestroy(); });
    }
    detail::World* w = detail::CurrentWorld();
    if (!w) return;
    // Parked rather than freed here, so pointers to it still held by running callers do not dangle
    // at once.
    if (std::unique_ptr<SceneObject> self = Siblings(*w, parent_)->Take(*this))
        w->graveyard.push_back(std::move(self));
}

void SetComponentCloner(ComponentCloner* cloner) {
    g_cloner = cloner;
}

void SetPlacementKeeper(PlacementKeeper* keeper) {
    g_placement = keeper;
}

namespace {

// Copies structure and components without running hooks (the copy's root is still detached).
void CopyTree(const SceneObject& from, SceneObject& to, std::unordered_map<const Object*, Object*>& map,
              std::vector<Component*>& copies) {
    map[&from] = &to;
    to.SetLayer(from.Layer());
    to.SetTag(from.Tag());
    for (const auto& c : detail::Lifecycle::Components(from)) {
        if (!c->IsAlive()) continue;
        Component* copy = g_cloner ? g_cloner->Copy(*c, to) : nullptr;
        // A skipped component gets no map entry, so Remap leaves references to it pointing at the
        // original.
        if (!copy) {
            LogWarning("Clone: a component of '" + from.Name() + "' cannot be copied and is skipped");
            continue;
        }
        detail::Lifecycle::Enabled(*copy) = c->IsEnabled();
        map[c.get()] = copy;
        copies.push_back(copy);
    }
    for (int i = 0; i < from.ChildCount(); ++i) {
        const SceneObject* child = from.Child(i);
        if (!child->IsAlive()) continue;
        SceneObject* childCopy = SceneObject::Create(child->Name(), &to);
        detail::Lifecycle::ActiveSelf(*childCopy) = child->IsActiveSelf();
        CopyTree(*child, *childCopy, map, copies);
    }
}

}  // namespace

SceneObject* Clone(const SceneObject& original, SceneObject* parent) {
    detail::World* w = detail::CurrentWorld();
    if (!w || !original.IsAlive() || (parent && !parent->IsAlive())) {
        LogError("Clone: the original or the parent is destroyed, or no engine is running");
        return nullptr;
    }
    // Building detached also allows the parent to lie inside the original's tree: the copy is not
    // yet among the children being walked, so the recursion ends.
    auto detached = detail::Lifecycle::MakeDetached(original.Name());
    SceneObject* copy = detached.get();
    detail::Lifecycle::ActiveSelf(*copy) = false;  // no hook runs until the whole copy exists
    std::unordered_map<const Object*, Object*> map;
    std::vector<Component*> copies;
    CopyTree(original, *copy, map, copies);
    // A second pass, because a component may refer to an object copied after it.
    if (g_cloner)
        for (Component* c : copies) g_cloner->Remap(*c, map);
    const int scene = w->buildingScene >= 0 ? w->buildingScene : w->activeScene;
    detail::Lifecycle::Attach(std::move(detached), parent, scene);
    // The copy is inactive up to here; this step starts its hooks, provided the original's own
    // flag is set and the new ancestors are active.
    copy->SetActive(original.IsActiveSelf());
    return copy;
}

namespace detail {

SceneObject* Lifecycle::Attach(std::unique_ptr<SceneObject> object, SceneObject* parent, int scene) {
    SceneObject* o = object.get();
    o->parent_ = parent;
    if (!parent) o->scene_ = o->survivesSceneLoad_ ? kSurvivorScene : scene;
    Siblings(*CurrentWorld(), parent)->PushBack(std::move(object));
    return o;
}

std::unique_ptr<SceneObject> Lifecycle::MakeDetached(std::string name) {
    return std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
}

void Lifecycle::CollectTree(SceneObject* root, std::vector<SceneObject*>& out) {
    out.push_back(root);
    for (const auto& child : root->children_.Items()) CollectTree(child.get(), out);
}

// Hooks may change the tree, so this walks a snapshot. Objects destroyed meanwhile go to the
// graveyard, which must not be emptied during the loop, as IsAlive is still asked of them.
// Components are listed anew per object, so those added by an earlier object's hooks are included.
void Lifecycle::SyncTree(SceneObject* root) {
    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    std::vector<Component*> comps;
    for (SceneObject* o : tree) {
        if (!o->IsAlive()) continue;
        comps.clear();
        for (const auto& c : o->components_) comps.push_back(c.get());
        for (Component* c : comps) Sync(c);
    }
}

SiblingList::SiblingList() = default;
SiblingList::~SiblingList() = default;

const std::vector<std::unique_ptr<SceneObject>>& SiblingList::Items() const {
    // Closing moves entries and Take nulls them, so do not alter the list while looping over the
    // returned reference; ChildrenSnapshot serves such loops.
    if (empty_ > 0) Close();
    return items_;
}

std::size_t SiblingList::IndexOf(const SceneObject& object) const {
    const auto& items = Items();
    if (object.siblingSlot_ < items.size() && items[object.siblingSlot_].get() == &object)
        return object.siblingSlot_;
    // The search repairs a stale slot hint. An object missing from the list also answers 0, so
    // callers must pass a member.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == &object) return object.siblingSlot_ = i;
    return 0;
}

void SiblingList::PushBack(std::unique_ptr<SceneObject> object) {
    object->siblingSlot_ = items_.size();
    items_.push_back(std::move(object));
}

std::unique_ptr<SceneObject> SiblingList::Take(const SceneObject& object) {
    // The hint holds while nothing was closed or moved since the object's slot was recorded.
    std::size_t slot = object.siblingSlot_;
    if (slot >= items_.size() || items_[slot].get() != &object) {
        const auto it =
            std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &object; });
        if (it == items_.end()) return nullptr;
        slot = std::size_t(it - items_.begin());
    }
    // The slot stays as a null entry: taking 2 of 5 objects leaves 5 entries, empty_ at 2 and
    // Size() at 3.
    ++empty_;
    return std::move(items_[slot]);
}

void SiblingList::Move(std::size_t from, std::size_t to) {
    // Positions from callers count no gaps, hence Close first. In [A, B, C, D], moving 0 to 2
    // rotates the first three to give [B, C, A, D]; moving 3 to 1 rotates the last three to give
    // [A, D, B, C].
    Close();
    if (from >= items_.size() || to >= items_.size() || from == to) return;
    const auto first = items_.begin() + long(std::min(from, to));
    const auto last = items_.begin() + long(std::max(from, to)) + 1;
    if (from < to)
        std::rotate(first, first + 1, last);
    else
        std::rotate(first, last - 1, last);
    for (auto it = first; it != last; ++it) (*it)->siblingSlot_ = std::size_t(it - items_.begin());
}

void SiblingList::Clear() {
    items_.clear();
    empty_ = 0;
}

void SiblingList::Close() const {
    // With [A, empty, C], A moves onto itself, which unique_ptr's assignment allows, and C moves
    // to slot 1 before the list shrinks to 2. The hint is written before the move, because moving
    // C out leaves item null.
    std::size_t kept = 0;
    for (auto& item : items_) {
        if (!item) continue;
        item->siblingSlot_ = kept;
        items_[kept++] = std::move(item);
    }
    items_.resize(kept);
    empty_ = 0;
}

}  // namespace detail

namespace {
detail::SiblingList* Siblings(detail::World& w, SceneObject* parent) {
    return parent ? &detail::Lifecycle::Children(*parent) : &w.roots;
}
}  // namespace

}  // namespace platform
