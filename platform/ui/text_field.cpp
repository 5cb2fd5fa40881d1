/*
 * Implements a single-line text field edited at its end, with text kept as UTF-8 and counted in
 * code points. While the field is focused, OnUpdateSelected decodes the input and passes
 * characters to AppendCharacter, which applies the limit, the built-in validation and then the
 * optional callback. Every real change ends in Changed, which refreshes the label before telling
 * listeners. Focus and the on-screen keyboard are switched together by ActivateInputField and
 * DeactivateInputField, and the latter raises onEndEdit.
 */
#include "platform/ui/text_field.h"

#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace platform::ui {
namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

// Never fails: a byte that starts no complete sequence becomes U+FFFD and decoding resumes at the
// very next byte. The result therefore has at least as many characters as Utf8Length counts, and
// more when stray continuation bytes are present.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 110 means two bytes, 1110 three, 11110
        // four. Anything else above 0x7F, such as a lone continuation byte, gives 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + std::size_t(len) > s.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte. For C3 A9, 0xC3 & 0x1F is 3, and the
        // loop makes (3 << 6) | 0x29 = 0xE9.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = ok && IsContinuation(n);
            c = (c << 6) | (n & 0x3F);
        }
        out.push_back(ok ? c : U'\uFFFD');
        i += ok ? std::size_t(len) : 1;
    }
    return out;
}

// Counts the bytes that start a character, which equals the number of code points in well-formed
// text, without decoding.
int Utf8Length(std::string_view text) {
    int n = 0;
    for (char ch : text) n += IsContinuation(static_cast<unsigned char>(ch)) ? 0 : 1;
    return n;
}

// The reverse of DecodeUtf8 for one character: 0xE9 is written as C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Returns the character to insert, possibly with its case changed, or 0 to refuse it. Only the end
// of the text is considered: index is the length in code points and before is the last character.
char32_t TextField::Validate(const std::string& text, int index, char32_t c) const {
    // One line: no control characters but the tab.
    if ((c < 32 && c != '\t') || c == 127) return 0;
    const char32_t before = text.empty() ? 0 : DecodeUtf8(text).back();
    switch (characterValidation) {
        case Validation::None:
            return c;
        case Validation::Integer:
            if (IsDigit(c)) return c;
            return c == '-' && index == 0 && text.find('-') == std::string::npos ? c : 0;
        case Validation::Decimal:
            if (IsDigit(c)) return c;
            if (c == '-') return index == 0 && text.find('-') == std::string::npos ? c : 0;
            return c == '.' && text.find('.') == std::string::npos ? c : 0;
        case Validation::Alphanumeric:
            return IsAsciiLetter(c) || IsDigit(c) ? c : 0;
        case Validation::Name:
            // A space may not come first or follow another space, which lets the case rule below
            // treat each space as the start of a new word.
            if (c == ' ') return index > 0 && before != ' ' ? c : 0;
            if (!IsAsciiLetter(c) && c < 0x80) return 0;
            // Typing "jOHN smith" gives "John Smith". Characters from 0x80 up are accepted with
            // their case unchanged.
            if (index == 0 || before == ' ') return c >= 'a' && c <= 'z' ? c - 32 : c;
            return c >= 'A' && c <= 'Z' ? c + 32 : c;
        case Validation::EmailAddress: {
            static constexpr std::u32string_view kSpecial = U"!#$%&'*+-/=?^_`{|}~";
            if (IsAsciiLetter(c) || IsDigit(c) || kSpecial.find(c) != std::u32string_view::npos) return c;
            if (c == '@') return text.find('@') == std::string::npos ? c : 0;
            // A dot may be neither first nor doubled, so "a..b" loses its second dot.
            if (c == '.') return index > 0 && before != '.' ? c : 0;
            return 0;
        }
    }
    return 0;
}

// Returns whether anything was added. The limit is tested first, so a full field never calls the
// callback.
bool TextField::AppendCharacter(char32_t c) {
    const int index = Utf8Length(text_);
    if (characterLimit > 0 && index >= characterLimit) return false;
    c = Validate(text_, index, c);
    if (c == 0) return false;
    if (!onValidateInput) {
        AppendUtf8(text_, c);
    } else if (c < 0x10000) {
        // The callback sees the character after built-in validation, and its answer is inserted
        // without being validated again.
        c = onValidateInput(text_, index, c);
        if (c == 0) return false;
        AppendUtf8(text_, c);
    } else {
        // Phone fields hold UTF-16, so their validators see a character beyond U+FFFF as two halves.
        const char32_t halves[2] = {0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF)};
        // Braced initialisers run left to right, so the high half is asked about first. Both calls
        // see the same text_, hence the index + 1. U+1F600 is presented as D83D, then DE00.
        const char32_t answers[2] = {onValidateInput(text_, index, halves[0]),
                                     onValidateInput(text_, index + 1, halves[1])};
        if (answers[0] == halves[0] && answers[1] == halves[1]) {
            AppendUtf8(text_, c);
        } else {
            // Each answer stands alone; a half left alone cannot be written and is dropped.
            int added = 0;
            for (char32_t a : answers) {
                // The limit is tested again for each answer, since two may be added: at index 4
                // with a limit of 5, only the first fits.
                if (a == 0 || IsSurrogate(a) || (characterLimit > 0 && index + added >= characterLimit))
                    continue;
                AppendUtf8(text_, a);
                ++added;
            }
            if (added == 0) return false;
        }
    }
    Changed();
    return true;
}

