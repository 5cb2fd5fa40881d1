#pragma once
// Listener lists that controls raise (a click, a scroll position change, the end of an edit).

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

template <class... A>
class Signal final : public Object {
public:
    using Listener = std::function<void(A...)>;
    using ListenerId = std::uint64_t;

    // Adds a listener (an empty one is ignored and answers 0); listeners run in the order added.
    ListenerId AddListener(Listener listener) {
        if (!listener) return 0;
        listeners_.emplace_back(++lastId_, std::move(listener));
        return lastId_;
    }
    void RemoveListener(ListenerId id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int ListenerCount() const { return int(listeners_.size()); }
    // Calls every listener present when the call began; one that throws is logged and the rest still run.
    void Invoke(A... args) const {
        const auto snapshot = listeners_;
        for (const auto& [id, listener] : snapshot) {
            try {
                listener(args...);
            } catch (const std::exception& e) {
                LogException(std::string("Event listener: ") + e.what());
            }
        }
    }

    static void Describe(reflect::ClassBuilder<Signal>& c);

private:
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    ListenerId lastId_ = 0;
};

using ClickSignal = Signal<>;
using Vector2Signal = Signal<Vector2>;
using TextSignal = Signal<std::string>;
template <>
void ClickSignal::Describe(reflect::ClassBuilder<ClickSignal>& c);
template <>
void Vector2Signal::Describe(reflect::ClassBuilder<Vector2Signal>& c);
template <>
void TextSignal::Describe(reflect::ClassBuilder<TextSignal>& c);

}  // namespace platform::ui
