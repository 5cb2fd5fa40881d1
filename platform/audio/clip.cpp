#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"

namespace platform::audio {
namespace {
// Built-in resources sit beside the bundles, in this folder of the content folder.
constexpr std::string_view kResourcesFolder = "Resources";
constexpr std::string_view kExtensions[] = {"", ".wav", ".ogg"};
}  // namespace

Handle<AudioClip> LoadBuiltInClip(std::string_view path) {
    if (!platform::IsSafeRelativePath(path)) {
        LogError("LoadBuiltInClip: refused path \"" + std::string(path) + "\"");
        return {};
    }
    const std::filesystem::path base = Application::ContentPath() / kResourcesFolder;
    for (std::string_view extension : kExtensions) {
        const std::filesystem::path file = base / (std::string(path) + std::string(extension));
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            LogError("LoadBuiltInClip: cannot read \"" + file.string() + "\"");
            return {};
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return bundle::DecodeAudioClip(bytes, file.stem().string());
    }
    LogWarning("LoadBuiltInClip: no sound at \"" + std::string(path) + "\"");
    return {};
}

}  // namespace platform::audio
