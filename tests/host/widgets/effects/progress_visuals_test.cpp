// Progress and slider visuals: the bar's materials and fill for each way of filling, preset fill amounts,
// and the multi-position switch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/widgets/effects/effects.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Color;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using platform::ui::Image;
using platform::ui::Material;
using platform::ui::Shader;
using platform::ui::UiElement;

constexpr float kFillWidth = 200;

UiElement* ElementOf(SceneObject* o) {
    return o->GetComponent<UiElement>();
}

class ProgressBarTest : public Corvix::test::EngineTest {
protected:
    ProgressBarTest() {
        Shader::Register(&scissor);
        Shader::Register(&stencil);
        // A 64-pixel sprite whose end caps are 10 pixels each.
        sprite = std::make_unique<platform::ui::Sprite>("bar", &texture, platform::Rect(0, 0, 64, 16),
                                                        Vector2(0.5f, 0.5f), platform::Vector4(10, 0, 10, 0));
    }

    // A bar of `type` in a 200-unit fill area: the bar inside the mask inside the fill area, and a blink.
    // The template's values are in place before the bar is created.
    ProgressBar* Make(ProgressBarType type, Material* barMaterial = nullptr,
                      Material* maskMaterial = nullptr) {
        SceneObject* root = SceneObject::Create("progress");
        root->SetActive(false);
        platform::ui::EnsureElement(root);
        SceneObject* fill = SceneObject::Create("fill", root);
        platform::ui::EnsureElement(fill)->SetSizeDelta({kFillWidth, 20});
        mask = SceneObject::Create("mask", fill)->AddComponent<Image>();
        bar = SceneObject::Create("bar", mask->Owner())->AddComponent<Image>();
        blink = SceneObject::Create("blink", fill)->AddComponent<Image>();
        bar->SetSprite(sprite.get());
        bar->SetMaterial(barMaterial);
        mask->SetMaterial(maskMaterial);
        auto* progress = root->AddComponent<ProgressBar>();
        progress->barType = type;
        progress->FillArea = ElementOf(fill);
        progress->Bar = bar;
        progress->Mask = mask;
        progress->Blink = blink;
        root->SetActive(true);
        ElementOf(blink->Owner())->SetAnchoredPosition({0, 7});
        return progress;
    }

    Shader scissor{"UI/scissor_rect", ""};
    Shader stencil{"UI/stencil_mask", ""};
    platform::ui::Texture texture{64, 64};
    std::unique_ptr<platform::ui::Sprite> sprite;
    Image* bar = nullptr;
    Image* mask = nullptr;
    Image* blink = nullptr;
};

TEST_F(ProgressBarTest, FillsByClippingMaskingSlidingAndStretching) {
    // What each way measures: UVClip the shader's "_Range", MaskClip the mask's width, InMaskClip the
    // mask's local x (and the bar's), Extend the bar's width.
    const struct {
        ProgressBarType type;
        float value;
        float expected;
        float barX;
    } cases[] = {
        // The clip keeps both 10-pixel caps and stretches the middle: half the bar shows half the sprite.
        {.type = ProgressBarType::UVClip, .value = 0, .expected = 0, .barX = 0},
        {.type = ProgressBarType::UVClip, .value = 0.5f, .expected = 0.5f, .barX = 0},
        {.type = ProgressBarType::UVClip, .value = 1, .expected = 1, .barX = 0},
        {.type = ProgressBarType::MaskClip, .value = 0, .expected = 0, .barX = 0},
        {.type = ProgressBarType::MaskClip, .value = 0.5f, .expected = 100, .barX = 0},
        {.type = ProgressBarType::MaskClip, .value = 1, .expected = 200, .barX = 0},
        {.type = ProgressBarType::InMaskClip, .value = 0, .expected = -200, .barX = 200},
        {.type = ProgressBarType::InMaskClip, .value = 0.5f, .expected = -100, .barX = 100},
        {.type = ProgressBarType::InMaskClip, .value = 1, .expected = 0, .barX = 0},
        {.type = ProgressBarType::Extend, .value = 0, .expected = 0, .barX = 0},
        {.type = ProgressBarType::Extend, .value = 0.5f, .expected = 100, .barX = 0},
        {.type = ProgressBarType::Extend, .value = 1, .expected = 200, .barX = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", value " << c.value);
        ProgressBar* progress = Make(c.type);
        progress->SetValue(c.value);
        EXPECT_EQ(progress->GetValue(), c.value);
        UiElement* maskElement = ElementOf(mask->Owner());
        UiElement* barElement = ElementOf(bar->Owner());
        switch (c.type) {
            case ProgressBarType::UVClip:
                EXPECT_NEAR(bar->GetMaterial()->GetFloat("_Range"), c.expected, 1e-6f);
                break;
            case ProgressBarType::MaskClip:
                EXPECT_EQ(maskElement->Size().x, c.expected);
                EXPECT_EQ(barElement->Size().x, 100);  // the bar itself is left as it is
                break;
            case ProgressBarType::InMaskClip:
                EXPECT_EQ(maskElement->LocalPosition(), Vector3(c.expected, 0, 0));
                EXPECT_EQ(barElement->LocalPosition(), Vector3(c.barX, 0, 0));
                // The bar stays where it is on screen: at the fill area's place.
                EXPECT_NEAR(barElement->WorldPosition().x,
                            ElementOf(mask->Owner()->Parent())->WorldPosition().x, 1e-4f);
                break;
            case ProgressBarType::Extend:
                EXPECT_EQ(barElement->Size().x, c.expected);
                break;
        }
        // The blink rides on the tip and keeps its height.
        EXPECT_EQ(ElementOf(blink->Owner())->AnchoredPosition(), Vector2(c.value * kFillWidth, 7));
        platform::Destroy(progress->Owner());
    }
}

