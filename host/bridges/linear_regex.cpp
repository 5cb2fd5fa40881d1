/*
 * Compiles a byte-oriented regular expression into a small instruction program and searches text
 * with it without backtracking. PatternCompiler first parses the whole pattern into a tree of
 * Nodes, then walks the tree to append instructions and byte sets to the LinearRegex; the first
 * fault found ends the compilation with a message. Search advances a prioritised list of threads
 * over the text one byte at a time, holding at most one thread per instruction at each position.
 * The order in which a Split's two targets are emitted and explored decides which of several
 * possible matches wins, so the generator and Search must agree on it.
 */
#include "host/bridges/linear_regex.h"

#include <memory>

namespace Corvix {
namespace {

// Patterns come from scripts: these keep compiling and matching cheap even for a careless one.
constexpr std::size_t kMaxPatternBytes = 4096;
// Bounds the recursion of the parser, and with it the depth of the tree that Generate walks. 64
// nested groups are accepted, a 65th is refused.
constexpr int kMaxNesting = 64;
// Counted repetitions copy their body, so a short pattern such as "(a{1000}){1000}" would
// otherwise grow to over a million instructions.
constexpr std::size_t kMaxInstructions = 20000;
constexpr int kMaxRepeat = 1000;
// Negative, so it cannot collide with a count read from the pattern and it passes the upper-limit
// check in Quantified.
constexpr int kUnbounded = -1;

// ASCII only: the bytes of a multi-byte UTF-8 character are not word bytes, which affects "\w" and
// "\b" alike.
bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::bitset<256> Digits() {
    std::bitset<256> set;
    for (int c = '0'; c <= '9'; ++c) set.set(std::size_t(c));
    return set;
}

std::bitset<256> WordBytes() {
    std::bitset<256> set;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        if (IsWordByte(static_cast<unsigned char>(c))) set.set(std::size_t(c));
    return set;
}

std::bitset<256> Spaces() {
    std::bitset<256> set;
    for (const char c : std::string_view(" \t\n\v\f\r")) set.set(static_cast<unsigned char>(c));
    return set;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One parse-tree element; `kind` decides which of the other fields mean something. Group and
// Repeat have exactly one child, Alternation at least two, and Concat may have none, which matches
// the empty string.
struct Node {
    enum class Kind { Empty, Byte, Any, Class, Group, Concat, Alternation, Repeat, Assertion };
    Kind kind = Kind::Empty;
    unsigned char byte = 0;
    std::bitset<256> set;
    int capture = -1;  // Group: the group number, or -1 for "(?:...)"
    int min = 0, max = 0;
    bool greedy = true;
    int assertion = 0;  // an Op, for Kind::Assertion
    std::vector<std::unique_ptr<Node>> children;
};

}  // namespace

class PatternCompiler {
public:
    // Keeps a view of the pattern and a reference to the output, so both must outlive the
    // compiler.
    PatternCompiler(std::string_view pattern, LinearRegex& out) : text_(pattern), out_(out) {}

    bool Run(std::string& error) {
        if (text_.size() > kMaxPatternBytes) return Fail(error, "the pattern is longer than 4096 bytes");
        auto root = Alternation(0);
        // Alternation stops only at the end or at a ")", and at depth 0 no group is open, so
        // leftover text means a stray ")". For "a)b" the cursor stops at 1.
        if (root && at_ < text_.size()) Problem("an unmatched \")\"");
        if (!root || !problem_.empty()) return Fail(error, problem_);
        // Slots 0 and 1 record the bounds of the whole match, which makes it group 0.
        Emit({Op::Save, 0, 0, 0});
        if (!Generate(*root)) return Fail(error, problem_);
        Emit({Op::Save, 0, 1, 0});
        Emit({Op::Match, 0, 0, 0});
        // Generate checks the size only on entering a node, so the last instructions may still
        // have crossed the limit.
        if (out_.program_.size() > kMaxInstructions) return Fail(error, "the pattern is too large");
        out_.groups_ = std::size_t(groups_);
        return true;
    }

private:
    using Op = LinearRegex::Op;
    using Kind = Node::Kind;

    static bool Fail(std::string& error, std::string why) {
        error = std::move(why);
        return false;
    }
    // Keeps the first message, which is the one nearest the cause, and returns null so that a
    // parse method can report and fail in one statement. Callers pass the null upwards.
    std::unique_ptr<Node> Problem(std::string why) {
        if (problem_.empty()) problem_ = std::move(why);
        return nullptr;
    }
    bool More() const { return at_ < text_.size(); }
    char Peek() const { return text_[at_]; }

