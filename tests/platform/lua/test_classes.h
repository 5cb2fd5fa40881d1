/*
 * Provides a component hierarchy with fields, overloads, callbacks and a throwing method for
 * scripts to use, and a fixture that binds it. Values pass from Lua into Widget's members and
 * back, so a test can check both directions. Widget can also keep Lua functions and tables, which
 * makes references outlive the call that passed them.
 */
#pragma once
// Small classes bound for the Lua binding tests.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/reflect/reflect.h"
#include "tests/platform/lua/lua_fixture.h"

namespace luatest {

// No member has the value 0, so a zero-filled value is not a valid Tone.
enum class Tone { Low = 1, High = 2 };
enum class Shade { Pale = 0, Deep = 3 };

class Probe : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<Probe>& c);
    int level = 1;
    std::string Hello() const { return "probe " + std::to_string(level); }
};

// Counts destructor runs, to show that an exception's unwinding finished before Lua saw the error.
struct Sentinel {
    static int s_destroyed;
    ~Sentinel() { ++s_destroyed; }
};

class Widget : public Probe {
public:
    static void Describe(platform::reflect::ClassBuilder<Widget>& c);
    Widget() = default;
    Widget(std::string t, int s) : title(std::move(t)), size(s) {}

    std::string title = "w";
    int size = 0;
    Tone tone = Tone::Low;
    std::vector<std::uint8_t> blob;
    std::function<void(int)> onDone;
    platform::lua::Function held;
    platform::lua::Table kept;

    int Area() const { return size * size; }
    void SetOnDone(std::function<void(int)> f) { onDone = std::move(f); }
    void Finish(int code) {
        // An unset callback is skipped, because calling an empty std::function throws.
        if (onDone) onDone(code);
    }

    std::string Join(std::string a, int b, bool c) const {
        return a + " " + std::to_string(b) + (c ? " true" : " false");
    }
    // Returns -1 when the callback is empty, which shows a nil function apart from one that ran.
    int Apply(std::function<int(int)> f, int x) const { return f ? f(x) : -1; }
    void Hold(platform::lua::Function f) { held = std::move(f); }
    void Keep(platform::lua::Table t) { kept = std::move(t); }
    platform::reflect::Value Echo(platform::reflect::Value v) const { return v; }
    void Fail() {
        // Lives on the stack during the throw, so its destructor adds one to the counter as the
        // exception leaves.
        Sentinel s;
        throw std::runtime_error("widget broke");
    }

    static int s_made;
    static int Twice(int x) { return 2 * x; }
};

// Registers Widget and the enum Corvix.Shade.
void RegisterClasses();

// A bound state that also sees the classes above.
class WidgetTest : public LuaTest {
protected:
    WidgetTest() {
        RegisterClasses();
        static constexpr std::string_view kCallbackKinds[] = {"Action", "Func_int_int"};
        // The base constructor has already bound the state, before these classes were registered.
        // Binding again after RegisterClasses makes them visible and names the callback kinds.
        lua.BindClasses(kCallbackKinds);
    }
};

}  // namespace luatest
