#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/ui/frmabout.h"
#include "app/globals.h"
#include "app/ui/iquerywindow.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/settingsstore.h"
#include "app/ui/sqllexer.h"
#include "app/startupsettings.h"
#include "boxes.h"
#include "testenv.h"
#include "ui/uiwait.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <QShortcut>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using uitest::WhenVisible;

namespace {
// A query window that only records what the menu asks of it.
class FakeQueryWindow : public QWidget, public IQueryWindow
{
public:
    // Log of commands in the order they arrived, as "Name" or "Name:argument". Tests compare the
    // whole list, so an unexpected extra call fails just as a missing one does. Flags are written
    // as 1 or 0, because a bool passed to QString::arg is formatted as an int.
    QStringList calls;
    // Last text given to UpdateCaption. It is kept apart from the window title, so a test can
    // overwrite the title and still read the caption the menu chose.
    QString caption;
    QString fileAtCreation; // FileToOpen while the window was made
    // Tests may assign this directly to set up a file without leaving an entry in the log.
    QString scriptFile;
    // Answer given by CurrentTab. ShowTab logs the request but leaves this value alone, so a test
    // that depends on the current tab sets it by hand.
    Tab tab = Tab::Query;
    // Like the tab, this is changed by the test and not by SetResultsInQueryWindow, which just
    // logs.
    bool resultsInQuery = false;

    // Deliberately absent from the log: a new window gets its caption right away, and that must
    // not disturb the exact comparisons of later commands.
    void UpdateCaption(const QString &text) override
    {
        caption = text;
        setWindowTitle(text);
    }
    QString GetScriptFileName() const override { return scriptFile; }
    // Stores and logs, so a test can check that the name was set before SaveActiveTab was asked to
    // write.
    void SetScriptFileName(const QString &f) override { scriptFile = f; calls << "SetScriptFileName:" + f; }
    void SaveActiveTab(const QString &f) override { calls << "SaveActiveTab:" + f; }
    void AddQueryPage() override { calls << "AddQueryPage"; }
    void OpenScriptDialog() override { calls << "OpenScriptDialog"; }
    void SaveWorkbook() override { calls << "SaveWorkbook"; }
    void SaveWorkbookAs() override { calls << "SaveWorkbookAs"; }
    void Disconnect(bool silent) override { calls << QStringLiteral("Disconnect:%1").arg(silent); }
    void Reconnect(bool first) override { calls << QStringLiteral("Reconnect:%1").arg(first); }
    void PrintCurrentView(QPrinter &) override { calls << "PrintCurrentView"; }
    void PrintTextResult(QPrinter &, const QString &title) override { calls << "PrintTextResult:" + title; }
    void PrintCatalogReport() override { calls << "PrintCatalogReport"; }
    void Undo() override { calls << "Undo"; }
    void CutFromFocused() override { calls << "Cut"; }
    void CopyFocusedToClipboard() override { calls << "Copy"; }
    void PasteIntoFocused() override { calls << "Paste"; }
    void SelectAllInActiveTab() override { calls << "SelectAll"; }
    void CommentSelectedLines() override { calls << "Comment"; }
    void UncommentSelectedLines() override { calls << "Uncomment"; }
    void IndentBlock(bool undent) override { calls << QStringLiteral("IndentBlock:%1").arg(undent); }
    void UpperCaseSelection() override { calls << "Upper"; }
    void LowerCaseSelection() override { calls << "Lower"; }
    // Editor handed out by QueryEditors. The fake does not delete it through this pointer; the
    // test that sets it makes the editor a child of the window, which then owns it.
    QsciScintilla *editor = nullptr;
    // Gives an empty list while no editor is set, so callers never receive a null element.
    QList<QsciScintilla *> QueryEditors() const override
    {
        if (editor)
            return {editor};
        return {};
    }
    // The enum value is logged as a number, so the expected strings "ShowTab:0" to "ShowTab:3"
    // depend on the order of the enumerators in Tab.
    void ShowTab(Tab t) override { calls << QStringLiteral("ShowTab:%1").arg(int(t)); }
    Tab CurrentTab() const override { return tab; }
    bool ResultsInQueryWindow() const override { return resultsInQuery; }
    void SetResultsInQueryWindow(bool on) override { calls << QStringLiteral("SetResultsInQueryWindow:%1").arg(on); }
    void FocusResultGrid() override { calls << "FocusResultGrid"; }
    // Logs both flags, layout first and then whether to store it: "SetIntegratedView:0:1" means
    // the classic layout, to be remembered.
    void SetIntegratedView(bool integrated, bool store) override
    {
        calls << QStringLiteral("SetIntegratedView:%1:%2").arg(integrated).arg(store);
    }
    void CycleQueryPage(bool forward) override { calls << QStringLiteral("CycleQueryPage:%1").arg(forward); }
    void ShowCommandHistory() override { calls << "ShowCommandHistory"; }
    void RunQuery() override { calls << "RunQuery"; }
    void StopQuery() override { calls << "StopQuery"; }
    void NewQueryPage() override { calls << "NewQueryPage"; }
    void RerunLastQuery() override { calls << "RerunLastQuery"; }
    void ToggleAutoCommit() override { calls << "ToggleAutoCommit"; }
};

// Gives each test its own folders and a factory for fake windows. A test builds its own form with
// makeForm, after it has written the files or settings that the form should find at start-up.
class MainMenu : public ::testing::Test
{
protected:
    // Must run before a TMainForm exists, since the form reads its settings while it starts.
    void SetUp() override
    {
        programDir = testenv::NewFolder(QStringLiteral("menubin"));
        dataHome = testenv::NewFolder(QStringLiteral("menushare"));
        // Qt's standard data paths follow XDG_DATA_HOME on Linux, so data written there lands in
        // the test's folder and not in that of the person running the tests.
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        // The folder part is what matters: files a test puts into programDir lie beside the
        // supposed program, where the form looks for them.
        SetProgramPathOverride(programDir + QStringLiteral("/tabrix"));
        FileToOpen.clear();
        // The widget is returned without a parent; the main window places it in an MDI subwindow,
        // which is where active() finds it again.
        SetQueryWindowFactory([](IMainFrame *, const TCommandLineOptions &) -> QWidget * {
            auto *w = new FakeQueryWindow;
            // Copied during creation because the menu empties FileToOpen once the window has been
            // made; a later look would find nothing.
            w->fileAtCreation = FileToOpen;
            return w;
        });
    }
    void TearDown() override
    {
        // Undoes the process-wide state, so that the next test does not inherit this test's
        // factory, open log, open settings store or program path.
        SetQueryWindowFactory({});
        CloseDebugLog();
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }

    // A main window whose start-up tick never comes.
    std::unique_ptr<TMainForm> makeForm()
    {
        // A QTimer fires only from the event loop, so stopping it straight after construction is
        // early enough, even for tests that call processEvents later.
        auto form = std::make_unique<TMainForm>(QStringList{"tabrix"});
        if (auto *timer = form->findChild<QTimer *>(QStringLiteral("tmrMain")))
            timer->stop();
        return form;
    }
    // Finds an entry anywhere below the form by its object name. A missing name is reported with
    // that name, but the check does not end the test and null is returned, so callers that go on
    // regardless of the entry assert on it themselves.
    static QAction *act(TMainForm &form, const char *name)
    {
        QAction *a = form.findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    static FakeQueryWindow *active(TMainForm &form)
    {
        // currentSubWindow keeps its answer while the application itself is not active, unlike
        // activeSubWindow. That matters here because several tests never show the main window.
        QMdiSubWindow *sub = form.MdiArea()->currentSubWindow();
        // The cast gives null for a widget of another kind, so a non-null result also proves that
        // the window came from the fixture's factory.
        return sub ? dynamic_cast<FakeQueryWindow *>(sub->widget()) : nullptr;
    }
    // Reduces a menu to the object names of its visible entries, with "-" for a separator. Hidden
    // entries are skipped, so the expected lists read like the menu on screen.
    static QStringList menuLayout(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions()) {
            if (!a->isVisible())
                continue;
            out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        }
        return out;
    }

    QString programDir, dataHome;
};
} // namespace

