#pragma once
#include "query/queryrunner.h"
#include "query/historian.h"
#include "catalog/dbtablecollection.h"
#include "query/ui/queryset.h"

#include "app/cmdline.h"
#include "app/ui/iquerywindow.h"
#include "results/ui/resulthost.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFileDialog;
class QTableView;
class QUrl;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QsciScintilla;
class TDBPlugin;
class IGridCellSource;
class TDBTable;
class TDirectDB;
class IMainFrame;
class TResultDisplay;
class TVirtualStringGrid;
class TWindowInsight;
class THistoryModel;
class TfrmCmdHistory;
class QLineEdit;
class TCatalogGrid;
class TCatalogTab;
class TResultGridObject;
class TDBTable;
class QLineEdit;
struct TCatalogContext;

// The query window: a child of the main window's MDI area that owns one
// connection, its query pages, its result display and the statement runs on
// that connection. Controls carry their names as object names.
class TfrmWork : public QWidget, public IQueryWindow, public IResultHost, public IQueryRunHost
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
    QTabWidget *pgcAnswerInline = nullptr;
    QPlainTextEdit *txtMessagesInline = nullptr;
    QPlainTextEdit *txtAnswer = nullptr;
    QTabWidget *pgcAnswer = nullptr;
    QPlainTextEdit *txtMessages = nullptr;
    QStatusBar *stbMain = nullptr;
    QTimer *tmrWorld = nullptr;
    QTimer *tmrAutoTip = nullptr;
    QTimer *tmrGeneralTask = nullptr;
    // The query editor's pop-up commands of the editor assistance.
    QAction *ppmFormatSQL = nullptr;
    QAction *ConverttoCode1 = nullptr;
    QFileDialog *dlgOpenFile = nullptr;
    QFileDialog *dlgSaveFile = nullptr;
    QFileDialog *dlgSaveWorkbook = nullptr;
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
    QList<TQuerySet *> querySets; // owned
    QString scriptFileName;
    int animationFrame = 0;
    int currentPage = -1;
    int pageCounter = 0;
    QDateTime runStartTime;
    qint64 runStartMark = 0;
    TDBPlugin *plugin = nullptr; // not owned
    QString workbookFileName;
    QStringList commandList; // newest first
    std::unique_ptr<TDirectDB> connection;
    IMainFrame *mainForm = nullptr;
    QPlainTextEdit *activeTextResult = nullptr;
    QPlainTextEdit *activeMessages = nullptr;
    QTabWidget *activeResultPages = nullptr;
    bool integratedLayout = false;
    bool resultsInQueryTab = true;
    bool connected = false;
    bool showRowCounts = true;
    int displayOverride = 0; // 0 none, 1 grid, 2 text, 3 form
    bool noHistoryRun = false;
    int generalTask = 0;
    bool focusInInlineResults = false;
    TScriptEncoding scriptEncoding = TScriptEncoding::Utf8; // the form of the shown page's file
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
    void AddToCommandHistory(const QString &text);
    void AppendOutputLine(const QString &text) override;
    // The server's output after a run: a "DBMS OUTPUT" block in the text
    // result, or four lines in the Messages box for the other display kinds.
    void ShowServerOutput(const QString &output);
    void ClearResultTabs();
    QString RunTaskScript(const QString &script);

    // ---- window messages ----------------------------------------------------
    void OnDiagnostics();
    void OnInfoMessages();
    void OnStatusText(qintptr wParam, qintptr lParam);

    // ---- pages ----------------------------------------------------------------
    TQuerySet *CreateQueryPage(const QString &fileName);
    void StoreQueryPage(int index);
    void RestoreQueryPage(int index);
    void cmbQueriesClick();
    void DeleteQueryPage(int index);
    void btnClearQueriesClick();
    // Deletes every page after asking about each modified one; false (and
    // nothing deleted) when a question was answered No.
    bool ClearQueryPages(bool ask = true);
    void ShowNamedQuery(const QString &text);
    QWidget *FindResultTab(int resultNumber) const;
    int GetResultTabCount() const;
    void AttachResultGridHandlers();
    void PrepareResultGrid(TVirtualStringGrid *grid) override;
    // The caption of a page's entry: "#", the number, the script's start.
    static QString PageCaption(int pageNumber, const QString &script);
    // Shows the page's bound file as the tooltip of its entry (none when unbound).
    void ShowPageFileHint(int index, const QString &fileName);
    // Whether the page (the shown one by the editor) holds unsaved changes.
    bool IsPageModified(int index) const;
    bool AnyPageModified() const;
    // Asks about each modified page of `indices`; false on the first No.
    bool ConfirmDiscardPages(const QList<int> &indices);
    void ShowQueryTab();

    // ---- files ----------------------------------------------------------------
    bool OpenScriptFile(const QString &fileName);
    bool OpenWorkbook(const QString &fileName);
    void OpenDroppedScripts(const QList<QUrl> &urls);
    bool SaveScript();
    bool SaveWorkbookFile();
    bool SaveWorkbookFileAs();
    void SaveToFile1Click();
    // Runs a file dialog; the chosen file, or "" when cancelled.
    QString RunFileDialog(QFileDialog *dialog);

    // ---- clipboard and text commands ------------------------------------------
    void ShowReplaceDialog() override;
    // The editor line at the caret and the caret's column in it.
    QString GetCaretLine(int *column) const;

    // ---- tools ------------------------------------------------------------------
    void ShowDataBagsExporter() override;
    void ShowScriptingWizard() override;
    void ShowDataBagCreator(const QString &table, const QString &folder);
    qintptr OnDataBagDrop(qintptr wParam, qintptr lParam);
    // What a catalog tool gets: the connection, the plug-in, the table list
    // and, when `withProcedures`, the procedure list. Points into the window.
    TCatalogContext CatalogContext(bool withProcedures);
    // The qualified name of the table selected in the catalog tree (taken
    // from its node's owner and name), or "" when no table is selected.
    QString SelectedTableName() const;
    void ShowERDiagram() override;
    void ExportResultGrid();
    void PrintResultGrid(bool showDialog);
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
    void ShowNewTableDesigner() override { ShowNewTableDesigner(false); }
    void ShowNewTableDesigner(bool askRefresh);
    void ShowTestDataWizard();
    void ShowScripter() override;
    void ShowBackupWizard() override;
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
    QString GetScriptFileName() const override { return scriptFileName; }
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

    // ---- editor assistance ----------------------------------------------------
    // Format SQL: the selection, or the whole text (caret at the start), in
    // one undo step.
    void ppmFormatSQLClick();
    // Convert to Code: the selection, or the whole text, trimmed.
    void ConverttoCode1Click();
    // The editor's line end ("\r\n", "\n" or "\r").
    QString EditorLineEnd() const;
    // The line end the editor gives the lines typed or pasted into it: that
    // of the opened file, so that a save keeps the file's own line ends.
    void UseLineEnd(TLineEnd lineEnd);
    TLineEnd UsedLineEnd() const;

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
    QTableView *grdHistory = nullptr;
    QsciScintilla *txtHistory = nullptr;
    QToolButton *btnRunHistory = nullptr;
    QToolButton *btnHistoryConfig = nullptr;
    QLineEdit *txtHistorySearch = nullptr;
    QToolButton *btnHistorySearch = nullptr;
    QMenu *ppmHistoryPopup = nullptr;
    QAction *RunQuery1 = nullptr;
    QAction *Copytoclipboard4 = nullptr;
    QAction *ClearFilter1 = nullptr;
    QAction *ClearHistory1 = nullptr;
    QMenu *ppmHistory = nullptr;
    QAction *Persisthistoricdata1 = nullptr;
    QAction *Modifyhistoriccount1 = nullptr;
    THistorian historian;
    TfrmCmdHistory *commandHistoryWindow = nullptr; // created on first use
    THistoryModel *HistoryModel() const { return m_historyModel; }
    // The History tab's controls and the ring's size (window creation).
    void SetUpHistoryGrid();
    void SizeHistoryColumns();
    void UpdateHistoryRowCount();
    void ShowHistoryEntryText();
    void ApplyHistoryFilter();
    void ClearHistoryFilter();
    // Message 3033: source 1 a history grid row (1 the top), 0 a command-list
    // item (0 the newest).
    void OnRunFromHistory(int index, int source);
    void btnRunHistoryClick();
    void ClearHistory1Click();
    void Persisthistoricdata1Click();
    void Modifyhistoriccount1Click();
    // The answer of "Modify historic count": false (and "Invalid number
    // specified") for text that is no number of 1 or more.
    bool ApplyHistoricCount(const QString &answer);
    // The connection's name for its history and log files.
    QString HistoryConnectionName() const;
    // After a connect: the history becomes the file's entries.
    void LoadHistory();
    // The end of a run: the background save and the log's footer.
    void EndRunHistoryAndLog();
    void LogStatementOutcome(const QString &statement) override;
    void WriteQueryLog(const QString &text) override;

    // ---- editor commands ------------------------------------------------------
    QMenu *ppmQuery = nullptr;
    QAction *Run1 = nullptr;
    QAction *Cut1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *RichText1 = nullptr;
    QAction *HTML1 = nullptr;
    QAction *ShowTableTip1 = nullptr;
    QAction *ShowHistory1 = nullptr;
    QAction *Explain1 = nullptr;
    QAction *pmCommit = nullptr;
    QAction *pmRollback = nullptr;
    QAction *GenerateInsertScripts1 = nullptr;
    QAction *PublishToHTML1 = nullptr;
    void BuildQueryPopup();
    // The entries' states as the pop-up opens.
    void ppmQueryPopup();
    void FindInActiveTab(bool again) override;
    // Finds `text` in the text output from the end of its selection, without
    // letter case; true when found (and selected).
    bool FindInTextOutput(const QString &text);
    void RichText1Click();
    void HTML1Click();
    // The first statement of the selection or text as a named query.
    void SaveAsNamedQuery() override;
    QAction *SaveNamedQuery1 = nullptr;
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
    // ---- result grid tools: sort, fit, Quick Math, copy, form view, export,
    // search, zoom and drill-down (frmworkgrids.cpp) ----------------------------
    // Adds the tools' entries to the result grid menu (once, at creation).
    void SetUpResultGridTools();
    // Handlers and header objects of a new result grid.
    void PrepareGridTools(TVirtualStringGrid *grid);
    void CreateGridHeaderObjects(TVirtualStringGrid *grid, const QString &statement);
    bool IsSingleTableSelect(const QString &statement) override;
    // The catalog table a single-table statement reads; null when none.
    TDBTable *FindQueryTable(const QString &statement);
    bool IsNumericColumn(TVirtualStringGrid *grid, int column);
    // A double click on a cell (row 0: the header; column 0 and row 0: the corner).
    void ResultGridDblClick(TVirtualStringGrid *grid, int column, int row);
    // The header double click's sort of a result grid runs on a thread of
    // its own (TVirtualGridModel::StartSort), one at a time per window. The
    // grid keeps showing the old order meanwhile and takes no edit, no other
    // sort and no run; the status bar shows how far it has come; Escape or
    // Stop ends it with the old order, and closing the grid or the window
    // stops it and waits for it. The header marks change when it is done.
    TVirtualStringGrid *SortingGrid() const;
    void StopGridSort();
    // True, after telling the user, when `grid` is being sorted.
    bool GridSortHolds(TVirtualStringGrid *grid);
    // A mouse release on a cell (grid coordinates) at `pos` inside the cell's
    // view; `globalPos` places hints and menus.
    void ResultGridMouseUp(TVirtualStringGrid *grid, int column, int row, const QPoint &posInCell,
                           const QPoint &globalPos);
    void ResultGridHeaderMouseUp(TVirtualStringGrid *grid, int column, const QPoint &posInSection);
    void FitColumnWidths(TVirtualStringGrid *grid) override;
    // A catalog grid's columns fitted the same way.
    void FitCatalogGridColumns(TCatalogGrid *grid);
    void ShowQuickMath(QTableView *grid, const QPoint &globalPos);
    // The grid of the active result tab (grid or form mode); null when none.
    TVirtualStringGrid *GetActiveVirtualGrid() const;
    void Copytoclipboard3Click();
    void Copyentirerow1Click();
    void Copyentirecolumn1Click();
    void Copyentiregrid1Click();
    void Copycommaseparatedvalues1Click();
    void CopyActiveResult();
    void CopyActiveResultAsCsv();
    bool CopySelectionToClipboard(QTableView *grid);
    bool CopySelectionAsCsv(QTableView *grid);
    bool SelectEntireRow();
    bool SelectEntireColumn();
    void Resizecolumnstofittext1Click();
    void SearchResultGrid();
    void OpeninMSExcel1Click();
    void SaveEntireColumn1Click();
    // Writes every non-empty cell of `column` to a file of its own; failures
    // are shown with the rows they hit. Returns the files written.
    int SaveColumnToFiles(TVirtualStringGrid *grid, int column, const QString &folder, const QString &extension,
                          const QString &prefix, bool useKeys);
    void Zoom2Click();
    // The zoom window on a value (the catalog tab's zoom uses it too).
    void ShowZoomWindow(const QString &value, int sqlType, bool cut = false);
    // Drill-down from a result grid cell to `target` (-1 parent, n child n);
    // refused while the connection is busy.
    void DrillDown(TVirtualStringGrid *grid, int column, int row, int target);
    // Runs a drill-down statement with its one parameter into a new result
    // tab (into the drill-down window while the Catalog tab shows);
    // `shownQuery` (the value as a literal) goes to cell (0, 0) and the hint.
    bool ShowDrillDownResult(const QString &query, const QString &value, int sqlType, const QString &shownQuery);
    // The record form view.
    void BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls) override;
    void CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable) override;
    void ShowFormRecord(TVirtualStringGrid *grid, int row) override;
    void ShowRecordPosition(TVirtualStringGrid *grid, int count, int record) override;
    // Tags 1 First, 2 Previous, 3 Next, 4 Last, 1000 Save, 10000 the record edit.
    void FormNavigatorClick(TVirtualStringGrid *grid, int tag);
    void ClearFormChangeMarks(QWidget *scrollBox);
    void SetFormViewReadOnly(QWidget *scrollBox, bool readOnly);
    // Row editing plugs in here: the form's Save (the grid, the field edits by
    // grid column, the row shown; true when saved) and the double click on a
    // data row of an editable result (grid, column, row).
    std::function<bool(TVirtualStringGrid *, const QMap<int, QString> &, int)> SaveFormRecord;
    std::function<void(TVirtualStringGrid *, int, int)> UpdateResultRow;
    // Opens a file with the desktop's default application (tests replace it).
    std::function<bool(const QString &path)> openFileHook;

    // ---- row editing from the result grids, the form view and the catalog
    // grid (frmworkrowedit.cpp) -------------------------------------------------
    // Plugs the editing into the result grids' double click and the form's Save.
    void SetUpRowEditing();
    // The update editor on a data row of a single-table result grid; hidden
    // columns take part. The grid row shows the values afterwards.
    void EditResultGridRow(TVirtualStringGrid *grid, int column, int row);
    // The form view's Save: sends only the fields (grid column -> text) whose
    // text differs from the grid row; true when the row was changed.
    bool SaveFormViewRecord(TVirtualStringGrid *grid, const QMap<int, QString> &values, int row);

    // ---- drill-down and Quick Math from the catalog grid, and the drill-down
    // steps it shares with the result grids (frmworkcatalogdrill.cpp; the
    // shared steps in frmworkgrids.cpp) ------------------------------------------
    // The catalog table whose keys give a grid's drill-down targets, details
    // loaded: `known` when given, else the one table of a single-table
    // `statement`; null when drill-down does not apply.
    TDBTable *DrillDownTable(const QString &statement, TDBTable *known = nullptr);
    // Runs the drill-down of a value to `target` (-1 parent, n child n) and
    // shows its rows (ShowDrillDownResult); refused while the connection is
    // busy, nothing for NULL.
    bool DrillDownTo(const TResultGridObject *object, const QString &value, bool isNull, int target);
    // One target runs at once; several pop up the menu `ppmDrillDown` (parent
    // first, Tag -1, then the child tables, Tag n) whose items run theirs.
    void OfferDrillDown(const TResultGridObject &object, const QPoint &globalPos,
                        const std::function<void(int target)> &run);

    // ---- IResultHost ----------------------------------------------------------
    QTabWidget *ResultPageControl() override { return activeResultPages; }
    QPlainTextEdit *AnswerText() override { return activeTextResult; }
    QPlainTextEdit *MessagesText() override { return activeMessages; }
    TDirectDB *ResultConnection() override { return connection.get(); }
    int OwnDisplayChoice() const override { return displayOverride; }
    QString PluginParameter(const QString &name, bool *hasPlugin) const override;
    QStringList RunStatementsAsTyped() const override;
    int CurrentStatementIndex() const override;
    bool RowCountLinesWanted() const override { return showRowCounts; }
    bool IsIntegratedLayout() const override { return integratedLayout; }
    bool IsQueryPageActive() const override;

    // ---- printing of grids, lists and the catalog report ---------------------
    // The printer chosen by Print Setup (one of the window's own when it has
    // no main window).
    QPrinter &CurrentPrinter();
    // The window's own printer when it has no main window (made on first use).
    std::shared_ptr<QPrinter> ownPrinter;
    // The grid print command on any grid (result grid, catalog grid).
    void PrintGrid(IGridCellSource &grid, const QString &sqlText, bool askPrinter);
    // Result grid pop-up "Print results".
    void mnuPrintGridClick() { PrintResultGrid(true); }
    void PrintCatalogReport() override;
    // Adds "Print results" to the result grid pop-up; called once at creation.
    void AddPrintCommands();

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
    void BuildEditorAssistMenu();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    bool EndTransactionAtClose();
    bool EndTransactionAtDisconnect();
    void ReportLostConnection();
    void OpenStartupFile(const QString &fileName);
    void RunStartupTaskScript();
    QString TextFromEditor(bool *fromEditor) const;
    void tmrGeneralTaskTimer();
    void tmrWorldTimer();
    void ExecuteWithDisplayMode(int mode);
    QAction *MainFormAction(const char *name) const;
    void SetMainMenuRunning(bool running);

    TResultDisplay *m_resultDisplay = nullptr;
    std::unique_ptr<TQueryRunner> m_runner;
    QLabel *m_statusPanels[5] = {};
    // What a run that lost its connection left undone, told once the
    // automatic reconnect is through.
    QString m_lostConnectionReport;
    bool m_running = false;
    bool m_shownOnce = false;
    bool m_closing = false;
    bool m_closeAfterRun = false;
    // Answers given ahead of a close (the program's exit asks every window
    // first): Yes to terminating the run, Yes to closing without saving.
    bool m_terminateAnswered = false;
    bool m_discardAnswered = false;
    bool m_destroyed = false;
    bool m_splitterShown = true;
    THistoryModel *m_historyModel = nullptr;
    QString m_logName; // the log this run opened, empty when none
    bool ConnectFirst();
    bool LayoutEventFilter(QObject *watched, QEvent *e);
    bool AskTerminatorQuestion(const QString &text);
    // A tool that works on the editor's text (the selection, else all of it).
    void RunOnEditorText(const std::function<void(TfrmWork *, const QString &)> &tool);
    void ApplyTabImages();
    void CatalogSplitterMoved();

    // The running grid sort (frmworkgrids.cpp).
    void StartGridSort(TVirtualStringGrid *grid, int column);
    // The sort ended (or its grid went): the header marks when `sorted`, the
    // window's controls, cursor and status bar as before the sort.
    void EndGridSortState(bool sorted);
    void ShowGridSortProgress();
    QPointer<TVirtualStringGrid> m_sortGrid;
    TResultGridObject *m_sortObject = nullptr; // the clicked column's, null when it has none
    int m_sortNewState = 0;                    // its sort state once sorted
    QTimer *m_sortProgressTimer = nullptr;
    QString m_sortPanelText; // status panel 4 before the sort
    // The controls the sort disables, with their states before it.
    QList<QPair<QPointer<QWidget>, bool>> m_sortDisabled;
    QList<QMetaObject::Connection> m_sortConnections;
};
