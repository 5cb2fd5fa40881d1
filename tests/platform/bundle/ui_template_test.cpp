/*
 * Packs two bundles into a temporary folder, instantiates a screen from a JSON template in one of
 * them, and checks that a single frame gives its graphics the meshes and assets the template
 * names. The fixture writes and opens both bundles before the test body runs, so the body can load
 * from them straight away. Assets refer to each other by name inside a bundle, and by bundle file
 * name when the target is in the other one. At the end the bundles are unloaded while the screen's
 * objects are still there, to see what their references turn into.
 */
#include <gtest/gtest.h>

#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/template.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/platform/bundle/test_media.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace platform::bundle {
namespace {

// Copies the characters alone, with no terminating zero, so an asset's payload is exactly the
// text.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A screen whose graphics take their sprite, material and font from bundles: "star" lives in an atlas of
// common.qab, everything else in the screen's own bundle.
constexpr std::string_view kScreen = R"({"version": 1, "root": {
  "name": "Screen", "layer": "UI", "components": [{"class": "UI.Canvas"}],
  "children": [
    {"name": "Icon", "layer": "UI", "rect": {"sizeDelta": [40, 20]}, "components": [
      {"class": "UI.Image", "fields": {"sprite": {"asset": "star", "type": "sprite", "bundle": "common.qab"}}}]},
    {"name": "Panel", "layer": "UI", "rect": {"sizeDelta": [60, 60]}, "components": [
      {"class": "UI.Image", "fields": {"sprite": {"asset": "panel", "type": "sprite"},
                                       "material": {"asset": "glow", "type": "material"}}},
      {"class": "UI.Shadow", "fields": {"effectDistance": [2, -2]}}]},
    {"name": "Title", "layer": "UI", "rect": {"sizeDelta": [400, 60]}, "components": [
      {"class": "UI.Text", "fields": {"font": {"asset": "sans", "type": "font"}, "text": "Hi you",
                                      "fontSize": 20}}]},
    {"name": "Caption", "layer": "UI", "rect": {"sizeDelta": [400, 60]}, "components": [
      {"class": "UI.Text", "fields": {"font": {"asset": "sans", "type": "font"}, "text": "<b>Go</b> on",
                                      "fontSize": 16}},
      {"class": "UI.Outline"}]}]}})";

class UiTemplate : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        ui::RegisterClasses();
        BundleWriter common;
        // The atlas below cuts "star" out of a 4 x 4 corner of this 8 x 8 image, and refers to it
        // by the name "page".
        common.Add("page", AssetType::Texture, Corvix::test::MakeImage(8, 8, false));
        common.Add("icons", AssetType::SpriteAtlas,
                   Bytes(R"({"texture": "page", "sprites": [{"name": "star", "rect": [0, 0, 4, 4]}]})"));
        BundleWriter screens;
        screens.Add("Screen", AssetType::Template, Bytes(kScreen));
        screens.Add("frame", AssetType::Texture, Corvix::test::MakeImage(6, 6, false));
        screens.Add("panel", AssetType::Sprite, Bytes(R"({"texture": "frame"})"));
        // The test finds the shader under this asset name, not under the payload text, and the
        // material refers to it by the same name.
        screens.Add("UI/Glow", AssetType::Shader, Bytes("glow"));
        screens.Add("glow", AssetType::Material, Bytes(R"({"shader": "UI/Glow", "floats": {"_Power": 3}})"));
        screens.Add("sans", AssetType::Font,
                    Corvix::test::ReadBytes(std::string(ui::Font::kDefaultFontPath)));
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the body may rely on both
        // files and both handles.
        ASSERT_TRUE(common.Write(dir.Path() / "common.qab", error)) << error;
        ASSERT_TRUE(screens.Write(dir.Path() / "screens.qab", error)) << error;
        commonBundle = AssetBundle::OpenFromFile(dir.Path() / "common.qab");
        screensBundle = AssetBundle::OpenFromFile(dir.Path() / "screens.qab");
        ASSERT_TRUE(commonBundle && screensBundle);
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The call is static and takes no handle, so it also covers bundles a test opened itself.
        // It runs again after a test that has already unloaded everything.
        AssetBundle::UnloadAllAssetBundles(true);
    }

    // Declared before the handles and therefore destroyed after them, so the folder outlives
    // whatever refers to the files in it.
    Corvix::test::TempDir dir;
    Handle<AssetBundle> commonBundle, screensBundle;
};

