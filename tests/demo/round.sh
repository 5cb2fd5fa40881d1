#!/usr/bin/env bash
# Scripted rounds of the demo's bingo against the real servers on loopback: the content server, the game
# server with the demo's extension and the reward API, all started by run-demo.sh. The hosts run frames of
# a fixed step as fast as they can; the scripted player's waits have deadlines and the test a time-out.
#
#   round.sh RUN_DEMO CORVIX CORVIX_SERVE CORVIX_RTSERVER CONTENT_DIR SERVER_DIR HALLS_CONFIG WORK_DIR one|two
#
# one: a player updates, logs in, joins a hall, marks the called numbers, claims bingo, which the server
# checks, receives the reward through the API queue and opens the scratch card.
# two: two players in a hall that needs two; exactly one wins and is paid, the other sees the winner.
set -euo pipefail
run_demo=$1 corvix=$2 serve=$3 rtserver=$4 content=$5 server=$6 halls=$7 work=$8 mode=$9
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
# expect FILE LINE...: each line appears in the file's prints, in this order.
expect() {
  local file=$1
  shift
  local prints
  prints=$(sed -n 's/^print: //p' "$file")
  local at
  for line in "$@"; do
    at=$(grep -nE "$line" <<<"$prints" | head -1 | cut -d: -f1)
    if [ -z "$at" ]; then
      fail "$file lacks a print matching (after the ones before it): $line"
      continue
    fi
    prints=$(tail -n +"$((at + 1))" <<<"$prints")
  done
}
player() { printf '{"name": "%s", "autoplay": true, "quit": true, "room": "%s"}' "$1" "$2"; }

run=(--frames 100000000 --step 0.016666666666666666)
if [ "$mode" = one ]; then
  "$run_demo" "$corvix" "$serve" "$content" "$server" "$work/run" --game "$rtserver" --rtconfig "$halls" \
    --player "$(player ann 'Daisy Hall')" "${run[@]}" >"$work/ann.out" 2>&1 || fail "the run ended with status $?"
  expect "$work/ann.out" \
    '^PGame: UpdateReady, [0-9]+ files to download$' \
    '^PGame: UpdateFinish, every file is in place$' \
    '^Game.OnInitOK: the game runs on content version 2$' \
    '^Bingo: logged in as ann$' \
    '^Bingo: joined Daisy Hall, round 1$' \
    '^Bingo: number [0-9]+ called \(1 so far\)$' \
    '^Bingo: marked [0-9]+$' \
    '^Bingo: claimed bingo with [0-9]+ marked cells$' \
    '^Bingo: the server confirmed the bingo after [0-9]+ calls$' \
    '^Bingo: reward received: 100 coins \(balance 100\)$' \
    '^Bingo: scratch card opened: bonus [0-9]+ coins$' \
    '^Player: the round is over: won, [0-9]+ coins$'
  # The reward API paid that one ticket, once.
  [ "$(grep -c '"GET /api/reward?.* 200 ' "$work/run/api.log")" = 1 ] || fail "the reward API did not pay once"
else
  "$run_demo" "$corvix" "$serve" "$content" "$server" "$work/run" --game "$rtserver" --rtconfig "$halls" \
    --player "$(player ann 'Clover Club')" --player "$(player bob 'Clover Club')" "${run[@]}" \
    >"$work/ann.out" 2>&1 || fail "the run ended with status $?"
  cp "$work/run/player-2.log" "$work/bob.out"
  winners=0
  for who in ann bob; do
    out="$work/$who.out"
    expect "$out" "^Bingo: logged in as $who$" '^Bingo: joined Clover Club, round 1$' \
      '^Bingo: number [0-9]+ called \(1 so far\)$' '^Bingo: (ann|bob) won round 1$' \
      '^Player: the round is over: (won|lost), [0-9]+ coins$'
    if grep -q "^print: Player: the round is over: won" "$out"; then
      winners=$((winners + 1))
      expect "$out" '^Bingo: the server confirmed the bingo' '^Bingo: reward received: 250 coins' \
        '^Bingo: scratch card opened'
      winner=$who
    else
      grep -q "^print: Bingo: reward received" "$out" && fail "$who lost but was paid"
    fi
  done
  [ "$winners" = 1 ] || fail "$winners players won the round"
  if [ "$winners" = 1 ]; then
    for who in ann bob; do
      grep -q "^print: Bingo: $winner won round 1$" "$work/$who.out" || fail "$who did not see $winner win"
    done
  fi
  [ "$(grep -c '"GET /api/reward?.* 200 ' "$work/run/api.log")" = 1 ] || fail "the reward API did not pay once"
fi

if [ "$failed" -ne 0 ]; then
  for f in "$work"/*.out "$work/run/rtserver.log"; do
    echo "--- $f" >&2
    grep -v 'UpdateDown\|UpdateProgress' "$f" >&2 || true
  done
  exit 1
fi
echo "DEMO ROUND PASSED"
