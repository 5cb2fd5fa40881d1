/*
 * Runs one table of paths through both path checks, one for relative paths and one for full paths.
 * In both, `..` is refused only as a whole segment between slashes, so `a..b` and `..a` pass while
 * `a/..` fails. The relative check also turns down a leading slash, backslashes and a drive prefix
 * such as `C:`.
 */
#include "platform/core/path_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(PathSafety, Cases) {
    const struct {
        // A std::string built with an explicit length can hold a NUL byte: "a\0b" keeps its 3
        // characters, where a plain C string would end after "a".
        std::string path;
        bool relative;  // IsSafeRelativePath
        bool full;      // IsSafeFullPath
    } cases[] = {
        {"a", true, true},
        {"ui/login.qab", true, true},
        {"a..b", true, true},
        {"..a", true, true},
        {"lua/Logic/Game.lua", true, true},
        {"/data/corvix/streaming/1_0_0/files.txt", false, true},
        {"/data/a..b/c", false, true},
        {"", false, false},
        {"..", false, false},
        {"a/../b", false, false},
        {"a/..", false, false},
        {"../a", false, false},
        {"/data/../etc/passwd", false, false},
        {"a\\b", false, true},
        {"a\\..\\b", false, true},  // a backslash is no separator where full paths live
        {"\\abs", false, true},
        {"C:x", false, true},
        {"c:/x", false, true},
        {std::string("a\0b", 3), false, false},
        {std::string("/data/a\0b", 9), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsSafeRelativePath(c.path), c.relative);
        EXPECT_EQ(IsSafeFullPath(c.path), c.full);
    }
}

}  // namespace
}  // namespace platform
