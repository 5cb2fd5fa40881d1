/*
 * Exercises a key-value store that lives in a file, mostly by writing through one store and
 * reading the same file through another, so a value held only in memory would be noticed. The
 * fixture gives each test a fresh temporary folder and a path in a subfolder that does not exist
 * yet. Where a store must refuse something, the tests look at the returned result and at the lines
 * that a LogCapture gathered meanwhile.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using namespace std::string_literals;

// Collects the warning and error lines logged while it lives.
class LogCapture {
public:
    // The handler keeps a pointer to this object, so the capture has to stay where it is until the
    // destructor detaches it.
    LogCapture()
        : id_(LogStream::Attach([this](std::string_view text, std::string_view, LogType type) {
              if (type == LogType::Error || type == LogType::Warning) lines_.emplace_back(text);
          })) {}
    ~LogCapture() { LogStream::Detach(id_); }
    bool Contains(std::string_view part) const {
        for (const auto& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Declared before the id, so the list already exists when the handler is attached and may
    // receive its first line.
    std::vector<std::string> lines_;
    LogHandlerId id_;
};

class KeyValueStoreTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir_.Path() / "data" / "prefs.sqlite"; }
    Corvix::test::TempDir dir_;
};

TEST_F(KeyValueStoreTest, ValuesKeepTheirKindAndSurviveReopening) {
    {
        // The store is closed by leaving this block, with no call to Close, before the file is
        // opened again below.
        KeyValueStore store;
        ASSERT_TRUE(store.Open(File()));  // creates the missing folder too
        EXPECT_EQ(store.File(), File());
        EXPECT_TRUE(store.SetInt("int", -42));
        EXPECT_TRUE(store.SetInt("max", INT_MAX));
        EXPECT_TRUE(store.SetFloat("float", 2.5f));
        EXPECT_TRUE(store.SetString("text", "h\xC3\xA9llo"));
        // The s suffix keeps all three characters; a plain literal would be cut at the zero byte
        // when turned into a string.
        EXPECT_TRUE(store.SetString("nul", "a\0b"s));
        EXPECT_TRUE(store.SetString("empty", ""));
        EXPECT_TRUE(store.SetString("", "empty key"));
        // Quotes and SQL words in a key are plain data: the entry must come back under exactly
        // this key and the others must survive it.
        EXPECT_TRUE(store.SetString("'; DROP TABLE entries; --", "quoted"));
        EXPECT_TRUE(store.SetInt("replaced", 1));
        // A key holds one value of one kind, so the text takes the place of the number stored just
        // before.
        EXPECT_TRUE(store.SetString("replaced", "now text"));
    }
    KeyValueStore store;
    ASSERT_TRUE(store.Open(File()));
    EXPECT_EQ(store.GetInt("int"), -42);
    EXPECT_EQ(store.GetInt("max"), INT_MAX);
    EXPECT_EQ(store.GetFloat("float"), 2.5f);
    EXPECT_EQ(store.GetString("text"), "h\xC3\xA9llo");
    EXPECT_EQ(store.GetString("nul"), "a\0b"s);
    // A stored empty string is a value, so the default is not used.
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString(""), "empty key");
    EXPECT_EQ(store.GetString("'; DROP TABLE entries; --"), "quoted");
    EXPECT_EQ(store.GetString("replaced"), "now text");
    // The key exists but now holds text, and an integer read of text gives the default.
    EXPECT_EQ(store.GetInt("replaced", 9), 9);
    EXPECT_EQ(store.GetInt("missing", 5), 5);
    EXPECT_FALSE(store.HasKey("missing"));
}

TEST_F(KeyValueStoreTest, ReadsAcrossKinds) {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(File()));
    store.SetInt("i", 7);
    store.SetFloat("f", 2.75f);
    store.SetFloat("neg", -2.75f);
    store.SetFloat("huge", 1e10f);
    store.SetFloat("tiny", -1e10f);
    store.SetString("s", "5");
    // Numbers convert between each other but never to or from text, so "5" is not parsed. A float
    // read as an integer loses its fraction towards zero, -2.75 giving -2 and not -3, and 1e10,
    // which is beyond the int range, is clamped to INT_MAX.
    const struct {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    } cases[] = {
        // defaults below are -1, -1.f and "d"
        {"i", 7, 7.f, "d"},
        {"f", 2, 2.75f, "d"},
        {"neg", -2, -2.75f, "d"},
        {"huge", INT_MAX, 1e10f, "d"},
        {"tiny", INT_MIN, -1e10f, "d"},
        {"s", -1, -1.f, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.GetInt(c.key, -1), c.asInt);
        EXPECT_EQ(store.GetFloat(c.key, -1.f), c.asFloat);
        EXPECT_EQ(store.GetString(c.key, "d"), c.asString);
    }
}

TEST_F(KeyValueStoreTest, DeleteKeyAndDeleteAllAreDurable) {
    {
        KeyValueStore store;
        ASSERT_TRUE(store.Open(File()));
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        EXPECT_TRUE(store.DeleteKey("b"));
        // Deleting a key that is not there counts as success; the result tells whether the store
        // could do its work, not whether something was removed.
        EXPECT_TRUE(store.DeleteKey("never there"));
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_EQ(store.GetInt("b", -1), -1);
    }
    KeyValueStore store;
    ASSERT_TRUE(store.Open(File()));
    EXPECT_TRUE(store.HasKey("a"));
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_TRUE(store.DeleteAll());
    // Closing and opening again makes the checks below read the file and not what this store
    // remembers.
    store.Close();
    ASSERT_TRUE(store.Open(File()));
    for (const char* key : {"a", "b", "c"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(store.HasKey(key));
    }
}

TEST_F(KeyValueStoreTest, AWriteSurvivesAKillRightAfterIt) {
    // Killed child: the write returns, then the process ends without closing anything.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto* store = new KeyValueStore;  // never destroyed, as after a kill
        const bool ok =
            store->Open(File()) && store->SetInt("LogFileIndex", 4) && store->SetString("s", "kept");
        // _exit skips destructors and exit handlers, so nothing gets a late chance to save the
        // data. The status carries the result to the parent, which would not see a test failure
        // recorded in the child.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting first means the child is gone before the parent opens the file. The exit status
    // below has a meaning only if the child ended by itself, hence the check in between.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    KeyValueStore store;
    ASSERT_TRUE(store.Open(File()));
    EXPECT_EQ(store.GetInt("LogFileIndex"), 4);
    EXPECT_EQ(store.GetString("s"), "kept");

    // A second connection sees a write of the first at once, with the first still open.
    KeyValueStore second;
    ASSERT_TRUE(second.Open(File()));
    EXPECT_TRUE(store.SetInt("LogCount", 101));
    EXPECT_EQ(second.GetInt("LogCount"), 101);
}

TEST_F(KeyValueStoreTest, AClosedStoreReadsDefaultsAndDropsWritesWithAWarning) {
    LogCapture log;
    KeyValueStore store;
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(store.File().empty());
    EXPECT_FALSE(store.SetInt("k", 1));
    EXPECT_FALSE(store.SetFloat("k", 1.f));
    EXPECT_FALSE(store.SetString("k", "v"));
    EXPECT_FALSE(store.DeleteKey("k"));
    EXPECT_FALSE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("k"));
    EXPECT_EQ(store.GetInt("k", 3), 3);
    EXPECT_EQ(store.GetFloat("k", 3.5f), 3.5f);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    // One line for each of the five refused changes: three sets, DeleteKey and DeleteAll. The four
    // reads just return defaults and log nothing.
    EXPECT_EQ(log.Lines().size(), 5u);
    EXPECT_TRUE(log.Contains("not open; dropped the change of \"k\""));

    // After Close, the file keeps what was written and the store acts closed again.
    ASSERT_TRUE(store.Open(File()));
    store.SetInt("k", 8);
    store.Close();
    EXPECT_EQ(store.GetInt("k", 3), 3);
    ASSERT_TRUE(store.Open(File()));
    EXPECT_EQ(store.GetInt("k", 3), 8);
}

TEST_F(KeyValueStoreTest, FilesThatAreNotStoresAreRefusedWithAClearError) {
    const auto garbage = dir_.Write("garbage.sqlite", std::string(4096, 'x'));
    const auto folder = dir_.Path() / "folder";
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::filesystem::path file;
        const char* problem;
    } cases[] = {
        {"garbage", garbage, "not a database"},
        {"folder", folder, "unable to open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        KeyValueStore store;
        // A good file is opened first, so the refused one has something to replace.
        ASSERT_TRUE(store.Open(File()));
        EXPECT_FALSE(store.Open(c.file));
        EXPECT_FALSE(store.IsOpen());  // the file opened before is closed, not kept
        EXPECT_EQ(store.GetInt("k", 6), 6);
        // The message must name the file that was refused as well as the reason checked below.
        EXPECT_TRUE(log.Contains("key-value store " + c.file.string() + ": "))
            << ::testing::PrintToString(log.Lines());
        EXPECT_TRUE(log.Contains(c.problem)) << ::testing::PrintToString(log.Lines());
    }
    EXPECT_EQ(dir_.Read("garbage.sqlite"), std::string(4096, 'x'));  // left as found
}

TEST_F(KeyValueStoreTest, SharedStoreIsOneProcessWideInstance) {
    KeyValueStore& shared = KeyValueStore::Shared();
    EXPECT_EQ(&shared, &KeyValueStore::Shared());
    ASSERT_TRUE(shared.Open(File()));
    shared.SetInt("Corvix_BackSound", 1);
    // Closed by hand because the shared instance outlives this test, and so that the value is read
    // from the file by a separate store.
    shared.Close();
    KeyValueStore other;
    ASSERT_TRUE(other.Open(File()));
    EXPECT_EQ(other.GetInt("Corvix_BackSound"), 1);
}

}  // namespace
}  // namespace platform
