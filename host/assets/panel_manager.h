#pragma once
// The panel manager: creates each UI panel at most once from its own bundle, binds it to its Lua table
// through a behaviour bridge that also holds the use of the panel's bundle, and closes panels. A panel N is
// the template N + "Panel" + suffix in the bundle N lower-cased + ".qab" of the main manifest; the copy takes
// the template's name. Main thread only.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "host/startup/base.h"
#include "platform/core/scene_object.h"
#include "platform/lua/reference.h"

namespace Corvix {

class PanelManager : public Manager {
public:
    // Creates the panel `name` under `parent` unless it exists or is loading, then func(panel) once and
    // lets func go. "Download" reuses a child of `parent` that already has the template's name. A template
    // that cannot be loaded leaves the name loading: no callback, and later calls for it do nothing.
    void CreatePanel(std::string name, platform::SceneObject* parent, platform::lua::Table luaTable,
                     platform::lua::Function func = {}, std::string suffix = {});
    // Destroys the panel and forgets it; nothing for an unknown name.
    void ClosePanel(const std::string& name);
    // Destroys every panel and forgets them all; loads under way go on.
    void ClearPanels();
    // The panel recorded under `name`; nullptr when none is (or it was destroyed).
    platform::SceneObject* GetPanel(std::string_view name) const;

    static void Describe(platform::reflect::ClassBuilder<PanelManager>& c);

private:
    // Binds a new or reused panel, records it and hands it to func.
    void Adopt(const std::string& name, platform::SceneObject& panel, const platform::lua::Table& luaTable,
               platform::lua::Function& func);

    std::map<std::string, platform::Handle<platform::SceneObject>, std::less<>> panelList;
    std::set<std::string, std::less<>> loadingPanels;
};

}  // namespace Corvix
