/*
 * Runs the main window from start to exit. The constructor builds the widgets and then restores
 * settings, reads the command line and starts a one-shot timer; its tick does the batch work and
 * then either ends the program or opens the first query window. Menu entries follow the list of
 * open sub-windows through ActiveFormChanged, which focus and activation signals trigger. The
 * named-queries panel keeps no data of its own and goes through a table of calls that may be
 * unset. Closing first asks the query windows, and settings are written only once they have all
 * agreed and closed.
 */
#include "app/ui/mainform.h"
#include "app/batchtasks.h"
#include "app/programstart.h"
#include "app/ui/application.h"
#include "app/ui/iquerywindow.h"
#include "app/ui/frmshortcutmanager.h"
#include "app/ui/frmaskyesno.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/globals.h"
#include "app/ui/mainmenu.h"
#include "app/ui/namedquerypanel.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/windowmessage.h"
#include "app/msgmanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

// A QPointer, so it turns null by itself when the form is destroyed.
QPointer<TMainForm> MainForm;

// Names are matched against action object names. ActiveFormChanged skips a name that has no
// action, so an entry renamed in the menu would silently stop following the open windows.
const QStringList &QueryWindowMenuEntries()
{
    static const QStringList entries = {
        "CommentBlock1", "FileCloseItem", "FileSaveItem", "FileSaveAsItem", "FilePrintItem", "EditCutItem",
        "EditCopyItem", "EditPasteItem", "Find1", "SearchAgain1", "SelectAll1", "UncommentBlock1",
        "WindowCascadeItem", "WindowTileItem", "WindowTileHItem", "WindowArrangeItem", "QueryExecuteItem",
        "QueryCancelItem", "QueryClearWindowItem", "QueryPublishasHTMLItem", "ViewQueryItem", "ViewResultsItem",
        "ViewCatalogItem", "mnuNewQueryWizard", "mnuExistingQueryWizard", "QueryExportItem", "QueryHistory1",
        "NewTableWizard1", "Replace1", "IndentCode1", "UndentCode1", "EditUndoItem", "mnuDisconnect",
        "DrawERDiagram1", "mnuRefreshCatalog", "NewQueryPage1", "mnuSaveWorkbookAs", "mnuSaveWorkbook",
        "GenerateDDLForAllTables1", "Reconnect1", "mnuHistory", "DatabaseSearch1", "Scheduler1",
        "mnuScriptingWizard", "NextQueryPage1", "PreviousQueryPage1", "OpenFileinExistingConnection1",
        "CreateDataBags1", "ToggleCommitMode1", "Backup1", "Restore1", "ImportFromTextFile1",
        "ImportFromMSExcel1", "UpperCase1", "LowerCase1", "ExplainSQL1", "Executelastqueryagain1"};
    return entries;
}

TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
    , m_arguments(arguments)
{
    // Set before anything is built, so that code called during construction can already reach the
    // form through MainFrame().
    MainForm = this;
    BuildDesign();
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Past this point the form is no longer whole: nothing may call back
    // into it. Query windows still open (the program ends with them) go
    // first, while the form they refer to still exists.
    disconnect(m_focusConnection);
    // Deleting the sub-windows below can change the active one, and that signal would otherwise
    // run ActiveFormChanged during the teardown.
    disconnect(m_activationConnection);
    m_tmrMain->stop();
    // The list is a copy, so deleting the windows does not disturb the loop. They are deleted
    // rather than closed, so no close question appears here.
    const QList<QMdiSubWindow *> subs = m_mdiArea->subWindowList();
    for (QMdiSubWindow *sub : subs)
        delete sub;
    // A form created later would have replaced the pointer, and that one must not be cleared.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::BuildDesign()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tabrix"));
    setWindowIcon(ProgramIcon());
    resize(1000, 700);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MdiClient"));
    m_mdiArea->setBackground(QBrush(Qt::gray)); // the empty frame area is plain gray
    setCentralWidget(m_mdiArea);
    // The filter sits on the viewport because a scroll area receives its mouse events there, not
    // on the area itself.
    m_mdiArea->viewport()->installEventFilter(this); // a double click on the background

    QStatusBar *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusLine"));
    setStatusBar(status);

    m_pnlTopHolder = new QDockWidget(this);
    m_pnlTopHolder->setObjectName(QStringLiteral("pnlTopHolder"));
    m_pnlTopHolder->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pgTopHolder = new QTabWidget(m_pnlTopHolder);
    m_pgTopHolder->setObjectName(QStringLiteral("pgTopHolder"));
    auto *tbNamedQueries = new QWidget;
    tbNamedQueries->setObjectName(QStringLiteral("tbNamedQueries"));
    auto *namedLayout = new QVBoxLayout(tbNamedQueries);
    namedLayout->setContentsMargins(0, 0, 0, 0);
    m_lstNamedQueries = new TNamedQueryList(tbNamedQueries);
    m_lstNamedQueries->setObjectName(QStringLiteral("lstNamedQueries"));
    namedLayout->addWidget(m_lstNamedQueries);
    m_pgTopHolder->addTab(tbNamedQueries, QStringLiteral("Named Queries"));
    m_ppmNamedQuery = new QMenu(this);
    m_ppmNamedQuery->setObjectName(QStringLiteral("ppmNamedQuery"));
    QAction *open = m_ppmNamedQuery->addAction(QStringLiteral("Open Named Query"));
    open->setObjectName(QStringLiteral("OpenNamedQuery1"));
    m_ppmNamedQuery->setDefaultAction(open);
    QAction *run = m_ppmNamedQuery->addAction(QStringLiteral("Run Query to Clipboard"));
    run->setObjectName(QStringLiteral("RunQuerytoClipboard1"));
    m_ppmNamedQuery->addSeparator();
    QAction *remove = m_ppmNamedQuery->addAction(QStringLiteral("Delete Named Query"));
    remove->setObjectName(QStringLiteral("DeleteNamedQuery1"));
    // The selection is read when the entry is triggered, not when the menu opens, so the command
    // acts on what is selected at that moment.
    connect(open, &QAction::triggered, this, [this] { OpenNamedQuery(SelectedNamedQuery()); });
    connect(run, &QAction::triggered, this, [this] { RunNamedQueryToClipboard(SelectedNamedQuery()); });
    connect(remove, &QAction::triggered, this, &TMainForm::DeleteNamedQuery1Click);
    connect(m_lstNamedQueries, &QListWidget::itemDoubleClicked, this,
            [this] { OpenNamedQuery(SelectedNamedQuery()); });
    m_lstNamedQueries->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position is given in viewport coordinates, so the viewport has to map
    // it; mapping through the list widget would be off by its frame.
    connect(m_lstNamedQueries, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        m_ppmNamedQuery->popup(m_lstNamedQueries->viewport()->mapToGlobal(at));
    });
    m_pnlTopHolder->setWidget(m_pgTopHolder);
    m_pnlTopHolder->setMinimumWidth(212);
    addDockWidget(Qt::RightDockWidgetArea, m_pnlTopHolder);
    resizeDocks({m_pnlTopHolder}, {212}, Qt::Horizontal);

    // Needed before FormCreate, which looks up menu entries to check them, fill the recent files
    // and assign shortcuts.
    BuildMainMenu(this);

    m_tmrMain = new QTimer(this);
    m_tmrMain->setObjectName(QStringLiteral("tmrMain"));
    // Only configured here; FormCreate starts it once the command line is known.
    m_tmrMain->setSingleShot(true);
    m_tmrMain->setInterval(500);
    connect(m_tmrMain, &QTimer::timeout, this, &TMainForm::tmrMainTimer);

    m_activationConnection =
        connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *) { ActiveFormChanged(); });
}

