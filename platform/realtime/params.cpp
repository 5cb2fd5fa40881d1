/*
 * Keeps named, typed values in an ordered list and converts them to and from nested reflect::Value
 * lists. Typed reads go through one key lookup and then ask the variant for an exact type, while
 * typed writes go through Put, which keeps each key unique. Conversion to a reflect::Value
 * recurses through Payload for nested objects and arrays. The reverse direction recurses through
 * ItemFromValue, passing down a depth and a textual path; the first failure stops the conversion
 * and its text comes back unchanged to the caller.
 */
#include "platform/realtime/params.h"

#include <array>
#include <limits>

namespace platform::realtime {

namespace {

// Indexed by ParamType, which is itself the index of the alternative in ParamValue::Storage, so a
// new type must take the same position in all three. ItemFromValue compares against the same
// spellings as literals.
constexpr std::array<std::string_view, 8> kTypeNames = {"int",  "long",  "double", "bool",
                                                        "text", "bytes", "object", "array"};

// A missing key and a value of another type both give nullptr. The pointer refers into the entries
// of params, so it must not be kept across a Put or Remove.
template <class T>
const T* FindAs(const Params& params, std::string_view key) {
    const ParamValue* v = params.Find(key);
    return v ? std::get_if<T>(&v->data) : nullptr;
}

using reflect::Value;

// Declared ahead because objects and arrays convert their items through ItemFromValue, which calls
// back for nested ones.
reflect::Result<ParamValue> ItemFromValue(const Value& type, const Value& value, const std::string& path,
                                          int depth);
reflect::Result<Params> ObjectFromValue(const Value& value, const std::string& path, int depth);

// Each item carries its own type name, so one array may mix types. The depth is handed on
// unchanged here; ItemFromValue raises it when it enters a nested container.
reflect::Result<ParamArray> ArrayFromValue(const Value& value, const std::string& path, int depth) {
    const auto* list = value.As<Value::List>();
    if (!list)
        return reflect::Result<ParamArray>::Fail(path + ": an array must be a list of {type, value} items");
    ParamArray out;
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Positions in error paths count from 1, as Lua lists do: the second item of
        // "params.items" is reported as "params.items[2]".
        const std::string itemPath = path + "[" + std::to_string(i + 1) + "]";
        const auto* pair = (*list)[i].As<Value::List>();
        if (!pair || pair->size() != 2) {
            return reflect::Result<ParamArray>::Fail(itemPath +
                                                     ": an array item must be a list {type, value}");
        }
        auto item = ItemFromValue((*pair)[0], (*pair)[1], itemPath, depth);
        // The text already starts with the full path of the bad element, so nothing is prepended
        // on the way up.
        if (!item) return reflect::Result<ParamArray>::Fail(std::string(item.Error()));
        out.push_back(std::move(item.Get()));
    }
    return out;
}

reflect::Result<ParamValue> ItemFromValue(const Value& type, const Value& value, const std::string& path,
                                          int depth) {
    using R = reflect::Result<ParamValue>;
    const auto* name = type.As<std::string>();
    if (!name) return R::Fail(path + ": the type must be a string");
    auto wrong = [&] {
        return R::Fail(path + ": a " + *name + " cannot hold a " +
                       std::string(reflect::ToString(value.Kind())));
    };
    const auto* integer = value.As<std::int64_t>();
    if (*name == "int") {
        if (!integer) return wrong();
        // Checked before the narrowing cast below, which would otherwise change the number:
        // 2147483647 is accepted, 2147483648 is refused.
        if (*integer < std::numeric_limits<std::int32_t>::min() ||
            *integer > std::numeric_limits<std::int32_t>::max()) {
            return R::Fail(path + ": " + std::to_string(*integer) + " is out of range for an int");
        }
        return ParamValue{std::int32_t(*integer)};
    }
    if (*name == "long") return integer ? R(ParamValue{*integer}) : wrong();
    if (*name == "double") {
        if (const auto* d = value.As<double>()) return ParamValue{*d};
        // An integer is accepted for a double, so 3 becomes 3.0; magnitudes above 2^53 may be
        // rounded.
        return integer ? R(ParamValue{double(*integer)}) : wrong();
    }
    if (*name == "bool") {
        const auto* b = value.As<bool>();
        return b ? R(ParamValue{*b}) : wrong();
    }
    if (*name == "text") {
        const auto* s = value.As<std::string>();
        return s ? R(ParamValue{*s}) : wrong();
    }
    if (*name == "bytes") {
        if (const auto* b = value.As<Value::Bytes>()) return ParamValue{*b};
        // Lua strings are byte strings; the binding may hand them over as strings.
        if (const auto* s = value.As<std::string>()) return ParamValue{Bytes(s->begin(), s->end())};
        return wrong();
    }
    // Scalars have returned by now, so the limit applies to containers alone. The root's entries
    // are at depth 0; a container met at depth 63 is still read with its contents at depth 64,
    // where scalars pass and a further container is refused.
    if (depth >= kMaxParamDepth)
        return R::Fail(path + ": nested deeper than " + std::to_string(kMaxParamDepth));
    if (*name == "object") {
        auto object = ObjectFromValue(value, path, depth + 1);
        return object ? R(ParamValue{std::move(object.Get())}) : R::Fail(std::string(object.Error()));
    }
    if (*name == "array") {
        auto array = ArrayFromValue(value, path, depth + 1);
        return array ? R(ParamValue{std::move(array.Get())}) : R::Fail(std::string(array.Error()));
    }
    return R::Fail(path + ": unknown type \"" + *name + "\"");
}

reflect::Result<Params> ObjectFromValue(const Value& value, const std::string& path, int depth) {
    using R = reflect::Result<Params>;
    const auto* list = value.As<Value::List>();
    if (!list) return R::Fail(path + ": a parameters object must be a list of {key, type, value} entries");
    Params out;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto* triple = (*list)[i].As<Value::List>();
        // Folds three shape errors into one null key: an entry that is no list, one without
        // exactly three elements, and a key that is not a string.
        const auto* key = triple && triple->size() == 3 ? (*triple)[0].As<std::string>() : nullptr;
        if (!key) {
            return R::Fail(path + "[" + std::to_string(i + 1) +
                           "]: an entry must be a list {key: string, type, value}");
        }
        auto item = ItemFromValue((*triple)[1], (*triple)[2], path + "." + *key, depth);
        if (!item) return R::Fail(std::string(item.Error()));
        // A repeated key replaces the earlier value but keeps its position: a=1, b=2, a=3 yields
        // a=3, b=2.
        out.Put(*key, std::move(item.Get()));
    }
    return out;
}

