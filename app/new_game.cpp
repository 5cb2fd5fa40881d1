/*
 * Writes a small ready-made game into a folder, putting the folder's name into texts kept in the
 * program. WriteNewGame checks the target, fills and writes each text of the table below a scratch
 * folder and finally renames that folder to the target. Errors travel back as an optional line of
 * text, where no value means success. The target itself is not touched before the rename, so an
 * earlier return leaves it as it was.
 */
#include "app/new_game.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

namespace Corvix::app {
namespace {

namespace fs = std::filesystem;

// One file of the game. In the texts "@NAME@" stands for the folder's name as written, "@LUA_NAME@" for it
// as a Lua string literal and "@JSON_GREETING@" for a greeting with it as a JSON string.
struct GameFile {
    std::string_view path;  // relative to the game's folder
    std::string_view text;
};

// The Lua and JSON marks bring their own quotes, so they stand bare in the texts; quotes around
// them would double up. The texts are raw strings: a closing parenthesis directly followed by a
// double quote would end one early. Folders need no entry, since WriteFile creates the parents of
// each path.
constexpr GameFile kFiles[] = {
    {"README.md", R"(# @NAME@

A starting game for the Corvix host.

| File | What it is |
|---|---|
| `pack.json` | content versions; `assetVersion` is the application version the host asks the server for |
| `Hello/` | one asset bundle (`hello.qab`): `bundle.json` and the template `Hello` |
| `lua/Main.lua` | the entry point: the host runs it and calls `Main()` first |
| `lua/Logic/PGame.lua` | `PGame.Start`: compares the content with the content server's lists, downloads what differs, then starts the game |
| `lua/Logic/Game.lua` | `Game.OnInitOK`: the game proper |
| `settings.json` | deployment settings; `WebUrl` is the root of the content server's tree |

`corvix`, `corvix-pack` and `corvix-serve` are the programs of the Corvix build
(`build/release/app/corvix`, `build/release/tools/corvix-pack/corvix-pack`,
`build/release/tools/corvix-serve/corvix-serve`). From the folder that holds `@NAME@/`:

1. Build the content and the content server's tree (outside the source folder, which holds only bundles):

       corvix-pack @NAME@ @NAME@-build/content --server @NAME@-build/server

2. Develop: run the loose scripts of `lua/` on that content; edit them and run again, no packing needed:

       corvix run --content @NAME@-build/content --scripts @NAME@/lua --settings @NAME@/settings.json \
                  --data @NAME@-build/dev-data

3. Play the release road: serve the server tree at `WebUrl` (any static web server will do, for example
   `python3 -m http.server 8080 --bind 127.0.0.1 --directory @NAME@-build/server`), then run from the
   bundles:

       corvix-serve @NAME@-build/server --port 8080 &
       corvix run --content @NAME@-build/content --settings @NAME@/settings.json --data @NAME@-build/data

The data folders keep what the runs downloaded, so each kind of run has its own. To see an update, change
the source and pack it into a second content folder with the same server tree
(`corvix-pack @NAME@ @NAME@-build/content-2 --server @NAME@-build/server`): a release run on
`@NAME@-build/content` then downloads what changed.
)"},
    {"settings.json", R"({
  "WebUrl": "http://127.0.0.1:8080/",
  "SocketAddress": "127.0.0.1",
  "SocketPort": 9871,
  "TraceServer": ""
}
)"},
    {"pack.json", R"({"assetVersion": "1.0.0", "configVersion": "1", "sceneVersion": "1"}
)"},
    {"Hello/bundle.json", "{}\n"},
    {"Hello/Hello.template.json", R"({"version": 1,
 "root": {"name": "Hello", "id": "root", "layer": "UI",
          "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          "components": [],
          "children": [{"name": "Greeting", "layer": "UI", "rect": {"sizeDelta": [600, 80]},
                        "components": [{"class": "UI.Text",
                                        "fields": {"text": @JSON_GREETING@, "fontSize": 40,
                                                   "alignment": "MiddleCenter"}}],
                        "children": []}]}}
)"},
    {"lua/Main.lua",
     R"(-- The entry point: the host runs this file and calls Main once the script bundles are loaded; then it
-- runs Logic/PGame and calls PGame.Start.
function Main()
    print("Main: the scripts of " .. @LUA_NAME@ .. " are loaded")
end
)"},
    {"lua/Logic/PGame.lua",
     R"(-- Before the game proper: compare the content with the content server's lists (WebUrl in the settings),
-- download what differs, then start the game. The host reports every step to PGame.OnEvent.
PGame = {}

local gameManager
local started = false

-- With reload, the script bundles and the manifest are loaded again: downloads may have replaced them.
local function StartGame(reload)
    if started then return end
    started = true
    gameManager:StartGame(reload)
end

local handlers = {}

function handlers.UpdateReady(list)
    print(string.format("PGame: %d files to download", #list))
    gameManager:UpdateResource(list, 0, "")
end

function handlers.UpdateNotRequired(list)
    -- A list the server does not have comes with its name; the empty name ends the verification.
    if list ~= "" then return end
    print("PGame: the content is up to date")
    StartGame(false)
end

function handlers.UpdateProgress(position, count, entry)
    print(string.format("PGame: %d/%d %s", position, count, tostring(entry)))
end

function handlers.UpdateFinish()
    print("PGame: every file is in place")
    StartGame(true)
end

function handlers.UpdateFail(entry, err)
    -- Without an entry a list could not be fetched (no server, say); the content at hand is played.
    if started then return end
    print("PGame: the update failed (" .. tostring(err) .. "); playing the content at hand")
    StartGame(not IsGone(entry))
end

function PGame.Start()
    gameManager = Corvix.LuaHelper.GetGameManager()
    print("PGame.Start: verifying the content against " .. Corvix.AppConst.WebUrl)
    gameManager:VerifyResource()
end

function PGame.OnEvent(name, ...)
    local handler = handlers[name]
    if handler then handler(...) end
end
)"},
    {"lua/Logic/Game.lua",
     R"(-- The game proper: the host runs this file and calls Game.OnInitOK once the content is up to date.
Game = {}

function Game.OnInitOK()
    print("Game.OnInitOK: " .. @LUA_NAME@ .. " is running")
    -- Assets come from the content's bundles: the template Hello of the bundle folder Hello.
    Corvix.LuaHelper.GetResManager():LoadUIPrefab("Hello", "Hello", function(template)
        print("Game: loaded " .. tostring(template))
    end)
end
)"},
};

// Replaces each occurrence of "from", which must not be empty: an empty one would match without
// end. With "demo" for "@NAME@", the text "@NAME@/@NAME@" becomes "demo/@NAME@", the search
// resumes at index 4, behind the inserted text, and the result is "demo/demo".
std::string Replace(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The name as a Lua string literal: quotes and backslashes escaped, control characters dropped.
std::string LuaString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The backslash goes in ahead of the character it escapes: a folder named a"b comes out as
        // "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        // The cast keeps the bytes of UTF-8 names: where char is signed, those from 0x80 up are
        // negative and would fail the comparison.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

std::string Fill(std::string_view text, const std::string& name) {
    std::string out = Replace(std::string(text), "@LUA_NAME@", LuaString(name));
    // dump() adds the quotes and the escapes JSON requires, so the folder demo yields "Hello from
    // demo" with its quotes, ready to stand as a field value.
    out = Replace(std::move(out), "@JSON_GREETING@", nlohmann::json("Hello from " + name).dump());
    // This mark does not match inside "@LUA_NAME@", where an underscore and not an @ stands before
    // NAME.
    return Replace(std::move(out), "@NAME@", name);
}

std::optional<std::string> WriteFile(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes buffered text out now, so a failed write, such as one on a full disk, shows
    // here and is not lost in the destructor. A stream that never opened fails the same test.
    if (!out.flush()) return file.string() + ": cannot be written: " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteNewGame(const fs::path& given) {
    // Normalizing works on the text alone and resolves no symbolic links. It also makes "."
    // usable: in /work/demo it becomes /work/demo/, whose file name is empty, so the parent path
    // /work/demo is taken and the game is named demo.
    const fs::path folder = fs::absolute(given).lexically_normal();
    // "games/" names the folder "games" too.
    const fs::path target = folder.has_filename() ? folder : folder.parent_path();
    std::error_code ec;
    // A target that does not exist and an empty folder both pass.
    if (fs::exists(target, ec)) {
        if (!fs::is_directory(target, ec)) return target.string() + ": exists and is not a folder";
        if (!fs::is_empty(target, ec))
            return target.string() + ": the folder is not empty; nothing was written";
    }
    // Makes the parents only; the target itself comes from the rename.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return target.parent_path().string() + ": cannot create the folder: " + ec.message();
    // The scratch folder shares the target's parent because a rename cannot cross file systems.
    // The process id keeps two runs apart: /work/demo gets, say, /work/demo.new-4711.
    const fs::path scratch = target.string() + ".new-" + std::to_string(::getpid());
    fs::remove_all(scratch, ec);
    // Taken from the target, since the texts must carry the final name and not that of the scratch
    // folder.
    const std::string name = target.filename().string();
    for (const GameFile& file : kFiles) {
        if (auto error = WriteFile(scratch / file.path, Fill(file.text, name))) {
            fs::remove_all(scratch, ec);
            return error;
        }
    }
    // An empty folder of that name is replaced in the same step.
    fs::rename(scratch, target, ec);
    // The rename replaces a folder only if it is empty, so content that arrived after the check
    // above makes it fail and is not overwritten.
    if (ec) {
        // Read before the cleanup, which puts its own result into ec.
        const std::string reason = ec.message();
        fs::remove_all(scratch, ec);
        return target.string() + ": cannot be created: " + reason;
    }
    return std::nullopt;
}

}  // namespace Corvix::app
