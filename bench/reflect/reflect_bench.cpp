// A bound method called through the registry, against the same call made directly (the baseline).

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/reflect/reflect.h"

namespace {

class Counter : public platform::Object {
public:
    static void Describe(platform::reflect::ClassBuilder<Counter>& c) {
        c.Name("Bench.Counter").Method("Add", &Counter::Add, platform::reflect::Defaults(1.0f));
    }
    int Add(int a, float scale) {
        total += int(float(a) * scale);
        return total;
    }
    int total = 0;
};

void Direct(benchmark::State& state) {
    Counter c;
    for (auto _ : state) benchmark::DoNotOptimize(c.Add(3, 1.0f));
}
BENCHMARK(Direct);

// The method entry looked up once, as a binding that caches it would.
void ThroughMethodInfo(benchmark::State& state) {
    Counter c;
    const platform::reflect::MethodInfo* add = platform::reflect::Register<Counter>().FindMethod("Add");
    const std::vector<platform::reflect::Value> args{3};
    for (auto _ : state) benchmark::DoNotOptimize(add->Invoke(&c, args));
}
BENCHMARK(ThroughMethodInfo);

// Looked up by class and method name on every call.
void ThroughNames(benchmark::State& state) {
    Counter c;
    platform::reflect::Register<Counter>();
    const std::vector<platform::reflect::Value> args{3};
    for (auto _ : state) {
        const platform::reflect::ClassInfo* info = platform::reflect::Registry::Find("Bench.Counter");
        benchmark::DoNotOptimize(info->Call(&c, "Add", args));
    }
}
BENCHMARK(ThroughNames);

}  // namespace
