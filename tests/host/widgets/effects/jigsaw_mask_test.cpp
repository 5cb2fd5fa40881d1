// The jigsaw mask: the cells, cut lines and knobs a board lays out, which knobs a flush shows for every
// neighbour pattern, the reveal fades, the piece placement handed to the shader, the stencil materials
// the board's graphics are given, and a picture of a board in a typical state.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/widgets/effects/effects.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/cloner.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"
#include "tests/support/loaded_shaders.h"
#include "tests/support/render/render_fixture.h"

namespace {

using platform::Color;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using platform::Vector4;
using platform::ui::Image;
using platform::ui::Material;
using platform::ui::UiElement;

constexpr Vector2 kTopLeft{0, 1};
constexpr Vector2 kBottomLeft{0, 0};
constexpr Vector2 kCentre{0.5f, 0.5f};
constexpr Vector2 kKnobSize{30, 49};  // the knob art: 49 units across the edge it sits on
constexpr const char* kRecoverShader = "UI/stencil_recover";

UiElement* Rect(SceneObject* o, Vector2 anchor, Vector2 pivot, Vector2 size, Vector2 at = {}) {
    UiElement* e = platform::ui::EnsureElement(o);
    e->SetAnchorMin(anchor);
    e->SetAnchorMax(anchor);
    e->SetPivot(pivot);
    e->SetSizeDelta(size);
    e->SetAnchoredPosition(at);
    return e;
}

// A child stretched over its parent.
SceneObject* Cover(const char* name, SceneObject* parent) {
    SceneObject* o = SceneObject::Create(name, parent);
    UiElement* e = platform::ui::EnsureElement(o);
    e->SetAnchorMin({0, 0});
    e->SetAnchorMax({1, 1});
    e->SetSizeDelta({0, 0});
    return o;
}

float Turn(const SceneObject* o) {
    return o->GetComponent<UiElement>()->LocalEulerAngles().z;
}

// An angle as the element reads it back: in [0, 360).
float Normalized(float degrees) {
    return std::fmod(degrees + 360.0f, 360.0f);
}

void ExpectNear(Vector2 actual, Vector2 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The template of a cut line's four parts, in the order the board keeps their positions.
struct LinePart {
    const char* name;
    Vector2 at;
    Vector2 size;
    Vector3 scale;
};
const LinePart kLineParts[] = {
    {"img_lineb1", {0, 26}, {4, 10}, {-2, 2, 1}},  // mirrored: the mirror stays
    {"img_line1", {0, 25}, {2, 10}, {1, 1, 1}},
    {"img_lineb2", {0, -26}, {4, 10}, {1, 1, 1}},
    {"img_line2", {0, -25}, {2, 10}, {0.5f, 0.5f, 1}},
};
// The parts of the horizontal line's template are the same, turned a quarter about z.
Vector2 TemplatePosition(const LinePart& part, bool horizontal) {
    return horizontal ? Vector2(part.at.y, part.at.x) : part.at;
}

// What the images of a board template show.
struct BoardArt {
    Material* recover = nullptr;  // the recover knobs' material
    platform::ui::Sprite* knob = nullptr;
    Color piece = Color::White();
    Color line = Color::White();
};

// A board template of `size` under `parent`, as a panel would bring it, with its jigsaw component. The
// board's pivot is its top-left corner; each piece's parts are placed from the piece's bottom-left.
FlexibleJigsaw* BuildBoard(SceneObject* parent, Vector2 size, const BoardArt& art) {
    SceneObject* board = SceneObject::Create("jigsaw", parent);
    Rect(board, kCentre, kTopLeft, size);
    SceneObject* pieces = Cover("node_sels", board);
    SceneObject* piece = SceneObject::Create("node_sel0", pieces);
    Rect(piece, kTopLeft, kTopLeft, {100, 100});
    const auto image = [&](const char* name, Vector2 extent, platform::ui::Sprite* sprite) {
        SceneObject* o = SceneObject::Create(name, piece);
        Rect(o, kBottomLeft, kBottomLeft, extent);
        auto* img = o->AddComponent<Image>();
        img->SetSprite(sprite);
        img->SetColor(art.piece);
        return img;
    };
    // The recover knobs come first: they cut their holes before the base is drawn.
    for (const char* name : {"img_recover1", "img_recover2"})
        image(name, kKnobSize, art.knob)->SetMaterial(art.recover);
    image("img_base", {100, 100}, nullptr)->Owner()->AddComponent<JigsawSelector>();
    for (const char* name : {"img_sel1", "img_sel2"})
        image(name, kKnobSize, art.knob)->Owner()->AddComponent<JigsawSelector>();
    SceneObject* lines = Cover("img_mask", board);
    for (bool horizontal : {false, true}) {
        SceneObject* line = SceneObject::Create(horizontal ? "lineh0" : "linev0", lines);
        Rect(line, kTopLeft, kCentre, {0, 0});
        for (const LinePart& p : kLineParts) {
            SceneObject* part = SceneObject::Create(p.name, line);
            UiElement* e = Rect(part, kCentre, kCentre, p.size, TemplatePosition(p, horizontal));
            e->SetLocalScale(p.scale);
            e->SetLocalEulerAngles({0, 0, horizontal ? 90.0f : 0.0f});
            part->AddComponent<Image>()->SetColor(art.line);
        }
    }
    return board->AddComponent<FlexibleJigsaw>();
}

class JigsawTest : public luatest::LuaTest {
protected:
    static void SetUpTestSuite() {
        platform::ui::RegisterClasses();
        widgets::effects::RegisterClasses();
        platform::reflect::InstallComponentCloner();
    }
    JigsawTest() {
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<platform::ui::Canvas>();
        platform::ui::EnsureElement(canvas);
    }
    FlexibleJigsaw* Board(Vector2 size) {
        FlexibleJigsaw* jigsaw = BuildBoard(canvas, size, {.recover = &recoverMaterial});
        board = jigsaw->Owner();
        return jigsaw;
    }

    SceneObject* Piece(int k) const { return board->FindChild("node_sels/node_sel" + std::to_string(k)); }
    SceneObject* PiecePart(int k, const char* part) const {
        SceneObject* piece = Piece(k);
        return piece ? piece->FindChild(part) : nullptr;
    }
    SceneObject* Line(const std::string& name) const { return board->FindChild("img_mask/" + name); }
    bool Shown(int k, const char* part) const { return PiecePart(k, part)->IsActiveSelf(); }

    Corvix::test::LoadedShaders shaders{kRecoverShader};
    // What the recover knobs bring from their bundle: a shader of the stencil family that erases.
    platform::ui::Shader bundledShader{kRecoverShader, ""};
    Material recoverMaterial{&bundledShader, "recover"};
    SceneObject* canvas = nullptr;
    SceneObject* board = nullptr;
};

TEST_F(JigsawTest, LaysOutCellsCutLinesAndKnobs) {
    FlexibleJigsaw* jigsaw = Board({400, 200});
    jigsaw->Init(4, 2);
    const float s = 0.75f;  // min(3 / 4, 2 / 2)
    const float o49 = 49 * s, o50 = 50 * s;
    EXPECT_EQ(jigsaw->m_column, 4);
    EXPECT_EQ(jigsaw->m_row, 2);
    ASSERT_EQ(jigsaw->listSelectors.size(), 8u);

    // One piece per cell, row by row, in sibling order.
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "piece " << k);
        SceneObject* piece = Piece(k);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->SiblingIndex(), k);
        EXPECT_TRUE(piece->IsActiveSelf());
        const UiElement* e = piece->GetComponent<UiElement>();
        EXPECT_EQ(e->AnchoredPosition(), Vector2(100.0f * float(k % 4), -100.0f * float(k / 4)));
        EXPECT_EQ(e->SizeDelta(), Vector2(100, 100));
        EXPECT_EQ(PiecePart(k, "img_base")->GetComponent<UiElement>()->SizeDelta(), Vector2(100, 100));
        const FlexibleJigsaw::JSSels& sels = jigsaw->listSelectors[std::size_t(k)];
        EXPECT_EQ(sels.stype, (k / 4 + k % 4) % 2);
        EXPECT_FALSE(sels.active);
        ASSERT_EQ(sels.subSels.size(), 3u);
        EXPECT_EQ(sels.subSels[0]->Owner(), PiecePart(k, "img_base"));
        EXPECT_TRUE(sels.subSels[0]->engaged);
        EXPECT_EQ(sels.subSels[1]->Owner(), PiecePart(k, "img_sel1"));
        EXPECT_EQ(sels.subSels[2]->Owner(), PiecePart(k, "img_sel2"));
        ASSERT_EQ(sels.listRecovers.size(), 2u);
        EXPECT_EQ(sels.listRecovers[0].Get(), PiecePart(k, "img_recover1"));
        EXPECT_EQ(sels.listRecovers[1].Get(), PiecePart(k, "img_recover2"));
    }

    // The knobs of an even piece stick out left and right, an odd piece's above and below; each knob is
    // in place only where there is a neighbour on its side, and belongs to the shape exactly then.
    const struct {
        int piece;
        const char* part;
        Vector2 at;
        float turn;
        bool shown;
    } knobs[] = {
        {0, "img_sel1", {0, (100 + o49) / 2}, 180, false},  // even, first column: no left neighbour
        {0, "img_sel2", {100, (100 - o49) / 2}, 0, true},
        {0, "img_recover1", {(100 - o49) / 2, 100}, -90, false},  // first row
        {0, "img_recover2", {(100 + o49) / 2, 0}, 90, true},
        {1, "img_sel1", {(100 + o50) / 2, 100}, 90, false},  // odd, first row: nothing above
        {1, "img_sel2", {(100 - o50) / 2, 0}, -90, true},
        {1, "img_recover1", {0, (100 - o49) / 2}, 0, true},
        {1, "img_recover2", {100, (100 + o49) / 2}, 180, true},
        {7, "img_sel1", {0, (100 + o49) / 2}, 180, true},  // even, last column and row
        {7, "img_sel2", {100, (100 - o49) / 2}, 0, false},
        {7, "img_recover1", {(100 - o49) / 2, 100}, -90, true},
        {7, "img_recover2", {(100 + o49) / 2, 0}, 90, false},
    };
    for (const auto& knob : knobs) {
        SCOPED_TRACE(testing::Message() << "piece " << knob.piece << " " << knob.part);
        SceneObject* o = PiecePart(knob.piece, knob.part);
        const UiElement* e = o->GetComponent<UiElement>();
        ExpectNear(e->AnchoredPosition(), knob.at);
        EXPECT_NEAR(Turn(o), Normalized(knob.turn), 1e-3f);
        ExpectNear(e->LocalScale(), {s, s, s});
        EXPECT_EQ(o->IsActiveSelf(), knob.shown);
        if (auto* sel = o->GetComponent<JigsawSelector>()) {
            EXPECT_EQ(sel->engaged, knob.shown);
        }
    }

    // Vertical cut lines right of every column but the last, horizontal ones below every row but the
    // last; odd cells turn their vertical line, even cells their horizontal one, each nudged by a unit.
    const struct {
        const char* name;
        Vector2 at;
        float turn;
    } lines[] = {
        {"linev0", {100, -50}, 0},      {"linev1", {201, -50}, 180}, {"linev2", {300, -50}, 0},
        {"linev4", {101, -150}, 180},   {"linev5", {200, -150}, 0},  {"linev6", {301, -150}, 180},
        {"lineh0", {50, -100.5f}, 180}, {"lineh1", {150, -100}, 0},  {"lineh2", {250, -100.5f}, 180},
        {"lineh3", {350, -100}, 0},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        SceneObject* o = Line(line.name);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->IsActiveSelf());
        ExpectNear(o->GetComponent<UiElement>()->AnchoredPosition(), line.at);
        EXPECT_NEAR(Turn(o), line.turn, 1e-3f);
    }
    EXPECT_EQ(Line("linev3"), nullptr);  // the last column has no line on its right
    EXPECT_EQ(Line("lineh4"), nullptr);  // nor the last row below it

    // The parts of a line are set to half a cell along it at the knob scale, keeping their mirror, their
    // template positions scaled.
    const struct {
        const char* line;
        bool horizontal;
        Vector2 sizes[4];
    } partSizes[] = {
        {"linev1", false, {{2, 51 / s}, {2, 50 / s}, {2, 48 / s}, {2, 50 / s}}},  // as wide as img_line1
        {"lineh2", true, {{4, 50 / s}, {2, 50 / s}, {4, 50 / s}, {2, 50 / s}}},
    };
    for (const auto& line : partSizes) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << line.line << " " << kLineParts[i].name);
            const UiElement* e = Line(line.line)->FindChild(kLineParts[i].name)->GetComponent<UiElement>();
            ExpectNear(e->SizeDelta(), line.sizes[i]);
            ExpectNear(e->AnchoredPosition(), TemplatePosition(kLineParts[i], line.horizontal) * s);
            const Vector3 scale = kLineParts[i].scale;
            ExpectNear(e->LocalScale(), scale / std::fabs(scale.x) * s);
        }
    }
    // The template positions are recorded once for the vertical line, on every layout for the other.
    EXPECT_EQ(jigsaw->listAnchoredV.size(), 4u);
    jigsaw->Init(4, 2);
    EXPECT_EQ(jigsaw->listAnchoredV.size(), 4u);
    EXPECT_EQ(jigsaw->listAnchoredH.size(), 8u);
    ExpectNear(Line("lineh2")->FindChild("img_line1")->GetComponent<UiElement>()->AnchoredPosition(),
               TemplatePosition(kLineParts[1], true) * s);
}

