-- The demo game's entry point; the game itself comes later.
function Main()
end
