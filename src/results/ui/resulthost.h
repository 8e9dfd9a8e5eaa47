#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class TResultPages;
class QTableView;
class QWidget;
class TDirectDB;
class TVirtualStringGrid;

// What the result display needs of a result tab's controls once they exist.
struct TNewlyAddedResultControls {
    TVirtualStringGrid *grid = nullptr;
    QWidget *navigatorPanel = nullptr; // form mode only
    QWidget *scrollBox = nullptr;      // form mode only
};

// One result column as described by the driver.
struct TResultColumn {
    QString name;
    int displaySize = 0;
    int sqlType = 0;
};

// What the result display asks of the query window that owns it. The query
// window implements it; tests drive the display through a small host of
// their own. Operations of features that come later have empty defaults.
class IResultHost
{
public:
    virtual ~IResultHost() = default;

    // ---- controls of the window's current layout --------------------------
    // The result page control; its last page is the Messages tab (Tag 0).
    virtual TResultPages *ResultPageControl() = 0;
    // The answer text (text mode) and the messages text of the Messages tab.
    virtual QPlainTextEdit *AnswerText() = 0;
    virtual QPlainTextEdit *MessagesText() = 0;

    // ---- the run ----------------------------------------------------------
    // The connection whose main statement holds the result set being shown.
    virtual TDirectDB *ResultConnection() = 0;
    // The window's own display choice: 0 none, 1 grid, 2 text, 3 form.
    virtual int OwnDisplayChoice() const { return 0; }
    // A parameter of the window's database plug-in; *hasPlugin false (and
    // the empty text) when the window has no plug-in.
    virtual QString PluginParameter(const QString &name, bool *hasPlugin) const
    {
        Q_UNUSED(name);
        if (hasPlugin)
            *hasPlugin = false;
        return QString();
    }
    // The run's statements as typed (with their parameter markers), kept
    // only when the run had parameters, and the index of the current one.
    virtual QStringList RunStatementsAsTyped() const { return {}; }
    virtual int CurrentStatementIndex() const { return -1; }
    // Whether text results end with the "Row(s) affected" line (ordinary
    // runs; plug-in query runs clear it).
    virtual bool RowCountLinesWanted() const { return true; }
    // Appends text to the data source's query log when the run opened it.
    virtual void WriteQueryLog(const QString &text) { Q_UNUSED(text); }
    // A result set could not be shown whole (a fetch or a value read failed,
    // or the result store refused to grow): the statement counts as failed.
    virtual void ResultSetFailed(const QString &message) { Q_UNUSED(message); }

    // ---- layout state -----------------------------------------------------
    virtual bool IsIntegratedLayout() const { return false; }
    virtual bool IsQueryPageActive() const { return false; }
    // The catalog grid while the Catalog page is active, else null.
    virtual QTableView *ActiveCatalogGrid() { return nullptr; }

    // ---- later features ---------------------------------------------------
    // Whether the statement selects from one table only (rows editable).
    virtual bool IsSingleTableSelect(const QString &statement) { Q_UNUSED(statement); return false; }
    // Handlers and header objects of a new result grid (grid mode).
    virtual void PrepareResultGrid(TVirtualStringGrid *grid) { Q_UNUSED(grid); }
    // Column widths fitted to the shown texts.
    virtual void FitColumnWidths(TVirtualStringGrid *grid) { Q_UNUSED(grid); }
    // The record form view (form mode).
    virtual void BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls)
    {
        Q_UNUSED(sheet);
        Q_UNUSED(controls);
    }
    virtual void CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable)
    {
        Q_UNUSED(grid);
        Q_UNUSED(columns);
        Q_UNUSED(editable);
    }
    virtual void ShowFormRecord(TVirtualStringGrid *grid, int row)
    {
        Q_UNUSED(grid);
        Q_UNUSED(row);
    }
    virtual void ShowRecordPosition(TVirtualStringGrid *grid, int count, int record)
    {
        Q_UNUSED(grid);
        Q_UNUSED(count);
        Q_UNUSED(record);
    }
};
