#!/usr/bin/env bash
# Builds Tabrix and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into a build folder of its own (build-asan/, or TABRIX_SANITIZE_BUILD_DIR) and
# runs the suite as scripts/test.sh does, with the throwaway PostgreSQL
# server. Any sanitizer report fails the test that caused it. Reports from Qt and
# system libraries that are known and not ours are suppressed by the files in
# scripts/sanitizer/ (each entry says why).
#
# The build uses the Release flags of scripts/test.sh plus the sanitizers, and
# ccache (as every build of the project does), so a second run rebuilds only
# what changed. A check before stopping work can take only the test programs
# it touched:
#
#   bash scripts/sanitize.sh [--programs transfer_tests,design_tests] [ctest arguments, e.g. -R Excel]
#
# TABRIX_JOBS sets the build's and the run's parallel jobs (default 3).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TABRIX_SANITIZE_BUILD_DIR:-$top/build-asan}
jobs=${TABRIX_JOBS:-3}
programs=
if [ "${1:-}" = "--programs" ]; then
    [ $# -ge 2 ] || { echo "--programs needs a list of test programs, e.g. transfer_tests,app_tests" >&2; exit 2; }
    programs=$2
    shift 2
fi

"$top/scripts/install-deps.sh"

# A report makes the process fail, and with it its test, whose output ctest
# then shows; the summary at the end is taken from that output. The options
# hold for the build too, which runs the test programs to list their tests.
supp=$top/scripts/sanitizer
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DTABRIX_SANITIZE=ON
select=()
if [ -n "$programs" ]; then
    # Only the programs named, and the tests they hold (each test carries its
    # program's name as a label).
    IFS=, read -r -a names <<< "$programs"
    cmake --build "$build" -j "$jobs" --target "${names[@]}"
    select=(-L "^($(IFS='|'; echo "${names[*]}"))\$")
else
    cmake --build "$build" -j "$jobs"
fi

. "$top/scripts/pg-test-env.sh"

log=$build/sanitize-ctest.log
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1800 "${select[@]}" "$@" 2>&1 | tee "$log" || status=1
grep -q "tests passed, 0 tests failed" "$log" || status=1

echo
echo "Sanitizer summary (from $log):"
if grep -qE "runtime error:|ERROR: (Address|Leak)Sanitizer" "$log"; then
    grep -hoE "^[^ ]+:[0-9]+:[0-9]+: runtime error: [^0-9]*" "$log" | sort | uniq -c | sort -rn
    grep -hE "^SUMMARY: (Address|Leak)Sanitizer" "$log" | sort | uniq -c | sort -rn
    status=1
else
    echo "no reports"
fi
exit $status
