/*
 * Implements the locked call log and the threads that carry scripted answers. Work either runs on
 * the caller's thread or gets a new thread, which is kept until Join collects it.
 */
#include "platform/services/scripted.h"

namespace platform::services {

void CallLog::Record(std::string operation, std::vector<reflect::Value> args) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(operation), std::move(args)});
}

std::vector<Call> CallLog::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> CallLog::CallsTo(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const Call& call : calls_)
        if (call.operation == operation) out.push_back(call);
    return out;
}

void CallLog::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void DeliveryThreads::Run(Delivery delivery, std::function<void()> work) {
    if (delivery == Delivery::Now) {
        // Runs before the mutex is taken, so the work may itself call Run.
        work();
        return;
    }
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
}

void DeliveryThreads::Join() {
    // A delivery may start another one; keep joining until none is left.
    for (;;) {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex_);
            // Taking the threads out under the lock and joining them outside it lets a running
            // delivery call Run, which needs the same mutex, without a deadlock.
            running.swap(threads_);
        }
        if (running.empty()) return;
        for (std::thread& thread : running) thread.join();
    }
}

}  // namespace platform::services
