/*
 * Runs a list of SQL script files from a modal window and shows how far the batch has come. Files
 * enter the list through the file dialog or a drop; Execute copies the list and hands it to a
 * TScriptBatchRun on a worker, which leaves its progress in a mutex-guarded record that the window
 * copies to its labels and bars. The same button aborts: the second click arrives while the first
 * is still inside RunAll(), and m_running tells the two apart. The connection belongs to the
 * caller and must outlive the run.
 */
#include "automation/ui/frmscripter.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "automation/scriptbatch.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"
#include "transfer/ui/workerrun.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Both captions go on the one button, so the Alt shortcut changes with them: Alt+X to start, Alt+A
// to abort.
const QString kExecute = QStringLiteral("E&xecute");
const QString kAbort = QStringLiteral("&Abort");
} // namespace

TfrmScripter::TfrmScripter(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmScripter"));
    setWindowTitle(QStringLiteral("Script Execution Wizard"));
    setFixedSize(496, 363);
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Select one or more SQL files to execute. You can drag files from Windows "
                                           "Explorer or click the add button."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    layout->addWidget(lstFiles, 1);
    auto *group = new QGroupBox(QStringLiteral("Execution status"), this);
    auto *grid = new QGridLayout(group);
    // Puts a caption at the given column and its value label one column to the right, so pairs
    // start at columns 0 and 2 and the progress bars below span columns 1 to 3.
    auto label = [&](const char *name, const QString &caption, int row, int column) {
        grid->addWidget(new QLabel(caption, group), row, column);
        auto *value = new QLabel(group);
        value->setObjectName(QString::fromLatin1(name));
        grid->addWidget(value, row, column + 1);
        return value;
    };
    lblTotalFiles = label("lblTotalFiles", QStringLiteral("Total files:"), 0, 0);
    lblExecuting = label("lblExecuting", QStringLiteral("Executing:"), 0, 2);
    lblSuccessCount = label("lblSuccessCount", QStringLiteral("Success count:"), 1, 0);
    lblErrorCount = label("lblErrorCount", QStringLiteral("Error count:"), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Current file status:"), group), 2, 0);
    pgrCurrentFile = new QProgressBar(group);
    pgrCurrentFile->setObjectName(QStringLiteral("pgrCurrentFile"));
    grid->addWidget(pgrCurrentFile, 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Overall status:"), group), 3, 0);
    pgrAllFiles = new QProgressBar(group);
    pgrAllFiles->setObjectName(QStringLiteral("pgrAllFiles"));
    grid->addWidget(pgrAllFiles, 3, 1, 1, 3);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    btnAddFiles = new QPushButton(QStringLiteral("Add files"), this);
    btnAddFiles->setObjectName(QStringLiteral("btnAddFiles"));
    btnExecute = new QPushButton(kExecute, this);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnAddFiles);
    buttons->addStretch();
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnAddFiles, &QPushButton::clicked, this, &TfrmScripter::btnAddFilesClick);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmScripter::btnExecuteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ResetStatus();
}

TfrmScripter::~TfrmScripter() = default;

int TfrmScripter::Execute(TDirectDB *connection)
{
    m_connection = connection;
    ResetStatus();
    btnExecute->setText(kExecute);
    return exec();
}

void TfrmScripter::ResetStatus()
{
    lblTotalFiles->setText(QStringLiteral("No files have been added"));
    lblExecuting->setText(QStringLiteral("N/A"));
    lblSuccessCount->setText(QStringLiteral("0"));
    lblErrorCount->setText(QStringLiteral("0"));
}

void TfrmScripter::ShowFileCount()
{
    lblTotalFiles->setText(QString::number(lstFiles->count()));
}

// Adds one file per call and asks nothing about its suffix, unlike a drop. An empty name means the
// dialog was cancelled.
void TfrmScripter::btnAddFilesClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Select a script file to add"), QString(),
                                                      QStringLiteral("SQL Files (*.sql);;All Files (*)"));
    if (file.isEmpty())
        return;
    lstFiles->addItem(file);
    ShowFileCount();
}

// Folders fail the isFile() test and are skipped like missing files. A path already in the list is
// added again and would run twice.
void TfrmScripter::AddDroppedFiles(const QStringList &files)
{
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        // Lower case lets "LOAD.SQL" through without a question; the || below asks only when both
        // suffix tests fail.
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QLatin1String("sql") || suffix == QLatin1String("qwb")
            || AskYesNo(QStringLiteral("File ") + file
                        + QStringLiteral(" is not a valid script file for Tabrix. Would you still like to open it?")))
            lstFiles->addItem(file);
        ShowFileCount();
    }
}

