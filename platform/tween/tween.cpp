/*
 * Animates values over time, frame by frame. A factory builds a Tween from one closure that reads
 * the start value and another that writes the eased value; Adopt then gives it to the engine's
 * Runner and returns a handle. Runner::Step starts and advances the tweens, finishes those that
 * reach their end and later drops them. Tweens inside a Sequence stay in the same list but are
 * marked nested, and the sequence drives them instead of Step. Callbacks can create or kill tweens
 * at many points, hence the repeated liveness checks.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/graphic.h"

namespace platform::tween {

// Tweens of one engine. It lives in the closure of that engine's Tweens hook, so tweens end with the
// engine that ran them.
struct Runner {
    std::vector<std::unique_ptr<Tween>> tweens;  // creation order

    void Step();
    static Runner* Current(bool create);
};

namespace {
// Only a weak reference is kept here, so the engine's hook remains the owner. Once the hook is
// gone, lock() yields null and a new Runner can be made for the next engine.
std::weak_ptr<Runner>& CurrentRunner() {
    static std::weak_ptr<Runner> runner;
    return runner;
}

// Takes ownership. Without a running engine the tween is destroyed and the handle returned is
// empty, so callers must check it before chaining.
template <class T>
Handle<T> Adopt(std::unique_ptr<T> tween) {
    Runner* r = Runner::Current(true);
    if (!r) {
        LogError("Tween: no engine is running");
        return {};
    }
    T* raw = tween.get();
    r->tweens.push_back(std::move(tween));
    return Handle<T>(raw);
}

bool NullTarget(const void* target, const char* what) {
    if (target) return false;
    LogError(std::string("Tween: ") + what + " has no target");
    return true;
}
}  // namespace

// With `create` false nothing is installed, which lets KillAll and ActiveCount ask without adding
// a frame hook.
Runner* Runner::Current(bool create) {
    std::shared_ptr<Runner> r = CurrentRunner().lock();
    if (r || !create) return r.get();
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    r = std::make_shared<Runner>();
    CurrentRunner() = r;
    engine->AddFrameHook(FramePhase::Tweens, [r] { r->Step(); });
    return r.get();
}

void Runner::Step() {
    const float dt = float(Time::DeltaTime());
    const std::size_t count = tweens.size();  // tweens made during the step start next frame
    // Uses an index because a callback may add a tween and reallocate the vector. The tween itself
    // stays where it is on the heap, so `t` remains valid.
    for (std::size_t i = 0; i < count; ++i) {
        Tween* t = tweens[i].get();
        if (t->nested_ || !t->IsActive()) continue;
        // The target existed at creation and has since gone, so the tween ends without writing a
        // value or running its completion callback.
        if (t->target_ == nullptr && t->hasTarget_) {
            t->Retire();
            continue;
        }
        bool done;
        // The first step shows time 0 and adds no frame time. With duration 0.5 and frames of
        // 0.25, the steps show 0, 0.5 and 1, ending on the third; a duration of 0 ends on the
        // first.
        if (!t->started_) {
            t->Start();
            done = t->IsAlive() && t->Show(0);
        } else {
            t->elapsed_ += dt;
            done = t->Show(t->elapsed_);
        }
        if (done && t->IsActive()) t->Finish();
    }
    // A finished tween stays readable until the end of the next step; killed ones go at once.
    const std::int64_t frame = Time::FrameCount();
    std::vector<bool> drop(tweens.size());
    for (std::size_t i = 0; i < tweens.size(); ++i) {
        Tween* t = tweens[i].get();
        // A tween that finishes in frame 10 is stamped 10 here, fails the test below in that
        // frame, and is retired in frame 11.
        if (t->complete_ && t->finishedFrame_ < 0) t->finishedFrame_ = frame;
        if (t->IsAlive() && t->complete_ && t->finishedFrame_ < frame && !t->nested_) t->Retire();
    }
    // A nested tween is kept as long as its outermost sequence lives, since the sequence's steps
    // still refer to it. The decision is made for the whole list before compaction, because the
    // parent_ walk reads other tweens that compaction may destroy.
    for (std::size_t i = 0; i < tweens.size(); ++i) {
        const Tween* t = tweens[i].get();
        const Tween* top = t;
        while (top->parent_) top = top->parent_;
        drop[i] = !top->IsAlive();
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tweens.size(); ++i)
        if (!drop[i]) tweens[kept++] = std::move(tweens[i]);
    tweens.resize(kept);
}

// The input is clamped but the result is not: InBack at 0.5 gives about -0.088. The factories
// therefore interpolate unclamped, so that the Back curves can overshoot.
float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    }
    return t;
}

// hasTarget_ remembers whether a target was given, which later separates a tween that never had
// one from a tween whose target has gone. A negative duration becomes 0.
Tween::Tween(Handle<Object> target, float duration, std::function<void()> capture,
             std::function<void(float)> apply)
    : target_(std::move(target)),
      duration_(std::max(0.0f, duration)),
      capture_(std::move(capture)),
      apply_(std::move(apply)),
      hasTarget_(target_ != nullptr) {}

Tween::~Tween() = default;

Tween* Tween::SetEase(Ease ease) {
    ease_ = ease;
    return this;
}

Tween* Tween::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return this;
}

// The start value is read here and not at creation, so a tween waiting in a sequence begins from
// whatever value its target has by then.
void Tween::Start() {
    started_ = true;
    if (capture_) capture_();
}

// Returns whether the end is reached. With a lost target nothing is written but progress still
// counts, so a nested tween cannot hold up its sequence.
bool Tween::Show(float elapsed) {
    const float p = duration_ <= 0 ? 1.0f : std::min(elapsed / duration_, 1.0f);
    if (apply_ && !(hasTarget_ && target_ == nullptr)) apply_(Evaluate(ease_, p));
    return p >= 1;
}

void Tween::Finish() {
    complete_ = true;
    if (!onComplete_) return;
    // Moved out before the call, so the callback runs at most once and may itself set a new one.
    const std::function<void()> callback = std::move(onComplete_);
    try {
        callback();
    } catch (const std::exception& e) {
        LogException(std::string("Tween completion: ") + e.what());
    }
}

void Tween::Retire() {
    MarkDead();
}

// With `complete` the end value is written and the completion callback runs; without it the value
// stays where it is and no callback runs.
void Tween::Kill(bool complete) {
    if (!IsActive()) return;
    if (complete) {
        // The apply closure reads the captured start value, so an unstarted tween must capture it
        // first.
        if (!started_) Start();
        if (IsAlive()) Show(duration_);
        if (IsActive()) Finish();
        return;
    }
    Retire();
}

Sequence::Sequence() : Tween(nullptr, 0, nullptr, nullptr) {}

// Refuses tweens that already run or belong to a sequence, because each may have only one driver.
// Once marked nested, a tween is skipped by Runner::Step.
bool Sequence::Take(Tween* t) {
    if (!t || t == this || t->started_ || t->nested_) {
        LogWarning("Sequence: a tween that is missing, started or already placed cannot be added");
        return false;
    }
    t->nested_ = true;
    t->parent_ = this;
    return true;
}

// Appending A (1 s) and B (2 s) places them at 0 and 1 and makes the duration 3. Joining C (0.5 s)
// then starts it at 1 beside B, and the duration stays 3. A child's duration is read now, so steps
// added to a child sequence later do not shift what follows it.
Sequence* Sequence::Append(Handle<Tween> tween) {
    if (!Take(tween.Get())) return this;
    lastStart_ = duration_;
    steps_.push_back({duration_, tween.Get(), nullptr});
    duration_ += tween->Duration();
    return this;
}

Sequence* Sequence::Join(Handle<Tween> tween) {
    if (!Take(tween.Get())) return this;
    steps_.push_back({lastStart_, tween.Get(), nullptr});
    duration_ = std::max(duration_, lastStart_ + tween->Duration());
    return this;
}

// lastStart_ is left alone, so a Join after a callback or interval still lines up with the last
// appended tween.
Sequence* Sequence::AppendCallback(std::function<void()> callback) {
    steps_.push_back({duration_, nullptr, std::move(callback)});
    return this;
}

Sequence* Sequence::AppendInterval(float seconds) {
    duration_ += std::max(0.0f, seconds);
    return this;
}

void Sequence::Start() {
    started_ = true;
}

// Runs every step that is due, in the order added, and passes children the time since their own
// start: a child placed at 1 is shown 0.25 when elapsed is 1.25. The sequence's own ease is not
// applied; each child uses its own.
bool Sequence::Show(float elapsed) {
    for (Step& s : steps_) {
        if (s.done || s.at > elapsed) continue;
        if (!s.tween) {
            // Marked before the call, because a callback that completes the sequence re-enters
            // Show and must not run again.
            s.done = true;
            if (s.callback) {
                try {
                    s.callback();
                } catch (const std::exception& e) {
                    LogException(std::string("Sequence callback: ") + e.what());
                }
            }
        } else if (!s.tween->IsActive()) {
            s.done = true;  // killed on its own
        } else {
            if (!s.tween->started_) s.tween->Start();
            if (s.tween->Show(elapsed - s.at)) {
                s.done = true;
                s.tween->Finish();
            }
        }
        if (!IsActive()) return false;  // a step killed the sequence
    }
    // The time test keeps a trailing interval running after the last step is done.
    return elapsed >= duration_ &&
           std::all_of(steps_.begin(), steps_.end(), [](const Step& s) { return s.done; });
}

// Both closures share `from`: the first fills it when the tween starts, the second reads it on
// each update.
Handle<Tween> MoveLocal(ui::UiElement* element, Vector3 to, float duration) {
    if (NullTarget(element, "MoveLocal")) return {};
    auto from = std::make_shared<Vector3>();
    Handle<ui::UiElement> e(element);
    return Adopt(std::make_unique<Tween>(
        e, duration, [e, from] { *from = e->LocalPosition(); },
        [e, from, to](float t) { e->SetLocalPosition(Vector3::LerpUnclamped(*from, to, t)); }));
}

Handle<Tween> MoveLocalX(ui::UiElement* element, float to, float duration) {
    if (NullTarget(element, "MoveLocalX")) return {};
    auto from = std::make_shared<float>();
    Handle<ui::UiElement> e(element);
    return Adopt(std::make_unique<Tween>(
        e, duration, [e, from] { *from = e->LocalPosition().x; },
        [e, from, to](float t) {
            // The position is read afresh each time, so changes made to y and z by other code
            // survive.
            Vector3 p = e->LocalPosition();
            p.x = *from + (to - *from) * t;
            e->SetLocalPosition(p);
        }));
}

Handle<Tween> MoveAnchored(ui::UiElement* element, Vector2 to, float duration) {
    if (NullTarget(element, "MoveAnchored")) return {};
    auto from = std::make_shared<Vector2>();
    Handle<ui::UiElement> e(element);
    return Adopt(std::make_unique<Tween>(
        e, duration, [e, from] { *from = e->AnchoredPosition(); },
        [e, from, to](float t) { e->SetAnchoredPosition(Vector2::LerpUnclamped(*from, to, t)); }));
}

Handle<Tween> ScaleLocal(ui::UiElement* element, Vector3 to, float duration) {
    if (NullTarget(element, "ScaleLocal")) return {};
    auto from = std::make_shared<Vector3>();
    Handle<ui::UiElement> e(element);
    return Adopt(std::make_unique<Tween>(
        e, duration, [e, from] { *from = e->LocalScale(); },
        [e, from, to](float t) { e->SetLocalScale(Vector3::LerpUnclamped(*from, to, t)); }));
}

Handle<Tween> ColorTo(ui::Graphic* graphic, Color to, float duration) {
    if (NullTarget(graphic, "ColorTo")) return {};
    auto from = std::make_shared<Color>();
    Handle<ui::Graphic> g(graphic);
    return Adopt(std::make_unique<Tween>(
        g, duration, [g, from] { *from = g->GetColor(); },
        [g, from, to](float t) { g->SetColor(Color::LerpUnclamped(*from, to, t)); }));
}

// Replaces only the alpha of the current colour, so colour changes made during the fade are kept.
Handle<Tween> FadeTo(ui::Graphic* graphic, float alpha, float duration) {
    if (NullTarget(graphic, "FadeTo")) return {};
    auto from = std::make_shared<float>();
    Handle<ui::Graphic> g(graphic);
    return Adopt(std::make_unique<Tween>(
        g, duration, [g, from] { *from = g->GetColor().a; },
        [g, from, alpha](float t) { g->SetColor(g->GetColor().WithAlpha(*from + (alpha - *from) * t)); }));
}

Handle<Tween> FadeTo(ui::CanvasGroup* group, float alpha, float duration) {
    if (NullTarget(group, "FadeTo")) return {};
    Handle<ui::CanvasGroup> g(group);
    // The group is passed as target, so the fade ends with the group and KillAll can find it.
    return FloatTo([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, alpha, duration, group);
}

// Without a target nothing ends the tween early on its own, so whatever the two functions refer to
// must stay valid until it finishes or is killed.
Handle<Tween> FloatTo(std::function<float()> getter, std::function<void(float)> setter, float to,
                      float duration, Object* target) {
    if (!getter || !setter) {
        LogError("Tween: FloatTo needs a getter and a setter");
        return {};
    }
    auto from = std::make_shared<float>();
    return Adopt(std::make_unique<Tween>(
        Handle<Object>(target), duration, [getter, from] { *from = getter(); },
        [setter, from, to](float t) { setter(*from + (to - *from) * t); }));
}

Handle<Sequence> NewSequence() {
    return Adopt(std::make_unique<Sequence>());
}

int KillAll(const Object* target, bool complete) {
    Runner* r = Runner::Current(false);
    if (!r || !target) return 0;
    // Matches are collected first because Kill can run callbacks that add tweens to the list or
    // kill other matches. Each handle is tested again before use, and a tween already ended by
    // such a callback is not counted. Sequences have no target, so only their children can match.
    std::vector<Handle<Tween>> matches;
    for (const auto& t : r->tweens)
        if (t->IsActive() && t->Target().Get() == target) matches.emplace_back(t.get());
    int n = 0;
    for (const Handle<Tween>& h : matches)
        if (h && h->IsActive()) {
            h->Kill(complete);
            ++n;
        }
    return n;
}

// Nested tweens count too: a sequence with two children counts as 3 while all are active.
int ActiveCount() {
    const Runner* r = Runner::Current(false);
    if (!r) return 0;
    return int(
        std::count_if(r->tweens.begin(), r->tweens.end(), [](const auto& t) { return t->IsActive(); }));
}

}  // namespace platform::tween
