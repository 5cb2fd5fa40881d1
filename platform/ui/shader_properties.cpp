/*
 * Scans shader source line by line for uniform declarations and turns those of known types into a
 * list of properties with optional defaults. The small readers each take a view by reference and
 * consume what they match, so the order of calls follows the order of words in a declaration. A
 * declaration that cannot be a property is passed over, while a bad array size or a bad default
 * stops the whole parse with a message. Shader runs this once in its constructor and afterwards
 * only looks properties up by name.
 */
#include <charconv>
#include <string>

#include "platform/ui/resources.h"

namespace platform::ui {
namespace {

// The carriage return counts as blank because lines are split at '\n' alone, so text with CRLF
// endings keeps a '\r' at the end of each line.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads the next word (letters, digits and '_') after any blanks; empty when none follows.
std::string_view Word(std::string_view& rest) {
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest.size() && IsNameChar(rest[n])) ++n;
    const std::string_view word = rest.substr(0, n);
    rest.remove_prefix(n);
    return word;
}

// Consumes c if it is the next non-blank character. On a mismatch the blanks before it are still
// consumed, which does not affect later reads since they skip blanks too.
bool Skip(std::string_view& rest, char c) {
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != c) return false;
    rest.remove_prefix(1);
    return true;
}

struct TypeInfo {
    std::string_view glsl;
    ShaderProperty::Kind kind;
    // Exact number of default values required; also tells vec4 from the shorter vectors when an
    // array is declared.
    int components;
};
constexpr TypeInfo kTypes[] = {
    {"float", ShaderProperty::Kind::Float, 1}, {"int", ShaderProperty::Kind::Int, 1},
    {"vec2", ShaderProperty::Kind::Vector, 2}, {"vec3", ShaderProperty::Kind::Vector, 3},
    {"vec4", ShaderProperty::Kind::Vector, 4}, {"sampler2D", ShaderProperty::Kind::Texture, 0},
};

// The default after "// default": numbers for numeric kinds, a fill name for textures.
bool ReadDefault(std::string_view text, int components, ShaderProperty& p, std::string& why) {
    if (p.kind == ShaderProperty::Kind::Texture) {
        const std::string_view fill = Word(text);
        if (fill == "white") {
            p.fill = ShaderProperty::Fill::White;
        } else if (fill == "black") {
            p.fill = ShaderProperty::Fill::Black;
        } else if (fill == "clear") {
            p.fill = ShaderProperty::Fill::Clear;
        } else {
            why = "a texture defaults to white, black or clear";
            return false;
        }
        // With nothing but blanks left, find_first_not_of gives npos, and substr would throw on
        // it; the min turns it into an empty view.
        text = text.substr(std::min(text.find_first_not_of(" \t\r"), text.size()));
        if (!text.empty()) why = "unexpected text after the default";
        return text.empty();
    }
    float values[4] = {};
    int read = 0;
    for (;;) {
        while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
        if (text.empty()) break;
        // Checked before parsing another number, so values is never written past its end: for a
        // vec2, "1 2 3" fails here with read at 2.
        if (read == components) {
            why = "more default values than the type has";
            return false;
        }
        float v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The number must end at a blank or at the end of the text, so "1,2" and "0.5f" are
        // refused. The end is compared first because *end may not be read there.
        if (ec != std::errc() || (end != text.data() + text.size() && !IsSpace(*end))) {
            why = "a default value is not a number";
            return false;
        }
        values[read++] = v;
        text.remove_prefix(std::size_t(end - text.data()));
    }
    if (read != components) {
        why = "the default needs " + std::to_string(components) + " value" + (components > 1 ? "s" : "");
        return false;
    }
    // Components the type lacks stay 0: a float with default 2 becomes {2, 0, 0, 0}.
    p.value = {values[0], values[1], values[2], values[3]};
    return true;
}

}  // namespace

// Returns nullopt at the first error, dropping the properties found so far; error is written only
// then. An empty source gives an empty list.
std::optional<std::vector<ShaderProperty>> ParseShaderProperties(std::string_view source,
                                                                 std::string& error) {
    std::vector<ShaderProperty> properties;
    int lineNumber = 0;
    while (!source.empty()) {
        ++lineNumber;
        const std::size_t eol = source.find('\n');
        std::string_view line = source.substr(0, eol);
        source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);

        std::string_view rest = line;
        // The line must begin with this word, so declarations commented out with "//" yield an
        // empty word and are skipped.
        if (Word(rest) != "uniform") continue;
        std::string_view type = Word(rest);
        if (type == "lowp" || type == "mediump" || type == "highp") type = Word(rest);
        const TypeInfo* info = nullptr;
        for (const TypeInfo& t : kTypes)
            if (t.glsl == type) info = &t;
        const std::string_view name = Word(rest);
        if (!info || name.empty() || name == "u_mvp") continue;  // not a material property
        ShaderProperty p;
        p.name = std::string(name);
        p.kind = info->kind;
        // A size must be a literal of at least 1: "[8]" gives count 8, while "[N]", "[]" and "[0]"
        // are errors, as is an array of another known type.
        if (Skip(rest, '[')) {
            const std::string_view count = Word(rest);
            int n = 0;
            const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
            if (ec != std::errc() || end != count.data() + count.size() || n < 1 || !Skip(rest, ']') ||
                info->kind != ShaderProperty::Kind::Vector || info->components != 4) {
                error = "line " + std::to_string(lineNumber) +
                        ": only vec4 arrays of a fixed size are properties";
                return std::nullopt;
            }
            p.kind = ShaderProperty::Kind::VectorArray;
            p.count = n;
        }
        if (!Skip(rest, ';')) continue;  // a declaration this reader does not follow: the compiler judges it
        const std::size_t comment = rest.find("//");
        if (comment != std::string_view::npos) {
            std::string_view note = rest.substr(comment + 2);
            if (Word(note) == "default") {
                std::string why;
                // Arrays never reach ReadDefault, so why is still empty for them and the message
                // is filled in below.
                if (p.kind == ShaderProperty::Kind::VectorArray ||
                    !ReadDefault(note, info->components, p, why)) {
                    if (why.empty()) why = "an array takes no default";
                    error = "line " + std::to_string(lineNumber) + ": " + p.name + ": " + why;
                    return std::nullopt;
                }
            }
        }
        // The first declaration of a name wins. A repeated one is still parsed in full, so an
        // error in its default is reported all the same.
        bool known = false;
        for (const ShaderProperty& q : properties) known = known || q.name == p.name;
        if (!known) properties.push_back(std::move(p));
    }
    return properties;
}

// Parses source_ rather than the parameter, which has been moved from by then. If parsing fails,
// properties_ is left as it was and the message is not kept.
Shader::Shader(std::string name, std::string source) : Object(std::move(name)), source_(std::move(source)) {
    std::string error;
    if (auto parsed = ParseShaderProperties(source_, error)) properties_ = std::move(*parsed);
}

const ShaderProperty* Shader::FindProperty(std::string_view name) const {
    for (const ShaderProperty& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace platform::ui
