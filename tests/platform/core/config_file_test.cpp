/*
 * Pins down how config files are read and how their faults are worded. ReadConfigFile returns no
 * value on success and the reason on failure, and it touches the caller's text only when it
 * succeeds. JsonSyntaxError takes the text and the parser's exception and makes one line that says
 * where the text breaks off or goes wrong.
 */
#include "platform/core/config_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(ConfigFile, ReadsTheWholeFileOrSaysWhyNot) {
    Corvix::test::TempDir dir;
    const auto file = dir.Write("settings.json", std::string("{\"a\": 1}\n") + std::string(20000, ' '));
    std::string text = "untouched";
    EXPECT_EQ(ReadConfigFile(file, text), std::nullopt);
    // 8 characters of JSON, a line break and 20000 spaces; a read that stopped early would come
    // out shorter.
    EXPECT_EQ(text.size(), 20009u);

    const struct {
        const char* name;
        std::filesystem::path file;
        const char* problem;
    } cases[] = {
        {"missing", dir.Path() / "nope.json", "no such file"},
        {"folder", dir.Path(), "is a folder, not a file"},
        // The system's own words for a path that runs through a file.
        {"through a file", file / "inner.json", "cannot be read: Not a directory"},
        {"device", "/dev/null", "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string kept = "untouched";
        // An empty optional never equals a string, so an unexpected success fails here too.
        EXPECT_EQ(ReadConfigFile(c.file, kept), c.problem);
        EXPECT_EQ(kept, "untouched");
    }
}

TEST(ConfigFile, JsonSyntaxErrorsSayWhereAndWhatInOneLine) {
    // Lines and columns count from 1. In "stray comma" the second line has two spaces, the key
    // with its colon in columns 3 to 8 and a space, which puts the comma in column 10.
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"empty", "  \n", "the file is empty, not JSON"},
        {"cut short", "{\n  \"WebUrl\": \"x\",\n",
         "the JSON ends before it is complete (line 3, column 1): is the file cut short?"},
        {"cut inside a string", "{\"WebUrl\": \"htt",
         "the JSON ends before it is complete (line 1, column 16)"},
        {"stray comma", "{\n  \"dpi\": ,\n}", "invalid JSON at line 2, column 10: unexpected ','"},
        {"text after the value", "{} x", "invalid JSON at line 1, column 4: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            [[maybe_unused]] const auto parsed = nlohmann::json::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const nlohmann::json::parse_error& e) {
            const std::string message = JsonSyntaxError(c.text, e);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test and the message may go on after it.
            EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace platform
