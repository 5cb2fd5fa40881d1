// Cost of the engine's frame per live component with a per-frame hook, beside one virtual call per
// object of the same size over the same number of separately allocated objects. The components override
// only the per-frame hook, so the late and fixed passes should cost nothing per component.

#include "frame_bench.h"

#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace {

using frame_bench::MoverComponent;

void PerComponent(benchmark::State& state) {
    state.counters["per_component"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineFrame(benchmark::State& state) {
    platform::Engine engine(platform::ClockKind::Manual);
    std::vector<MoverComponent*> movers;
    platform::SceneObject* owner = nullptr;
    for (int i = 0; i < state.range(0); ++i) {
        if (i % 4 == 0) owner = platform::SceneObject::Create("o");  // a few components per object
        movers.push_back(owner->AddComponent<MoverComponent>());
    }
    engine.Step(0.01);                       // start hooks
    for (auto _ : state) engine.Step(0.01);  // 0.01 s: a fixed step every other frame
    benchmark::DoNotOptimize(movers.front()->mover.position);
    PerComponent(state);
}
BENCHMARK(BM_EngineFrame)->Arg(1'000)->Arg(10'000)->Arg(100'000);

// The baseline: a hand-written loop calling one virtual per object, objects as large as the component.
void BM_EngineFrame_Baseline(benchmark::State& state) {
    const auto steppers = frame_bench::MakeSteppers(int(state.range(0)));
    float dt = 0.01f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dt);
        for (const auto& s : steppers) s->Step(dt);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(frame_bench::PositionOf(*steppers.front()));
    PerComponent(state);
}
BENCHMARK(BM_EngineFrame_Baseline)->Arg(1'000)->Arg(10'000)->Arg(100'000);

}  // namespace