TEST_F(UiTemplate, GraphicsFromBundlesRebuildTheirMeshesInTheNextFrame) {
    auto tpl = screensBundle->Load<Template>("Screen", AssetType::Template);
    ASSERT_TRUE(tpl);
    std::string error;
    SceneObject* screen = Instantiate(*tpl, nullptr, &error);
    ASSERT_NE(screen, nullptr) << error;
    engine.Frames(1);

    // Plain graphics share four vertices between the six indices of a quad, while those with a
    // mesh effect hold one vertex per index. Panel is therefore 6 corners x 2 = 12 of both, and
    // Caption is 4 visible characters x 5 copies x 6 corners = 120 of both. Spaces and markup add
    // no quads.
    const struct {
        const char* node;
        int vertices;
        int indices;
    } cases[] = {
        {"Icon", 4, 6},                     // a simple image: one quad
        {"Panel", 12, 12},                  // the shadow doubles the triangle list of the quad
        {"Title", 5 * 4, 5 * 6},            // "Hi you": a quad for each of its five visible characters
        {"Caption", 4 * 5 * 6, 4 * 5 * 6},  // "Go on": four characters, four outline copies beneath
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        SceneObject* node = screen->FindChild(c.node);
        ASSERT_NE(node, nullptr);
        auto* graphic = node->GetComponent<ui::Graphic>();
        ASSERT_NE(graphic, nullptr);
        EXPECT_FALSE(graphic->IsVerticesDirty()) << "rebuilt by the frame";
        EXPECT_EQ(graphic->Mesh().VertexCount(), c.vertices);
        EXPECT_EQ(graphic->Mesh().IndexCount(), c.indices);
        // The nodes have no canvas of their own, so each must have found the one on the root above
        // it.
        EXPECT_EQ(graphic->GetCanvas(), screen->GetComponent<ui::Canvas>());
    }

    auto* icon = screen->FindChild("Icon")->GetComponent<ui::Image>();
    // Equality with a fresh load of the same name shows that the template got the bundle's own
    // sprite object, not a second one.
    EXPECT_EQ(icon->GetSprite(), commonBundle->Load<Sprite>("star", AssetType::Sprite))
        << "the sprite of another bundle's atlas";
    EXPECT_EQ(icon->MainTexture(), commonBundle->Load<Texture>("page", AssetType::Texture).Get());
    EXPECT_EQ(icon->Element()->Size(), Vector2(40, 20)) << "the rect reached the element";
    auto* panel = screen->FindChild("Panel")->GetComponent<ui::Image>();
    EXPECT_EQ(panel->GetExplicitMaterial(), screensBundle->Load<Material>("glow", AssetType::Material));
    // The explicit material is also the one in effect, although Panel carries a shadow as well.
    EXPECT_EQ(panel->GetMaterial()->GetShader(), Shader::Find("UI/Glow"));
    EXPECT_FLOAT_EQ(panel->GetMaterial()->GetFloat("_Power"), 3.0f);
    // Counted before the unload, so the result speaks for loading, instantiating and the first
    // frame only.
    EXPECT_EQ(log.Count(LogType::Error), 0);
    EXPECT_EQ(log.Count(LogType::Warning), 0);

    // Unloading with the objects leaves the graphics with empty references, never dangling ones.
    AssetBundle::UnloadAllAssetBundles(true);
    // The icon itself is a scene object and survives the unload, which is why it can still be
    // asked here.
    EXPECT_FALSE(icon->GetSprite());
    EXPECT_EQ(icon->MainTexture(), nullptr);
    EXPECT_FALSE(Shader::Find("UI/Glow"));
}

}  // namespace
}  // namespace platform::bundle
