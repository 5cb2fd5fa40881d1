/*
 * Clones a component in two passes driven by its registered class. Copy creates a new instance,
 * fills its fields and extra state from the source and attaches it to the target. Remap then takes
 * a map from originals to clones and swaps the references found in it.
 */
#include "platform/reflect/cloner.h"

#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace platform::reflect {
namespace {

// Re-points every object reference in `v` found in `map`; true when anything changed.
bool RemapValue(Value& v, const std::unordered_map<const Object*, Object*>& map) {
    // A null handle, or one whose object is not in the map, stays as it is, so a reference to
    // something outside the cloned set keeps its target.
    if (auto* h = v.As<Handle<Object>>()) {
        const auto it = map.find(h->Get());
        if (!h->Get() || it == map.end()) return false;
        *h = Handle<Object>(it->second);
        return true;
    }
    bool changed = false;
    if (auto* list = v.As<Value::List>())
        for (Value& item : *list) changed |= RemapValue(item, map);
    if (auto* fields = v.As<Value::Map>())
        for (auto& field : *fields) changed |= RemapValue(field.second, map);
    return changed;
}

}  // namespace

Component* ReflectionCloner::Copy(const Component& source, SceneObject& target) {
    const ClassInfo* info = Registry::FindFor(source);
    if (!info || !info->CanCreate()) return nullptr;
    std::unique_ptr<Object> made = info->Create();
    auto* component = dynamic_cast<Component*>(made.get());
    if (!component) return nullptr;
    // Released only after the cast succeeds; until then made still frees the object on return.
    made.release();
    std::unique_ptr<Component> copy(component);
    copy->SetName(source.Name());
    for (const FieldInfo* f : info->AllFields())
        if (f->copy) f->copy(source, *copy);
    for (const ClassInfo::StateCopy& state : info->AllStateCopies()) state(source, *copy);
    return target.AddComponent(std::move(copy));
}

void ReflectionCloner::Remap(Component& copy, const std::unordered_map<const Object*, Object*>& map) {
    const ClassInfo* info = Registry::FindFor(copy);
    if (!info) return;
    for (const FieldInfo* f : info->AllFields()) {
        if (!f->copy || !f->type->holdsObjects) continue;
        Result<Value> current = f->Read(&copy);
        // Read yields a Value, so swapped references reach the field only through Write, which is
        // skipped when nothing changed.
        if (!current || !RemapValue(current.Get(), map)) continue;
        if (Result<void> written = f->Write(&copy, current.Get()); !written)
            LogWarning("Clone: " + std::string(written.Error()));
    }
}

void InstallComponentCloner() {
    // Lives until program exit, so the pointer installed below stays valid.
    static ReflectionCloner cloner;
    SetComponentCloner(&cloner);
}

}  // namespace platform::reflect
