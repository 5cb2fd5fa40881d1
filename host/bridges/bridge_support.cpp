/*
 * Shared helpers for passing service answers to Lua: queueing work for the main thread, calling or
 * holding Lua functions, sending an event once the scripts are ready, and turning values into
 * text. Failures of a Lua call are logged here and not passed on to the caller.
 */
#include "host/bridges/bridge_support.h"

#include <nlohmann/json.hpp>

#include "host/startup/event_processor.h"
#include "platform/core/log.h"

namespace bridge_support {
namespace {

using platform::reflect::Value;

constexpr std::string_view kEventTable = "PGame";
constexpr std::string_view kEventFunction = "OnEvent";

// False as well while there is no script runtime, so it can be polled from start-up on.
bool Ready(std::string_view table) {
    Corvix::IScriptCalls* lua = Corvix::ScriptCalls();
    return lua != nullptr && lua->HasTable(table);
}

bool HasEventFunction() {
    Corvix::IScriptCalls* lua = Corvix::ScriptCalls();
    return lua != nullptr && lua->HasFunction(kEventTable, kEventFunction);
}

// Converts maps and lists recursively. Nil, and any kind not tested here, becomes JSON null.
nlohmann::json JsonOf(const Value& value) {
    if (const auto* map = value.As<Value::Map>()) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : *map) object[key] = JsonOf(item);
        return object;
    }
    if (const auto* list = value.As<Value::List>()) {
        nlohmann::json array = nlohmann::json::array();
        for (const Value& item : *list) array.push_back(JsonOf(item));
        return array;
    }
    if (const auto* b = value.As<bool>()) return *b;
    if (const auto* i = value.As<std::int64_t>()) return *i;
    if (const auto* d = value.As<double>()) return *d;
    if (const auto* s = value.As<std::string>()) return *s;
    return nullptr;
}

}  // namespace

void OnMainThread(std::function<void()> action) {
    Corvix::EventProcessor::QueueEvent(std::move(action));
}

// Logs when there is no queue and lets start-up continue.
void EnsureMainThreadQueue() {
    if (Corvix::EventProcessor::Instance() == nullptr)
        platform::LogError("no main-thread queue: service answers will not reach Lua");
}

void CallLua(const platform::lua::Function& function, std::span<const platform::lua::Value> args,
             std::string_view what) {
    // An empty function is a normal case, a callback nobody set, and is skipped without a log
    // entry.
    if (!function) return;
    platform::lua::CallResult result = function.CallList(args);
    if (!result) platform::LogError(std::string(what) + " failed: " + result.Failure().Text());
}

// The ticket is the next number of a running count. An empty function gets 0 and uses up no
// number.
int HeldFunctions::Hold(platform::lua::Function function) {
    if (!function) return 0;
    held_.emplace(++last_, std::move(function));
    return last_;
}

// A ticket works once: the function is moved out and its entry erased, so a second Take gives an
// empty function.
platform::lua::Function HeldFunctions::Take(int ticket) {
    const auto found = held_.find(ticket);
    if (found == held_.end()) return {};
    platform::lua::Function function = std::move(found->second);
    held_.erase(found);
    return function;
}

// The arguments are taken by value so that they live in the coroutine's frame across the waits;
// the lambda's reference to readyTable points there.
platform::Routine DeliverWhenReady(std::string readyTable, Corvix::ScriptArgs args) {
    co_await platform::Until{[&readyTable] { return Ready(readyTable); }};
    // The table can exist before its event function does, so one more frame is allowed. After that
    // the event is dropped silently.
    if (!HasEventFunction()) {
        co_await platform::NextFrame{};
        if (!HasEventFunction()) co_return;
    }
    if (Corvix::IScriptCalls* lua = Corvix::ScriptCalls()) lua->CallGlobal(kEventTable, kEventFunction, args);
}

// Keeps the length alone: "abcdef" becomes "<redacted, 6 characters>".
std::string Redacted(std::string_view secret) {
    return "<redacted, " + std::to_string(secret.size()) + " characters>";
}

// A top-level string comes out without quotes, true as "True" and nil as empty text. Inside a list
// JSON rules apply, so true and nil give "[true,null]".
std::string TextOf(const Value& value) {
    if (const auto* s = value.As<std::string>()) return *s;
    if (const auto* b = value.As<bool>()) return *b ? "True" : "False";
    if (value.IsNil()) return {};
    return JsonOf(value).dump();
}

}  // namespace bridge_support
