#include "host/widgets/richtext/mix_text.h"

#include <string_view>

#include "host/widgets/richtext/inline_boxes.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

namespace {

using platform::Vector3;

// How far below a box's centre an item sits, as a share of the font size.
constexpr float kItemDrop = 0.18f;

std::size_t DigitsFrom(std::string_view text, std::size_t at) {
    std::size_t k = at;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    return k - at;
}

// The end of the item tag that starts at `at` ("<", digits, any one character but a line break, digits,
// ">"); npos when none does. When the character between is itself a digit, the digits run to the ">".
std::size_t ItemTagEnd(std::string_view text, std::size_t at) {
    if (text[at] != '<') return std::string_view::npos;
    const std::size_t first = DigitsFrom(text, at + 1);
    if (first == 0) return std::string_view::npos;
    const std::size_t between = at + 1 + first;
    if (between < text.size() && text[between] != '\n' && text[between] != '\r') {
        const std::size_t second = DigitsFrom(text, between + 1);
        const std::size_t close = between + 1 + second;
        if (second > 0 && close < text.size() && text[close] == '>') return close + 1;
    }
    if (first >= 3 && between < text.size() && text[between] == '>') return between + 1;
    return std::string_view::npos;
}

}  // namespace

void MixText::SetText(std::string value) {
    oriStr = std::move(value);
    needUpdate = true;
    SetDisplayedText(GenerateText(oriStr));
    SetVerticesDirty();  // the items move at the next layout, also for the same displayed text
}

std::string MixText::GenerateText(const std::string& inputString) {
    pHIdxSet.clear();
    posList.clear();
    const std::string displayed = widgets::richtext::ReplaceTags(
        inputString, ItemTagEnd, [this](const std::string& tag) { return PlaceHolder(tag); });
    pHIdxSet = widgets::richtext::BoxQuadIndices(displayed, GetRichText());
    return displayed;
}

std::string MixText::PlaceHolder(const std::string& tag) {
    if (tag.empty() || ItemTagEnd(tag, 0) != tag.size()) return tag;
    return "<quad size=" + std::to_string(GetFontSize()) + " width=" + tag.substr(1, tag.size() - 2) + ">";
}

void MixText::OnCreate() {
    Text::OnCreate();
    if (GetVerticalOverflow() == platform::ui::VerticalWrapMode::Truncate)
        SetVerticalOverflow(platform::ui::VerticalWrapMode::Overflow);
}

void MixText::OnStart() {
    // Tags given by the template, possibly before its font size; the items wait for a text set later.
    SetDisplayedText(GenerateText(oriStr.empty() ? DisplayedText() : oriStr));
}

void MixText::OnPopulateMesh(platform::ui::MeshBuilder& builder) {
    std::vector<Vector3> points;
    const float drop = kItemDrop * float(GetFontSize());
    const widgets::richtext::BoxMesh built = widgets::richtext::BuildBoxMesh(
        *this, builder, pHIdxSet, [&points, drop](Vector3 centre, bool snapped) {
            if (!snapped) centre.y -= drop;
            points.push_back(centre);
        });
    if (built != widgets::richtext::BoxMesh::Built) return;
    posList = std::move(points);
    if (!needUpdate) return;
    needUpdate = false;
    for (std::size_t i = 0; i < itemList.size() && i < posList.size(); ++i)
        if (platform::SceneObject* item = itemList[i].Get())
            platform::ui::EnsureElement(item)->SetLocalPosition(posList[i]);
}

void MixText::Describe(platform::reflect::ClassBuilder<MixText>& c) {
    c.Name("MixText")
        .Base<platform::ui::Text>()
        .Field("itemList", &MixText::itemList)
        .Field("oriStr", &MixText::oriStr, platform::reflect::Access::Read)
        .Property(
            "text", [](const MixText& t) { return t.GetText(); },
            [](MixText& t, std::string value) { t.SetText(std::move(value)); })
        .Method("SetText", [](MixText& t, std::string value) { t.SetText(std::move(value)); })
        .Method("GenerateText", &MixText::GenerateText)
        .Method("PlaceHolder", &MixText::PlaceHolder);
}