// Pins the visible order of the menus, then samples captions and shortcuts. Adding, moving or
// hiding an entry means changing the matching list here.
TEST_F(MainMenu, TreeOrderCaptionsAndShortcuts)
{
    auto form = makeForm();
    QMenuBar *bar = form->menuBar();
    QStringList tops;
    for (QAction *a : bar->actions())
        tops << a->objectName() + "=" + a->text();
    EXPECT_EQ(tops, (QStringList{"FileMenu=&File", "EditMenu=&Edit", "View1=&View", "Query1=&Query", "Tools1=Too&ls",
                                 "WindowMenu=&Window", "HelpMenu=&Help"}));

    // A submenu and the action that opens it carry the same object name, so the type given to
    // findChild decides which one is returned. "QueryExportItem", for example, is an entry in the
    // Query list and also a menu with a list of its own.
    auto menu = [&](const char *name) { return form->findChild<QMenu *>(QString::fromLatin1(name)); };
    EXPECT_EQ(menuLayout(menu("FileMenu")),
              (QStringList{"FileNewItem", "NewQueryPage1", "-", "FileOpenItem", "OpenFileinExistingConnection1", "-",
                           "OpenODBCManager1", "OpenDataFolder1", "ManageFileExtensions1", "-", "FileSaveItem",
                           "FileSaveAsItem", "SaveNamedQuery1", "mnuSaveWorkbook", "mnuSaveWorkbookAs", "-",
                           "mnuDisconnect", "Reconnect1", "FileCloseItem", "-", "FilePrintItem", "FilePrintSetupItem",
                           "-", "RecentFiles1", "-", "FileExitItem"}));
    EXPECT_EQ(menuLayout(menu("EditMenu")),
              (QStringList{"EditUndoItem", "EditCutItem", "EditCopyItem", "EditPasteItem", "SelectAll1", "-",
                           "CommentBlock1", "UncommentBlock1", "-", "IndentCode1", "UndentCode1", "-", "UpperCase1",
                           "LowerCase1", "-", "Find1", "SearchAgain1", "Replace1", "-", "Options1"}));
    EXPECT_EQ(menuLayout(menu("View1")),
              (QStringList{"ViewQueryItem", "ViewResultsItem", "ViewCatalogItem", "mnuHistory", "-",
                           "mnuRefreshCatalog", "-", "mnuViewType", "-", "NewTableWizard1", "NextQueryPage1",
                           "PreviousQueryPage1"}));
    EXPECT_EQ(menuLayout(menu("Query1")),
              (QStringList{"QueryExecuteItem", "Executelastqueryagain1", "QueryCancelItem", "QueryClearWindowItem",
                           "-", "mnuResultText", "mnuResultGrid", "mnuResultForm", "-", "mnuInline", "-",
                           "QueryExportItem", "QueryPublishasHTMLItem", "ExplainSQL1", "ApplyCodeTemplate", "-",
                           "ToggleCommitMode1"}));
    EXPECT_EQ(menuLayout(menu("QueryExportItem")),
              (QStringList{"Exporttodatabase1", "ExportINSERTscripts1", "-", "ImportFromTextFile1",
                           "ImportFromMSExcel1"}));
    EXPECT_EQ(menuLayout(menu("Tools1")),
              (QStringList{"QueryWizard1", "DrawERDiagram1", "mnuDBDiff", "mnuScriptingWizard",
                           "GenerateDDLForAllTables1", "DatabaseSearch1", "Scheduler1", "mnuDataToGo",
                           "BackupRestore1", "CodeTemplate1", "-", "ModifyExportTemplateFile1", "-",
                           "CustomizeShortcuts1"}));
    EXPECT_EQ(menuLayout(menu("WindowMenu")),
              (QStringList{"WindowTileItem", "WindowTileHItem", "WindowCascadeItem", "WindowArrangeItem"}));
    EXPECT_EQ(menuLayout(menu("HelpMenu")),
              (QStringList{"mnuTabrixHelp", "Contactsupportviaemail1", "InternetResources1", "-", "Tipoftheday1",
                           "mnuRegisterODBCDrivers", "-", "Checkfornewversion1", "HelpAboutItem"}));
    EXPECT_EQ(menuLayout(menu("RecentFiles1")).size(), 0); // ten entries, all hidden

    // Captions include the "&" that marks the access key. An empty shortcut string makes an empty
    // QKeySequence, which equals that of an action without a shortcut, so "" asserts that the
    // entry has none.
    const struct { const char *name, *caption, *shortcut; } entries[] = {
        {"FileNewItem", "&New Connection", "Ctrl+Alt+N"},
        {"FileOpenItem", "&Open File In New Connection...", "Ctrl+Alt+O"},
        {"FileSaveItem", "&Save", "Ctrl+S"},
        {"mnuSaveWorkbook", "Save Workbook", "Ctrl+Shift+S"},
        {"CommentBlock1", "Comment &Block", "Ctrl+B"},
        {"UndentCode1", "Undent Code", "Ctrl+Shift+U"},
        {"SearchAgain1", "&Search Again", "F3"},
        {"ViewQueryItem", "Quer&y", "Alt+Y"},
        {"mnuRefreshCatalog", "R&efresh Catalog", "F5"},
        {"NextQueryPage1", "Next Query Page", "F10"},
        {"QueryExecuteItem", "E&xecute", "Alt+X"},
        {"ApplyCodeTemplate", "Apply Code Template", "Ctrl+J"},
        {"mnuNewQueryWizard", "New ...", "Shift+Alt+W"},
        {"mnuTabrixHelp", "Tabrix Help", "F1"},
        {"mnuResultForm", "Display Result In &Form", ""},
        {"FileExitItem", "E&xit", ""},
    };
    for (const auto &e : entries) {
        QAction *a = act(*form, e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), e.caption) << e.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut))) << e.name;
    }
    // Hidden entries keep their shortcuts.
    for (const char *name : {"Cut21", "Copy21", "Paste21", "OpenWorkbookinExistingConnection1"}) {
        // Qt does not fire the shortcut of an invisible action, so each of these entries has a
        // QShortcut beside it, named after the entry plus "Key". The two sequences must stay
        // equal: whoever changes one has to change the other.
        QAction *a = act(*form, name);
        EXPECT_FALSE(a->isVisible()) << name;
        auto *key = form->findChild<QShortcut *>(QString::fromLatin1(name) + "Key");
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(key->key(), a->shortcut()) << name;
    }
    EXPECT_EQ(act(*form, "Copy21")->shortcut(), QKeySequence("Ctrl+Ins"));
    EXPECT_FALSE(act(*form, "SyntaxHighlighting1")->isVisible());
    EXPECT_FALSE(act(*form, "QueryHistory1")->isVisible());
    EXPECT_FALSE(act(*form, "mnuXtraHelp")->isVisible());
    EXPECT_EQ(act(*form, "HelpAboutItem")->statusTip(), "Show program information");
}

