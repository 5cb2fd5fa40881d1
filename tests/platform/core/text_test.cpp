/*
 * Pins the string helpers for case folding, trimming at both ends and in-place removal of a
 * substring.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Text, CaseTrimAndErase) {
    EXPECT_EQ(ToLower("Lua/Logic_Ui.QAB"), "lua/logic_ui.qab");
    EXPECT_TRUE(EqualsIgnoringCase("LocalHost", "localhost"));
    // One text is a prefix of the other, so a comparison stopping at the shorter length would
    // wrongly match.
    EXPECT_FALSE(EqualsIgnoringCase("localhost", "localhos"));
    EXPECT_EQ(Trim(" \t md5\r\n"), "md5");
    EXPECT_EQ(Trim(" \v\f "), "");

    const struct {
        const char* text;
        const char* part;
        const char* expected;
    } erased[] = {
        {"lua/lua_logic.qab", "lua/", "lua_logic.qab"},
        {"lua/a/lua/b", "lua/", "a/b"},
        {"lulua/a/", "lua/", "lua/"},  // the halves a removal joins are kept
        {"abc", "", "abc"},
    };
    for (const auto& c : erased) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // In "lulua/a/" the cut at index 2 leaves "lu" and "a/".
        EraseAll(text, c.part);
        EXPECT_EQ(text, c.expected);
    }
}

}  // namespace
}  // namespace platform
