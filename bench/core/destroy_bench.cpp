// Destroying many sibling objects one by one (front to back, then back to front) beside creating them: the
// cost per object should stay flat as the count grows, and stay of the order of creating one.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace {

std::vector<platform::SceneObject*> MakeRoots(int count) {
    std::vector<platform::SceneObject*> roots;
    roots.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) roots.push_back(platform::SceneObject::Create("o"));
    return roots;
}

void PerObject(benchmark::State& state) {
    state.counters["per_object"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CreateRoots(benchmark::State& state) {
    platform::Engine engine(platform::ClockKind::Manual);
    for (auto _ : state) {
        auto roots = MakeRoots(int(state.range(0)));
        state.PauseTiming();
        for (auto* root : roots) platform::Destroy(root);
        engine.Step(0.01);
        state.ResumeTiming();
    }
    PerObject(state);
}
BENCHMARK(BM_CreateRoots)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_DestroyRoots(benchmark::State& state) {
    platform::Engine engine(platform::ClockKind::Manual);
    const bool backwards = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto roots = MakeRoots(int(state.range(0)));
        state.ResumeTiming();
        if (backwards)
            for (auto it = roots.rbegin(); it != roots.rend(); ++it) platform::Destroy(*it);
        else
            for (auto* root : roots) platform::Destroy(root);
        engine.Step(0.01);  // frees them
    }
    PerObject(state);
}
BENCHMARK(BM_DestroyRoots)
    ->ArgsProduct({{5'000, 50'000}, {0, 1}})
    ->ArgNames({"count", "backwards"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
