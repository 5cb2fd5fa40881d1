// Frames of a variable-size recycling list of 1,000, 10,000 and 100,000 entries. A frame's cost must not
// grow with the list: compare the "per_frame" counters across the three lengths of each benchmark.
//   BM_DragFrame: a finger sweeps 400 units to and fro around the middle of the list (items are handed
//                 from entry to entry as they scroll out and in);
//   BM_JumpFrame: every frame jumps to another far part of the list (every visible entry changes item);
//   BM_IdleFrame: the baseline, the same scene without input.

#include <benchmark/benchmark.h>

#include <string>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/lua/reference.h"
#include "platform/reflect/cloner.h"
#include "platform/ui/ui.h"

namespace {

using platform::InputInjector;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;

constexpr int kFrames = 1000;
constexpr double kStep = 1.0 / 60;
const Vector2 kViewport{300, 500};

// An item template of one key: its size, an image, the item component.
SceneObject* Template(SceneObject* parent, const std::string& name, float height) {
    SceneObject* t = SceneObject::Create(name, parent);
    UiElement* e = platform::ui::EnsureElement(t);
    e->SetAnchorMin({0.5f, 1});
    e->SetAnchorMax({0.5f, 1});
    e->SetPivot({0.5f, 1});
    e->SetSizeDelta({kViewport.x, height});
    t->AddComponent<platform::ui::Image>();
    t->AddComponent<RecurWrapScrollItem>();
    t->SetActive(false);
    return t;
}

// A vertical list at the screen centre: entries of 100 ("a") and 50 ("b") alternating, every seventh
// 160 long, spaced 10 apart; each item's update function counts its calls.
struct Scene {
    platform::Engine engine{platform::ClockKind::Manual};
    RecurWrapScroll* list = nullptr;
    long updates = 0;
    Vector2 centre{float(platform::Application::ScreenWidth()) / 2,
                   float(platform::Application::ScreenHeight()) / 2};

    explicit Scene(int entries) {
        platform::ui::RegisterClasses();
        widgets::scroll::RegisterClasses();
        platform::reflect::InstallComponentCloner();
        SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<platform::ui::Canvas>();
        platform::ui::EnsureElement(canvas);
        SceneObject* root = SceneObject::Create("List", canvas);
        UiElement* view = platform::ui::EnsureElement(root);
        view->SetSizeDelta(kViewport);
        root->AddComponent<platform::ui::Image>();
        list = root->AddComponent<RecurWrapScroll>();
        list->vertical = true;
        list->fSpacing = 10;
        list->viewport = view;
        UiElement* content = platform::ui::EnsureElement(SceneObject::Create("Content", root));
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5f, 1});
        list->content = content;
        list->AddRecurElt(Template(canvas, "A", 100), "a");
        list->AddRecurElt(Template(canvas, "B", 50), "b");
        const platform::lua::Function count(platform::reflect::Callable::Of([this](auto) {
            ++updates;
            return platform::reflect::Result<platform::reflect::Value>(platform::reflect::Value());
        }));
        for (int i = 0; i < list->RecurCount(); ++i) list->RecurItem(i)->SetUpdateFunc(count);
        for (int i = 0; i < entries; ++i) {
            const bool first = i == 0, last = i == entries - 1;
            if (i % 7 == 6)
                list->AddListEltCustom("a", {kViewport.x, 160}, first, last);
            else
                list->AddListElt(i % 2 ? "b" : "a", first, last);
        }
        for (int i = 0; i < 4; ++i) engine.Step(kStep);
        list->ScrollToIndex(float(entries / 2));
        engine.Step(kStep);
    }
};

void PerFrame(benchmark::State& state, const Scene& scene) {
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["updates_per_frame"] = double(scene.updates) / (double(state.iterations()) * kFrames);
}

// 1,000 frames of a held finger moving 20 units a frame, turning every 20 frames.
void BM_DragFrame(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    Vector2 at = scene.centre;
    InputInjector::TouchDown(0, at);
    scene.engine.Step(kStep);
    scene.updates = 0;
    int frame = 0;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i, ++frame) {
            at.y += (frame / 20) % 2 == 0 ? 20.0f : -20.0f;
            InputInjector::TouchMove(0, at);
            scene.engine.Step(kStep);
        }
    benchmark::DoNotOptimize(scene.list->m_minIndex);
    PerFrame(state, scene);
}
BENCHMARK(BM_DragFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 frames, each jumping to an entry about a ninth of the list further on.
void BM_JumpFrame(benchmark::State& state) {
    const int entries = int(state.range(0));
    Scene scene(entries);
    scene.updates = 0;
    int target = 0;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i) {
            target = (target + entries / 9 + 1) % (entries - 10);
            scene.list->ScrollToIndex(float(target));
            scene.engine.Step(kStep);
        }
    benchmark::DoNotOptimize(scene.list->m_minIndex);
    PerFrame(state, scene);
}
BENCHMARK(BM_JumpFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: 1,000 frames of the same scene without input.
void BM_IdleFrame(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    scene.updates = 0;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i) scene.engine.Step(kStep);
    benchmark::DoNotOptimize(scene.list->m_minIndex);
    PerFrame(state, scene);
}
BENCHMARK(BM_IdleFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