void TMainForm::LoadConfiguration()
{
    OpenSettingsStore();
    QRect desktop(0, 0, 1920, 1080);
    // The virtual geometry spans all screens, so a placement on a second monitor can be judged
    // too. The fixed size stands in when no screen is reported.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry();
    const WindowPlacement placement = LoadStartupValues(desktop.width(), desktop.height());
    if (placement.maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // Zero means no stored value, and each dimension falls back on its own: a stored width of
        // 900 with height 0 on a form of 1000 by 700 gives 900 by 700.
        const int height = placement.height != 0 ? placement.height : this->height();
        const int width = placement.width != 0 ? placement.width : this->width();
        resize(width, height);
        QPoint at = pos();
        // Left and top are also taken separately. Left 120 with top 0 changes x to 120 and keeps
        // the current y; with both 0 the form is not moved, which leaves its position to the
        // window system.
        if (placement.left != 0)
            at.setX(placement.left);
        if (placement.top != 0)
            at.setY(placement.top);
        if (placement.left != 0 || placement.top != 0)
            move(at);
    }
    const QString names[] = {QStringLiteral("mnuResultGrid"), QStringLiteral("mnuResultText"),
                             QStringLiteral("mnuResultForm")};
    // The index in the array is the display mode, so mode 1 checks mnuResultText and unchecks the
    // other two. Reordering the names would change their meaning.
    for (int mode = 0; mode < 3; ++mode) {
        if (QAction *a = MainMenuEntry(this, names[mode]))
            a->setChecked(GlobalResultDisplayMode == mode);
    }
}

void TMainForm::FormCreate()
{
    GlobalDebugMode = false;
    GlobalStartupTipPending = true;

    LoadConfiguration();

    // The application object outlives the form, so this connection is kept in a member for the
    // destructor to cut.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { ActiveFormChanged(); });

    // The random generator (QRandomGenerator::global) is seeded by the system.
    FileToOpen.clear();

    if (StartDebugMode(m_arguments, &FileToOpen))
        setWindowTitle(windowTitle() + QStringLiteral("; DEBUG MODE"));

    AssociateSqlExtension();

    if (TMainMenu *menu = TMainMenu::Of(this))
        menu->LoadRecentFiles();

    // The result decides whether the first tick opens a query window; the filled option record
    // drives the batch tasks and that window's login.
    m_openQueryWindowAtStart = ParseCommandLine(m_arguments, &m_commandLineOptions);
    if (m_commandLineOptions.CloseWhenDone)
        setVisible(false);

    // Started only after the options are parsed, because the tick reads them. The file-type
    // question above may also run its own event loop, in which an earlier timer could fire before
    // the options are filled.
    m_tmrMain->start();

    const QString extra = FindExtraHelp(1);
    Q_UNUSED(extra);

    // The user's menu shortcuts; Apply Code Template keeps Ctrl+J unless the
    // file gave it away or gave that key to another command.
    LoadShortcuts(GetDataFolder() + QStringLiteral("Shortcuts.dat"), menuBar());
    if (QAction *apply = MainMenuEntry(this, QStringLiteral("ApplyCodeTemplate"))) {
        const QKeySequence ctrlJ(QStringLiteral("Ctrl+J"));
        bool taken = false;
        // The search covers the whole object tree below the form, so actions in submenus and in
        // the named-query pop-up count as well. It has to follow LoadShortcuts, or it would
        // compare keys the file is about to change.
        for (QAction *a : findChildren<QAction *>())
            taken = taken || (a != apply && a->shortcut() == ctrlJ);
        if (apply->shortcut().isEmpty() && !taken)
            apply->setShortcut(ctrlJ);
    }

    FinishProgramStart();
    // No signal has to arrive first: with no sub-window open yet, this call disables the entries
    // that need one.
    ActiveFormChanged();
    ShowNamedQueriesPanel();
}

