#pragma once
// The records of the resource update: one file to download (Uab), one verification request
// (PackDownloadSetting). The loaded-bundle record lives with the asset bundle manager.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

namespace Corvix {

// One file to download, or one entry of the built-in inventory. Read-only once built. A copy is a new
// engine object with the same values.
class Uab final : public platform::Object {
public:
    // An entry to download: from resPath + fileName into localPath + fileName. `md5` is the list's digest
    // of the file, which the downloaded body must match; empty when the entry was built without one.
    Uab(std::string resPath, std::string localPath, std::string fileName, int size, bool force,
        std::string md5 = {});
    // An entry of the built-in lists: both folders empty.
    Uab(std::string fileName, std::string md5, bool force, int size);
    Uab(const Uab& other);
    Uab& operator=(const Uab&) = delete;

    const std::string& ResPath() const { return resPath; }
    const std::string& LocalPath() const { return localPath; }
    const std::string& FileName() const { return fileName; }
    int FileSize() const { return size; }
    const std::string& MD5() const { return md5; }
    bool Force() const { return force; }

    static void Describe(platform::reflect::ClassBuilder<Uab>& c);

private:
    std::string resPath;
    std::string localPath;
    std::string fileName;
    int size = 0;
    std::string md5;
    bool force = false;
};

// The values of one verification request: one list (subPath) or one list per sub-folder (subPaths).
struct PackDownloadFields {
    std::string singleURL;
    std::string subPath;
    std::string dataPath;
    std::vector<std::string> subPaths;
    std::string md5File;
    std::string verifyKey;
    bool downloadInstantly = true;
    bool write_md5 = true;
    std::int64_t priority = -1;
    int retryTimes = 5;

    friend bool operator==(const PackDownloadFields&, const PackDownloadFields&) = default;
};

// One verification request of the scheduler, as scripts see it too (PackDownloadSetting). A copy is a
// new engine object with the same values; a default one is the blank request.
class PackDownloadSetting final : public platform::Object, public PackDownloadFields {
public:
    PackDownloadSetting() = default;
    explicit PackDownloadSetting(PackDownloadFields fields) : PackDownloadFields(std::move(fields)) {}
    PackDownloadSetting(const PackDownloadSetting& other) : platform::Object(), PackDownloadFields(other) {}
    PackDownloadSetting& operator=(const PackDownloadSetting& other) {
        PackDownloadFields::operator=(other);
        return *this;
    }
    friend bool operator==(const PackDownloadSetting& a, const PackDownloadSetting& b) {
        return static_cast<const PackDownloadFields&>(a) == static_cast<const PackDownloadFields&>(b);
    }

    static void Describe(platform::reflect::ClassBuilder<PackDownloadSetting>& c);
};

}  // namespace Corvix
