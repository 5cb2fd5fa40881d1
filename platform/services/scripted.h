#pragma once
// What the scripted stand-ins of the outside services share: the record of the calls they received, and
// scripted answers to callbacks and events, delivered inside the call, later, or from another thread.
//
//   ScriptedSignIn google;
//   google.signIns.Next(outcome);                         // the next sign-in is answered inside the call
//   google.signIns.Next(outcome, Delivery::OtherThread);  // ... or from a new thread
//   // with no answer scripted a call is held until the test answers it:
//   google.signIns.Complete(outcome);
//   google.calls.CallsTo("SignIn");                       // what the host asked for, with its arguments
//
// Everything here may be used from any thread. Answers never run while a lock of this header is held, so a
// callback may call into the stand-in again.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/reflect/value.h"

namespace platform::services {

// One call a stand-in received: the SDK operation and its arguments, in the SDK's order.
struct Call {
    std::string operation;
    std::vector<reflect::Value> args;
    friend bool operator==(const Call&, const Call&) = default;
};

class CallLog {
public:
    void Record(std::string operation, std::vector<reflect::Value> args = {});
    // Every call since the last Clear, in order.
    std::vector<Call> Calls() const;
    // The calls of one operation, in order.
    std::vector<Call> CallsTo(std::string_view operation) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// How a scripted answer reaches the host's callback.
enum class Delivery {
    Now,          // on the calling thread: inside the host's call, or inside Complete / Emit
    OtherThread,  // from a new thread, as SDKs that complete on their own threads do
};

// Runs work now or on a new thread; the threads are joined by Join and at destruction.
class DeliveryThreads {
public:
    DeliveryThreads() = default;
    DeliveryThreads(const DeliveryThreads&) = delete;
    DeliveryThreads& operator=(const DeliveryThreads&) = delete;
    ~DeliveryThreads() { Join(); }

    void Run(Delivery delivery, std::function<void()> work);
    // Waits until every thread started so far has ended.
    void Join();

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// The answers of one operation that takes a callback. Answers scripted with Next go to the following calls
// in order; a call that finds none is held until Complete answers it.
template <class R>
class Replies {
public:
    using Callback = std::function<void(R)>;

    // Scripts the answer of the next call that finds none waiting.
    void Next(R reply, Delivery delivery = Delivery::Now) {
        std::lock_guard lock(mutex_);
        scripted_.emplace_back(std::move(reply), delivery);
    }
    // Answers the oldest held call; false when none is held.
    bool Complete(R reply, Delivery delivery = Delivery::Now) {
        Callback callback;
        {
            std::lock_guard lock(mutex_);
            if (held_.empty()) return false;
            callback = std::move(held_.front());
            held_.pop_front();
        }
        Send(std::move(callback), std::move(reply), delivery);
        return true;
    }
    // Calls waiting for an answer.
    std::size_t Held() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Waits for the answers sent from other threads.
    void Join() { threads_.Join(); }

    // For the stand-in: answers `callback` with the next scripted answer, or holds it.
    void Take(Callback callback) {
        std::optional<std::pair<R, Delivery>> next;
        {
            std::lock_guard lock(mutex_);
            if (scripted_.empty()) {
                held_.push_back(std::move(callback));
                return;
            }
            next.emplace(std::move(scripted_.front()));
            scripted_.pop_front();
        }
        Send(std::move(callback), std::move(next->first), next->second);
    }

private:
    void Send(Callback callback, R reply, Delivery delivery) {
        threads_.Run(delivery, [callback = std::move(callback), reply = std::move(reply)]() mutable {
            if (callback) callback(std::move(reply));
        });
    }

    mutable std::mutex mutex_;
    std::deque<std::pair<R, Delivery>> scripted_;
    std::deque<Callback> held_;
    DeliveryThreads threads_;  // last: joined before the queues go
};

// Events a service raises by itself (SDK events). The host sets the handler; stand-ins and tests emit.
template <class E>
class EventSource {
public:
    using Handler = std::function<void(const E&)>;

    // Replaces the handler; an empty one drops later events.
    void SetHandler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    }
    bool HasHandler() const {
        std::lock_guard lock(mutex_);
        return handler_ != nullptr;
    }
    // Hands `event` to the handler; false (dropped) when there is none.
    bool Emit(E event, Delivery delivery = Delivery::Now) {
        std::shared_ptr<const Handler> handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        if (!handler) return false;
        threads_.Run(delivery, [handler, event = std::move(event)] { (*handler)(event); });
        return true;
    }
    void Join() { threads_.Join(); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Handler> handler_;
    DeliveryThreads threads_;
};

}  // namespace platform::services
