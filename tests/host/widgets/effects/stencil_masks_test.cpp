// Stencil masks: the stencil values masks and their children are given at each nesting level, the unmask
// siblings, the accounting of stencil bits, stop-batch masks, grid reveals, mask images and spotlights.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/diag/log_writer.h"
#include "host/widgets/effects/effects.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"
#include "tests/support/loaded_shaders.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::ui::Image;
using platform::ui::Material;

constexpr float kUnset = -1;  // the property was never set

// The stencil properties of a material; kUnset for those not set.
struct Stencil {
    // A member left out of an expected value stays unset, so equality demands that the material
    // lacks that property. For example {.comp = 1, .failOp = 2} does not match a material whose
    // _Stencil was set, even to 0.
    float ref = kUnset, comp = kUnset, op = kUnset, failOp = kUnset, read = kUnset, write = kUnset,
          colorMask = kUnset;
    friend bool operator==(const Stencil&, const Stencil&) = default;
};

// GoogleTest prints mismatched values through this operator; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Stencil& s) {
    return out << "{ref " << s.ref << ", comp " << s.comp << ", op " << s.op << ", fail " << s.failOp
               << ", read " << s.read << ", write " << s.write << ", colour " << s.colorMask << "}";
}

// A null material gives the same result as one with none of these properties. HasProperty is asked
// first because 0 is a real expected value, as in a write mask of 0, and must stay apart from an
// absent one.
Stencil StencilOf(const Material* m) {
    if (!m) return {};
    const auto get = [m](const char* name) { return m->HasProperty(name) ? m->GetFloat(name) : kUnset; };
    return {get("_Stencil"),         get("_StencilComp"),      get("_StencilOp"), get("_StencilOpFail"),
            get("_StencilReadMask"), get("_StencilWriteMask"), get("_ColorMask")};
}

// Reads the explicitly assigned material, whereas ShaderOf goes through GetMaterial. A null
// object, an object without a graphic and a graphic without an explicit material all give
// Stencil{}, so a test that may hold a null object has to check for that first.
Stencil StencilOf(const SceneObject* o) {
    const auto* graphic = o ? o->GetComponent<platform::ui::Graphic>() : nullptr;
    return StencilOf(graphic ? graphic->GetExplicitMaterial().Get() : nullptr);
}

// Needs an object with a graphic that has a material; only a missing shader is tolerated, and
// gives an empty name.
std::string ShaderOf(const SceneObject* o) {
    const Material* m = o->GetComponent<platform::ui::Graphic>()->GetMaterial();
    return m->GetShader() ? m->GetShader()->Name() : "";
}

