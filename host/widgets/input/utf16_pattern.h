#pragma once
// A small regular-expression matcher over UTF-16 code units, for filters that test what is being typed.
//
// It runs in time linear in the text (a set of positions in the pattern is carried along the text, never
// backtracking), so no pattern can stall typing. Syntax, as the usual regular expressions read it:
//   - a character stands for itself; "\" before any of ".^$|?*+()[]{}\" and "-" takes it literally;
//   - "\uXXXX" is one code unit (four hexadecimal digits); "\t", "\n", "\r" the control characters;
//   - "\p{Cs}" matches a surrogate code unit (U+D800 to U+DFFF), "\P{Cs}" any other unit;
//   - "." matches any unit but a line feed;
//   - "[...]" matches one unit of the listed units, ranges ("a-z", "\u2702-\u27B0") and escapes above;
//     "[^...]" any unit not listed;
//   - "?", "*" and "+" after an item make it optional, repeated, or repeated at least once;
//   - "^" at the start and "$" at the end of an alternative anchor it to the text's start and end;
//   - "|" separates alternatives.
// Groups, counted repeats and other categories are not understood: Compile refuses them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Utf16Pattern {
public:
    // The pattern (UTF-8 text; characters beyond U+FFFF stand for their two code units) compiled; nothing
    // when it uses syntax the matcher does not understand, with the reason in `error` when given.
    static std::optional<Utf16Pattern> Compile(std::string_view pattern, std::string* error = nullptr);

    // Whether the pattern matches somewhere in `text`.
    bool Search(std::u16string_view text) const;
    // The pattern as given.
    const std::string& Source() const { return source_; }

private:
    struct Item {
        std::vector<std::pair<char16_t, char16_t>> ranges;  // inclusive
        bool negated = false;
        bool optional = false;  // may match zero times
        bool repeated = false;  // may match more than once
        bool Matches(char16_t unit) const;
    };
    struct Alternative {
        std::vector<Item> items;
        bool atStart = false;
        bool atEnd = false;
        bool Search(std::u16string_view text) const;
    };
    class Parser;

    std::string source_;
    std::vector<Alternative> alternatives_;
};

// Appends the UTF-16 code units of one code point: one unit up to U+FFFF, else its two surrogate halves.
void AppendUtf16(std::u16string& out, char32_t c);
