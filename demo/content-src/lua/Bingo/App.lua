-- The game proper: login, lobby, settings, the bingo card with its chat, and the winner's scratch card.
-- Screens are panels; the game server's events and the reward API's answers reach one listener.
local cjson = require "cjson.safe"
local Config = require "Bingo.Config"
local Ui = require "Bingo.Ui"

local App = {
  screen = "", -- "login", "lobby", "card", "scratch"
  panels = {},
  coins = 0,
  halls = {}, -- the lobby's list: {name, players, minPlayers, prize}
  hall = nil, -- the hall played in: {name, round, card = {25 numbers}, called = {n -> true}, count, marked = {cell -> true}}
  result = nil, -- "won" or "lost" once the round is over
  apiBase = nil,
  log = {},
}

local net, panels

local function say(text)
  print("Bingo: " .. text)
end

local function params(fields)
  local p = Realtime.Params()
  for key, value in pairs(fields) do
    if type(value) == "number" then p:PutInt(key, value) else p:PutText(key, tostring(value)) end
  end
  return p
end

-- Opens the panel (closing the one shown before) and calls ready(panel) once it is placed.
local function show(name, screen, ready)
  for open in pairs(App.panels) do
    if open ~= "Settings" then
      panels:ClosePanel(open)
      App.panels[open] = nil
    end
  end
  App.screen = ""
  panels:CreatePanel(name, nil, {}, function(panel)
    App.panels[name] = panel
    ready(panel)
    App.screen = screen
  end)
end

local function setCoins(panel)
  Ui.SetText(panel, "Header/Coins", string.format("%d", App.coins))
end

-- --- the lobby

local function fillRow(go, index)
  local hall = App.halls[index + 1]
  if not hall then return end
  App.rowHall[go] = hall.name
  Ui.SetText(go, "Name", hall.name)
  local need = hall.minPlayers > 1 and string.format(" · needs %d", hall.minPlayers) or ""
  Ui.SetText(go, "Players", string.format("%d playing%s · prize %d", hall.players, need, hall.prize))
  Ui.SetText(go, "Ball/Number", "<b>" .. (index + 1) .. "</b>")
end

