#!/usr/bin/env bash
# The demo's hot update with the real host and its real Lua scripts: a cold start on the built-in version 1
# against version 2 served on loopback must announce exactly the changed and new files, download them in
# order with the byte counts adding up, and start the game on the downloaded scripts; a second start on the
# same data folder finds nothing to update.
#
#   demo_road.sh RUN_DEMO CORVIX CORVIX_SERVE CONTENT_DIR SERVER_DIR WORK_DIR
set -euo pipefail
run_demo=$1 corvix=$2 serve=$3 content=$4 server=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

run() {
  "$run_demo" "$corvix" "$serve" "$content" "$server" "$work" --stop-at 'Game\.OnInitOK' \
    >"$work/$1.out" 2>&1 || fail "run $1 ended with status $?"
  sed -n 's/^print: //p' "$work/$1.out" >"$work/$1.prints"
}

# name|md5|size lines of a file list, without the scene trailer.
entries() { awk -F'|' 'NF >= 4 { print $1 "|" $2 "|" $3 }' "$@"; }

# What must be fetched, read from the packer's own lists: server entries whose built-in copy differs or is
# missing, and the first scene's files.
entries "$content/files1.txt" "$content/files2.txt" >"$work/built-in"
{
  entries "$server/res/AppCoins/1.0.0/files1.txt" |
    awk -F'|' 'NR == FNR { md5[$1] = $2; next } md5[$1] != $2' "$work/built-in" -
  entries "$server/res/Android/Scene_1/scene_md5" | grep '^scene_1/'
} >"$work/expected"
cut -d'|' -f1 "$work/expected" | sort >"$work/expected.names"
for must in login.qab shop.qab lua/lua_logic.qab scene_1/map.txt; do
  grep -qxF "$must" "$work/expected.names" || fail "the demo content no longer changes $must"
done
for never in common.qab lobby.qab scene_2/map.txt; do
  grep -qxF "$never" "$work/expected.names" && fail "the demo content changes $never"
done

run first
prints="$work/first.prints"
count=$(sed -n 's/^PGame: UpdateReady, \([0-9]*\) files to download$/\1/p' "$prints")
[ "$count" = "$(wc -l <"$work/expected")" ] || fail "UpdateReady announced '${count}' files"
sed -n 's/^PGame:   \(.*\) ([0-9]* bytes)$/\1/p' "$prints" >"$work/announced"
sort "$work/announced" | cmp -s - "$work/expected.names" ||
  fail "UpdateReady announced $(tr '\n' ' ' <"$work/announced")instead of $(tr '\n' ' ' <"$work/expected.names")"

# The run's events in order (intermediate byte counts while a file downloads left out): per announced file
# its download, its progress and the byte count after it; then the finish and the game on version 2.
total=$(awk -F'|' '{ t += $3 } END { print t }' "$work/expected")
awk -F'|' -v total="$total" -v n="$count" '
  NR == FNR { size[$1] = $3; next }
  { done += size[$0]
    print "PGame: UpdateDownload " $0
    print "PGame: UpdateProgress " FNR "/" n " " $0
    print "PGame: UpdateDownBytes " done " of " total }
  END { print "PGame: UpdateFinish, every file is in place"
        print "Game.OnInitOK: the game runs on content version 2" }' "$work/expected" "$work/announced" \
  >"$work/first.expected-run"
sed -n '/^PGame: UpdateDownload /,$p' "$prints" | awk '
  /^PGame: UpdateDownload / { sub(/ \([^)]*\)$/, ""); print; next }
  /^PGame: UpdateProgress / { print; progress = 1; next }
  /^PGame: UpdateDownBytes / { if (progress) print; progress = 0; next }
  { print }' >"$work/first.run"
diff "$work/first.expected-run" "$work/first.run" >&2 || fail "the update run's events differ (expected < > seen)"

# Every downloaded file is in place with its listed digest.
hot="$work/data/corvix/streaming/1_0_0"
scene="$work/data/corvix/Scene_1"
while IFS='|' read -r name md5 _; do
  folder=$hot
  [[ $name == scene_* ]] && folder=$scene
  [ "$(md5sum "$folder/$name" 2>/dev/null | cut -d' ' -f1)" = "$md5" ] || fail "$name is not in place"
done <"$work/expected"

# Every downloaded file that has a compressed copy on the server travelled compressed (the access log
# ends each line with the content coding sent).
while IFS='|' read -r name _; do
  folder=AppCoins/1.0.0
  [[ $name == scene_* ]] && folder=Android/Scene_1
  [ -f "$server/res/$folder/$name.zst" ] || continue
  grep -qF "\"GET /res//$folder/$name?" "$work/serve.log" || fail "$name was not fetched"
  grep -F "\"GET /res//$folder/$name?" "$work/serve.log" | grep -q ' 200 [0-9]* zstd$' ||
    fail "$name did not travel compressed"
done <"$work/expected"

run second
prints="$work/second.prints"
grep -qxF "PGame: UpdateNotRequired, the resources are up to date" "$prints" ||
  fail "the second start did not get UpdateNotRequired"
grep -q "^PGame: Update\(Ready\|Download\|Fail\)" "$prints" && fail "the second start updated again"
grep -qxF "Game.OnInitOK: the game runs on content version 2" "$prints" ||
  fail "the second start did not reach Game.OnInitOK on version 2"

if [ "$failed" -ne 0 ]; then
  echo "--- first run" >&2
  cat "$work/first.out" >&2
  echo "--- second run" >&2
  cat "$work/second.out" >&2
  exit 1
fi
echo "DEMO ROAD PASSED"
