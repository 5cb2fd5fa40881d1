#pragma once
// The verification cache: the MD5 of each local file the verification hashed, keyed by what the file
// system says about the file (path, size, modification time in nanoseconds, inode, change time). A file
// whose key is unchanged is not read again; any change of the key re-hashes it. The change time cannot be
// set by programs and moves with every write, so a same-size rewrite changes the key as long as the file
// system keeps stamps finer than the time between two writes. A digest taken while the file's stamps were
// younger than RacyWindow is never stored: a write in the same clock tick could still come.
//
// Kept as one text file in the data folder, written atomically (temporary file beside it, then rename); a
// file that is damaged, cut short or of another format is ignored, and the next save rebuilds it.
// Find and Store may be called from any thread; Load and Save from one thread at a time.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Corvix {

// What the file system says about a file; equal keys mean the cache trusts the content is unchanged.
struct FileKey {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // since the epoch
    std::uint64_t inode = 0;
    std::int64_t changedNs = 0;  // since the epoch
    bool operator==(const FileKey&) const = default;
};

// The key of a regular file, or nothing when `path` is missing or no regular file.
std::optional<FileKey> ReadFileKey(const std::string& path);
// The key of an open regular file, or nothing when it cannot be read.
std::optional<FileKey> ReadFileKey(int fd);

class VerifyCache {
public:
    // The cache's file name inside the data folder.
    static constexpr std::string_view kFileName = "verify_cache.txt";
    // Stamps younger than this (at the time of hashing) may still be shared by a later write.
    static constexpr std::chrono::milliseconds kRacyWindow{100};
    // Whole-second stamps may come from a file system without finer ones: trusted only once this old.
    static constexpr std::chrono::seconds kCoarseRacyWindow{2};

    // An empty cache that saves into `file`.
    explicit VerifyCache(std::string file);

    // Reads the file; a missing or damaged one leaves the cache empty (false, with a log line when
    // damaged). Call from the main thread.
    bool Load();
    // Writes the file when anything changed since the last load or save: false (logged) when it cannot
    // be written, the old file then stays.
    bool Save();

    // The digest stored for `path` under exactly this key; nothing otherwise.
    std::optional<std::string> Find(const std::string& path, const FileKey& key) const;
    // Stores the digest of `path` read under `key`, taken at `hashedAt`, unless the key is too young to be
    // trusted (then any stored digest of the path is dropped).
    void Store(const std::string& path, const FileKey& key, std::string md5,
               std::chrono::system_clock::time_point hashedAt);
    // Drops what is stored for `path` (the file is gone).
    void Forget(const std::string& path);

    std::size_t Size() const;
    const std::string& File() const { return file_; }

private:
    struct Entry {
        FileKey key;
        std::string md5;
    };
    std::string file_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    bool changed_ = false;
};

}  // namespace Corvix