void TMainForm::AssociateSqlExtension()
{
    if (!TakeSqlExtensionWhenFree())
        return;
    const QString self = GetProgramFolder() + GetProgramFileName();
    // Nobody can answer the question in a run that closes by itself.
    if (IsUnattended())
        return;
    TfrmAskYesNo ask(this);
    const int answer = ask.Ask(QStringLiteral("The extension SQL is associated with another program. "
                                              "Do you wish to associate it with Tabrix?"),
                               QString(), false, 0);
    // The answer combines two choices: 2 and 3 associate the extension, 1 and 3 stop further
    // asking. So 3 does both, 2 associates but leaves the setting alone, and 0 changes nothing.
    if (answer >= 2)
        AssociateExtension(QStringLiteral("sql"), self);
    if (answer == 1 || answer == 3)
        WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
}

QString TMainForm::FindExtraHelp(int mode) const
{
    // The list is unsorted, so with several matching files the one used depends on the order the
    // file system returns.
    const QStringList found = QDir(GetProgramFolder()).entryList({QStringLiteral("xtraHelp_*")},
                                                                 QDir::Files | QDir::Hidden | QDir::System,
                                                                 QDir::Unsorted);
    if (found.isEmpty())
        return QString();
    const QString name = found.first();
    if (mode == 0)
        return name;
    if (mode == 1) {
        // The prefix is 9 characters long. For "xtraHelp_My_Guide.pdf" the first dot is at 17, so
        // 8 characters from position 9 give "My_Guide", shown as "My Guide". With further dots in
        // the name, the text still ends at the first one.
        QString rest = name.mid(9);
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            rest = name.mid(9, qMax(0, dot - 9));
        return rest.replace(QLatin1Char('_'), QLatin1Char(' '));
    }
    return QString();
}

void TMainForm::ActiveFormChanged()
{
    // Counts every sub-window, whether or not it is a query window.
    const bool hasChild = !m_mdiArea->subWindowList().isEmpty();
    for (const QString &name : QueryWindowMenuEntries()) {
        if (QAction *a = MainMenuEntry(this, name))
            a->setEnabled(hasChild);
    }
    // This entry works without a query window. Its text names the view a click leads to, not the
    // one in use.
    if (QAction *view = MainMenuEntry(this, QStringLiteral("mnuViewType"))) {
        view->setEnabled(true);
        view->setText(TabrixConfiguration::Instance()->GetIntegratedView() ? QStringLiteral("&Switch to Classic View")
                                                                           : QStringLiteral("&Switch to Integrated View"));
    }
    // Runs last, so that its settings win over the enabling done in the loop above.
    ApplyUnavailableMenuEntries(this);
}

void TMainForm::ShowHint(const QString &hint)
{
    statusBar()->showMessage(hint);
}

void TMainForm::tmrMainTimer()
{
    m_tmrMain->stop(); // the tick runs once
    // Unattended runs ask nothing.
    if (!m_commandLineOptions.CloseWhenDone)
        OfferDriverRegistration();
    SetBusyCursor(true);
    const TBatchOutcome outcome = RunBatchTasks(m_commandLineOptions);
    SetBusyCursor(false);

    if (m_commandLineOptions.CloseWhenDone) {
        m_exitCode = BatchExitCode(outcome);
        // The exit call follows close() whatever close() returned, so a refused close does not
        // keep a finished batch run alive.
        if (m_exitCode == 0) {
            close(); // the normal close, which saves the placement
            QCoreApplication::exit(0);
        } else {
            // The program ends with the failure count; the close handling does not run.
            QCoreApplication::exit(m_exitCode);
        }
        // Leaves before the query window is opened, even if the command line would have allowed
        // one.
        return;
    }

    GlobalUpdateCheckDone = false;
    if (m_openQueryWindowAtStart) {
        // The first query window copies the option record and connects with it;
        // later windows must not reuse the connection values.
        if (TMainMenu *menu = TMainMenu::Of(this))
            menu->FileNew();
        // Only the four login values are cleared; the other options stay. SetStartLogin can fill
        // the same four again for later windows.
        m_commandLineOptions.Dsn.clear();
        m_commandLineOptions.User.clear();
        m_commandLineOptions.Password.clear();
        m_commandLineOptions.ConnectionString.clear();
    }
}

