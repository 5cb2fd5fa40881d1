/*
 * Exercises AppConst, whose configuration is partly class-wide values and partly fields of an
 * engine component. LoadConfiguration lays three sources over the defaults in order: a scene
 * template, a settings file, then a mode override. The tests follow values through these layers,
 * through failing files, and through reads and writes with no engine or no component. The
 * class-wide state outlives a single test, so the fixture resets it after each one, and each test
 * may count on starting from the defaults.
 */
#include "host/startup/app_const.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix {
namespace {

// Wraps the text of a JSON object as the fields of one Corvix.AppConst component. The text goes in
// unescaped, so it must be a complete JSON object: {"configVersion": "4"} is followed by }]}},
// which closes the component, the array, the root and the document in turn.
std::string Template(const std::string& fields) {
    return R"({"version": 1, "root": {"name": "AppConst", "components": [{"class": "Corvix.AppConst", "fields": )" +
           fields + "}]}}";
}

class AppConstTest : public Corvix::test::EngineTest {
protected:
    // The values live in the class, not in the fixture, so without the reset a loaded port or
    // version would still be set when the next test in this process checks the defaults. The base
    // tear-down follows once AppConst is back to its defaults.
    void TearDown() override {
        AppConst::ResetConfiguration();
        EngineTest::TearDown();
    }
    Corvix::test::TempDir dir;
};

TEST_F(AppConstTest, DefaultsOfANewComponent) {
    ASSERT_NE(AppConst::Instance(), nullptr);
    // Asking twice must give the same component, not a second one.
    EXPECT_EQ(AppConst::Instance(), AppConst::Instance());
    EXPECT_EQ(AppConst::GetPublishMode(), PublishMode::Release);
    EXPECT_FALSE(AppConst::DebugMode());
    EXPECT_TRUE(AppConst::UseLocalConfig());
    EXPECT_EQ(AppConst::ConfigVersion(), "1");
    EXPECT_EQ(AppConst::SeperateBundleClasses().size(), 18u);
    EXPECT_EQ(AppConst::SeperateBundleClasses().front(), "Scene");
    EXPECT_EQ(AppConst::SeperateBundleClasses().back(), "Album");
    // Versions pair with classes by index, so the default list has one "1" for each of the 18
    // classes.
    EXPECT_EQ(AppConst::SeperateBundleVersions(), std::vector<std::string>(18, "1"));
    EXPECT_EQ(AppConst::SocketPort, 9871);
    EXPECT_EQ(AppConst::Zone, "Bingo");
    EXPECT_TRUE(AppConst::Instance()->Owner()->IsAlive());
}

// In Release the stored flag has no effect and bundles are on; in Debug the stored flag decides.
// The first row shows the difference: false is stored, yet true is read.
TEST_F(AppConstTest, LuaBundleModeFollowsThePublishMode) {
    const struct {
        PublishMode mode;
        bool stored;
        bool expected;
    } cases[] = {
        {PublishMode::Release, false, true},
        {PublishMode::Release, true, true},
        {PublishMode::Debug, false, false},
        {PublishMode::Debug, true, true},
    };
    for (const auto& c : cases) {
        // Names the mode and the stored flag in a failure message, as the table rows have no
        // names.
        SCOPED_TRACE(std::to_string(int(c.mode)) + " " + std::to_string(c.stored));
        AppConst::SetPublishMode(c.mode);
        AppConst::SetLuaBundleMode(c.stored);
        EXPECT_EQ(AppConst::LuaBundleMode(), c.expected);
        EXPECT_EQ(AppConst::DebugMode(), c.mode == PublishMode::Debug);
    }
}

TEST_F(AppConstTest, SeperateBundleVersions) {
    // A class that is not in the list reads as version "1" instead of failing.
    EXPECT_EQ(AppConst::SeperateBundleVersion("NotAClass"), "1");
    AppConst::SetSeperateBundleVersion("Scene", "3");
    // Setting an unlisted class must leave the listed ones alone: below, Scene still reads "3" and
    // Album "1".
    AppConst::SetSeperateBundleVersion("NotAClass", "9");
    EXPECT_EQ(AppConst::SeperateBundleVersion("Scene"), "3");
    EXPECT_EQ(AppConst::SeperateBundleVersion("scene"), "1");  // ordinal comparison
    EXPECT_EQ(AppConst::SeperateBundleVersion("Album"), "1");

    // Every index of a repeated class is set; reading finds the first.
    AppConst::SetSeperateBundleClasses({"A", "B", "A"});
    AppConst::SetSeperateBundleVersions({"1", "2", "3"});
    AppConst::SetSeperateBundleVersion("A", "7");
    // "A" stands at indexes 0 and 2, so 1, 2, 3 becomes 7, 2, 7 and "B" between them keeps its
    // version.
    EXPECT_EQ(AppConst::SeperateBundleVersions(), (std::vector<std::string>{"7", "2", "7"}));
    EXPECT_EQ(AppConst::SeperateBundleVersion("A"), "7");
}

TEST_F(AppConstTest, TemplateThenSettingsThenDebugFlag) {
    // The template and the settings both give _appsflyerKey, and the template's Release
    // contradicts the Debug override passed below, so the result shows which layer wins.
    const auto templateFile =
        dir.Write("AppConst.json", Template(R"({"configVersion": "4", "useLocalConfig": false,
        "publishMode": "Release", "_appsflyerKey": "from-template", "seperateBundleClasses": ["Scene", "Island"],
        "seperateBundleVersions": ["2", "5"]})"));
    const auto settings =
        dir.Write("settings.json", R"({"WebUrl": "https://content.example/res/", "SocketPort": 9000,
        "_appsflyerKey": "from-settings", "TraceServer": "https://trace.example"})");
    ASSERT_EQ(AppConst::LoadConfiguration(templateFile, settings, ModeOverride::Debug), std::nullopt);

