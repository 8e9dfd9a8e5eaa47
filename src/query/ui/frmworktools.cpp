// The tools a query window starts, each through its entry of the tool table.
#include "query/ui/frmwork.h"
#include "design/ui/frmdbsearchwiz.h"
#include "query/ui/querypages.h"

#include "app/debuglog.h"
#include "app/datafolder.h"
#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "browser/ui/catalogtab.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <Qsci/qsciscintilla.h>

namespace {
void notAvailable()
{
    ShowInfo(FeatureNotAvailableText());
}

// Runs an installed tool with `args` once `ready` (usually the window's
// connect) agrees; a tool that is not installed gives the not-available box.
template <typename Tool, typename Ready, typename... Args>
void runTool(const Tool &tool, Ready &&ready, Args &&...args)
{
    // The table entry is tested before `ready` runs, so a missing tool costs the user neither a
    // connect nor a question, just the not-available box. `ready` is called outside
    // ShowErrorOnException; the wrapper covers the tool call alone.
    if (!tool) {
        notAvailable();
        return;
    }
    if (ready())
        ShowErrorOnException([&] { tool(std::forward<Args>(args)...); });
}

// The tools that work on the window's catalog: they get a context of their
// own for the call, with the window's table list and, when `withProcedures`,
// its procedure list.
template <typename Tool>
void runCatalogTool(const Tool &tool, TfrmWork *window, bool withProcedures, const QString &logLine)
{
    // The ready step serves as a log hook here: it agrees in any case, and the line is written
    // once the tool is known to be installed and just before it starts. The window is not
    // connected first, so the tool gets the connection as it stands. The context is a temporary of
    // this statement and is gone when runTool returns.
    runTool(tool, [&] {
        if (!logLine.isEmpty())
            DebugLog(logLine);
        return true;
    }, window, window->CatalogContext(withProcedures));
}
} // namespace

TCatalogContext TfrmWork::CatalogContext(bool withProcedures)
{
    // The context lends out raw pointers to the window's connection and to the catalog tab's own
    // lists, so it must not outlive either of them. A null procedure list tells the tool that none
    // was asked for.
    return TCatalogContext{connection.get(), plugin, withProcedures ? &CatalogTab()->ProcedureList : nullptr, &CatalogTab()->TableList};
}

QString TfrmWork::SelectedTableName() const
{
    // An empty result means that no table is selected. fillImportHolder turns that into an import
    // to a new table, while ShowTestDataWizard gives up on it.
    return CatalogTab()->selectedTable ? CatalogTab()->selectedTable->GetQualifiedName() : QString();
}

// May be called repeatedly: once `connected` is set it returns at once, which is why
// ShowInsertScriptExport can call it and then go through ShowDataScriptingWizard, which asks
// again. A failed connect leaves the flag unset, so the next tool tries anew.
bool TfrmWork::ConnectFirst()
{
    if (connected)
        return true;
    if (!Connect(false))
        return false;
    connected = true;
    return true;
}

QString TfrmWork::EditorText() const
{
    return m_queryPages->EditorText();
}

bool TfrmWork::AskTerminatorQuestion(const QString &text)
{
    const QString terminator = GlobalQueryTerminator;
    // An empty terminator has to be ruled out first, because QString::contains finds an empty
    // string in every text and the question would come up each time. The search respects case:
    // with the terminator "GO", a text with "GO" in it asks, one with just "go" passes.
    if (terminator.isEmpty() || !text.contains(terminator, Qt::CaseSensitive))
        return true;
    return AskYesNo(QStringLiteral("A '") + terminator
                    + QStringLiteral("' is included in your SQL statement. Even though this is a query terminator, "
                                     "it  won't have any affect on the SQL statement that is used for exporting \n"
                                     "data. You can only export one statement at a time. Do you wish to continue?"));
}

void TfrmWork::UpdateToolEntries()
{
    const TQueryToolServices &tools = QueryToolServices();
    const QString notYet = FeatureNotAvailableText();
    auto set = [&](QAction *a, bool available) {
        // Clearing the tool tip of an available entry does not leave it blank: QAction then falls
        // back to a tip made from its own text.
        a->setEnabled(available);
        a->setToolTip(available ? QString() : notYet);
        a->setStatusTip(available ? QString() : notYet);
    };
    set(ExporttoSQLScript1, bool(tools.dataScriptingWizard));
    set(Exporttodatasource1, bool(tools.exportWizard));
    set(ExporttoHTML1, bool(tools.htmlPublisher));
}

void TfrmWork::ShowBackupWizard()
{
    runCatalogTool(QueryToolServices().backupWizard, this, true, QString());
}

