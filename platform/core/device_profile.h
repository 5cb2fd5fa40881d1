#pragma once
// The device profile: every application and device fact the host reads, loaded from a JSON file given
// on the command line. A key left out keeps the desktop default; docs/device-profile.md lists the keys.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// How the device reaches the network.
enum class Reachability { None, Carrier, Wifi };

// "none", "carrier" or "wifi": the profile's spelling.
std::string_view ToString(Reachability reachability);
// The value for "none", "carrier" or "wifi"; nothing for any other text.
std::optional<Reachability> ParseReachability(std::string_view text);

// A default-constructed profile is the desktop default.
struct DeviceProfile {
    std::string platform = "Android";
    std::string osDescription = "Android OS 13 / API-33 (TQ3A)";
    std::string deviceModel = "Corvix Desktop";
    std::string processor = "x86-64 desktop processor";
    std::string deviceUniqueIdentifier = "corvix-desktop-0000000000000000";
    bool is64Bit = true;
    int screenWidth = 1080;
    int screenHeight = 1920;
    float dpi = 420.f;
    float xdpi = 420.f;
    float ydpi = 420.f;
    Reachability reachability = Reachability::Wifi;
    std::string language = "English";
    std::string appVersion = "1.0.0";
    std::string bundleIdentifier = "com.corvix.desktop";
    // Empty means "not given here": the command line's folder flags decide.
    std::filesystem::path persistentDataPath;
    std::filesystem::path contentPath;
    std::filesystem::path appDataPath;

    friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

// Why a profile could not be loaded: one line naming the file and the problem.
struct ProfileError {
    std::string message;
};

using ProfileResult = std::variant<DeviceProfile, ProfileError>;

// Parses profile text over the desktop defaults. `sourceName` names the text in error messages. Any
// problem (bad JSON with line and column, a top level that is not an object, an unknown key, a value of
// the wrong type or out of range, an unknown reachability) gives an error and no profile at all.
// Folder values are taken as written.
ProfileResult ParseDeviceProfile(std::string_view text, std::string_view sourceName);

// Reads and parses a profile file. A relative folder value is resolved against the file's own folder,
// so a profile can sit beside its content. A file that cannot be read is an error naming it.
ProfileResult LoadDeviceProfile(const std::filesystem::path& file);

}  // namespace platform
