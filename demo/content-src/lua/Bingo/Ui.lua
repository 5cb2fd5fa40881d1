-- Small helpers the screens share: child lookup, texts, clicks and sounds.
local Ui = {}

function Ui.Find(root, path)
  local found = root:FindChild(path)
  if IsGone(found) then error("no element " .. path .. " under " .. root.name) end
  return found
end

function Ui.SetText(root, path, value)
  Ui.Find(root, path):GetComponent("UI.Text").text = value
end

function Ui.GetText(root, path)
  return Ui.Find(root, path):GetComponent("UI.Text").text
end

-- fn(button) on every click of the button at `path` under the panel, or under `under` (through the
-- panel's behaviour, which lets go of the function with the panel).
function Ui.OnClick(panel, path, fn, under)
  local button = Ui.Find(under or panel, path)
  panel:GetComponent("Corvix.LuaBehaviour"):AddClick(button, fn)
  return button
end

-- What a tap on the button does: the scripted player's finger.
function Ui.Press(root, path)
  local button = Ui.Find(root, path)
  button:GetComponent("UI.PushButton"):Press()
end

function Ui.CopyButtonColours(from, to)
  local a, b = from:GetComponent("UI.PushButton"), to:GetComponent("UI.PushButton")
  for _, name in ipairs({ "normalColor", "highlightedColor", "pressedColor", "disabledColor" }) do b[name] = a[name] end
  to:GetComponent("UI.Image").color = a.normalColor
end

function Ui.Pop(go)
  local element = go:GetComponent("UI.UiElement")
  element.localScale = { x = 0.6, y = 0.6, z = 1 }
  Tween.Tween.ScaleLocal(element, { x = 1, y = 1, z = 1 }, 0.35):SetEase(Tween.Tween.Ease.OutBack)
end

-- Sound effects and music come from the Sounds bundle; the stored switches decide what is heard.
local clips = {}
function Ui.LoadSounds(done)
  local res = Corvix.LuaHelper.GetResManager()
  local names = { "music", "call", "mark", "win", "scratch" }
  local waiting = #names
  for _, name in ipairs(names) do
    res:LoadAudioClip("sounds", name, function(clip)
      clips[name] = clip
      waiting = waiting - 1
      if waiting == 0 and done then done() end
    end)
  end
end

function Ui.Play(name)
  local clip = clips[name]
  if clip then Corvix.LuaHelper.GetSoundManager():Play(clip) end
end

function Ui.Music()
  local clip = clips.music
  if clip then Corvix.LuaHelper.GetSoundManager():PlayBacksound(clip, true) end
end

return Ui
