#include <gtest/gtest.h>

#include <string>

#include "tests/host/widgets/input/input_fixture.h"

namespace {

using platform::SceneObject;
using platform::ui::PointerData;

class HyperInputTest : public inputtest::InputTest {
protected:
    // A field whose rich display sits at "mask/textToShow", found when the field starts.
    HyperInput* MakeRichField() {
        HyperInput* field = MakeField<HyperInput>();
        SceneObject* display = SceneObject::Create("textToShow", field->Owner()->FindChild("mask"));
        platform::ui::EnsureElement(display);
        rich = display->AddComponent<HyperText>();
        engine.Frames(1);
        return field;
    }
    bool PlainShown(const HyperInput* field) const { return field->textComponent->Owner()->IsActiveSelf(); }
    // A mouse click at the middle of the screen, where the field lies.
    void ClickCentre() {
        platform::InputInjector::MouseMove({540, 960});
        platform::InputInjector::MouseButton(0, true);
        engine.Frames(1);
        platform::InputInjector::MouseButton(0, false);
        engine.Frames(1);
    }
    bool RichShown() const { return rich->Owner()->IsActiveSelf(); }

    HyperText* rich = nullptr;
};

TEST_F(HyperInputTest, ShowsTheRichDisplayOnlyWhileNotEditing) {
    HyperInput* field = MakeRichField();
    ASSERT_EQ(field->textToShow.Get(), rich);

    // A click shows the plain text and starts editing; typed text goes to the plain display.
    ClickCentre();
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(PlainShown(field));
    EXPECT_FALSE(RichShown());
    Type("hi <luck>");
    EXPECT_EQ(field->textComponent->GetText(), "hi <luck>");

    // Ending the edit shows the rich display with the field's text.
    Type("\n");
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(PlainShown(field));
    EXPECT_TRUE(RichShown());
    EXPECT_EQ(rich->GetText(), "hi <luck>");

    // Editing again, with the display gone.
    platform::Destroy(rich->Owner());
    PointerData click;
    field->OnPointerClick(click);
    EXPECT_TRUE(field->IsFocused());
    Type("!\n");  // no display left: the plain text stays
    EXPECT_EQ(field->GetText(), "hi <luck>!");
}

TEST_F(HyperInputTest, AppendMsgAddsTextAsItIsAndShowsIt) {
    HyperInput* field = MakeRichField();
    field->characterValidation = platform::ui::TextField::Validation::Integer;
    field->SetText("12");
    field->AppendMsg(" <luck>");  // no validation
    EXPECT_EQ(field->GetText(), "12 <luck>");
    EXPECT_EQ(field->textComponent->GetText(), "12 <luck>");
    EXPECT_FALSE(PlainShown(field));
    EXPECT_TRUE(RichShown());
    EXPECT_EQ(rich->GetText(), "12 <luck>");

    HyperInput* plain = MakeField<HyperInput>();  // without a rich display
    engine.Frames(1);
    plain->AppendMsg("ab");
    plain->AppendMsg("c");
    EXPECT_EQ(plain->GetText(), "abc");
    EXPECT_TRUE(PlainShown(plain));
}

TEST_F(HyperInputTest, ForceAppendPassesCharactersThroughValidation) {
    const struct {
        const char* name;
        platform::ui::TextField::Validation validation;
        int limit;
        const char* input;
        const char* expected;
    } cases[] = {
        {"control characters dropped", platform::ui::TextField::Validation::None, 0, "a\tb\x01", "a\tb"},
        {"line breaks refused on one line", platform::ui::TextField::Validation::None, 0, "a\nb\rc", "abc"},
        {"the field's validation", platform::ui::TextField::Validation::Integer, 0, "-1a2-", "-12"},
        {"the field's limit", platform::ui::TextField::Validation::None, 3, "abcdef", "abc"},
        {"beyond U+FFFF", platform::ui::TextField::Validation::None, 0, "\xF0\x9F\x98\x80",
         "\xF0\x9F\x98\x80"},
    };
    HyperInput* field = MakeRichField();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetText("");
        field->characterValidation = c.validation;
        field->characterLimit = c.limit;
        field->ForceAppend(c.input);
        EXPECT_EQ(field->GetText(), c.expected);
    }
}

}  // namespace