// Refusing the drag here is enough to block drops during a run, since Qt sends a drop only to a
// widget that accepted the drag.
void TfrmScripter::dragEnterEvent(QDragEnterEvent *e)
{
    if (!m_running && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmScripter::dropEvent(QDropEvent *e)
{
    QStringList files;
    for (const QUrl &url : e->mimeData()->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    lstFiles->setUpdatesEnabled(false);
    AddDroppedFiles(files);
    lstFiles->setUpdatesEnabled(true);
    e->acceptProposedAction();
}

// The Close button, Escape and QDialog's close event all end up here, so this one test keeps the
// window, and the locals the worker refers to, alive until the run is over.
void TfrmScripter::reject()
{
    if (!m_running)
        QDialog::reject();
}

// Entered a second time during a run, because RunAll() keeps the window responsive while it waits.
// That inner call only asks for the stop; the outer one restores the buttons once RunAll()
// returns.
void TfrmScripter::btnExecuteClick()
{
    if (m_running) {
        // The run stops before its next statement; the running one is
        // cancelled at the server.
        m_stop = true;
        // m_running is still true here, so another click before the run has ended cancels again
        // and does not start a second run.
        btnExecute->setText(kExecute);
        if (m_connection)
            m_connection->Cancel();
        return;
    }
    btnExecute->setText(kAbort);
    m_stop = false;
    // Everything but btnExecute is locked, as that button is the way to abort.
    btnClose->setEnabled(false);
    btnAddFiles->setEnabled(false);
    lstFiles->setEnabled(false);
    m_running = true;
    RunAll();
    m_running = false;
    btnClose->setEnabled(true);
    btnAddFiles->setEnabled(true);
    lstFiles->setEnabled(true);
    btnExecute->setText(kExecute);
}

// Works on a copy of the list. Returns early, with the counts at 0, when the connection is busy or
// the run could not be made.
void TfrmScripter::RunAll()
{
    QStringList files;
    for (int i = 0; i < lstFiles->count(); ++i)
        files << lstFiles->item(i)->text();
    lblTotalFiles->setText(QString::number(files.size()));
    lblSuccessCount->setText(QStringLiteral("0"));
    lblErrorCount->setText(QStringLiteral("0"));
    pgrCurrentFile->setValue(100);
    pgrAllFiles->setValue(100);
    if (m_connection && m_connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    TScriptBatchRun run(m_connection);
    // The run goes on a worker holding the connection; the window shows the
    // latest progress every tick and stays free for Abort.
    QMutex mutex;
    TScriptBatchProgress latest;
    bool fresh = false;
    // Called by the run on the worker, so it touches no widget. Returning false is what tells the
    // run to stop.
    run.progress = [&](const TScriptBatchProgress &p) {
        QMutexLocker lock(&mutex);
        latest = p;
        fresh = true;
        return !m_stop;
    };
    // Runs on the window's thread. The lock covers only the copy, so the worker does not wait
    // while widgets are updated, and a tick without new progress changes nothing.
    const auto show = [&] {
        TScriptBatchProgress p;
        {
            QMutexLocker lock(&mutex);
            if (!fresh)
                return;
            p = latest;
            fresh = false;
        }
        lblExecuting->setText(p.fileName);
        lblSuccessCount->setText(QString::number(p.successes));
        lblErrorCount->setText(QString::number(p.failures));
        // Guards both divisions; with no position yet, only the current file's bar goes back to 0.
        if (p.size > 0 && p.position > 0 && p.fileCount > 0) {
            const int current = int(p.position * 100 / p.size);
            pgrCurrentFile->setValue(current);
            // The file's own percentage is scaled to its share of the batch: position 50 of size
            // 200 gives 25, and with fileIndex 1 of 4 files the overall bar shows 25 + 25 / 4 =
            // 31.
            pgrAllFiles->setValue(p.fileIndex * 100 / p.fileCount + current / p.fileCount);
        } else {
            pgrCurrentFile->setValue(0);
        }
    };
    const QString folder = GetDataFolder() + QStringLiteral("logs");
    QString error;
    bool ran = false;
    {
        // The inner block releases the hold before any message box opens, so the connection is not
        // kept busy while the user reads.
        const TConnectionBusyHold hold(m_connection);
        if (m_connection)
            m_connection->ClearCancelFlag();
        // The lambda writes to locals of this method, and ran is read right after, so
        // RunOnWorker() must not return before the work is done.
        RunOnWorker([&] { ran = run.Run(files, folder, &error); }, show);
    }
    if (!ran) {
        DebugLog(QStringLiteral("Unable to create ") + folder + QStringLiteral(" for logging purposes"));
        ShowError(error);
        return;
    }
    // Final figures come from the run itself, because the last progress report may have come after
    // the last tick.
    pgrCurrentFile->setValue(100);
    pgrAllFiles->setValue(100);
    lblSuccessCount->setText(QString::number(run.Successes()));
    lblErrorCount->setText(QString::number(run.Failures()));
    m_lastLog = run.LogPath();
    if (AskYesNo(QStringLiteral("Query execution completed in ") + run.ElapsedText()
                 + QStringLiteral(". A log file has been saved to ") + run.LogPath()
                 + QStringLiteral(". Would you like to see the log?")))
        OpenLocalFile(run.LogPath());
}

// The dialog lives only for the call, so each opening starts with an empty list and takes the
// connection the window has at that moment. window must not be null.
void InstallScripter()
{
    QueryToolServices().scripter = [](TfrmWork *window) {
        TfrmScripter scripter(window);
        scripter.Execute(window->GetConnection());
    };
}
