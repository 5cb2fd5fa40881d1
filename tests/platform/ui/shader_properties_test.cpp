// Material properties that a shader's program text declares, and what materials read while they set none.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/resources.h"

namespace {

using platform::Color;
using platform::Vector4;
using platform::ui::Material;
using platform::ui::ParseShaderProperties;
using platform::ui::Shader;
using platform::ui::ShaderProperty;
using Kind = ShaderProperty::Kind;
using Fill = ShaderProperty::Fill;

TEST(ShaderProperties, DeclarationsAndTheirDefaults) {
    const std::string source = R"(
#ifdef VERTEX
uniform mat4 u_mvp;
uniform highp float _Wave;   // default 0.25
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _MaskTex;  // default clear
uniform lowp vec4 _Tint;     // default 1 0.5 0 1
uniform vec2 _Offset;        // default -2 3
uniform int _Steps;          // default 4
uniform vec4 _centers[20];
uniform float _Wave;         // default 9
uniform float _Plain;        // a note that sets no default
struct Light { vec4 colour; };
#endif
)";
    std::string error;
    const auto parsed = ParseShaderProperties(source, error);
    ASSERT_TRUE(parsed) << error;
    const struct {
        const char* name;
        Kind kind;
        Vector4 value;
        int count;
        Fill fill;
    } expected[] = {
        // The first declaration of a name stands; u_mvp is the renderer's, not a property.
        {.name = "_Wave", .kind = Kind::Float, .value = {0.25f, 0, 0, 0}, .count = 1, .fill = Fill::White},
        {.name = "_MainTex", .kind = Kind::Texture, .value = {}, .count = 1, .fill = Fill::White},
        {.name = "_MaskTex", .kind = Kind::Texture, .value = {}, .count = 1, .fill = Fill::Clear},
        {.name = "_Tint", .kind = Kind::Vector, .value = {1, 0.5f, 0, 1}, .count = 1, .fill = Fill::White},
        {.name = "_Offset", .kind = Kind::Vector, .value = {-2, 3, 0, 0}, .count = 1, .fill = Fill::White},
        {.name = "_Steps", .kind = Kind::Int, .value = {4, 0, 0, 0}, .count = 1, .fill = Fill::White},
        {.name = "_centers", .kind = Kind::VectorArray, .value = {}, .count = 20, .fill = Fill::White},
        {.name = "_Plain", .kind = Kind::Float, .value = {}, .count = 1, .fill = Fill::White},
    };
    ASSERT_EQ(parsed->size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const ShaderProperty& p = (*parsed)[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.kind, e.kind);
        EXPECT_EQ(p.value, e.value);
        EXPECT_EQ(p.count, e.count);
        EXPECT_EQ(p.fill, e.fill);
    }
}

TEST(ShaderProperties, MalformedDefaultsAreRefusedWithTheirLine) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"uniform vec4 _Tint; // default 1 0 0", "line 2: _Tint: the default needs 4 values"},
        {"uniform float _A; // default 1 2", "line 2: _A: more default values than the type has"},
        {"uniform float _A; // default wide", "line 2: _A: a default value is not a number"},
        {"uniform sampler2D _T; // default grey", "line 2: _T: a texture defaults to white, black or clear"},
        {"uniform vec4 _C[4]; // default 0 0 0 0", "line 2: _C: an array takes no default"},
        {"uniform float _F[3];", "line 2: only vec4 arrays of a fixed size are properties"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_FALSE(ParseShaderProperties(std::string("// a program\n") + c.line + "\n", error));
        EXPECT_EQ(error, c.reason);
    }
}

TEST(ShaderProperties, MaterialsReadTheDefaultsOfWhatTheyLeaveUnset) {
    Shader shader("Test/Defaults",
                  "uniform float _Range; // default 0.75\n"
                  "uniform int _Steps; // default 3\n"
                  "uniform vec4 _Tint; // default 0.1 0.2 0.3 0.4\n");
    Material m(&shader);
    EXPECT_EQ(m.GetFloat("_Range"), 0.75f);
    EXPECT_EQ(m.GetInt("_Steps"), 3);
    EXPECT_EQ(m.GetFloat("_Steps"), 3);
    EXPECT_EQ(m.GetVector("_Tint"), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.GetColor("_Tint"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FALSE(m.HasProperty("_Range")) << "a default is not a set property";
    EXPECT_EQ(m.GetFloat("_Undeclared"), 0);

    // A value set in any kind hides the default, so a colour set for a vector property reads as itself.
    m.SetFloat("_Range", 0.2f);
    m.SetColor("_Tint", Color(1, 0, 0, 1));
    EXPECT_EQ(m.GetFloat("_Range"), 0.2f);
    EXPECT_EQ(m.GetColor("_Tint"), Color(1, 0, 0, 1));
    EXPECT_EQ(m.GetVector("_Tint"), Vector4::Zero());
    EXPECT_EQ(m.Copy()->GetInt("_Steps"), 3) << "a copy draws with the same shader";
}

TEST(ShaderProperties, BuiltInShadersAreFoundAfterRegisteredOnes) {
    ASSERT_TRUE(
        Shader::AddBuiltIn(std::make_unique<Shader>("Test/BuiltIn", "uniform float _A; // default 1\n")));
    EXPECT_FALSE(Shader::AddBuiltIn(std::make_unique<Shader>("Test/BuiltIn", ""))) << "the first one stays";
    const Shader* builtIn = Shader::Find("Test/BuiltIn").Get();
    ASSERT_NE(builtIn, nullptr);
    ASSERT_NE(builtIn->FindProperty("_A"), nullptr);
    EXPECT_EQ(builtIn->FindProperty("_A")->value.x, 1);
    {
        Shader loaded("Test/BuiltIn", "");
        Shader::Register(&loaded);
        EXPECT_EQ(Shader::Find("Test/BuiltIn").Get(), &loaded);
    }
    EXPECT_EQ(Shader::Find("Test/BuiltIn").Get(), builtIn) << "once the loaded one is gone";
}

}  // namespace
