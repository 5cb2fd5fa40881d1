#pragma once
// The engine: owns the scene, the clocks, the routines and the frame loop. One engine per process at a
// time; everything in platform/core reaches it through Engine::Current().
//
// One frame, in order: clocks advance; PollIo hooks (web and socket I/O); fixed steps (0.02 s each, at
// most kMaxFixedStepsPerFrame, the rest of a long frame is dropped); Input hooks; start hooks; per-frame
// hooks; routines waiting for a frame, a time or a condition; Tweens hooks; late hooks; UiRebuild hooks;
// Render hooks; the frame renderer, when one is set (frame_renderer.h); end-of-frame routines; memory of
// destroyed objects is reclaimed.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

enum class ClockKind {
    Real,    // frame steps follow the monotonic clock
    Manual,  // time moves only through AdvanceClock / Step (tests and batch runs)
};

// The points of the frame that later layers fill in.
enum class FramePhase { PollIo, Input, Tweens, UiRebuild, Render };

using FrameHookId = std::uint64_t;

inline constexpr int kMaxFixedStepsPerFrame = 8;

namespace detail {
struct World;
}

class Engine {
public:
    // Makes this the current engine. Creating a second engine while one exists is a programming error
    // and throws std::logic_error. The start scene (build index 0) counts as loaded and active.
    explicit Engine(ClockKind clock = ClockKind::Real);
    // Destroys every object (their disable and destroy hooks run), ends every routine, and clears Current.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine; nullptr when none ("the application is not running").
    static Engine* Current();

    ClockKind Clock() const;
    // Runs one frame. Calling it from inside a frame is refused with an error line.
    void RunFrame();
    // Manual clock: moves time forward by `seconds` (>= 0) for the next frame. Ignored, with a warning,
    // on the real clock or for negative values.
    void AdvanceClock(double seconds);
    // Manual clock: AdvanceClock(seconds) then RunFrame().
    void Step(double seconds);

    // Runs `hook` at `phase` of every frame, in order of addition. A throwing hook is logged as an
    // Exception line and the frame goes on. Returns an id for RemoveFrameHook (never 0).
    FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    // Removes a hook (also from inside a hook); false when the id is unknown.
    bool RemoveFrameHook(FrameHookId id);

    // Scenes by build index. A builder creates the scene's root objects.
    void RegisterScene(int index, std::function<void()> build);
    // Builds the registered scene. Non-additive: first destroys every root not marked to survive scene
    // loads, unloads every scene, and resets the time since scene load; the new scene becomes active.
    // Returns false (and logs) when no builder is registered for the index, or when an additive load
    // names a scene that is already loaded.
    bool LoadScene(int index, bool additive = false);
    // Destroys the scene's root objects (survivors excepted); false when the scene is not loaded.
    bool UnloadScene(int index);
    bool IsSceneLoaded(int index) const;
    // The scene new root objects go to (outside a builder).
    int ActiveScene() const;

    // Delivers OnPause(paused) to every created component on an active object, once per change.
    void SetApplicationPaused(bool paused);
    bool IsApplicationPaused() const;

    // Internal state of the core library (not for other libraries).
    detail::World& Internals() { return *world_; }

private:
    std::unique_ptr<detail::World> world_;
};

}  // namespace platform
