#pragma once
// The timer manager, registered as "TimeManager": ticks registered objects on a repeating schedule.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/startup/base.h"
#include "platform/core/routine.h"

namespace Corvix {

class ITimerBehaviour {
public:
    virtual ~ITimerBehaviour() = default;
    virtual void TimerUpdate() = 0;
};

// One registered object (scripts see Corvix.TimerInfo). The target is an engine object that implements
// ITimerBehaviour, or, for scripts, a function that stands for its TimerUpdate; once the target is
// destroyed the entry is skipped (not ticked). Whoever makes an entry keeps it: the timer manager only
// refers to it, and drops an entry that is gone.
class TimerInfo final : public platform::Object {
public:
    template <class T>
    requires std::is_base_of_v<platform::Object, T> && std::is_base_of_v<ITimerBehaviour, T> TimerInfo(
        std::string className, T* target)
        : className(std::move(className)), m_object(target), m_target(target) {}
    TimerInfo(std::string className, std::function<void()> update)
        : className(std::move(className)), m_update(std::move(update)) {}

    static void Describe(platform::reflect::ClassBuilder<TimerInfo>& c);

    // Calls the target's TimerUpdate (or the function); false, calling nothing, once the target is gone.
    bool Update();

    std::int64_t tick = 0;  // updates delivered
    bool stop = false;      // paused
    bool deleted = false;   // marked for removal at the end of the next run
    std::string className;  // informational

private:
    platform::Handle<platform::Object> m_object;
    ITimerBehaviour* m_target = nullptr;
    std::function<void()> m_update;
};

class TimerManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<TimerManager>& c);

    float Interval() const { return interval; }
    void SetInterval(float value) { interval = value; }

    // Sets the interval and calls Run now and then every `value` seconds of game time, each run due a
    // whole number of intervals after the first (a late frame delays one run, not the ones after it;
    // runs missed by a long frame are made up at once). Earlier schedules stay in force beside the new one.
    void StartTimer(float value);
    // Cancels every schedule.
    void StopTimer();
    // Appends the entry unless it is already registered; a null entry is ignored.
    void AddTimerEvent(TimerInfo* info);
    // Marks a registered entry for removal at the end of the next run.
    void RemoveTimerEvent(TimerInfo* info);
    // Pauses a registered entry: runs skip it and its tick stays.
    void StopTimerEvent(TimerInfo* info);
    // Lets a paused entry tick again.
    void ResumeTimerEvent(TimerInfo* info);
    // Ticks every entry neither paused nor marked (entries added meanwhile included), then removes the
    // marked ones and those that are gone. A target that throws is logged and ends this run; the schedule
    // goes on.
    void Run();

    float interval = 0;
    std::vector<platform::Handle<TimerInfo>> objects;

protected:
    // The first frame starts the default schedule.
    void OnStart() override;

private:
    platform::Routine Repeat(float value);
    TimerInfo* Find(TimerInfo* info) const;

    std::vector<platform::RoutineHandle> m_schedules;
};

}  // namespace Corvix
