// Corner lines: line coefficients and crossings, the join vertices of cut and joined segment ends, and the
// strips that replace the graphic's mesh.

#include <gtest/gtest.h>

#include <cmath>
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
using platform::ui::MeshBuilder;
using platform::ui::UiVertex;
using enum E_JOIN_TYPE;

constexpr Vector3 kNone{};  // the join point of an end that is cut, not joined

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The positions of the join vertices, in order.
std::vector<Vector3> Joins(const CornerLine& line) {
    std::vector<Vector3> out;
    for (const CornerLine::JoinVerts& j : line.listLinkVerts) out.push_back(j.pos);
    return out;
}

void ExpectPositions(const std::vector<Vector3>& actual, const std::vector<Vector3>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        ExpectNear(actual[i], expected[i]);
    }
}

std::vector<Vector3> Positions(const MeshBuilder& b) {
    std::vector<Vector3> out;
    for (const UiVertex& v : b.Vertices()) out.push_back(v.position);
    return out;
}

// A quad the graphic would have drawn itself.
MeshBuilder OwnMesh() {
    MeshBuilder b;
    const UiVertex quad[4] = {platform::ui::MakeVertex({0, 1}, {255, 255, 255, 255}, {}),
                              platform::ui::MakeVertex({1, 1}, {255, 255, 255, 255}, {}),
                              platform::ui::MakeVertex({1, 0}, {255, 255, 255, 255}, {}),
                              platform::ui::MakeVertex({0, 0}, {255, 255, 255, 255}, {})};
    b.AddQuad(quad);
    return b;
}

class CornerLineTest : public Corvix::test::EngineTest {
protected:
    CornerLineTest() {
        object = SceneObject::Create("line");
        graphic = object->AddComponent<platform::ui::Graphic>();
        line = object->AddComponent<CornerLine>();  // LineWidth 4: the vertices are placed for 6
    }

    SceneObject* object = nullptr;
    platform::ui::Graphic* graphic = nullptr;
    CornerLine* line = nullptr;
};

TEST(CornerLineGeometry, LineCoefficientsAndCrossings) {
    const struct {
        Vector3 p1, p2, expected;
    } lines[] = {
        {.p1 = {0, 3}, .p2 = {10, 3}, .expected = {0, 1, -3}},        // horizontal
        {.p1 = {5, 0}, .p2 = {5, 10}, .expected = {1, 0, -5}},        // vertical through x = 5
        {.p1 = {0, 0}, .p2 = {10, 10}, .expected = {1, -1, 0}},       // x - y = 0
        {.p1 = {2, 1}, .p2 = {4, 5}, .expected = {1, -0.5f, -1.5f}},  // x - y / 2 - 3 / 2 = 0
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l.p1.x << "," << l.p1.y << " -> " << l.p2.x << "," << l.p2.y);
        const Vector3 para = CornerLine::linePara(l.p1, l.p2);
        ExpectNear(para, l.expected);
        // Both points lie on the line.
        EXPECT_NEAR(para.x * l.p1.x + para.y * l.p1.y + para.z, 0, 1e-5f);
        EXPECT_NEAR(para.x * l.p2.x + para.y * l.p2.y + para.z, 0, 1e-5f);
    }
    ExpectNear(CornerLine::crossPoint({1, 0, -5}, {0, 1, -3}), {5, 3, 0});
    ExpectNear(CornerLine::crossPoint({1, -1, 0}, {1, 1, -20}), {10, 10, 0});
    EXPECT_EQ(CornerLine::crossPoint({0, 1, -3}, {0, 1, -7}), Vector3(0, 0, 0));  // parallel
}