Value ArrayToValue(const ParamArray& array) {
    Value::List out;
    out.reserve(array.size());
    for (const auto& item : array) out.push_back(ToValue(item));
    return out;
}

Value Payload(const ParamValue& value) {
    return std::visit(
        [](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            // Integers travel as 64 bits, so the width survives only in the type name that both
            // ToValue forms place beside the payload.
            if constexpr (std::is_same_v<T, std::int32_t>)
                return Value(std::int64_t(v));
            else if constexpr (std::is_same_v<T, Params>)
                return ToValue(v);
            else if constexpr (std::is_same_v<T, ParamArray>)
                return ArrayToValue(v);
            else
                return Value(v);
        },
        value.data);
}

}  // namespace

std::string_view ToString(ParamType type) {
    return kTypeNames[std::size_t(type)];
}

// A linear scan in insertion order. The pointer stays usable until the entries next change.
const ParamValue* Params::Find(std::string_view key) const {
    for (const auto& e : entries_) {
        if (e.key == key) return &e.value;
    }
    return nullptr;
}

int Params::GetInt(std::string_view key) const {
    if (const auto* i = FindAs<std::int32_t>(*this, key)) return *i;
    // A long outside the int range falls through to 0 instead of being truncated: 3000000000 reads
    // as 0, the same as an absent key.
    if (const auto* l = FindAs<std::int64_t>(*this, key)) {
        if (*l >= std::numeric_limits<int>::min() && *l <= std::numeric_limits<int>::max()) return int(*l);
    }
    return 0;
}

