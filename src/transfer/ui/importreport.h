#pragma once
#include <QString>

#include <functional>

class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class QsciScintilla;
struct TTextImporter;

// The closing box of an import wizard's run, read from the message log the
// run wrote to: the error box with `lastError` when the run could not start
// (`rows` -1); "Successfully imported N record(s) in <time>" without errors;
// with errors the question "Imported N record(s) in <time>. Data was imported
// with some errors. Would you like to see the export log?", whose Yes shows
// the errors in the "Error Log" text window.
void ShowImportReport(QWidget *owner, qint64 rows, qint64 elapsedMs, bool stopped, const QString &lastError);

// Runs `import` (the run of `request`, returning its rows or -1 when it
// could not start) on a worker while the window waits, with the message log
// captured and the time taken, then shows ShowImportReport's box for it.
// The rows, or -1.
// `ended` (when given) shows the end of the run in the window before the
// report: the progress the run sent meanwhile has been shown by then.
qint64 RunImportAndReport(QWidget *owner, TTextImporter &request, const std::function<qint64()> &import,
                          const std::function<void(qint64 rows)> &ended = {});

// The title on an import wizard's first page: bold, larger than its text.
QLabel *NewImportWizardTitle(const QString &text, QWidget *parent);

// An import wizard's buttons btnCancel, btnBack, btnNext (the default) and
// btnFinish, made on `owner`, in a row to the right.
QHBoxLayout *NewImportWizardButtons(QWidget *owner, QPushButton **cancel, QPushButton **back, QPushButton **next,
                                    QPushButton **finish);

// Creates the new target table of `request` by the statement in `sql` (as
// the user left it), named as `name` says; `name` then holds the table's
// qualified name and `*created` the same. When `*created` already holds the
// name in `name` (the user went Back and Next again), the table is there and
// nothing runs. False, with the error shown, when it was not created.
bool CreateImportWizardTable(TTextImporter &request, QsciScintilla *sql, QLineEdit *name, QString *created);
// On Cancel: says that the table the wizard created (`*created`, when not
// empty) stays in the database, then forgets it.
void SayCreatedTableStays(QString *created);
// Fills an import wizard's list of existing tables again, from the catalog
// and from what the connection lists now (tables made since are there); the
// entry chosen before stays chosen.
void RefillImportTargetTables(QComboBox *list, const TTextImporter &request);
