// libFuzzer target over backup containers: any bytes are written to a file,
// the directory is read, and when it reads every member is extracted into a
// private folder. Nothing may be written outside that folder, and each
// extracted file must have its member's size. Outside the test suite:
// tests/databag/fuzz/run.sh builds it alone with clang (address and
// undefined-behaviour checks) in a temporary folder and runs it for a
// bounded time; a clang build tree with -DTABRIX_FUZZ=ON builds it too.
#include "databag/filetar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/fuzz.obak");
    static const QString folder = dir.path() + QStringLiteral("/out");
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    TFileTar tar(path);
    if (!tar.ReadDirectory())
        return 0;
    for (int i = 0; i < tar.GetRecordCount(); ++i) {
        const QString target = tar.ExtractFile(folder, i);
        if (target.isEmpty() || QFileInfo(target).size() != tar.GetRecords()[size_t(i)]->Size())
            __builtin_trap(); // ReadDirectory vouched for every member
        QFile::remove(target);
    }
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 2)
        __builtin_trap(); // something was written beside the private folder
    return 0;
}