// The template window is tried last in the condition, so it runs only for a double click on the
// background. The click is swallowed only when that call returns true; otherwise it takes the
// normal path.
bool TMainForm::eventFilter(QObject *watched, QEvent *e)
{
    if (m_mdiArea && watched == m_mdiArea->viewport() && e->type() == QEvent::MouseButtonDblClick
        && RunTemplateContentsWindow(this))
        return true;
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::OfferDriverRegistration()
{
    if (const auto &check = MainMenuHooks().driverLocationCheck)
        check(this);
    // Checked before the setting is read, so the marker file suppresses the offer in this same
    // run. The setting is stored, so the offer stays away later even if the file is removed.
    if (QFileInfo::exists(GetProgramFolder() + QStringLiteral("SkipOdbcRegistration.dat")))
        WriteSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("Yes"));
    // Compared in lower case, so "YES" counts too. Declining the question below writes nothing, so
    // the offer returns at the next start.
    if (ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")).toLower() == QStringLiteral("yes"))
        return;
    if (AskYesNo(QStringLiteral("Your copy of Tabrix came with ODBC drivers. You need to register them on your system "
                                "before they can be used. It is highly recommended that you register them now. Would "
                                "you like to proceed?")))
        ShowDriverInstaller();
}

void TMainForm::ShowDriverInstaller()
{
    const auto &runner = MainMenuHooks().driverInstaller;
    if (!runner) {
        ShowError(QStringLiteral("The ODBC driver installer is not available in this program."));
        return;
    }
    // An exception is shown as an error and leaves before the setting is written, so the drivers
    // do not count as registered and the offer comes again. A normal return counts as registered
    // without any further check.
    try {
        runner(this);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Could not show the ODBC driver installer: ") + QString::fromLocal8Bit(e.what()));
        return;
    }
    WriteSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("Yes"));
}

bool TMainForm::event(QEvent *e)
{
    // A value of 0 is treated as an ordinary Qt event. Numbers without a case of their own go on
    // to the base class, so an added message needs its own case here.
    switch (WindowMessageEvent::MessageOf(e)) {
    case 0:
        if (e->type() == QEvent::StatusTip) {
            ShowHint(static_cast<QStatusTipEvent *>(e)->tip());
            return true;
        }
        return QMainWindow::event(e);
    case 3024: // diagnostics notice of a connection owned by the main window: nothing to show
    case 3040: // "More Info" of a question the main window asked: its questions offer none
        return true;
    case 3048: // the set of named queries changed
        ShowNamedQueriesPanel();
        return true;
    default:
        return QMainWindow::event(e);
    }
}

