-- Touch phases, several fingers at once: a pinch seen by the input read-outs frame by frame.
local I = Input.Input

local function spread()
  local a, b = I.GetTouchPosition(0), I.GetTouchPosition(1)
  return math.abs(b.x - a.x)
end

-- The host starts with multi-touch off; the widgets that take pinches turn it on, as this file does.
I.multiTouchEnabled = true

test("a pinch opens two fingers apart", function()
  devtest.touch(0, "Began", { x = 400, y = 300 })
  devtest.touch(1, "Began", { x = 500, y = 300 })
  devtest.wait_frames(1)
  assert(I.touchCount == 2, "two touches, not " .. I.touchCount)
  local first = spread()
  for step = 1, 5 do
    devtest.touch(0, "Moved", { x = 400 - 20 * step, y = 300 })
    devtest.touch(1, "Moved", { x = 500 + 20 * step, y = 300 })
    devtest.wait_frames(1)
  end
  assert(spread() == first + 200, "the fingers spread by 200, not " .. (spread() - first))
  devtest.touch(0, "Ended")
  devtest.touch(1, "Canceled")
  devtest.wait_frames(2)
  assert(I.touchCount == 0, "both fingers are gone")
end)

test("the pinch helper lifts its fingers", function()
  devtest.pinch({ x = 450, y = 300 }, 300, 100, 6)
  devtest.wait_frames(1)
  assert(I.touchCount == 0)
end)

test("typed text, keys and the keyboard reach the input read-outs", function()
  devtest.keyboard(true)
  assert(I.keyboardVisible)
  devtest.type("héllo")
  assert(I.inputString == "héllo", "typed: " .. I.inputString)
  devtest.keyboard(false)
  assert(not I.keyboardVisible)
  local ok, err = pcall(devtest.key, "F13")
  assert(not ok and err:find("unknown key"), err)
end)
