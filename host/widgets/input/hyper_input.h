#pragma once
// HyperInput: a text field that, while not being edited, shows its text through a rich-text display
// (emoji drawn as animations) in place of its plain text, and lets scripts append text.
//
// The display is the HyperText at "mask/textToShow" below the field, found at start. Ending an edit (or
// AppendMsg) hides the field's own text display and shows the rich one with the field's text; a click on
// the field shows the plain text again for editing.

#include <string>
#include <string_view>

#include "host/widgets/richtext/hyper_text.h"
#include "platform/ui/text_field.h"

class HyperInput : public platform::ui::TextField {
public:
    static constexpr std::string_view kTextToShowPath = "mask/textToShow";

    // The rich-text display; none keeps the plain text shown.
    platform::Handle<HyperText> textToShow;

    // Appends `str` to the text as it is (no validation) and shows the result, through the rich display
    // when there is one.
    void AppendMsg(const std::string& str);
    // Appends each character of `input` through the field's validation, as if typed; control characters
    // other than tab, line feed and carriage return are dropped first.
    void ForceAppend(const std::string& input);
    // Shows the plain text for editing, then starts editing.
    void OnPointerClick(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<HyperInput>& c);

protected:
    void OnStart() override;

private:
    // Shows either the rich display (with the field's text) or the field's own text display.
    void ShowRich();
    void ShowPlain();
};
