/*
 * Describes the sample classes to the reflection layer, which makes their fields, methods and
 * enums visible to Lua. Each Describe builds one class entry, and RegisterClasses starts the
 * process for Widget and adds a free-standing enum. Many methods are lambdas that return the name
 * of the overload that ran, so a script can see which one was chosen.
 */
#include "tests/platform/lua/test_classes.h"

namespace luatest {

namespace reflect = platform::reflect;

// Both counters are shared by the whole process and are not reset here, so their values carry over
// between tests.
int Sentinel::s_destroyed = 0;
int Widget::s_made = 0;

void Probe::Describe(reflect::ClassBuilder<Probe>& c) {
    // The text form of a Probe is its greeting, so a fresh one reads 'probe 1'.
    c.Name("Probe").Field("level", &Probe::level).Method("Hello", &Probe::Hello).ToText([](const Probe& p) {
        return p.Hello();
    });
}

void Widget::Describe(reflect::ClassBuilder<Widget>& c) {
    // Defaults fill the last parameters: a widget made with just a title gets size 4, while one
    // made with no arguments keeps size 0, and Join('a') gives 'a 2 true'. Area has a getter alone
    // and OnDone a setter alone. Each Pick or Narrow overload returns a different word, so a
    // change to the list can change which one a call reaches.
    c.Name("Corvix.Widget")
        .Base<Probe>()
        .Constructor<>()
        .Constructor<std::string, int>(reflect::Defaults(4))
        .Field("title", &Widget::title)
        .Field("size", &Widget::size)
        .Field("tone", &Widget::tone)
        .Field("blob", &Widget::blob)
        .Property("Area", &Widget::Area)
        .Property("OnDone", nullptr, &Widget::SetOnDone)
        .Method("Finish", &Widget::Finish)
        .Method("Pick", [](Widget&, int) { return std::string("int"); })
        .Method("Pick", [](Widget&, double) { return std::string("number"); })
        .Method("Pick", [](Widget&, std::string) { return std::string("string"); })
        .Method("Pick", [](Widget&, int, int) { return std::string("int,int"); })
        .Method("Pick", [](Widget&, Widget*) { return std::string("object"); })
        .Method("Pick", [](Widget&, std::function<void()>) { return std::string("callback"); })
        .Method("Pick", [](Widget&, platform::lua::Function) { return std::string("lua function"); })
        .Method("Join", &Widget::Join, reflect::Defaults(2, true))
        .Method("Apply", &Widget::Apply)
        .Method("Hold", &Widget::Hold)
        .Method("Keep", &Widget::Keep)
        .Field("kept", &Widget::kept)
        .Method("Echo", &Widget::Echo)
        .Method("Fail", &Widget::Fail)
        .Method("Small", [](Widget&, std::int8_t v) { return int(v); })
        .Method("Unsigned", [](Widget&, std::uint32_t v) { return double(v); })
        .Method("ToneOf", [](Widget&, Tone t) { return t; })
        .Method("Length", [](Widget&, std::string_view s) { return int(s.size()); })
        .Method("Partner", [](Widget&, Widget* w) { return w ? w->title : std::string("none"); })
        // Overloads that the same kinds of argument reach, told apart only by the values.
        .Method("Narrow", [](Widget&, std::int8_t) { return std::string("int8"); })
        .Method("Narrow", [](Widget&, double) { return std::string("double"); })
        .Method("Narrow", [](Widget&, Widget*) { return std::string("widget"); })
        .Method("Narrow", [](Widget&, Probe*) { return std::string("probe"); })
        .Method("Narrow", [](Widget&, Tone) { return std::string("tone"); })
        .Method("Narrow", [](Widget&, std::vector<int>) { return std::string("ints"); })
        .Method("Narrow", [](Widget&, std::vector<std::string>) { return std::string("texts"); })
        .StaticField("made", &Widget::s_made)
        .StaticMethod("Twice", &Widget::Twice)
        .Enum<Tone>("Tone", {{"Low", Tone::Low}, {"High", Tone::High}});
}

void RegisterClasses() {
    reflect::Register<Widget>();
    // Shade is registered under its own global name, while Tone is part of Widget's description.
    reflect::RegisterEnum<Shade>("Corvix.Shade", {{"Pale", Shade::Pale}, {"Deep", Shade::Deep}});
}

}  // namespace luatest
