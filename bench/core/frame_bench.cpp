// Cost of the engine's frame per live component with a per-frame hook, beside a plain loop doing the
// same work over flat data. The figure to watch is the ratio of the two "per_component" counters.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace {

constexpr int kComponents = 10'000;

struct Mover {
    float position = 0;
    float speed = 1;
    void Step(float dt) { position += speed * dt; }
};

class MoverComponent : public platform::Component {
public:
    Mover mover;

protected:
    void OnUpdate() override { mover.Step(float(platform::Time::DeltaTime())); }
};

void BM_EngineFrame(benchmark::State& state) {
    platform::Engine engine(platform::ClockKind::Manual);
    std::vector<MoverComponent*> movers;
    platform::SceneObject* owner = nullptr;
    for (int i = 0; i < kComponents; ++i) {
        if (i % 4 == 0) owner = platform::SceneObject::Create("o");  // a few components per object
        movers.push_back(owner->AddComponent<MoverComponent>());
    }
    engine.Step(0.01);                       // start hooks
    for (auto _ : state) engine.Step(0.01);  // 0.01 s: a fixed step every other frame
    benchmark::DoNotOptimize(movers.front()->mover.position);
    state.counters["per_component"] = benchmark::Counter(
        double(state.iterations()) * kComponents, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineFrame);

void BM_PlainLoop(benchmark::State& state) {
    std::vector<Mover> movers(kComponents);
    const float dt = 0.01f;
    for (auto _ : state) {
        for (auto& m : movers) m.Step(dt);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(movers.front().position);
    state.counters["per_component"] = benchmark::Counter(
        double(state.iterations()) * kComponents, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainLoop);

}  // namespace
