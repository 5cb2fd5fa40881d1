#!/usr/bin/env bash
# Runs the demo's hot update: serves the content server tree with corvix-serve on a free loopback port,
# writes deployment settings whose addresses point at its "res/" folder (the other values come from
# demo/settings.json, or the --settings file), runs `corvix run` on the built-in content with the given
# data folder, and stops the server when corvix ends (also on Ctrl-C).
#
#   run-demo.sh CORVIX CORVIX_SERVE CONTENT_DIR SERVER_DIR WORK_DIR [--settings FILE] [--stop-at REGEX]
#               [CORVIX_RUN_ARGS...]
#
# WORK_DIR keeps the data folder (WORK_DIR/data), the settings and the server's access log (serve.log);
# reusing it continues where the last run ended. With --stop-at, corvix is asked to shut down (SIGINT) once
# a line of its output matches REGEX; its exit status is this script's.
set -euo pipefail
[ $# -ge 5 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
corvix=$1 serve=$2 content=$3 server=$4 work=$5
shift 5
settings_template="$(cd "$(dirname "$0")" && pwd)/settings.json"
stop_at=""
while [ "${1:-}" = "--stop-at" ] || [ "${1:-}" = "--settings" ]; do
  [ $# -ge 2 ] || { echo "run-demo: $1 needs a value" >&2; exit 2; }
  if [ "$1" = "--stop-at" ]; then stop_at=$2; else settings_template=$(realpath "$2"); fi
  shift 2
done
mkdir -p "$work/data"
# Absolute paths, so that the messages below name the folders plainly.
content=$(realpath "$content") server=$(realpath "$server") work=$(realpath "$work")

serve_pid="" host_pid=""
stop_server() {
  if [ -n "$serve_pid" ]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
    serve_pid=""
  fi
}
# Ctrl-C and SIGTERM are passed on to corvix, which shuts down cleanly; this script waits for it and then
# stops the server.
forward() { if [ -n "$host_pid" ]; then kill -"$1" "$host_pid" 2>/dev/null || true; fi; }
trap stop_server EXIT
trap 'forward INT' INT
trap 'forward TERM' TERM

# A fresh log per run, created here before the server starts: a redirection made in the background child
# would truncate it only after the loop below may already have read the previous run's port.
rm -f "$work/serve.log"
: >"$work/serve.log"
"$serve" "$server" --port 0 >>"$work/serve.log" 2>&1 &
serve_pid=$!
port=""
while [ -z "$port" ]; do
  if ! kill -0 "$serve_pid" 2>/dev/null; then
    echo "run-demo: corvix-serve did not start:" >&2
    cat "$work/serve.log" >&2
    exit 1
  fi
  port=$(sed -n '1s|^serving .* on http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$work/serve.log")
  [ -n "$port" ] || sleep 0.05
done
base="http://127.0.0.1:$port"
jq --arg base "$base" '.WebUrl = $base + "/res/" | .configWebUrl = $base + "/svrconfig.json"' \
  "$settings_template" >"$work/settings.json"
echo "run-demo: content server $base/res/ serves $server (access log: $work/serve.log)" >&2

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
exit "$status"
