// libFuzzer target over DataBag files: any bytes are written to a file,
// opened, and when they open every value is read twice. A well-formed bag
// as a seed keeps the fuzzer near the format. fuzz/databag/run.sh builds it
// with clang (fuzzer, address and undefined-behaviour sanitizers) against the
// normal build's libraries and runs it for a given time; a clang build tree
// can also build it with -DTABRIX_FUZZ=ON (outside the test suite):
//   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DTABRIX_FUZZ=ON -DTABRIX_SANITIZE=ON
//   cmake --build build-fuzz --target databag_open_fuzz
//   build-fuzz/tests/databag/databag_open_fuzz -max_total_time=300 -rss_limit_mb=512
#include "databag/databag.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/fuzz.dbag");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    TDataBag bag;
    if (!bag.Open(path))
        return 0;
    for (int pass = 0; pass < 2; ++pass) {
        bag.RewindToData();
        for (qint64 r = 0; r < bag.GetRowCount(); ++r)
            for (int c = 0; c < bag.GetFieldCount(); ++c) {
                bool ok = false;
                bag.ReadNextValue(&ok);
                if (!ok)
                    __builtin_trap(); // Open vouched for every value
            }
    }
    return 0;
}
