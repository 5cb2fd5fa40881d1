/*
 * Runs one table of conversions from Json values to numbers, booleans, text, lists and maps, and
 * checks the result of each together with the log line it should leave. The Show overloads turn
 * every result type into text, so that rows of different types fit one table and one comparison.
 * The loop makes each row's call inside a log capture of its own, so a line logged by one row
 * cannot count for another. A row without log text demands silence, and a row with it demands
 * exactly one line of the given type.
 */
#include "host/startup/string_parser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <string>

#include "tests/support/engine_fixture.h"

namespace Corvix {
namespace {

using platform::LogType;
using SP = StringParser;

std::string Show(const std::optional<std::string>& v) {
    return v ? "\"" + *v + "\"" : "<none>";
}
std::string Show(const std::optional<Json>& v) {
    return v ? v->dump() : "<none>";
}
// A null pointer prints the same as an empty optional, so a row does not depend on which of the
// two forms a call uses for "nothing".
std::string Show(const Json* v) {
    return v ? v->dump() : "<none>";
}
std::string Show(bool v) {
    return v ? "true" : "false";
}
std::string Show(std::int64_t v) {
    return std::to_string(v);
}
// Gives int results an exact match. Without it an int would convert equally well to bool,
// std::int64_t, double or float, and the call would be ambiguous.
std::string Show(int v) {
    return std::to_string(v);
}
std::string Show(double v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}
// Widening is exact, but it shows the float's real value: 0.1f would print as 0.10000000149011612.
// The float rows therefore keep to values such as 1.5, 0.5 and 1.25, which are exact in binary.
std::string Show(float v) {
    return Show(double(v));
}
std::string Show(const std::string& v) {
    return "\"" + v + "\"";
}

// The rows pin down when the caller's default is used. A null or failing value gives the default
// in the Object2 calls. In a list, an index out of range gives the default without a log line, but
// an item that is there and fails gives zero: "x" with default 7 yields 0. In a map, a failing
// item keeps the default: "x" with default 6 yields 6.
TEST(StringParser, ConversionsAndTheirLogLines) {
    // Rows pick items by index: 0 is text that is no number, 1 is not text at all, 2 is a boolean
    // written as text, 3 is null and 4 is a map written as JSON text. Reordering them changes what
    // the rows test.
    const Json list = Json::parse(R"(["x", 1, "true", null, "{\"k\":1}"])");
    // Holds one value of each kind, so a row can ask for the right kind or the wrong one, such as
    // "l", a list, requested as a map. "z" is present but null, which logs a warning, whereas a
    // missing key logs nothing.
    const Json map = Json::parse(R"({"s":"x","n":3,"f":1.25,"b":true,"z":null,"d":{"q":1},"l":[2]})");
    const struct {
        const char* name;
        // Deferred on purpose: a result computed while the table is being built would log before
        // the row's capture exists. Some closures hold list and map by reference, so both must
        // outlive the loop.
        std::function<std::string()> call;
        const char* expected;
        // Compared only when logText is set; in the silent rows it is just a filler.
        LogType logType;
        const char* logText;  // nullptr: no line at all
    } cases[] = {
        {"int from null", [] { return Show(SP::Object2Int(Json(), 5)); }, "5", LogType::Warning,
         "Can not convert null to int."},
        {"int from text", [] { return Show(SP::Object2Int(" -12 ", 0)); }, "-12", LogType::Log, nullptr},
        {"int from bad text", [] { return Show(SP::Object2Int("x", 3)); }, "3", LogType::Error,
         "Can not convert x to int with FormatError"},
        {"int from half rounds to even", [] { return Show(SP::Object2Int(2.5, 0)); }, "2", LogType::Log,
         nullptr},
        {"int overflow", [] { return Show(SP::Object2Int(3000000000LL, 1)); }, "1", LogType::Error,
         "Can not convert 3000000000 to int with OverflowError"},
        {"int from a map", [] { return Show(SP::Object2Int(Json::object(), 4)); }, "4", LogType::Error,
         "Can not convert {} to int with TypeError"},
        {"int from bool", [] { return Show(SP::Object2Int(true, 0)); }, "1", LogType::Log, nullptr},
        {"long at its limit", [] { return Show(SP::Object2Long("9223372036854775807", 0)); },
         "9223372036854775807", LogType::Log, nullptr},
        {"long past its limit", [] { return Show(SP::Object2Long("9223372036854775808", 2)); }, "2",
         LogType::Error, "Can not convert 9223372036854775808 to long with OverflowError"},
        {"long from null", [] { return Show(SP::Object2Long(Json(), 2)); }, "2", LogType::Warning,
         "Can not convert null to long."},
        {"float from text", [] { return Show(SP::Object2Float("1.5", 0)); }, "1.5", LogType::Log, nullptr},
        {"float from null", [] { return Show(SP::Object2Float(Json(), 0.5f)); }, "0.5", LogType::Warning,
         "Can not convert null to float."},
        {"double from bad text", [] { return Show(SP::Object2Double("abc", 2.5)); }, "2.5", LogType::Error,
         "Can not convert abc to double with FormatError"},
        {"bool from any case", [] { return Show(SP::Object2Bool("TRUE", false)); }, "true", LogType::Log,
         nullptr},
        {"bool from zero", [] { return Show(SP::Object2Bool(0, true)); }, "false", LogType::Log, nullptr},
        {"bool from bad text", [] { return Show(SP::Object2Bool("yes", true)); }, "true", LogType::Error,
         "Can not convert yes to bool with FormatError"},
        {"bool from null", [] { return Show(SP::Object2Bool(Json(), true)); }, "true", LogType::Warning,
         "Can not convert null to bool."},
        {"string from null", [] { return Show(SP::Object2String(Json(), "d")); }, "\"d\"", LogType::Warning,
         "data is null"},
        {"string from a number", [] { return Show(SP::Object2String(1.5, {})); }, "\"1.5\"", LogType::Log,
         nullptr},
        {"list item that fails falls back to zero", [&] { return Show(SP::ListItem2Int(list, 0, 7)); }, "0",
         LogType::Error, "Can not convert x to int with FormatError"},
        {"list index past the end", [] { return Show(SP::ListItem2Int(Json::array(), 0, 7)); }, "7",
         LogType::Log, nullptr},
        {"list index negative", [&] { return Show(SP::ListItem2Long(list, -1, 9)); }, "9", LogType::Log,
         nullptr},
        {"list item null string", [&] { return Show(SP::ListItem2String(list, 3, "d")); }, "<none>",
         LogType::Warning, "data is null"},
        {"list item bool text", [&] { return Show(SP::ListItem2Bool(list, 2, false)); }, "true", LogType::Log,
         nullptr},
        {"not a list", [] { return Show(SP::ListItem2Int(Json("x"), 0, 7)); }, "7", LogType::Log, nullptr},
        {"map item that fails keeps the default", [&] { return Show(SP::DicItem2Int(map, "s", 6)); }, "6",
         LogType::Error, "Can not convert x to int with FormatError"},
        {"map key missing", [&] { return Show(SP::DicItem2Long(map, "none", 6)); }, "6", LogType::Log,
         nullptr},
        {"map bool through text", [&] { return Show(SP::DicItem2Bool(map, "b", false)); }, "true",
         LogType::Log, nullptr},
        {"map float through text", [&] { return Show(SP::DicItem2Float(map, "f", 0)); }, "1.25", LogType::Log,
         nullptr},
        {"map string of a number", [&] { return Show(SP::DicItem2String(map, "n", "d")); }, "\"3\"",
         LogType::Log, nullptr},
        {"map null value is absent", [&] { return Show(SP::DicItem2Float(map, "z", 2)); }, "2",
         LogType::Warning, "Can not convert null to float."},
        {"map of maps", [&] { return Show(SP::DicItem2Dic(map, "d")); }, R"({"q":1})", LogType::Log, nullptr},
        {"map item not a map", [&] { return Show(SP::DicItem2Dic(map, "l")); }, "<none>", LogType::Log,
         nullptr},
        {"map of lists", [&] { return Show(SP::DicItem2List(map, "l")); }, "[2]", LogType::Log, nullptr},
        {"format",
         [] {
             // An argument may be used more than once, and a null one prints as nothing: "a", "-",
             // "", "-", "a" joins to a--a.
             return Show(SP::Format("{0}-{1}-{0}", Json::array({"a", nullptr})));
         },
         "\"a--a\"", LogType::Log, nullptr},
        {"format braces", [] { return Show(SP::Format("{{x}}", Json::array())); }, "\"{x}\"", LogType::Log,
         nullptr},
        {"format absent", [] { return Show(SP::Format(Json(), Json::array({1}))); }, "\"\"", LogType::Log,
         nullptr},
        {"format past the arguments", [] { return Show(SP::Format("{2}", Json::array({1}))); }, "\"\"",
         LogType::Error, "beyond the arguments"},
        {"format malformed", [] { return Show(SP::Format("{a}", Json::array({1}))); }, "\"\"", LogType::Error,
         "not {n}"},
        {"map keeps its order",
         [] { return SP::Dict2String(*SP::String2Dict(R"({"b":1,"a":{"z":2,"y":3}})")); },
         R"({"b":1,"a":{"z":2,"y":3}})", LogType::Log, nullptr},
        {"a list is not a map", [] { return Show(SP::String2Dict("[1]")); }, "<none>", LogType::Log, nullptr},
        {"list", [] { return Show(SP::String2List("[1,\"a\"]")); }, R"([1,"a"])", LogType::Log, nullptr},
        {"bad JSON", [] { return Show(SP::String2List("[1,")); }, "<none>", LogType::Warning, "not JSON"},
        {"map from a list item", [&] { return Show(SP::ListItem2Dic(list, 4)); }, R"({"k":1})", LogType::Log,
         nullptr},
        {"map from a list item that is not text", [&] { return Show(SP::ListItem2Dic(list, 1)); }, "<none>",
         LogType::Log, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be created before the call below, and anew for each row, so that the line count
        // starts at zero.
        Corvix::test::LogCapture log;
        EXPECT_EQ(c.call(), c.expected);
        if (c.logText == nullptr) {
            // The streamed message is evaluated only when the check fails, that is when there is
            // at least one line, so front() is never called on an empty list.
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
        } else {
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_EQ(log.Lines()[0].type, c.logType);
            // Looks for a part of the line, so a row may give only the words that matter, such as
            // "beyond the arguments".
            EXPECT_NE(log.Lines()[0].text.find(c.logText), std::string::npos) << log.Lines()[0].text;
        }
    }
}

}  // namespace
}  // namespace Corvix
