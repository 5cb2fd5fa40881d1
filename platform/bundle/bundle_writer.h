#pragma once
// Writes ".qab" bundles in the layout AssetBundle reads. The same assets always give the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle/assets.h"

namespace platform::bundle {

class BundleWriter {
public:
    // Adds an asset with its payload (the file's bytes or the JSON document the type expects). False, and
    // nothing added, for an unsafe name or a name already added with that type.
    bool Add(std::string name, AssetType type, std::vector<std::uint8_t> payload);
    // Writes the bundle to a temporary file beside the path and renames it into place. Entries are sorted
    // and time-stamped alike, so equal content gives equal bytes. False and the reason in error otherwise.
    bool Write(const std::filesystem::path& path, std::string& error) const;

private:
    struct Item {
        std::string name;
        AssetType type;
        std::vector<std::uint8_t> payload;
    };
    std::vector<Item> items_;
};

}  // namespace platform::bundle
