#pragma once
// A stand-in for the Lua manager that records every call the host makes into Lua by name. Header only:
// tests that use it link the host's start-up folder.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/startup/base.h"
#include "host/startup/script_calls.h"

namespace Corvix::test {

class ScriptCallsRecorder : public Corvix::Manager, public Corvix::IScriptCalls {
public:
    // Records "module.function" with the arguments and answers that the function exists.
    bool CallGlobal(std::string_view module, std::string_view function,
                    const Corvix::ScriptArgs& args) override {
        calls.push_back({std::string(module) + "." + std::string(function), args});
        return true;
    }
    std::vector<std::pair<std::string, Corvix::ScriptArgs>> calls;
};

}  // namespace Corvix::test
