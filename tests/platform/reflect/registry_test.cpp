/*
 * Exercises reflection from lookup to call: finding classes and enums, reading and writing fields
 * through conversions, resolving overloads, building objects and passing callbacks both ways. The
 * tests that use the sample classes register them, look up a ClassInfo and then work on real
 * objects by member name. Registering again gives the same entry, so these tests can do it without
 * depending on one another. Failures come back as Result errors, which is why many tables hold a
 * fragment of the expected text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/reflect/reflect.h"
#include "tests/platform/reflect/sample_classes.h"
#include "tests/support/engine_fixture.h"

namespace platform::reflect {
namespace {

using sample::FancyGauge;
using sample::Gauge;
using sample::Mode;
using sample::Shade;

// Finds the class from the object itself, so self must be non-null and its class registered. A
// failed call is recorded as a test failure and gives an empty value, which lets the calling test
// go on.
Value Call(Object* self, std::string_view method, std::vector<Value> args) {
    const ClassInfo* c = Registry::FindFor(*self);
    Result<Value> r = c->Call(self, method, args);
    EXPECT_TRUE(r.IsOk()) << r.Error();
    return r ? r.Get() : Value();
}

TEST(Registry, FindsClassesByNameAndTypeWithTheirChain) {
    sample::RegisterClasses();
    const ClassInfo& abstract = Register<sample::Abstract>();
    const ClassInfo* fancy = Registry::Find("FancyGauge");    // registered by the samples' registration
    const ClassInfo* gauge = Registry::Find("Corvix.Gauge");  // registered as FancyGauge's base
    ASSERT_NE(fancy, nullptr);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(Registry::Find<FancyGauge>(), fancy);
    // Compares addresses, not contents: a second entry for the same class would break the pointer
    // comparisons used for bases and owners.
    EXPECT_EQ(&Register<Gauge>(), gauge);  // registering again answers the same entry
    EXPECT_EQ(fancy->Base(), gauge);
    EXPECT_TRUE(fancy->IsA(*gauge));
    EXPECT_FALSE(gauge->IsA(*fancy));
    // Lookup needs the module too; the bare name does not find the class.
    EXPECT_EQ(Registry::Find("Gauge"), nullptr);

    // Module and name are stored apart. A class without a module has an empty one, and a module
    // may itself contain a dot, as in "Corvix.Sub".
    const struct {
        const ClassInfo* info;
        const char* module;
        const char* name;
    } names[] = {
        {gauge, "Corvix", "Gauge"}, {fancy, "", "FancyGauge"}, {&abstract, "Corvix.Sub", "Abstract"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.info->Module(), n.module);
        EXPECT_EQ(n.info->Name(), n.name);
    }

    // Bases first, then the class's own fields; lookups reach inherited ones.
    const auto all = fancy->AllFields();
    // The derived class adds two fields of its own, stars and partner.
    ASSERT_EQ(all.size(), gauge->AllFields().size() + 2);
    // A component class that names no base has the engine component's members first.
    EXPECT_EQ(gauge->Base(), Registry::Find<Component>());
    EXPECT_EQ(all.front()->owner->FullName(), "Engine.Object");
    // The number of fields in the gauge's base is also the index of the first field that the gauge
    // declares itself.
    EXPECT_EQ(all[gauge->Base()->AllFields().size()]->name, "count");
    EXPECT_EQ(all.back()->name, "partner");
    // An inherited member keeps the class that declared it as its owner, even when it is found
    // through the derived class.
    EXPECT_EQ(fancy->FindField("count")->owner, gauge);
    EXPECT_EQ(fancy->FindMethod("Add")->qualifiedName, "Corvix.Gauge.Add");
    EXPECT_EQ(fancy->FindField("nothing"), nullptr);

    // Create() hands over ownership through the base type, so a cast is needed to see the real
    // class.
    std::unique_ptr<Object> made = fancy->Create();
    EXPECT_NE(dynamic_cast<FancyGauge*>(made.get()), nullptr);
    EXPECT_FALSE(abstract.CanCreate());
    // Starts capturing just before the failing call, so that the count covers its error.
    Corvix::test::LogCapture log;
    EXPECT_EQ(abstract.Create(), nullptr);
    EXPECT_EQ(log.Count(LogType::Error, "cannot be created"), 1);
}

TEST(Registry, FieldsReadAndWriteThroughConversions) {
    sample::RegisterClasses();
    // A second enum is needed to show that an enum value of another type is refused even though
    // its number could be converted.
    RegisterEnum<Shade>("Shade", {{"Light", Shade::Light}, {"Dark", Shade::Dark}});
    FancyGauge g;
    FancyGauge other;
    const ClassInfo& info = *Registry::Find<FancyGauge>();
    // The rows share one object and run in order, so a row's expected read depends on the earlier
    // ones. For example, doubleCount reads 12 because count was last set to 6, and a refused map
    // leaves the whole earlier map in place, not a half-written one.
    const struct {
        const char* field;
        Value write;
        bool accepted;
        Value read;  // what the field reads afterwards (unchanged when refused)
    } cases[] = {
        {"count", 5, true, 5},
        {"count", 6.0, true, 6},  // integral numbers are integers
        {"count", 6.5, false, 6},
        {"count", "7", false, 6},
        {"count", Value(), false, 6},
        {"small", 127, true, 127},
        {"small", 128, false, 127},  // out of range for the field
        {"speed", 3, true, 3.0},
        {"label", "hello", true, "hello"},
        {"label", 5, false, "hello"},
        {"version", 8, false, 7},  // const field: read-only
        {"tint", Color::Red(), false, Color::White()},
        {"mode", "Slow", true, EnumValue{typeid(Mode), 5}},
        {"mode", 1, true, EnumValue{typeid(Mode), 1}},
        {"mode", "Sideways", false, EnumValue{typeid(Mode), 1}},
        {"mode", EnumValue{typeid(Shade), 0}, false, EnumValue{typeid(Mode), 1}},
        {"offset", Value::List{1, 2.5, 3}, true, Vector3(1, 2.5f, 3)},
        {"offset", Value::List{1, 2}, false, Vector3(1, 2.5f, 3)},
        {"offset", Vector3(4, 5, 6), true, Vector3(4, 5, 6)},
        {"numbers", Value::List{1, 2, 3}, true, Value::List{1, 2, 3}},
        {"numbers", Value::List{1, "x"}, false, Value::List{1, 2, 3}},
        {"limit", 4, true, 4},
        {"limit", Value(), true, Value()},
        {"peer", &other, true, &other},
        {"peer", Value(), true, Value(Handle<Object>())},
        {"width", 42.5, true, 42.5},
        {"doubleCount", 1, false, 12},  // getter only
        {"stars", true, false, 0},
        {"scores", Value::Map{{"b", 2}, {"a", 1.0}}, true, Value::Map{{"a", 1}, {"b", 2}}},
        {"scores", Value::Map{{"a", 1}, {"c", "x"}}, false, Value::Map{{"a", 1}, {"b", 2}}},
        {"scores", Value::List{1}, false, Value::Map{{"a", 1}, {"b", 2}}},
        {"scores", Value::List{}, true, Value::Map{}},  // an empty script table has no keys to tell
        {"tags", Value::Map{{"k", "v"}}, true, Value::Map{{"k", "v"}}},
        {"tags", Value::Map{{"k", 1}}, false, Value::Map{{"k", "v"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + Describe(c.write));
        // The write goes through the conversion of the field's own type, and a refusal is returned
        // rather than thrown.
        const Result<void> written = info.Set(g, c.field, c.write);
        EXPECT_EQ(written.IsOk(), c.accepted) << written.Error();
        if (!c.accepted) {
            // A refusal has to name the field, so a script author can tell which assignment
            // failed.
            EXPECT_NE(written.Error().find(c.field), std::string_view::npos) << written.Error();
        }
        // The value is read back after refused writes too, which proves that they changed nothing.
        const Result<Value> read = info.Get(g, c.field);
        ASSERT_TRUE(read.IsOk()) << read.Error();
        EXPECT_TRUE(read.Get() == c.read) << Describe(read.Get());
    }

    // A write-only property takes string views from strings and cannot be read back.
    ASSERT_TRUE(info.Set(g, "secret", "hush").IsOk());
    // The property has no reflected read, so the object's own getter confirms the write.
    EXPECT_EQ(g.Secret(), "hush");
    EXPECT_FALSE(info.Get(g, "secret").IsOk());
    // A reference of the wrong class is refused with both names in the text.
    sample::Gauge plain;
    // The object written to is a plain Gauge, which has no partner, so the write has to be refused
    // before any memory is touched.
    const Result<void> wrong = info.Set(plain, "partner", &g);
    EXPECT_FALSE(wrong.IsOk());
    EXPECT_FALSE(info.Set(g, "nothing", 1).IsOk());
    // Going straight to the field skips ClassInfo::Set, so the field has to check the object's
    // class itself.
    const Result<void> wrongClass = info.FindField("stars")->Write(&plain, 3);
    EXPECT_FALSE(wrongClass.IsOk());
    EXPECT_EQ(FromValue<Mode>("Fast").Get(), Mode::Fast);
    // Converting an object to a derived class looks at its actual class, and the error gives the
    // wanted name first.
    EXPECT_EQ(FromValue<FancyGauge*>(Value(&plain)).Error(), "expected FancyGauge, got Corvix.Gauge");
}

TEST(ValueMap, KeepsInsertionOrderWithUniqueKeys) {
    Value::Map m{{"b", 1}, {"a", 2}, {"b", 3}};  // the repeated key replaces in place
    m.Set("c", Value::List{});
    // Replacing "a" changes even the type of its value but keeps its second place, while "c" was
    // new and went to the end.
    m.Set("a", "x");
    std::vector<std::string> keys;
    for (const auto& [key, value] : m) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    ASSERT_NE(m.Find("b"), nullptr);
    // The last value given for the repeated key wins.
    EXPECT_EQ(*m.Find("b"), Value(3));
    EXPECT_EQ(*m.Find("a"), Value("x"));
    EXPECT_EQ(m.Find("z"), nullptr);
    // Equal maps have the same keys and values, in any order; a list is never a map.
    EXPECT_EQ(Value(m), Value(Value::Map{{"c", Value::List{}}, {"a", "x"}, {"b", 3}}));
    // One missing key is enough to make two maps unequal.
    EXPECT_FALSE(Value(m) == Value(Value::Map{{"b", 3}, {"a", "x"}}));
    EXPECT_FALSE(Value(Value::Map{{"a", 1}}) == Value(Value::Map{{"a", 2}}));
    EXPECT_EQ(Value(m).Kind(), ValueKind::Map);
    EXPECT_EQ(ToString(ValueKind::Map), "map");

    // Host maps convert both ways, nested in lists too; mismatches name both sides.
    const std::map<std::string, std::vector<int>> host{{"x", {1, 2}}, {"y", {}}};
    // The conversion recurses: each vector becomes a list, and the empty one stays an empty list
    // instead of being dropped.
    const Value asValue = ToValue(host);
    EXPECT_EQ(asValue, Value(Value::Map{{"x", Value::List{1, 2}}, {"y", Value::List{}}}));
    EXPECT_EQ((FromValue<std::map<std::string, std::vector<int>>>(asValue).Get()), host);
    // The same recursion works with the containers swapped, here a vector of maps.
    EXPECT_EQ((FromValue<std::vector<std::map<std::string, int>>>(Value::List{Value::Map{{"n", 1}}}).Get()),
              (std::vector<std::map<std::string, int>>{{{"n", 1}}}));
    // The message names the element type as well, built from the host type that was asked for.
    EXPECT_EQ((FromValue<std::map<std::string, int>>(Value::List{1}).Error()),
              "expected map of integer, got list");
    EXPECT_EQ(FromValue<Value::Map>(Value(3)).Error(), "expected map of any value, got integer");
}

TEST(Registry, MethodsResolveOverloadsAndFillDefaults) {
    sample::RegisterClasses();
    Gauge g;
    // The number of arguments and their kinds choose the overload. An integral 2.0 could also
    // convert to int, yet Add takes it as a double and gives 2.5, not 12. Scroll shows its
    // defaults when called with 3 alone: no animation, mode 1 and 2.0. Its mode can be given by
    // name or by number.
    const struct {
        const char* method;
        std::vector<Value> args;
        Value expected;
    } cases[] = {
        {"Add", {2, 3}, 5},
        {"Add", {2}, 12},           // default b = 10
        {"Add", {"a", "b"}, "ab"},  // same name, other types
        {"Add", {2.0}, 2.5},        // one number: the double overload
        {"Scroll", {3}, "3 jump 1 2.000000"},
        {"Scroll", {3, true, "Slow"}, "3 animated 5 2.000000"},
        {"Scroll", {3, true, 0, 0.5}, "3 animated 0 0.500000"},
        {"Reset", {9}, Value()},
    };
    const ClassInfo& info = *Registry::Find<Gauge>();
    for (const auto& c : cases) {
        // The argument count is part of the trace because several rows call the same method.
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.args.size()));
        const Result<Value> r = info.Call(&g, c.method, c.args);
        ASSERT_TRUE(r.IsOk()) << r.Error();
        EXPECT_TRUE(r.Get() == c.expected) << Describe(r.Get());
    }
    // Reset returns nothing, so its effect is seen in the field: the last row set count to 9.
    EXPECT_EQ(g.count, 9);
    EXPECT_FALSE(info.Call(&g, "doubleCount", {}).IsOk());  // a property, not a method
}

TEST(Registry, BadCallsReturnErrorsWithTheReason) {
    sample::RegisterClasses();
    Gauge g;
    const ClassInfo& info = *Registry::Find<Gauge>();
    // With several overloads the error lists the kinds that were passed; with one it can point to
    // the argument that failed. An exception thrown by the method is caught and becomes error
    // text. A null object is refused before the call.
    const struct {
        const char* method;
        Object* self;
        std::vector<Value> args;
        const char* error;  // expected part of the error text
    } cases[] = {
        {"Add", &g, {true, false}, "Corvix.Gauge.Add: no overload takes (boolean, boolean)"},
        {"Add", &g, {1, 2, 3}, "no overload takes (integer, integer, integer)"},
        {"Scroll", &g, {"x"}, "Corvix.Gauge.Scroll: argument 1: expected integer, got string"},
        {"Scroll", &g, {1, true, "Sideways"}, "argument 3: expected Corvix.Gauge.Mode, got string"},
        {"Scroll", &g, {}, "expects 1 to 5 arguments, got 0"},
        {"Apply", &g, {5, 5}, "argument 1: expected function, got integer"},
        {"Fail", &g, {}, "Corvix.Gauge.Fail: exception: gauge broke"},
        {"Reset", nullptr, {1}, "null object or an object of another class"},
        {"Missing", &g, {}, "Corvix.Gauge has no method Missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const Result<Value> r = info.Call(c.self, c.method, c.args);
        // Has to hold before the error text is read.
        ASSERT_FALSE(r.IsOk());
        EXPECT_NE(r.Error().find(c.error), std::string_view::npos) << r.Error();
    }
}

TEST(Registry, StaticsEnumsAndConstructors) {
    sample::RegisterClasses();
    const ClassInfo& info = *Registry::Find<Gauge>();
    const FieldInfo* created = info.FindField("created");
    ASSERT_TRUE(created && created->isStatic);
    // Static members need no object, so null is passed for it. The value lives in the class and
    // stays set after this test.
    ASSERT_TRUE(created->Write(nullptr, 4).IsOk());
    EXPECT_EQ(Gauge::s_created, 4);
    EXPECT_TRUE(created->Read(nullptr).Get() == Value(4));
    EXPECT_TRUE(info.FindField("answer")->Read(nullptr).Get() == Value(42));
    // A static can be read-only as well, and the write is then refused.
    EXPECT_FALSE(info.FindField("answer")->Write(nullptr, 1).IsOk());
    const MethodInfo* twice = info.FindMethod("Twice");
    ASSERT_TRUE(twice && twice->isStatic);
    // Twice is called without an object and doubles its argument: 21 gives 42.
    EXPECT_TRUE(twice->Invoke(nullptr, std::vector<Value>{21}).Get() == Value(42));

    const EnumInfo* mode = Registry::FindEnum("Corvix.Gauge.Mode");
    ASSERT_NE(mode, nullptr);
    // The lookup by name and the lookup by C++ type have to lead to the same entry.
    EXPECT_EQ(Registry::FindEnum(typeid(Mode)), mode);
    ASSERT_EQ(info.Enums().size(), 1u);
    EXPECT_EQ(info.Enums()[0], mode);
    // This is the enumerator's own number, not its position in the list.
    EXPECT_EQ(mode->ValueOf("Slow"), 5);
    EXPECT_EQ(mode->NameOf(1), "Fast");
    // Names are case-sensitive, and an unknown one gives no value instead of a default.
    EXPECT_EQ(mode->ValueOf("slow"), std::nullopt);
    // An enum nested in a class has the full name of that class as its module.
    EXPECT_EQ(mode->module, "Corvix.Gauge");

    const ClassInfo& fancy = *Registry::Find<FancyGauge>();
    // The second row leaves out the stars and gets the default, 1. A wrong type and a missing
    // label are both refused; the stars of those rows are not read.
    const struct {
        std::vector<Value> args;
        bool ok;
        int stars;
    } ctors[] = {{{"a", 3}, true, 3}, {{"b"}, true, 1}, {{3}, false, 0}, {{}, false, 0}};
    for (const auto& c : ctors) {
        SCOPED_TRACE(c.args.size());
        Result<std::unique_ptr<Object>> made = fancy.Construct(c.args);
        ASSERT_EQ(made.IsOk(), c.ok) << made.Error();
        if (c.ok) {
            // The cast is to a reference, so an object of the wrong class would throw instead of
            // giving null.
            EXPECT_EQ(dynamic_cast<FancyGauge&>(*made.Get()).stars, c.stars);
        }
    }
    // Gauges can be created from C++, but building one from values needs a bound constructor.
    EXPECT_FALSE(info.Construct({}).IsOk());  // no constructor bound for scripts
}

TEST(Registry, CallablesBecomeStdFunctionsAndBack) {
    sample::RegisterClasses();
    Gauge g;
    const ClassInfo& info = *Registry::Find<Gauge>();
    // The callable records its arguments here by reference, so the list has to outlive every call
    // made through it.
    std::vector<Value> seen;
    const Callable triple = Callable::Of([&seen](std::span<const Value> args) -> Result<Value> {
        // The span only views the caller's arguments, so they are copied for the checks made after
        // the call.
        seen.assign(args.begin(), args.end());
        // Tests for an empty list before indexing; As gives null for another kind, so one check
        // covers both cases.
        const std::int64_t* i = args.empty() ? nullptr : args[0].As<std::int64_t>();
        if (!i) return Result<Value>::Fail("not an integer");
        return Value(*i * 3);
    });
    // The callable becomes a std::function for Apply, which passes it 4; the int is turned back
    // into a value for the callable, and the result, 12, takes the same way back.
    EXPECT_TRUE(Call(&g, "Apply", {triple, 4}) == Value(12));
    EXPECT_TRUE(seen == std::vector<Value>{4});
    EXPECT_TRUE(Call(&g, "Apply", {Value(), 4}) == Value(-1));  // nil is an empty function

    // A callback parameter with a void result, passed through the default-filled overload.
    Call(&g, "Scroll", {7, false, "None", 1.0, triple});
    // The callback's result, 21, is discarded because the parameter returns void, so the recorded
    // argument is the only proof that it ran.
    EXPECT_TRUE(seen == std::vector<Value>{7});

    // A function field set from a callable calls back into it; read back, it is a callable again.
    ASSERT_TRUE(info.Set(g, "transform", triple).IsOk());
    ASSERT_TRUE(g.transform);
    // Called as an ordinary C++ function: 5 becomes a value, and the 15 that comes back becomes an
    // int.
    EXPECT_EQ(g.transform(5), 15);
    Result<Value> read = info.Get(g, "transform");
    ASSERT_TRUE(read.IsOk());
    // Points into the value held by read, so read has to stay alive while it is used.
    const Callable* back = read.Get().As<Callable>();
    ASSERT_NE(back, nullptr);
    const std::vector<Value> two{2};
    EXPECT_TRUE((*back)(two).Get() == Value(6));
    // The text cannot be converted to the int that the function takes, so the call gives an error.
    EXPECT_FALSE((*back)(std::vector<Value>{"x"}).IsOk());

    // A failing callable is logged and the C++ side gets a default result.
    Corvix::test::LogCapture log;
    // Succeeds as a callable but returns the wrong kind, so the failure appears only when the
    // result is converted for C++.
    const Callable bad = Callable::Of([](std::span<const Value>) -> Result<Value> { return Value("text"); });
    ASSERT_TRUE(info.Set(g, "transform", bad).IsOk());
    // A std::function returning int has no way to report an error, so the caller gets 0 and the
    // reason goes to the log.
    EXPECT_EQ(g.transform(1), 0);
    EXPECT_EQ(log.Count(LogType::Error, "callback returned string, expected integer"), 1);
    // Calling an empty callable returns an error, where an empty std::function would throw.
    EXPECT_FALSE(Callable()(two).IsOk());
}

}  // namespace
}  // namespace platform::reflect
