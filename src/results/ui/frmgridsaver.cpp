/*
 * Holds two dialogs: TfrmGridSaver writes a result grid to a CSV, tab delimited, Excel or RTF
 * file, and TfrmSaveEntireColumn gathers the settings for saving one column to files. For a grid,
 * btnOkClick calls RunExport, which hands the chosen writer callbacks for cell text, NULLs and
 * progress. The writer runs in the window's own thread, so ExportProgress handles pending messages
 * between rows. A click on Stop thus reaches reject(), which sets m_stopAsked while m_exporting is
 * up, and the next progress call answers false.
 */
#include "results/ui/frmgridsaver.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/safefile.h"
#include "app/shellutil.h"
#include "results/gridexport.h"
#include "results/ui/virtualstringgrid.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QDateTime>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>

TfrmGridSaver::TfrmGridSaver(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGridSaver"));
    setWindowTitle(QStringLiteral("Grid Save As"));
    auto *layout = new QVBoxLayout(this);
    auto *formats = new QGroupBox(QStringLiteral("Format"), this);
    auto *formatLayout = new QVBoxLayout(formats);
    const auto radio = [&](const char *name, const QString &caption) {
        auto *button = new QRadioButton(caption, formats);
        button->setObjectName(QString::fromLatin1(name));
        formatLayout->addWidget(button);
        // All four buttons share one slot, which looks at which of them is checked. `clicked` is
        // not sent by setChecked, so ticking CSV below does not run the slot before the other
        // widgets exist.
        connect(button, &QRadioButton::clicked, this, &TfrmGridSaver::rdbCSVClick);
        return button;
    };
    rdbCSV = radio("rdbCSV", QStringLiteral("CSV (Comma delimited)"));
    rdbTab = radio("rdbTab", QStringLiteral("Tab delimited"));
    rdbExcel = radio("rdbExcel", QStringLiteral("Microsoft Excel"));
    rdbRTF = radio("rdbRTF", QStringLiteral("Rich Text (MS Word)"));
    rdbCSV->setChecked(true);
    layout->addWidget(formats);
    chkUnicode = new QCheckBox(QStringLiteral("Export in UNICODE"), this);
    chkUnicode->setObjectName(QStringLiteral("chkUnicode"));
    layout->addWidget(chkUnicode);
    auto *target = new QHBoxLayout;
    txtTargetFileName = new QLineEdit(this);
    txtTargetFileName->setObjectName(QStringLiteral("txtTargetFileName"));
    auto *browse = new QPushButton(QStringLiteral("&Browse"), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    connect(browse, &QPushButton::clicked, this, &TfrmGridSaver::btnBrowseClick);
    target->addWidget(txtTargetFileName, 1);
    target->addWidget(browse);
    layout->addLayout(target);
    prgExport = new QProgressBar(this);
    prgExport->setObjectName(QStringLiteral("prgExport"));
    prgExport->setRange(0, 100);
    // Stays hidden until ExportProgress first shows it, so a quick export may hardly show a bar.
    prgExport->setVisible(false);
    layout->addWidget(prgExport);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setVisible(false);
    layout->addWidget(lblProgress);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    // SetChoicesEnabled looks this button, the browse button and the file name field up by object
    // name; renaming one here would leave it enabled during an export.
    ok->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmGridSaver::btnOkClick);
    // The override takes Esc and the window's close button as well, as QDialog sends both through
    // reject().
    connect(btnCancel, &QPushButton::clicked, this, &TfrmGridSaver::reject);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
}

// Each showing starts with the default name for the chosen format; a path typed the last time is
// not kept.
int TfrmGridSaver::Execute(TVirtualStringGrid *grid)
{
    m_grid = grid;
    SetDefaultFileName();
    return exec();
}

void TfrmGridSaver::SetDefaultFileName()
{
    const QString folder = QDir(GetDataFolder()).filePath(QStringLiteral("Export"));
    // Creates the folder when it is missing and does nothing when it exists.
    QDir().mkpath(folder);
    QString name = QStringLiteral("Data.csv");
    if (rdbTab->isChecked())
        name = QStringLiteral("Data.txt");
    else if (rdbExcel->isChecked())
        name = QStringLiteral("Data.xlsx");
    else if (rdbRTF->isChecked())
        name = QStringLiteral("Data.rtf");
    // Replaces the whole path, so choosing a format also discards a name the user typed. Excel,
    // for instance, gives Data.xlsx in the Export folder.
    txtTargetFileName->setText(QDir(folder).filePath(name));
}

