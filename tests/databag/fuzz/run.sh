#!/bin/sh
# Builds the backup container fuzz target with clang's libFuzzer (address and
# undefined-behaviour checks on) in a temporary folder and runs it for a
# bounded time; the folder is removed afterwards. Not part of the test suite.
#   tests/databag/fuzz/run.sh [seconds]   (default 120)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../../src" && pwd)
seconds=${1:-120}
cxx=${CXX_FUZZ:-clang++-14}
work=$(mktemp -d "${TMPDIR:-/tmp}/tabrix-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
qt=$(pkg-config --cflags --libs Qt6Core)
# shellcheck disable=SC2086
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" $qt "$here/filetar_fuzz.cpp" "$src/databag/filetar.cpp" "$src/app/datetimeutil.cpp" \
  "$here/boxstub.cpp" -o "$work/filetar_fuzz"
mkdir "$work/corpus"
# Seeds: the empty container, and one with three members whose names are
# hostile ("../x", an absolute path, a line break).
printf '\000\000\000\000\144\000\000\000' >"$work/corpus/empty"
python3 - "$work/corpus/three" <<'PY'
import struct, sys
members = [(b"abc", b"T", b"../x", b"id (p.id)"), (b"", b"V", b"/etc/passwd", b""), (b"hello", b"R", b"a\nGO", b"d")]
data, records, start = b"", b"", 0
for body, kind, name, desc in members:
    data += body
    rec = desc.ljust(256, b"\0") + name.ljust(256, b"\0")
    rec += struct.pack("<iid", start, start + len(body), 45000.5) + kind + b"\0" * 7
    records += rec
    start += len(body)
open(sys.argv[1], "wb").write(data + records + struct.pack("<ii", len(members), 100))
PY
cd "$work"
./filetar_fuzz -max_total_time="$seconds" -rss_limit_mb=1024 -max_len=4096 corpus
