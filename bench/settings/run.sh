#!/usr/bin/env bash
# Settings-file benchmark: a two-statement batch run of the real program with
# a 50 MB "Tabrix.conf" (thousands of data-source sections, the general
# section last), beside the same run with a small one.
#
#   bench/settings/run.sh [megabytes]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Prints the wall time and peak memory of both runs and how many times the
# program opened the settings file for reading (strace). Bar: one read of the
# file per process (TABRIX_BAR_SETTINGS_READS).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
mb=${1:-50}

bench_need strace
bench_prepare tabrix settings
bench_sqlite_dsn TabrixBench "$work/bench.db"
printf 'select 1 as a\r\nGO\r\nselect 2 as b\r\nGO\r\n' > "$work/two.sql"
mkdir -p "$XDG_DATA_HOME/tabrix"
conf=$XDG_DATA_HOME/tabrix/Tabrix.conf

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

run() { rm -f "$work/out.txt"; measure "$tabrix" -dTabrixBench -ubench -q"$work/two.sql" -o"$work/out.txt" -a; }
reads() {
    strace -f -qq -e trace=openat -o "$work/strace.txt" "$tabrix" -dTabrixBench -ubench -q"$work/two.sql" \
        -o"$work/out.txt" -a > /dev/null 2>&1 || true
    grep -F "$conf\"" "$work/strace.txt" | grep -vc 'O_WRONLY\|O_RDWR' || true
}

make_conf 0
sleep 1
read -r st sm < <(run); small_reads=$(reads)
make_conf "$mb"
size=$(du -m "$conf" | cut -f1)
sleep 1 # a file changed this very moment is read again until its time settles
read -r lt lm < <(run); large_reads=$(reads)

printf 'small settings file:  %6.2f s  %7d KB peak   read %s times\n' "$st" "$sm" "$small_reads"
printf '%3d MB settings file: %6.2f s  %7d KB peak   read %s times\n' "$size" "$lt" "$lm" "$large_reads"
bench_check settings_output "$(grep -q . "$work/out.txt" && echo written || echo missing)" written
bench_limit settings_reads "$large_reads" "reads" 1
bench_finish
