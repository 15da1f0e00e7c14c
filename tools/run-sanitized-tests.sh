#!/usr/bin/env bash
# Builds the project with sanitizers and runs every test under them, once per sanitizer set:
#   tools/run-sanitized-tests.sh                      # address,undefined, then thread
#   tools/run-sanitized-tests.sh address,undefined    # just one set (or: thread)
# Each set builds in a folder of its own (build-sanitize-<set>, or under TAMBERON_SANITIZE_ROOT).
# Exits non-zero when a build fails, a test fails or a sanitizer reports anything.
# TAMBERON_JOBS sets the build and test parallelism (default: the number of cores); TAMBERON_SKIP_DEPS=1
# skips the package installation; further arguments after "--" go to ctest (for example -R to pick tests):
#   TAMBERON_SKIP_DEPS=1 TAMBERON_JOBS=4 tools/run-sanitized-tests.sh thread -- -R 'Playback|Import'
# Too slow for every change: CI runs only the thread-sanitizer selection of tools/tsan-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

if [ "${TAMBERON_SKIP_DEPS:-0}" != 1 ]; then
  bash tools/install-deps.sh
fi

jobs="${TAMBERON_JOBS:-$(nproc)}"
sets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do sets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
ctest_args=("$@")
if [ ${#sets[@]} -eq 0 ]; then sets=(address,undefined thread); fi

# Reports end the test that caused them (non-zero exit), with stacks. The suppression files name
# only code outside this project.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitizers/tsan.supp:print_suppressions=0"

for set in "${sets[@]}"; do
  build_dir="${TAMBERON_SANITIZE_ROOT:-$root}/build-sanitize-${set//,/-}"
  echo "== sanitizers: $set (build folder $build_dir)"
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERON_SANITIZE="$set" -DTAMBERON_BUILD_BENCH=OFF
  cmake --build "$build_dir" -j "$jobs"
  # The display must not reset when its last client leaves, or a test that connects then finds none.
  (cd "$build_dir" && xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
     ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 1800 ${ctest_args[@]+"${ctest_args[@]}"})
done
