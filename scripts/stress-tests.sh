#!/usr/bin/env bash
# Runs the test suite on a machine kept busy: stress-ng keeps every core loaded while ctest runs
# twice as many tests at once as there are cores, each test repeated until it fails, at most
# VOR_STRESS_ROUNDS times (5). Stops at the first failure and names it. Arguments go to ctest
# (e.g. -R 'app_window_.*' to stress a part of the suite).
# Exits 0 when every round of every test passed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${VOR_TEST_BUILD_DIR:-build-test}
ROUNDS=${VOR_STRESS_ROUNDS:-5}
CORES=$(nproc)
JOBS=$((2 * CORES))
BUILD_JOBS=${VOR_JOBS:-$CORES}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOR_SANITIZE=ON -DVOR_BUILD_TESTS=ON -DVOR_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$BUILD_JOBS"

LOG="$BUILD/stress-tests.log"
load_pid=
stop_load() {
  if [ -n "$load_pid" ] && kill -0 "$load_pid" 2>/dev/null; then
    kill -TERM "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
  fi
}
trap stop_load EXIT

# One CPU worker per core, each at full load, until the tests end.
stress-ng --cpu "$CORES" --cpu-load 100 --quiet &
load_pid=$!
echo "Load: stress-ng, $CORES CPU workers (pid $load_pid). Tests: ctest -j$JOBS --repeat until-fail:$ROUNDS"

export QT_QPA_PLATFORM=offscreen
start=$(date +%s)
set +e
(cd "$BUILD" && ctest -j "$JOBS" --repeat "until-fail:$ROUNDS" --stop-on-failure --no-tests=error --output-on-failure \
   --timeout 600 "$@") 2>&1 | tee "$LOG"
status=$?
set -e
end=$(date +%s)
stop_load

first=$(grep -m1 -E '\*\*\*(Failed|Timeout|Exception)|\*\*\*Not Run| Failed +[0-9.]+ sec' "$LOG" || true)
echo
if [ -n "$first" ] || [ "$status" -ne 0 ]; then
  echo "STRESS FAILED after $((end - start)) s (ctest status $status)."
  [ -n "$first" ] && echo "First failure: ${first#"${first%%[![:space:]]*}"}"
  echo "Full output: $LOG"
  exit 1
fi
echo "STRESS PASSED: every test passed $ROUNDS rounds under load in $((end - start)) s. Output: $LOG"