void TfrmGridSaver::rdbCSVClick()
{
    SetDefaultFileName();
    chkUnicode->setEnabled(rdbCSV->isChecked() || rdbTab->isChecked());
}

void TfrmGridSaver::btnBrowseClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export data"), txtTargetFileName->text());
    if (!name.isEmpty()) {
        txtTargetFileName->setText(name);
        // The file dialog has asked about replacing it.
        m_confirmedPath = name;
    }
}

// Returns true after a complete export and false in all other cases: no name, no grid, a refused
// replacement, a write error or a stop. The messages to the user are shown from here, so the
// caller needs none.
bool TfrmGridSaver::RunExport()
{
    const QString path = txtTargetFileName->text().trimmed();
    if (path.isEmpty()) {
        ShowError(QStringLiteral("Please provide a name for the target file"));
        return false;
    }
    if (!m_grid)
        return false;
    // Asks about replacing a file unless the browse dialog returned this very path. Editing the
    // name by hand afterwards makes the two differ, and the question comes again.
    if (path != m_confirmedPath && !ConfirmReplaceFile(path))
        return false;
    TVirtualStringGrid *grid = m_grid;
    // Plain column names over the columns and "Row #" over the row numbers.
    const TCellReader cells = [grid](int c, int r) {
        // A cell that cannot be read is exported as an empty text, so that one failure does not
        // end the whole export.
        try {
            // Row 0 is the heading row and column 0 the row numbers. A heading is cut at the first
            // "===", so "ID===x" gives "ID"; one without that mark is used whole.
            if (r == 0)
                return c == 0 ? QStringLiteral("Row #") : grid->GetCell(c, 0).section(QStringLiteral("==="), 0, 0);
            return grid->GetCell(c, r);
        } catch (const std::exception &) {
            return QString();
        }
    };
    QString error;
    bool ok;
    // NULL by the store's marks, never by the text shown for it.
    const TNullReader isNull = [grid](int c, int r) { return grid->GridModel()->IsNull(c, r); };
    const int rowCount = grid->GridRowCount();
    // The grid's row count includes the heading: 11 rows hold 10 records. The lower bound of 0
    // covers a grid without even a heading.
    const int dataRows = std::max(rowCount - 1, 0);
    // The limit for a workbook counts the heading too, so a grid above it is reported with
    // MaxXlsxRows - 1 records. Both the progress and the closing message use this number.
    const int written = rdbExcel->isChecked() ? std::max(std::min(rowCount, MaxXlsxRows) - 1, 0) : dataRows;
    // The rows are written here, between them the window answers and Stop is heard.
    m_exporting = true;
    m_stopAsked = false;
    // Zero makes the first clock check in ExportProgress count as overdue, so progress shows from
    // the start.
    m_lastProgressMs = 0;
    // Handling messages between rows can close the grid. The pointer then turns null, and the
    // progress callback answers false to end the writing.
    const QPointer<TVirtualStringGrid> watched(grid);
    // The writers count the heading line with the rows; the window counts the result's rows.
    const TRowProgress progress = [this, written, watched](int lines) {
        // After the heading and 10 records the writer reports 11 lines, which is shown as 10. The
        // lower bound covers a call before the heading was written.
        return watched && ExportProgress(std::max(lines - 1, 0), written);
    };
    btnCancel->setText(QStringLiteral("&Stop"));
    // Clicks are handled during the writing, so a second OK could otherwise start another export
    // inside this one.
    SetChoicesEnabled(false);
    QList<QPoint> cutCells;
    if (rdbExcel->isChecked())
        ok = WriteXlsxFile(path, cells, rowCount, grid->GridColumnCount(), &error, isNull,
                           columnTypes.isEmpty() ? grid->ColumnSqlTypes() : columnTypes, progress, &cutCells);
    else if (rdbRTF->isChecked())
        ok = WriteRtfFile(path, cells, rowCount, grid->GridColumnCount(), &error, isNull, progress);
    else
        ok = WriteDelimitedFile(path, cells, rowCount, grid->GridColumnCount(), rdbTab->isChecked(),
                                chkUnicode->isEnabled() && chkUnicode->isChecked(), &error, isNull, progress);
    // Lowered as soon as the writer returns: while it is up, reject() does not close the dialog.
    m_exporting = false;
    SetChoicesEnabled(true);
    btnCancel->setText(QStringLiteral("&Cancel"));
    prgExport->setVisible(false);
    lblProgress->setVisible(false);
    if (!ok) {
        // The writers put nothing in place: an old file of that name is as it was.
        const QString kept = FileKeptText(path);
        // The flag alone is not enough, since a write error can also occur after Stop was clicked;
        // the error text tells which of the two ended the export.
        if (m_stopAsked && error == StoppedText())
            ShowInfo(QStringLiteral("The export was stopped by the user; ") + kept);
        else if (!watched)
            ShowError(QStringLiteral("The export stopped: the result grid was closed; ") + kept);
        else
            ShowError(error + QStringLiteral("\n") + kept.left(1).toUpper() + kept.mid(1));
        // The dialog stays open with its choices, so the user can try again.
        return false;
    }
    // What was written where, after what was cut short, if anything.
    const QString summary = QStringLiteral("%1 rows written to %2").arg(written).arg(path);
    // Starts at 1, 1 to leave out the heading row and the row number column.
    const QString cut = grid->GridModel()->CutCellsText(1, 1, grid->GridColumnCount() - 1, grid->GridRowCount() - 1);
    // Texts longer than a workbook cell holds, by row and column name.
    const QString sheetCut = XlsxCutCellsText(cutCells, [cells](int c) { return cells(c, 0); });
    if (!sheetCut.isEmpty())
        DebugLog(QStringLiteral("Export to ") + path + QStringLiteral(": ") + sheetCut);
    QStringList parts;
    if (!cut.isEmpty())
        parts << QStringLiteral("Only the part that was fetched was exported.\n") + cut;
    if (!sheetCut.isEmpty())
        parts << sheetCut;
    // The notes on cut texts go first and the summary last, all in one message.
    parts << summary;
    ShowInfo(parts.join(QStringLiteral("\n\n")));
    return true;
}