// Gives each test its own log folder, a canvas and one sprite shared by all nodes. The stencil bit
// count, the shader replacement table, the device profile and the log writer are static state that
// outlives a test, so the destructor resets the last three and TearDown checks the first.
class StencilMaskTest : public luatest::LuaTest {
protected:
    // Runs once per test suite, and so once more for the derived grid suite, which inherits it.
    static void SetUpTestSuite() { widgets::effects::RegisterClasses(); }
    StencilMaskTest() {
        platform::DeviceProfile profile;
        profile.persistentDataPath = folder.Path();
        platform::Application::ApplyProfile(profile);
        Corvix::LogWriter::Reset();
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<platform::ui::Canvas>();
        platform::ui::EnsureElement(canvas);
        texture = std::make_unique<platform::ui::Texture>(16, 16);
        sprite = std::make_unique<platform::ui::Sprite>("shape", texture.get(), platform::Rect(0, 0, 16, 16));
    }
    // The body runs before the members are destroyed, so the temporary folder still exists while
    // the log writer is reset. A replacement left in the static table would swap the shaders of
    // mask children in later tests.
    ~StencilMaskTest() override {
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
        UIEffectBatch::s_DictReplaceShader.clear();
    }
    // The base TearDown has to come first: many tests end with live masks that still hold bits,
    // and the count only reaches 0 once those are gone. The nesting test, for one, ends with a
    // count of 3.
    void TearDown() override {
        LuaTest::TearDown();
        EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 0) << "every bit is given back";
    }

    // An object with an image under `parent` (the canvas when null).
    SceneObject* Node(const char* name, SceneObject* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name, parent ? parent : canvas);
        o->AddComponent<Image>()->SetSprite(sprite.get());
        return o;
    }
    // Adding the component does not yet work out the stencil values; that happens when the mask
    // starts, in the next frame run by the test. Settings such as stopBatch or baseOrder can
    // therefore be assigned in between.
    UIEffectMask* MaskOn(SceneObject* o) { return o->AddComponent<UIEffectMask>(); }
    // Reads the whole file anew at each call, so the text includes lines logged since the last
    // one. A log file that cannot be opened gives an empty string.
    std::string LogText() const {
        std::ifstream in(Corvix::LogWriter::CurrentLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Corvix::test::TempDir folder;
    Corvix::test::LoadedShaders shaders{"UI/stencil_mask_bottom", "UI/stencil_mask_bottom_clip",
                                        "UI/stencil_mask_etc1"};
    SceneObject* canvas = nullptr;
    // Declared before the sprite, which is built from its raw pointer: members are destroyed in
    // reverse order, so the sprite goes first.
    std::unique_ptr<platform::ui::Texture> texture;
    std::unique_ptr<platform::ui::Sprite> sprite;
};

// At depth d a mask's reference has the lowest d bits set and its write mask is the highest of
// them: depth 3 gives 1 + 2 + 4 = 7 and 4. Children take the reference and read mask of the
// nearest mask above them, with a write mask of 0.
TEST_F(StencilMaskTest, EachNestingLevelTakesTheNextBit) {
    SceneObject* outer = Node("outer");
    SceneObject* a = Node("a", outer);
    SceneObject* inner = Node("inner", outer);
    SceneObject* b = Node("b", inner);
    SceneObject* innermost = Node("innermost", inner);
    SceneObject* c = Node("c", innermost);
    // Ordered from the outside in, so that masks[depth - 1] is the mask expected at that depth.
    UIEffectMask* masks[] = {MaskOn(outer), MaskOn(inner), MaskOn(innermost)};
    // Until they start, the masks' graphics draw no colour and write their reference everywhere.
    EXPECT_EQ(StencilOf(outer), (Stencil{.comp = 1, .failOp = 2}));
    engine.Frames(2);

    // Omitted members are part of the expectation: the children must have no fail operation, and
    // the level 1 unmask no write mask at all, while the deeper unmasks write just 2 and 4.
    const struct {
        const char* name;
        const SceneObject* object;
        Stencil expected;
    } cases[] = {
        {"level 1 mask", outer, {.ref = 1, .comp = 3, .op = 0, .failOp = 2, .read = 1, .write = 1}},
        {"its child", a, {.ref = 1, .comp = 3, .op = 0, .read = 1, .write = 0}},
        {"level 2 mask", inner, {.ref = 3, .comp = 3, .op = 0, .failOp = 2, .read = 3, .write = 2}},
        {"its child", b, {.ref = 3, .comp = 3, .op = 0, .read = 3, .write = 0}},
        {"level 3 mask", innermost, {.ref = 7, .comp = 3, .op = 0, .failOp = 2, .read = 7, .write = 4}},
        {"its child", c, {.ref = 7, .comp = 3, .op = 0, .read = 7, .write = 0}},
        // The unmask siblings draw no colour and zero the stencil under the shape: every bit at level 1,
        // the level's own bit below, untouched by the masks above.
        {"level 1 unmask", canvas->FindChild("outer_unmask"), {.ref = 0, .comp = 8, .op = 1, .colorMask = 0}},
        {"level 2 unmask",
         outer->FindChild("inner_unmask"),
         {.ref = 0, .comp = 8, .op = 1, .write = 2, .colorMask = 0}},
        {"level 3 unmask",
         inner->FindChild("innermost_unmask"),
         {.ref = 0, .comp = 8, .op = 1, .write = 4, .colorMask = 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A missing unmask sibling has to stop the test here, since StencilOf would turn null into
        // an ordinary unset value.
        ASSERT_NE(row.object, nullptr);
        EXPECT_EQ(StencilOf(row.object), row.expected);
    }
    for (int depth = 1; depth <= 3; ++depth) EXPECT_EQ(masks[depth - 1]->m_stencilDepth, depth);
    EXPECT_EQ(ShaderOf(outer), "UI/stencil_mask_bottom");
    // This is a count of bits taken, not a bit pattern: three masks give 3, although the deepest
    // reference is 7.
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 3);
    // Depth starts at 1 and grows by one for each mask met on the way up, nearest first: inner
    // makes it 2, then outer makes it 3.
    EXPECT_NE(LogText().find("\t: innermost got a mask parent inner depth add to 2"), std::string::npos);
    EXPECT_NE(LogText().find("\t: innermost got a mask parent outer depth add to 3"), std::string::npos);
}

// The unmask object is a sibling of the mask and not a child, so neither disabling nor destroying
// the mask component hides it by itself; the mask has to do that.
TEST_F(StencilMaskTest, UnmaskSiblingFollowsTheMaskAndOutlivesIt) {
    SceneObject* left = Node("left");
    SceneObject* right = Node("right");
    UIEffectMask* mask = MaskOn(left);
    mask->baseOrder = 10;
    mask->offsetOrder = 3;
    engine.Frames(1);

    SceneObject* unmask = mask->m_unmaskGraphic.Get();
    ASSERT_NE(unmask, nullptr);
    EXPECT_EQ(unmask->Name(), "left_unmask");
    EXPECT_EQ(unmask->Parent(), canvas);
    EXPECT_EQ(unmask->SiblingIndex(), left->SiblingIndex() + 1);  // drawn right after the masked subtree
    // The right node was created directly after the left one, so the unmask must have been
    // inserted between them and not appended to the end of the canvas.
    EXPECT_EQ(right->SiblingIndex(), unmask->SiblingIndex() + 1);
    const auto* image = unmask->GetComponent<Image>();
    EXPECT_EQ(image->GetSprite().Get(), sprite.get());
    EXPECT_FALSE(image->raycastTarget);
    const auto* order = unmask->GetComponent<platform::ui::Canvas>();
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->overrideSorting);
    // Base order 10 and offset order 3 come from the test; the mask adds 2 of its own, which makes
    // 15.
    EXPECT_EQ(order->sortingOrder, 10 + 3 + 2);

    // The unmask shows only while the mask is enabled and unmasking is switched on. The calls
    // below turn each condition off and on separately, so that neither can override the other.
    mask->SetEnabled(false);
    EXPECT_FALSE(unmask->IsActiveSelf());
    mask->EnableUnmask(true);  // still hidden while the mask is off
    EXPECT_FALSE(unmask->IsActiveSelf());
    mask->SetEnabled(true);
    EXPECT_TRUE(unmask->IsActiveSelf());
    mask->EnableUnmask(false);
    EXPECT_FALSE(unmask->IsActiveSelf());
    mask->EnableUnmask(true);
    EXPECT_TRUE(unmask->IsActiveSelf());

    // Only the component is destroyed, and its object stays. The bit must come back at once, as no
    // frame is run before the count is checked.
    platform::Destroy(mask);
    EXPECT_TRUE(unmask->IsAlive());
    EXPECT_FALSE(unmask->IsActiveSelf());
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 0);
}

