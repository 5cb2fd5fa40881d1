#pragma once
// LuaBehaviour: ties one scene object to one Lua table. It forwards the object's lifecycle to the
// table's functions, registers the table's per-frame functions with the Lua side's per-frame driver,
// wires buttons to Lua functions, and counts the asset bundles the object's screen came from so that it
// can give them back when the object is destroyed.
//
// Calls into the table look up the field of that name and call it with the table first; a missing
// field, an invalid table or function, or a missing Lua manager or driver means no call. A Lua error in
// a call is logged. Main thread only; after destruction no Lua call is made.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "host/startup/base.h"
#include "host/startup/bundle_names.h"
#include "platform/lua/driver.h"
#include "platform/lua/reference.h"

class ClickPointerRaw;
namespace platform {
class SceneObject;
}
namespace platform::ui {
class PushButton;
}

namespace Corvix {

// What a behaviour gives back when it is destroyed: the uses it counted of each bundle. The asset bundle
// manager builds on this folder, so app/ installs the receiver once at start.
class IBundleUses {
public:
    // Takes `count` uses of the bundle file `bundle` (of `manifest`) back, unloading it with its objects
    // when no use is left.
    virtual void GiveBack(const std::string& bundle, const std::string& manifest, int count) = 0;

protected:
    ~IBundleUses() = default;
};
// Installs the receiver; nullptr removes it. Until one is installed, destroyed behaviours give nothing back.
// The object must outlive its installation.
void SetBundleUses(IBundleUses* uses);

class LuaBehaviour : public View {
public:
    // Free slot for scripts; never read here.
    std::string data;
    // Click functions recorded by the replacing click operations, by the wired object's id.
    std::map<platform::ObjectId, platform::lua::Function> buttons;
    // The bound table; none until registered and after destruction.
    platform::lua::Table luaTable;
    // The table's "FixedUpdate", "Update" and "LateUpdate", taken at registration.
    platform::lua::Function mFixedUpdateFunc;
    platform::lua::Function mUpdateFunc;
    platform::lua::Function mLateUpdateFunc;
    // Uses of each bundle, keyed by the asset bundle manager's file name ("ui/Login" -> "login.qab").
    std::map<std::string, std::int32_t, std::less<>> dict_abNames;
    // The manifest of each bundle in dict_abNames.
    std::map<std::string, std::string, std::less<>> dict_manifestNames;
    // Per-frame functions follow enable/disable and the table hears "OnEnable"/"OnDisable".
    bool resumeUpdateEnable = false;
    // The "Update" function is registered with the per-frame driver.
    bool updateRegistered = false;

    // Binds the table. An invalid table is stored and nothing else happens. Otherwise takes the per-frame
    // functions, registers them at once when `_resumeUpdateEnable`, and calls "Awake"(t, object).
    void RegisterLuaTable(platform::lua::Table _luaTable, bool _resumeUpdateEnable = false);
    // Whether the bound table is a live Lua value.
    bool CheckValid() const { return luaTable.IsValid(); }
    // Adds the valid per-frame functions (with the table) to the driver's events; nothing without a valid
    // table or driver, or when "Update" is registered already.
    void AddUpdate();
    // Removes one registration of each valid per-frame function; nothing without a valid table.
    void RemoveUpdate();
    // Calls "OnClick"(t).
    void OnClick();
    // Calls "OnClick"(t); `go` is not passed on.
    void OnClickEvent(platform::SceneObject* go);
    // Replaces the click listeners of go's button with one calling luafunc(table, go), or luafunc(go)
    // without a table, and records luafunc for go. Nothing (a warning when go has no button) when go is
    // absent or luafunc not valid.
    void AddClick(platform::SceneObject* go, platform::lua::Function luafunc, platform::lua::Table table);
    void AddClick(platform::SceneObject* go, platform::lua::Function luafunc);
    // Adds a listener calling luafunc(go) to go's button, keeping the others; records nothing.
    void SpAddClick(platform::SceneObject* go, platform::lua::Function luafunc);
    // The same two forms for a click component: go itself is passed to luafunc, and luafunc is recorded
    // under go's object. Nothing when go (or its object) is absent or luafunc not valid.
    void AddClickP(ClickPointerRaw* go, platform::lua::Function luafunc, platform::lua::Table table);
    void AddClickP(ClickPointerRaw* go, platform::lua::Function luafunc);
    void SpAddClickP(ClickPointerRaw* go, platform::lua::Function luafunc);
    // Releases and forgets the recorded function of go.
    void RemoveClick(platform::SceneObject* go);
    // Releases every recorded function.
    void ClearClick();
    // Counts one use of a bundle under its file name. An unsafe or empty name is refused (warning).
    void RegisterAbName(std::string_view abName, std::string manifestName = std::string(kDefaultManifest));
    // Takes one use back when the bundle was registered (the count may reach 0 or below).
    void UnregisterAbName(std::string_view abName);
    // Releases a reference when valid and clears the holder.
    static void SafeRelease(platform::lua::Function& func);
    static void SafeRelease(platform::lua::Table& table);

    static void Describe(platform::reflect::ClassBuilder<LuaBehaviour>& c);

protected:
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // "name"(t, args...) when the table is valid; a Lua error is logged.
    void CallTable(std::string_view name, std::span<const platform::lua::Value> args = {});
    // The button of go; nullptr (warning) when it has none.
    static platform::ui::PushButton* ButtonOf(platform::SceneObject& go);
    // The Lua manager's per-frame driver while its state is open; nullptr otherwise.
    platform::lua::FrameDriver* Driver();
    // Removes every per-frame registration this component still holds.
    void DropRegistrations();
    // The recorded form of AddClick.
    void AddRecordedClick(platform::SceneObject* go, platform::lua::Function luafunc,
                          platform::lua::Table table);

    // Registrations this component holds on the update, late-update and fixed-update events.
    int m_added[3] = {0, 0, 0};
};

// Attaches a LuaBehaviour to `copy` and registers `table` with it (the asset bundle manager's LoadUIPrefab).
void AttachBehaviour(platform::SceneObject& copy, const platform::lua::Table& table, bool resumeUpdate);
// Attaches a behaviour without resumed per-frame calls that also holds the use of the panel's bundle, so
// destroying the panel gives that use back (the panel manager's panels).
void AttachPanelBehaviour(platform::SceneObject& panel, const platform::lua::Table& table,
                          const std::string& abName);

}  // namespace Corvix
