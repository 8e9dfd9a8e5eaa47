/*
 * Lists the scheduled tasks and lets the user add, edit, schedule, run and delete them. Execute
 * calls Prepare, which takes over the connection values, fills the list and sets the buttons, and
 * then waits until the dialog is closed. FillTaskList reads each task's script and keeps the
 * failures in m_scriptErrors, which ShowScheduleDetails displays and ModifyTask asks about.
 * Actions on a row find their task through SelectedTask, which looks up the row's text, so the
 * list has to be refilled when tasks come or go.
 */
#include "automation/ui/frmscheduler.h"
#include "app/datafolder.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/ui/frmsqlscript.h"
#include "automation/schedtask.h"
#include "automation/scheduleroperations.h"
#include "automation/taskmanager.h"
#include "automation/wintaskscheduler.h"
#include "automation/ui/frmschededitor.h"
#include "automation/ui/frmschedule.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Caption of row 0. The row is recognised by its position and not by this text, so the caption can
// change freely, but it must stay first and outside the sorting.
const char *const kAddNewTask = "<Add New Task>";
// The two captions double as state: ShowScheduleDetails sets one of them, and btnScheduleClick
// compares the button's text with this one to decide whether a work item must be created first.
const char *const kAddSchedule = "Add &Schedule";
const char *const kModifySchedule = "Modify &Schedule";

QPushButton *NewButton(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *Heading(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QLatin1String(text), parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    return l;
}

// The parts are joined without a separator, so the folder has to end with one.
QString ProgramPath()
{
    return GetProgramFolder() + GetProgramFileName();
}

// Whether the program registered for ".qxf" is this one: the same file, or
// a command of the same name found on the path.
bool IsOurProgram(const QString &registered)
{
    const QFileInfo ours(ProgramPath());
    const QFileInfo theirs(registered);
    // canonicalFilePath follows symbolic links, so a link to this program counts as this program.
    // The plain absolute paths are compared as well, because the canonical path is empty for a
    // file that does not exist.
    if (theirs.isAbsolute())
        return theirs.canonicalFilePath() == ours.canonicalFilePath()
            || theirs.absoluteFilePath() == ours.absoluteFilePath();
    // A bare command has no folder to compare, so the file name decides, regardless of case.
    return theirs.fileName().toLower() == ours.fileName().toLower();
}
} // namespace

