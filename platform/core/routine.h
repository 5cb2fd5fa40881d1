#pragma once
// Routines: work that spans frames, written as a straight-line C++20 coroutine owned by a component.
//
//   Routine Blink(Handle<SceneObject> target) {
//       for (int i = 0; i < 3; ++i) {
//           target->SetActive(false);
//           co_await Seconds{0.5};
//           target->SetActive(true);
//           co_await NextFrame{};
//       }
//   }
//   RoutineHandle h = component->StartRoutine(Blink(obj));
//
// Starting runs the body synchronously up to its first wait. Waiting routines resume on the main thread,
// in the frame's routine phase (after the per-frame hooks) or, for EndOfFrame, at the very end of the
// frame. A routine ends when its body returns, when it is stopped, when its owner component is destroyed
// or when the engine shuts down; stopping destroys the coroutine frame, so locals' destructors run.
// An exception escaping the body is logged as an Exception line and ends that routine only.
//
// Anything with `bool IsDone() const` can be awaited directly (by reference, pointer or Handle<T>); the
// routine resumes in the first routine phase in which IsDone() answers true (a destroyed Handle target
// counts as done). Other libraries make their operations awaitable by giving them IsDone().

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/core/object.h"

namespace platform {

// Resumes in the next frame's routine phase.
struct NextFrame {};
// Resumes at the end of the current frame (after rendering), or of the next one when already there.
struct EndOfFrame {};
// Resumes in the first later frame whose game time (scaled) is at least `seconds` past the wait's start.
// Seconds{0} waits exactly one frame.
struct Seconds {
    double seconds = 0;
};
// Same as Seconds, measured on the real (unscaled, start-up) clock.
struct RealSeconds {
    double seconds = 0;
};
// Continues at once when `done()` already answers true, else resumes in the first routine phase in which
// it does. An empty function counts as true.
struct Until {
    std::function<bool()> done;
};
// Continues at once when `keepWaiting()` answers false, else resumes in the first routine phase in which
// it does. An empty function counts as false.
struct While {
    std::function<bool()> keepWaiting;
};

// Types whose completion a routine can wait for.
template <class T>
concept Waitable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

class Routine;

namespace detail {
struct RoutineState;

// The awaiter every wait turns into; `ready` skips the suspension.
struct RoutineWait {
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Waiting for another routine: starts it as a child and resumes when it ends.
struct ChildWait {
    RoutineState* parent;
    std::coroutine_handle<> child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<>);
    void await_resume() const noexcept {}
};

struct RoutinePromise {
    RoutineState* state = nullptr;  // set when the routine starts

    Routine get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    RoutineWait await_transform(NextFrame) noexcept;
    RoutineWait await_transform(EndOfFrame) noexcept;
    RoutineWait await_transform(Seconds wait) noexcept;
    RoutineWait await_transform(RealSeconds wait) noexcept;
    RoutineWait await_transform(Until wait);
    RoutineWait await_transform(While wait);
    ChildWait await_transform(Routine child) noexcept;

    template <Waitable T>
    RoutineWait await_transform(const T& waitable) {
        return await_transform(Until{[&waitable] { return bool(waitable.IsDone()); }});
    }
    template <Waitable T>
    RoutineWait await_transform(T* waitable) {
        return await_transform(Until{[waitable] { return !waitable || bool(waitable->IsDone()); }});
    }
    template <Waitable T>
    RoutineWait await_transform(Handle<T> waitable) {
        return await_transform(Until{[waitable] { return !waitable || bool(waitable->IsDone()); }});
    }
};
}  // namespace detail

// The return type of a routine body. Holds the not-yet-started coroutine; starting it hands it over.
class Routine {
public:
    using promise_type = detail::RoutinePromise;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    // A routine that was never started is discarded without running.
    ~Routine();

private:
    friend struct detail::RoutinePromise;
    friend class Component;
    explicit Routine(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> Release() { return std::exchange(handle_, nullptr); }

    std::coroutine_handle<promise_type> handle_;
};

// Refers to a started routine. Copies refer to the same routine.
class RoutineHandle {
public:
    RoutineHandle() = default;
    // True until the routine ends (returned, stopped, owner destroyed, engine shut down).
    bool IsRunning() const;
    // Ends the routine (and the routine it is waiting for, if any) now; its frame is destroyed at once,
    // or as soon as it suspends when it is the one running. Does nothing when it is not running.
    void Stop();

private:
    friend class Component;
    explicit RoutineHandle(std::shared_ptr<detail::RoutineState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::RoutineState> state_;
};

// A started routine as a script holds it ("Engine.Routine"): it can ask whether the routine still runs
// and stop it. Holding it does not keep the routine alive, nor does dropping it stop the routine.
class RoutineRef final : public Object {
public:
    explicit RoutineRef(RoutineHandle handle) : handle_(std::move(handle)) {}
    static void Describe(reflect::ClassBuilder<RoutineRef>& c);
    bool IsRunning() const { return handle_.IsRunning(); }
    void Stop() { handle_.Stop(); }

private:
    RoutineHandle handle_;
};

}  // namespace platform
