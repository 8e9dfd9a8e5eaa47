/*
 * Chooses the report file and answers questions about a grid's contents without needing a window.
 * The grid functions read cells straight from the TVirtualGridModel, where row 0 is the header and
 * cell (0, 0) holds the statement; CleanHeaderCells is the one that writes to it. The only state
 * is the path kept by SetReportFile, which ReportFile looks at first.
 */
#include "viewer/reportgrids.h"

#include "app/textutil.h"
#include "dbaccess/connstring.h"
#include "results/numbertext.h"
#include "results/resultcells.h"
#include "results/virtualgridmodel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace reportgrids {

namespace {
// Empty means that no path was set and the arguments decide.
QString gReportFile;
} // namespace

void SetReportFile(const QString &path)
{
    gReportFile = path;
}

bool IsDevMode(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("-dev"));
}

bool HasDebugSwitch(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("-g"));
}

QString DevReportFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/DevReport.dat");
}

QString ReportFile(const QStringList &arguments)
{
    if (!gReportFile.isEmpty())
        return gReportFile;
    if (IsDevMode(arguments))
        return DevReportFile();
    // On Linux this link leads to the running program's file, wherever it was started from and
    // whatever it is called.
    return QStringLiteral("/proc/self/exe");
}

// Changes the stored cells for good: "ID===x" becomes "ID". A cell without the mark stays as it
// is, so a second call does no harm.
void CleanHeaderCells(TVirtualGridModel *grid)
{
    if (!grid || grid->RowCount() < 1)
        return;
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        const QString cell = grid->GetCell(c, 0);
        const qsizetype at = cell.indexOf(QStringLiteral("==="));
        if (at >= 0)
            grid->SetCell(c, 0, cell.left(at));
    }
}

bool IsNumericColumn(TVirtualGridModel *grid, int column)
{
    if (!grid || column < 0 || column >= grid->ColumnCount())
        return false;
    // Rows 1 to 99 at most; a grid of 6 rows, header included, is tested in rows 1 to 5.
    const int last = std::min(99, grid->RowCount() - 1);
    int counted = 0;
    for (int row = 1; row <= last; ++row) {
        const QString text = grid->GetCell(column, row);
        const QString trimmed = TrimControl(text);
        if (trimmed.isEmpty() || trimmed == QStringLiteral("0"))
            continue;
        ++counted;
        if (!TextToNumber(trimmed, nullptr))
            return false;
    }
    // A column with nothing but blanks and "0" has given no evidence and counts as text.
    return counted > 0;
}

// Texts of 3, 12 and 2,000 characters count as 3, 12 and 35, so the result is 35. The caller turns
// the letters into pixels.
int ColumnLetters(TVirtualGridModel *grid, int column)
{
    int longest = 4;
    if (!grid)
        return longest;
    const int rows = std::min(100, grid->RowCount());
    for (int row = 0; row < rows; ++row) {
        if (row == 0 && column == 0)
            continue;
        const QString cell = grid->GetCell(column, row);
        const QString text = TrimControl(row == 0 ? ColumnNameOfHeaderCell(cell) : cell);
        if (text == QStringLiteral("0"))
            continue;
        const int length = text.size() > LongCellLength ? 35 : int(text.size());
        longest = std::max(longest, length);
    }
    return std::min(longest, 100);
}

QString MaskedConnectionString(const QString &connectionString)
{
    QStringList parts;
    for (const TConnStringAttribute &attribute : ParseConnectionString(connectionString)) {
        const QString key = attribute.key.toUpper();
        // One asterisk stands for each character of the value; the other attributes keep their
        // text.
        if (key == QStringLiteral("PWD") || key == QStringLiteral("PASSWORD"))
            parts << attribute.key + QLatin1Char('=') + QString(attribute.value.size(), QLatin1Char('*'));
        else
            parts << attribute.text;
    }
    return parts.join(QLatin1Char(';'));
}

QString CornerStatement(TVirtualGridModel *grid)
{
    if (!grid || grid->RowCount() < 1 || grid->ColumnCount() < 1)
        return QString();
    return TrimControl(grid->GetCell(0, 0));
}

} // namespace reportgrids
