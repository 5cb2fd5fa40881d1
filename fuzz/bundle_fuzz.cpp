// Bundles: the index and every payload decoder behind it. An input that starts as a zip archive opens as
// it is; any other input is parts split at "\n--\n", stored as the entries "corvix-index.json", "p1",
// "p2"... of a new archive, so the fuzzer reaches the index and the payloads without fighting checksums.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/bundle/bundle.h"

namespace {

using namespace platform::bundle;

constexpr AssetType kTypes[] = {
    AssetType::Template, AssetType::Sprite,       AssetType::SpriteAtlas, AssetType::Texture,
    AssetType::Material, AssetType::Shader,       AssetType::TextAsset,   AssetType::AudioClip,
    AssetType::Font,     AssetType::SkeletonData, AssetType::Manifest,
};

// A stored (uncompressed) zip archive holding the parts; empty when libzip refuses.
std::vector<std::uint8_t> Archive(const std::vector<std::string_view>& parts) {
    std::vector<std::uint8_t> bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) return bytes;
    zip_source_keep(target);
    if (zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error)) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string name = i == 0 ? std::string(kIndexEntry) : "p" + std::to_string(i);
            zip_source_t* part = zip_source_buffer(zip, parts[i].data(), parts[i].size(), 0);
            const zip_int64_t index = part ? zip_file_add(zip, name.c_str(), part, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                zip_source_free(part);
                continue;
            }
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (zip_close(zip) != 0) zip_discard(zip);
    }
    zip_stat_t stat;
    if (zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
        bytes.resize(stat.size);
        if (zip_source_read(target, bytes.data(), stat.size) != zip_int64_t(stat.size)) bytes.clear();
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = corvix_fuzz::AsText(data, size);
    std::vector<std::uint8_t> bytes = text.starts_with("PK\x03\x04")
                                          ? std::vector<std::uint8_t>(data, data + size)
                                          : Archive(corvix_fuzz::SplitParts(text, "\n--\n", 8));
    std::string error;
    const platform::Handle<AssetBundle> bundle =
        AssetBundle::OpenFromBytes(std::move(bytes), "fuzz.qab", &error);
    if (!bundle) return 0;
    for (const std::string& name : bundle->GetAllAssetNames()) {
        for (const AssetType type : kTypes) {
            if (bundle->Contains(name, type)) bundle->LoadAsset(name, type);
        }
    }
    // Sprites the index does not list are looked for in the atlases.
    bundle->LoadAsset("p1", AssetType::Sprite);
    bundle->Unload(true);
    return 0;
}
