/*
 * Runs the frame loop, the clocks, scene loading and shutdown over one World, which the rest of
 * the core reaches through the current engine. RunFrame fixes the order of a frame: the clocks
 * move first so that every later phase sees the same delta, and the memory of destroyed objects is
 * freed last. Hooks may add or remove hooks, components and objects while a phase runs, so the
 * passes here work on fixed counts, removal marks or copied lists.
 */
#include "platform/core/engine.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/frame_renderer.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace platform {
namespace {
Engine* g_current = nullptr;
IFrameRenderer* g_renderer = nullptr;

// The enumerator values index World::hooks directly, so they must run from 0 without gaps.
constexpr std::size_t PhaseIndex(FramePhase phase) {
    return std::size_t(phase);
}

void RunHooks(detail::World& w, FramePhase phase) {
    auto& hooks = w.hooks[PhaseIndex(phase)];
    // Removed entries are freed only here, before any hook of the phase runs, so a hook that
    // removes itself is not destroyed during its own call.
    std::erase_if(hooks, [](const auto& h) { return h->removed; });
    // Taken once, so a hook added to this phase while it runs first runs in the next frame.
    const std::size_t count = hooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        detail::FrameHookEntry* h = hooks[i].get();  // entries keep their address while the list grows
        if (!h->removed) detail::Guarded(h->hook);
    }
}

// Components added during the pass wait for the next one; removed ones leave a hole that is skipped.
template <class F>
void ForEachListed(detail::UpdateList& list, F call) {
    list.Compact();
    // The loop goes by index up to this count, because a call may grow the list and move its
    // storage, which would break iterators.
    const std::size_t count = list.items.size();
    for (std::size_t i = 0; i < count; ++i)
        if (Component* c = list.items[i]) call(c);
}

void AdvanceClocks(detail::World& w) {
    const double now = w.RealNow();
    w.unscaledDelta = now - w.lastFrameReal;
    w.lastFrameReal = now;
    // Only the scaled clock follows timeScale: at 0.5, a frame of 0.1 s adds 0.05 to gameTime and
    // 0.1 to unscaledTime.
    w.delta = w.unscaledDelta * w.timeScale;
    detail::g_stepSeconds = w.delta;
    w.unscaledTime += w.unscaledDelta;
    w.gameTime += w.delta;
    ++w.frame;
}

void RunFixedSteps(detail::World& w) {
    constexpr double kEpsilon = 1e-9;  // 0.02 does not add up exactly in binary
    w.fixedAccumulator += w.delta;
    int steps = 0;
    detail::g_stepSeconds = Time::kFixedStep;
    while (w.fixedAccumulator + kEpsilon >= Time::kFixedStep && steps < kMaxFixedStepsPerFrame) {
        ForEachListed(w.fixedUpdating, detail::Lifecycle::CallFixedUpdate);
        w.fixedAccumulator -= Time::kFixedStep;
        ++steps;
    }
    // The fixed hooks ran with the fixed step as step length; the later phases need the frame's
    // own delta again.
    detail::g_stepSeconds = w.delta;
    if (w.fixedAccumulator + kEpsilon >= Time::kFixedStep) w.fixedAccumulator = 0;  // drop what is too late
}

void RunStarts(detail::World& w) {
    w.starting.Compact();
    // Components enabled by another's start hook start in this same phase.
    for (std::size_t i = 0; i < w.starting.items.size(); ++i)
        if (Component* c = w.starting.items[i]) detail::Lifecycle::CallStart(c);
}

// Destroys the roots of `scene` (of every scene when empty), survivors excepted when asked.
void DestroyRoots(detail::World& w, bool keepSurvivors, std::optional<int> scene) {
    // Works on a copy, because destroying a root changes the list and its hooks may create or
    // destroy others. The check for life below skips a root that an earlier one's hooks have
    // already destroyed.
    std::vector<SceneObject*> roots;
    for (const auto& r : w.roots.Items()) roots.push_back(r.get());
    for (SceneObject* r : roots) {
        if (!r->IsAlive()) continue;
        if (keepSurvivors && detail::Lifecycle::SurvivesSceneLoad(*r)) continue;
        if (scene && detail::Lifecycle::Scene(*r) != *scene) continue;
        Destroy(r);
    }
}