TfrmScheduler::TfrmScheduler(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmScheduler"));
    setWindowTitle(QStringLiteral("Tabrix Task Scheduler"));
    resize(430, 379);

    Label1 = Heading(this, "Label1", "Existing tasks:");
    lstTasks = new QListWidget(this);
    lstTasks->setObjectName(QStringLiteral("lstTasks"));
    lstTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    btnAdd = NewButton(this, "btnAdd", "&Add Task");
    btnModify = NewButton(this, "btnModify", "&Modify Task");
    btnSchedule = NewButton(this, "btnSchedule", kAddSchedule);
    btnDeleteSchedule = NewButton(this, "btnDeleteSchedule", "&Delete Schedule");
    Label2 = Heading(this, "Label2", "Schedule details");
    txtSchedule = new QPlainTextEdit(this);
    txtSchedule->setObjectName(QStringLiteral("txtSchedule"));
    txtSchedule->setReadOnly(true);
    txtSchedule->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtSchedule->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSchedule->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for every line of the details (nine) and a scroll bar beneath.
    {
        const QFontMetrics metrics(txtSchedule->font());
        // The frame and the document margin each count twice, above and below the text. With a
        // line spacing of 16, a frame of 1, a margin of 4 and a scroll bar of 15, the minimum is 9
        // * 16 + 10 + 15 = 169 pixels.
        const int frame = 2 * txtSchedule->frameWidth() + 2 * int(txtSchedule->document()->documentMargin());
        txtSchedule->setMinimumHeight(9 * metrics.lineSpacing() + frame
                                      + txtSchedule->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }
    lblRunStatus = new QLabel(this);
    lblRunStatus->setObjectName(QStringLiteral("lblRunStatus"));
    lblRunStatus->setWordWrap(true);
    lblRunStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblRunStatus->hide();
    btnShowVideo = NewButton(this, "btnShowVideo", "Guide Me");
    btnShowVideo->setToolTip(QStringLiteral("Run a video tutorial showing how to use this feature in Tabrix"));
    // Decided once, when the dialog is built. A tutorial host set later shows the button only in a
    // newly built dialog.
    btnShowVideo->setVisible(!SchedulerTutorialAddress().isEmpty());
    btnClose = NewButton(this, "btnClose", "&Close");

    ppmMain = new QMenu(this);
    ppmMain->setObjectName(QStringLiteral("ppmMain"));
    QAction *runNow = ppmMain->addAction(QStringLiteral("Run Now"));
    runNow->setObjectName(QStringLiteral("RunNow1"));
    ppmMain->addSeparator();
    QAction *deleteTask = ppmMain->addAction(QStringLiteral("Delete Task"));
    deleteTask->setObjectName(QStringLiteral("DeleteTask1"));
    QAction *viewScript = ppmMain->addAction(QStringLiteral("View Script..."));
    viewScript->setObjectName(QStringLiteral("ViewScript1"));

    // Starts the check of the file extension one second after construction. tmrMainTimer stops the
    // timer on its first tick, so the check runs once per dialog.
    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    tmrMain->setInterval(1000);
    tmrMain->start();

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnModify);
    buttons->addWidget(btnSchedule);
    buttons->addWidget(btnDeleteSchedule);
    buttons->addStretch(1);
    auto *upper = new QHBoxLayout;
    upper->addWidget(lstTasks, 1);
    upper->addLayout(buttons);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnShowVideo);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(upper, 1);
    layout->addWidget(Label2);
    layout->addWidget(txtSchedule, 1);
    layout->addWidget(lblRunStatus);
    layout->addLayout(bottom);
    resize(size().expandedTo(sizeHint()));

    connect(btnAdd, &QPushButton::clicked, this, &TfrmScheduler::AddTask);
    connect(btnModify, &QPushButton::clicked, this, &TfrmScheduler::ModifyTask);
    connect(btnSchedule, &QPushButton::clicked, this, &TfrmScheduler::btnScheduleClick);
    connect(btnDeleteSchedule, &QPushButton::clicked, this, &TfrmScheduler::DeleteSchedule);
    connect(btnShowVideo, &QPushButton::clicked, this, &TfrmScheduler::btnShowVideoClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A click on the selected row shows its details again; a click that
    // changes the selection has shown them already.
    connect(lstTasks, &QListWidget::itemSelectionChanged, this, [this] {
        m_selectionChanged = true;
        ShowScheduleDetails();
    });
    // For one click the selection signal comes before itemClicked, so the flag set above tells
    // here whether the details are already up to date. Clearing it makes the next click on the
    // same row refresh them.
    connect(lstTasks, &QListWidget::itemClicked, this, [this] {
        if (!m_selectionChanged)
            ShowScheduleDetails();
        m_selectionChanged = false;
    });
    connect(lstTasks, &QListWidget::itemDoubleClicked, this, [this] { lstTasksDblClick(); });
    // The position refers to the list's viewport, so it is mapped from there; mapping from the
    // list itself would be off by its frame.
    connect(lstTasks, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ppmMain->popup(lstTasks->viewport()->mapToGlobal(at)); });
    connect(runNow, &QAction::triggered, this, &TfrmScheduler::RunNow);
    connect(deleteTask, &QAction::triggered, this, &TfrmScheduler::DeleteTask);
    connect(viewScript, &QAction::triggered, this, &TfrmScheduler::ViewScript);
    connect(tmrMain, &QTimer::timeout, this, &TfrmScheduler::tmrMainTimer);
}

