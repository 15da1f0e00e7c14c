#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test once. Exits non-zero when a test fails
# or when no test ran: there are no retries, a test that fails fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir="${TAMBERON_BUILD_DIR:-build}"
jobs="$(nproc)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"

# Tests that open windows need a display; xvfb-run gives them one.
(cd "$build_dir" && xvfb-run -a -s "-screen 0 1600x1000x24" \
   ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 900)

# The fuzz targets (clang, from install-deps.sh) are built in build-fuzz/ and replay their seeds
# once: a seed that fails a target's checks fails the run. Long runs: tools/run-fuzz.sh SECONDS.
if command -v clang++ >/dev/null 2>&1; then
  TAMBERON_SKIP_DEPS=1 TAMBERON_JOBS="$jobs" bash tools/run-fuzz.sh 0
else
  echo "run-tests: clang is not installed; the fuzz targets were not built" >&2
fi
