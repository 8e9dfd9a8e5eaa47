#pragma once
#include <QString>

class QWidget;

// The closing box of an import wizard's run, read from the message log the
// run wrote to: the error box with `lastError` when the run could not start
// (`rows` -1); "Successfully imported N record(s) in <time>" without errors;
// with errors the question "Imported N record(s) in <time>. Data was imported
// with some errors. Would you like to see the export log?", whose Yes shows
// the errors in the "Error Log" text window.
void ShowImportReport(QWidget *owner, qint64 rows, qint64 elapsedMs, bool stopped, const QString &lastError);
