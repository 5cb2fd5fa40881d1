-- Snapshot checks against the pictures in snapshots/. The checks beside this folder run it on a copy, since
-- a check that fails writes its new picture and difference image beside the reference.

-- A lobby card: a red badge and a title, on a dark ground. Templates name fonts from bundles; this test
-- has none, so its title takes the built-in font.
local function card()
  local root = devtest.spawn("card.template.json")
  root:FindChild("Title"):GetComponent("UI.Text").font = UI.Font.default
  return root
end

test("a frame that matches its picture", function()
  card()
  devtest.expect_snapshot("card")
end)

-- The badge turns from red to green: the difference image marks exactly its square.
test("a frame that differs from its picture", function()
  card():FindChild("Badge"):GetComponent("UI.Image").color = { r = 0.2, g = 0.8, b = 0.3, a = 1 }
  devtest.expect_snapshot("card")
end)

test("a picture without a reference", function()
  card()
  devtest.expect_snapshot("never taken")
end)

test("names that leave the snapshots folder are refused", function()
  for _, name in ipairs({ "../card", "/tmp/card", "a/../../card", "card\0x", "card.new", "" }) do
    local ok, err = pcall(devtest.expect_snapshot, name)
    assert(not ok and err:find("is refused", 1, true), "the name " .. name .. " was taken: " .. tostring(err))
  end
end)