TEST_F(ProgressBarTest, TheClipKeepsTheEndCaps) {
    const struct {
        float value, minValue, maxValue, range;
    } cases[] = {
        {.value = 0.025f, .minValue = 0, .maxValue = 1, .range = 5.0f / 64},  // inside the left cap
        {.value = 0.5f, .minValue = 0, .maxValue = 1, .range = 10.0f / 64 + (1 - 20.0f / 64) * 90 / 180},
        {.value = 0.99f, .minValue = 0, .maxValue = 1, .range = (64.0f - 2) / 64},  // inside the right cap
        {.value = 1.5f, .minValue = 0, .maxValue = 1, .range = 1},                  // the value is clamped
        {.value = -1, .minValue = 0, .maxValue = 1, .range = 0},
        // The value spans minValue .. maxValue of the fill area: 0.5 shows 0.4, 80 units.
        {.value = 0.5f, .minValue = 0.2f, .maxValue = 0.6f, .range = 10.0f / 64 + (44.0f / 64) * 70 / 180},
    };
    ProgressBar* progress = Make(ProgressBarType::UVClip);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.minValue << " .. " << c.maxValue);
        progress->minValue = c.minValue;
        progress->maxValue = c.maxValue;
        progress->SetValue(c.value);
        EXPECT_NEAR(bar->GetMaterial()->GetFloat("_Range"), c.range, 1e-6f);
    }

    // No sprite: the bar's texture shows the plain fraction, not a division by zero.
    bar->SetSprite(nullptr);
    progress->minValue = 0;
    progress->maxValue = 1;
    progress->SetValue(0.3f);
    EXPECT_NEAR(bar->GetMaterial()->GetFloat("_Range"), 0.3f, 1e-6f);
}

TEST_F(ProgressBarTest, EachTypeGetsTheMaterialsItDrawsWith) {
    // Clipping: a new scissor material, unless the bar has one already.
    Make(ProgressBarType::UVClip);
    Material* clip = bar->GetExplicitMaterial().Get();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), "UI/scissor_rect");
    EXPECT_EQ(clip->GetShader().Get(), &scissor);
    Material scissorMaterial(&scissor, "UI/scissor_rect");
    Make(ProgressBarType::UVClip, &scissorMaterial);
    EXPECT_EQ(bar->GetExplicitMaterial().Get(), &scissorMaterial);

    // Masking: the mask writes 248 where it covers, the bar draws only there, from a copy of its material.
    Shader tinted("UI/Tinted", "");
    Material barMaterial(&tinted, "Tinted");
    barMaterial.SetFloat("_Glow", 2);
    Make(ProgressBarType::MaskClip, &barMaterial);
    Material* drawn = bar->GetExplicitMaterial().Get();
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn, &barMaterial);
    EXPECT_EQ(drawn->GetShader().Get(), &tinted);
    EXPECT_EQ(drawn->GetFloat("_Glow"), 2);
    EXPECT_FALSE(barMaterial.HasProperty("_Stencil"));
    const struct {
        const char* property;
        float bar, mask;
    } stencil_props[] = {
        {"_Stencil", 248, 248}, {"_StencilComp", 3, 1}, {"_StencilOp", 0, 2}, {"_StencilOpFail", 0, 2}};
    Material* maskMaterial = mask->GetExplicitMaterial().Get();
    ASSERT_NE(maskMaterial, nullptr);
    EXPECT_EQ(maskMaterial->GetShader().Get(), &stencil);
    for (const auto& p : stencil_props) {
        SCOPED_TRACE(p.property);
        EXPECT_EQ(drawn->GetFloat(p.property), p.bar);
        EXPECT_EQ(maskMaterial->GetFloat(p.property), p.mask);
    }
    // A mask that has its stencil material already leaves both alone.
    Material maskReady(&stencil, "UI/stencil_mask");
    Make(ProgressBarType::MaskClip, &barMaterial, &maskReady);
    EXPECT_EQ(bar->GetExplicitMaterial().Get(), &barMaterial);
    EXPECT_EQ(mask->GetExplicitMaterial().Get(), &maskReady);

    // Sliding and stretching draw with the default material.
    for (const ProgressBarType type : {ProgressBarType::InMaskClip, ProgressBarType::Extend}) {
        Make(type, &barMaterial);
        EXPECT_FALSE(bar->GetExplicitMaterial());
    }
}

