// Cost of the engine's frame per live component with a per-frame hook, beside one virtual call per
// object of the same size over the same number of separately allocated objects. The components override
// only the per-frame hook, so the late and fixed passes should cost nothing per component.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace {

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
struct Stepper {
    virtual ~Stepper() = default;
    virtual void Step(float dt) = 0;
};

struct MoverStepper final : Stepper {
    Mover mover;
    char padding[sizeof(MoverComponent) > sizeof(Mover) + sizeof(void*)
                     ? sizeof(MoverComponent) - sizeof(Mover) - sizeof(void*)
                     : 1];
    void Step(float dt) override { mover.Step(dt); }
};

void BM_EngineFrame_Baseline(benchmark::State& state) {
    std::vector<std::unique_ptr<Stepper>> steppers;
    for (int i = 0; i < state.range(0); ++i) steppers.push_back(std::make_unique<MoverStepper>());
    float dt = 0.01f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dt);
        for (const auto& s : steppers) s->Step(dt);
        benchmark::ClobberMemory();
    }
    PerComponent(state);
}
BENCHMARK(BM_EngineFrame_Baseline)->Arg(1'000)->Arg(10'000)->Arg(100'000);

}  // namespace