TEST_F(JigsawTest, ASinglePieceHasNoLinesAndNoKnobs) {
    FlexibleJigsaw* jigsaw = Board({200, 100});
    jigsaw->Init(2, 2);
    EXPECT_TRUE(Line("linev0")->IsActiveSelf());
    EXPECT_TRUE(Line("lineh0")->IsActiveSelf());

    jigsaw->Init(1, 1);
    ASSERT_EQ(jigsaw->listSelectors.size(), 1u);
    EXPECT_TRUE(Piece(0)->IsActiveSelf());
    for (int k = 1; k < 4; ++k) EXPECT_FALSE(Piece(k)->IsActiveSelf()) << k;
    // No cut line shows, the templates' own lines included.
    for (const char* line : {"linev0", "lineh0", "linev2", "lineh1"})
        EXPECT_FALSE(Line(line)->IsActiveSelf()) << line;
    for (const char* knob : {"img_sel1", "img_sel2", "img_recover1", "img_recover2"}) {
        SCOPED_TRACE(knob);
        EXPECT_FALSE(Shown(0, knob));
        EXPECT_NEAR(PiecePart(0, knob)->GetComponent<UiElement>()->LocalScale().x, 2, 1e-6f);  // min(3, 2)
    }
    EXPECT_EQ(Piece(0)->GetComponent<UiElement>()->SizeDelta(), Vector2(200, 100));
    // Revealing it shows the base alone.
    jigsaw->SetMask(0, true, 0, true);
    EXPECT_TRUE(Shown(0, "img_base"));
    for (const char* knob : {"img_sel1", "img_sel2", "img_recover1", "img_recover2"})
        EXPECT_FALSE(Shown(0, knob)) << knob;

    // Sizes below one lay nothing out.
    jigsaw->Init(0, 3);
    jigsaw->Init(3, -1);
    EXPECT_EQ(jigsaw->m_column, 1);
    EXPECT_EQ(jigsaw->listSelectors.size(), 1u);
}

