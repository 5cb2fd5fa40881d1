#!/usr/bin/env bash
# Runs the demo: serves the content server tree with corvix-serve on a free loopback port, writes
# deployment settings whose addresses point at its "res/" folder (the other values come from
# demo/settings.json, or the --settings file), runs `corvix run` on the built-in content with the given
# data folder, and stops the servers when corvix ends (also on Ctrl-C).
#
#   run-demo.sh CORVIX CORVIX_SERVE CONTENT_DIR SERVER_DIR WORK_DIR [--settings FILE] [--stop-at REGEX]
#               [--game RTSERVER [--rtconfig FILE] [--player JSON]...] [CORVIX_RUN_ARGS...]
#
# WORK_DIR keeps the data folder (WORK_DIR/data), the settings and the servers' logs (serve.log,
# rtserver.log, api.log); reusing it continues where the last run ended. With --stop-at, corvix is asked to
# shut down (SIGINT) once a line of its output matches REGEX; its exit status is this script's.
#
# With --game the bingo runs too: the realtime server RTSERVER with the demo's extension (demo/rtserver,
# configuration --rtconfig, default demo/rtserver/config.json) and the reward API (corvix-serve on
# WORK_DIR/api), both on free loopback ports and sharing a fresh signing key. Each --player JSON is one
# host with that player.json (see lua/Bingo/Config.lua): the first in the foreground on WORK_DIR/data, the
# others beside it on WORK_DIR/data-2, -3... with their output in WORK_DIR/player-2.log...; the exit status
# is the first failing host's.
set -euo pipefail
[ $# -ge 5 ] || { sed -n '2,18p' "$0" >&2; exit 2; }
corvix=$1 serve=$2 content=$3 server=$4 work=$5
shift 5
demo="$(cd "$(dirname "$0")" && pwd)"
settings_template="$demo/settings.json"
stop_at="" rtserver="" rtconfig="$demo/rtserver/config.json"
players=()
while :; do
  case "${1:-}" in
    --stop-at | --settings | --game | --rtconfig | --player) ;;
    *) break ;;
  esac
  [ $# -ge 2 ] || { echo "run-demo: $1 needs a value" >&2; exit 2; }
  case $1 in
    --stop-at) stop_at=$2 ;;
    --settings) settings_template=$(realpath "$2") ;;
    --game) rtserver=$2 ;;
    --rtconfig) rtconfig=$(realpath "$2") ;;
    --player) players+=("$2") ;;
  esac
  shift 2
done
mkdir -p "$work/data"
# Absolute paths, so that the messages below name the folders plainly.
content=$(realpath "$content") server=$(realpath "$server") work=$(realpath "$work")

host_pid=""
server_pids=() other_pids=()
stop_server() {
  for pid in "${other_pids[@]}" "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  other_pids=() server_pids=()
}
# Ctrl-C and SIGTERM are passed on to corvix, which shuts down cleanly; this script waits for it and then
# stops the server.
forward() { if [ -n "$host_pid" ]; then kill -"$1" "$host_pid" 2>/dev/null || true; fi; }
trap stop_server EXIT
trap 'forward INT' INT
trap 'forward TERM' TERM

# A fresh log per run, created here before the server starts: a redirection made in the background child
# would truncate it only after the loop below may already have read the previous run's port.
# start_server NAME LOG PATTERN COMMAND...: starts a server whose first output line gives its port (sed
# PATTERN), waits for that line and sets `port`.
start_server() {
  local name=$1 log=$2 pattern=$3
  shift 3
  rm -f "$log"
  : >"$log"
  "$@" >>"$log" 2>&1 &
  local pid=$!
  server_pids+=("$pid")
  port=""
  while [ -z "$port" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "run-demo: $name did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    port=$(sed -n "1s|$pattern|\\1|p" "$log")
    [ -n "$port" ] || sleep 0.05
  done
}
serving='^serving .* on http://127\.0\.0\.1:\([0-9]*\)/$'
start_server corvix-serve "$work/serve.log" "$serving" "$serve" "$server" --port 0
base="http://127.0.0.1:$port"
jq --arg base "$base" '.WebUrl = $base + "/res/" | .configWebUrl = $base + "/svrconfig.json"' \
  "$settings_template" >"$work/settings.json"
echo "run-demo: content server $base/res/ serves $server (access log: $work/serve.log)" >&2

if [ -n "$rtserver" ]; then
  # A fresh secret per run: the game server signs reward tickets with it, the reward API checks them.
  (umask 077 && od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$work/sign.key" && echo >>"$work/sign.key")
  start_server corvix-rtserver "$work/rtserver.log" '^listening on \([0-9]*\)$' \
    "$rtserver" --port 0 --scripts "$demo/rtserver" --config "$rtconfig" --sign-key "$work/sign.key"
  rtport=$port
  mkdir -p "$work/api"
  echo '{"api": "api/"}' >"$work/api/svrconfig.json"
  start_server "the reward API" "$work/api.log" "$serving" "$serve" "$work/api" --port 0 \
    --reward-key "$work/sign.key"
  api="http://127.0.0.1:$port"
  jq --argjson port "$rtport" --arg api "$api" \
    '.SocketAddress = "127.0.0.1" | .SocketPort = $port | .configWebUrl = $api + "/svrconfig.json"' \
    "$work/settings.json" >"$work/settings.json.new"
  mv "$work/settings.json.new" "$work/settings.json"
  echo "run-demo: game server 127.0.0.1:$rtport (log: $work/rtserver.log), reward API $api/api/" >&2
fi

# Players after the first: hosts of their own beside the first, on the same servers. Without players, a
# person plays: no scripted player of an earlier run is left behind.
[ ${#players[@]} -gt 0 ] || rm -f "$work/data/corvix/player.json"
for i in "${!players[@]}"; do
  data="$work/data"
  [ "$i" -eq 0 ] || data="$work/data-$((i + 1))"
  mkdir -p "$data/corvix"
  printf '%s\n' "${players[$i]}" >"$data/corvix/player.json"
  [ "$i" -eq 0 ] && continue
  "$corvix" run --content "$content" --data "$data" --settings "$work/settings.json" "$@" \
    >"$work/player-$((i + 1)).log" 2>&1 &
  other_pids+=("$!")
done

args=(run --content "$content" --data "$work/data" --settings "$work/settings.json" "$@")
if [ -z "$stop_at" ]; then
  "$corvix" "${args[@]}" &
  host_pid=$!
else
  coproc host { exec "$corvix" "${args[@]}" 2>&1; }
  host_pid=$host_PID
  exec {host_out}<&"${host[0]}"
  while IFS= read -r line <&"$host_out"; do
    printf '%s\n' "$line"
    if [[ $line =~ $stop_at ]]; then forward INT; fi
  done
  # A signal ends the loop early: pass on the rest of the output until corvix closes it.
  cat <&"$host_out"
fi
# A trapped signal ends `wait` early; wait again until corvix has ended.
status=0
while :; do
  if wait "$host_pid"; then status=0; else status=$?; fi
  kill -0 "$host_pid" 2>/dev/null || break
done
for pid in "${other_pids[@]}"; do
  other=0
  wait "$pid" || other=$?
  [ "$status" -ne 0 ] || status=$other
done
other_pids=()
exit "$status"