// The count moves with masks and not with distinct references: a mask directly under the canvas
// gets reference 1, yet each such sibling uses up one of the eight places.
TEST_F(StencilMaskTest, BitsAreCountedAndGivenBack) {
    std::vector<UIEffectMask*> masks;
    for (int i = 0; i < UIEffectMask::kMaxStencilBits; ++i)
        masks.push_back(MaskOn(Node(("mask" + std::to_string(i)).c_str())));
    engine.Frames(1);
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 8);

    // A ninth mask finds none free: it warns and keeps the values it was created with.
    SceneObject* ninth = Node("ninth");
    UIEffectMask* extra = MaskOn(ninth);
    engine.Frames(1);
    EXPECT_EQ(log.Count(platform::LogType::Warning, "Too Much Effect Mask"), 1);
    // The reference stays at 0, the sign that this mask was never given a bit.
    EXPECT_EQ(extra->m_stencilID, 0);
    EXPECT_EQ(StencilOf(ninth), (Stencil{.comp = 1, .failOp = 2}));
    platform::Destroy(ninth);  // it held no bit: the count stays
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 8);

    // Switching to stop-batch mode gives the bit back once, however often it is asked.
    masks[0]->SetMaskParam(5, 3, 0, 255, 255, true);
    // The repeated call must not subtract again: the count goes from 8 to 7 and stays there.
    masks[0]->SetMaskParam(5, 3, 0, 255, 255, true);
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 7);
    EXPECT_FALSE(masks[0]->isRoot);
    // This mask gave its bit back when it switched, so destroying it must leave the count at 7.
    platform::Destroy(masks[0]->Owner());
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 7);

    // Unlike the first mask this one still holds its bit, so its destruction takes the count from
    // 7 to 6.
    platform::Destroy(masks[1]->Owner());
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 6);
    // A freed place can be used again: the count returns to 7 and the new mask gets a proper
    // reference, unlike the ninth one above.
    UIEffectMask* again = MaskOn(Node("again"));
    engine.Frames(1);
    EXPECT_EQ(again->m_stencilID, 1);
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 7);
    // The remaining seven masks are never destroyed one by one; shutting the engine down has to
    // return their bits.
    engine.Shutdown();
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 0);
}

