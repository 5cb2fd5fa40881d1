-- The game proper.
Game = {}

Game.version = 1

function Game.OnInitOK()
    print(string.format("Game.OnInitOK: the game runs on content version %d", Game.version))
    require("Bingo.App").Start(Game.version)
end
