/*
 * Collects assets in memory and turns them into one zip archive with a JSON index as its first
 * entry. Add only files items away; Write sorts them, names an entry for each, builds the index
 * and then feeds index and payloads through AddEntry into a temporary archive. Payloads are not
 * copied for libzip, which reads them when zip_close runs, so they have to stay put until then.
 */
#include "platform/bundle/bundle_writer.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/bundle/bundle.h"
#include "platform/core/path_safety.h"

namespace platform::bundle {
namespace {
// 1980-01-01 00:00, the earliest time a zip entry can carry.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

// On failure the archive stays open with its earlier entries, so the caller has to discard it.
bool AddEntry(zip_t* zip, const std::string& entry, const void* data, std::size_t size, std::string& error) {
    zip_source_t* source = zip_source_buffer(zip, data, size, 0);
    if (!source) {
        error = zip_strerror(zip);
        return false;
    }
    const zip_int64_t index = zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when zip_file_add succeeds, so a refused one is
        // freed here.
        zip_source_free(source);
        error = zip_strerror(zip);
        return false;
    }
    // The upper 16 bits of the attributes hold the Unix mode: 0100644 is a regular file, writable
    // by its owner and readable by everyone.
    if (zip_file_set_dostime(zip, zip_uint64_t(index), kDosTime, kDosDate, 0) != 0 ||
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
        error = zip_strerror(zip);
        return false;
    }
    return true;
}
}  // namespace

bool BundleWriter::Add(std::string name, AssetType type, std::vector<std::uint8_t> payload) {
    if (!platform::IsSafeRelativePath(name)) return false;
    for (const auto& item : items_)
        if (item.type == type && item.name == name) return false;
    items_.push_back({std::move(name), type, std::move(payload)});
    return true;
}

bool BundleWriter::Write(const std::filesystem::path& path, std::string& error) const {
    std::vector<const Item*> order;
    for (const auto& item : items_) order.push_back(&item);
    // Add keeps each pair of type and name unique, so this order does not depend on the order of
    // the Add calls.
    std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
        return std::pair(a->type, a->name) < std::pair(b->type, b->name);
    });
    nlohmann::json assets = nlohmann::json::array();
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Entry names are generated, never taken from asset names, so no name can shape the archive.
        entries.push_back("assets/" + std::to_string(i));
        assets.push_back(
            {{"name", order[i]->name}, {"type", ToString(order[i]->type)}, {"entry", entries.back()}});
    }
    const std::string index =
        nlohmann::json{{"format", "corvix-bundle"}, {"version", kIndexVersion}, {"assets", assets}}.dump(1) +
        "\n";

    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    // ZIP_EXCL refuses an existing file, so a leftover under the same process id has to go first.
    std::filesystem::remove(temp, ec);
    int code = 0;
    zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!zip) {
        error = "cannot create " + temp.string();
        return false;
    }
    bool ok = AddEntry(zip, std::string(kIndexEntry), index.data(), index.size(), error);
    for (std::size_t i = 0; ok && i < order.size(); ++i)
        ok = AddEntry(zip, entries[i], order[i]->payload.data(), order[i]->payload.size(), error);
    if (!ok) {
        zip_discard(zip);
        std::filesystem::remove(temp, ec);
        return false;
    }
    // zip_close does the actual writing; when it fails the handle stays open, so its message is
    // read before zip_discard frees it.
    if (zip_close(zip) != 0) {
        error = std::string("cannot write ") + temp.string() + ": " + zip_strerror(zip);
        zip_discard(zip);
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot rename into " + path.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace platform::bundle
