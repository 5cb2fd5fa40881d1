// What scripts see of the effects: every member the scripts rely on, and a script driving them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/diag/log_writer.h"
#include "host/widgets/effects/effects.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"

namespace {

using platform::SceneObject;
using platform::reflect::Registry;
using platform::reflect::Value;

// Tests the effect widgets as Lua reaches them: by registered name first, then by calling methods
// and setting fields from script chunks. Registration runs once for the suite, before any test
// looks up a class. Each driving test builds its scene in C++, hands the components to Lua through
// Global, and runs one script. It then checks the outcome from both sides, reading C++ fields
// directly and script globals through Eval. Those globals only hold what the script stored while
// it ran, so values that change later must be captured inside the script.
class EffectsScriptTest : public luatest::LuaTest {
protected:
    static void SetUpTestSuite() { widgets::effects::RegisterClasses(); }
    // Makes `value` the script global `name`.
    void Global(const char* name, Value value) {
        // Passing the value as a call argument lets live objects and vectors reach Lua, which
        // formatting them into script text could not do. Defining the helper again on each call
        // only replaces it with the same function.
        Run("function SetGlobal(k, v) _G[k] = v end");
        // The order must match the helper's parameters: key first, then value.
        const Value args[] = {Value(name), std::move(value)};
        lua.CallFunction("SetGlobal", args);
    }
};

// Checks names only: a member that is registered but bound to the wrong thing passes here and has
// to be caught by the driving tests below.
TEST_F(EffectsScriptTest, EveryScriptMemberIsRegistered) {
    const struct {
        const char* cls;
        // An empty list still checks that the class itself is registered. Names are matched as
        // strings, so renaming a member in C++ fails here rather than at compile time.
        std::vector<const char*> members;
    } classes[] = {
        {"ColorRay",
         {"ResetPos", "SetEventTag", "EmmitRay", "DOUpdate", "pos_start", "pos_end", "delta_progress",
          "delta_stay", "delta_decress"}},
        {"ParticleAnimCalc",
         {"ReActive", "StartSimulate", "particleCount", "partd", "part0", "part1", "part2", "velocity1",
          "velocity2"}},
        {"CatmullPath", {"AddWayPoint", "StartMove", "waytrans", "factor", "sq_factor", "cat_timescale"}},
        {"Bezier", {"BezierCurve"}},
        {"WaterWaveEffect", {"AddWavePoint", "A", "w1", "w2", "waveWidth", "waveSpeed", "exitTime"}},
        {"UITimerAdditive", {"SetTimer", "mono_2_shader", "manual"}},
        {"AlphaBtnImage", {"SetAlphaData", "SetCheckFunc", "IsRaycastLocationValid", "sprite"}},
        {"CornerLine", {"Refresh", "AddLine", "UICam", "LineColor", "LineWidth"}},
        {"FlexibleJigsaw", {"Init", "SetMask", "m_column", "m_row", "listAnchoredV", "listAnchoredH"}},
        {"ProgressBar",
         {"Value", "FillArea", "Bar", "Blink", "Mask", "minValue", "maxValue", "progressType", "barType",
          "m_rtBar", "m_rtBlink", "m_rtMask", "m_Value", "cdStart", "editor", "cd"}},
        {"ProgressSetting", {"SetProgress", "settings", "graphic_bar"}},
        {"ToggleSlider",
         {"Value", "listToggles", "listTogglesPoses", "toggleMark", "imgPlate", "toggleValue",
          "plateColorToggles"}},
        {"UiEffect.GradientColor",
         {"ONE_TEXT_VERTEX", "colorTop", "colorBottom", "colorLeft", "colorRight", "gradientOffsetVertical",
          "gradientOffsetHorizontal", "splitTextGradient"}},
        // Built by templates.
        {"ColorRayUpdater", {}},
        {"SnowfallController",
         {"snowParticleSystem", "maxGravityModifier", "minGravityModifier", "maxEmissionRate",
          "minEmissionRate", "gravityModifierCurve", "emissionRateCurve", "maxParticles"}},
        {"UIPolygon", {"polygon"}},
        {"UITextureLine",
         {"OutlineColor", "InlineColor", "OutlineWidth", "OutShadowWidth", "InShadowWidthX", "InShadowWidthY",
          "SetDirty"}},
        {"UITextureOutline", {"OutlineColor", "OutlineWidth"}},
        {"JigsawSelector",
         {"Enagage", "Enagaged", "SetAlpha", "SetDirty", "fTimer", "fDuration", "alphaS", "alphaT", "stable",
          "engaged"}},
        {"UiEffect.GradientAlpha",
         {"alphaTop", "alphaBottom", "alphaLeft", "alphaRight", "splitTextGradient"}},
        {"UiEffect.BlendColor", {"blendMode", "color"}},
        {"ScratchReceiver",
         {"OnCreate", "OnStart", "initScratch", "resetTexture", "OnScratch", "SetStartFunc", "SetTrigger",
          "ClearAll", "Reset", "radius", "fillThreshold", "Transp"}},
        {"ScreenScratcher", {"SetStartFunc", "OnBeginDrag", "OnDrag", "receivers", "lerpStep", "isEnabled"}},
        {"UIEffectBatch",
         {"SetReplaceShader", "ResetData", "SetSortingOrder", "BatchChildren", "ReBatchChildren",
          "WeakEffect", "WeakTextEffect", "WeakParticle", "baseOrder", "offsetOrder"}},
        {"EnableBatch", {"DOBatch", "Batch"}},
        {"UIAlphaGroup", {"SetAlpha", "Fade"}},
        {"UIEffectMask",
         {"EnableUnmask", "SetMaskParam", "Revert", "SetAfterReplaceMaterialCallBack", "useSharedMat",
          "stopBatch", "enableMask", "clipAlpha", "isRoot", "StencilID", "AccuStencilID", "rect",
          "SetSortingOrder"}},
        {"MaskStencil",
         {"Init", "AddMask", "SetStencil", "baseImage", "targetImage", "maskSprites", "lineTex",
          "maskContent", "lineContent", "staticReMask", "mask_sx", "mask_sy", "mask_width", "mask_height",
          "line_offset", "stencilID", "writeMask", "Mask_Scale"}},
        {"MaskImage", {"maskTex", "Mask", "sprite"}},
        {"FocusMask", {"FocusTo"}},
        // Built by templates.
        {"StopEffectBatch", {}},
        {"UIEffectWeak", {"Preserve", "WeakColor"}},
        {"GraphicOutline", {"otype"}},
        {"MaterialKeeper", {}},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.cls);
        const platform::reflect::ClassInfo* info = Registry::Find(c.cls);
        // A missing class ends the whole test, because the member lookups below would go through a
        // null pointer. A missing member is only recorded, so one run lists all of them for the
        // classes reached.
        ASSERT_NE(info, nullptr);
        // A name may be a field or a method; turning one into the other still passes, although
        // scripts use different syntax for the two.
        for (const char* member : c.members)
            EXPECT_TRUE(info->FindField(member) || info->FindMethod(member)) << member;
    }
}

