/*
 * Checks how GetRealBundleName splits a bundle path into directory and file, and which paths it
 * refuses.
 */
#include "host/startup/bundle_names.h"

#include <gtest/gtest.h>

namespace Corvix {
namespace {

TEST(BundleNames, Cases) {
    // Only the file part is lower-cased and given .qab: UI/login.qab keeps its directory and gains
    // no second ending. A main bundle's file name is left as it is.
    const struct {
        const char* path;
        bool main;
        bool refused;
        const char* directory;
        const char* file;
    } cases[] = {
        {"ui/Login", false, false, "ui/", "login.qab"},
        {"UI/login.qab", false, false, "UI/", "login.qab"},
        {"Login", false, false, "", "login.qab"},
        {"StreamingAssets", true, false, "", "StreamingAssets"},
        {"a/b/Other", true, false, "a/b/", "Other"},
        {"", false, false, "", ""},
        {"ui/", false, false, "ui/", ""},
        {"../login", false, true, "", ""},
        {"ui/../../login", false, true, "", ""},
        {"/etc/login", false, true, "", ""},
        {"ui\\login", false, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto name = GetRealBundleName(c.path, c.main);
        ASSERT_EQ(!name, c.refused);
        // A refused path has no name to compare.
        if (!name) continue;
        EXPECT_EQ(name->directory, c.directory);
        EXPECT_EQ(name->file, c.file);
    }
    // The explicit length 6 carries the NUL character into the view; a plain C string would end at
    // "ui/a" and be accepted.
    EXPECT_FALSE(GetRealBundleName(std::string_view("ui/a\0b", 6), false));
}

}  // namespace
}  // namespace Corvix
