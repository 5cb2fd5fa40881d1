/*
 * Answers script calls about other apps, rich text, numbers and child objects, keeping nothing
 * between calls but two constant tag finders. Calls to the phone come back as answer objects whose
 * error is logged here and turned into a fallback. Both trim_rich_string overloads feed TrimTags:
 * a TagFinder locates the opening tags, by a plain scan or by a compiled pattern, and TrimTags
 * pairs and then deletes them. The child helpers share ChildRange, which clamps the requested run
 * before a child is touched. Describe decides which of the functions scripts can call.
 */
#include "host/bridges/common_utils.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

#include "host/bridges/linear_regex.h"
#include "host/bridges/native_calls.h"
#include "host/startup/util.h"
#include "platform/android/os.h"
#include "platform/reflect/registry.h"

namespace {

namespace android = platform::android;

// Bounds the opening and the closing tags separately, so pairing compares at most ten with ten.
// Deletion goes by text, so an eleventh tag still disappears when it is spelled like a collected
// one.
constexpr std::size_t kMaxTags = 10;

// An absent text and an empty one both count as not given.
bool Given(const std::optional<std::string>& text) {
    return text && !text->empty();
}

void OpenLink(const std::optional<std::string>& link) {
    if (!Given(link)) return;
    android::OsAnswer<bool> opened = android::Os::OpenUrl(*link);
    if (!opened.Ok()) Corvix::Util::LogError("Exception: " + opened.error);
}

// Opens the app; the error text when any step failed.
std::string TryOpen(const std::string& package, const std::optional<std::string>& intent, bool& opened) {
    // Cleared first, so each early return leaves it false. The caller goes by this flag, not by
    // the error text, when it decides on the fail link.
    opened = false;
    android::OsAnswer<std::optional<android::Intent>> launch = android::Os::LaunchIntentFor(package);
    if (!launch.Ok()) return launch.error;
    // No launch intent is not an error: the empty text keeps the log quiet, while `opened` stays
    // false and sends the caller to its fail link.
    if (!launch.value) return {};
    if (Given(intent)) {
        // With an intent text, the launch intent above serves only as the check that the app is
        // there; the opening goes through the activity class.
        android::ClassRef cls = android::Bridge::FindClass(android::kDeepLinkActivityClass);
        if (!cls) return "ClassNotFoundException: " + std::string(android::kDeepLinkActivityClass);
        android::CallResult r = cls->CallStatic("OpenExternalApp", {package, *intent});
        if (!r.Ok()) return r.error;
    } else if (android::OsAnswer<bool> started = android::Os::StartActivity(*launch.value); !started.Ok()) {
        return started.error;
    }
    opened = true;
    return {};
}

// Removes every occurrence, left to right, in one pass (erasing in place would take quadratic time).
void RemoveAll(std::string& text, const std::string& part) {
    // An empty part would be found at `start` again and again without moving it, and the loop
    // would never end.
    if (part.empty()) return;
    std::string kept;
    kept.reserve(text.size());
    std::size_t start = 0;
    // For "a<b>c<b>" and the part "<b>", "a" is kept and start becomes 4, then "c" is kept and
    // start becomes 8, which leaves an empty tail. The kept text is not searched again, so a tag
    // that forms only by joining two pieces stays.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, start)) {
        kept.append(text, start, at - start);
        start = at + part.size();
    }
    kept.append(text, start);
    text = std::move(kept);
}

// An opening tag found at or after a position: where it starts and its parameter (the first group).
struct FoundTag {
    std::size_t position;
    std::string parameter;
};
using TagFinder = std::function<std::optional<FoundTag>(std::string_view text, std::size_t from)>;

