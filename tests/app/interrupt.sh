#!/usr/bin/env bash
# A script that never returns must not keep the host from stopping: SIGINT or SIGTERM stops an interpreted
# loop with a Lua error and the host shuts down cleanly (status 0, the game manager's farewell in the log);
# a loop the JIT compiled runs no hooks, and the grace period ends the process with the signal.
#
#   interrupt.sh CORVIX APP_DATA SETTINGS WORK_DIR
set -euo pipefail
corvix=$1 app_data=$2 settings=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# run MODE SIGNAL EXPECTED_STATUS
run() {
  local mode=$1 signal=$2 expected=$3 data="$work/$1-$2"
  CORVIX_SPIN=$mode "$corvix" run --debug --app-data "$app_data" --settings "$settings" --data "$data" \
    2>"$data.err" &
  local pid=$!
  for _ in $(seq 600); do
    grep -q "MAIN IS LOOPING" "$data.err" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "MAIN IS LOOPING" "$data.err" || fail "$mode: the script never started"
  kill -s "$signal" "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || fail "$mode/$signal: status $status, expected $expected"
  if [ "$expected" -eq 0 ]; then
    grep -q "interrupted: the host is shutting down" "$data.err" || fail "$mode/$signal: no interruption error"
    cat "$data"/logfile*.txt | grep -q "~GameManager was destroyed" || fail "$mode/$signal: no clean shutdown"
  fi
}

run interpreted TERM 0
run interpreted INT 0
run compiled TERM 143

[ "$failed" -eq 0 ] && echo "INTERRUPT PASSED"
