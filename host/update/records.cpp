/*
 * Builds the update's two record types and describes them to the class registry. Both Uab
 * constructors and the copy constructor fill the same six members, and its getters are what gets
 * registered, so scripts see properties; PackDownloadSetting exposes its data directly as fields.
 */
#include "host/update/records.h"

#include "platform/reflect/registry.h"

namespace Corvix {

Uab::Uab(std::string resPath, std::string localPath, std::string fileName, int size, bool force,
         std::string md5)
    : resPath(std::move(resPath)),
      localPath(std::move(localPath)),
      fileName(std::move(fileName)),
      size(size),
      md5(std::move(md5)),
      force(force) {}

Uab::Uab(std::string fileName, std::string md5, bool force, int size)
    : fileName(std::move(fileName)), size(size), md5(std::move(md5)), force(force) {}

// The base is default-constructed rather than copied, so the new object shares only the values
// with `other`, not its engine identity.
Uab::Uab(const Uab& other)
    : platform::Object(),
      resPath(other.resPath),
      localPath(other.localPath),
      fileName(other.fileName),
      size(other.size),
      md5(other.md5),
      force(other.force) {}

void Uab::Describe(platform::reflect::ClassBuilder<Uab>& c) {
    // The five-argument form leaves out the digest, so an entry built through it has an empty MD5.
    c.Name("Corvix.Uab")
        .Constructor<std::string, std::string, std::string, int, bool>()
        .Constructor<std::string, std::string, bool, int>()
        .Property("ResPath", &Uab::ResPath)
        .Property("LocalPath", &Uab::LocalPath)
        .Property("FileName", &Uab::FileName)
        .Property("FileSize", &Uab::FileSize)
        .Property("MD5", &Uab::MD5)
        .Property("Force", &Uab::Force)
        .ToText([](const Uab& uab) {
            return uab.FileName() + " (" + std::to_string(uab.FileSize()) + " bytes)";
        });
}

void PackDownloadSetting::Describe(platform::reflect::ClassBuilder<PackDownloadSetting>& c) {
    using S = PackDownloadSetting;
    // These fields come from PackDownloadFields; one added there also needs a line here before
    // scripts can see it.
    c.Name("PackDownloadSetting")
        .Constructor<>()
        .Field("singleURL", &S::singleURL)
        .Field("subPath", &S::subPath)
        .Field("dataPath", &S::dataPath)
        .Field("subPaths", &S::subPaths)
        .Field("md5File", &S::md5File)
        .Field("verifyKey", &S::verifyKey)
        .Field("downloadInstantly", &S::downloadInstantly)
        .Field("write_md5", &S::write_md5)
        .Field("priority", &S::priority)
        .Field("retryTimes", &S::retryTimes);
}

}  // namespace Corvix