// Gives 0 when `from` is at or past the end, so callers need no range check of their own.
std::size_t RunOf(std::string_view text, std::size_t from, bool (*in)(char)) {
    std::size_t end = from;
    while (end < text.size() && in(text[end])) ++end;
    return end - from;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Capitals are left out: "#FF00AA" has a run of 0 digits, and the built-in scan does not find its
// tag.
bool IsLowerHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

// The built-in tags, read by a plain scan: `prefix`, the parameter `parameterLength` measures at its start
// (0: none), then ">" and one character that is not a line break (the "(.+)" of the tags' patterns).
TagFinder FixedTag(std::string_view prefix, std::size_t (*parameterLength)(std::string_view, std::size_t)) {
    // The finder keeps `prefix` as a view, so the text behind it must outlive the finder; the
    // callers pass literals.
    return [prefix, parameterLength](std::string_view text, std::size_t from) -> std::optional<FoundTag> {
        for (std::size_t at = text.find(prefix, from); at != std::string_view::npos;
             at = text.find(prefix, at + 1)) {
            const std::size_t start = at + prefix.size();
            const std::size_t length = parameterLength(text, start);
            const std::size_t close = start + length;
            // In "<size=20>Hi" the parameter starts at 6 and is 2 long, so close is 8, where ">"
            // stands, and "H" follows at 9. The size test comes before text[close] is read and
            // also turns down a tag that ends the text.
            if (length == 0 || close + 1 >= text.size() || text[close] != '>') continue;
            if (text[close + 1] == '\n' || text[close + 1] == '\r') continue;
            return FoundTag{at, std::string(text.substr(start, length))};
        }
        return std::nullopt;
    };
}

// "<size=" digits ">".
std::size_t SizeParameter(std::string_view text, std::size_t start) {
    return RunOf(text, start, IsDigit);
}

// "<color=" "#" and six or four lower-case hex digits ">".
std::size_t ColorParameter(std::string_view text, std::size_t start) {
    if (start >= text.size() || text[start] != '#') return 0;
    const std::size_t digits = RunOf(text, start + 1, IsLowerHex);
    // The length includes the "#": "#ff00aa" gives 7 and "#ff00" gives 5. A run of five or eight
    // digits gives 0, which FixedTag takes as no match.
    return digits == 6 || digits == 4 ? digits + 1 : 0;
}

// Works in passes: collect the opening tags, collect the closing tags, pair them as a check, then
// delete. In "<size=20>Hi</size>" the opening tag is at 0, the closing tag ends at 18 and takes
// it, and "Hi" is left. An opening tag that no closing tag takes is deleted all the same.
std::string TrimTags(const std::string& data, const TagFinder& find, const std::string& prefix,
                     const std::string& closing) {
    struct Opening {
        std::size_t position;
        std::string text;
        bool paired = false;
    };
    // Opening tags, one after the other.
    std::vector<Opening> openings;
    std::size_t offset = 0;
    while (openings.size() < kMaxTags && offset <= data.size()) {
        const std::optional<FoundTag> found = find(data, offset);
        if (!found) break;
        Opening tag{found->position, prefix + found->parameter + ">"};
        // The search goes on after the rebuilt tag, not after the match, because a pattern's match
        // may run on into the text behind the tag. The added ">" makes the tag at least one
        // character long, so the offset always grows.
        offset = tag.position + tag.text.size();
        openings.push_back(std::move(tag));
    }

    // Closing tags: the position just after each.
    std::vector<std::size_t> closings;
    // An empty closing text would be found at 0, have no opening tag before it and make the
    // function return the data unchanged.
    if (!closing.empty())
        for (auto at = data.find(closing); at != std::string::npos && closings.size() < kMaxTags;
             at = data.find(closing, at + closing.size()))
            closings.push_back(at + closing.size());

    // Each closing tag takes the latest unpaired opening tag before it.
    for (std::size_t end : closings) {
        // Searching from the back respects nesting: in "<size=1>a<size=2>b</size></size>" the
        // first closing tag takes the opening tag at 9, the second the one at 0.
        auto partner = std::find_if(openings.rbegin(), openings.rend(),
                                    [end](const Opening& o) { return !o.paired && o.position < end; });
        if (partner == openings.rend()) return data;
        partner->paired = true;
    }

    std::sort(openings.begin(), openings.end(),
              [](const Opening& a, const Opening& b) { return a.position < b.position; });
    std::string result = data;
    // Each deletion shifts the rest of the text, so tags go by their text and not by the positions
    // found above.
    for (const Opening& o : openings) RemoveAll(result, o.text);
    RemoveAll(result, closing);
    return result;
}

// The children range [first, end) of `count` children from `sidx` (-1: to the last), clamped.
std::pair<int, int> ChildRange(const platform::SceneObject& parent, int sidx, int count) {
    const int total = parent.ChildCount();
    // With 5 children, sidx 3 and count 4 give first 3 and end 3 + min(4, 2) = 5. An sidx beyond
    // the last child gives the empty range [5, 5). Limiting count to what is left also keeps the
    // sum from overflowing.
    const int first = std::clamp(sidx, 0, total);
    const int end = count < 0 ? total : first + std::min(count, total - first);
    return {first, end};
}

}  // namespace

void CommonUtils::OpenExternalApp(const std::optional<std::string>& pkgName,
                                  const std::optional<std::string>& intent,
                                  const std::optional<std::string>& failLink) {
    if (!pkgName) return;
    bool opened = false;
    const std::string error = TryOpen(*pkgName, intent, opened);
    if (!error.empty()) Corvix::Util::LogError("Exception: " + error);
    if (!opened) OpenLink(failLink);
}