TEST_F(StencilMaskTest, StopBatchMasksTakeTheirValuesFromScripts) {
    SceneObject* fixed = Node("fixed");
    SceneObject* child = Node("child", fixed);
    auto* mask = MaskOn(fixed);
    // Set before the first frame, so the mask already starts in this mode: it takes no bit and
    // creates no unmask sibling.
    mask->stopBatch = true;
    engine.Frames(1);
    EXPECT_FALSE(mask->isRoot);
    EXPECT_EQ(mask->m_unmaskGraphic.Get(), nullptr);
    EXPECT_EQ(UIEffectMask::S_AccuStencilIDBit, 0);

    // Both rows pass reference 6, comparison 8, operation 2 and write mask 12 for the mask. The
    // read mask follows the reference, 6, and not the 99 passed. In the long form the extra 2, 3
    // and 1 become the children's reference, comparison and read mask, while their operation stays
    // that of the mask.
    const struct {
        const char* name;
        bool longForm;
        Stencil maskGraphic, children;
    } cases[] = {
        {"children take the mask's values",
         false,
         {.ref = 6, .comp = 8, .op = 2, .failOp = 2, .read = 6, .write = 12},
         {.ref = 6, .comp = 8, .op = 2, .read = 6, .write = 0}},
        {"children's values given",
         true,
         {.ref = 6, .comp = 8, .op = 2, .failOp = 2, .read = 6, .write = 12},
         {.ref = 2, .comp = 3, .op = 2, .read = 1, .write = 0}},
    };
    // The rows run on the same mask one after the other, so the second also shows that a later
    // call replaces the values the children got from the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.longForm)
            mask->SetMaskParam(6, 8, 2, 12, 99, 2, 3, 1, false);
        else
            mask->SetMaskParam(6, 8, 2, 12, 99, false);
        EXPECT_EQ(StencilOf(fixed), c.maskGraphic);
        EXPECT_EQ(StencilOf(child), c.children);
    }

    SceneObject* other = Node("other");
    auto* switched = MaskOn(other);
    engine.Frames(1);
    // This mask started normally and so had reference 1. The log line names that one, not the 4
    // passed here.
    switched->SetMaskParam(4, 3, 0, 4, 4, true);
    EXPECT_NE(LogText().find("\t: SetMaskParam StencilID 1 name : other"), std::string::npos);
}

TEST_F(StencilMaskTest, GridRevealAndLaterMasksGetTheNextBits) {
    // A grid reveal under a mask of reference 1 gets (3, 2); a mask met after it gets 7, a mask met before
    // any grid reveal 3 — whichever of outer and nested mask starts first.
    for (const bool nestedFirst : {false, true}) {
        SCOPED_TRACE(nestedFirst ? "nested mask starts first" : "outer mask starts first");
        // The creation order matters: the grid stands between the other two siblings, which is
        // what makes one mask come before the reveal and the other after it.
        SceneObject* outer = Node("outer");
        SceneObject* before = Node("before", outer);
        SceneObject* grid = Node("grid", outer);
        SceneObject* base = Node("base", grid);
        SceneObject* target = Node("target", grid);
        SceneObject* after = Node("after", outer);
        SceneObject* afterChild = Node("after_child", after);
        grid->SetActive(false);  // the reveal sets its images up when it is created
        auto* reveal = grid->AddComponent<MaskStencil>();
        reveal->baseImage = base->GetComponent<Image>();
        reveal->targetImage = target->GetComponent<Image>();
        grid->SetActive(true);
        // The order in which the mask components are added is what differs between the two passes;
        // the expected values below are the same for both.
        UIEffectMask* nested[2];
        UIEffectMask* outerMask = nullptr;
        if (nestedFirst) {
            nested[0] = MaskOn(before);
            nested[1] = MaskOn(after);
            outerMask = MaskOn(outer);
        } else {
            outerMask = MaskOn(outer);
            nested[0] = MaskOn(before);
            nested[1] = MaskOn(after);
        }
        engine.Frames(2);

        // The outer mask uses bit 1, so the reveal gets 1 + 2 = 3 and writes 2. The mask after it
        // has both bits above it and gets 3 + 4 = 7, writing 4; the mask before it sees only the
        // outer bit and gets 3.
        EXPECT_EQ(reveal->stencilID, 3);
        EXPECT_EQ(reveal->writeMask, 2);
        EXPECT_EQ(StencilOf(base), (Stencil{.ref = 3, .comp = 1, .failOp = 2, .write = 2}));
        EXPECT_EQ(StencilOf(target), (Stencil{.ref = 3, .comp = 3, .op = 0}));
        // The outer mask remembers that a reveal took a bit below it, by name in a set, so the
        // same name cannot be entered twice.
        EXPECT_EQ(outerMask->additionalStencilBit, std::set<std::string>{"MaskStencil"});
        EXPECT_EQ(nested[0]->m_stencilID, 3);
        EXPECT_EQ(nested[1]->m_stencilID, 7);
        EXPECT_EQ(StencilOf(after).ref, 7);
        EXPECT_EQ(StencilOf(after).write, 4);
        EXPECT_EQ(StencilOf(afterChild), (Stencil{.ref = 7, .comp = 3, .op = 0, .read = 7, .write = 0}));
        // The outer mask's unmask object sits beside it under the canvas and would survive the
        // destruction of the outer node, so it is removed separately before the next pass builds
        // the same tree. The nested masks' unmask objects lie inside the outer node and go with
        // it.
        platform::Destroy(outerMask->m_unmaskGraphic.Get());
        platform::Destroy(outer);
    }
}

