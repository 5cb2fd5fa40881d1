#include "platform/android/bridge.h"

#include <algorithm>

#include "platform/android/internal.h"

namespace platform::android {
namespace {

struct Entry {
    // Shared ownership keeps the class at a fixed address, so references from DefineClass survive
    // growth of the vector.
    ClassRef cls;
    bool reachable = true;
};

struct BridgeState {
    std::vector<Entry> classes;
    std::vector<NativeCall> calls;
    bool defined = false;
};

BridgeState& RawState() {
    static BridgeState state;
    return state;
}

// The state with the desktop stand-ins in place (defined on first use).
BridgeState& State() {
    BridgeState& state = RawState();
    if (!state.defined) {
        // Raised before the definitions run, so a nested State() call would return instead of
        // starting them again.
        state.defined = true;
        detail::DefineDesktopClasses();
    }
    return state;
}

// The pointer aims into the vector, so it must not be kept across a DefineClass that adds an entry
// or a Reset.
Entry* FindEntry(BridgeState& state, std::string_view name) {
    auto it = std::find_if(state.classes.begin(), state.classes.end(),
                           [name](const Entry& e) { return e.cls->Name() == name; });
    return it == state.classes.end() ? nullptr : &*it;
}

}  // namespace

// --- NativeClass

const NativeClass::Member* NativeClass::Find(std::string_view name, bool isStatic, bool isField) const {
    for (const Member& m : members_)
        if (m.name == name && m.isStatic == isStatic && m.isField == isField) return &m;
    return nullptr;
}

// Failures match by member name alone, so one entry covers a method and a field of the same name.
// It also wins over a missing member, because callers look the member up only afterwards.
std::optional<CallResult> NativeClass::Enter(std::string_view member, const NativeArgs& args) const {
    Bridge::Record({name_, std::string(member), args});
    for (const auto& [name, message] : throws_)
        if (name == member) return CallResult::Fail(message);
    return std::nullopt;
}

CallResult NativeClass::Missing(std::string_view kind, std::string_view member) const {
    return CallResult::Fail(std::string(kind) + ": " + name_ + "." + std::string(member));
}

CallResult NativeClass::CallStatic(std::string_view method, const NativeArgs& args) {
    if (auto thrown = Enter(method, args)) return *thrown;
    const Member* m = Find(method, true, false);
    return m ? m->method(nullptr, args) : Missing("NoSuchMethodError", method);
}

CallResult NativeClass::GetStatic(std::string_view field) {
    if (auto thrown = Enter(field, {})) return *thrown;
    const Member* m = Find(field, true, true);
    return m ? CallResult{m->field, {}} : Missing("NoSuchFieldError", field);
}

CallResult NativeClass::New() {
    if (auto thrown = Enter(kConstructor, {})) return *thrown;
    // shared_from_this needs a class already owned by a shared_ptr, which DefineClass ensures with
    // make_shared.
    return {std::make_shared<NativeObject>(shared_from_this()), {}};
}

NativeClass& NativeClass::StaticMethod(std::string name, NativeMethod method) {
    // The erase compares against name, so it has to run before name is moved from. An instance
    // method of the same name stays.
    std::erase_if(members_, [&](const Member& m) { return m.name == name && m.isStatic && !m.isField; });
    members_.push_back({std::move(name), true, std::move(method), {}, false});
    return *this;
}

NativeClass& NativeClass::Method(std::string name, NativeMethod method) {
    std::erase_if(members_, [&](const Member& m) { return m.name == name && !m.isStatic; });
    members_.push_back({std::move(name), false, std::move(method), {}, false});
    return *this;
}

NativeClass& NativeClass::StaticField(std::string name, NativeValue value) {
    std::erase_if(members_, [&](const Member& m) { return m.name == name && m.isField; });
    members_.push_back({std::move(name), true, {}, std::move(value), true});
    return *this;
}

NativeClass& NativeClass::SetThrows(std::string member, std::string message) {
    std::erase_if(throws_, [&](const auto& t) { return t.first == member; });
    // The old entry is already gone, so setting "A" and then "B" leaves only "B", and an empty
    // message leaves none.
    if (!message.empty()) throws_.emplace_back(std::move(member), std::move(message));
    return *this;
}

// --- NativeObject

CallResult NativeObject::Call(std::string_view method, const NativeArgs& args) {
    if (auto thrown = class_->Enter(method, args)) return *thrown;
    const NativeClass::Member* m = class_->Find(method, false, false);
    return m ? m->method(this, args) : class_->Missing("NoSuchMethodError", method);
}

// --- Bridge

ClassRef Bridge::FindClass(std::string_view name) {
    Entry* e = FindEntry(State(), name);
    // Reachability is checked only here, so a ClassRef obtained earlier keeps working after the
    // class is made unreachable.
    return e && e->reachable ? e->cls : nullptr;
}

NativeClass& Bridge::DefineClass(std::string_view name) {
    // RawState: the stand-ins themselves are defined through here while State() sets them up.
    BridgeState& state = RawState();
    if (Entry* e = FindEntry(state, name)) return *e->cls;
    state.classes.push_back({std::make_shared<NativeClass>(std::string(name)), true});
    return *state.classes.back().cls;
}

void Bridge::SetReachable(std::string_view name, bool reachable) {
    if (Entry* e = FindEntry(State(), name)) e->reachable = reachable;
}

const std::vector<NativeCall>& Bridge::Calls() {
    return State().calls;
}

std::vector<NativeCall> Bridge::CallsTo(std::string_view className, std::string_view member) {
    std::vector<NativeCall> out;
    for (const NativeCall& c : State().calls)
        if (c.className == className && c.member == member) out.push_back(c);
    return out;
}

void Bridge::ClearCalls() {
    State().calls.clear();
}

void Bridge::Record(NativeCall call) {
    RawState().calls.push_back(std::move(call));
}

void Bridge::Reset() {
    BridgeState& state = RawState();
    state.classes.clear();
    state.calls.clear();
    // Without clearing the flag, State() below would skip the definitions and leave the registry
    // empty. ClassRefs held from before stay alive but are no longer registered.
    state.defined = false;
    State();
}

}  // namespace platform::android
