#pragma once
#include "browser/tabledrag.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TDBPlugin;
class TDBProcCollection;
class TDBTable;
class TDBTableCollection;
class TDirectDB;
class TfrmWork;

// What a query window hands to a tool: its connection, its plug-in and its
// catalog collections (either may be none). Points into the window; owns
// nothing.
struct TCatalogContext {
    TDirectDB *connection = nullptr;
    TDBPlugin *plugin = nullptr;
    TDBProcCollection *procedures = nullptr;
    TDBTableCollection *tables = nullptr;
};

// One column an import wizard proposes for a new table: its name, the kind
// of its sample value (0 character, 1 numeric, 2 date), the SQL type guessed
// and the sample's length; the type name of the CREATE TABLE once built.
struct TTargetColumn {
    QString name;
    QString typeName;
    qint16 kind = 0;
    qint16 sqlType = 0;
    int size = 0;
};

// The request and result of one text or Excel import.
struct TTextImporter {
    QString sourceFileName;
    QString delimiter;
    QString textQualifier;
    bool isDelimited = false;
    QString fieldStartPos; // fixed width: start and length of each field, joined by ","
    QString fieldName;     // fixed width: the field names, joined by ","
    int linesToSkip = 0;
    int fieldCount = 0;
    int firstRowToImport = 0;
    int rowsToImport = -1; // worksheets: a positive number limits the rows taken
    bool accepted = false;
    QString lastError;
    TDBTableCollection *catalogTables = nullptr; // not owned
    QString targetTableName;
    QString targetDBName;
    bool newTable = false;
    TDirectDB *connection = nullptr; // not owned
    TDBPlugin *plugin = nullptr;     // not owned
    // Set by a wizard's Stop (from any thread); a run reads it before each line.
    std::atomic<bool> stopRequested = false;
    std::unique_ptr<std::vector<TTargetColumn>> targetColumns; // none until the wizard builds them
};

// The tools a query window starts, each installed by the part of the program
// that builds it. A launcher whose entry is missing tells the user that the
// feature is not available, and its menu and pop-up entries stay disabled.
struct TQueryToolServices {
    std::function<void(TfrmWork *, const TCatalogContext &)> backupWizard;
    std::function<void(TfrmWork *, const TCatalogContext &)> restoreWizard;
    std::function<void(TfrmWork *, const TCatalogContext &)> dataBagsExporter;
    std::function<void(TfrmWork *, const TCatalogContext &)> scriptingWizard;
    // One table's DataBag (a table of the window's catalog); an empty folder
    // is the wizard's default.
    std::function<void(TfrmWork *, TDBTable *table, const QString &folder)> dataBagCreator;
    std::function<void(TfrmWork *)> erDiagram;
    std::function<void(TfrmWork *, const QString &sql, const QString &table)> dataScriptingWizard;
    std::function<void(TfrmWork *, const QString &text)> htmlPublisher;
    std::function<void(TfrmWork *, const QString &text)> exportWizard;
    // The export wizard for a table dropped on the window's catalog tree.
    std::function<void(TfrmWork *, const TTableExportRequest &)> tableExport;
    std::function<void(TfrmWork *, TTextImporter &)> textImportWizard;
    std::function<void(TfrmWork *, TTextImporter &)> excelImporter;
    std::function<void(TfrmWork *, const QString &file)> dataBagExport;
    std::function<void(TfrmWork *)> scheduler;
    std::function<void(TfrmWork *)> scripter;
    // The database search window, not modal, over `context` in `mode`; the
    // window frees it before the context.
    std::function<QWidget *(TfrmWork *, const TCatalogContext *context, int mode)> databaseSearch;
    // The visual query wizard; `fresh` starts a new one. Returns its SQL.
    std::function<QString(TfrmWork *, bool fresh)> queryWizard;
    // The CREATE TABLE designer; true when it created a table.
    std::function<bool(TfrmWork *)> newTableDesigner;
    std::function<void(TfrmWork *, const QString &table)> testDataWizard;
    std::function<void(TfrmWork *)> multiInsert;
    // The stored-procedure wizard for one procedure (owner and name as the
    // catalog holds them) over the window's catalog.
    std::function<void(TfrmWork *, const QString &owner, const QString &name, const TCatalogContext &)> procedureWizard;
    // The DataBag drop targets offered while a table is dragged out of the
    // catalog tree: one target shown at a screen point with its colour and
    // caption; a drop on it sends message 3044 with `kind` to `window`. Both
    // targets hidden again when the drag ends. A target is `DropTargetSize`
    // large. Without them a drag offers no target.
    std::function<void(TfrmWork *window, const QPoint &screenPoint, const QColor &colour, const QString &caption,
                       int kind)>
        showDropTarget;
    std::function<void()> hideDropTargets;
};

// The size of a DataBag drop target.
inline constexpr QSize DropTargetSize(180, 60);

// The process-wide entries (empty until a part installs them).
TQueryToolServices &QueryToolServices();
