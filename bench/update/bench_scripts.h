#pragma once
// The Lua side of the update benchmarks: answers the start sequence at once, runs no Lua and remembers how
// the last verification or update run ended, with the entries the last "UpdateReady" listed.

#include <string>
#include <string_view>
#include <vector>

#include "host/script/lua_manager.h"
#include "host/startup/script_calls.h"
#include "host/update/records.h"

class BenchScripts : public Corvix::LuaManager, public Corvix::IScriptCalls {
public:
    bool CallGlobal(std::string_view, std::string_view function, const Corvix::ScriptArgs& args) override {
        if (function != "OnEvent" || args.empty()) return true;
        const std::string* name = args[0].As<std::string>();
        const std::string* first = args.size() > 1 ? args[1].As<std::string>() : nullptr;
        if (name == nullptr) return true;
        if (*name == "UpdateFail") {
            failed = true;
            const std::string* error = args.size() > 2 ? args[2].As<std::string>() : nullptr;
            failure = error ? *error : "";
        }
        if (*name == "UpdateReady" && args.size() > 1) {
            ready.clear();
            if (const auto* list = args[1].As<Corvix::ScriptValue::List>())
                for (const Corvix::ScriptValue& entry : *list)
                    if (auto* uab = dynamic_cast<Corvix::Uab*>(entry.AsObject())) ready.push_back(uab);
        }
        // The start-up verification ends with "UpdateReady" or with "UpdateNotRequired" and an empty text.
        if (*name == "UpdateFinish" || *name == "UpdateReady" ||
            (*name == "UpdateNotRequired" && first != nullptr && first->empty()))
            ended = true;
        return true;
    }
    void InitStart(Action ready) override {
        if (ready) ready();
    }
    bool DoFile(std::string_view) override { return true; }
    void Close() override {}
    void Clear() { ended = failed = false, failure.clear(); }

    bool ended = false, failed = false;
    std::string failure;
    std::vector<Corvix::Uab*> ready;  // owned by the game manager

protected:
    void OnCreate() override {}
    void OnDestroy() override {}
};
