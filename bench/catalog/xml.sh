#!/usr/bin/env bash
# Catalog cache XML benchmark: 1,000 and 2,000 tables (20 columns, 3 indexes,
# a two-column key) written and saved, then loaded and read back; the best of
# three runs of each.
#
#   bench/catalog/xml.sh     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: 2,000 tables at most 10 s each way (TABRIX_BAR_CATALOG_XML_WRITE,
# TABRIX_BAR_CATALOG_XML_READ, s), and within 2.5 times 1,000
# (TABRIX_BAR_CATALOG_XML_WRITE_GROWTH, TABRIX_BAR_CATALOG_XML_READ_GROWTH).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_prepare catalog_xml_bench catalog-xml

# Three runs of each size, the best figure of each counting: a busy machine
# slows one run, not the figure.
for run in 1 2 3; do
    "$build/bench/catalog_xml_bench" 1000 "$work/small.xml" > "$work/small.$run"
    "$build/bench/catalog_xml_bench" 2000 "$work/large.xml" > "$work/large.$run"
done
echo "1,000 tables:"; cat "$work/small.1"
echo "2,000 tables:"; cat "$work/large.1"
for way in write read; do
    large=$(for run in 1 2 3; do field ${way}_seconds < "$work/large.$run"; done | best)
    small=$(for run in 1 2 3; do field ${way}_seconds < "$work/small.$run"; done | best)
    bench_limit "catalog_xml_$way" "$large" s 10
    bench_ratio "catalog_xml_${way}_growth" "$large" "$small" s 2.5
done
bench_finish