// Sharing goes by what a child drew with before: children with the default material get one copy
// between them, those with the bundled material another, and the particle renderer joins the
// latter.
TEST_F(StencilMaskTest, ChildMaterialsAreSharedPerShaderAndStayWithTheChildren) {
    const Corvix::test::LoadedShaders loaded{"Bundle/Glow"};
    Material bundled(loaded.Get("Bundle/Glow"), "bundled glow");
    SceneObject* mask = Node("mask");
    SceneObject* plain[] = {Node("plain1", mask), Node("plain2", mask)};
    SceneObject* glowing[] = {Node("glow1", mask), Node("glow2", mask)};
    for (SceneObject* g : glowing) g->GetComponent<Image>()->SetMaterial(&bundled);
    SceneObject* particles = SceneObject::Create("particles", mask);
    auto* renderer = particles->AddComponent<platform::ui::Renderer>();
    renderer->sharedMaterial = &bundled;
    UIEffectMask* shared = MaskOn(mask);
    Run("calls = 0 function counted() calls = calls + 1 end");
    // Must be registered before the first frame, because the children's materials are set up when
    // the mask starts.
    shared->SetAfterReplaceMaterialCallBack(lua.GetFunction("counted"));
    engine.Frames(1);

    const Material* plainMat = plain[0]->GetComponent<Image>()->GetMaterial();
    const Material* glowMat = glowing[0]->GetComponent<Image>()->GetMaterial();
    EXPECT_NE(plainMat, platform::ui::Graphic::DefaultMaterial());
    EXPECT_EQ(plain[1]->GetComponent<Image>()->GetMaterial(), plainMat);
    EXPECT_NE(glowMat, &bundled);  // the bundle's material stays as it was
    EXPECT_EQ(glowing[1]->GetComponent<Image>()->GetMaterial(), glowMat);
    EXPECT_EQ(renderer->GetMaterial(), glowMat);
    EXPECT_FALSE(bundled.HasProperty("_Stencil"));
    EXPECT_EQ(StencilOf(glowMat).ref, 1);
    // Two plain images, two glowing ones and the renderer make 5, although only two materials were
    // made for them.
    EXPECT_EQ(Eval("calls"), platform::reflect::Value(5));  // once per child material set up

    // Without sharing every child gets a copy of its own.
    SceneObject* single = Node("single");
    SceneObject* ones[] = {Node("one1", single), Node("one2", single)};
    auto* own = MaskOn(single);
    own->useSharedMat = false;
    engine.Frames(1);
    EXPECT_NE(ones[0]->GetComponent<Image>()->GetMaterial(), ones[1]->GetComponent<Image>()->GetMaterial());

    // The copies outlive the mask.
    platform::Destroy(shared);
    // A frame is run after the destruction so that any delayed clean-up would have happened before
    // the children are checked.
    engine.Frames(1);
    EXPECT_EQ(glowing[1]->GetComponent<Image>()->GetMaterial(), glowMat);
    EXPECT_EQ(StencilOf(glowing[1]).ref, 1);
}

TEST_F(StencilMaskTest, ReplacementTableSwapsChildShaders) {
    Corvix::test::LoadedShaders device{"Device/Lite"};
    // Has to be in the table before the mask starts and sets up its children. The table is static;
    // the fixture's destructor empties it.
    UIEffectBatch::SetReplaceShader("UI/Default", "Device/Lite");
    SceneObject* mask = Node("mask");
    SceneObject* child = Node("child", mask);
    SceneObject* other = Node("other");  // outside the mask, drawing with the default material too
    MaskOn(mask);
    engine.Frames(1);
    EXPECT_EQ(ShaderOf(child), "Device/Lite");
    EXPECT_EQ(StencilOf(child).ref, 1);
    // Every other graphic keeps drawing with the untouched default material.
    EXPECT_EQ(other->GetComponent<Image>()->GetMaterial(), platform::ui::Graphic::DefaultMaterial());
    EXPECT_EQ(ShaderOf(other), "UI/Default");
    // The stencil values and the swapped shader must land on a copy. Written into the default
    // material, they would change all graphics that draw with it, such as the one outside the
    // mask.
    EXPECT_FALSE(platform::ui::Graphic::DefaultMaterial()->HasProperty("_Stencil"));
}