// Covers argument conversion: tables become vectors and colours, a Lua function becomes a
// callback, and trailing arguments may be left out, as in the second AddWayPoint.
TEST_F(EffectsScriptTest, ScriptsDriveTheEffects) {
    SceneObject* root = SceneObject::Create("ray_root");
    platform::ui::EnsureElement(root);
    // The image child exists before ColorRay is added to the root; the width check below reads the
    // ray's element.
    SceneObject::Create("ray", root)->AddComponent<platform::ui::Image>();
    auto* ray = root->AddComponent<ColorRay>();
    auto* path = SceneObject::Create("path")->AddComponent<CatmullPath>();
    SceneObject* label = SceneObject::Create("label");
    label->AddComponent<platform::ui::Graphic>();
    auto* gradient = label->AddComponent<UiEffect::GradientColor>();
    Global("ray", Value(ray));
    Global("path", Value(path));
    Global("gradient", Value(gradient));

    // The Bezier call goes through the class table with a dot, having no instance, while the
    // instance methods use a colon. The curve result is unpacked into plain numbers so that Eval
    // can compare them one by one.
    Run(R"(
        ray:SetEventTag("RayDone", 4)
        ray.delta_progress = 0.5
        ray:ResetPos({x = 0, y = 0, z = 0}, {x = 30, y = 40, z = 0}, true)
        path.factor = 0.25
        path:AddWayPoint({x = 1, y = 2, z = 3}, true)
        path:AddWayPoint({x = 5, y = 6, z = 7})
        path:StartMove(function() ended = true end)
        gradient.colorTop = {r = 1, g = 0, b = 0, a = 1}
        gradient.gradientOffsetVertical = -4
        local p = Bezier.BezierCurve({x = 0, y = 0, z = 0}, {x = 2, y = 4, z = 0}, {x = 4, y = 0, z = 0}, 0.5)
        mid = {p.x, p.y}
    )");
    EXPECT_EQ(ray->m_strEventKey, "RayDone");
    EXPECT_EQ(ray->m_nTag, 4);
    EXPECT_EQ(ray->delta_progress, 0.5f);
    EXPECT_EQ(ray->rayState, RayState::Ray_Progress);
    // From (0, 0) to (30, 40) is 50 units, whose square is 2500. With 400 taken off, the expected
    // width is about 45.83, not the full 50.
    EXPECT_NEAR(ray->rayTrans->Size().x, std::sqrt(2500.0f - 400.0f), 1e-3f);
    // 0.25, like 0.5 above, is exact in binary, so the trip from Lua's double to a float can be
    // compared without tolerance.
    EXPECT_EQ(path->factor, 0.25f);
    // Both points must be there in the order added, although only the first call passes the flag.
    EXPECT_EQ(path->wayvecs, (std::vector<platform::Vector3>{{1, 2, 3}, {5, 6, 7}}));
    EXPECT_EQ(gradient->GetColorTop(), platform::Color::Red());
    // The script wrote -4 and -1 is read back, so assigning from Lua goes through the same limit
    // as the C++ accessor shows.
    EXPECT_EQ(gradient->GetGradientOffsetVertical(), -1);
    // At 0.5 a quadratic curve weighs its points 1/4, 1/2, 1/4: x is 0 + 1 + 1 = 2 and y is 0 + 2
    // + 0 = 2. Swapping the last two points would give (2.5, 1), so this also pins the argument
    // order.
    EXPECT_EQ(Eval("mid[1]"), Value(2));
    EXPECT_EQ(Eval("mid[2]"), Value(2));
    EXPECT_EQ(Eval("UiEffect.GradientColor.ONE_TEXT_VERTEX"), Value(6));
    EXPECT_EQ(Eval("gradient.splitTextGradient"), Value(false));

    engine.Frames(1);  // two way points: the path ends at once and calls back
    EXPECT_EQ(Eval("ended"), Value(true));
}