void FreeGraveyard(detail::World& w) {
    while (!w.graveyard.empty()) {
        // The batch is moved out first, so objects that destructors add to the graveyard go into a
        // fresh list, not the one being cleared; the loop then takes those too.
        auto dead = std::move(w.graveyard);
        w.graveyard.clear();
        dead.clear();  // destructors run no hooks, but may free further objects
    }
}

}  // namespace

namespace detail {
// Must be called from inside a catch handler: the bare throw rethrows the exception being handled,
// and with none active it ends the program.
void LogCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            LogException(e.what());
        } catch (...) {
            LogException("unknown exception");
        }
    } catch (...) {
        // Logging itself failed (out of memory); nothing sensible is left to do at a hook boundary.
    }
}

World* CurrentWorld() {
    return g_current ? &g_current->Internals() : nullptr;
}

double World::RealNow() const {
    if (clock == ClockKind::Manual) return manualNow;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace detail

Engine::Engine(ClockKind clock) {
    // Checked before anything is changed, so a refused second engine leaves the running one as it
    // was.
    if (g_current) throw std::logic_error("an engine is already running");
    world_ = std::make_unique<detail::World>();
    world_->clock = clock;
    world_->start = std::chrono::steady_clock::now();
    g_current = this;
}

Engine::~Engine() {
    detail::World& w = *world_;
    // Destroy hooks may create objects; a few rounds catch those, the rest is freed without hooks.
    for (int round = 0; round < 8 && !w.roots.Empty(); ++round) {
        DestroyRoots(w, false, std::nullopt);
        FreeGraveyard(w);
    }
    detail::StopAllRoutineStates(w);
    w.roots.Clear();
    FreeGraveyard(w);
    // Cleared only after the last object is freed, so destroy hooks and destructors still find the
    // engine through Current.
    g_current = nullptr;
    detail::g_stepSeconds = 0;
}

// Keeps a bare pointer without owning it, so the renderer must outlive its use or be replaced by
// nullptr first. It is not tied to an engine and stays set when one ends.
void SetFrameRenderer(IFrameRenderer* renderer) {
    g_renderer = renderer;
}

IFrameRenderer* FrameRenderer() {
    return g_renderer;
}

Engine* Engine::Current() {
    return g_current;
}

ClockKind Engine::Clock() const {
    return world_->clock;
}

void Engine::RunFrame() {
    detail::World& w = *world_;
    if (w.inFrame) {
        LogError("RunFrame: a frame is already running");
        return;
    }
    w.inFrame = true;
    AdvanceClocks(w);
    RunHooks(w, FramePhase::PollIo);
    RunFixedSteps(w);
    RunHooks(w, FramePhase::Input);
    RunStarts(w);
    ForEachListed(w.updating, detail::Lifecycle::CallUpdate);
    // This pass comes after the update hooks and before tweens and late hooks; the call with true
    // below is the separate end-of-frame pass.
    detail::ResumeRoutines(w, false);
    RunHooks(w, FramePhase::Tweens);
    ForEachListed(w.lateUpdating, detail::Lifecycle::CallLateUpdate);
    RunHooks(w, FramePhase::UiRebuild);
    RunHooks(w, FramePhase::Render);
    if (g_renderer) detail::Guarded([] { g_renderer->RenderFrame(); });
    w.inEndOfFrame = true;
    detail::ResumeRoutines(w, true);
    w.inEndOfFrame = false;
    // Freed only now, so an object destroyed earlier in the frame keeps its memory while later
    // phases may still hold a pointer to it.
    FreeGraveyard(w);
    w.inFrame = false;
}

void Engine::AdvanceClock(double seconds) {
    // Written as a negation so that NaN is refused too. Zero is accepted and gives a frame without
    // elapsed time.
    if (world_->clock != ClockKind::Manual || !(seconds >= 0)) {
        LogWarning("AdvanceClock: only a manual clock moves, and only forward");
        return;
    }
    // Calls add up until the next frame: 0.1 and then 0.2 give one frame of 0.3 s.
    world_->manualNow += seconds;
}

// A refused advance does not stop the frame: on a real clock this warns and then runs a normal
// frame.
void Engine::Step(double seconds) {
    AdvanceClock(seconds);
    RunFrame();
}

FrameHookId Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    const FrameHookId id = world_->nextHookId++;
    world_->hooks[PhaseIndex(phase)].push_back(
        std::make_unique<detail::FrameHookEntry>(detail::FrameHookEntry{id, std::move(hook)}));
    return id;
}