TEST_F(ProgressBarTest, ABarWithoutPartsLaysOutWhatItHas) {
    SceneObject* root = SceneObject::Create("bare");
    auto* progress = root->AddComponent<ProgressBar>();
    progress->SetValue(0.5f);  // no fill area, no bar: nothing to do
    EXPECT_EQ(progress->m_Value, 0.5f);

    ProgressBar* extend = Make(ProgressBarType::Extend);
    extend->Blink = nullptr;
    extend->m_rtBlink = nullptr;
    extend->SetValue(0.25f);
    EXPECT_EQ(ElementOf(bar->Owner())->Size().x, 50);
    EXPECT_EQ(extend->m_rtBar.Get(), ElementOf(bar->Owner()));
}

class ProgressSettingTest : public Corvix::test::EngineTest {};

TEST_F(ProgressSettingTest, JumpsToPresetFillAmounts) {
    SceneObject* o = SceneObject::Create("setting");
    auto* own = o->AddComponent<Image>();
    own->SetType(platform::ui::ImageType::Filled);
    auto* setting = o->AddComponent<ProgressSetting>();
    setting->settings = {0.25f, 0.5f, 1};
    setting->SetProgress(1);
    EXPECT_EQ(own->GetFillAmount(), 0.5f);
    EXPECT_EQ(setting->graphic_bar.Get(), own);  // the object's own image, remembered
    for (const int outside : {-1, 3}) {
        setting->SetProgress(outside);
        EXPECT_EQ(own->GetFillAmount(), 0.5f);
    }

    auto* other = SceneObject::Create("other")->AddComponent<Image>();
    setting->graphic_bar = other;
    setting->SetProgress(0);
    EXPECT_EQ(other->GetFillAmount(), 0.25f);
    EXPECT_EQ(own->GetFillAmount(), 0.5f);

    auto* bare = SceneObject::Create("bare")->AddComponent<ProgressSetting>();
    bare->settings = {0.5f};
    bare->SetProgress(0);  // no image anywhere: nothing
    EXPECT_FALSE(bare->graphic_bar);
}

class ToggleSliderTest : public Corvix::test::EngineTest {
protected:
    ToggleSliderTest() {
        SceneObject* root = SceneObject::Create("slider");
        platform::ui::EnsureElement(root);
        slider = root->AddComponent<ToggleSlider>();
        for (int i = 0; i < 3; ++i) {
            slider->listToggles.push_back(SceneObject::Create("toggle" + std::to_string(i), root));
            SceneObject* pose = SceneObject::Create("pose" + std::to_string(i), root);
            platform::ui::EnsureElement(pose)->SetLocalPosition({float(i - 1) * 50, 4, 0});
            poses.push_back(pose);
        }
        slider->listTogglesPoses = poses;
        mark = SceneObject::Create("mark", root);
        platform::ui::EnsureElement(mark);
        slider->toggleMark = mark;
        plate = SceneObject::Create("plate", root)->AddComponent<Image>();
        slider->imgPlate = plate;
        slider->plateColorToggles = {Color::Red(), Color::Green(), Color::Blue()};
    }

    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (const auto& t : slider->listToggles) out.push_back(t->IsActiveSelf());
        return out;
    }

    ToggleSlider* slider = nullptr;
    std::vector<platform::Handle<SceneObject>> poses;
    SceneObject* mark = nullptr;
    Image* plate = nullptr;
};

TEST_F(ToggleSliderTest, ShowsOnePositionAtATime) {
    const struct {
        int value;
        std::vector<bool> shown;
        Vector3 mark;
        Color plate;
    } cases[] = {
        {.value = 0, .shown = {true, false, false}, .mark = {-50, 4, 0}, .plate = Color::Red()},
        {.value = 2, .shown = {false, false, true}, .mark = {50, 4, 0}, .plate = Color::Blue()},
        {.value = 1, .shown = {false, true, false}, .mark = {0, 4, 0}, .plate = Color::Green()},
        // One past the last toggle hides them all; marker and plate stay where they were.
        {.value = 3, .shown = {false, false, false}, .mark = {0, 4, 0}, .plate = Color::Green()},
        // Outside that, nothing changes at all.
        {.value = 4, .shown = {false, false, false}, .mark = {0, 4, 0}, .plate = Color::Green()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        slider->SetValue(c.value);
        EXPECT_EQ(slider->GetValue(), c.value);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(ElementOf(mark)->LocalPosition(), c.mark);
        EXPECT_EQ(plate->GetColor(), c.plate);
    }
    slider->SetValue(1);
    slider->SetValue(-1);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
}

TEST_F(ToggleSliderTest, MarkerAndPlateNeedAtLeastTwoChoices) {
    slider->listTogglesPoses = {poses[0]};
    slider->plateColorToggles = {Color::Red()};
    slider->SetValue(0);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(ElementOf(mark)->LocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(plate->GetColor(), Color::White());

    // Fewer poses or colours than toggles: the positions past them move nothing.
    slider->listTogglesPoses = {poses[0], poses[1]};
    slider->plateColorToggles = {Color::Red(), Color::Green()};
    slider->SetValue(2);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ElementOf(mark)->LocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(plate->GetColor(), Color::White());
}

}  // namespace