// Walks through four states in turn: no query window, one open, all closed again, and no factory
// to make one. Entries tied to a query window have to follow each change in both directions.
TEST_F(MainMenu, WindowEntriesFollowTheQueryWindowsAndLaterFeaturesStayDisabled)
{
    auto form = makeForm();
    form->show();
    // No tool is installed here: the tools' entries stay disabled as well.
    const QStringList unavailable = UnavailableMenuEntries() + ToolMenuEntries();
    // Holds the entries whose state depends on the query window alone: those without a feature or
    // tool behind them are left out, and so are hidden ones.
    QStringList windowEntries;
    for (const QString &name : QueryWindowMenuEntries()) {
        // A hidden entry (QueryHistory1) reads as disabled whatever it is set to.
        QAction *a = form->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        if (!unavailable.contains(name) && a->isVisible())
            windowEntries << name;
    }
    // Guards the loops below, which would pass without checking anything if the list came out
    // empty or nearly so.
    ASSERT_GT(windowEntries.size(), 30);
    for (const QString &name : windowEntries)
        EXPECT_FALSE(form->findChild<QAction *>(name)->isEnabled()) << name.toStdString();
    // These work without a query window: opening one, leaving the program and choosing the result
    // display mode.
    EXPECT_TRUE(act(*form, "FileNewItem")->isEnabled());
    EXPECT_TRUE(act(*form, "FileExitItem")->isEnabled());
    EXPECT_TRUE(act(*form, "mnuResultText")->isEnabled());

    TMainMenu::Of(form.get())->FileNew();
    ASSERT_NE(active(*form), nullptr);
    for (const QString &name : windowEntries)
        EXPECT_TRUE(form->findChild<QAction *>(name)->isEnabled()) << name.toStdString();
    // An open window must not enable these; they stay disabled and their tooltip gives the reason.
    for (const QString &name : unavailable) {
        QAction *a = form->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        EXPECT_FALSE(a->isEnabled()) << name.toStdString();
        EXPECT_EQ(a->toolTip(), FeatureNotAvailableText()) << name.toStdString();
    }

    form->MdiArea()->closeAllSubWindows();
    // Lets pending events of the closing windows run before the entries are worked out again and
    // checked.
    QApplication::processEvents();
    form->ActiveFormChanged();
    for (const QString &name : windowEntries)
        EXPECT_FALSE(form->findChild<QAction *>(name)->isEnabled()) << name.toStdString();

    // Without a query window of its own kind the program cannot open one.
    SetQueryWindowFactory({});
    // Entry states are worked out in this call, so it is repeated after the factory has been taken
    // away.
    form->ActiveFormChanged();
    EXPECT_FALSE(act(*form, "FileNewItem")->isEnabled());
    EXPECT_EQ(act(*form, "FileNewItem")->toolTip(), FeatureNotAvailableText());
}

// Two windows are opened so that forwarding to the active one can be told apart from forwarding to
// all. Single commands must reach just the second window, while the inline and layout switches
// must reach both.
TEST_F(MainMenu, CommandsGoToTheActiveQueryWindow)
{
    auto form = makeForm();
    form->show();
    // With no query window the commands do nothing.
    act(*form, "EditUndoItem")->trigger();
    act(*form, "Copy21")->trigger();

    TMainMenu *menu = TMainMenu::Of(form.get());
    menu->FileNew();
    FakeQueryWindow *first = active(*form);
    menu->FileNew();
    FakeQueryWindow *second = active(*form);
    ASSERT_NE(first, nullptr);
    // Shows that a new window becomes the current one, which the rest of the test builds on.
    ASSERT_NE(second, first);
    EXPECT_EQ(first->caption, "Query - Untitled 1");
    EXPECT_EQ(second->caption, "Query - Untitled 2");

    // Each entry is paired with the complete log it should leave. "SaveActiveTab:" ends in a colon
    // because Save passes an empty file name, and "Disconnect:0" means that the silent flag is
    // off.
    const struct { const char *entry; const char *call; } cases[] = {
        {"NewQueryPage1", "AddQueryPage"}, {"OpenFileinExistingConnection1", "OpenScriptDialog"},
        {"FileSaveItem", "SaveActiveTab:"}, {"mnuSaveWorkbook", "SaveWorkbook"},
        {"mnuSaveWorkbookAs", "SaveWorkbookAs"}, {"mnuDisconnect", "Disconnect:0"}, {"Reconnect1", "Reconnect:1"},
        {"EditUndoItem", "Undo"}, {"EditCutItem", "Cut"}, {"EditCopyItem", "Copy"}, {"EditPasteItem", "Paste"},
        {"Cut21", "Cut"}, {"Copy21", "Copy"}, {"Paste21", "Paste"}, {"SelectAll1", "SelectAll"},
        {"CommentBlock1", "Comment"}, {"UncommentBlock1", "Uncomment"}, {"IndentCode1", "IndentBlock:0"},
        {"UndentCode1", "IndentBlock:1"}, {"UpperCase1", "Upper"}, {"LowerCase1", "Lower"},
        {"ViewQueryItem", "ShowTab:0"}, {"ViewResultsItem", "ShowTab:1"}, {"ViewCatalogItem", "ShowTab:2"},
        {"mnuHistory", "ShowTab:3"}, {"QueryHistory1", "ShowCommandHistory"}, {"NextQueryPage1", "CycleQueryPage:1"},
        {"PreviousQueryPage1", "CycleQueryPage:0"}, {"QueryExecuteItem", "RunQuery"},
        {"Executelastqueryagain1", "RerunLastQuery"}, {"QueryClearWindowItem", "NewQueryPage"},
        {"ToggleCommitMode1", "ToggleAutoCommit"},
    };
    for (const auto &c : cases) {
        // An entry whose command is not built yet stays disabled and forwards nothing.
        if (UnavailableMenuEntries().contains(QString::fromLatin1(c.entry)))
            continue;
        // Emptied for each entry, so the comparison below covers exactly one command.
        second->calls.clear();
        act(*form, c.entry)->trigger();
        EXPECT_EQ(second->calls, QStringList{QString::fromLatin1(c.call)}) << c.entry;
    }
    // The first window stayed open throughout and must not have received a single command from the
    // table.
    EXPECT_TRUE(first->calls.isEmpty());

    // Results shown inside the Query tab: the result grid gets the focus.
    second->calls.clear();
    second->resultsInQuery = true;
    // The same entry gave "ShowTab:1" in the table above; with results inside the Query tab there
    // is no separate tab to show.
    act(*form, "ViewResultsItem")->trigger();
    EXPECT_EQ(second->calls, QStringList{"FocusResultGrid"});

    // Stop is enabled with a window open and goes to it.
    second->calls.clear();
    QAction *cancel = act(*form, "QueryCancelItem");
    EXPECT_TRUE(cancel->isEnabled());
    cancel->trigger();
    EXPECT_EQ(second->calls, QStringList{"StopQuery"});

    // Every open window follows the inline and layout switches.
    first->calls.clear();
    second->calls.clear();
    // The entry is checkable: the first trigger switches it on and sends 1, the second switches it
    // off and sends 0. The logs are not cleared in between, so the later check reads just the last
    // item.
    act(*form, "mnuInline")->trigger();
    EXPECT_TRUE(act(*form, "mnuInline")->isChecked());
    EXPECT_EQ(first->calls, QStringList{"SetResultsInQueryWindow:1"});
    EXPECT_EQ(second->calls, QStringList{"SetResultsInQueryWindow:1"});
    act(*form, "mnuInline")->trigger();
    EXPECT_EQ(first->calls.last(), "SetResultsInQueryWindow:0");

    QAction *viewType = act(*form, "mnuViewType");
    // The caption names the layout the next click leads to. Setting it by hand fixes the starting
    // point, whatever layout was stored: from "Classic" the click sends integrated 0, and the
    // caption turns to "Integrated" for the way back.
    viewType->setText("&Switch to Classic View");
    first->calls.clear();
    viewType->trigger();
    EXPECT_EQ(viewType->text(), "&Switch to Integrated View");
    EXPECT_EQ(first->calls, QStringList{"SetIntegratedView:0:1"});
    viewType->trigger();
    EXPECT_EQ(viewType->text(), "&Switch to Classic View");
    EXPECT_EQ(first->calls.last(), "SetIntegratedView:1:1");

    // Printing by tab.
    BoxRecorder boxes;
    // Mode 0 is the grid, which the Result tab cannot print. The command has to stop at a message
    // box without calling the window.
    GlobalResultDisplayMode = 0;
    second->calls.clear();
    second->tab = IQueryWindow::Tab::Result;
    act(*form, "FilePrintItem")->trigger();
    // Asserted, not just expected, because the next line reads the first recorded box.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text, "You must display the result in Text in order to print");
    EXPECT_TRUE(second->calls.isEmpty());
    // The mode is still 0 here: the catalog report does not depend on how results are displayed.
    second->tab = IQueryWindow::Tab::Catalog;
    act(*form, "FilePrintItem")->trigger();
    EXPECT_EQ(second->calls, QStringList{"PrintCatalogReport"});

    // Close takes the active window away.
    act(*form, "FileCloseItem")->trigger();
    // Closing is completed through the event loop; of the two windows, one must remain.
    QApplication::processEvents();
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 1);
}