TEST_F(JigsawTest, ASmallerBoardCutsTheRestAway) {
    FlexibleJigsaw* jigsaw = Board({300, 200});
    jigsaw->Init(4, 4);
    ASSERT_EQ(jigsaw->listSelectors.size(), 16u);
    EXPECT_TRUE(jigsaw->listSelectors[2].subSels[2]->engaged);  // a right neighbour on the 4 x 4 board
    jigsaw->SetMask(2, true, 0, false);

    jigsaw->Init(3, 2);
    ASSERT_EQ(jigsaw->listSelectors.size(), 6u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Piece(k)->IsActiveSelf(), k < 6) << "piece " << k;
    // Piece 2 is now in the last column, and every piece reads as hidden again.
    EXPECT_FALSE(jigsaw->listSelectors[2].subSels[2]->engaged);
    EXPECT_FALSE(Shown(2, "img_sel2"));
    for (const auto& sels : jigsaw->listSelectors) EXPECT_FALSE(sels.active);
    // The lines of the old board are hidden; the new board's are shown.
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(testing::Message() << "cell " << k);
        const int c = k % 3, r = k / 3;
        if (SceneObject* v = Line("linev" + std::to_string(k))) {
            EXPECT_EQ(v->IsActiveSelf(), k < 6 && c < 2);
        }
        if (SceneObject* h = Line("lineh" + std::to_string(k))) {
            EXPECT_EQ(h->IsActiveSelf(), k < 6 && r < 1);
        }
    }
    EXPECT_NEAR(Piece(5)->GetComponent<UiElement>()->AnchoredPosition().x, 200, 1e-4f);
    EXPECT_NEAR(Piece(5)->GetComponent<UiElement>()->AnchoredPosition().y, -100, 1e-4f);

    // Growing again clones only the pieces it lacks.
    const int before = board->FindChild("node_sels")->ChildCount();
    jigsaw->Init(5, 4);
    EXPECT_EQ(board->FindChild("node_sels")->ChildCount(), 20);
    EXPECT_EQ(before, 16);
    EXPECT_EQ(Piece(19)->SiblingIndex(), 19);
}

