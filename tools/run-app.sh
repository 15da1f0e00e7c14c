#!/usr/bin/env bash
# Sets up the machine, builds the application and starts it with any files named on the command
# line; relative names are taken from the folder this script was run from.
set -euo pipefail

files=()
for file in "$@"; do
  case "$file" in
    "") ;;
    /*) files+=("$file") ;;
    *) files+=("$PWD/$file") ;;
  esac
done

cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir="${TAMBERON_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)"

exec "$build_dir/bin/tamberon" "${files[@]}"