// Cancel is left out on purpose, because it serves as Stop while the rest is disabled.
void TfrmGridSaver::SetChoicesEnabled(bool enabled)
{
    for (const char *name : {"btnOk", "btnBrowse", "txtTargetFileName"})
        if (QWidget *w = findChild<QWidget *>(QLatin1String(name)))
            w->setEnabled(enabled);
    for (QRadioButton *format : {rdbCSV, rdbTab, rdbExcel, rdbRTF})
        format->setEnabled(enabled);
    chkUnicode->setEnabled(enabled && (rdbCSV->isChecked() || rdbTab->isChecked()));
}

// Called by the writers as rows go out; false tells them to stop. The clock is looked at for rows
// 0, 256, 512 and so on and for the last row, and the window is refreshed when at least 100 ms
// have passed since the last time.
bool TfrmGridSaver::ExportProgress(int rowsWritten, int rowCount)
{
    // The clock is read every few rows only.
    if ((rowsWritten & 255) == 0 || rowsWritten == rowCount) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_lastProgressMs >= 100) {
            m_lastProgressMs = now;
            prgExport->setVisible(true);
            lblProgress->setVisible(true);
            // Multiplied as 64 bits: 30,000,000 rows times 100 would overflow an int. 512 of 2000
            // rows give 25, as the fraction is dropped; no rows at all count as done instead of
            // dividing by zero.
            prgExport->setValue(rowCount > 0 ? int(qint64(rowsWritten) * 100 / rowCount) : 100);
            lblProgress->setText(QStringLiteral("Writing row %1 of %2").arg(rowsWritten).arg(rowCount));
            // This is where a click on Stop gets handled, so m_stopAsked can change during the
            // call and is read after it.
            ProcessPendingMessages();
        }
    }
    return !m_stopAsked;
}

// Closing in the middle of an export would end the dialog while RunExport still works with its
// widgets. The request is noted instead, and the dialog stays open when the writer has stopped.
void TfrmGridSaver::reject()
{
    if (m_exporting) {
        m_stopAsked = true;
        return;
    }
    QDialog::reject();
}

