/*
 * Builds the text's mesh itself so that quads made by emoji tags can carry atlas coordinates. One
 * index, shared by the whole process, maps names to atlas cells and is filled from tab-separated
 * text, at the latest by the first mesh build that has a font and an element. A mesh build finds
 * the emoji tags by byte offset, lets the text generator lay out the same string, and joins the
 * two through the offset each quad came from. Matching quads are made square and given uv1; the
 * others pass through with only the pixel offset applied.
 */
#include "host/widgets/richtext/emoji_text.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "host/widgets/richtext/inline_boxes.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

namespace {

using platform::Vector2;
using platform::ui::TextGenerator;
using platform::ui::UiVertex;

constexpr std::string_view kResourcesFolder = "Resources";
constexpr std::string_view kResourceExtensions[] = {"", ".txt"};
constexpr std::string_view kEmojiQuadStart = "<quad name=";
// Field numbers count from zero; fields 0 and 2 are not read, yet they must be present for the
// others to fall in place.
constexpr std::size_t kNameField = 1, kXField = 3, kYField = 4, kSizeField = 5, kFieldCount = 6;
// The atlas cell is sampled 1/64 of its side inside each edge, away from its neighbours.
constexpr float kCellInset = 0.03125f * 0.5f;

struct IndexStore {
    EmojiText::Index index;
    // Tells an index that was never loaded from one that was loaded and came out empty, so a
    // failed load is not tried again at each mesh build.
    bool loaded = false;
};

IndexStore& Store() {
    static IndexStore store;
    return store;
}

bool IsAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Empty pieces are kept, so field numbers stay right: "a", two separators and "b" give three
// parts, and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool ReadNumber(std::string_view text, float& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // The number must fill the whole field: "12px", an empty field or a leading space all fail.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::optional<std::string> ReadBuiltInResource(std::string_view name) {
    const std::filesystem::path base = platform::Application::ContentPath() / kResourcesFolder;
    // The bare name is tried before the one with ".txt", and the first that opens wins.
    for (std::string_view extension : kResourceExtensions) {
        std::ifstream in(base / (std::string(name) + std::string(extension)), std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return std::nullopt;
}

// The emoji of the index named by quad tags of `text` ("<quad name=NAME...>"), by the byte offset of
// their "<".
std::map<std::size_t, EmojiInfo> EmojiPositions(std::string_view text) {
    std::map<std::size_t, EmojiInfo> positions;
    for (std::size_t at = text.find(kEmojiQuadStart); at != std::string_view::npos;
         at = text.find(kEmojiQuadStart, at + 1)) {
        const std::size_t nameStart = at + kEmojiQuadStart.size();
        std::size_t k = nameStart;
        while (k < text.size() && IsAlphanumeric(text[k])) ++k;
        // A tag whose name does not start with a letter or digit names no emoji.
        if (k == nameStart) continue;
        // Other attributes may stand between the name and ">", but the tag must close on the same
        // line.
        const std::size_t close = text.find_first_of(">\n\r", k);
        if (close == std::string_view::npos || text[close] != '>') continue;
        const auto found = EmojiText::EmojiIndex().find(text.substr(nameStart, k - nameStart));
        if (found != EmojiText::EmojiIndex().end()) {
            // A copy is changed, so the entry in the shared index keeps its length of 0.
            EmojiInfo info = found->second;
            info.len = 1;
            positions[at] = info;
        }
    }
    return positions;
}

// The anchor of the alignment within the rectangle: 0, 0.5 or 1 on each axis.
Vector2 AlignmentAnchor(platform::ui::TextAnchor alignment) {
    // Alignments are numbered row by row from the top left, three to a row. Value 5 is column 2 of
    // row 1, giving (1, 0.5): the right edge at middle height.
    const int column = int(alignment) % 3, row = int(alignment) / 3;
    return {column * 0.5f, 1 - row * 0.5f};
}

}  // namespace

const EmojiText::Index& EmojiText::EmojiIndex() {
    return Store().index;
}

bool EmojiText::LoadBuiltInEmojiIndex() {
    if (const std::optional<std::string> text = ReadBuiltInResource(kIndexResource))
        return LoadEmojiIndex(*text);
    // Loading an empty text clears the index and marks it loaded, so the error below is not
    // repeated by every later mesh build.
    LoadEmojiIndex("");
    platform::LogError("EmojiText: no built-in emoji index \"" + std::string(kIndexResource) + "\"");
    return false;
}

bool EmojiText::LoadEmojiIndex(std::string_view text) {
    IndexStore& store = Store();
    store.index.clear();
    store.loaded = true;
    const std::vector<std::string_view> lines = Split(text, '\n');
    // Starts at 1 to pass over the header; messages add one to `n` so that they count lines from
    // 1.
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        // Files with CRLF line ends leave a "\r" on each line, which would otherwise end up in the
        // last field.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        const std::vector<std::string_view> fields = Split(line, '\t');
        const auto fail = [n](const std::string& why) {
            platform::LogError("EmojiText: emoji index line " + std::to_string(n + 1) + ": " + why);
            return false;
        };
        if (fields.size() < kFieldCount) return fail("fewer than six fields");
        EmojiInfo info;
        if (!ReadNumber(fields[kXField], info.x) || !ReadNumber(fields[kYField], info.y) ||
            !ReadNumber(fields[kSizeField], info.size))
            return fail("x, y and size must be numbers");
        // On a repeated name emplace changes nothing, so the first cell given stays in the index.
        if (!store.index.emplace(std::string(fields[kNameField]), info).second)
            return fail("the name " + std::string(fields[kNameField]) + " is given twice");
    }
    return true;
}

