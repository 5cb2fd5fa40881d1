/*
 * Runs registered entries from coroutine schedules and lets callers add, pause or drop them, even
 * from inside a run. OnStart hands the default interval to StartTimer, which starts a Repeat
 * routine; Repeat calls Run, waits for the next due time and loops. Run walks objects, the list
 * that the event methods search through Find. Removing an entry only marks it, and erasing waits
 * until the walk is over, so a callback that removes entries does not shift the positions still to
 * be visited.
 */
#include "host/startup/timer_manager.h"

#include <algorithm>
#include <exception>

#include "host/startup/app_const.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

namespace Corvix {

bool TimerInfo::Update() {
    if (m_update) {
        m_update();
        return true;
    }
    // m_target is a raw pointer that is good only while the handle m_object still holds, so the
    // handle is tested first.
    if (!m_object) return false;
    m_target->TimerUpdate();
    return true;
}

void TimerInfo::Describe(platform::reflect::ClassBuilder<TimerInfo>& c) {
    c.Name("Corvix.TimerInfo")
        .Constructor<std::string, std::function<void()>>()
        .Field("tick", &TimerInfo::tick)
        .Field("stop", &TimerInfo::stop)
        .Field("delete", &TimerInfo::deleted)
        .Field("className", &TimerInfo::className);
}

void TimerManager::Describe(platform::reflect::ClassBuilder<TimerManager>& c) {
    c.Name("Corvix.TimerManager")
        .Base<Manager>()
        .Property("Interval", &TimerManager::Interval, &TimerManager::SetInterval)
        .Method("StartTimer", &TimerManager::StartTimer)
        .Method("StopTimer", &TimerManager::StopTimer)
        .Method("AddTimerEvent", &TimerManager::AddTimerEvent)
        .Method("RemoveTimerEvent", &TimerManager::RemoveTimerEvent)
        .Method("StopTimerEvent", &TimerManager::StopTimerEvent)
        .Method("ResumeTimerEvent", &TimerManager::ResumeTimerEvent)
        .Method("Run", &TimerManager::Run);
}

void TimerManager::OnStart() {
    StartTimer(float(AppConst::TimerInterval));
}

void TimerManager::StartTimer(float value) {
    interval = value;
    // Handles of ended routines would otherwise pile up with each start; running schedules are
    // kept.
    std::erase_if(m_schedules, [](const platform::RoutineHandle& h) { return !h.IsRunning(); });
    m_schedules.push_back(StartRoutine(Repeat(value)));
}

void TimerManager::StopTimer() {
    for (auto& schedule : m_schedules) schedule.Stop();
    m_schedules.clear();
}

platform::Routine TimerManager::Repeat(float value) {
    // Each run is due on the schedule, not an interval after the run before it, so late frames do not
    // add up.
    double due = platform::Time::GameTime();
    for (;;) {
        // An exception leaving Run would end this coroutine and with it the schedule.
        try {
            Run();
        } catch (const std::exception& e) {
            platform::LogStream::Write(platform::LogType::Exception,
                                       std::string("TimerManager.Run: ") + e.what(),
                                       platform::CaptureStackTrace());
        }
        if (value <= 0) {
            co_await platform::NextFrame{};
            continue;
        }
        // With value 0.5 and a start at 10.0 the due times are 10.5, 11.0, 11.5; a run made late
        // at 10.7 is still followed by one due at 11.0.
        due += value;
        co_await platform::Until{[due] { return platform::Time::GameTime() >= due; }};
    }
}

TimerInfo* TimerManager::Find(TimerInfo* info) const {
    if (!info) return nullptr;
    const auto it = std::find(objects.begin(), objects.end(), platform::Handle<TimerInfo>(info));
    return it != objects.end() ? info : nullptr;
}

void TimerManager::AddTimerEvent(TimerInfo* info) {
    if (info && !Find(info)) objects.emplace_back(info);
}

void TimerManager::RemoveTimerEvent(TimerInfo* info) {
    if (auto* entry = Find(info)) entry->deleted = true;
}

void TimerManager::StopTimerEvent(TimerInfo* info) {
    if (auto* entry = Find(info)) entry->stop = true;
}

void TimerManager::ResumeTimerEvent(TimerInfo* info) {
    if (auto* entry = Find(info)) entry->stop = false;
}

void TimerManager::Run() {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const platform::Handle<TimerInfo> entry = objects[i];  // the list may grow during the update
        if (!entry || entry->deleted || entry->stop) continue;
        // The update may destroy the entry itself, so the handle is tested again before tick is
        // touched.
        if (entry->Update() && entry) ++entry->tick;
    }
    // Backwards, because an erase shifts only the entries behind it, which were already checked.
    for (std::size_t i = objects.size(); i-- > 0;)
        if (!objects[i] || objects[i]->deleted) objects.erase(objects.begin() + std::ptrdiff_t(i));
}

}  // namespace Corvix
