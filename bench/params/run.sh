#!/usr/bin/env bash
# Parameter-marker benchmark: FindParameters on scripts of 8,000 and 80,000
# markers (every marker a name of its own, casts beside them).
#
#   bench/params/run.sh [small] [large]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bar: the large script costs at most 1.5 times the time per marker of the
# small one, best of three runs each (TABRIX_BAR_PARAMS_PER_MARKER).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_build params_bench
# Three runs, the best time per marker of each size counting: a busy
# machine slows one run, not the figure.
smalls=() larges=()
for _ in 1 2 3; do
    out=$("$build/bench/params_bench" "${1:-8000}" "${2:-80000}")
    echo "$out"
    read -r small large < <(echo "$out" | awk '{ v = v " " $4 } END { print v }')
    smalls+=("$small") larges+=("$large")
done
small=$(printf '%s\n' "${smalls[@]}" | best)
large=$(printf '%s\n' "${larges[@]}" | best)
bench_ratio params_per_marker "$large" "$small" "ns" 1.5
bench_finish
