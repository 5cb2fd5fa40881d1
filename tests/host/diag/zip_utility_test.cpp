/*
 * Exercises ZipUtility in both directions, with libzip and the unzip command as independent
 * witnesses of what it writes. The fixture builds a small source tree in a temporary folder; tests
 * pack it, unpack it elsewhere and compare listings and bytes. For archives that ZipUtility would
 * not produce itself, the tests write entries through libzip or raw bytes and alter them before
 * unpacking. ErrorCapture and Recorder collect the logged errors and the callback order, so that a
 * failure is checked by its reason and not just by its false result.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/diag/zip_utility.h"
#include "platform/core/log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_bytes.h"

namespace Corvix {
namespace {

namespace fs = std::filesystem;
using Corvix::test::TempDir;

// Collects the error lines logged while it lives.
class ErrorCapture {
public:
    // The handler holds `this`, so the object has to stay where it was built until the destructor
    // detaches it.
    ErrorCapture()
        : id_(platform::LogStream::Attach(
              [this](std::string_view text, std::string_view, platform::LogType type) {
                  if (type == platform::LogType::Error) lines_.emplace_back(text);
              })) {}
    ~ErrorCapture() { platform::LogStream::Detach(id_); }
    bool Contains(std::string_view part) const {
        for (const auto& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::string All() const {
        std::string all;
        for (const auto& line : lines_) all += line + "\n";
        return all;
    }

private:
    // Stands before `id_` so that it is constructed by the time the handler is attached and can
    // receive lines.
    std::vector<std::string> lines_;
    platform::LogHandlerId id_;
};

struct Entry {
    std::string name;
    std::string content;
};

// Writes an archive with exactly these entry names, as a hostile sender could.
void WriteRawArchive(const fs::path& file, const std::vector<Entry>& entries) {
    int code = 0;
    // ZIP_TRUNCATE drops what an earlier row left under the same name.
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& e : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
        // `entries` has to live until then.
        zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        ASSERT_GE(zip_file_add(archive, e.name.c_str(), source, 0), 0) << e.name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

struct ArchiveEntry {
    std::string name;
    zip_uint16_t compression;
    zip_uint16_t encryption;
    std::time_t mtime;
};

// Lists in archive order. A function that returns a value cannot use ASSERT, so a failed open is
// recorded with ADD_FAILURE and gives an empty list.
std::vector<ArchiveEntry> ListArchive(const fs::path& file) {
    std::vector<ArchiveEntry> list;
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        ADD_FAILURE() << "cannot open " << file << ": " << code;
        return list;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // st.name points into the open archive; the std::string member copies it before
        // zip_discard.
        list.push_back({st.name, st.comp_method, st.encryption_method, st.mtime});
    }
    zip_discard(archive);
    return list;
}

// Paths are relative and folders end in "/", which lets an empty folder show up. Sorting is needed
// because directory iteration has no fixed order. A link to a folder is listed with a slash as
// well, but the iterator does not descend into it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        files.push_back(e.path().lexically_relative(folder).string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails rather than throws.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Longer than several read chunks, and not text.
std::string BigContent() {
    std::string s;
    // 7919 is odd, so the values run through all 256 bytes before they repeat, zero included: 0,
    // 239, 222 and so on.
    for (int i = 0; i < 5000; ++i) s += static_cast<char>((i * 7919) % 256);
    return s;
}

class ZipUtilityTest : public ::testing::Test {
protected:
    // One text file, one binary file in a subfolder, an empty folder and a top-level file: one of
    // each kind of entry the archive has to carry.
    void SetUp() override {
        dir_.Write("src/logs/a.txt", "alpha\n");
        dir_.Write("src/logs/sub/b.bin", BigContent());
        fs::create_directories(dir_.Path() / "src/logs/empty");
        dir_.Write("src/logfile0.txt", "top level\n");
    }
    fs::path P(std::string_view relative) const { return dir_.Path() / relative; }
    TempDir dir_;
};

TEST_F(ZipUtilityTest, ArchiveHasTheStatedEntriesAndReadsBackWithTheUnzipCommand) {
    // Taken before packing, as the lower bound for the entry stamps.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(
        ZipUtility::Zip({P("src/logs/").string(), P("src/logfile0.txt").string()}, P("out.zip").string()));

    // A folder comes before its content and siblings are in name order. The trailing slash of
    // "src/logs/" does not change the "logs/" prefix, while a file passed directly gets a leading
    // "/".
    const std::vector<std::string> expected = {"logs/",     "logs/a.txt",     "logs/empty/",
                                               "logs/sub/", "logs/sub/b.bin", "/logfile0.txt"};
    const auto entries = ListArchive(P("out.zip"));
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(entries[i].name, expected[i]);
        // Folder entries have no data, so the compression method is checked for files only.
        if (expected[i].back() != '/') {
            EXPECT_EQ(entries[i].compression, ZIP_CM_DEFLATE);
        }
        EXPECT_EQ(entries[i].encryption, ZIP_EM_NONE);
        // Zip stamps have two-second steps; the bound only tells "now" from a file's own time.
        EXPECT_GE(entries[i].mtime, before - 2);
        EXPECT_LE(entries[i].mtime, std::time(nullptr) + 2);
    }
    for (const auto& leftover : FilesBelow(dir_.Path())) {
        EXPECT_EQ(leftover.find("out.zip."), std::string::npos) << "temporary left behind: " << leftover;
    }

    const std::string out = P("by-unzip").string();
    // The -t option makes unzip read each entry and check its CRC without extracting.
    ASSERT_EQ(std::system(("unzip -tqq " + P("out.zip").string()).c_str()), 0);
    // unzip strips the leading "/" of the top-level file (and says so with exit status 1).
    const int status =
        std::system(("unzip -qq -o " + P("out.zip").string() + " -d " + out + " 2>/dev/null").c_str());
    // std::system returns a wait status, so the exit code has to be taken out with the macros.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_LE(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(P("by-unzip/logs/a.txt")), "alpha\n");
    EXPECT_EQ(ReadFile(P("by-unzip/logs/sub/b.bin")), BigContent());
    EXPECT_TRUE(fs::is_directory(P("by-unzip/logs/empty")));
    EXPECT_EQ(ReadFile(P("by-unzip/logfile0.txt")), "top level\n");
}

TEST_F(ZipUtilityTest, OurUnzipReadsFilesStreamsAndBytes) {
    ASSERT_TRUE(ZipUtility::Zip({P("src/logs").string()}, P("logs.zip").string()));
    const std::string archive = ReadFile(P("logs.zip"));

    // The same archive goes through the three overloads, and each must produce the same tree.
    const struct {
        const char* name;
        std::function<bool(const std::string& out)> unzip;
    } cases[] = {
        {"path", [&](const std::string& out) { return ZipUtility::UnzipFile(P("logs.zip").string(), out); }},
        {"stream",
         [&](const std::string& out) {
             std::istringstream in(archive);
             return ZipUtility::UnzipFile(in, out);
         }},
        {"bytes",
         [&](const std::string& out) {
             return ZipUtility::UnzipFile(std::vector<std::uint8_t>(archive.begin(), archive.end()), out);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither "out-path" nor "deeper" exists yet, so the unzip call has to create both levels.
        const fs::path out = P(std::string("out-") + c.name + "/deeper");  // created with its parents
        ASSERT_TRUE(c.unzip(out.string()));
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"logs/", "logs/a.txt", "logs/empty/",
                                                             "logs/sub/", "logs/sub/b.bin"}));
        EXPECT_EQ(ReadFile(out / "logs/a.txt"), "alpha\n");
        EXPECT_EQ(ReadFile(out / "logs/sub/b.bin"), BigContent());
    }
}

// Records what the callbacks are told, and leaves out one name.
struct Recorder : ZipUtility::ZipCallback, ZipUtility::UnzipCallback {
    std::string skip;
    std::vector<std::string> events;
    bool OnPreZip(std::string_view name) override { return Pre(name); }
    void OnPostZip(std::string_view name) override { events.push_back("post " + std::string(name)); }
    void OnZipFinished(bool result) override { events.push_back(result ? "done true" : "done false"); }
    bool OnPreUnzip(std::string_view name) override { return Pre(name); }
    void OnPostUnzip(std::string_view name) override { events.push_back("post " + std::string(name)); }
    void OnUnzipFinished(bool result) override { events.push_back(result ? "done true" : "done false"); }
    // The name is recorded before the decision, so a left-out entry shows a "pre" without a
    // "post".
    bool Pre(std::string_view name) {
        events.push_back("pre " + std::string(name));
        return name != skip;
    }
};

TEST_F(ZipUtilityTest, CallbacksChooseEntriesAndHearTheResult) {
    Recorder zipping;
    zipping.skip = "logs/sub/";  // a folder left out takes its content with it
    ASSERT_TRUE(ZipUtility::Zip({P("src/logs").string()}, P("cb.zip").string(), "", &zipping));
    // There is no event for "logs/sub/b.bin", since its folder was refused before the walk reached
    // it. Leaving something out is still a success, hence "done true".
    EXPECT_EQ(zipping.events, (std::vector<std::string>{"pre logs/", "post logs/", "pre logs/a.txt",
                                                        "post logs/a.txt", "pre logs/empty/",
                                                        "post logs/empty/", "pre logs/sub/", "done true"}));

    Recorder unzipping;
    unzipping.skip = "logs/a.txt";
    ASSERT_TRUE(ZipUtility::UnzipFile(P("cb.zip").string(), P("cb").string(), "", &unzipping));
    EXPECT_EQ(unzipping.events,
              (std::vector<std::string>{"pre logs/", "post logs/", "pre logs/a.txt", "pre logs/empty/",
                                        "post logs/empty/", "done true"}));
    // The archive never held "logs/sub/", and "logs/a.txt" was refused on the way out, so only the
    // two folders remain.
    EXPECT_EQ(FilesBelow(P("cb")), (std::vector<std::string>{"logs/", "logs/empty/"}));
}

TEST_F(ZipUtilityTest, AFailedZipGivesFalseAndKeepsTheEarlierArchive) {
    ASSERT_TRUE(ZipUtility::Zip({P("src/logfile0.txt").string()}, P("keep.zip").string()));
    const std::string earlier = ReadFile(P("keep.zip"));
    // The link resolves to a character device, which is neither a regular file nor a folder.
    fs::create_symlink("/dev/null", P("src/device"));

    // In the first row a good file precedes the missing one, so the failure comes when packing
    // could already have begun. The duplicate row passes one file twice, and both would become
    // "/a.txt".
    const struct {
        const char* name;
        std::vector<std::string> paths;
        const char* error;
    } cases[] = {
        {"missing path",
         {P("src/logfile0.txt").string(), P("nothing-here").string()},
         "neither a file nor a folder"},
        {"device", {P("src/device").string()}, "neither a file nor a folder"},
        {"same top-level name twice",
         {P("src/logs/a.txt").string(), P("src/logs/a.txt").string()},
         "[ZipUtility.ZipFile]: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorCapture errors;
        Recorder recorder;
        EXPECT_FALSE(ZipUtility::Zip(c.paths, P("keep.zip").string(), "", &recorder));
        // The finishing callback must come last, and it must come on failure too.
        EXPECT_EQ(recorder.events.back(), "done false");
        EXPECT_TRUE(errors.Contains(c.error)) << errors.All();
        // The target keeps its bytes through each failed attempt, which rules out writing into it
        // before the new archive is complete.
        EXPECT_EQ(ReadFile(P("keep.zip")), earlier);
    }

    // No paths at all still gives a valid (empty) archive under the name.
    ASSERT_TRUE(ZipUtility::Zip({}, P("keep.zip").string()));
    EXPECT_TRUE(ListArchive(P("keep.zip")).empty());
    // The exit code sits in the second byte of the wait status, so the shift by 8 brings it down
    // to compare with 1.
    EXPECT_EQ(std::system(("unzip -tqq " + P("keep.zip").string() + " >/dev/null 2>&1").c_str()) >> 8, 1)
        << "unzip reads an empty archive as a warning (1), not an error";
}

TEST_F(ZipUtilityTest, HostileEntriesAreRefusedAndNothingIsWrittenForThem) {
    // A link placed in the output folder beforehand, pointing out of it.
    fs::create_directories(P("outside"));
    // The last name has an explicit length of 21, or the constructor would stop at the NUL and
    // keep just "ok". Its ".." lies behind that NUL, so a check on the C string would miss it.
    const struct {
        const char* name;
        std::string entry;
        const char* reason;
    } cases[] = {
        {"parent", "../escaped.txt", "contains \"..\""},
        {"nested parent", "sub/../../escaped.txt", "contains \"..\""},
        {"absolute", "/tmp/escaped.txt", "absolute"},
        {"backslash", "sub\\..\\escaped.txt", "backslash"},
        {"through a link", "link/escaped.txt", "would land outside"},
        {"nul hiding a parent", std::string("ok\0/../../escaped.txt", 21), "contains \"..\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = P(std::string("out-") + c.name);
        fs::create_directories(out);
        // Present in each row, so "link/escaped.txt" looks like a path inside the folder but leads
        // to "outside".
        fs::create_symlink(P("outside"), out / "link");
        // libzip stores names as C strings, so a NUL is patched into the written bytes afterwards.
        const bool hasNul = c.entry.find('\0') != std::string::npos;
        // "#" takes the place of the NUL at the same length, which keeps the offsets and name
        // lengths in the archive right when the byte is patched back.
        const std::string stored =
            hasNul ? std::string(c.entry).replace(c.entry.find('\0'), 1, "#") : c.entry;
        WriteRawArchive(P("hostile.zip"), {{"first.txt", "1"}, {stored, "evil"}, {"last.txt", "2"}});
        std::string bytes = ReadFile(P("hostile.zip"));
        // A name is stored twice, in the local header and in the central directory, so the loop
        // repeats until no copy matches. Offset 2 is the "#" after "ok"; a patched copy no longer
        // matches, which ends the loop. Rows without a NUL skip it.
        for (std::size_t at; hasNul && (at = bytes.find(stored)) != std::string::npos;) bytes[at + 2] = '\0';

        ErrorCapture errors;
        EXPECT_FALSE(
            ZipUtility::UnzipFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), out.string()));
        EXPECT_TRUE(errors.Contains("[ZipUtility.UnzipFile]: refused entry")) << errors.All();
        EXPECT_TRUE(errors.Contains(c.reason)) << errors.All();
        // The other entries are still extracted; nothing lands anywhere else.
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"first.txt", "last.txt", "link/"}));
        // The link still exists in the output folder, so an entry written through it would appear
        // here.
        EXPECT_TRUE(fs::is_empty(P("outside")));
        EXPECT_FALSE(fs::exists(P("escaped.txt")));
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    }
}

TEST_F(ZipUtilityTest, PasswordProtectedArchiveNeedsItsPassword) {
    ASSERT_TRUE(ZipUtility::Zip({P("src/logs").string()}, P("secret.zip").string(), "s3cret pass"));
    // Names can be listed without the password; it is the file data that is encrypted. Folder
    // entries carry none and are skipped.
    for (const auto& e : ListArchive(P("secret.zip"))) {
        SCOPED_TRACE(e.name);
        if (e.name.back() != '/') {
            EXPECT_EQ(e.encryption, ZIP_EM_AES_256);
        }
    }
    EXPECT_EQ(ReadFile(P("secret.zip")).find("alpha"), std::string::npos);

    ASSERT_TRUE(ZipUtility::UnzipFile(P("secret.zip").string(), P("right").string(), "s3cret pass"));
    EXPECT_EQ(ReadFile(P("right/logs/sub/b.bin")), BigContent());

    // A missing password and a wrong one must both fail.
    for (const char* password : {"", "wrong"}) {
        SCOPED_TRACE(password);
        const fs::path out = P(std::string("bad-") + password);
        ErrorCapture errors;
        EXPECT_FALSE(ZipUtility::UnzipFile(P("secret.zip").string(), out.string(), password));
        EXPECT_TRUE(errors.Contains("[ZipUtility.UnzipFile]: ")) << errors.All();
        // An error line may not reveal the right password.
        EXPECT_FALSE(errors.Contains("s3cret")) << errors.All();
        // Folders may appear; no file, whole or partial, does.
        for (const auto& f : FilesBelow(out)) EXPECT_EQ(f.back(), '/') << f;
    }
}

// Archives that would fill the disk or write through a link: each refused with the reason (and the limit)
// in the error, nothing left of what was refused, the sound entries beside it still extracted.
TEST_F(ZipUtilityTest, BombsLinksAndCutArchivesAreRefused) {
    using test::RawZipEntry;
    // 64 << 10 is 65536 bytes for one entry and 1 << 20 is 1048576 for the whole archive, small
    // enough to exceed with tiny test data.
    const UnzipLimits small{.entryBytes = 64 << 10, .totalBytes = 1 << 20};
    const auto make = [&](const std::vector<RawZipEntry>& entries) {
        return test::MakeRawZip(P("raw.zip"), entries);
    };
    std::vector<RawZipEntry> many;
    // Each part has 61440 bytes and is under the entry limit, but twenty of them make 1228800 and
    // pass the total.
    for (int i = 0; i < 20; ++i) many.push_back({"part" + std::to_string(i), std::string(60 << 10, 'm')});
    test::ZipBytes lying =
        make({{"first.txt", "1"}, {"liar", std::string(1 << 20, '\0')}, {"last.txt", "2"}});
    // The entry really unpacks to 1048576 zero bytes but now declares 16, so its declared size
    // passes the limits and only counting during extraction can expose it.
    test::DeclareEntrySize(lying, "liar", 16);
    test::ZipBytes huge = make({{"first.txt", "1"}, {"huge", "tiny"}, {"last.txt", "2"}});
    // 300 << 20 is 314572800, above the default limit of 268435456. The real content is four
    // bytes, so the refusal has to come from the declared size.
    test::DeclareEntrySize(huge, "huge", 300u << 20);
    const test::ZipBytes sound = make({{"first.txt", "1"}, {"last.txt", "2"}});
    // Keeps the entry data whole and ends ten bytes into the central directory, so the archive
    // cannot be opened even though its files are present.
    const test::ZipBytes cut(sound.begin(),
                             sound.begin() + std::ptrdiff_t(test::FindZipDirectory(sound).central + 10));
    const std::vector<std::string> both = {"first.txt", "last.txt"};
    // A bad entry costs only itself, and `both` neighbours are extracted. Going over the total, or
    // a broken directory, refuses the archive as a whole and leaves nothing.
    const struct {
        const char* name;
        test::ZipBytes archive;
        UnzipLimits limits;
        const char* reason;
        std::vector<std::string> extracted;
    } cases[] = {
        {"an entry over the limit",
         make({{"first.txt", "1"}, {"big", std::string(100 << 10, 'b')}, {"last.txt", "2"}}), small,
         "refused entry \"big\": it unpacks to 102400 bytes, over the limit of 65536 bytes", both},
        {"entries over the total",
         make(many),
         small,
         "refused the archive: its entries unpack to more than the limit of 1048576 bytes",
         {}},
        {"an entry that inflates past its size", lying, small,
         "unpacks to more than the 16 bytes it declares", both},
        {"the default entry limit", huge, {}, "over the limit of 268435456 bytes", both},
        {"a link", make({{"first.txt", "1"}, {"link", "/etc/passwd", true}, {"last.txt", "2"}}), small,
         "refused entry \"link\": it is a link", both},
        {"a cut central directory", cut, small, "archive in memory: ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = P(std::string("out-") + c.name);
        ErrorCapture errors;
        EXPECT_FALSE(ZipUtility::UnzipFile(c.archive, out.string(), {}, nullptr, c.limits));
        EXPECT_TRUE(errors.Contains("[ZipUtility.UnzipFile]: ")) << errors.All();
        EXPECT_TRUE(errors.Contains(c.reason)) << errors.All();
        // A refused archive may leave no output folder at all, and iterating over a missing folder
        // would throw, so that case counts as an empty listing.
        EXPECT_EQ(fs::exists(out) ? FilesBelow(out) : std::vector<std::string>{}, c.extracted);
    }
}

}  // namespace
}  // namespace Corvix
