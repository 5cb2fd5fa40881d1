-- What this device plays as. A test bench or a QA run drops "player.json" into the data folder:
--   {"name": "ann", "autoplay": true, "room": "Daisy Hall", "snapshots": true, "quit": true}
-- autoplay hands the screens to the scripted player (Bingo/Player), snapshots writes a picture of each
-- screen, quit ends the run once the scripted round is over. Without the file a person plays.
local cjson = require "cjson.safe"

local Config = { name = "", autoplay = false, room = "", snapshots = false, quit = false }

local path = Corvix.Util.DataPath .. "player.json"
if Corvix.Util.FileExists(path) then
  local data, err = cjson.decode(Corvix.Util.GetFileText(path))
  if type(data) == "table" then
    for key, default in pairs(Config) do
      if type(data[key]) == type(default) then Config[key] = data[key] end
    end
  else
    print("Bingo: player.json is not read: " .. tostring(err))
  end
end

if Config.name == "" then
  -- A guest named after the device, as a first start on a phone would be.
  Config.name = "guest" .. string.sub(Corvix.Util.md5(Engine.Application.deviceUniqueIdentifier), 1, 6)
end

-- Writes a picture of the screen as snapshots/<name>.png when snapshots are asked for.
function Config.Snapshot(name)
  if Config.snapshots then Render.Screenshot.Capture(name) end
end

return Config
