/*
 * Lets scripts save a frame as a PNG below the run's data folder. Capture checks the name,
 * prepares the folder and queues the path with the current renderer, which writes the picture
 * during its next RenderFrame; RegisterClasses makes the class known to reflection.
 */
#include <system_error>

#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/reflect/registry.h"
#include "platform/render/render.h"

namespace platform::render {
namespace {
constexpr std::string_view kSnapshotFolder = "snapshots";
constexpr std::string_view kPngSuffix = ".png";
}  // namespace

bool Screenshot::Capture(std::string name) {
    Renderer* renderer = Renderer::Current();
    if (!renderer) {
        LogWarning("Screenshot.Capture: nothing is drawn in this run");
        return false;
    }
    // Scripts name a file below the data folder; they never pick a place of their own.
    if (!IsSafeRelativePath(name)) {
        LogWarning("Screenshot.Capture: unsafe snapshot name '" + name + "'");
        return false;
    }
    if (Application::PersistentDataPath().empty()) {
        LogWarning("Screenshot.Capture: the run has no data folder");
        return false;
    }
    // The suffix test is case-sensitive: "shot.png" stays, "shot" becomes "shot.png".
    if (!name.ends_with(kPngSuffix)) name += kPngSuffix;
    const std::filesystem::path file = Application::PersistentDataPath() / kSnapshotFolder / name;
    std::error_code ec;
    // A name may contain folders: "a/b" needs snapshots/a to exist before the write.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        LogError("Screenshot.Capture: cannot create " + file.parent_path().string() + ": " + ec.message());
        return false;
    }
    // True means the request is queued, not that the file has been written.
    renderer->RequestSnapshot(file);
    return true;
}

void Screenshot::Describe(reflect::ClassBuilder<Screenshot>& c) {
    c.Name("Render.Screenshot").StaticMethod("Capture", &Screenshot::Capture);
}

void RegisterClasses() {
    reflect::Register<Screenshot>();
}

}  // namespace platform::render
