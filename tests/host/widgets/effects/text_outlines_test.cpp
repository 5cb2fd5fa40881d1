// Shader-drawn text outlines: the grown glyph quads, the texture coordinates that keep the glyph in place,
// the vertex channels each shader reads, and the material and canvas set-up.

#include <gtest/gtest.h>

#include <array>
#include <memory>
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
using platform::Vector4;
using platform::ui::Material;
using platform::ui::MeshBuilder;
using platform::ui::Shader;
using platform::ui::ShaderChannels;
using platform::ui::UiVertex;

// A glyph quad from (0, 0) to (10, 20) whose atlas rectangle is u 0.1 .. 0.3, v 0.5 .. 0.6. A turned
// glyph is stored rotated in the atlas: going right on screen goes up in v, going down goes right in u.
constexpr float kW = 10, kH = 20;
constexpr float kU0 = 0.1f, kU1 = 0.3f, kV0 = 0.5f, kV1 = 0.6f;

struct Corner {
    Vector2 pos;
    Vector2 uv;
    Vector2 side;  // -1 or +1 on each axis: the way the corner grows
};

// Top-left, top-right, bottom-right, bottom-left.
std::array<Corner, 4> Corners(bool turned) {
    if (turned)
        return {{{{0, kH}, {kU0, kV0}, {-1, 1}},
                 {{kW, kH}, {kU0, kV1}, {1, 1}},
                 {{kW, 0}, {kU1, kV1}, {1, -1}},
                 {{0, 0}, {kU1, kV0}, {-1, -1}}}};
    return {{{{0, kH}, {kU0, kV1}, {-1, 1}},
             {{kW, kH}, {kU1, kV1}, {1, 1}},
             {{kW, 0}, {kU1, kV0}, {1, -1}},
             {{0, 0}, {kU0, kV0}, {-1, -1}}}};
}

// The corner each vertex of the quad's triangle list stands for.
constexpr int kListCorners[6] = {0, 1, 2, 2, 3, 0};

MeshBuilder Glyph(bool turned) {
    MeshBuilder b;
    UiVertex quad[4];
    const auto corners = Corners(turned);
    for (int i = 0; i < 4; ++i) {
        quad[i] = platform::ui::MakeVertex(corners[std::size_t(i)].pos, {200, 100, 50, 255},
                                           corners[std::size_t(i)].uv);
        quad[i].tangent = {7, 8, 9, 10};
    }
    b.AddQuad(quad);
    return b;
}

// Where a corner lands when the quad grows by `width`, and the texture point it then shows: the glyph
// moves by the same fraction of its size in the atlas, outwards.
Corner Grown(const Corner& c, float width, bool turned) {
    const float du = kU1 - kU0, dv = kV1 - kV0;
    const Vector2 pos = c.pos + c.side * width;
    const Vector2 shift = turned ? Vector2(-c.side.y * width * du / kH, c.side.x * width * dv / kW)
                                 : Vector2(c.side.x * width * du / kW, c.side.y * width * dv / kH);
    return {pos, c.uv + shift, c.side};
}

void ExpectNear(Vector4 actual, Vector4 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

// Checks the geometry of a glyph built by Glyph(turned) after a pass that grew it by `width`.
void ExpectGrown(const MeshBuilder& b, float width, bool turned) {
    ASSERT_EQ(b.VertexCount(), 6);
    const auto corners = Corners(turned);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        const UiVertex& v = b.Vertices()[std::size_t(i)];
        const Corner expected = Grown(corners[std::size_t(kListCorners[i])], width, turned);
        EXPECT_NEAR(v.position.x, expected.pos.x, 1e-5f);
        EXPECT_NEAR(v.position.y, expected.pos.y, 1e-5f);
        EXPECT_EQ(v.position.z, 0);
        EXPECT_NEAR(v.uv0.x, expected.uv.x, 1e-6f);
        EXPECT_NEAR(v.uv0.y, expected.uv.y, 1e-6f);
        EXPECT_EQ(v.color, platform::Color32(200, 100, 50, 255));
    }
}

class TextOutlinesTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override { UITextureLine::s_sharedMat = nullptr; }

    // A graphic with `material` (when given) and a modifier T beside it, under a canvas.
    template <class T>
    T* Add(Material* material = nullptr) {
        if (!canvas) {
            SceneObject* root = SceneObject::Create("canvas");
            platform::ui::EnsureElement(root);
            canvas = root->AddComponent<platform::ui::Canvas>();
        }
        SceneObject* o = SceneObject::Create("label", canvas->Owner());
        graphic = o->AddComponent<platform::ui::Graphic>();
        graphic->SetMaterial(material);
        return o->AddComponent<T>();
    }

    platform::ui::Canvas* canvas = nullptr;
    platform::ui::Graphic* graphic = nullptr;
};

TEST_F(TextOutlinesTest, GlyphsGrowAndKeepTheirPlaceInTheAtlas) {
    auto* line = Add<UITextureLine>();
    auto* outline = Add<UITextureOutline>();
    for (const bool turned : {false, true})
        for (const float width : {0.0f, 1.0f, 2.5f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << (turned ? "turned" : "upright") << ", width " << width);
            // The dual line grows by the outline and the outer shadow together.
            line->OutlineWidth = width * 0.75f;
            line->OutShadowWidth = width * 0.25f;
            MeshBuilder dual = Glyph(turned);
            line->ModifyMesh(dual);
            ExpectGrown(dual, width, turned);

            outline->OutlineWidth = width;
            MeshBuilder single = Glyph(turned);
            outline->ModifyMesh(single);
            ExpectGrown(single, width, turned);
        }
}

TEST_F(TextOutlinesTest, DualLineChannels) {
    auto* line = Add<UITextureLine>();
    line->OutlineWidth = 2;
    line->OutShadowWidth = 1;
    line->InShadowWidthX = 2;
    line->InShadowWidthY = 1;
    line->OutlineColor = {0.2f, 0.4f, 0.6f, 0.8f};
    line->InlineColor = {0.1f, 0.3f, 0.5f, 0.7f};
    line->SetDirty();

    const struct {
        bool turned;
        float rectW;
        Vector3 normal;
    } cases[] = {
        {.turned = false, .rectW = 1, .normal = {2, 1, 0}},
        // A turned glyph swaps and negates the inner shadow offset.
        {.turned = true, .rectW = -1, .normal = {-1, -2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turned ? "turned" : "upright");
        MeshBuilder b = Glyph(c.turned);
        line->ModifyMesh(b);
        ExpectGrown(b, 3, c.turned);
        for (const UiVertex& v : b.Vertices()) {
            EXPECT_EQ(v.uv0.z, 2);
            EXPECT_EQ(v.uv0.w, 1);
            ExpectNear(v.uv1, {kU0, kV0, kU1, kV1});  // the glyph's rectangle before the pass
            ExpectNear(v.uv2, {0.2f, 0.4f, 0.6f, 0.8f});
            ExpectNear(v.uv3, {0.1f, 0.3f, 0.5f, c.rectW});  // the inline alpha is not passed on
            EXPECT_EQ(v.normal, c.normal);
            EXPECT_EQ(v.tangent, Vector4(7, 8, 9, 10));
        }
    }

    // Without a refresh a new colour does not reach the vertices; the widths do.
    line->OutlineColor = Color::Red();
    line->OutlineWidth = 0;
    line->OutShadowWidth = 0;
    MeshBuilder stale = Glyph(false);
    line->ModifyMesh(stale);
    ExpectGrown(stale, 0, false);
    ExpectNear(stale.Vertices()[0].uv2, {0.2f, 0.4f, 0.6f, 0.8f});
    EXPECT_EQ(stale.Vertices()[0].uv0.z, 0);
    line->SetDirty();
    MeshBuilder fresh = Glyph(false);
    line->ModifyMesh(fresh);
    ExpectNear(fresh.Vertices()[0].uv2, {1, 0, 0, 1});
}

TEST_F(TextOutlinesTest, SingleOutlineChannels) {
    auto* outline = Add<UITextureOutline>();
    outline->OutlineWidth = 1.5f;
    outline->OutlineColor = {0.2f, 0.4f, 0.6f, 0.8f};
    outline->_Refresh();
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        MeshBuilder b = Glyph(turned);
        for (int i = 0; i < b.VertexCount(); ++i) {  // uv0.zw pass through
            UiVertex v = b.Vertex(i);
            v.uv0.z = 5, v.uv0.w = 6;
            b.SetVertex(i, v);
        }
        outline->ModifyMesh(b);
        ExpectGrown(b, 1.5f, turned);
        for (const UiVertex& v : b.Vertices()) {
            EXPECT_EQ(v.uv0.z, 5);
            EXPECT_EQ(v.uv0.w, 6);
            ExpectNear(v.uv1, {kU0, kV0, 0, 0});
            ExpectNear(v.uv2, {kU1, kV1, 0, 0});
            ExpectNear(v.uv3, {0.2f, 0.4f, 0, 0});
            ExpectNear(v.tangent, {0, 0, 0.6f, 0.8f});
            EXPECT_EQ(v.normal, Vector3(0, 0, 1.5f));
        }
    }
    outline->OutlineWidth = 0;
    MeshBuilder flat = Glyph(false);
    outline->ModifyMesh(flat);
    ExpectGrown(flat, 0, false);
    EXPECT_EQ(flat.Vertices()[0].normal, Vector3(0, 0, 0));
}

