-- Before the game proper: verify the resources against the content server, download what differs (printing
-- every event as it comes), then start the game.
PGame = {}

local gameManager
local started = false

local function StartGame(reload)
    if started then return end
    started = true
    gameManager:StartGame(reload)
end

local handlers = {}

function handlers.UpdateReady(list)
    print(string.format("PGame: UpdateReady, %d files to download", #list))
    for _, entry in ipairs(list) do
        print(string.format("PGame:   %s (%d bytes)", entry.FileName, entry.FileSize))
    end
    gameManager:UpdateResource(list, 0, "")
end

function handlers.UpdateNotRequired(name)
    if name ~= "" then
        -- One list the server does not have; the verification goes on with the next one.
        print("PGame: UpdateNotRequired for " .. name)
        return
    end
    print("PGame: UpdateNotRequired, the resources are up to date")
    StartGame(false)
end

function handlers.UpdateDownload(_, file, size)
    print(string.format("PGame: UpdateDownload %s (%s)", file, size))
end

function handlers.UpdateDownBytes(done, total)
    print(string.format("PGame: UpdateDownBytes %d of %d", done, total))
end

function handlers.UpdateProgress(position, count, entry)
    print(string.format("PGame: UpdateProgress %d/%d %s", position, count, entry.FileName))
end

function handlers.UpdateFinish()
    print("PGame: UpdateFinish, every file is in place")
    -- Downloaded script bundles and manifest replace the loaded ones.
    StartGame(true)
end

function handlers.OnResVerify(_, list)
    print(string.format("PGame: OnResVerify, %d files differ so far", #list))
end

function handlers.UpdateFail(entry, err)
    local listFailed = IsGone(entry)
    local what = listFailed and "a file list" or entry.FileName
    print(string.format("PGame: UpdateFail for %s: %s; playing the content at hand", what, tostring(err)))
    -- Files fetched before a failed download may include script bundles: reload those.
    StartGame(not listFailed)
end

function PGame.Start()
    gameManager = Corvix.LuaHelper.GetGameManager()
    -- The update screen stays until the game proper starts.
    Corvix.LuaHelper.GetPanelManager():CreatePanel("Download", nil, {})
    print("PGame.Start: verifying the resources against " .. Corvix.AppConst.WebUrl)
    gameManager:VerifyResource()
end

function PGame.OnEvent(name, ...)
    local handler = handlers[name]
    if handler then
        handler(...)
    else
        print("PGame: " .. tostring(name))
    end
end
