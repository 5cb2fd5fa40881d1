/*
 * Types text into an input field that swaps emoji for a box character, and checks both the field's
 * text and what its text component shows. The patterns are tested against UTF-16 units and not
 * whole characters, which is why an emoji beyond U+FFFF yields two boxes. The remaining tests
 * change the pattern list: emptied, extended, and given a pattern that is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/host/widgets/input/input_fixture.h"

namespace {

class FilterEmojiTest : public inputtest::InputTest {};

// U+2610 in UTF-8.
#define BOX "\xE2\x98\x90"

TEST_F(FilterEmojiTest, ReplacesSurrogateHalvesAndDingbatsAsTheyAreTyped) {
    // For example, U+1F600 is the units D83D DE00; each half matches \p{Cs} and becomes its own
    // box. U+2705 is a single unit inside 2702-27B0, so it gives one box.
    const struct {
        const char* name;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"plain text", "hello, world", "hello, world"},
        {"an emoji beyond U+FFFF: one box per half", "\xF0\x9F\x98\x80", BOX BOX},
        {"the last code point", "\xF4\x8F\xBF\xBF", BOX BOX},
        {"a dingbat", "\xE2\x9C\x85", BOX},                            // U+2705
        {"the first dingbat", "\xE2\x9C\x82", BOX},                    // U+2702
        {"the last dingbat", "\xE2\x9E\xB0", BOX},                     // U+27B0
        {"just before the dingbats", "\xE2\x9C\x81", "\xE2\x9C\x81"},  // U+2701
        {"just after the dingbats", "\xE2\x9E\xB1", "\xE2\x9E\xB1"},   // U+27B1
        {"below the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},      // U+D7FF
        {"above the surrogates", "\xEE\x80\x80", "\xEE\x80\x80"},      // U+E000
        {"the box itself", BOX, BOX},
        {"mixed",
         "a\xF0\x9F\x8E\x89"
         "b\xE2\x9C\x88"
         "c\xC3\xA9",
         "a" BOX BOX "b" BOX "c\xC3\xA9"},
    };
    UIInputFieldFilterEmoji* field = MakeField<UIInputFieldFilterEmoji>();
    // ASSERT, because the two lines below index into the list.
    ASSERT_EQ(field->Patterns().size(), 2u);
    EXPECT_EQ(field->Patterns()[0].Source(), "\\p{Cs}");
    EXPECT_EQ(field->Patterns()[1].Source(), "[\\u2702-\\u27B0]");
    // Typing needs an active field, so this comes before the loop; the field then stays active
    // while SetText empties it between cases.
    field->ActivateInputField();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetText("");
        Type(c.typed);
        EXPECT_EQ(field->GetText(), c.expected);
        EXPECT_EQ(field->textComponent->GetText(), c.expected);
    }
}

TEST_F(FilterEmojiTest, ReplacesNothingOnceThePatternsAreCleared) {
    UIInputFieldFilterEmoji* field = MakeField<UIInputFieldFilterEmoji>();
    field->ClearPatterns();
    field->ActivateInputField();
    Type("a\xF0\x9F\x98\x80\xE2\x9C\x85");
    EXPECT_EQ(field->GetText(), "a\xF0\x9F\x98\x80\xE2\x9C\x85");

    // A pattern of its own, after the validation the field already had.
    EXPECT_TRUE(field->AddPatterns("[0-9]"));
    // The order shows in the result: validation drops the dash and the dingbat but lets 1 through,
    // and the pattern then turns 1 into a box. Were the pattern applied first, validation would
    // meet the box instead of the digit.
    field->characterValidation = platform::ui::TextField::Validation::Alphanumeric;
    field->SetText("");
    Type("a1-\xE2\x9C\x85");
    EXPECT_EQ(field->GetText(), "a" BOX);
}

TEST_F(FilterEmojiTest, RefusesAPatternItCannotRead) {
    UIInputFieldFilterEmoji* field = MakeField<UIInputFieldFilterEmoji>();
    EXPECT_FALSE(field->AddPatterns("(a|b)"));
    // A refused pattern leaves the list as it was, with the two built-in ones still in place.
    EXPECT_EQ(field->Patterns().size(), 2u);
    EXPECT_EQ(log.Count(platform::LogType::Error, "(a|b)"), 1);
}

}  // namespace
