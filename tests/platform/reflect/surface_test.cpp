/*
 * Checks the two texts made from the registry: the full listing of classes and members, and the
 * table of fields that templates can set. Each test registers the sample classes itself, so either
 * can run alone, then searches the text for fragments. Wording outside those fragments may change
 * without failing a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/reflect/surface.h"
#include "tests/platform/reflect/sample_classes.h"

namespace platform::reflect {
namespace {

// The lines of the printed Gauge and FancyGauge: kinds, types, access rules, overloads with their
// defaults, statics, constructors and enum values.
TEST(Surface, PrintsEveryMemberWithItsKindAndRule) {
    sample::RegisterClasses();
    const std::string text = SurfaceText();
    // Entries that span several lines also fix order and adjacency: the three Add overloads must
    // follow one another as they were described.
    const char* lines[] = {
        "### Global module\n",
        "### Module `Corvix`\n",
        "#### `FancyGauge` : `Corvix.Gauge`\n\n- component, templates can place it\n"
        "- constructor `FancyGauge(string[, integer = 1])`\n",
        "- field `count`: integer, read-write\n",
        "- field `version`: integer, read-only\n",
        "- field `tint`: Color, read-only\n",
        "- field `limit`: integer or nil, read-write\n",
        "- field `numbers`: list of integer, read-write\n",
        "- property `secret`: string, write-only\n",
        "- property `doubleCount`: integer, read-only\n",
        "- static field `created`: integer, read-write\n",
        "- static property `answer`: integer, read-only\n",
        "- method `Add(integer[, integer = 10])`\n- method `Add(string, string)`\n- method `Add(number)`\n",
        "- method `Scroll(integer[, boolean = false, Corvix.Gauge.Mode = Corvix.Gauge.Mode.Fast, number = 2, "
        "function = nil])`\n",
        "- static method `Twice(integer)`\n",
        "- enum `Mode`: None = 0, Fast = 1, Slow = 5\n",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_NE(text.find(line), std::string::npos);
    }
    // The global module comes first, whatever the registration order.
    EXPECT_LT(text.find("### Global module"), text.find("### Module `Corvix`"));
    // A second print must match the first, so printing may not alter what it prints.
    EXPECT_EQ(SurfaceText(), text);
}

TEST(Surface, TemplateClassesListTheFieldsATemplateCanSet) {
    sample::RegisterClasses();
    const std::string text = TemplateClassesText();
    // Cuts out the one table line of FancyGauge, so that a field listed for another class cannot
    // satisfy or spoil the checks below.
    const std::size_t row = text.find("| `FancyGauge` | ");
    // Must stop here on failure: substr with npos as its start would throw.
    ASSERT_NE(row, std::string::npos);
    const std::string fancy = text.substr(row, text.find('\n', row) - row);
    // Inherited fields first; read-only ones (version, tint, doubleCount) and statics are left out.
    EXPECT_NE(fancy.find("`count` (integer), `speed` (number)"), std::string::npos) << fancy;
    // A pointer field shows the registered name of its class, not the C++ one.
    EXPECT_NE(fancy.find("`stars` (integer), `partner` (Corvix.Gauge)"), std::string::npos) << fancy;
    for (const char* absent : {"`version`", "`tint`", "`doubleCount`", "`created`"}) {
        SCOPED_TRACE(absent);
        // The backticks are part of the search, so a longer name that merely contains one of these
        // does not count.
        EXPECT_EQ(fancy.find(absent), std::string::npos);
    }
}

}  // namespace
}  // namespace platform::reflect
