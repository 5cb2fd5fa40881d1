#pragma once
// EmojiText: a text that draws emoji from a shared atlas inside its own mesh.
//
// A quad tag naming an emoji of the index ("<quad name=luck size=30>") becomes a square whose uv1 holds
// the emoji's cell in the atlas (inset by 1/64 of the cell on each side), for a material whose shader
// draws that cell instead of the font. Other quads are the plain text's.

#include <map>
#include <string>
#include <string_view>

#include "platform/ui/text.h"

// One emoji's cell in the atlas, in texture coordinates (y up).
struct EmojiInfo {
    float x = 0;  // the cell's corner with the smallest coordinates
    float y = 0;
    float size = 0;  // the cell's side
    int len = 0;     // characters of the text it stands for: 0 in the index, 1 once found in a text
};

class EmojiText : public platform::ui::Text {
public:
    using Index = std::map<std::string, EmojiInfo, std::less<>>;

    // The built-in text resource ("<content>/Resources/emoji", or "emoji.txt") the index is read from.
    static constexpr std::string_view kIndexResource = "emoji";

    // The emoji index of the process.
    static const Index& EmojiIndex();
    // Replaces the index with the one in `text`: a header line, then one line per emoji with at least six
    // tab-separated fields (1: the name; 3, 4, 5: x, y and size); empty lines are skipped. A short line,
    // a number that does not read or a name given twice ends the reading with an error line, leaving
    // the emoji before it; false then.
    static bool LoadEmojiIndex(std::string_view text);
    // LoadEmojiIndex with the built-in resource; false, with an error line and an empty index, when it is
    // missing. The first mesh build of any EmojiText does this unless an index was loaded before.
    static bool LoadBuiltInEmojiIndex();

    static void Describe(platform::reflect::ClassBuilder<EmojiText>& c);

protected:
    void OnPopulateMesh(platform::ui::MeshBuilder& builder) override;
};