void EmojiText::OnPopulateMesh(platform::ui::MeshBuilder& builder) {
    const platform::ui::UiElement* element = Element();
    if (!GetFont() || !element) return;
    if (!Store().loaded) LoadBuiltInEmojiIndex();

    const std::string& text = DisplayedText();
    const std::map<std::size_t, EmojiInfo> emoji =
        GetRichText() ? EmojiPositions(text) : std::map<std::size_t, EmojiInfo>();
    TextGenerator& generator = CachedTextGenerator();
    // The positions found above hold only while the generator gets this same string.
    generator.Populate(text, GetGenerationSettings(element->Size()));
    const std::vector<UiVertex>& verts = generator.Vertices();

    const platform::Rect r = element->GetRect();
    const Vector2 anchor = AlignmentAnchor(GetAlignment());
    const Vector2 reference(r.XMin() + (r.XMax() - r.XMin()) * anchor.x,
                            r.YMin() + (r.YMax() - r.YMin()) * anchor.y);
    // How far the anchor point must move to sit on a whole pixel; every vertex is shifted by the
    // same amount.
    Vector2 offset = PixelAdjustPoint(reference) - reference;
    // The squared length is compared, so shifts shorter than 0.00001 count as none.
    const bool snapped = offset.SqrMagnitude() >= 1e-10f;
    if (!snapped) offset = {};

    // Our generator makes no quads for tags and spaces, so an emoji's quad is found through the quad
    // origins: the box whose tag starts where the emoji's tag does. Snapped texts draw no emoji.
    const std::vector<TextGenerator::QuadOrigin> origins =
        emoji.empty() || snapped ? std::vector<TextGenerator::QuadOrigin>()
                                 : TextGenerator::QuadOrigins(text, GetRichText());
    UiVertex quad[4];
    // Only complete quads are taken: ten vertices give two, and the last two vertices are left
    // out.
    for (std::size_t q = 0; q * 4 + 3 < verts.size(); ++q) {
        widgets::richtext::ReadQuad(verts, q, offset, quad);
        // The bound on `q` covers the case where the origins are empty or fewer than the quads.
        const auto found = q < origins.size() && origins[q].box ? emoji.find(origins[q].byte) : emoji.end();
        if (found != emoji.end()) {
            // Corners: top-left, top-right, bottom-right, bottom-left. The box becomes as wide as it is high.
            const EmojiInfo& e = found->second;
            // The left edge stays and the height sets the width: with left 10, top 40 and bottom
            // 10, the right edge goes to 40.
            const float right = quad[0].position.x + (quad[0].position.y - quad[3].position.y);
            quad[1].position.x = quad[2].position.x = right;
            // A cell at x 0.5 with side 0.25 has an inset of 0.00390625, so it is sampled from
            // 0.50390625 to 0.74609375.
            const float h = e.size * kCellInset;
            quad[0].uv1 = {e.x + h, e.y + e.size - h, 0, 0};
            quad[1].uv1 = {e.x + e.size - h, e.y + e.size - h, 0, 0};
            quad[2].uv1 = {e.x + e.size - h, e.y + h, 0, 0};
            quad[3].uv1 = {e.x + h, e.y + h, 0, 0};
        }
        builder.AddQuad(quad);
    }
}

void EmojiText::Describe(platform::reflect::ClassBuilder<EmojiText>& c) {
    c.Name("EmojiText").Base<platform::ui::Text>();
}
