#!/usr/bin/env bash
# A hot update killed with SIGKILL at random moments: the demo's version 2 with a few hundred extra scene
# files (some of several MiB) is served on loopback; each round starts cold, is killed at a random moment of
# a full run's length, and a fresh start on the same data folder must verify, download what is missing and
# reach Game.OnInitOK. After it no downloaded file differs from its list and no ".part" file is left.
# The moments come from a fixed seed; CORVIX_KILLS sets the number of rounds (3 by default).
#
#   kill_update.sh CORVIX CORVIX_SERVE CORVIX_PACK DEMO_DIR CONTENT_DIR WORK_DIR
set -euo pipefail
corvix=$1 serve=$2 pack=$3 demo=$4 content=$5 work=$6
kills=${CORVIX_KILLS:-3}
RANDOM=30017 # the seed of the file sizes and the kill moments
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work") content=$(realpath "$content")
failed=0 tried=0 survived=0 lost=0 leftovers=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Version 2 of the demo with 300 more files in the first scene: every 60th of 3 MiB, the rest up to 64 KiB.
src="$work/src"
cp -r "$demo/content-src" "$src"
cp -r "$demo/server-src/." "$src"
mkdir -p "$src/scenes/scene_1/extra"
for i in $(seq 300); do
  size=$(((RANDOM % 64 + 1) * 1024))
  [ $((i % 60)) -eq 0 ] && size=$((3 * 1048576))
  head -c "$size" /dev/urandom >"$src/scenes/scene_1/extra/$i.bin"
done
"$pack" "$src" "$work/server-content" --server "$work/server/res" >/dev/null

"$serve" "$work/server" --port 0 >"$work/serve.log" 2>&1 &
serve_pid=$!
trap 'kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 200); do
  port=$(sed -n '1s|^serving .* on http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$work/serve.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$work/serve.log" >&2; echo "FAIL: corvix-serve did not start" >&2; exit 1; }
base="http://127.0.0.1:$port"
jq --arg base "$base" '.WebUrl = $base + "/res/" | .configWebUrl = $base + "/svrconfig.json"' \
  "$demo/settings.json" >"$work/settings.json"

data="$work/data"
host_pid=""
start() { # start LOG: a run in the background
  # As fast as frames go; the run is stopped once it has shown what it must.
  "$corvix" run --frames 100000000 --step 0.02 --content "$content" --data "$data" \
    --settings "$work/settings.json" >"$1" 2>&1 &
  host_pid=$!
}
# finish LOG: waits (at most two minutes) for Game.OnInitOK, then stops the run cleanly; false without it.
finish() {
  local reached=1
  for _ in $(seq 1200); do
    grep -q "Game\.OnInitOK" "$1" && { reached=0; break; }
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  return $reached
}

# Every file of the server's list resolves (hot-update folder first, then the built-in content) to a copy
# with its digest, every file of the first scene is in the scene folder, and nothing is half-written.
verify() {
  local name md5 file bad=0
  while IFS='|' read -r name md5 _; do
    file="$data/corvix/streaming/1_0_0/$name"
    [ -e "$file" ] || file="$content/$name"
    [ "$(md5sum "$file" 2>/dev/null | cut -d' ' -f1)" = "$md5" ] || { echo "differs: $name" >&2; bad=1; }
  done < <(awk -F'|' 'NF >= 4' "$work/server/res/AppCoins/1.0.0/files1.txt")
  while IFS='|' read -r name md5 _; do
    [ "$(md5sum "$data/corvix/Scene_1/$name" 2>/dev/null | cut -d' ' -f1)" = "$md5" ] ||
      { echo "differs: $name" >&2; bad=1; }
  done < <(awk -F'|' 'NF >= 4 && $1 ~ /^scene_1\//' "$work/server/res/Android/Scene_1/scene_md5")
  [ -z "$(find "$data" -name '*.part' -print -quit)" ] || { echo "a .part file is left" >&2; bad=1; }
  return $bad
}

# A full cold run gives the length the kill moments are drawn from.
t0=$(date +%s%N)
start "$work/calibrate.out"
finish "$work/calibrate.out" || fail "the uninterrupted run did not reach Game.OnInitOK"
span_ms=$((($(date +%s%N) - t0) / 1000000))
verify || fail "the uninterrupted run left files that differ from the lists"

for round in $(seq "$kills"); do
  rm -rf "$data"
  at_ms=$((RANDOM * 32768 + RANDOM))
  at_ms=$((at_ms % span_ms + 1))
  start "$work/killed-$round.out"
  sleep "$(printf '%d.%03d' $((at_ms / 1000)) $((at_ms % 1000)))"
  kill -KILL "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  tried=$((tried + 1))
  parts=$( (find "$data" -name "*.part" 2>/dev/null || true) | wc -l) # no folder yet after an early kill
  leftovers=$((leftovers + parts))
  # A half-written download as a kill mid-write leaves it: the next start must remove it, not trust it.
  mkdir -p "$data/corvix/Scene_1/scene_1/extra"
  head -c 1000 /dev/urandom >"$data/corvix/Scene_1/scene_1/extra/60.bin.part"
  start "$work/resumed-$round.out"
  if finish "$work/resumed-$round.out" && verify; then
    survived=$((survived + 1))
  else
    lost=$((lost + 1))
    fail "round $round (killed after $at_ms ms): the next start did not recover"
    tail -20 "$work/resumed-$round.out" >&2
  fi
done

echo "kills tried $tried, survived $survived, lost $lost; .part files left by kills $leftovers; run length $span_ms ms"
[ "$failed" -eq 0 ] && echo "KILL UPDATE PASSED"
