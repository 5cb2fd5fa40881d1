// Vertex colour and outline modifiers over a 100-glyph mesh, beside the bare read, clear and re-add every
// modifier does.

#include <benchmark/benchmark.h>

#include <vector>

#include "host/widgets/effects/text_outlines.h"
#include "host/widgets/effects/vertex_colors.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace {

using platform::ui::MeshBuilder;
using platform::ui::UiVertex;

// Lays the quads out in 20 columns and 5 rows, 12 apart across and 20 apart up, each 10 wide and
// 16 high, so neighbours never touch. Glyph 45 falls in column 5, row 2: x = 60, y = 40, reaching
// to 70 and 56.
MeshBuilder Glyphs() {
    MeshBuilder b;
    for (int i = 0; i < 100; ++i) {
        const float x = float(i % 20) * 12, y = float(i / 20) * 20;
        // The corners go round the edge of the quad, starting at the one with the larger y and
        // smaller x. A different order would change the triangles made from them.
        const UiVertex quad[4] = {platform::ui::MakeVertex({x, y + 16}, {255, 255, 255, 255}, {}),
                                  platform::ui::MakeVertex({x + 10, y + 16}, {255, 255, 255, 255}, {}),
                                  platform::ui::MakeVertex({x + 10, y}, {255, 255, 255, 255}, {}),
                                  platform::ui::MakeVertex({x, y}, {255, 255, 255, 255}, {})};
        b.AddQuad(quad);
    }
    return b;
}

// Baseline: the triangle-list round trip alone.
void BM_BaselineRoundTrip(benchmark::State& state) {
    MeshBuilder b = Glyphs();
    std::vector<UiVertex> list;
    for (auto _ : state) {
        // The read has to come before Clear, since the mesh is the only source of the list.
        // Without the Clear, each pass would add its triangles to those of the pass before.
        b.ReadTriangleList(list);
        b.Clear();
        b.AddTriangleList(list);
        benchmark::DoNotOptimize(b.Vertices().data());
    }
}
BENCHMARK(BM_BaselineRoundTrip);

// Callers name the Modifier, and Setup is deduced from the lambda. The engine is built before the
// object and component are created and stays alive through the loop. Setup runs once, before
// timing starts, so the setters are not measured.
template <class Modifier, class Setup>
void RunModifier(benchmark::State& state, Setup setup) {
    platform::Engine engine(platform::ClockKind::Manual);
    auto* modifier = platform::SceneObject::Create("text")->AddComponent<Modifier>();
    setup(*modifier);
    MeshBuilder b = Glyphs();  // colours compound from pass to pass; the work per pass stays the same
    for (auto _ : state) {
        modifier->ModifyMesh(b);
        benchmark::DoNotOptimize(b.Vertices().data());
    }
}

// Sets two of the gradient's colours and leaves the split setting as a new component has it; the
// per-glyph benchmark below turns that on.
void BM_GradientWholeText(benchmark::State& state) {
    RunModifier<UiEffect::GradientColor>(state, [](UiEffect::GradientColor& g) {
        g.SetColorTop(platform::Color::Red());
        g.SetColorRight(platform::Color(0.5f, 0.5f, 0.5f, 1));
    });
}
BENCHMARK(BM_GradientWholeText);

void BM_GradientPerGlyph(benchmark::State& state) {
    RunModifier<UiEffect::GradientColor>(state, [](UiEffect::GradientColor& g) {
        g.SetColorTop(platform::Color::Red());
        g.SetSplitTextGradient(true);
    });
}
BENCHMARK(BM_GradientPerGlyph);

// Only the colour is set here, so the blend mode measured is the one a new BlendColor starts with.
void BM_BlendMultiply(benchmark::State& state) {
    RunModifier<UiEffect::BlendColor>(
        state, [](UiEffect::BlendColor& b) { b.SetColor(platform::Color(0.5f, 0.2f, 1, 1)); });
}
BENCHMARK(BM_BlendMultiply);

void BM_DualLineOutline(benchmark::State& state) {
    RunModifier<UITextureLine>(state, [](UITextureLine& line) {
        line.OutlineWidth = 2;
        line.OutShadowWidth = 1;
    });
}
BENCHMARK(BM_DualLineOutline);

void BM_TextOutline(benchmark::State& state) {
    RunModifier<UITextureOutline>(state, [](UITextureOutline& outline) { outline.OutlineWidth = 2; });
}
BENCHMARK(BM_TextOutline);

}  // namespace
