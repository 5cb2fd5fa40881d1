#pragma once
// A single-line text field: a click (or selection) starts editing, typed characters pass the field's
// validation one at a time, and losing the selection or a submit ends the edit.

#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/ui/event_system.h"
#include "platform/ui/signal.h"

namespace platform::ui {

class Graphic;
class Text;

class TextField : public Component,
                  public PointerClickHandler,
                  public SelectHandler,
                  public DeselectHandler,
                  public UpdateSelectedHandler {
public:
    // What a typed character may be; anything refused is dropped.
    enum class Validation {
        None,          // anything printable
        Integer,       // digits, a leading minus
        Decimal,       // digits, a leading minus, one decimal point
        Alphanumeric,  // ASCII letters and digits
        Name,          // letters and single spaces; each word starts upper-case
        EmailAddress,  // the characters of an address, one "@", no ".."
    };
    // Sees the text so far, the insertion index (in characters) and the character; answers the
    // character to insert (possibly another one) or 0 to drop it. As on a phone, whose fields hold UTF-16,
    // a character beyond U+FFFF is offered as its two surrogate halves (at the index and the one after):
    // when both come back unchanged the character goes in whole; otherwise each answer that is a whole
    // character goes in on its own.
    using Validator = std::function<char32_t(const std::string& text, int index, char32_t added)>;

    Handle<Text> textComponent;   // the field's own text display
    Handle<Graphic> placeholder;  // shown while the text is empty
    Validation characterValidation = Validation::None;
    int characterLimit = 0;     // in characters; 0 = no limit
    Validator onValidateInput;  // runs after the built-in validation
    TextSignal onValueChanged;
    TextSignal onEndEdit;

    const std::string& GetText() const { return text_; }
    // Replaces the text (cut to the character limit), refreshes the label and raises value-changed
    // when it changed.
    void SetText(std::string text);
    // Shows the current text in the text display now.
    void ForceLabelUpdate();
    bool IsFocused() const { return focused_; }
    // Starts editing: selects the field and shows the keyboard.
    void ActivateInputField();
    // Ends editing (raising end-edit with the text) and hides the keyboard; nothing when not editing.
    void DeactivateInputField();
    // Appends one character through validation and the limit; false when it was dropped. Control
    // characters other than the tab never enter the one line.
    bool AppendCharacter(char32_t c);
    // The built-in validation of one character; 0 when refused.
    char32_t Validate(const std::string& text, int index, char32_t c) const;

    // A click starts editing; subclasses may add to it and call this.
    void OnPointerClick(PointerData& data) override;
    void OnSelect(PointerData* data) override;
    void OnDeselect(PointerData* data) override;
    // Takes this frame's typed text while editing: "\b" erases, "\n" or "\r" submits.
    void OnUpdateSelected() override;

    static void Describe(reflect::ClassBuilder<TextField>& c);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed();

    std::string text_;
    bool focused_ = false;
};

// UTF-8 helpers for code points: the count, the code points (malformed bytes read one each as U+FFFD),
// and one code point appended to a string.
int Utf8Length(std::string_view text);
std::u32string DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform::ui