    static std::unique_ptr<Node> Make(Kind kind) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        return node;
    }
    static std::unique_ptr<Node> SetNode(const std::bitset<256>& set) {
        auto node = Make(Kind::Class);
        node->set = set;
        return node;
    }

    // Parses branches up to the end or an unconsumed ")". A lone branch is returned without a
    // wrapper; "a|" gives two children, the second an empty Concat.
    std::unique_ptr<Node> Alternation(int depth) {
        if (depth > kMaxNesting) return Problem("groups nest too deeply");
        auto first = Sequence(depth);
        if (!first || !More() || Peek() != '|') return first;
        auto node = Make(Kind::Alternation);
        node->children.push_back(std::move(first));
        while (More() && Peek() == '|') {
            ++at_;
            auto next = Sequence(depth);
            if (!next) return nullptr;
            node->children.push_back(std::move(next));
        }
        return node;
    }

    std::unique_ptr<Node> Sequence(int depth) {
        auto node = Make(Kind::Concat);
        while (More() && Peek() != '|' && Peek() != ')') {
            auto atom = Atom(depth);
            if (!atom) return nullptr;
            auto repeated = Quantified(std::move(atom));
            if (!repeated) return nullptr;
            node->children.push_back(std::move(repeated));
        }
        return node;
    }

    // Reads "{n}", "{n,}" or "{n,m}" at the cursor; false (cursor unchanged) when it is none.
    bool Braces(int& min, int& max) {
        // Works on a copy of the cursor, which must stand on the "{". Atom relies on the cursor
        // staying put after a failure to fall back to a literal brace.
        std::size_t at = at_ + 1;
        auto number = [&](int& out) {
            const std::size_t start = at;
            long value = 0;
            // Reading stops once the value exceeds 1000, so it never gets past 10009 and cannot
            // overflow; Quantified then refuses such a count.
            while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9' && value <= kMaxRepeat)
                value = value * 10 + (text_[at++] - '0');
            out = int(value);
            return at > start;
        };
        if (!number(min)) return false;
        max = min;
        if (at < text_.size() && text_[at] == ',') {
            ++at;
            // "{2,}" has no second number and becomes unbounded, while "{2}" keeps the max copied
            // from min above.
            if (!number(max)) max = kUnbounded;
        }
        if (at >= text_.size() || text_[at] != '}') return false;
        at_ = at + 1;
        return true;
    }

    // Takes ownership of the atom and returns it unchanged when no quantifier follows, otherwise
    // wrapped in a Repeat.
    std::unique_ptr<Node> Quantified(std::unique_ptr<Node> atom) {
        if (!More()) return atom;
        int min = 0, max = 0;
        switch (Peek()) {
            case '*':
                min = 0, max = kUnbounded, ++at_;
                break;
            case '+':
                min = 1, max = kUnbounded, ++at_;
                break;
            case '?':
                min = 0, max = 1, ++at_;
                break;
            case '{':
                if (!Braces(min, max)) return Problem("a \"{\" that is no repetition count");
                break;
            default:
                return atom;
        }
        if (min > kMaxRepeat || max > kMaxRepeat) return Problem("a repetition count above 1000");
        if (max != kUnbounded && max < min) return Problem("a repetition range out of order");
        if (atom->kind == Kind::Assertion) return Problem("a quantifier after an anchor");
        auto node = Make(Kind::Repeat);
        node->min = min;
        node->max = max;
        if (More() && Peek() == '?') {
            node->greedy = false;
            ++at_;
        }
        if (More() && (Peek() == '*' || Peek() == '+' || Peek() == '?' || Peek() == '{'))
            return Problem("a quantifier after a quantifier");
        node->children.push_back(std::move(atom));
        return node;
    }