// These values go into a new task as its own connection, and into every task opened in the editor
// as the current one.
void TfrmScheduler::SetConnectionValues(const QString &dsn, const QString &user, const QString &password)
{
    m_dsn = dsn;
    m_user = user;
    m_password = password;
}

void TfrmScheduler::Prepare(TDirectDB *connection, TfrmWork *window)
{
    m_window = window;
    // Without a connection, values set earlier through SetConnectionValues stay in force.
    if (connection)
        SetConnectionValues(connection->DataSource(), connection->User(), connection->Password());
    FillTaskList();
    // FillTaskList blocks the list's signals, so the buttons would keep their former state without
    // this call.
    ShowScheduleDetails();
    btnAdd->setFocus(); // the list shows no current row until the user picks one
}

int TfrmScheduler::Execute(TDirectDB *connection, TfrmWork *window)
{
    Prepare(connection, window);
    return exec();
}

TTaskManager *TfrmScheduler::Manager() const
{
    // A manager set in m_manager takes precedence over the shared instance. The other methods go
    // through here so that they all work on the same task list.
    return m_manager ? m_manager : TTaskManager::GetInstance();
}

QString TfrmScheduler::GetScriptsFolder()
{
    QString error;
    // The leading "::" picks the global function; without it the method would call itself. An
    // error is shown, but the folder is still returned, and callers go on with it.
    const QString folder = ::GetScriptsFolder(&error);
    if (!error.isEmpty())
        ShowError(error);
    return folder;
}

void TfrmScheduler::FillTaskList()
{
    // Clearing and refilling would otherwise emit selection changes and run ShowScheduleDetails on
    // a half-built list. Callers that need fresh details ask for them afterwards.
    const QSignalBlocker block(lstTasks);
    lstTasks->clear();
    m_scriptErrors.clear();
    auto *first = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QLatin1String(kAddNewTask));
    QFont bold = lstTasks->font();
    bold.setBold(true);
    first->setFont(bold);
    lstTasks->addItem(first);

    TTaskManager *manager = Manager();
    const QString folder = GetScriptsFolder();
    QStringList names;
    for (int i = 0; i < manager->GetCount(); ++i) {
        TSchedTask *task = manager->GetTask(i);
        names << task->TaskName;
        QString error;
        // A failure is only recorded here, so one unreadable script neither stops the listing nor
        // opens a message for each task. A name without an entry in the map means that its script
        // was read.
        if (!task->ReadScript(folder + task->GetScriptFileName(), &error))
            m_scriptErrors.insert(task->TaskName, error);
    }
    // Sorts without regard to case, in the order of the user's language. Names that differ only in
    // case compare equal at first, and the plain comparison then settles them: "Backup" comes
    // before "backup".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::localeAwareCompare(a.toLower(), b.toLower());
        return c != 0 ? c < 0 : a < b;
    });
    for (const QString &name : names)
        lstTasks->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon), name));
    lstTasks->setCurrentRow(-1);
    lstTasks->clearSelection();
}

// Tells three cases apart. No selection (row -1) and the add row (row 0) give null and false; a
// task row gives true, with null only if the manager does not know the name. Callers that report
// an unknown task need the flag, the others just test the pointer.
TSchedTask *TfrmScheduler::SelectedTask(bool *isTaskRow) const
{
    const QList<QListWidgetItem *> selected = lstTasks->selectedItems();
    const int row = selected.isEmpty() ? -1 : lstTasks->row(selected.first());
    if (isTaskRow)
        *isTaskRow = row > 0;
    return row > 0 ? Manager()->FindTask(selected.first()->text()) : nullptr;
}

