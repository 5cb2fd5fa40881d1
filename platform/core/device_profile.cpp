/*
 * Turns JSON text into a DeviceProfile or into one line saying what is wrong with it. The kKeys
 * table pairs each key with a pointer to member, and the type of that pointer picks the check that
 * Assign applies before storing the value. LoadDeviceProfile adds the file side: it reads the
 * text, has ParseDeviceProfile parse it, and then ties relative folders to the profile's own
 * location.
 */
#include "platform/core/device_profile.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/config_file.h"

namespace platform {

namespace {

using Json = nlohmann::json;
using Member = std::variant<std::string DeviceProfile::*, bool DeviceProfile::*, int DeviceProfile::*,
                            float DeviceProfile::*, Reachability DeviceProfile::*,
                            std::filesystem::path DeviceProfile::*>;

// One row of the key table. A new key of a type already in Member needs only a field and a row; a
// new type also needs an alternative in Member and an overload in Assign's visitor.
struct Key {
    std::string_view name;
    Member member;
};

// Every key a profile may hold; the documentation in docs/device-profile.md follows this list.
const Key kKeys[] = {
    {"platform", &DeviceProfile::platform},
    {"osDescription", &DeviceProfile::osDescription},
    {"deviceModel", &DeviceProfile::deviceModel},
    {"processor", &DeviceProfile::processor},
    {"deviceUniqueIdentifier", &DeviceProfile::deviceUniqueIdentifier},
    {"is64Bit", &DeviceProfile::is64Bit},
    {"screenWidth", &DeviceProfile::screenWidth},
    {"screenHeight", &DeviceProfile::screenHeight},
    {"dpi", &DeviceProfile::dpi},
    {"xdpi", &DeviceProfile::xdpi},
    {"ydpi", &DeviceProfile::ydpi},
    {"reachability", &DeviceProfile::reachability},
    {"language", &DeviceProfile::language},
    {"appVersion", &DeviceProfile::appVersion},
    {"bundleIdentifier", &DeviceProfile::bundleIdentifier},
    {"persistentDataPath", &DeviceProfile::persistentDataPath},
    {"contentPath", &DeviceProfile::contentPath},
    {"appDataPath", &DeviceProfile::appDataPath},
};

// Stores the value into the member; on a wrong value returns what the key must be.
std::optional<std::string> Assign(DeviceProfile& profile, const Member& member, const Json& value) {
    // One overload per alternative of Member; std::visit does not compile if one is missing. Each
    // checks the JSON type before get, which would otherwise throw on a mismatch, and leaves the
    // field alone when it refuses.
    struct Visitor {
        DeviceProfile& profile;
        const Json& value;

        std::optional<std::string> operator()(std::string DeviceProfile::*m) const {
            if (!value.is_string()) return "a string";
            profile.*m = value.get<std::string>();
            return std::nullopt;
        }
        std::optional<std::string> operator()(bool DeviceProfile::*m) const {
            // The numbers 0 and 1 and the string "true" are refused; only the JSON literals pass.
            if (!value.is_boolean()) return "true or false";
            profile.*m = value.get<bool>();
            return std::nullopt;
        }
        std::optional<std::string> operator()(int DeviceProfile::*m) const {
            // The parser keeps every non-negative integer as unsigned and only negative ones as signed.
            if (!value.is_number_unsigned()) return "a positive integer";
            const auto n = value.get<std::uint64_t>();
            // The range is checked at 64 bits, before narrowing: 4294967297 is above 2147483647
            // and is refused here, where a plain cast to int would give 1.
            if (n == 0 || n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                return "a positive integer";
            }
            profile.*m = static_cast<int>(n);
            return std::nullopt;
        }
        std::optional<std::string> operator()(float DeviceProfile::*m) const {
            // Integers and fractions both pass, so 420 and 420.5 are equally good.
            if (!value.is_number()) return "a positive number";
            const double n = value.get<double>();
            // The upper limit is tested as a double, before the cast: 1e39 fits a double but not a
            // float and is refused.
            if (!(n > 0) || n > std::numeric_limits<float>::max()) return "a positive number";
            profile.*m = static_cast<float>(n);
            return std::nullopt;
        }
        std::optional<std::string> operator()(Reachability DeviceProfile::*m) const {
            // A value that is not a string and a string that is not a known word both end up as
            // nullopt and share one message. The match is exact, so "WiFi" is refused.
            const std::optional<Reachability> r =
                value.is_string() ? ParseReachability(value.get<std::string>()) : std::nullopt;
            if (!r) return R"("wifi", "carrier" or "none")";
            profile.*m = *r;
            return std::nullopt;
        }
        std::optional<std::string> operator()(std::filesystem::path DeviceProfile::*m) const {
            if (!value.is_string()) return "a folder path string";
            const std::string text = value.get<std::string>();
            // A NUL would silently cut the path short when it reaches the file system.
            if (text.find('\0') != std::string::npos) return "a folder path without NUL characters";
            profile.*m = text;
            return std::nullopt;
        }
    };
    return std::visit(Visitor{profile, value}, member);
}

// Words a refused value for an error message. dump quotes and escapes strings, so a line break
// inside one shows as \n and the message stays on one line. Arrays, objects and null are named by
// type only, which keeps a large value out of the message.
std::string Describe(const Json& value) {
    if (value.is_string()) return "the string " + value.dump();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return std::string("a value of type ") + value.type_name();
}

ProfileError Fail(std::string_view source, std::string_view problem) {
    return ProfileError{std::string(source) + ": " + std::string(problem)};
}

}  // namespace

std::string_view ToString(Reachability reachability) {
    switch (reachability) {
        case Reachability::None:
            return "none";
        case Reachability::Carrier:
            return "carrier";
        case Reachability::Wifi:
            return "wifi";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "none";
}

std::optional<Reachability> ParseReachability(std::string_view text) {
    // Searches through ToString, so the spellings live in one place. A new enumerator must be
    // added to this list as well as to the switch, or its word will not parse.
    for (Reachability r : {Reachability::None, Reachability::Carrier, Reachability::Wifi}) {
        if (ToString(r) == text) return r;
    }
    return std::nullopt;
}

ProfileResult ParseDeviceProfile(std::string_view text, std::string_view sourceName) {
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return Fail(sourceName, JsonReadError(text, e));
    }
    if (!root.is_object())
        return Fail(sourceName, "the profile must be a JSON object, not " + Describe(root));

    DeviceProfile profile;
    // The JSON object iterates in sorted key order, so with several bad keys the one reported is
    // the first by name, not the first in the text. A key written twice arrives once, with its
    // last value.
    for (const auto& [name, value] : root.items()) {
        const Key* key = nullptr;
        for (const Key& k : kKeys) {
            if (k.name == name) key = &k;
        }
        if (!key) return Fail(sourceName, "unknown key \"" + name + "\"");
        // Assign returns only the expected kind; the whole line is put together here. For "dpi":
        // "420" it reads: key "dpi" must be a positive number, not the string "420".
        if (auto expected = Assign(profile, key->member, value)) {
            return Fail(sourceName, "key \"" + name + "\" must be " + *expected + ", not " + Describe(value));
        }
    }
    return profile;
}

ProfileResult LoadDeviceProfile(const std::filesystem::path& file) {
    std::string text;
    if (auto problem = ReadConfigFile(file, text)) return Fail(file.string(), *problem);

    ProfileResult result = ParseDeviceProfile(text, file.string());
    if (auto* profile = std::get_if<DeviceProfile>(&result)) {
        // With the file profiles/phone.json, the folder "data" becomes profiles/data. A bare file
        // name has an empty parent, so "data" then stays relative to the working directory.
        const std::filesystem::path base = file.parent_path();
        for (auto* folder : {&profile->persistentDataPath, &profile->contentPath, &profile->appDataPath}) {
            // An empty path also counts as relative, so it is tested first; joining it would turn
            // "not given" into the profile's own folder.
            if (!folder->empty() && folder->is_relative()) *folder = base / *folder;
        }
    }
    return result;
}

}  // namespace platform