    std::unique_ptr<Node> Atom(int depth) {
        // Sequence calls this only with a byte left that is neither "|" nor ")", so reading
        // without a check is in bounds.
        const char c = text_[at_++];
        switch (c) {
            case '(': {
                auto group = Make(Kind::Group);
                if (text_.substr(at_).starts_with("?:")) {
                    at_ += 2;
                } else if (More() && Peek() == '?') {
                    return Problem("look-arounds are not offered");
                } else {
                    // The number is taken before the inside is parsed, so groups count by their
                    // opening parenthesis: in "((a)b)" the outer is 1 and the inner 2.
                    group->capture = groups_++;
                }
                auto inner = Alternation(depth + 1);
                if (!inner) return nullptr;
                if (!More() || Peek() != ')') return Problem("an unclosed \"(\"");
                ++at_;
                group->children.push_back(std::move(inner));
                return group;
            }
            case '[':
                return ClassAtom();
            case '.':
                return Make(Kind::Any);
            case '^':
                return Assertion(Op::Begin);
            case '$':
                return Assertion(Op::End);
            case '*':
            case '+':
            case '?':
                return Problem("a quantifier with nothing to repeat");
            case '{': {
                int min = 0, max = 0;
                // Steps back because Braces expects the cursor on the "{". A bare brace is a
                // literal only as the first atom of a branch, as in "{x"; after another atom
                // Quantified reads it as a count.
                --at_;
                if (Braces(min, max)) return Problem("a quantifier with nothing to repeat");
                ++at_;
                return ByteNode('{');
            }
            case '\\':
                return Escape(false, nullptr);
            default:
                return ByteNode(static_cast<unsigned char>(c));
        }
    }

    static std::unique_ptr<Node> ByteNode(unsigned char byte) {
        auto node = Make(Kind::Byte);
        node->byte = byte;
        return node;
    }
    static std::unique_ptr<Node> Assertion(Op op) {
        auto node = Make(Kind::Assertion);
        node->assertion = int(op);
        return node;
    }

    // After a "\": a node, or inside a class (node unused) the byte set it adds through `set`.
    std::unique_ptr<Node> Escape(bool inClass, std::bitset<256>* set) {
        if (!More()) return Problem("a \"\\\" at the end");
        const char c = text_[at_++];
        std::bitset<256> named;
        bool isSet = true;
        switch (c) {
            case 'd':
                named = Digits();
                break;
            case 'D':
                // The complement covers all 256 byte values, so "\D", "\W" and "\S" also match
                // bytes above 127, and "\D" and "\W" match line breaks, unlike ".".
                named = ~Digits();
                break;
            case 'w':
                named = WordBytes();
                break;
            case 'W':
                named = ~WordBytes();
                break;
            case 's':
                named = Spaces();
                break;
            case 'S':
                named = ~Spaces();
                break;
            default:
                isSet = false;
        }
        if (isSet) {
            if (inClass) {
                *set |= named;
                // The bytes have already gone into `set`; the empty node only tells the caller
                // that this was no failure.
                return Make(Kind::Empty);
            }
            return SetNode(named);
        }
        if (!inClass && (c == 'b' || c == 'B'))
            return Assertion(c == 'b' ? Op::WordBoundary : Op::NotWordBoundary);
        const std::optional<unsigned char> byte = EscapedByte(c);
        if (!byte) return nullptr;
        if (inClass) {
            set->set(*byte);
            return Make(Kind::Empty);
        }
        return ByteNode(*byte);
    }

    // Expects the cursor just past `c`; only "\x" reads further. An empty result means a problem
    // has been recorded, whereas "\0" is a valid result holding a zero byte.
    std::optional<unsigned char> EscapedByte(char c) {
        switch (c) {
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            case 'f':
                return '\f';
            case 'v':
                return '\v';
            case '0':
                return '\0';
            case 'x': {
                const int high = More() ? HexValue(text_[at_]) : -1;
                const int low = at_ + 1 < text_.size() ? HexValue(text_[at_ + 1]) : -1;
                if (high < 0 || low < 0) {
                    Problem("a \"\\x\" without two hex digits");
                    return std::nullopt;
                }
                at_ += 2;
                // "\x4A" gives 4 * 16 + 10 = 74.
                return static_cast<unsigned char>(high * 16 + low);
            }
            default:
                break;
        }
        // Unlisted letters and digits are refused rather than taken literally, which includes
        // back-references such as "\1". Escaped punctuation stands for itself.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            Problem(std::string("the escape \"\\") + c + "\" is not offered");
            return std::nullopt;
        }
        return static_cast<unsigned char>(c);
    }

