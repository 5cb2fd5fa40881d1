/*
 * Gathers the kind of each Value, and its scalar or object pointer if it has one, in a single pass
 * into facts that the base class then reads by index. The span is kept, not copied, so the Values
 * must outlive this source.
 */
#include "platform/reflect/arg_source.h"

namespace platform::reflect {

ValueArgs::ValueArgs(std::span<const Value> values) : values_(values) {
    Fact* facts = few_.data();
    // Nine or more arguments use many_, resized just once, so the pointer handed to SetFacts stays
    // valid.
    if (values.size() > few_.size()) {
        many_.resize(values.size());
        facts = many_.data();
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        Fact& f = facts[i];
        f.kind = v.Kind();
        switch (f.kind) {
            case ValueKind::Bool:
                f.boolean = *v.As<bool>();
                break;
            case ValueKind::Integer:
                f.integer = *v.As<std::int64_t>();
                break;
            case ValueKind::Number:
                f.number = *v.As<double>();
                break;
            case ValueKind::Object:
                f.object = v.AsObject();
                break;
            default:
                f.integer = 0;
                break;
        }
    }
    SetFacts(facts, int(values.size()));
}

}  // namespace platform::reflect
