-- The demo's bingo rooms, as an extension of the reference game server.
--
-- Rooms of group 2 are bingo halls; their configured variables say how many players start a round
-- ("minPlayers"), how often a number is called ("callEvery", seconds) and the winner's "prize". A player
-- joins a hall with the zone command "join" and is dealt a card ("leave" goes back to the lobby); once enough players hold cards the server
-- calls numbers into the hall's room variables ("called", "last") on a timer. "bingo" (a room command)
-- claims a win with the cells the player marked: the server checks them against the card it dealt and the
-- numbers it called. The first good claim ends the round and earns a reward ticket signed with the
-- server's key, which the reward API checks before it pays. The lobby's variable "rooms" lists the halls
-- with their player counts.

local HALL_GROUP = 2
local LOBBY = "Lobby"
local RESTART_SECONDS = 3

math.randomseed(os.time())

-- JSON for the payloads: the client decodes them with cjson.
local function json(value)
  local kind = type(value)
  if kind == "number" then
    return value == math.floor(value) and string.format("%d", value) or string.format("%.14g", value)
  elseif kind == "boolean" then
    return tostring(value)
  elseif kind == "string" then
    return '"' .. value:gsub('[%c"\\]', function(c) return string.format("\\u%04x", c:byte()) end) .. '"'
  elseif kind == "table" then
    local parts = {}
    if #value > 0 or next(value) == nil then
      for i = 1, #value do parts[i] = json(value[i]) end
      return "[" .. table.concat(parts, ",") .. "]"
    end
    local keys = {}
    for k in pairs(value) do keys[#keys + 1] = k end
    table.sort(keys)
    for i, k in ipairs(keys) do parts[i] = json(tostring(k)) .. ":" .. json(value[k]) end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  return "null"
end

local function answer(value)
  return { m = server.bytes(json(value)) }
end

-- name -> {config = vars, round = n, state = "waiting" | "playing" | "over", cards = {user -> card},
--          called = {numbers in order}, isCalled = {number -> true}, timer = id}
local halls = {}
local hallOrder = {}
for _, room in ipairs(server.rooms()) do
  if room.group == HALL_GROUP then
    halls[room.name] = { name = room.name, config = room.vars, round = 0, state = "waiting", cards = {},
                         called = {}, isCalled = {} }
    hallOrder[#hallOrder + 1] = room.name
  end
end

-- A card: 25 numbers, row by row; column c holds numbers 15c+1 .. 15c+15; the centre (0) is free.
local function deal()
  local card = {}
  for column = 0, 4 do
    local pool = {}
    for n = column * 15 + 1, column * 15 + 15 do pool[#pool + 1] = n end
    for row = 0, 4 do
      local pick = math.random(#pool)
      card[row * 5 + column + 1] = table.remove(pool, pick)
    end
  end
  card[13] = 0
  return card
end

local LINES = {}
for i = 0, 4 do
  LINES[#LINES + 1] = { i * 5 + 1, i * 5 + 2, i * 5 + 3, i * 5 + 4, i * 5 + 5 }
  LINES[#LINES + 1] = { i + 1, i + 6, i + 11, i + 16, i + 21 }
end
LINES[#LINES + 1] = { 1, 7, 13, 19, 25 }
LINES[#LINES + 1] = { 5, 9, 13, 17, 21 }

-- Whether the marked cells (card positions 1 to 25, as a text "3,8,13") hold a line whose every number
-- was called.
local function hasBingo(hall, card, marked)
  local good = {}
  for cell in marked:gmatch("%d+") do
    cell = tonumber(cell)
    local n = card[cell]
    if n == 0 or (n and hall.isCalled[n]) then good[cell] = true end
  end
  for _, line in ipairs(LINES) do
    local full = true
    for _, cell in ipairs(line) do full = full and (good[cell] or false) end
    if full then return true end
  end
  return false
end

local function playerCount(name)
  local users = server.room_users(name)
  return users and #users or 0
end

local function publish(hall, vars)
  server.set_room_vars(hall.name, vars)
end

local function finish(hall, winner)
  if hall.timer then server.cancel(hall.timer) end
  hall.timer = nil
  hall.state = "over"
  hall.cards = {}
  publish(hall, { state = "over", winner = winner or "" })
  -- A new round waits for players to join again.
  server.after(RESTART_SECONDS, function()
    if hall.state == "over" then
      hall.state = "waiting"
      publish(hall, { state = "waiting" })
    end
  end)
end

local function callNumber(hall)
  if #hall.called >= 75 then return finish(hall, nil) end
  local n
  repeat n = math.random(75) until not hall.isCalled[n]
  hall.isCalled[n] = true
  hall.called[#hall.called + 1] = n
  publish(hall, { called = table.concat(hall.called, ","), last = n })
end

local function startRound(hall)
  hall.state = "playing"
  hall.timer = server.every(hall.config.callEvery or 1.5, function() callNumber(hall) end)
  publish(hall, { state = "playing" })
end

local function holders(hall)
  local count = 0
  local present = {}
  for _, user in ipairs(server.room_users(hall.name) or {}) do present[user] = true end
  for user in pairs(hall.cards) do
    if present[user] then count = count + 1 else hall.cards[user] = nil end
  end
  return count
end

server.on("join", function(req)
  local hall = halls[req.params.room or ""]
  if not hall then return answer({ ok = false, reason = "no such room" }) end
  if not server.join_room(req.user.name, hall.name) then return answer({ ok = false, reason = "the room is full" }) end
  if hall.state == "over" then return answer({ ok = false, reason = "the round is ending, try again" }) end
  if hall.state == "waiting" and next(hall.cards) == nil then
    hall.round = hall.round + 1
    hall.called, hall.isCalled = {}, {}
    publish(hall, { round = hall.round, called = "", last = 0, winner = "", state = "waiting" })
  end
  local card = hall.cards[req.user.name] or deal()
  hall.cards[req.user.name] = card
  local players = playerCount(hall.name)
  publish(hall, { players = players })
  if hall.state == "waiting" and holders(hall) >= (hall.config.minPlayers or 1) then startRound(hall) end
  return answer({ ok = true, room = hall.name, round = hall.round, card = card, called = hall.called,
                  minPlayers = hall.config.minPlayers or 1, prize = hall.config.prize or 100 })
end)

-- Back to the lobby, leaving the hall (and its card) behind.
server.on("leave", function(req)
  local ok = server.join_room(req.user.name, LOBBY)
  for _, hall in pairs(halls) do hall.cards[req.user.name] = nil end
  return answer({ ok = ok })
end)

server.on("bingo", function(req)
  local hall = req.room and halls[req.room.name]
  if not hall then return answer({ ok = false, reason = "not in a bingo room" }) end
  local card = hall.cards[req.user.name]
  if hall.state ~= "playing" or req.params.round ~= hall.round then
    return answer({ ok = false, reason = "the round is over" })
  end
  if not card then return answer({ ok = false, reason = "no card in this round" }) end
  if type(req.params.marked) ~= "string" or not hasBingo(hall, card, req.params.marked) then
    return answer({ ok = false, reason = "not a bingo yet" })
  end
  local prize = hall.config.prize or 100
  local ticket = { user = req.user.name, room = hall.name, round = tostring(hall.round), coins = tostring(prize) }
  ticket.sig = server.sign(ticket.user .. "|" .. ticket.room .. "|" .. ticket.round .. "|" .. ticket.coins)
  server.broadcast(hall.name, "roundOver", answer({ winner = req.user.name, round = hall.round, prize = prize }))
  finish(hall, req.user.name)
  return answer({ ok = true, ticket = ticket, calls = #hall.called })
end)

-- The lobby's list of halls with their player counts, refreshed once a second (players also leave by
-- disconnecting, which no command reports).
local lastList = ""
server.every(1, function()
  local list = {}
  for _, name in ipairs(hallOrder) do
    local hall = halls[name]
    local players = playerCount(name)
    if players ~= hall.players then
      hall.players = players
      publish(hall, { players = players })
    end
    if players == 0 and hall.state == "playing" then finish(hall, nil) end
    list[#list + 1] = { name = name, players = players, minPlayers = hall.config.minPlayers or 1,
                        prize = hall.config.prize or 100 }
  end
  local text = json(list)
  if text ~= lastList then
    lastList = text
    server.set_room_vars(LOBBY, { rooms = text })
  end
end)