TEST_F(CornerLineTest, OneSegmentBecomesOneStrip) {
    line->LineColor = {1, 0.5f, 0, 1};
    line->AddLine({5, 0}, End_H, kNone, {0, 0}, {5, 10}, End_H, kNone, {0, 0}, CornerLine::kClearFirst);
    // Cut along x, centred on each end, 6 wide.
    ExpectPositions(Joins(*line), {{2, 0}, {8, 0}, {2, 10}, {8, 10}});
    for (const CornerLine::JoinVerts& j : line->listLinkVerts) EXPECT_EQ(j.width, 3);

    MeshBuilder b = OwnMesh();
    line->ModifyMesh(b);
    ExpectPositions(Positions(b), {{2, 0}, {8, 0}, {2, 10}, {2, 10}, {8, 10}, {8, 0}});
    for (const UiVertex& v : b.Vertices()) {
        EXPECT_EQ(v.color, platform::Color32(255, 128, 0, 255));
        EXPECT_EQ(v.uv0, Vector4(1, 0, 0, 0));
        EXPECT_EQ(v.uv1, Vector4(1, 0, -5, 0));  // the centre line x = 5
        EXPECT_EQ(v.uv2, Vector4(-5, 3, 0, 0));
        EXPECT_EQ(v.uv3, Vector4(0, 0, 0, 0));
        EXPECT_EQ(v.normal, Vector3(0, 0, 0));
        EXPECT_EQ(v.tangent, Vector4(0, 0, 0, 0));  // no camera: no screen offset
    }
}

