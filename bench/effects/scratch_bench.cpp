// One scratch point on a 256 x 256 card: the disc pass over pixels already cleared (no upload), and a
// disc that clears fresh pixels (with the upload), beside the upload of the surface alone.

#include <benchmark/benchmark.h>

#include "host/widgets/effects/scratch.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"

namespace {

constexpr int kSide = 256;

// Baseline: taking the current pixels as the drawn ones, as every scratch that clears something does.
void BM_BaselineUpload(benchmark::State& state) {
    platform::ui::Texture surface(kSide, kSide, platform::ui::TextureFormat::RGBA4444);
    for (auto _ : state) {
        surface.Apply();
        benchmark::DoNotOptimize(surface.UploadedPixels().data());
    }
}
BENCHMARK(BM_BaselineUpload);

struct Card {
    Card() : engine(platform::ClockKind::Manual) {
        platform::SceneObject* canvas = platform::SceneObject::Create("Canvas");
        canvas->AddComponent<platform::ui::Canvas>();
        platform::ui::EnsureElement(canvas);
        platform::SceneObject* o = platform::SceneObject::Create("card", canvas);
        platform::ui::EnsureElement(o)->SetSizeDelta({kSide, kSide});
        receiver = o->AddComponent<ScratchReceiver>();
        receiver->initScratch();
        centre = {float(platform::Application::ScreenWidth()) / 2,
                  float(platform::Application::ScreenHeight()) / 2};
    }
    platform::Engine engine;
    ScratchReceiver* receiver = nullptr;
    platform::Vector2 centre;
};

void BM_ScratchOverClearedPixels(benchmark::State& state) {
    Card card;
    card.receiver->OnScratch(card.centre, nullptr);
    for (auto _ : state) card.receiver->OnScratch(card.centre, nullptr);
}
BENCHMARK(BM_ScratchOverClearedPixels);

void BM_ScratchFreshPixels(benchmark::State& state) {
    Card card;
    for (auto _ : state) {
        state.PauseTiming();
        card.receiver->Reset();  // white again, not uploaded
        state.ResumeTiming();
        card.receiver->OnScratch(card.centre, nullptr);
    }
}
BENCHMARK(BM_ScratchFreshPixels);

}  // namespace
