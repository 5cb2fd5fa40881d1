/*
 * Tests the text field, the row and column layouts and the push button. Text field cases feed
 * characters either directly or through injected keyboard input and compare the resulting text,
 * with validation and the length limit applied on the way. Layout cases build a group with two
 * children, run one frame so that the layout happens, and compare the children's corners with
 * hand-computed positions. Button cases call the pointer handlers directly, with no event
 * dispatcher involved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using namespace platform::ui;

class ControlsTest : public Corvix::test::EngineTest {};

TEST_F(ControlsTest, TextFieldValidatesEachCharacter) {
    using V = TextField::Validation;
    // A limit of 0 means no limit. Integer takes a minus only at the start, so "-1-2a3" gives
    // "-123"; Decimal takes one point; Name fixes the case and drops the second of two spaces;
    // EmailAddress drops a second @ and a dot that follows a dot.
    const struct {
        V validation;
        int limit;
        const char* typed;
        const char* expected;
    } cases[] = {
        {V::None, 0, "ab c\t\x01\n!", "ab c\t!"},  // no control character but the tab in one line
        {V::Integer, 0, "-1-2a3", "-123"},          {V::Decimal, 0, "1.2.3-", "1.23"},
        {V::Alphanumeric, 0, "a_b 9", "ab9"},       {V::Name, 0, "jOHN  doe", "John Doe"},
        {V::EmailAddress, 0, "a@b@c..d", "a@bc.d"}, {V::None, 3, "abcdef", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SceneObject* o = SceneObject::Create("field");
        auto* field = o->AddComponent<TextField>();
        field->characterValidation = c.validation;
        field->characterLimit = c.limit;
        // The cast suits ASCII only: where char is signed, a byte above 127 would turn into a huge
        // code point.
        for (char ch : std::string(c.typed)) field->AppendCharacter(char32_t(ch));
        EXPECT_EQ(field->GetText(), c.expected);
        platform::Destroy(o);
    }
}

TEST_F(ControlsTest, TextFieldValidatorSeesCharactersBeyondTheBasicPlaneAsHalves) {
    // In UTF-16 this character is a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten
    // bits give 0xD83D and lower ten bits 0xDE00.
    const char32_t kGrin = U'\U0001F600';
    // The two halves are joined again only if both survive unchanged. A half left alone is
    // dropped, a replaced half counts as a character of its own, and a zero answer drops the half.
    // With a limit of 2 and "a" already there, just one replacement fits.
    const struct {
        const char* name;
        std::function<char32_t(char32_t)> answer;
        int limit;
        std::u32string expected;
    } cases[] = {
        {"both kept", [](char32_t c) { return c; }, 0, {U'a', kGrin}},
        {"both replaced", [](char32_t) { return U'#'; }, 0, U"a##"},
        {"replaced up to the limit", [](char32_t) { return U'#'; }, 2, U"a#"},
        {"a lone half dropped", [](char32_t c) { return c == 0xDE00 ? U'#' : c; }, 0, U"a#"},
        {"both dropped", [](char32_t) { return U'\0'; }, 0, U"a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* o = SceneObject::Create("field");
        auto* field = o->AddComponent<TextField>();
        field->characterLimit = c.limit;
        // Set before the validator is installed, so that the recorded calls are those for the two
        // halves alone.
        field->SetText("a");
        std::vector<char32_t> seen;
        std::vector<int> indices;
        field->onValidateInput = [&](const std::string&, int index, char32_t ch) {
            seen.push_back(ch);
            indices.push_back(index);
            return c.answer(ch);
        };
        field->AppendCharacter(kGrin);
        std::string expected;
        // The field returns UTF-8, so the expected code points are encoded before comparing.
        for (char32_t ch : c.expected) platform::ui::AppendUtf8(expected, ch);
        EXPECT_EQ(field->GetText(), expected);
        EXPECT_EQ(seen, (std::vector<char32_t>{0xD83D, 0xDE00}));
        // The second half is validated at the next index even when the first one was dropped.
        EXPECT_EQ(indices, (std::vector<int>{1, 2}));
        platform::Destroy(o);
    }
}

TEST_F(ControlsTest, TextFieldEditsTypedTextAndEndsOnSubmit) {
    // The field becomes the selected object through the current dispatcher, so one has to exist
    // before the field is activated.
    SceneObject::Create("EventSystem")->AddComponent<EventDispatcher>();
    SceneObject* o = SceneObject::Create("field");
    auto* field = o->AddComponent<TextField>();
    auto* label = SceneObject::Create("label", o)->AddComponent<Text>();
    field->textComponent = label;
    field->onValidateInput = [](const std::string&, int, char32_t c) { return c == 'x' ? U'y' : c; };
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string t) { ended.push_back(t); });
    field->ActivateInputField();
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(platform::Input::KeyboardVisible());
    EXPECT_EQ(EventDispatcher::Current()->Selected(), o);
    // The validator turns x into y, the backspace removes c and the newline submits, so "ayd" is
    // left. The characters after the newline are not added, because the field has already lost
    // focus.
    platform::InputInjector::Type("axc\bd\ntail");
    engine.Frames(2);
    EXPECT_EQ(field->GetText(), "ayd");
    EXPECT_EQ(label->GetText(), "ayd");
    // Editing ends once, with the final text, although a further frame runs after the submit.
    EXPECT_EQ(ended, std::vector<std::string>{"ayd"});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(platform::Input::KeyboardVisible());
    EXPECT_EQ(EventDispatcher::Current()->Selected(), nullptr);
}

TEST_F(ControlsTest, RowAndColumnPlaceChildren) {
    // The 300 x 200 group has 280 x 180 inside its padding. Packed, the second child starts at 10
    // + 50 + 5 = 65. Centred, the 105 wide content starts at 10 + (280 - 105) / 2 = 97.5, and
    // vertically at 10 + (180 - 30) / 2 = 85. Expanded, a child gets (280 - 5) / 2 = 137.5, so the
    // second starts at 10 + 137.5 + 5 = 152.5.
    const struct {
        const char* name;
        bool row;
        bool expand;
        ChildAlignment alignment;
        std::vector<Vector2> topLefts;  // child corners relative to the group's top-left, y down
    } cases[] = {
        {"row packed left", true, false, ChildAlignment::UpperLeft, {{10, 10}, {65, 10}}},
        {"row centred", true, false, ChildAlignment::MiddleCenter, {{97.5f, 85}, {152.5f, 85}}},
        {"row expanded", true, true, ChildAlignment::UpperLeft, {{10, 10}, {152.5f, 10}}},
        {"column packed", false, false, ChildAlignment::UpperLeft, {{10, 10}, {10, 45}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* group = SceneObject::Create("group");
        EnsureElement(group)->SetSizeDelta({300, 200});
        // The cast gives both branches of the conditional a common pointer type, since the two
        // layout classes do not convert to each other.
        LinearLayout* layout = c.row ? static_cast<LinearLayout*>(group->AddComponent<RowLayout>())
                                     : group->AddComponent<ColumnLayout>();
        layout->paddingLeft = layout->paddingTop = 10;
        layout->paddingRight = layout->paddingBottom = 10;
        layout->spacing = 5;
        layout->childAlignment = c.alignment;
        layout->childForceExpandWidth = layout->childForceExpandHeight = c.expand;
        layout->childControlWidth = c.expand;
        std::vector<UiElement*> kids;
        for (int i = 0; i < 2; ++i) {
            UiElement* e = EnsureElement(SceneObject::Create("child", group));
            e->SetSizeDelta({50, 30});
            kids.push_back(e);
        }
        SceneObject::Create("hidden", group)->SetActive(false);  // inactive children take no room
        engine.Frames(1);                                        // the rebuild phase lays out
        const UiElement* g = group->GetComponent<UiElement>();
        // Element coordinates have y pointing up, so the top edge is YMax. The comparison below
        // flips y to match the table.
        const Vector2 origin{g->GetRect().XMin(), g->GetRect().YMax()};
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const platform::Rect r = kids[i]->GetRect();
            // The local position is where the child's pivot is; adding the corner of its
            // pivot-relative rectangle gives the top-left corner in the group's space.
            const Vector2 topLeft = Vector2(kids[i]->LocalPosition()) + Vector2(r.XMin(), r.YMax());
            EXPECT_EQ(Vector2(topLeft.x - origin.x, origin.y - topLeft.y), c.topLefts[i]) << i;
        }
        platform::Destroy(group);
    }
}

TEST_F(ControlsTest, ButtonTintsAndClicks) {
    SceneObject* o = SceneObject::Create("button");
    auto* g = o->AddComponent<Graphic>();
    auto* b = o->AddComponent<PushButton>();
    // With no fade the tint changes at once, so the colours can be checked without running frames.
    b->colors.fadeDuration = 0;
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    PointerData data;
    b->OnPointerDown(data);
    EXPECT_EQ(g->GetColor(), b->colors.pressedColor);
    b->OnPointerUp(data);
    b->OnPointerClick(data);
    EXPECT_EQ(clicks, 1);
    b->SetInteractable(false);
    EXPECT_EQ(g->GetColor(), b->colors.disabledColor);
    // The handler is called directly, so it is the button itself that has to ignore the click
    // while disabled.
    b->OnPointerClick(data);
    EXPECT_EQ(clicks, 1);
    b->onClick.RemoveAllListeners();
    // Made interactable again so that the unchanged count is due to the removed listeners and not
    // to the disabled state.
    b->SetInteractable(true);
    b->Press();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