    EXPECT_EQ(AppConst::WebUrl, "https://content.example/res/");  // class-wide values apply at once
    EXPECT_EQ(AppConst::SocketPort, 9000);
    EXPECT_EQ(AppConst::TraceServer(), "https://trace.example");
    // The version and the local-config flag come from the template, replacing the defaults "1" and
    // true; the settings file does not mention them.
    EXPECT_EQ(AppConst::ConfigVersion(), "4");
    EXPECT_FALSE(AppConst::UseLocalConfig());
    // The settings are applied after the template, so their value for the shared key stands.
    EXPECT_EQ(AppConst::AppsflyerKey(), "from-settings");
    EXPECT_TRUE(AppConst::DebugMode());
    // Island is at index 1 of the template's classes, so it takes "5" from index 1 of the
    // versions.
    EXPECT_EQ(AppConst::SeperateBundleVersion("Island"), "5");

    // The reset has to undo both kinds of value: the class-wide port goes from 9000 back to 9871,
    // the component's version from "4" back to "1".
    AppConst::ResetConfiguration();
    EXPECT_EQ(AppConst::WebUrl, "");
    EXPECT_EQ(AppConst::SocketPort, 9871);
    EXPECT_EQ(AppConst::ConfigVersion(), "1");
}

TEST_F(AppConstTest, BadFilesStopWithTheFileAndTheProblemAndApplyNothing) {
    const auto goodTemplate = dir.Write("good.json", Template(R"({"configVersion": "4"})"));
    const auto goodSettings = dir.Write("good-settings.json", R"({"WebUrl": "https://x/res/"})");
    const struct {
        const char* name;
        std::string templateText;  // empty: the good template
        std::string settingsText;  // empty: the good settings
        const char* problem;
    } cases[] = {
        {"template not json", "{", "", "bad-template.json"},
        {"template cut short", R"({"version": 1, "root": {)", "",
         "template \"AppConst\": the JSON ends before it is complete"},
        {"unknown field", Template(R"({"configVersoin": "4"})"), "", "unknown setting \"configVersoin\""},
        {"wrong type", Template(R"({"useLocalConfig": "yes"})"), "", "\"useLocalConfig\" needs boolean"},
        {"bad enum", Template(R"({"publishMode": "Beta"})"), "",
         "setting \"publishMode\" needs one of Release, Debug, not \"Beta\""},
        {"no component", R"({"version": 1, "root": {"name": "AppConst"}})", "",
         "no Corvix.AppConst component"},
        {"deployment value in template", Template(R"({"WebUrl": "https://x/res/"})"), "",
         "deployment setting"},
        {"settings not json", "", "[1,", "bad-settings.json"},
        {"settings cut short", "", "{\n  \"WebUrl\": \"x\",\n",
         "the JSON ends before it is complete (line 3, column 1): is the file cut short?"},
        {"settings bad character", "", "{\"WebUrl\": 'x'}", "invalid JSON at line 1, column 12"},
        {"port too large", "", R"({"SocketPort": 99999999})",
         "setting \"SocketPort\" must be from 1 to 65535, not 99999999"},
        {"port zero", "", R"({"WSSPort": 0})", "setting \"WSSPort\" must be from 1 to 65535, not 0"},
        {"settings not object", "", "[1]", "not a JSON object"},
        {"unknown setting", "", R"({"WebURL": "x"})", "unknown setting \"WebURL\""},
        {"port as text", "", R"({"WebUrl": "https://y/res/", "SocketPort": "9000"})",
         "\"SocketPort\" needs integer, not \"9000\""},
        {"property is no setting", "", R"({"DebugMode": true})", "unknown setting \"DebugMode\""},
        // Once an uncaught exception, a stack overflow, or a port that is none.
        {"port beyond a double", "", R"({"SocketPort": 1e999})", "invalid JSON: number overflow"},
        {"template number beyond a double", Template(R"({"configVersion": 444e444})"), "",
         "invalid JSON: number overflow parsing '444e444'"},
        {"port of a huge exponent", "", R"({"SocketPort": 5e100000000000})", "number overflow"},
        {"negative port", "", R"({"SocketPort": -1})", "\"SocketPort\" must be from 1 to 65535"},
        {"port too high", "", R"({"WSSPort": 65536})", "\"WSSPort\" must be from 1 to 65535"},
        {"port that wraps to -1", "", R"({"SocketPort": 18446744073709551615})", "\"SocketPort\" needs"},
        {"port far beyond an integer", "", R"({"SocketPort": 1e300})", "\"SocketPort\" needs"},
        {"no download cap", "", R"({"DOWNLOAD_MAX_BYTES": 0})", "\"DOWNLOAD_MAX_BYTES\" must be from 1 to"},
        {"100,000 nested arrays", "",
         R"({"seperateBundleClasses": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "\"seperateBundleClasses\" needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto templateFile =
            c.templateText.empty() ? goodTemplate : dir.Write("bad-template.json", c.templateText);
        const auto settings =
            c.settingsText.empty() ? goodSettings : dir.Write("bad-settings.json", c.settingsText);
        auto error = AppConst::LoadConfiguration(templateFile, settings);
        // Stops the test here, as the checks below read the error's text.
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(c.problem), std::string::npos) << *error;
        // The file at fault is the one whose text the row supplied.
        const auto& named = c.templateText.empty() ? settings : templateFile;
        // rfind with start 0 can match only at the very beginning, so the message has to open with
        // the path of the bad file.
        EXPECT_EQ(error->rfind(named.string(), 0), 0u) << *error;
        EXPECT_EQ(AppConst::WebUrl, "");  // nothing half-applied
        // The good template holds version "4", so reading "1" in the settings rows shows that a
        // bad settings file keeps back a valid template as well. Both files must pass before
        // either takes effect.
        EXPECT_EQ(AppConst::ConfigVersion(), "1");
    }
    // The template is optional, so a path to no file is accepted. A settings path that was given
    // must exist, as the next check shows.
    EXPECT_EQ(AppConst::LoadConfiguration(dir.Path() / "no-template.json", {}),
              std::nullopt);  // defaults stand
    EXPECT_EQ(AppConst::LoadConfiguration(goodTemplate, dir.Path() / "missing-settings.json"),
              (dir.Path() / "missing-settings.json").string() + ": no such file");
    // A folder is refused in either position, even as the template, where a missing file would
    // have been accepted.
    EXPECT_EQ(AppConst::LoadConfiguration(goodTemplate, dir.Path()), dir.Str() + ": is a folder, not a file");
    EXPECT_EQ(AppConst::LoadConfiguration(dir.Path(), goodSettings), dir.Str() + ": is a folder, not a file");
}

// Both bounds belong to the range; their neighbours 0 and 65536 are refused in the table of bad
// files.
TEST_F(AppConstTest, PortsAtTheEdgesOfTheirRangeAreTaken) {
    const auto settings = dir.Write("settings.json", R"({"SocketPort": 1, "WSSPort": 65535})");
    ASSERT_EQ(AppConst::LoadConfiguration(dir.Path() / "no-template.json", settings), std::nullopt);
    EXPECT_EQ(AppConst::SocketPort, 1);
    EXPECT_EQ(AppConst::WSSPort, 65535);
}

// The template stores bundle mode as true, so Debug alone still uses bundles. LooseScripts must
// switch to Debug and also clear the stored flag, because Release would report bundles whatever is
// stored.
TEST_F(AppConstTest, LooseScriptsTurnBundleModeOffOverBothFilesAndKeepTheRest) {
    const auto templateFile = dir.Write("AppConst.json", Template(R"({"luaBundleMode": true})"));
    const auto settings = dir.Write("settings.json", R"({"WebUrl": "https://content.example/"})");
    const struct {
        ModeOverride mode;
        bool debug;
        bool bundles;
    } cases[] = {
        {ModeOverride::None, false, true},
        {ModeOverride::Debug, true, true},
        {ModeOverride::LooseScripts, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Clears what the previous row loaded, so an override cannot carry over into the next row.
        AppConst::ResetConfiguration();
        ASSERT_EQ(AppConst::LoadConfiguration(templateFile, settings, c.mode), std::nullopt);
        EXPECT_EQ(AppConst::DebugMode(), c.debug);
        EXPECT_EQ(AppConst::LuaBundleMode(), c.bundles);
        EXPECT_EQ(AppConst::WebUrl, "https://content.example/");
    }
}

// Runs without the engine fixture, so there is no component to hold values. Setters of component
// values then drop what they are given, and getters answer the defaults: "9" is set, but "1" is
// read. Bundle mode reads true because the default publish mode is Release.
TEST(AppConstWithoutEngine, ReadsDefaultsAndCreatesNothing) {
    EXPECT_EQ(AppConst::Instance(), nullptr);
    AppConst::SetConfigVersion("9");
    AppConst::SetClearOldBundle(true);
    EXPECT_EQ(AppConst::ConfigVersion(), "1");
    EXPECT_FALSE(AppConst::ClearOldBundle());
    EXPECT_TRUE(AppConst::LuaBundleMode());
    EXPECT_EQ(AppConst::SeperateBundleVersion("Scene"), "1");
}

TEST_F(AppConstTest, ClearOldBundleWritesOnlyAnExistingComponent) {
    AppConst::SetClearOldBundle(true);
    // This lookup has to come before Instance(), which creates the component. It shows that the
    // setter above wrote nothing and did not create the object as a side effect.
    EXPECT_EQ(platform::SceneObject::Find("AppConst"), nullptr);
    ASSERT_NE(AppConst::Instance(), nullptr);
    AppConst::SetClearOldBundle(true);
    EXPECT_TRUE(AppConst::ClearOldBundle());
}

}  // namespace
}  // namespace Corvix