TEST_F(StencilMaskTest, DisabledMaskWritesNoStencilAndClipAlphaUsesItsShader) {
    SceneObject* off = Node("off");
    SceneObject* offChild = Node("off_child", off);
    SceneObject* clip = Node("clip");
    for (SceneObject* o : {off, clip}) o->SetActive(false);  // settings come before creation
    MaskOn(off)->enableMask = false;
    MaskOn(clip)->clipAlpha = true;
    for (SceneObject* o : {off, clip}) o->SetActive(true);
    engine.Frames(1);
    // A disabled mask keeps the values it was created with, just like one that has not started or
    // found no free bit, and its child is not touched.
    EXPECT_EQ(StencilOf(off), (Stencil{.comp = 1, .failOp = 2}));
    EXPECT_EQ(StencilOf(offChild), Stencil{});
    EXPECT_EQ(ShaderOf(clip), "UI/stencil_mask_bottom_clip");
    const Material* clipMat = clip->GetComponent<Image>()->GetMaterial();
    EXPECT_EQ(clipMat->GetFloat("_UseUIAlphaClip"), 1);
}

// The two calls use opposite flags: the first gives the graphics new materials and skips inactive
// objects, the second changes materials in place and reaches inactive objects too. The three
// numbers are the reference, comparison and operation.
TEST_F(StencilMaskTest, RevertResetsTheStencilOfASubtree) {
    SceneObject* root = Node("root");
    SceneObject* shown = Node("shown", root);
    SceneObject* hidden = Node("hidden", root);
    SceneObject* hiddenChild = Node("hidden_child", hidden);
    auto* renderer = SceneObject::Create("particles", root)->AddComponent<platform::ui::Renderer>();
    Material shared(platform::ui::Shader::Find("UI/Default"), "shared");
    renderer->sharedMaterial = &shared;
    hidden->SetActive(false);

    const Material* before = shown->GetComponent<Image>()->GetMaterial();
    UIEffectMask::Revert(root, true, true, 4, 8, 2);
    // A different material pointer shows that the values went to a new material and not into the
    // one that was there.
    EXPECT_NE(shown->GetComponent<Image>()->GetMaterial(), before);
    EXPECT_EQ(StencilOf(shown), (Stencil{.ref = 4, .comp = 8, .op = 2}));
    EXPECT_EQ(StencilOf(renderer->GetMaterial()), (Stencil{.ref = 4, .comp = 8, .op = 2}));
    EXPECT_EQ(StencilOf(hiddenChild), Stencil{});  // inactive subtrees are passed over

    // Without new materials, those the graphics have are changed; the default one never.
    UIEffectMask::Revert(root, false, false, 0, 3, 0);
    EXPECT_EQ(StencilOf(shown), (Stencil{.ref = 0, .comp = 3, .op = 0}));
    // This graphic was passed over by the first call and still drew with the default material, so
    // even the in-place mode has to give it a material of its own; the check below confirms that
    // the default stayed unchanged.
    EXPECT_EQ(StencilOf(hiddenChild), (Stencil{.ref = 0, .comp = 3, .op = 0}));
    EXPECT_FALSE(platform::ui::Graphic::DefaultMaterial()->HasProperty("_Stencil"));
}