void TfrmScheduler::ShowScheduleDetails()
{
    // Both buttons start disabled, so every early return below leaves them off. They are enabled
    // again only where the state of the work item is known.
    btnDeleteSchedule->setEnabled(false);
    btnSchedule->setEnabled(false);
    bool taskRow = false;
    TSchedTask *task = SelectedTask(&taskRow);
    btnModify->setEnabled(taskRow);
    if (!taskRow)
        return;
    if (!task) {
        ShowError(QStringLiteral("No task found for the given name - ") + lstTasks->selectedItems().first()->text());
        return;
    }
    const QString scriptError = m_scriptErrors.value(task->TaskName);
    // Begins with a line break so that it can be appended to either text below, and is empty when
    // the script was read.
    const QString scriptLine = scriptError.isEmpty() ? QString() : QStringLiteral("\nScript         : ") + scriptError;
    const QString listed = task->TaskName + QStringLiteral(".job");
    TWinTaskScheduler scheduler;
    if (!scheduler.WorkItemExists(listed)) {
        btnSchedule->setText(QLatin1String(kAddSchedule));
        txtSchedule->setPlainText(QStringLiteral("No schedule has been assigned to this profile. Click the Add "
                                                 "Schedule button to assign a schedule.")
                                  + (scriptError.isEmpty() ? QString() : QLatin1Char('\n') + scriptLine));
        btnSchedule->setEnabled(true);
        return;
    }
    TTaskParams params;
    // A work item that exists but cannot be read shows only the reason, and the schedule buttons
    // stay disabled.
    if (!scheduler.GetWorkItemInfo(listed, &params)) {
        txtSchedule->setPlainText(scheduler.GetMessage());
        return;
    }
    QString text = ScheduleDetailsText(task->TaskName, params);
    // A status that cannot be told (the crontab unreadable, no crontab
    // command) says why.
    if (!scheduler.GetMessage().isEmpty())
        text += QStringLiteral("\nCrontab        : ") + scheduler.GetMessage();
    txtSchedule->setPlainText(text + scriptLine);
    btnSchedule->setText(QLatin1String(kModifySchedule));
    btnSchedule->setEnabled(true);
    btnDeleteSchedule->setEnabled(true);
}

// Works on a task of its own until OK: after Cancel the unique_ptr deletes it and the manager
// never sees it. After OK the order is settings, script, schedule, and the schedule is created
// only once the script is stored, because that is the file a scheduled run is given.
void TfrmScheduler::AddTask()
{
    auto task = std::make_unique<TSchedTask>();
    task->CurrentDSN = m_dsn;
    task->CurrentPassword = m_password;
    task->CurrentUserID = m_user;
    task->DSN = m_dsn;
    task->UserID = m_user;
    task->Password = m_password;
    task->AutoTerminate = true;
    task->AttachOutput = false;
    task->TaskType = TSchedTask::RunSqlScript;
    task->EmailOption = 0;
    // Set while the editor is open and cleared before the manager receives the task.
    task->IsNew = true;
    TfrmSchedEditor editor(this);
    editor.SetTaskList(Manager());
    if (editor.Execute(task.get())) {
        TTaskManager *manager = Manager();
        // Ends the unique_ptr's ownership before the manager gets the pointer; otherwise the task
        // would be deleted at the end of this block while still listed.
        TSchedTask *added = task.release();
        added->IsNew = false;
        manager->AddTask(added);
        QString error;
        if (!manager->SaveSettings(&error))
            ShowError(error);
        const QString folder = GetScriptsFolder();
        if (!SaveTaskScript(*added, folder, &error))
            ShowError(error);
        else
            CreateSchedule(*added);
    }
    FillTaskList();
}

