/*
 * Compiles a pattern into a list of alternatives, each a flat row of items plus two anchor flags,
 * and searches text with them. Compile turns the UTF-8 pattern into UTF-16 first, so the parser
 * and the matcher both work in single code units. The parser walks the pattern once with one
 * cursor that its methods share, and stops at the first failure. Search then tries the
 * alternatives in turn, each carrying its own set of reached positions along the text. No nesting
 * exists, which is what lets a position be a plain index.
 */
#include "host/widgets/input/utf16_pattern.h"

#include <algorithm>

#include "platform/ui/text_field.h"

namespace {

using Ranges = std::vector<std::pair<char16_t, char16_t>>;

constexpr char16_t kSurrogateFirst = 0xD800;
constexpr char16_t kSurrogateLast = 0xDFFF;
// Only these characters may follow a backslash as themselves. Other letters, such as the "d" of
// "\d", are refused rather than quietly matched as a letter.
constexpr std::u16string_view kLiteralAfterBackslash = u".^$|?*+()[]{}\\-/";

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    // A character beyond U+FFFF becomes two units, and so two items; a repeat written after it
    // covers the second unit only.
    for (char32_t c : platform::ui::DecodeUtf8(utf8)) AppendUtf16(out, c);
    return out;
}

// Every unit outside `ranges` (which may overlap and come in any order).
Ranges Complement(Ranges ranges) {
    // Sorting by start lets one pass find the gaps; overlapping ranges only push `next` further.
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    // It is wider than a unit because a range ending at 0xFFFF moves it to 0x10000, which would
    // wrap to 0 in 16 bits and add a false last gap.
    char32_t next = 0;  // the first unit not yet covered
    // For the one range D800-DFFF, the gap 0000-D7FF is added and `next` becomes E000; the line
    // after the loop then adds E000-FFFF.
    for (const auto& [lo, hi] : ranges) {
        if (lo > next) out.emplace_back(char16_t(next), char16_t(lo - 1));
        next = std::max<char32_t>(next, char32_t(hi) + 1);
    }
    if (next <= 0xFFFF) out.emplace_back(char16_t(next), char16_t(0xFFFF));
    return out;
}

int HexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(char16_t(c));
        return;
    }
    // The high half takes the upper ten bits of the offset from 0x10000, the low half the lower
    // ten. U+1F600 has offset 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
}

// Reads one pattern; each method answers false with `error_` set at the first thing it does not
// understand.
class Utf16Pattern::Parser {
public:
    explicit Parser(std::u16string pattern) : p_(std::move(pattern)) {}

    bool Parse(std::vector<Alternative>& out) {
        // The body runs before the first test, so an empty pattern still yields one alternative.
        // Having no items, it matches any text, as does the empty second half of "a|".
        do {
            Alternative& alternative = out.emplace_back();
            if (!ParseAlternative(alternative)) return false;
        } while (Take(u'|'));
        return true;
    }
    const std::string& Error() const { return error_; }

private:
    // A set of units read from an escape; `negated` sets stand for every unit outside their ranges.
    struct Set {
        Ranges ranges;
        bool negated = false;
    };

    bool AtEnd() const { return i_ >= p_.size(); }
    // Reads without a bounds check, so callers must have ruled out AtEnd first.
    char16_t Peek() const { return p_[i_]; }
    bool Take(char16_t c) {
        if (AtEnd() || Peek() != c) return false;
        ++i_;
        return true;
    }
    bool Fail(std::string text) {
        // The offset counts UTF-16 units, not bytes of the given pattern, and usually lies just
        // past the character that was refused, since that one has been consumed.
        error_ = std::move(text) + " at offset " + std::to_string(i_);
        return false;
    }