TEST_F(JigsawTest, FlushShowsKnobsForEveryNeighbourPattern) {
    FlexibleJigsaw* jigsaw = Board({400, 300});
    jigsaw->Init(4, 3);
    // Two inner pieces, one of each parity, with what each of their knobs faces.
    const struct {
        const char* name;
        int piece;
        int sel1, sel2, recover1, recover2;  // the neighbour each knob faces
    } pieces[] = {
        {.name = "even piece", .piece = 5, .sel1 = 4, .sel2 = 6, .recover1 = 1, .recover2 = 9},
        {.name = "odd piece", .piece = 6, .sel1 = 2, .sel2 = 10, .recover1 = 5, .recover2 = 7},
    };
    for (const auto& p : pieces) {
        const int neighbours[4] = {p.sel1, p.sel2, p.recover1, p.recover2};
        for (int pattern = 0; pattern < 16; ++pattern) {
            for (bool revealed : {true, false}) {
                SCOPED_TRACE(testing::Message() << p.name << ", neighbours revealed " << pattern << ", piece "
                                                << (revealed ? "revealed" : "hidden"));
                for (int k = 0; k < 12; ++k) jigsaw->SetMask(k, false, 0, false);
                for (int n = 0; n < 4; ++n)
                    if (pattern & (1 << n)) jigsaw->SetMask(neighbours[n], true, 0, false);
                jigsaw->SetMask(p.piece, revealed, 0, true);
                const bool hidden[4] = {!(pattern & 1), !(pattern & 2), !(pattern & 4), !(pattern & 8)};
                // A selection knob sticks into a hidden neighbour of a revealed piece; a recover knob stands
                // in for the knob of a hidden neighbour, revealed or not.
                EXPECT_TRUE(Shown(p.piece, "img_base") == revealed);
                EXPECT_EQ(Shown(p.piece, "img_sel1"), revealed && hidden[0]);
                EXPECT_EQ(Shown(p.piece, "img_sel2"), revealed && hidden[1]);
                EXPECT_EQ(Shown(p.piece, "img_recover1"), hidden[2]);
                EXPECT_EQ(Shown(p.piece, "img_recover2"), hidden[3]);
            }
        }
    }
}

