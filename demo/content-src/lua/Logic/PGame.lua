-- Before the game proper: verify the resources against the content server, download what differs (printing
-- every event as it comes), then start the game.
PGame = {}

local gameManager
local started = false
local screen  -- the update screen, once placed
local snapped = false

-- The update screen's texts and bar; nothing until it is placed.
local function show(status, file, done, total)
    if not screen then return end
    local function set(path, text)
        if text then screen:FindChild(path):GetComponent("UI.Text").text = text end
    end
    set("Card/Status", status)
    set("Card/File", file)
    if done and total and total > 0 then
        set("Card/Bytes", string.format("%.1f of %.1f KB", done / 1024, total / 1024))
        screen:FindChild("Card/Progress"):GetComponent("ProgressBar").Value = done / total
        if not snapped and done < total then
            snapped = true
            require("Bingo.Config").Snapshot("update")
        end
    end
end

local function StartGame(reload)
    if started then return end
    started = true
    gameManager:StartGame(reload)
end

local handlers = {}

function handlers.UpdateReady(list)
    print(string.format("PGame: UpdateReady, %d files to download", #list))
    show(string.format("Downloading %d files", #list), "")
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
    show(nil, string.format("%s (%s)", file, size))
end

function handlers.UpdateDownBytes(done, total)
    print(string.format("PGame: UpdateDownBytes %d of %d", done, total))
    show(nil, nil, done, total)
end

function handlers.UpdateProgress(position, count, entry)
    print(string.format("PGame: UpdateProgress %d/%d %s", position, count, entry.FileName))
    show(string.format("Downloaded %d of %d files", position, count))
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
    Corvix.LuaHelper.GetPanelManager():CreatePanel("Download", nil, {}, function(panel)
        screen = panel
        local bar = panel:FindChild("Card/Progress"):GetComponent("ProgressBar")
        bar.FillArea = panel:FindChild("Card/Progress"):GetComponent("UI.UiElement")
        bar.Bar = panel:FindChild("Card/Progress/Bar"):GetComponent("UI.Image")
        bar.m_rtBar = panel:FindChild("Card/Progress/Bar"):GetComponent("UI.UiElement")  -- taken at creation
        bar.Value = 0
    end)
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
