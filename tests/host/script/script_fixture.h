#pragma once
// A data, content and application-data tree for the script host, with the content packed from script
// sources by the content builder, and the Lua manager registered on the managers' object.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "host/script/lua_manager.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace scripttest {

class ScriptHostTest : public Corvix::test::EngineTest {
protected:
    ScriptHostTest();
    void TearDown() override;

    // Packs `scripts` (paths below lua/ -> source) into the built-in content folder.
    void Pack(const std::map<std::string, std::string>& scripts);
    // Development build reading loose files (true), or release build reading script bundles.
    void Configure(bool fileMode);
    // Adds the Lua manager to the managers' object and registers it as "LuaManager".
    Corvix::LuaManager* AddLuaManager();
    // A development build whose loose "Main.lua" is `mainLua`, with the Lua manager started on it; the log
    // writer skips its file writes until TearDown. Nullptr (and a test failure) when Lua does not start.
    Corvix::LuaManager* StartLua(std::string_view mainLua);

    std::string ContentPath() const { return (root.Path() / "content").string() + "/"; }
    std::string DataPath() const;
    // The folder development builds read loose scripts from.
    std::filesystem::path ScriptFolder() const { return root.Path() / "appdata" / "Corvix" / "Lua"; }

    Corvix::test::TempDir root;
};

}  // namespace scripttest