TEST_F(JigsawTest, KnobsOffTheBoardStayHidden) {
    FlexibleJigsaw* jigsaw = Board({400, 300});
    jigsaw->Init(4, 3);
    // The corner pieces have a neighbour on two sides only; whatever their neighbours, the knobs and
    // recovers on the board's edge never show.
    const struct {
        int piece;
        std::vector<const char*> offBoard;
        std::vector<int> neighbours;
    } corners[] = {
        {0, {"img_sel1", "img_recover1"}, {1, 4}},    // even: no left, nothing above
        {3, {"img_sel1", "img_recover2"}, {2, 7}},    // odd: nothing above, no right
        {8, {"img_sel1", "img_recover2"}, {4, 9}},    // even: no left, nothing below
        {11, {"img_sel2", "img_recover2"}, {7, 10}},  // odd: nothing below, no right
    };
    for (const auto& corner : corners) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE(testing::Message() << "piece " << corner.piece << ", pattern " << pattern);
            for (int k = 0; k < 12; ++k) jigsaw->SetMask(k, false, 0, false);
            for (int n = 0; n < 2; ++n)
                if (pattern & (1 << n)) jigsaw->SetMask(corner.neighbours[std::size_t(n)], true, 0, false);
            jigsaw->SetMask(corner.piece, true, 0, true);
            for (const char* part : corner.offBoard) EXPECT_FALSE(Shown(corner.piece, part)) << part;
        }
    }
    // Outside the board nothing happens.
    for (int k = 0; k < 12; ++k) jigsaw->SetMask(k, false, 0, k == 11);
    for (int idx : {-1, 12, 100}) {
        jigsaw->SetMask(idx, true, 0, true);
        for (const auto& sels : jigsaw->listSelectors) EXPECT_FALSE(sels.active) << idx;
    }
}

TEST_F(JigsawTest, RevealsFadeIn) {
    FlexibleJigsaw* jigsaw = Board({200, 100});
    jigsaw->Init(2, 1);
    auto* base = PiecePart(1, "img_base")->GetComponent<Image>();
    auto* selector = PiecePart(1, "img_base")->GetComponent<JigsawSelector>();
    base->SetColor({1, 1, 1, 0});
    engine.Frames(1);

    jigsaw->SetMask(1, true, 0.5f, true);
    EXPECT_TRUE(jigsaw->listSelectors[1].active);
    EXPECT_EQ(jigsaw->listSelectors[1].duration, 0.5f);
    EXPECT_FALSE(selector->stable);
    EXPECT_EQ(selector->alphaS, 0);
    EXPECT_EQ(selector->alphaT, 1);
    for (float expected : {0.2f, 0.4f, 0.6f, 0.8f}) {
        engine.Frames(1, 0.1);
        EXPECT_NEAR(base->GetColor().a, expected, 1e-4f);
    }
    engine.Frames(1, 0.1);
    EXPECT_NEAR(base->GetColor().a, 1, 1e-6f);
    EXPECT_TRUE(selector->stable);
    engine.Frames(2, 0.1);
    EXPECT_NEAR(base->GetColor().a, 1, 1e-6f);

    // Durations of zero and below set the alpha at once, stopping a fade that runs.
    const struct {
        float duration;
        float expected;
    } instant[] = {{0, 0.3f}, {-1, 1}, {platform::kSmallestPositiveFloat, 0.3f}};
    for (const auto& c : instant) {
        SCOPED_TRACE(c.duration);
        selector->SetAlpha(0.1f, 5);
        engine.Frames(1, 0.1);
        selector->SetAlpha(0.3f, c.duration);
        EXPECT_NEAR(base->GetColor().a, c.expected, 1e-6f);
        engine.Frames(3, 0.1);
        EXPECT_NEAR(base->GetColor().a, c.expected, 1e-6f);
        EXPECT_TRUE(selector->stable);
    }

    // Hiding a piece hides its images at once.
    jigsaw->SetMask(1, false, 0.5f, true);
    EXPECT_FALSE(Shown(1, "img_base"));
    EXPECT_FALSE(Shown(1, "img_sel1"));
    EXPECT_FALSE(jigsaw->listSelectors[1].active);
}

