/*
 * Adds the first download panel template under the configured parent when the component starts.
 */
#include "host/update/load_download_ui.h"

#include "host/assets/ui_interface.h"
#include "host/startup/util.h"
#include "platform/reflect/registry.h"

namespace Corvix {

void LoadDownloadUI::OnStart() {
    // The empty test must come first, since front() on an empty vector is undefined; the second
    // catches an unset slot.
    if (templates.empty() || !templates.front()) {
        Util::LogError("LoadDownloadUI: no download panel template is set");
        return;
    }
    UIInterface::AddChild(parent.Get(), templates.front().Get(), kPanelName);
}

void LoadDownloadUI::Describe(platform::reflect::ClassBuilder<LoadDownloadUI>& c) {
    c.Name("Corvix.LoadDownloadUI")
        .Field("templates", &LoadDownloadUI::templates)
        .Field("parent", &LoadDownloadUI::parent);
}

}  // namespace Corvix
