#!/usr/bin/env bash
# Opening a 20 MB, 400,000-line UTF-8 script into a query page, and a page
# switch away and back.
#
#   bench/query/open_script.sh [megabytes] [lines]   (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the script opens in at most 2 s (TABRIX_BAR_OPEN_SCRIPT, ms); each
# switch takes at most 1 s (TABRIX_BAR_PAGE_SWITCH_BACK, TABRIX_BAR_PAGE_SWITCH_AWAY, ms).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_prepare open_script_bench open-script
"$build/bench/open_script_bench" "Driver=SQLite3;Database=$work/bench.db" "${1:-20}" "${2:-400000}" | tee "$work/out"
bench_check open_script_opened "$(field opened < "$work/out")" yes
bench_limit open_script "$(field open_ms < "$work/out")" ms 2000
bench_limit page_switch_back "$(field back_ms < "$work/out")" ms 1000
bench_limit page_switch_away "$(field away_ms < "$work/out")" ms 1000
bench_finish