// The number in "Untitled N" comes from how many windows are open, not from their titles. With one
// window renamed, the third one is still numbered 3.
TEST_F(MainMenu, NewConnectionCaptionsCountTheOpenWindows)
{
    auto form = makeForm();
    TMainMenu *menu = TMainMenu::Of(form.get());
    menu->FileNew();
    active(*form)->setWindowTitle("whatever");
    menu->FileNew();
    menu->FileNew();
    EXPECT_EQ(active(*form)->caption, "Query - Untitled 3");
    // A file to open names the window and is used up.
    FileToOpen = "/data/x.sql";
    // The argument loses to FileToOpen, which is set at this point. The factory must see the path
    // while it makes the window, and the menu clears it afterwards, so that the next new window
    // does not open the same file.
    menu->NewQueryWindow("ignored");
    EXPECT_EQ(active(*form)->caption, "Query - /data/x.sql");
    EXPECT_EQ(active(*form)->fileAtCreation, "/data/x.sql");
    EXPECT_EQ(FileToOpen, "");
}

TEST_F(MainMenu, DisplayModeIsWrittenAndSurvivesARestart)
{
    // The mode in memory and the stored text use different numbers: text is 1 but stored as "0",
    // grid is 0 but stored as "1", and form is 2 in both. Form stands at both ends of the table,
    // so it is chosen once with nothing stored and once after the grid.
    const struct { const char *entry; int mode; const char *stored; } cases[] = {
        {"mnuResultForm", 2, "2"}, {"mnuResultText", 1, "0"}, {"mnuResultGrid", 0, "1"}, {"mnuResultForm", 2, "2"},
    };
    for (const auto &c : cases) {
        {
            auto form = makeForm();
            act(*form, c.entry)->trigger();
            EXPECT_EQ(GlobalResultDisplayMode, c.mode) << c.entry;
            // The default "?" is not a value the program stores, so a setting that was never
            // written cannot pass for a right one.
            EXPECT_EQ(ReadSetting("ResultInGrid", "?"), c.stored) << c.entry;
            for (const char *name : {"mnuResultText", "mnuResultGrid", "mnuResultForm"})
                EXPECT_EQ(act(*form, name)->isChecked(), QLatin1String(name) == QLatin1String(c.entry)) << name;
            form->close();
        }
        // The first form is already destroyed by the end of its block. Closing the store as well
        // makes the next form open it anew instead of reading values still held in memory.
        CloseSettingsStore();
        // No entry has mode -1, so a right value after this line can only have been read back by
        // the new form.
        GlobalResultDisplayMode = -1;
        auto again = makeForm(); // a fresh start reads the settings again
        EXPECT_EQ(GlobalResultDisplayMode, c.mode);
        EXPECT_TRUE(act(*again, c.entry)->isChecked()) << c.entry;
    }
}