bool CommonUtils::HasAppInstalled(const std::optional<std::string>& pkgName) {
    if (!pkgName) return false;
    android::OsAnswer<std::optional<android::Intent>> launch = android::Os::LaunchIntentFor(*pkgName);
    if (!launch.Ok()) {
        Corvix::Util::LogError("Exception: " + launch.error);
        return false;
    }
    // Only the presence of a launch intent is tested, so an installed app that offers none counts
    // as missing.
    return launch.value.has_value();
}

void CommonUtils::inAppRate() {
    native_calls::CallStatic(android::kUtilClass, "inAppRate");
}

std::string CommonUtils::trim_rich_string(const std::string& data) {
    static const TagFinder size = FixedTag("<size=", SizeParameter);
    static const TagFinder color = FixedTag("<color=", ColorParameter);
    // The colour pass runs on the result of the size pass, even when that pass gave its input back
    // unchanged.
    return TrimTags(TrimTags(data, size, "<size=", "</size>"), color, "<color=", "</color>");
}

std::string CommonUtils::trim_rich_string(const std::string& data, const std::string& rich_pattern,
                                          const std::string& rich_patternP,
                                          const std::string& rich_patternS) {
    std::string error;
    const std::optional<Corvix::LinearRegex> pattern = Corvix::LinearRegex::Compile(rich_pattern, error);
    if (!pattern) {
        Corvix::Util::LogError("trim_rich_string: bad pattern " + rich_pattern + ": " + error);
        return data;
    }
    const TagFinder find = [&pattern](std::string_view text, std::size_t from) -> std::optional<FoundTag> {
        const auto groups = pattern->Search(text, from);
        if (!groups) return std::nullopt;
        // Entry 0 is the whole match. A pattern without a group, or a group that took no part,
        // gives an empty parameter, and the tag to delete becomes `rich_patternP` + ">".
        const auto& first = groups->size() > 1 ? (*groups)[1] : std::nullopt;
        return FoundTag{(*groups)[0]->position,
                        first ? std::string(text.substr(first->position, first->length)) : std::string()};
    };
    return TrimTags(data, find, rich_patternP, rich_patternS);
}

float CommonUtils::trim_convert_float(const std::string& data) {
    std::string text = data;
    for (char& c : text)
        if (c < '0' || c > '9') c = '.';
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be read: "1,5" becomes "1.5" and passes, while "1.2.3" stops at its
    // second point and falls through to the error line. A sign becomes a point too, so "-5" reads
    // as 0.5.
    if (ec == std::errc() && end == text.data() + text.size()) return value;
    Corvix::Util::LogError("Cannot Parse Float: " + data);
    return 0;
}

void CommonUtils::HideChildren(platform::SceneObject* transform, int sidx, int count) {
    if (!transform) return;
    const auto [first, end] = ChildRange(*transform, sidx, count);
    for (int i = first; i < end; ++i) transform->Child(i)->SetActive(false);
}

void CommonUtils::ActiveChildren(platform::SceneObject* transform, int sidx, int count) {
    if (!transform) return;
    const auto [first, end] = ChildRange(*transform, sidx, count);
    // The loop runs to the last child, not to `end`: with 5 children, sidx 1 and count 2, children
    // 1 and 2 go on, 3 and 4 go off and 0 is left alone.
    for (int i = first; i < transform->ChildCount(); ++i) transform->Child(i)->SetActive(i < end);
}

void CommonUtils::Describe(platform::reflect::ClassBuilder<CommonUtils>& c) {
    using platform::reflect::Defaults;
    using Trim1 = std::string (*)(const std::string&);
    using Trim4 =
        std::string (*)(const std::string&, const std::string&, const std::string&, const std::string&);
    // Both trims are registered under one name, and the casts pick the overload for each. The
    // defaults fill the trailing parameters, so a script may pass the package name alone.
    c.Name("CommonUtils")
        .StaticMethod("OpenExternalApp", &CommonUtils::OpenExternalApp,
                      Defaults(std::optional<std::string>(), std::optional<std::string>()))
        .StaticMethod("HasAppInstalled", &CommonUtils::HasAppInstalled)
        .StaticMethod("trim_rich_string", Trim1(&CommonUtils::trim_rich_string))
        .StaticMethod("trim_rich_string", Trim4(&CommonUtils::trim_rich_string))
        .StaticMethod("trim_convert_float", &CommonUtils::trim_convert_float)
        .StaticMethod("inAppRate", &CommonUtils::inAppRate);
}
