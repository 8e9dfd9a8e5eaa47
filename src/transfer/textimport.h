#pragma once
#include "query/querytools.h"

#include <QString>
#include <functional>

class QObject;
class TExcelOLE;

// Progress of an import run: code -2 (lines being skipped, `rows` = how
// many), -1 (inserting begins), then the percentage of the file read with the
// rows inserted so far.
using TImportProgress = std::function<void(int code, qint64 rows)>;

// The text bound as SQL NULL.
inline QString ImportNullMarker()
{
    return QStringLiteral("$$$NULL_DATA$$$");
}

// Runs a text import with the request's settings into its existing target
// table. Returns the rows inserted, or -1 when the run could not start (no
// such file or table, more fields than the table has columns, the INSERT
// could not be prepared). A run that started and failed on the way (a line
// too long, the error limit) returns its rows with `lastError` set; each
// failed line is a counted error in the message log naming the line.
qint64 ImportTextFile(TTextImporter &request, const TImportProgress &progress = {});

// Runs a worksheet import: the sheet named by `textQualifier` of the open
// workbook, columns 1 to `fieldCount`, from row `firstRowToImport` (and past
// `linesToSkip` rows) to the sheet's last row with data; empty rows are
// passed over, a positive `rowsToImport` limits the rows taken. Returns as
// ImportTextFile; progress is -1, then 0 with the rows inserted.
qint64 ImportWorksheet(TTextImporter &request, TExcelOLE &workbook, const TImportProgress &progress = {});

// Writes the request's settings as a text-import template (".qte").
bool WriteTemplate(TTextImporter &request, const QString &fileName);
// Reads a template into the request; with `connect` also opens a connection
// from its data source (the caller then owns it).
bool ReadTemplate(TTextImporter &request, const QString &fileName, bool connect, QObject *owner);
// Reads a template, connects, switches database, runs. The rows inserted, 0
// when the run could not start.
qint64 ImportWithTemplate(TTextImporter &request, QObject *owner, const QString &fileName,
                          const TImportProgress &progress = {});
