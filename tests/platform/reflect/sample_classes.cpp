/*
 * Binds the sample classes to the reflection registry under their public names. Each Describe
 * receives a builder and chains onto it the members, overloads, default arguments and enum values
 * that the registry will know. FancyGauge names Gauge as its base, so inherited members are
 * described once, in Gauge.
 */
#include "tests/platform/reflect/sample_classes.h"

namespace sample {

using platform::reflect::Access;
using platform::reflect::Defaults;
using platform::reflect::Select;

int Gauge::s_created = 0;

void Gauge::Describe(platform::reflect::ClassBuilder<Gauge>& c) {
    // Select names one signature because &Gauge::Add alone is ambiguous among three overloads.
    // Defaults fill the trailing parameters, so 10 belongs to b of the integer Add. A null getter
    // makes secret write-only, and a getter without a setter makes doubleCount read-only.
    c.Name("Corvix.Gauge")
        .Field("count", &Gauge::count)
        .Field("speed", &Gauge::speed)
        .Field("label", &Gauge::label)
        .Field("version", &Gauge::version)
        .Field("mode", &Gauge::mode)
        .Field("offset", &Gauge::offset)
        .Field("tint", &Gauge::tint, Access::Read)
        .Field("numbers", &Gauge::numbers)
        .Field("limit", &Gauge::limit)
        .Field("small", &Gauge::small)
        .Field("peer", &Gauge::peer)
        .Field("target", &Gauge::target)
        .Field("watched", &Gauge::watched)
        .Field("scores", &Gauge::scores)
        .Field("tags", &Gauge::tags)
        .Field("transform", &Gauge::transform)
        .Property("width", &Gauge::Width, &Gauge::SetWidth)
        .Property("secret", nullptr, &Gauge::SetSecret)
        .Property("doubleCount", [](const Gauge& g) { return g.count * 2; })
        .Method("Add", Select<int(int, int) const>(&Gauge::Add), Defaults(10))
        .Method("Add", Select<std::string(std::string, std::string) const>(&Gauge::Add))
        .Method("Add", Select<double(double) const>(&Gauge::Add))
        .Method("Scroll", &Gauge::Scroll, Defaults(false, Mode::Fast, 2.0f, nullptr))
        .Method("Apply", &Gauge::Apply)
        .Method("Fail", &Gauge::Fail)
        .Method("Reset", [](Gauge& g, int to) { g.count = to; })
        .StaticField("created", &Gauge::s_created)
        .StaticProperty("answer", [] { return 42; })
        .StaticMethod("Twice", &Gauge::Twice)
        .Enum<Mode>("Mode", {{"None", Mode::None}, {"Fast", Mode::Fast}, {"Slow", Mode::Slow}});
}

void FancyGauge::Describe(platform::reflect::ClassBuilder<FancyGauge>& c) {
    // Defaults(1) covers only the last parameter: a name alone gives one star, whereas the default
    // constructor leaves stars at 0.
    c.Name("FancyGauge")
        .Base<Gauge>()
        .Field("stars", &FancyGauge::stars)
        .Field("partner", &FancyGauge::partner)
        .Constructor<std::string, int>(Defaults(1));
}

void Abstract::Describe(platform::reflect::ClassBuilder<Abstract>& c) {
    // Kind is pure virtual, so a call through this pointer runs the override of the object's own
    // class.
    c.Name("Corvix.Sub.Abstract").Method("Kind", &Abstract::Kind);
}

void RegisterClasses() {
    platform::reflect::Register<FancyGauge>();
}

}  // namespace sample
