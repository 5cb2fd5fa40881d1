/*
 * Lays out a string in one font and turns it into a quad mesh, line records and extents, or into a
 * preferred width or height. The text is decoded to code points, walked with its tags into
 * measured items and broken into lines; Populate then truncates, aligns and emits four vertices
 * per drawn item. Layout works in pixels (settings times the scale factor), and results are
 * divided by that factor on the way out. The measuring calls share these steps but leave the
 * generator's stored results alone. QuadOrigins repeats the tag walk without a font, to tell which
 * text each quad comes from.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/ui/text.h"

namespace platform::ui {
namespace {

struct Style {
    bool bold = false;
    bool italic = false;
    int size = 14;
    Color32 color;
};

enum class ItemKind : std::uint8_t { Glyph, Space, Newline, Quad };

// One laid-out unit, measured in scaled pixels. Style tags produce no item, so item positions and
// `source` drift apart: after a three-character bold tag, the first letter is item 0 with source
// 3.
struct Item {
    ItemKind kind = ItemKind::Glyph;
    char32_t character = 0;
    int source = 0;  // code point index in the input
    int pixelSize = 0;
    Color32 color;
    float advance = 0;
    Rect box;  // pixels, relative to the pen on the baseline
    Vector4 uv;
};

// The code points of `s`; with `offsets`, also the byte offset where each one starts.
std::vector<char32_t> DecodeUtf8(std::string_view s, std::vector<std::size_t>* offsets = nullptr) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    if (offsets) offsets->reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (offsets) offsets->push_back(i);
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow, 0 to 3; -1 marks a byte that
        // cannot start a character.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + std::size_t(extra) >= s.size()) {
            out.push_back(0xFFFD);  // a stray or truncated byte stands for one replacement character
            ++i;
            continue;
        }
        // The shifted mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. C3 A9 gives 3 here, then (3 << 6) | 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (next & 0x3F);
        }
        if (!ok) {
            // Steps over one byte, not the whole announced sequence, so a valid character right
            // after a broken lead byte is still read.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

// True when the whole text is a positive number that fits an int; "12px", "0" and an empty text
// are refused. `out` may have been written even then, so read it only after true.
bool ParseInt(std::string_view s, int& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out > 0;
}

// Like ParseInt the whole text must be consumed, but zero is accepted here.
bool ParseDecimal(std::string_view s, float& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

// Takes "#" with six or eight hex digits; without the last pair alpha stays 255, so "#FF8000"
// gives 255, 128, 0, 255. `out` is written only on success.
bool ParseHexColor(std::string_view s, Color32& out) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t k = 0; k * 2 + 1 < s.size(); ++k) {
        const char* first = s.data() + 1 + k * 2;
        unsigned value = 0;
        const auto r = std::from_chars(first, first + 2, value, 16);
        if (r.ec != std::errc() || r.ptr != first + 2) return false;
        bytes[k] = std::uint8_t(value);
    }
    out = {bytes[0], bytes[1], bytes[2], bytes[3]};
    return true;
}

// The open rich-text tags. Each kind nests on its own; closing a kind that is not open is literal text.
struct TagState {
    // Bold and italic have no value, so a depth count is enough: two opened and one closed is
    // still bold. Sizes and colours are stacks, because closing one brings back the one around it.
    int bold = 0;
    int italic = 0;
    std::vector<int> sizes;
    std::vector<Color32> colors;
};

// `size` is the height before scaling; `width` is a ratio to that height, not a length.
struct QuadTag {
    float size = 0;
    float width = 1;
};

// Applies the tag `body` (between "<" and ">"); false when it is not a tag we know (then it is text).
bool ApplyTag(std::string_view body, TagState& state, std::optional<QuadTag>& quad, int baseSize) {
    // The comma operator changes the state and yields true. A closing tag with nothing open stops
    // at the first operand: false, state untouched.
    if (body == "b") return ++state.bold, true;
    if (body == "i") return ++state.italic, true;
    if (body == "/b") return state.bold > 0 && (--state.bold, true);
    if (body == "/i") return state.italic > 0 && (--state.italic, true);
    if (body == "/size") return !state.sizes.empty() && (state.sizes.pop_back(), true);
    if (body == "/color") return !state.colors.empty() && (state.colors.pop_back(), true);
    if (body.starts_with("size=")) {
        int size = 0;
        if (!ParseInt(body.substr(5), size)) return false;
        state.sizes.push_back(size);
        return true;
    }
    if (body.starts_with("color=")) {
        Color32 c;
        if (!ParseHexColor(body.substr(6), c)) return false;
        state.colors.push_back(c);
        return true;
    }
    if (body == "quad" || body.starts_with("quad ")) {
        // Without attributes the quad is a square as tall as the text around it: the innermost
        // open size, or the base size.
        QuadTag q{float(state.sizes.empty() ? baseSize : state.sizes.back()), 1};
        std::string_view rest = body.substr(4);
        while (!rest.empty()) {
            const std::size_t start = rest.find_first_not_of(' ');
            if (start == std::string_view::npos) break;
            rest = rest.substr(start);
            const std::size_t end = std::min(rest.find(' '), rest.size());
            const std::string_view attribute = rest.substr(0, end);
            rest = rest.substr(end);
            const std::size_t eq = attribute.find('=');
            if (eq == std::string_view::npos) return false;
            const std::string_view key = attribute.substr(0, eq), value = attribute.substr(eq + 1);
            if (key == "size") {
                if (!ParseDecimal(value, q.size)) return false;
            } else if (key == "width") {
                if (!ParseDecimal(value, q.width)) return false;
            } else if (key != "name" && key != "material") {
                // `name` and `material` are accepted without effect; another key turns the whole
                // tag into literal text.
                return false;
            }
        }
        quad = q;
        return true;
    }
    return false;
}

struct Layout {
    std::vector<Item> items;
    struct LineRange {
        std::size_t begin = 0, end = 0;  // items; a line break item, if any, is not included
        // Counted in code points of the input, tags included, so it is not an index into `items`.
        int startChar = 0;
        float width = 0, ascent = 0, height = 0;
    };
    std::vector<LineRange> lines;
};

// Walks the text as the layout reads it, applying its tags to `tags`: `onQuadTag(i, quad)` for each quad
// tag, `onChar(i)` for every code point that is not part of a tag; each call sees the tags in force.
template <class OnChar, class OnQuadTag>
void WalkText(const std::vector<char32_t>& cps, bool richText, int baseSize, TagState& tags, OnChar onChar,
              OnQuadTag onQuadTag) {
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (richText && cps[i] == U'<') {
            std::size_t j = i + 1;
            std::string body;
            bool ascii = true;
            // Stops at another "<" too: an unmatched one becomes text, and the walk goes on right
            // behind it, so a real tag that follows is still found.
            while (j < cps.size() && cps[j] != U'>' && cps[j] != U'<') {
                // The narrowing to char below could make a foreign character look like a tag
                // letter (U+0162 would become "b"), so a body with any non-ASCII character is
                // refused.
                if (cps[j] > 0x7F) ascii = false;
                body.push_back(char(cps[j]));
                ++j;
            }
            std::optional<QuadTag> quad;
            if (ascii && j < cps.size() && cps[j] == U'>' && ApplyTag(body, tags, quad, baseSize)) {
                if (quad) onQuadTag(i, *quad);
                // Jumps to the ">"; the loop's own increment then moves past it.
                i = j;
                continue;
            }
        }
        onChar(i);
    }
}

// Turns the text into measured items (pixels), honouring rich-text tags when asked.
void BuildItems(const std::vector<char32_t>& cps, const TextGenerationSettings& s, Font& font, Layout& out) {
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
    const bool baseBold = s.fontStyle == FontStyle::Bold || s.fontStyle == FontStyle::BoldAndItalic;
    const bool baseItalic = s.fontStyle == FontStyle::Italic || s.fontStyle == FontStyle::BoldAndItalic;
    TagState tags;
    const auto onQuadTag = [&](std::size_t i, const QuadTag& quad) {
        Item item;
        item.kind = ItemKind::Quad;
        item.source = int(i);
        // With size 20, width 1.5 and scale 2 the box is 40 pixels high and 60 wide. It stands on
        // the baseline.
        const float h = quad.size * scale, w = quad.width * h;
        item.box = Rect(0, 0, w, h);
        item.advance = w;
        item.color = tags.colors.empty() ? Color32(s.color) : tags.colors.back();
        out.items.push_back(item);
    };
    const auto onChar = [&](std::size_t i) {
        const char32_t c = cps[i];
        Item item;
        item.character = c;
        item.source = int(i);
        const int size = tags.sizes.empty() ? s.fontSize : tags.sizes.back();
        // Glyphs are requested at the scaled size, rounded and at least 1 pixel: size 14 at scale
        // 1.5 asks for 21.
        item.pixelSize = std::max(1, int(std::lround(float(size) * scale)));
        Color32 color = tags.colors.empty() ? Color32(s.color) : tags.colors.back();
        // A tag's colour still fades with the text: alpha 255 under a base alpha of 0.5 becomes
        // 128. Without a tag, the base colour already carries its alpha.
        if (!tags.colors.empty()) color.a = std::uint8_t(float(color.a) * Clamp01(s.color.a) + 0.5f);
        item.color = color;
        const bool bold = baseBold || tags.bold > 0, italic = baseItalic || tags.italic > 0;
        if (c == U'\n') {
            item.kind = ItemKind::Newline;
        } else if (c == U' ') {
            item.kind = ItemKind::Space;
            item.advance = font.GetGlyph(U' ', item.pixelSize, bold, italic).advance;
        } else if (c == U'\t') {
            // A tab is four spaces wide but stays a Glyph with an empty box: it gets a quad in the
            // mesh, and lines do not break after it as they do after a space.
            item.advance = 4 * font.GetGlyph(U' ', item.pixelSize, bold, italic).advance;
        } else if (c != U'\r') {
            // A carriage return skips this and keeps zero advance and an empty box, yet its item
            // is still added, so it too has a quad.
            const Font::Glyph g = font.GetGlyph(c, item.pixelSize, bold, italic);
            item.advance = g.advance;
            item.box = g.box;
            item.uv = g.uv;
        }
        out.items.push_back(item);
    };
    WalkText(cps, s.richText, s.fontSize, tags, onChar, onQuadTag);
}

// Records items [begin, end) as a line. Trailing spaces are left out of the width, so they do not
// shift centred or right-aligned text, but they still count for ascent and height.
void CloseLine(Layout& l, std::size_t begin, std::size_t end, int startChar, Font& font, int basePixels) {
    Layout::LineRange line{begin, end, startChar, 0, 0, 0};
    std::size_t last = end;
    while (last > begin && l.items[last - 1].kind == ItemKind::Space) --last;  // trailing spaces hang
    for (std::size_t k = begin; k < end; ++k) {
        const Item& it = l.items[k];
        if (k < last) line.width += it.advance;
        if (it.kind == ItemKind::Quad) {
            line.ascent = std::max(line.ascent, it.box.height);
            line.height = std::max(line.height, it.box.height);
        } else {
            const Font::Metrics m = font.GetMetrics(it.pixelSize);
            line.ascent = std::max(line.ascent, m.ascender);
            line.height = std::max(line.height, m.lineHeight);
        }
    }
    // A line without items, such as one between two line breaks, takes the base font's metrics
    // instead of collapsing to nothing.
    if (line.height == 0) {
        const Font::Metrics m = font.GetMetrics(basePixels);
        line.ascent = m.ascender;
        line.height = m.lineHeight;
    }
    l.lines.push_back(line);
}

// Splits the items into lines, wrapping at `maxWidth` pixels when wrap is on.
void BreakLines(Layout& l, bool wrap, float maxWidth, Font& font, int basePixels, int charCount) {
    // Tolerance for rounding in summed advances, so text that fits exactly does not wrap.
    constexpr float kSlack = 0.01f;
    std::size_t start = 0;
    std::size_t lastBreak = 0;  // first item after the last space of the line; 0 = none
    float width = 0;
    const std::size_t n = l.items.size();
    auto startChar = [&](std::size_t k) { return k < n ? l.items[k].source : charCount; };
    for (std::size_t k = 0; k < n; ++k) {
        const Item& it = l.items[k];
        if (it.kind == ItemKind::Newline) {
            CloseLine(l, start, k, startChar(start), font, basePixels);
            start = k + 1;
            lastBreak = 0;
            width = 0;
            // A text ending in a line break gets one more, empty line, starting at `charCount`.
            // The loop at the end gives it a height.
            if (start >= n) l.lines.push_back({start, start, charCount, 0, 0, 0});
            continue;
        }
        // A space never starts a new line; it may run past the edge. With 10-pixel characters and
        // a width of 50, "abc defg" reaches 60 at "e": the line closes after the space with width
        // 30, and "d" moves down with the rest.
        if (wrap && it.kind != ItemKind::Space && k > start && width + it.advance > maxWidth + kSlack) {
            if (lastBreak > start) {
                CloseLine(l, start, lastBreak, startChar(start), font, basePixels);
                start = lastBreak;
                width = 0;
                // The part of the word already passed now belongs to the new line, so its width is
                // counted again.
                for (std::size_t m = start; m < k; ++m) width += l.items[m].advance;
            }
            // The word alone is still too wide, or the line had no space: break before this item.
            // `k > start` keeps at least one item on a line, so a single item wider than the limit
            // cannot loop or leave an empty line.
            if (k > start && width + it.advance > maxWidth + kSlack) {
                CloseLine(l, start, k, startChar(start), font, basePixels);
                start = k;
                width = 0;
            }
            lastBreak = 0;
        }
        width += it.advance;
        if (it.kind == ItemKind::Space) lastBreak = k + 1;
    }
    // Closes the last open line; an empty text also gets one line.
    if (start < n || l.lines.empty()) CloseLine(l, start, n, startChar(start), font, basePixels);
    // A trailing line break leaves an empty last line; give it the base metrics.
    for (auto& line : l.lines)
        if (line.height == 0) {
            const Font::Metrics m = font.GetMetrics(basePixels);
            line.ascent = m.ascender;
            line.height = m.lineHeight;
        }
}

// Spacing scales the step to the next line, so the last line counts its plain height: three lines
// of 20 at spacing 1.5 give 30 + 30 + 20 = 80.
float BlockHeight(const std::vector<Layout::LineRange>& lines, float spacing) {
    float h = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        h += i + 1 < lines.size() ? lines[i].height * spacing : lines[i].height;
    return h;
}

Font* UsableFont(const TextGenerationSettings& s) {
    Font* f = s.font.Get();
    return f && f->IsValid() ? f : nullptr;
}

// The shared path of drawing and measuring; both go through it so that they agree on sizes and
// breaks. `l` must come in empty, since items and lines are appended.
void LayOut(std::string_view text, const TextGenerationSettings& s, bool wrap, Font& font, Layout& l) {
    const std::vector<char32_t> cps = DecodeUtf8(text);
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
    BuildItems(cps, s, font, l);
    const int basePixels = std::max(1, int(std::lround(float(s.fontSize) * scale)));
    BreakLines(l, wrap, s.generationExtents.x * scale, font, basePixels, int(cps.size()));
}

}  // namespace

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& s) {
    // The same text and settings reuse the stored mesh. Settings are compared as a whole, so a
    // change of colour alone also rebuilds it.
    if (valid_ && text == lastText_ && s == lastSettings_) return !vertices_.empty() || !lines_.empty();
    vertices_.clear();
    sources_.clear();
    lines_.clear();
    extents_ = Rect();
    lastText_ = std::string(text);
    lastSettings_ = s;
    valid_ = true;
    Font* font = UsableFont(s);
    if (!font) return false;

    Layout l;
    LayOut(text, s, s.horizontalOverflow == HorizontalWrapMode::Wrap, *font, l);
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
    const float W = s.generationExtents.x * scale, H = s.generationExtents.y * scale;
    constexpr float kSlack = 0.01f;

    // Truncation keeps the lines that fit entirely.
    std::size_t kept = l.lines.size();
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        float top = 0;
        for (std::size_t i = 0; i < l.lines.size(); ++i) {
            // Fitting uses the plain height, without spacing: with H = 50 and three lines of 20 at
            // spacing 1.5, the second ends at 30 + 20 = 50 and stays, the third would end at 80
            // and goes.
            if (top + l.lines[i].height > H + kSlack) {
                kept = i;
                break;
            }
            top += l.lines[i].height * s.lineSpacing;
        }
    }
    l.lines.resize(kept);

    // The alignment's value counts row by row, three columns each: 5 is column 2, row 1, which is
    // right and middle.
    const int column = int(s.alignment) % 3, row = int(s.alignment) / 3;
    const float total = BlockHeight(l.lines, s.lineSpacing);
    // Measured after truncation, so only the kept lines are aligned. It goes negative when the
    // block is taller than the area: 140 in 100, centred, gives -20 and overflows equally above
    // and below.
    const float blockTop = row == 0 ? 0 : row == 1 ? (H - total) / 2 : H - total;
    // Positions are relative to the pivot, with y pointing up: a 200 by 100 area with pivot (0.5,
    // 0.5) has left -100 and top 50.
    const float left = -s.pivot.x * W, top = (1 - s.pivot.y) * H;
    float lineTop = top - blockTop;
    bool first = true;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Layout::LineRange& line : l.lines) {
        const float x = left + (column == 0 ? 0 : column == 1 ? (W - line.width) / 2 : W - line.width);
        const float baseline = lineTop - line.ascent;
        lines_.push_back({line.startChar, line.height / scale, lineTop / scale});
        float pen = x;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const Item& it = l.items[k];
            if (it.kind == ItemKind::Glyph || it.kind == ItemKind::Quad) {
                const float x0 = (pen + it.box.x) / scale, x1 = (pen + it.box.x + it.box.width) / scale;
                const float y0 = (baseline + it.box.y) / scale,
                            y1 = (baseline + it.box.y + it.box.height) / scale;
                // Corners go top left, top right, bottom right, bottom left. Each quad adds one
                // entry to `sources_`, so entry n belongs to vertices 4n to 4n + 3.
                vertices_.push_back(MakeVertex({x0, y1}, it.color, {it.uv.x, it.uv.w}));
                vertices_.push_back(MakeVertex({x1, y1}, it.color, {it.uv.z, it.uv.w}));
                vertices_.push_back(MakeVertex({x1, y0}, it.color, {it.uv.z, it.uv.y}));
                vertices_.push_back(MakeVertex({x0, y0}, it.color, {it.uv.x, it.uv.y}));
                sources_.push_back(it.source);
                if (first || x0 < minX) minX = x0;
                if (first || y0 < minY) minY = y0;
                if (first || x1 > maxX) maxX = x1;
                if (first || y1 > maxY) maxY = y1;
                first = false;
            }
            pen += it.advance;
        }
        lineTop -= line.height * s.lineSpacing;
    }
    extents_ = Rect::MinMax(minX, minY, maxX, maxY);
    // Comes after layout, when every glyph of this text has been requested from the font.
    font->UploadAtlas();
    return true;
}

// Lays out without wrapping whatever the settings say, so only line breaks in the text split it;
// the widest line counts.
float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& s) {
    Font* font = UsableFont(s);
    if (!font) return 0;
    Layout l;
    LayOut(text, s, false, *font, l);
    float widest = 0;
    for (const auto& line : l.lines) widest = std::max(widest, line.width);
    return widest / (s.scaleFactor > 0 ? s.scaleFactor : 1);
}

// Wraps at the width in the settings when wrapping is on, but ignores their height and truncation:
// it is the height the whole text would need.
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& s) {
    Font* font = UsableFont(s);
    if (!font) return 0;
    Layout l;
    LayOut(text, s, s.horizontalOverflow == HorizontalWrapMode::Wrap, *font, l);
    return BlockHeight(l.lines, s.lineSpacing) / (s.scaleFactor > 0 ? s.scaleFactor : 1);
}

std::vector<TextGenerator::QuadOrigin> TextGenerator::QuadOrigins(std::string_view text, bool richText) {
    std::vector<std::size_t> offsets;
    const std::vector<char32_t> cps = DecodeUtf8(text, &offsets);
    std::vector<QuadOrigin> out;
    TagState tags;
    WalkText(
        cps, richText, 1, tags,  // the base size only measures boxes
        [&](std::size_t i) {
            // Must match what Populate draws: spaces and line breaks have no quad, while tabs and
            // carriage returns do. Truncation is not considered, so the list may be longer than
            // the mesh.
            if (cps[i] != U' ' && cps[i] != U'\n') out.push_back({offsets[i], int(i), false});
        },
        [&](std::size_t i, const QuadTag&) {
            out.push_back({offsets[i], int(i), true});
        });
    return out;
}

}  // namespace platform::ui
