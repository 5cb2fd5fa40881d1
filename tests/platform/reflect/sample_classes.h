/*
 * Holds small classes whose members cover the cases a binding must handle: plain and const fields,
 * enums, containers, handles, callbacks, overloads and a method that throws. Gauge carries nearly
 * all of them, FancyGauge adds inheritance and a constructor with arguments, and Abstract adds a
 * pure virtual method. A member added here reaches the registry only once the class's Describe
 * names it.
 */
#pragma once
// Component-like classes bound the way host classes will be, shared by the reflection tests.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/reflect.h"

namespace sample {

// Slow is 5, not 2, so a value cannot be confused with its position in the list.
enum class Mode { None = 0, Fast = 1, Slow = 5 };
enum class Shade { Light, Dark };

class Gauge : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<Gauge>& c);

    int count = 3;
    float speed = 1.5f;
    std::string label = "gauge";
    // Being const makes this read-only without an Access argument; tint is mutable and needs one.
    const int version = 7;
    Mode mode = Mode::None;
    platform::Vector3 offset;
    platform::Color tint = platform::Color::White();
    std::vector<int> numbers;
    std::optional<int> limit;
    std::int8_t small = 0;
    Gauge* peer = nullptr;
    platform::Handle<platform::SceneObject> target;
    std::vector<platform::Handle<platform::Component>> watched;
    std::function<int(int)> transform;
    std::map<std::string, int> scores;
    std::unordered_map<std::string, std::string> tags;

    float Width() const { return width_; }
    void SetWidth(float w) { width_ = w; }
    // Copies the characters, so the caller's buffer need not outlive the call.
    void SetSecret(std::string_view s) { secret_ = std::string(s); }
    const std::string& Secret() const { return secret_; }

    int Add(int a, int b) const { return a + b; }
    std::string Add(std::string a, std::string b) const { return a + b; }
    // The added half shows which overload ran: 2.0 gives 2.5, which integer addition cannot give.
    double Add(double a) const { return a + 0.5; }
    // An empty done is skipped. Index 3 without animation, Mode::Fast and 2 seconds give "3 jump 1
    // 2.000000", as std::to_string prints six decimals.
    std::string Scroll(int index, bool animate, Mode m, float seconds, std::function<void(int)> done) {
        if (done) done(index);
        return std::to_string(index) + (animate ? " animated " : " jump ") + std::to_string(int(m)) + " " +
               std::to_string(seconds);
    }
    int Apply(std::function<int(int)> f, int x) const { return f ? f(x) : -1; }
    void Fail() { throw std::runtime_error("gauge broke"); }

    static int s_created;
    static int Twice(int x) { return 2 * x; }

private:
    float width_ = 10;
    std::string secret_;
};

class FancyGauge final : public Gauge {
public:
    static void Describe(platform::reflect::ClassBuilder<FancyGauge>& c);
    FancyGauge() = default;
    // In stars(stars) the outer name is the member and the inner one the parameter. label belongs
    // to Gauge, so it can only be assigned in the body.
    FancyGauge(std::string name, int stars) : stars(stars) { label = std::move(name); }

    int stars = 0;
    Gauge* partner = nullptr;
};

// A class that can be described but not made by the registry.
class Abstract : public platform::Object {
public:
    static void Describe(platform::reflect::ClassBuilder<Abstract>& c);
    virtual int Kind() const = 0;
};

// Registers FancyGauge (and with it Gauge); the other samples are registered by the tests that use them.
void RegisterClasses();

}  // namespace sample
