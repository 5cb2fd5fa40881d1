#pragma once
// HyperText: a text whose emoji tags become animated emoji laid over it.
//
// An emoji is written as its name between angle brackets ("<luck>": letters, digits and "_" only). A tag
// whose name is an animation of the prototype `emojiProtype` is replaced by an invisible inline box of the
// text's font size; the layout records each box's centre, and on the next frame a copy of the prototype,
// playing that animation, is placed on each centre. Any other tag stays in the text as it was. The copies
// are children of the text, reused by the next text, and destroyed when it needs fewer of them (or with
// the text).

#include <set>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/skeleton/skeleton.h"
#include "platform/ui/text.h"

class HyperText : public platform::ui::Text {
public:
    // Font size at which an emoji object has scale 1.
    static int sizeScale;
    // Width ratios of an ordinary box and of the box of a name in bigEmoji.
    static float normalWidth;
    static float bigWidth;

    // The prototype emoji: a skeleton graphic with one animation per emoji name, and "laugh".
    platform::Handle<platform::skeleton::SkeletonGraphic> emojiProtype;
    // Names drawn with the wide box.
    std::vector<std::string> bigEmoji{"Bingo", "luck", "Love", "halloween12"};
    // Names drawn large outside input fields (a bigger box and object, moved down), at half scale inside.
    std::vector<std::string> bigEmoji2{"halloween9", "halloween10", "halloween11", "halloween13",
                                       "cm11",       "cm12",        "cm13",        "cm14",
                                       "cm15",       "cm16",        "cm17"};

    // The text as last given, with its emoji tags.
    std::string GetText() const override { return oriStr; }
    // Shows the text with its emoji tags replaced (GenerateText); the emoji follow on the frame after the
    // next layout.
    void SetText(std::string value) override;
    // The displayed form of `inputString`: each emoji tag replaced by EmojiPlaceHolder. Restarts the
    // emoji names and box indices of the current text.
    std::string GenerateText(const std::string& inputString);
    // The replacement of one emoji tag ("<luck>"): the inline box "<quad size=S width=W>" when the tag
    // names an animation of the prototype (the name is then added to the current text's emoji), else the
    // tag unchanged. S is the font size, or 120 for a bigEmoji2 name outside an input field; W is
    // normalWidth, bigWidth for a bigEmoji name, or 1.21 for the big bigEmoji2 form.
    std::string EmojiPlaceHolder(const std::string& tag);

    // --- the current text, for inspection
    // Names of its emoji, in text order.
    const std::vector<std::string>& EmojiNames() const { return emojiNameList; }
    // Indices of its inline boxes among the quads of its layout.
    const std::set<int>& PlaceholderIndices() const { return pHIdxSet; }
    // Box centres recorded by the layouts since the text was given, in local units.
    const std::vector<platform::Vector3>& PlaceholderCentres() const { return posList; }
    // The emoji objects shown, in the order of EmojiNames(); an entry reads empty once destroyed.
    const std::vector<platform::Handle<platform::skeleton::SkeletonGraphic>>& Emoji() const {
        return emojiList;
    }
    // Whether the text lies inside an input field (found when the text is created).
    bool IsInInputField() const { return is_input; }

    static void Describe(platform::reflect::ClassBuilder<HyperText>& c);

protected:
    void OnCreate() override;
    void OnUpdate() override;
    void OnPopulateMesh(platform::ui::MeshBuilder& builder) override;

private:
    void GenerateEmoji();
    platform::skeleton::SkeletonGraphic* NextEmoji(
        std::vector<platform::Handle<platform::skeleton::SkeletonGraphic>>& reuse, std::size_t& next);

    std::vector<std::string> emojiNameList;
    std::set<int> pHIdxSet;
    std::vector<platform::Vector3> posList;
    std::vector<platform::Handle<platform::skeleton::SkeletonGraphic>> emojiList;
    bool needUpdate = false;
    bool doGenEmoji = false;
    std::string oriStr;
    bool is_input = false;
};
