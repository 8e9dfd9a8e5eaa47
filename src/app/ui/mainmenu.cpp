/*
 * Builds the main window's menu bar and carries out its commands. Most editing, viewing and query
 * entries are passed to whichever query window is current when the entry is triggered, while
 * features such as the options dialog or the diff windows are reached through a shared table of
 * hooks. Entries are found again by object name, so those names tie together building,
 * availability and check marks. The menu object belongs to the form and keeps the recent file list
 * in step with the stored settings. Hooks and the query window factory should be in place before
 * availability is worked out, or it must be worked out again.
 */
#include "app/ui/mainmenu.h"
#include "app/debuglog.h"
#include "app/datafolder.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmabout.h"
#include "app/ui/frmcheckforupdates.h"
#include "app/ui/frmfileextmgr.h"
#include "app/ui/frmshortcutmanager.h"
#include "app/ui/frmtipofday.h"
#include "app/shellutil.h"
#include "app/supportlinks.h"
#include "app/globals.h"
#include "app/ui/iquerywindow.h"
#include "app/ui/mainform.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QUrl>
#include <Qsci/qsciscintilla.h>

namespace {
// Sets the number of RC menu entries and of RecentFile settings alike. The slots in m_recent count
// from 0, while the names RC1 to RC10 and RecentFile1 to RecentFile10 count from 1.
constexpr int kRecentCount = 10;
const char *const kMenuObjectName = "MainMenuCommands";

// Works on a copy because replace() edits in place. "R&D.sql" becomes "R&&D.sql", which the menu
// draws as "R&D.sql". The result is for display only and must not be used as a path.
QString recentCaption(const QString &fileName)
{
    // An "&" of the path shows as itself, never as an access key.
    return QString(fileName).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

// Gives out a reference that callers can change, so installing a feature means assigning to a
// member of this one object. As a local static it is constructed on first use, which lets other
// start-up code install hooks without depending on the order in which files are initialised.
TMainMenuHooks &MainMenuHooks()
{
    static TMainMenuHooks installed;
    return installed;
}

// The result tells the caller whether the window was run. It is false outside debug mode and also
// when no hook has been installed.
bool RunTemplateContentsWindow(QWidget *mainWindow)
{
    if (!GlobalDebugMode || !MainMenuHooks().templateContentsWindow)
        return false;
    MainMenuHooks().templateContentsWindow(mainWindow);
    return true;
}

// With an empty list the first loop in ApplyUnavailableMenuEntries disables nothing. A name added
// here has to equal the object name given in TMainMenu::build().
const QStringList &UnavailableMenuEntries()
{
    // Entries whose window or wizard belongs to a part of the program that is
    // not built yet. Remove a name once its feature exists.
    static const QStringList entries = {};
    return entries;
}


// These entries depend on the toolEntryCheck hook, which is asked about one name at a time. The
// names must match the object names set in TMainMenu::build(), since a name that matches no entry
// is skipped without any message.
const QStringList &ToolMenuEntries()
{
    static const QStringList entries = {
        "Exporttodatabase1", "ExportINSERTscripts1", "ImportFromTextFile1", "ImportFromMSExcel1",
        "QueryPublishasHTMLItem", "mnuNewQueryWizard", "mnuExistingQueryWizard", "DrawERDiagram1",
        "mnuScriptingWizard", "GenerateDDLForAllTables1", "DatabaseSearch1", "Scheduler1", "CreateDataBags1",
        "Backup1", "Restore1", "NewTableWizard1",
    };
    return entries;
}

// Accepts either a main window or the menu bar itself. For a main window it asks menuWidget(),
// because menuBar() would create an empty bar when there is none. The search goes down through all
// submenus and returns null when the name is not found, so callers have to test the result.
QAction *MainMenuEntry(const QWidget *form, const QString &objectName)
{
    const auto *window = qobject_cast<const QMainWindow *>(form);
    const QWidget *bar = window ? window->menuWidget() : form;
    return bar ? bar->findChild<QAction *>(objectName) : nullptr;
}

// Works out again which entries can be used, from the hooks and the query window factory as they
// are now. build() ends with this call, and it has to be repeated after a later installation, or
// the entry stays disabled although its feature has arrived.
void ApplyUnavailableMenuEntries(QWidget *form)
{
    if (!form)
        return;
    const QString notYet = FeatureNotAvailableText();
    // Disables an entry whose feature is missing; gives back one that this
    // function disabled once its feature is there.
    auto setAvailable = [&](const QString &name, bool available) {
        // The not-available tool tip doubles as the mark that this function disabled the entry. An
        // entry that was disabled for another reason lacks that tip and is therefore left alone.
        // Clearing the tip lets Qt fall back to one made from the entry's caption.
        QAction *a = MainMenuEntry(form, name);
        if (!a)
            return;
        if (!available) {
            a->setEnabled(false);
            a->setToolTip(notYet);
            a->setStatusTip(notYet);
        } else if (a->toolTip() == notYet) {
            a->setEnabled(true);
            a->setToolTip(QString());
            a->setStatusTip(QString());
        }
    };
    for (const QString &name : UnavailableMenuEntries())
        setAvailable(name, false);
    // A tool's entry is there once the tool is installed.
    const auto &installed = MainMenuHooks().toolEntryCheck;
    for (const QString &name : ToolMenuEntries()) {
        // Without a check function every tool counts as not installed. For an installed tool only
        // the tips are cleared and the enabled state is not touched, which is why this loop does
        // not use setAvailable for both cases.
        if (!installed || !installed(name)) {
            setAvailable(name, false);
        } else if (QAction *a = MainMenuEntry(form, name); a && a->toolTip() == notYet) {
            // Enabled with the query window entries; only the not-available tip goes.
            a->setToolTip(QString());
            a->setStatusTip(QString());
        }
    }
    setAvailable(QStringLiteral("Options1"), bool(MainMenuHooks().optionsDialog));
    setAvailable(QStringLiteral("CodeTemplate1"), bool(MainMenuHooks().codeTemplateWindow));
    setAvailable(QStringLiteral("ModifyExportTemplateFile1"), bool(MainMenuHooks().exportTemplateEditor));
    setAvailable(QStringLiteral("DataDiff1"), bool(MainMenuHooks().dataDiffWindow));
    setAvailable(QStringLiteral("mnuRegisterODBCDrivers"), bool(MainMenuHooks().driverInstaller));
    setAvailable(QStringLiteral("SchemaDiff1"), bool(MainMenuHooks().schemaDiffWindow));
    // Without a query window of its own kind the program cannot open one.
    const bool canOpen = bool(GetQueryWindowFactory());
    // Opening a new connection, a file or a recent file all end in NewQueryWindow, which can do
    // nothing without a factory, so these entries are switched together.
    setAvailable(QStringLiteral("FileNewItem"), canOpen);
    setAvailable(QStringLiteral("FileOpenItem"), canOpen);
    for (int i = 1; i <= kRecentCount; ++i)
        setAvailable(QStringLiteral("RC%1").arg(i), canOpen);
}

// Calling this twice for one form is harmless to the menu: the second call finds the object made
// by the first and builds nothing. The new object is not stored here because the form becomes its
// parent and deletes it. The form must not be null.
void BuildMainMenu(TMainForm *form)
{
    if (!TMainMenu::Of(form))
        new TMainMenu(form);
}

// Looks only among the form's direct children for the object name set in the constructor. A null
// form, or a form whose menu has not been built, gives null.
TMainMenu *TMainMenu::Of(const QWidget *form)
{
    return form ? form->findChild<TMainMenu *>(QString::fromLatin1(kMenuObjectName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// The form is the parent of this object and of both file dialogs, so it owns all three. It must
// not be null, as build() uses it at once.
TMainMenu::TMainMenu(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QString::fromLatin1(kMenuObjectName));

    // Both dialogs are made once and reused by FileOpenItemClick and FileSaveAs, instead of being
    // built anew for each command.
    dlgOpenFile = new QFileDialog(form);
    dlgOpenFile->setObjectName(QStringLiteral("dlgOpenFile"));
    dlgOpenFile->setOption(QFileDialog::DontUseNativeDialog, true);
    dlgOpenFile->setFileMode(QFileDialog::ExistingFile);
    dlgOpenFile->setNameFilter(QStringLiteral("SQL Files (*.sql)"));

    SaveDialog = new QFileDialog(form);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setNameFilters({QStringLiteral("SQL File (*.sql)"), QStringLiteral("Text File (*.txt)")});

    build();
}

// Defined here, where QPrinter is a complete type, because the unique_ptr member needs the full
// type to delete the printer.
TMainMenu::~TMainMenu() = default;

// The printer is created on first use and then kept. FilePrint and FilePrintSetup share it, so a
// page size or printer chosen in one dialog still holds when the other is opened.
QPrinter &TMainMenu::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

// The object name is the key by which MainMenuEntry finds the action later, so it has to be unique
// within the menu bar. A null shortcut leaves the entry without a key.
QAction *TMainMenu::entry(QMenu *menu, const char *name, const char *caption, const char *shortcut)
{
    QAction *a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return a;
}

// The action still belongs to the menu object and can be found by name, but it is never added to
// the menu's list of entries. Callers connect to its triggered signal just as they do for a
// visible entry.
QAction *TMainMenu::hiddenEntry(QMenu *menu, const char *name, const char *caption, const char *shortcut)
{
    // Not shown in the menu, but its shortcut still works.
    auto *a = new QAction(QString::fromLatin1(caption), menu);
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible(false);
    if (shortcut) {
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        // Qt does not fire the shortcut of an invisible action, so a separate QShortcut on the
        // form listens for the key and triggers the action.
        auto *key = new QShortcut(a->shortcut(), m_form);
        key->setObjectName(QString::fromLatin1(name) + QStringLiteral("Key"));
        connect(key, &QShortcut::activated, a, &QAction::trigger);
        // Keeps the listening key equal to the action's own shortcut. Without this, a shortcut
        // changed on the action would have no effect and the old key would go on working.
        connect(a, &QAction::changed, key, [a, key] { key->setKey(a->shortcut()); });
    }
    return a;
}

// Makes an entry that runs one call on the active query window. The window is looked up at the
// moment of the trigger, not when the menu is built, so the entry follows the user from window to
// window and does nothing when no query window is active. The call is a plain function pointer, so
// a lambda passed here cannot capture anything.
QAction *TMainMenu::forward(QMenu *menu, const char *name, const char *caption, const char *shortcut,
                            void (*call)(IQueryWindow *))
{
    QAction *a = entry(menu, name, caption, shortcut);
    connect(a, &QAction::triggered, this, [this, call] {
        if (IQueryWindow *w = ActiveQueryWindow())
            call(w);
    });
    return a;
}

// Returns null when the entry is not in the bar, and the handlers that use it test for that.
QAction *TMainMenu::action(const char *name) const
{
    return MainMenuEntry(m_form, QString::fromLatin1(name));
}

// Creates the menus in the order in which they appear on the bar. The lambdas passed to forward()
// receive a window that is never null, because forward() has already tested it.
void TMainMenu::build()
{
    QMenuBar *bar = m_form->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Takes away whatever the bar held before, so the menus made below are the only ones on it.
    bar->clear();
    // A null parent puts the menu on the bar itself, any other parent makes it a submenu. The
    // menu's own action gets the same object name, so a whole submenu can be enabled by name, as
    // is done for RecentFiles1.
    auto topMenu = [&](QMenu *parent, const char *name, const char *caption) {
        QMenu *m = parent ? parent->addMenu(QString::fromLatin1(caption)) : bar->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        // Qt does not show tool tips in menus by default. Without this the text explaining why an
        // entry is disabled would not appear there.
        m->setToolTipsVisible(true);
        return m;
    };
    using W = IQueryWindow;

    // ---- File ---------------------------------------------------------------
    QMenu *file = topMenu(nullptr, "FileMenu", "&File");
    connect(entry(file, "FileNewItem", "&New Connection", "Ctrl+Alt+N"), &QAction::triggered, this, &TMainMenu::FileNew);
    forward(file, "NewQueryPage1", "New &Query Page", "Ctrl+N", [](W *w) { w->AddQueryPage(); });
    file->addSeparator();
    connect(entry(file, "FileOpenItem", "&Open File In New Connection...", "Ctrl+Alt+O"), &QAction::triggered, this,
            &TMainMenu::FileOpenItemClick);
    forward(file, "OpenFileinExistingConnection1", "Open File in Existing Connection", "Ctrl+O",
            [](W *w) { w->OpenScriptDialog(); });
    hiddenEntry(file, "OpenWorkbookinExistingConnection1", "Open Workbook in Existing Connection", "Ctrl+Shift+O");
    file->addSeparator();
    QAction *odbc = entry(file, "OpenODBCManager1", "Open ODBC Manager ...");
    connect(odbc, &QAction::triggered, this, &TMainMenu::OpenODBCManager1Click);
    // The file is looked for once, while the menu is built. The entry gets no not-available tip,
    // so ApplyUnavailableMenuEntries will not enable it again. GetProgramFolder() has to end in a
    // separator, as the file name is appended directly.
    if (QFileInfo::exists(GetProgramFolder() + QStringLiteral("secmgr.dat")))
        odbc->setEnabled(false);
    connect(entry(file, "OpenDataFolder1", "Open Data Folder ..."), &QAction::triggered, this,
            &TMainMenu::OpenDataFolder1Click);
    connect(entry(file, "ManageFileExtensions1", "Manage File Extensions ..."), &QAction::triggered, this, [this] {
        TfrmFileExtMgr window(m_form);
        window.exec();
    });
    file->addSeparator();
    forward(file, "FileSaveItem", "&Save", "Ctrl+S", [](W *w) { w->SaveActiveTab(QString()); });
    connect(entry(file, "FileSaveAsItem", "Save &As..."), &QAction::triggered, this, &TMainMenu::FileSaveAs);
    forward(file, "SaveNamedQuery1", "Save Named Query...", nullptr, [](W *w) { w->SaveAsNamedQuery(); });
    forward(file, "mnuSaveWorkbook", "Save Workbook", "Ctrl+Shift+S", [](W *w) { w->SaveWorkbook(); });
    forward(file, "mnuSaveWorkbookAs", "Save Workbook As ...", nullptr, [](W *w) { w->SaveWorkbookAs(); });
    file->addSeparator();
    forward(file, "mnuDisconnect", "Disconnect", nullptr, [](W *w) { w->Disconnect(false); });
    forward(file, "Reconnect1", "Reconnect", nullptr, [](W *w) { w->Reconnect(true); });
    connect(entry(file, "FileCloseItem", "&Close"), &QAction::triggered, this, &TMainMenu::FileCloseItemClick);
    file->addSeparator();
    connect(entry(file, "FilePrintItem", "&Print", "Ctrl+P"), &QAction::triggered, this, &TMainMenu::FilePrint);
    connect(entry(file, "FilePrintSetupItem", "P&rint Setup..."), &QAction::triggered, this,
            &TMainMenu::FilePrintSetup);
    file->addSeparator();
    QMenu *recent = topMenu(file, "RecentFiles1", "Recen&t Files");
    // All slots are created here and stay hidden until LoadRecentFiles or AddRecentFile fills
    // them. They are appended in order, so RC1 is m_recent[0] and RC10 is m_recent[9].
    for (int i = 1; i <= kRecentCount; ++i) {
        QAction *rc = recent->addAction(QString());
        rc->setObjectName(QStringLiteral("RC%1").arg(i));
        rc->setProperty("tag", i);
        rc->setVisible(false);
        connect(rc, &QAction::triggered, this, [this, rc] { RC1Click(rc); });
        m_recent.append(rc);
    }
    file->addSeparator();
    // Goes through the form's close(), so its close event is handled as for any other way of
    // closing the window and may still refuse.
    connect(entry(file, "FileExitItem", "E&xit"), &QAction::triggered, m_form, &QWidget::close);

    // ---- Edit ---------------------------------------------------------------
    QMenu *edit = topMenu(nullptr, "EditMenu", "&Edit");
    forward(edit, "EditUndoItem", "&Undo", "Ctrl+Z", [](W *w) { w->Undo(); });
    forward(edit, "EditCutItem", "Cu&t", "Ctrl+X", [](W *w) { w->CutFromFocused(); });
    forward(edit, "EditCopyItem", "&Copy", "Ctrl+C", [](W *w) { w->CopyFocusedToClipboard(); });
    forward(edit, "EditPasteItem", "&Paste", "Ctrl+V", [](W *w) { w->PasteIntoFocused(); });
    forward(edit, "SelectAll1", "&Select All", "Ctrl+A", [](W *w) { w->SelectAllInActiveTab(); });
    // Gives an editing command a second key. An action's main key is already taken, for example
    // Ctrl+X for Cut, so Shift+Del gets a hidden action of its own that makes the same call.
    auto hiddenForward = [&](const char *name, const char *caption, const char *shortcut, void (*call)(W *)) {
        QAction *a = hiddenEntry(edit, name, caption, shortcut);
        connect(a, &QAction::triggered, this, [this, call] {
            if (IQueryWindow *w = ActiveQueryWindow())
                call(w);
        });
    };
    hiddenForward("Cut21", "Cut2", "Shift+Del", [](W *w) { w->CutFromFocused(); });
    hiddenForward("Copy21", "Copy2", "Ctrl+Ins", [](W *w) { w->CopyFocusedToClipboard(); });
    hiddenForward("Paste21", "Paste2", "Shift+Ins", [](W *w) { w->PasteIntoFocused(); });
    edit->addSeparator();
    forward(edit, "CommentBlock1", "Comment &Block", "Ctrl+B", [](W *w) { w->CommentSelectedLines(); });
    forward(edit, "UncommentBlock1", "Uncomment Block", "Ctrl+Shift+B", [](W *w) { w->UncommentSelectedLines(); });
    edit->addSeparator();
    forward(edit, "IndentCode1", "Indent Code", "Ctrl+Shift+I", [](W *w) { w->IndentBlock(false); });
    forward(edit, "UndentCode1", "Undent Code", "Ctrl+Shift+U", [](W *w) { w->IndentBlock(true); });
    edit->addSeparator();
    forward(edit, "UpperCase1", "Upper Case", nullptr, [](W *w) { w->UpperCaseSelection(); });
    forward(edit, "LowerCase1", "Lower Case", nullptr, [](W *w) { w->LowerCaseSelection(); });
    edit->addSeparator();
    forward(edit, "Find1", "&Find ...", "Ctrl+F", [](W *w) { w->FindInActiveTab(false); });
    forward(edit, "SearchAgain1", "&Search Again", "F3", [](W *w) { w->FindInActiveTab(true); });
    forward(edit, "Replace1", "&Replace", "Ctrl+R", [](W *w) { w->ShowReplaceDialog(); });
    edit->addSeparator();
    connect(entry(edit, "Options1", "&Options..."), &QAction::triggered, this, &TMainMenu::Options1Click);
    connect(hiddenEntry(edit, "SyntaxHighlighting1", "Syntax Highlighting...", nullptr), &QAction::triggered, this,
            &TMainMenu::SyntaxHighlighting1Click);

    // ---- View ---------------------------------------------------------------
    QMenu *view = topMenu(nullptr, "View1", "&View");
    forward(view, "ViewQueryItem", "Quer&y", "Alt+Y", [](W *w) { w->ShowTab(IQueryWindow::Tab::Query); });
    // When results are shown inside the query window, the command moves the focus to the result
    // grid. Otherwise it switches to the Result tab.
    forward(view, "ViewResultsItem", "&Results", "Alt+R", [](W *w) {
        if (w->ResultsInQueryWindow())
            w->FocusResultGrid();
        else
            w->ShowTab(IQueryWindow::Tab::Result);
    });
    forward(view, "ViewCatalogItem", "&Catalog", "Alt+C", [](W *w) { w->ShowTab(IQueryWindow::Tab::Catalog); });
    forward(view, "mnuHistory", "History", "Alt+O", [](W *w) { w->ShowTab(IQueryWindow::Tab::History); });
    view->addSeparator();
    forward(view, "mnuRefreshCatalog", "R&efresh Catalog", "F5", [](W *w) { w->RefreshCatalog(); });
    view->addSeparator();
    connect(entry(view, "mnuViewType", "Switch to Classic View"), &QAction::triggered, this,
            &TMainMenu::mnuViewTypeClick);
    view->addSeparator();
    forward(view, "NewTableWizard1", "New Table Wizard", "Alt+T", [](W *w) { w->ShowNewTableDesigner(); });
    connect(hiddenEntry(view, "QueryHistory1", "&Query History", nullptr), &QAction::triggered, this, [this] {
        if (IQueryWindow *w = ActiveQueryWindow())
            w->ShowCommandHistory();
    });
    forward(view, "NextQueryPage1", "Next Query Page", "F10", [](W *w) { w->CycleQueryPage(true); });
    forward(view, "PreviousQueryPage1", "Previous Query Page", "F9", [](W *w) { w->CycleQueryPage(false); });

    // ---- Query --------------------------------------------------------------
    QMenu *query = topMenu(nullptr, "Query1", "&Query");
    forward(query, "QueryExecuteItem", "E&xecute", "Alt+X", [](W *w) { w->RunQuery(); });
    QAction *again = forward(query, "Executelastqueryagain1", "Execute last query again", nullptr,
                             [](W *w) { w->RerunLastQuery(); });
    again->setStatusTip(QStringLiteral("Executes the query that was run last"));
    // Starts disabled, because no query can be running while the menu is being built.
    forward(query, "QueryCancelItem", "&Cancel", nullptr, [](W *w) { w->StopQuery(); })->setEnabled(false);
    forward(query, "QueryClearWindowItem", "&New Query Page", nullptr, [](W *w) { w->NewQueryPage(); });
    query->addSeparator();
    // The three entries are checkable but not in an exclusive action group. A trigger flips only
    // the clicked mark, and setDisplayMode then sets all three, which also restores the mark when
    // the user clicks the mode already in use.
    const struct { const char *name; const char *caption; void (TMainMenu::*handler)(); } displayItems[] = {
        {"mnuResultText", "Display Result In &Text", &TMainMenu::mnuResultTextClick},
        {"mnuResultGrid", "Display Result In &Grid", &TMainMenu::mnuResultGridClick},
        {"mnuResultForm", "Display Result In &Form", &TMainMenu::mnuResultFormClick},
    };
    for (const auto &item : displayItems) {
        QAction *a = entry(query, item.name, item.caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, item.handler);
    }
    query->addSeparator();
    QAction *inl = entry(query, "mnuInline", "View Results in Query Tab");
    inl->setCheckable(true);
    connect(inl, &QAction::triggered, this, &TMainMenu::mnuInlineClick);
    query->addSeparator();
    QMenu *exportMenu = topMenu(query, "QueryExportItem", "Import / &Export");
    forward(exportMenu, "Exporttodatabase1", "Export to external database ...", nullptr,
            [](W *w) { w->ExportToDataSource(); });
    forward(exportMenu, "ExportINSERTscripts1", "Export INSERT scripts ...", nullptr,
            [](W *w) { w->ShowInsertScriptExport(); });
    exportMenu->addSeparator();
    forward(exportMenu, "ImportFromTextFile1", "Import From Text File ...", nullptr,
            [](W *w) { w->ShowTextImportWizard(QString()); });
    forward(exportMenu, "ImportFromMSExcel1", "Import From MS Excel ...", nullptr,
            [](W *w) { w->ShowExcelImporter(QString()); });
    forward(query, "QueryPublishasHTMLItem", "&Publish as HTML", nullptr, [](W *w) { w->ExportToHtml(); });
    forward(query, "ExplainSQL1", "Explain SQL", nullptr, [](W *w) { w->ExplainQuery(); });
    forward(query, "ApplyCodeTemplate", "Apply Code Template", "Ctrl+J", [](W *w) { w->ApplyCodeTemplate(); });
    query->addSeparator();
    forward(query, "ToggleCommitMode1", "Toggle Commit Mode", nullptr, [](W *w) { w->ToggleAutoCommit(); });

    // ---- Tools --------------------------------------------------------------
    // Alt+T is the New Table Wizard's key, so the menu's access key is L.
    QMenu *tools = topMenu(nullptr, "Tools1", "Too&ls");
    QMenu *wizard = topMenu(tools, "QueryWizard1", "SQL Query Wizard");
    forward(wizard, "mnuNewQueryWizard", "New ...", "Shift+Alt+W", [](W *w) { w->ShowQueryWizard(true); });
    forward(wizard, "mnuExistingQueryWizard", "Existing ...", nullptr, [](W *w) { w->ShowQueryWizard(false); });
    forward(tools, "DrawERDiagram1", "&Draw E/R Diagram", nullptr, [](W *w) { w->ShowERDiagram(); });
    QMenu *diff = topMenu(tools, "mnuDBDiff", "Database Diff");
    // The hook is tested on each trigger and not captured here, so a hook installed after the menu
    // was built is the one that gets called. The other entries that open a hooked window work the
    // same way.
    connect(entry(diff, "SchemaDiff1", "Schema Diff ..."), &QAction::triggered, this, [this] {
        if (MainMenuHooks().schemaDiffWindow)
            MainMenuHooks().schemaDiffWindow(m_form);
    });
    connect(entry(diff, "DataDiff1", "Data Diff ..."), &QAction::triggered, this, [this] {
        if (MainMenuHooks().dataDiffWindow)
            MainMenuHooks().dataDiffWindow(m_form);
    });
    forward(tools, "mnuScriptingWizard", "Scripting Wizard...", nullptr, [](W *w) { w->ShowScripter(); });
    forward(tools, "GenerateDDLForAllTables1", "Generate DDL Scripts...", nullptr,
            [](W *w) { w->ShowScriptingWizard(); });
    forward(tools, "DatabaseSearch1", "Database Search ...", nullptr, [](W *w) { w->ShowDatabaseSearch(); });
    forward(tools, "Scheduler1", "Scheduler ...", nullptr, [](W *w) { w->ShowScheduler(); });
    QMenu *toGo = topMenu(tools, "mnuDataToGo", "Data To-Go");
    forward(toGo, "CreateDataBags1", "Create DataBags ...", nullptr, [](W *w) { w->ShowDataBagsExporter(); });
    connect(entry(toGo, "DataBagsViewer1", "DataBags Viewer"), &QAction::triggered, this, [this] {
        if (MainMenuHooks().dataBagsViewer)
            MainMenuHooks().dataBagsViewer(m_form);
    });
    QMenu *backup = topMenu(tools, "BackupRestore1", "Offline Backup");
    forward(backup, "Backup1", "Backup ...", nullptr, [](W *w) { w->ShowBackupWizard(); });
    forward(backup, "Restore1", "Restore ...", nullptr, [](W *w) { w->ShowRestoreWizard(); });
    connect(entry(tools, "CodeTemplate1", "Code Template..."), &QAction::triggered, this, [this] {
        if (MainMenuHooks().codeTemplateWindow)
            MainMenuHooks().codeTemplateWindow(m_form);
    });
    tools->addSeparator();
    connect(entry(tools, "ModifyExportTemplateFile1", "Export Template File Editor"), &QAction::triggered, this,
            [this] {
                if (MainMenuHooks().exportTemplateEditor)
                    MainMenuHooks().exportTemplateEditor(m_form);
            });
    tools->addSeparator();
    connect(entry(tools, "CustomizeShortcuts1", "Customize Shortcuts..."), &QAction::triggered, this,
            [this] { CustomizeShortcuts(m_form, m_form->menuBar()); });

    // ---- Window -------------------------------------------------------------
    QMenu *window = topMenu(nullptr, "WindowMenu", "&Window");
    QAction *tile = entry(window, "WindowTileItem", "&Tile Horizontally");
    tile->setStatusTip(QStringLiteral("Tile all windows"));
    connect(tile, &QAction::triggered, this, &TMainMenu::WindowTile);
    connect(entry(window, "WindowTileHItem", "Tile &Vertically"), &QAction::triggered, this,
            &TMainMenu::WindowTileHItemClick);
    QAction *cascade = entry(window, "WindowCascadeItem", "&Cascade");
    cascade->setStatusTip(QStringLiteral("Cascade all windows"));
    connect(cascade, &QAction::triggered, this, &TMainMenu::WindowCascade);
    QAction *arrange = entry(window, "WindowArrangeItem", "&Arrange All");
    arrange->setStatusTip(QStringLiteral("Arrange minimized windows"));
    connect(arrange, &QAction::triggered, this, &TMainMenu::WindowArrange);
    // The list of open windows is made afresh each time the menu opens, so nothing has to update
    // it when windows open, close or change their titles.
    connect(window, &QMenu::aboutToShow, this, [this, window] { fillWindowList(window); });

    // ---- Help ---------------------------------------------------------------
    QMenu *help = topMenu(nullptr, "HelpMenu", "&Help");
    connect(entry(help, "mnuTabrixHelp", "Tabrix Help", "F1"), &QAction::triggered, this, [] { OpenHelpIndex(); });
    QAction *extra = entry(help, "mnuXtraHelp", "Additional Help");
    // FindExtraHelp(0) supplies the name of the help file, relative to the program folder, and
    // FindExtraHelp(1) the caption. The file name is asked for again on each trigger, but the
    // caption is read only once, below.
    connect(extra, &QAction::triggered, this, [this] {
        const QString name = m_form->FindExtraHelp(0);
        if (!name.isEmpty())
            OpenUrl(QUrl::fromLocalFile(GetProgramFolder() + name).toString());
    });
    const QString extraCaption = m_form->FindExtraHelp(1);
    extra->setVisible(!extraCaption.isEmpty());
    // The key is assigned only together with a caption, so Shift+F1 is not claimed by an entry
    // that remains hidden.
    if (!extraCaption.isEmpty()) {
        extra->setText(extraCaption);
        if (extra->shortcut().isEmpty())
            extra->setShortcut(QKeySequence(QStringLiteral("Shift+F1")));
    }
    connect(entry(help, "Contactsupportviaemail1", "Contact support via email"), &QAction::triggered, this,
            [this] { OpenSupportMail(ActiveQueryWindow()); });
    QMenu *internet = topMenu(help, "InternetResources1", "Internet Resources");
    connect(entry(internet, "TabrixHome1", "Tabrix Home"), &QAction::triggered, this,
            [] { OpenWebPage(kHomePagePath); });
    connect(entry(internet, "TabrixFAQ1", "Tabrix FAQ"), &QAction::triggered, this, [] { OpenWebPage(kFaqPagePath); });
    connect(entry(internet, "QuickStartVideos1", "Quick Start Videos"), &QAction::triggered, this,
            [] { OpenWebPage(kVideosPagePath); });
    help->addSeparator();
    // The window is created on first use and then shown again from the same object, with the form
    // as its parent.
    connect(entry(help, "Tipoftheday1", "Tip of the day..."), &QAction::triggered, this, [this] {
        if (!frmTipOfDay)
            frmTipOfDay = new TfrmTipOfDay(m_form);
        frmTipOfDay->exec();
    });
    connect(entry(help, "mnuRegisterODBCDrivers", "Register ODBC Drivers ..."), &QAction::triggered, this,
            [this] { m_form->ShowDriverInstaller(); });
    help->addSeparator();
    connect(entry(help, "Checkfornewversion1", "Check for new version..."), &QAction::triggered, this,
            [this] { ShowCheckForUpdates(m_form); });
    QAction *about = entry(help, "HelpAboutItem", "&About...");
    about->setStatusTip(QStringLiteral("Show program information"));
    connect(about, &QAction::triggered, this, &TMainMenu::HelpAboutItemClick);

    // The recent files are loaded once the settings store is open (start-up).
    ApplyUnavailableMenuEntries(m_form);
}

// ---- query windows ------------------------------------------------------------

IQueryWindow *TMainMenu::ActiveQueryWindow() const
{
    // Qt reports no active subwindow while the MDI area itself is not active, but still knows the
    // current one, so that is asked first. The result is null when nothing is open or when the
    // subwindow does not hold a query window.
    QMdiSubWindow *sub = m_form->MdiArea()->currentSubWindow();
    if (!sub)
        sub = m_form->MdiArea()->activeSubWindow();
    return sub ? QueryWindowOf(sub) : nullptr;
}

// Collects the query windows among all subwindows, hidden and minimised ones included, and leaves
// out windows of other kinds. Commands that change a setting for every open window loop over this
// list.
QList<IQueryWindow *> TMainMenu::QueryWindows() const
{
    QList<IQueryWindow *> out;
    for (QMdiSubWindow *sub : m_form->MdiArea()->subWindowList()) {
        if (IQueryWindow *w = QueryWindowOf(sub))
            out.append(w);
    }
    return out;
}

// Creates a query window, places it in the MDI area and makes it active. A caller that wants a
// file opened sets FileToOpen first, so that it is already set when the factory runs. The result
// is null when there is no factory or when the factory returns nothing.
QWidget *TMainMenu::NewQueryWindow(const QString &caption)
{
    const QueryWindowFactory &factory = GetQueryWindowFactory();
    if (!factory)
        return nullptr;
    QWidget *window = factory(m_form, m_form->CommandLineOptions());
    if (!window)
        return nullptr;
    // The factory may hand back a widget that already sits in a subwindow. It is wrapped only if
    // it does not, so it never ends up in two frames.
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!sub)
        sub = m_form->MdiArea()->addSubWindow(window);
    // A pending file name takes precedence over the caption passed in. It is cleared straight
    // after use, so that the next new window does not take its title from this file.
    const QString text = FileToOpen.isEmpty() ? caption : QStringLiteral("Query - ") + FileToOpen;
    FileToOpen.clear();
    if (IQueryWindow *q = QueryWindowOf(window))
        q->UpdateCaption(text);
    else
        window->setWindowTitle(text);
    // The window is shown before it is activated, and the form is told of the change last, when
    // the new window is already the active one.
    sub->show();
    m_form->MdiArea()->setActiveSubWindow(sub);
    m_form->ActiveFormChanged();
    return window;
}

void TMainMenu::FileNew()
{
    // Counts every subwindow, not just untitled queries. With two windows open the next title is
    // "Query - Untitled 3". The number is only a label, and nothing here looks a window up by it.
    const int n = int(m_form->MdiArea()->subWindowList().size());
    NewQueryWindow(QStringLiteral("Query - Untitled ") + QString::number(n + 1));
}

void TMainMenu::FileOpenItemClick()
{
    // Cancelling returns before FileToOpen is touched, so no file name is left waiting for the
    // next window.
    if (dlgOpenFile->exec() != QDialog::Accepted || dlgOpenFile->selectedFiles().isEmpty())
        return;
    const QString chosen = dlgOpenFile->selectedFiles().first();
    FileToOpen = chosen;
    // The window puts the file at the top of the recent files once it has it open.
    NewQueryWindow(QStringLiteral("Query - ") + chosen);
}

void TMainMenu::RC1Click(QAction *entry)
{
    if (!entry)
        return;
    // The path is the entry's data, never its caption: an "&" in a path stays.
    FileToOpen = entry->data().toString();
    // This caption shows only if the entry holds no path. Otherwise NewQueryWindow builds the
    // title from FileToOpen.
    const int n = int(m_form->MdiArea()->subWindowList().size());
    NewQueryWindow(QStringLiteral("Query - Untitled ") + QString::number(n + 1));
}

// The dialog starts at the script's present file name if it has one. Cancelling leaves both the
// name and the file as they were.
void TMainMenu::FileSaveAs()
{
    IQueryWindow *w = ActiveQueryWindow();
    if (!w)
        return;
    const QString current = w->GetScriptFileName();
    if (!current.isEmpty())
        SaveDialog->selectFile(current);
    if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
        return;
    // The new name must be set before the save, which is the same call the Save entry makes and is
    // not given the chosen path.
    w->SetScriptFileName(SaveDialog->selectedFiles().first());
    w->SaveActiveTab(QString());
}

// What is printed depends on the tab in front. The Query tab prints its current view, the Result
// tab prints only in text mode, and any other tab prints the catalog report without showing a
// print dialog here.
void TMainMenu::FilePrint()
{
    IQueryWindow *w = ActiveQueryWindow();
    if (!w)
        return;
    switch (w->CurrentTab()) {
    case IQueryWindow::Tab::Query: {
        // The dialog writes the user's choices into the shared printer, and the same object is
        // then handed to the window for printing.
        QPrintDialog dialog(&Printer(), m_form);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        if (dialog.exec() == QDialog::Accepted)
            w->PrintCurrentView(Printer());
        break;
    }
    case IQueryWindow::Tab::Result:
        // Mode 1 is the text display, as set by mnuResultTextClick. In grid and form mode the user
        // gets a message instead of a printout.
        if (GlobalResultDisplayMode == 1) {
            QPrintDialog dialog(&Printer(), m_form);
            dialog.setObjectName(QStringLiteral("PrintDialog"));
            if (dialog.exec() == QDialog::Accepted)
                w->PrintTextResult(Printer(), QStringLiteral("Query Result"));
        } else {
            ShowInfo(QStringLiteral("You must display the result in Text in order to print"));
        }
        break;
    default:
        w->PrintCatalogReport();
        break;
    }
}

// Its only result is the changed state of the shared printer, which FilePrint uses later.
void TMainMenu::FilePrintSetup()
{
    QPageSetupDialog dialog(&Printer(), m_form);
    dialog.setObjectName(QStringLiteral("PrintSetupDialog"));
    dialog.exec();
}

// Closes the current subwindow whatever it contains, so unlike the forwarded entries it is not
// limited to query windows. It uses close(), which gives the window the chance to refuse.
void TMainMenu::FileCloseItemClick()
{
    QMdiSubWindow *sub = m_form->MdiArea()->currentSubWindow();
    if (!sub)
        sub = m_form->MdiArea()->activeSubWindow();
    if (sub)
        sub->close();
}

void TMainMenu::OpenODBCManager1Click()
{
    if (MainMenuHooks().dataSourceEditor)
        MainMenuHooks().dataSourceEditor(m_form);
}

void TMainMenu::OpenDataFolder1Click()
{
    OpenLocalFile(GetDataFolder());
}

// ---- recent files ---------------------------------------------------------------

void TMainMenu::LoadRecentFiles()
{
    // Reads RecentFile1 to RecentFile10 into the slots of the same position. An empty setting
    // hides its slot and the later ones do not move up. The settings store has to be open before
    // this runs.
    for (int position = 1; position <= kRecentCount; ++position) {
        QAction *rc = m_recent[position - 1];
        const QString value = ReadSetting(QStringLiteral("RecentFile") + QString::number(position), QString());
        if (value.isEmpty()) {
            rc->setVisible(false);
            continue;
        }
        // Compares only with earlier slots that are visible, so the first occurrence wins. If the
        // settings hold a.sql, b.sql and a.sql, the third slot is hidden. The comparison is
        // case-sensitive here, while AddRecentFile ignores case.
        bool repeated = false;
        for (int earlier = 0; earlier < position - 1; ++earlier) {
            if (m_recent[earlier]->isVisible() && m_recent[earlier]->data().toString() == value) {
                repeated = true;
                break;
            }
        }
        if (repeated) {
            rc->setVisible(false);
        } else {
            rc->setData(value);
            rc->setText(recentCaption(value));
            rc->setVisible(true);
        }
    }
    // AddRecentFile always fills the first slot, so its visibility is enough to tell whether there
    // is a list to show.
    if (QAction *menu = action("RecentFiles1"))
        menu->setEnabled(m_recent.first()->isVisible());
}

// Moves a file to the top of the list and stores the result at once. Upper and lower case count as
// the same, so a path that differs only in case is not added twice, and the entry takes on the new
// spelling.
void TMainMenu::AddRecentFile(const QString &fileName)
{
    int found = -1;
    for (int i = 0; i < kRecentCount; ++i) {
        if (m_recent[i]->data().toString().compare(fileName, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    // Only the slots above the old position have to move. With a, b, c in the list, adding c finds
    // slot 2 and starts at 1: b goes to slot 2, a to slot 1 and c to slot 0. A new file starts at
    // slot 8, so the entry in slot 9 is overwritten and drops out. A file already on top gives -1
    // and nothing moves.
    const int startIndex = found >= 0 ? found - 1 : kRecentCount - 2;
    for (int i = startIndex; i >= 0; --i) {
        if (!m_recent[i]->isVisible())
            continue;
        // The loop runs from the bottom up, so each slot has been copied onward before the one
        // above overwrites it.
        m_recent[i + 1]->setData(m_recent[i]->data());
        // The caption is copied as it is, because it has already been through recentCaption. A
        // second pass would double each "&" again.
        m_recent[i + 1]->setText(m_recent[i]->text());
        m_recent[i + 1]->setVisible(true);
    }
    if (QAction *menu = action("RecentFiles1"))
        menu->setEnabled(true);
    m_recent[0]->setData(fileName);
    m_recent[0]->setText(recentCaption(fileName));
    m_recent[0]->setVisible(true);
    // One addition can shift several entries, so all visible slots are written and not just the
    // first.
    for (int i = 0; i < kRecentCount; ++i) {
        if (m_recent[i]->isVisible())
            WriteSetting(QStringLiteral("RecentFile") + QString::number(i + 1), m_recent[i]->data().toString());
    }
}

// Positions count from 1, as in the setting names. Outside 1 to 10, or for a slot that was never
// filled, the result is an empty string.
QString TMainMenu::RecentFileAt(int position) const
{
    if (position < 1 || position > kRecentCount)
        return QString();
    return m_recent[position - 1]->data().toString();
}

// ---- result display and layout ----------------------------------------------------

void TMainMenu::setDisplayMode(int mode)
{
    // The index in this array is the mode: 0 is grid, 1 is text and 2 is form. The mode also
    // indexes the stored values below, so it must lie between 0 and 2.
    const char *names[] = {"mnuResultGrid", "mnuResultText", "mnuResultForm"};
    for (int m = 0; m < 3; ++m) {
        if (QAction *a = action(names[m]))
            a->setChecked(m == mode);
    }
    GlobalResultDisplayMode = mode;
    // The stored value is not the mode itself. Grid is mode 0 but is stored as "1", text is mode 1
    // but is stored as "0", and form is "2" in both. Code that reads ResultInGrid has to apply the
    // same exchange.
    static const char *const stored[] = {"1", "0", "2"};
    WriteSetting(QStringLiteral("ResultInGrid"), QString::fromLatin1(stored[mode]));
}

void TMainMenu::mnuResultTextClick() { setDisplayMode(1); }
void TMainMenu::mnuResultGridClick() { setDisplayMode(0); }
void TMainMenu::mnuResultFormClick() { setDisplayMode(2); }

void TMainMenu::mnuInlineClick()
{
    QAction *inl = action("mnuInline");
    if (!inl)
        return;
    // The entry is checkable: the trigger has already inverted the mark.
    const bool on = inl->isChecked();
    // Passes the new mark to every open query window, not just the active one, so they all show
    // their results in the same place.
    for (IQueryWindow *w : QueryWindows())
        w->SetResultsInQueryWindow(on);
}

void TMainMenu::mnuViewTypeClick()
{
    QAction *viewType = action("mnuViewType");
    if (!viewType)
        return;
    bool integrated;
    if (viewType->text() == QLatin1String("&Switch to Classic View")) {
        viewType->setText(QStringLiteral("&Switch to Integrated View"));
        integrated = false;
    } else {
        viewType->setText(QStringLiteral("&Switch to Classic View"));
        integrated = true;
    }
    for (IQueryWindow *w : QueryWindows())
        w->SetIntegratedView(integrated, true);
}

// ---- window arrangement -------------------------------------------------------------

namespace {
// Leaves out hidden and minimised windows, so that tile() reserves no space for a window the user
// would not see there.
QList<QMdiSubWindow *> arrangeable(QMdiArea *area)
{
    QList<QMdiSubWindow *> out;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (sub->isVisible() && !sub->isMinimized())
            out.append(sub);
    }
    return out;
}

// Divides the viewport evenly among the arrangeable windows, in columns when besideEachOther is
// true and in rows otherwise. With no such window it returns before the divisions by n.
void tile(QMdiArea *area, bool besideEachOther)
{
    const QList<QMdiSubWindow *> subs = arrangeable(area);
    if (subs.isEmpty())
        return;
    const QRect r = area->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *sub = subs[i];
        // A maximised window is brought back to its normal state first, so that the geometry set
        // below applies to it as an ordinary window.
        if (sub->isMaximized())
            sub->showNormal();
        if (besideEachOther) {
            // Each edge is computed from the full width and not by adding up rounded widths. For a
            // width of 1000 and three windows the edges are 0, 333, 666 and 1000, so neighbours
            // meet exactly and the last window takes the spare pixel. The rows below use the same
            // method.
            const int x0 = r.width() * i / n;
            const int x1 = r.width() * (i + 1) / n;
            sub->setGeometry(x0, 0, x1 - x0, r.height());
        } else {
            const int y0 = r.height() * i / n;
            const int y1 = r.height() * (i + 1) / n;
            sub->setGeometry(0, y0, r.width(), y1 - y0);
        }
    }
}
} // namespace

// The desktop convention: tiling horizontally stacks full-width windows one
// above another (the dividing lines run horizontally); tiling vertically puts
// full-height windows side by side.
void TMainMenu::WindowTile()
{
    tile(m_form->MdiArea(), false);
}

void TMainMenu::WindowTileHItemClick()
{
    tile(m_form->MdiArea(), true);
}

void TMainMenu::WindowCascade()
{
    m_form->MdiArea()->cascadeSubWindows();
}

void TMainMenu::WindowArrange()
{
    // Minimised windows line up along the bottom edge, left to right.
    QMdiArea *area = m_form->MdiArea();
    const QRect r = area->viewport()->rect();
    int x = 0;
    int row = 0;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        // Starts a new row when the window would pass the right edge. The test for x > 0 keeps a
        // window wider than the whole area in the row it starts, where it would otherwise leave an
        // empty row behind.
        if (x > 0 && x + size.width() > r.width()) {
            x = 0;
            ++row;
        }
        // Rows grow upward from the bottom. In an area 500 wide and 400 high, with windows of 200
        // by 30, the first two go to (0, 370) and (200, 370) and the third to (0, 340). The row
        // offset uses each window's own height, so rows line up when the minimised windows are
        // equally high.
        sub->move(x, r.height() - (row + 1) * size.height());
        x += size.width();
    }
}

// Removes the entries added by the last call and adds one for each open subwindow. The separator
// is kept in m_windowList too, so it goes with them, while the fixed entries of the menu are not
// touched.
void TMainMenu::fillWindowList(QMenu *menu)
{
    for (QAction *a : m_windowList) {
        menu->removeAction(a);
        a->deleteLater();
    }
    // Has to come before the early return below. Otherwise, with no window open, the list would
    // keep pointers to actions that are about to be deleted.
    m_windowList.clear();
    const QList<QMdiSubWindow *> subs = m_form->MdiArea()->subWindowList();
    if (subs.isEmpty())
        return;
    m_windowList.append(menu->addSeparator());
    QMdiSubWindow *current = m_form->MdiArea()->currentSubWindow();
    int n = 0;
    for (QMdiSubWindow *sub : subs) {
        ++n;
        QString title = sub->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The number is the access key, so from the tenth window on the first digit is used again.
        // It is filled in before the title, so a "%1" within a title is left as it stands.
        QAction *a = menu->addAction(QStringLiteral("&%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(sub == current);
        QMdiArea *area = m_form->MdiArea();
        // The QPointer turns null if the subwindow is deleted before the entry is chosen, and the
        // click then does nothing. With the area as context object, the connection ends when the
        // area is destroyed.
        connect(a, &QAction::triggered, area, [area, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub)
                area->setActiveSubWindow(sub);
        });
        m_windowList.append(a);
    }
}

// ---- editor settings and about ------------------------------------------------------

void TMainMenu::Options1Click()
{
    // Without a hook no dialog opens, but the loop below still applies the settings to the
    // editors.
    if (MainMenuHooks().optionsDialog)
        MainMenuHooks().optionsDialog(m_form);
    // Whatever the dialog's result, every query editor takes the settings again.
    for (IQueryWindow *w : QueryWindows()) {
        for (QsciScintilla *editor : w->QueryEditors())
            ApplyEditorSettings(editor);
    }
}

void TMainMenu::SyntaxHighlighting1Click()
{
    // If the About window has been created, the call goes through it. Otherwise AddExtraKeywords()
    // is called without creating the window.
    if (frmAbout)
        frmAbout->AddExtraKeywords();
    else
        AddExtraKeywords();
}

// Creates the window once and keeps it in frmAbout, which is also what SyntaxHighlighting1Click
// tests.
void TMainMenu::HelpAboutItemClick()
{
    if (!frmAbout)
        frmAbout = new TfrmAbout(m_form);
    frmAbout->exec();
}
