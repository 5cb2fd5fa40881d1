/*
 * Shows animated emoji by leaving gaps in the text and laying copies of a skeleton prototype over
 * them. SetText turns each tag that names an animation of the prototype into a quad placeholder
 * and notes the name; the mesh build then reports the centre of each gap; the next update places
 * the copies. Names and centres are matched by their order alone, so emojiNameList and posList
 * must describe the same text. The flags needUpdate and doGenEmoji hand the work from one stage to
 * the next.
 */
#include "host/widgets/richtext/hyper_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/widgets/richtext/inline_boxes.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"
#include "platform/ui/text_field.h"

namespace {

using platform::Handle;
using platform::SceneObject;
using platform::Vector3;
using platform::skeleton::SkeletonGraphic;

// The big form of a bigEmoji2 name outside input fields.
constexpr int kBigEmoji2Size = 120;
// Width and the size above shape the gap in the text; the factors and the drop below act on the
// copy laid over it.
constexpr float kBigEmoji2Width = 1.21f;
constexpr float kBigEmoji2Factor = 1.2f;
constexpr float kBigEmoji2Drop = 15;
constexpr float kInputBigEmoji2Factor = 0.5f;
// Played when the prototype lacks the emoji's own animation.
constexpr std::string_view kFallbackAnimation = "laugh";

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the emoji tag ("<", word characters, ">") that starts at `at`; npos when none does.
std::size_t EmojiTagEnd(std::string_view text, std::size_t at) {
    if (text[at] != '<') return std::string_view::npos;
    // A "/" or "=" is no word character, so "</b>" and "<size=20>" are never taken for emoji,
    // while "<b>" is a candidate that the animation lookup decides.
    std::size_t k = at + 1;
    while (k < text.size() && IsWordChar(text[k])) ++k;
    return k < text.size() && text[k] == '>' ? k + 1 : std::string_view::npos;
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The shortest text that reads back as `value`, with a point as the decimal separator ("1.6", "4").
std::string ShortestText(float value) {
    // The shortest form of a float fits well within 32 characters, and to_chars ignores the
    // locale, so no comma can get into the tag.
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

bool InsideInputField(const SceneObject* object) {
    // The search begins at the parent, so a text field on the object itself does not count.
    for (const SceneObject* o = object ? object->Parent() : nullptr; o; o = o->Parent())
        if (o->GetComponent<platform::ui::TextField>()) return true;
    return false;
}

}  // namespace

// The font size at which a copy is shown at its own scale; like the two widths, it is shared by
// all these texts.
int HyperText::sizeScale = 50;
float HyperText::normalWidth = 1.6f;
float HyperText::bigWidth = 4;

void HyperText::SetText(std::string value) {
    oriStr = std::move(value);
    needUpdate = true;
    SetDisplayedText(GenerateText(oriStr));
    // The same displayed text still needs a layout, so the emoji follow it.
    SetVerticesDirty();
}

std::string HyperText::GenerateText(const std::string& inputString) {
    // What the previous text left must go before tags are replaced, because EmojiPlaceHolder
    // appends to the name list as it runs.
    emojiNameList.clear();
    pHIdxSet.clear();
    posList.clear();
    const std::string displayed = widgets::richtext::ReplaceTags(
        inputString, EmojiTagEnd, [this](const std::string& tag) { return EmojiPlaceHolder(tag); });
    // Indices are taken from the replaced text, since that is the one laid out.
    pHIdxSet = widgets::richtext::BoxQuadIndices(displayed, GetRichText());
    return displayed;
}

std::string HyperText::EmojiPlaceHolder(const std::string& tag) {
    if (tag.empty() || EmojiTagEnd(tag, 0) != tag.size()) return tag;
    const std::string name = tag.substr(1, tag.size() - 2);
    const SkeletonGraphic* prototype = emojiProtype.Get();
    // Tags that name no animation stay as they are, so ordinary markup such as "<b>" still reaches
    // the rich text.
    if (!prototype || !prototype->skeletonData || !prototype->skeletonData->FindAnimation(name)) return tag;
    // Each successful call adds a name, so a call made outside GenerateText puts the names out of
    // step with the gaps.
    emojiNameList.push_back(name);
    int size = GetFontSize();
    float width = Contains(bigEmoji, name) ? bigWidth : normalWidth;
    // This comes second and so wins for a name in both lists. At font size 30 a plain name gives
    // "<quad size=30 width=1.6>", one in bigEmoji has width 4, and one in bigEmoji2 gives "<quad
    // size=120 width=1.21>".
    if (Contains(bigEmoji2, name) && !is_input) {
        size = kBigEmoji2Size;
        width = kBigEmoji2Width;
    }
    return "<quad size=" + std::to_string(size) + " width=" + ShortestText(width) + ">";
}

void HyperText::OnCreate() {
    Text::OnCreate();
    if (GetVerticalOverflow() == platform::ui::VerticalWrapMode::Truncate)
        SetVerticalOverflow(platform::ui::VerticalWrapMode::Overflow);
    // Decided once, at creation; moving the text into or out of an input field later does not
    // change it.
    is_input = InsideInputField(Owner());
}

void HyperText::OnUpdate() {
    if (!doGenEmoji) return;
    // Cleared first, so a request raised while the emoji are being placed is kept for the next
    // update.
    doGenEmoji = false;
    GenerateEmoji();
}

void HyperText::OnPopulateMesh(platform::ui::MeshBuilder& builder) {
    const widgets::richtext::BoxMesh built = widgets::richtext::BuildBoxMesh(
        *this, builder, pHIdxSet, [this](Vector3 centre, bool) { posList.push_back(centre); });
    // needUpdate stays set, so the first build that has a font still places the emoji.
    if (built == widgets::richtext::BoxMesh::NoFont) return;
    // Also for a text with nothing to draw: the emoji of the text before must go.
    if (needUpdate) {
        needUpdate = false;
        doGenEmoji = true;
    }
}

// Hands out the next living copy from `reuse`, passing over handles that have become empty, and
// clones the prototype once they run out. `next` always ends up past what was handed out, so the
// caller can tell which copies are spare.
SkeletonGraphic* HyperText::NextEmoji(std::vector<Handle<SkeletonGraphic>>& reuse, std::size_t& next) {
    while (next < reuse.size())
        if (SkeletonGraphic* kept = reuse[next++].Get()) return kept;
    SceneObject* copy = platform::Clone(*emojiProtype->Owner(), Owner());
    SkeletonGraphic* emoji = copy ? copy->GetComponent<SkeletonGraphic>() : nullptr;
    if (!emoji) platform::LogError("HyperText: the emoji prototype could not be copied");
    return emoji;
}

void HyperText::GenerateEmoji() {
    if (!emojiProtype || !emojiProtype->Owner()) return;
    std::vector<Handle<SkeletonGraphic>> reuse = std::move(emojiList);
    // A moved-from vector has no promised content, so it is emptied before being filled again.
    emojiList.clear();
    std::size_t next = 0;
    // If the lists differ in length, only complete pairs are used: three names with two centres
    // place two emoji.
    const std::size_t count = std::min(posList.size(), emojiNameList.size());
    for (std::size_t b = 0; b < count; ++b) {
        SkeletonGraphic* emoji = NextEmoji(reuse, next);
        // A null comes only after `reuse` is used up, so leaving here strands no old copies.
        if (!emoji) break;
        const std::string& name = emojiNameList[b];
        Vector3 offset;
        float factor = 1;
        if (Contains(bigEmoji2, name)) {
            offset = is_input ? Vector3() : Vector3(0, -kBigEmoji2Drop, 0);
            factor = is_input ? kInputBigEmoji2Factor : kBigEmoji2Factor;
        }
        SceneObject* object = emoji->Owner();
        platform::ui::UiElement* element = platform::ui::EnsureElement(object);
        element->SetLocalPosition(posList[b] + offset);
        object->SetActive(true);
        platform::skeleton::AnimationState& state = emoji->State();
        // A reused copy already playing this animation goes on without a restart.
        if (state.CurrentAnimationName(0) != name) {
            const bool has = emoji->skeletonData && emoji->skeletonData->FindAnimation(name);
            state.SetAnimation(0, has ? std::string_view(name) : kFallbackAnimation, true);
        }
        // The casts avoid integer division. At font size 25 and sizeScale 50 the scale is 0.5; a
        // bigEmoji2 name gets 0.6 outside an input field and 0.25 inside.
        const float scale = float(GetFontSize()) / float(sizeScale) * factor;
        element->SetLocalScale({scale, scale, scale});
        emojiList.push_back(emoji);
    }
    // Copies left over from a text with more emoji go with their whole object: five copies for
    // three emoji means two are destroyed.
    for (; next < reuse.size(); ++next)
        if (SkeletonGraphic* spare = reuse[next].Get()) platform::Destroy(spare->Owner());
}

void HyperText::Describe(platform::reflect::ClassBuilder<HyperText>& c) {
    using platform::reflect::Access;
    // Writing the "text" property goes through SetText, so it rebuilds the placeholders and asks
    // for new emoji as a direct call does.
    c.Name("HyperText")
        .Base<platform::ui::Text>()
        .StaticField("sizeScale", &HyperText::sizeScale)
        .StaticField("normalWidth", &HyperText::normalWidth)
        .StaticField("bigWidth", &HyperText::bigWidth)
        .Field("emojiProtype", &HyperText::emojiProtype)
        .Field("bigEmoji", &HyperText::bigEmoji)
        .Field("bigEmoji2", &HyperText::bigEmoji2)
        // Described so that a copy of the text keeps its source text and takes over the copied emoji.
        .Field("oriStr", &HyperText::oriStr, Access::Read)
        .Field("emojiList", &HyperText::emojiList)
        .Property(
            "text", [](const HyperText& t) { return t.GetText(); },
            [](HyperText& t, std::string value) { t.SetText(std::move(value)); })
        .Method("GenerateText", &HyperText::GenerateText)
        .Method("EmojiPlaceHolder", &HyperText::EmojiPlaceHolder);
}