    // After "[": the class up to its "]".
    std::unique_ptr<Node> ClassAtom() {
        std::bitset<256> set;
        const bool negated = More() && Peek() == '^';
        if (negated) ++at_;
        std::optional<unsigned char> previous;  // the last single byte, for a range
        bool rangePending = false;
        while (true) {
            if (!More()) return Problem("an unclosed \"[\"");
            const char c = text_[at_++];
            // A "]" closes the class even in first place, so "[]" matches no byte and "[^]"
            // matches every byte.
            if (c == ']') break;
            std::optional<unsigned char> byte;
            if (c == '\\') {
                const std::size_t before = at_;
                if (More() && std::string_view("dDwWsS").find(Peek()) != std::string_view::npos) {
                    if (!Escape(true, &set)) return nullptr;
                    if (rangePending) return Problem("a class range that ends in a class");
                    // A set cannot begin a range, so the "-" in "[\d-z]" is a literal and the
                    // class holds digits, "-" and "z".
                    previous.reset();
                    continue;
                }
                at_ = before;
                if (!More()) return Problem("a \"\\\" at the end");
                byte = EscapedByte(text_[at_++]);
                if (!byte) return nullptr;
            } else if (c == '-' && previous && More() && Peek() != ']' && !rangePending) {
                // Reached only when a byte precedes the "-" and something other than "]" follows,
                // so "-" is a literal at either edge of a class and a pending range cannot be left
                // open at the closing bracket.
                rangePending = true;
                continue;
            } else {
                byte = static_cast<unsigned char>(c);
            }
            if (rangePending) {
                if (*byte < *previous) return Problem("a class range out of order");
                // The int counter lets a range ending at byte 255 finish.
                for (int b = *previous; b <= *byte; ++b) set.set(std::size_t(b));
                rangePending = false;
                // The end of one range cannot start another: in "[a-c-e]" the second "-" is a
                // literal.
                previous.reset();
                continue;
            }
            set.set(*byte);
            previous = byte;
        }
        return SetNode(negated ? ~set : set);
    }

    // Returns the index of the new instruction so that its targets can be filled in once they are
    // known.
    int Emit(LinearRegex::Instruction instruction) {
        out_.program_.push_back(instruction);
        return int(out_.program_.size()) - 1;
    }
    int Next() const { return int(out_.program_.size()); }

    // Appends the instructions for a subtree in matching order. A repeated body is passed here
    // once per copy, so the tree must stay unchanged.
    bool Generate(const Node& node) {
        if (out_.program_.size() > kMaxInstructions) {
            Problem("the pattern is too large");
            return false;
        }
        switch (node.kind) {
            case Kind::Empty:
                return true;
            case Kind::Byte:
                Emit({Op::Byte, node.byte, 0, 0});
                return true;
            case Kind::Any:
                Emit({Op::Any, 0, 0, 0});
                return true;
            case Kind::Class:
                out_.classes_.push_back(node.set);
                Emit({Op::Class, 0, int(out_.classes_.size()) - 1, 0});
                return true;
            case Kind::Assertion:
                Emit({Op(node.assertion), 0, 0, 0});
                return true;
            case Kind::Group:
                // Group k owns slots 2k and 2k + 1, so group 3 writes 6 and 7. Copies of a
                // repeated group share them, and the last round overwrites the earlier ones.
                if (node.capture >= 0) Emit({Op::Save, 0, 2 * node.capture, 0});
                if (!Generate(*node.children.front())) return false;
                if (node.capture >= 0) Emit({Op::Save, 0, 2 * node.capture + 1, 0});
                return true;
            case Kind::Concat:
                for (const auto& child : node.children)
                    if (!Generate(*child)) return false;
                return true;
            case Kind::Alternation: {
                // Split(first, rest) chains, each branch jumping past the others when it matched.
                std::vector<int> exits;
                // For the pattern "a|b", after the opening Save at 0: 1 Split(2, 4), 2 Byte a, 3
                // Jump 5, 4 Byte b, and 5 is the closing Save. Search explores x first, so the
                // leftmost branch is preferred.
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    const bool last = i + 1 == node.children.size();
                    const int split = last ? -1 : Emit({Op::Split, 0, 0, 0});
                    if (!last) out_.program_[std::size_t(split)].x = Next();
                    if (!Generate(*node.children[i])) return false;
                    if (!last) {
                        exits.push_back(Emit({Op::Jump, 0, 0, 0}));
                        out_.program_[std::size_t(split)].y = Next();
                    }
                }
                for (int exit : exits) out_.program_[std::size_t(exit)].x = Next();
                return true;
            }
            case Kind::Repeat:
                return GenerateRepeat(node);
        }
        return false;
    }

    // A split towards `body` (taken first when greedy) or past it; `past` is patched later.
    int Choice(bool greedy) {
        // Search explores x before y, so putting the body in x prefers another round and putting
        // it in y prefers leaving.
        const int split = Emit({Op::Split, 0, 0, 0});
        if (greedy)
            out_.program_[std::size_t(split)].x = split + 1;
        else
            out_.program_[std::size_t(split)].y = split + 1;
        return split;
    }
    // Needs the same `greedy` as the matching Choice, or it would overwrite the target of the
    // body, and must run after the body has been emitted.
    void PatchPast(int split, bool greedy) {
        if (greedy)
            out_.program_[std::size_t(split)].y = Next();
        else
            out_.program_[std::size_t(split)].x = Next();
    }

    bool GenerateRepeat(const Node& node) {
        const Node& body = *node.children.front();
        // The mandatory rounds are plain copies. "a{2,4}" becomes two copies of a, then twice a
        // Split followed by a copy; "a{0}" emits nothing.
        for (int i = 0; i < node.min; ++i)
            if (!Generate(body)) return false;
        if (node.max == kUnbounded) {
            const int split = Choice(node.greedy);
            if (!Generate(body)) return false;
            // Jumps back to the split, not to the body, so each round chooses afresh. A body that
            // matched nothing returns here at the same position, and the `seen` check in Search
            // ends that loop.
            Emit({Op::Jump, 0, split, 0});
            PatchPast(split, node.greedy);
            return true;
        }
        std::vector<int> splits;
        for (int i = node.min; i < node.max; ++i) {
            splits.push_back(Choice(node.greedy));
            if (!Generate(body)) return false;
        }
        // Declining one optional copy skips all later ones too, so every split leads to the common
        // end.
        for (int split : splits) PatchPast(split, node.greedy);
        return true;
    }

    std::string_view text_;
    LinearRegex& out_;
    std::size_t at_ = 0;
    // Starts at 1 because group 0 is the whole match.
    int groups_ = 1;
    std::string problem_;
};