TEST_F(TextOutlinesTest, TheTrianglePassLeavesPartsOfTrianglesAndDegenerateEdgesAlone) {
    auto* line = Add<UITextureLine>();
    line->OutlineWidth = 2;
    MeshBuilder b = Glyph(false);
    std::vector<UiVertex>& list = UITextureLine::s_VertexList;
    b.ReadTriangleList(list);
    list.push_back(list[0]);
    list.push_back(list[1]);
    line->_ProcessVertices();
    EXPECT_EQ(list[0].position, Vector3(-2, kH + 2, 0));  // part of a whole triangle: moved
    EXPECT_EQ(list[6].position, Vector3(0, kH, 0));       // the same corner, trailing: left as it was
    EXPECT_EQ(list[7].position, Vector3(kW, kH, 0));
    EXPECT_EQ(list[7].uv1, Vector4());

    // Three vertices on one point: the corners still move out, the texture point stays (no NaN).
    const UiVertex dot = platform::ui::MakeVertex({4, 4}, {255, 255, 255, 255}, {0.5f, 0.5f});
    list.assign(3, dot);
    line->_ProcessVertices();
    for (const UiVertex& v : list) {
        EXPECT_EQ(v.position, Vector3(2, 2, 0));
        EXPECT_EQ(v.uv0.x, 0.5f);
        EXPECT_EQ(v.uv0.y, 0.5f);
    }
}

TEST_F(TextOutlinesTest, AnInactiveOutlineLeavesTheMeshAlone) {
    auto* outline = Add<UITextureOutline>();
    outline->OutlineWidth = 3;
    outline->SetEnabled(false);
    MeshBuilder b = Glyph(false);
    outline->ModifyMesh(b);
    EXPECT_EQ(b.VertexCount(), 4);  // not even rewritten as a triangle list
    EXPECT_EQ(b.Vertices()[0].position, Vector3(0, kH, 0));
}

TEST_F(TextOutlinesTest, ATextGlyphGrowsThroughTheGraphicsRebuild) {
    if (!platform::ui::Font::Default()) GTEST_SKIP() << "no default font";
    SceneObject* root = SceneObject::Create("canvas");
    platform::ui::EnsureElement(root);
    root->AddComponent<platform::ui::Canvas>();
    SceneObject* o = SceneObject::Create("label", root);
    auto* text = o->AddComponent<platform::ui::Text>();
    text->SetFont(platform::ui::Font::Default());
    text->SetFontSize(32);
    text->SetText("H");
    engine.Frames(1);
    std::vector<UiVertex> plain;
    text->Mesh().ReadTriangleList(plain);
    ASSERT_EQ(plain.size(), 6u);

    auto* outline = o->AddComponent<UITextureOutline>();
    outline->OutlineWidth = 2;
    engine.Frames(1);
    const std::vector<UiVertex>& grown = text->Mesh().Vertices();
    ASSERT_EQ(grown.size(), 6u);
    Vector2 uvMin = {plain[0].uv0.x, plain[0].uv0.y}, uvMax = uvMin;
    for (const UiVertex& v : plain) {
        uvMin = Vector2::Min(uvMin, {v.uv0.x, v.uv0.y});
        uvMax = Vector2::Max(uvMax, {v.uv0.x, v.uv0.y});
    }
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        EXPECT_NEAR(std::fabs(grown[i].position.x - plain[i].position.x), 2, 1e-4f);
        EXPECT_NEAR(std::fabs(grown[i].position.y - plain[i].position.y), 2, 1e-4f);
        ExpectNear(grown[i].uv1, {uvMin.x, uvMin.y, 0, 0});
        ExpectNear(grown[i].uv2, {uvMax.x, uvMax.y, 0, 0});
        // The new border samples outside the glyph's atlas rectangle.
        EXPECT_TRUE(grown[i].uv0.x < uvMin.x || grown[i].uv0.x > uvMax.x);
        EXPECT_TRUE(grown[i].uv0.y < uvMin.y || grown[i].uv0.y > uvMax.y);
    }
}

