// The realtime classes as scripts see them: building and reading parameters, events and requests.

#include "platform/realtime/scripting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/lua/lua_fixture.h"

namespace platform::realtime {
namespace {

using reflect::Value;

// Registers the realtime classes before binding them to the fixture's Lua state, so that the
// binding has them to work on.
class RealtimeScripting : public luatest::LuaTest {
protected:
    RealtimeScripting() {
        RegisterClasses();
        lua.BindClasses();
    }
};

TEST_F(RealtimeScripting, ParamsBuiltByScriptsReadBackAndTravelInRequests) {
    // The script leaves p, inner and req as globals, and the expressions below read them from the
    // same Lua state. The power operator gives a floating-point number, yet PutLong takes 2^40
    // because it is integral.
    Run(R"(
        p = Realtime.Params()
        p:PutInt('i', 5) p:PutLong('l', 2^40) p:PutDouble('d', 1.5) p:PutBool('ok', true)
        p:PutText('t', 'x') p:PutBytes('b', 'a\0b')
        inner = Realtime.Params() inner:PutInt('n', 1)
        p:PutObject('o', inner)
        inner:PutInt('n', 2)  -- a copy went in
        req = Realtime.ExtensionRequest('echo', p, 'Lobby'))");
    // Absent bytes read as nil while an absent int reads as 0. Params(p, 'o') opens the nested
    // set, and a missing key opens an empty one. The size is 7 because each put used a new key.
    const struct {
        const char* expression;
        Value expected;
    } cases[] = {
        {"p:GetInt('i')", 5},
        {"p:GetLong('l')", std::int64_t(1) << 40},
        {"p:GetDouble('d')", 1.5},
        {"p:GetDouble('i')", 5},  // integers read as numbers
        {"p:GetBool('ok')", true},
        {"p:GetText('t')", "x"},
        {"p:GetBytes('b')", std::string("a\0b", 3)},
        {"p:GetBytes('none')", Value()},
        {"p:GetInt('none')", 0},
        {"p:GetText('i')", ""},  // another type reads as the fallback
        {"Realtime.Params(p, 'o'):GetInt('n')", 1},
        {"Realtime.Params(p, 'none'):Size()", 0},
        {"p:Contains('o')", true},
        {"p:Size()", 7},
        {"req.cmd .. '@' .. req.room", "echo@Lobby"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Eval(c.expression), c.expected);
    }
    // From here the script's object is checked from C++: it is cast to the request base and turned
    // into the Request variant that a client sends.
    const auto* req = dynamic_cast<RequestObject*>(Eval("req").AsObject());
    ASSERT_NE(req, nullptr);
    const Request sent = req->ToRequest();
    const auto* ext = std::get_if<ExtensionRequest>(&sent);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->cmd, "echo");
    EXPECT_EQ(ext->room, "Lobby");
    // The nested n is 1, although the script later set it to 2 on its own inner object.
    Params expected;
    expected.PutInt("i", 5).PutLong("l", std::int64_t(1) << 40).PutDouble("d", 1.5).PutBool("ok", true);
    expected.PutText("t", "x").PutBytes("b", {'a', 0, 'b'}).PutObject("o", Params().PutInt("n", 1));
    EXPECT_EQ(ext->params, expected);
    // 2^40 is integral but too large for an int, so the put raises a script error instead of
    // truncating.
    EXPECT_THAT(ErrorOf("p:PutInt('big', 2^40)"), ::testing::HasSubstr("expected integer"));
}

TEST_F(RealtimeScripting, LoginPasswordsAreWriteOnlyAndEventsReadByName) {
    Run("login = Realtime.LoginRequest() login.userName = 'ann' login.zone = 'Game' login.password = 'pw'");
    // Only script reads are refused; ToRequest() below still delivers the password to C++.
    EXPECT_THAT(ErrorOf("return login.password"), ::testing::HasSubstr("write-only"));
    const auto* login = dynamic_cast<RequestObject*>(Eval("login").AsObject());
    ASSERT_NE(login, nullptr);
    const Request request = login->ToRequest();
    const auto* l = std::get_if<LoginRequest>(&request);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->userName, "ann");
    EXPECT_EQ(l->zone, "Game");
    EXPECT_EQ(l->password, "pw");

    Params data;
    data.PutInt("score", 9);
    // The script gets a pointer to this local object, so it has to stay alive until the call
    // returns.
    EventObject event(Event{EventType::PublicMessage, {{"message", std::string("hi")}, {"data", data}}});
    Run("function Read(e) return e:Type(), e:GetText('message'), Realtime.Params(e, 'data'):GetInt('score'), "
        "e:Contains('sender') end");
    const Value arg(&event);
    auto r = lua.CallFunction("Read", std::span<const Value>(&arg, 1));
    // Both the outer result and what it holds must be good before Results() is read.
    ASSERT_TRUE(r && *r);
    // The four values come in the order of the script's return list; the last is false because the
    // event has no sender.
    EXPECT_EQ(r->Results(),
              (platform::lua::Values{Value("publicMessage"), Value("hi"), Value(9), Value(false)}));
}

}  // namespace
}  // namespace platform::realtime