// The compiler writes straight into `regex`, so a failed run leaves it half filled and it is
// dropped. `error` is written only on failure.
std::optional<LinearRegex> LinearRegex::Compile(std::string_view pattern, std::string& error) {
    LinearRegex regex;
    PatternCompiler compiler(pattern, regex);
    if (!compiler.Run(error)) return std::nullopt;
    return regex;
}

namespace {

// The threads alive at one text position, in priority order, each with its capture slots.
struct Threads {
    // The slots of thread t start at t times the slot count, so both vectors must grow together.
    std::vector<int> pcs;
    std::vector<std::ptrdiff_t> slots;  // pcs.size() times the slot count
    void Clear() {
        pcs.clear();
        slots.clear();
    }
};

}  // namespace

// Finds the leftmost match starting at or after `from`, with ties settled by thread priority. Work
// per byte is bounded by the program size times the slot count, whatever the text.
std::optional<LinearRegex::Groups> LinearRegex::Search(std::string_view text, std::size_t from) const {
    const std::size_t slotCount = 2 * groups_;
    const std::size_t n = text.size();
    Threads current, next;
    // Stamping with the position avoids clearing the vector for every byte.
    std::vector<std::size_t> seen(program_.size(), std::size_t(-1));  // the position a pc was last added at
    std::vector<std::ptrdiff_t> scratch(slotCount, -1);
    std::optional<std::vector<std::ptrdiff_t>> matched;

    // A frame of the walk through the instructions that consume nothing: an instruction to visit, or a
    // capture slot to put back once the branch that changed it has been explored.
    struct Frame {
        int pc;
        std::ptrdiff_t slot;  // >= 0: restore this slot to `value`
        std::ptrdiff_t value;
    };
    std::vector<Frame> stack;
    // Follows non-consuming instructions from `start` and appends the threads reached in priority
    // order. The explicit stack keeps long chains of splits off the call stack, and the slots are
    // copied so that the walk can alter them.
    auto add = [&](Threads& list, int start, std::size_t at, const std::ptrdiff_t* slots) {
        scratch.assign(slots, slots + slotCount);
        stack.push_back({start, -1, 0});
        while (!stack.empty()) {
            const Frame frame = stack.back();
            stack.pop_back();
            if (frame.slot >= 0) {
                scratch[std::size_t(frame.slot)] = frame.value;
                continue;
            }
            const int pc = frame.pc;
            // The first arrival has the higher priority, and a later path to the same instruction
            // could only match the same rest of the text, so it is dropped.
            if (seen[std::size_t(pc)] == at) continue;
            seen[std::size_t(pc)] = at;
            const Instruction& ins = program_[std::size_t(pc)];
            switch (ins.op) {
                case Op::Jump:
                    stack.push_back({ins.x, -1, 0});
                    break;
                case Op::Split:
                    // Pushed in reverse, so x is taken off and fully explored before y.
                    stack.push_back({ins.y, -1, 0});
                    stack.push_back({ins.x, -1, 0});
                    break;
                case Op::Save:
                    // Lies beneath the continuation, so the old value returns only after
                    // everything past this Save has been explored. In "(a)|b" the branch b
                    // therefore does not inherit the start of group 1.
                    stack.push_back({0, ins.x, scratch[std::size_t(ins.x)]});
                    scratch[std::size_t(ins.x)] = std::ptrdiff_t(at);
                    stack.push_back({pc + 1, -1, 0});
                    break;
                case Op::Begin:
                    // Holds only at the start of the text, not at a later `from` and not after a
                    // line break; the end anchor below likewise holds only at the very end.
                    if (at == 0) stack.push_back({pc + 1, -1, 0});
                    break;
                case Op::End:
                    if (at == n) stack.push_back({pc + 1, -1, 0});
                    break;
                case Op::WordBoundary:
                case Op::NotWordBoundary: {
                    // Beyond either end counts as a non-word byte, so "ab c" has boundaries at 0,
                    // 2, 3 and 4.
                    const bool before = at > 0 && IsWordByte(static_cast<unsigned char>(text[at - 1]));
                    const bool after = at < n && IsWordByte(static_cast<unsigned char>(text[at]));
                    if ((before != after) == (ins.op == Op::WordBoundary)) stack.push_back({pc + 1, -1, 0});
                    break;
                }
                default:  // consumes a byte or matches: a thread
                    list.pcs.push_back(pc);
                    list.slots.insert(list.slots.end(), scratch.begin(), scratch.end());
            }
        }
    };

    const std::vector<std::ptrdiff_t> fresh(slotCount, -1);
    // Runs through position n as well, because a match that ends with the text is only noticed
    // there. A `from` past the end is clamped to n.
    for (std::size_t at = std::min(from, n);; ++at) {
        // Starts a new attempt at each position, added after the surviving threads so that an
        // earlier start takes precedence.
        if (!matched) add(current, 0, at, fresh.data());
        next.Clear();
        for (std::size_t t = 0; t < current.pcs.size(); ++t) {
            const Instruction& ins = program_[std::size_t(current.pcs[t])];
            const std::ptrdiff_t* slots = &current.slots[t * slotCount];
            if (ins.op == Op::Match) {
                // May replace an earlier match, since only threads of higher priority outlived it.
                // For "a+" on "caab" this records 1 to 2 first and then 1 to 3.
                matched.emplace(slots, slots + slotCount);
                break;  // threads after this one have lower priority
            }
            // Continues instead of leaving the loop because a Match thread may still follow in the
            // list.
            if (at >= n) continue;
            const auto byte = static_cast<unsigned char>(text[at]);
            const bool takes = (ins.op == Op::Byte && byte == ins.byte) ||
                               (ins.op == Op::Any && byte != '\n' && byte != '\r') ||
                               (ins.op == Op::Class && classes_[std::size_t(ins.x)].test(byte));
            if (takes) add(next, current.pcs[t] + 1, at + 1, slots);
        }
        std::swap(current, next);
        // Once a match is known no thread starts later; the earlier ones may still find a preferred one.
        if (at >= n || (matched && current.pcs.empty())) break;
    }
    if (!matched) return std::nullopt;
    Groups groups(groups_);
    for (std::size_t g = 0; g < groups_; ++g) {
        // Slots of a group that took no part are still -1 and its entry keeps its default:
        // "(a)|(b)" on "b" sets only group 2, to start 0 and length 1.
        const std::ptrdiff_t start = (*matched)[2 * g], end = (*matched)[2 * g + 1];
        if (start >= 0 && end >= start) groups[g] = Span{std::size_t(start), std::size_t(end - start)};
    }
    return groups;
}

}  // namespace Corvix
