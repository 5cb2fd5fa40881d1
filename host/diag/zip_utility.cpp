/*
 * Packs files and folders into a zip archive and unpacks one again, using libzip. Packing goes
 * through ZipPaths, where an ArchiveWriter registers the entries and closing the archive then
 * reads the files and writes the result. The unpacking overloads each open an archive from a file
 * or from memory and hand it to ExtractArchive, where an ArchiveReader first adds up the declared
 * sizes and then checks and writes entry by entry. Failures are logged where they occur and travel
 * up as false, and the optional callback hears of each entry and, last, of the result.
 */
#include "host/diag/zip_utility.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/core/log.h"

namespace Corvix {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kZipError = "[ZipUtility.Zip]: ";
constexpr std::string_view kZipFileError = "[ZipUtility.ZipFile]: ";
constexpr std::string_view kZipDirectoryError = "[ZipUtility.ZipDirectory]: ";
constexpr std::string_view kUnzipFileError = "[ZipUtility.UnzipFile]: ";
constexpr zip_uint32_t kDeflateLevel = 6;
constexpr std::size_t kChunkSize = 1024;

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// Discarded unless closed explicitly, so an unfinished archive never reaches the disk.
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

void Fail(std::string_view prefix, std::string_view text) {
    platform::LogError(std::string(prefix) + std::string(text));
}

// A failed zip_open leaves only a number and no archive to ask, so the number is wrapped in an
// error object. The text is copied before zip_error_fini, which frees the string.
std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// --- Zip ---

class ArchiveWriter {
public:
    // The password is kept by reference and the archive by plain pointer, so both must outlive the
    // writer. The time is taken once, giving the entries of one archive the same stamp.
    ArchiveWriter(zip_t* archive, const std::string& password, ZipUtility::ZipCallback* callback)
        : archive_(archive), password_(password), callback_(callback), now_(std::time(nullptr)) {}

    bool AddFile(const fs::path& file, const std::string& entryName) {
        // An entry declined by the callback counts as success, so packing goes on without it.
        if (callback_ && !callback_->OnPreZip(entryName)) return true;
        // The archive reads its files only when it is closed; open it now so a missing or unreadable
        // file is reported against its own path.
        if (std::FILE* probe = std::fopen(file.c_str(), "rb")) {
            std::fclose(probe);
        } else {
            Fail(kZipFileError, file.string() + ": " + std::strerror(errno));
            return false;
        }
        zip_source_t* source = zip_source_file(archive_, file.c_str(), 0, -1);  // -1: to the end
        // A missing source and a refused add both give -1. An entry name already in the archive is
        // refused too, since the overwrite flag is not passed.
        const zip_int64_t index =
            source ? zip_file_add(archive_, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; until then it has to
            // be freed here.
            if (source) zip_source_free(source);
            Fail(kZipFileError, file.string() + ": " + zip_strerror(archive_));
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // The time set is that of the packing, not the file's own. Encryption is set only for a
        // non-empty password.
        if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
            zip_file_set_mtime(archive_, i, now_, 0) != 0 ||
            (!password_.empty() &&
             zip_file_set_encryption(archive_, i, ZIP_EM_AES_256, password_.c_str()) != 0)) {
            Fail(kZipFileError, file.string() + ": " + zip_strerror(archive_));
            return false;
        }
        // The entry is registered at this point, but its content is read only when the archive is
        // closed.
        if (callback_) callback_->OnPostZip(entryName);
        return true;
    }

