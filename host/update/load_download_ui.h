#pragma once
// A small start-scene component that shows the download panel before any bundle is loaded.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/fwd.h"

namespace Corvix {

class LoadDownloadUI : public platform::Component {
public:
    static constexpr const char* kPanelName = "DownloadPanel";

    // Template objects set in the scene; the first is shown.
    std::vector<platform::Handle<platform::SceneObject>> templates;
    // The element under which the panel is placed.
    platform::Handle<platform::SceneObject> parent;

    static void Describe(platform::reflect::ClassBuilder<LoadDownloadUI>& c);

protected:
    // Places a copy of the first template under `parent` as "DownloadPanel". An empty list or a
    // destroyed template is logged and places nothing.
    void OnStart() override;
};

}  // namespace Corvix
