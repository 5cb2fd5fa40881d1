#include "host/bridges/common_utils.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <vector>

#include "host/bridges/native_calls.h"
#include "host/startup/util.h"
#include "platform/android/os.h"
#include "platform/reflect/registry.h"

namespace {

namespace android = platform::android;

constexpr std::size_t kMaxTags = 10;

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
    opened = false;
    android::OsAnswer<std::optional<android::Intent>> launch = android::Os::LaunchIntentFor(package);
    if (!launch.Ok()) return launch.error;
    if (!launch.value) return {};
    if (Given(intent)) {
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

void RemoveAll(std::string& text, const std::string& part) {
    if (part.empty()) return;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// The children range [first, end) of `count` children from `sidx` (-1: to the last), clamped.
std::pair<int, int> ChildRange(const platform::SceneObject& parent, int sidx, int count) {
    const int total = parent.ChildCount();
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
    return launch.value.has_value();
}

void CommonUtils::inAppRate() {
    native_calls::CallStatic(android::kUtilClass, "inAppRate");
}

std::string CommonUtils::trim_rich_string(const std::string& data) {
    const std::string sized = trim_rich_string(data, R"(<size=(\d+)>(.+))", "<size=", "</size>");
    return trim_rich_string(sized, R"(<color=(#[a-f0-9]{6}|#[a-f0-9]{4})>(.+))", "<color=", "</color>");
}

std::string CommonUtils::trim_rich_string(const std::string& data, const std::string& rich_pattern,
                                          const std::string& rich_patternP,
                                          const std::string& rich_patternS) {
    struct Opening {
        std::size_t position;
        std::string text;
        bool paired = false;
    };
    std::regex pattern;
    try {
        pattern = std::regex(rich_pattern);
    } catch (const std::regex_error& e) {
        Corvix::Util::LogError("trim_rich_string: bad pattern " + rich_pattern + ": " + e.what());
        return data;
    }

    // Opening tags, one after the other.
    std::vector<Opening> openings;
    std::size_t offset = 0;
    std::smatch match;
    while (openings.size() < kMaxTags && offset <= data.size()) {
        const auto from = data.begin() + std::ptrdiff_t(offset);
        const auto flags =
            offset > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
        if (!std::regex_search(from, data.end(), match, pattern, flags)) break;
        Opening tag{offset + std::size_t(match.position(0)), rich_patternP + match[1].str() + ">"};
        offset = tag.position + tag.text.size();
        openings.push_back(std::move(tag));
    }

    // Closing tags: the position just after each.
    std::vector<std::size_t> closings;
    if (!rich_patternS.empty())
        for (auto at = data.find(rich_patternS); at != std::string::npos && closings.size() < kMaxTags;
             at = data.find(rich_patternS, at + rich_patternS.size()))
            closings.push_back(at + rich_patternS.size());

    // Each closing tag takes the latest unpaired opening tag before it.
    for (std::size_t closing : closings) {
        auto partner = std::find_if(openings.rbegin(), openings.rend(), [closing](const Opening& o) {
            return !o.paired && o.position < closing;
        });
        if (partner == openings.rend()) return data;
        partner->paired = true;
    }

    std::sort(openings.begin(), openings.end(),
              [](const Opening& a, const Opening& b) { return a.position < b.position; });
    std::string result = data;
    for (const Opening& o : openings) RemoveAll(result, o.text);
    RemoveAll(result, rich_patternS);
    return result;
}

float CommonUtils::trim_convert_float(const std::string& data) {
    std::string text = data;
    for (char& c : text)
        if (c < '0' || c > '9') c = '.';
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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
    for (int i = first; i < transform->ChildCount(); ++i) transform->Child(i)->SetActive(i < end);
}

void CommonUtils::Describe(platform::reflect::ClassBuilder<CommonUtils>& c) {
    using platform::reflect::Defaults;
    using Trim1 = std::string (*)(const std::string&);
    using Trim4 =
        std::string (*)(const std::string&, const std::string&, const std::string&, const std::string&);
    c.Name("CommonUtils")
        .StaticMethod("OpenExternalApp", &CommonUtils::OpenExternalApp,
                      Defaults(std::optional<std::string>(), std::optional<std::string>()))
        .StaticMethod("HasAppInstalled", &CommonUtils::HasAppInstalled)
        .StaticMethod("trim_rich_string", Trim1(&CommonUtils::trim_rich_string))
        .StaticMethod("trim_rich_string", Trim4(&CommonUtils::trim_rich_string))
        .StaticMethod("trim_convert_float", &CommonUtils::trim_convert_float)
        .StaticMethod("inAppRate", &CommonUtils::inAppRate);
}
