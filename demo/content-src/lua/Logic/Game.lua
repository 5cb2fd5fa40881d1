-- The game proper.
Game = {}

Game.version = 1

function Game.OnInitOK()
    print(string.format("Game.OnInitOK: the game runs on content version %d", Game.version))
    -- The update screen gives way to the lobby.
    local panels = Corvix.LuaHelper.GetPanelManager()
    panels:ClosePanel("Download")
    panels:CreatePanel("Lobby", nil, {})
end
