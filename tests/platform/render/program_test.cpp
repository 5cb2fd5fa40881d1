// Named programs, program texts carried by shader assets, material properties as uniforms, and the
// vertex channels canvases pass on.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/application.h"
#include "platform/lua/state.h"
#include "tests/support/render/render_fixture.h"
#include "tests/support/temp_dir.h"

namespace rendertest {
namespace {

using platform::Handle;
using platform::LogType;
using platform::render::CheckShaderProgram;
using platform::render::RegisterShaderProgram;
using platform::ui::Material;
using platform::ui::Shader;

// Colour = _Tint * _Gain * _Pattern's texel, the last vector of _Offsets added, _Steps (an int) / 4 in
// alpha's place when _Steps is set.
constexpr const char* kTintProgram = R"(
#ifdef VERTEX
in vec3 a_position;
in vec4 a_uv0;
uniform mat4 u_mvp;
out vec2 v_uv;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); v_uv = a_uv0.xy; }
#endif
#ifdef FRAGMENT
precision mediump float;
in vec2 v_uv;
uniform vec4 _Tint;
uniform float _Gain;
uniform int _Steps;
uniform vec4 _Offsets[2];
uniform sampler2D _Pattern;
out vec4 fragColor;
void main() {
    vec4 c = _Tint * _Gain * texture(_Pattern, v_uv) + _Offsets[1];
    fragColor = vec4(c.rgb, _Steps > 0 ? float(_Steps) / 4.0 : 1.0);
}
#endif
)";

// One colour for everything it draws.
std::string Solid(const char* rgb) {
    return std::string(
               "#ifdef VERTEX\nin vec3 a_position;\nuniform mat4 u_mvp;\n"
               "void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }\n#endif\n"
               "#ifdef FRAGMENT\nprecision mediump float;\nout vec4 fragColor;\n"
               "void main() { fragColor = vec4(") +
           rgb + ", 1.0); }\n#endif\n";
}

class ProgramTest : public RenderTest {
protected:
    // A shader object findable by name, as a bundle makes them; `source` is the text its asset carries.
    Shader* MakeShader(std::string name, std::string source = {}) {
        shaders_.push_back(std::make_unique<Shader>(std::move(name), std::move(source)));
        Shader::Register(shaders_.back().get());
        return shaders_.back().get();
    }
    // The colour a full-screen image with `material` shows in the middle.
    Color32 Drawn(Material* material) {
        auto* image = MakeImage(MakeCanvas(), "image", {}, {128, 128});
        image->SetMaterial(material);
        const Color32 c = PixelAt(Frame(), 64, 64);
        platform::Destroy(image->Owner()->Parent());
        return c;
    }
    void TearDown() override {
        RenderTest::TearDown();
        shaders_.clear();
    }

private:
    std::vector<std::unique_ptr<Shader>> shaders_;
};

TEST_F(ProgramTest, MaterialPropertiesReachTheirUniforms) {
    RegisterShaderProgram("Test/Tint", kTintProgram);
    Material* m = MakeMaterial(MakeShader("Test/Tint"));
    m->SetColor("_Tint", Color(1, 0.5f, 0.25f, 1));
    m->SetFloat("_Gain", 0.8f);
    m->SetTexture("_Pattern", MakeTexture(1, 1, [](int, int) { return Color(1, 1, 0.5f, 1); }));
    m->SetVectorArray("_Offsets", {Vector4(0.9f, 0.9f, 0.9f, 0), Vector4(0, 0, 0.2f, 0)});
    const Color32 c = Drawn(m);
    EXPECT_NEAR(c.r, 204, 2);  // 1 * 0.8
    EXPECT_NEAR(c.g, 102, 2);  // 0.5 * 0.8
    EXPECT_NEAR(c.b, 77, 2);   // 0.25 * 0.8 * 0.5 + 0.2
    // An int property; alpha blends the result over black.
    m->SetInt("_Steps", 2);
    EXPECT_NEAR(Drawn(m).r, 102, 2);
    // Unset properties read as zero, an unset texture as white.
    Material* bare = MakeMaterial(MakeShader("Test/Tint"));
    bare->SetColor("_Tint", Color(0, 1, 0, 1));
    EXPECT_EQ(Drawn(bare), Color32(0, 0, 0, 255));
    bare->SetFloat("_Gain", 1);
    EXPECT_EQ(Drawn(bare), Color32(0, 255, 0, 255));
}

TEST_F(ProgramTest, WhichProgramAShaderDrawsWith) {
    RegisterShaderProgram("Test/Named", Solid("1.0, 0.0, 0.0"));
    Material* named = MakeMaterial(MakeShader("Test/Named"));
    EXPECT_EQ(Drawn(named), Color32(255, 0, 0, 255));

    // A later registration replaces the program from the next frame on.
    RegisterShaderProgram("Test/Named", Solid("0.0, 1.0, 0.0"));
    EXPECT_EQ(Drawn(named), Color32(0, 255, 0, 255));

    // The program text of the asset wins over the name's.
    Material* carried = MakeMaterial(MakeShader("Test/Named", Solid("0.0, 0.0, 1.0")));
    EXPECT_EQ(Drawn(carried), Color32(0, 0, 255, 255));

    // A text that does not build: one error line, then the name's program.
    Material* broken = MakeMaterial(MakeShader("Test/Named", "#ifdef FRAGMENT\nnot glsl\n#endif\n"));
    EXPECT_EQ(Drawn(broken), Color32(0, 255, 0, 255));
    EXPECT_EQ(Drawn(broken), Color32(0, 255, 0, 255));
    EXPECT_EQ(log.Count(LogType::Error, "does not build"), 1);

    // No program anywhere: one warning, drawn as UI/Default (white without a texture).
    Material* unknown = MakeMaterial(MakeShader("Test/Nowhere"));
    EXPECT_EQ(Drawn(unknown), Color32(255, 255, 255, 255));
    EXPECT_EQ(Drawn(unknown), Color32(255, 255, 255, 255));
    EXPECT_EQ(log.Count(LogType::Warning, "Test/Nowhere"), 1);
}

