/*
 * Checks the readers of the update lists and the small functions that build addresses, stamps and
 * version numbers. List text is split into lines under a server or built-in rule, each line is
 * parsed into a name, digest, size and force flag, and the scene trailer is read from the same
 * split lines. Input that can't be used gives a fallback instead of an exception: no entry, a
 * logged error, an empty map, 1 for a local scene marker or 0 for a version.
 */
#include "host/update/file_lists.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix {
namespace {

using platform::LogType;

// A well-formed digest of 32 hex digits, so that a rejected row is rejected because of another
// field.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";

TEST(FileList, LineCases) {
    // An entry needs at least four fields: name, digest, size and force. The size must fit a
    // 32-bit int, which 4294967296 (2 to the 32nd) does not. Only "true", in any letter case and
    // with surrounding white space ignored, sets force; other text means false. The NUL row passes
    // its length of 4 explicitly, because a plain C string would end at the NUL.
    const struct {
        const char* name;
        std::string line;
        bool entry;
        std::string file, md5;
        int size;
        bool force;
    } cases[] = {
        {"trailing blank in md5", "a/b.qab|" + kMd5 + " |1024|True", true, "a/b.qab", kMd5, 1024, true},
        {"three fields", "a/b.qab|" + kMd5 + "|1024", false, "", "", 0, false},
        {"force in any case", "x.txt|" + kMd5 + "|1|tRUE", true, "x.txt", kMd5, 1, true},
        {"force false", "x.txt|" + kMd5 + "|1|false", true, "x.txt", kMd5, 1, false},
        {"force other text", "x.txt|" + kMd5 + "|1|yes", true, "x.txt", kMd5, 1, false},
        {"carriage return kept by the last field", "x.txt|" + kMd5 + "|7|true\r", true, "x.txt", kMd5, 7,
         true},
        {"fields after the fourth ignored", "x.txt|" + kMd5 + "|7|true|extra|more", true, "x.txt", kMd5, 7,
         true},
        {"empty line", "", false, "", "", 0, false},
        {"size not a number", "x.txt|" + kMd5 + "|big|true", false, "", "", 0, false},
        {"size beyond 32 bits", "x.txt|" + kMd5 + "|4294967296|true", false, "", "", 0, false},
        {"absolute name", "/etc/passwd|" + kMd5 + "|1|true", false, "", "", 0, false},
        {"parent segment", "a/../../b|" + kMd5 + "|1|true", false, "", "", 0, false},
        {"dots inside a name are fine", "a/b..c|" + kMd5 + "|1|true", true, "a/b..c", kMd5, 1, true},
        {"backslash", "a\\b|" + kMd5 + "|1|true", false, "", "", 0, false},
        {"drive letter", "C:/x|" + kMd5 + "|1|true", false, "", "", 0, false},
        {"NUL byte", std::string("a\0b|", 4) + kMd5 + "|1|true", false, "", "", 0, false},
        {"empty name", "|" + kMd5 + "|1|true", false, "", "", 0, false},
        // Local paths are trimmed, so white space around a climb must not hide it.
        {"parent segment before a trailing blank", "x/.. |" + kMd5 + "|1|true", false, "", "", 0, false},
        {"parent segment after a leading tab", "\t../x|" + kMd5 + "|1|true", false, "", "", 0, false},
        {"blank inside a segment is a name", "x/.. y|" + kMd5 + "|1|true", true, "x/.. y", kMd5, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = ParseListLine(c.line);
        // Stops the row on a mismatch, before an absent entry could be dereferenced below.
        ASSERT_EQ(entry.has_value(), c.entry);
        // For a rejected line the remaining columns are only fillers.
        if (!entry) continue;
        EXPECT_EQ(entry->name, c.file);
        EXPECT_EQ(entry->md5, c.md5);
        EXPECT_EQ(entry->size, c.size);
        EXPECT_EQ(entry->force, c.force);
    }
}

TEST(FileList, SplittingRulesAndSkippedLines) {
    Corvix::test::LogCapture log;
    const std::string text = "a.txt|" + kMd5 + "|1|true\r\n\n../up.txt|" + kMd5 + "|2|true\nb.txt|" + kMd5 +
                             "|3\rc.txt|" + kMd5 + "|4|false\n";
    {
        SCOPED_TRACE("server rule: only \\n breaks, so b and c share a line of five fields");
        const auto entries = ReadFileList(text, ListRule::Server, "files1.txt");
        ASSERT_EQ(entries.size(), 1u);
        // The \r left at the end of the first line does not spoil its force field.
        EXPECT_EQ(entries[0].name, "a.txt");
        EXPECT_TRUE(entries[0].force);
        // "3\rc.txt" is not a size, so that line is reported as well.
        EXPECT_EQ(log.Count(LogType::Error, "files1.txt line 3"), 1);
        EXPECT_EQ(log.Count(LogType::Error, "files1.txt line 4"), 1);
    }
    // The total error count at the end of the next block must not include the errors of this one.
    log.Clear();
    {
        SCOPED_TRACE("built-in rule: \\r breaks too");
        const auto entries = ReadFileList(text, ListRule::BuiltIn, "files2.txt");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, "a.txt");
        EXPECT_EQ(entries[1].name, "c.txt");
        EXPECT_EQ(entries[1].size, 4);
        EXPECT_EQ(log.Count(LogType::Error, "files2.txt line 4"), 1)
            << "the unsafe name, counted after \\r\\n";
        EXPECT_EQ(log.Count(LogType::Error), 1) << "the three-field line is skipped silently";
    }
}

// The trailer is read from the last line upwards. In "an entry line ends the scan", scene_3 is
// found, the entry line stops the scan, and scene_9 above it is never reached. A line "scene_5:"
// without digits stops it too, so scene_3 above that one is lost. The key is all the text before
// the colon, including words in front of "scene_".
TEST(FileList, SceneTrailer) {
    const std::string entry = "scene_2/a.png|" + kMd5 + "|5|false";
    const struct {
        const char* name;
        std::string text;
        std::map<std::string, int> expected;
    } cases[] = {
        {"trailer then an empty line", entry + "\nscene_2:3\n", {{"scene_2", 3}}},
        {"several scenes", entry + "\nscene_1:2\nscene_4:7", {{"scene_1", 2}, {"scene_4", 7}}},
        {"an entry line ends the scan", "scene_9:9\nx\n" + entry + "\nscene_3:4", {{"scene_3", 4}}},
        {"other lines are passed over", entry + "\nscene_5:6\nother\n\n", {{"scene_5", 6}}},
        {"the first line is never read", "scene_1:5", {}},
        {"no trailer", entry + "\n" + entry, {}},
        {"matched anywhere in the line", entry + "\nold scene_6:2", {{"old scene_6", 2}}},
        {"a later occurrence matches", entry + "\nscene_x scene_3:4", {{"scene_x scene_3", 4}}},
        {"no sub-version digits end the scan", entry + "\nscene_3:4\nscene_5:", {}},
        // A server's hostile trailer: it once recursed once per digit.
        {"100,000 scene digits",
         entry + "\nscene_" + std::string(100000, '7') + ":1",
         {{"scene_" + std::string(100000, '7'), 1}}},
        {"100,000 sub-version digits do not parse", entry + "\nscene_1:" + std::string(100000, '9'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSceneTrailer(SplitListLines(c.text, ListRule::Server)), c.expected);
    }
}

// Only the last line that is not empty counts, and the separator after "subver" need not be a
// colon. Whatever can't be read, a missing file included, gives sub-version 1.
TEST(FileList, LocalSceneMarker) {
    Corvix::test::TempDir dir;
    const struct {
        const char* name;
        const char* content;  // nullptr: no marker file
        int expected;
    } cases[] = {
        {"subver:3", "a.png\nsubver:3\n", 3},
        {"other separator", "subver=12", 12},
        {"last line is an entry", "subver:3\na.png", 1},
        {"number does not parse", "subver:x", 1},
        {"missing file", nullptr, 1},
        {"crlf lines", "a\r\nsubver:2\r\n", 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row keeps the "missing file" row from finding an earlier
        // row's marker.
        const std::string folder = "scene_" + std::to_string(++n) + "/";
        if (c.content) dir.Write(folder + "files_res", c.content);
        EXPECT_EQ(ReadLocalSceneSubversion(dir.Str() + "/" + folder), c.expected);
    }
}

TEST(FileList, Places) {
    // The base already ends in a slash and the address functions add another, hence the double
    // slash in the expected addresses.
    const std::string base = "http://content.test/res/";
    EXPECT_EQ(ConfigListAddress(base, "4"), "http://content.test/res//AppCoins/Config_4/");
    EXPECT_EQ(MainListAddress(base, "1.2.3"), "http://content.test/res//AppCoins/1.2.3/");
    EXPECT_EQ(ContentClassAddress(base, "Scene", "2"), "http://content.test/res//Android/Scene_2/");
    EXPECT_EQ(ContentClassFolder("/data/corvix/", "Scene", "2"), "/data/corvix/Scene_2/");
}

TEST(FileList, CacheBustingStamp) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 5;  // June
    t.tm_mday = 24;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    // The parts are 2024, 07, 24, 02, 07 and 09: year, minute, day, hour, minute and second. June
    // would be 06 and appears nowhere; hour 14 reads 02.
    EXPECT_EQ(CacheBustingStamp(t), "20240724020709") << "minute in the month position, 12-hour clock";
    t.tm_hour = 0;
    EXPECT_EQ(CacheBustingStamp(t), "20240724120709") << "midnight reads 12";
    // Without an argument the current time is used, so only the length can be checked: four digits
    // for the year and two for each of the five other parts.
    EXPECT_EQ(CacheBustingStamp().size(), 14u);
}

TEST(FileList, DexVersion) {
    // Each part takes two decimal digits: 1.2.3 is 1 * 10000 + 2 * 100 + 3 = 10203, and 2.10 is
    // 210. A part of 100 would spill into its neighbour and gives 0, as do empty, negative and
    // non-numeric parts. Six parts would make 10203040506, above the int limit of 2147483647, so
    // that gives 0 as well.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"1.2.3", 10203},     {"2.10", 210},      {"1.100", 0}, {"", 0},
        {"1.2", 102},         {"1.x", 0},         {"1..2", 0},  {"-1.2", 0},
        {"99.99.99", 999999}, {"1.2.3.4.5.6", 0},  // beyond int
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DexVersion(c.text), c.expected);
    }
}

}  // namespace
}  // namespace Corvix