    bool ParseAlternative(Alternative& alternative) {
        alternative.atStart = Take(u'^');
        while (!AtEnd() && Peek() != u'|') {
            const char16_t c = p_[i_++];
            switch (c) {
                case u'$':
                    // The "$" is already consumed, so what follows must be the end of the pattern
                    // or a "|".
                    if (!AtEnd() && Peek() != u'|') return Fail("\"$\" before the end of an alternative");
                    alternative.atEnd = true;
                    break;
                case u'^':
                    return Fail("\"^\" after the start of an alternative");
                case u'(':
                case u')':
                case u'{':
                case u'}':
                    return Fail("groups and counted repeats are not understood");
                case u'?':
                case u'*':
                case u'+': {
                    // An anchor sets a flag and adds no item, so "^*" ends here just as "*" does.
                    if (alternative.items.empty()) return Fail("nothing to repeat");
                    Item& last = alternative.items.back();
                    // This also turns away the lazy forms "+?" and "*?", whose second sign would
                    // otherwise alter the item before it.
                    if (last.optional || last.repeated) return Fail("a repeat of a repeat");
                    // "?" sets optional alone, "+" repeated alone, and "*" both.
                    last.optional = c != u'+';
                    last.repeated = c != u'?';
                    break;
                }
                case u'.':
                    // The set holds just the line feed and is negated, so every other unit
                    // matches.
                    alternative.items.push_back(Item{{{u'\n', u'\n'}}, true});
                    break;
                case u'[': {
                    Item& item = alternative.items.emplace_back();
                    if (!ParseClass(item)) return false;
                    break;
                }
                case u'\\': {
                    Set set;
                    if (!ParseEscape(set)) return false;
                    alternative.items.push_back(Item{std::move(set.ranges), set.negated});
                    break;
                }
                default:
                    alternative.items.push_back(Item{{{c, c}}});
            }
        }
        return true;
    }

    // After "\": one escape.
    bool ParseEscape(Set& set) {
        if (AtEnd()) return Fail("a pattern ending in \"\\\"");
        const char16_t c = p_[i_++];
        switch (c) {
            case u'u': {
                char32_t unit = 0;
                for (int k = 0; k < 4; ++k) {
                    const int digit = AtEnd() ? -1 : HexValue(Peek());
                    if (digit < 0) return Fail("\"\\u\" without four hexadecimal digits");
                    unit = unit * 16 + char32_t(digit);
                    ++i_;
                }
                // Four digits reach at most 0xFFFF, so the narrowing loses nothing.
                set.ranges = {{char16_t(unit), char16_t(unit)}};
                return true;
            }
            case u't':
                set.ranges = {{u'\t', u'\t'}};
                return true;
            case u'n':
                set.ranges = {{u'\n', u'\n'}};
                return true;
            case u'r':
                set.ranges = {{u'\r', u'\r'}};
                return true;
            case u'p':
            case u'P':
                // `i_` is at most the pattern's length here, which compare accepts; too short a
                // remainder simply compares unequal.
                if (p_.compare(i_, 4, u"{Cs}") != 0) return Fail("a category other than {Cs}");
                i_ += 4;
                set.ranges = {{kSurrogateFirst, kSurrogateLast}};
                set.negated = c == u'P';
                return true;
            default:
                if (kLiteralAfterBackslash.find(c) == std::u16string_view::npos)
                    return Fail("an unknown escape");
                set.ranges = {{c, c}};
                return true;
        }
    }

    // One unit inside a class, for either end of a range; false for a set of several units.
    bool ParseClassUnit(char16_t& unit) {
        if (!Take(u'\\')) {
            unit = p_[i_++];
            return true;
        }
        Set set;
        if (!ParseEscape(set)) return false;
        // A range needs one exact unit at each end, so "[a-\p{Cs}]" fails here.
        if (set.negated || set.ranges.size() != 1 || set.ranges[0].first != set.ranges[0].second)
            return Fail("a category as the end of a range");
        unit = set.ranges[0].first;
        return true;
    }

