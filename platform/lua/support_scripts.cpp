// The binding's own Lua scripts, embedded so that file mode and bundle mode load them alike.

#include "platform/lua/state.h"

namespace platform::lua {

namespace {

// Raise walks a snapshot, so handlers may add or remove entries while it runs. With A, B, C
// registered, if A removes B, the list shrinks to A, C, but the snapshot still has three slots: B
// is skipped because its live flag is false, and C still runs. An entry added meanwhile, even the
// same pair again, is a new record that waits for the next raise. Passing e.obj through xpcall
// relies on LuaJIT, since plain Lua 5.1 drops extra arguments.
constexpr std::string_view kFrameEvents = R"lua(
-- FrameEvents.Update, .LateUpdate and .FixedUpdate: lists of (function, table) pairs that the host's
-- frame driver raises once per frame (the fixed one once per fixed step). Handlers read the step from
-- Engine.Time; the raise passes them nothing but their table.
local Event = {}
Event.__index = Event

local function NewEvent(name)
  return setmetatable({ name = name, entries = {}, raising = false }, Event)
end

-- Adds fn to be called as fn(obj), or fn() when obj is nil. The same pair may be added twice.
function Event:Add(fn, obj)
  if type(fn) ~= "function" then error(self.name .. ":Add expects a function", 2) end
  local entries = self.entries
  entries[#entries + 1] = { fn = fn, obj = obj, live = true }
end

-- Removes one entry of the pair (the earliest); answers whether there was one.
function Event:Remove(fn, obj)
  local entries = self.entries
  for i = 1, #entries do
    local e = entries[i]
    if e.fn == fn and e.obj == obj then
      e.live = false
      table.remove(entries, i)
      return true
    end
  end
  return false
end

function Event:Count() return #self.entries end

-- Calls every entry present when the raise began (entries removed meanwhile are skipped). A failing
-- handler does not stop the others; the first failure is raised after all of them ran.
function Event:Raise()
  local entries = self.entries
  local n = #entries
  if n == 0 then return end
  local snapshot = {}
  for i = 1, n do snapshot[i] = entries[i] end
  local firstError
  for i = 1, n do
    local e = snapshot[i]
    if e.live then
      local ok, err
      if e.obj ~= nil then
        ok, err = xpcall(e.fn, debug.traceback, e.obj)
      else
        ok, err = xpcall(e.fn, debug.traceback)
      end
      if not ok and firstError == nil then firstError = err end
    end
  end
  if firstError ~= nil then error(self.name .. ": " .. tostring(firstError), 0) end
end

FrameEvents = {
  Update = NewEvent("FrameEvents.Update"),
  LateUpdate = NewEvent("FrameEvents.LateUpdate"),
  FixedUpdate = NewEvent("FrameEvents.FixedUpdate"),
}
return FrameEvents
)lua";

// Wait hands native.wait a callback before it yields, so that callback must run later: resuming a
// coroutine that is still running fails, and Resume raises that as an error. Stop only sets a
// mark. A pending wait still fires, and Resume then returns at once; a coroutine that stops itself
// runs on to its next wait. The weak keys let a stopped coroutine be collected.
constexpr std::string_view kRoutine = R"lua(
-- Routine: Lua coroutines that wait on the host's frame loop.
local native = require "corvix.routine.native"
local stopped = setmetatable({}, { __mode = "k" })

Routine = {}

local function Resume(co, ...)
  if stopped[co] or coroutine.status(co) == "dead" then return end
  local ok, err = coroutine.resume(co, ...)
  if not ok then error(debug.traceback(co, tostring(err)), 0) end
end

local function Wait(kind, seconds)
  local co = coroutine.running()
  if co == nil then error("Routine waits must run inside a coroutine (Routine.Start)", 3) end
  native.wait(kind, seconds, function() Resume(co) end)
  return coroutine.yield()
end

-- Runs fn(...) as a coroutine at once, up to its first wait; answers the coroutine.
function Routine.Start(fn, ...)
  local co = coroutine.create(fn)
  Resume(co, ...)
  return co
end

-- The coroutine is not resumed again.
function Routine.Stop(co) stopped[co] = true end

-- Waits for at least t seconds of game time (0: one frame).
function Routine.Seconds(t) return Wait(0, t or 0) end
-- Waits for the next frame.
function Routine.NextFrame() return Wait(1, 0) end
-- Waits for the end of the current frame.
function Routine.EndOfFrame() return Wait(2, 0) end

return Routine
)lua";

// Start() runs these in row order and gives up at the first failure. Names use slashes because the
// module loader turns dots into slashes before comparing: require "corvix.routine" looks for
// "corvix/routine".
constexpr SupportScript kScripts[] = {
    {"corvix/frame_events", kFrameEvents},
    {"corvix/routine", kRoutine},
};

}  // namespace

// The span and the views inside it point at static data, so callers may keep them without copying.
std::span<const SupportScript> SupportScripts() {
    return kScripts;
}

}  // namespace platform::lua
