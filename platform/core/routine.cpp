/*
 * Drives coroutines as cooperative tasks on the world's scheduler list. StartRoutineState wraps a
 * coroutine in a shared state, lists it and runs it up to its first wait; an await_transform
 * overload records in that state what it waits for, and ResumeRoutines polls the list and resumes
 * what is ready. After a resumption, control comes back to Resume, which frees a finished or
 * stopped frame or leaves it suspended. A parent holds its child's state and the child points
 * back, so a finishing child resumes its parent directly, without polling.
 */
#include "platform/core/routine.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace platform {
namespace detail {
namespace {

// Destroys the frame of a stopped routine once neither it nor the routine it waits for is running; then
// gives its parent the same chance.
void Reap(RoutineState* s) {
    // Example: a child stops its own waiting parent. Both are marked, but the child is executing,
    // so neither is freed; once the child suspends, Resume reaps it and the loop climbs to the
    // parent.
    while (s && s->stopped && s->handle && !s->executing && !(s->child && s->child->handle)) {
        // Cleared before destroy(), so a destructor that stops this routine again cannot free the
        // frame twice.
        auto handle = std::exchange(s->handle, nullptr);
        s->finished = true;
        s->child.reset();
        --Lifecycle::RoutineCount(*s->owner);
        handle.destroy();  // locals' destructors may run any code
        s = s->parent;
    }
}

void Resume(RoutineState* s);

// A routine's body returned (or threw): free its frame and wake the routine waiting for it.
void Complete(RoutineState* s) {
    auto handle = std::exchange(s->handle, nullptr);
    s->finished = true;
    s->child.reset();
    --Lifecycle::RoutineCount(*s->owner);
    handle.destroy();
    RoutineState* parent = s->parent;
    // A child that ends during its own start finds the parent's wait still Running and resumes
    // nothing here; ChildWait::await_suspend lets the parent go on instead.
    if (!parent || parent->wait != WaitKind::Child || parent->child.get() != s) return;
    parent->child.reset();  // the scheduler list still holds this state
    if (parent->stopped)
        Reap(parent);
    else
        Resume(parent);
}

// States stay in the scheduler list (so alive) until they are finished, so a raw pointer is safe here.
void Resume(RoutineState* s) {
    s->wait = WaitKind::Running;
    s->executing = true;
    s->handle.resume();
    // Cleared before the checks below, since Reap skips an executing frame; done() can be asked
    // because final_suspend keeps the frame.
    s->executing = false;
    if (s->handle.done())
        Complete(s);
    else if (s->stopped)
        Reap(s);
}

bool Ready(World& w, RoutineState& s, bool endOfFrame) {
    // A wait begun in frame 10's end-of-frame pass carries frame 11, so the pass still under way
    // skips it.
    if (endOfFrame) return s.wait == WaitKind::EndOfFrame && w.frame >= s.frame;
    if (s.frame >= w.frame) return false;  // never resume in the frame that suspended it
    switch (s.wait) {
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameTime:
            return w.gameTime >= s.until;
        case WaitKind::RealTime:
            return w.RealNow() >= s.until;
        case WaitKind::Condition:
            return s.condition();
        case WaitKind::Running:
        case WaitKind::EndOfFrame:
        case WaitKind::Child:
            return false;
    }
    return false;
}

RoutineState& Suspend(RoutineState* s, WaitKind kind) {
    World* w = CurrentWorld();
    s->wait = kind;
    s->frame = w ? w->frame : 0;
    return *s;
}

}  // namespace

std::shared_ptr<RoutineState> StartRoutineState(Component* owner, std::coroutine_handle<RoutinePromise> h,
                                                RoutineState* parent) {
    World* w = CurrentWorld();
    auto s = std::make_shared<RoutineState>();
    s->handle = h;
    s->owner = owner;
    s->parent = parent;
    h.promise().state = s.get();
    ++Lifecycle::RoutineCount(*owner);
    w->routines.push_back(s);
    if (parent) parent->child = s;  // set first, so stopping the parent while the child runs reaches it
    Resume(s.get());
    return s;
}

void StopRoutine(RoutineState* s) {
    if (!s || s->stopped || s->finished) return;
    // Marked before the child is stopped: reaping the child can then climb up and free this frame
    // too, and the Reap below finds no handle left.
    s->stopped = true;
    if (s->child) StopRoutine(s->child.get());
    Reap(s);
}

void StopRoutinesOf(const Component* owner) {
    World* w = CurrentWorld();
    if (!w) return;
    // An index survives growth of the list when a destructor starts another routine; children are
    // skipped because stopping their parent reaches them.
    for (std::size_t i = 0; i < w->routines.size(); ++i) {
        RoutineState* s = w->routines[i].get();
        if (s->owner == owner && !s->parent) StopRoutine(s);
    }
}

void StopAllRoutineStates(World& w) {
    for (std::size_t i = 0; i < w.routines.size(); ++i)
        if (!w.routines[i]->parent) StopRoutine(w.routines[i].get());
    w.routines.clear();
}

void ResumeRoutines(World& w, bool endOfFrame) {
    // Finished states are dropped here, not where they end, because Complete and Reap still use
    // raw pointers to them.
    std::erase_if(w.routines, [](const auto& s) { return s->finished; });
    const std::size_t count = w.routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineState* s = w.routines[i].get();
        if (s->finished || s->stopped || s->executing) continue;
        bool ready = false;
        try {
            ready = Ready(w, *s, endOfFrame);
        } catch (...) {
            LogCurrentException();
            StopRoutine(s);
            continue;
        }
        if (ready) Resume(s);
    }
}

