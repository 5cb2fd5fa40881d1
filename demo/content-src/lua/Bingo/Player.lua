-- The scripted player: plays one round through the screens as a person would, by pressing their buttons
-- and scratching the card, then ends the run when asked (player.json "quit"). Every wait has a deadline in
-- real seconds (the servers keep real time, whatever the frame step); a missed one is reported and ends
-- the run.
local Config = require "Bingo.Config"
local Ui = require "Bingo.Ui"

local Player = {}

local DEADLINE = 60  -- seconds for any one step
local ROUND_DEADLINE = 240  -- a round calls at most 75 numbers, the slowest hall one every 2 s

local function say(text)
  print("Player: " .. text)
end

local function finish(code)
  if Config.quit then Engine.Application.Quit() end
  return code
end

local function waitFor(what, condition, seconds)
  local deadline = Engine.Time.realtimeSinceStartup + (seconds or DEADLINE)
  while Engine.Time.realtimeSinceStartup < deadline do
    if condition() then return true end
    Routine.NextFrame()
  end
  say("gave up waiting for " .. what)
  finish()
  error("gave up waiting for " .. what)
end

local function frames(n)
  for _ = 1, n do Routine.NextFrame() end
end

-- Finds the lobby row that shows the hall, scrolling the list to it.
local function pressJoin(app, name)
  for index, hall in ipairs(app.halls) do
    if hall.name == name then
      app.roomList:ScrollToIndex(index - 1)
      frames(2)
      for go, shown in pairs(app.rowHall) do
        if shown == name and go.activeInHierarchy then
          Ui.Press(go, "Join")
          return true
        end
      end
    end
  end
  return false
end

-- Strokes across the scratch cover, as a finger would, until the card opens.
local function scratch(app)
  local panel = app.panels.Scratch
  local cover = Ui.Find(panel, "Ticket/Cover"):GetComponent("UI.UiElement")
  local centre, rect = cover.position, cover.rect
  local strokes = 0
  while not app.scratched and strokes < 40 do
    local y = centre.y + rect.height * (0.45 - 0.9 * (strokes % 10) / 9)
    for step = 0, 20 do
      local x = centre.x + rect.width * (step / 20 - 0.5) * (strokes % 2 == 0 and 1 or -1)
      app.scratchReceiver:OnScratch({ x = x, y = y }, nil)
    end
    strokes = strokes + 1
    if strokes == 4 then Config.Snapshot("scratch") end
    Routine.NextFrame()
  end
end

local function play(app)
  waitFor("the login screen", function() return app.screen == "login" end)
  frames(2)
  Config.Snapshot("login")
  Ui.Press(app.panels.Login, "Form/Play")

  waitFor("the lobby's halls", function() return app.screen == "lobby" and app.lobbyReady end)
  frames(3)
  Config.Snapshot("lobby")

  -- The settings: music off and on again, as stored switches.
  Ui.Press(app.panels.Lobby, "SettingsButton")
  waitFor("the settings", function() return app.panels.Settings ~= nil end)
  frames(2)
  Ui.Press(app.panels.Settings, "Music/Toggle")
  frames(2)
  Config.Snapshot("settings")
  frames(2)  -- the picture is taken when the frame is drawn
  Ui.Press(app.panels.Settings, "Music/Toggle")
  Ui.Press(app.panels.Settings, "Close")
  local hall = Config.room ~= "" and Config.room or app.halls[1].name
  say("joining " .. hall)
  if not pressJoin(app, hall) then
    say("the lobby does not list " .. hall)
    return finish()
  end

  waitFor("the card", function() return app.screen == "card" end)
  frames(2)
  Ui.Press(app.panels.Card, "Chat/Luck")
  local snapped = false
  local claimedWith = 0
  waitFor("the end of the round", function()
    if app.result then return true end
    for i = 1, 25 do
      local n = app.hall.card[i]
      if not app.hall.marked[i] and app.hall.called[n] then Ui.Press(app.panels.Card, "Grid/Cell" .. i) end
    end
    if not snapped and app.hall.count >= 8 then
      snapped = true
      Config.Snapshot("card")
    end
    local marks = 0
    for _ in pairs(app.hall.marked) do marks = marks + 1 end
    if app.HasLine() and marks > claimedWith then
      claimedWith = marks
      Ui.Press(app.panels.Card, "Bingo")
    end
    return false
  end, ROUND_DEADLINE)

  if app.result == "won" then
    waitFor("the scratch card", function() return app.screen == "scratch" end)
    frames(2)
    scratch(app)
    waitFor("the scratch card to open", function() return app.scratched ~= nil end)
    frames(30)  -- the prize's pop
    Config.Snapshot("scratched")
    Ui.Press(app.panels.Scratch, "Collect")
  else
    frames(30)
    Ui.Press(app.panels.Card, "Leave")
  end
  waitFor("the lobby again", function() return app.screen == "lobby" end)
  say(string.format("the round is over: %s, %d coins", app.result, app.coins))
  frames(2)
  Config.Snapshot("end")
  finish()
end

function Player.Start(app)
  say("plays as " .. Config.name)
  Routine.Start(play, app)
end

return Player