void TfrmWork::ShowRestoreWizard()
{
    runCatalogTool(QueryToolServices().restoreWizard, this, true, QString());
}

void TfrmWork::ShowDataBagsExporter()
{
    runCatalogTool(QueryToolServices().dataBagsExporter, this, false,
                   QStringLiteral("About to display DataBags wizard"));
}

void TfrmWork::ShowScriptingWizard()
{
    runCatalogTool(QueryToolServices().scriptingWizard, this, true,
                   QStringLiteral("About to display scripting wizard"));
}

void TfrmWork::ShowDataBagCreator(TDBTable *table, const QString &folder)
{
    runTool(QueryToolServices().dataBagCreator, [] { return true; }, this, table, folder);
}

// `lParam` picks the target folder: 1 is DataBags under the data folder, 2 the desktop, and any
// other value leaves the folder empty for the creator to deal with. GetDataFolder() is joined
// without a separator, so its result has to end with one, whereas the desktop path gets one added.
// The result is 0 whether or not a creator was started.
qintptr TfrmWork::OnDataBagDrop(qintptr, qintptr lParam)
{
    QString folder;
    if (lParam == 1)
        folder = GetDataFolder() + QStringLiteral("DataBags") + QDir::separator();
    else if (lParam == 2)
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QDir::separator();
    TDBTable *table = CatalogTab()->selectedTable;
    if (!table) {
        ShowError(QStringLiteral("Please select the desired table before creating a data bag"));
        return 0;
    }
    ShowDataBagCreator(table, folder);
    return 0;
}

void TfrmWork::ShowERDiagram()
{
    runTool(QueryToolServices().erDiagram, [this] { return ConnectFirst(); }, this);
}

void TfrmWork::ShowInsertScriptExport()
{
    // Both checks are repeated inside ShowDataScriptingWizard. They are made here as well so that
    // the editor's text is read after the connect has succeeded, and not at all when the tool is
    // missing.
    if (!QueryToolServices().dataScriptingWizard)
        return notAvailable();
    if (!ConnectFirst())
        return;
    ShowDataScriptingWizard(EditorText(), QString());
}

void TfrmWork::ShowDataScriptingWizard(const QString &sql, const QString &table)
{
    runTool(QueryToolServices().dataScriptingWizard, [this] { return ConnectFirst(); }, this, sql, table);
}

void TfrmWork::ShowHTMLPublisher()
{
    RunOnEditorText(QueryToolServices().htmlPublisher);
}

void TfrmWork::ShowExportWizard()
{
    RunOnEditorText(QueryToolServices().exportWizard);
}

// Shared path of the HTML publisher and the export wizard: check the tool, connect, read the text,
// ask about a terminator, clear the text result, then run. A refusal at any step ends the call
// with the text result untouched.
void TfrmWork::RunOnEditorText(const std::function<void(TfrmWork *, const QString &)> &tool)
{
    // `text` is still empty when it is handed to runTool, which takes it by reference. The ready
    // step fills it before the tool is called, so the tool sees the text as it was after the
    // connect. Passing EditorText() directly would read it before the connect.
    QString text;
    runTool(tool, [&] {
        if (!ConnectFirst())
            return false;
        text = EditorText();
        if (!AskTerminatorQuestion(text))
            return false;
        activeTextResult->clear();
        return true;
    }, this, text);
}

namespace {
void fillImportHolder(TfrmWork *w, TTextImporter &holder, const QString &file)
{
    holder.targetTableName = w->SelectedTableName();
    // No selected table means the import creates one; with a selection the rows go to that table.
    holder.newTable = holder.targetTableName.isEmpty();
    holder.catalogTables = &w->CatalogTab()->TableList;
    holder.connection = w->GetConnection();
    holder.plugin = w->plugin;
    // The server is asked for its database only while connected. The name is passed on only if it
    // differs from the connection's own `databaseName`: configured for "sales" but now in
    // "archive", the import gets "archive"; still in "sales", targetDBName keeps its default.
    if (TDirectDB *db = w->GetConnection(); db && w->connected) {
        const QString current = db->GetDatabaseName();
        if (current != db->databaseName)
            holder.targetDBName = current;
    }
    // A missing or blank file name leaves sourceFileName as the holder was built, while a real one
    // is stored untrimmed.
    if (!file.trimmed().isEmpty())
        holder.sourceFileName = file;
}
} // namespace

void TfrmWork::ShowTextImportWizard(const QString &sourceFile)
{
    const auto &tool = QueryToolServices().textImportWizard;
    if (!tool)
        return notAvailable();
    // The holder lives in this stack frame, so it lasts just until the tool returns. The window is
    // not connected first; fillImportHolder copes with a missing or unconnected connection.
    TTextImporter holder;
    fillImportHolder(this, holder, sourceFile);
    ShowErrorOnException([&] { tool(this, holder); });
}

