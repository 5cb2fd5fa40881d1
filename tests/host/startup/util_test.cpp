/*
 * Checks a set of static helpers: data folders and file lookup, hashing and Base64, number
 * conversion, file access, logging, scene objects and calls into scripts. Tests that need only a
 * device use a fixture that points the application profile at a temporary folder and recomputes
 * the paths; tests that need scene objects run on the engine fixture instead. Larger groups of
 * cases are tables whose loop names the current row in failure messages. The profile, the key
 * value store, the log writer and the script calls are process-wide, so they are reset once a test
 * is done with them.
 */
#include "host/startup/util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/diag/log_writer.h"
#include "host/startup/base.h"
#include "host/startup/facade.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/key_value_store.h"
#include "platform/core/random.h"
#include "platform/ui/element.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix {
namespace {

namespace fs = std::filesystem;
using platform::LogType;
using platform::reflect::Value;

// A device whose persistent data folder is <temp>/persist and built-in content is <temp>/content.
class UtilTest : public ::testing::Test {
protected:
    // Android is only the starting point; tests that compare platforms call UsePlatform again with
    // another name.
    void SetUp() override { UsePlatform("Android", temp.Path()); }
    // Drops the profile so that the next test does not inherit paths into this test's folder.
    void TearDown() override { platform::Application::Reset(); }
    // Static and driven only by its arguments, so a test can switch the platform or move to
    // another root halfway through.
    static void UsePlatform(std::string name, const fs::path& root) {
        platform::DeviceProfile profile;
        profile.platform = std::move(name);
        // The hot-update folder is named after this version with the dots replaced: 1.2.3 becomes
        // 1_2_3. Paths spelled out in the tests depend on it.
        profile.appVersion = "1.2.3";
        profile.persistentDataPath = root / "persist";
        profile.contentPath = root / "content";
        platform::Application::ApplyProfile(profile);
        // Has to follow ApplyProfile, so that the folders are worked out from the new profile and
        // not from the previous one.
        Util::InitDataPath();
    }
    std::string Root() const { return temp.Str(); }

