#pragma once
// Shared by the session tests: a NetManager on the managers' object, a listener that records every
// delivery, and bounded pumping of frames on the manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/diag/log_writer.h"
#include "host/net/net.h"
#include "host/net/net_manager.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "tests/support/engine_fixture.h"

namespace Corvix::test {

using platform::reflect::Value;
using Call = std::vector<Value>;

// The listener: records (event name, args...) of every call.
class Recorder {
public:
    platform::reflect::Callable Callable() {
        return platform::reflect::Callable::Of([this](std::span<const Value> args) {
            calls.emplace_back(args.begin(), args.end());
            return platform::reflect::Result<Value>(Value());
        });
    }
    // The calls whose event name is `name`.
    std::vector<Call> Named(std::string_view name) const {
        std::vector<Call> found;
        for (const auto& c : calls)
            if (!c.empty() && c[0] == Value(name)) found.push_back(c);
        return found;
    }
    int Count(std::string_view name) const { return int(Named(name).size()); }

    std::vector<Call> calls;
};

// The field `key` of a table in the listener's form (a map); nil when absent.
inline Value Field(const Value& table, std::string_view key) {
    const auto* map = table.As<Value::Map>();
    const Value* found = map ? map->Find(key) : nullptr;
    return found ? *found : Value();
}

inline Value Bytes(std::string_view text) {
    return Value(Value::Bytes(text.begin(), text.end()));
}

class NetTest : public EngineTest {
protected:
    void SetUp() override {
        Corvix::net::RegisterClasses();
        Corvix::LogWriter::SkipWrite = true;
        auto* host = platform::SceneObject::Create("GameManager");
        net = host->AddComponent<NetManager>();
        Corvix::AppFacade::Instance()->AddManager(Corvix::ManagerName::Network, net);
        net->RegisterRcvListener(recorder.Callable());
    }
    void TearDown() override {
        EngineTest::TearDown();
        Corvix::AppFacade::ReleaseInstance();
        Corvix::AppConst::ResetConfiguration();
        platform::Time::SetTimeScale(1);
        Corvix::LogWriter::SkipWrite = false;
    }

    void ConnectTo(int port) {
        Corvix::AppConst::SocketAddress = "127.0.0.1";
        Corvix::AppConst::SocketPort = port;
        net->ConnectedToServer();
    }
    // Runs frames of `step` seconds until `done` holds; false after a few seconds of real time.
    bool PumpUntil(const std::function<bool()>& done, double step = 1.0 / 60.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            engine.Frames(1, step);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    bool PumpUntilCount(std::string_view name, int count, double step = 1.0 / 60.0) {
        return PumpUntil([&] { return recorder.Count(name) >= count; }, step);
    }

    NetManager* net = nullptr;
    Recorder recorder;
};

}  // namespace Corvix::test
