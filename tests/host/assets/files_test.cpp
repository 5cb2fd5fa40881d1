// The manager's file operations: ExtractFile and LoadLocalSpriteSync.

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <filesystem>

#include "tests/host/assets/assets_fixture.h"

namespace Corvix::test {
namespace {

using platform::LogType;
using platform::reflect::Value;

// Starts from the profile in force and changes the platform name alone, so the folders the fixture
// has set up stay valid.
void UsePlatform(const std::string& name) {
    platform::DeviceProfile profile = platform::Application::Profile();
    profile.platform = name;
    platform::Application::ApplyProfile(profile);
}

TEST_F(AssetsTest, ExtractFileCopiesOnce) {
    const std::string source = temp.Write("content/src.txt", "body\n").string();
    // The same source path is used under both platform names to take the copying and the fetching
    // route. The lines x and y each end in a newline behind the source text, so "body\n" becomes
    // "body\nx\ny\n".
    const struct {
        const char* name;
        const char* platform;
        std::string from;
        const char* target;
        const char* existing;  // target content before, or nullptr
        const char* expected;  // target content after, or nullptr for no file
    } cases[] = {
        {"copied with lines", "Linux", source, "out/a/copy.txt", nullptr, "body\nx\ny\n"},
        {"fetched with lines", "Android", source, "out/b/copy.txt", nullptr, "body\nx\ny\n"},
        {"existing target untouched", "Linux", source, "out/c.txt", "old", "old"},
        {"missing source", "Linux", source + ".none", "out/d.txt", nullptr, nullptr},
        {"failed fetch writes nothing", "Android", source + ".none", "out/e.txt", nullptr, nullptr},
        {"unsafe target", "Linux", source, "out/../f.txt", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The applied profile stays in force from one case to the next, so every case sets its
        // platform before the call.
        UsePlatform(c.platform);
        if (c.existing) temp.Write(c.target, c.existing);
        res->ExtractFile(c.from, (temp.Path() / c.target).string(), {"x", "y"});
        // The frames give a fetch time to finish before the disk is looked at; a failed one must
        // have left no file by then.
        engine.Frames(5);
        const auto target = temp.Path() / c.target;
        if (c.expected) {
            EXPECT_EQ(temp.Read(c.target), c.expected);
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
            // The target "out/../f.txt" resolves to f.txt directly in the temporary folder, so the
            // place where such a copy would land is checked as well.
            EXPECT_FALSE(std::filesystem::exists(temp.Path() / "f.txt"));
        }
    }
}

TEST_F(AssetsTest, LocalSpriteDecodesPlainAndBase64) {
    // Two rows of three pixels with four channels, 24 bytes in all. The first pixel is opaque red
    // and the remaining bytes are zero. Unequal sides let the size checks notice a swapped width
    // and height.
    const unsigned char pixels[2 * 3 * 4] = {255, 0, 0, 255};
    std::string png;
    // The encoder may hand over its output in several pieces, so the callback appends. It takes a
    // plain function pointer, hence no captures and the string passed through ctx. The last
    // argument is the row stride, 3 * 4 = 12 bytes.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
        },
        &png, 3, 2, 4, pixels, 3 * 4);
    // Write takes paths relative to the temporary folder, so the data folder is expressed that way
    // first.
    const auto data = std::filesystem::relative(Util::DataPath(), temp.Path());
    const std::string plain = temp.Write((data / "img/plain.png").string(), png).string();
    const std::string encoded =
        temp.Write((data / "img/b64.txt").string(), Util::base64_encode(png)).string();
    // Scripts name the file: one outside the data and content folders is not read.
    const std::string outside = temp.Write("img/plain.png", png).string();
    // The first and last cases drop the leading character of the absolute path and set external.
    // One is delivered and the other is not, which shows that the folder rule holds for that form
    // of name too.
    const struct {
        const char* name;
        std::string file;
        bool b64;
        bool external;
        bool withFunc;
        bool delivered;
    } cases[] = {
        {"plain file", plain.substr(1), false, true, true, true},
        {"base64 text", encoded, true, false, true, true},
        {"no function", encoded, true, false, false, false},
        {"missing file", plain + ".none", false, false, true, false},
        {"not an image", encoded, false, false, true, false},
        {"outside the folders", outside, false, false, true, false},
        {"outside, as an address", outside.substr(1), false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because several cases use the same file and an earlier warning
        // would satisfy the check below.
        log.Clear();
        std::vector<Value> received;
        platform::lua::Function func;
        if (c.withFunc)
            func = platform::lua::Function(platform::reflect::Callable::Of(
                [&](std::span<const Value> args) -> platform::reflect::Result<Value> {
                    // A call without arguments is stored as an empty value, so the size of the
                    // list still counts the calls.
                    received.push_back(args.empty() ? Value() : args[0]);
                    return Value();
                }));
        res->LoadLocalSpriteSync(c.file, func, c.b64, c.external);
        engine.Frames(5);
        // Has to stop the case on a mismatch, since the lines below read the first entry.
        ASSERT_EQ(received.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            auto* texture = dynamic_cast<platform::ui::Texture*>(received[0].AsObject());
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->Width(), 3);
            EXPECT_EQ(texture->Height(), 2);
        }
        // The case without a function is left out here: it expects no delivery, and no warning is
        // demanded of it.
        if (!c.delivered && c.withFunc) {
            EXPECT_GE(log.Count(LogType::Warning, c.file), 1) << "a warning names the file";
        }
    }
}

}  // namespace
}  // namespace Corvix::test
