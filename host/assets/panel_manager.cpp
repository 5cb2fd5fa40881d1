/*
 * Turns a panel name into one live panel in the scene. CreatePanel marks the name as loading and
 * asks the resource manager for the template; its callback copies the template, and Adopt binds
 * the copy to Lua, moves the name from loadingPanels to panelList and calls the script back.
 * Closing takes the record out before the object is destroyed.
 */
#include "host/assets/panel_manager.h"

#include <utility>

#include "host/assets/resource_manager.h"
#include "host/script/lua_behaviour.h"
#include "host/startup/util.h"
#include "platform/bundle/template.h"
#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/reflect/registry.h"

namespace Corvix {

namespace {

using platform::Handle;
using platform::SceneObject;

constexpr std::string_view kPanelSuffix = "Panel";
// The download screen may already stand in the start scene; it is adopted instead of loaded again.
constexpr std::string_view kDownloadPanel = "Download";
constexpr std::string_view kUiLayerName = "UI";
constexpr std::string_view kCreatedLine = "CreatePanel::>> ";

}  // namespace

void PanelManager::CreatePanel(std::string name, SceneObject* parent, platform::lua::Table luaTable,
                               platform::lua::Function func, std::string suffix) {
    if (panelList.contains(name) || loadingPanels.contains(name)) return;
    loadingPanels.insert(name);
    // For the name "Login" and the suffix "2" the template is "LoginPanel2", while the bundle
    // asked for below is "login".
    const std::string assetName = name + std::string(kPanelSuffix) + suffix;

    if (name == kDownloadPanel && parent) {
        // The parent check accepts a direct child only, so a panel of the same name deeper in the
        // tree is not adopted.
        if (SceneObject* existing = parent->FindChild(assetName); existing && existing->Parent() == parent) {
            Adopt(name, *existing, luaTable, func);
            return;
        }
    }
    auto* resources = ResManager<ResourceManager>();
    if (!resources) {
        Util::LogError("CreatePanel: no resource manager to load " + assetName);
        return;
    }
    // The load may finish later, so the parent is held by a handle, and hasParent tells "no parent
    // given" from "parent destroyed since", which both leave the handle empty. The lambda is
    // mutable because Adopt releases func.
    auto place = [this, name, assetName, parentHandle = Handle<SceneObject>(parent),
                  hasParent = parent != nullptr, luaTable = std::move(luaTable),
                  func = std::move(func)](const AssetList& assets) mutable {
        const auto prefab = assets.empty() ? Handle<platform::bundle::Template>()
                                           : assets.front().Cast<platform::bundle::Template>();
        if (!prefab) return;
        if (hasParent && !parentHandle) {
            // Nowhere to put it: forget the load so the panel can be asked for again.
            Util::LogError("CreatePanel: the parent of " + name + " was destroyed");
            loadingPanels.erase(name);
            return;
        }
        SceneObject* copy = platform::bundle::Instantiate(*prefab, nullptr);
        if (!copy) return;
        // Name and layer are set first, so the copy is complete when it joins its parent.
        copy->SetName(assetName);
        copy->SetLayer(platform::NameToLayer(kUiLayerName));
        copy->SetParent(parentHandle.Get());
        Adopt(name, *copy, luaTable, func);
        Util::Log(std::string(kCreatedLine) + name + " " + prefab->Name());
    };
    resources->LoadPrefab(platform::ToLower(name), assetName, std::move(place),
                          std::string(kDefaultManifest));
}

void PanelManager::Adopt(const std::string& name, SceneObject& panel, const platform::lua::Table& luaTable,
                         platform::lua::Function& func) {
    AttachPanelBehaviour(panel, luaTable, platform::ToLower(name));
    // Recorded before func runs, so the callback can already find or close the panel by name.
    panelList[name] = Handle<SceneObject>(&panel);
    loadingPanels.erase(name);
    if (!func) return;
    if (auto result = func.Call(Handle<platform::Object>(&panel)); !result)
        Util::LogError(result.Failure().Text());
    // Reached after a failed call too: func gets one call, whatever its outcome.
    func.Release();
}

void PanelManager::ClosePanel(const std::string& name) {
    const auto it = panelList.find(name);
    if (it == panelList.end()) return;
    // Copied because the erase destroys the map's own handle. The record goes before the object,
    // so clean-up code that asks for this name no longer finds it.
    const Handle<SceneObject> panel = it->second;
    panelList.erase(it);
    platform::Destroy(panel.Get());
}

void PanelManager::ClearPanels() {
    // Taken out first: a panel's clean-up may open or close panels.
    const auto panels = std::exchange(panelList, {});
    for (const auto& [name, panel] : panels) platform::Destroy(panel.Get());
}

SceneObject* PanelManager::GetPanel(std::string_view name) const {
    const auto it = panelList.find(name);
    return it == panelList.end() ? nullptr : it->second.Get();
}

void PanelManager::Describe(platform::reflect::ClassBuilder<PanelManager>& c) {
    using platform::reflect::Defaults;
    // The defaults fill the last two parameters, so scripts may leave out func and suffix.
    c.Name("Corvix.PanelManager")
        .Base<Manager>()
        .Method("CreatePanel", &PanelManager::CreatePanel, Defaults(platform::lua::Function(), std::string()))
        .Method("ClosePanel", &PanelManager::ClosePanel)
        .Method("ClearPanels", &PanelManager::ClearPanels);
}

}  // namespace Corvix