// Cuts text to the limit but does not run Validate or the callback on it. A limit of 0 or less
// means none.
void TextField::SetText(std::string text) {
    if (characterLimit > 0 && Utf8Length(text) > characterLimit) {
        const std::u32string chars = DecodeUtf8(text);
        text.clear();
        // Indexing is in range because decoding gives at least Utf8Length characters, and that
        // count exceeds the limit here.
        for (int i = 0; i < characterLimit; ++i) AppendUtf8(text, chars[std::size_t(i)]);
    }
    // Setting equal text refreshes the label without raising onValueChanged.
    if (text == text_) {
        ForceLabelUpdate();
        return;
    }
    text_ = std::move(text);
    Changed();
}

// The signal takes its string by value, so a listener that calls SetText does not alter what the
// remaining listeners of this call receive.
void TextField::Changed() {
    ForceLabelUpdate();
    onValueChanged.Invoke(text_);
}

void TextField::ForceLabelUpdate() {
    if (Text* t = textComponent.Get()) t->SetText(text_);
    if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

void TextField::ActivateInputField() {
    if (!IsActiveAndEnabled()) return;
    if (!focused_) {
        // Set before selecting the owner: OnSelect leads back here, and a nested call must not
        // show the keyboard again.
        focused_ = true;
        Input::SetKeyboardVisible(true);
    }
    if (EventDispatcher* d = EventDispatcher::Current()) d->SetSelected(Owner());
}

// Does nothing unless focused, so onEndEdit is raised once per focus. The flag is cleared first
// because deselecting can lead back here through OnDeselect.
void TextField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    Input::SetKeyboardVisible(false);
    // The selection is cleared only if it is still this field; otherwise the object the user has
    // just moved to would lose it.
    if (EventDispatcher* d = EventDispatcher::Current(); d && d->Selected() == Owner())
        d->SetSelected(nullptr);
    onEndEdit.Invoke(text_);
}

void TextField::OnPointerClick(PointerData& data) {
    if (data.button == PointerButton::Left) ActivateInputField();
}

void TextField::OnSelect(PointerData*) {
    ActivateInputField();
}

void TextField::OnDeselect(PointerData*) {
    DeactivateInputField();
}

void TextField::OnUpdateSelected() {
    if (!focused_) return;
    for (char32_t c : DecodeUtf8(Input::InputString())) {
        if (c == '\b') {
            if (text_.empty()) continue;
            // Decoding first removes a whole character rather than one byte: "aé" is three bytes
            // and becomes "a".
            std::u32string chars = DecodeUtf8(text_);
            chars.pop_back();
            text_.clear();
            for (char32_t k : chars) AppendUtf8(text_, k);
            Changed();
        } else if (c == '\n' || c == '\r') {
            // Enter ends the edit, and any characters after it in the same input are dropped.
            DeactivateInputField();
            return;
        } else {
            AppendCharacter(c);
        }
    }
}

// Assigning the label or placeholder refreshes nothing by itself, so both are brought in line with
// text_ here.
void TextField::OnEnable() {
    ForceLabelUpdate();
}

// Ends an edit in progress, so a disabled field does not leave the keyboard showing; onEndEdit is
// raised as usual.
void TextField::OnDisable() {
    DeactivateInputField();
}

// The two signals are handed out as pointers so that listeners attach to the field's own signals
// and not to copies. The click method takes a pointer and ignores null, since OnPointerClick needs
// a reference.
void TextField::Describe(reflect::ClassBuilder<TextField>& c) {
    c.Name("UI.TextField")
        .Enum<Validation>("Validation", {{"None", Validation::None},
                                         {"Integer", Validation::Integer},
                                         {"Decimal", Validation::Decimal},
                                         {"Alphanumeric", Validation::Alphanumeric},
                                         {"Name", Validation::Name},
                                         {"EmailAddress", Validation::EmailAddress}})
        .Property(
            "text", [](const TextField& f) { return f.GetText(); }, &TextField::SetText)
        .Field("textComponent", &TextField::textComponent)
        .Field("placeholder", &TextField::placeholder)
        .Field("characterValidation", &TextField::characterValidation)
        .Field("characterLimit", &TextField::characterLimit)
        .Property("isFocused", &TextField::IsFocused)
        .Property("onValueChanged",
                  [](const TextField& f) { return const_cast<TextSignal*>(&f.onValueChanged); })
        .Property("onEndEdit", [](const TextField& f) { return const_cast<TextSignal*>(&f.onEndEdit); })
        .Method("ForceLabelUpdate", &TextField::ForceLabelUpdate)
        .Method("ActivateInputField", &TextField::ActivateInputField)
        .Method("DeactivateInputField", &TextField::DeactivateInputField)
        .Method("OnPointerClick", [](TextField& f, PointerData* d) {
            if (d) f.OnPointerClick(*d);
        });
}

}  // namespace platform::ui
