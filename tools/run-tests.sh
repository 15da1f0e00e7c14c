#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test once, then the threaded areas' tests once
# more in a thread-sanitizer build. Exits non-zero when a test fails, when the sanitizer reports
# anything or when no test ran: there are no retries, a test that fails fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir="${TAMBERON_BUILD_DIR:-build}"
jobs="$(nproc)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"

# Tests that open windows need a display; xvfb-run gives them one. The server must not reset
# when its last client leaves, or a test that connects at that moment finds no display.
(cd "$build_dir" && xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
   ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 900)

# The code that threads share runs again under the thread sanitizer: the group model, playback, the
# jobs, the workspace, the wave viewer and the thread stress tests (tools/tsan-tests.sh). A report ends
# its test with a non-zero status, which fails the run; tests that cannot run under the sanitizer skip
# themselves in that build (TAMBERON_SANITIZED).
TAMBERON_JOBS="$jobs" bash tools/tsan-tests.sh

# The fuzz targets (clang, from install-deps.sh) are built in build-fuzz/ so that they keep
# compiling; tools/run-fuzz.sh SECONDS runs them.
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTAMBERON_BUILD_FUZZERS=ON -DTAMBERON_BUILD_TESTS=OFF -DTAMBERON_BUILD_BENCH=OFF
  cmake --build build-fuzz --target tamberon_fuzzers -j "$jobs"
else
  echo "run-tests: clang is not installed; the fuzz targets were not built" >&2
fi
