-- The runner's own outcomes; the check beside this folder expects exactly these.
test("passes", function()
  devtest.wait_frames(2)
end)

test("fails by raising", function()
  error("raised on purpose")
end)

test("deadline expires", function()
  devtest.wait_until(function() return false end, 5, "a condition that never holds")
end)

test("waits until a condition holds", function()
  local frames = 0
  devtest.wait_until(function() frames = frames + 1; return frames == 4 end, 10, "the fourth check")
end)
