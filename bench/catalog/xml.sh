#!/usr/bin/env bash
# Catalog cache XML benchmark: 1,000 and 2,000 tables (20 columns, 3 indexes,
# a two-column key) written and saved, then loaded and read back.
#
#   bench/catalog/xml.sh     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bar: 2,000 tables under 10 s each way, and within 2.5 times 1,000.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target catalog_xml_bench > /dev/null
work=$(mktemp -d /tmp/tabrix-catalog-xml.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

value() { awk -v k="$1" '$1 == k { print $2 }'; }
small=$("$build/bench/catalog_xml_bench" 1000 "$work/small.xml")
large=$("$build/bench/catalog_xml_bench" 2000 "$work/large.xml")
echo "1,000 tables:"; echo "$small"
echo "2,000 tables:"; echo "$large"
sw=$(echo "$small" | value write_seconds); sr=$(echo "$small" | value read_seconds)
lw=$(echo "$large" | value write_seconds); lr=$(echo "$large" | value read_seconds)
if awk -v sw="$sw" -v sr="$sr" -v lw="$lw" -v lr="$lr" \
    'BEGIN { exit !(lw < 10 && lr < 10 && lw <= 2.5 * sw && lr <= 2.5 * sr) }'; then
    echo "PASS: 2,000 tables under 10 s each way and within 2.5 times 1,000"
else
    echo "FAIL: the bar is 2,000 tables under 10 s each way and within 2.5 times 1,000"
    exit 1
fi
