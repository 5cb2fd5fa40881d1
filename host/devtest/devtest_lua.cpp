/*
 * Holds the Lua chunk that builds the `devtest` table over Corvix.DevTest. A gesture resolves its
 * target to a screen point, queues input through the C++ class and yields frames so that the host
 * can process it, which is why gestures need a running routine. run_file loads a test file, whose
 * test() calls merely collect functions, then starts one routine that runs them in order, so tests
 * share the scene and Lua state left by earlier ones. Each outcome is flushed as it is written,
 * and `finished` tells the C++ driver that the results file is closed.
 */
#include "host/devtest/devtest_lua.h"

namespace Corvix::devtest {

// The text must not contain the closing delimiter of this raw string. The table becomes global in
// the last statement, so an error before it leaves no `devtest`. wait_until tests before it waits:
// 60 frames allow 61 checks. drag computes each step from the start, so with delta.x 100 over 10
// frames step 3 is at start + 30 and step 10 lands exactly on the end. escape() must double
// backslashes first, or it would double those it adds for newlines and tabs. A file that fails to
// load is reported as one failed test under its stem, and still ends with "end".
const std::string_view kDevTestLua = R"lua(
-- devtest: gestures, waits and screen read-outs for headless game tests, over Corvix.DevTest.
-- Calls that wait run inside a routine (every test does); positions are screen pixels, {x = , y = }, or the
-- "/"-separated path of an element, meaning its centre (plus an optional offset).
local D = Corvix.DevTest
local devtest = {}

local function vec(x, y) return { x = x, y = y } end

-- Waits `n` frames (1 when not given).
function devtest.wait_frames(n)
  for _ = 1, n or 1 do Routine.NextFrame() end
end

-- Waits until cond() answers true, checking once per frame for at most `frames` frames (default 60);
-- raises naming `what` when the deadline passes.
function devtest.wait_until(cond, frames, what)
  frames = frames or 60
  for _ = 0, frames do
    if cond() then return end
    Routine.NextFrame()
  end
  error("deadline passed: " .. (what or "the condition") .. " did not hold within " .. frames .. " frames", 2)
end

-- Builds a template document (JSON; a name relative to the test file's folder) under the object at
-- `parent` (default: a root of the scene) and answers its root; raises when it cannot.
function devtest.spawn(file, parent)
  if devtest.folder and file:sub(1, 1) ~= "/" then file = devtest.folder .. "/" .. file end
  local root = D.Spawn(file, parent or "")
  if root == nil then error("cannot build the template " .. file .. " (the log has the reason)", 2) end
  return root
end

-- The object at a path, or nil.
function devtest.find(path) return D.Find(path) end

-- The element's screen rectangle {x, y, width, height}; raises when the path names no element.
function devtest.rect(path)
  local r = D.ScreenRect(path)
  if r == nil then error("no UI element at \"" .. tostring(path) .. "\"", 2) end
  return r
end

-- A screen point: a point as given, or an element's centre moved by `offset`.
function devtest.point(target, offset)
  local p
  if type(target) == "string" then
    local r = D.ScreenRect(target)
    if r == nil then error("no UI element at \"" .. target .. "\"", 3) end
    p = vec(r.x + r.width / 2, r.y + r.height / 2)
  elseif type(target) == "table" and type(target.x) == "number" and type(target.y) == "number" then
    p = vec(target.x, target.y)
  else
    error("a position is a {x = , y = } point or an element path, not " .. tostring(target), 3)
  end
  if offset then p = vec(p.x + offset.x, p.y + offset.y) end
  return p
end

-- The text an element shows (a text field's, else a text element's); raises when it shows none.
function devtest.text(path)
  local t = D.TextOf(path)
  if t == nil then error("no text at \"" .. tostring(path) .. "\"", 2) end
  return t
end

-- Whether a raycast at the point (default: the element's centre) hits the element or an object below it.
function devtest.hits(path, at)
  return D.Hits(path, devtest.point(at or path))
end

-- opts.mouse = button plays the gesture with that mouse button; else opts.finger (default 0) does.
local function pointer(opts)
  opts = opts or {}
  if opts.mouse then return true, opts.mouse end
  return false, opts.finger or 0
end

-- Each gesture below queues its input and waits one frame after each step, so the host sees every step.
function devtest.press(target, opts)
  local mouse, id = pointer(opts)
  D.PointerDown(mouse, id, devtest.point(target, opts and opts.offset))
  devtest.wait_frames(1)
end

function devtest.move(target, opts)
  local mouse, id = pointer(opts)
  D.PointerMove(mouse, id, devtest.point(target, opts and opts.offset))
  devtest.wait_frames(1)
end

function devtest.release(opts)
  local mouse, id = pointer(opts)
  D.PointerUp(mouse, id)
  devtest.wait_frames(1)
end

function devtest.click(target, opts)
  devtest.press(target, opts)
  devtest.release(opts)
end

-- Presses at `from`, moves by `delta` in `frames` equal steps (default 10, one per frame, so the speed is
-- delta / (frames * step)), holds still for opts.hold frames (default 0: a flick keeps its speed), releases.
function devtest.drag(from, delta, frames, opts)
  frames = frames or 10
  local mouse, id = pointer(opts)
  local start = devtest.point(from, opts and opts.offset)
  D.PointerDown(mouse, id, start)
  devtest.wait_frames(1)
  for i = 1, frames do
    D.PointerMove(mouse, id, vec(start.x + delta.x * i / frames, start.y + delta.y * i / frames))
    devtest.wait_frames(1)
  end
  devtest.wait_frames(opts and opts.hold or 0)
  D.PointerUp(mouse, id)
  devtest.wait_frames(1)
end

-- One finger's phase ("Began", "Moved", "Ended", "Canceled"). It only queues, so several fingers can
-- change in the same frame; the next wait delivers them.
function devtest.touch(finger, phase, at)
  if phase == "Began" then
    D.PointerDown(false, finger, devtest.point(at))
  elseif phase == "Moved" then
    D.PointerMove(false, finger, devtest.point(at))
  elseif phase == "Ended" then
    D.PointerUp(false, finger)
  elseif phase == "Canceled" then
    D.TouchCancel(finger)
  else
    error("a touch phase is Began, Moved, Ended or Canceled, not " .. tostring(phase), 2)
  end
end

-- Two fingers (0 and 1) on a horizontal line through `centre`, from `from` pixels apart to `to` pixels
-- apart in `frames` steps (default 10), then lifted.
function devtest.pinch(centre, from, to, frames)
  frames = frames or 10
  local c = devtest.point(centre)
  local function place(phase, distance)
    devtest.touch(0, phase, vec(c.x - distance / 2, c.y))
    devtest.touch(1, phase, vec(c.x + distance / 2, c.y))
  end
  place("Began", from)
  devtest.wait_frames(1)
  for i = 1, frames do
    place("Moved", from + (to - from) * i / frames)
    devtest.wait_frames(1)
  end
  devtest.touch(0, "Ended")
  devtest.touch(1, "Ended")
  devtest.wait_frames(1)
end

-- The mouse wheel by (dx, dy), over `at` when given.
function devtest.wheel(dx, dy, at)
  if at then D.PointerMove(true, 0, devtest.point(at)) end
  D.Wheel(vec(dx, dy))
  devtest.wait_frames(1)
end

-- Typed text, in one frame.
function devtest.type(text)
  D.Type(text)
  devtest.wait_frames(1)
end

local keys = { Backspace = "\b", Enter = "\n", Return = "\n" }
-- One key by name: "Backspace", "Enter" (or "Return").
function devtest.key(name)
  local text = keys[name]
  if text == nil then error("unknown key \"" .. tostring(name) .. "\" (Backspace, Enter)", 2) end
  devtest.type(text)
end

-- The system shows or hides the on-screen keyboard.
function devtest.keyboard(visible)
  D.SetKeyboardVisible(visible)
  devtest.wait_frames(1)
end

function devtest.orientation(name)
  if not D.SetOrientation(name) then error("unknown orientation \"" .. tostring(name) .. "\"", 2) end
  devtest.wait_frames(1)
end

-- Waits for the end of this frame and compares what it shows with the test folder's snapshots/<name>.png;
-- raises when the picture differs beyond the tolerance (opts.channel, opts.share; the defaults are
-- Corvix.DevTest.SnapshotChannelTolerance and SnapshotDifferingShare) or has no reference yet, naming the
-- new picture and the difference image written beside the reference.
function devtest.expect_snapshot(name, opts)
  if type(name) ~= "string" then error("a snapshot name is a string, not " .. tostring(name), 2) end
  opts = opts or {}
  Routine.EndOfFrame()
  local failure = D.CheckSnapshot(name, opts.channel or D.SnapshotChannelTolerance,
    opts.share or D.SnapshotDifferingShare)
  if failure ~= nil then error(failure, 2) end
end

-- The runner. A test file calls test(name, fn) for each test; a test fails by raising.
local function escape(text)
  return (tostring(text):gsub("\\", "\\\\"):gsub("\n", "\\n"):gsub("\t", "\\t"))
end

function devtest.run_file(file, results, filter)
  local out = assert(io.open(results, "w"))
  local function report(name, err)
    if err == nil then out:write("pass\t", escape(name), "\n") else
      out:write("fail\t", escape(name), "\t", escape(err), "\n") end
    out:flush()
  end
  local stem = file:match("([^/]+)%.lua$") or file
  devtest.folder = file:match("^(.*)/[^/]*$")
  local tests = {}
  test = function(name, fn)
    if type(name) ~= "string" or type(fn) ~= "function" then error("test(name, function)", 2) end
    tests[#tests + 1] = { name = stem .. "/" .. name, fn = fn }
  end
  local chunk, loadError = loadfile(file)
  local ok, err = chunk ~= nil, loadError
  if chunk then ok, err = xpcall(chunk, debug.traceback) end
  if not ok then
    report(stem, err)
    out:write("end\n")
    out:close()
    devtest.finished = true
    return
  end
  Routine.Start(function()
    for _, t in ipairs(tests) do
      if filter == "" or t.name:find(filter, 1, true) then
        local passed, failure = xpcall(t.fn, debug.traceback)
        report(t.name, (not passed) and tostring(failure) or nil)
      end
    end
    out:write("end\n")
    out:close()
    devtest.finished = true
  end)
end

_G.devtest = devtest
)lua";

}  // namespace Corvix::devtest
