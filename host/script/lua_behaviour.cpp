/*
 * Binds a Lua table to a scene object: lifecycle callbacks and clicks become Lua calls, and the
 * table's per-frame functions are registered with the frame driver. RegisterLuaTable has to come
 * first, because table calls and driver registrations do nothing until CheckValid accepts the
 * table. The resume flag picks the schedule: registered at once and then following enable and
 * disable, or registered in OnStart and kept until destruction. OnDestroy takes the registrations
 * out before it releases the Lua references, then hands back the counted bundle uses.
 */
#include "host/script/lua_behaviour.h"

#include <array>
#include <utility>

#include "host/script/lua_manager.h"
#include "host/startup/util.h"
#include "host/widgets/input/click_pointer_raw.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/button.h"

namespace Corvix {

namespace {

using platform::lua::Function;
using platform::lua::Table;
using platform::lua::Value;

using platform::lua::FrameEvent;

// The per-frame events, in the order of LuaBehaviour::m_added.
constexpr FrameEvent kEvents[] = {FrameEvent::Update, FrameEvent::LateUpdate, FrameEvent::FixedUpdate};
constexpr std::string_view kBundleExtension = ".qab";

// Set through SetBundleUses and not deleted here; while it is null, OnDestroy gives no bundles
// back.
IBundleUses* g_bundleUses = nullptr;

void LogFailure(const platform::lua::CallResult& r) {
    if (!r) Util::LogError(r.Failure().Text());
}

// A click listener calling luafunc(table, go) with a valid table, else luafunc(go).
template <class T>
std::function<void()> ClickListener(Function luafunc, Table table, T* go) {
    // The function and table are captured by value, so the listener has its own copies; the object
    // is held through a Handle and looked up at click time, not when wired.
    return [luafunc = std::move(luafunc), table = std::move(table), target = platform::Handle<T>(go)] {
        const std::array<Value, 1> args{Value(target.Get())};
        LogFailure(table ? luafunc.CallWithSelf(table, args) : luafunc.CallList(args));
    };
}

}  // namespace

void SetBundleUses(IBundleUses* uses) {
    g_bundleUses = uses;
}

void LuaBehaviour::RegisterLuaTable(Table _luaTable, bool _resumeUpdateEnable) {
    luaTable = std::move(_luaTable);
    if (!CheckValid()) return;
    resumeUpdateEnable = _resumeUpdateEnable;
    // The functions are looked up once, so assigning another Update to the table later does not
    // change what the driver runs.
    mUpdateFunc = luaTable.GetFunction("Update");
    mFixedUpdateFunc = luaTable.GetFunction("FixedUpdate");
    mLateUpdateFunc = luaTable.GetFunction("LateUpdate");
    if (resumeUpdateEnable) AddUpdate();
    // Awake runs inside this call, after the resume registration, and receives the owning object
    // as its argument.
    const std::array<Value, 1> args{Value(Owner())};
    CallTable("Awake", args);
}

void LuaBehaviour::CallTable(std::string_view name, std::span<const Value> args) {
    if (!CheckValid()) return;
    if (auto r = luaTable.CallMethod(name, args)) LogFailure(*r);
}

platform::lua::FrameDriver* LuaBehaviour::Driver() {
    // Null while there is no manager or it has no Lua state, so callers must test the answer
    // before using it.
    auto* manager = LuaManager<Corvix::LuaManager>();
    return manager && manager->GetLuaState() ? manager->GetLuaLooper() : nullptr;
}

void LuaBehaviour::AddUpdate() {
    if (!CheckValid() || updateRegistered) return;
    platform::lua::FrameDriver* driver = Driver();
    if (!driver) return;
    if (mUpdateFunc) {
        updateRegistered = true;
        // m_added grows by what the driver reports, which tells DropRegistrations how many entries
        // are left to take out.
        m_added[0] += driver->Add(kEvents[0], mUpdateFunc, luaTable);
    }
    if (mLateUpdateFunc) m_added[1] += driver->Add(kEvents[1], mLateUpdateFunc, luaTable);
    if (mFixedUpdateFunc) m_added[2] += driver->Add(kEvents[2], mFixedUpdateFunc, luaTable);
}

void LuaBehaviour::RemoveUpdate() {
    if (!CheckValid()) return;
    // Cleared before the driver is tested, so that a later AddUpdate can register again even if no
    // driver was there now.
    updateRegistered = false;
    platform::lua::FrameDriver* driver = Driver();
    if (!driver) return;
    // Must keep the order of kEvents and m_added (Update, LateUpdate, FixedUpdate), since one
    // index serves all three.
    const Function* funcs[] = {&mUpdateFunc, &mLateUpdateFunc, &mFixedUpdateFunc};
    for (int i = 0; i < 3; ++i)
        if (*funcs[i]) m_added[i] -= driver->Remove(kEvents[i], *funcs[i], luaTable);
}

void LuaBehaviour::DropRegistrations() {
    platform::lua::FrameDriver* driver = CheckValid() ? Driver() : nullptr;
    if (!driver) return;
    const Function* funcs[] = {&mUpdateFunc, &mLateUpdateFunc, &mFixedUpdateFunc};
    // Each function is removed until its count is 0 or the driver finds nothing more. With m_added
    // at {1, 2, 0} and every removal succeeding, that is one call for Update, two for LateUpdate
    // and none for FixedUpdate.
    for (int i = 0; i < 3; ++i)
        while (m_added[i] > 0 && driver->Remove(kEvents[i], *funcs[i], luaTable)) --m_added[i];
}

void LuaBehaviour::OnStart() {
    if (!CheckValid()) return;
    CallTable("Start");
    // Registering after Start lets the script finish its setup before its frame functions join;
    // with the resume flag, RegisterLuaTable has already tried this.
    if (!resumeUpdateEnable) AddUpdate();
}

void LuaBehaviour::OnEnable() {
    // Without the resume flag the script gets no OnEnable call at all, and its registrations
    // ignore enabling.
    if (!resumeUpdateEnable) return;
    AddUpdate();
    CallTable("OnEnable");
}

void LuaBehaviour::OnDisable() {
    if (!resumeUpdateEnable) return;
    RemoveUpdate();
    CallTable("OnDisable");
}

void LuaBehaviour::OnClick() {
    CallTable("OnClick");
}

void LuaBehaviour::OnClickEvent(platform::SceneObject* go) {
    (void)go;
    OnClick();
}

platform::ui::PushButton* LuaBehaviour::ButtonOf(platform::SceneObject& go) {
    auto* button = go.GetComponent<platform::ui::PushButton>();
    if (!button) Util::LogWarning("LuaBehaviour: " + go.Name() + " has no button to wire");
    return button;
}

void LuaBehaviour::AddRecordedClick(platform::SceneObject* go, Function luafunc, Table table) {
    if (!go || !luafunc) return;
    auto* button = ButtonOf(*go);
    if (!button) return;
    // An earlier entry is overwritten, not released: the listener that used it goes with the replacement.
    buttons[go->Id()] = luafunc;
    // Drops every listener added from code, those of SpAddClick included, so the new function
    // replaces them all.
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener(ClickListener(std::move(luafunc), std::move(table), go));
}

void LuaBehaviour::AddClick(platform::SceneObject* go, Function luafunc, Table table) {
    AddRecordedClick(go, std::move(luafunc), std::move(table));
}

void LuaBehaviour::AddClick(platform::SceneObject* go, Function luafunc) {
    AddRecordedClick(go, std::move(luafunc), {});
}

// Adds beside the existing listeners and records nothing in buttons, so RemoveClick and ClearClick
// do not reach this function.
void LuaBehaviour::SpAddClick(platform::SceneObject* go, Function luafunc) {
    if (!go || !luafunc) return;
    auto* button = ButtonOf(*go);
    if (!button) return;
    button->onClick.AddListener(ClickListener(std::move(luafunc), {}, go));
}

void LuaBehaviour::AddClickP(ClickPointerRaw* go, Function luafunc, Table table) {
    if (!go || !go->Owner() || !luafunc) return;
    // Keyed by the owner's id, as AddClick does, so RemoveClick finds the entry from the scene
    // object.
    buttons[go->Owner()->Id()] = luafunc;
    go->onClick.RemoveAllListeners();
    go->onClick.AddListener(ClickListener(std::move(luafunc), std::move(table), go));
}

void LuaBehaviour::AddClickP(ClickPointerRaw* go, Function luafunc) {
    AddClickP(go, std::move(luafunc), {});
}

void LuaBehaviour::SpAddClickP(ClickPointerRaw* go, Function luafunc) {
    if (!go || !go->Owner() || !luafunc) return;
    go->onClick.AddListener(ClickListener(std::move(luafunc), {}, go));
}

void LuaBehaviour::RemoveClick(platform::SceneObject* go) {
    if (!go) return;
    if (auto it = buttons.find(go->Id()); it != buttons.end()) {
        SafeRelease(it->second);
        buttons.erase(it);
    }
}

void LuaBehaviour::ClearClick() {
    for (auto& [id, func] : buttons) SafeRelease(func);
    buttons.clear();
}

void LuaBehaviour::RegisterAbName(std::string_view abName, std::string manifestName) {
    // A name equal to its manifest's is resolved as a main bundle. The resolved file is the key,
    // so different spellings of one bundle share a count.
    const auto name = GetRealBundleName(abName, abName == manifestName);
    if (!name || name->file.empty()) {
        Util::LogWarning("LuaBehaviour: refused bundle use \"" + std::string(abName) + "\"");
        return;
    }
    // A new entry starts from 0, so the first use makes it 1 and the second 2; the manifest given
    // last is the one kept.
    ++dict_abNames[name->file];
    dict_manifestNames[name->file] = std::move(manifestName);
}

void LuaBehaviour::UnregisterAbName(std::string_view abName) {
    // Both spellings of a main bundle's name are tried: the manifest is not known before the lookup.
    for (const bool main : {false, true}) {
        const auto name = GetRealBundleName(abName, main);
        if (!name) return;
        if (auto it = dict_abNames.find(name->file); it != dict_abNames.end()) {
            // Takes off one use and stops at the first match. After two registrations and one call
            // here, OnDestroy gives back a count of 1.
            --it->second;
            return;
        }
    }
}

void LuaBehaviour::SafeRelease(Function& func) {
    if (func) func.Release();
    // Resetting to an empty reference makes a second release do nothing.
    func = {};
}

void LuaBehaviour::SafeRelease(Table& table) {
    if (table) table.Release();
    table = {};
}

void LuaBehaviour::OnDestroy() {
    // With the resume flag, OnDisable does this removal; DropRegistrations below takes out
    // whatever remains in either case.
    if (!resumeUpdateEnable) RemoveUpdate();
    // Repeated AddUpdate calls can leave late and fixed functions registered more than once; none may
    // outlive the object.
    DropRegistrations();
    // Has to precede the releases below, because the script's handler is called through luaTable.
    CallTable("OnDestroy");
    SafeRelease(mFixedUpdateFunc);
    SafeRelease(mUpdateFunc);
    SafeRelease(mLateUpdateFunc);
    SafeRelease(luaTable);
    ClearClick();
    if (g_bundleUses) {
        for (const auto& [key, count] : dict_abNames) {
            // The extension is added only when missing: "ui" becomes "ui.qab" and "ui.qab" stays.
            // The manifest lookup still uses the key as stored.
            const std::string bundle =
                key.ends_with(kBundleExtension) ? key : key + std::string(kBundleExtension);
            const auto manifest = dict_manifestNames.find(key);
            g_bundleUses->GiveBack(
                bundle,
                manifest != dict_manifestNames.end() ? manifest->second : std::string(kDefaultManifest),
                count);
        }
    }
    StopAllRoutines();
    Util::Log("~" + (Owner() ? Owner()->Name() : std::string()) + " was destroy!");
}

void AttachBehaviour(platform::SceneObject& copy, const Table& table, bool resumeUpdate) {
    auto* behaviour = copy.AddComponent<LuaBehaviour>();
    if (behaviour) behaviour->RegisterLuaTable(table, resumeUpdate);
}

void AttachPanelBehaviour(platform::SceneObject& panel, const Table& table, const std::string& abName) {
    auto* behaviour = panel.AddComponent<LuaBehaviour>();
    if (behaviour == nullptr) return;
    // Panels take the schedule that registers in OnStart; Awake has already run when this returns,
    // before the bundle use is counted.
    behaviour->RegisterLuaTable(table, false);
    behaviour->RegisterAbName(abName);
}

void LuaBehaviour::Describe(platform::reflect::ClassBuilder<LuaBehaviour>& c) {
    using platform::reflect::Defaults;
    using platform::reflect::Select;
    using Self = LuaBehaviour;
    // Select picks an AddClick or AddClickP overload by signature, since the bare member name is
    // ambiguous. Defaults restates optional arguments, because a member pointer does not carry
    // them.
    c.Name("Corvix.LuaBehaviour")
        .Base<View>()
        .Field("data", &Self::data)
        .Field("resumeUpdateEnable", &Self::resumeUpdateEnable, platform::reflect::Access::Read)
        .Field("updateRegistered", &Self::updateRegistered, platform::reflect::Access::Read)
        .Method("RegisterLuaTable", &Self::RegisterLuaTable, Defaults(false))
        .Method("CheckValid", &Self::CheckValid)
        .Method("AddUpdate", &Self::AddUpdate)
        .Method("RemoveUpdate", &Self::RemoveUpdate)
        .Method("OnClick", &Self::OnClick)
        .Method("OnClickEvent", &Self::OnClickEvent)
        .Method("AddClick", Select<void(platform::SceneObject*, Function, Table)>(&Self::AddClick))
        .Method("AddClick", Select<void(platform::SceneObject*, Function)>(&Self::AddClick))
        .Method("SpAddClick", &Self::SpAddClick)
        .Method("AddClickP", Select<void(ClickPointerRaw*, Function, Table)>(&Self::AddClickP))
        .Method("AddClickP", Select<void(ClickPointerRaw*, Function)>(&Self::AddClickP))
        .Method("SpAddClickP", &Self::SpAddClickP)
        .Method("RemoveClick", &Self::RemoveClick)
        .Method("ClearClick", &Self::ClearClick)
        .Method("RegisterAbName", &Self::RegisterAbName, Defaults(std::string(kDefaultManifest)))
        .Method("UnregisterAbName", &Self::UnregisterAbName);
}

}  // namespace Corvix