    // As a member it exists before SetUp asks for its path and is still there when TearDown resets
    // the application.
    Corvix::test::TempDir temp;
};

// The folders nest: hot-update data lies in the streaming folder, which lies in the data folder.
// Each path ends in a slash, so callers can append a name directly.
TEST_F(UtilTest, Folders) {
    EXPECT_EQ(Util::DataPath(), Root() + "/persist/corvix/");
    EXPECT_EQ(Util::StreamDataPath(), Root() + "/persist/corvix/streaming/");
    EXPECT_EQ(Util::HotDataPath(), Root() + "/persist/corvix/streaming/1_2_3/");
    EXPECT_EQ(Util::AppContentPath(), Root() + "/content/");
    EXPECT_FALSE(fs::exists(Util::DataPath())) << "computing the folders creates nothing";
    EXPECT_EQ(Util::GetRelativePath(), "file:///" + Util::DataPath());
    UsePlatform("Linux", temp.Path());
    EXPECT_EQ(Util::GetRelativePath(), "file://" + Util::AppContentPath());
}

// The lookup tries the hot-update folder, then the data folder, then falls back to the built-in
// content whether or not the file is there. Names under lua/ and bare names without a folder skip
// the data folder, so a copy there is ignored. Names that climb, are absolute, or hold a backslash
// or NUL yield an empty path.
TEST_F(UtilTest, GetFinalPathPicksTheFolder) {
    // The values double as indexes into the array of expected paths in the loop, so both must keep
    // the same order.
    enum Where { Hot, Data, Content, ContentAddress, Nothing };
    const struct {
        const char* name;
        std::vector<std::string>
            files;  // below persist/corvix/ ("hot/" for the hot-update folder) or content/
        // A std::string and not a C string, because one row carries a NUL in the middle: its
        // explicit length of 10 keeps the five characters of a.txt, the NUL and the four of .qab.
        std::string pathname;
        bool relative;
        const char* platform;
        Where expected;
    } cases[] = {
        {"script bundle never from the data folder",
         {"data/lua/lua_logic.qab"},
         "lua/lua_logic.qab",
         false,
         "Android",
         Content},
        {"script bundle from the hot folder",
         {"hot/lua/lua_logic.qab", "data/lua/lua_logic.qab"},
         "lua/lua_logic.qab",
         false,
         "Android",
         Hot},
        {"bare name never from the data folder",
         {"data/readme.txt"},
         "readme.txt",
         false,
         "Android",
         Content},
        {"bare name from the hot folder", {"hot/readme.txt"}, "readme.txt", false, "Android", Hot},
        {"data folder shadows the built-in copy",
         {"data/Scene_1/a.qab", "content/Scene_1/a.qab"},
         "Scene_1/a.qab",
         false,
         "Android",
         Data},
        {"hot folder shadows the data folder",
         {"hot/Scene_1/a.qab", "data/Scene_1/a.qab"},
         "Scene_1/a.qab",
         true,
         "Android",
         Hot},
        {"a folder of that name is not a file",
         {"hot/Scene_1/a.qab/x"},
         "Scene_1/a.qab",
         false,
         "Android",
         Content},
        {"relative form on Android is a plain path", {}, "files1.txt", true, "Android", Content},
        {"relative form elsewhere is an address", {}, "files1.txt", true, "Linux", ContentAddress},
        {"not relative elsewhere is a plain path", {}, "files1.txt", false, "Linux", Content},
        {"climbing out of the hot folder",
         {"data/Scene_1/a.qab"},
         "../../Scene_1/a.qab",
         false,
         "Android",
         Nothing},
        {"climbing in the middle", {"data/x.txt"}, "Scene_1/../../../x.txt", false, "Android", Nothing},
        {"absolute name", {}, "/etc/passwd", false, "Android", Nothing},
        {"backslash", {}, "a\\..\\b", false, "Android", Nothing},
        {"NUL", {}, std::string("a.txt\0.qab", 10), false, "Android", Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, so that a file written for one row cannot be found by the next.
        // UsePlatform must then run again to make the paths follow it.
        Corvix::test::TempDir root;
        UsePlatform(c.platform, root.Path());
        for (const std::string& file : c.files) {
            // Expands the short prefixes of the table: hot/readme.txt becomes
            // persist/corvix/streaming/1_2_3/readme.txt, where substr(4) drops "hot/". A content/
            // name already matches the layout below the root and is used as it stands.
            const std::string path = file.starts_with("hot/")
                                         ? "persist/corvix/streaming/1_2_3/" + file.substr(4)
                                     : file.starts_with("data/") ? "persist/corvix/" + file.substr(5)
                                                                 : file;
            root.Write(path, "x");
        }
        const std::string name = c.pathname;
        // Built inside the loop because the folders change with each row's root. The entries
        // follow the order of Where, the last being the empty path of a refused name.
        const std::string expected[] = {Util::HotDataPath() + name, Util::DataPath() + name,
                                        Util::AppContentPath() + name,
                                        "file:///" + Util::AppContentPath() + name, ""};
        // Starts as true so that the content and refused rows pass only if the call itself clears
        // it.
        bool local = true;
        EXPECT_EQ(Util::GetFinalPath(c.pathname, c.relative, local), expected[c.expected]);
        // The flag reports a file found in one of the two writable folders; built-in content and
        // refused names both count as not local.
        EXPECT_EQ(local, c.expected == Hot || c.expected == Data);
    }
}

// Sends known MD5 and Base64 pairs through every form of the helpers, then covers malformed input,
// odd digest lengths and files that cannot be read.
TEST_F(UtilTest, HashingVectors) {
    const struct {
        const char* text;
        const char* md5;
    } md5Cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each text takes five routes to the same digest: as text, as bytes, as raw digest bytes of
    // either one turned into hex, and from a file.
    for (const auto& c : md5Cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(Util::md5(text), c.md5);
        EXPECT_EQ(Util::md5(bytes), c.md5);
        EXPECT_EQ(Util::byte2str(Util::md5_data(bytes)), c.md5);
        EXPECT_EQ(Util::byte2str(Util::md5_data(text)), c.md5);
        // Every row writes the same file name, so the digest is right only if the earlier content
        // has been fully replaced.
        const Util::FileDigest file = Util::md5file(temp.Write("hashed.bin", text).string());
        EXPECT_TRUE(file);
        EXPECT_EQ(file.hex, c.md5);
    }

    // The lengths from 0 to 6 cover each padding case twice: one byte left over takes two "=", two
    // bytes take one, and none take none. For "f", the bits 01100110 split into 011001 and 100000,
    // that is 25 and 32, or Z and g, giving Zg==.
    const struct {
        const char* text;
        const char* base64;
    } base64Cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : base64Cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        EXPECT_EQ(Util::base64_encode(text), c.base64);
        EXPECT_EQ(Util::base64_encode(std::vector<std::uint8_t>(text.begin(), text.end())), c.base64);
        EXPECT_EQ(Util::base64_decode(c.base64), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Line breaks inside the text are skipped, so wrapped Base64 decodes like unwrapped.
    EXPECT_EQ(Util::base64_decode("Zm9v\r\nYmFy"), std::vector<std::uint8_t>({'f', 'o', 'o', 'b', 'a', 'r'}));
    // Four ways to be malformed: a length that is no multiple of four, too much padding, padding
    // before a character, and characters outside the alphabet. Each gives an empty result and one
    // warning; the warning is what tells it from valid empty input.
    for (const char* bad : {"Zm9", "Z===", "Zm=v", "@@@@"}) {
        SCOPED_TRACE(bad);
        Corvix::test::LogCapture log;
        EXPECT_TRUE(Util::base64_decode(bad).empty());
        EXPECT_EQ(log.Count(LogType::Warning, "not Base64"), 1);
    }

    // The hex text is filled with zeros on the left up to 32 digits, the length of an MD5 digest.
    // Two bytes give 4 digits after 28 zeros, while 17 bytes give all 34 digits, so longer input
    // is not cut.
    EXPECT_EQ(Util::byte2str({}), std::string(32, '0'));
    EXPECT_EQ(Util::byte2str({0xAB, 0x01}), std::string(28, '0') + "ab01");
    EXPECT_EQ(Util::byte2str(std::vector<std::uint8_t>(17, 0xFF)), std::string(34, 'f'));

    const std::string missing = Root() + "/missing.bin";
    // A failed digest converts to false, leaves hex empty and carries the path with the system's
    // reason in its error text. A folder fails in the same way, with a reason of its own.
    const Util::FileDigest failed = Util::md5file(missing);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.hex, "");
    EXPECT_EQ(failed.error, "md5file() fail, error:" + missing + ": No such file or directory");
    EXPECT_EQ(Util::md5file(Root()).error, "md5file() fail, error:" + Root() + ": Is a directory");
}

// Numbers round half to even: 2.5 gives 2 and 3.5 gives 4. The range is checked after rounding, so
// 2147483647.4 still fits, while 2147483647.5 rounds to 2147483648 and fails. Float keeps two
// decimals, and only exact ties go to even: 0.125 gives 0.12, but 1.005 is stored slightly below
// the half and gives 1. Input that cannot be converted gives 0 and a warning; nil gives 0
// silently.
TEST_F(UtilTest, ConversionsAndSmallServices) {
    // In the bit_shift rows a positive count shifts left and a negative one right, with the count
    // taken modulo 32: 33 acts as 1, while -32 and INT_MIN act as 0 and change nothing. A right
    // shift keeps the sign. The int_to_str row uses -(2^53 + 1), which a double cannot hold, so a
    // detour through double would change the last digit.
    const struct {
        const char* name;
        // Returns text because the helpers return different types, and runs late so that its
        // warning falls into the capture made by the loop.
        std::function<std::string()> call;
        std::string expected;
        bool warns;
    } cases[] = {
        {"Int half down to even", [] { return std::to_string(Util::Int(2.5)); }, "2", false},
        {"Int half up to even", [] { return std::to_string(Util::Int(3.5)); }, "4", false},
        {"Int negative half", [] { return std::to_string(Util::Int(-2.5)); }, "-2", false},
        {"Int text", [] { return std::to_string(Util::Int(" -7 ")); }, "-7", false},
        {"Int text with plus", [] { return std::to_string(Util::Int("+8")); }, "8", false},
        {"Int text with two signs", [] { return std::to_string(Util::Int("+-8")); }, "0", true},
        {"Int decimal text", [] { return std::to_string(Util::Int("3.5")); }, "0", true},
        {"Int nil", [] { return std::to_string(Util::Int(Value())); }, "0", false},
        {"Int bool", [] { return std::to_string(Util::Int(true)); }, "1", false},
        {"Int largest", [] { return std::to_string(Util::Int(2147483647.4)); }, "2147483647", false},
        {"Int rounds past the range", [] { return std::to_string(Util::Int(2147483647.5)); }, "0", true},
        {"Int smallest", [] { return std::to_string(Util::Int(-2147483648.0)); }, "-2147483648", false},
        {"Int from a long too large", [] { return std::to_string(Util::Int(std::int64_t(1) << 31)); }, "0",
         true},
        {"Long largest text", [] { return std::to_string(Util::Long("9223372036854775807")); },
         "9223372036854775807", false},
        {"Long text too large", [] { return std::to_string(Util::Long("9223372036854775808")); }, "0", true},
        {"Long number too large", [] { return std::to_string(Util::Long(9.3e18)); }, "0", true},
        {"Long NaN", [] { return std::to_string(Util::Long(std::nan(""))); }, "0", true},
        {"Float exact half down", [] { return Util::float_to_str(Util::Float(0.125)); }, "0.12", false},
        {"Float exact half up", [] { return Util::float_to_str(Util::Float(0.375)); }, "0.38", false},
        {"Float negative half", [] { return Util::float_to_str(Util::Float(-0.125)); }, "-0.12", false},
        {"Float just below a half", [] { return Util::float_to_str(Util::Float(1.005)); }, "1", false},
        {"Float text", [] { return Util::float_to_str(Util::Float("2.345")); }, "2.35", false},
        {"Float bad text", [] { return Util::float_to_str(Util::Float("abc")); }, "0", true},
        {"Float a list", [] { return Util::float_to_str(Util::Float(Value::List{})); }, "0", true},
        {"float_to_str", [] { return Util::float_to_str(0.1f); }, "0.1", false},
        {"int_to_str", [] { return Util::int_to_str(-9007199254740993); }, "-9007199254740993", false},
        {"Uid", [] { return Util::Uid("abc_def_12"); }, "12", false},
        {"Uid without separator", [] { return Util::Uid("plain"); }, "plain", false},
        {"Uid ending in separator", [] { return Util::Uid("end_"); }, "", false},
        {"bit_shift right", [] { return std::to_string(Util::bit_shift(-8, -1)); }, "-4", false},
        {"bit_shift left wraps the count", [] { return std::to_string(Util::bit_shift(1, 33)); }, "2", false},
        {"bit_shift into the sign", [] { return std::to_string(Util::bit_shift(1, 31)); }, "-2147483648",
         false},
        {"bit_shift right keeps the sign", [] { return std::to_string(Util::bit_shift(-1, -31)); }, "-1",
         false},
        {"bit_shift by 32 is none", [] { return std::to_string(Util::bit_shift(256, -32)); }, "256", false},
        {"bit_shift by the smallest int", [] { return std::to_string(Util::bit_shift(3, INT_MIN)); }, "3",
         false},
        {"bit_shift zero", [] { return std::to_string(Util::bit_shift(5, 0)); }, "5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvix::test::LogCapture log;
        EXPECT_EQ(c.call(), c.expected);
        // Counts warnings only, and exactly: a failing conversion must warn once, not once per
        // step.
        EXPECT_EQ(log.Count(LogType::Warning), c.warns ? 1 : 0);
    }

    // A fixed seed makes the draws the same in each run.
    platform::Random::Seed(7);
    for (int i = 0; i < 100; ++i) {
        // The int range leaves out its upper bound, so 3 to 5 yields 3 or 4; the float range may
        // include both ends.
        const int n = Util::Random(3, 5);
        const float f = Util::Random(0.5f, 0.75f);
        EXPECT_TRUE(n == 3 || n == 4) << n;
        EXPECT_TRUE(f >= 0.5f && f <= 0.75f) << f;
    }
}

// A carrier connection counts as available but not as wifi, which is why the two answers are
// checked separately.
TEST_F(UtilTest, Reachability) {
    const struct {
        platform::Reachability reachability;
        bool available;
        bool wifi;
    } cases[] = {
        {platform::Reachability::None, false, false},
        {platform::Reachability::Carrier, true, false},
        {platform::Reachability::Wifi, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToString(c.reachability));
        platform::Application::SetInternetReachability(c.reachability);
        EXPECT_EQ(Util::NetAvailable(), c.available);
        EXPECT_EQ(Util::IsWifi(), c.wifi);
    }
    // The fixture's profile sets no language, so this is the answer for a device that names none.
    EXPECT_EQ(Util::SystemLanguage(), "English");
}

// The steps build on one another: the folders made first hold the files that are read, refused and
// deleted later, so their order matters.
TEST_F(UtilTest, FilesAndFolders) {
    const std::string dir = Root() + "/work";
    EXPECT_FALSE(Util::DeleteDir(dir));
    // Creates missing parents as well. The result says whether a folder was created, so a repeat
    // of the same call returns false even though the folder is there.
    EXPECT_TRUE(Util::CreateDir(dir + "/a/b"));
    EXPECT_FALSE(Util::CreateDir(dir + "/a/b"));
    EXPECT_TRUE(Util::DirExists(dir + "/a"));
    EXPECT_FALSE(Util::FileExists(dir + "/a"));

    // Mixes a UTF-8 byte order mark with all three line endings. The text form drops the mark but
    // keeps the endings as they are; the line form splits at \r\n, \n and a lone \r, and keeps the
    // blank line. The hex escape ends before "line" only because l is not a hex digit; a text
    // starting with a to f would be swallowed by it.
    temp.Write("work/top.txt", "\xEF\xBB\xBFline one\r\nline two\n\nlast\rend");
    temp.Write("work/a/b/deep.txt", "x");
    EXPECT_EQ(Util::GetFileText(dir + "/top.txt"), "line one\r\nline two\n\nlast\rend");
    EXPECT_EQ(Util::GetFileLines(dir + "/top.txt"),
              (std::vector<std::string>{"line one", "line two", "", "last", "end"}));
    // A final line break ends the last line and does not begin an empty one, so two lines come
    // back, not three.
    temp.Write("work/trailing.txt", "a\nb\n");
    EXPECT_EQ(Util::GetFileLines(dir + "/trailing.txt"), (std::vector<std::string>{"a", "b"}));
    // A missing file reads as empty, so callers cannot tell it from an empty file by the result
    // alone.
    EXPECT_EQ(Util::GetFileText(dir + "/none.txt"), "");
    EXPECT_TRUE(Util::GetFileLines(dir + "/none.txt").empty());

    // A climb is refused even when the file it names is there.
    {
        // Limited to this block, so that the count of 4 stands for one warning from each of the
        // four refused calls.
        Corvix::test::LogCapture log;
        EXPECT_FALSE(Util::FileExists(dir + "/a/../top.txt"));
        EXPECT_EQ(Util::GetFileText(dir + "/a/../top.txt"), "");
        EXPECT_FALSE(Util::DeleteFile(dir + "/a/../top.txt"));
        // Resolved, this path would be the work folder itself, whose files are still needed below.
        EXPECT_FALSE(Util::DeleteDir(dir + "/a/.."));
        EXPECT_EQ(log.Count(LogType::Warning, "unsafe"), 4);
    }

    EXPECT_TRUE(Util::DeleteFile(dir + "/trailing.txt"));
    // The second attempt finds nothing, and deleting nothing reports false.
    EXPECT_FALSE(Util::DeleteFile(dir + "/trailing.txt"));
    EXPECT_FALSE(Util::DeleteFile(dir + "/a")) << "a folder is not a file";

    // Removes the files at every depth but leaves the folder tree standing, as the checks below
    // show.
    EXPECT_TRUE(Util::DeleteDir(dir));
    EXPECT_FALSE(fs::exists(dir + "/top.txt"));
    EXPECT_FALSE(fs::exists(dir + "/a/b/deep.txt"));
    EXPECT_TRUE(fs::is_directory(dir + "/a/b")) << "folders stay";
}

TEST_F(UtilTest, LogLinesReachTheLogWriterAndTheStream) {
    ASSERT_TRUE(platform::KeyValueStore::Shared().Open(temp.Path() / "store.db"));
    // The log file goes directly into this folder, and working out the paths does not create it.
    fs::create_directories(temp.Path() / "persist");
    // Clears what an earlier test may have left in the writer, so that the lines below land in
    // this test's folder.
    LogWriter::Reset();
    Corvix::test::LogCapture log;

    Util::Log("from a script");
    Util::LogWarning("careful");
    Util::LogError("broken");

    // Only the end of the file is compared; whatever the writer puts before the tab is left open.
    EXPECT_TRUE(temp.Read("persist/logfile0.txt").ends_with("\t: from a script\n"));
    EXPECT_EQ(log.Count(LogType::Log), 0) << "information lines bypass the stream";
    EXPECT_EQ(log.Count(LogType::Warning, "careful"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "broken"), 1);
    // The writer and the store both use files in the temporary folder and outlive the test, so
    // they are released before the folder goes.
    LogWriter::Reset();
    platform::KeyValueStore::Shared().Close();
}

// Serves two purposes: a component type for the lookup helpers to find, and a recorder that notes
// its owner's name on destruction, which makes the order of destruction visible.
class Marker : public platform::Component {
public:
    // The default lets the component be created without arguments; such a marker is destroyed
    // silently.
    explicit Marker(std::vector<std::string>* destroyed = nullptr) : destroyed_(destroyed) {}

protected:
    void OnDestroy() override {
        if (destroyed_) destroyed_->push_back(Owner()->Name());
    }

private:
    // Borrowed, not owned: the list must outlive the component, since OnDestroy writes to it.
    std::vector<std::string>* destroyed_;
};

// Adds nothing to the engine fixture; it only gives the scene tests a suite of their own, without
// the device profile of UtilTest.
class UtilSceneTest : public Corvix::test::EngineTest {};

TEST_F(UtilSceneTest, SceneObjectOperations) {
    using platform::SceneObject;
    SceneObject* root = SceneObject::Create("root");
    SceneObject* a = SceneObject::Create("a", root);
    SceneObject* b = SceneObject::Create("b", root);
    SceneObject* c = SceneObject::Create("c", root);
    SceneObject* deep = SceneObject::Create("deep", b);
    deep->AddComponent<Marker>();
    // With b inactive, the lookups below show that paths still lead through inactive objects,
    // while the valid child count drops from 3 to 2.
    b->SetActive(false);

    EXPECT_EQ(Util::Child(root, "b/deep"), deep);
    EXPECT_EQ(Util::Child(root, "b/none"), nullptr);
    EXPECT_EQ(Util::Child(nullptr, "b"), nullptr);
    // Resolves the path from the parent, so from a it goes up to root and down through b to deep.
    EXPECT_EQ(Util::Peer(a, "b/deep"), deep);
    EXPECT_EQ(Util::Peer(root, "a"), nullptr) << "a root has no peers";
    EXPECT_EQ(Util::GetValidChildCount(root), 2);
    EXPECT_NE(Util::Get<Marker>(root, "b/deep"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(root, "a"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(nullptr, "a"), nullptr);

    // The handle turns false once its component is destroyed. That is how the test sees that Add
    // replaces an existing component of the same type instead of putting a second one beside it.
    platform::Handle<Marker> old(a->AddComponent<Marker>());
    Marker* fresh = Util::Add<Marker>(a);
    EXPECT_FALSE(old);
    EXPECT_EQ(a->GetComponents<Marker>(), std::vector<Marker*>{fresh});
    EXPECT_EQ(Util::Add<Marker>(nullptr), nullptr);

    std::vector<std::string> destroyed;
    // These markers share one list. The earlier ones on a and deep have none, so each child adds
    // its name once and deep adds nothing.
    for (SceneObject* child : {a, b, c}) child->AddComponent<Marker>(&destroyed);
    b->SetActive(true);  // components only report destruction once created
    Util::ClearChild(root);
    Util::ClearChild(nullptr);
    // Children are destroyed from last to first, and they are already gone from root when the call
    // returns.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(root->ChildCount(), 0);
}

// Hiding moves the object to 10000 on one axis instead of deactivating it, and leaves the other
// axes alone. Showing puts that axis at 0, not at its former value: x goes from 5 to 10000 to 0.
TEST_F(UtilSceneTest, SetActiveMovesOneAxisOffScreenAndBack) {
    auto* object = platform::SceneObject::Create("panel");
    auto* element = object->AddComponent<platform::ui::UiElement>();
    // Three different values, so that a change to the wrong axis would show.
    element->SetLocalPosition({5, 6, 7});
    Util::SetActiveX(object, false);
    EXPECT_EQ(element->LocalPosition(), platform::Vector3(10000, 6, 7));
    Util::SetActiveY(object, false);
    EXPECT_EQ(element->LocalPosition(), platform::Vector3(10000, 10000, 7));
    Util::SetActiveX(object, true);
    Util::SetActiveY(object, true);
    EXPECT_EQ(element->LocalPosition(), platform::Vector3(0, 0, 7));
    Util::SetActiveX(platform::SceneObject::Create("no element"), false);  // nothing to move
    Util::SetActiveX(nullptr, true);
}

// Besides returning the time in milliseconds since the epoch, each call flips scene 1: it loads
// the scene when it is not loaded and unloads it when it is. Calling it just for the time
// therefore changes the scenes.
TEST_F(UtilSceneTest, GetTimeTogglesTheSecondScene) {
    using namespace std::chrono;
    const auto now = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };

    // Taken before the call so that the result can be bracketed between two readings of the same
    // clock.
    const std::int64_t before = now();
    const std::int64_t time = Util::GetTime();  // no such scene: logged, nothing else
    EXPECT_GE(time, before);
    EXPECT_LE(time, now());
    EXPECT_FALSE(engine->IsSceneLoaded(1));

    // The callback builds the content of the scene, so finding "extra" later proves that the scene
    // was really built and not just marked as loaded.
    engine->RegisterScene(1, [] { platform::SceneObject::Create("extra"); });
    Util::GetTime();
    EXPECT_TRUE(engine->IsSceneLoaded(1));
    EXPECT_NE(platform::SceneObject::Find("extra"), nullptr);
    Util::GetTime();
    EXPECT_FALSE(engine->IsSceneLoaded(1));
    // The unload takes away only scene 1; the main scene stays.
    EXPECT_TRUE(engine->IsSceneLoaded(0));

    engine.Shutdown();
    EXPECT_GE(Util::GetTime(), time) << "no engine: just the time";
}

// Records the named calls it is asked for.
class FakeLua : public IScriptCalls {
public:
    // Records every call, even one that then fails, as module.function/argument count, for example
    // Game.Start/2. Only the name "Missing" returns false, in the role of a function the script
    // does not have.
    bool CallGlobal(std::string_view module, std::string_view function, const ScriptArgs& args) override {
        calls.push_back(std::string(module) + "." + std::string(function) + "/" +
                        std::to_string(args.size()));
        return function != "Missing";
    }
    // Holds copies, because the string views passed in need not outlive the call.
    std::vector<std::string> calls;
};

TEST_F(UtilSceneTest, CallMethodGoesThroughTheScriptCalls) {
    // With no script calls set, the call reports false and does nothing else.
    EXPECT_FALSE(Util::CallMethod("Game", "Start", {Value(1)}));

    FakeLua lua;
    // Only a pointer to this local object is handed over, so it must be cleared before lua goes
    // out of scope, which is done before the final check.
    SetScriptCalls(&lua);
    EXPECT_TRUE(Util::CallMethod("Game", "Start", {Value(1), Value("two")}));
    // The false comes from the fake and is passed through: the call did reach it, as the record
    // Game.Missing/0 shows. Left-out arguments arrive as an empty list.
    EXPECT_FALSE(Util::CallMethod("Game", "Missing"));
    SetScriptCalls(nullptr);
    EXPECT_EQ(lua.calls, (std::vector<std::string>{"Game.Start/2", "Game.Missing/0"}));
}

}  // namespace
}  // namespace Corvix
