#include "host/startup/timer_manager.h"

#include <algorithm>
#include <exception>

#include "host/startup/app_const.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace Corvix {

void TimerManager::Describe(platform::reflect::ClassBuilder<TimerManager>& c) {
    c.Name("Corvix.TimerManager")
        .Base<Manager>()
        .Property("Interval", &TimerManager::Interval, &TimerManager::SetInterval)
        .Method("StartTimer", &TimerManager::StartTimer)
        .Method("StopTimer", &TimerManager::StopTimer);
}

void TimerManager::OnStart() {
    StartTimer(float(AppConst::TimerInterval));
}

void TimerManager::StartTimer(float value) {
    interval = value;
    std::erase_if(m_schedules, [](const platform::RoutineHandle& h) { return !h.IsRunning(); });
    m_schedules.push_back(StartRoutine(Repeat(value)));
}

void TimerManager::StopTimer() {
    for (auto& schedule : m_schedules) schedule.Stop();
    m_schedules.clear();
}

platform::Routine TimerManager::Repeat(float value) {
    for (;;) {
        try {
            Run();
        } catch (const std::exception& e) {
            platform::LogStream::Write(platform::LogType::Exception,
                                       std::string("TimerManager.Run: ") + e.what(),
                                       platform::CaptureStackTrace());
        }
        co_await platform::Seconds{value};
    }
}

TimerInfo* TimerManager::Find(const std::shared_ptr<TimerInfo>& info) const {
    const auto it = std::find(objects.begin(), objects.end(), info);
    return it != objects.end() && info ? info.get() : nullptr;
}

void TimerManager::AddTimerEvent(std::shared_ptr<TimerInfo> info) {
    if (info && !Find(info)) objects.push_back(std::move(info));
}

void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (auto* entry = Find(info)) entry->deleted = true;
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (auto* entry = Find(info)) entry->stop = true;
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (auto* entry = Find(info)) entry->stop = false;
}

void TimerManager::Run() {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::shared_ptr<TimerInfo> entry = objects[i];  // the list may grow during the update
        if (entry->deleted || entry->stop) continue;
        ITimerBehaviour* target = entry->target();
        if (target == nullptr) continue;
        target->TimerUpdate();
        ++entry->tick;
    }
    for (std::size_t i = objects.size(); i-- > 0;)
        if (objects[i]->deleted) objects.erase(objects.begin() + std::ptrdiff_t(i));
}

}  // namespace Corvix
