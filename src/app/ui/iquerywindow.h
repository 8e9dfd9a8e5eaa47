#pragma once
#include "app/cmdline.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;
class QsciScintilla;
class IMainFrame;

// What the main window, its menu and the shared small windows need of a query
// window. The query window (a QWidget shown as a sub-window of the main
// window's MDI area) implements it; the menu finds the active one with
// ActiveQueryWindow() and forwards its commands.
//
// Operations of features that are built later have a body that tells the
// user the feature is not available yet; the menu keeps their entries
// disabled until then.
class IQueryWindow
{
public:
    virtual ~IQueryWindow() = default;

    enum class Tab { Query, Result, Catalog, History, Other };

    // ---- caption, files, connection -------------------------------------
    // The caption becomes the data source name and ": " (or "Not connected: ")
    // followed by `text`.
    virtual void UpdateCaption(const QString &text) = 0;
    // The file of the current query page; empty for an unsaved page.
    virtual QString GetScriptFileName() const = 0;
    virtual void SetScriptFileName(const QString &fileName) = 0;
    // Saves by active tab; an empty name asks or uses the page's own.
    virtual void SaveActiveTab(const QString &fileName) = 0;
    virtual void AddQueryPage() = 0;
    virtual void OpenScriptDialog() = 0;
    virtual void SaveWorkbook() = 0;
    virtual void SaveWorkbookAs() = 0;
    virtual void Disconnect(bool silent) = 0;
    virtual void Reconnect(bool disconnectFirst) = 0;

    // ---- closing with the program ---------------------------------------------
    // Asks the questions by which closing this window can be refused, as its
    // own close asks them, without acting on the answers; true when every
    // answer lets it close. The window's next close then does not ask them
    // again. The program's exit asks every window before it closes any.
    virtual bool AskCloseQuestions();
    // Drops the answers of AskCloseQuestions (the exit did not go on).
    virtual void ForgetCloseAnswers();

    // ---- printing ---------------------------------------------------------
    // The query editor, or the results shown inside the Query tab.
    virtual void PrintCurrentView(QPrinter &printer) = 0;
    // The text result, with the print-job title given.
    virtual void PrintTextResult(QPrinter &printer, const QString &title) = 0;
    virtual void PrintCatalogReport();

    // ---- editing ------------------------------------------------------------
    virtual void Undo() = 0;
    virtual void CutFromFocused() = 0;
    virtual void CopyFocusedToClipboard() = 0;
    virtual void PasteIntoFocused() = 0;
    virtual void SelectAllInActiveTab() = 0;
    virtual void CommentSelectedLines() = 0;
    virtual void UncommentSelectedLines() = 0;
    virtual void IndentBlock(bool undent) = 0;
    virtual void UpperCaseSelection() = 0;
    virtual void LowerCaseSelection() = 0;
    virtual void FindInActiveTab(bool again);
    virtual void ShowReplaceDialog();
    // Every SQL editor of the window (the options command re-applies the
    // shared editor settings to them).
    virtual QList<QsciScintilla *> QueryEditors() const = 0;

    // ---- view -------------------------------------------------------------
    virtual void ShowTab(Tab tab) = 0;
    virtual Tab CurrentTab() const = 0;
    virtual bool ResultsInQueryWindow() const = 0;
    virtual void SetResultsInQueryWindow(bool inQueryTab) = 0;
    virtual void FocusResultGrid() = 0;
    virtual void SetIntegratedView(bool integrated, bool store) = 0;
    virtual void CycleQueryPage(bool forward) = 0;
    virtual void ShowCommandHistory() = 0;
    virtual void RefreshCatalog();
    virtual void ShowNewTableDesigner();

    // ---- running ------------------------------------------------------------
    virtual void RunQuery() = 0;       // the toolbar's Execute
    virtual void StopQuery() = 0;      // the toolbar's Stop
    virtual void NewQueryPage() = 0;   // the toolbar's New Query Page
    virtual void RerunLastQuery() = 0;
    virtual void ToggleAutoCommit() = 0;

    // ---- tools of later subsystems -----------------------------------------
    virtual void SaveAsNamedQuery();
    virtual void ExportToDataSource();
    virtual void ShowInsertScriptExport();
    virtual void ShowTextImportWizard(const QString &sourceFile);
    virtual void ShowExcelImporter(const QString &sourceFile);
    virtual void ExportToHtml();
    virtual void ExplainQuery();
    virtual void ApplyCodeTemplate();
    virtual void ShowQueryWizard(bool newQuery);
    virtual void ShowERDiagram();
    virtual void ShowScripter();
    virtual void ShowScriptingWizard();
    virtual void ShowDatabaseSearch();
    virtual void ShowScheduler();
    virtual void ShowDataBagsExporter();
    virtual void ShowBackupWizard();
    virtual void ShowRestoreWizard();

    // ---- support mail ---------------------------------------------------------
    // The connection facts of the support mail, in order: DBMS name, DBMS
    // version, driver name, driver version, driver vendor, plug-in, ODBC
    // version. Seven times "Not connected" for a window without them.
    virtual QStringList SupportFacts() const;
};

// The query window of a widget: the widget itself or the widget that a
// QMdiSubWindow holds; null when it is no query window.
IQueryWindow *QueryWindowOf(QWidget *widget);

// Creates a new query window for the main window; the window copies the
// command-line options and takes FileToOpen while it is created. Installed
// by the query window's code; until then no query window can be opened.
using QueryWindowFactory = std::function<QWidget *(IMainFrame *mainForm, const TCommandLineOptions &options)>;
void SetQueryWindowFactory(QueryWindowFactory factory);
const QueryWindowFactory &GetQueryWindowFactory();

// The text operations of later features show.
QString FeatureNotAvailableText();

// The support mail for the active query window (null: none), handed to OpenUrl.
void OpenSupportMail(IQueryWindow *active);
