/*
 * Checks a small pattern matcher that takes its pattern as UTF-8 and searches UTF-16 units,
 * surrogate halves included. One table covers what compiles and whether it is found, another what
 * must be refused with a message, and the last test covers the encoding of code points into units.
 */
#include "host/widgets/input/utf16_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16Pattern, SearchesUnitsWithClassesEscapesRepeatsAnchorsAndAlternatives) {
    const struct {
        const char* pattern;
        std::u16string text;
        bool matches;
    } cases[] = {
        {"\\p{Cs}", u"\xD83D", true},
        {"\\p{Cs}", u"\xDFFF", true},
        {"\\p{Cs}", u"\xD7FF", false},
        {"\\p{Cs}", u"\xE000", false},
        {"\\P{Cs}", u"\xD800", false},
        {"\\P{Cs}", u"a", true},
        {"[\\u2702-\\u27B0]", u"\u2702", true},
        {"[\\u2702-\\u27B0]", u"\u27B0", true},
        {"[\\u2702-\\u27B0]", u"\u2701", false},
        {"[\\u2702-\\u27B1]", u"\u27B1", true},
        {"[\\u2702-\\u27B0]", u"\u27B1", false},
        {"[^a-c]", u"b", false},
        {"[^a-c]", u"d", true},
        {"[a\\p{Cs}]", u"\xDC00", true},
        {"[\\P{Cs}]", u"\xDC00", false},
        {"[-x]", u"-", true},
        {"[x-]", u"-", true},
        {"b", u"abc", true},  // anywhere in the text
        {"^b", u"abc", false},
        {"c$", u"abc", true},
        {"b$", u"abc", false},
        {"^a.c$", u"abc", true},
        {".", u"\n", false},
        {"ab*c", u"ac", true},
        {"ab*c", u"abbbc", true},
        {"ab+c", u"ac", false},
        {"ab+c", u"abbc", true},
        {"ab?c", u"abbc", false},
        {"x|b", u"abc", true},
        {"x|y", u"abc", false},
        {"\\.", u"a", false},
        {"\\.", u".", true},
        {"", u"a", true},
        {"\xE2\x98\x90", u"\u2610", true},  // UTF-8 in the pattern
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string error;
        const std::optional<Utf16Pattern> p = Utf16Pattern::Compile(c.pattern, &error);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(p->Search(c.text), c.matches);
        EXPECT_EQ(p->Source(), c.pattern);
    }
}

TEST(Utf16Pattern, RefusesWhatItDoesNotUnderstand) {
    const char* refused[] = {"(a)", "a{2}", "\\p{L}", "\\q", "[abc", "[]", "[z-a]",
                             "*a",  "a**",  "\\u27",  "a$b", "a^",   "\\"};
    for (const char* pattern : refused) {
        SCOPED_TRACE(pattern);
        std::string error;
        EXPECT_FALSE(Utf16Pattern::Compile(pattern, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Utf16Pattern, EncodesCodePointsAsUnits) {
    std::u16string out;
    AppendUtf16(out, U'a');
    AppendUtf16(out, U'\uFFFF');
    // Above U+FFFF, 0x10000 is subtracted first: 0x1F600 leaves 0xF600, whose upper ten bits 0x3D
    // give D83D and lower ten bits 0x200 give DE00.
    AppendUtf16(out, U'\U0001F600');
    AppendUtf16(out, U'\U0010FFFF');
    EXPECT_EQ(out, (std::u16string{u'a', 0xFFFF, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
}

}  // namespace