void TfrmScheduler::ModifyTask()
{
    bool taskRow = false;
    TSchedTask *task = SelectedTask(&taskRow);
    if (!taskRow)
        return;
    if (!task) {
        ShowError(QStringLiteral("No task found for the given name - ") + lstTasks->selectedItems().first()->text());
        return;
    }
    const QString folder = GetScriptsFolder();
    const QString scriptError = m_scriptErrors.value(task->TaskName);
    // What could not be read would be lost when the editor's values replace
    // the script.
    if (!scriptError.isEmpty()
        && !AskYesNo(QStringLiteral("The task script %1 could not be read:\n%2\nThe editor shows only what could be "
                                    "read, and saving the task replaces the script. Do you wish to continue?")
                         .arg(folder + task->GetScriptFileName(), scriptError)))
        return;
    // Refreshed before each edit, as the editor expects the current connection to be set by its
    // caller. The task's own DSN, user and password are not touched here.
    task->CurrentDSN = m_dsn;
    task->CurrentPassword = m_password;
    task->CurrentUserID = m_user;
    TfrmSchedEditor editor(this);
    editor.SetTaskList(Manager());
    if (!editor.Execute(task))
        return;
    QString error;
    // A failure here is shown but does not stop the script from being written. A failure of the
    // script does end the method, which keeps the recorded read error in place.
    if (!Manager()->SaveSettings(&error))
        ShowError(error);
    if (!SaveTaskScript(*task, folder, &error)) {
        ShowError(error);
        return;
    }
    // The script has just been replaced, so the earlier read error no longer describes it and must
    // not appear in the details.
    m_scriptErrors.remove(task->TaskName);
    ShowScheduleDetails();
}

void TfrmScheduler::CreateSchedule(const TSchedTask &task)
{
    QString error;
    if (!::CreateSchedule(task, GetScriptsFolder(), &error))
        ShowError(error);
}

void TfrmScheduler::btnScheduleClick()
{
    TSchedTask *task = SelectedTask();
    if (!task)
        return;
    // A new work item is created before the dialog opens, since EditWorkItem can only load an
    // existing one. If creation reports an error but the item exists all the same, the dialog
    // still opens; without an item there is nothing to edit.
    if (btnSchedule->text() == QLatin1String(kAddSchedule)) {
        QString error;
        if (!::CreateSchedule(*task, GetScriptsFolder(), &error)) {
            ShowError(error);
            TWinTaskScheduler scheduler;
            if (!scheduler.WorkItemExists(task->TaskName + QStringLiteral(".job")))
                return;
        }
    }
    EditWorkItem(task->TaskName, this);
    // Refreshed even after Cancel, because the work item may have been created just above.
    ShowScheduleDetails();
}

void TfrmScheduler::DeleteSchedule()
{
    TSchedTask *task = SelectedTask();
    if (!task)
        return;
    TWinTaskScheduler scheduler;
    if (!scheduler.DeleteWorkItem(task->TaskName)) {
        ShowError(scheduler.GetMessage());
        return;
    }
    ShowScheduleDetails();
}

void TfrmScheduler::DeleteTask()
{
    TSchedTask *task = SelectedTask();
    if (!task)
        return;
    if (!AskYesNo(QStringLiteral("This will permanently delete this task. Do you wish to continue?")))
        return;
    QString error;
    // The task pointer must not be used after this call. The list is rebuilt even after an error,
    // so that it shows what the manager still holds.
    if (!DeleteTaskEverywhere(Manager(), task, GetScriptsFolder(), &error))
        ShowError(error);
    FillTaskList();
    ShowScheduleDetails();
    btnAdd->setFocus(); // the list shows no current row until the user picks one
}

