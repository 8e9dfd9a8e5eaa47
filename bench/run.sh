#!/usr/bin/env bash
# Runs the benchmarks and prints one table of every bar: area, measure,
# Tabrix's figure, the peer's, their ratio, the bar and the verdict.
#
#   bash bench/run.sh [area ...]      (areas: the folders under bench/; default all)
#
# Builds the benchmarks once into TABRIX_BUILD_DIR (default build/; jobs from
# CMAKE_BUILD_PARALLEL_LEVEL), starts one throwaway PostgreSQL server for every
# script unless TABRIX_PG_PORT names one, and runs each script of the areas
# with its defaults (TABRIX_BENCH_ROWS sets fewer rows for a quick run). Each
# script's output goes to a log beside the table. A script that stops before
# its bars counts as one bar missed. The exit code is the number of bars
# missed (at most 255).
#
# Every bar can be overridden: TABRIX_BAR_<MEASURE in capitals>=VALUE, e.g.
# TABRIX_BAR_IMPORT_SQLITE=0.01 bash bench/run.sh transfer.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
export TABRIX_BUILD_DIR=$build

areas=("$@")
if [ ${#areas[@]} -eq 0 ]; then
  mapfile -t areas < <(find "$top/bench" -mindepth 2 -maxdepth 2 -name '*.sh' -printf '%h\n' | xargs -n 1 basename | sort -u)
fi
for a in "${areas[@]}"; do
  compgen -G "$top/bench/$a/*.sh" > /dev/null || { echo "no benchmark area \"$a\" under bench/" >&2; exit 255; }
done

logs=$(mktemp -d /tmp/tabrix-bench-logs.XXXXXX)
results=$logs/results.tsv
: > "$results"

echo "Building the benchmarks into $build ..."
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -B "$build" -DTABRIX_BUILD_BENCH=ON > "$logs/build.log" 2>&1
else
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DTABRIX_BUILD_BENCH=ON > "$logs/build.log" 2>&1
fi &&
  cmake --build "$build" >> "$logs/build.log" 2>&1 || { tail -n 30 "$logs/build.log"; echo "the build failed" >&2; exit 255; }
export TABRIX_BENCH_BUILT=1

if [ -z "${TABRIX_PG_PORT:-}" ]; then
  pgdir=$(mktemp -d /tmp/tabrix-bench-pg.XXXXXX)
  chmod 755 "$pgdir"
  trap 'bash "$top/scripts/pg-test-server.sh" stop "$pgdir" > /dev/null 2>&1' EXIT
  read -r port user < <(bash "$top/scripts/pg-test-server.sh" start "$pgdir")
  [ -n "${port:-}" ] || { echo "could not start the PostgreSQL server" >&2; exit 255; }
  export TABRIX_PG_PORT=$port TABRIX_PG_USER=$user
  echo "PostgreSQL server on 127.0.0.1:$port (user $user)"
fi

export TABRIX_BENCH_RESULTS=$results
for a in "${areas[@]}"; do
  for script in "$top/bench/$a"/*.sh; do
    # A file sourced by the scripts of its area is no benchmark of its own.
    [ "$(head -c 2 "$script")" = "#!" ] || continue
    name=$a/$(basename "$script" .sh)
    log=$logs/${name//\//-}.log
    rows_before=$(wc -l < "$results")
    start=$(date +%s)
    printf '%-28s ' "$name"
    bash "$script" > "$log" 2>&1
    rc=$?
    recorded=$(($(wc -l < "$results") - rows_before))
    missed=$(tail -n "$recorded" "$results" | awk -F'\t' '$7 != "ok"' | wc -l)
    if [ "$rc" -ne 0 ] && [ "$missed" -eq 0 ]; then
      # It stopped before its bars (or failed otherwise): one bar missed.
      printf '%s\t%s\t%s\t-\t-\t-\tFAILED\n' "$a" "$(basename "$script" .sh)" "exit $rc, see the log" >> "$results"
      missed=1
    fi
    printf '%4d s  %d bar(s), %d missed  (%s)\n' $(($(date +%s) - start)) "$recorded" "$missed" "$log"
  done
done

echo
missed=$(awk -F'\t' '$7 != "ok"' "$results" | wc -l)
{
  printf 'area\tmeasure\tTabrix\tpeer\tratio\tbar\tverdict\n'
  cat "$results"
} | awk -F'\t' '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
  END {
    for (r = 1; r <= n; r++) {
      line = ""
      for (i = 1; i <= 7; i++) line = line sprintf(i < 7 ? "%-" w[i] "s  " : "%s", cell[r, i])
      print line
    }
  }'
echo
echo "$(wc -l < "$results") bars, $missed missed; logs in $logs"
echo "A bar is overridden by TABRIX_BAR_<MEASURE in capitals>, e.g. TABRIX_BAR_IMPORT_SQLITE=0.01."
exit $((missed > 255 ? 255 : missed))
