#!/usr/bin/env bash
# Sets up the machine, builds the application and starts it with any paths given on the command line.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir="${TAMBERON_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)"

exec "$build_dir/bin/tamberon" "$@"
