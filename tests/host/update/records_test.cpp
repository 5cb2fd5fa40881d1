/*
 * Pins down what a Uab holds after each of the two constructors used here and after a copy, and
 * how scripts see it through reflection.
 */
#include "host/update/records.h"

#include <gtest/gtest.h>

#include "platform/reflect/registry.h"

namespace Corvix {
namespace {

TEST(Uab, ConstructorsCopiesAndScriptView) {
    Uab download("http://cdn.test/res/", "/data/", "pack/a.qab", 1024, true);
    const Uab builtIn("lua/lua_logic.qab", "0123456789abcdef0123456789abcdef", false, 77);
    // The two parts join with no separator added, so the ResPath has to end in a slash.
    EXPECT_EQ(download.ResPath() + download.FileName(), "http://cdn.test/res/pack/a.qab");
    EXPECT_EQ(download.LocalPath(), "/data/");
    EXPECT_EQ(download.FileSize(), 1024);
    EXPECT_TRUE(download.Force());
    // This constructor was given no digest, and the other no paths; what is not given reads as
    // empty text.
    EXPECT_EQ(download.MD5(), "");
    EXPECT_EQ(builtIn.ResPath(), "");
    EXPECT_EQ(builtIn.LocalPath(), "");
    EXPECT_EQ(builtIn.MD5(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(builtIn.FileSize(), 77);

    const Uab copy(download);
    EXPECT_NE(copy.Id(), download.Id()) << "a copy is its own engine object";
    EXPECT_EQ(copy.FileName(), download.FileName());

    const auto& info = platform::reflect::Register<Uab>();
    EXPECT_EQ(info.FullName(), "Corvix.Uab");
    const auto size = info.Get(download, "FileSize");
    ASSERT_TRUE(size);
    EXPECT_EQ(size.Get(), platform::reflect::Value(1024));
    // The text checked below still says 1024 bytes, so the refused write changed nothing.
    EXPECT_FALSE(info.Set(download, "FileSize", platform::reflect::Value(1))) << "read-only for scripts";
    // What an event log shows of an entry.
    EXPECT_EQ(info.ToText(download), "pack/a.qab (1024 bytes)");
}

}  // namespace
}  // namespace Corvix