void TfrmGridSaver::btnOkClick()
{
    if (!RunExport())
        return;
    // Trimmed as in RunExport, so that the folder is that of the file just written; a relative
    // name is made absolute.
    const QString folder = QFileInfo(txtTargetFileName->text().trimmed()).absolutePath();
    // A function set by the caller takes the place of the desktop's file manager.
    if (openFolder)
        openFolder(folder);
    else
        OpenLocalFile(folder);
    accept();
}

// ---------------------------------------------------------------------------

TfrmSaveEntireColumn::TfrmSaveEntireColumn(QWidget *parent)
    : QDialog(parent)
{
    // Gathers folder, file name start, extension and naming choice; it writes no files itself. The
    // caller reads them through the accessors after the dialog was accepted.
    setObjectName(QStringLiteral("frmSaveEntireColumn"));
    setWindowTitle(QStringLiteral("Save entire column"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Saving data for one column"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *text = new QLabel(
        QStringLiteral("This wizard allows you to save data for an entire column to mulitple files in a folder you "
                       "select below. \r\n\r\nThe files names are  based on the primary keys. If a primary key is not "
                       "available, names  are sequential.\r\n\r\nUsing this wizard you can save binary files like  "
                       "images stored in a table to your local hard disk."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *form = new QFormLayout;
    auto *folderRow = new QHBoxLayout;
    lblTargetFolder = new QLabel(QStringLiteral("Click the browse button to select a target folder."), this);
    lblTargetFolder->setObjectName(QStringLiteral("lblTargetFolder"));
    auto *browse = new QPushButton(QStringLiteral("&Browse"), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Target folder to save contents"));
        // An empty name means the folder dialog was cancelled, and the earlier choice stays.
        if (!folder.isEmpty())
            SetFolder(folder);
    });
    folderRow->addWidget(lblTargetFolder, 1);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("Output Folder:"), folderRow);
    // Prefix() returns this text, and the tooltip describes it as the start of every file name.
    txtFileNameSuffix = new QLineEdit(QStringLiteral("Data"), this);
    txtFileNameSuffix->setObjectName(QStringLiteral("txtFileNameSuffix"));
    txtFileNameSuffix->setToolTip(QStringLiteral("Every file name will start from this string"));
    form->addRow(QStringLiteral("File name suffix:"), txtFileNameSuffix);
    txtFileExtension = new QLineEdit(QStringLiteral(".txt"), this);
    txtFileExtension->setObjectName(QStringLiteral("txtFileExtension"));
    txtFileExtension->setToolTip(QStringLiteral("Extension for the file. This should start with a dot."));
    form->addRow(QStringLiteral("File name extension:"), txtFileExtension);
    layout->addLayout(form);
    chkUsePk = new QCheckBox(QStringLiteral("Use primary keys to name files"), this);
    chkUsePk->setObjectName(QStringLiteral("chkUsePk"));
    chkUsePk->setChecked(true);
    chkUsePk->setToolTip(QStringLiteral("If checked, primary key values will be used for file names."));
    layout->addWidget(chkUsePk);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("&Save"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(save, &QPushButton::clicked, this, &TfrmSaveEntireColumn::btnSaveClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TfrmSaveEntireColumn::SetFolder(const QString &folder)
{
    // btnSaveClick tests this member and not the label, because the label holds a hint until a
    // folder is chosen.
    m_folder = folder;
    lblTargetFolder->setText(folder);
}

QString TfrmSaveEntireColumn::Prefix() const
{
    return txtFileNameSuffix->text();
}

QString TfrmSaveEntireColumn::Extension() const
{
    // Trimmed, so an extension of blanks counts as missing in btnSaveClick. No dot is added: "txt"
    // comes back as "txt". Prefix() by contrast returns its text as typed.
    return txtFileExtension->text().trimmed();
}

bool TfrmSaveEntireColumn::UseKeys() const
{
    return chkUsePk->isChecked();
}

// Accepts the dialog once a folder and an extension are given. Each check shows one message and
// leaves the dialog open, so the user meets the folder question first.
void TfrmSaveEntireColumn::btnSaveClick()
{
    if (m_folder.isEmpty()) {
        ShowError(QStringLiteral("Please select a target folder"));
        return;
    }
    if (Extension().isEmpty()) {
        ShowError(QStringLiteral("Please specify a file extension for the files that are saved."));
        txtFileExtension->setFocus();
        return;
    }
    accept();
}