// The weak table does not keep the function alive, so after a collection weak.f tells whether
// something else still refers to it.
TEST_F(StencilMaskTest, DestructionLetsTheCallbackGo) {
    auto* mask = MaskOn(Node("mask"));
    Run("weak = setmetatable({}, {__mode = 'v'}) weak.f = function() end");
    mask->SetAfterReplaceMaterialCallBack(lua.GetFunction("weak.f"));
    Run("collectgarbage() collectgarbage()");
    // Without this check the test could pass for a mask that never held the function: it must
    // survive a collection while the mask lives.
    EXPECT_EQ(Eval("weak.f ~= nil"), platform::reflect::Value(true));
    platform::Destroy(mask->Owner());
    Run("collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval("weak.f == nil"), platform::reflect::Value(true));
}

// A 3 x 3 grid reveal on a 300-unit square with its button.
class GridRevealTest : public StencilMaskTest {
protected:
    // The base fixture's constructor has already run, so the canvas and texture exist. The root
    // stays inactive until all the fields are assigned, because the reveal sets itself up on
    // activation.
    GridRevealTest() {
        root = SceneObject::Create("reveal", canvas);
        root->SetActive(false);
        platform::ui::EnsureElement(root)->SetSizeDelta({300, 300});
        root->AddComponent<Image>();
        // It only has to be on the same object as the reveal: the presses in the test reach the
        // grid without being connected here.
        button = root->AddComponent<platform::ui::PushButton>();
        base = Node("base", root)->GetComponent<Image>();
        target = Node("target", root)->GetComponent<Image>();
        pieces = platform::ui::EnsureElement(SceneObject::Create("pieces", root));
        lines = platform::ui::EnsureElement(SceneObject::Create("lines", root));
        for (int i = 0; i < 4; ++i)
            pieceSprites.push_back(std::make_unique<platform::ui::Sprite>(
                "piece" + std::to_string(i), texture.get(), platform::Rect(0, 0, 100, 100)));
        // The size differs from the 100-unit cells on purpose, so the test can tell that a line
        // takes the size of its texture.
        lineTexture = std::make_unique<platform::ui::Texture>(120, 110);
        grid = root->AddComponent<MaskStencil>();
        grid->baseImage = base;
        grid->targetImage = target;
        grid->maskContent = pieces;
        grid->lineContent = lines;
        grid->lineTex = lineTexture.get();
        grid->mask_width = 100;
        grid->line_offset = {10, 0};
        // The grid gets plain pointers; pieceSprites owns the sprites. Their position in this list
        // is the index the tests use, 0 to 3.
        for (const auto& s : pieceSprites) grid->maskSprites.emplace_back(s.get());
        root->SetActive(true);
    }
    SceneObject* root = nullptr;
    platform::ui::PushButton* button = nullptr;
    Image* base = nullptr;
    Image* target = nullptr;
    platform::ui::UiElement* pieces = nullptr;
    platform::ui::UiElement* lines = nullptr;
    std::vector<std::unique_ptr<platform::ui::Sprite>> pieceSprites;
    std::unique_ptr<platform::ui::Texture> lineTexture;
    MaskStencil* grid = nullptr;
};

TEST_F(GridRevealTest, PiecesFillTheGridOneClickAtATime) {
    // With no mask above it the reveal uses the first bit, so both its reference and its write
    // mask are 1.
    EXPECT_EQ(StencilOf(base->Owner()), (Stencil{.ref = 1, .comp = 1, .failOp = 2, .write = 1}));
    EXPECT_EQ(StencilOf(target->Owner()), (Stencil{.ref = 1, .comp = 3, .op = 0}));
    EXPECT_EQ(grid->maskMaterial->GetShader()->Name(), "UI/stencil_mask_etc1");

    grid->Init({100, 100}, 3, 3);
    grid->Init({100, 100}, 3, 3);  // set up again: still one piece per click
    EXPECT_EQ(grid->mask_scale, 1);
    EXPECT_EQ(grid->mask_spacing, 100);
    EXPECT_EQ(lines->Owner()->ChildCount(), 9);
    EXPECT_EQ(lines->AnchoredPosition(), Vector2(10, 0));
    EXPECT_EQ(pieces->Size(), Vector2(300, 300));
    // Cells from the top-left corner, row by row.
    ASSERT_EQ(grid->listMaskPos.size(), 9u);
    EXPECT_EQ(grid->listMaskPos[0], Vector2(-100, 100));
    // Positions are measured from the centre of the 300-unit square. Index 5 is the second row and
    // third column: x is (2 - 1) * 100 = 100 and y is (1 - 1) * 100 = 0.
    EXPECT_EQ(grid->listMaskPos[5], Vector2(100, 0));
    EXPECT_EQ(grid->listMaskPos[8], Vector2(100, -100));
    // Line names count from 1, so line6 belongs to the cell at index 5.
    const auto* line = lines->Owner()->FindChild("line6");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetComponent<platform::ui::UiElement>()->AnchoredPosition(), Vector2(100, 0));
    EXPECT_EQ(line->GetComponent<platform::ui::UiElement>()->Size(), Vector2(120, 110));
    EXPECT_FALSE(line->GetComponent<platform::ui::RawImage>()->raycastTarget);

    // First column 0, other columns 2, and 3 and 1 on the last row.
    const int expectedSprites[] = {0, 2, 2, 0, 2, 2, 3, 1, 1};
    // Index 3 starts the second row and gets sprite 0, index 4 gets 2; index 6 starts the last row
    // and gets 3, and 7 and 8 get 1.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        button->Press();
        ASSERT_EQ(grid->mask_count, i + 1);
        const auto* piece = pieces->Owner()->FindChild("mask" + std::to_string(i + 1));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetComponent<Image>()->GetSprite().Get(), pieceSprites[expectedSprites[i]].get());
        EXPECT_EQ(piece->GetComponent<platform::ui::UiElement>()->AnchoredPosition(), grid->listMaskPos[i]);
    }
    // With all nine cells filled, neither another click nor a direct call may add a piece or raise
    // the count.
    button->Press();  // every cell has its piece
    grid->AddMask(0, 0, 0);
    EXPECT_EQ(grid->mask_count, 9);
    EXPECT_EQ(pieces->Owner()->ChildCount(), 9);
    EXPECT_EQ(StencilOf(grid->maskMaterial.Get()), (Stencil{.ref = 1, .comp = 8, .op = 1}));

    // The reference 5 goes to the base, the target and the pieces' material; the write mask 4 is
    // checked on the base, the graphic that writes the bit.
    grid->SetStencil(5, 4);
    EXPECT_EQ(StencilOf(base->Owner()).ref, 5);
    EXPECT_EQ(StencilOf(base->Owner()).write, 4);
    EXPECT_EQ(StencilOf(target->Owner()).ref, 5);
    EXPECT_EQ(StencilOf(grid->maskMaterial.Get()).ref, 5);

    grid->AddMask(4, 0, 0);  // no such sprite
    // Setting up a smaller grid has to remove what the old one left behind: the nine pieces go,
    // the count returns to 0, and the nine lines are replaced by 2 * 2 = 4.
    grid->Init({100, 100}, 2, 2);
    EXPECT_EQ(grid->mask_count, 0);
    EXPECT_EQ(grid->listMaskImage.size(), 0u);
    EXPECT_EQ(pieces->Owner()->ChildCount(), 0);
    EXPECT_EQ(lines->Owner()->ChildCount(), 4);
}

