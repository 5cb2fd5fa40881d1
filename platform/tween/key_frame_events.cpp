/*
 * Calls named methods on the components of its owner when a running clock passes the times of its
 * events. AddEvent keeps the list sorted by time, OnUpdate turns each frame into a time interval,
 * and FireBetween passes the events inside it to Fire, which finds the methods through reflection.
 * Receivers run in the middle of an update and may stop playback, so the playing flag is tested
 * again after each event.
 */
#include <algorithm>
#include <array>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"

namespace platform::tween {

// upper_bound places a new event after those of equal time, so events at the same time fire in the
// order they were added.
void KeyFrameEvents::AddEvent(float time, std::string method, int parameter) {
    const auto at = std::upper_bound(events_.begin(), events_.end(), time,
                                     [](float t, const Event& e) { return t < e.time; });
    events_.insert(at, Event{time, std::move(method), parameter});
}

void KeyFrameEvents::Play() {
    time_ = 0;
    playing_ = true;
    fresh_ = true;
}

void KeyFrameEvents::OnEnable() {
    if (playOnEnable) Play();
}

void KeyFrameEvents::Fire(const Event& e) {
    bool received = false;
    const std::array<reflect::Value, 1> args{reflect::Value(e.parameter)};
    for (Component* c : Owner()->ComponentsSnapshot()) {
        if (!c->IsAlive()) continue;
        const reflect::ClassInfo* info = reflect::Registry::FindFor(*c);
        const reflect::MethodInfo* m = info ? info->FindMethod(e.method) : nullptr;
        if (!m || m->isStatic) continue;
        // Set before the call, so a method that fails logs its error without also being reported
        // as missing.
        received = true;
        if (auto r = m->Invoke(c, args); !r)
            LogError("KeyFrameEvents: " + e.method + " failed: " + std::string(r.Error()));
    }
    if (!received)
        LogWarning("KeyFrameEvents: no component of '" + Owner()->Name() + "' has a method " + e.method);
}

// The start is normally excluded so that adjoining frames do not fire an event twice: with steps 0
// to 0.25 and 0.25 to 0.5, an event at 0.25 fires in the first only. includeFrom admits an event
// at the very start.
void KeyFrameEvents::FireBetween(float from, float to, bool includeFrom) {
    // A copy: a receiver may change the event list.
    const std::vector<Event> events = events_;
    for (const Event& e : events) {
        if ((includeFrom ? e.time >= from : e.time > from) && e.time <= to) Fire(e);
        if (!IsAlive() || !playing_) return;
    }
}

void KeyFrameEvents::OnUpdate() {
    if (!playing_) return;
    const float before = time_;
    const bool fresh = fresh_;
    // Cleared before firing, so a receiver that calls Play can set it again for the next update.
    fresh_ = false;
    time_ += float(Time::DeltaTime());
    // A length of zero or less means the clip has no end, and time simply keeps growing.
    if (length <= 0 || time_ < length) {
        FireBetween(before, time_, fresh);
        return;
    }
    FireBetween(before, length, fresh);
    if (!loop) {
        time_ = length;
        playing_ = false;
        return;
    }
    // Each wrap plays the clip's start again; a very long step plays at most one extra pass.
    time_ = std::fmod(time_, length);
    // With length 2, a step from 1.75 to 2.25 first fires the events up to 2, then those from 0 to
    // 0.25. The flag is tested because a receiver in the first part may have stopped playback.
    if (playing_) FireBetween(0, time_, true);
}

void KeyFrameEvents::Describe(reflect::ClassBuilder<KeyFrameEvents>& c) {
    c.Name("Tween.KeyFrameEvents")
        .Field("length", &KeyFrameEvents::length)
        .Field("loop", &KeyFrameEvents::loop)
        .Field("playOnEnable", &KeyFrameEvents::playOnEnable)
        .Method("AddEvent", &KeyFrameEvents::AddEvent)
        .Method("ClearEvents", &KeyFrameEvents::ClearEvents)
        .Method("Play", &KeyFrameEvents::Play)
        .Method("Stop", &KeyFrameEvents::Stop)
        .Property("isPlaying", &KeyFrameEvents::IsPlaying)
        .Property("time", &KeyFrameEvents::CurrentTime);
}

}  // namespace platform::tween
