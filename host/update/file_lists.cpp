/*
 * Turns the text of a file list into entries and derives addresses, folders, stamps and numbers
 * from versions. List text is split into lines, and one line reader decides what each line
 * carries, both for a single line and for a whole list. Scene sub-versions come from a separate
 * scan over the same split lines. Nothing is kept between calls, and split lines are views into
 * the caller's text, so that text must outlive them.
 */
#include "host/update/file_lists.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

#include "host/startup/util.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"

namespace Corvix {
namespace {

using platform::EqualsIgnoringCase;
using platform::Trim;

// The number must fill the whole text: "12" parses, while "12a", " 12", "+12", an empty text or a
// value too large for T gives nothing. Callers trim first where white space may occur.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

enum class LineResult { Entry, NoEntry, Unsafe };

// Writes `out` only when it returns Entry, so a rejected line leaves the previous contents in
// place.
LineResult ReadLine(std::string_view line, FileEntry& out) {
    std::string_view fields[4];
    std::size_t count = 0, start = 0;
    // Each field ends at the next bar, so "a|b|3|true|x" still yields "true" as its fourth field.
    while (count < 4) {
        const std::size_t bar = line.find('|', start);
        fields[count++] =
            line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (count < 4) return LineResult::NoEntry;
    const std::optional<std::int32_t> size = ParseNumber<std::int32_t>(Trim(fields[2]));
    if (!size || !platform::IsSafeRelativePath(fields[0])) return LineResult::Unsafe;
    out.name = std::string(fields[0]);
    out.md5 = std::string(Trim(fields[1]));
    out.size = *size;
    // Any text other than "true" reads as false and does not reject the line.
    out.force = EqualsIgnoringCase(Trim(fields[3]), "true");
    return LineResult::Entry;
}

// Gives 0 when `from` is at or past the end, so callers may pass the position just after the last
// character.
std::size_t DigitRun(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - from;
}

// The sub-version digits of the first "scene_<digits>:<digits>" anywhere in the line; nothing when there
// is none. A plain scan: the line comes from a server and may be any length.
std::optional<std::string_view> TrailerSubversion(std::string_view line) {
    constexpr std::string_view kPrefix = "scene_";
    // A failed candidate only moves the search on by one character, so "scene_x scene_4:12" still
    // yields "12".
    for (std::size_t at = line.find(kPrefix); at != std::string_view::npos; at = line.find(kPrefix, at + 1)) {
        const std::size_t scene = at + kPrefix.size();
        const std::size_t sceneDigits = DigitRun(line, scene);
        const std::size_t colon = scene + sceneDigits;
        // The bound is tested before the character is read, because the digits may run to the end
        // of the line.
        if (sceneDigits == 0 || colon >= line.size() || line[colon] != ':') continue;
        if (const std::size_t digits = DigitRun(line, colon + 1); digits > 0)
            return line.substr(colon + 1, digits);
    }
    return std::nullopt;
}

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

// A break at the very end adds an empty last line, and an empty text gives one empty line. Under
// BuiltIn, "a\r\nb" gives "a", "" and "b".
std::vector<std::string_view> SplitListLines(std::string_view text, ListRule rule) {
    const std::string_view breaks =
        rule == ListRule::Server ? std::string_view("\n") : std::string_view("\n\r");
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(breaks, start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::optional<FileEntry> ParseListLine(std::string_view line) {
    FileEntry entry;
    if (ReadLine(line, entry) != LineResult::Entry) return std::nullopt;
    return entry;
}

std::vector<FileEntry> ReadFileList(std::string_view text, ListRule rule, std::string_view listName) {
    std::vector<FileEntry> entries;
    const std::vector<std::string_view> lines = SplitListLines(text, rule);
    // Reusing the moved-from entry works because ReadLine assigns all four fields before it
    // returns Entry.
    FileEntry entry;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        switch (ReadLine(lines[i], entry)) {
            case LineResult::Entry:
                entries.push_back(std::move(entry));
                break;
            case LineResult::NoEntry:
                break;
            case LineResult::Unsafe:
                platform::LogError("file list " + std::string(listName) + " line " + std::to_string(i + 1) +
                                   ": unsafe name or bad size, skipped");
                break;
        }
    }
    return entries;
}

std::map<std::string, int> ReadSceneTrailer(const std::vector<std::string_view>& lines) {
    std::map<std::string, int> subversions;
    // With three lines this visits indexes 2 and 1; with none or one the body does not run.
    for (std::size_t i = lines.size(); i-- > 1;) {
        const std::string_view line = lines[i];
        if (const std::optional<std::string_view> digits = TrailerSubversion(line)) {
            // "scene_4:12" stores 12 under "scene_4". If a scene occurs twice, the line nearer the
            // top wins, as it is read later. A number too large for int is skipped and the scan
            // goes on.
            if (const auto number = ParseNumber<int>(*digits))
                subversions[std::string(line.substr(0, line.find(':')))] = *number;
        } else if (line.starts_with("scene")) {
            break;
        }
    }
    return subversions;
}

int ReadLocalSceneSubversion(const std::string& sceneFolder) {
    const std::vector<std::string> lines = Util::GetFileLines(sceneFolder + std::string(kSceneMarker));
    // "subver:" is 7 characters long, so a longer line is needed to hold a number: "subver:3"
    // leaves "3".
    if (lines.empty() || !lines.back().starts_with("subver") || lines.back().size() <= 7) return 1;
    return ParseNumber<int>(Trim(std::string_view(lines.back()).substr(7))).value_or(1);
}

std::string ConfigListAddress(std::string_view base, std::string_view configVersion) {
    return std::string(base) + "/" + std::string(kEditionFolder) + "/Config_" + std::string(configVersion) +
           "/";
}

std::string MainListAddress(std::string_view base, std::string_view assetVersion) {
    return std::string(base) + "/" + std::string(kEditionFolder) + "/" + std::string(assetVersion) + "/";
}

std::string ContentClassAddress(std::string_view base, std::string_view contentClass,
                                std::string_view version) {
    return std::string(base) + "/" + std::string(kPlatformFolder) + "/" + std::string(contentClass) + "_" +
           std::string(version) + "/";
}

// No separator is put after `dataPath`, so it must already end in "/".
std::string ContentClassFolder(std::string_view dataPath, std::string_view contentClass,
                               std::string_view version) {
    return std::string(dataPath) + std::string(contentClass) + "_" + std::string(version) + "/";
}

// 5 March 2024, 13:07:09 gives "20240705010709".
std::string CacheBustingStamp(const std::tm& localTime) {
    // Hours 0 and 12 both become 12, and 13 becomes 1.
    const int hour12 = localTime.tm_hour % 12 == 0 ? 12 : localTime.tm_hour % 12;
    return std::to_string(localTime.tm_year + 1900) + TwoDigits(localTime.tm_min) +
           TwoDigits(localTime.tm_mday) + TwoDigits(hour12) + TwoDigits(localTime.tm_min) +
           TwoDigits(localTime.tm_sec);
}

std::string CacheBustingStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return CacheBustingStamp(local);
}

// "1.2.3" grows as 1, 102, 10203. Results compare sensibly only between versions with equally many
// parts: "2.0" gives 200, less than "1.2.3".
int DexVersion(std::string_view strVer) {
    if (strVer.empty()) return 0;
    std::int64_t result = 0;
    // The `<=` lets a trailing dot produce an empty last part, which fails to parse, so "1." gives
    // 0.
    for (std::size_t start = 0; start <= strVer.size();) {
        const std::size_t end = std::min(strVer.find('.', start), strVer.size());
        const std::optional<int> part = ParseNumber<int>(strVer.substr(start, end - start));
        if (!part || *part < 0 || *part > 99) return 0;
        result = result * 100 + *part;
        // Checking after each part also keeps the 64-bit value from overflowing on long texts.
        // "21.47.48.36.47" just fits an int; a last part of 48 gives 0.
        if (result > std::numeric_limits<int>::max()) return 0;
        start = end + 1;
    }
    return int(result);
}

}  // namespace Corvix
