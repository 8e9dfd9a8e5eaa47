#pragma once
// Stand-alone reports for tests: a stub folder with a stand-in
// "Vellomar.dat" and result stores filled with chosen cells. Header-only:
// only test programs that link the result store include it.
#include "results/exegen.h"
#include "results/reportlayout.h"
#include "results/resultcells.h"
#include "results/virtualgridmodel.h"

#include "testenv.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <memory>
#include <vector>

namespace reportkit {

// A stand-in stub: `size` bytes of program-like filler without a boundary run.
inline QString MakeStubFolder(qint64 size = reportlayout::ScanStart + 1000)
{
    const QString folder = testenv::NewFolder(QStringLiteral("stub"));
    QFile f(folder + QStringLiteral("/Vellomar.dat"));
    f.open(QIODevice::WriteOnly);
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char("ELF=+=+x\n"[i % 9]);
    f.write(bytes);
    return folder;
}

// Points TExeGen at a stub folder while it lives.
class StubFolderGuard
{
public:
    explicit StubFolderGuard(const QString &folder) { TExeGen::SetStubFolder(folder); }
    ~StubFolderGuard() { TExeGen::SetStubFolder(QString()); }
};

inline QString Corner(const QString &statement)
{
    return QString(58, QLatin1Char(' ')) + statement;
}

// A store of `rows` (data rows) with the given column names; cell (c, r) is
// cell(c, r) for data columns 1.. and rows 1..; column 0 holds record numbers.
template <typename CellFn>
std::unique_ptr<TVirtualGridModel> MakeGrid(const QStringList &names, int rows, const QString &statement, CellFn cell)
{
    auto grid = std::make_unique<TVirtualGridModel>();
    const int columns = int(names.size()) + 1;
    grid->SetColumnCount(columns);
    grid->SetRowCount(rows + 1);
    grid->SetCell(0, 0, Corner(statement));
    for (int c = 1; c < columns; ++c)
        grid->SetCell(c, 0, MakeHeaderCell(names.at(c - 1), 12, 20));
    for (int r = 1; r <= rows; ++r) {
        grid->SetCell(0, r, QString::number(r));
        for (int c = 1; c < columns; ++c)
            grid->SetCell(c, r, cell(c, r));
    }
    return grid;
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Reads the fields of the binary encoding from a byte array.
class FieldCursor
{
public:
    FieldCursor(const QByteArray &bytes, qint64 at) : m_bytes(bytes), m_at(at) {}
    qint32 Int()
    {
        const qint32 v = qFromLittleEndian<qint32>(m_bytes.constData() + m_at);
        m_at += 4;
        return v;
    }
    QByteArray Bytes()
    {
        const qint32 n = Int();
        const QByteArray b = m_bytes.mid(m_at, n);
        m_at += n;
        return b;
    }
    QString Text() { return QString::fromUtf8(Bytes()); }
    qint64 At() const { return m_at; }

private:
    QByteArray m_bytes;
    qint64 m_at;
};

} // namespace reportkit