// Covers nested enums reached through their class, properties read and written like fields, and a
// Lua array assigned to a C++ list.
TEST_F(EffectsScriptTest, ScriptsDriveLinesProgressAndSliders) {
    SceneObject* lineObject = SceneObject::Create("line");
    lineObject->AddComponent<platform::ui::Graphic>();
    auto* line = lineObject->AddComponent<CornerLine>();

    SceneObject* barRoot = SceneObject::Create("progress");
    // Kept inactive until its parts and type are assigned, so that the bar comes alive with them
    // already in place.
    barRoot->SetActive(false);
    SceneObject* fill = SceneObject::Create("fill", barRoot);
    platform::ui::EnsureElement(fill)->SetSizeDelta({200, 20});
    auto* bar = SceneObject::Create("bar", fill)->AddComponent<platform::ui::Image>();
    auto* progress = barRoot->AddComponent<ProgressBar>();
    progress->FillArea = fill->GetComponent<platform::ui::UiElement>();
    progress->Bar = bar;
    progress->barType = ProgressBarType::Extend;
    barRoot->SetActive(true);

    SceneObject* sliderRoot = SceneObject::Create("slider");
    auto* slider = sliderRoot->AddComponent<ToggleSlider>();
    // No poses, marker or plate are given, so changing the value only switches which toggle is
    // shown.
    slider->listToggles = {SceneObject::Create("off", sliderRoot), SceneObject::Create("on", sliderRoot)};
    auto* preset = SceneObject::Create("preset")->AddComponent<platform::ui::Image>();
    // Shares the image's object and leaves graphic_bar unset, so SetProgress has to find the image
    // by itself.
    auto* setting = preset->Owner()->AddComponent<ProgressSetting>();

    Global("line", Value(line));
    Global("progress", Value(progress));
    Global("slider", Value(slider));
    Global("setting", Value(setting));
    Run(R"(
        line.LineWidth = 8
        line.LineColor = {r = 0, g = 1, b = 0, a = 1}
        line:AddLine({x = 0, y = 0, z = 0}, CornerLine.E_JOIN_TYPE.End_H, {x = 0, y = 0, z = 0}, {x = 0, y = 0},
                     {x = 0, y = 10, z = 0}, 0, {x = 0, y = 0, z = 0}, {x = 0, y = 0}, 9999)
        line:Refresh()
        progress.barType = ProgressBar.ProgressBarType.Extend
        progress.Value = 0.5
        value = progress.Value
        slider.Value = 1
        setting.settings = {0.2, 0.7}
        setting:SetProgress(1)
    )");
    EXPECT_EQ(line->LineWidth, 8);
    // One segment gives one quad of four corners. The count is asserted because the next line
    // indexes into the list. The segment runs straight up from (0, 0) to (0, 10), so its width
    // spreads along x.
    ASSERT_EQ(line->listLinkVerts.size(), 4u);
    EXPECT_EQ(line->listLinkVerts[1].pos, platform::Vector3(5, 0, 0));  // half of 8 + 2 to the right
    // Half of the 200-unit fill area.
    EXPECT_EQ(bar->Element()->Size().x, 100);
    EXPECT_EQ(Eval("value"), Value(0.5));
    EXPECT_EQ(Eval("slider.toggleValue"), Value(1));
    EXPECT_FALSE(slider->listToggles[0]->IsActiveSelf());
    EXPECT_TRUE(slider->listToggles[1]->IsActiveSelf());
    // Preset indices count from zero even when called from Lua: 1 picks the second entry, 0.7, not
    // the first. 0.7 has no exact binary form, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(preset->GetFillAmount(), 0.7f);
    EXPECT_EQ(setting->graphic_bar.Get(), preset);
}

