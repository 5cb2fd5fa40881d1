/*
 * Checks LinearRegex through its two steps, Compile and Search. Accepted patterns must find the
 * match and groups a backtracking matcher would find, refused patterns must give a reason, and
 * very long texts must finish without deep recursion. Describe turns a match into one line of
 * text, so that a table row can state groups and position together.
 */
#include "host/bridges/linear_regex.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvix {
namespace {

// The match as "whole|group1|group2..." with "-" for a group that took no part; "none" without a match.
std::string Describe(const LinearRegex& regex, std::string_view text, std::size_t from) {
    const auto groups = regex.Search(text, from);
    if (!groups) return "none";
    std::string out;
    for (std::size_t i = 0; i < groups->size(); ++i) {
        if (i > 0) out += "|";
        const auto& g = (*groups)[i];
        out += g ? std::string(text.substr(g->position, g->length)) : "-";
    }
    // The position counts from the start of the whole text, not from `from`: "b" searched in
    // "abcb" from 2 gives "b@3". Group 0 is the whole match and is present whenever there is a
    // match.
    return out + "@" + std::to_string((*groups)[0]->position);
}

// The leftmost start wins, then the order of preference in the pattern: "x{2,3}" takes three of
// five x, the lazy "x{2,}?" stops at two. In "(a*)*b" the group keeps "aa" and is not overwritten
// by an empty last round. "[]a" is an empty class followed by "a", so it can match nothing.
TEST(LinearRegex, MatchesAsABacktrackingMatcherWould) {
    const struct {
        const char* pattern;
        std::string text;
        std::size_t from;
        const char* expected;
    } cases[] = {
        {"<size=(\\d+)>(.+)", "a <size=30>Big</size>", 0, "<size=30>Big</size>|30|Big</size>@2"},
        {"<size=(\\d+)>(.+)", "<size=30>\nx", 0, "none"},  // "." takes no line break
        {"<color=(#[a-f0-9]{6}|#[a-f0-9]{4})>(.+)", "<color=#ff0000>r", 0, "<color=#ff0000>r|#ff0000|r@0"},
        {"<color=(#[a-f0-9]{6}|#[a-f0-9]{4})>(.+)", "<color=#f0a8>r", 0, "<color=#f0a8>r|#f0a8|r@0"},
        {"<color=(#[a-f0-9]{6}|#[a-f0-9]{4})>(.+)", "<color=#FF0000>r", 0, "none"},
        {"a+?", "aaa", 0, "a@0"},
        {"a+", "baaa", 0, "aaa@1"},
        {"(a|ab)(c|bcd)", "abcd", 0, "abcd|a|bcd@0"},  // the first alternative that leads to a match
        {"(a*)*b", "aab", 0, "aab|aa@0"},
        {"x{2,3}", "xxxxx", 0, "xxx@0"},
        {"x{2,}?", "xxxxx", 0, "xx@0"},
        {"(?:ab){2}", "abababx", 0, "abab@0"},
        {"[^a-c]+", "abcxyzc", 0, "xyz@3"},
        {"[a\\-z]+", "q-za", 0, "-za@1"},
        {"\\w+\\s\\W", "hi !", 0, "hi !@0"},
        {"\\bcat\\b", "concat cat", 0, "cat@7"},
        {"^a", "ba", 1, "none"},  // the text before `from` still counts
        {"a$", "aba", 0, "a@2"},
        {"\\x41\\.", "zA.", 0, "A.@1"},
        {"b", "abcb", 2, "b@3"},
        {"(x)?y", "y", 0, "y|-@0"},
        {"", "abc", 1, "@1"},
        {"[]a", "a", 0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        std::string error;
        const auto regex = LinearRegex::Compile(c.pattern, error);
        ASSERT_TRUE(regex) << error;
        EXPECT_EQ(Describe(*regex, c.text, c.from), c.expected);
    }
}

// Limits are tested beside syntax errors. In "(a{1000}){1000}" each count is within the 1000
// allowed, but together they ask for a million copies, so the size of the whole is refused. Only a
// part of the message is compared, which leaves its wording free elsewhere.
TEST(LinearRegex, RefusesWhatItDoesNotOffer) {
    const struct {
        std::string pattern;
        const char* reason;
    } cases[] = {
        {"a(", "unclosed"},
        {"a)", "unmatched"},
        {"*a", "nothing to repeat"},
        {"a**", "after a quantifier"},
        {"(?=a)", "look-arounds"},
        {"(a)\\1", "escape"},
        {"[b-a]", "out of order"},
        {"a{5,2}", "out of order"},
        {"a{1001}", "above 1000"},
        {"(a{1000}){1000}", "too large"},
        {std::string(65, '(') + std::string(65, ')'), "nest too deeply"},
        {std::string(5000, 'a'), "longer than 4096"},
        {"[abc", "unclosed"},
        {"\\", "at the end"},
    };
    for (const auto& c : cases) {
        // One pattern is 5000 characters long, so the trace shows just its beginning.
        SCOPED_TRACE(c.pattern.substr(0, 40));
        std::string error;
        EXPECT_FALSE(LinearRegex::Compile(c.pattern, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(LinearRegex, HostileTextRunsInBoundedStack) {
    // Patterns a backtracking matcher recurses on once per character, or explores exponentially.
    const std::string text = std::string(256 << 10, 'a');
    const struct {
        const char* pattern;
        std::size_t length;  // of the match
    } cases[] = {{"(.+)", text.size()}, {"(a|aa)+b", 0}, {"(a*)*$", text.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string error;
        const auto regex = LinearRegex::Compile(c.pattern, error);
        ASSERT_TRUE(regex) << error;
        const auto groups = regex->Search(text);
        // A length of 0 in the table stands for no match: "(a|aa)+b" finds no "b" in a text of
        // 262,144 a's, though there are exponentially many ways to split them.
        if (c.length == 0) {
            EXPECT_FALSE(groups);
        } else {
            ASSERT_TRUE(groups);
            EXPECT_EQ((*groups)[0]->length, c.length);
        }
    }
}

}  // namespace
}  // namespace Corvix
