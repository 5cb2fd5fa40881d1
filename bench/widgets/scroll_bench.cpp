// A frame of continuous dragging over a 10-item recycling list, beside an idle frame of the same scene.
// The figures to compare are the two "per_frame" counters: their difference is what the drag costs
// (pointer routing, the list's step, item activation and wraps).

#include <benchmark/benchmark.h>

#include <string>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace {

using platform::InputInjector;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;

constexpr int kFrames = 1000;
constexpr int kItems = 10;
constexpr double kStep = 1.0 / 60;
const Vector2 kItemSize{300, 200};

// A horizontal list at the screen centre whose items fill it, laid out as its templates do.
struct Scene {
    platform::Engine engine{platform::ClockKind::Manual};
    WrapScroll* list = nullptr;
    Vector2 centre{float(platform::Application::ScreenWidth()) / 2,
                   float(platform::Application::ScreenHeight()) / 2};

    Scene() {
        SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<platform::ui::Canvas>();
        platform::ui::EnsureElement(canvas);
        SceneObject* root = SceneObject::Create("List", canvas);
        UiElement* view = platform::ui::EnsureElement(root);
        view->SetSizeDelta(kItemSize);
        root->AddComponent<platform::ui::Image>();
        list = root->AddComponent<WrapScroll>();
        list->scrollType = WrapScroll::WrapScrollType::Horizontal;
        list->viewport = view;
        UiElement* content = platform::ui::EnsureElement(SceneObject::Create("Content", root));
        content->SetPivot({0, 0.5f});
        content->SetSizeDelta({0, kItemSize.y});
        list->content = content;
        for (int i = 0; i < kItems; ++i) {
            SceneObject* item = SceneObject::Create("item" + std::to_string(i), canvas);
            UiElement* e = platform::ui::EnsureElement(item);
            e->SetAnchorMin({0, 0.5f});
            e->SetAnchorMax({0, 0.5f});
            e->SetSizeDelta(kItemSize);
            item->AddComponent<platform::ui::Image>();
            list->AddListItem(e);
        }
        list->ArrangeItems();
        engine.Step(kStep);
        list->ScrollToIndex(0, true);
        engine.Step(kStep);
    }
};

// Press, 998 moves sweeping 240 units to and fro over the list, release: 1,000 frames of dragging.
void BM_DragFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        Vector2 at = scene.centre - Vector2(120, 0);
        InputInjector::TouchDown(0, at);
        scene.engine.Step(kStep);
        for (int i = 0; i < kFrames - 2; ++i) {
            at.x += (i / 60) % 2 == 0 ? 4.0f : -4.0f;
            InputInjector::TouchMove(0, at);
            scene.engine.Step(kStep);
        }
        InputInjector::TouchUp(0);
        scene.engine.Step(kStep);
        state.PauseTiming();
        while (scene.list->m_bScrollTweening) scene.engine.Step(kStep);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(scene.list->m_nCurIndex);
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);

// Baseline: the same scene for 1,000 frames without input.
void BM_IdleFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i) scene.engine.Step(kStep);
    benchmark::DoNotOptimize(scene.list->m_nCurIndex);
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