TEST_F(MainMenu, RecentFilesLoadAddAndRemove)
{
    auto form = makeForm();
    TMainMenu *menu = TMainMenu::Of(form.get());
    // Collects the paths of the visible entries RC1 to RC10 in menu order. They come from the
    // action's data because the text has its ampersands doubled.
    auto visible = [&] {
        QStringList out;
        for (int i = 1; i <= 10; ++i) {
            QAction *rc = act(*form, QStringLiteral("RC%1").arg(i).toLatin1().constData());
            if (rc->isVisible())
                out << rc->data().toString();
        }
        return out;
    };
    // Writes all ten slots, with an empty string past the end of the list, so that nothing from an
    // earlier and longer list is left behind.
    auto store = [](const QStringList &values) {
        for (int i = 1; i <= 10; ++i)
            WriteSetting(QStringLiteral("RecentFile%1").arg(i), i <= values.size() ? values[i - 1] : QString());
    };

    menu->LoadRecentFiles();
    EXPECT_TRUE(visible().isEmpty());
    EXPECT_FALSE(act(*form, "RecentFiles1")->isEnabled());

    // Loading drops an exact duplicate but keeps a path that differs in letter case, so three
    // stored values become two entries.
    store({"/a.sql", "/a.sql", "/A.sql"});
    menu->LoadRecentFiles();
    EXPECT_EQ(visible(), (QStringList{"/a.sql", "/A.sql"}));
    EXPECT_TRUE(act(*form, "RecentFiles1")->isEnabled());

    // Adding a file that is third: it goes first, the rest keep their places.
    store({"/1.sql", "/2.sql", "/3.sql", "/4.sql", "/5.sql"});
    menu->LoadRecentFiles();
    // "/3.sql" leaves the third place and goes first; "/1.sql" and "/2.sql" move down by one,
    // while "/4.sql" and "/5.sql" stay. The settings are rewritten in the same call, as the two
    // reads below show.
    menu->AddRecentFile("/3.sql");
    EXPECT_EQ(visible(), (QStringList{"/3.sql", "/1.sql", "/2.sql", "/4.sql", "/5.sql"}));
    EXPECT_EQ(ReadSetting("RecentFile1", ""), "/3.sql");
    EXPECT_EQ(ReadSetting("RecentFile3", ""), "/2.sql");
    // Letter case differs: it replaces the entry in the new case.
    menu->AddRecentFile("/4.SQL");
    // Unlike loading, adding ignores letter case when it looks for an existing entry. "/4.sql" was
    // fourth, so the three before it move down and "/5.sql" keeps its place.
    EXPECT_EQ(visible(), (QStringList{"/4.SQL", "/3.sql", "/1.sql", "/2.sql", "/5.sql"}));

    // A full list: everything moves down and the tenth falls off.
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("/f%1.sql").arg(i);
    store(ten);
    menu->LoadRecentFiles();
    menu->AddRecentFile("/new.sql");
    // The new file followed by /f1.sql to /f9.sql; /f10.sql has no slot left.
    QStringList expected = QStringList{"/new.sql"} + ten.mid(0, 9);
    EXPECT_EQ(visible(), expected);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(ReadSetting(QStringLiteral("RecentFile%1").arg(i), ""), expected[i - 1]);
}

TEST_F(MainMenu, RecentEntryOpensItsPathEvenWithAnAmpersand)
{
    auto form = makeForm();
    TMainMenu *menu = TMainMenu::Of(form.get());
    // Has an ampersand at the start, in a folder name and in the file name, so that both escaping
    // for display and use as a path are put to the test.
    const QString tricky = "&/tmp/R&D reports/q&a.sql";
    WriteSetting("RecentFile1", "/tmp/first.sql");
    WriteSetting("RecentFile2", tricky);
    menu->LoadRecentFiles();
    QAction *rc2 = act(*form, "RC2");
    EXPECT_EQ(rc2->text(), "&&/tmp/R&&D reports/q&&a.sql"); // shown as typed, no access key
    rc2->trigger();
    FakeQueryWindow *w = active(*form);
    ASSERT_NE(w, nullptr);
    // The path must arrive with single ampersands: opening uses the stored path, not the escaped
    // menu text.
    EXPECT_EQ(w->fileAtCreation, tricky);
    EXPECT_EQ(w->caption, "Query - " + tricky);
    // The entry stays; the window that opens the file puts it at the top.
    EXPECT_TRUE(rc2->isVisible());
    // The order is unchanged because the menu does not move an entry when it is chosen, and the
    // fake window does not add the file itself.
    EXPECT_EQ(menu->RecentFileAt(1), "/tmp/first.sql");
    EXPECT_EQ(menu->RecentFileAt(2), tricky);
}

// Opening through the dialog must leave the recent list alone, even when it already holds the same
// path in other letter case. Updating the list is up to the window that loads the file.
TEST_F(MainMenu, OpenFileKeepsItsRecentEntryForTheWindow)
{
    auto form = makeForm();
    TMainMenu *menu = TMainMenu::Of(form.get());
    const QString folder = testenv::NewFolder(QStringLiteral("open"));
    const QString file = folder + "/Script.sql";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select 1");
    f.close();
    WriteSetting("RecentFile1", "/other.sql");
    WriteSetting("RecentFile2", folder + "/SCRIPT.sql");
    WriteSetting("RecentFile3", "/third.sql");
    menu->LoadRecentFiles();

    // Has to be set up before the entry is triggered: the trigger does not return until the dialog
    // has been closed, and this callback is what closes it.
    WhenVisible(QStringLiteral("dlgOpenFile"), [&](QWidget *dlg) {
        auto *fd = static_cast<QFileDialog *>(dlg);
        fd->setDirectory(folder);
        // "fileNameEdit" is the name Qt gives the line edit in its own file dialog; a native
        // system dialog has no such child.
        auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText("Script.sql");
        // QFileDialog makes done() protected, while QDialog has it public, hence the cast. The
        // call is virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(fd)->done(QDialog::Accepted);
    });
    act(*form, "FileOpenItem")->trigger();
    FakeQueryWindow *w = active(*form);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->fileAtCreation, file);
    EXPECT_EQ(w->caption, "Query - " + file);
    EXPECT_EQ(menu->RecentFileAt(1), "/other.sql");
    EXPECT_EQ(menu->RecentFileAt(2), folder + "/SCRIPT.sql");
    EXPECT_EQ(menu->RecentFileAt(3), "/third.sql");
}

