#pragma once
#include "query/queryrunner.h"

#include "app/cmdline.h"
#include "app/ui/iquerywindow.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabWidget;
class TResultPages;
class QTimer;
class QToolButton;
class QsciScintilla;
class TDBPlugin;
class TDBTable;
class TDirectDB;
class IMainFrame;
class TResultDisplay;
class TResultArea;
class TVirtualStringGrid;
class TWindowInsight;
class THistoryTab;
class TQueryPages;
class TCatalogTab;
struct TCatalogContext;

// The query window: a child of the main window's MDI area that owns one
// connection, its query pages, its result display and the statement runs on
// that connection. Controls carry their names as object names.
class TfrmWork : public QWidget, public IQueryWindow, public IQueryRunHost
{
    Q_OBJECT
public:
    // Builds the window and runs its creation (FormCreate). The caller puts
    // it into the MDI area and shows it; the first showing (FormShow) opens
    // the start-up file and connects.
    TfrmWork(QWidget *owner, const TCommandLineOptions &options, IMainFrame *mainForm);
    ~TfrmWork() override;
    // The first showing (FormShow), once; the window's creator calls it after
    // showing the window (a window shown inside a hidden frame gets no show
    // event).
    void ShowFirstTime();

    // ---- controls ---------------------------------------------------------
    QWidget *Panel1 = nullptr;
    QWidget *pnlQuery = nullptr;
    QToolButton *btnNew = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnSaveWorkbook = nullptr;
    QComboBox *cmbQueries = nullptr;
    QToolButton *btnClearQueries = nullptr;
    QToolButton *btnRunQuery = nullptr;
    QToolButton *btnStopQuery = nullptr;
    QMenu *ppmExecution = nullptr;
    QAction *ExecuteQueries1 = nullptr;
    QAction *ExecuteQueriesinGrid1 = nullptr;
    QAction *ExecuteQueriesinText1 = nullptr;
    QAction *ExecuteQueriesinForm1 = nullptr;
    QAction *ppmExplain2 = nullptr;
    QTabWidget *pgcMain = nullptr;
    QWidget *tbQuery = nullptr;
    QWidget *tbResult = nullptr;
    QWidget *tbCatalog = nullptr;
    QWidget *tbHistory = nullptr;
    QsciScintilla *txtQuery = nullptr;
    QSplitter *splInline = nullptr;
    QWidget *pnlInline = nullptr;
    QWidget *pnlTips = nullptr;
    QPlainTextEdit *txtAnswerInline = nullptr;
    TResultPages *pgcAnswerInline = nullptr;
    QPlainTextEdit *txtMessagesInline = nullptr;
    QPlainTextEdit *txtAnswer = nullptr;
    TResultPages *pgcAnswer = nullptr;
    QPlainTextEdit *txtMessages = nullptr;
    QStatusBar *stbMain = nullptr;
    QTimer *tmrWorld = nullptr;
    QTimer *tmrAutoTip = nullptr;
    QTimer *tmrGeneralTask = nullptr;
    QFileDialog *dlgSaveResult = nullptr;
    QAction *ExporttoSQLScript1 = nullptr;
    QAction *ExporttoHTML1 = nullptr;
    QAction *Exporttodatasource1 = nullptr;
    QWidget *pnlIntegratedHolder = nullptr;
    QSplitter *splIntegrated = nullptr;
    QWidget *pnlQueryHolder = nullptr;
    QWidget *pnlCatalog = nullptr;
    QWidget *pnlHistory = nullptr;
    QWidget *pnlClassicHolder = nullptr;
    QSplitter *splMain = nullptr;
    QWidget *pnlCatalogDetails = nullptr;

    // Text of status bar panel 0 to 4.
    QString StatusPanelText(int panel) const;
    void SetStatusPanelText(int panel, const QString &text);

    // ---- the window's state -----------------------------------------------
    QString resultCornerPadding;
    TCommandLineOptions startOptions;
    int animationFrame = 0;
    QDateTime runStartTime;
    qint64 runStartMark = 0;
    TDBPlugin *plugin = nullptr; // not owned
    std::unique_ptr<TDirectDB> connection;
    IMainFrame *mainForm = nullptr;
    QPlainTextEdit *activeTextResult = nullptr;
    QPlainTextEdit *activeMessages = nullptr;
    TResultPages *activeResultPages = nullptr;
    bool integratedLayout = false;
    bool resultsInQueryTab = true;
    bool connected = false;
    bool showRowCounts = true;
    int displayOverride = 0; // 0 none, 1 grid, 2 text, 3 form
    bool noHistoryRun = false;
    int generalTask = 0;
    bool focusInInlineResults = false;
    QTime lastKeyTime;
    // The database search of this window: its window is destroyed before its
    // context is freed.
    QPointer<QWidget> searchWindow;
    std::unique_ptr<TCatalogContext> searchContext;
    // ---- the Catalog tab: the catalog tree, details, lists, cache, pop-ups and tasks ----
    TCatalogTab *CatalogTab() const { return m_catalogTab; }
    TCatalogTab *m_catalogTab = nullptr;
    void CreateCatalogTab();
    void RefreshCatalog() override;
    // A child window is through: 1 the database search closed (its catalog copy goes).
    void OnChildDialogDone(qintptr wParam, qintptr lParam);
    QAction *Debug1 = nullptr; // "Debug" of the editor pop-up
    void Debug1Click();