TEST_F(JigsawTest, TellsTheShaderWhereEachImageLies) {
    FlexibleJigsaw* jigsaw = Board({400, 200});
    jigsaw->Init(4, 2);
    jigsaw->SetMask(1, true, 0, true);
    const float s = 0.75f;
    // Piece 1 is odd, at (100, 0): its lower knob sits at ((100 - 37.5) / 2, 0), turned -90 degrees.
    const struct {
        const char* part;
        Vector4 place;
        float radians;
    } cases[] = {
        {"img_base", {100, -100, 100, 100}, 0},
        {"img_sel2", {100 + 31.25f, -100, 30 * s, 49 * s}, 270 / 57.29578f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        SceneObject* o = PiecePart(1, c.part);
        ASSERT_TRUE(o->IsActiveInHierarchy());
        auto* image = o->GetComponent<Image>();
        auto* selector = o->GetComponent<JigsawSelector>();
        // What the image draws without the selector...
        selector->SetEnabled(false);
        platform::ui::RebuildGraphics();
        std::vector<platform::ui::UiVertex> expected;
        image->Mesh().ReadTriangleList(expected);
        ASSERT_EQ(expected.size(), 6u);  // one quad
        // ...keeps every channel but the two the placement travels in.
        selector->SetEnabled(true);
        platform::ui::RebuildGraphics();
        const platform::ui::MeshBuilder& mesh = image->Mesh();
        ASSERT_EQ(mesh.Vertices().size(), 6u);  // the quad as a triangle list
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            const platform::ui::UiVertex& v = mesh.Vertices()[i];
            EXPECT_EQ(v.position, expected[i].position);
            EXPECT_EQ(v.normal, expected[i].normal);
            EXPECT_EQ(v.tangent, expected[i].tangent);
            EXPECT_EQ(v.color, expected[i].color);
            EXPECT_EQ(v.uv0, expected[i].uv0);
            EXPECT_EQ(v.uv1, expected[i].uv1);
            EXPECT_NEAR(v.uv2.x, c.place.x, 1e-3f);
            EXPECT_NEAR(v.uv2.y, c.place.y, 1e-3f);
            EXPECT_NEAR(v.uv2.z, c.place.z, 1e-3f);
            EXPECT_NEAR(v.uv2.w, c.place.w, 1e-3f);
            for (float turn : {v.uv3.x, v.uv3.y, v.uv3.z, v.uv3.w}) EXPECT_NEAR(turn, c.radians, 1e-5f);
        }
    }
    // The canvas passes the placement on to the shader.
    engine.Frames(1);
    const auto channels = canvas->GetComponent<platform::ui::Canvas>()->additionalShaderChannels;
    EXPECT_TRUE(platform::ui::HasChannel(channels, platform::ui::ShaderChannels::TexCoord2));
    EXPECT_TRUE(platform::ui::HasChannel(channels, platform::ui::ShaderChannels::TexCoord3));
}

// The stencil properties of a material, -1 where unset.
std::vector<float> StencilOf(const Material* m) {
    std::vector<float> out;
    for (const char* name : {"_Stencil", "_StencilComp", "_StencilOp", "_StencilWriteMask",
                             "_StencilReadMask", "_StencilOpFail"})
        out.push_back(m && m->HasProperty(name) ? m->GetFloat(name) : -1);
    return out;
}