TEST_F(TextOutlinesTest, StartAddsTheChannelsEachShaderReads) {
    const ShaderChannels uvs =
        ShaderChannels::TexCoord1 | ShaderChannels::TexCoord2 | ShaderChannels::TexCoord3;
    const struct {
        const char* name;
        bool dual;
        ShaderChannels expected;
    } cases[] = {
        {.name = "dual line", .dual = true, .expected = uvs | ShaderChannels::Normal},
        {.name = "outline",
         .dual = false,
         .expected = uvs | ShaderChannels::Normal | ShaderChannels::Tangent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas = nullptr;
        if (c.dual) {
            auto* line = Add<UITextureLine>();
            line->OutlineColor = Color::Red();
            engine.Frames(1);
            EXPECT_EQ(line->vOutlineColor, Vector4(1, 0, 0, 1));  // refreshed at start
        } else {
            auto* outline = Add<UITextureOutline>();
            outline->OutlineColor = {0.1f, 0.2f, 0.3f, 0.4f};
            engine.Frames(1);
            EXPECT_EQ(outline->OutlineColorRG, Vector2(0.1f, 0.2f));
            EXPECT_EQ(outline->OutlineColorBA, Vector4(0, 0, 0.3f, 0.4f));
        }
        EXPECT_EQ(canvas->additionalShaderChannels, c.expected);
        EXPECT_EQ(graphic->Mesh().VertexCount(), 6);  // rebuilt through the modifier
    }
}

TEST_F(TextOutlinesTest, DualLineTextsShareOneMaterialAndTheDevicesShader) {
    auto device = std::make_unique<Shader>("UI/DualLine", "");
    Shader::Register(device.get());
    Shader bundled("Bundle/DualLine", "");
    Shader other("UI/Default", "");
    Material first(&bundled, "DualLine_Gold");
    Material second(&other, "DualLine_Silver");
    Material plain(&other, "Plain");

    Add<UITextureLine>(&first);
    EXPECT_EQ(UITextureLine::s_sharedMat.Get(), &first);
    EXPECT_EQ(first.GetShader().Get(), device.get());  // re-bound by name

    auto* next = Add<UITextureLine>(&second);
    EXPECT_EQ(graphic->GetMaterial(), &first);
    EXPECT_FALSE(next->checkMat());  // already the shared one
    EXPECT_EQ(second.GetShader().Get(), &other);

    graphic->SetMaterial(&plain);
    EXPECT_TRUE(next->checkMat());
    EXPECT_EQ(graphic->GetMaterial(), &first);
}

TEST_F(TextOutlinesTest, AMaterialWithoutADualLineNameSharesNothing) {
    Shader other("UI/Default", "");
    Material plain(&other, "Plain");
    Add<UITextureLine>(&plain);
    EXPECT_FALSE(UITextureLine::s_sharedMat);
    EXPECT_EQ(plain.GetShader().Get(), &other);
}

TEST_F(TextOutlinesTest, TheOutlineReBindsOnlyItsOwnShader) {
    auto device = std::make_unique<Shader>("UI/ui_text_outline", "");
    Shader bundled("UI/ui_text_outline", "");
    Shader other("UI/ui_text_outline_old", "");
    Material outlined(&bundled, "Outlined");
    Material elsewise(&other, "Other");
    Shader::Register(device.get());
    Add<UITextureOutline>(&outlined);
    EXPECT_EQ(outlined.GetShader().Get(), device.get());
    Add<UITextureOutline>(&elsewise);
    EXPECT_EQ(elsewise.GetShader().Get(), &other);
}

}  // namespace