RoutineWait RoutinePromise::await_transform(NextFrame) noexcept {
    Suspend(state, WaitKind::NextFrame);
    return {};
}

RoutineWait RoutinePromise::await_transform(EndOfFrame) noexcept {
    World* w = CurrentWorld();
    Suspend(state, WaitKind::EndOfFrame).frame = w && w->inEndOfFrame ? w->frame + 1 : state->frame;
    return {};
}

RoutineWait RoutinePromise::await_transform(Seconds wait) noexcept {
    World* w = CurrentWorld();
    // Counted from the game time at this wait, so overshoot adds up: 0.5 from 12.0 aims at 12.5;
    // resumed at 12.6, the next one aims at 13.1.
    Suspend(state, WaitKind::GameTime).until = (w ? w->gameTime : 0) + wait.seconds;
    return {};
}

RoutineWait RoutinePromise::await_transform(RealSeconds wait) noexcept {
    World* w = CurrentWorld();
    Suspend(state, WaitKind::RealTime).until = (w ? w->RealNow() : 0) + wait.seconds;
    return {};
}

RoutineWait RoutinePromise::await_transform(Until wait) {
    // This first call runs inside the body, so what it throws surfaces at the co_await; a throw
    // from a later poll makes ResumeRoutines stop the routine.
    if (!wait.done || wait.done()) return {true};
    Suspend(state, WaitKind::Condition).condition = std::move(wait.done);
    return {};
}

RoutineWait RoutinePromise::await_transform(While wait) {
    if (!wait.keepWaiting || !wait.keepWaiting()) return {true};
    Suspend(state, WaitKind::Condition).condition = [keep = std::move(wait.keepWaiting)] { return !keep(); };
    return {};
}

ChildWait RoutinePromise::await_transform(Routine child) noexcept {
    return ChildWait{state, child.Release()};
}

bool ChildWait::await_suspend(std::coroutine_handle<>) {
    if (!child) return false;
    auto typed = std::coroutine_handle<RoutinePromise>::from_address(child.address());
    auto s = StartRoutineState(parent->owner, typed, parent);
    if (parent->stopped) return true;  // stopped meanwhile: suspend so the frame can be reclaimed
    if (s->finished) {
        parent->child.reset();
        return false;
    }
    parent->wait = WaitKind::Child;
    return true;
}

Routine RoutinePromise::get_return_object() noexcept {
    return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

// The coroutine then reaches its final suspend point, so Complete treats a throw like a return and
// a waiting parent is resumed.
void RoutinePromise::unhandled_exception() noexcept {
    LogCurrentException();
}

}  // namespace detail

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

bool RoutineHandle::IsRunning() const {
    return state_ && !state_->finished && !state_->stopped;
}

void RoutineHandle::Stop() {
    if (state_) detail::StopRoutine(state_.get());
}

}  // namespace platform