    // After "[": the class up to its "]".
    bool ParseClass(Item& item) {
        item.negated = Take(u'^');
        bool empty = true;
        // A "]" directly after "[" or "[^" closes the class, which is then refused as empty; to
        // list it, write "\]".
        while (!Take(u']')) {
            if (AtEnd()) return Fail("a class without its \"]\"");
            empty = false;
            if (Peek() == u'\\' && i_ + 1 < p_.size() && (p_[i_ + 1] == u'p' || p_[i_ + 1] == u'P')) {
                // Steps over the backslash, because ParseEscape expects to start at the character
                // after it.
                i_ += 1;
                Set set;
                if (!ParseEscape(set)) return false;
                // An item has a single negated flag for all its ranges, so a negated category
                // inside a class must be written out as ordinary ranges before it can join the
                // others.
                const Ranges add = set.negated ? Complement(set.ranges) : set.ranges;
                item.ranges.insert(item.ranges.end(), add.begin(), add.end());
                continue;
            }
            char16_t lo = 0;
            if (!ParseClassUnit(lo)) return false;
            char16_t hi = lo;
            // A "-" makes a range only when something other than "]" follows: "[a-z]" is one
            // range, while "[a-]" lists "a" and "-".
            if (i_ + 1 < p_.size() && Peek() == u'-' && p_[i_ + 1] != u']') {
                ++i_;
                if (!ParseClassUnit(hi)) return false;
                if (hi < lo) return Fail("a range whose end comes before its start");
            }
            item.ranges.emplace_back(lo, hi);
        }
        if (empty) return Fail("an empty class");
        return true;
    }

    std::u16string p_;
    std::size_t i_ = 0;
    std::string error_;
};

std::optional<Utf16Pattern> Utf16Pattern::Compile(std::string_view pattern, std::string* error) {
    Utf16Pattern compiled;
    compiled.source_ = std::string(pattern);
    Parser parser(ToUtf16(pattern));
    if (!parser.Parse(compiled.alternatives_)) {
        // `error` is written only on failure; the partly filled object is dropped.
        if (error) *error = parser.Error();
        return std::nullopt;
    }
    return compiled;
}

bool Utf16Pattern::Item::Matches(char16_t unit) const {
    bool in = false;
    for (const auto& [lo, hi] : ranges) in = in || (unit >= lo && unit <= hi);
    // With `negated` set, a unit matches when no range holds it.
    return in != negated;
}

bool Utf16Pattern::Alternative::Search(std::u16string_view text) const {
    // States are positions in `items`: state k means items before k have matched. items.size() accepts.
    const std::size_t n = items.size();
    // The extra entry is the accepting state, so an alternative without items still has state 0 to
    // accept in.
    std::vector<char> current(n + 1, 0), next(n + 1, 0);
    const auto skipOptional = [this, n](std::vector<char>& states) {
        // Going upwards lets one pass cross a run of optional items: for "a?b?", state 0 switches
        // on 1, and 1 then switches on 2.
        for (std::size_t k = 0; k < n; ++k)
            if (states[k] && items[k].optional) states[k + 1] = 1;
    };
    // Traced for "^ab*$" on "abb": "a" leads to state 1, and skipping "b*" adds state 2. Each "b"
    // then keeps both, and at position 3 state 2 accepts because the text has ended.
    for (std::size_t at = 0;; ++at) {
        // Without "^", a new attempt starts at every position, alongside those already under way.
        if (!atStart || at == 0) current[0] = 1;
        skipOptional(current);
        // Acceptance is tested before a unit is read, so it also happens at the end of the text
        // and for an empty text.
        if (current[n] && (!atEnd || at == text.size())) return true;
        if (at == text.size()) return false;
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (!current[k] || !items[k].Matches(text[at])) continue;
            next[k + 1] = 1;
            // A repeated item stays reachable as well, ready to take the next unit.
            if (items[k].repeated) next[k] = 1;
            any = true;
        }
        // An anchored attempt cannot start again once all its states have died; an unanchored one
        // can, so it goes on.
        if (!any && atStart) return false;
        current.swap(next);
    }
}

bool Utf16Pattern::Search(std::u16string_view text) const {
    return std::any_of(alternatives_.begin(), alternatives_.end(),
                       [text](const Alternative& a) { return a.Search(text); });
}