bool TMainForm::CloseQueryWindows()
{
    // Two passes: first every query window is asked, then all are closed. With windows A, B and C
    // where B refuses, A and B drop their answers, C is never asked and all three stay open.
    const QList<QMdiSubWindow *> subs = m_mdiArea->subWindowList();
    // Guarded pointers, so forget() skips windows that have been destroyed since they were asked.
    QList<QPointer<QMdiSubWindow>> asked;
    const auto forget = [&asked] {
        for (const QPointer<QMdiSubWindow> &sub : asked) {
            if (IQueryWindow *w = sub ? QueryWindowOf(sub) : nullptr)
                w->ForgetCloseAnswers();
        }
    };
    for (QMdiSubWindow *sub : subs) {
        IQueryWindow *w = QueryWindowOf(sub);
        // Other sub-windows have no questions to ask, but the second pass closes them too.
        if (!w)
            continue;
        // Added before asking, so that the window that refuses also drops the answers it has
        // already collected.
        asked.append(sub);
        m_mdiArea->setActiveSubWindow(sub); // the question is about the window in front
        if (!w->AskCloseQuestions()) {
            forget();
            return false;
        }
    }
    for (QMdiSubWindow *sub : subs) {
        QPointer<QMdiSubWindow> frame(sub);
        // A window can still refuse at this point. Those closed before it stay closed, and the
        // remaining ones forget their answers so that their next close asks again.
        if (frame && !frame->close()) {
            forget();
            return false;
        }
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Comes before anything is saved: after a refusal the debug log is still open and no setting
    // has been touched.
    if (!CloseQueryWindows()) {
        event->ignore();
        return;
    }
    CloseDebugLog();
    // The values go by position, with height before width, then x and y as left and top.
    SaveWindowPlacement({isMaximized(), height(), width(), x(), y()});
    WriteSetting(QStringLiteral("MaxErrorsInExport"), QString::number(GlobalMaxErrorsInExport));
    event->accept();
}

IMainFrame *MainFrame()
{
    return MainForm.data();
}

QAction *TMainForm::MenuAction(const QString &objectName) const
{
    return MainMenuEntry(this, objectName);
}

void TMainForm::AddRecentFile(const QString &fileName)
{
    if (TMainMenu *menu = TMainMenu::Of(this)) {
        // Stored first and then reloaded, so the menu shows the new entry at once.
        menu->AddRecentFile(fileName);
        menu->LoadRecentFiles();
    }
}

// ---- the named-queries panel ------------------------------------------------------------

void TMainForm::ShowNamedQueriesPanel()
{
    const NamedQueryPanelCalls &calls = GetNamedQueryPanelCalls();
    // An unset call counts as having no named queries, so the panel stays hidden when nothing has
    // been installed behind it.
    if (calls.hasNamedQueries && calls.hasNamedQueries()) {
        // A panel dragged out comes back to the right edge.
        m_pnlTopHolder->setFloating(false);
        // Docked again only if it was moved to another side, which avoids needless layout changes
        // on each refresh.
        if (dockWidgetArea(m_pnlTopHolder) != Qt::RightDockWidgetArea)
            addDockWidget(Qt::RightDockWidgetArea, m_pnlTopHolder);
        m_pnlTopHolder->show();
        FillNamedQueryList();
    } else {
        m_pnlTopHolder->hide();
    }
}

void TMainForm::FillNamedQueryList()
{
    // Emptied first, so a repeated fill does not duplicate entries. The selection goes with the
    // old items.
    m_lstNamedQueries->clear();
    const NamedQueryPanelCalls &calls = GetNamedQueryPanelCalls();
    if (calls.list)
        m_lstNamedQueries->addItems(calls.list());
}

QString TMainForm::SelectedNamedQuery() const
{
    const QListWidgetItem *item = m_lstNamedQueries->currentItem();
    // The current item need not be selected, for example after a Ctrl+click on it, so both are
    // required before a command may act on it.
    return item && item->isSelected() ? item->text() : QString();
}

void TMainForm::OpenNamedQuery(const QString &fileName)
{
    const NamedQueryPanelCalls &calls = GetNamedQueryPanelCalls();
    // An empty name means nothing was selected; the command then does nothing and shows no
    // message.
    if (!fileName.isEmpty() && calls.open)
        calls.open(this, fileName);
}

void TMainForm::RunNamedQueryToClipboard(const QString &fileName)
{
    const NamedQueryPanelCalls &calls = GetNamedQueryPanelCalls();
    if (!fileName.isEmpty() && calls.runToClipboard)
        calls.runToClipboard(this, fileName);
}

void TMainForm::DeleteNamedQuery1Click()
{
    // The name is copied before the question is shown, so the file deleted is the one selected
    // when the command was given.
    const QString fileName = SelectedNamedQuery();
    if (fileName.isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("This is permanantly delete this named query. Are you sure?")))
        return;
    const NamedQueryPanelCalls &calls = GetNamedQueryPanelCalls();
    if (calls.remove)
        calls.remove(fileName);
    FillNamedQueryList();
}

void TMainForm::SetStartLogin(const QString &dataSource, const QString &user, const QString &password,
                              const QString &connectionString)
{
    // All four values are replaced together. Omitting the connection string clears an earlier one,
    // so no part of a previous login is left behind.
    m_commandLineOptions.ConnectionString = connectionString;
    m_commandLineOptions.Dsn = dataSource;
    m_commandLineOptions.User = user;
    m_commandLineOptions.Password = password;
}