void TfrmScheduler::RunNow()
{
    bool taskRow = false;
    TSchedTask *task = SelectedTask(&taskRow);
    if (!taskRow) {
        ShowError(QStringLiteral("No task is selected"));
        return;
    }
    if (!task) {
        ShowError(QStringLiteral("Invalid task selected"));
        return;
    }
    // As the task's crontab line runs it: this program on the script, its
    // output appended to the task's log.
    const QString name = task->TaskName;
    const QString log = TWinTaskScheduler::TaskLogFile(name);
    QString error;
    // The callback runs when the program ends, long after this method has returned. It therefore
    // captures copies of the name and the log path and not the task, which the user may have
    // deleted by then.
    const bool started = RunTaskNow(GetScriptsFolder() + task->GetScriptFileName(), &error, log, this,
                                    [this, name, log](int exitCode) {
                                        lblRunStatus->setText(
                                            exitCode == 0
                                                ? QStringLiteral("The task '%1' finished at %2 without errors.")
                                                      .arg(name, QTime::currentTime().toString())
                                                : QStringLiteral("The task '%1' ended at %2 with exit code %3: see "
                                                                 "its log %4")
                                                      .arg(name, QTime::currentTime().toString())
                                                      .arg(exitCode)
                                                      .arg(log));
                                        // Refreshes whichever row is selected at that moment,
                                        // which need not be the task that has ended.
                                        ShowScheduleDetails();
                                    });
    if (!started) {
        ShowError(error);
        return;
    }
    lblRunStatus->setText(QStringLiteral("The task '%1' started at %2; its output goes to %3")
                              .arg(name, QTime::currentTime().toString(), log));
    lblRunStatus->show();
    ShowScheduleDetails();
}

// Reads the file afresh instead of using the values in the task, so the text is what a run would
// be given, even for a script that ReadScript could not take in.
void TfrmScheduler::ViewScript()
{
    bool taskRow = false;
    TSchedTask *task = SelectedTask(&taskRow);
    if (!taskRow) {
        ShowError(QStringLiteral("No task is selected"));
        return;
    }
    if (!task) {
        ShowError(QStringLiteral("Invalid task selected"));
        return;
    }
    const QString fileName = GetScriptsFolder() + task->GetScriptFileName();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    TfrmSQLScript script(this);
    script.SetFileName(fileName);
    script.EditScript(QStringLiteral("Script for '") + task->TaskName + QLatin1Char('\''), text);
}

void TfrmScheduler::tmrMainTimer()
{
    // Stopped before anything else: while the question below is open, the timer would go on
    // ticking and ask again every second.
    tmrMain->stop();
    const QString registered = GetAssociatedProgram(QStringLiteral("qxf"));
    // With no program registered, this one is entered without asking. Another program is replaced
    // only after a yes, and after a no the question returns with the next dialog.
    if (registered.isEmpty()) {
        AssociateExtension(QStringLiteral("qxf"), ProgramPath());
        return;
    }
    if (IsOurProgram(registered))
        return;
    if (AskYesNo(QStringLiteral("File extension qxf is associated with another program. (") + registered
                 + QStringLiteral("). Would you like to change that to Tabrix? You will not be able to run scheduled "
                                  "tasks unless this setting is changed")))
        AssociateExtension(QStringLiteral("qxf"), ProgramPath());
}

void TfrmScheduler::btnShowVideoClick()
{
    // Reads the setting again, as it may have been emptied since the button was shown.
    const QString address = SchedulerTutorialAddress();
    if (!address.isEmpty())
        OpenUrl(address);
}

// Row 0 adds a task, and any other row opens its task in the editor.
void TfrmScheduler::lstTasksDblClick()
{
    const QList<QListWidgetItem *> selected = lstTasks->selectedItems();
    if (selected.isEmpty())
        return;
    if (lstTasks->row(selected.first()) == 0)
        AddTask();
    else
        ModifyTask();
}

// An empty result means that no tutorial is set up, which hides the button. Trailing slashes are
// cut so that exactly one separates host and path: "server//" becomes "server" before the path is
// added.
QString SchedulerTutorialAddress()
{
    QString host = ReadSetting(QStringLiteral("TutorialWebHost"), QString()).trimmed();
    if (host.isEmpty())
        return QString();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/QuintavelleWebApp/MovieTaskScheduler.jsp");
}

void InstallScheduler()
{
    // Registers the dialog as a function, so that the query window's side can open it through the
    // services without knowing this class. This must run before the entry is used. Each call
    // builds a new dialog and returns when it is closed; the window must not be null, as its
    // connection is read.
    QueryToolServices().scheduler = [](TfrmWork *window) {
        TfrmScheduler scheduler(window);
        scheduler.Execute(window->GetConnection(), window);
    };
}