// Save As works in two steps on the window: first the new name is set, then the active tab is
// saved with an empty file name. Swapping them would write to the old file.
TEST_F(MainMenu, SaveAsProposesTheWindowsFile)
{
    auto form = makeForm();
    TMainMenu *menu = TMainMenu::Of(form.get());
    menu->FileNew();
    FakeQueryWindow *w = active(*form);
    const QString folder = testenv::NewFolder(QStringLiteral("saveas"));
    w->scriptFile = folder + "/old.sql";
    WhenVisible(QStringLiteral("SaveDialog"), [&](QWidget *dlg) {
        auto *fd = static_cast<QFileDialog *>(dlg);
        auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Just the file name is proposed. The window's folder is where the dialog starts, since
        // typing the bare "new.sql" yields a path in that same folder.
        EXPECT_EQ(edit->text(), "old.sql");
        edit->setText("new.sql");
        static_cast<QDialog *>(fd)->done(QDialog::Accepted);
    });
    act(*form, "FileSaveAsItem")->trigger();
    EXPECT_EQ(w->calls, (QStringList{"SetScriptFileName:" + folder + "/new.sql", "SaveActiveTab:"}));
}

TEST_F(MainMenu, WindowArrangementAndList)
{
    auto form = makeForm();
    // The tiling checks compare against the viewport, so the form gets a fixed size and is shown
    // to give the MDI area a real geometry.
    form->resize(1000, 700);
    form->show();
    TMainMenu *menu = TMainMenu::Of(form.get());
    menu->FileNew();
    menu->FileNew();
    const QList<QMdiSubWindow *> subs = form->MdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 2);
    const QRect area = form->MdiArea()->viewport()->rect();
    // "Tile Horizontally": full-width windows stacked one above another.
    act(*form, "WindowTileItem")->trigger();
    for (QMdiSubWindow *sub : subs) {
        EXPECT_EQ(sub->x(), 0);
        EXPECT_EQ(sub->width(), area.width());
        // The extra pixel allows for rounding: a height of 651 gives 325 after the integer
        // division, yet one of the two windows has to be 326 high to fill the area.
        EXPECT_LE(sub->height(), area.height() / 2 + 1);
    }
    // The second window starts exactly where the first ends, with neither gap nor overlap.
    EXPECT_EQ(subs[1]->y(), subs[0]->y() + subs[0]->height());
    // "Tile Vertically": full-height windows side by side.
    act(*form, "WindowTileHItem")->trigger();
    for (QMdiSubWindow *sub : subs) {
        EXPECT_EQ(sub->y(), 0);
        EXPECT_EQ(sub->height(), area.height());
        EXPECT_LE(sub->width(), area.width() / 2 + 1);
    }
    EXPECT_EQ(subs[1]->x(), subs[0]->x() + subs[0]->width());
    // The captions stay as they were.
    EXPECT_EQ(subs[0]->windowTitle(), "Query - Untitled 1");
    EXPECT_EQ(act(*form, "WindowTileItem")->text(), "&Tile Horizontally");
    EXPECT_EQ(act(*form, "WindowTileHItem")->text(), "Tile &Vertically");
    act(*form, "WindowCascadeItem")->trigger();
    // A minimized window gives the arrange command something to place. Cascade and arrange are run
    // here without a check on the positions.
    subs[0]->showMinimized();
    act(*form, "WindowArrangeItem")->trigger();

    // The window menu lists the open windows.
    QMenu *window = form->findChild<QMenu *>("WindowMenu");
    // The list is refreshed when the menu is about to open. Nobody opens it in a test, so the
    // signal is emitted by hand.
    emit window->aboutToShow();
    QStringList titles;
    for (QAction *a : window->actions()) {
        // Entries for open windows have no object name, unlike the fixed ones, which is how they
        // are told apart. The number in front, as in "&1", serves as the access key.
        if (!a->isSeparator() && a->objectName().isEmpty())
            titles << a->text();
    }
    EXPECT_EQ(titles, (QStringList{"&1 Query - Untitled 1", "&2 Query - Untitled 2"}));
}

