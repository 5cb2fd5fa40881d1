#pragma once
// Where a bound call reads its arguments and writes its result when no reflect::Value is built for them.
//
// A binding (Lua, or anything else with its own value stack) implements both interfaces over its own
// storage; the typed invokers made at registration read common types straight from the source and write
// them straight to the sink. Types without a direct form go through ValueAt and PutValue.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/reflect/value.h"

namespace platform::reflect {

// The arguments of one call, indexed from 0. Accessors are only asked for the kind KindAt answers for that
// index; ValueAt may be asked for any index and must give what the Value path would have been given.
//
// A source finds out every argument's kind, and the value of booleans, numbers and objects, once before
// the call (its facts), so that the converters of every overload tried read them without a virtual call.
class ArgSource {
public:
    virtual ~ArgSource() = default;
    int Count() const { return count_; }
    // The kind ValueAt(i) would have: Integer for integral numbers, Number for the rest, List for plain
    // tables, Map for tables with string keys, Callable for functions.
    ValueKind KindAt(int i) const { return facts_[i].kind; }
    bool BoolAt(int i) const { return facts_[i].boolean; }
    std::int64_t IntegerAt(int i) const { return facts_[i].integer; }
    double NumberAt(int i) const { return facts_[i].number; }
    // The referenced object; nullptr when it is destroyed.
    Object* ObjectAt(int i) const { return facts_[i].object; }
    // Valid while the call runs.
    virtual std::string_view StringAt(int i) const = 0;
    // The argument as a Value, for the types with no direct form.
    virtual Value ValueAt(int i) const = 0;
    // The argument when the source holds it as a Value already (saves a copy); nullptr otherwise.
    virtual const Value* ValueRefAt(int) const { return nullptr; }

protected:
    // What a source knows of one argument: its kind, and the value for Bool, Integer, Number and Object.
    struct Fact {
        ValueKind kind;
        union {
            bool boolean;
            std::int64_t integer;
            double number;
            Object* object;
        };
    };
    ArgSource() = default;
    ArgSource(const ArgSource&) = delete;
    ArgSource& operator=(const ArgSource&) = delete;
    // The facts of the `count` arguments; they stay where they are while the source lives.
    void SetFacts(const Fact* facts, int count) {
        facts_ = facts;
        count_ = count;
    }

private:
    const Fact* facts_ = nullptr;
    int count_ = 0;
};

// The result of one call. The defaults build a Value and hand it to PutValue; a sink overrides the forms it
// can take directly.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void PutValue(const Value& v) = 0;
    virtual void PutNil() { PutValue(Value()); }
    virtual void PutBool(bool b) { PutValue(Value(b)); }
    virtual void PutInteger(std::int64_t i) { PutValue(Value(i)); }
    virtual void PutNumber(double d) { PutValue(Value(d)); }
    virtual void PutString(std::string_view s) { PutValue(Value(s)); }
    virtual void PutEnum(std::type_index type, std::int64_t value) {
        PutValue(Value(EnumValue{type, value}));
    }
    // A reference to `o`; a null one for nullptr (nil in Lua).
    virtual void PutObject(Object* o) { PutValue(Value(o)); }
    // An object the caller takes over (a bound function returned std::unique_ptr): a script's userdata
    // owns it from then on. A sink that cannot own objects keeps it as long as the sink lives.
    virtual void PutOwnedObject(std::unique_ptr<Object> o) {
        PutObject(o.get());
        owned_ = std::move(o);
    }

private:
    std::unique_ptr<Object> owned_;
};

// An ArgSource over Values, and a sink that keeps the Value it was given (tests, benchmarks, and callers
// that hold Values already).
class ValueArgs final : public ArgSource {
public:
    explicit ValueArgs(std::span<const Value> values);
    std::string_view StringAt(int i) const override { return *values_[std::size_t(i)].As<std::string>(); }
    Value ValueAt(int i) const override { return values_[std::size_t(i)]; }
    const Value* ValueRefAt(int i) const override { return &values_[std::size_t(i)]; }

private:
    std::span<const Value> values_;
    std::array<Fact, 8> few_;  // the facts of short lists, which most calls have
    std::vector<Fact> many_;
};

// A second result turns `value` into the list of the results.
class ValueSink final : public ResultSink {
public:
    void PutValue(const Value& v) override {
        if (count_++ == 0) {
            value = v;
            return;
        }
        if (count_ == 2) value = Value(Value::List{value});
        value.As<Value::List>()->push_back(v);
    }
    Value value;

private:
    int count_ = 0;
};

}  // namespace platform::reflect
