#!/usr/bin/env bash
# CPU use of the idle window: starts the real app under xvfb-run on a scratch store, lets it
# settle, and reads its user + system time from /proc over a window of seconds.
#
#   bench/idle_cpu.sh [APP] [SECONDS]
#
# Runs two cases: an empty canvas (a fresh store) and the blinking LED circuit (a board
# driving an LED through a resistor, current dots moving while the LED is lit).
# Budgets: empty canvas at most 1 % of one core, blinking LED at most 8 %.
set -euo pipefail

APP=${1:-build/src/host/voltaro}
SECONDS_MEASURED=${2:-10}
SETTLE=3
HERE=$(cd "$(dirname "$0")" && pwd)
TICKS=$(getconf CLK_TCK)

if [ ! -x "$APP" ]; then
  echo "idle_cpu.sh: no app at $APP (build it first)" >&2
  exit 2
fi

cpu_ticks() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

measure() {  # name, store file
  local name=$1 store=$2 pidfile
  pidfile=$(mktemp)
  VOLTARO_STORE=$store QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    sh -c 'echo $$ > "$0"; exec "$1"' "$pidfile" "$APP" >/dev/null 2>&1 &
  local runner=$!
  local pid=""
  for _ in $(seq 50); do
    pid=$(cat "$pidfile" 2>/dev/null || true)
    [ -n "$pid" ] && [ -e "/proc/$pid/stat" ] && break
    sleep 0.1
  done
  if [ -z "$pid" ]; then
    echo "idle_cpu.sh: the app did not start" >&2
    kill "$runner" 2>/dev/null || true
    exit 1
  fi
  sleep "$SETTLE"
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$SECONDS_MEASURED"
  after=$(cpu_ticks "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  rm -f "$pidfile"
  awk -v n="$name" -v d=$((after - before)) -v t="$TICKS" -v s="$SECONDS_MEASURED" \
    'BEGIN { printf "%-14s %5.2f %% of one core over %d s\n", n, 100 * d / t / s, s }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

measure "empty canvas" "$scratch/empty.sqlite3"

blink="$scratch/blink.sqlite3"
sqlite3 "$blink" <<SQL
CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT);
INSERT INTO kv VALUES('circuit-simulator:projects', CAST(readfile('$HERE/idle_blink_projects.json') AS TEXT));
INSERT INTO kv VALUES('circuit-simulator:activeProjectId', 'idle-blink');
SQL
measure "blinking LED" "$blink"
