// The effects' shaders as assets: packed into a bundle as they are, registered as the bundle opens, and
// refused (naming the shader) when their program does not build.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/widgets/effects/effects.h"
#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_writer.h"
#include "tests/support/render/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/corvix-pack/pack.h"

namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::Color32;
using platform::SceneObject;
using platform::bundle::AssetBundle;
using platform::bundle::AssetType;
using platform::ui::Shader;

// One source serves both stages: the VERTEX and FRAGMENT defines pick the half that is compiled.
// The note after _Tint is data, not decoration: the drawing test never sets _Tint on its first
// material and still expects red, so removing the note would break it.
constexpr std::string_view kRedProgram = R"(#ifdef VERTEX
in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
uniform vec4 _Tint;  // default 1 0 0 1
out vec4 fragColor;
void main() { fragColor = _Tint; }
#endif
)";

class ShaderAssetTest : public rendertest::RenderTest {
protected:
    static void SetUpTestSuite() { widgets::effects::AddBuiltInShaders(); }
    void TearDown() override {
        // Runs even when a failed ASSERT leaves a test early, so a bundle's shaders don't stay
        // registered over built-in ones of the same name for the next test.
        AssetBundle::UnloadAllAssetBundles(true);
        RenderTest::TearDown();
    }

    // A bundle file of these shaders (name, program text).
    fs::path Bundle(std::initializer_list<std::pair<const char*, std::string_view>> shaders) {
        platform::bundle::BundleWriter writer;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and can't be
        // used in a function that returns a path.
        for (const auto& [name, source] : shaders)
            EXPECT_TRUE(writer.Add(name, AssetType::Shader, {source.begin(), source.end()}));
        const fs::path file = folder.Path() / "shaders.qab";
        std::string error;
        EXPECT_TRUE(writer.Write(file, error)) << error;
        return file;
    }

    Corvix::test::TempDir folder;
};

TEST_F(ShaderAssetTest, TheShaderFolderPacksIntoABundleThatRegistersEveryShader) {
    const fs::path source = folder.Path() / "source";
    fs::create_directories(source);
    // The parent folder has to exist already, since copy creates only the last directory. Without
    // the recursive option it takes the files directly inside and no subfolders.
    fs::copy(CORVIX_EFFECT_SHADERS_DIR, source / "Effects");
    std::string error;
    Corvix::pack::Options options;
    options.source = source;
    options.content = folder.Path() / "content";
    ASSERT_TRUE(Corvix::pack::Pack(options, error)) << error;

    // The expected names come from the original folder, not from the packed output, so an asset
    // the packer dropped would still be looked for.
    std::ifstream in(fs::path(CORVIX_EFFECT_SHADERS_DIR) / "bundle.json");
    const auto description = nlohmann::json::parse(in);
    auto bundle = AssetBundle::OpenFromFile(folder.Path() / "content" / "effects.qab");
    ASSERT_TRUE(bundle);
    for (const auto& asset : description["assets"]) {
        const std::string name = asset["name"];
        SCOPED_TRACE(name);
        ASSERT_TRUE(bundle->Contains(name, AssetType::Shader));
        // Found as the bundle's own shader without anything loading it, carrying the built-in's program.
        const Shader* found = Shader::Find(name).Get();
        ASSERT_NE(found, nullptr);
        // Find comes before Load on purpose; the same pointer from both shows that loading returns
        // the shader already registered, not a second copy.
        EXPECT_EQ(found, bundle->Load<Shader>(name, AssetType::Shader).Get());
        std::ifstream text(fs::path(CORVIX_EFFECT_SHADERS_DIR) / asset["file"].get<std::string>());
        EXPECT_EQ(found->Source(), std::string(std::istreambuf_iterator<char>(text), {}));
        EXPECT_FALSE(found->Properties().empty());
    }
    // The shaders found in the loop belong to the bundle, so the name is looked up afresh after
    // this.
    bundle->Unload(true);
    const Shader* builtIn = Shader::Find("UI/scratch").Get();
    ASSERT_NE(builtIn, nullptr) << "the built-in one is found again";
    ASSERT_NE(builtIn->FindProperty("_SurfTex"), nullptr);
}

TEST_F(ShaderAssetTest, ABundlesShaderDrawsByItsNameAndABrokenOneIsRefused) {
    // The extra line sits outside both #ifdef blocks, so it reaches whichever stage is compiled.
    const std::string broken = std::string(kRedProgram) + "this is not GLSL\n";
    const std::string badDefault = "uniform float _Range; // default wide\n" + std::string(kRedProgram);
    auto bundle = AssetBundle::OpenFromFile(
        Bundle({{"Test/Red", kRedProgram}, {"UI/scratch", broken}, {"UI/scissor_rect", badDefault}}));
    // Two refused shaders don't stop the bundle from opening.
    ASSERT_TRUE(bundle);

    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"UI/scratch", "its program does not build"},
        {"UI/scissor_rect", "bad property declaration: line 1: _Range: a default value is not a number"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        // Counted before this name is passed to Load, so the one error comes from opening the
        // bundle.
        EXPECT_EQ(log.Count(platform::LogType::Error,
                            std::string("shader \"") + r.name + "\" does not load: " + r.reason),
                  1);
        // Not registered: the name still finds the built-in shader.
        const Shader* found = Shader::Find(r.name).Get();
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(bundle->Load<Shader>(r.name, AssetType::Shader));
        EXPECT_NE(found->Source(), broken);
        EXPECT_NE(found->Source(), badDefault);
    }

    // The good one draws with its program and its declared default.
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "Red", {}, {128, 128})->SetMaterial(MakeMaterial(Shader::Find("Test/Red").Get()));
    auto* tinted = MakeImage(canvas, "Blue", {32, 32}, {16, 16});
    auto* blue = MakeMaterial(Shader::Find("Test/Red").Get());
    blue->SetColor("_Tint", Color(0, 0, 1, 1));
    // Both materials share one shader, so a red pixel elsewhere also shows that this tint stays
    // with its own material.
    tinted->SetMaterial(blue);
    const auto frame = Frame();
    EXPECT_EQ(rendertest::PixelAt(frame, 10, 100), Color32(255, 0, 0, 255));
    // The small image is centred 32 right of and 32 above the middle of a 128-pixel screen: x is
    // 64 + 32 = 96, and y, counted from the top, is 64 - 32 = 32.
    EXPECT_EQ(rendertest::PixelAt(frame, 96, 32), Color32(0, 0, 255, 255));
}

}  // namespace
