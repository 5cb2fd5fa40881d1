/*
 * Holds the process-wide store that owns assets by object id, and maps asset types to their index
 * names. Adopt puts an object in, and Destroy takes it out through Release.
 */
#include <unordered_map>

#include "platform/bundle/assets.h"
#include "platform/bundle/store.h"

namespace platform::bundle {
namespace {
// Indexed by the enum's value, so the order must match AssetType: "texture" is at 3, as is
// AssetType::Texture.
constexpr std::string_view kTypeNames[] = {"template", "sprite",        "sprite_atlas", "texture",
                                           "material", "shader",        "text",         "audio_clip",
                                           "font",     "skeleton_data", "manifest"};

std::unordered_map<ObjectId, std::unique_ptr<Object>>& Objects() {
    static std::unordered_map<ObjectId, std::unique_ptr<Object>> objects;
    return objects;
}
}  // namespace

namespace detail {
Object* Adopt(std::unique_ptr<Object> object) {
    // Taken before the move, because the id is still read from it and it is returned to the
    // caller.
    Object* raw = object.get();
    Objects().emplace(raw->Id(), std::move(object));
    return raw;
}

void Release(ObjectId id) {
    auto& objects = Objects();
    auto it = objects.find(id);
    // An id the store does not hold is ignored, so releasing twice is harmless.
    if (it == objects.end()) return;
    // Out of the map first, so a destructor that releases further objects sees a consistent store.
    std::unique_ptr<Object> doomed = std::move(it->second);
    objects.erase(it);
}
}  // namespace detail

std::string_view ToString(AssetType type) {
    return kTypeNames[static_cast<std::size_t>(type)];
}

// The match is exact and case-sensitive, so "audio_clip" gives position 7 and "Audio_Clip" gives
// nothing.
std::optional<AssetType> ParseAssetType(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
        if (kTypeNames[i] == text) return static_cast<AssetType>(i);
    return std::nullopt;
}

void Asset::Destroy(Handle<Object> asset) {
    if (asset) detail::Release(asset->Id());
}

}  // namespace platform::bundle