    TResultDisplay *ResultDisplay() const { return m_resultDisplay; }
    TQueryRunner *Runner() const { return m_runner.get(); }

    // ---- connection ---------------------------------------------------------
    TDirectDB *GetConnection() const { return connection.get(); }
    TDirectDB *GetDirectDB() const { return connection.get(); }
    bool IsConnectedTo(const QString &dataSource, const QString &user) const;
    bool Connect(bool quiet);
    // Editor pop-up "Commit Transaction" / "Rollback Transaction": only in
    // manual-commit mode, after a question.
    void pmCommitClick();
    void pmRollbackClick();
    // Status bar panel 2: green while the connection commits automatically,
    // red in manual-commit mode, empty while the window is not connected.
    void UpdateCommitModeLight();
    // Connection facts for the support mail; "Not connected" without a
    // connected connection.
    QString GetDbmsNameInfo() const;
    QString GetDbmsVersionInfo() const;
    QString GetDriverNameInfo() const;
    QString GetDriverVersionInfo() const;
    QString GetDriverVendorInfo() const;
    QString GetOdbcVersionInfo() const;
    QString GetPluginInfo() const;
    QStringList SupportFacts() const override;
    // The plug-in of the connection (by the connection's plug-in alias), and
    // the offer of the plug-in that matches the DBMS when the data source has
    // none chosen yet; Yes remembers it for the data source.
    void ChoosePlugin();
    // Connects turn the server's warnings on; the plug-in may turn them off.
    void ApplyPluginWarningSetting();

    // ---- the run ------------------------------------------------------------
    // A run is under way: the Execute button is disabled.
    bool IsRunning() const;
    // The main menu's run entries as during a run (a grid sort too).
    void SetMainMenuRunning(bool running);
    void btnRunQueryClick();
    void btnStopQueryClick();
    void ExecuteQueries();
    void RunQueries(const QString &text);
    void StartQueryThread(const QString &text, const QString &typedText);
    void FinishQueryRun() override;
    void SetRunningState();
    void FreeStatementLists();
    void CancelRun();
    // The display kind of the run: 0 grid, 1 text, 2 form.
    int GetResultDisplayMode() const;
    void DisplayResult(bool history, int status, int depth);
    void AddHistoryItem(qint64 rows, int kind) override;
    void AppendOutputLine(const QString &text) override;
    // The server's output after a run: a "DBMS OUTPUT" block in the text
    // result, or four lines in the Messages box for the other display kinds.
    void ShowServerOutput(const QString &output);
    void ClearResultTabs();
    QString RunTaskScript(const QString &script, bool *terminate = nullptr);

    // ---- window messages ----------------------------------------------------
    void OnDiagnostics();
    void OnInfoMessages();
    void OnStatusText(qintptr wParam, qintptr lParam);

    // ---- pages ----------------------------------------------------------------
    // The query pages own the pages and their files, the workbook, the file
    // dialogs and the editor's pop-up with its commands and assistance.
    TQueryPages *QueryPages() const { return m_queryPages; }
    TQueryPages *m_queryPages = nullptr;
    void CreateQueryPages();
    QWidget *FindResultTab(int resultNumber) const;
    int GetResultTabCount() const;
    void AttachResultGridHandlers();
    void ShowQueryTab();

    // ---- clipboard and text commands ------------------------------------------
    void ShowReplaceDialog() override;
    // The editor line at the caret and the caret's column in it.
    QString GetCaretLine(int *column) const;

