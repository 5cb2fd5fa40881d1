/*
 * Checks that JSON text becomes either a DeviceProfile or one error message. ParseDeviceProfile
 * takes text and a name to put in errors, and keeps folders as written; LoadDeviceProfile takes a
 * file and resolves relative folders against the folder that file is in. Both return a
 * ProfileResult, which the two helpers below unpack, one for tests that expect a profile and one
 * for tests that expect an error. Keys left out of the JSON keep their defaults, while unknown
 * keys are errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/core/device_profile.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Gives the profile inside a result. If the result is an error, the message is recorded as a test
// failure and a default profile is returned, so the caller goes on comparing instead of reading
// through null. On success the reference points into `result`, so a caller passing a temporary
// must copy the profile or finish using it within the same statement.
const DeviceProfile& Expect(const ProfileResult& result) {
    if (const auto* error = std::get_if<ProfileError>(&result)) ADD_FAILURE() << error->message;
    static const DeviceProfile kNone;
    const auto* profile = std::get_if<DeviceProfile>(&result);
    return profile ? *profile : kNone;
}

// Gives the message inside a result. An unexpected success yields "(no error)", which then fails
// the caller's prefix check with a readable text.
std::string ErrorOf(const ProfileResult& result) {
    const auto* error = std::get_if<ProfileError>(&result);
    return error ? error->message : "(no error)";
}

TEST(DeviceProfile, EveryKeyIsReadAndMissingKeysKeepDefaults) {
    const DeviceProfile empty = Expect(ParseDeviceProfile("{}", "empty.json"));
    EXPECT_EQ(empty, DeviceProfile{});

    const char* full = R"json({
        "platform": "Android", "osDescription": "Android OS 14 / API-34 (UP1A)",
        "deviceModel": "Pixel 8", "processor": "ARM64 FP ASIMD", "deviceUniqueIdentifier": "abc123",
        "is64Bit": false, "screenWidth": 720, "screenHeight": 1280, "dpi": 320, "xdpi": 318.5,
        "ydpi": 319.25, "reachability": "carrier", "language": "French", "appVersion": "2.3.4",
        "bundleIdentifier": "com.example.game", "persistentDataPath": "/data/p",
        "contentPath": "content", "appDataPath": "/data/a"})json";
    const DeviceProfile p = Expect(ParseDeviceProfile(full, "full.json"));
    EXPECT_EQ(p.platform, "Android");
    EXPECT_EQ(p.osDescription, "Android OS 14 / API-34 (UP1A)");
    EXPECT_EQ(p.deviceModel, "Pixel 8");
    EXPECT_EQ(p.processor, "ARM64 FP ASIMD");
    EXPECT_EQ(p.deviceUniqueIdentifier, "abc123");
    EXPECT_FALSE(p.is64Bit);
    EXPECT_EQ(p.screenWidth, 720);
    EXPECT_EQ(p.screenHeight, 1280);
    EXPECT_FLOAT_EQ(p.dpi, 320.f);
    EXPECT_FLOAT_EQ(p.xdpi, 318.5f);
    EXPECT_FLOAT_EQ(p.ydpi, 319.25f);
    EXPECT_EQ(p.reachability, Reachability::Carrier);
    EXPECT_EQ(p.language, "French");
    EXPECT_EQ(p.appVersion, "2.3.4");
    EXPECT_EQ(p.bundleIdentifier, "com.example.game");
    EXPECT_EQ(p.persistentDataPath, "/data/p");
    EXPECT_EQ(p.contentPath, "content");  // text profiles keep folders as written
    EXPECT_EQ(p.appDataPath, "/data/a");

    // One key may change only its own field: the whole profile is compared, so a change to another
    // field would show up too.
    DeviceProfile expected;
    expected.screenWidth = 640;
    EXPECT_EQ(Expect(ParseDeviceProfile(R"({"screenWidth": 640})", "one.json")), expected);
}

TEST(DeviceProfile, MalformedProfilesGiveOneErrorNamingFileAndProblem) {
    const struct {
        const char* name;
        // A std::string because one row is joined at run time from 100,000 opening and 100,000
        // closing brackets.
        std::string text;
        const char* problem;  // must appear in the message
    } cases[] = {
        // Numbers beyond a double's range once escaped as an exception and ended the process.
        {"dpi beyond a double", R"({"dpi": 1e999})", "number overflow"},
        {"width beyond a double", R"({"screenWidth": 444e444})", "number overflow"},
        {"huge exponent", R"({"xdpi": 5e100000000000})", "number overflow"},
        {"100,000 nested arrays",
         R"({"language": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "\"language\" must be a string"},
        {"bad json", "{\n  \"dpi\": ,\n}", "line 2, column"},
        {"empty text", "", "the file is empty"},
        {"cut short", "{\"dpi\": 420,", "the JSON ends before it is complete (line 1, column 13)"},
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"unknown key", R"({"screnWidth": 1})", "unknown key \"screnWidth\""},
        {"string for int", R"({"screenWidth": "1080"})", "\"screenWidth\" must be a positive integer"},
        {"zero size", R"({"screenHeight": 0})", "\"screenHeight\" must be a positive integer"},
        {"fraction for int", R"({"screenWidth": 1080.5})", "\"screenWidth\" must be a positive integer"},
        {"int too large", R"({"screenWidth": 3000000000})", "\"screenWidth\" must be a positive integer"},
        {"negative dpi", R"({"dpi": -1})", "\"dpi\" must be a positive number"},
        {"unknown reachability", R"({"reachability": "lte"})", R"("wifi", "carrier" or "none")"},
        {"string for bool", R"({"is64Bit": "yes"})", "\"is64Bit\" must be true or false"},
        {"number for string", R"({"language": 7})", "\"language\" must be a string, not 7"},
        {"nul in folder", R"({"contentPath": "a\u0000b"})", "\"contentPath\" must be a folder path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = ErrorOf(ParseDeviceProfile(c.text, "dev/profile.json"));
        // With start position 0, rfind can match only at index 0, so this tests that the message
        // begins with the file name.
        EXPECT_EQ(message.rfind("dev/profile.json: ", 0), 0u) << message;
        // Some expected texts depend on the exact input. The "cut short" JSON is 12 characters
        // long, so its error is reported at column 13, one past the end. The "int too large" value
        // 3000000000 is a whole number but exceeds the 32-bit signed maximum of 2147483647, so it
        // gets the same message as a fraction or a zero.
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

TEST(DeviceProfile, ReachabilityNamesRoundTrip) {
    for (Reachability r : {Reachability::None, Reachability::Carrier, Reachability::Wifi}) {
        SCOPED_TRACE(std::string(ToString(r)));
        EXPECT_EQ(ParseReachability(ToString(r)), r);
    }
    // Matching is case-sensitive: a capital W gives no value rather than the nearest name.
    EXPECT_EQ(ParseReachability("Wifi"), std::nullopt);
}

TEST(DeviceProfile, FileLoadResolvesRelativeFoldersAndNamesTheFileOnError) {
    Corvix::test::TempDir dir;
    // The file sits in a subfolder so that the folder of the file can be told apart from the root
    // of the temporary directory.
    const auto file =
        dir.Write("cfg/profile.json", R"({"contentPath": "content", "persistentDataPath": "/abs/data"})");
    const DeviceProfile p = Expect(LoadDeviceProfile(file));
    // "content" is joined to the folder of the profile, giving cfg/content, while the absolute
    // "/abs/data" below stays as it is.
    EXPECT_EQ(p.contentPath, dir.Path() / "cfg" / "content");
    EXPECT_EQ(p.persistentDataPath, "/abs/data");
    // A folder missing from the JSON has to stay empty; joining the empty path to the base would
    // wrongly turn it into the cfg folder.
    EXPECT_TRUE(p.appDataPath.empty());

    const auto bad = dir.Write("bad.json", R"({"dpi": "high"})");
    const struct {
        const char* name;
        std::filesystem::path file;
        const char* problem;
    } cases[] = {
        {"missing", dir.Path() / "nope.json", "no such file"},
        {"folder", dir.Path() / "cfg", "is a folder, not a file"},
        {"bad value", bad, "\"dpi\" must be a positive number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = ErrorOf(LoadDeviceProfile(c.file));
        // The message starts with the path exactly as it was passed in, so each row expects a
        // different prefix.
        EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace platform
