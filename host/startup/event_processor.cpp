/*
 * Hands actions from any thread to the thread that runs the per-frame update. QueueEvent appends
 * to a locked queue and lowers an atomic "nothing queued" flag; OnUpdate tests that flag, moves
 * the batch to a second queue under the lock and runs it unlocked. The queues are static, so
 * actions queued before Instance has created the component wait there for its first update.
 */
#include "host/startup/event_processor.h"

#include <exception>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace Corvix {
namespace {
platform::Handle<EventProcessor> g_instance;

// Called inside a catch block: logs the failure being handled with the current stack.
void LogActionFailure() {
    std::string text = "EventProcessor action failed";
    try {
        // A bare throw rethrows the exception in flight; with none in flight it would end the
        // process through std::terminate.
        throw;
    } catch (const std::exception& e) {
        text += std::string(": ") + e.what();
    } catch (...) {
    }
    platform::LogStream::Write(platform::LogType::Exception, text, platform::CaptureStackTrace());
}
}  // namespace

EventProcessor* EventProcessor::Instance() {
    if (auto* processor = g_instance.Get()) return processor;
    if (platform::Engine::Current() == nullptr) return nullptr;
    auto* holder = platform::SceneObject::Create("EventProcessor");
    if (holder == nullptr) return nullptr;
    holder->MarkSurviveSceneLoad();
    g_instance = holder->AddComponent<EventProcessor>();
    return g_instance.Get();
}

void EventProcessor::QueueEvent(Action action) {
    if (!action) return;
    std::lock_guard lock(m_queueLock);
    m_queuedEvents.push_back(std::move(action));
    // Stored while the lock is held, so it cannot land between OnUpdate's clear and its store of
    // true, which would hide this action.
    noActionQueueToExecuteUpdateFunc.store(false, std::memory_order_release);
}

void EventProcessor::OnUpdate() {
    if (noActionQueueToExecuteUpdateFunc.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(m_queueLock);
        // Moving the batch out lets an action call QueueEvent without deadlocking on the
        // non-recursive mutex.
        for (auto& action : m_queuedEvents) m_executingEvents.push_back(std::move(action));
        m_queuedEvents.clear();
        noActionQueueToExecuteUpdateFunc.store(true, std::memory_order_release);
    }
    while (!m_executingEvents.empty()) {
        // Taken off the queue before the call, so an action that throws is not run again.
        Action action = std::move(m_executingEvents.front());
        m_executingEvents.pop_front();
        try {
            action();
        } catch (...) {
            LogActionFailure();
        }
    }
}

}  // namespace Corvix
