#pragma once
// UIInputFieldFilterEmoji: a text field that writes U+2610 in place of every typed code unit matching one
// of its patterns. By default the patterns catch surrogate halves and the dingbats U+2702 to U+27B0, so
// an emoji beyond U+FFFF becomes two U+2610 (one per half) and a dingbat one.

#include <string>
#include <string_view>
#include <vector>

#include "host/widgets/input/utf16_pattern.h"
#include "platform/ui/text_field.h"

class UIInputFieldFilterEmoji : public platform::ui::TextField {
public:
    static constexpr char32_t kReplacement = U'\u2610';
    // The patterns the field starts with, in order.
    static constexpr std::string_view kSurrogatePattern = "\\p{Cs}";
    static constexpr std::string_view kDingbatPattern = "[\\u2702-\\u27B0]";

    // Appends a pattern (syntax in utf16_pattern.h). False, logged and nothing added when the matcher
    // does not understand it.
    bool AddPatterns(std::string_view pattern);
    // Removes every pattern: nothing is replaced afterwards.
    void ClearPatterns();
    const std::vector<Utf16Pattern>& Patterns() const { return patterns; }

    // The field's per-character validation: kReplacement when `c` (a code unit, as the field offers
    // them) matches a pattern, else `c`. The text and the index are not read.
    char32_t Filter(const std::string& text, int index, char32_t c) const;

    static void Describe(platform::reflect::ClassBuilder<UIInputFieldFilterEmoji>& c);

protected:
    void OnCreate() override;

private:
    std::vector<Utf16Pattern> patterns;
};
