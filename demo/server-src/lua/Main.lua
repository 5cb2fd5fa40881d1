-- The demo game's entry point. The host runs Logic/PGame and calls PGame.Start once Main has returned.
function Main()
    print("Main: the demo's scripts are loaded")
end
