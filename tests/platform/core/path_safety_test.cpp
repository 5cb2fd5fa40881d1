#include "platform/core/path_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(PathSafety, RelativePaths) {
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"a", true},
        {"ui/login.qab", true},
        {"a..b", true},
        {"..a", true},
        {"lua/Logic/Game.lua", true},
        {"", false},
        {"..", false},
        {"a/../b", false},
        {"a/..", false},
        {"../a", false},
        {"a\\..\\b", false},
        {"a\\b", false},
        {"/abs", false},
        {"\\abs", false},
        {"C:x", false},
        {"c:/x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsSafeRelativePath(c.path), c.safe);
    }
}

TEST(PathSafety, FullPaths) {
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"/data/corvix/streaming/1_0_0/files.txt", true},
        {"/data/a..b/c", true},
        {"relative/also", true},
        {"", false},
        {"/data/../etc/passwd", false},
        {"/data/corvix/..", false},
        {std::string("/data/a\0b", 9), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsSafeFullPath(c.path), c.safe);
    }
}

}  // namespace
}  // namespace platform
