/*
 * Turns widget callbacks into text entries stamped with the game time, which tests read back as
 * one joined string or as the times of one entry.
 */
#include "tests/host/widgets/input/gesture_fixture.h"

#include "platform/core/object.h"

namespace widgettest {

using platform::reflect::Result;
using platform::reflect::Value;

platform::lua::Function CallJournal::Recorder(std::string name) {
    // The function keeps a pointer to this journal, so the journal must outlive every call to it.
    return platform::lua::Function(
        platform::reflect::Callable::Of([this, name](std::span<const Value> args) -> Result<Value> {
            std::string entry = name;
            // Only the first argument counts: 3 gives "Press(3)", an object named btn gives
            // "Press(btn)", and other kinds add nothing.
            if (!args.empty()) {
                if (const auto* n = args[0].As<std::int64_t>())
                    entry += "(" + std::to_string(*n) + ")";
                else if (const platform::Object* o = args[0].AsObject())
                    entry += "(" + o->Name() + ")";
            }
            calls_.push_back({entry, platform::Time::GameTime()});
            return Value();
        }));
}

std::string CallJournal::Names() const {
    std::string joined;
    for (const Call& c : calls_) joined += (joined.empty() ? "" : ",") + c.name;
    return joined;
}

// Compares the whole entry, so "LongPress" does not find "LongPress(btn)".
std::vector<double> CallJournal::TimesOf(const std::string& name) const {
    std::vector<double> times;
    for (const Call& c : calls_)
        if (c.name == name) times.push_back(c.time);
    return times;
}

}  // namespace widgettest