TEST_F(StencilMaskTest, StaticReMaskFollowsTheMaskAbove) {
    SceneObject* mask = Node("mask");
    platform::ui::EnsureElement(mask)->SetAnchoredPosition({40, 30});
    SceneObject* holder = Node("holder", mask);
    // The holder is shifted away from the mask, so the image can only end up at the mask's
    // position if the reveal moves it there.
    platform::ui::EnsureElement(holder)->SetAnchoredPosition({-15, 5});
    holder->SetActive(false);
    auto* reMask = Node("remask", holder)->GetComponent<Image>();
    auto* grid = holder->AddComponent<MaskStencil>();
    grid->staticReMask = reMask;
    holder->SetActive(true);
    EXPECT_TRUE(grid->updateStatic);
    EXPECT_EQ(StencilOf(reMask->Owner()), (Stencil{.ref = 1, .comp = 3, .failOp = 2, .write = 1}));
    // The mask is added after the reveal was set up without one, so the reveal has to find it
    // later, during the frame.
    MaskOn(mask);
    engine.Frames(1);
    EXPECT_EQ(grid->staticParent.Get(), mask);
    EXPECT_EQ(reMask->Element()->WorldPosition(),
              mask->GetComponent<platform::ui::UiElement>()->WorldPosition());
}

TEST_F(StencilMaskTest, MaskImageAndSpotlightTalkToTheirShaders) {
    // Has the same name as the loaded shader but is another object, so comparing pointers shows
    // whether a material was re-bound. It is declared before the materials that point to it and so
    // outlives them.
    platform::ui::Shader stale("UI/focus", "");  // as it came with a bundle
    const Corvix::test::LoadedShaders loaded{"UI/focus"};
    Material focusMaterial(&stale, "focus");
    Material maskMaterial(&stale, "masked");

    SceneObject* masked = SceneObject::Create("masked", canvas);
    masked->SetActive(false);
    auto* image = masked->AddComponent<MaskImage>();
    image->SetMaterial(&maskMaterial);
    masked->SetActive(true);
    EXPECT_EQ(maskMaterial.GetShader().Get(), loaded.Get("UI/focus"));  // re-bound to the loaded shader
    image->Mask(texture.get());
    EXPECT_EQ(maskMaterial.GetTexture("_MaskTex").Get(), texture.get());

    SceneObject* spot = SceneObject::Create("spot", canvas);
    spot->SetActive(false);
    spot->AddComponent<Image>()->SetMaterial(&focusMaterial);
    auto* focus = spot->AddComponent<FocusMask>();
    spot->SetActive(true);
    EXPECT_EQ(spot->GetComponent<platform::ui::UiElement>()->Size(), Vector2(3000, 3000));
    EXPECT_EQ(focus->mat_focus.Get(), &focusMaterial);
    EXPECT_EQ(focusMaterial.GetShader().Get(), loaded.Get("UI/focus"));

    focus->FocusTo({300, -600}, 100, 200, 1);
    // The centre is a fraction of the 3000-unit element, counted from its middle: 300 / 3000 + 0.5
    // = 0.6 and -600 / 3000 + 0.5 = 0.3.
    EXPECT_EQ(focusMaterial.GetVector("_Center"), platform::Vector4(0.6f, 0.3f, 0, 0));
    EXPECT_EQ(focusMaterial.GetFloat("_Radius"), 100);
    engine.Frames(1, 0.25);
    // A quarter of the one-second duration has passed, so the radius is 100 + (200 - 100) * 0.25 =
    // 125.
    EXPECT_FLOAT_EQ(focusMaterial.GetFloat("_Radius"), 125);
    // These frames bring the total to 1.25 seconds, past the duration: the radius must stop at 200
    // and not run on to 225.
    engine.Frames(4, 0.25);
    EXPECT_FLOAT_EQ(focusMaterial.GetFloat("_Radius"), 200);
    focus->FocusTo({0, 0}, 200, 50, 0);  // no duration: the target at once
    EXPECT_EQ(focusMaterial.GetFloat("_Radius"), 50);
}

}  // namespace