    // `entryName` is the folder's entry without its trailing "/".
    bool AddDirectory(const fs::path& folder, const std::string& entryName) {
        // A folder entry is marked by its trailing slash: "logs" becomes "logs/", which is also
        // the prefix of the names below it.
        const std::string folderEntry = entryName + "/";
        // Declining a folder leaves out everything below it as well.
        if (callback_ && !callback_->OnPreZip(folderEntry)) return true;

        std::error_code ec;
        std::vector<fs::directory_entry> files, folders;
        // A failed open or increment turns the iterator into the end, so the loop stops and the
        // test of ec after it tells a read error from a finished listing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            // Linked folders are not followed: a link to an ancestor would never end.
            if (it->is_symlink(ec) && it->is_directory(ec)) continue;
            // is_directory and is_regular_file look through links, so a link to a file is packed
            // as that file. Pipes, sockets and the like get no entry.
            if (it->is_directory(ec)) {
                folders.push_back(*it);
            } else if (it->is_regular_file(ec)) {
                files.push_back(*it);
            }
        }
        if (ec) {
            Fail(kZipDirectoryError, folder.string() + ": " + ec.message());
            return false;
        }
        // The folder gets an entry of its own, so an empty folder is kept in the archive too.
        const zip_int64_t index = zip_dir_add(archive_, folderEntry.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), now_, 0) != 0) {
            Fail(kZipDirectoryError, folder.string() + ": " + zip_strerror(archive_));
            return false;
        }
        if (callback_) callback_->OnPostZip(folderEntry);

        // Sorted, so the same tree always gives the same archive.
        auto byName = [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return a.path() < b.path();
        };
        std::sort(files.begin(), files.end(), byName);
        std::sort(folders.begin(), folders.end(), byName);
        // Files of a folder come before its subfolders. In "logs/" the file "a.txt" becomes
        // "logs/a.txt", while the subfolder "old" is passed as "logs/old" and gets its slash in
        // the nested call.
        for (const auto& f : files) {
            if (!AddFile(f.path(), folderEntry + f.path().filename().string())) return false;
        }
        for (const auto& d : folders) {
            if (!AddDirectory(d.path(), folderEntry + d.path().filename().string())) return false;
        }
        return true;
    }

private:
    zip_t* archive_;
    const std::string& password_;
    ZipUtility::ZipCallback* callback_;
    std::time_t now_;
};

