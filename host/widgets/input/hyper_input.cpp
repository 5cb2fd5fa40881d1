/*
 * Keeps two displays of one text, the field's own and an optional rich one, and switches which
 * scene object is active. The field's text stays the single source: ShowRich copies it over each
 * time, so the rich display is never read back.
 */
#include "host/widgets/input/hyper_input.h"

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"

namespace {

void SetShown(platform::Component* c, bool shown) {
    if (c && c->Owner()) c->Owner()->SetActive(shown);
}

}  // namespace

void HyperInput::OnStart() {
    // If the path or its HyperText is not found, textToShow keeps the value it already had.
    if (platform::SceneObject* display = Owner()->FindChild(kTextToShowPath))
        if (HyperText* rich = display->GetComponent<HyperText>()) textToShow = rich;
    onEndEdit.AddListener([this](const std::string&) {
        if (textToShow) ShowRich();
    });
}

void HyperInput::ShowRich() {
    // Callers test textToShow first: without a rich display this would hide the plain text and
    // show nothing instead.
    SetShown(textComponent.Get(), false);
    HyperText* rich = textToShow.Get();
    SetShown(rich, true);
    if (rich) rich->SetText(GetText());
}

void HyperInput::ShowPlain() {
    SetShown(textComponent.Get(), true);
    SetShown(textToShow.Get(), false);
}

void HyperInput::AppendMsg(const std::string& str) {
    // The plain display is active while the label is rebuilt; ShowRich then hides it again when
    // there is a rich display.
    SetShown(textComponent.Get(), true);
    SetText(GetText() + str);
    ForceLabelUpdate();
    if (textToShow) ShowRich();
}

void HyperInput::ForceAppend(const std::string& input) {
    // Works on decoded characters, not bytes, so a multi-byte character reaches AppendCharacter
    // whole.
    for (char32_t c : platform::ui::DecodeUtf8(input))
        if (c >= 32 || c == '\t' || c == '\n' || c == '\r') AppendCharacter(c);
}

void HyperInput::OnPointerClick(platform::ui::PointerData& data) {
    if (textToShow) ShowPlain();
    TextField::OnPointerClick(data);
}

void HyperInput::Describe(platform::reflect::ClassBuilder<HyperInput>& c) {
    c.Name("HyperInput")
        .Base<platform::ui::TextField>()
        .Field("textToShow", &HyperInput::textToShow)
        .Method("AppendMsg", &HyperInput::AppendMsg)
        .Method("ForceAppend", &HyperInput::ForceAppend);
}
