/*
 * Turns widget callbacks into text and pumps frames for the paged-view tests. Each call is written
 * down as it arrives, so one string comparison checks the calls, their arguments and their order.
 */
#include "tests/host/widgets/scroll/paged_fixture.h"

#include <cstdint>
#include <span>

#include "platform/reflect/value.h"

namespace pagedtest {

using platform::reflect::Value;

// The callable keeps a pointer to this journal, so the journal must outlive every function it
// hands out.
platform::lua::Function CallJournal::Recorder(std::string name) {
    return platform::lua::Function(platform::reflect::Callable::Of([this, name](std::span<const Value> args) {
        std::string entry = name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0) entry += ",";
            if (const auto* n = args[i].As<std::int64_t>())
                entry += std::to_string(*n);
            else if (const platform::Object* o = args[i].AsObject())
                entry += o->Name();
            else
                entry += "?";
        }
        calls_.push_back(entry + ")");
        return platform::reflect::Result<Value>(Value());
    }));
}

std::string CallJournal::Text() const {
    std::string joined;
    for (const std::string& c : calls_) joined += (joined.empty() ? "" : " ") + c;
    return joined;
}

double PagedTest::RunUntil(const std::function<bool()>& done, double step, double limit) {
    double seconds = 0;
    while (!done()) {
        // Checked before each frame: a condition that already holds returns 0 without running one.
        if (seconds > limit) return -1;
        engine.Frames(1, step);
        seconds += step;
    }
    return seconds;
}

}  // namespace pagedtest