TEST_F(JigsawTest, EveryGraphicDrawsWhereTheStencilHoldsOne) {
    platform::ui::Shader tinted{"UI/Tinted", ""};
    Material tintedMaterial{&tinted, "tinted"};
    tintedMaterial.SetFloat("_Glow", 2);
    recoverMaterial.SetFloat("_StencilComp", 8);
    recoverMaterial.SetFloat("_StencilOp", 1);
    FlexibleJigsaw* jigsaw = Board({200, 200});
    jigsaw->Init(2, 2);
    PiecePart(0, "img_sel1")->GetComponent<Image>()->SetMaterial(&tintedMaterial);
    PiecePart(1, "img_base")->SetActive(false);  // inactive graphics too
    engine.Frames(1);

    const std::vector<float> boardStencil{1, 3, 0, 255, 255, -1};
    const Material* plain = PiecePart(0, "img_base")->GetComponent<Image>()->GetExplicitMaterial().Get();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(StencilOf(plain), boardStencil);
    EXPECT_EQ(plain->GetShader()->Name(), "UI/Default");
    EXPECT_FALSE(platform::ui::Graphic::DefaultMaterial()->HasProperty("_Stencil"));
    // Graphics with the same shader share one material; another shader gets its own copy.
    const struct {
        const char* what;
        SceneObject* object;
        const Material* expected;
    } shared[] = {
        {"an inactive base", PiecePart(1, "img_base"), plain},
        {"a cut line", Line("linev0")->FindChild("img_line1"), plain},
        {"a cloned piece", PiecePart(3, "img_sel2"), plain},
    };
    for (const auto& row : shared) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.object->GetComponent<Image>()->GetExplicitMaterial().Get(), row.expected);
    }
    const Material* tintedCopy = PiecePart(0, "img_sel1")->GetComponent<Image>()->GetExplicitMaterial().Get();
    ASSERT_NE(tintedCopy, &tintedMaterial);
    EXPECT_EQ(tintedCopy->GetShader().Get(), &tinted);
    EXPECT_EQ(tintedCopy->GetFloat("_Glow"), 2);
    EXPECT_EQ(StencilOf(tintedCopy), boardStencil);
    EXPECT_FALSE(tintedMaterial.HasProperty("_Stencil"));
    EXPECT_EQ(jigsaw->dict_replaceMat.size(), 2u);

    // A stencil-family material keeps its own settings; its shader is found again among the loaded ones.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "piece " << k);
        EXPECT_EQ(PiecePart(k, "img_recover1")->GetComponent<Image>()->GetExplicitMaterial().Get(),
                  &recoverMaterial);
    }
    EXPECT_EQ(recoverMaterial.GetShader().Get(), shaders.Get(kRecoverShader));
    EXPECT_EQ(StencilOf(&recoverMaterial), (std::vector<float>{-1, 8, 1, -1, -1, -1}));

    // Pieces cloned after the start draw with the board's materials too.
    jigsaw->Init(3, 3);
    EXPECT_EQ(PiecePart(8, "img_base")->GetComponent<Image>()->GetExplicitMaterial().Get(), plain);
    EXPECT_EQ(PiecePart(8, "img_recover2")->GetComponent<Image>()->GetExplicitMaterial().Get(),
              &recoverMaterial);
    EXPECT_EQ(jigsaw->dict_replaceMat.size(), 2u);
}

TEST_F(JigsawTest, ATemplateWithoutItsPartsIsReported) {
    SceneObject* bare = SceneObject::Create("bare", canvas);
    platform::ui::EnsureElement(bare);
    auto* jigsaw = bare->AddComponent<FlexibleJigsaw>();
    jigsaw->Init(2, 2);
    EXPECT_EQ(log.Count(platform::LogType::Error, "needs node_sels/node_sel0"), 1);
    EXPECT_TRUE(jigsaw->listSelectors.empty());
    jigsaw->SetMask(0, true, 0, true);  // nothing to reveal

    // A piece without its knobs still lays out, with the loss reported.
    FlexibleJigsaw* partial = Board({200, 100});
    platform::Destroy(board->FindChild("node_sels/node_sel0/img_sel2"));
    partial->Init(2, 1);
    EXPECT_EQ(log.Count(platform::LogType::Error, "lacks one of its parts"), 1);
    ASSERT_EQ(partial->listSelectors.size(), 2u);
    ASSERT_EQ(partial->listSelectors[0].subSels.size(), 3u);
    EXPECT_EQ(partial->listSelectors[0].subSels[2], nullptr);
    partial->Init(2, 1);  // laying out again keeps each knob in its place
    EXPECT_EQ(partial->listSelectors[0].subSels.size(), 3u);
    partial->SetMask(0, true, 0, true);
    partial->SetMask(1, true, 0, true);
    EXPECT_TRUE(Shown(1, "img_base"));
}