function App.ShowHalls()
  local panel = App.panels.Lobby
  if not panel or #App.halls == 0 then return end
  local list = App.roomList
  for i, _ in ipairs(App.halls) do list:AddListElt("row", i == 1, i == #App.halls) end
  for i = 0, list.RecurCount - 1 do list:RecurItem(i):ExeUpdate() end
  Ui.SetText(panel, "Footer/Hint", string.format("%d halls: pick one to play", #App.halls))
  App.lobbyReady = true
end

local function openLobby()
  App.lobbyReady = false
  show("Lobby", "lobby", function(panel)
    setCoins(panel)
    Ui.SetText(panel, "Who", "Playing as " .. Config.name)
    local rooms = Ui.Find(panel, "Rooms")
    local list = rooms:GetComponent("RecurWrapScroll")
    list.viewport = rooms:GetComponent("UI.UiElement")
    list.content = Ui.Find(panel, "Rooms/Content"):GetComponent("UI.UiElement")
    local row = Ui.Find(panel, "Rooms/RoomRow")
    list:AddRecurElt(row, "row", true)
    App.roomList, App.rowHall = list, {}
    for i = 0, list.RecurCount - 1 do
      local item = list:RecurItem(i)
      -- A clone leaves a button's colours (properties, not fields) behind: they come from the template.
      Ui.CopyButtonColours(Ui.Find(row, "Join"), Ui.Find(item.owner, "Join"))
      item:SetUpdateFunc(fillRow)
      Ui.OnClick(panel, "Join", function(button) App.Join(App.rowHall[button.parent]) end, item.owner)
    end
    Ui.OnClick(panel, "SettingsButton", App.OpenSettings)
    net:GetRoomVariable({ "rooms" })
  end)
end

function App.Join(name)
  if not name then return end
  say("joining " .. name)
  net:SendExMessage("join", params({ room = name }), false)
end

-- --- settings: music and effects are the sound manager's stored switches

local SWITCHES = { Music = "Corvix_BackSound", Effects = "Corvix_SoundEffect" }

local ON, OFF = { r = 0.3, g = 0.75, b = 0.4 }, { r = 0.55, g = 0.57, b = 0.65 }

local function showSwitch(panel, name)
  local on = Engine.KeyValueStore.GetInt(SWITCHES[name], 1) == 1
  Ui.SetText(panel, name .. "/Toggle/Label", on and "On" or "Off")
  local button = Ui.Find(panel, name .. "/Toggle"):GetComponent("UI.PushButton")
  button.normalColor = on and ON or OFF
  button.highlightedColor = on and ON or OFF
  button.owner:GetComponent("UI.Image").color = on and ON or OFF
end

function App.OpenSettings()
  if App.panels.Settings then return end
  panels:CreatePanel("Settings", nil, {}, function(panel)
    App.panels.Settings = panel
    for name, key in pairs(SWITCHES) do
      showSwitch(panel, name)
      Ui.OnClick(panel, name .. "/Toggle", function()
        local on = Engine.KeyValueStore.GetInt(key, 1) == 1
        Engine.KeyValueStore.SetInt(key, on and 0 or 1)
        showSwitch(panel, name)
        if name == "Music" then Ui.Music() else Ui.Play("mark") end
        say(string.format("%s switched %s", name, on and "off" or "on"))
      end)
    end
    Ui.OnClick(panel, "Close", function()
      panels:ClosePanel("Settings")
      App.panels.Settings = nil
    end)
  end)
end

-- --- the card

-- Whether the marked cells hold a full row, column or diagonal (what the server checks too).
function App.HasLine()
  local marked = App.hall and App.hall.marked or {}
  local function line(a, step)
    for k = 0, 4 do
      if not marked[a + k * step] then return false end
    end
    return true
  end
  for i = 0, 4 do
    if line(i * 5 + 1, 1) or line(i + 1, 5) then return true end
  end
  return line(1, 6) or line(5, 4)
end

local function status(text)
  if App.panels.Card then Ui.SetText(App.panels.Card, "Header/Status", text) end
end

local function tapCell(i)
  local hall = App.hall
  if not hall or App.result then return end
  local n = hall.card[i]
  if n ~= 0 and not hall.called[n] then
    status(string.format("%d has not been called yet", n))
    return
  end
  if hall.marked[i] then return end
  hall.marked[i] = true
  local cell = Ui.Find(App.panels.Card, "Grid/Cell" .. i)
  local dab = Ui.Find(cell, "Dab")
  dab:SetActive(true)
  Ui.Pop(dab)
  Ui.Play("mark")
  say("marked " .. (n == 0 and "the free centre" or tostring(n)))
end

-- Players' texts lose their angle brackets, so nobody's line can carry tags into the others' screens;
-- ":name:" becomes that emoji.
local function plain(text)
  return (tostring(text):gsub("[<>]", ""))
end

local function emojiLine(text)
  return (plain(text):gsub(":(%a+):", "<quad name=%1 size=34>"))
end

function App.AddChat(who, text)
  table.insert(App.log, string.format("<b>%s</b>: %s", plain(who), emojiLine(text)))
  while #App.log > 4 do table.remove(App.log, 1) end
  if App.panels.Card then
    Ui.Find(App.panels.Card, "Chat/Lines"):GetComponent("UI.Text").text = table.concat(App.log, "\n")
  end
end

local CHAT = { Luck = ":luck: Good luck everyone!", Wave = ":smile: Hello!", Love = ":Love: Love this hall",
               Cool = ":cool: Nearly there..." }

local function openCard(joined)
  App.hall = { name = joined.room, round = joined.round, card = joined.card, called = {}, count = 0,
               marked = { [13] = true } }
  for _, n in ipairs(joined.called) do App.hall.called[n] = true end
  App.hall.count = #joined.called
  App.result = nil
  show("Card", "card", function(panel)
    Ui.SetText(panel, "Header/Room", joined.room)
    status(joined.minPlayers > 1 and string.format("waiting for %d players", joined.minPlayers) or
           "the first number is coming")
    for i = 1, 25 do
      local n = joined.card[i]
      Ui.SetText(panel, "Grid/Cell" .. i .. "/Label", n == 0 and "FREE" or tostring(n))
      Ui.Find(panel, "Grid/Cell" .. i .. "/Dab"):SetActive(i == 13)
      Ui.OnClick(panel, "Grid/Cell" .. i, function() tapCell(i) end)
    end
    Ui.OnClick(panel, "Bingo", App.Claim)
    Ui.OnClick(panel, "Leave", App.Leave)
    for name, line in pairs(CHAT) do
      Ui.OnClick(panel, "Chat/" .. name, function() net:SendRoomChatMessage(line, nil) end)
    end
    App.AddChat("Hall", ":Bingo: Welcome to " .. joined.room)
  end)
end

function App.Claim()
  local hall = App.hall
  if not hall or App.result then return end
  local cells = {}
  for i = 1, 25 do
    if hall.marked[i] then cells[#cells + 1] = i end
  end
  say("claimed bingo with " .. #cells .. " marked cells")
  net:SendExMessage("bingo", params({ round = hall.round, marked = table.concat(cells, ",") }), true)
end

function App.Leave()
  net:SendExMessage("leave", nil, false)
end

local function numberCalled(n, count)
  local hall = App.hall
  if not hall or hall.called[n] then return end
  hall.called[n] = true
  hall.count = count
  say(string.format("number %d called (%d so far)", n, count))
  local panel = App.panels.Card
  if not panel then return end
  local letter = string.sub("BINGO", math.floor((n - 1) / 15) + 1, math.floor((n - 1) / 15) + 1)
  Ui.SetText(panel, "Header/Ball/Number", string.format("<b>%s%d</b>", letter, n))
  Ui.Pop(Ui.Find(panel, "Header/Ball"))
  status(string.format("%d numbers called", count))
  Ui.Play("call")
end

-- --- the reward and the scratch card

local REWARD_KEY = "reward"

local function askReward(ticket)
  if not App.apiBase then
    say("no reward API address: the reward waits")
    return
  end
  net:RequestAPI(App.apiBase, REWARD_KEY, "", ticket, {}, 1)
end

local function openScratch(coins)
  show("Scratch", "scratch", function(panel)
    Ui.SetText(panel, "Reward", string.format("You won %d coins", coins))
    local bonus = 10 * math.random(1, 9)
    Ui.SetText(panel, "Ticket/Prize", string.format("<b>+%d bonus</b>", bonus))
    local receiver = Ui.Find(panel, "Ticket/Cover"):GetComponent("ScratchReceiver")
    local scratcher = Ui.Find(panel, "Ticket/Scratcher"):GetComponent("ScreenScratcher")
    scratcher.receivers = { receiver }
    receiver:SetStartFunc(function() Ui.Play("scratch") end)
    receiver:SetTrigger(function()
      receiver:ClearAll()
      Ui.Pop(Ui.Find(panel, "Ticket/Prize"))
      App.coins = App.coins + bonus
      Ui.SetText(panel, "Bonus", string.format("Bonus: %d coins!", bonus))
      Ui.Play("win")
      App.scratched = bonus
      say(string.format("scratch card opened: bonus %d coins", bonus))
    end)
    Ui.OnClick(panel, "Collect", function() App.Leave() end)
    App.scratchReceiver = receiver
  end)
end

local handlers = {}

function handlers.connection(data)
  if type(data) == "table" and data.errorcode and data.errorcode ~= "-10086" then
    say("cannot reach the game server: " .. tostring(data.errormsg))
    return
  end
  say("connected; logging in as " .. Config.name)
  net:RequestLogin(Config.name, "", nil)
end

function handlers.connectionLost(data)
  say("the game server connection was lost: " .. tostring(data and data.reason))
  if App.screen == "login" then Ui.SetText(App.panels.Login, "Status", "No game server: try again") end
end

function handlers.login()
  say("logged in as " .. Config.name)
end

function handlers.loginError(data)
  say("the login was refused: " .. tostring(data and data.errormsg))
end

function handlers.roomJoin(data)
  if data.roomId == "Lobby" then openLobby() end
end

function handlers.roomVariablesUpdate(vars)
  if vars.rooms then
    local list = cjson.decode(vars.rooms)
    if type(list) == "table" then
      App.halls = list
      App.ShowHalls()
    end
  end
  if App.hall then
    -- The whole list every time: updates that arrive together all read the room's latest values.
    if vars.called and vars.called ~= "" then
      local count = 0
      for n in vars.called:gmatch("%d+") do
        count = count + 1
        numberCalled(tonumber(n), count)
      end
    end
    if vars.state == "playing" then status("the numbers are coming") end
    if vars.state == "over" and (vars.winner or "") == "" and not App.result then
      App.result = "lost"
      say("the round ended without a winner")
      status("nobody called bingo this time")
    end
  end
end

function handlers.public_message(m)
  App.AddChat(m.userid, m.msg)
end

function handlers.join(bytes)
  local joined = cjson.decode(bytes)
  if type(joined) ~= "table" then return end
  if not joined.ok then
    say("cannot join: " .. tostring(joined.reason))
    if App.panels.Lobby then Ui.SetText(App.panels.Lobby, "Footer/Hint", joined.reason) end
    return
  end
  say(string.format("joined %s, round %d", joined.room, joined.round))
  openCard(joined)
end

function handlers.leave()
  App.hall = nil
end

function handlers.bingo(bytes)
  local claim = cjson.decode(bytes)
  if type(claim) ~= "table" then return end
  if not claim.ok then
    say("the claim was refused: " .. tostring(claim.reason))
    status(claim.reason)
    return
  end
  say(string.format("the server confirmed the bingo after %d calls", claim.calls))
  App.result = "won"
  Ui.Play("win")
  askReward(claim.ticket)
end

function handlers.roundOver(bytes)
  local over = cjson.decode(bytes)
  if type(over) ~= "table" or not App.hall then return end
  say(string.format("%s won round %d", over.winner, over.round))
  if over.winner ~= Config.name then
    App.result = "lost"
    status(over.winner .. " called bingo first")
    App.AddChat("Hall", ":cry: " .. over.winner .. " won this round")
  end
end

handlers[REWARD_KEY] = function(answer)
  local paid = cjson.decode(answer.content or "")
  if answer.errorcode or type(paid) ~= "table" or not paid.ok then
    say("the reward was refused: " .. tostring(paid and paid.reason or answer.errorcode))
    return
  end
  App.coins = paid.balance
  say(string.format("reward received: %d coins (balance %d)", paid.coins, paid.balance))
  openScratch(paid.coins)
end

local function listener(name, ...)
  local handler = handlers[name]
  if handler then
    local ok, err = pcall(handler, ...)
    if not ok then say("the " .. tostring(name) .. " event failed: " .. tostring(err)) end
  end
end

-- The reward API's address comes from the server configuration document at configWebUrl.
local function readServerConfig()
  local url = Corvix.AppConst.ConfigWebUrl
  if url == "" then return end
  local request = Web.WebRequest.Get(url)
  request:SetTimeout(10)
  request:Send()
  Routine.Start(function()
    while not request.isDone do Routine.NextFrame() end
    local doc = request.error == "" and cjson.decode(request.text)
    if type(doc) == "table" and type(doc.api) == "string" then
      App.apiBase = url:gsub("[^/]*$", "") .. doc.api  -- the API lives beside the document
    else
      say("no server configuration at " .. url .. ": " .. request.error)
    end
    request:Dispose()
  end)
end

function App.Start(version)
  net, panels = Corvix.LuaHelper.GetNetManager(), Corvix.LuaHelper.GetPanelManager()
  math.randomseed(os and os.time() or Engine.Time.frameCount)
  net:RegisterRcvListener(listener)
  readServerConfig()
  Ui.LoadSounds(Ui.Music)
  panels:ClosePanel("Download")
  show("Login", "login", function(panel)
    Ui.SetText(panel, "Form/Name/Text", Config.name)
    Ui.SetText(panel, "Status", string.format("content version %d", version))
    Ui.OnClick(panel, "Form/Play", function()
      Ui.SetText(panel, "Status", "Connecting to " .. Corvix.AppConst.SocketAddress)
      net:ConnectedToServer()
    end)
  end)
  if Config.autoplay then require("Bingo.Player").Start(App) end
end

return App