    // ---- tools ------------------------------------------------------------------
    void ShowDataBagsExporter() override;
    void ShowScriptingWizard() override;
    void ShowDataBagCreator(TDBTable *table, const QString &folder);
    qintptr OnDataBagDrop(qintptr wParam, qintptr lParam);
    // What a catalog tool gets: the connection, the plug-in, the table list
    // and, when `withProcedures`, the procedure list. Points into the window.
    TCatalogContext CatalogContext(bool withProcedures);
    // The qualified name of the table selected in the catalog tree (taken
    // from its node's owner and name), or "" when no table is selected.
    QString SelectedTableName() const;
    void ShowERDiagram() override;
    void ShowInsertScriptExport() override;
    void ShowDataScriptingWizard(const QString &sql, const QString &table);
    void ShowHTMLPublisher();
    void ShowExportWizard();
    void ExportToHtml() override { ShowHTMLPublisher(); }
    void ExportToDataSource() override { ShowExportWizard(); }
    void ShowTextImportWizard(const QString &sourceFile) override;
    void ShowExcelImporter(const QString &sourceFile) override;
    void ShowDataBagExport(const QString &file);
    void ShowScheduler() override;
    void ShowDatabaseSearch() override;
    void ShowQueryWizard(bool newQuery) override;
    // The designer; a table it created shows in the catalog at once.
    void ShowNewTableDesigner() override;
    void ShowTestDataWizard();
    void ShowScripter() override;
    void ShowBackupWizard() override;
    void ShowRestoreWizard() override;
    QString GetDriverOfDsn() const;
    // The editor's selection when not empty, else its whole text.
    QString EditorText() const;
    // Enables the window's own entries of the tools that are installed.
    void UpdateToolEntries();

    // ---- layout -----------------------------------------------------------------
    void PlaceCatalogTree(bool fromConfiguration, bool integrated);
    void ResizeInlinePanel();
    void ShowCaretPosition();
    void stbMainMouseMove(int x);
    void stbMainMouseUp(int x);
    void UpdateCacheMark();
    void tbCatalogShow();
    void tbResultShow();
    void pgcMainChange();
    int TabImageIndex(int visibleTabIndex) const;
    void tmrAutoTipTimer();
    // What the first window's auto-tip tick runs: the update check, the
    // tutorial offer and the tip of the day (once per program run).
    using StartupPrompts = std::function<void(QWidget *window)>;
    static void SetStartupPrompts(StartupPrompts prompts);
    void ShowStatusMessage(const QString &text);

    // ---- IQueryWindow -------------------------------------------------------------
    void UpdateCaption(const QString &text) override;
    QString GetScriptFileName() const override;
    void SetScriptFileName(const QString &fileName) override;
    void SaveActiveTab(const QString &fileName) override;
    void AddQueryPage() override;
    void OpenScriptDialog() override;
    void SaveWorkbook() override;
    void SaveWorkbookAs() override;
    void Disconnect(bool silent) override;
    void Reconnect(bool disconnectFirst) override;
    bool AskCloseQuestions() override;
    void ForgetCloseAnswers() override;
    void PrintCurrentView(QPrinter &printer) override;
    void PrintTextResult(QPrinter &printer, const QString &title) override;
    // Runs `print` on `printer`; a PDF goes to a file beside `pdfName`, put in
    // its place only when the document is whole (an old file stays until then).
    bool PrintToTarget(QPrinter &printer, const QString &pdfName, const std::function<bool()> &print);
    void Undo() override;
    void CutFromFocused() override;
    void CopyFocusedToClipboard() override;
    void PasteIntoFocused() override;
    void SelectAllInActiveTab() override;
    void CommentSelectedLines() override;
    void UncommentSelectedLines() override;
    void IndentBlock(bool undent) override;
    void UpperCaseSelection() override;
    void LowerCaseSelection() override;
    QList<QsciScintilla *> QueryEditors() const override;
    void ShowTab(Tab tab) override;
    Tab CurrentTab() const override;
    bool ResultsInQueryWindow() const override { return resultsInQueryTab; }
    void SetResultsInQueryWindow(bool inQueryTab) override;
    void FocusResultGrid() override;
    void SetIntegratedView(bool integrated, bool store) override;
    void CycleQueryPage(bool forward) override;
    void ShowCommandHistory() override;
    void RunQuery() override { btnRunQueryClick(); }
    void StopQuery() override { btnStopQueryClick(); }
    void NewQueryPage() override { AddQueryPage(); }
    void RerunLastQuery() override;
    void ToggleAutoCommit() override;
    void ApplyCodeTemplate() override;

    // ---- catalog insight -------------------------------------------------------
    // The window's tips (a child object; none when not installed).
    TWindowInsight *insight = nullptr;
    // The start-up prompts ran on this window's auto-tip timer.
    bool autoTipPromptsDone = false;
    void AttachInsight();
    // "Show Table Tip" of the editor pop-up: the tips as with Ctrl+Space.
    void ShowTableTip();
    // The catalog lists were (re)loaded: the tips rebuild their table list.
    void SetTipsListStale();
    // While the catalog refresh runs no tip comes by itself.
    void SetCatalogRefreshRunning(bool running);
    // The data-lookup definition of a column (owner-qualified table) in its dialog.
    void EditColumnDataLookup(const QString &table, const QString &column);
    // ---- query history, command list and result log ------------------------
    // The History tab owns the history grid and its model, the historian, the
    // command list and its window, the history file and the result log.
    THistoryTab *HistoryTab() const { return m_historyTab; }
    THistoryTab *m_historyTab = nullptr;
    void CreateHistoryTab();
    // Message 3033: source 1 a history grid row (1 the top), 0 a command-list
    // item (0 the newest).
    void OnRunFromHistory(int index, int source);
    void LogStatementOutcome(const QString &statement) override;