TEST_F(MainMenu, DataSourceEditorAboutAndExtraHelp)
{
    {
        // The entry opening the data-source editor is tested with the editor.
        auto form = makeForm();
        // Set in the callback, so the test fails if the entry opens nothing.
        bool shown = false;
        WhenVisible(QStringLiteral("frmAbout"), [&](QWidget *about) {
            shown = true;
            // Clicking OK closes the window and lets the trigger below return.
            static_cast<TfrmAbout *>(about)->btnOk->click();
        });
        act(*form, "HelpAboutItem")->trigger();
        EXPECT_TRUE(shown);
        delete frmAbout;
    }
    // The security marker disables the entry; an extra help file shows its entry.
    QFile(programDir + "/secmgr.dat").open(QIODevice::WriteOnly);
    // Opening a temporary QFile for writing creates an empty file, and its destructor closes it;
    // the name alone matters. Both files must exist before the second form is built.
    QFile(programDir + "/xtraHelp_Oracle_Tips.html").open(QIODevice::WriteOnly);
    auto form = makeForm();
    EXPECT_FALSE(act(*form, "OpenODBCManager1")->isEnabled());
    QAction *extra = act(*form, "mnuXtraHelp");
    EXPECT_TRUE(extra->isVisible());
    // The caption is made from the file name: "xtraHelp_" and ".html" are dropped and the
    // underscore becomes a space.
    EXPECT_EQ(extra->text(), "Oracle Tips");
    EXPECT_EQ(extra->shortcut(), QKeySequence("Shift+F1"));
}

// The entry is usable only while a dialog hook is installed. After the hook returns, the menu
// applies the editor settings to each editor the query window reports.
TEST_F(MainMenu, OptionsRunTheDialogThenReapplyEditorSettings)
{
    auto form = makeForm();
    QAction *options = act(*form, "Options1");
    EXPECT_FALSE(options->isEnabled());
    EXPECT_EQ(options->toolTip(), FeatureNotAvailableText());

    int runs = 0;
    QWidget *owner = nullptr;
    // The hook captures local variables by reference and lives in a global object, so it must be
    // removed before this test ends.
    MainMenuHooks().optionsDialog = [&](QWidget *mainWindow) {
        ++runs;
        owner = mainWindow;
    };
    // Installing a hook does not itself refresh the menu; this call works out the entry states
    // again.
    form->ActiveFormChanged();
    EXPECT_TRUE(options->isEnabled());

    TMainMenu::Of(form.get())->FileNew();
    FakeQueryWindow *w = active(*form);
    auto *editor = new QsciScintilla(w);
    w->editor = editor;
    options->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owner, form.get());
    // The hook never touches the editor, so the lexer can only come from the settings applied
    // afterwards. The cast gives null for no lexer as well as for one of another type.
    EXPECT_NE(qobject_cast<TSqlLexer *>(editor->lexer()), nullptr);
    MainMenuHooks().optionsDialog = {};
    form->ActiveFormChanged();
    EXPECT_FALSE(options->isEnabled());
}

// Every "Menu > Command" path and every key named in the tips and the help
// page is one the menus really have.
TEST_F(MainMenu, TipsAndHelpNameRealMenusAndKeys)
{
    auto form = makeForm();
    QMenuBar *bar = form->menuBar();
    // Takes the caption by value because remove() changes the string in place.
    auto plain = [](QString caption) { return caption.remove(QLatin1Char('&')).trimmed(); };
    QHash<QString, QStringList> commands; // top menu -> captions of every entry below it
    QSet<QString> keys;
    // A std::function because the lambda calls itself for submenus. The top menu's name is passed
    // down unchanged, so an entry in a submenu is filed under the top menu, and hidden entries are
    // included.
    std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &top) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            commands[top] << plain(a->text());
            // Stored in portable form, so that the comparison does not depend on the platform's or
            // the language's key names.
            if (!a->shortcut().isEmpty())
                keys.insert(a->shortcut().toString(QKeySequence::PortableText));
            if (a->menu())
                walk(a->menu(), top);
        }
    };
    for (QAction *a : bar->actions())
        walk(a->menu(), plain(a->text()));

    const QString source = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/resources/");
    for (const char *name : {"tips.txt", "help/index.html"}) {
        QFile file(source + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        QString text = QString::fromUtf8(file.readAll());
        // The help page is HTML and writes ">" as an entity; after this, one pattern serves both
        // files.
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        int paths = 0;
        static const QRegularExpression path(QStringLiteral("\\b(File|Edit|View|Query|Tools|Window|Help) > "));
        for (auto it = path.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The text after "Menu > " runs on into the sentence, so a caption only has to match
            // its beginning. For "Query > Execute runs it" the rest starts with "Execute", a
            // caption under Query.
            const QString rest = text.mid(m.capturedEnd());
            bool found = false;
            // Empty captions are skipped because every string starts with an empty one, which
            // would let any path pass.
            for (const QString &caption : commands.value(m.captured(1)))
                found = found || (!caption.isEmpty() && rest.startsWith(caption));
            EXPECT_TRUE(found) << name << ": " << (m.captured(0) + rest.left(30)).toStdString();
            ++paths;
        }
        // Makes sure the pattern really matched something; a change in how the texts write paths
        // would otherwise turn the check off unnoticed.
        EXPECT_GT(paths, 5) << name;
        // Keys are written as (Ctrl+F) in the tips and <kbd>Ctrl+F</kbd> in the help.
        static const QRegularExpression key(QStringLiteral("(?:\\(|<kbd>)((?:Ctrl|Alt|Shift)\\+[A-Za-z0-9+]+|F\\d+)(?:\\)|</kbd>)"));
        int named = 0;
        for (auto it = key.globalMatch(text); it.hasNext();) {
            const QString k = it.next().captured(1);
            // The spelling in the text goes through QKeySequence first, so it is compared in the
            // same portable form as the keys collected from the menus.
            EXPECT_TRUE(keys.contains(QKeySequence(k).toString(QKeySequence::PortableText))) << name << ": " << k.toStdString();
            ++named;
        }
        // The same guard for keys: at least four must have been found in each file.
        EXPECT_GT(named, 3) << name;
    }
}