TEST_F(CornerLineTest, EndsAreCutAsTheirCornersSay) {
    const struct {
        const char* name;
        Vector3 p1, p2;
        E_JOIN_TYPE type;
        Vector2 corner;
        std::vector<Vector3> expected;
    } cases[] = {
        {.name = "vertical, cut wholly left",
         .p1 = {5, 0},
         .p2 = {5, 10},
         .type = End_H,
         .corner = {1, 0},
         .expected = {{-1, 0}, {5, 0}, {-1, 10}, {5, 10}}},
        {.name = "vertical, cut wholly right",
         .p1 = {5, 0},
         .p2 = {5, 10},
         .type = End_H,
         .corner = {-1, 0},
         .expected = {{5, 0}, {11, 0}, {5, 10}, {11, 10}}},
        {.name = "horizontal, cut along y, centred",
         .p1 = {0, 4},
         .p2 = {10, 4},
         .type = End_V,
         .corner = {0, 0},
         .expected = {{0, 1}, {0, 7}, {10, 1}, {10, 7}}},
        // A diagonal's cut along y is longer by sqrt(2) over |b|: 6 * sqrt(2) in all.
        {.name = "diagonal, cut along y, below",
         .p1 = {0, 0},
         .p2 = {10, 10},
         .type = End_V,
         .corner = {0, 1},
         .expected = {{0, -6 * std::sqrt(2.0f)}, {0, 0}, {10, 10 - 6 * std::sqrt(2.0f)}, {10, 10}}},
        {.name = "an unknown type puts both at the origin",
         .p1 = {5, 0},
         .p2 = {5, 10},
         .type = E_JOIN_TYPE(7),
         .corner = {0, 0},
         .expected = {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line->AddLine(c.p1, c.type, kNone, c.corner, c.p2, c.type, kNone, c.corner, CornerLine::kClearFirst);
        ExpectPositions(Joins(*line), c.expected);
    }
}

TEST_F(CornerLineTest, EndsGivenBackwardsAreExchangedWithTheirData) {
    // The upper end, cut wholly left, is given first.
    line->AddLine({5, 10}, End_H, kNone, {1, 0}, {5, 0}, End_H, kNone, {0, 0}, CornerLine::kClearFirst);
    ExpectPositions(Joins(*line), {{2, 0}, {8, 0}, {-1, 10}, {5, 10}});
    line->AddLine({10, 4}, End_V, kNone, {0, 0}, {0, 4}, End_V, kNone, {0, -1}, CornerLine::kClearFirst);
    ExpectPositions(Joins(*line), {{0, 4}, {0, 10}, {10, 1}, {10, 7}});
}

TEST_F(CornerLineTest, RightAngleJoin) {
    // Up the left side of x = 5, then right along the top of y = 10, meeting at (5, 10).
    line->AddLine({5, 0}, End_H, kNone, {1, 0}, {5, 10}, Join, {15, 10}, {1, 0}, CornerLine::kClearFirst);
    line->AddLine({5, 10}, Join, {5, 0}, {0, -1}, {15, 10}, End_V, kNone, {0, -1}, CornerLine::kRebuild);
    // The upright strip ends on the horizontal line, the other one starts on the upright line.
    ExpectPositions(Joins(*line), {{-1, 0}, {5, 0}, {-1, 10}, {5, 10}, {5, 16}, {5, 10}, {15, 10}, {15, 16}});
    EXPECT_TRUE(graphic->IsVerticesDirty());

    MeshBuilder b = OwnMesh();
    line->ModifyMesh(b);
    // The second strip's far end would twist it, so its two vertices change places, in the list too.
    ExpectPositions(Positions(b), {{-1, 0},
                                   {5, 0},
                                   {-1, 10},
                                   {-1, 10},
                                   {5, 10},
                                   {5, 0},
                                   {5, 16},
                                   {5, 10},
                                   {15, 16},
                                   {15, 16},
                                   {15, 10},
                                   {5, 10}});
    ExpectNear(line->listLinkVerts[6].pos, {15, 16, 0});
    EXPECT_EQ(b.Vertices()[0].uv1, Vector4(1, 0, -2, 0));  // centre lines through the strips' middles
    EXPECT_EQ(b.Vertices()[6].uv1, Vector4(0, 1, -13, 0));
    EXPECT_EQ(b.Vertices()[6].uv2, Vector4(-13, 3, 0, 0));
}

TEST_F(CornerLineTest, AcuteAngleJoin) {
    // Up the diagonal to (10, 10), where the next line turns sharply back down towards (12, 0).
    line->AddLine({0, 0}, End_H, kNone, {0, 0}, {10, 10}, Join, {12, 0}, {1, 0}, CornerLine::kClearFirst);
    const float half = 3 * std::sqrt(2.0f);  // half the horizontal cut of a diagonal 6 wide
    // The joined end's outer vertex is where the strip's edge x - y + 6 = 0 meets x + y / 5 = 12.
    ExpectPositions(Joins(*line), {{-half, 0}, {half, 0}, {9, 15}, {10, 10}});
    for (const CornerLine::JoinVerts& j : line->listLinkVerts) EXPECT_NEAR(j.width, half, 1e-5f);

    MeshBuilder b = OwnMesh();
    line->ModifyMesh(b);
    ExpectPositions(Positions(b), {{-half, 0}, {half, 0}, {9, 15}, {9, 15}, {10, 10}, {half, 0}});
    // The centre line from (0, 0) to (9.5, 12.5).
    const Vector4 uv1 = b.Vertices()[0].uv1;
    EXPECT_EQ(uv1.x, 1);
    EXPECT_NEAR(uv1.y, -0.76f, 1e-5f);
    EXPECT_NEAR(uv1.z, 0, 1e-5f);
    EXPECT_NEAR(b.Vertices()[0].uv2.y, half, 1e-5f);
}

TEST_F(CornerLineTest, StraightContinuationSharesItsJoinVertices) {
    // Along the underside of y = 0 in two pieces, cut square where they meet.
    line->AddLine({0, 0}, End_V, kNone, {0, 1}, {10, 0}, Join, {10, 10}, {0, 1}, CornerLine::kClearFirst);
    line->AddLine({10, 0}, Join, {10, 10}, {0, 1}, {20, 0}, End_V, kNone, {0, 1}, CornerLine::kRebuild);
    ExpectPositions(Joins(*line), {{0, -6}, {0, 0}, {10, -6}, {10, 0}, {10, -6}, {10, 0}, {20, -6}, {20, 0}});

    MeshBuilder b = OwnMesh();
    line->ModifyMesh(b);
    ASSERT_EQ(b.VertexCount(), 12);
    ExpectNear(b.Vertices()[2].position, b.Vertices()[6].position);  // the shared edge
    ExpectNear(b.Vertices()[4].position, b.Vertices()[7].position);
    // One centre line for both, so the shader draws them as one.
    EXPECT_EQ(b.Vertices()[0].uv1, Vector4(0, 1, 3, 0));
    EXPECT_EQ(b.Vertices()[6].uv1, Vector4(0, 1, 3, 0));
}

TEST_F(CornerLineTest, SegmentsAccumulateUntilClearedAndTheFlagRebuilds) {
    MeshBuilder own = OwnMesh();
    line->ModifyMesh(own);
    EXPECT_EQ(own.VertexCount(), 4);  // no segment: the graphic keeps its mesh

    engine.Frames(1);
    ASSERT_FALSE(graphic->IsVerticesDirty());
    line->AddLine({0, 0}, End_H, kNone, {0, 0}, {0, 10}, End_H, kNone, {0, 0}, CornerLine::kClearFirst);
    line->AddLine({0, 10}, End_V, kNone, {0, 0}, {10, 10}, End_V, kNone, {0, 0}, 1);
    EXPECT_FALSE(graphic->IsVerticesDirty());
    EXPECT_EQ(line->listLinkVerts.size(), 8u);
    line->AddLine({10, 10}, End_H, kNone, {0, 0}, {10, 20}, End_H, kNone, {0, 0}, CornerLine::kRebuild);
    EXPECT_TRUE(graphic->IsVerticesDirty());
    engine.Frames(1);
    EXPECT_EQ(graphic->Mesh().VertexCount(), 18);
    line->AddLine({0, 0}, End_H, kNone, {0, 0}, {0, 10}, End_H, kNone, {0, 0}, CornerLine::kClearFirst);
    EXPECT_EQ(line->listLinkVerts.size(), 4u);

    line->SetEnabled(false);
    MeshBuilder disabled = OwnMesh();
    line->ModifyMesh(disabled);
    EXPECT_EQ(disabled.VertexCount(), 4);
}

TEST_F(CornerLineTest, TheScreenOffsetComesThroughTheCamera) {
    SceneObject* root = SceneObject::Create("canvas");
    platform::ui::EnsureElement(root);
    auto* canvas = root->AddComponent<platform::ui::Canvas>();
    canvas->additionalShaderChannels = platform::ui::ShaderChannels::TexCoord1;
    SceneObject* o = SceneObject::Create("line", root);
    o->AddComponent<platform::ui::Graphic>();
    auto* onCanvas = o->AddComponent<CornerLine>();
    engine.Frames(1);  // started without a camera: channels only
    EXPECT_EQ(canvas->additionalShaderChannels,
              platform::ui::ShaderChannels::TexCoord1 | platform::ui::ShaderChannels::TexCoord2 |
                  platform::ui::ShaderChannels::TexCoord3 | platform::ui::ShaderChannels::Tangent |
                  platform::ui::ShaderChannels::Normal);
    EXPECT_EQ(onCanvas->camPos, Vector3(0, 0, 0));

    // A camera 200 x 100 pixels showing 10 units of height, at (0, 0, -10); the line's element at (3, 2).
    auto* cam = SceneObject::Create("camera")->AddComponent<platform::ui::Camera>();
    cam->pixelWidthOverride = 200;
    cam->pixelHeightOverride = 100;
    line->UICam = cam;
    object->GetComponent<platform::ui::UiElement>()->SetWorldPosition({3, 2, 0});
    engine.Frames(1);
    line->Refresh();
    ExpectNear(line->camPos, {30, 20, 10});
    EXPECT_TRUE(graphic->IsVerticesDirty());
    line->AddLine({0, 0}, End_H, kNone, {0, 0}, {0, 10}, End_H, kNone, {0, 0}, CornerLine::kRebuild);
    engine.Frames(1);
    for (const UiVertex& v : graphic->Mesh().Vertices()) {
        EXPECT_NEAR(v.tangent.z, 30, 1e-4f);
        EXPECT_NEAR(v.tangent.w, 20, 1e-4f);
    }
}

}  // namespace
