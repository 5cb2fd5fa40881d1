/*
 * Replaces typed characters that match a list of compiled patterns. OnCreate fills the list and
 * installs Filter as the field's validation callback, which searches the patterns for each
 * character offered.
 */
#include "host/widgets/input/ui_input_field_filter_emoji.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/reflect/registry.h"

bool UIInputFieldFilterEmoji::AddPatterns(std::string_view pattern) {
    std::string error;
    std::optional<Utf16Pattern> compiled = Utf16Pattern::Compile(pattern, &error);
    // A refused pattern leaves the list as it was, so the patterns added earlier keep working.
    if (!compiled) {
        platform::LogError("UIInputFieldFilterEmoji: pattern \"" + std::string(pattern) +
                           "\" refused: " + error);
        return false;
    }
    patterns.push_back(std::move(*compiled));
    return true;
}

void UIInputFieldFilterEmoji::ClearPatterns() {
    patterns.clear();
}

char32_t UIInputFieldFilterEmoji::Filter(const std::string&, int, char32_t c) const {
    std::u16string unit;
    AppendUtf16(unit, c);  // one unit from the field; a whole character from elsewhere is its two halves
    // One matching pattern is enough, so their order does not affect the result, and an empty list
    // matches nothing. A whole U+1F600 passed in becomes two halves in `unit` but yields a single
    // replacement.
    const bool matches = std::any_of(patterns.begin(), patterns.end(),
                                     [&unit](const Utf16Pattern& p) { return p.Search(unit); });
    return matches ? kReplacement : c;
}

void UIInputFieldFilterEmoji::OnCreate() {
    TextField::OnCreate();
    AddPatterns(kSurrogatePattern);
    AddPatterns(kDingbatPattern);
    // Filter reads the current list on each call, so patterns added or cleared later take effect
    // without installing the callback again.
    onValidateInput = [this](const std::string& text, int index, char32_t c) {
        return Filter(text, index, c);
    };
}

void UIInputFieldFilterEmoji::Describe(platform::reflect::ClassBuilder<UIInputFieldFilterEmoji>& c) {
    // Templates place it; its patterns stay on the host side.
    c.Name("UIInputFieldFilterEmoji").Base<platform::ui::TextField>();
}