TEST_F(ProgramTest, DefaultFontProgramTakesTheTexturesAlpha) {
    Material* font = MakeMaterial(Shader::Find("UI/Default Font").Get());
    font->SetTexture("_MainTex", MakeTexture(1, 1, [](int, int) { return Color(0, 0, 0, 0.5f); }));
    auto* image = MakeImage(MakeCanvas(), "glyph", {}, {128, 128}, nullptr, Color(1, 1, 1, 1));
    image->SetMaterial(font);
    // The texel's colour is ignored: white at half alpha over black.
    EXPECT_NEAR(PixelAt(Frame(), 64, 64).r, 128, 1);
}

// Writes uv1 into every vertex, as effects pass data to their shaders.
class WriteUv1 : public platform::ui::MeshModifier {
public:
    void ModifyMesh(platform::ui::MeshBuilder& builder) override {
        for (int i = 0; i < builder.VertexCount(); ++i) {
            auto v = builder.Vertex(i);
            v.uv1 = {1, 0.5f, 0, 0};
            builder.SetVertex(i, v);
        }
    }
};

TEST_F(ProgramTest, ExtraVertexChannelsOnlyWhereTheCanvasEnablesThem) {
    RegisterShaderProgram("Test/Uv1", R"(
#ifdef VERTEX
in vec3 a_position;
in vec4 a_uv1;
uniform mat4 u_mvp;
out vec4 v_data;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); v_data = a_uv1; }
#endif
#ifdef FRAGMENT
precision mediump float;
in vec4 v_data;
out vec4 fragColor;
void main() { fragColor = vec4(v_data.xy, 0.0, 1.0); }
#endif
)");
    Material* m = MakeMaterial(MakeShader("Test/Uv1"));
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "not enabled");
        SceneObject* canvas = MakeCanvas();
        if (enabled)
            canvas->GetComponent<platform::ui::Canvas>()->additionalShaderChannels =
                platform::ui::ShaderChannels::TexCoord1;
        auto* image = MakeImage(canvas, "image", {}, {128, 128});
        image->SetMaterial(m);
        image->Owner()->AddComponent<WriteUv1>();
        const Color32 c = PixelAt(Frame(), 64, 64);
        EXPECT_EQ(c, enabled ? Color32(255, 128, 0, 255) : Color32(0, 0, 0, 255));
        platform::Destroy(canvas);
    }
}

TEST(ShaderCheck, ReportsWhatDoesNotBuild) {
    EXPECT_EQ(CheckShaderProgram(Solid("1.0, 0.0, 0.0")), std::nullopt);
    const auto vertex = CheckShaderProgram("#ifdef VERTEX\nvoid main() { gl_Position = nothing; }\n#endif\n");
    ASSERT_TRUE(vertex.has_value());
    EXPECT_NE(vertex->find("vertex stage"), std::string::npos) << *vertex;
    const auto fragment = CheckShaderProgram(Solid("1.0, 0.0"));
    ASSERT_TRUE(fragment.has_value());
    EXPECT_NE(fragment->find("fragment stage"), std::string::npos) << *fragment;
}

class ScreenshotTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        platform::DeviceProfile profile = platform::Application::Profile();
        profile.persistentDataPath = data.Path();
        platform::Application::ApplyProfile(profile);
        platform::render::RegisterClasses();
    }
    Corvix::test::TempDir data;
};

TEST_F(ScreenshotTest, ScriptsWriteBelowTheDataFolder) {
    MakeImage(MakeCanvas(), "red", {}, {128, 128}, nullptr, Color(1, 0, 0, 1));
    platform::lua::State lua;
    lua.BindClasses();
    const auto result = lua.DoString("return Render.Screenshot.Capture('lobby/first')");
    ASSERT_TRUE(result.Ok()) << result.Failure().Text();
    EXPECT_EQ(result.First(), platform::reflect::Value(true));
    Frame();
    const auto written = platform::render::ReadPng(data.Path() / "snapshots" / "lobby" / "first.png");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(PixelAt(*written, 64, 64), Color32(255, 0, 0, 255));

    for (const char* unsafe : {"../outside", "/tmp/absolute", "a/../../b", "back\\slash", ""}) {
        SCOPED_TRACE(unsafe);
        EXPECT_FALSE(platform::render::Screenshot::Capture(unsafe));
    }
    renderer.reset();
    EXPECT_FALSE(platform::render::Screenshot::Capture("no-renderer"));
}

}  // namespace
}  // namespace rendertest