bool Engine::RemoveFrameHook(FrameHookId id) {
    for (auto& phase : world_->hooks)
        for (auto& h : phase)
            if (h->id == id && !h->removed) {
                h->removed = true;  // freed before the phase next runs, never while it runs
                return true;
            }
    return false;
}

void Engine::RegisterScene(int index, std::function<void()> build) {
    world_->builders[index] = std::move(build);
}

bool Engine::LoadScene(int index, bool additive) {
    detail::World& w = *world_;
    const auto builder = w.builders.find(index);
    if (builder == w.builders.end() || index < 0) {
        LogError("LoadScene: no scene is registered under index " + std::to_string(index));
        return false;
    }
    // Only additive loads are refused; a plain load of a scene already loaded rebuilds it from
    // scratch.
    if (additive && w.loadedScenes.count(index)) {
        LogError("LoadScene: scene " + std::to_string(index) + " is already loaded");
        return false;
    }
    if (!additive) {
        DestroyRoots(w, true, std::nullopt);
        w.loadedScenes.clear();
        w.activeScene = index;
        w.sceneLoadTime = w.gameTime;
    }
    // Entered before the builder runs, so the builder already sees its own scene as loaded.
    w.loadedScenes.insert(index);
    // A builder may load another scene. If scene 1's builder adds scene 2, the value goes from 1
    // to 2 and back to 1, so the roots that builder makes afterwards still belong to scene 1.
    const int outer = std::exchange(w.buildingScene, index);
    detail::Guarded(builder->second);
    w.buildingScene = outer;
    return true;
}

bool Engine::UnloadScene(int index) {
    detail::World& w = *world_;
    if (!w.loadedScenes.erase(index)) return false;
    DestroyRoots(w, true, index);
    // Another loaded scene takes over as active. When none is left, the index of the unloaded
    // scene stays.
    if (w.activeScene == index && !w.loadedScenes.empty()) w.activeScene = *w.loadedScenes.begin();
    return true;
}

bool Engine::IsSceneLoaded(int index) const {
    return world_->loadedScenes.count(index) > 0;
}

int Engine::ActiveScene() const {
    return world_->activeScene;
}

void Engine::SetApplicationPaused(bool paused) {
    detail::World& w = *world_;
    if (w.paused == paused) return;
    w.paused = paused;
    // Objects and components are all gathered before the first hook runs, since a pause hook may
    // change the tree. One created by a hook misses this change, and one destroyed by a hook is
    // skipped below.
    std::vector<SceneObject*> tree;
    for (const auto& r : w.roots.Items()) detail::Lifecycle::CollectTree(r.get(), tree);
    std::vector<Component*> comps;
    for (SceneObject* o : tree)
        if (o->IsAlive() && o->IsActiveInHierarchy())
            for (Component* c : o->ComponentsSnapshot()) comps.push_back(c);
    for (Component* c : comps)
        if (c->IsAlive() && detail::Lifecycle::Created(*c)) detail::Lifecycle::CallPause(c, paused);
}

bool Engine::IsApplicationPaused() const {
    return world_->paused;
}

}  // namespace platform