// The archive library writes nothing for an archive without entries, so that one is written here:
// the end-of-central-directory record alone, through a temporary name like every other archive.
bool WriteEmptyArchive(const fs::path& output) {
    // Only four bytes are given; the language sets the other 18 to zero.
    static const unsigned char kEmpty[22] = {'P', 'K', 5, 6};
    const fs::path temporary = output.string() + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    const bool written = f && std::fwrite(kEmpty, 1, sizeof kEmpty, f) == sizeof kEmpty;
    // Closing flushes the buffered bytes, so a full disk may show only here. The file is closed
    // even when the write failed.
    const bool closed = f && std::fclose(f) == 0;
    std::error_code ec;
    // The rename waits for both results, so an incomplete file never takes the final name.
    if (written && closed) fs::rename(temporary, output, ec);
    if (!written || !closed || ec) {
        Fail(kZipError, output.string() + ": " + (ec ? ec.message() : std::string(std::strerror(errno))));
        // The error text has been logged by now, so ec can be reused for the clean-up.
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Stops at the first path that cannot be added. The archive is then discarded unwritten, so a file
// already at the output path stays as it was.
bool ZipPaths(const std::vector<std::string>& paths, const std::string& outputPathName,
              const std::string& password, ZipUtility::ZipCallback* callback) {
    int code = 0;
    // The library writes the archive to a temporary file beside the target and renames it into place
    // on close, so the final name only ever holds a complete archive.
    Archive archive(zip_open(outputPathName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        Fail(kZipError, outputPathName + ": " + ErrorText(code));
        return false;
    }
    ArchiveWriter writer(archive.get(), password, callback);
    for (const std::string& text : paths) {
        fs::path path(text);
        if (!path.has_filename()) path = path.parent_path();  // "logs/" names the folder "logs"
        std::error_code ec;
        bool added = false;
        if (fs::is_directory(path, ec)) {
            // A folder "logs" enters as "logs/", while a file "a.txt" given directly enters as
            // "/a.txt". Only the last part of a path is used, so two given files with the same
            // file name clash.
            added = writer.AddDirectory(path, path.filename().string());
        } else if (fs::is_regular_file(path, ec)) {
            added = writer.AddFile(path, "/" + path.filename().string());
        } else {
            Fail(kZipError, text + ": neither a file nor a folder");
        }
        if (!added) return false;
    }
    // Reached when the list is empty or the callback declined everything.
    if (zip_get_num_entries(archive.get(), 0) == 0) return WriteEmptyArchive(outputPathName);
    // Here the added files are read, compressed and written, so most of the work and its errors
    // fall on this call. When it fails the archive stays valid: its error can still be read, and
    // the guard discards it on return.
    if (zip_close(archive.get()) != 0) {
        Fail(kZipFileError, outputPathName + ": " + zip_strerror(archive.get()));
        return false;
    }
    // A successful close has already freed the archive, so the guard must let go of it or it would
    // be freed twice.
    archive.release();  // closed
    return true;
}

// --- Unzip ---

// Why an entry name may not be extracted, or nothing when it may.
// (A NUL cannot reach this point: the archive library turns one inside a stored name into a space, so
// it never cuts a name short.)
std::optional<std::string_view> RefusalReason(std::string_view name) {
    // Has to come first: front() here and back() in Extract need at least one character.
    if (name.empty()) return "the name is empty";
    if (name.front() == '/') return "the name is absolute";
    if (name.find('\\') != std::string_view::npos) return "the name contains a backslash";
    // Looks for the two dots anywhere, which is stricter than a check by path part: "a..b.txt" is
    // refused as well.
    if (name.find("..") != std::string_view::npos) return "the name contains \"..\"";
    return std::nullopt;
}

// Resolves links in the path and compares part by part, so with the base "/out" the path "/out/a"
// is inside and "/outside" is not. The path must exist, since canonical fails otherwise and the
// answer is then false.
bool Inside(const fs::path& canonicalBase, const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return false;
    const auto [b, p] = std::mismatch(canonicalBase.begin(), canonicalBase.end(), real.begin(), real.end());
    return b == canonicalBase.end();
}

// True for an entry stored as a symbolic link by a Unix archiver.
bool IsLink(zip_t* archive, zip_uint64_t index) {
    // Unix archivers keep the file mode in the upper 16 bits: attributes 0xA1FF0000 give the mode
    // 0xA1FF, whose type bits 0xA000 are those of a symbolic link.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    return zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
           system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Extracts the entries of an open archive below a base folder. The base must be canonical, because
// Inside compares it with resolved paths.
class ArchiveReader {
public:
    ArchiveReader(zip_t* archive, fs::path base, ZipUtility::UnzipCallback* callback,
                  const UnzipLimits& limits)
        : archive_(archive), base_(std::move(base)), callback_(callback), limits_(limits) {}

    bool ExtractAll() {
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        // What the entries declare, added up before anything is written: a bomb is refused whole.
        std::uint64_t declared = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            // Each entry adds at most one byte more than the limit, which is enough to exceed it
            // and keeps a huge declared size from wrapping the sum. With a limit of 100, an entry
            // declaring 5000 adds 101. Entries the callback would decline count too, as it has not
            // been asked yet.
            zip_stat_t stat;
            if (zip_stat_index(archive_, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
                declared += std::min<std::uint64_t>(stat.size, limits_.totalBytes + 1);
        }
        if (declared > limits_.totalBytes) {
            Fail(kUnzipFileError, "refused the archive: its entries unpack to more than the limit of " +
                                      std::to_string(limits_.totalBytes) + " bytes");
            return false;
        }
        bool ok = true;
        // One bad entry does not stop the others: the rest are still extracted, and the result is
        // false.
        for (zip_int64_t i = 0; i < count; ++i) {
            if (!Extract(static_cast<zip_uint64_t>(i))) ok = false;
        }
        return ok;
    }

private:
    bool Extract(zip_uint64_t index) {
        zip_stat_t stat;
        if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            Fail(kUnzipFileError, "entry " + std::to_string(index) + ": " + zip_strerror(archive_));
            return false;
        }
        const std::string name = stat.name;
        // The callback is asked before the name is checked, so it also sees names that are refused
        // next. A declined entry counts as success.
        if (callback_ && !callback_->OnPreUnzip(name)) return true;
        if (auto reason = RefusalReason(name)) {
            Fail(kUnzipFileError, "refused entry \"" + name + "\": " + std::string(*reason));
            return false;
        }
        if (IsLink(archive_, index)) {
            Fail(kUnzipFileError, "refused entry \"" + name + "\": it is a link");
            return false;
        }
        // An entry without a declared size counts as 0 bytes, so WriteFile accepts it only if it
        // turns out to be empty.
        const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        if (declared > limits_.entryBytes) {
            Fail(kUnzipFileError, "refused entry \"" + name + "\": it unpacks to " +
                                      std::to_string(declared) + " bytes, over the limit of " +
                                      std::to_string(limits_.entryBytes) + " bytes");
            return false;
        }
        const bool isFolder = name.back() == '/';
        // Normalising tidies the name without touching the disk: "a/./b//c.txt" becomes
        // "a/b/c.txt".
        const fs::path relative = fs::path(name).lexically_normal();
        const fs::path folder = isFolder ? relative : relative.parent_path();
        // The parent folders have to exist and be checked before WriteFile, which places its
        // temporary file in the last of them.
        if (!MakeFolders(folder, name)) return false;
        if (!isFolder && !WriteFile(index, base_ / relative, name, declared)) return false;
        if (callback_) callback_->OnPostUnzip(name);
        return true;
    }

    // Creates the folders of `relative` below the base one by one, refusing to pass through anything
    // (a link placed earlier, say) that leads outside the base.
    bool MakeFolders(const fs::path& relative, const std::string& name) {
        // For "a/b/c.txt" this handles "a" and then "a/b". A plain file name has no parent part,
        // so nothing is created and it lands directly in the base.
        fs::path current = base_;
        for (const fs::path& part : relative) {
            current /= part;
            std::error_code ec;
            // symlink_status looks at a link itself, so even a dangling one counts as existing and
            // no folder is made in its place. An error it leaves for a missing path is replaced by
            // the result of create_directory.
            if (!fs::exists(fs::symlink_status(current, ec))) fs::create_directory(current, ec);
            if (ec) {
                Fail(kUnzipFileError, current.string() + ": " + ec.message());
                return false;
            }
            // Checked after creation, because only an existing path can be resolved, and at every
            // level, so that nothing is created beyond a link leading outside.
            if (!Inside(base_, current)) {
                Fail(kUnzipFileError,
                     "refused entry \"" + name + "\": it would land outside " + base_.string());
                return false;
            }
            // A regular file with the name of a needed folder passes the test above and is caught
            // here.
            if (!fs::is_directory(current, ec)) {
                Fail(kUnzipFileError, current.string() + ": not a folder");
                return false;
            }
        }
        return true;
    }

    // Streams the entry into a temporary file beside the target and renames it into place when whole,
    // so a bad password or a damaged entry leaves no half file (and a link at the target is replaced,
    // never followed).
    bool WriteFile(zip_uint64_t index, const fs::path& target, const std::string& name,
                   std::uint64_t declared) {
        zip_file_t* entry = zip_fopen_index(archive_, index, 0);
        if (!entry) {
            Fail(kUnzipFileError, name + ": " + zip_strerror(archive_));
            return false;
        }
        // The temporary file sits in the target's own folder, so the rename stays within one file
        // system. mkstemp fills in the X characters in place, which is why it needs the writable
        // buffer.
        std::string temporary = (target.parent_path() / ".unzip-XXXXXX").string();
        const int fd = mkstemp(temporary.data());
        if (fd < 0) {
            Fail(kUnzipFileError, target.string() + ": " + std::strerror(errno));
            zip_fclose(entry);
            return false;
        }
        // Holds the first failure; later steps add theirs only while it is empty. This way
        // clean-up always runs and one line is logged.
        std::string error;
        char chunk[kChunkSize];
        // The declared size was checked against the limits; an entry that inflates past it lies.
        for (std::uint64_t written = 0;;) {
            const zip_int64_t n = zip_fread(entry, chunk, sizeof chunk);
            // Reading goes on until 0 even after all declared bytes have come, since the library
            // verifies the checksum at the entry's end.
            if (n == 0) break;
            if (n < 0) {
                error = name + ": " + zip_file_strerror(entry);
                break;
            }
            written += std::uint64_t(n);
            // Tested before the chunk is written. With 1500 bytes declared, chunks of 1024 and 476
            // pass, and a single further byte makes 1501 and ends the extraction.
            if (written > declared) {
                error = "refused entry \"" + name + "\": it unpacks to more than the " +
                        std::to_string(declared) + " bytes it declares";
                break;
            }
            if (!WriteAll(fd, chunk, static_cast<std::size_t>(n))) {
                error = target.string() + ": " + std::strerror(errno);
                break;
            }
        }
        zip_fclose(entry);
        // mkstemp creates the file readable by its owner only; this gives it ordinary permissions
        // before it takes its final name.
        if (fchmod(fd, 0644) != 0 && error.empty()) error = target.string() + ": " + std::strerror(errno);
        // The close stands first in the condition, so the descriptor is released after an earlier
        // error too.
        if (close(fd) != 0 && error.empty()) error = target.string() + ": " + std::strerror(errno);
        std::error_code ec;
        if (error.empty()) {
            fs::rename(temporary, target, ec);
            if (ec) error = target.string() + ": " + ec.message();
        }
        if (error.empty()) return true;
        // Reached after any failure, including a failed rename, with the cause already copied into
        // error.
        fs::remove(temporary, ec);
        Fail(kUnzipFileError, error);
        return false;
    }

    // Repeats because write may take only part of the data. An interrupted call is retried, and a
    // result of 0 counts as failure so the loop cannot spin; the caller reads errno for the cause.
    static bool WriteAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    zip_t* archive_;
    fs::path base_;
    ZipUtility::UnzipCallback* callback_;
    UnzipLimits limits_;
};

bool ExtractArchive(zip_t* archive, const std::string& outputPath, const std::string& password,
                    ZipUtility::UnzipCallback* callback, const UnzipLimits& limits) {
    std::error_code ec;
    fs::create_directories(outputPath, ec);
    // canonical needs an existing folder, so it runs only after a successful creation. Its own
    // failure lands in the same ec and is handled by the one test below.
    const fs::path base = ec ? fs::path() : fs::canonical(outputPath, ec);
    if (ec) {
        Fail(kUnzipFileError, outputPath + ": " + ec.message());
        return false;
    }
    // The password is set on the whole archive and applies to each encrypted entry opened later.
    if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
        Fail(kUnzipFileError, zip_strerror(archive));
        return false;
    }
    return ArchiveReader(archive, base, callback, limits).ExtractAll();
}

// Passes the result through, so a return statement can report to the callback and answer the
// caller in one step.
bool Finish(ZipUtility::UnzipCallback* callback, bool result) {
    if (callback) callback->OnUnzipFinished(result);
    return result;
}

}  // namespace

bool ZipUtility::Zip(const std::vector<std::string>& paths, const std::string& outputPathName,
                     const std::string& password, ZipCallback* callback) {
    const bool result = ZipPaths(paths, outputPathName, password, callback);
    // Runs after ZipPaths has returned, so on success the finished archive is already in place
    // when the callback hears of it.
    if (callback) callback->OnZipFinished(result);
    return result;
}

bool ZipUtility::UnzipFile(const std::string& filePathName, const std::string& outputPath,
                           const std::string& password, UnzipCallback* callback, const UnzipLimits& limits) {
    int code = 0;
    Archive archive(zip_open(filePathName.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        Fail(kUnzipFileError, filePathName + ": " + ErrorText(code));
        return Finish(callback, false);
    }
    return Finish(callback, ExtractArchive(archive.get(), outputPath, password, callback, limits));
}

bool ZipUtility::UnzipFile(std::istream& stream, const std::string& outputPath, const std::string& password,
                           UnzipCallback* callback, const UnzipLimits& limits) {
    // The archive's directory sits at its end, so the stream is read whole first.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        Fail(kUnzipFileError, "cannot read the stream");
        return Finish(callback, false);
    }
    // The overload for bytes reports the end to the callback, so Finish must not be called here as
    // well.
    return UnzipFile(bytes, outputPath, password, callback, limits);
}

bool ZipUtility::UnzipFile(const std::vector<std::uint8_t>& bytes, const std::string& outputPath,
                           const std::string& password, UnzipCallback* callback, const UnzipLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells the library not to free the buffer. It reads the caller's bytes in place, so
    // they must stay unchanged until the archive is gone.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!raw) {
        // A failed open does not take over the source, so it is freed here.
        if (source) zip_source_free(source);
        Fail(kUnzipFileError, std::string("archive in memory: ") + zip_error_strerror(&error));
        // Released only after the message has been built, since the text belongs to the error
        // object.
        zip_error_fini(&error);
        return Finish(callback, false);
    }
    zip_error_fini(&error);
    Archive archive(raw);  // owns the source from here
    return Finish(callback, ExtractArchive(archive.get(), outputPath, password, callback, limits));
}

}  // namespace Corvix