    // ---- editor commands ------------------------------------------------------
    void FindInActiveTab(bool again) override;
    // Finds `text` in the text output from the end of its selection, without
    // letter case; true when found (and selected).
    bool FindInTextOutput(const QString &text);
    // The first statement of the selection or text as a named query.
    void SaveAsNamedQuery() override;
    // ---- check syntax, explain, the catalog text's run, named-query drops --------
    QAction *CheckSyntax1 = nullptr; // shown in debug mode only
    bool explainTablesReady = false;
    // Builds the editor's Check Syntax entry.
    void SetUpStatementChecks();
    // Lists the columns the selection or editor text would return, without running it.
    void CheckSyntax();
    void ExplainQuery() override;
    bool EnsureExplainTables();
    bool CreateExplainTables();
    // Inserts the script call of a named query (a file name with ".nsql") at the caret.
    void InsertNamedQueryCall(const QString &entry);
    // ---- the result area: the result grids' tools, sort, form view, row
    // editing and printing of results (TResultArea, results/ui) ------------------
    TResultArea *ResultArea() const { return m_resultArea; }
    TResultArea *m_resultArea = nullptr; // owned; deleted before the window's children
    // The window's plug-in's parameter `name` ("" without a plug-in).
    QString PluginParameter(const QString &name, bool *hasPlugin) const;
    // The run's statements as typed, before parameter values went in.
    QStringList RunStatementsAsTyped() const;
    // Result grid pop-up "Save to executable...": the active grid, or every
    // result grid, written as a stand-alone report.
    QAction *SavetoExecutible1 = nullptr;
    void AddSaveToExecutable();
    void SaveResultsToExecutable();

    // ---- printing of grids, lists and the catalog report ---------------------
    // The printer chosen by Print Setup (one of the window's own when it has
    // no main window).
    QPrinter &CurrentPrinter();
    // The window's own printer when it has no main window (made on first use).
    std::shared_ptr<QPrinter> ownPrinter;
    void PrintCatalogReport() override;

    // ---- IQueryRunHost --------------------------------------------------------
    TDirectDB *RunConnection() override { return connection.get(); }
    void ShowStatementResult(int status) override { DisplayResult(true, status, 1); }
    void ConnectionLost() override;
    void CancelFinished() override;
    void RunFailed(const QString &text) override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void BuildDesign();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    bool EndTransactionAtClose();
    bool EndTransactionAtDisconnect();
    void ReportLostConnection();
    void OpenStartupFile(const QString &fileName);
    // True when the script ended the program (its close is queued).
    bool RunStartupTaskScript();
    QString TextFromEditor(bool *fromEditor) const;
    void tmrGeneralTaskTimer();
    void tmrWorldTimer();
    void ExecuteWithDisplayMode(int mode);
    QAction *MainFormAction(const char *name) const;

    TResultDisplay *m_resultDisplay = nullptr; // a child of its host, which the window makes
    void CreateResultDisplay();
    // Makes the result area once the result display is there.
    void CreateResultArea();
    std::unique_ptr<TQueryRunner> m_runner;
    QLabel *m_statusPanels[5] = {};
    // What a run that lost its connection left undone, told once the
    // automatic reconnect is through.
    QString m_lostConnectionReport;
    bool m_running = false;
    bool m_runMessagesUnseen = false; // the run wrote diagnostics to the Messages tab
    bool m_shownOnce = false;
    bool m_closing = false;
    bool m_closeAfterRun = false;
    // Answers given ahead of a close (the program's exit asks every window
    // first): Yes to terminating the run, Yes to closing without saving.
    bool m_terminateAnswered = false;
    bool m_discardAnswered = false;
    bool m_destroyed = false;
    bool m_splitterShown = true;
    bool ConnectFirst();
    bool LayoutEventFilter(QObject *watched, QEvent *e);
    bool AskTerminatorQuestion(const QString &text);
    // A tool that works on the editor's text (the selection, else all of it).
    void RunOnEditorText(const std::function<void(TfrmWork *, const QString &)> &tool);
    void ApplyTabImages();
    void CatalogSplitterMoved();
};
