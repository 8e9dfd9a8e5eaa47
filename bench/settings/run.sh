#!/usr/bin/env bash
# Settings-file benchmark: a two-statement batch run of the real program with
# a 50 MB "Tabrix.conf" (thousands of data-source sections, the general
# section last), beside the same run with a small one.
#
#   bench/settings/run.sh [megabytes]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Prints the wall time and peak memory of both runs and how many times the
# program opened the settings file for reading (strace). Bar: one read of the
# file per process.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
mb=${1:-50}

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-settings-bench.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data/tabrix" "$work/config"
mkdir -p -m 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
cat > "$ODBCINI" <<INI
[TabrixBench]
Driver=SQLite3
Database=$work/bench.db
INI
printf 'select 1 as a\r\nGO\r\nselect 2 as b\r\nGO\r\n' > "$work/two.sql"
conf=$work/data/tabrix/Tabrix.conf

# A settings file of about `mb` megabytes: data-source sections of twenty keys
# each, then the general section.
make_conf() {
    awk -v bytes=$(( $1 * 1024 * 1024 )) 'BEGIN {
        n = 0; size = 0
        while (size < bytes) {
            line = sprintf("[Source %07d]\n", n); printf "%s", line; size += length(line)
            for (k = 0; k < 20; k++) {
                line = sprintf("Key%02d=value %d of a data source that nobody reads %d\n", k, k, n)
                printf "%s", line; size += length(line)
            }
            n++
        }
        printf "[Tabrix_Configuration_Section]\nMaxRows=1000\n"
    }' > "$conf"
}

run() { /usr/bin/time -f '%e %M' "$tabrix" -dTabrixBench -ubench -q"$work/two.sql" -o"$work/out.txt" -a 2>&1 >/dev/null | tail -n 1; }
reads() {
    strace -f -qq -e trace=openat -o "$work/strace.txt" "$tabrix" -dTabrixBench -ubench -q"$work/two.sql" \
        -o"$work/out.txt" -a > /dev/null 2>&1 || true
    grep -F "$conf\"" "$work/strace.txt" | grep -vc 'O_WRONLY\|O_RDWR' || true
}

make_conf 0
sleep 1
small=$(run); small_reads=$(reads)
make_conf "$mb"
size=$(du -m "$conf" | cut -f1)
sleep 1 # a file changed this very moment is read again until its time settles
large=$(run); large_reads=$(reads)
grep -q . "$work/out.txt" || { echo "the batch run wrote no output" >&2; exit 1; }

read -r st sm <<< "$small"
read -r lt lm <<< "$large"
printf 'small settings file:  %6.2f s  %7d KB peak   read %s times\n' "$st" "$sm" "$small_reads"
printf '%3d MB settings file: %6.2f s  %7d KB peak   read %s times\n' "$size" "$lt" "$lm" "$large_reads"
if [ "$large_reads" -le 1 ]; then echo "bar (one read per process): met"; else echo "bar (one read per process): NOT met"; exit 1; fi
