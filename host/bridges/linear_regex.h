#pragma once
// Regular expressions for patterns that scripts hand over with outside text: matched by simulating every
// alternative at once, so time grows with text length times pattern size and nothing recurses on the text
// (a backtracking matcher can overflow the stack or take exponential time on hostile text).
//
// The syntax is the everyday subset of ECMAScript, matched byte by byte: literals and escaped
// punctuation, "." (anything but "\n" and "\r"), classes ("[a-f0-9]", "[^x]", "\d", "\w", "\s" and their
// upper-case negations, also inside classes), "\n" "\r" "\t" "\f" "\v" "\0" "\xHH", groups "(...)" and
// "(?:...)", alternation "|", the quantifiers "*" "+" "?" "{n}" "{n,}" "{n,m}" and their lazy forms with
// a trailing "?", and the anchors "^" "$" "\b" "\B". Look-arounds, back-references and flags are not
// offered: such a pattern does not compile.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvix {

class LinearRegex {
public:
    struct Span {
        std::size_t position = 0;
        std::size_t length = 0;
    };
    // Group 0 is the whole match; a group that took part in no way is empty.
    using Groups = std::vector<std::optional<Span>>;

    // Nothing, and the reason in `error`, for a pattern outside the subset or one too large to run.
    static std::optional<LinearRegex> Compile(std::string_view pattern, std::string& error);

    // The leftmost match that starts at `from` or later, with the groups a backtracking matcher would
    // report for it; the text before `from` still counts for "^" and "\b".
    std::optional<Groups> Search(std::string_view text, std::size_t from = 0) const;

private:
    enum class Op { Byte, Any, Class, Split, Jump, Save, Begin, End, WordBoundary, NotWordBoundary, Match };
    struct Instruction {
        Op op;
        unsigned char byte = 0;
        int x = 0;  // Split: the preferred next instruction; Jump: the target; Save: the slot; Class: its set
        int y = 0;  // Split: the other one
    };
    friend class PatternCompiler;

    std::vector<Instruction> program_;
    std::vector<std::bitset<256>> classes_;
    std::size_t groups_ = 1;
};

}  // namespace Corvix
