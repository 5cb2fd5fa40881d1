#pragma once
// Tweens: values moved over game time with an easing, sequences of them, and key-frame events.
//
// Tweens advance in the Tweens phase of each frame (after the per-frame hooks), in creation order. A
// tween starts playing in the first Tweens phase after its creation: only then does it read its start
// value, and that frame shows it at its start (progress 0); from the next frame it advances by the
// frame's game step. A zero-length tween completes in the frame it starts. A tween whose target is
// destroyed is killed without completing. Completion callbacks run after the final value is applied.
// Without a running engine nothing can be created: the factories answer an empty handle and log.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {
class Graphic;
class UiElement;
class CanvasGroup;
}  // namespace platform::ui

namespace platform::tween {

// Easings map progress 0..1 to 0..1 (the back family overshoots). The default is OutQuad.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack
};
inline constexpr Ease kDefaultEase = Ease::OutQuad;
float Evaluate(Ease ease, float t);

class Sequence;

class Tween : public Object {
public:
    // Capture reads the start values; apply shows eased progress 0..1.
    Tween(Handle<Object> target, float duration, std::function<void()> capture,
          std::function<void(float)> apply);
    ~Tween() override;

    Tween* SetEase(Ease ease);
    // Replaces the completion callback.
    Tween* OnComplete(std::function<void()> callback);
    Ease GetEase() const { return ease_; }
    float Duration() const { return duration_; }
    // Not killed and not complete. A killed tween's handles read empty at once; a completed one stays
    // readable (IsComplete) until the end of the next Tweens phase.
    bool IsActive() const { return IsAlive() && !complete_; }
    bool IsComplete() const { return complete_; }
    bool IsPlaying() const { return started_ && IsActive(); }
    // Stops the tween. With `complete`, it first jumps to its end and runs its completion callback (a
    // sequence runs every remaining step in order). Nothing for a tween already over.
    void Kill(bool complete = false);
    Handle<Object> Target() const { return target_; }

    static void Describe(reflect::ClassBuilder<Tween>& c);

protected:
    friend class Sequence;
    friend struct Runner;
    // Reads the start values (once).
    virtual void Start();
    // Shows the tween at `elapsed` seconds from its start; true once it reached the end.
    virtual bool Show(float elapsed);
    void Finish();  // marks complete and calls back
    void Retire();  // marks the tween dead (memory kept until the runner drops it)

    Handle<Object> target_;
    float duration_;
    float elapsed_ = 0;
    Ease ease_ = kDefaultEase;
    std::function<void()> capture_;
    std::function<void(float)> apply_;
    std::function<void()> onComplete_;
    bool started_ = false;
    bool complete_ = false;
    bool nested_ = false;      // driven by a sequence, not advanced on its own
    bool hasTarget_ = false;   // a target was given (so its destruction ends the tween)
    Tween* parent_ = nullptr;  // the sequence driving it
    std::int64_t finishedFrame_ = -1;
};

// Steps that run one after another (append) or together with the previous step (join), callbacks at a
// point of the timeline, and pauses. A tween put into a sequence is driven by it alone.
class Sequence final : public Tween {
public:
    Sequence();
    // Adds a tween after everything so far; ignored for an empty handle, a started tween or one already
    // in a sequence.
    Sequence* Append(Handle<Tween> tween);
    // Adds a tween that starts with the previous appended step.
    Sequence* Join(Handle<Tween> tween);
    // Calls `callback` once the timeline reaches the end of everything so far.
    Sequence* AppendCallback(std::function<void()> callback);
    // Leaves `seconds` of nothing after everything so far.
    Sequence* AppendInterval(float seconds);

    static void Describe(reflect::ClassBuilder<Sequence>& c);

protected:
    void Start() override;
    bool Show(float elapsed) override;

private:
    struct Step {
        float at;
        Tween* tween;  // null for a callback
        std::function<void()> callback;
        bool done = false;
    };
    bool Take(Tween* t);

    std::vector<Step> steps_;
    float lastStart_ = 0;
};

// Factories. Each returns the new tween, or an empty handle (and a log line) for a null target or when
// no engine runs.
Handle<Tween> MoveLocal(ui::UiElement* element, Vector3 to, float duration);
Handle<Tween> MoveLocalX(ui::UiElement* element, float to, float duration);
Handle<Tween> MoveAnchored(ui::UiElement* element, Vector2 to, float duration);
Handle<Tween> ScaleLocal(ui::UiElement* element, Vector3 to, float duration);
Handle<Tween> ColorTo(ui::Graphic* graphic, Color to, float duration);
Handle<Tween> FadeTo(ui::Graphic* graphic, float alpha, float duration);
Handle<Tween> FadeTo(ui::CanvasGroup* group, float alpha, float duration);
// Any float: read through `getter` at start, written through `setter`. `target`, when given, ties the
// tween to that object (kill-by-target, killed when it is destroyed).
Handle<Tween> FloatTo(std::function<float()> getter, std::function<void(float)> setter, float to,
                      float duration, Object* target = nullptr);
Handle<Sequence> NewSequence();
// Kills every tween (sequences included) whose target is `target`; answers how many.
int KillAll(const Object* target, bool complete = false);
// Tweens currently alive (for diagnostics).
int ActiveCount();

// An animation clip's events: at given times of the clip, a named method of the components on the same
// object is called with an integer. The clip plays on game time in the per-frame step; events whose
// time falls in (previous time, current time] fire, in time order (time 0 fires on the first step).
class KeyFrameEvents : public Component {
public:
    struct Event {
        float time;
        std::string method;
        int parameter;
    };
    float length = 1;  // seconds
    bool loop = false;
    bool playOnEnable = true;

    // Adds an event; events at the same time fire in the order added.
    void AddEvent(float time, std::string method, int parameter);
    void ClearEvents() { events_.clear(); }
    // Restarts the clip from 0.
    void Play();
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    float CurrentTime() const { return time_; }

    static void Describe(reflect::ClassBuilder<KeyFrameEvents>& c);

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    // Calls the method on each component of the owner that has it registered; logs when none does.
    void Fire(const Event& e);
    void FireBetween(float from, float to, bool includeFrom);

    std::vector<Event> events_;  // sorted by time
    float time_ = 0;
    bool playing_ = false;
    bool fresh_ = false;  // the next step fires events at time 0 too
};

// Registers the tween classes; calling it again does nothing.
void RegisterClasses();

}  // namespace platform::tween
