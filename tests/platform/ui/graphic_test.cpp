/*
 * Checks how graphics turn into meshes, when they are rebuilt, and how they answer material, hit
 * and pixel-snapping queries. A Graphic fills a MeshBuilder, modifiers on the same object then
 * rewrite it in component order, and the tests read the result through Mesh(). A change such as a
 * new colour only marks the graphic; the rebuild happens in the next engine frame, so the tests
 * run a frame before they check the vertices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Color;
using platform::Color32;
using platform::Rect;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using namespace platform::ui;

UiVertex At(float x, float y) {
    return MakeVertex({x, y}, Color32(255, 255, 255, 255), {0, 0});
}

TEST(MeshBuilder, QuadsTrianglesAndTheOverwriteRule) {
    MeshBuilder b;
    // Corners run top-left, top-right, bottom-right, bottom-left. A quad becomes triangles 0 1 2
    // and 2 3 0, and the second quad's indices are shifted by 4.
    const UiVertex quad[4] = {At(0, 1), At(1, 1), At(1, 0), At(0, 0)};
    b.AddQuad(quad);
    b.AddQuad(quad);
    EXPECT_EQ(b.VertexCount(), 8);
    EXPECT_EQ(b.Indices(), (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));

    std::vector<UiVertex> list(50, At(9, 9));  // stale contents are replaced, not appended to
    b.ReadTriangleList(list);
    ASSERT_EQ(list.size(), 12u);
    // Reading expands the indices into three vertices a triangle: corners 0, 1, 2, 2, 3, 0 of a
    // quad with x values 0, 1, 1, 0 give 0, 1, 1, 1, 0, 0.
    const float expectedX[] = {0, 1, 1, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list[std::size_t(i)].position.x, expectedX[i]) << i;

    b.Clear();
    EXPECT_EQ(b.VertexCount(), 0);
    list.push_back(At(5, 5));  // an incomplete trailing triangle is dropped
    b.AddTriangleList(list);
    EXPECT_EQ(b.VertexCount(), 12);
    EXPECT_EQ(b.IndexCount(), 12);
    b.AddTriangle(0, 1, 99);  // out of range: refused
    EXPECT_EQ(b.IndexCount(), 12);
}

// Records what it saw and tags every vertex with its own mark, so order and input are visible.
class Tagger : public MeshModifier {
public:
    explicit Tagger(float mark, std::vector<std::string>* journal) : mark_(mark), journal_(journal) {}
    void ModifyMesh(MeshBuilder& b) override {
        std::vector<UiVertex> verts;
        b.ReadTriangleList(verts);
        // The last vertex's uv1.x holds the mark of the modifier that rewrote the mesh before, or
        // 0 on the untouched quad, which shows what input this one got.
        journal_->push_back(std::to_string(int(mark_)) + (IsEnabled() ? "" : " (disabled)") + " saw " +
                            std::to_string(verts.size()) + " last " +
                            std::to_string(int(verts.empty() ? 0 : verts.back().uv1.x)));
        // A disabled modifier is still called, so it has to check this itself and leave the mesh
        // alone.
        if (!IsEnabled()) return;
        for (UiVertex& v : verts) v.uv1.x = mark_;
        // Adds one degenerate triangle, so an enabled modifier raises the count by 3. front()
        // needs a mesh that is not empty.
        verts.push_back(verts.front());
        verts.push_back(verts.front());
        verts.push_back(verts.front());
        b.Clear();
        b.AddTriangleList(verts);
    }

private:
    float mark_;
    std::vector<std::string>* journal_;
};

class GraphicTest : public Corvix::test::EngineTest {};

TEST_F(GraphicTest, ModifiersRunInComponentOrderOncePerFrame) {
    std::vector<std::string> journal;
    SceneObject* o = SceneObject::Create("g");
    Graphic* g = o->AddComponent<Graphic>();
    o->AddComponent<Tagger>(1.0f, &journal);
    Tagger* second = o->AddComponent<Tagger>(2.0f, &journal);
    o->AddComponent<Tagger>(3.0f, &journal);
    second->SetEnabled(false);
    engine.Frames(1);
    // The quad gives 6 vertices; the first modifier makes them 9, the disabled second passes them
    // on, and the third makes 12.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"1 saw 6 last 0", "2 (disabled) saw 9 last 1", "3 saw 9 last 1"}));
    EXPECT_EQ(g->Mesh().VertexCount(), 12);
    EXPECT_EQ(g->Mesh().Vertex(0).uv1.x, 3);

    journal.clear();
    engine.Frames(2);  // nothing changed: no rebuild
    EXPECT_TRUE(journal.empty());

    second->SetEnabled(true);  // toggling a modifier marks the graphic dirty
    engine.Frames(1);
    EXPECT_EQ(journal.size(), 3u);
    // A rebuild starts from a fresh quad, so three enabled modifiers give 6 + 3 * 3 = 15 rather
    // than adding to the earlier 12.
    EXPECT_EQ(g->Mesh().VertexCount(), 15);
}

TEST_F(GraphicTest, ChangesThatMarkTheMeshDirty) {
    SceneObject* parentObject = SceneObject::Create("parent");
    UiElement* parent = parentObject->AddComponent<UiElement>();
    SceneObject* o = SceneObject::Create("g", parentObject);
    Graphic* g = o->AddComponent<Graphic>();
    UiElement* e = o->GetComponent<UiElement>();
    ASSERT_NE(e, nullptr);  // a graphic brings its element
    // Anchors at the parent's corners with a zero size delta make the quad fill its parent, so a
    // 40 x 20 parent puts its corners 20 and 10 units from the centre.
    e->SetAnchorMin({0, 0});
    e->SetAnchorMax({1, 1});
    e->SetSizeDelta({0, 0});
    engine.Frames(1);
    EXPECT_FALSE(g->NeedsRebuild());

    g->SetColor(Color(1, 0, 0, 1));
    EXPECT_TRUE(g->NeedsRebuild());
    engine.Frames(1);
    EXPECT_EQ(g->Mesh().Vertex(0).color, Color32(255, 0, 0, 255));  // colour baked into the vertices

    parent->SetSizeDelta({40, 20});  // a parent's change alone moves the quad
    EXPECT_TRUE(g->NeedsRebuild());
    engine.Frames(1);
    EXPECT_EQ(g->Mesh().Vertex(0).position, Vector3(-20, 10, 0));  // top-left
    EXPECT_EQ(g->Mesh().Vertex(2).position, Vector3(20, -10, 0));  // bottom-right

    // Disabled before the colour change, so a rebuild would show green; red proves that none ran.
    g->SetEnabled(false);
    g->SetColor(Color(0, 1, 0, 1));
    engine.Frames(1);
    EXPECT_EQ(g->Mesh().Vertex(0).color, Color32(255, 0, 0, 255));  // disabled graphics do not rebuild
}

TEST_F(GraphicTest, MaterialsAndRaycasts) {
    SceneObject* o = SceneObject::Create("g");
    Graphic* g = o->AddComponent<Graphic>();
    Graphic* other = SceneObject::Create("h")->AddComponent<Graphic>();
    EXPECT_EQ(g->GetMaterial(), Graphic::DefaultMaterial());
    EXPECT_EQ(other->GetMaterial(), g->GetMaterial());  // one shared default
    Graphic::DefaultMaterial()->SetFloat("_Shared", 2);
    EXPECT_EQ(other->GetMaterial()->GetFloat("_Shared"), 2);
    Material own(Shader::Find("UI/Default"), "own");
    g->SetMaterial(&own);
    EXPECT_EQ(g->GetMaterial(), &own);
    EXPECT_EQ(g->MainTexture(), nullptr);  // the texture comes from the graphic, not the material

    g->Element()->SetAnchoredPosition({100, 100});
    EXPECT_TRUE(g->Raycast({100, 100}, nullptr));
    EXPECT_FALSE(g->Raycast({300, 100}, nullptr));
    g->raycastTarget = false;
    EXPECT_FALSE(g->Raycast({100, 100}, nullptr));
    g->raycastTarget = true;
    o->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_FALSE(g->Raycast({100, 100}, nullptr));
}

// Accepts only points left of the screen x it is given.
class LeftOnly : public Graphic {
public:
    float limit = 0;
    bool IsRaycastLocationValid(Vector2 screen, const Camera*) const override { return screen.x < limit; }
};

TEST_F(GraphicTest, HitFilterLetsRefusedPointsReachTheGraphicBeneath) {
    SceneObject* root = SceneObject::Create("canvas");
    root->AddComponent<Canvas>();
    EnsureElement(root);
    Graphic* below = SceneObject::Create("below", root)->AddComponent<Graphic>();
    LeftOnly* above = SceneObject::Create("above", root)->AddComponent<LeftOnly>();
    const Vector2 centre(below->Element()->WorldPosition());
    // Both graphics are centred on the same point, and above, created later, is hit first. The
    // limit splits it there: 10 units left reaches above, 10 units right falls through to below.
    above->limit = centre.x;
    EXPECT_EQ(RaycastTopmost(centre - Vector2(10, 0)), above);
    EXPECT_EQ(RaycastTopmost(centre + Vector2(10, 0)), below);
    above->limit = 1e9f;
    EXPECT_EQ(RaycastTopmost(centre + Vector2(10, 0)), above);
    EXPECT_EQ(RaycastTopmost(centre + Vector2(500, 0)), nullptr);  // the filter never widens the rectangle
}

TEST_F(GraphicTest, PixelAdjustPointSnapsOnlyOnPixelPerfectCanvases) {
    SceneObject* root = SceneObject::Create("canvas");
    root->AddComponent<UiElement>();
    Canvas* canvas = root->AddComponent<Canvas>();
    SceneObject* o = SceneObject::Create("g", root);
    Graphic* g = o->AddComponent<Graphic>();
    const Vector2 p(10.3f, -4.6f);
    EXPECT_EQ(g->PixelAdjustPoint(p), p);
    canvas->pixelPerfect = true;
    const Vector2 snapped = g->PixelAdjustPoint(p);
    // Snapping aims at whole pixels in world space, not in the element's local space, so the point
    // is converted before the check.
    const Vector3 world = g->Element()->LocalToWorld().MultiplyPoint3x4(snapped);
    EXPECT_FLOAT_EQ(world.x, std::round(world.x));
    EXPECT_FLOAT_EQ(world.y, std::round(world.y));
    // Rounding moves a point by at most 0.5 on each axis, which is about 0.707 on the diagonal.
    EXPECT_LE((snapped - p).Magnitude(), 0.71f);

    g->Element()->SetSizeDelta({10.5f, 7.25f});
    const Rect r = g->GetPixelAdjustedRect();
    // The min and max corners snap separately, so the adjusted rect can differ in size from the
    // original.
    EXPECT_EQ(r.Min(), g->PixelAdjustPoint(g->Element()->GetRect().Min()));
    EXPECT_EQ(r.Max(), g->PixelAdjustPoint(g->Element()->GetRect().Max()));
    canvas->pixelPerfect = false;
    EXPECT_EQ(g->GetPixelAdjustedRect(), g->Element()->GetRect());
}

}  // namespace
