#pragma once
// Zip archives of files and folders (deflate, level 6), and their extraction.
//
// Failures are reported as false plus one error line on the engine's log stream, prefixed with the
// operation that failed ("[ZipUtility.ZipFile]: ", "[ZipUtility.ZipDirectory]: ",
// "[ZipUtility.UnzipFile]: "). Passwords are never logged.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace Corvix {

// What one extraction may unpack, so that a small archive (a zip bomb) cannot fill the disk.
struct UnzipLimits {
    std::uint64_t entryBytes = 256u << 20;  // one file entry
    std::uint64_t totalBytes = 1u << 30;    // every file entry together
};

class ZipUtility {
public:
    ZipUtility() = delete;

    // Told about each entry of Zip. The defaults add everything and ignore the notices.
    class ZipCallback {
    public:
        virtual ~ZipCallback() = default;
        // Asked before an entry is added; false leaves it out (for a folder, with everything below it).
        virtual bool OnPreZip(std::string_view /*entryName*/) { return true; }
        // Told after an entry was added.
        virtual void OnPostZip(std::string_view /*entryName*/) {}
        // Told the result of the whole operation.
        virtual void OnZipFinished(bool /*result*/) {}
    };

    // Told about each entry of an unzip. The defaults extract everything and ignore the notices.
    class UnzipCallback {
    public:
        virtual ~UnzipCallback() = default;
        // Asked before an entry is extracted; false skips it.
        virtual bool OnPreUnzip(std::string_view /*entryName*/) { return true; }
        // Told after an entry was written.
        virtual void OnPostUnzip(std::string_view /*entryName*/) {}
        // Told the result of the whole operation.
        virtual void OnUnzipFinished(bool /*result*/) {}
    };

    // Writes the archive `outputPathName` from the paths, in order. A folder is added with everything
    // below it, entry names relative to the folder's parent ("logs/", "logs/a.txt"); a file is added as
    // "/" + its name. Entries are stamped with the current local time; a non-empty password encrypts
    // them (AES-256). Returns true once the archive is complete under its final name. A path that is
    // neither a file nor a folder, or one that fails to be added, gives false and leaves any earlier
    // archive under that name as it was: the archive is written to a temporary name first.
    static bool Zip(const std::vector<std::string>& paths, const std::string& outputPathName,
                    const std::string& password = {}, ZipCallback* callback = nullptr);

    // Extracts an archive (a file, a stream, or bytes in memory) into `outputPath`, creating it. Folder
    // entries become folders; file entries are written in 1024-byte chunks to a temporary name and
    // renamed when complete. An entry whose name is empty or absolute, contains ".." or a backslash, or
    // would land outside `outputPath` (through a link, say), a link entry, and an entry that declares or
    // unpacks to more than `limits.entryBytes` (or more than it declares) are refused with an error line
    // naming the reason (and the limit), and nothing is left of them; the others are still extracted. An
    // archive whose entries declare more than `limits.totalBytes` together is refused whole before
    // anything is written, with the limit in the error. A NUL inside a stored name reaches us as a space
    // (the archive library's doing), so it can never cut a name short. True when every entry not
    // skipped by the callback was written.
    static bool UnzipFile(const std::string& filePathName, const std::string& outputPath,
                          const std::string& password = {}, UnzipCallback* callback = nullptr,
                          const UnzipLimits& limits = {});
    static bool UnzipFile(std::istream& stream, const std::string& outputPath,
                          const std::string& password = {}, UnzipCallback* callback = nullptr,
                          const UnzipLimits& limits = {});
    static bool UnzipFile(const std::vector<std::uint8_t>& bytes, const std::string& outputPath,
                          const std::string& password = {}, UnzipCallback* callback = nullptr,
                          const UnzipLimits& limits = {});
};

}  // namespace Corvix