TEST_F(JigsawTest, ScriptsLayOutAndRevealTheBoard) {
    FlexibleJigsaw* jigsaw = Board({300, 200});
    const platform::reflect::Value args[] = {platform::reflect::Value(jigsaw)};
    Run("function SetBoard(b) board = b end");
    lua.CallFunction("SetBoard", args);
    Run(R"(
        board:Init(3, 2)
        columns, rows = board.m_column, board.m_row
        for i = 0, 5 do board:SetMask(i, i == 4, 0, i == 5) end
        lineParts = #board.listAnchoredV
    )");
    EXPECT_EQ(Eval("columns"), platform::reflect::Value(3));
    EXPECT_EQ(Eval("rows"), platform::reflect::Value(2));
    EXPECT_EQ(Eval("lineParts"), platform::reflect::Value(4));
    EXPECT_TRUE(jigsaw->listSelectors[4].active);
    EXPECT_TRUE(Shown(4, "img_sel1"));  // piece 4 is even: its left knob sticks into hidden piece 3
    EXPECT_NE(ErrorOf("board.m_column = 5"), "");

    auto* selector = PiecePart(4, "img_sel1")->GetComponent<JigsawSelector>();
    const platform::reflect::Value selArgs[] = {platform::reflect::Value(selector)};
    Run("function SetSel(s) sel = s end");
    lua.CallFunction("SetSel", selArgs);
    Run(R"(
        same = sel:Enagage(false) == sel
        engagedNow = sel.Enagaged
        sel:SetAlpha(0.5, 0)
        sel:SetDirty()
    )");
    EXPECT_EQ(Eval("same"), platform::reflect::Value(true));
    EXPECT_EQ(Eval("engagedNow"), platform::reflect::Value(false));
    EXPECT_NEAR(PiecePart(4, "img_sel1")->GetComponent<Image>()->GetColor().a, 0.5f, 1e-6f);
}

// A 4 x 3 board in a typical state, drawn with the renderer's stencil state: an ellipse writes the
// picture's shape (1) into the stencil, the revealed pieces draw there only, their knobs stick out into
// hidden neighbours, the recover knobs of revealed pieces cut the holes their hidden neighbours' knobs
// would fill, and the cut lines are drawn over the revealed area.
class JigsawGolden : public rendertest::RenderTest {
protected:
    JigsawGolden() : RenderTest(320, 240) {}
    static void SetUpTestSuite() {
        platform::ui::RegisterClasses();
        widgets::effects::RegisterClasses();
        widgets::effects::AddBuiltInShaders();
        platform::reflect::InstallComponentCloner();
    }
    // A knob: a neck along the edge it sits on and a ball at its end, 30 x 49 texels.
    platform::ui::Sprite* Knob() {
        return MakeSprite(MakeTexture(30, 49, [](int x, int y) {
            const bool neck = x < 12 && y >= 17 && y < 32;
            const bool ball = std::hypot(float(x) - 18.5f, float(y) - 24) < 11.5f;
            return Color(1, 1, 1, neck || ball ? 1.0f : 0.0f);
        }));
    }
    platform::ui::Sprite* Ellipse() {
        return MakeSprite(MakeTexture(300, 225, [](int x, int y) {
            const float dx = (float(x) - 149.5f) / 150, dy = (float(y) - 112) / 112.5f;
            return Color(1, 1, 1, dx * dx + dy * dy < 1 ? 1.0f : 0.0f);
        }));
    }
    Material* StencilMaterial(const char* shader, float ref, float comp, float passOp, float failOp) {
        Material* m = MakeMaterial(platform::ui::Shader::Find(shader).Get());
        m->SetFloat("_Stencil", ref);
        m->SetFloat("_StencilComp", comp);
        m->SetFloat("_StencilOp", passOp);
        m->SetFloat("_StencilOpFail", failOp);
        m->SetFloat("_StencilWriteMask", 255);
        m->SetFloat("_StencilReadMask", 255);
        m->SetFloat("_ColorMask", 0);
        m->SetFloat("_UseUIAlphaClip", 1);
        return m;
    }
};

TEST_F(JigsawGolden, RevealedPiecesInterlock) {
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "Ground", {}, {320, 240}, nullptr, Color(0.16f, 0.17f, 0.22f, 1));
    // Writes 1 wherever the picture's shape is, drawing nothing itself.
    MakeImage(canvas, "Shape", {}, {300, 225}, Ellipse())
        ->SetMaterial(StencilMaterial("UI/stencil_mask_bottom_clip", 1, 1, 0, 2));
    const BoardArt art{.recover = StencilMaterial("UI/stencil_mask_bottom_clip", 0, 8, 1, 0),
                       .knob = Knob(),
                       .piece = Color(0.95f, 0.62f, 0.2f, 1),
                       .line = Color(0.35f, 0.2f, 0.1f, 1)};
    FlexibleJigsaw* jigsaw = BuildBoard(canvas, {300, 225}, art);
    jigsaw->Owner()->GetComponent<UiElement>()->SetAnchoredPosition({-150, 112.5f});
    jigsaw->Init(4, 3);
    const bool revealed[12] = {true, true, false, false, false, true, true, false, false, false, true, true};
    for (int k = 0; k < 12; ++k) jigsaw->SetMask(k, revealed[k], 0, k == 11);
    rendertest::ExpectGolden(Frame(), "jigsaw");
}

}  // namespace