std::int64_t Params::GetLong(std::string_view key) const {
    if (const auto* l = FindAs<std::int64_t>(*this, key)) return *l;
    if (const auto* i = FindAs<std::int32_t>(*this, key)) return *i;
    return 0;
}

double Params::GetDouble(std::string_view key) const {
    if (const auto* d = FindAs<double>(*this, key)) return *d;
    // Longs beyond 2^53 may lose their lowest digits here.
    if (const auto* l = FindAs<std::int64_t>(*this, key)) return double(*l);
    if (const auto* i = FindAs<std::int32_t>(*this, key)) return *i;
    return 0;
}

bool Params::GetBool(std::string_view key) const {
    const auto* b = FindAs<bool>(*this, key);
    return b && *b;
}

std::string Params::GetText(std::string_view key) const {
    const auto* s = FindAs<std::string>(*this, key);
    return s ? *s : std::string();
}

const Bytes* Params::GetBytes(std::string_view key) const {
    return FindAs<Bytes>(*this, key);
}
const Params* Params::GetObject(std::string_view key) const {
    return FindAs<Params>(*this, key);
}
const ParamArray* Params::GetArray(std::string_view key) const {
    return FindAs<ParamArray>(*this, key);
}

// The value parameter is the callee's own copy, so an object may even be put under a key of
// itself. Returning the object lets calls be chained.
Params& Params::Put(std::string_view key, ParamValue value) {
    for (auto& e : entries_) {
        if (e.key == key) {
            e.value = std::move(value);
            return *this;
        }
    }
    entries_.push_back({std::string(key), std::move(value)});
    return *this;
}

// In this and the following puts, the C++ type of the argument selects the variant alternative and
// thereby the stored ParamType; the cast pins it to the 32-bit one.
Params& Params::PutInt(std::string_view key, int value) {
    return Put(key, {std::int32_t(value)});
}
Params& Params::PutLong(std::string_view key, std::int64_t value) {
    return Put(key, {value});
}
Params& Params::PutDouble(std::string_view key, double value) {
    return Put(key, {value});
}
Params& Params::PutBool(std::string_view key, bool value) {
    return Put(key, {value});
}
Params& Params::PutText(std::string_view key, std::string value) {
    return Put(key, {std::move(value)});
}
Params& Params::PutBytes(std::string_view key, Bytes value) {
    return Put(key, {std::move(value)});
}
Params& Params::PutObject(std::string_view key, Params value) {
    return Put(key, {std::move(value)});
}
Params& Params::PutArray(std::string_view key, ParamArray value) {
    return Put(key, {std::move(value)});
}

bool Params::Remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            // Later entries move up and keep their order. Keys are unique, so the search can stop
            // at the first match.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// An int "hp" of 5 becomes the single entry {"hp", "int", 5}. An empty object gives an empty list,
// which ParamsFromValue reads back as empty.
reflect::Value ToValue(const Params& params) {
    Value::List out;
    out.reserve(params.Size());
    for (const auto& e : params.Entries()) {
        out.push_back(Value::List{Value(e.key), Value(ToString(e.value.Type())), Payload(e.value)});
    }
    return out;
}

reflect::Value ToValue(const ParamValue& value) {
    return Value::List{Value(ToString(value.Type())), Payload(value)};
}

// The root is named "params" in error texts, so a bad second item in its array "items" reads
// "params.items[2]: ...".
reflect::Result<Params> ParamsFromValue(const reflect::Value& value) {
    return ObjectFromValue(value, "params", 0);
}

}  // namespace platform::realtime
