#!/usr/bin/env bash
# Catalog cache XML benchmark: 1,000 and 2,000 tables (20 columns, 3 indexes,
# a two-column key) written and saved, then loaded and read back.
#
#   bench/catalog/xml.sh     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: 2,000 tables at most 10 s each way (TABRIX_BAR_CATALOG_XML_WRITE,
# TABRIX_BAR_CATALOG_XML_READ, s), and within 2.5 times 1,000
# (TABRIX_BAR_CATALOG_XML_WRITE_GROWTH, TABRIX_BAR_CATALOG_XML_READ_GROWTH).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_prepare catalog_xml_bench catalog-xml

"$build/bench/catalog_xml_bench" 1000 "$work/small.xml" > "$work/small"
"$build/bench/catalog_xml_bench" 2000 "$work/large.xml" > "$work/large"
echo "1,000 tables:"; cat "$work/small"
echo "2,000 tables:"; cat "$work/large"
for way in write read; do
    bench_limit "catalog_xml_$way" "$(field ${way}_seconds < "$work/large")" s 10
    bench_ratio "catalog_xml_${way}_growth" "$(field ${way}_seconds < "$work/large")" "$(field ${way}_seconds < "$work/small")" s 2.5
done
bench_finish
