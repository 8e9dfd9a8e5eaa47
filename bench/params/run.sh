#!/usr/bin/env bash
# Parameter-marker benchmark: FindParameters on scripts of 8,000 and 80,000
# markers (every marker a name of its own, casts beside them).
#
#   bench/params/run.sh [small] [large]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bar: the large script costs at most 1.5 times the time per marker of the small one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target params_bench > /dev/null
"$build/bench/params_bench" "${1:-8000}" "${2:-80000}"
