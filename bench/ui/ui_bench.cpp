// Text layout and mesh modification, each beside a baseline that does the least work of the same shape.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/ui/mesh.h"
#include "platform/ui/text.h"

namespace {

using namespace platform::ui;

const std::string kParagraph =
    "The <b>quick</b> brown fox jumps over the <color=#ff8800>lazy</color> dog. Pack my box with five dozen "
    "liquor jugs, then wrap it all again so the lines break a few times.";

TextGenerationSettings Settings() {
    TextGenerationSettings s;
    s.font = Font::Default();
    s.fontSize = 24;
    s.generationExtents = {400, 400};
    return s;
}

// Full layout of a paragraph with wrapping and tags (glyphs already in the atlas).
void BM_TextLayout(benchmark::State& state) {
    TextGenerator g;
    const TextGenerationSettings s = Settings();
    for (auto _ : state) {
        g.Invalidate();
        g.Populate(kParagraph, s);
        benchmark::DoNotOptimize(g.Vertices().data());
    }
}
BENCHMARK(BM_TextLayout);

// Baseline: one glyph lookup per byte, with no layout.
void BM_BaselineGlyphLookups(benchmark::State& state) {
    Font* font = Font::Default();
    float sum = 0;
    for (auto _ : state) {
        for (char c : kParagraph) sum += font->GetGlyph(char32_t(c), 24, false, false).advance;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BaselineGlyphLookups);

// A modifier's read, clear and re-add of a 100-quad mesh.
void BM_TriangleListRoundTrip(benchmark::State& state) {
    MeshBuilder b;
    const UiVertex quad[4] = {};
    for (int i = 0; i < 100; ++i) b.AddQuad(quad);
    std::vector<UiVertex> list;
    for (auto _ : state) {
        b.ReadTriangleList(list);
        b.Clear();
        b.AddTriangleList(list);
        benchmark::DoNotOptimize(b.Vertices().data());
    }
}
BENCHMARK(BM_TriangleListRoundTrip);

// Baseline: copying the same number of vertices twice.
void BM_BaselineVertexCopy(benchmark::State& state) {
    const std::vector<UiVertex> source(600);
    std::vector<UiVertex> a, b;
    for (auto _ : state) {
        a = source;
        b = a;
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_BaselineVertexCopy);

}  // namespace
