/*
 * Checks that the argument reader gives back the kinds and values of the list it was built from,
 * whatever the length, and that a ten-argument call converts its arguments by position. The first
 * test fills lists with a repeating mix of five kinds and reads them back one by one. The second
 * goes through CallWithValues, where a failed conversion comes back as an error result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/reflect/reflect.h"
#include "tests/platform/reflect/sample_classes.h"

namespace platform::reflect {
namespace {

// Argument lists short and long read the same: every kind and value is where the converters look.
TEST(ValueArgs, ListsOfAnyLengthReadTheirArguments) {
    sample::Gauge g;
    for (const std::size_t length :
         {std::size_t(0), std::size_t(3), std::size_t(8), std::size_t(9), std::size_t(20)}) {
        SCOPED_TRACE(length);
        std::vector<Value> values;
        for (std::size_t i = 0; i < length; ++i) {
            // The position decides the kind, so a list of 20 goes round the five kinds four times.
            switch (i % 5) {
                case 0:
                    // A double cannot hold 2^60 + 5 exactly, so an integer that passed through one
                    // would be noticed at index 5.
                    values.emplace_back(std::int64_t(i) + (std::int64_t(1) << 60));
                    break;
                case 1:
                    values.emplace_back(double(i) + 0.5);
                    break;
                case 2:
                    // Gives both values: true at index 2, false at index 7.
                    values.emplace_back(i % 2 == 0);
                    break;
                case 3:
                    values.emplace_back(&g);
                    break;
                default:
                    values.emplace_back("text " + std::to_string(i));
                    break;
            }
        }
        const ValueArgs args(values);
        ASSERT_EQ(args.Count(), int(length));
        for (int i = 0; i < args.Count(); ++i) {
            const Value& v = values[std::size_t(i)];
            EXPECT_EQ(args.KindAt(i), v.Kind());
            // The kind picks the reader, which also makes it valid to dereference As without a
            // null check.
            switch (v.Kind()) {
                case ValueKind::Integer:
                    EXPECT_EQ(args.IntegerAt(i), *v.As<std::int64_t>());
                    break;
                case ValueKind::Number:
                    EXPECT_EQ(args.NumberAt(i), *v.As<double>());
                    break;
                case ValueKind::Bool:
                    EXPECT_EQ(args.BoolAt(i), *v.As<bool>());
                    break;
                case ValueKind::Object:
                    EXPECT_EQ(args.ObjectAt(i), &g);
                    break;
                default:
                    EXPECT_EQ(args.StringAt(i), *v.As<std::string>());
                    break;
            }
        }
    }
}

TEST(ValueArgs, LongCallsConvertEveryArgument) {
    auto sum = [](int a, int b, int c, int d, int e, int f, int g, int h, int i, double j) {
        return a + b + c + d + e + f + g + h + i + j;
    };
    std::vector<Value> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5};
    // Captures values by reference, so the second call sees the replaced last argument.
    auto call = [&] {
        return detail::CallWithValues<int, int, int, int, int, int, int, int, int, double>(sum, values, {});
    };
    EXPECT_EQ(call().Get(), Value(45.5));
    values.back() = "x";
    // Arguments are counted from one, so index 9 is reported as argument 10.
    EXPECT_EQ(call().Error(), "argument 10: expected number, got string");
}

}  // namespace
}  // namespace platform::reflect