void TfrmWork::ShowExcelImporter(const QString &sourceFile)
{
    const auto &tool = QueryToolServices().excelImporter;
    if (!tool)
        return notAvailable();
    TTextImporter holder;
    fillImportHolder(this, holder, sourceFile);
    ShowErrorOnException([&] { tool(this, holder); });
}

void TfrmWork::ShowDataBagExport(const QString &file)
{
    runTool(QueryToolServices().dataBagExport, [] { return true; }, this, file);
}

void TfrmWork::ShowScheduler()
{
    runTool(QueryToolServices().scheduler, [this] { return ConnectFirst(); }, this);
}

void TfrmWork::ShowScripter()
{
    runTool(QueryToolServices().scripter, [this] { return ConnectFirst(); }, this);
}

void TfrmWork::ShowDatabaseSearch()
{
    const auto &tool = QueryToolServices().databaseSearch;
    if (!tool)
        return notAvailable();
    if (!ConnectFirst())
        return;
    // A window still searching stays and comes to the front; an idle one
    // goes first, before its context.
    if (auto *running = qobject_cast<TfrmDBSearchWiz *>(searchWindow.data()); running && running->Searching()) {
        running->raise();
        return;
    }
    delete searchWindow.data();
    searchWindow = nullptr;
    // The search window stays open after this method returns, so its context is kept in a member,
    // unlike the temporary that runCatalogTool passes. Replacing it frees the old context, which
    // is why the old window had to be deleted above. Both list pointers are null, so the search
    // gets no catalog lists from the window.
    searchContext = std::make_unique<TCatalogContext>(TCatalogContext{connection.get(), plugin, nullptr, nullptr});
    ShowErrorOnException([&] {
        searchWindow = tool(this, searchContext.get(), 1);
        if (searchWindow)
            searchWindow->show();
    });
}

void TfrmWork::ShowQueryWizard(bool newQuery)
{
    const auto &tool = QueryToolServices().queryWizard;
    if (!tool)
        return notAvailable();
    if (!ConnectFirst())
        return;
    // A run holds the connection: the builder would read the catalog on it.
    if (connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    SetBusyCursor(true);
    // The question comes up only with an empty table list. Answering no does not stop the wizard;
    // it then starts without the catalog having been fetched.
    if (CatalogTab()->TableList.Count() == 0
        && AskYesNo(QStringLiteral("You must retrieve the catalog information before invoking the SQL Query Wizard. "
                                   "Would you like to fetch the catalog?")))
        CatalogTab()->RefreshCatalog(true);
    SetBusyCursor(false);
    // Stays empty when the tool throws, so the editor is changed only by a run that returned a
    // statement.
    QString sql;
    ShowErrorOnException([&] { sql = tool(this, newQuery); });
    if (!sql.isEmpty())
        txtQuery->replaceSelectedText(sql);
}

void TfrmWork::ShowNewTableDesigner()
{
    const TQueryToolServices &tools = QueryToolServices();
    if (!tools.newTableDesigner)
        return notAvailable();
    // Remains false if the designer throws, and the catalog is then not fetched again.
    bool created = false;
    ShowErrorOnException([&] { created = tools.newTableDesigner(this); });
    if (created)
        CatalogTab()->RefreshCatalog(true);
}

void TfrmWork::ShowTestDataWizard()
{
    const TQueryToolServices &tools = QueryToolServices();
    if (!tools.testDataWizard)
        return notAvailable();
    // Without a selected table the method ends silently; the check of the tool comes first, so a
    // missing tool is reported even then.
    const QString table = SelectedTableName();
    if (table.isEmpty())
        return;
    ShowErrorOnException([&] { tools.testDataWizard(this, table); });
}

// Looks the connection's data source up in a list of "name|-|driver" entries. For "Sales|-|SQL
// Server" the separator is at 5, left(5) gives "Sales" and mid(8) gives "SQL Server". Names must
// match exactly, case included, and entries without the separator are passed over. An empty result
// stands for no connection, an unreadable list or no match.
QString TfrmWork::GetDriverOfDsn() const
{
    if (!connected || !connection)
        return QString();
    QStringList sources;
    if (!TDirectDB::GetDataSourceList(&sources))
        return QString();
    const QString name = connection->DataSource();
    const QString separator = QStringLiteral("|-|");
    for (const QString &entry : sources) {
        const qsizetype at = entry.indexOf(separator);
        if (at >= 0 && entry.left(at) == name)
            return entry.mid(at + separator.size());
    }
    return QString();
}
