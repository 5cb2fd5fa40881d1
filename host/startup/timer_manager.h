#pragma once
// The timer manager, registered as "TimeManager": ticks registered objects on a repeating schedule.

#include <cstdint>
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

// One registered object. The target is an engine object that implements ITimerBehaviour; once it is
// destroyed its entry is skipped (not ticked) until removed.
class TimerInfo {
public:
    template <class T>
    requires std::is_base_of_v<platform::Object, T> && std::is_base_of_v<ITimerBehaviour, T> TimerInfo(
        std::string className, T* target)
        : className(std::move(className)), m_object(target), m_target(target) {}

    // The target, or nullptr once it is destroyed.
    ITimerBehaviour* target() const { return m_object ? m_target : nullptr; }

    std::int64_t tick = 0;  // updates delivered
    bool stop = false;      // paused
    bool deleted = false;   // marked for removal at the end of the next run
    std::string className;  // informational

private:
    platform::Handle<platform::Object> m_object;
    ITimerBehaviour* m_target;
};

class TimerManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<TimerManager>& c);

    float Interval() const { return interval; }
    void SetInterval(float value) { interval = value; }

    // Sets the interval and calls Run now and then every `value` seconds of game time. Earlier schedules
    // stay in force beside the new one.
    void StartTimer(float value);
    // Cancels every schedule.
    void StopTimer();
    // Appends the entry unless it is already registered; a null entry is ignored.
    void AddTimerEvent(std::shared_ptr<TimerInfo> info);
    // Marks a registered entry for removal at the end of the next run.
    void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
    // Pauses a registered entry: runs skip it and its tick stays.
    void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
    // Lets a paused entry tick again.
    void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);
    // Ticks every entry neither paused nor marked (entries added meanwhile included), then removes the
    // marked ones. A target that throws is logged and ends this run; the schedule goes on.
    void Run();

    float interval = 0;
    std::vector<std::shared_ptr<TimerInfo>> objects;

protected:
    // The first frame starts the default schedule.
    void OnStart() override;

private:
    platform::Routine Repeat(float value);
    TimerInfo* Find(const std::shared_ptr<TimerInfo>& info) const;

    std::vector<platform::RoutineHandle> m_schedules;
};

}  // namespace Corvix
