#pragma once
// CommonUtils: other apps (open, detect), the store's rating prompt, rich-text markup stripping, lenient
// number reading and showing or hiding runs of children. Failures are logged and answered with the stated
// fallback, never raised into Lua. Main thread only.

#include <optional>
#include <string>

#include "platform/core/scene_object.h"
#include "platform/reflect/fwd.h"

class CommonUtils : public platform::Object {
public:
    CommonUtils() = delete;

    // Opens the installed app `pkgName`: through the activity class with `intent` when one is given, else
    // with its launch intent. When it is not installed, or opening fails (logged "Exception: " + error),
    // opens `failLink` when given. Nothing at all without a package name.
    static void OpenExternalApp(const std::optional<std::string>& pkgName,
                                const std::optional<std::string>& intent = std::nullopt,
                                const std::optional<std::string>& failLink = std::nullopt);
    // Whether the app can be launched; false for no name and when asking fails (logged).
    static bool HasAppInstalled(const std::optional<std::string>& pkgName);
    // The store's rating prompt.
    static void inAppRate();

    // `data` without its size tags, then without its lower-case colour tags ("#rrggbb" or "#rrgg").
    static std::string trim_rich_string(const std::string& data);
    // The general stripper: opening tags are matches of `rich_pattern` (first group: the parameter,
    // written back as `rich_patternP` + parameter + ">"), `rich_patternS` is the closing tag. Up to ten
    // tags of each kind are paired; when a closing tag has no earlier opening tag, or the pattern is not
    // an expression of the subset LinearRegex offers (logged), `data` comes back unchanged. Time grows
    // linearly with the text; nothing recurses on it.
    static std::string trim_rich_string(const std::string& data, const std::string& rich_pattern,
                                        const std::string& rich_patternP, const std::string& rich_patternS);
    // The number in `data` once every character but 0-9 is read as "."; 0 (with an error line) when that
    // is no number.
    static float trim_convert_float(const std::string& data);

    // Deactivates `count` children from `sidx` (-1: to the last child). Nothing for null.
    static void HideChildren(platform::SceneObject* transform, int sidx = 0, int count = -1);
    // Activates those children and deactivates every child after them; earlier children keep their state.
    static void ActiveChildren(platform::SceneObject* transform, int sidx = 0, int count = -1);

    static void Describe(platform::reflect::ClassBuilder<CommonUtils>& c);
};
