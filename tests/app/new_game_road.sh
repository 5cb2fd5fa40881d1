#!/usr/bin/env bash
# A new game's road: `corvix new` writes a game that corvix-pack packs as it is; a development run reads
# its loose scripts (`corvix run --scripts`), first with no content server at its address, then against
# the packed server tree served by corvix-serve; a release run on the packed content then finds nothing to
# update and starts the game from its bundles.
#
#   new_game_road.sh RUN_DEMO CORVIX CORVIX_PACK CORVIX_SERVE WORK_DIR
set -euo pipefail
run_demo=$1 corvix=$2 pack=$3 serve=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
game=$work/game

"$corvix" new "$game" >"$work/new.out" 2>&1 || fail "corvix new ended with status $?"
for file in README.md settings.json pack.json Hello/bundle.json Hello/Hello.template.json lua/Main.lua \
  lua/Logic/PGame.lua lua/Logic/Game.lua; do
  [ -f "$game/$file" ] || fail "corvix new wrote no $file"
done
# The packer takes the source as it is. The server tree goes below res/, where run-demo.sh points WebUrl.
"$pack" "$game" "$work/content" --server "$work/server/res" >"$work/pack.out" 2>&1 ||
  fail "corvix-pack refused the new game: $(cat "$work/pack.out")"

# prints NAME: the scripts' print lines of a run's output.
prints() { sed -n 's/^print: //p' "$work/$1.out"; }
expect() { # expect NAME LINE: the run printed the line
  grep -qxF -- "$2" <(prints "$1") || fail "the $1 run did not print \"$2\""
}

# Development, no server: the address is a folder that does not exist, so every list is missing.
jq --arg url "file://$work/nowhere/" '.WebUrl = $url' "$game/settings.json" >"$work/offline.json"
"$corvix" run --content "$work/content" --scripts "$game/lua" --settings "$work/offline.json" \
  --data "$work/offline-data" --frames 300 --step 0.02 >"$work/offline.out" 2>&1 ||
  fail "the offline run ended with status $?"
expect offline "Main: the scripts of game are loaded"
expect offline "PGame: the content is up to date"
expect offline "Game.OnInitOK: game is running"
grep -q "^Warning: the content server has none of the lists: check WebUrl file://$work/nowhere/ " \
  "$work/offline.out" || fail "the offline run did not warn that the server has none of the lists"

# Development against the served tree: a development run takes no inventory of the built-in content, so
# it fetches every file, then plays its loose scripts on them.
"$run_demo" "$corvix" "$serve" "$work/content" "$work/server" "$work/develop" --settings "$game/settings.json" \
  --stop-at '^print: Game: loaded ' --scripts "$game/lua" >"$work/develop.out" 2>&1 ||
  fail "the development run ended with status $?"
expect develop "PGame: every file is in place"
expect develop "Game.OnInitOK: game is running"
grep -qx "PGame: 1/[0-9]* Corvix.Uab: .* ([0-9]* bytes)" <(prints develop) ||
  fail "the development run's progress does not show the entry's name and size"

# The release road on the packed content: the server has the same version, so nothing is fetched.
"$run_demo" "$corvix" "$serve" "$work/content" "$work/server" "$work/release" --settings "$game/settings.json" \
  --stop-at '^print: Game: loaded ' >"$work/release.out" 2>&1 || fail "the release run ended with status $?"
expect release "Main: the scripts of game are loaded"
expect release "PGame: the content is up to date"
grep -qx "Game: loaded .*: Hello" <(prints release) || fail "the release run did not load the template Hello"

if [ "$failed" -ne 0 ]; then
  for run in new pack offline develop release; do
    echo "--- $run" >&2
    cat "$work/$run.out" >&2 2>/dev/null || true
  done
  exit 1
fi
echo "NEW GAME ROAD PASSED"
