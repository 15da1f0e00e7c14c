#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) in build-fuzz/,
# writes their seeds with the project's own writers, and runs them.
#
#   tools/run-fuzz.sh [SECONDS] [TARGET ...]
#
# SECONDS: how long each target runs (default 60; 0 only replays the corpus once). TARGETs: any of
# group_file open_group caf_reader import_audio cipher_container round_trip import_export text (default:
# all). TAMBERON_FUZZ_JOBS targets run at a time (default 2). The corpus grows in
# build-fuzz/fuzz-corpus/<target>/ and is kept between runs; findings land in
# build-fuzz/fuzz-findings/<target>/, logs in build-fuzz/fuzz-logs/.
# Exits non-zero when a build fails or any target reports a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(group_file open_group caf_reader import_audio cipher_container round_trip import_export text); fi
parallel="${TAMBERON_FUZZ_JOBS:-2}"
build_dir="${TAMBERON_FUZZ_BUILD_DIR:-build-fuzz}"

if [ "${TAMBERON_SKIP_DEPS:-0}" != 1 ]; then
  bash tools/install-deps.sh
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAMBERON_BUILD_FUZZERS=ON -DTAMBERON_BUILD_TESTS=OFF -DTAMBERON_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target tamberon_fuzzers -j "${TAMBERON_JOBS:-$(nproc)}"

build_dir="$(cd "$build_dir" && pwd)"
seeds="$build_dir/fuzz-seeds"
rm -rf "$seeds"
"$build_dir/bin/tamberon-fuzz-seeds" "$seeds"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local target="$1"
  local corpus="$build_dir/fuzz-corpus/$target" findings="$build_dir/fuzz-findings/$target"
  local log="$build_dir/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local limit=(-max_total_time="$seconds")
  if [ "$seconds" = 0 ]; then limit=(-runs=0); fi
  # Group files hold 64 KiB overviews per channel: inputs up to 1 MiB reach a processed track.
  # The code under test prints progress notes on stdout; -close_fd_mask=1 keeps them out of the log.
  "$build_dir/bin/fuzz_$target" "$corpus" "$seeds/$target" "${limit[@]}" \
    -max_len=1048576 -rss_limit_mb=3072 -timeout=10 -print_final_stats=1 -close_fd_mask=1 \
    -artifact_prefix="$findings/" > "$log" 2>&1
}

export -f run_one
export build_dir seeds seconds
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {} || echo "fuzz target {} stopped with a finding or an error"' || status=1

for target in "${targets[@]}"; do
  log="$build_dir/fuzz-logs/$target.log"
  execs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')"
  cov="$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)"
  corpus="$(find "$build_dir/fuzz-corpus/$target" -type f | wc -l)"
  found="$(find "$build_dir/fuzz-findings/$target" -type f | wc -l)"
  echo "$target: ${execs:-?} executions, ${cov:-cov ?}, corpus $corpus files, findings $found"
  if [ "$found" != 0 ]; then status=1; fi
done

exit $status
