/*
 * Keeps file digests between runs so that an unchanged file need not be hashed again. Load parses
 * the saved text into a local map and installs it whole or not at all; Find, Store and Forget work
 * on that map, and Save writes it back. The mutex guards the map and changed_, the flag that lets
 * Save skip needless writes, but it is not held during file access. Each saved line holds digest,
 * size, modification time, inode, change time and path, separated by tabs.
 */
#include "host/update/verify_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/startup/util.h"
#include "platform/core/log.h"

namespace Corvix {
namespace {

namespace fs = std::filesystem;

// The first line names the format; the last holds the MD5 of every byte before it, so a cut or changed
// file is told from a sound one.
constexpr std::string_view kHeader = "corvix verify cache 1\n";
constexpr std::string_view kTrailer = "end ";
constexpr std::size_t kDigestHex = 32;

// Widens the seconds before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
// 2000000005.
std::int64_t Nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileKey KeyOf(const struct stat& s) {
    return {std::uint64_t(s.st_size), Nanoseconds(s.st_mtim), std::uint64_t(s.st_ino),
            Nanoseconds(s.st_ctim)};
}

// The whole field must be used up: "12x", an empty field or a minus sign for an unsigned target is
// refused.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

bool IsDigest(std::string_view text) {
    return text.size() == kDigestHex && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Splits "a\tb\t...\tpath" into its first `count - 1` fields and the rest (the path may hold tabs).
bool SplitFields(std::string_view line, std::string_view* fields, std::size_t count) {
    // With a count of 6, five tabs are consumed and whatever follows is the path, further tabs
    // included.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[count - 1] = line;
    return !line.empty();
}

}  // namespace

std::optional<FileKey> ReadFileKey(const std::string& path) {
    struct stat s {};
    // Directories and devices are refused along with failed calls, so a key describes only a
    // regular file.
    if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
    return KeyOf(s);
}

std::optional<FileKey> ReadFileKey(int fd) {
    struct stat s {};
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
    return KeyOf(s);
}

VerifyCache::VerifyCache(std::string file) : file_(std::move(file)) {}

bool VerifyCache::Load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::map<std::string, Entry, std::less<>> entries;
    bool sound = text.starts_with(kHeader);
    const auto trailerAt = text.rfind(kTrailer);
    // The last "end " is the trailer even if a path contains that text, since hex digits cannot
    // spell it. Exactly 4 + 32 + 1 = 37 bytes must remain from there, so appended data fails as
    // well as missing data.
    sound = sound && trailerAt != std::string::npos && trailerAt >= kHeader.size() &&
            text.size() == trailerAt + kTrailer.size() + kDigestHex + 1 && text.back() == '\n' &&
            Util::md5(std::string_view(text).substr(0, trailerAt)) ==
                std::string_view(text).substr(trailerAt + kTrailer.size(), kDigestHex);
    std::string_view body = sound ? std::string_view(text).substr(kHeader.size(), trailerAt - kHeader.size())
                                  : std::string_view();
    // One malformed line condemns the whole file; entries parsed before it are discarded with the
    // local map.
    while (sound && !body.empty()) {
        const auto end = body.find('\n');
        if (end == std::string_view::npos) {
            sound = false;
            break;
        }
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        std::string_view f[6];
        Entry entry;
        sound = SplitFields(line, f, 6) && IsDigest(f[0]) && ParseNumber(f[1], entry.key.size) &&
                ParseNumber(f[2], entry.key.modifiedNs) && ParseNumber(f[3], entry.key.inode) &&
                ParseNumber(f[4], entry.key.changedNs);
        if (sound) {
            entry.md5 = std::string(f[0]);
            entries.insert_or_assign(std::string(f[5]), std::move(entry));
        }
    }
    // Taken only now, so Find and Store are not blocked while the file is read and parsed.
    std::lock_guard lock(mutex_);
    if (!sound) {
        platform::LogWarning("the verification cache " + file_ + " is damaged: every file is hashed again");
        entries_.clear();
        changed_ = true;  // rebuilt by the next save
        return false;
    }
    entries_ = std::move(entries);
    changed_ = false;
    return true;
}

bool VerifyCache::Save() {
    std::string text(kHeader);
    {
        std::lock_guard lock(mutex_);
        if (!changed_) return true;
        for (const auto& [path, entry] : entries_) {
            text += entry.md5;
            // The order must match the fields Load parses: size, modification time, inode, change
            // time.
            for (const auto number : {std::int64_t(entry.key.size), entry.key.modifiedNs,
                                      std::int64_t(entry.key.inode), entry.key.changedNs}) {
                text += '\t';
                text += std::to_string(number);
            }
            text += '\t';
            text += path;
            text += '\n';
        }
        // Cleared while the lock is still held, so a Store that comes during the writing raises it
        // again and the next Save picks that entry up.
        changed_ = false;
    }
    // The digest is computed before anything is appended, so it covers the header and all entry
    // lines but not the trailer, just as Load checks it.
    text += std::string(kTrailer) + Util::md5(text) + "\n";
    const std::string temp = file_ + ".tmp";
    bool written;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        // The flush brings write errors to light before the rename, and the end of the scope
        // closes the stream.
        written = bool(out.flush());
    }
    std::error_code ec;
    if (written) fs::rename(temp, file_, ec);
    if (!written || ec) {
        fs::remove(temp, ec);
        platform::LogWarning("cannot write the verification cache " + file_);
        std::lock_guard lock(mutex_);
        // The snapshot did not reach the disk, so the next Save has to try again.
        changed_ = true;
        return false;
    }
    return true;
}

std::optional<std::string> VerifyCache::Find(const std::string& path, const FileKey& key) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    // A stale entry is left in place here; Store replaces or drops it after the new hashing.
    if (found == entries_.end() || found->second.key != key) return std::nullopt;
    return found->second.md5;
}

void VerifyCache::Store(const std::string& path, const FileKey& key, std::string md5,
                        std::chrono::system_clock::time_point hashedAt) {
    // The later stamp counts, as either one may mark the latest change.
    const std::int64_t youngest = std::max(key.modifiedNs, key.changedNs);
    // Both stamps must be whole seconds for the longer window. Stamps of 10.0 s hashed at 11.5 s
    // are 1.5 s old and fall short of 2 s; a change time of 10.25 s would need only 100 ms.
    const bool coarse = key.modifiedNs % 1'000'000'000 == 0 && key.changedNs % 1'000'000'000 == 0;
    const std::int64_t window = coarse ? std::chrono::nanoseconds(kCoarseRacyWindow).count()
                                       : std::chrono::nanoseconds(kRacyWindow).count();
    const std::int64_t at =
        std::chrono::duration_cast<std::chrono::nanoseconds>(hashedAt.time_since_epoch()).count();
    // A stamp later than the hashing time gives a negative age and is refused too. A line break in
    // the path would split its line in the saved file.
    const bool trusted = at - youngest >= window && IsDigest(md5) && path.find('\n') == std::string::npos;
    std::lock_guard lock(mutex_);
    if (!trusted) {
        // The old digest goes as well, and the flag rises only if there was one to remove.
        changed_ |= entries_.erase(path) > 0;
        return;
    }
    auto& entry = entries_[path];
    // Storing the same facts again leaves the flag alone and spares a write. A newly created entry
    // has an empty digest, so it never matches here.
    if (entry.key == key && entry.md5 == md5) return;
    entry = {key, std::move(md5)};
    changed_ = true;
}

void VerifyCache::Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found == entries_.end()) return;
    entries_.erase(found);
    changed_ = true;
}

std::size_t VerifyCache::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace Corvix
