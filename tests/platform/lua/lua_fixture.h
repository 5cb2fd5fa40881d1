#pragma once
// A bound Lua state on a manual-clock engine, with helpers to run chunks.

#include <gtest/gtest.h>

#include <string>

#include "platform/lua/state.h"
#include "tests/support/engine_fixture.h"

namespace luatest {

class LuaTest : public Corvix::test::EngineTest {
protected:
    LuaTest() { lua.BindClasses(); }

    // Runs the chunk; fails the test on a Lua error.
    platform::lua::Values Run(const std::string& chunk) {
        platform::lua::CallResult r = lua.DoString(chunk);
        EXPECT_TRUE(r.Ok()) << chunk << "\n" << (r.Ok() ? "" : r.Failure().Text());
        return r.Results();
    }
    platform::reflect::Value Eval(const std::string& expression) {
        platform::lua::Values v = Run("return " + expression);
        return v.empty() ? platform::reflect::Value() : v.front();
    }
    // The error message of a chunk that must fail.
    std::string ErrorOf(const std::string& chunk) {
        platform::lua::CallResult r = lua.DoString(chunk);
        EXPECT_FALSE(r.Ok()) << chunk;
        return r.Ok() ? std::string() : r.Failure().message;
    }

    platform::lua::State lua;
};

}  // namespace luatest