TEST_F(EffectsScriptTest, ScriptsDriveMasksBatchesAndScratchCards) {
    // The masks print their set-up; there is no log folder here.
    Corvix::LogWriter::SkipWrite = true;
    // SkipWrite is static and outlives the test. Resetting it in a destructor also covers an early
    // return, so later tests get their log writing back.
    struct WriteAgain {
        ~WriteAgain() { Corvix::LogWriter::SkipWrite = false; }
    } writeAgain;
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<platform::ui::Canvas>();
    platform::ui::EnsureElement(canvas);
    SceneObject* panel = SceneObject::Create("panel", canvas);
    panel->AddComponent<platform::ui::Image>();
    // Sits under the masked panel, so it shows what the mask and the batch switch do to children.
    auto* child = SceneObject::Create("child", panel)->AddComponent<platform::ui::Image>();
    auto* mask = panel->AddComponent<UIEffectMask>();
    SceneObject* cardObject = SceneObject::Create("card", canvas);
    // Makes a surface of 10 x 10 = 100 pixels, the count expected below.
    platform::ui::EnsureElement(cardObject)->SetSizeDelta({10, 10});
    auto* card = cardObject->AddComponent<ScratchReceiver>();
    SceneObject* spot = SceneObject::Create("spot", canvas);
    spot->AddComponent<platform::ui::Image>();
    auto* focus = spot->AddComponent<FocusMask>();
    // Gives the new components a frame to start before the script calls them.
    engine.Frames(1);
    Global("mask", Value(mask));
    Global("panel", Value(panel));
    Global("card", Value(card));
    Global("focus", Value(focus));
    // OnScratch takes a screen position, and the card lies at the middle of the canvas.
    const platform::Vector2 centre{float(platform::Application::ScreenWidth()) / 2,
                                   float(platform::Application::ScreenHeight()) / 2};
    Global("centre", Value(centre));

    // AccuStencilID is copied first because SetMaskParam changes it. Radius 20 reaches far past
    // the card's corners, about 7 pixels from its centre, so one scratch clears everything and
    // passes the 0.5 threshold at once.
    Run(R"(
        bits = UIEffectMask.AccuStencilID
        depthId = mask.StencilID
        calls = 0
        mask:SetAfterReplaceMaterialCallBack(function() calls = calls + 1 end)
        mask:SetMaskParam(6, 3, 0, 6, 6, 2, 3, 2, true)
        UIEffectBatch.SetReplaceShader("Bundle/A", "Bundle/B")
        EnableBatch.Batch(panel, false)
        card.radius = 20
        card.fillThreshold = 0.5
        card:SetTrigger(function(obj) scratched = obj end)
        card:OnScratch(centre, nil)
        focus:FocusTo({x = 300, y = 0, z = 5}, 10, 20, 0)
    )");
    EXPECT_EQ(Eval("bits"), Value(1));
    EXPECT_EQ(Eval("depthId"), Value(1));
    EXPECT_EQ(Eval("UIEffectMask.AccuStencilID"), Value(0));  // the bit given back
    EXPECT_TRUE(mask->stopBatch);
    EXPECT_EQ(mask->m_childStencilID, 2);
    EXPECT_EQ(Eval("calls"), Value(1));
    // The child draws with the same stencil value the mask keeps for its children.
    EXPECT_EQ(child->GetMaterial()->GetFloat("_Stencil"), 2);
    EXPECT_EQ(UIEffectBatch::s_DictReplaceShader.at("Bundle/A"), "Bundle/B");
    // The replacement table is static, so the entry would otherwise carry over into later tests;
    // it can go only after the check above.
    UIEffectBatch::s_DictReplaceShader.clear();
    EXPECT_EQ(child->GetColor(), EnableBatch::s_gray);
    EXPECT_EQ(card->markedPixels, 100);
    // The trigger receives the card's scene object, not the ScratchReceiver component.
    EXPECT_EQ(Eval("scratched"), platform::reflect::ToValue(cardObject));
    // No frame runs after the script, so with 0 as the last argument the final radius must be set
    // within the call itself.
    EXPECT_EQ(focus->mat_focus->GetFloat("_Radius"), 20);
    // The x of 300 moves the centre by 0.1 from the middle, 0.5, while y stays there; the z of 5
    // does not reach the material.
    EXPECT_EQ(focus->mat_focus->GetVector("_Center"), platform::Vector4(0.6f, 0.5f, 0, 0));
}

}  // namespace
