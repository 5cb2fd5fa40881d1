#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <array>

#include <algorithm>
#include <utility>

#include "platform/core/scene_object.h"
#include "tests/platform/lua/lua_fixture.h"
#include "tests/platform/lua/test_classes.h"

namespace luatest {
namespace {

using platform::reflect::Value;
using ::testing::HasSubstr;

class Binding : public WidgetTest {
protected:
    Widget* MakeWidget() {
        auto* w = platform::SceneObject::Create("holder")->AddComponent<Widget>();
        w->SetName("w1");
        return w;
    }
};

TEST_F(Binding, ValuesCrossBothWays) {
    Widget* w = MakeWidget();
    Run("function Echo(v) return v, type(v), type(v) == 'string' and #v or -1 end");
    const struct {
        const char* name;
        Value in;
        const char* luaType;
        int length;  // of strings as Lua sees them
        Value back;
    } cases[] = {
        {"nil", Value(), "nil", -1, Value()},
        {"bool", Value(true), "boolean", -1, Value(true)},
        {"integer", Value(42), "number", -1, Value(42)},
        {"2^53", Value(std::int64_t(1) << 53), "number", -1, Value(std::int64_t(1) << 53)},
        {"number", Value(1.5), "number", -1, Value(1.5)},
        {"string with NULs", Value(std::string("a\0b", 3)), "string", 3, Value(std::string("a\0b", 3))},
        {"bytes", Value(Value::Bytes{0, 255, 0}), "string", 3, Value(std::string("\0\xff\0", 3))},
        {"vector", Value(platform::Vector3(1, 2, 3)), "table", -1, Value(platform::Vector3(1, 2, 3))},
        {"colour", Value(platform::Color(1, 0, 0, 0.5f)), "table", -1, Value(platform::Color(1, 0, 0, 0.5f))},
        {"nested list", Value(Value::List{1, "x", Value::List{true, Value::List{}}}), "table", -1,
         Value(Value::List{1, "x", Value::List{true, Value::List{}}})},
        {"host object", Value(w), "userdata", -1, Value(w)},
        {"map", Value(Value::Map{{"errorcode", 1}, {"content", "c"}}), "table", -1,
         Value(Value::Map{{"errorcode", 1}, {"content", "c"}})},
        {"nested maps and lists",
         Value(Value::Map{{"rows", Value::List{Value::Map{{"id", 1}}, Value::Map{{"id", 2}}}},
                          {"inner", Value::Map{{"deep", Value::Map{{"ok", true}}}}}}),
         "table", -1,
         Value(Value::Map{{"rows", Value::List{Value::Map{{"id", 1}}, Value::Map{{"id", 2}}}},
                          {"inner", Value::Map{{"deep", Value::Map{{"ok", true}}}}}})},
        // An empty table cannot tell a map from a list.
        {"empty map", Value(Value::Map{}), "table", -1, Value(Value::List{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = lua.CallFunction("Echo", std::span<const Value>(&c.in, 1));
        ASSERT_TRUE(r && *r) << (r && !*r ? r->Failure().Text() : "missing");
        ASSERT_EQ(r->Results().size(), 3u);
        EXPECT_EQ(r->Results()[0], c.back);
        EXPECT_EQ(r->Results()[1], Value(c.luaType));
        EXPECT_EQ(r->Results()[2], Value(c.length));
    }
    // Lua-made values reach bound methods as Values and come back unchanged.
    EXPECT_EQ(Eval("Corvix.Widget():Echo({1, {2, 'z\\0'}, {reason = 'x'}})"),
              Value(Value::List{1, Value::List{2, std::string("z\0", 2)}, Value::Map{{"reason", "x"}}}));
    // Fields the host sets in a map are plain string keys for the script.
    const Value map(Value::Map{{"reason", "x"}, {"inner", Value::Map{{"n", 2}}}});
    Run("function Read(t) return t.reason .. t.inner.n, t[1] end");
    auto read = lua.CallFunction("Read", std::span<const Value>(&map, 1));
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(read->Results(), (platform::lua::Values{Value("x2"), Value()}));
}

TEST_F(Binding, TablesWithStringKeysBecomeMaps) {
    const struct {
        const char* table;
        Value expected;
    } cases[] = {
        {"{reason = 'x'}", Value::Map{{"reason", "x"}}},
        {"{errorcode = 1, content = 'c'}", Value::Map{{"content", "c"}, {"errorcode", 1}}},
        {"{a = {b = {c = true}}}", Value::Map{{"a", Value::Map{{"b", Value::Map{{"c", true}}}}}}},
        {"{{id = 1}, {id = 2}}", Value::List{Value::Map{{"id", 1}}, Value::Map{{"id", 2}}}},
        {"{10, 20, 30}", Value::List{10, 20, 30}},
        {"{}", Value::List{}},
        // Mixed: string keys win, and numeric keys stay as their text unless a string key names them.
        {"{10, 20, name = 'n'}", Value::Map{{"name", "n"}, {"1", 10}, {"2", 20}}},
        {"{[1] = 'number', ['1'] = 'string', [2.5] = 'half'}", Value::Map{{"1", "string"}, {"2.5", "half"}}},
        // Keys that cannot name a field are left out.
        {"{[true] = 1, [{}] = 2, k = 3}", Value::Map{{"k", 3}}},
        // Named components still make math values.
        {"{x = 1, y = 2}", platform::Vector2(1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Eval(c.table), c.expected);
        EXPECT_EQ(Eval("Corvix.Widget():Echo(" + std::string(c.table) + ")"), c.expected);
    }
    // Lua's traversal order is arbitrary; maps made from tables come out in key order.
    const Value sorted = Eval("{zeta = 1, alpha = 2, mid = 3, [7] = 4}");
    ASSERT_NE(sorted.As<Value::Map>(), nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *sorted.As<Value::Map>()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "mid", "zeta", "7"}));
}

TEST_F(Binding, HeldReferencesPassAsThemselves) {
    Run(R"(
        t = {name = 'a'}
        function Same(a, b) return rawequal(a, t), rawequal(b, Same), a.name end
        function Greet(self, who) return self.name .. who end
    )");
    const platform::lua::Table t = lua.GetTable("t");
    const platform::lua::Function same = lua.GetFunction("Same");
    const platform::lua::Function greet = lua.GetFunction("Greet");

    // References reach Lua as the very table and function, values as copies.
    const std::array<platform::lua::Arg, 2> refs{t, same};
    const auto passed = same.CallArgs(refs);
    ASSERT_TRUE(passed) << passed.Failure().Text();
    EXPECT_EQ(passed.Results(), (std::vector<Value>{Value(true), Value(true), Value("a")}));
    const std::array<platform::lua::Arg, 1> copy{t.Contents()};
    EXPECT_EQ(same.CallArgs(copy).First(), Value(false));
    // A method call with references, and a function called with a table as its self.
    const auto method = t.CallMethodArgs("Missing", refs);
    EXPECT_FALSE(method.has_value()) << "no such method";
    const Value bang("!");
    EXPECT_EQ(greet.CallWithSelf(t, std::span<const Value>(&bang, 1)).First(), Value("a!"));

    // References that are gone or belong to another state are refused; the stack stays as it was.
    platform::lua::State other;
    ASSERT_TRUE(other.DoString("u = {}"));
    const struct {
        const char* name;
        platform::lua::Arg arg;
        const char* error;
    } refused[] = {
        {"released table", platform::lua::Table(), "not valid"},
        {"empty function", platform::lua::Function(), "empty"},
        {"other state", other.GetTable("u"), "another state"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::array<platform::lua::Arg, 2> args{t, c.arg};
        const auto r = same.CallArgs(args);
        ASSERT_FALSE(r);
        EXPECT_THAT(r.Failure().message, HasSubstr(c.error));
    }
    EXPECT_FALSE(greet.CallWithSelf(other.GetTable("u"), {}));
    EXPECT_FALSE(greet.CallWithSelf({}, {}));
    EXPECT_EQ(lua_gettop(lua.Raw()), 0);
}

TEST_F(Binding, TableParametersReferToTheScriptsTable) {
    Run("w = Corvix.Widget() t = {name = 'a', Greet = function(self, who) return self.name .. who end}");
    Widget* w = dynamic_cast<Widget*>(Eval("w").AsObject());
    ASSERT_NE(w, nullptr);
    // The method and the field both hold the table itself: later changes by the script are seen.
    for (const char* keep : {"w:Keep(t)", "w.kept = t"}) {
        SCOPED_TRACE(keep);
        Run("w:Keep(nil) t.name = 'a'");
        ASSERT_FALSE(w->kept.IsValid());
        Run(keep);
        ASSERT_TRUE(w->kept.IsValid());
        Run("t.name = 'b'");
        EXPECT_EQ(w->kept.Get("name"), Value("b"));
        const Value who("!");
        auto greeted = w->kept.CallMethod("Greet", std::span<const Value>(&who, 1));
        ASSERT_TRUE(greeted && *greeted);
        EXPECT_EQ(greeted->First(), Value("b!"));
    }
    // Every shape of table is a table, also one that would read as a vector; nothing else is.
    Run("w:Keep({x = 1, y = 2})");
    EXPECT_EQ(w->kept.Get("x"), Value(1));
    Run("w:Keep({1, 2})");
    EXPECT_EQ(w->kept.Contents(), Value(Value::List{1, 2}));
    // Entries keep sparse numeric keys apart from string ones, which a conversion of the whole table cannot.
    Run("w:Keep({[3] = {1, 2}, [10] = 'x', ['3'] = true})");
    const auto entries = w->kept.Entries();  // in Lua's own order
    EXPECT_EQ(entries.size(), 3u);
    for (const std::pair<Value, Value>& e :
         {std::pair<Value, Value>{3, Value::List{1, 2}}, std::pair<Value, Value>{10, "x"},
          std::pair<Value, Value>{"3", true}})
        EXPECT_NE(std::find(entries.begin(), entries.end(), e), entries.end()) << Describe(e.first);
    EXPECT_THAT(ErrorOf("w:Keep(5)"), HasSubstr("expected table, got integer"));
    EXPECT_THAT(ErrorOf("w.kept = 'x'"), HasSubstr("expected table, got string"));
    // A host map has no table behind it.
    EXPECT_FALSE(platform::reflect::FromValue<platform::lua::Table>(Value(Value::Map{{"a", 1}})));
    // The reference dies with the state (which also frees the script-made widget).
    const platform::lua::Table kept = w->kept;
    lua.Close();
    EXPECT_FALSE(kept.IsValid());
    EXPECT_TRUE(kept.Contents().IsNil());
    EXPECT_TRUE(kept.Entries().empty());
}

TEST_F(Binding, OverloadsResolveByCountAndRunTimeTypes) {
    Widget* w = MakeWidget();
    const Value arg(w);
    Run("function SetW(x) w = x end");
    lua.CallFunction("SetW", std::span<const Value>(&arg, 1));
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"w:Pick(1)", "int"},
        {"w:Pick(1.5)", "number"},
        {"w:Pick('s')", "string"},
        {"w:Pick(1, 2)", "int,int"},
        {"w:Pick(w)", "object"},
        {"w:Pick(function() end)", "lua function"},
        {"w:Pick(Callback.Action(function() end))", "callback"},
        {"w:Join('a')", "a 2 true"},
        {"w:Join('a', 5)", "a 5 true"},
        {"w:Join('a', 5, false)", "a 5 false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Eval(c.call), Value(c.expected));
    }
    EXPECT_THAT(ErrorOf("w:Pick(true)"), HasSubstr("no overload takes (boolean)"));
    EXPECT_THAT(ErrorOf("w:Join()"), HasSubstr("no overload"));
    EXPECT_THAT(ErrorOf("w.Pick(1)"), HasSubstr("call it on an object"));
}

// Calls with the same kinds of argument may pick different overloads by their values: each call picks
// afresh, whatever the calls before it picked.
TEST_F(Binding, OverloadPicksFollowTheValuesOfEachCall) {
    const Value probe(platform::SceneObject::Create("p")->AddComponent<Probe>());
    Run("function SetP(x) p = x end w = Corvix.Widget('box', 3) gone = Corvix.Widget('gone', 1)");
    lua.CallFunction("SetP", std::span<const Value>(&probe, 1));
    platform::Destroy(Eval("gone").AsObject());
    const struct {
        const char* call;
        const char* expected;  // the overload's answer, or the start of the error
    } cases[] = {
        {"w:Narrow(1)", "int8"},
        {"w:Narrow(300)", "double"},  // out of range for int8
        {"w:Narrow(1)", "int8"},
        {"w:Narrow(-128)", "int8"},
        {"w:Narrow(0.5)", "double"},
        {"w:Narrow(w)", "widget"},
        {"w:Narrow(p)", "probe"},  // a probe is no widget
        {"w:Narrow(w)", "widget"},
        {"w:Narrow(gone)", "widget"},  // a destroyed object reads as null, which every object takes
        {"w:Narrow(nil)", "widget"},
        {"w:Narrow('High')", "tone"},
        {"w:Narrow('Loud')", "no overload takes (string)"},
        {"w:Narrow('High')", "tone"},
        {"w:Narrow({1, 2})", "ints"},
        {"w:Narrow({'a', 'b'})", "texts"},
        {"w:Narrow({1, 'b'})", "no overload takes (list)"},
        {"w:Narrow({1, 2})", "ints"},
        {"w:Pick(2^31)", "number"},
        {"w:Pick(7)", "int"},
        {"w:Pick(Callback.Action(function() end))", "callback"},
        {"w:Pick(function() end)", "lua function"},
        {"w:Pick(Callback.Action(function() end))", "callback"},
        {"w:Pick(1, 2)", "int,int"},
        {"w:Pick(1, 2.5)", "no overload takes (integer, number)"},
        {"w:Pick(1, 2)", "int,int"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.call) + " round " + std::to_string(round));
            const platform::lua::CallResult r = lua.DoString("return " + std::string(c.call));
            if (r.Ok())
                EXPECT_EQ(r.First(), Value(c.expected));
            else
                EXPECT_THAT(r.Failure().message, HasSubstr(c.expected));
        }
}

// A member checks its object's class through the class the userdata records: objects of derived classes are
// taken, others refused, and objects of a class never registered are still tested one by one. Userdata made
// elsewhere (a file, a bare proxy) are no host objects at all.
TEST_F(Binding, MembersTakeObjectsOfTheirClassOnly) {
    struct Gadget : Widget {};  // not registered: its objects reach scripts with no members of their own
    const Value probe(platform::SceneObject::Create("p")->AddComponent<Probe>());
    const Value gadget(platform::SceneObject::Create("g")->AddComponent<Gadget>());
    Run("function Set(name, x) _G[name] = x end w = Corvix.Widget('box', 3)");
    for (const auto& [name, value] : {std::pair{"p", probe}, std::pair{"g", gadget}}) {
        const Value args[] = {Value(name), value};
        lua.CallFunction("Set", args);
    }
    const struct {
        const char* chunk;
        Value result;       // when `error` is empty
        const char* error;  // the whole message otherwise
    } cases[] = {
        {"return w:Hello()", Value("probe 1"), ""},  // a base class's method
        {"return w.level", Value(1), ""},
        {"return Corvix.Widget.Join(g, 'a')", Value("a 2 true"), ""},
        {"return Corvix.Widget.Join(p, 'a')",
         {},
         "Corvix.Widget.Join: called on a null object or an object of another class"},
        {"return Corvix.Widget.Join(io.stdout, 'a')",
         {},
         "Corvix.Widget.Join: call it on an object (obj:Join(...))"},
        {"return Corvix.Widget.Join(newproxy(), 'a')",
         {},
         "Corvix.Widget.Join: call it on an object (obj:Join(...))"},
        {"return w:Partner(io.stdout)", Value("none"), ""},  // not an object: nil
        {"return IsGone(io.stdout) or IsGone(newproxy())", Value(false), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        if (*c.error) {
            EXPECT_EQ(ErrorOf(c.chunk), c.error);
        } else {
            EXPECT_EQ(Eval(std::string(c.chunk).substr(7)), c.result);
        }
    }
}

// Arguments read straight off the Lua stack take and refuse what the Value conversions do, with the same
// texts.
TEST_F(Binding, DirectArgumentsConvertAndFailLikeValues) {
    Run("w = Corvix.Widget('box', 3); other = Corvix.Widget('peer', 1); gone = Corvix.Widget('gone', 1)");
    platform::Destroy(Eval("gone").AsObject());
    const struct {
        const char* call;
        Value result;       // when `error` is empty
        const char* error;  // the whole message otherwise
    } cases[] = {
        {"w:Small(127)", Value(127), ""},
        {"w:Small(-128.0)", Value(-128), ""},
        {"w:Small(128)", {}, "Corvix.Widget.Small: argument 1: expected integer, got integer"},
        {"w:Small(1.5)", {}, "Corvix.Widget.Small: argument 1: expected integer, got number"},
        {"w:Small('1')", {}, "Corvix.Widget.Small: argument 1: expected integer, got string"},
        {"w:Small(nil)", {}, "Corvix.Widget.Small: argument 1: expected integer, got nil"},
        {"w:Unsigned(4294967295)", Value(std::int64_t(4294967295)), ""},
        {"w:Unsigned(-1)", {}, "Corvix.Widget.Unsigned: argument 1: expected integer, got integer"},
        {"w:Unsigned(2^70)", {}, "Corvix.Widget.Unsigned: argument 1: expected integer, got number"},
        {"w:ToneOf('High')", Value(2), ""},
        {"w:ToneOf(1)", Value(1), ""},
        {"w:ToneOf('Loud')", {}, "Corvix.Widget.ToneOf: argument 1: expected Corvix.Widget.Tone, got string"},
        {"w:Length('a\\0b')", Value(3), ""},
        {"w:Length(3)", {}, "Corvix.Widget.Length: argument 1: expected string, got integer"},
        {"w:Partner(other)", Value("peer"), ""},
        {"w:Partner(nil)", Value("none"), ""},
        {"w:Partner(gone)", Value("none"), ""},  // a destroyed object reads as null
        {"w:Partner(Corvix.Widget)",
         {},
         "Corvix.Widget.Partner: argument 1: expected Corvix.Widget, got map"},
        {"w:Partner(true)", {}, "Corvix.Widget.Partner: argument 1: expected Corvix.Widget, got boolean"},
        {"w:Join(true)", {}, "Corvix.Widget.Join: argument 1: expected string, got boolean"},
        {"w:Join('a', 1, 2, 3)",
         {},
         "Corvix.Widget.Join: no overload takes (string, integer, integer, integer)"},
        {"w:Pick(2^31 - 1)", Value("int"), ""},
        {"w:Pick(2^31)", Value("number"), ""},  // out of range for int: the double overload
        {"w:Pick(-0.5)", Value("number"), ""},
        {"gone:Small(1)", {}, "Corvix.Widget.Small: the object is destroyed"},
        {"w:Small(1, 2)", {}, "Corvix.Widget.Small: no overload takes (integer, integer)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        if (*c.error) {
            EXPECT_EQ(ErrorOf("return " + std::string(c.call)), c.error);
        } else {
            EXPECT_EQ(Eval(c.call), c.result);
        }
    }
    // Fields and properties take the same path.
    const struct {
        const char* chunk;
        const char* error;
    } writes[] = {
        {"w.size = 2^40", "Corvix.Widget.size: Corvix.Widget.size: expected integer, got integer"},
        {"w.tone = 'Loud'",
         "Corvix.Widget.tone: Corvix.Widget.tone: expected Corvix.Widget.Tone, got string"},
        {"w.level = {}", "Probe.level: Probe.level: expected integer, got list"},
        {"gone.size = 1", "Corvix.Widget.size: the object is destroyed"},
        {"return gone.Area", "Corvix.Widget.Area: the object is destroyed"},
        {"w.Pick = 1", "no field 'Pick' to assign on this object"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(ErrorOf(c.chunk), c.error);
    }
    Run("w.tone = 'High'; w.size = 7.0");
    EXPECT_EQ(Eval("w.tone + w.Area"), Value(51));
    // A method returning nothing gives no results; one returning nil-able values gives one.
    EXPECT_EQ(Eval("select('#', w:Finish(1))"), Value(0));
    EXPECT_EQ(Eval("select('#', w:Partner(nil))"), Value(1));
}

TEST_F(Binding, MembersFollowTheirAccessRules) {
    Run("w = Corvix.Widget('box', 3)");
    EXPECT_EQ(Eval("w.title .. w.size"), Value("box3"));
    Run("w.size = 5; w.title = 'lid'; w.tone = Corvix.Widget.Tone.High; w.blob = 'a\\0b'");
    EXPECT_EQ(Eval("w.Area"), Value(25));
    EXPECT_EQ(Eval("w.tone"), Value(2));
    EXPECT_EQ(Eval("#w.blob"), Value(3));
    EXPECT_EQ(Eval("w.title"), Value("lid"));
    EXPECT_THAT(ErrorOf("w.Area = 3"), HasSubstr("read-only"));
    EXPECT_THAT(ErrorOf("local f = w.OnDone"), HasSubstr("write-only"));
    EXPECT_THAT(ErrorOf("w.size = 'big'"), HasSubstr("size"));
    EXPECT_THAT(ErrorOf("w.nothing = 1"), HasSubstr("no field 'nothing'"));
    // A write-only callback slot takes a Lua function as a host callback.
    Run("got = 0; w.OnDone = function(code) got = code end; w:Finish(7)");
    EXPECT_EQ(Eval("got"), Value(7));
}

TEST_F(Binding, ClassTablesModulesStaticsAndBases) {
    EXPECT_EQ(Eval("Corvix.Widget.Twice(21)"), Value(42));
    Run("Corvix.Widget.made = 9");
    EXPECT_EQ(Widget::s_made, 9);
    EXPECT_EQ(Eval("Corvix.Widget.made"), Value(9));
    EXPECT_EQ(Eval("Corvix.Shade.Deep"), Value(3));
    EXPECT_EQ(Eval("Corvix.Widget.Tone.Low"), Value(1));
    // Inherited members: a field and a method of the base class.
    EXPECT_EQ(Eval("Corvix.Widget().level"), Value(1));
    EXPECT_EQ(Eval("(function() local w = Corvix.Widget(); w.level = 4; return w:Hello() end)()"),
              Value("probe 4"));
    // Default constructor argument, constructor errors.
    EXPECT_EQ(Eval("Corvix.Widget('x').size"), Value(4));
    EXPECT_THAT(ErrorOf("Corvix.Widget(true)"), HasSubstr("Corvix.Widget"));
    EXPECT_THAT(ErrorOf("Probe()"), HasSubstr("no constructor"));
    EXPECT_EQ(Eval("Corvix.NoSuchClass"), Value());
}

TEST_F(Binding, OneUserdataPerObjectAndDestroyedObjectsReadAsNil) {
    Widget* w = MakeWidget();
    Run("function Keep(a, b) kept = a; return rawequal(a, b) end");
    const std::array<Value, 2> twice{Value(w), Value(w)};
    EXPECT_EQ(lua.CallFunction("Keep", twice)->First(), Value(true));
    EXPECT_EQ(Eval("kept:Equals(nil)"), Value(false));
    EXPECT_EQ(Eval("IsGone(kept)"), Value(false));
    EXPECT_EQ(Eval("IsGone(nil)"), Value(true));
    platform::Destroy(w);
    EXPECT_EQ(Eval("kept:Equals(nil)"), Value(true));
    EXPECT_EQ(Eval("IsGone(kept)"), Value(true));
    EXPECT_THAT(ErrorOf("return kept.size"), HasSubstr("destroyed"));
    EXPECT_THAT(ErrorOf("kept:Finish(1)"), HasSubstr("destroyed"));
}

TEST_F(Binding, TostringGivesTheClassAndTheNearestClassTextOrElseTheName) {
    Widget* w = MakeWidget();
    w->level = 3;
    Run("function Show(v) return tostring(v) end");
    const auto show = [&](platform::Object* object) {
        const std::array<Value, 1> args{Value(object)};
        return lua.CallFunction("Show", args)->First();
    };
    EXPECT_EQ(show(w), Value("Corvix.Widget: probe 3"));  // the text of its base Probe
    platform::Object* holder = w->Owner();
    const auto* cls = platform::reflect::Registry::FindFor(*holder);
    // No text: the object's name (after "Object" when its class is not bound).
    EXPECT_EQ(show(holder), Value((cls ? cls->FullName() : "Object") + ": holder"));
    Run("kept = nil");
    Run("function Keep(v) kept = v end");
    const std::array<Value, 1> args{Value(w)};
    lua.CallFunction("Keep", args);
    platform::Destroy(w);
    EXPECT_EQ(Eval("tostring(kept)"), Value("destroyed object"));
}

TEST_F(Binding, LuaFunctionsBecomeCallbacksAndReferences) {
    Run("w = Corvix.Widget()");
    EXPECT_EQ(Eval("w:Apply(function(x) return x * 3 end, 5)"), Value(15));
    EXPECT_EQ(Eval("w:Apply(Callback.Func_int_int(function(x) return x + 1 end), 5)"), Value(6));
    Run("w:Hold(function(a, b) return a .. b end)");
    Widget* w = dynamic_cast<Widget*>(Eval("w").AsObject());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->held.IsValid());
    EXPECT_EQ(w->held.Call(std::string("x"), 2).First(), Value("x2"));
    Run("w:Hold(nil)");
    EXPECT_FALSE(w->held.IsValid());
}

// A table that refers to itself twice once grew without bound (2^32 copies) when passed to a host call.
TEST_F(Binding, TablesThatContainThemselvesAreRefusedWhereACopyIsNeeded) {
    Run("w = Corvix.Widget() t = {name = 'loop'} t.a = t t.b = t");
    // Shared sub-tables without a cycle: 2^31 paths to the innermost table.
    Run("shared = {1} for i = 1, 31 do shared = {a = shared, b = shared} end");
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"w:Echo(t)", "Echo: argument 1 contains itself"},
        {"w:Echo({1, {2, t}})", "Echo: argument 1 contains itself"},
        {"w:Join('x', 1, t)", "argument 3 contains itself"},
        {"w:Echo(shared)", "Echo: argument 1 holds more than"},
        {"Callback.Action(function() end)(t)", "callback: argument 1 contains itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_THAT(ErrorOf(c.call), HasSubstr(c.error));
    }
    // A table parameter takes the table itself: cycles are fine there.
    Run("w:Keep(t)");
    Widget* w = dynamic_cast<Widget*>(Eval("w").AsObject());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kept.Get("name"), Value("loop"));
    // Values coming back from Lua keep what converts and leave the cycle out.
    Run("function Loop() return t end");
    auto r = lua.CallFunction("Loop", {});
    ASSERT_TRUE(r && *r);
    const Value loop = r->First();
    const auto* map = loop.As<Value::Map>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(*map->Find("name"), Value("loop"));
    EXPECT_TRUE(map->Find("a")->IsNil());
}

TEST_F(Binding, ErrorsCrossBothWaysWithTheirMessages) {
    Run("w = Corvix.Widget()");
    // A host exception is a Lua error, raised after the host's destructors ran.
    Sentinel::s_destroyed = 0;
    Run("ok, err = pcall(function() w:Fail() end)");
    EXPECT_EQ(Eval("ok"), Value(false));
    EXPECT_THAT(Eval("err").As<std::string>() ? *Eval("err").As<std::string>() : "",
                HasSubstr("widget broke"));
    EXPECT_EQ(Sentinel::s_destroyed, 1);
    // A Lua error inside a call into Lua reaches the host with message and traceback, also when it
    // started as a host exception further down.
    Run("function Boom() error('kaboom') end function Deep() w:Fail() end");
    for (const char* name : {"Boom", "Deep"}) {
        SCOPED_TRACE(name);
        auto r = lua.CallFunction(name, {});
        ASSERT_TRUE(r.has_value());
        ASSERT_FALSE(r->Ok());
        EXPECT_THAT(r->Failure().message, HasSubstr(std::string(name) == "Boom" ? "kaboom" : "widget broke"));
        EXPECT_THAT(r->Failure().traceback, HasSubstr("stack traceback"));
        EXPECT_THAT(r->Failure().traceback, HasSubstr("chunk:1"));
    }
    // A callback that fails inside a host call is reported by the host side and the call goes on.
    EXPECT_EQ(Eval("w:Apply(function() error('inner') end, 1)"), Value(0));
    EXPECT_GE(log.Count(platform::LogType::Error, "inner"), 1);
}

}  // namespace
}  // namespace luatest
