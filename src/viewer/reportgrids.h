#pragma once
#include <QString>
#include <QStringList>

class TVirtualGridModel;

// What the viewer does to the grids of a report without a window: the file
// it reads, the header clean-up, the column tests and widths, the masked
// connection string of the Debug command.
namespace reportgrids {

// The report file: the program's own file ("/proc/self/exe"); with "-dev"
// among the arguments the fixed development report beside the program.
// A path set with SetReportFile (tests) takes the place of both.
QString ReportFile(const QStringList &arguments);
void SetReportFile(const QString &path);
bool IsDevMode(const QStringList &arguments);
// "-g" exactly (not "-G", not "/g") shows the Debug entry.
bool HasDebugSwitch(const QStringList &arguments);
// The development report: "DevReport.dat" beside the program.
QString DevReportFile();

// Header cells keep only the column name (the text before "===").
void CleanHeaderCells(TVirtualGridModel *grid);

// Numeric when at least one of the data cells in rows 1 .. 99 that are not
// blank and not "0" reads as a number and every one of them does.
bool IsNumericColumn(TVirtualGridModel *grid, int column);

// The width of a column in letters: the longest trimmed text of rows 0 .. 99
// (the corner cell excepted, the header row by its column name); a text longer than 1,024 characters counts as
// 35 and "0" not at all; at least 4, at most 100.
int ColumnLetters(TVirtualGridModel *grid, int column);

// The Debug command's text: the password attributes' values (PWD and
// PASSWORD, any letter case, braced values included) as asterisks.
QString MaskedConnectionString(const QString &connectionString);

// The statement of a grid as stored in its corner cell, trimmed.
QString CornerStatement(TVirtualGridModel *grid);

// Cells longer than this are shown as a notice with the zoom icon.
constexpr int LongCellLength = 1024;

} // namespace reportgrids
